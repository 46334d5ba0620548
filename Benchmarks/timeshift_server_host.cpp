// Runs the rewind buffer's loopback server on a folder for the timeshift
// benchmark script: prints the playlist URL on the first line of standard
// output (or into the file named by the second argument), then serves until
// the given number of seconds has passed.
// Usage: timeshift_server_host <folder> [url file] [seconds, default 60]
#include "TimeshiftLoopbackServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: timeshift_server_host <folder> [url file] [seconds]\n");
        return 2;
    }
    TimeshiftLoopbackServer server;
    QString error;
    const QUrl url = server.start(args.at(1), &error);
    if (url.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QByteArray line = url.toEncoded() + '\n';
    if (args.size() > 2 && !args.at(2).isEmpty()) {
        QFile file(args.at(2) + QStringLiteral(".part"));
        if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size())
            return 1;
        file.close();
        QFile::remove(args.at(2));
        file.rename(args.at(2));
    } else {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    const int seconds = args.size() > 3 ? args.at(3).toInt() : 60;
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
