// A sibling suite application for the command bus tests, copied by the tests
// under a suite program's name ("nimbvarro", "nimbskarn") or left under its own.
// Every line it has to tell goes to the report file, one event a line.
//
//   suite_peer_helper <report> listen <App> <lifetime ms>
//       owns <App>'s bus name, serves its activation and listens for its
//       commands: "listening", "received <kind> from <App> payload <text>",
//       "activated"; exits after the lifetime.
//   suite_peer_helper <report> send <kind> <from App> <to App> [payload]
//       hands the command over as the bus does: "delivery <outcome number>";
//       stays a moment so the listener can check who sent it.
//   suite_peer_helper <report> post-data-changed <App>

#include "NimbSuiteAppPresence.h"
#include "NimbSuiteCLIBridge.h"
#include "NimbSuiteCommandBus.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <unistd.h>

namespace {

QString g_report;

void report(const QString &line)
{
    QFile file(g_report);
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

NimbSuiteApp app(const char *text)
{
    const auto found = NimbSuiteApps::fromRawValue(QString::fromLatin1(text));
    if (!found)
        qFatal("unknown suite application %s", text);
    return *found;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 4)
        qFatal("usage: suite_peer_helper <report> listen|send|post-data-changed ...");
    g_report = QString::fromLocal8Bit(argv[1]);
    const QByteArray mode = argv[2];

    if (mode == "listen" && argc >= 5) {
        const NimbSuiteApp listener = app(argv[3]);
        NimbSuiteAppPresence presence(listener);
        QObject::connect(&presence, &NimbSuiteAppPresence::activationRequested, [] { report("activated"); });
        NimbSuiteObserverToken token = NimbSuiteCommandBus::shared().startListening(
            listener, [](const NimbSuiteCommandEnvelope &envelope) {
                report(QStringLiteral("received %1 from %2 payload %3")
                           .arg(NimbSuiteCommandKinds::rawValue(envelope.kind),
                                NimbSuiteApps::rawValue(envelope.sourceApp), envelope.payload.value_or("-")));
            });
        report(QStringLiteral("listening pid %1 registered %2").arg(::getpid()).arg(presence.isRegistered()));
        QTimer::singleShot(QByteArray(argv[4]).toInt(), &application, &QCoreApplication::quit);
        return application.exec();
    }
    if (mode == "send" && argc >= 6) {
        const auto kind = NimbSuiteCommandKinds::fromRawValue(QString::fromLatin1(argv[3]));
        if (!kind)
            qFatal("unknown kind %s", argv[3]);
        NimbSuiteCommandRequest request;
        request.kind = *kind;
        request.source = app(argv[4]);
        request.target = app(argv[5]);
        if (argc >= 7)
            request.payload = QString::fromLocal8Bit(argv[6]);
        const NimbSuiteDelivery delivery = NimbSuiteCommandBus::shared().deliver(request);
        report(QStringLiteral("delivery %1").arg(int(delivery)));
        // The listener asks the bus who sent the signal; stay until it could.
        QTimer::singleShot(1500, &application, &QCoreApplication::quit);
        return application.exec();
    }
    if (mode == "post-data-changed") {
        report(QStringLiteral("posted %1").arg(NimbSuiteCLIBridge::postDataChanged(app(argv[3]))));
        QTimer::singleShot(500, &application, &QCoreApplication::quit);
        return application.exec();
    }
    qFatal("unknown mode %s", mode.constData());
}
