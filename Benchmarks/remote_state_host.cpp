// The phone remote as the application runs it, for bench_remote_state.sh: the
// view model on a library whose one profile holds the channels of a
// "name<TAB>address" list, its phone remote started through the view model and
// bound to 127.0.0.1. Every /api/state request asks the view model for the state
// record, as on a phone's poll; its reply is written once per change. Writes
// "<port> <code>" into the port file once the server is ready, then serves
// until the given number of seconds has passed.
// wrk's connections all come from 127.0.0.1 where as many phones would come
// from as many addresses, so the per-address share is lifted to the total cap.
// Usage: remote_state_host <channel list> <scratch folder> <port file> [seconds, default 60]
#include "BenchChannelList.h"
#include "TVServicesController.h"

#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: remote_state_host <channel list> <scratch folder> <port file> [seconds]\n");
        return 2;
    }
    const std::unique_ptr<NimbViewModelServices> owner = benchServicesOnChannelList(args.at(1), args.at(2));
    if (!owner)
        return 2;
    NimbViewModelServices &services = *owner;
    services.phone->setListenAddress(QHostAddress::LocalHost, QStringLiteral("127.0.0.1"));
    services.phone->setMaxConnectionsPerAddress(PhoneRemoteServer::kMaxConnections);
    NimbTVViewModel *vm = services.makeViewModel();

    const QString portFile = args.at(3);
    QObject::connect(vm->services(), &TVServicesController::isPhoneRemoteRunningChanged, &app, [&] {
        if (!vm->services()->isPhoneRemoteRunning())
            return;
        // The server's code is published by the view model just after this flag.
        const QByteArray line
            = QByteArray::number(services.phone->port()) + ' ' + services.phone->currentPIN().toUtf8() + '\n';
        QFile file(portFile + QStringLiteral(".part"));
        if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size()) {
            app.exit(1);
            return;
        }
        file.close();
        QFile::remove(portFile);
        file.rename(portFile);
    });
    vm->services()->startPhoneRemote();
    const int seconds = args.size() > 4 ? args.at(4).toInt() : 60;
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    const int result = app.exec();
    services.tearDownViewModel();
    return result;
}
