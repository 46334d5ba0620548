// nimbtv: the command the user and the desktop run. A launch while NimbTV's
// window runs only hands its documents over, and it does so with Qt Core and
// Network alone: loading the window's libraries (Qt Quick, the web engine,
// GStreamer) first would cost more than the hand-over itself. Any other
// launch becomes the window: this process is replaced by nimbtv-window with
// the same arguments (and the same process id).
#include "NimbTVHandOver.h"
#include "NimbTVLaunchArguments.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// The folder this program was started from; empty when the system does not say.
std::string folderOfThisProgram()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string program(path, size_t(length));
    return program.substr(0, program.rfind('/'));
}

} // namespace

int main(int argc, char *argv[])
{
    {
        const NimbTVLaunchArguments early =
            NimbTVLaunchArguments::parse(NimbTVHandOver::rawArguments(argc, argv), QDir::currentPath());
        if (!early.showVersion && !early.showHelp) {
            if (const std::optional<int> handedOver = NimbTVHandOver::handOverWithoutDisplay(argc, argv, early))
                return *handedOver;
        }
    }
    // Beside this program in a build folder; in libexec once installed (the
    // window finds its resources in ../share/nimbtv from either).
    const std::string folder = folderOfThisProgram();
    const std::string candidates[] = {folder + "/nimbtv-window", folder + "/../libexec/nimbtv-window"};
    int error = ENOENT;
    for (const std::string &window : candidates) {
        ::execv(window.c_str(), argv); // returns only when it failed
        if (errno != ENOENT)
            error = errno; // one that is there but cannot run says more than one that is not there
    }
    std::fprintf(stderr, "NimbTV could not start its window (nimbtv-window next to %s/nimbtv): %s\n"
                         "NimbTV penceresini başlatamadı (%s/nimbtv yanındaki nimbtv-window): %s\n",
                 folder.c_str(), std::strerror(error), folder.c_str(), std::strerror(error));
    return 127;
}
