#pragma once
// Shared by the window tests that run the whole application: the launch as the
// nimbtv program does it.

#include "NimbMenuModel.h"
#include "NimbTVAppDelegate.h"
#include "NimbTVWindowController.h"

#include <QQuickWindow>

#include <memory>

namespace AppLaunchTestSupport {

// Installs the menus, finishes launching (the application keeps running when
// its window closes, so a test may close it) and sets `window` to the main
// window. The delegate keeps a pointer to the returned menus.
inline std::unique_ptr<NimbAppMenuController> launchWithMenus(NimbTVAppDelegate &delegate, QQuickWindow *&window)
{
    auto menus = std::make_unique<NimbAppMenuController>(delegate.menuDescription());
    delegate.setMenuController(menus.get());
    delegate.setKeepsRunningWhenWindowClosed(true);
    delegate.applicationDidFinishLaunching();
    window = delegate.windowController()->window();
    return menus;
}

} // namespace AppLaunchTestSupport
