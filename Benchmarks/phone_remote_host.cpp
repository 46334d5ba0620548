// Runs the phone remote server on 127.0.0.1 for bench_remote.sh: writes
// "<port> <code>" into the file named by the first argument, then serves until
// the given number of seconds has passed. The state is what a phone sees with
// a list of 50 channels, built afresh for every request as in the application.
// wrk's connections all come from 127.0.0.1 where as many phones would come
// from as many addresses, so the per-address share is lifted to the total cap.
// Usage: phone_remote_host <port file> [seconds, default 60]
#include "PhoneRemoteServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: phone_remote_host <port file> [seconds]\n");
        return 2;
    }
    PhoneRemoteServer server;
    server.setListenAddress(QHostAddress::LocalHost, QStringLiteral("127.0.0.1"));
    server.setMaxConnectionsPerAddress(PhoneRemoteServer::kMaxConnections);
    std::optional<PhoneRemoteReadyResult> ready;
    server.start(
        0,
        [] {
            PhoneRemoteStateSnapshot s = PhoneRemoteStateSnapshot::fallback();
            for (int i = 1; i <= 50; ++i)
                s.channels.append({ i, QStringLiteral("Kanal %1").arg(i), i % 3 == 0, i });
            return s;
        },
        {}, [&](const PhoneRemoteReadyResult &r) { ready = r; });
    if (!ready || !ready->address) {
        std::fprintf(stderr, "the phone remote did not start\n");
        return 1;
    }
    const QByteArray line = QByteArray::number(server.port()) + ' ' + server.currentPIN().toUtf8() + '\n';
    QFile file(args.at(1) + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size())
        return 1;
    file.close();
    QFile::remove(args.at(1));
    file.rename(args.at(1));
    const int seconds = args.size() > 2 ? args.at(2).toInt() : 60;
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
