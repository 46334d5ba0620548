// A launch of its own for the single-instance tests, so that elections race
// between real processes (and users):
//
//   single_instance_helper start <socket> <busy ms> <stay ms> [arguments...]
//       starts like nimbtv: prints "primary", "secondary", "unanswered" or
//       "failed". A primary then blocks its thread for <busy ms> (a start-up
//       that keeps the event loop away), runs its event loop for <stay ms>, printing
//       "received <arguments joined by |>" for each launch handed over. A
//       launch waits for a busy primary's answer for SINGLE_INSTANCE_HANDOFF_MS
//       (the application's own wait when unset).
//   single_instance_helper send <socket> [arguments...]
//       hands the arguments over alone; exit 0 when acknowledged, 1 otherwise.
//   single_instance_helper serve <socket> <stay ms>
//       a listener that checks nothing (any user may connect): prints
//       "listening", then "got <line>" for what arrives, answering "ok".
//   single_instance_helper where
//       prints the default socket name.

#include "NimbSingleInstance.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);

    if (mode == QLatin1String("start") && args.size() >= 5) {
        NimbSingleInstance instance(args[2]);
        const int handOffMs = qEnvironmentVariableIsSet("SINGLE_INSTANCE_HANDOFF_MS")
                                  ? qEnvironmentVariableIntValue("SINGLE_INSTANCE_HANDOFF_MS")
                                  : NimbSingleInstance::defaultHandOffTimeoutMs;
        const NimbSingleInstance::Role role = instance.start(args.mid(5), handOffMs);
        say(role == NimbSingleInstance::Role::Primary      ? QStringLiteral("primary")
            : role == NimbSingleInstance::Role::Secondary  ? QStringLiteral("secondary")
            : role == NimbSingleInstance::Role::Unanswered ? QStringLiteral("unanswered")
                                                           : QStringLiteral("failed"));
        if (role != NimbSingleInstance::Role::Primary)
            return 0;
        QObject::connect(&instance, &NimbSingleInstance::argumentsReceived, &app,
                         [](const QStringList &received) { say(QStringLiteral("received ") + received.join('|')); });
        QThread::msleep(args[3].toULong());
        QTimer::singleShot(args[4].toInt(), &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (mode == QLatin1String("send") && args.size() >= 3)
        return NimbSingleInstance::forward(args[2], args.mid(3), 3000) ? 0 : 1;
    if (mode == QLatin1String("serve") && args.size() == 4) {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::WorldAccessOption);
        QLocalServer::removeServer(args[2]);
        if (!server.listen(args[2])) {
            say(QStringLiteral("cannot listen: ") + server.errorString());
            return 2;
        }
        QObject::connect(&server, &QLocalServer::newConnection, &app, [&server] {
            while (QLocalSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                    while (socket->canReadLine())
                        say(QStringLiteral("got ") + QString::fromUtf8(socket->readLine()).trimmed());
                    socket->write("ok\n");
                    socket->flush();
                });
            }
        });
        say(QStringLiteral("listening"));
        QTimer::singleShot(args[3].toInt(), &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (mode == QLatin1String("where")) {
        say(NimbSingleInstance::defaultSocketName());
        return 0;
    }
    std::fprintf(stderr, "usage: single_instance_helper start|send|serve|where ...\n");
    return 2;
}
