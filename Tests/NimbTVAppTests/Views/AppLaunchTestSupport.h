#pragma once
// Shared by the window tests that run the whole application: the launch as the
// nimbtv program does it.

#include "NimbMenuModel.h"
#include "NimbTVAppDelegate.h"
#include "NimbTVViewModel.h"
#include "NimbTVWindowController.h"
#include "TVLibraryController.h"

#include <QQuickWindow>
#include <QTest>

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

// Ends what launchWithMenus started, in the application's own order: the
// delegate's termination (players, services, the library's last write), then
// the delegate with its window, then the menus the window showed.
inline void quit(std::unique_ptr<NimbTVAppDelegate> &delegate, std::unique_ptr<NimbAppMenuController> &menus)
{
    if (delegate)
        delegate->applicationWillTerminate();
    delegate.reset();
    menus.reset();
}

// Imports `count` stations "Station 1"... on a closed loopback port (tuning
// them fails, quietly enough) into the active profile and waits for them.
inline void importClosedPortStations(NimbTVViewModel *viewModel, int count)
{
    QString playlist = QStringLiteral("#EXTM3U\n");
    for (int i = 1; i <= count; ++i)
        playlist += QStringLiteral("#EXTINF:-1,Station %1\nhttp://127.0.0.1:9/s%1/index.m3u8\n").arg(i);
    const int before = viewModel->library()->channelCount();
    viewModel->library()->importM3UContent(playlist);
    QTRY_COMPARE(viewModel->library()->channelCount(), before + count);
}

} // namespace AppLaunchTestSupport
