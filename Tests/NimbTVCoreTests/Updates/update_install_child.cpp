// Runs one update install and exits: the process the fault tests kill midway.
// Usage: update_install_child <staged> <version> <target> <public key base64>
// Exit status 0 when the install succeeded, 1 when it reported an error, 2 on bad usage.

#include "NimbTVUpdateInstaller.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fputs("usage: update_install_child <staged> <version> <target> <key>\n", stderr);
        return 2;
    }
    const auto error = NimbTVUpdateInstaller::install(args[1], args[2], args[3], args[4]);
    return error ? 1 : 0;
}
