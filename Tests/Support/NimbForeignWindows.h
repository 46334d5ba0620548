#pragma once
// The X server's shown top-level windows that are none of this process's Qt
// windows: a video sink that opened a window of its own, say. Under Xvfb
// without a window manager every top-level window is a child of the root.
// Empty when there is no X display. GUI thread (it reads Qt's windows).

#include <QStringList>

namespace NimbForeignWindows {

// One line per foreign window: its id and its name.
QStringList shown();

} // namespace NimbForeignWindows
