#include "NimbTestMain.h"

#include "TVPhoneRemoteServer.h"

#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

// wrk with 100 connections against /api/state on 127.0.0.1 for a few seconds:
// every reply must be a success and the 99th percentile must stay bounded. The
// run is bounded in time by wrk itself.
class TestPhoneRemoteLoad : public QObject
{
    Q_OBJECT
private slots:
    void stateUnderLoad();
};

namespace {

double millis(const QString &value, const QString &unit)
{
    const double v = value.toDouble();
    if (unit == QLatin1String("us"))
        return v / 1000.0;
    if (unit == QLatin1String("s"))
        return v * 1000.0;
    return v;
}

} // namespace

void TestPhoneRemoteLoad::stateUnderLoad()
{
    const QString wrk = QStandardPaths::findExecutable(QStringLiteral("wrk"));
    if (wrk.isEmpty())
        QSKIP("wrk is not installed");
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

    // The server runs on this thread: wait for wrk without blocking the loop.
    QProcess process;
    process.start(wrk, {QStringLiteral("-t2"), QStringLiteral("-c100"), QStringLiteral("-d4s"),
                        QStringLiteral("--latency"), QStringLiteral("-H"),
                        QStringLiteral("X-NimbTV-Token: ") + server.currentPIN(),
                        QStringLiteral("http://127.0.0.1:%1/api/state").arg(server.port())});
    QEventLoop loop;
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(process.state(), QProcess::NotRunning);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    qInfo().noquote() << out;

    const auto requests = QRegularExpression(QStringLiteral("(\\d+) requests in")).match(out);
    QVERIFY2(requests.hasMatch(), qPrintable(out));
    QVERIFY(requests.captured(1).toInt() > 100);
    QVERIFY2(!out.contains(QStringLiteral("Non-2xx")), qPrintable(out));
    QVERIFY(calls > 100);
    const auto p99 = QRegularExpression(QStringLiteral("99%\\s+([0-9.]+)(us|ms|s)")).match(out);
    QVERIFY2(p99.hasMatch(), qPrintable(out));
    const double p99ms = millis(p99.captured(1), p99.captured(2));
    QVERIFY2(p99ms < 1000.0, qPrintable(QStringLiteral("p99 %1 ms").arg(p99ms)));
}

NIMB_TEST_GUILESS_MAIN(TestPhoneRemoteLoad)
#include "tst_phone_remote_load.moc"
