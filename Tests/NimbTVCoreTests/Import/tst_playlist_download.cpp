// The bounded playlist download: which addresses are fetched, what a finished,
// failed, slow, endless or media answer gives, and the bilingual errors.

#include "TVPlaylistDownload.h"

#include "NimbClosedPort.h"
#include "TVM3UParser.h"

#include <NimbAwait.h>
#include <NimbEndlessHttpServer.h>
#include <NimbLoopbackHttpServer.h>
#include <NimbMemoryProbe.h>
#include <NimbPlaylistFixtures.h>
#include <NimbTestMain.h>
#include <NimbTimeGuard.h>

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Server = NimbLoopbackHttpServer;

namespace {

// Runs the playlist download against local servers that answer well, fail, stall or never stop
// sending, and checks the kind of error that comes back. A result carries either the bytes or an
// error, and a test looks at which before it reads further. Limits are passed per call, so small
// caps and short timeouts keep the tests quick. The endless-server tests also count the bytes
// sent, because the right error alone does not show that the download stopped early.
const QByteArray kThreeChannels = nimbThreeChannelPlaylist;

QList<IPTVChannelEntry> entries(const QByteArray &playlist)
{
    return TVM3UParser::parse(QString::fromUtf8(playlist), 1);
}

// Waits for the fetch to finish. The 20 s bound the wait itself and are far above the 300 ms limit
// set in the timeout test, so the download's own limit is the one that ends it.
TVPlaylistDownloadResult download(const QUrl &url, TVPlaylistDownloadLimits limits = {})
{
    return nimbAwait(TVPlaylistDownload::fetch(url, limits), 20s, u"playlist download"_s).take();
}

} // namespace

class TestPlaylistDownload : public QObject
{
    Q_OBJECT

private slots:
    void validatedAddress_data();
    void validatedAddress();
    void downloadDeliversText();
    void downloadFailures_data();
    void downloadFailures();
    void downloadTimesOutOnSlowServer();
    void downloadUnreachableServer();
    void downloadCapHoldsWhileTheWindowIsBusy();
    void pastedAddressTellsEndlessStreamsFromLargeLists_data();
    void pastedAddressTellsEndlessStreamsFromLargeLists();
    void downloadErrorsAreBilingual();
};

void TestPlaylistDownload::validatedAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected"); // empty = refused

    QTest::newRow("plain http") << u"http://example.org/list.m3u"_s << u"http://example.org/list.m3u"_s;
    QTest::newRow("spaces and newline trimmed") << u"  https://example.org/a.m3u8 \n"_s << u"https://example.org/a.m3u8"_s;
    // QUrl stores the scheme in lower case, so the accepted address differs from the typed one.
    QTest::newRow("scheme in capitals") << u"HTTPS://example.org/x"_s << u"https://example.org/x"_s;
    QTest::newRow("file address") << u"file:///etc/passwd"_s << QString();
    QTest::newRow("ftp address") << u"ftp://example.org/list.m3u"_s << QString();
    QTest::newRow("no scheme") << u"example.org/list.m3u"_s << QString();
    QTest::newRow("bare path") << u"/home/user/list.m3u"_s << QString();
    // The scheme is allowed here, so the refusal has to come from the empty host.
    QTest::newRow("no host") << u"http:///list.m3u"_s << QString();
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << QString();
    QTest::newRow("empty") << u"   "_s << QString();
}

void TestPlaylistDownload::validatedAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    const std::optional<QUrl> url = TVPlaylistDownload::validatedAddress(typed);
    if (expected.isEmpty()) {
        // The address is put in the failure message, and read only if there is one.
        QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
    } else {
        // A failed QVERIFY returns from the function, so the optional is not dereferenced when
        // empty.
        QVERIFY(url);
        QCOMPARE(url->toString(), expected);
    }
}

void TestPlaylistDownload::downloadDeliversText()
{
    Server server;
    QVERIFY(server.listen());
    // The body starts with the UTF-8 byte-order mark, which must not cost the list its first line
    // or a channel.
    server.route(u"/list.m3u"_s, Server::Response::ok("\xEF\xBB\xBF" + kThreeChannels, "audio/x-mpegurl"));

    const TVPlaylistDownloadResult result = download(server.url(u"/list.m3u"_s));
    QVERIFY(result.ok());
    QVERIFY(!result.error);
    QCOMPARE(entries(*result.bytes).size(), 3);
    QCOMPARE(TVM3UParser::parse(QString::fromUtf8(*result.bytes), 1).size(), 3);
}

// An HTTP failure keeps its status code, while a body over the cap reports status 0, since the
// answer itself was a 200. The first row shows that the status decides, even when the body would
// parse as a playlist.
void TestPlaylistDownload::downloadFailures_data()
{
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<int>("expectedKind");
    QTest::addColumn<int>("expectedStatus");

    using Kind = TVPlaylistDownloadError::Kind;
    QTest::newRow("404 with a playlist-looking body") << "/list.m3u"_ba << 404 << kThreeChannels << qint64(1 << 20)
                                                      << int(Kind::httpStatus) << 404;
    QTest::newRow("500") << "/list.m3u"_ba << 500 << "oops"_ba << qint64(1 << 20) << int(Kind::httpStatus) << 500;
    // The route is set on another path than the one requested, so the row's 200 is never sent and
    // the server's own 404 comes back.
    QTest::newRow("unknown path") << "/elsewhere"_ba << 200 << kThreeChannels << qint64(1 << 20)
                                  << int(Kind::httpStatus) << 404;
    // 64 KiB of body against a cap of 16 KiB.
    QTest::newRow("body over the cap") << "/list.m3u"_ba << 200 << QByteArray(64 * 1024, 'x') << qint64(16 * 1024)
                                       << int(Kind::tooLarge) << 0;
}

void TestPlaylistDownload::downloadFailures()
{
    QFETCH(QByteArray, route);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, cap);
    QFETCH(int, expectedKind);
    QFETCH(int, expectedStatus);

    Server server;
    QVERIFY(server.listen());
    Server::Response response = Server::Response::withStatus(status, body);
    server.route(QString::fromLatin1(route), response);

    TVPlaylistDownloadLimits limits;
    limits.maxBytes = cap;
    // The path requested is the same for every row; only the route set above varies.
    const TVPlaylistDownloadResult result = download(server.url(u"/list.m3u"_s), limits);
    QVERIFY(!result.ok());
    QVERIFY(result.error);
    QCOMPARE(int(result.error->kind), expectedKind);
    QCOMPARE(result.error->httpStatus, expectedStatus);
}

void TestPlaylistDownload::downloadTimesOutOnSlowServer()
{
    Server server;
    QVERIFY(server.listen());
    Server::Response slow = Server::Response::ok(kThreeChannels);
    slow.delayMs = 5000;
    server.route(u"/slow.m3u"_s, slow);
    Server::Response silent;
    silent.neverAnswer = true;
    server.route(u"/silent.m3u"_s, silent);

    TVPlaylistDownloadLimits limits;
    limits.timeout = 300ms;
    // One answer comes too late and the other never comes; both must end as the same kind of
    // error.
    for (const QString &path : {u"/slow.m3u"_s, u"/silent.m3u"_s}) {
        // The slow reply would arrive after 5 s: a time-out proves the 300 ms limit.
        NimbTimeGuard guard(60s, u"download of %1"_s.arg(path));
        const TVPlaylistDownloadResult result = download(server.url(path), limits);
        QVERIFY(result.error);
        QCOMPARE(result.error->kind, TVPlaylistDownloadError::Kind::timedOut);
    }
}

void TestPlaylistDownload::downloadUnreachableServer()
{
    const quint16 port = nimbClosedLoopbackPort();
    const TVPlaylistDownloadResult result = download(QUrl(u"http://127.0.0.1:%1/list.m3u"_s.arg(port)));
    QVERIFY(result.error);
    // A failed connection must be told apart from a timeout, because the two have different
    // messages.
    QCOMPARE(result.error->kind, TVPlaylistDownloadError::Kind::network);

    // An address that is not http(s) is refused without any request.
    const TVPlaylistDownloadResult refused = download(QUrl(u"file:///etc/hostname"_s));
    QVERIFY(refused.error);
    QCOMPARE(refused.error->kind, TVPlaylistDownloadError::Kind::invalidAddress);
}

// An endless list while the window's thread is too busy to read: the cap
// holds at the socket, not only when the thread gets round to checking it.
void TestPlaylistDownload::downloadCapHoldsWhileTheWindowIsBusy()
{
    constexpr qint64 MiB = 1024 * 1024;
    NimbEndlessHttpServer::Options options;
    // Ends the sending at 64 times the cap, so a cap that fails shows up as a failed check and not
    // as a test that runs on.
    options.stopAfterBytes = 256 * MiB;
    NimbEndlessHttpServer endless(options);
    QVERIFY(endless.start());
    TVPlaylistDownloadLimits limits;
    limits.maxBytes = 4 * MiB;
    // A QCoro task starts running when it is called, so the request is under way before anything
    // awaits it.
    QCoro::Task<TVPlaylistDownloadResult> task = TVPlaylistDownload::fetch(endless.url(u"/list.m3u"_s), limits);
    // Data has to be flowing before the thread is blocked, or the busy period would test nothing.
    QTRY_VERIFY_WITH_TIMEOUT(endless.bytesSent() > 0, 10000);
    // No events run on this thread for two seconds, so code that counts bytes in a slot cannot
    // step in.
    NimbMemoryProbe::busyFor(2s);
    // Read before the await below, which runs the event loop again and lets the download react.
    const qint64 sentWhileBusy = endless.bytesSent();
    const TVPlaylistDownloadResult result = nimbAwait(std::move(task), 30s, u"endless playlist"_s).take();
    QVERIFY(result.error);
    QCOMPARE(result.error->kind, TVPlaylistDownloadError::Kind::tooLarge);
    // The cap, one read window and the kernel's socket buffers.
    QVERIFY2(sentWhileBusy <= 20 * MiB, QByteArray::number(sentWhileBusy / MiB) + " MiB while busy");
    QVERIFY2(endless.bytesSent() <= 20 * MiB, QByteArray::number(endless.bytesSent() / MiB) + " MiB in all");
}

// Pairs media and text with a huge announced length and with none. The expected answer follows the
// content in each pair, not the length.
void TestPlaylistDownload::pastedAddressTellsEndlessStreamsFromLargeLists_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("fill"); // repeated without end
    QTest::addColumn<qint64>("announcedLength"); // none when negative
    QTest::addColumn<bool>("isMedia"); // else refused as too large
    QByteArray packets;
    for (int i = 0; i < 64; ++i)
        packets += QByteArray("\x47\x40\x00\x10", 4) + QByteArray(184, '\xff');
    QByteArray adts;
    for (int i = 0; i < 200; ++i)
        adts += QByteArray("\xff\xf1\x50\x80\x02\x1f\xfc", 7) + QByteArray(9, '\x21');
    const QByteArray list = "#EXTINF:-1,Channel\nhttp://127.0.0.1:9/live.ts\n"_ba;
    // Far over the 4 MiB cap, so refusing by the announced length before looking at the bytes
    // would turn the live streams away. It also exceeds a signed 32-bit integer.
    const qint64 huge = 4'000'000'000;
    QTest::newRow("MPEG-TS announcing a huge length") << "video/mp2t"_ba << packets << huge << true;
    QTest::newRow("MPEG-TS without a length") << "video/mp2t"_ba << packets << qint64(-1) << true;
    // The content type says nothing about media here, so only the bytes can identify the stream.
    QTest::newRow("untyped audio announcing a huge length") << "application/octet-stream"_ba << adts << huge << true;
    QTest::newRow("untyped audio without a length") << "application/octet-stream"_ba << adts << qint64(-1) << true;
    QTest::newRow("text announcing a huge length") << "text/plain"_ba << list << huge << false;
    QTest::newRow("text without a length") << "audio/x-mpegurl"_ba << list << qint64(-1) << false;
}

// A pasted address may be a live stream that announces a length it never
// reaches, or none: its first bytes make it a stream before the list's size
// cap can call it too large; a list past the cap is still refused.
void TestPlaylistDownload::pastedAddressTellsEndlessStreamsFromLargeLists()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, fill);
    QFETCH(qint64, announcedLength);
    QFETCH(bool, isMedia);
    constexpr qint64 MiB = 1024 * 1024;
    NimbEndlessHttpServer::Options options;
    options.contentType = contentType;
    options.fill = fill;
    options.announcedLength = announcedLength;
    options.stopAfterBytes = 256 * MiB;
    NimbEndlessHttpServer endless(options);
    QVERIFY(endless.start());
    TVPlaylistDownloadLimits limits;
    limits.maxBytes = 4 * MiB;
    // With stopAtMedia set, the fetch ends once the bytes are seen to be media. The other tests
    // leave it at its default.
    const TVPlaylistDownloadResult result = nimbAwait(
        TVPlaylistDownload::fetch(endless.url(u"/tv/stream"_s), limits, /*stopAtMedia=*/true), 30s,
        u"pasted address"_s).take();
    QCOMPARE(result.isMedia, isMedia);
    if (!isMedia) {
        QVERIFY(result.error);
        QCOMPARE(result.error->kind, TVPlaylistDownloadError::Kind::tooLarge);
    }
    // Holds for both outcomes: a recognised stream must stop the download just as the cap does.
    QVERIFY2(endless.bytesSent() <= 20 * MiB, QByteArray::number(endless.bytesSent() / MiB) + " MiB read");
}

void TestPlaylistDownload::downloadErrorsAreBilingual()
{
    using Kind = TVPlaylistDownloadError::Kind;
    const TVPlaylistDownloadError status{Kind::httpStatus, 404};
    QVERIFY(status.description(NimbLanguage::en).contains(u"404"_s));
    QVERIFY(status.description(NimbLanguage::tr).contains(u"404"_s));
    QVERIFY(status.description(NimbLanguage::en) != status.description(NimbLanguage::tr));
    // The third value is the cap in bytes: 32 * 1024 * 1024 must be shown as "32 MB".
    const TVPlaylistDownloadError large{Kind::tooLarge, 0, qint64(32) * 1024 * 1024};
    QVERIFY(large.description(NimbLanguage::en).contains(u"32 MB"_s));
    // These kinds carry no number, so it is enough that the text exists and differs between the
    // two languages.
    for (Kind kind : {Kind::invalidAddress, Kind::timedOut, Kind::network}) {
        const TVPlaylistDownloadError error{kind};
        QVERIFY(!error.description(NimbLanguage::en).isEmpty());
        QVERIFY(error.description(NimbLanguage::en) != error.description(NimbLanguage::tr));
    }
}

NIMB_TEST_GUILESS_MAIN(TestPlaylistDownload)
#include "tst_playlist_download.moc"
