// One HTTP exchange of the kit's API clients against a scripted peer on
// 127.0.0.1 that answers with exact bytes, in pieces: the reply's body by
// length, chunks or close, interim answers, caps, time-outs, refusals, the
// request's wire form and cancellation.

#include "NimbAwait.h"
#include "NimbHttpExchange.h"
#include "NimbTestMain.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Reads one request head and body, then writes its pieces 20 ms apart and
// closes unless told to stay silent afterwards.
class ScriptedPeer : public QObject
{
    Q_OBJECT
public:
    // Written in order, one write per entry; an empty list means the peer sends nothing. Set it
    // before the wait starts, since the peer reads it while answering.
    QList<QByteArray> pieces;
    // Closing is itself part of some replies: a body without a length or chunks ends only when the
    // connection does.
    bool closeAfter = true;
    // Everything the client sent, head and body, for tests to inspect after the exchange. It is
    // never cleared, so use a new peer for each exchange.
    QByteArray request;

    // No port is passed, so the system picks a free one; port() is meaningful only after this
    // succeeds.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }

    ScriptedPeer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // A request may arrive split over several reads, so the bytes are gathered and the
                // whole buffer is examined again each time.
                request += socket->readAll();
                const qsizetype head = request.indexOf("\r\n\r\n");
                if (head < 0)
                    return;
                // Lower-casing keeps the byte count, so the position found also fits the original
                // buffer. The 16 skipped below is the length of "content-length: ", and a request
                // without that header counts as having no body.
                const qsizetype at = request.toLower().indexOf("content-length: ");
                const qint64 length = at < 0 ? 0 : request.mid(at + 16).split('\r').first().toLongLong();
                if (request.size() - head - 4 < length)
                    return;
                // Stops listening for readyRead before answering, so that further bytes from the
                // client cannot start a second run through the pieces.
                socket->disconnect(this);
                answer(socket, 0);
            });
        });
    }

private:
    void answer(QTcpSocket *socket, int index)
    {
        if (index >= pieces.size()) {
            if (closeAfter)
                socket->disconnectFromHost();
            return;
        }
        socket->write(pieces.at(index));
        // Pushes the piece out now instead of leaving it in the socket's buffer, where it could be
        // joined with the next one.
        socket->flush();
        // The socket is the timer's context, so a pending step is dropped if the socket is
        // destroyed first. With two pieces, the writes come at about 0 and 20 ms and the close at
        // about 40 ms.
        QTimer::singleShot(20, socket, [this, socket, index] { answer(socket, index + 1); });
    }

    QTcpServer m_server;
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name without that ending, so rename such pairs together.
class TestHttpExchange : public QObject
{
    Q_OBJECT
private slots:
    void replies_data();
    void replies();
    void largeReplies_data();
    void largeReplies();
    void requestWireForm();
    void silentPeerTimesOut();
    void refusedConnection();
    void cancelEndsTheExchange();
    void addressesSafeForRequests_data();
    void addressesSafeForRequests();
};

void TestHttpExchange::replies_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("status"); // 0: the exchange fails with `failure`
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("failure");
    const int none = QNetworkReply::NoError;
    QTest::newRow("length") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", "lo"} << 200
                            << QByteArray("hello") << none;
    // The chunk extension and the trailer line must both stay out of the body: 4 bytes "wiki" and
    // 5 bytes "pedia" give the 9 expected.
    QTest::newRow("chunks") << QList<QByteArray>{"HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n4;ext=1\r\nwiki\r\n",
                                                 "5\r\npedia\r\n0\r\nTrailer: x\r\n\r\n"}
                            << 201 << QByteArray("wikipedia") << none;
    QTest::newRow("until close") << QList<QByteArray>{"HTTP/1.0 200 OK\r\n\r\nall of ", "it"} << 200 << QByteArray("all of it")
                                 << none;
    QTest::newRow("no content") << QList<QByteArray>{"HTTP/1.1 204 No Content\r\n\r\n"} << 204 << QByteArray() << none;
    // The 100 answer must be skipped and the next head read as the real one. A 404 still counts as
    // a completed reply with status and body, not as a failure.
    QTest::newRow("interim answer first") << QList<QByteArray>{"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno"}
                                          << 404 << QByteArray("no") << none;
    // The announced 2000 bytes exceed the 1500 cap set in replies(). No body byte is ever sent, so
    // the expected code has to come from the header rather than from counting.
    QTest::newRow("announced too large") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n"} << 0 << QByteArray()
                                         << int(QNetworkReply::UnknownContentError);
    // Each chunk is hex 400, or 1024 bytes: the first fits under the 1500 cap, the second brings
    // the total to 2048. No size is announced up front, so the cap must be applied while reading.
    QTest::newRow("chunks too large") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                                                           "400\r\n" + QByteArray(1024, 'x') + "\r\n", "400\r\n" + QByteArray(1024, 'y') + "\r\n"}
                                      << 0 << QByteArray() << int(QNetworkReply::UnknownContentError);
    QTest::newRow("not http") << QList<QByteArray>{"SSH-2.0-OpenSSH\r\n\r\n"} << 0 << QByteArray() << int(QNetworkReply::ProtocolFailure);
    // Only 3 of the 10 promised bytes arrive, so here the close is an error, unlike in the "until
    // close" row.
    QTest::newRow("closed mid body") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"} << 0 << QByteArray()
                                     << int(QNetworkReply::RemoteHostClosedError);
    QTest::newRow("bad chunk size") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"} << 0
                                    << QByteArray() << int(QNetworkReply::ProtocolFailure);
}

void TestHttpExchange::replies()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, failure);
    ScriptedPeer peer;
    QVERIFY(peer.listen());
    peer.pieces = pieces;
    QNetworkAccessManager network;
    NimbHttpCall call;
    call.maxReplyBytes = 1500;
    // The peer lives in this same thread, so it can accept and answer only while the wait
    // processes events.
    auto settled = nimbAwait(nimbHttpSend(&network, QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(peer.port()))), call));
    if (status == 0) {
        const auto error = settled.errorAs<NimbNetworkError>();
        QVERIFY(error);
        QCOMPARE(int(error->code()), failure);
        QVERIFY(!error->description().isEmpty());
        return;
    }
    const NimbHttpReply reply = settled.take();
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body, body);
}

void TestHttpExchange::largeReplies_data()
{
    // Bodies of megabytes arrive in many reads, each ending at a point of its
    // own in the framing; every byte must come out once and in order.
    QByteArray body(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // Each run of 251 bytes holds every value from 0 to 250 once and the next run is shifted by
    // one, so the pattern repeats only after 63001 bytes. Neighbours differ by 7 or 8 modulo 251,
    // so "\r\n" never occurs inside the body.
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char((i * 7 + i / 251) % 251);
    QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Sizes run 1, 4, 13, 40, 121 and so on, always between 1 and 100003. A size of zero must not
    // occur, as it would mark the end of the body.
    for (qsizetype at = 0, size = 1; at < body.size(); at += size, size = size * 3 % 100003 + 1) {
        // Trims the last chunk to what is left, so that the size line matches the data that
        // follows it.
        size = std::min(size, body.size() - at);
        chunked += QByteArray::number(size, 16) + "\r\n" + body.mid(at, size) + "\r\n";
    }
    chunked += "0\r\n\r\n";
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("length") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                                                 + "\r\n\r\n" + body}
                            << body;
    QTest::newRow("chunks of many sizes") << QList<QByteArray>{chunked} << body;
    QTest::newRow("until close, head apart") << QList<QByteArray>{"HTTP/1.0 200 OK\r\n\r\n", body} << body;

    // Writes that end inside a chunk's size line and between a chunk's data
    // and its line break, so that reads end there too.
    QList<QByteArray> cut;
    qsizetype from = 0;
    for (qsizetype at = chunked.size() / 8; at < chunked.size(); at += chunked.size() / 8) {
        // Finds the first line break at or after this eighth of the stream, be it the end of a
        // size line or of a chunk's data.
        const qsizetype sizeLine = chunked.indexOf("\r\n", at);
        const qsizetype inside = cut.size() % 2 == 0 ? sizeLine - 1 : sizeLine + 1; // before "\r\n", or between them
        // Also covers a search that finds nothing: -1 gives -2 or 0, neither of which is beyond
        // `from`. Each piece is therefore non-empty.
        if (inside <= from || inside >= chunked.size())
            break;
        cut << chunked.mid(from, inside - from);
        from = inside;
    }
    // The remainder goes out as the last piece, so the pieces joined together equal `chunked`
    // exactly.
    cut << chunked.mid(from);
    QTest::newRow("chunks with writes cut in their framing") << cut << body;
}

void TestHttpExchange::largeReplies()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, body);
    ScriptedPeer peer;
    QVERIFY(peer.listen());
    peer.pieces = pieces;
    QNetworkAccessManager network;
    NimbHttpCall call;
    call.maxReplyBytes = 32 * 1024 * 1024;
    auto settled = nimbAwait(nimbHttpSend(&network, QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(peer.port()))), call));
    QVERIFY(!settled.errorAs<NimbNetworkError>());
    const NimbHttpReply reply = settled.take();
    QCOMPARE(reply.status, 200);
    // Sizes are compared first so that a lost or repeated stretch is reported as two numbers; the
    // contents then only pass or fail.
    QCOMPARE(reply.body.size(), body.size());
    QVERIFY(reply.body == body);
}

void TestHttpExchange::requestWireForm()
{
    ScriptedPeer peer;
    QVERIFY(peer.listen());
    peer.pieces = {"HTTP/1.1 200 OK\r\nX-Balance: 3.5\r\nContent-Length: 0\r\n\r\n"};
    QNetworkAccessManager network;
    // The escapes must reach the wire as written: decoding %20 would break the request line, and
    // %2F would turn into a plain slash in the query.
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/a%20b?q=1&r=%2F").arg(peer.port())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer t");
    NimbHttpCall call;
    call.method = "PUT";
    call.body = QByteArray("{\"k\":1}");
    const NimbHttpReply reply = nimbAwait(nimbHttpSend(&network, request, call)).take();
    // Sent as X-Balance and looked up in lower case, which shows that header names match
    // regardless of case.
    QCOMPARE(reply.header("x-balance"), std::optional<QByteArray>("3.5"));
    QVERIFY2(peer.request.startsWith("PUT /v1/a%20b?q=1&r=%2F HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(peer.port()) + "\r\n"),
             peer.request.constData());
    QVERIFY(peer.request.contains("\r\nAuthorization: Bearer t\r\n"));
    QVERIFY(peer.request.contains("\r\nContent-Type: application/json\r\n"));
    QVERIFY(peer.request.contains("\r\nContent-Length: 7\r\n"));
    // Pins the end of the request: Connection is the last header, and nothing follows the 7 body
    // bytes announced above.
    QVERIFY(peer.request.endsWith("Connection: close\r\n\r\n{\"k\":1}"));
}

void TestHttpExchange::silentPeerTimesOut()
{
    ScriptedPeer peer;
    QVERIFY(peer.listen());
    // Head and 3 of 10 bytes arrive before the silence, so the time-out must also cover a reply
    // that stalls midway.
    peer.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"};
    // With a close, the exchange would end as a dropped connection before the 300 ms are over.
    peer.closeAfter = false;
    QNetworkAccessManager network;
    NimbHttpCall call;
    call.timeout = std::chrono::milliseconds(300);
    const auto error = nimbAwait(nimbHttpSend(&network, QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(peer.port()))), call))
                           .errorAs<NimbNetworkError>();
    QVERIFY(error);
    QCOMPARE(error->code(), QNetworkReply::TimeoutError);
    QCOMPARE(error->description(), QStringLiteral("The request timed out."));
}

void TestHttpExchange::refusedConnection()
{
    // Listening briefly yields a port that was free a moment ago; once closed, nothing accepts
    // connections there.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QNetworkAccessManager network;
    const auto error = nimbAwait(nimbHttpSend(&network, QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))), NimbHttpCall()))
                           .errorAs<NimbNetworkError>();
    QVERIFY(error);
    QCOMPARE(error->code(), QNetworkReply::ConnectionRefusedError);
    QVERIFY2(error->description().toLower().contains(QLatin1String("connection refused")), qPrintable(error->description()));
}

void TestHttpExchange::cancelEndsTheExchange()
{
    ScriptedPeer peer;
    QVERIFY(peer.listen());
    peer.closeAfter = false; // never answers
    QNetworkAccessManager network;
    NimbHttpCall call;
    call.cancel = NimbCancellation::make();
    // The lambda keeps its own copy of the handle. The 100 ms delay lets the exchange get under
    // way, so the cancellation hits one that is waiting for its reply.
    QTimer::singleShot(100, [cancel = call.cancel] { cancel->cancel(); });
    auto settled = nimbAwait(nimbHttpSend(&network, QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(peer.port()))), call));
    QVERIFY(settled.errorAs<NimbTaskCancelled>());
}

void TestHttpExchange::addressesSafeForRequests_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("safe");
    QTest::newRow("https remote") << "https://api.example/v1" << true;
    QTest::newRow("https upper-case scheme") << "HTTPS://api.example/v1" << true;
    QTest::newRow("http remote") << "http://api.example/v1" << false;
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080/x" << true;
    QTest::newRow("http loopback range") << "http://127.200.0.9/x" << true;
    QTest::newRow("http ipv6 loopback") << "http://[::1]:81/x" << true;
    QTest::newRow("http localhost any case") << "HTTP://LocalHost/x" << true;
    // This row and the next begin like a loopback host but are ordinary names that could resolve
    // anywhere, so the host must be matched as a whole, not by prefix.
    QTest::newRow("http localhost lookalike") << "http://localhost.example/x" << false;
    QTest::newRow("http loopback-looking name") << "http://127.0.0.1.example/x" << false;
    QTest::newRow("http private network") << "http://10.0.0.2/x" << false;
    QTest::newRow("http any address") << "http://0.0.0.0/x" << false;
    QTest::newRow("https without host") << "https:///x" << false;
    QTest::newRow("relative") << "/api/x" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    // A loopback host is not enough by itself; the scheme must be http or https too.
    QTest::newRow("ftp") << "ftp://127.0.0.1/x" << false;
}

void TestHttpExchange::addressesSafeForRequests()
{
    QFETCH(QString, url);
    QFETCH(bool, safe);
    QCOMPARE(nimbIsHttpsOrLoopbackHttp(QUrl(url)), safe);
}

// Classes with Q_OBJECT are defined in this source file, so the moc output has to be included
// below, after their definitions.
NIMB_TEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_http_exchange.moc"
