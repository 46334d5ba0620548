// Channel imports: the bounded playlist download, the merge of playlist entries
// and typed topics into a profile's channels, the import toast.

#include "TVChannelImport.h"
#include "NimbClosedPort.h"
#include "TVPlaylistDownload.h"
#include "ViewModelOpsFixture.h"

#include "NimbTVError.h"
#include "TVChromeUIState.h"

#include <NimbAwait.h>
#include <NimbEndlessHttpServer.h>
#include <NimbLoopbackHttpServer.h>
#include <NimbMemoryProbe.h>
#include <NimbTestMain.h>
#include <NimbTimeGuard.h>

#include <QTcpServer>
#include <QTimeZone>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Server = NimbLoopbackHttpServer;

namespace {

const QByteArray kThreeChannels = "#EXTM3U\n"
                                  "#EXTINF:-1 tvg-id=\"one.tr\" tvg-country=\"tr\" group-title=\"News\",One\n"
                                  "http://127.0.0.1:9/one.m3u8\n"
                                  "#EXTINF:-1 tvg-logo=\"http://127.0.0.1:9/two.png\",Two\n"
                                  "http://127.0.0.1:9/two.m3u8\n"
                                  "#EXTINF:-1 group-title=\"Sports\",Three\n"
                                  "https://127.0.0.1:9/three.m3u8\n"_ba;

QList<IPTVChannelEntry> entries(const QByteArray &playlist)
{
    return TVM3UParser::parse(QString::fromUtf8(playlist), 1);
}

IPTVChannelEntry entry(const QString &name, const QString &address, const QString &group = {})
{
    return IPTVChannelEntry(name, QUrl(address), group, std::nullopt, std::nullopt, std::nullopt, {});
}

QStringList names(const QList<TVChannel> &channels)
{
    QStringList out;
    for (const TVChannel &channel : channels)
        out << channel.name;
    return out;
}

TVPlaylistDownloadResult download(const QUrl &url, TVPlaylistDownloadLimits limits = {})
{
    return nimbAwait(TVPlaylistDownload::fetch(url, limits), 20s, u"playlist download"_s).take();
}

} // namespace

class TestViewModelImports : public QObject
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

    void playlistEntryMapping();
    void mergeCountsNewAndDuplicates();
    void mergeStopsAtTheEntryLimit();
    void mergeOfTheListAsRead_data();
    void mergeOfTheListAsRead();
    void importMessage_data();
    void importMessage();
    void topicMerge();

    void importFromServerThenFileAddsNothingNew();
    void importKeepsWhatIsPlaying();
    void importFailuresLeaveTheLibraryAlone_data();
    void importFailuresLeaveTheLibraryAlone();
    void importErrorInTurkish();
    void damagedUTF8IsImportedAndCounted_data();
    void damagedUTF8IsImportedAndCounted();
    void addChannelsFromText();
    void addChannelsWithoutTheTool();
};

// ---------------------------------------------------------------------------
// Download

void TestViewModelImports::validatedAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected"); // empty = refused

    QTest::newRow("plain http") << u"http://example.org/list.m3u"_s << u"http://example.org/list.m3u"_s;
    QTest::newRow("spaces and newline trimmed") << u"  https://example.org/a.m3u8 \n"_s << u"https://example.org/a.m3u8"_s;
    QTest::newRow("scheme in capitals") << u"HTTPS://example.org/x"_s << u"https://example.org/x"_s;
    QTest::newRow("file address") << u"file:///etc/passwd"_s << QString();
    QTest::newRow("ftp address") << u"ftp://example.org/list.m3u"_s << QString();
    QTest::newRow("no scheme") << u"example.org/list.m3u"_s << QString();
    QTest::newRow("bare path") << u"/home/user/list.m3u"_s << QString();
    QTest::newRow("no host") << u"http:///list.m3u"_s << QString();
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << QString();
    QTest::newRow("empty") << u"   "_s << QString();
}

void TestViewModelImports::validatedAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    const std::optional<QUrl> url = TVPlaylistDownload::validatedAddress(typed);
    if (expected.isEmpty()) {
        QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
    } else {
        QVERIFY(url);
        QCOMPARE(url->toString(), expected);
    }
}

void TestViewModelImports::downloadDeliversText()
{
    Server server;
    QVERIFY(server.listen());
    server.route(u"/list.m3u"_s, Server::Response::ok("\xEF\xBB\xBF" + kThreeChannels, "audio/x-mpegurl"));

    const TVPlaylistDownloadResult result = download(server.url(u"/list.m3u"_s));
    QVERIFY(result.ok());
    QVERIFY(!result.error);
    QCOMPARE(entries(result.text->toUtf8()).size(), 3);
    QCOMPARE(TVM3UParser::parse(*result.text, 1).size(), 3);
}

void TestViewModelImports::downloadFailures_data()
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
    QTest::newRow("unknown path") << "/elsewhere"_ba << 200 << kThreeChannels << qint64(1 << 20)
                                  << int(Kind::httpStatus) << 404;
    QTest::newRow("body over the cap") << "/list.m3u"_ba << 200 << QByteArray(64 * 1024, 'x') << qint64(16 * 1024)
                                       << int(Kind::tooLarge) << 0;
}

void TestViewModelImports::downloadFailures()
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
    const TVPlaylistDownloadResult result = download(server.url(u"/list.m3u"_s), limits);
    QVERIFY(!result.ok());
    QVERIFY(result.error);
    QCOMPARE(int(result.error->kind), expectedKind);
    QCOMPARE(result.error->httpStatus, expectedStatus);
}

void TestViewModelImports::downloadTimesOutOnSlowServer()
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
    for (const QString &path : {u"/slow.m3u"_s, u"/silent.m3u"_s}) {
        // The slow reply would arrive after 5 s: a time-out proves the 300 ms limit.
        NimbTimeGuard guard(60s, u"download of %1"_s.arg(path));
        const TVPlaylistDownloadResult result = download(server.url(path), limits);
        QVERIFY(result.error);
        QCOMPARE(result.error->kind, TVPlaylistDownloadError::Kind::timedOut);
    }
}

void TestViewModelImports::downloadUnreachableServer()
{
    const quint16 port = nimbClosedLoopbackPort();
    const TVPlaylistDownloadResult result = download(QUrl(u"http://127.0.0.1:%1/list.m3u"_s.arg(port)));
    QVERIFY(result.error);
    QCOMPARE(result.error->kind, TVPlaylistDownloadError::Kind::network);

    // An address that is not http(s) is refused without any request.
    const TVPlaylistDownloadResult refused = download(QUrl(u"file:///etc/hostname"_s));
    QVERIFY(refused.error);
    QCOMPARE(refused.error->kind, TVPlaylistDownloadError::Kind::invalidAddress);
}

// An endless list while the window's thread is too busy to read: the cap
// holds at the socket, not only when the thread gets round to checking it.
void TestViewModelImports::downloadCapHoldsWhileTheWindowIsBusy()
{
    constexpr qint64 MiB = 1024 * 1024;
    NimbEndlessHttpServer::Options options;
    options.stopAfterBytes = 256 * MiB;
    NimbEndlessHttpServer endless(options);
    QVERIFY(endless.start());
    TVPlaylistDownloadLimits limits;
    limits.maxBytes = 4 * MiB;
    QCoro::Task<TVPlaylistDownloadResult> task = TVPlaylistDownload::fetch(endless.url(u"/list.m3u"_s), limits);
    QTRY_VERIFY_WITH_TIMEOUT(endless.bytesSent() > 0, 10000);
    NimbMemoryProbe::busyFor(2s);
    const qint64 sentWhileBusy = endless.bytesSent();
    const TVPlaylistDownloadResult result = nimbAwait(std::move(task), 30s, u"endless playlist"_s).take();
    QVERIFY(result.error);
    QCOMPARE(result.error->kind, TVPlaylistDownloadError::Kind::tooLarge);
    // The cap, one read window and the kernel's socket buffers.
    QVERIFY2(sentWhileBusy <= 20 * MiB, QByteArray::number(sentWhileBusy / MiB) + " MiB while busy");
    QVERIFY2(endless.bytesSent() <= 20 * MiB, QByteArray::number(endless.bytesSent() / MiB) + " MiB in all");
}

void TestViewModelImports::pastedAddressTellsEndlessStreamsFromLargeLists_data()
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
    const qint64 huge = 4'000'000'000;
    QTest::newRow("MPEG-TS announcing a huge length") << "video/mp2t"_ba << packets << huge << true;
    QTest::newRow("MPEG-TS without a length") << "video/mp2t"_ba << packets << qint64(-1) << true;
    QTest::newRow("untyped audio announcing a huge length") << "application/octet-stream"_ba << adts << huge << true;
    QTest::newRow("untyped audio without a length") << "application/octet-stream"_ba << adts << qint64(-1) << true;
    QTest::newRow("text announcing a huge length") << "text/plain"_ba << list << huge << false;
    QTest::newRow("text without a length") << "audio/x-mpegurl"_ba << list << qint64(-1) << false;
}

// A pasted address may be a live stream that announces a length it never
// reaches, or none: its first bytes make it a stream before the list's size
// cap can call it too large; a list past the cap is still refused.
void TestViewModelImports::pastedAddressTellsEndlessStreamsFromLargeLists()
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
    const TVPlaylistDownloadResult result = nimbAwait(
        TVPlaylistDownload::fetch(endless.url(u"/tv/stream"_s), limits, /*stopAtMedia=*/true), 30s,
        u"pasted address"_s).take();
    QCOMPARE(result.isMedia, isMedia);
    if (!isMedia) {
        QVERIFY(result.error);
        QCOMPARE(result.error->kind, TVPlaylistDownloadError::Kind::tooLarge);
    }
    QVERIFY2(endless.bytesSent() <= 20 * MiB, QByteArray::number(endless.bytesSent() / MiB) + " MiB read");
}

void TestViewModelImports::downloadErrorsAreBilingual()
{
    using Kind = TVPlaylistDownloadError::Kind;
    const TVPlaylistDownloadError status{Kind::httpStatus, 404};
    QVERIFY(status.description(NimbLanguage::en).contains(u"404"_s));
    QVERIFY(status.description(NimbLanguage::tr).contains(u"404"_s));
    QVERIFY(status.description(NimbLanguage::en) != status.description(NimbLanguage::tr));
    const TVPlaylistDownloadError large{Kind::tooLarge, 0, qint64(32) * 1024 * 1024};
    QVERIFY(large.description(NimbLanguage::en).contains(u"32 MB"_s));
    for (Kind kind : {Kind::invalidAddress, Kind::timedOut, Kind::network}) {
        const TVPlaylistDownloadError error{kind};
        QVERIFY(!error.description(NimbLanguage::en).isEmpty());
        QVERIFY(error.description(NimbLanguage::en) != error.description(NimbLanguage::tr));
    }
}

// ---------------------------------------------------------------------------
// Merge

void TestViewModelImports::playlistEntryMapping()
{
    const QDateTime importedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    const QList<IPTVChannelEntry> list = entries(kThreeChannels);
    QCOMPARE(list.size(), 3);
    const TVChannelImport::PlaylistMerge merge = TVChannelImport::mergePlaylist({}, list, importedAt);
    QCOMPARE(merge.channels.size(), 3);

    const TVChannel &one = merge.channels.at(0);
    QCOMPARE(one.name, u"One"_s);
    QCOMPARE(one.sourceKind, TVChannelSourceKind::iptvStream);
    QCOMPARE(one.queryOrURL, u"http://127.0.0.1:9/one.m3u8"_s);
    QCOMPARE(one.categoryGroup, u"News"_s);
    QCOMPARE(one.epgChannelID, std::optional<QString>(u"one.tr"_s));
    QCOMPARE(one.countryCode, std::optional<QString>(u"TR"_s));
    QCOMPARE(one.lastRefreshedAt, std::optional<QDateTime>(importedAt));
    QCOMPARE(one.filter, TVChannelFilter{});
    QCOMPARE(one.healthStatus, TVChannelHealthStatus::unknown);
    QVERIFY(!one.isFavorite);
    QVERIFY(!one.symbolName.isEmpty());
    QCOMPARE(one.programs.size(), 1);
    const TVProgram &program = one.programs.first();
    QCOMPARE(program.id, list.first().id);
    QCOMPARE(program.title, u"One"_s);
    QCOMPARE(program.creator, u"News"_s);
    QVERIFY(program.isLive);
    QCOMPARE(program.durationSeconds, 0.0);
    QCOMPARE(program.directStreamURLString, std::optional<QString>(u"http://127.0.0.1:9/one.m3u8"_s));
    QCOMPARE(program.sourceKind, TVChannelSourceKind::iptvStream);

    // No group: the channel's group stays empty, the programme's creator says IPTV.
    const TVChannel &two = merge.channels.at(1);
    QCOMPARE(two.categoryGroup, QString());
    QCOMPARE(two.programs.first().creator, u"IPTV"_s);
    QCOMPARE(two.logoURLString, std::optional<QString>(u"http://127.0.0.1:9/two.png"_s));
    QCOMPARE(two.programs.first().thumbnailURLString, two.logoURLString);

    // Every new channel has its own id; the first one is remembered.
    QCOMPARE(merge.firstNewChannelID, std::optional<QUuid>(one.id));
    QVERIFY(one.id != two.id && two.id != merge.channels.at(2).id);
}

void TestViewModelImports::mergeCountsNewAndDuplicates()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const TVChannelImport::PlaylistMerge first = TVChannelImport::mergePlaylist({}, entries(kThreeChannels), now);
    QCOMPARE(first.added, 3);
    QCOMPARE(first.duplicates, 0);
    QCOMPARE(first.entriesRead, 3);

    // The same list again adds nothing and names no first channel.
    const TVChannelImport::PlaylistMerge again = TVChannelImport::mergePlaylist(first.channels, entries(kThreeChannels), now);
    QCOMPARE(again.added, 0);
    QCOMPARE(again.duplicates, 3);
    QVERIFY(!again.firstNewChannelID);
    QCOMPARE(again.channels, first.channels);

    // A list that overlaps: only the new address is appended, after the old ones.
    const QList<IPTVChannelEntry> overlap {
        entry(u"Two again"_s, u"http://127.0.0.1:9/two.m3u8"_s),
        entry(u"Four"_s, u"http://127.0.0.1:9/four.m3u8"_s),
    };
    const TVChannelImport::PlaylistMerge mixed = TVChannelImport::mergePlaylist(first.channels, overlap, now);
    QCOMPARE(mixed.added, 1);
    QCOMPARE(mixed.duplicates, 1);
    QCOMPARE(names(mixed.channels), (QStringList{u"One"_s, u"Two"_s, u"Three"_s, u"Four"_s}));
    QCOMPARE(mixed.firstNewChannelID, std::optional<QUuid>(mixed.channels.last().id));
    QCOMPARE(mixed.channels.last().channelNumber, 4);

    // The address is compared exactly: another letter case is another stream.
    const QList<IPTVChannelEntry> otherCase { entry(u"ONE"_s, u"http://127.0.0.1:9/ONE.m3u8"_s) };
    QCOMPARE(TVChannelImport::mergePlaylist(first.channels, otherCase, now).added, 1);
}

void TestViewModelImports::mergeStopsAtTheEntryLimit()
{
    QList<IPTVChannelEntry> many;
    for (int i = 0; i < 2500; ++i)
        many << entry(u"Channel %1"_s.arg(i), u"http://127.0.0.1:9/%1.m3u8"_s.arg(i));
    const TVChannelImport::PlaylistMerge merge
        = TVChannelImport::mergePlaylist({}, many, QDateTime::currentDateTimeUtc());
    QCOMPARE(merge.entriesRead, 2000);
    QCOMPARE(merge.entriesDropped, 500);
    QCOMPARE(merge.added, 2000);
    QCOMPARE(merge.channels.last().name, u"Channel 1999"_s);
}

void TestViewModelImports::mergeOfTheListAsRead_data()
{
    QTest::addColumn<int>("present"); // how many of the playlist's channels the list holds already
    QTest::addColumn<int>("limit");

    QTest::newRow("all new, all within the limit") << 0 << 2000;
    QTest::newRow("some present, limit cuts the list") << 3 << 6;
    QTest::newRow("limit inside the present ones") << 4 << 2;
    QTest::newRow("limit zero") << 0 << 0;
}

void TestViewModelImports::mergeOfTheListAsRead()
{
    QFETCH(int, present);
    QFETCH(int, limit);
    QByteArray playlist = "#EXTM3U\n";
    for (int i = 0; i < 9; ++i) {
        playlist += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + ".tr\" tvg-country=\"tr\" group-title=\"G"
            + QByteArray::number(i % 2) + "\" tvg-logo=\"http://127.0.0.1:9/" + QByteArray::number(i % 3)
            + ".png\" http-user-agent=\"Agent\",Kanal " + QByteArray::number(i) + "\nhttp://127.0.0.1:9/"
            + QByteArray::number(i) + ".m3u8\n";
    }
    const QList<IPTVChannelEntry> values = entries(playlist);
    const TVM3UEntryList list = TVM3UParser::parseUTF8(playlist, 2).entryList;
    QCOMPARE(list.size(), 9);
    const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    const QList<TVChannel> before = TVChannelImport::mergePlaylist({}, values.first(present), now).channels;

    TVChannelImport::PlaylistMerge fromValues = TVChannelImport::mergePlaylist(before, values, now, limit);
    TVChannelImport::PlaylistMerge fromList = TVChannelImport::mergePlaylist(before, list, now, limit);
    QCOMPARE(fromList.entriesRead, fromValues.entriesRead);
    QCOMPARE(fromList.entriesDropped, 9 - std::min(limit, 9));
    QCOMPARE(fromList.entriesDropped, fromValues.entriesDropped);
    QCOMPARE(fromList.added, std::max(std::min(limit, 9) - present, 0));
    QCOMPARE(fromList.added, fromValues.added);
    QCOMPARE(fromList.duplicates, fromValues.duplicates);
    QCOMPARE(bool(fromList.firstNewChannelID), bool(fromValues.firstNewChannelID));
    // New channels get ids of their own; everything else is the same.
    QCOMPARE(fromList.channels.size(), fromValues.channels.size());
    for (qsizetype i = 0; i < fromList.channels.size(); ++i) {
        fromList.channels[i].id = fromValues.channels[i].id;
        QCOMPARE(fromList.channels[i], fromValues.channels[i]);
    }
}

void TestViewModelImports::importMessage_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("duplicates");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("tr");

    QTest::newRow("all new") << 3 << 0 << u"Imported 3 live IPTV channels."_s << u"3 canlı IPTV kanalı eklendi."_s;
    QTest::newRow("some known") << 1 << 2 << u"Imported 1 live IPTV channels (2 already in the list)."_s
                                << u"1 canlı IPTV kanalı eklendi (2 kanal zaten listedeydi)."_s;
    QTest::newRow("all known") << 0 << 3 << u"No new channels: all 3 are already in the list."_s
                               << u"Yeni kanal yok: 3 kanalın tümü zaten listede."_s;
    QTest::newRow("the one known") << 0 << 1 << u"No new channels: this channel is already in the list."_s
                                   << u"Yeni kanal yok: bu kanal zaten listede."_s;
}

void TestViewModelImports::importMessage()
{
    QFETCH(int, added);
    QFETCH(int, duplicates);
    QFETCH(QString, en);
    QFETCH(QString, tr);
    TVChannelImport::PlaylistMerge merge;
    merge.added = added;
    merge.duplicates = duplicates;
    merge.entriesRead = added + duplicates;
    const TVChannelImport::ImportMessage message = TVChannelImport::playlistImportMessage(merge);
    QCOMPARE(message.en, en);
    QCOMPARE(message.tr, tr);
    QVERIFY(!message.isError);
}

void TestViewModelImports::topicMerge()
{
    const TVChannelImport::TopicMerge first = TVChannelImport::mergeTopics(
        {}, TVGuideHelper::parseTopics(u"jazz, Jazz; http://127.0.0.1:9/live.m3u8"_s), false);
    QCOMPARE(first.channels.size(), 2);
    QCOMPARE(first.resultIDs.size(), 2);
    QCOMPARE(first.added, 2);
    QVERIFY(first.needsYtDlp); // the topic needs the tool, the stream address does not
    QCOMPARE(first.channels.at(1).sourceKind, TVChannelSourceKind::iptvStream);
    QCOMPARE(first.channels.at(0).filter.duration, TVDurationFilter::any);
    QVERIFY(first.channels.at(0).programs.isEmpty());
    QVERIFY(!first.channels.at(0).lastRefreshedAt);

    // The same topic in other letters reuses the channel: its id takes the topic's place.
    const TVChannelImport::TopicMerge again = TVChannelImport::mergeTopics(first.channels, {u"JAZZ"_s}, false);
    QCOMPARE(again.added, 0);
    QCOMPARE(again.resultIDs, QList<QUuid>{first.channels.at(0).id});

    // Forced live, the same name is another kind: a new live channel with the live-only filter.
    const TVChannelImport::TopicMerge live = TVChannelImport::mergeTopics(first.channels, {u"jazz"_s}, true);
    QCOMPARE(live.added, 1);
    QCOMPARE(live.channels.last().sourceKind, TVChannelSourceKind::youtubeLive);
    QCOMPARE(live.channels.last().filter.duration, TVDurationFilter::liveOnly);

    const TVChannelImport::TopicMerge streamsOnly
        = TVChannelImport::mergeTopics({}, {u"http://127.0.0.1:9/a.m3u8"_s}, false);
    QVERIFY(!streamsOnly.needsYtDlp);
}

// ---------------------------------------------------------------------------
// On the view model

void TestViewModelImports::importFromServerThenFileAddsNothingNew()
{
    Server server;
    QVERIFY(server.listen());
    server.route(u"/list.m3u"_s, Server::Response::ok(kThreeChannels, "audio/x-mpegurl"));
    ops::Fixture fx(ops::library({}));
    fx.vm->setLanguage(NimbLanguage::en);

    fx.vm->importM3UFromURLString(u"  "_s + server.url(u"/list.m3u"_s).toString() + u"\n"_s);
    QVERIFY(fx.vm->isRefreshingGuide());
    QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->isRefreshingGuide(), 10000);
    QCOMPARE(fx.toastShown(u"Imported 3 live IPTV channels."_s), std::optional<bool>(false));
    QCOMPARE(ops::names(fx.channels()), (QStringList{u"One"_s, u"Two"_s, u"Three"_s}));
    QCOMPARE(ops::names(fx.savedChannels()), (QStringList{u"One"_s, u"Two"_s, u"Three"_s}));
    QCOMPARE(fx.savedChannels().at(2).channelNumber, 3);
    // The profile had no active channel: the first new one is tuned.
    QCOMPARE(fx.vm->activeProfile().activeChannelID, std::optional<QUuid>(fx.channels().first().id));

    // The same list again, from a file: nothing new, and the toast says so.
    const QString path = fx.dir.filePath(u"same.m3u8"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kThreeChannels);
    file.close();
    const QList<TVChannel> before = fx.channels();
    fx.vm->importM3UFile(QUrl::fromLocalFile(path));
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"No new channels: all 3 are already in the list."_s));
    QVERIFY(!fx.vm->toastIsError());
    QCOMPARE(fx.channels(), before);
    QCOMPARE(fx.savedChannels().size(), 3);
}

void TestViewModelImports::importKeepsWhatIsPlaying()
{
    const TVChannel playing = ops::channel(u"Playing"_s);
    ops::Fixture fx(ops::library({playing}, playing.id));
    fx.vm->setLanguage(NimbLanguage::en);
    fx.vm->importM3UContent(QString::fromUtf8(kThreeChannels));
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Imported 3 live IPTV channels."_s));
    QCOMPARE(ops::names(fx.savedChannels()), (QStringList{u"Playing"_s, u"One"_s, u"Two"_s, u"Three"_s}));
    QCOMPARE(fx.vm->activeProfile().activeChannelID, std::optional<QUuid>(playing.id));
    QCOMPARE(fx.vm->activeProfile().lastChannelID, std::nullopt);
}

void TestViewModelImports::importFailuresLeaveTheLibraryAlone_data()
{
    QTest::addColumn<QString>("how");     // "url", "file" or "text"
    QTest::addColumn<QString>("input");   // path on the server, file contents or text
    QTest::addColumn<QString>("message"); // the toast starts with this

    const QString download = u"Could not download M3U playlist. "_s;
    QTest::newRow("file address") << u"typed"_s << u"file:///etc/hostname"_s << u"Enter a valid http(s) M3U URL."_s;
    QTest::newRow("ftp address") << u"typed"_s << u"ftp://127.0.0.1/list.m3u"_s << u"Enter a valid http(s) M3U URL."_s;
    QTest::newRow("no scheme") << u"typed"_s << u"127.0.0.1/list.m3u"_s << u"Enter a valid http(s) M3U URL."_s;
    QTest::newRow("404") << u"url"_s << u"/missing.m3u"_s << download + u"The server answered with HTTP 404."_s;
    QTest::newRow("oversized") << u"url"_s << u"/huge.m3u"_s << download + u"The playlist is larger than 1 MB."_s;
    QTest::newRow("slow server") << u"url"_s << u"/slow.m3u"_s << download + u"The server did not send the playlist in time."_s;
    QTest::newRow("error page body") << u"url"_s << u"/error.m3u"_s << download + u"The server answered with HTTP 500."_s;
    QTest::newRow("not a channel list") << u"text"_s << u"#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nhttp://127.0.0.1:9/seg1.ts\n"_s
                                        << u"No valid IPTV channels found in M3U file."_s;
    QTest::newRow("missing file") << u"file"_s << QString() << u"Could not read M3U playlist file."_s;
}

void TestViewModelImports::importFailuresLeaveTheLibraryAlone()
{
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, message);

    Server server;
    QVERIFY(server.listen());
    server.route(u"/missing.m3u"_s, Server::Response::withStatus(404, kThreeChannels));
    server.route(u"/error.m3u"_s, Server::Response::withStatus(500, kThreeChannels));
    server.route(u"/huge.m3u"_s, Server::Response::ok(kThreeChannels + QByteArray(2 * 1024 * 1024, '#')));
    Server::Response slow = Server::Response::ok(kThreeChannels);
    slow.delayMs = 4000;
    server.route(u"/slow.m3u"_s, slow);

    const TVChannel existing = ops::channel(u"Existing"_s);
    ops::Fixture fx(ops::library({existing}));
    fx.vm->setLanguage(NimbLanguage::en);
    fx.vm->setPlaylistDownloadLimits(400, 1024 * 1024);

    if (how == u"typed") {
        fx.vm->importM3UFromURLString(input);
        QVERIFY(!fx.vm->isRefreshingGuide());
    } else if (how == u"url") {
        fx.vm->importM3UFromURLString(server.url(input).toString());
        QVERIFY(fx.vm->isRefreshingGuide());
        QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->isRefreshingGuide(), 3000);
    } else if (how == u"file") {
        const QString path = fx.dir.filePath(u"list.m3u"_s);
        if (!input.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#EXTM3U\n#EXTINF:-1,Caf" + input.toLatin1() + "\nhttp://127.0.0.1:9/cafe.m3u8\n");
        }
        fx.vm->importM3UFile(QUrl::fromLocalFile(path));
    } else {
        fx.vm->importM3UContent(input);
    }
    QVERIFY(fx.vm->toastMessage());
    QCOMPARE(*fx.vm->toastMessage(), message);
    QVERIFY(fx.vm->toastIsError());
    if (how == u"url") {
        // A failed download is logged with its reason and the server, never the path or query.
        const QString reason = message.mid(message.indexOf(u". "_s) + 2);
        const QString line = u"Playlist download from http://127.0.0.1:%1 failed: %2"_s.arg(server.port()).arg(reason);
        QVERIFY2(ops::loggedWarning(*fx.vm, line), qPrintable(line));
    }
    QCOMPARE(ops::names(fx.channels()), QStringList{u"Existing"_s});
    QCOMPARE(ops::names(fx.savedChannels()), QStringList{u"Existing"_s});
}

void TestViewModelImports::importErrorInTurkish()
{
    Server server;
    QVERIFY(server.listen());
    ops::Fixture fx(ops::library({}));
    fx.vm->setLanguage(NimbLanguage::tr);
    fx.vm->importM3UFromURLString(server.url(u"/nothing-here.m3u"_s).toString());
    QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->isRefreshingGuide(), 10000);
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"M3U listesi indirilemedi. Sunucu HTTP 404 ile yanıt verdi."_s));
    fx.vm->setLanguage(NimbLanguage::en);
}

void TestViewModelImports::damagedUTF8IsImportedAndCounted_data()
{
    QTest::addColumn<QString>("how"); // "file" or "url"
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("toast");

    // Two Latin-1 letters on two lines among good ones: every channel comes in.
    QTest::newRow("file, one line") << u"file"_s << int(NimbLanguage::en)
                                    << u"Imported 3 live IPTV channels. 1 line was not valid UTF-8; its unreadable "
                                       "characters show as \uFFFD."_s;
    QTest::newRow("download, two lines, Turkish")
        << u"url"_s << int(NimbLanguage::tr)
        << u"3 canlı IPTV kanalı eklendi. 2 satır geçerli UTF-8 değildi; okunamayan karakterler \uFFFD olarak "
           "görünüyor."_s;
}

void TestViewModelImports::damagedUTF8IsImportedAndCounted()
{
    QFETCH(QString, how);
    QFETCH(int, language);
    QFETCH(QString, toast);

    QByteArray playlist = kThreeChannels;
    playlist.replace(",One\n", ",Caf\xE9 One\n");
    if (how == u"url")
        playlist.replace(",Three\n", ",Three \xFF\n");
    ops::Fixture fx(ops::library({}));
    fx.vm->setLanguage(NimbLanguage(NimbLanguage::Code(language)));
    Server server;
    QVERIFY(server.listen());
    server.route(u"/list.m3u"_s, Server::Response::ok(playlist, "audio/x-mpegurl"));
    if (how == u"file") {
        const QString path = fx.dir.filePath(u"latin1.m3u"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(playlist);
        file.close();
        fx.vm->importM3UFile(QUrl::fromLocalFile(path));
    } else {
        fx.vm->importM3UFromURLString(server.url(u"/list.m3u"_s).toString());
        QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->isRefreshingGuide(), 10000);
    }
    QCOMPARE(fx.toastShown(toast), std::optional<bool>(false));
    const QStringList names = ops::names(fx.savedChannels());
    QCOMPARE(names.size(), 3);
    QCOMPARE(names.first(), u"Caf\uFFFD One"_s);
    fx.vm->setLanguage(NimbLanguage::en);
}

void TestViewModelImports::addChannelsFromText()
{
    ops::Fixture fx(ops::library({}));
    fx.vm->setLanguage(NimbLanguage::en);

    fx.vm->addChannels(u" ; ,\n"_s, false, true);
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Enter a topic, live search, @channel, or stream URL."_s));
    QVERIFY(fx.vm->toastIsError());
    QVERIFY(fx.channels().isEmpty());

    // Stream addresses need no tool: added (a repeat in other letters counts once),
    // the first tuned, the rest filled in the background.
    fx.vm->addChannels(u"http://127.0.0.1:9/a.m3u8, http://127.0.0.1:9/b.m3u8; http://127.0.0.1:9/A.m3u8, http://127.0.0.1:9/d.m3u8"_s, false, true);
    const QList<TVChannel> added = fx.channels();
    QCOMPARE(added.size(), 3);
    QVERIFY(fx.vm->chrome()->isRemoteVisible());
    QCOMPARE(fx.vm->activeProfile().activeChannelID, std::optional<QUuid>(added.first().id));
    QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->isRefreshingGuide(), 10000);
    QCOMPARE(fx.savedChannels().size(), 3);

    // One resulting channel, not tuned: no background fill either.
    fx.vm->chrome()->setRemoteVisible(false);
    fx.vm->addChannels(u"http://127.0.0.1:9/c.m3u8"_s, false, false);
    QCOMPARE(fx.channels().size(), 4);
    QVERIFY(!fx.vm->isRefreshingGuide());
    QVERIFY(!fx.vm->chrome()->isRemoteVisible());
    QCOMPARE(fx.vm->activeProfile().activeChannelID, std::optional<QUuid>(added.first().id));
}

void TestViewModelImports::addChannelsWithoutTheTool()
{
    ops::Fixture fx(ops::library({}));
    fx.vm->setLanguage(NimbLanguage::en);
    fx.vm->addChannels(u"jazz, Jazz, @somehandle"_s, false, true);
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(NimbTVError::ytDlpUnavailable().description(NimbLanguage::en)));
    QVERIFY(fx.vm->toastIsError());
    // The channels stay added and saved; nothing is tuned.
    QCOMPARE(fx.savedChannels().size(), 2);
    QCOMPARE(fx.vm->activeProfile().activeChannelID, std::nullopt);
    QVERIFY(!fx.vm->isRefreshingGuide());
}

NIMB_TEST_GUI_MAIN(TestViewModelImports)
#include "tst_view_model_imports.moc"
