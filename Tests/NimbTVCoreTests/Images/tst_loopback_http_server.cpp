// The shared loopback server that other network tests build on.
#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using Server = NimbLoopbackHttpServer;

// Drives the loopback server over real connections, mostly with Qt's own HTTP client and, where
// the bytes on the wire matter, with a raw socket. Each test gets a fresh server and client from
// init(), so neither routes nor logged requests carry over. A test sets its route first, sends a
// request, spins the event loop until the answer is there, then checks both what the client
// received and what the server logged.
class TestLoopbackHttpServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void routesAndLogs();
    void unknownPathIs404();
    void postBodyByContentLength();
    void requestArrivingInPieces();
    void delayedAnswer();
    void neverAnswer();
    void oversizedHeadIsRefused();
    void announcedLengthLongerThanBody();

private:
    // The caller owns the reply. It is a local in each test and so is deleted before cleanup()
    // deletes the manager, which would otherwise delete it as its child and leave a second delete
    // behind.
    std::unique_ptr<QNetworkReply> get(const QString &path, int timeoutMs = 5000)
    {
        QNetworkRequest request(m_server->url(path));
        request.setTransferTimeout(timeoutMs);
        request.setRawHeader("X-Probe", "42");
        return std::unique_ptr<QNetworkReply>(m_network->get(request));
    }

    std::unique_ptr<Server> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

void TestLoopbackHttpServer::init()
{
    m_server = std::make_unique<Server>();
    QVERIFY(m_server->listen());
    // The port is chosen at run time, so tests build addresses through url() or port() and never
    // write a fixed one.
    QVERIFY(m_server->port() != 0);
    m_network = std::make_unique<QNetworkAccessManager>();
}

void TestLoopbackHttpServer::cleanup()
{
    // The client goes first, so no connection of its own is still open when the server is
    // destroyed.
    m_network.reset();
    m_server.reset();
}

void TestLoopbackHttpServer::routesAndLogs()
{
    // The route is named by its decoded path, with a real space, while the request below sends %20
    // and a query. Matching must decode the first and leave out the second.
    m_server->route(u"/a b.txt"_s, Server::Response::ok("hello", "text/plain"));
    auto reply = get(u"/a%20b.txt?x=1&y=2"_s);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("hello"));
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), u"text/plain"_s);

    const auto log = m_server->requests();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().method, QByteArray("GET"));
    QCOMPARE(log.first().path, u"/a b.txt"_s);
    QCOMPARE(log.first().query, u"x=1&y=2"_s);
    // Sent as X-Probe and looked up in lower case, because HTTP header names ignore case.
    QCOMPARE(log.first().header("x-probe"), QByteArray("42"));
    QCOMPARE(m_server->requestCount(u"/a b.txt"_s), 1);
    m_server->clearLog();
    QCOMPARE(m_server->requestCount(u"/a b.txt"_s), 0);
}

void TestLoopbackHttpServer::unknownPathIs404()
{
    auto reply = get(u"/missing"_s);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    QCOMPARE(m_server->requestCount(u"/missing"_s), 1);
}

void TestLoopbackHttpServer::postBodyByContentLength()
{
    m_server->route(u"/echo"_s, [](const Server::Request &r) {
        return Server::Response::ok(r.method + ':' + r.body);
    });
    const QByteArray body(200 * 1024, 'z'); // larger than one socket read
    QNetworkRequest request(m_server->url(u"/echo"_s));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    std::unique_ptr<QNetworkReply> reply(m_network->post(request, body));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    // The answer is the 5 bytes of "POST:" plus 204800 bytes of body, so a body cut at the first
    // read fails here.
    QCOMPARE(reply->readAll(), "POST:" + body);
    QCOMPARE(m_server->requests().first().body.size(), body.size());
}

void TestLoopbackHttpServer::requestArrivingInPieces()
{
    m_server->route(u"/p"_s, [](const Server::Request &r) { return Server::Response::ok(r.body); });
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, m_server->port());
    QVERIFY(socket.waitForConnected(3000));
    // The first piece ends inside a header name, so the server has to keep the unfinished head and
    // join it to the next piece.
    socket.write("PUT /p HTTP/1.1\r\nHost: x\r\nContent-");
    socket.flush();
    QTest::qWait(50);
    socket.write("Length: 6\r\n\r\nabc");
    socket.flush();
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), 0); // the body is not complete yet
    socket.write("def");
    QByteArray answer;
    // The macro evaluates its expression again on every pass, so what each pass reads is appended
    // and not lost.
    QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).endsWith("abcdef"), 5000);
    QVERIFY(answer.startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY(answer.contains("Content-Length: 6\r\n"));
}

void TestLoopbackHttpServer::delayedAnswer()
{
    Server::Response late = Server::Response::ok("late");
    late.delayMs = 400;
    m_server->route(u"/late"_s, late);
    QElapsedTimer timer;
    timer.start();
    auto reply = get(u"/late"_s);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    // The 20 ms below the 400 ms delay leave room for timer rounding.
    QVERIFY2(timer.elapsed() >= 380, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(reply->readAll(), QByteArray("late"));
}

void TestLoopbackHttpServer::neverAnswer()
{
    Server::Response silent;
    silent.neverAnswer = true;
    m_server->route(u"/silent"_s, silent);
    // Qt aborts a request that passes its transfer timeout, so the reply ends as cancelled after
    // about 300 ms.
    auto reply = get(u"/silent"_s, 300);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QCOMPARE(m_server->requestCount(u"/silent"_s), 1);
}

void TestLoopbackHttpServer::oversizedHeadIsRefused()
{
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, m_server->port());
    QVERIFY(socket.waitForConnected(3000));
    // The blank line that ends a head is never sent, so the refusal must come from the size alone.
    socket.write("GET /x HTTP/1.1\r\nX-Long: " + QByteArray(70 * 1024, 'a'));
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n"), 5000);
    QVERIFY(answer.startsWith("HTTP/1.1 413 "));
    QCOMPARE(m_server->requests().size(), 0);
}

void TestLoopbackHttpServer::announcedLengthLongerThanBody()
{
    Server::Response truncated = Server::Response::ok("short");
    // 1000 bytes are announced and 5 are in the body, so the client must report an error instead
    // of a short success.
    truncated.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("1000")));
    m_server->route(u"/cut"_s, truncated);
    auto reply = get(u"/cut"_s);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    QVERIFY(reply->error() != QNetworkReply::NoError);
}

NIMB_TEST_GUILESS_MAIN(TestLoopbackHttpServer)
#include "tst_loopback_http_server.moc"
