#include "NimbTestMain.h"

#include "PhoneRemoteServer.h"

#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

// wrk with 100 connections against /api/state on 127.0.0.1 for a few seconds:
// every request is answered, with a success, and none is lost. How fast is
// Benchmarks/bench_remote.sh's business. The run is bounded in time by wrk
// itself.
class TestPhoneRemoteLoad : public QObject
{
    Q_OBJECT
private slots:
    void stateUnderLoad();
};

void TestPhoneRemoteLoad::stateUnderLoad()
{
    const QString wrk = QStandardPaths::findExecutable(QStringLiteral("wrk"));
    if (wrk.isEmpty())
        NIMB_SKIP_MISSING("wrk is not installed");
    PhoneRemoteServer server;
    server.setListenAddress(QHostAddress::LocalHost, QStringLiteral("127.0.0.1"));
    int calls = 0;
    std::optional<PhoneRemoteReadyResult> ready;
    server.start(
        0,
        [&calls] {
            ++calls;
            PhoneRemoteStateSnapshot s = PhoneRemoteStateSnapshot::fallback();
            for (int i = 1; i <= 50; ++i)
                s.channels.append({i, QStringLiteral("Kanal %1").arg(i), i % 3 == 0, i});
            return s;
        },
        {}, [&](const PhoneRemoteReadyResult &r) { ready = r; });
    QVERIFY(ready && ready->address);
    // wrk's 100 connections stand for 100 phones on as many addresses.
    server.setMaxConnectionsPerAddress(PhoneRemoteServer::kMaxConnections);

    // The server runs on this thread: wait for wrk without blocking the loop.
    // A generous reply time-out: a slow machine makes replies late, not lost.
    QProcess process;
    process.start(wrk, {QStringLiteral("-t2"), QStringLiteral("-c100"), QStringLiteral("-d4s"),
                        QStringLiteral("--timeout"), QStringLiteral("30s"), QStringLiteral("-H"),
                        QStringLiteral("X-NimbTV-Token: ") + server.currentPIN(),
                        QStringLiteral("http://127.0.0.1:%1/api/state").arg(server.port())});
    QEventLoop loop;
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(process.state(), QProcess::NotRunning);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    qInfo().noquote() << out;

    const auto requests = QRegularExpression(QStringLiteral("(\\d+) requests in")).match(out);
    QVERIFY2(requests.hasMatch(), qPrintable(out));
    QVERIFY(requests.captured(1).toInt() > 0);
    QVERIFY2(!out.contains(QStringLiteral("Non-2xx")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("Socket errors")), qPrintable(out));
    // Each answered request built its own snapshot.
    QVERIFY(calls >= requests.captured(1).toInt());
}

NIMB_TEST_GUILESS_MAIN(TestPhoneRemoteLoad)
#include "tst_phone_remote_load.moc"
