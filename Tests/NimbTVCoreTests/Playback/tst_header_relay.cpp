// The loopback header relay against a loopback upstream: playlists rewritten to
// the relay, the stream's headers on every upstream request, other origins left
// alone, and nothing served without the session token or outside the addresses
// the relay wrote itself.

#include "NimbLoopbackHttpServer.h"
#include "NimbTestMain.h"
#include "TVHeaderRelay.h"

#include <QSignalSpy>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

using Headers = QMap<QString, QString>;
Q_DECLARE_METATYPE(Headers)

namespace {
struct Fetched
{
    int status = 0;
    QByteArray body;
};

Fetched fetch(QNetworkAccessManager &nam, const QUrl &url, const QByteArray &method = "GET")
{
    QNetworkRequest request(url);
    QNetworkReply *reply = nam.sendCustomRequest(request, method);
    if (!reply->isFinished()) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(5000);
    }
    Fetched f{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return f;
}
} // namespace

class TestHeaderRelay : public QObject
{
    Q_OBJECT
private slots:
    void parseHead_data();
    void parseHead();
    void needsRelay_data();
    void needsRelay();
    void rewritesPlaylistLines();
    void relaysWithHeadersAndGuardsAccess();
    void upstreamFailurePassesStatus();
};

void TestHeaderRelay::parseHead_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("range");
    QTest::newRow("get with query") << QByteArray("GET /a%20b/c.ts?x=1 HTTP/1.1\r\nRange: bytes=0-9\r\n\r\n") << true
                                    << "/a b/c.ts" << QByteArray("bytes=0-9");
    QTest::newRow("bare LF lines") << QByteArray("HEAD /x HTTP/1.0\nHost: h\n\n") << true << "/x" << QByteArray();
    QTest::newRow("absolute target refused") << QByteArray("GET http://evil.test/ HTTP/1.1\r\n\r\n") << false
                                             << "" << QByteArray();
    QTest::newRow("no version") << QByteArray("GET /x\r\n\r\n") << false << "" << QByteArray();
    QTest::newRow("header without colon") << QByteArray("GET /x HTTP/1.1\r\nBroken\r\n\r\n") << false << ""
                                          << QByteArray();
    QTest::newRow("empty") << QByteArray("\r\n\r\n") << false << "" << QByteArray();
}

void TestHeaderRelay::parseHead()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, valid);
    QFETCH(QString, path);
    QFETCH(QByteArray, range);
    const auto request = TVLoopbackHttpListener::parseHead(head);
    QCOMPARE(request.has_value(), valid);
    if (valid) {
        QCOMPARE(request->path, path);
        QCOMPARE(request->header("range"), range);
    }
}

void TestHeaderRelay::needsRelay_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<bool>("adaptive");
    QTest::addColumn<bool>("expected");
    QTest::newRow("hls with cookie") << QUrl("https://a.test/live.m3u8") << Headers{{"Cookie", "a=1"}} << false << true;
    QTest::newRow("hls UA only") << QUrl("https://a.test/live.m3u8") << Headers{{"user-agent", "x"}} << false << false;
    QTest::newRow("adaptive flag") << QUrl("https://a.test/play") << Headers{{"Referer", "r"}} << true << true;
    QTest::newRow("progressive file") << QUrl("https://a.test/v.mp4") << Headers{{"Referer", "r"}} << false << false;
    QTest::newRow("local file") << QUrl::fromLocalFile("/tmp/x.m3u8") << Headers{{"Referer", "r"}} << true << false;
}

void TestHeaderRelay::needsRelay()
{
    QFETCH(QUrl, url);
    QFETCH(Headers, headers);
    QFETCH(bool, adaptive);
    QFETCH(bool, expected);
    QCOMPARE(TVHeaderRelay::needsRelay(url, headers, adaptive), expected);
}

void TestHeaderRelay::rewritesPlaylistLines()
{
    const QByteArray master = "#EXTM3U\r\n"
                              "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"audio/a.m3u8\"\r\n"
                              "#EXT-X-STREAM-INF:BANDWIDTH=800000\r\n"
                              "low/index.m3u8\r\n"
                              "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.other/k\"\r\n"
                              "#EXT-X-MAP:URI=\"init.mp4\"\r\n"
                              "seg1.ts\r\n";
    QList<QPair<QString, bool>> seen;
    const QByteArray out = TVHeaderRelay::rewritePlaylist(master, QUrl("https://a.test/path/master.m3u8"),
                                                          [&](const QUrl &url, bool isPlaylist) {
                                                              seen.append({url.toString(), isPlaylist});
                                                              return QStringLiteral("R%1").arg(seen.size());
                                                          });
    const QList<QPair<QString, bool>> expected{{"https://a.test/path/audio/a.m3u8", true},
                                               {"https://a.test/path/low/index.m3u8", true},
                                               {"https://keys.other/k", false},
                                               {"https://a.test/path/init.mp4", false},
                                               {"https://a.test/path/seg1.ts", false}};
    QCOMPARE(seen, expected);
    QCOMPARE(out, QByteArray("#EXTM3U\r\n"
                             "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"R1\"\r\n"
                             "#EXT-X-STREAM-INF:BANDWIDTH=800000\r\n"
                             "R2\r\n"
                             "#EXT-X-KEY:METHOD=AES-128,URI=\"R3\"\r\n"
                             "#EXT-X-MAP:URI=\"R4\"\r\n"
                             "R5\r\n"));
}

void TestHeaderRelay::relaysWithHeadersAndGuardsAccess()
{
    NimbLoopbackHttpServer upstream;
    QVERIFY(upstream.listen());
    NimbLoopbackHttpServer other; // another origin the playlist names
    QVERIFY(other.listen());
    const QByteArray media = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nseg0.ts\n#EXTINF:1.0,\n"
        + other.url("/cdn/seg1.ts").toEncoded() + "\n";
    upstream.route("/live/index.m3u8", NimbLoopbackHttpServer::Response::ok(media, "application/vnd.apple.mpegurl"));
    upstream.route("/live/seg0.ts", NimbLoopbackHttpServer::Response::ok(QByteArray(4000, 'G'), "video/mp2t"));

    TVHeaderRelay relay;
    const Headers headers{{"User-Agent", "NimbTest/1"}, {"Authorization", "Bearer s3cret"}, {"X-Token", "t1"}};
    const QUrl local = relay.start(upstream.url("/live/index.m3u8"), headers);
    QVERIFY(local.isValid());
    QCOMPARE(local.host(), QString("127.0.0.1"));

    QNetworkAccessManager nam;
    const Fetched playlist = fetch(nam, local);
    QCOMPARE(playlist.status, 200);
    const QList<QByteArray> lines = playlist.body.split('\n');
    QByteArray segmentLine;
    for (const QByteArray &line : lines)
        if (line.endsWith("seg0.ts"))
            segmentLine = line;
    QVERIFY2(segmentLine.startsWith("http://127.0.0.1:" + QByteArray::number(local.port()) + "/"),
             segmentLine.constData());
    // The other origin is not relayed, so the stream's credentials never go there.
    QVERIFY(playlist.body.contains(other.url("/cdn/seg1.ts").toEncoded()));

    const Fetched segment = fetch(nam, QUrl(QString::fromUtf8(segmentLine)));
    QCOMPARE(segment.status, 200);
    QCOMPARE(segment.body, QByteArray(4000, 'G'));

    const auto log = upstream.requests();
    QCOMPARE(log.size(), 2);
    for (const auto &request : log) {
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer s3cret"));
        QCOMPARE(request.header("X-Token"), QByteArray("t1"));
        QCOMPARE(request.header("User-Agent"), QByteArray("NimbTest/1"));
    }

    // Without the token, with an id the relay never wrote, or with another verb: refused.
    const QString token = local.path().section(QLatin1Char('/'), 1, 1);
    QVERIFY(token.size() >= 32);
    QUrl wrongToken = local;
    wrongToken.setPath(QString(local.path()).replace(token, QString(token.size(), QLatin1Char('0'))));
    QCOMPARE(fetch(nam, wrongToken).status, 403);
    QUrl unknownID = local;
    unknownID.setPath(QStringLiteral("/%1/999999/x.ts").arg(token));
    QCOMPARE(fetch(nam, unknownID).status, 404);
    QCOMPARE(fetch(nam, local, "POST").status, 405);
    QCOMPARE(upstream.requests().size(), 2);

    relay.stop();
    QVERIFY(!relay.isRunning());
    QCOMPARE(fetch(nam, local).status, 0); // connection refused
}

void TestHeaderRelay::upstreamFailurePassesStatus()
{
    NimbLoopbackHttpServer upstream;
    QVERIFY(upstream.listen());
    TVHeaderRelay relay;
    const QUrl local = relay.start(upstream.url("/missing.m3u8"), {{"Cookie", "c=1"}});
    QNetworkAccessManager nam;
    QCOMPARE(fetch(nam, local).status, 404);
}

NIMB_TEST_GUILESS_MAIN(TestHeaderRelay)
#include "tst_header_relay.moc"
