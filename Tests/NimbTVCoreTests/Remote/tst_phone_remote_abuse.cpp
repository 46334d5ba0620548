#include "NimbTestMain.h"

#include "NimbSlotHog.h"
#include "PhoneRemoteServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Abuse of the phone remote server on 127.0.0.1: real commands while wrk loads
// the state endpoint, a crowd of idle connections past the connection cap, and
// a slowloris attack with slowhttptest. Every run is bounded by the external
// tool's own duration plus a hard wait limit here. What is checked holds at any
// speed (nothing lost, everything answered, nothing refused that should not
// be, never more connections than the caps); how fast lives in
// Benchmarks/bench_remote.sh.
class TestPhoneRemoteAbuse : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commandsAnsweredUnderLoad();
    void idleCrowdPastCap();
    void phoneServedThroughReconnectingHog();
    void slowlorisIsCutOff();
    void acceptingResumesAfterRunningOutOfDescriptors();
    // Not a check: serves until a time limit for Benchmarks/bench_remote.sh.
    void serveForBenchmark();

private:
    std::unique_ptr<PhoneRemoteServer> m_server;
    std::atomic<int> m_commands{0};
    int m_stateCalls = 0;
    QByteArray m_token;
    QByteArray m_host;
};

namespace {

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
int statusOf(quint16 port, const QByteArray &request, int timeoutMs = 5000, const QHostAddress &from = {})
{
    QTcpSocket socket;
    if (!from.isNull())
        socket.bind(from);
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
    m_stateCalls = 0;
    m_server = std::make_unique<PhoneRemoteServer>();
    m_server->setListenAddress(QHostAddress::LocalHost, QStringLiteral("127.0.0.1"));
    std::optional<PhoneRemoteReadyResult> ready;
    m_server->start(
        0,
        [this] {
            ++m_stateCalls;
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
        NIMB_SKIP_MISSING("wrk is not installed");
    // wrk's 100 connections stand for 100 phones, which would come from as
    // many addresses.
    m_server->setMaxConnectionsPerAddress(PhoneRemoteServer::kMaxConnections);
    int mostOpen = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] { mostOpen = std::max(mostOpen, m_server->openConnectionCount()); });
    sampler.start(5);
    QProcess process;
    // A generous reply time-out: a slow machine makes replies late, not lost.
    process.start(wrk, {QStringLiteral("-t2"), QStringLiteral("-c100"), QStringLiteral("-d4s"),
                        QStringLiteral("--timeout"), QStringLiteral("30s"), QStringLiteral("-H"),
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
    std::vector<int> statuses(kPosts, 0);
    std::atomic<int> posted{0};
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700)); // wrk is up to speed
        for (int i = 0; i < kPosts; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            int status = 0;
            if (socket.waitForConnected(30000)) {
                socket.write(request);
                QByteArray received;
                while (!received.contains("\r\n") && socket.waitForReadyRead(30000))
                    received += socket.readAll();
                const QList<QByteArray> first = received.left(received.indexOf("\r\n")).split(' ');
                status = first.size() >= 2 ? first[1].toInt() : 0;
            }
            statuses[i] = status;
            posted = i + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const QString out = runToEnd(process, 60000);
    // The poster is bounded (each post waits at most 60 s); serve until it is done.
    QElapsedTimer joinClock;
    joinClock.start();
    while (posted < kPosts && joinClock.elapsed() < 20 * 60000)
        QTest::qWait(20);
    poster.join();
    sampler.stop();
    qInfo().noquote() << out;

    // No command lost, each answered once.
    QCOMPARE(statuses, std::vector<int>(kPosts, 200));
    QCOMPARE(m_commands.load(), kPosts);
    // Every state request answered, none refused.
    const auto requests = QRegularExpression(QStringLiteral("(\\d+) requests in")).match(out);
    QVERIFY2(requests.hasMatch(), qPrintable(out));
    QVERIFY(requests.captured(1).toInt() > 0);
    QVERIFY2(!out.contains(QStringLiteral("Non-2xx")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("Socket errors")), qPrintable(out));
    QVERIFY(m_stateCalls >= requests.captured(1).toInt());
    QVERIFY2(mostOpen <= PhoneRemoteServer::kMaxConnections, qPrintable(QString::number(mostOpen)));
}

void TestPhoneRemoteAbuse::idleCrowdPastCap()
{
    // 400 idle connections from 25 addresses, 16 each (every address within
    // its own share): the total cap decides. Short time-outs keep the run
    // short; the caps are unchanged.
    m_server->setRequestLineTimeoutMs(4000);
    m_server->setHeaderTimeoutMs(4000);
    const QByteArray state = "GET /api/state?token=" + m_token + " HTTP/1.1\r\nHost: " + m_host + "\r\n\r\n";
    // Declared before the sockets: a socket closing as it is destroyed still counts.
    int closedByServer = 0;
    int mostOpen = 0;
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 400; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        connect(s.get(), &QTcpSocket::disconnected, this, [&closedByServer] { ++closedByServer; });
        s->bind(QHostAddress(QStringLiteral("127.0.5.%1").arg(1 + i / PhoneRemoteServer::kMaxConnectionsPerAddress)));
        s->connectToHost(QHostAddress::LocalHost, m_server->port());
        idle.push_back(std::move(s));
        if (i % 32 == 31)
            QTest::qWait(20); // stay under the listen backlog
        mostOpen = std::max(mostOpen, m_server->openConnectionCount());
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), PhoneRemoteServer::kMaxConnections, 3500);
    // The ones past the cap were told so and let go.
    QTRY_COMPARE_WITH_TIMEOUT(closedByServer, 400 - PhoneRemoteServer::kMaxConnections, 3500);
    // A real request is served, not left waiting behind the crowd: one of
    // the crowd gives way to it.
    QCOMPARE(statusOf(m_server->port(), state, 30000), 200);
    QTRY_COMPARE_WITH_TIMEOUT(closedByServer, 400 - PhoneRemoteServer::kMaxConnections + 1, 3500);
    QVERIFY(mostOpen <= PhoneRemoteServer::kMaxConnections);

    // The idle ones meet the time-out and the service is back.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), 0, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(closedByServer, 400, 5000);
    QCOMPARE(statusOf(m_server->port(), state), 200);
}

void TestPhoneRemoteAbuse::phoneServedThroughReconnectingHog()
{
    // Sixteen addresses hold sixteen idle connections each, every place there
    // is, and open a new one the moment one is closed. A phone that has not
    // paired yet opens the remote and polls: every poll is served.
    QStringList sources;
    for (int i = 0; i < PhoneRemoteServer::kMaxConnections / PhoneRemoteServer::kMaxConnectionsPerAddress; ++i)
        sources.append(QStringLiteral("127.0.8.%1").arg(i + 1));
    int mostOpen = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] { mostOpen = std::max(mostOpen, m_server->openConnectionCount()); });
    sampler.start(5);
    NimbSlotHog hog(m_server->port(), sources, PhoneRemoteServer::kMaxConnections);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), PhoneRemoteServer::kMaxConnections, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(hog.established(), PhoneRemoteServer::kMaxConnections, 10000);

    const QHostAddress phone(QStringLiteral("127.0.0.2"));
    const QByteArray page = "GET /?token=" + m_token + " HTTP/1.1\r\nHost: " + m_host + "\r\n\r\n";
    const QByteArray state = "GET /api/state?token=" + m_token + " HTTP/1.1\r\nHost: " + m_host + "\r\n\r\n";
    QList<int> statuses{statusOf(m_server->port(), page, 30000, phone)};
    for (int i = 0; i < 12; ++i) {
        QTest::qWait(100);
        statuses.append(statusOf(m_server->port(), state, 30000, phone));
    }
    sampler.stop();
    QCOMPARE(statuses, QList<int>(13, 200));
    QCOMPARE(m_stateCalls, 12);
    // The player got in by displacing the hog, which held every place.
    QVERIFY(hog.closedByServer() > 0);
    QVERIFY2(mostOpen <= PhoneRemoteServer::kMaxConnections, qPrintable(QString::number(mostOpen)));
}

void TestPhoneRemoteAbuse::slowlorisIsCutOff()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("slowhttptest"));
    if (tool.isEmpty())
        NIMB_SKIP_MISSING("slowhttptest is not installed");
    // 200 connections from 127.0.0.1 opened at 50 a second, a header line
    // every 3 s, stopping after 18 s. The attacker's address gets its share
    // and no more; the 10 s request time-out ends each slow connection.
    QProcess process;
    process.start(tool, {QStringLiteral("-H"), QStringLiteral("-c"), QStringLiteral("200"),
                         QStringLiteral("-i"), QStringLiteral("3"), QStringLiteral("-r"), QStringLiteral("50"),
                         QStringLiteral("-l"), QStringLiteral("18"), QStringLiteral("-u"),
                         QStringLiteral("http://%1/api/state").arg(QString::fromUtf8(m_host))});
    QVERIFY(process.waitForStarted(5000));
    const QByteArray state = "GET /api/state?token=" + m_token + " HTTP/1.1\r\nHost: " + m_host + "\r\n\r\n";
    int mostOpen = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] { mostOpen = std::max(mostOpen, m_server->openConnectionCount()); });
    sampler.start(5);

    // Mid-attack: the attacker holds its share, and a phone on another
    // address is answered.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), PhoneRemoteServer::kMaxConnectionsPerAddress, 8000);
    QCOMPARE(statusOf(m_server->port(), state, 30000, QHostAddress(QStringLiteral("127.0.0.2"))), 200);
    const QString out = runToEnd(process, 60000);
    qInfo().noquote() << out.right(600);
    // Every slow connection is cut once the attack is over.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnectionCount(), 0, 15000);
    sampler.stop();
    QVERIFY2(mostOpen <= PhoneRemoteServer::kMaxConnectionsPerAddress + 1, qPrintable(QString::number(mostOpen)));
    QCOMPARE(statusOf(m_server->port(), state), 200);
}

void TestPhoneRemoteAbuse::acceptingResumesAfterRunningOutOfDescriptors()
{
    // Three phones connect and send their request while the process has no
    // descriptor left for the server to accept them with. Once descriptors are
    // free again, all three are answered: the server rests and retries instead
    // of giving up on accepting (or spinning on the failure).
    const QByteArray state = "GET /api/state?token=" + m_token + " HTTP/1.1\r\nHost: " + m_host + "\r\n\r\n";
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_server->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> phones;
    const auto closePhones = qScopeGuard([&] {
        for (int fd : phones)
            ::close(fd);
    });
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        phones.push_back(fd);
        // The kernel completes the connection in the listen backlog; the
        // server has not accepted it yet (its loop is not running).
        QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
        QCOMPARE(::send(fd, state.constData(), size_t(state.size()), MSG_NOSIGNAL), ssize_t(state.size()));
    }

    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::dup(0);
    QVERIFY(lowestFree >= 0);
    ::close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = rlim_t(lowestFree); // every descriptor below this one is taken
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &saved); });
    QTest::qWait(400);
    const int acceptedWithoutDescriptors = m_server->openConnectionCount();
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    QCOMPARE(acceptedWithoutDescriptors, 0);

    std::vector<QByteArray> replies(phones.size());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            bool all = true;
            for (size_t i = 0; i < phones.size(); ++i) {
                char buffer[4096];
                const ssize_t n = ::recv(phones[i], buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0)
                    replies[i].append(buffer, n);
                all = all && replies[i].contains("\r\n");
            }
            return all;
        }(),
        10000);
    for (const QByteArray &reply : replies)
        QVERIFY2(reply.startsWith("HTTP/1.1 200"), reply.left(80).constData());
}

void TestPhoneRemoteAbuse::serveForBenchmark()
{
    const QString portFile = qEnvironmentVariable("NIMB_REMOTE_BENCH_PORTFILE");
    if (portFile.isEmpty())
        QSKIP("only for Benchmarks/bench_remote.sh");
    // wrk's connections stand for as many phones on as many addresses.
    m_server->setMaxConnectionsPerAddress(PhoneRemoteServer::kMaxConnections);
    QFile file(portFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(m_server->port()) + ' ' + m_token + '\n');
    file.close();
    const int seconds = std::clamp(qEnvironmentVariableIntValue("NIMB_REMOTE_BENCH_SECONDS"), 1, 120);
    QTest::qWait(seconds * 1000);
}

NIMB_TEST_GUILESS_MAIN(TestPhoneRemoteAbuse)
#include "tst_phone_remote_abuse.moc"
