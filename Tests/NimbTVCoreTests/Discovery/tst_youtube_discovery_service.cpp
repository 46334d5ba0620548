// YouTubeDiscoveryService end to end: a stand-in yt-dlp for the site-specific
// replies, Debian's real yt-dlp against a loopback server for the command lines,
// and a loopback server for subtitle downloads. No traffic leaves 127.0.0.1.

#include "DiscoveryTestSupport.h"
#include "NimbMissingTool.h"
#include "NimbProcessRunner.h"
#include "NimbTVError.h"
#include "TVDiscoveryHelpers.h"
#include "YouTubeDiscoveryService.h"

#include <NimbChildExposure.h>
#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Server = NimbLoopbackHttpServer;

// Exercises YouTubeDiscoveryService from program or channel to resolved stream, program list or
// subtitle cues. Most tests put a FakeYtDlp in place of the tool, set its reply, await one service
// call and then read the recorded command lines or the service's cache. Tests of direct addresses
// pass no tool at all, so any attempt to run one would fail. The real-tool tests serve the clip
// made in initTestCase from a loopback server, which needs the proxy variables cleared there. The
// interface language is shared by the whole process, and error texts depend on it.
Q_DECLARE_METATYPE(TVChannelSourceKind)

namespace {

// Has no direct address, so the service must build the watch address from the id. The creator
// differs from the "Chan" in goodReply, which tells a fallback from a value taken from the reply.
TVProgram youtubeProgram(const QString &id, bool live = false)
{
    TVProgram p;
    p.id = id;
    p.title = u"Programme "_s + id;
    p.creator = u"Library creator"_s;
    p.isLive = live;
    p.sourceKind = live ? TVChannelSourceKind::youtubeLive : TVChannelSourceKind::youtubeInterest;
    return p;
}

// The fixed name matters: it returns as the payload of noProgramsFound and in the titles of IPTV
// programs.
TVChannel makeChannel(TVChannelSourceKind kind, const QString &query)
{
    TVChannel c;
    c.id = QUuid::createUuid();
    c.name = u"Channel One"_s;
    c.sourceKind = kind;
    c.queryOrURL = query;
    return c;
}

// The smallest reply that resolves: one https stream address plus the fields that replace the
// program's own title, creator and duration.
const QByteArray goodReply =
    R"({"id":"abc","title":"Resolved","channel":"Chan","duration":61,"url":"https://media.invalid/v.mp4"})";

// Four entries in a fixed order. "b" is live and has no duration, so it can show how live entries
// are treated differently when watched ones are reordered.
QByteArray flatReply()
{
    return R"({"entries":[
        {"id":"a","title":"A","duration":600},
        {"id":"b","title":"B","live_status":"is_live"},
        {"id":"c","title":"C","duration":600},
        {"id":"d","title":"D","duration":600}]})";
}

QStringList ids(const QList<TVProgram> &programs)
{
    QStringList out;
    for (const TVProgram &p : programs)
        out << p.id;
    return out;
}

// A fixed clock the test moves by hand; read from worker threads.
struct ManualClock
{
    std::atomic<qint64> msecs{QDateTime::currentMSecsSinceEpoch()};
    // Converts to whole milliseconds, so 1499 adds 1499000. A negative value moves the clock back,
    // which failureKeepsEarlierEntry uses.
    void advanceSeconds(double seconds) { msecs += qint64(seconds * 1000); }
    YouTubeDiscoveryService::Clock clock()
    {
        // Captures this object by pointer. Tests declare the clock before the service, so it is
        // destroyed after it.
        return [this] { return QDateTime::fromMSecsSinceEpoch(msecs.load(), Qt::UTC); };
    }
};

} // namespace

class TestYouTubeDiscoveryService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void directAddressesNeedNoTool_data();
    void directAddressesNeedNoTool();
    void missingTool();
    void commandLineReachesTheTool();
    void cacheFreshness();
    void resolutionFailures_data();
    void resolutionFailures();
    void failureKeepsEarlierEntry();
    void toolThatCannotStart();
    void addressesThatAreNeverResolved_data();
    void addressesThatAreNeverResolved();
    void prefetch();
    void serviceGoneWhileToolRuns();
    void realToolResolvesLoopbackMedia();
    void realToolKeepsAddressSecrets();
    void realToolIgnoresUserConfiguration();
    void realToolAcceptsDiscoveryCommandLine();

    void discoveryCommandLine_data();
    void discoveryCommandLine();
    void watchedAndDisliked_data();
    void watchedAndDisliked();
    void discoveryFailures_data();
    void discoveryFailures();
    void hostileStoredTargetsNeverRunTheTool_data();
    void hostileStoredTargetsNeverRunTheTool();
    void iptvChannelWithBackups();
    void externalLiveChannel();
    void localFolderChannel();

    void subtitleDownload();
    void subtitleFailuresAreNotCached();

private:
    QString m_mediaPath;
    // The clip's bytes, kept in memory because the loopback routes serve them as a response body.
    QByteArray m_media;
};

void TestYouTubeDiscoveryService::initTestCase()
{
    // Error details are compared word for word in English, so the language must not come from the
    // machine.
    NimbLanguage::setCurrent(NimbLanguage::en);
    // yt-dlp honours proxy variables; the loopback server must be reached directly.
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        qunsetenv(name);

    const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
    if (ffmpeg.isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is needed for the media fixture");
    m_mediaPath = QDir(NimbTestEnvironment::home()).filePath(u"clip.mp4"_s);
    QProcess process;
    process.start(ffmpeg, {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                           u"testsrc=duration=2:size=160x120:rate=10"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                           u"sine=duration=2"_s, u"-c:v"_s, u"libx264"_s, u"-c:a"_s, u"aac"_s, u"-shortest"_s,
                           m_mediaPath});
    // The exit code means something only after the process has ended, so wait first.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QFile file(m_mediaPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_media = file.readAll();
    // Guards against an almost empty file, which ffmpeg could leave behind and which would make
    // the real-tool tests fail for an unclear reason.
    QVERIFY(m_media.size() > 1000);
}

// ---------------------------------------------------------------------------
// Resolution

void TestYouTubeDiscoveryService::directAddressesNeedNoTool_data()
{
    QTest::addColumn<TVChannelSourceKind>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("hls");
    // The playlist suffix is recognised in any letter case and marks the stream as HLS. The ".ts"
    // row is live as well but not HLS, so the two flags do not depend on each other.
    QTest::newRow("iptv upper-case playlist") << TVChannelSourceKind::iptvStream << u"http://tv.invalid/LIVE.M3U8"_s << true << true;
    QTest::newRow("iptv transport stream") << TVChannelSourceKind::iptvStream << u"http://tv.invalid/live.ts"_s << true << false;
    // The encoded blank must come through unchanged, and a local file is neither live nor HLS.
    QTest::newRow("local file") << TVChannelSourceKind::localFolder << u"file:///videos/a%20b.mp4"_s << false << false;
}

void TestYouTubeDiscoveryService::directAddressesNeedNoTool()
{
    QFETCH(TVChannelSourceKind, kind);
    QFETCH(QString, address);
    QFETCH(bool, live);
    QFETCH(bool, hls);
    // With no tool, a resolution that tried to run one would end in ytDlpUnavailable, so success
    // shows that the address was used as it stands.
    YouTubeDiscoveryService service(std::nullopt); // without the tool
    TVProgram program = youtubeProgram(u"p1"_s);
    program.sourceKind = kind;
    program.durationSeconds = 42;
    program.directStreamURLString = address;
    // The headers must reach the resolved stream, because a player needs them to open the address.
    program.httpHeaders = {{u"Referer"_s, u"http://tv.invalid/"_s}};

    const auto result = await(service.resolveStream(program, TVQualityPreference::hd1080));
    QVERIFY(result.value);
    const ResolvedBroadcastStream &stream = *result.value;
    QCOMPARE(stream.streamURL.toString(QUrl::FullyEncoded), address);
    QCOMPARE(stream.programID, u"p1"_s);
    QCOMPARE(stream.title, program.title);
    QCOMPARE(stream.creator, program.creator);
    QCOMPARE(stream.durationSeconds, 42.0);
    QCOMPARE(stream.isLive, live);
    QCOMPARE(stream.isHLSAdaptive, hls);
    QCOMPARE(stream.isAudioOnly, false);
    QCOMPARE(stream.httpHeaders, program.httpHeaders);
    QVERIFY(stream.chapters.isEmpty());
    QVERIFY(stream.subtitleTracks.isEmpty());
    // The service has no test clock here, so the real time is compared with a few seconds of
    // slack.
    QVERIFY(qAbs(stream.resolvedAt.secsTo(QDateTime::currentDateTimeUtc())) < 5);
    // Direct addresses are never cached.
    QVERIFY(!service.cachedStream(YouTubeDiscoveryService::cacheKey(u"p1"_s, TVQualityPreference::hd1080)));
}

void TestYouTubeDiscoveryService::missingTool()
{
    YouTubeDiscoveryService service(std::nullopt);
    QVERIFY(!service.isAvailable());
    // Resolution and listing must report the same error kind, so a caller can treat a missing tool
    // in one way.
    const auto result = await(service.resolveStream(youtubeProgram(u"v1"_s), TVQualityPreference::hd720));
    const auto error = result.errorAs<NimbTVError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), NimbTVError::Kind::ytDlpUnavailable);

    const auto programs = await(service.fetchPrograms(makeChannel(TVChannelSourceKind::youtubeLive, u"news"_s), {}, {}, 8));
    QCOMPARE(programs.errorAs<NimbTVError>()->kind(), NimbTVError::Kind::ytDlpUnavailable);
}

void TestYouTubeDiscoveryService::commandLineReachesTheTool()
{
    FakeYtDlp tool;
    tool.reply(goodReply);
    YouTubeDiscoveryService service(tool.url());
    QVERIFY(service.isAvailable());

    const auto result = await(service.resolveStream(youtubeProgram(u"abc"_s), TVQualityPreference::hd720));
    QVERIFY(result.value);
    QCOMPARE(result.value->streamURL, QUrl(u"https://media.invalid/v.mp4"_s));
    QCOMPARE(result.value->title, u"Resolved"_s);
    QCOMPARE(result.value->durationSeconds, 61.0);

    const auto calls = tool.calls();
    QCOMPARE(calls.size(), 1);
    // The tool really gets "--batch-file" and a file. effectiveArguments() puts "--" and the
    // file's text back in their place, so the line can be compared with the arguments the service
    // builds.
    QCOMPARE(calls[0].effectiveArguments(),
             TVYtDlpArguments::resolutionArguments(YouTubeDiscoveryService::formatSelector(TVQualityPreference::hd720, false),
                                                   u"https://www.youtube.com/watch?v=abc"_s));
    // The address itself never stands on the command line.
    QVERIFY(!calls[0].arguments.join(u' ').contains(u"youtube.com"_s));
    // A private working folder, gone after the run; system tool folders on PATH.
    QVERIFY(!calls[0].workingFolder.isEmpty());
    // The script logged this folder while it ran. It must be a temporary one, not the test's own,
    // and by now it must have been removed.
    QVERIFY(calls[0].workingFolder != QDir::currentPath());
    QVERIFY(calls[0].workingFolder.startsWith(QDir::tempPath()));
    QVERIFY(!QFileInfo::exists(calls[0].workingFolder));
    // Compares whole PATH entries, so a longer folder that merely begins with /usr/bin does not
    // count.
    QVERIFY(calls[0].path.split(u':').contains(u"/usr/bin"_s));
}

void TestYouTubeDiscoveryService::cacheFreshness()
{
    FakeYtDlp tool;
    tool.reply(goodReply);
    ManualClock clock;
    YouTubeDiscoveryService service(tool.url());
    service.setClock(clock.clock());
    const TVProgram program = youtubeProgram(u"abc"_s);
    const QString key = YouTubeDiscoveryService::cacheKey(u"abc"_s, TVQualityPreference::hd1080);
    // The id and the quality together form the key, so one program can have an entry for each
    // quality.
    QCOMPARE(key, u"abc::hd1080"_s);

    QVERIFY(await(service.resolveStream(program, TVQualityPreference::hd1080)).value);
    QCOMPARE(tool.callCount(), 1);
    QVERIFY(service.cachedStream(key));
    // The time comes from the injected clock and not from the system, so it matches to the
    // millisecond.
    QCOMPARE(service.cachedStream(key)->resolvedAt.toMSecsSinceEpoch(), clock.msecs.load());

    // An entry is fresh for less than 1500 s: at 1499 s it is still served and the tool is not run
    // again.
    clock.advanceSeconds(1499);
    QVERIFY(await(service.resolveStream(program, TVQualityPreference::hd1080)).value);
    QCOMPARE(tool.callCount(), 1);

    // Another quality is another entry.
    QVERIFY(await(service.resolveStream(program, TVQualityPreference::sd480)).value);
    QCOMPARE(tool.callCount(), 2);
    // Argument 7, counted from 0, is the format selector. It shows that the second run asked for
    // the new quality.
    QCOMPARE(tool.calls().last().arguments.at(7), YouTubeDiscoveryService::formatSelector(TVQualityPreference::sd480, false));

    // 1499 + 1 = 1500 s, the first moment at which the entry counts as stale. cachedStream() must
    // then hide it even before a new resolution replaces it.
    clock.advanceSeconds(1);
    QVERIFY(!service.cachedStream(key));
    QVERIFY(await(service.resolveStream(program, TVQualityPreference::hd1080)).value);
    QCOMPARE(tool.callCount(), 3);
    QVERIFY(service.cachedStream(key));
}

void TestYouTubeDiscoveryService::resolutionFailures_data()
{
    QTest::addColumn<QByteArray>("stdoutBytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stderrBytes");
    QTest::addColumn<NimbLanguage>("language");
    QTest::addColumn<QString>("detail");
    // A non-zero exit code wins over a good reply on stdout. The detail is the error text with the
    // surrounding blanks and line breaks cut off.
    QTest::newRow("tool error") << goodReply << 1 << QByteArray("\n  ERROR: [youtube] abc: Video unavailable \n")
                                << NimbLanguage(NimbLanguage::en) << u"ERROR: [youtube] abc: Video unavailable"_s;
    // Error output made only of blanks counts as none, so the exit code becomes the detail.
    QTest::newRow("silent failure") << QByteArray() << 2 << QByteArray(" \n") << NimbLanguage(NimbLanguage::en) << u"exit 2"_s;
    // Exit code 0 with nothing printed is still a failure.
    QTest::newRow("success without output") << QByteArray() << 0 << QByteArray() << NimbLanguage(NimbLanguage::en) << u"exit 0"_s;
    // 300 characters go in and the first 200 come out. Listing programs cuts at 180 instead, as
    // discoveryFailures shows.
    QTest::newRow("long error cut to 200") << QByteArray() << 1 << QByteArray(300, 'x') << NimbLanguage(NimbLanguage::en)
                                           << QString(200, u'x');
    // The tool succeeded and the JSON is valid, but it names no stream, so the detail is the
    // service's own sentence and not tool output.
    QTest::newRow("reply without stream") << QByteArray(R"({"id":"abc","title":"t"})") << 0 << QByteArray()
                                          << NimbLanguage(NimbLanguage::en) << u"No player-compatible broadcast stream returned."_s;
    // That sentence follows the current language, and a reply that is not JSON leads to the same
    // one.
    QTest::newRow("unreadable reply, Turkish") << QByteArray("<html>") << 0 << QByteArray() << NimbLanguage(NimbLanguage::tr)
                                               << u"Oynatıcı uyumlu yayın akışı bulunamadı."_s;
}

void TestYouTubeDiscoveryService::resolutionFailures()
{
    QFETCH(QByteArray, stdoutBytes);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stderrBytes);
    QFETCH(NimbLanguage, language);
    QFETCH(QString, detail);
    NimbLanguage::setCurrent(language);
    FakeYtDlp tool;
    tool.reply(stdoutBytes, exitCode, stderrBytes);
    YouTubeDiscoveryService service(tool.url());

    const auto result = await(service.resolveStream(youtubeProgram(u"abc"_s), TVQualityPreference::hd1080));
    // Reset before the first check: a failing QVERIFY returns at once and would leave Turkish set
    // for the following tests.
    NimbLanguage::setCurrent(NimbLanguage::en);
    const auto error = result.errorAs<NimbTVError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), NimbTVError::Kind::streamResolutionFailed);
    QCOMPARE(error->payload(), detail);
    // A failed resolution must leave no entry, or the next attempt would be answered from the
    // cache.
    QVERIFY(!service.cachedStream(YouTubeDiscoveryService::cacheKey(u"abc"_s, TVQualityPreference::hd1080)));
}

void TestYouTubeDiscoveryService::failureKeepsEarlierEntry()
{
    FakeYtDlp tool;
    tool.reply(goodReply);
    ManualClock clock;
    YouTubeDiscoveryService service(tool.url());
    service.setClock(clock.clock());
    const TVProgram program = youtubeProgram(u"abc"_s);
    const QString key = YouTubeDiscoveryService::cacheKey(u"abc"_s, TVQualityPreference::hd1080);
    QVERIFY(await(service.resolveStream(program, TVQualityPreference::hd1080)).value);

    // 2000 s is past the lifetime of 1500 s, so the next call has to run the tool, which now
    // fails.
    clock.advanceSeconds(2000);
    tool.reply({}, 1, "ERROR: gone");
    QVERIFY(await(service.resolveStream(program, TVQualityPreference::hd1080)).errorAs<NimbTVError>());
    // The second run shows that the error came from the tool and not from the cache.
    QCOMPARE(tool.callCount(), 2);

    // Back within the lifetime of the first entry: it is still there.
    clock.advanceSeconds(-1990);
    // 2000 - 1990 leaves the clock 10 s after the first resolution. The entry can be found only if
    // the failure neither removed nor replaced it.
    const auto entry = service.cachedStream(key);
    QVERIFY(entry);
    QCOMPARE(entry->title, u"Resolved"_s);
}

void TestYouTubeDiscoveryService::toolThatCannotStart()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"yt-dlp"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file exists but has no execute permission, so starting it fails before the tool can
    // report anything.
    file.write("not executable");
    file.close();
    YouTubeDiscoveryService service(QUrl::fromLocalFile(path));

    const auto resolved = await(service.resolveStream(youtubeProgram(u"abc"_s), TVQualityPreference::hd1080));
    // A failed start reaches the caller as NimbProcessStartError and is not turned into a
    // NimbTVError, which is kept for a missing tool or a tool that ran and failed.
    QVERIFY(!resolved.errorAs<NimbTVError>());
    QVERIFY(resolved.errorAs<NimbProcessStartError>());

    const auto listed = await(service.fetchPrograms(makeChannel(TVChannelSourceKind::youtubeInterest, u"cats"_s), {}, {}, 8));
    QVERIFY(listed.errorAs<NimbProcessStartError>());
}

// A programme whose address is not absolute http(s) is never handed to the tool.
void TestYouTubeDiscoveryService::addressesThatAreNeverResolved_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("option text") << u"--exec=touch"_s;
    QTest::newRow("short option") << u"-o"_s;
    QTest::newRow("local file") << u"file:///etc/passwd"_s;
}

void TestYouTubeDiscoveryService::addressesThatAreNeverResolved()
{
    QFETCH(QString, address);
    FakeYtDlp tool;
    tool.reply(goodReply);
    YouTubeDiscoveryService service(tool.url());
    // This source kind hands its stored address to the tool, which makes it the path on which an
    // option-like text could reach the command line.
    TVProgram program = youtubeProgram(u"ext_1"_s, true);
    program.sourceKind = TVChannelSourceKind::twitchOrExternalLive;
    program.directStreamURLString = address;

    const auto result = await(service.resolveStream(program, TVQualityPreference::hd1080));
    QCOMPARE(result.errorAs<NimbTVError>()->kind(), NimbTVError::Kind::streamResolutionFailed);
    service.prefetchStream(program, TVQualityPreference::hd1080);
    // prefetchStream() reports nothing back, so give a wrongly started run time to write its log
    // before counting.
    QTest::qWait(200);
    QCOMPARE(tool.callCount(), 0);
}

void TestYouTubeDiscoveryService::prefetch()
{
    FakeYtDlp tool;
    tool.reply(goodReply);
    YouTubeDiscoveryService service(tool.url());
    const TVProgram program = youtubeProgram(u"abc"_s);
    const QString key = YouTubeDiscoveryService::cacheKey(u"abc"_s, TVQualityPreference::audioOnly);

    service.prefetchStream(program, TVQualityPreference::audioOnly);
    // The prefetch runs in the background, so the test polls the cache until the entry appears.
    QTRY_VERIFY_WITH_TIMEOUT(service.cachedStream(key).has_value(), 20000);
    QCOMPARE(tool.calls().at(0).arguments.at(7),
             YouTubeDiscoveryService::formatSelector(TVQualityPreference::audioOnly, false));
    // The reply does not say whether the stream is audio only, so the flag comes from the quality
    // asked for.
    QVERIFY(service.cachedStream(key)->isAudioOnly);

    // Fresh already: no second run; the later resolution is served from the cache.
    service.prefetchStream(program, TVQualityPreference::audioOnly);
    QVERIFY(await(service.resolveStream(program, TVQualityPreference::audioOnly)).value);
    // Leaves time for an unwanted second run to appear in the log. Without the pause the count
    // could be read too early.
    QTest::qWait(300);
    QCOMPARE(tool.callCount(), 1);

    // IPTV programmes are never prefetched; a failing prefetch caches nothing.
    TVProgram iptv = youtubeProgram(u"iptv_1"_s, true);
    iptv.sourceKind = TVChannelSourceKind::iptvStream;
    // A text that is no usable address: were this program prefetched by mistake, it would have
    // nothing to play.
    iptv.directStreamURLString = u"not an address"_s;
    service.prefetchStream(iptv, TVQualityPreference::hd1080);
    // The reply files are read when the script runs, so the failure must be in place before the
    // next prefetch begins.
    tool.reply({}, 1, "ERROR: no");
    service.prefetchStream(youtubeProgram(u"zzz"_s), TVQualityPreference::hd1080);
    // The first run was for "abc" and the second is for "zzz". The pause and the repeated count
    // below show that the IPTV program added none.
    QTRY_COMPARE_WITH_TIMEOUT(tool.callCount(), 2, 20000);
    QTest::qWait(300);
    QCOMPARE(tool.callCount(), 2);
    QVERIFY(!service.cachedStream(YouTubeDiscoveryService::cacheKey(u"zzz"_s, TVQualityPreference::hd1080)));
}

void TestYouTubeDiscoveryService::serviceGoneWhileToolRuns()
{
    FakeYtDlp tool;
    tool.reply(goodReply);
    // Keeps the script running for half a second, so the service is deleted while its tool is
    // still at work.
    tool.setDelaySeconds(0.5);
    auto *service = new YouTubeDiscoveryService(tool.url());
    auto task = service->resolveStream(youtubeProgram(u"abc"_s), TVQualityPreference::hd1080);
    delete service;
    const auto result = await(std::move(task));
    // Unlike an abandoned SponsorBlock request, which ends empty, a resolution already under way
    // finishes with its full result, so the coroutine must not touch the deleted service.
    QVERIFY(result.value);
    QCOMPARE(result.value->title, u"Resolved"_s);
}

void TestYouTubeDiscoveryService::realToolResolvesLoopbackMedia()
{
    Server server;
    QVERIFY(server.listen());
    server.route(u"/media/clip.mp4"_s, Server::Response::ok(m_media, "video/mp4"));
    const auto ytDlp = QStandardPaths::findExecutable(u"yt-dlp"_s);
    if (ytDlp.isEmpty())
        NIMB_SKIP_MISSING("Debian's yt-dlp is needed");
    YouTubeDiscoveryService service(QUrl::fromLocalFile(ytDlp));

    TVProgram program = youtubeProgram(u"ext_7"_s, false);
    program.sourceKind = TVChannelSourceKind::twitchOrExternalLive;
    // The clip is an ordinary media file on a web server, which yt-dlp handles with its generic
    // extractor.
    program.directStreamURLString = server.url(u"/media/clip.mp4"_s).toString();
    const auto result = await(service.resolveStream(program, TVQualityPreference::hd720));
    // Prints the service's own description on failure, since the cause may lie in the installed
    // tool.
    if (result.error)
        QFAIL(qPrintable(result.errorAs<NimbTVError>() ? result.errorAs<NimbTVError>()->description() : u"other error"_s));
    QCOMPARE(result.value->streamURL, server.url(u"/media/clip.mp4"_s));
    // The id and title come from the tool's reply, which takes them from the file name. The cache
    // key below still uses the program's own id, "ext_7".
    QCOMPARE(result.value->programID, u"clip"_s);
    QCOMPARE(result.value->title, u"clip"_s);
    QCOMPARE(result.value->creator, program.creator); // the generic extractor names no channel
    QCOMPARE(result.value->isLive, false);
    QCOMPARE(result.value->isHLSAdaptive, false);
    // The tool may ask for the file more than once, so only a lower bound holds.
    QVERIFY(server.requestCount(u"/media/clip.mp4"_s) >= 1);
    QVERIFY(service.cachedStream(YouTubeDiscoveryService::cacheKey(u"ext_7"_s, TVQualityPreference::hd720)));
}

// Any local user can read yt-dlp's command line (/proc/<pid>/cmdline): an
// address with user info, credentials in its path and a token in its query
// reaches the tool through a private file instead, and still resolves.
void TestYouTubeDiscoveryService::realToolKeepsAddressSecrets()
{
    Server server;
    QVERIFY(server.listen());
    const QString path = u"/media/alice/S3cretPass/clip.mp4"_s;
    Server::Response media = Server::Response::ok(m_media, "video/mp4");
    media.delayMs = 500; // yt-dlp keeps running while it waits, long enough to be read
    server.route(path, media);
    const auto ytDlp = QStandardPaths::findExecutable(u"yt-dlp"_s);
    if (ytDlp.isEmpty())
        NIMB_SKIP_MISSING("Debian's yt-dlp is needed");
    YouTubeDiscoveryService service(QUrl::fromLocalFile(ytDlp));

    QUrl address = server.url(path);
    // Together with the path and the query this puts private text in all three parts of the
    // address that can carry it.
    address.setUserInfo(u"alice:S3cretPass"_s);
    address.setQuery(u"token=T0kenValue"_s);
    TVProgram program = youtubeProgram(u"ext_8"_s, false);
    program.sourceKind = TVChannelSourceKind::twitchOrExternalLive;
    program.directStreamURLString = address.toString();
    // Created before the run begins, so that the tool's command line can be seen while it is
    // running.
    NimbChildExposure exposure;
    const auto result = await(service.resolveStream(program, TVQualityPreference::hd720));
    if (result.error)
        QFAIL(qPrintable(result.errorAs<NimbTVError>() ? result.errorAs<NimbTVError>()->description() : u"other error"_s));
    QCOMPARE(result.value->streamURL.path(), path);
    QVERIFY(server.requestCount(path) >= 1);
    // The query must arrive whole: hiding the address from the command line may not change what is
    // requested.
    QCOMPARE(server.requests().last().query, u"token=T0kenValue"_s);

    const QStringList commandLines = exposure.commandLines();
    // Makes sure the tool's command line was really seen. Otherwise the empty list of leaks below
    // would prove nothing.
    QVERIFY2(std::any_of(commandLines.begin(), commandLines.end(),
                         [](const QString &line) { return line.contains(u"--dump-single-json"_s); }),
             qPrintable(commandLines.join(u'\n')));
    const QStringList leaks = exposure.leaks({u"alice"_s, u"S3cretPass"_s, u"T0kenValue"_s});
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
}

// A user configuration is loaded by a plain yt-dlp run (shown by the control run)
// but not by ours.
void TestYouTubeDiscoveryService::realToolIgnoresUserConfiguration()
{
    Server server;
    QVERIFY(server.listen());
    server.route(u"/media/clip.mp4"_s, Server::Response::ok(m_media, "video/mp4"));
    const QString ytDlp = QStandardPaths::findExecutable(u"yt-dlp"_s);
    const QString target = server.url(u"/media/clip.mp4"_s).toString();
    QTemporaryDir markers;
    const QString marker = markers.filePath(u"config-was-read"_s);
    const QString configFolder = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/yt-dlp"_s;
    // The test writes and later deletes a file here, so stop unless the folder belongs to the test
    // home and not to a real user.
    QVERIFY(configFolder.startsWith(NimbTestEnvironment::home()));
    QVERIFY(QDir().mkpath(configFolder));
    QFile config(configFolder + u"/config"_s);
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Makes any yt-dlp run that reads this file create the marker, so the marker's presence tells
    // whether the configuration was loaded.
    config.write("--print-to-file id \"" + marker.toUtf8() + "\"\n");
    config.close();
    // Runs on every way out, also when a check below fails, so the configuration cannot affect
    // other runs of the real tool.
    const auto removeConfig = qScopeGuard([&] { QFile::remove(config.fileName()); });

    QProcess control;
    control.start(ytDlp, {u"--no-warnings"_s, u"--dump-single-json"_s, u"--"_s, target});
    // Polls with the event loop turning. waitForFinished() would block this thread, and with it
    // any server that depends on its loop.
    QTRY_VERIFY_WITH_TIMEOUT(control.state() == QProcess::NotRunning, 60000);
    QVERIFY2(QFileInfo::exists(marker), "the control run should have read the configuration");
    // Must be gone before the service runs, or the last check would find the marker left by the
    // control run.
    QVERIFY(QFile::remove(marker));

    YouTubeDiscoveryService service(QUrl::fromLocalFile(ytDlp));
    TVProgram program = youtubeProgram(u"ext_8"_s);
    program.sourceKind = TVChannelSourceKind::twitchOrExternalLive;
    program.directStreamURLString = target;
    QVERIFY(await(service.resolveStream(program, TVQualityPreference::hd1080)).value);
    QVERIFY(!QFileInfo::exists(marker));
}

// The flat-playlist command line is one the real tool accepts: an RSS feed lists
// entries without ids, which gives "no programmes", not a tool failure.
void TestYouTubeDiscoveryService::realToolAcceptsDiscoveryCommandLine()
{
    Server server;
    QVERIFY(server.listen());
    // A feed with a single item that has a title, a link and a guid.
    const QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Feed</title>"
                            "<link>" + server.url(u"/"_s).toString().toUtf8() + "</link><description>d</description>"
                            "<item><title>First</title><link>" + server.url(u"/media/clip.mp4"_s).toString().toUtf8()
                            + "</link><guid>one</guid></item></channel></rss>";
    server.route(u"/feed.xml"_s, Server::Response::ok(feed, "application/rss+xml"));
    YouTubeDiscoveryService service(QUrl::fromLocalFile(QStandardPaths::findExecutable(u"yt-dlp"_s)));

    // A stored http address counts as a playlist and is passed on for listing.
    const auto result = await(service.fetchPrograms(
        makeChannel(TVChannelSourceKind::youtubeHandleOrPlaylist, server.url(u"/feed.xml"_s).toString()), {}, {}, 16));
    const auto error = result.errorAs<NimbTVError>();
    QVERIFY(error);
    // An option the tool refused would give discoveryFailed. noProgramsFound means that the
    // command ran and its reply was read but held nothing usable.
    QCOMPARE(error->kind(), NimbTVError::Kind::noProgramsFound);
    QCOMPARE(server.requestCount(u"/feed.xml"_s), 1);
}

// ---------------------------------------------------------------------------
// Discovery

void TestYouTubeDiscoveryService::discoveryCommandLine_data()
{
    QTest::addColumn<TVChannelSourceKind>("kind");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("shortVideos");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("tail"); // what follows the fixed options
    // The wanted count is raised to at least 5 and the blanks around the query are cut, so " cats
    // " with 3 becomes "ytsearch5:cats".
    QTest::newRow("3 asks for 5") << TVChannelSourceKind::youtubeInterest << u" cats "_s << false << 3
                                  << QStringList{u"--"_s, u"ytsearch5:cats"_s};
    // The count is lowered to at most 24. With the short-video filter the search becomes a results
    // page address, which cannot hold a count, so "--playlist-end" limits it instead.
    QTest::newRow("100 asks for 24, results page cut")
        << TVChannelSourceKind::youtubeInterest << u"cats dogs"_s << true << 100
        << QStringList{u"--playlist-end"_s, u"24"_s, u"--"_s,
                       u"https://www.youtube.com/results?search_query=cats%20dogs&sp=EgIYAQ%3D%3D"_s};
    // 16 lies between the two bounds and stays. A handle is passed on as it was stored.
    QTest::newRow("handle") << TVChannelSourceKind::youtubeHandleOrPlaylist << u"@somebody"_s << false << 16
                            << QStringList{u"--playlist-end"_s, u"16"_s, u"--"_s, u"@somebody"_s};
}

void TestYouTubeDiscoveryService::discoveryCommandLine()
{
    QFETCH(TVChannelSourceKind, kind);
    QFETCH(QString, query);
    QFETCH(bool, shortVideos);
    QFETCH(int, limit);
    QFETCH(QStringList, tail);
    FakeYtDlp tool;
    tool.reply(flatReply());
    YouTubeDiscoveryService service(tool.url());
    TVChannel channel = makeChannel(kind, query);
    if (shortVideos)
        channel.filter.duration = TVDurationFilter::short_;

    const auto result = await(service.fetchPrograms(channel, {}, {}, limit));
    QVERIFY(result.value);
    QCOMPARE(ids(*result.value), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    // The fixed options, whose order matters because the whole list is compared. "--ignore-config"
    // comes first and is what keeps a user's configuration out.
    const QStringList head{u"--ignore-config"_s, u"--flat-playlist"_s, u"--dump-single-json"_s, u"--no-warnings"_s,
                           u"--ignore-errors"_s, u"--socket-timeout"_s, u"12"_s};
    QCOMPARE(tool.calls().at(0).effectiveArguments(), head + tail);
    // An address goes through the batch file; a search or handle stays.
    QCOMPARE(tool.calls().at(0).arguments.contains(tail.last()), !tail.last().startsWith(u"https:"_s));
}

void TestYouTubeDiscoveryService::watchedAndDisliked_data()
{
    QTest::addColumn<TVChannelSourceKind>("kind");
    QTest::addColumn<QStringList>("watched");
    QTest::addColumn<QStringList>("disliked");
    QTest::addColumn<QStringList>("expected");
    const auto interest = TVChannelSourceKind::youtubeInterest;
    QTest::newRow("nothing known") << interest << QStringList() << QStringList() << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    // "c" is dropped, leaving a, b, d. Of the watched "a" and "b" only "a" moves to the end,
    // because "b" is live, which gives b, d, a.
    QTest::newRow("disliked dropped, watched moved back, live stays")
        << interest << QStringList{u"a"_s, u"b"_s} << QStringList{u"c"_s} << QStringList{u"b"_s, u"d"_s, u"a"_s};
    // When the dislikes would leave nothing, they are ignored, so the channel does not end up
    // empty.
    QTest::newRow("all disliked keeps all") << interest << QStringList() << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}
                                            << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    // "c" is still dropped, but the watched "a" stays in front: a live channel is filtered and not
    // reordered.
    QTest::newRow("live channel keeps its order") << TVChannelSourceKind::youtubeLive << QStringList{u"a"_s} << QStringList{u"c"_s}
                                                  << QStringList{u"a"_s, u"b"_s, u"d"_s};
}

void TestYouTubeDiscoveryService::watchedAndDisliked()
{
    QFETCH(TVChannelSourceKind, kind);
    QFETCH(QStringList, watched);
    QFETCH(QStringList, disliked);
    QFETCH(QStringList, expected);
    FakeYtDlp tool;
    tool.reply(flatReply());
    YouTubeDiscoveryService service(tool.url());
    const auto result = await(service.fetchPrograms(makeChannel(kind, u"news"_s), QSet<QString>(watched.cbegin(), watched.cend()),
                                                    QSet<QString>(disliked.cbegin(), disliked.cend()), 16));
    QVERIFY(result.value);
    QCOMPARE(ids(*result.value), expected);
}

void TestYouTubeDiscoveryService::discoveryFailures_data()
{
    QTest::addColumn<QByteArray>("stdoutBytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stderrBytes");
    QTest::addColumn<NimbTVError::Kind>("kind");
    QTest::addColumn<QString>("payload");
    using K = NimbTVError::Kind;
    QTest::newRow("tool error") << QByteArray() << 1 << QByteArray("ERROR: rate limited\n") << K::discoveryFailed << u"ERROR: rate limited"_s;
    // Listing keeps 180 characters of the error text, where resolution keeps 200.
    QTest::newRow("cut to 180") << QByteArray() << 1 << QByteArray(400, 'e') << K::discoveryFailed << QString(180, u'e');
    // An empty output is a failure even with exit code 0, and the code becomes the payload.
    QTest::newRow("nothing printed") << QByteArray() << 0 << QByteArray() << K::discoveryFailed << u"exit 0"_s;
    // The only entry is a private video, which is filtered out. Finding nothing is reported with
    // the channel's name, not with tool output.
    QTest::newRow("no usable entry") << QByteArray(R"({"entries":[{"id":"x","title":"[Private video]"}]})") << 0 << QByteArray()
                                     << K::noProgramsFound << u"Channel One"_s;
    // Unlike an empty output, printed text that cannot be read counts as "no programs".
    QTest::newRow("unreadable reply") << QByteArray("garbage") << 0 << QByteArray() << K::noProgramsFound << u"Channel One"_s;
}

void TestYouTubeDiscoveryService::discoveryFailures()
{
    QFETCH(QByteArray, stdoutBytes);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stderrBytes);
    QFETCH(NimbTVError::Kind, kind);
    QFETCH(QString, payload);
    FakeYtDlp tool;
    tool.reply(stdoutBytes, exitCode, stderrBytes);
    YouTubeDiscoveryService service(tool.url());
    const auto result = await(service.fetchPrograms(makeChannel(TVChannelSourceKind::youtubeInterest, u"cats"_s), {}, {}, 16));
    const auto error = result.errorAs<NimbTVError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), kind);
    QCOMPARE(error->payload(), payload);
}

void TestYouTubeDiscoveryService::hostileStoredTargetsNeverRunTheTool_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("exec option") << u"--exec=touch /tmp/nimbtv-owned"_s;
    // Leading blanks must not hide the option: once they are trimmed, the text starts with "--"
    // again.
    QTest::newRow("exec after spaces") << u"  --exec touch"_s;
    QTest::newRow("config location") << u"--config-locations=/tmp/x"_s;
    QTest::newRow("short option") << u"-a"_s;
    // Neither a handle nor an absolute http(s) address, so it is refused although it looks like a
    // web address.
    QTest::newRow("no scheme") << u"youtube.com/@x"_s;
}

void TestYouTubeDiscoveryService::hostileStoredTargetsNeverRunTheTool()
{
    QFETCH(QString, stored);
    FakeYtDlp tool;
    tool.reply(flatReply());
    YouTubeDiscoveryService service(tool.url());
    const auto result = await(service.fetchPrograms(makeChannel(TVChannelSourceKind::youtubeHandleOrPlaylist, stored), {}, {}, 16));
    QCOMPARE(result.errorAs<NimbTVError>()->kind(), NimbTVError::Kind::noProgramsFound);
    // The fake would have answered with four entries, so both the error and the empty log show
    // that the text was refused before any run. No pause is needed, because the awaited call has
    // ended.
    QCOMPARE(tool.callCount(), 0);
}

void TestYouTubeDiscoveryService::iptvChannelWithBackups()
{
    YouTubeDiscoveryService service(std::nullopt);
    TVChannel channel = makeChannel(TVChannelSourceKind::iptvStream, u"http://tv.invalid:8080/live/one.m3u8"_s);
    channel.logoURLString = u"http://tv.invalid/logo.png"_s;
    channel.httpHeaders = {{u"User-Agent"_s, u"VLC"_s}};
    // The second backup has a blank in its host and is not a valid address, so it is left out. The
    // third shows that schemes other than http are accepted.
    channel.backupStreamURLStrings = {u"http://b1.invalid/one.m3u8"_s, u"http://bad host/x"_s, u"rtmp://b3.invalid/live"_s};

    // The wanted count of 1 does not cut the list: the main address and both valid backups come
    // back.
    const auto result = await(service.fetchPrograms(channel, {u"x"_s}, {u"x"_s}, 1));
    QVERIFY(result.value);
    const QList<TVProgram> &p = *result.value;
    QCOMPARE(p.size(), 3);
    // The main program's id is the hash alone. Backups add their position, counted from 1, so they
    // can be told apart.
    QCOMPARE(p[0].id, u"iptv_"_s + TVDiscoveryHelpers::stableHashDigits(u"http://tv.invalid:8080/live/one.m3u8"_s));
    QCOMPARE(p[0].title, u"Channel One"_s);
    QCOMPARE(p[0].creator, u"tv.invalid"_s);
    QCOMPARE(p[0].isLive, true);
    QCOMPARE(p[0].durationSeconds, 0.0);
    QCOMPARE(p[0].thumbnailURLString, channel.logoURLString);
    QCOMPARE(p[0].directStreamURLString, std::optional<QString>(u"http://tv.invalid:8080/live/one.m3u8"_s));
    QCOMPARE(p[0].sourceKind, TVChannelSourceKind::iptvStream);
    QCOMPARE(p[0].httpHeaders, channel.httpHeaders);

    QCOMPARE(p[1].id, u"iptv_"_s + TVDiscoveryHelpers::stableHashDigits(u"http://b1.invalid/one.m3u8"_s) + u"_1"_s);
    QCOMPARE(p[1].title, u"Channel One (Mirror 2)"_s);
    QCOMPARE(p[1].creator, u"b1.invalid"_s);
    QCOMPARE(p[1].httpHeaders, channel.httpHeaders);
    // Positions follow the stored list and not the result: the skipped second backup keeps its
    // number, so the third one ends in "_3" and is called "Mirror 4".
    QCOMPARE(p[2].id, u"iptv_"_s + TVDiscoveryHelpers::stableHashDigits(u"rtmp://b3.invalid/live"_s) + u"_3"_s);
    QCOMPARE(p[2].title, u"Channel One (Mirror 4)"_s);
    QCOMPARE(p[2].directStreamURLString, std::optional<QString>(u"rtmp://b3.invalid/live"_s));

    // An invalid main address fails the whole channel, even though usable backups are still
    // stored.
    channel.queryOrURL = u"http://bad host/live"_s;
    const auto bad = await(service.fetchPrograms(channel, {}, {}, 16));
    QCOMPARE(bad.errorAs<NimbTVError>()->kind(), NimbTVError::Kind::noProgramsFound);
    QCOMPARE(bad.errorAs<NimbTVError>()->payload(), u"Channel One"_s);
}

void TestYouTubeDiscoveryService::externalLiveChannel()
{
    YouTubeDiscoveryService service(std::nullopt);
    TVChannel channel = makeChannel(TVChannelSourceKind::twitchOrExternalLive, u"https://www.twitch.tv/somebody"_s);
    const auto result = await(service.fetchPrograms(channel, {}, {}, 16));
    QVERIFY(result.value);
    QCOMPARE(result.value->size(), 1);
    const TVProgram &p = result.value->first();
    // The channel becomes a single live program made from the stored address alone, without asking
    // the tool. Its id is a hash of that address and its creator is the host.
    QCOMPARE(p.id, u"ext_"_s + TVDiscoveryHelpers::stableHashDigits(u"https://www.twitch.tv/somebody"_s));
    QCOMPARE(p.creator, u"www.twitch.tv"_s);
    QCOMPARE(p.isLive, true);
    QCOMPARE(p.sourceKind, TVChannelSourceKind::twitchOrExternalLive);
    QVERIFY(p.httpHeaders.isEmpty());

    channel.queryOrURL = u"urn:live"_s; // parses, but has no host
    QCOMPARE(await(service.fetchPrograms(channel, {}, {}, 16)).value->first().creator, u"Live"_s);
    channel.queryOrURL = QString();
    QCOMPARE(await(service.fetchPrograms(channel, {}, {}, 16)).errorAs<NimbTVError>()->kind(),
             NimbTVError::Kind::noProgramsFound);
}

void TestYouTubeDiscoveryService::localFolderChannel()
{
    YouTubeDiscoveryService service(std::nullopt);
    QTemporaryDir folder;
    QVERIFY(QFile::copy(m_mediaPath, folder.filePath(u"b.mp4"_s)));
    // Copied second but listed first, which shows the sorting, and its upper-case suffix must be
    // accepted.
    QVERIFY(QFile::copy(m_mediaPath, folder.filePath(u"a.MKV"_s)));

    const auto result = await(service.fetchPrograms(makeChannel(TVChannelSourceKind::localFolder, folder.path()), {}, {}, 1));
    QVERIFY(result.value);
    QCOMPARE(result.value->size(), 2); // the folder limit is 80, not the wanted count
    QCOMPARE(result.value->at(0).title, u"a"_s);
    QCOMPARE(result.value->at(1).directStreamURLString,
             std::optional<QString>(QUrl::fromLocalFile(folder.filePath(u"b.mp4"_s)).toString(QUrl::FullyEncoded)));

    // The folder may be stored as a plain path or as a file address. Both must give the same ids.
    const auto byAddress = await(service.fetchPrograms(
        makeChannel(TVChannelSourceKind::localFolder, QUrl::fromLocalFile(folder.path()).toString()), {}, {}, 16));
    QVERIFY(byAddress.value);
    QCOMPARE(ids(*byAddress.value), ids(*result.value));

    QTemporaryDir empty;
    const auto none = await(service.fetchPrograms(makeChannel(TVChannelSourceKind::localFolder, empty.path()), {}, {}, 16));
    // The folder scan itself returns an empty list without an error. It is fetchPrograms() that
    // turns this into noProgramsFound.
    QCOMPARE(none.errorAs<NimbTVError>()->kind(), NimbTVError::Kind::noProgramsFound);
}

// ---------------------------------------------------------------------------
// Subtitles

void TestYouTubeDiscoveryService::subtitleDownload()
{
    Server server;
    QVERIFY(server.listen());
    // The first cue contains markup, which must be gone from its text below.
    server.route(u"/subs/en.vtt"_s, Server::Response::ok("WEBVTT\n\n00:00:01.000 --> 00:00:02.500\n<b>Hello</b>\n\n"
                                                         "00:00:03.000 --> 00:00:04.000\nWorld\n",
                                                         "text/vtt"));
    YouTubeDiscoveryService service(std::nullopt);
    TVSubtitleTrackInfo track{u"manual_en"_s, u"en"_s, u"English"_s, server.url(u"/subs/en.vtt"_s).toString(), false};

    const auto first = await(service.fetchSubtitleCues(track));
    QVERIFY(first.value);
    QCOMPARE(first.value->size(), 2);
    QCOMPARE(first.value->at(0).text, u"Hello"_s);
    QCOMPARE(first.value->at(0).startTime, 1.0);
    QCOMPARE(first.value->at(1).endTime, 4.0);
    QCOMPARE(server.requests().at(0).header("User-Agent"), QByteArray("Mozilla/5.0"));

    const auto second = await(service.fetchSubtitleCues(track));
    // The second call gives equal cues with the request count still at 1, so it was answered from
    // the cache, which is keyed by the track's address.
    QCOMPARE(*second.value, *first.value);
    QCOMPARE(server.requestCount(u"/subs/en.vtt"_s), 1);
    QCOMPARE(service.cachedSubtitleCues(track.urlString), first.value);
}

void TestYouTubeDiscoveryService::subtitleFailuresAreNotCached()
{
    Server server;
    QVERIFY(server.listen());
    // The bytes ff and fe never occur in valid UTF-8, so the text cannot be decoded.
    server.route(u"/subs/bad-utf8.vtt"_s, Server::Response::ok("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n\xff\xfe\n", "text/vtt"));
    // A valid file without a single cue. Its empty result must not be remembered either.
    server.route(u"/subs/empty.vtt"_s, Server::Response::ok("WEBVTT\n", "text/vtt"));
    YouTubeDiscoveryService service(std::nullopt);
    auto fetch = [&](const QString &address) {
        TVSubtitleTrackInfo track{u"t"_s, u"en"_s, u"English"_s, address, true};
        const auto result = await(service.fetchSubtitleCues(track));
        // A call that threw has no value. Returning one made-up cue in its place makes the
        // isEmpty() checks fail, so an exception cannot pass for an empty result.
        return result.value.value_or(QList<TVSubtitleCue>{TVSubtitleCue{99, 0, 1, u"error"_s}});
    };

    // No route is set for "missing.vtt", so the three paths cover a failed download, undecodable
    // text and a file without cues.
    for (const QString &path : {u"/subs/missing.vtt"_s, u"/subs/bad-utf8.vtt"_s, u"/subs/empty.vtt"_s}) {
        const QString address = server.url(path).toString();
        QVERIFY2(fetch(address).isEmpty(), qPrintable(path));
        QVERIFY2(fetch(address).isEmpty(), qPrintable(path));
        QCOMPARE(server.requestCount(path), 2); // asked again: nothing was cached
        QVERIFY(!service.cachedSubtitleCues(address));
    }
    // Only http(s) addresses are fetched.
    QVERIFY(fetch(u"file:///etc/passwd"_s).isEmpty());
    QVERIFY(fetch(u"not an address"_s).isEmpty());
    // Three paths asked for twice give 6 requests. The file address and the plain text added none.
    QCOMPARE(server.requests().size(), 6);
}

NIMB_TEST_GUILESS_MAIN(TestYouTubeDiscoveryService)
#include "tst_youtube_discovery_service.moc"
