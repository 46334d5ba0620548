#pragma once
// A launch while NimbTV runs only hands its documents to the running window.
// Shared by the `nimbtv` launcher, which does it before loading any of the
// window's libraries, and by the window's own start, which does it again for
// a launch that raced another one.
//
// Threading: the calling (main) thread, before any application object exists.

#include "NimbSingleInstance.h"

#include <QStringList>

#include <optional>

struct NimbTVLaunchArguments;

namespace NimbTVHandOver {

// The organisation and application names the library's folders and the
// single-instance socket are derived from.
void nameApplication();
// The same, and the version (an application object must exist).
void describeApplication();

// The command line after the program name, as the system gave it.
QStringList rawArguments(int argc, char *argv[]);

// The exit code of a launch whose documents went to the running window (or
// could not); nothing when this launch is to be the window.
std::optional<int> exitCodeFor(NimbSingleInstance::Role role);

// Hands `early`'s documents to the running window without a display (a
// burst of launches would otherwise run the display server out of clients,
// losing the documents of those it refused) and without a GUI start-up. The
// exit code when it is done; nothing when no window runs, or the running one
// ended meanwhile, and this launch is to be the window.
std::optional<int> handOverWithoutDisplay(int argc, char *argv[], const NimbTVLaunchArguments &early);

} // namespace NimbTVHandOver
