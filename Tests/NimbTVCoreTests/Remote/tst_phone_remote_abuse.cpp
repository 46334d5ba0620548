#include "NimbTestMain.h"

#include "TVPhoneRemoteServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Abuse of the phone remote server on 127.0.0.1: real commands while wrk loads
// the state endpoint, a crowd of idle connections past the connection cap, and
// a slowloris attack with slowhttptest. Every run is bounded by the external
// tool's own duration plus a hard wait limit here.
class TestPhoneRemoteAbuse : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commandsAnsweredUnderLoad();
    void idleCrowdPastCap();
    void slowlorisIsCutOff();
    // Not a check: serves until a time limit for Benchmarks/bench_remote.sh.
    void serveForBenchmark();

private:
    std::unique_ptr<PhoneRemoteServer> m_server;
    std::atomic<int> m_commands{0};
    QByteArray m_token;
    QByteArray m_host;
};

namespace {

// The latency bounds hold for the optimised build. Sanitizer builds run several
// times slower, so there the bounds are widened; the outcomes (every command
// answered, no wrk errors) must hold the same.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIMB_ABUSE_SLOW_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(NIMB_ABUSE_SLOW_BUILD)
constexpr int kTimeScale = 5;
#else
constexpr int kTimeScale = 1;
#endif
constexpr qint64 kCommandLimitMs = 200 * kTimeScale;
constexpr double kP99LimitMs = 50.0 * kTimeScale;

double millis(const QString &value, const QString &unit)
{
    const double v = value.toDouble();
    if (unit == QLatin1String("us"))
        return v / 1000.0;
    if (unit == QLatin1String("s"))
        return v * 1000.0;
    if (unit == QLatin1String("m"))
        return v * 60'000.0;
    return v;
}

// Runs a process to its end while the event loop (and so the server) keeps
// running; kills it after limitMs. Returns its standard output.
QString runToEnd(QProcess &process, int limitMs)
{
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// One request on a fresh connection from this thread, spinning the event loop
// until the server closes or timeoutMs passes. Returns the status (0: none).
int statusOf(quint16 port, const QByteArray &request, int timeoutMs = 5000)
{
    QTcpSocket socket;
    QEventLoop loop;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    received += socket.readAll();
    const QList<QByteArray> first = received.left(received.indexOf("\r\n")).split(' ');
    return first.size() >= 2 ? first[1].toInt() : 0;
}

} // namespace

void TestPhoneRemoteAbuse::init()
{
    m_commands = 0;
    m_server = std::make_unique<PhoneRemoteServer>();
    m_server->setListenAddress(QHostAddress::LocalHost, QStringLiteral("127.0.0.1"));
    std::optional<PhoneRemoteReadyResult> ready;
    m_server->start(
        0,
        [] {
            PhoneRemoteStateSnapshot s = PhoneRemoteStateSnapshot::fallback();
            for (int i = 1; i <= 50; ++i)
                s.channels.append({i, QStringLiteral("Kanal %1").arg(i), i % 3 == 0, i});
            return s;
        },
        [this](const PhoneRemoteCommand &) {
            ++m_commands;
            return PhoneRemoteStateSnapshot::fallback();
        },
        [&](const PhoneRemoteReadyResult &r) { ready = r; });
    QVERIFY(ready && ready->address);
    m_token = m_server->currentPIN().toUtf8();
    m_host = "127.0.0.1:" + QByteArray::number(m_server->port());
}

void TestPhoneRemoteAbuse::cleanup()
{
    m_server.reset();
}

void TestPhoneRemoteAbuse::commandsAnsweredUnderLoad()
{
    const QString wrk = QStandardPaths::findExecutable(QStringLiteral("wrk"));
    if (wrk.isEmpty())
        QSKIP("wrk is not installed");
    QProcess process;
    process.start(wrk, {QStringLiteral("-t2"), QStringLiteral("-c100"), QStringLiteral("-d4s"),
                        QStringLiteral("--latency"), QStringLiteral("-H"),
                        QStringLiteral("X-NimbTV-Token: ") + QString::fromUtf8(m_token),
                        QStringLiteral("http://%1/api/state").arg(QString::fromUtf8(m_host))});
    QVERIFY(process.waitForStarted(5000));

    // The posts come from another thread with blocking sockets so their time
    // is measured as a phone sees it, while this thread serves.
    const quint16 port = m_server->port();
    const QByteArray body = R"({"action":"volume_up","value":""})";
    const QByteArray request = "POST /api/cmd HTTP/1.1\r\nHost: " + m_host + "\r\nX-NimbTV-Token: " + m_token
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
    constexpr int kPosts = 20;
    std::vector<qint64> took(kPosts, -1);
    std::vector<int> statuses(kPosts, 0);
    std::atomic<int> posted{0};
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700)); // wrk is up to speed
        for (int i = 0; i < kPosts; ++i) {
            QElapsedTimer clock;
            clock.start();
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            int status = 0;
            if (socket.waitForConnected(2000)) {
                socket.write(request);
                QByteArray received;
                while (!received.contains("\r\n") && socket.waitForReadyRead(2000))
                    received += socket.readAll();
                const QList<QByteArray> first = received.left(received.indexOf("\r\n")).split(' ');
                status = first.size() >= 2 ? first[1].toInt() : 0;
            }
            took[i] = clock.elapsed();
            statuses[i] = status;
            posted = i + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const QString out = runToEnd(process, 30000);
    // The poster is bounded (each post at most 4 s); serve until it is done.
    QElapsedTimer joinClock;
    joinClock.start();
    while (posted < kPosts && joinClock.elapsed() < 90000)
        QTest::qWait(20);
    poster.join();
    qInfo().noquote() << out;

    QCOMPARE(statuses, std::vector<int>(kPosts, 200));
    QCOMPARE(m_commands.load(), kPosts);
    for (size_t i = 0; i < took.size(); ++i)
        QVERIFY2(took[i] <= kCommandLimitMs, qPrintable(QStringLiteral("command %1 took %2 ms").arg(i).arg(took[i])));

    const auto requests = QRegularExpression(QStringLiteral("(\\d+) requests in")).match(out);
    QVERIFY2(requests.hasMatch(), qPrintable(out));
    QVERIFY(requests.captured(1).toInt() > 100);
    QVERIFY2(!out.contains(QStringLiteral("Non-2xx")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("Socket errors")), qPrintable(out));
    const auto p99 = QRegularExpression(QStringLiteral("99%\\s+([0-9.]+)(us|ms|s|m)\\b")).match(out);
    QVERIFY2(p99.hasMatch(), qPrintable(out));
    const double p99ms = millis(p99.captured(1), p99.captured(2));
    QVERIFY2(p99ms <= kP99LimitMs, qPrintable(QStringLiteral("p99 %1 ms").arg(p99ms)));
}

void TestPhoneRemoteAbuse::idleCrowdPastCap()
{
    // A short header time-out keeps the run short; the cap is unchanged.
    m_server->setHeaderTimeoutMs(3000);
    const QByteArray state = "GET /api/state?token=" + m_token + " HTTP/1.1\r\nHost: " + m_host + "\r\n\r\n";
    // Declared before the sockets: a socket closing as it is destroyed still counts.
    int closedByServer = 0;
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 400; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        connect(s.get(), &QTcpSocket::disconnected, this, [&closedByServer] { ++closedByServer; });
        s->connectToHost(QHostAddress::LocalHost, m_server->port());
        idle.push_back(std::move(s));
        if (i % 32 == 31)
            QTest::qWait(20); // stay under the listen backlog
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), PhoneRemoteServer::kMaxConnections, 2500);
    QVERIFY2(clock.elapsed() < 2800, "the crowd took too long to gather");
    // The ones past the cap were told so and let go.
    QTRY_COMPARE_WITH_TIMEOUT(closedByServer, 400 - PhoneRemoteServer::kMaxConnections, 2000);
    // A real request is answered at once, not left waiting behind the crowd.
    QElapsedTimer answer;
    answer.start();
    QCOMPARE(statusOf(m_server->port(), state, 2000), 503);
    QVERIFY(answer.elapsed() < 1000);

    // The idle ones meet the header time-out and the service is back.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), 0, 6000);
    QTRY_COMPARE_WITH_TIMEOUT(closedByServer, 400, 2000);
    QCOMPARE(statusOf(m_server->port(), state), 200);
}

void TestPhoneRemoteAbuse::slowlorisIsCutOff()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("slowhttptest"));
    if (tool.isEmpty())
        QSKIP("slowhttptest is not installed");
    // 200 connections opened at 50 a second, a header line every 3 s, stopping
    // after 18 s. The server's 10 s header time-out must end each of them.
    QProcess process;
    process.start(tool, {QStringLiteral("-H"), QStringLiteral("-c"), QStringLiteral("200"),
                         QStringLiteral("-i"), QStringLiteral("3"), QStringLiteral("-r"), QStringLiteral("50"),
                         QStringLiteral("-l"), QStringLiteral("18"), QStringLiteral("-u"),
                         QStringLiteral("http://%1/api/state").arg(QString::fromUtf8(m_host))});
    QVERIFY(process.waitForStarted(5000));
    const QByteArray state = "GET /api/state?token=" + m_token + " HTTP/1.1\r\nHost: " + m_host + "\r\n\r\n";

    QElapsedTimer clock;
    clock.start();
    // Mid-attack: the slow connections are held open, yet a real request is answered.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->openConnectionCount() >= 150, 8000);
    QElapsedTimer answer;
    answer.start();
    QCOMPARE(statusOf(m_server->port(), state, 2000), 200);
    QVERIFY(answer.elapsed() < 1000);
    // By about 15 s from the start every slow connection has been cut.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), 0, int(std::max<qint64>(1000, 16000 - clock.elapsed())));
    const QString out = runToEnd(process, 30000);
    qInfo().noquote() << out.right(600);
    QCOMPARE(statusOf(m_server->port(), state), 200);
}

void TestPhoneRemoteAbuse::serveForBenchmark()
{
    const QString portFile = qEnvironmentVariable("NIMB_REMOTE_BENCH_PORTFILE");
    if (portFile.isEmpty())
        QSKIP("only for Benchmarks/bench_remote.sh");
    QFile file(portFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(m_server->port()) + ' ' + m_token + '\n');
    file.close();
    const int seconds = std::clamp(qEnvironmentVariableIntValue("NIMB_REMOTE_BENCH_SECONDS"), 1, 120);
    QTest::qWait(seconds * 1000);
}

NIMB_TEST_GUILESS_MAIN(TestPhoneRemoteAbuse)
#include "tst_phone_remote_abuse.moc"
