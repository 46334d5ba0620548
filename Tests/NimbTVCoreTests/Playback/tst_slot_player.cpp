// The slot player on real playbin3 pipelines (fakevideosink / fakeaudiosink)
// playing HLS that a real ffmpeg writes, served over 127.0.0.1.

#include "NimbLoopbackHttpServer.h"
#include "NimbTestMain.h"
#include "NimbTimeGuard.h"
#include "PlaybackFixtures.h"
#include "TVGStreamer.h"
#include "TVHeaderRelay.h"
#include "TVPipelineReaper.h"
#include "TVPlaybackBackend.h"
#include "TVSlotPlayer.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <gst/gst.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

GstElement *fakeVideoSink()
{
    return gst_element_factory_make("fakevideosink", nullptr);
}

GstElement *fakeAudioSink()
{
    GstElement *sink = gst_element_factory_make("fakeaudiosink", nullptr);
    if (sink)
        g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

// Everything the callbacks reported, in order.
struct Recorder
{
    QList<QPair<int, QString>> issues;
    QList<QUrl> liveReady;
    QList<QMap<QString, QString>> liveReadyHeaders;
    int cleared = 0;
    int ended = 0;
    QList<double> ticks;

    void attach(TVSlotPlayer &slot)
    {
        slot.onStreamIssue = [this](int id, const std::optional<QString> &reason) {
            issues.append({id, reason.value_or(QString())});
        };
        slot.onLiveStreamReady = [this](const QUrl &url, const QMap<QString, QString> &headers) {
            liveReady.append(url);
            liveReadyHeaders.append(headers);
        };
        slot.onLiveStreamCleared = [this] { ++cleared; };
        slot.onPlaybackEnded = [this](int) { ++ended; };
        slot.onTimeTick = [this](int, double t) { ticks.append(t); };
    }
};

ResolvedBroadcastStream streamFor(const QUrl &url, bool live, QMap<QString, QString> headers = {},
                                  bool audioOnly = false)
{
    ResolvedBroadcastStream s;
    s.streamURL = url;
    s.isLive = live;
    s.isAudioOnly = audioOnly;
    s.httpHeaders = std::move(headers);
    return s;
}

const TVAudioDSPConfig kNeutral = TVAudioDSPConfig::make(false, false, 1.0f);

// The rate a sink was last told to play at by a segment (rate x applied rate):
// the speed the pipeline plays at, read from the stream itself so that it holds
// however busy the machine is.
class SegmentRate
{
public:
    explicit SegmentRate(GstElement *sink)
        : m_pad(gst_element_get_static_pad(sink, "sink"))
    {
        m_probe = gst_pad_add_probe(m_pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &SegmentRate::onEvent, this, nullptr);
    }
    ~SegmentRate()
    {
        gst_pad_remove_probe(m_pad, m_probe);
        gst_object_unref(m_pad);
    }
    SegmentRate(const SegmentRate &) = delete;
    SegmentRate &operator=(const SegmentRate &) = delete;

    double last() const { return m_last; }

private:
    static GstPadProbeReturn onEvent(GstPad *, GstPadProbeInfo *info, gpointer self)
    {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment *segment = nullptr;
            gst_event_parse_segment(event, &segment);
            static_cast<SegmentRate *>(self)->m_last = segment->rate * segment->applied_rate;
        }
        return GST_PAD_PROBE_OK;
    }

    GstPad *m_pad;
    gulong m_probe = 0;
    std::atomic<double> m_last{0};
};

// A numeric property of the first element made by `factory` inside the pipeline.
std::optional<quint64> elementProperty(GstElement *pipeline, const char *factory, const char *property)
{
    std::optional<quint64> result;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (!result && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *f = gst_element_get_factory(element);
        if (f && qstrcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)), factory) == 0) {
            GValue v = G_VALUE_INIT;
            g_value_init(&v, G_TYPE_UINT64);
            GValue raw = G_VALUE_INIT;
            g_value_init(&raw, g_object_class_find_property(G_OBJECT_GET_CLASS(element), property)->value_type);
            g_object_get_property(G_OBJECT(element), property, &raw);
            if (g_value_transform(&raw, &v))
                result = g_value_get_uint64(&v);
            g_value_unset(&raw);
            g_value_unset(&v);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return result;
}

} // namespace

class TestSlotPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void liveReadyOnceWithUserAgentOnEveryRequest();
    void relayCarriesExtraHeadersOnEveryRequest();
    void replacedPipelineKeepsItsRelayUntilStopped();
    void cookiesGoOutOnEveryRequest_data();
    void cookiesGoOutOnEveryRequest();
    void singleStreamThatEndsStopsCleanly();
    void onDemandLoadStateAndPendingSeek();
    void telemetryAndFrameCapture();
    void doubleSpeedPlaysToEnd();
    void failures_data();
    void failures();
    void watchdogFiresForSilentServer();
    void liveStallIsReportedOnce();
    void untrustedCertificateIsSecureConnectionFailure();
    void timeshiftSeekBackAndReturnToLiveEdge();
    void stopAndClearKeepsUserSettings();
    void heldOutputStartsOnRelease();
    void callsDoNotWaitForABusyDemuxer();

private:
    QTemporaryDir m_dir;
    NimbLoopbackHttpServer m_server;
    QProcess *m_liveFfmpeg = nullptr;
    QString m_liveFolder;
    QString m_vodFolder;
    QString m_audioFile;
};

void TestSlotPlayer::initTestCase()
{
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");
    QVERIFY(TVGStreamer::ensureInitialized());
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    m_liveFolder = m_dir.filePath("live");
    m_vodFolder = m_dir.filePath("vod");
    QVERIFY(QDir().mkpath(m_liveFolder));
    QVERIFY(QDir().mkpath(m_vodFolder));
    // A long window: GStreamer 1.22's HLS demuxer aborts the process when a
    // rewound position slides off the front of the playlist, which a short
    // window and a slow machine made happen in the rewind test.
    m_liveFfmpeg = PlaybackFixtures::startLiveHLS(m_liveFolder, 1, 24, this);
    QVERIFY(PlaybackFixtures::makeVodHLS(m_vodFolder, 6));
    m_audioFile = m_dir.filePath("tone.m4a");
    QVERIFY(PlaybackFixtures::makeAudioOnlyFile(m_audioFile));
    PlaybackFixtures::serveFolder(m_server, "live", m_liveFolder);
    PlaybackFixtures::serveFolder(m_server, "vod", m_vodFolder, 20);
    m_server.route("/missing.m3u8", NimbLoopbackHttpServer::Response::withStatus(404, "nope"));
    QByteArray garbage(64 * 1024, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);
    m_server.route("/garbage.bin", NimbLoopbackHttpServer::Response::ok(garbage));
    NimbLoopbackHttpServer::Response silent;
    silent.neverAnswer = true;
    m_server.route("/silent.m3u8", silent);
    // The live window needs a few segments before the first test plays it.
    QTRY_VERIFY_WITH_TIMEOUT(PlaybackFixtures::listedSegments(m_liveFolder + "/index.m3u8") >= 3, 30000);
}

void TestSlotPlayer::cleanupTestCase()
{
    PlaybackFixtures::stopProcess(m_liveFfmpeg);
}

void TestSlotPlayer::liveReadyOnceWithUserAgentOnEveryRequest()
{
    TVSlotPlayer slot(0, fakeVideoSink(), fakeAudioSink());
    Recorder rec;
    rec.attach(slot);
    m_server.clearLog();
    const QUrl url = m_server.url("/live/index.m3u8");
    slot.load(streamFor(url, true), QUuid::createUuid(), std::nullopt, 30.0, kNeutral, false, 0.5f);
    QVERIFY(slot.isBuffering());
    QVERIFY(slot.hasStartupWatchdog());
    QCOMPARE(rec.cleared, 0);
    QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
    QVERIFY(!slot.isBuffering());
    QVERIFY(!slot.hasStartupWatchdog());
    QCOMPARE(rec.liveReady, QList<QUrl>{url});
    QCOMPARE(rec.liveReadyHeaders.first().value("User-Agent"), TVSlotPlayer::defaultBrowserUserAgent);
    // Let a couple of playlist refreshes and segments go by.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount("/live/index.m3u8") >= 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(rec.ticks.size() >= 5, 30000);
    QCOMPARE(rec.liveReady.size(), 1);
    QVERIFY(rec.issues.isEmpty());
    QVERIFY(slot.clock()->currentTime() > 0);
    int segments = 0;
    for (const auto &request : m_server.requests()) {
        QCOMPARE(request.header("User-Agent"), TVSlotPlayer::defaultBrowserUserAgent.toUtf8());
        segments += request.path.endsWith(".ts") ? 1 : 0;
    }
    QVERIFY(segments >= 2);
    // The profile's limits reach the HLS demuxer, also when changed while playing.
    QCOMPARE(elementProperty(slot.backend()->pipeline(), "hlsdemux2", "max-bitrate"),
             std::optional<quint64>(6'000'000));
    // (A change is made on the pipeline's calls queue, off this thread.)
    slot.applyPerformanceProfile(TVPerformanceProfile::eco);
    QTRY_COMPARE_WITH_TIMEOUT(elementProperty(slot.backend()->pipeline(), "hlsdemux2", "max-bitrate"),
                              std::optional<quint64>(2'500'000), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(elementProperty(slot.backend()->pipeline(), "hlsdemux2", "high-watermark-time"),
                              std::optional<quint64>(2'500'000'000), 10000);
    // The rate stays 1.0 on a live stream, whatever is asked.
    slot.setPlaybackRate(2.0f);
    QCOMPARE(slot.playbackRate(), 1.0f);
    slot.tearDown();
}

void TestSlotPlayer::relayCarriesExtraHeadersOnEveryRequest()
{
    TVSlotPlayer slot(1, fakeVideoSink(), fakeAudioSink());
    Recorder rec;
    rec.attach(slot);
    QTest::qWait(300); // requests of the previous test's pipeline still in flight
    m_server.clearLog();
    const QUrl url = m_server.url("/live/index.m3u8");
    const QMap<QString, QString> headers{{"Referer", "https://portal.test/"}, {"Cookie", "session=abc"}};
    slot.load(streamFor(url, true, headers), std::nullopt, std::nullopt, std::nullopt, kNeutral, true, 1.0f);
    QCOMPARE(slot.currentStreamURL(), std::optional<QUrl>(url));
    QCOMPARE(slot.playedURL().host(), QString("127.0.0.1"));
    QVERIFY(slot.playedURL().port() != m_server.port());
    QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount("/live/index.m3u8") >= 3, 30000);
    QCOMPARE(rec.liveReady.size(), 1);
    // The owner hears the original address, not the relay's.
    QCOMPARE(rec.liveReady.first(), url);
    int segments = 0;
    for (const auto &request : m_server.requests()) {
        QCOMPARE(request.header("User-Agent"), TVSlotPlayer::defaultBrowserUserAgent.toUtf8());
        QCOMPARE(request.header("Referer"), QByteArray("https://portal.test/"));
        QCOMPARE(request.header("Cookie"), QByteArray("session=abc"));
        segments += request.path.endsWith(".ts") ? 1 : 0;
    }
    QVERIFY(segments >= 2);
    // Slots above 0 have no tick.
    QVERIFY(rec.ticks.isEmpty());
    slot.tearDown();
}

// A pipeline being stopped still reads from its relay: a relay that went
// away under it (a refused or reset connection) is what 1.22's HLS demuxer
// frees a download on while it still uses it. The relay of a replaced pipeline
// answers until that pipeline is stopped, and only then closes.
void TestSlotPlayer::replacedPipelineKeepsItsRelayUntilStopped()
{
    TVSlotPlayer slot(0, fakeVideoSink(), fakeAudioSink());
    const QMap<QString, QString> headers{{"Cookie", "session=abc"}};
    // Never answered: the pipeline never learns its streams, so its stop waits
    // out the settling time, which leaves room to look at its relay.
    slot.load(streamFor(m_server.url("/silent.m3u8"), true, headers), std::nullopt, std::nullopt, std::nullopt,
              kNeutral, true, 1.0f);
    const QUrl first = slot.playedURL();
    QCOMPARE(first.host(), QString("127.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount("/silent.m3u8") >= 1, 30000);

    // The relay lives on this thread: the answer is waited for in its event loop.
    const auto askRelay = [](const QUrl &relay) -> QByteArray {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(relay.port()));
        QByteArray reply;
        QTest::qWaitFor([&] {
            return socket.state() == QAbstractSocket::ConnectedState
                || socket.state() == QAbstractSocket::UnconnectedState;
        }, 10000);
        if (socket.state() != QAbstractSocket::ConnectedState)
            return "refused";
        socket.write(QStringLiteral("GET /not-the-token/1/x.m3u8 HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n\r\n")
                         .arg(relay.port())
                         .toLatin1());
        QTest::qWaitFor([&] {
            reply += socket.readAll();
            return reply.contains("\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        }, 10000);
        return reply.left(reply.indexOf("\r\n"));
    };

    slot.load(streamFor(m_server.url("/live/index.m3u8"), true, headers), std::nullopt, std::nullopt, std::nullopt,
              kNeutral, true, 1.0f);
    QVERIFY(slot.playedURL().port() != first.port());
    QVERIFY(TVPipelineReaper::pending() > 0);
    // The first pipeline is still being stopped: its relay still serves.
    QCOMPARE(askRelay(first), QByteArray("HTTP/1.1 403 Forbidden"));
    QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
    // Once it is stopped, its relay is gone; the playing one is not.
    QVERIFY(TVPipelineReaper::waitForIdle(30000));
    QTRY_COMPARE_WITH_TIMEOUT(askRelay(first), QByteArray("refused"), 10000);
    QCOMPARE(askRelay(slot.playedURL()), QByteArray("HTTP/1.1 403 Forbidden"));
    slot.tearDown();
}

using Headers = QMap<QString, QString>;

void TestSlotPlayer::cookiesGoOutOnEveryRequest_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("hls");
    QTest::addColumn<Headers>("headers");

    const Headers cookie{{"Cookie", "session=abc; lang=tr"}};
    Headers withAuthorization = cookie;
    withAuthorization.insert("Authorization", "Bearer t0ken");
    QTest::newRow("MPEG-TS, a cookie") << "ts-cookie" << false << cookie;
    QTest::newRow("MPEG-TS, a cookie and authorization") << "ts-auth" << false << withAuthorization;
    QTest::newRow("HLS, a cookie") << "hls-cookie" << true << cookie;
    QTest::newRow("HLS, a cookie and authorization") << "hls-auth" << true << withAuthorization;
}

// A provider that needs its cookie sees it on every request the player makes:
// the stream of a plain MPEG-TS channel, and an HLS channel's playlists and
// segments.
void TestSlotPlayer::cookiesGoOutOnEveryRequest()
{
    QFETCH(QString, prefix);
    QFETCH(bool, hls);
    QFETCH(Headers, headers);
    QUrl url;
    if (hls) {
        PlaybackFixtures::serveFolder(m_server, prefix, m_liveFolder);
        url = m_server.url(QStringLiteral("/%1/index.m3u8").arg(prefix));
    } else {
        QFile segment(m_vodFolder + "/seg0.ts");
        QVERIFY(segment.open(QIODevice::ReadOnly));
        m_server.route(QStringLiteral("/%1/channel.ts").arg(prefix),
                       NimbLoopbackHttpServer::Response::ok(segment.readAll(), "video/mp2t"));
        url = m_server.url(QStringLiteral("/%1/channel.ts").arg(prefix));
    }
    TVSlotPlayer slot(0, fakeVideoSink(), fakeAudioSink());
    Recorder rec;
    rec.attach(slot);
    slot.load(streamFor(url, hls, headers), std::nullopt, std::nullopt, std::nullopt, kNeutral, true, 1.0f);
    QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
    const auto ours = [&] {
        QList<NimbLoopbackHttpServer::Request> requests;
        for (const auto &request : m_server.requests()) {
            if (request.path.startsWith(u'/' + prefix + u'/'))
                requests.append(request);
        }
        return requests;
    };
    const auto count = [&](const QString &suffix) {
        const auto requests = ours();
        return std::count_if(requests.cbegin(), requests.cend(),
                             [&](const auto &request) { return request.path.endsWith(suffix); });
    };
    if (hls) {
        // A playlist refresh and a few segments.
        QTRY_VERIFY_WITH_TIMEOUT(count(".m3u8") >= 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(count(".ts") >= 2, 30000);
    }
    QVERIFY(count(hls ? ".m3u8" : ".ts") >= 1);
    for (const auto &request : ours()) {
        QCOMPARE(request.header("Cookie"), headers.value("Cookie").toUtf8());
        QCOMPARE(request.header("Authorization"), headers.value("Authorization").toUtf8());
        QCOMPARE(request.header("User-Agent"), TVSlotPlayer::defaultBrowserUserAgent.toUtf8());
    }
    // A stall is what two busy cores can cause (the live source is encoded in
    // real time beside the player); a failure that says why is not.
    for (const auto &issue : std::as_const(rec.issues))
        QVERIFY2(issue.second.isEmpty() || issue.second == TVSlotPlayer::stalledText, qPrintable(issue.second));
    slot.tearDown();
}

// A file over http (one short MPEG-TS segment) is stopped again and again
// around the moment it ends, once it has played to its end and once as soon
// as it plays: a player that crashes when it is stopped while or after its
// stream ends fails here.
void TestSlotPlayer::singleStreamThatEndsStopsCleanly()
{
    QFile segment(m_vodFolder + "/seg0.ts");
    QVERIFY(segment.open(QIODevice::ReadOnly));
    m_server.route("/clip/short.ts", NimbLoopbackHttpServer::Response::ok(segment.readAll(), "video/mp2t"));
    TVSlotPlayer slot(0, fakeVideoSink(), fakeAudioSink());
    Recorder rec;
    rec.attach(slot);
    for (int round = 1; round <= 16; ++round) {
        slot.load(streamFor(m_server.url("/clip/short.ts"), false), std::nullopt, std::nullopt, std::nullopt,
                  kNeutral, true, 1.0f);
        if (round % 2)
            QTRY_VERIFY_WITH_TIMEOUT(rec.ended > 0, 30000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
        rec.ended = 0;
    }
    slot.stopAndClear();
    QVERIFY(TVPipelineReaper::waitForIdle(30000));
    QVERIFY2(rec.issues.isEmpty(), qPrintable(rec.issues.value(0).second));
    slot.tearDown();
}

void TestSlotPlayer::onDemandLoadStateAndPendingSeek()
{
    GstElement *videoSink = fakeVideoSink();
    SegmentRate rate(videoSink);
    TVSlotPlayer slot(0, videoSink, fakeAudioSink());
    Recorder rec;
    rec.attach(slot);
    slot.setPlaybackRate(2.0f); // paused, nothing loaded: published only
    QCOMPARE(slot.playbackRate(), 2.0f);
    auto stream = streamFor(m_server.url("/vod/index.m3u8"), false);
    stream.durationSeconds = 99;
    slot.load(stream, std::nullopt, std::nullopt, 2.5, kNeutral, false, 1.7f);
    QCOMPARE(slot.volume(), 1.0f);
    QCOMPARE(slot.playbackRate(), 2.0f); // an on-demand load keeps the requested rate
    QCOMPARE(rec.cleared, 1);
    QCOMPARE(slot.clock()->duration(), 99.0);
    QVERIFY(!slot.hasStartupWatchdog());
    QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
    // The item's own duration replaces the declared one; the pending seek applied.
    QVERIFY(qAbs(slot.clock()->duration() - 6.0) < 0.5);
    QTRY_VERIFY_WITH_TIMEOUT(slot.clock()->currentTime() >= 2.5, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(slot.backend()->position().value_or(0) >= 2.4, 30000);
    // It started at the rate published before the load.
    QTRY_COMPARE_WITH_TIMEOUT(rate.last(), 2.0, 30000);
    QVERIFY(rec.liveReady.isEmpty());

    slot.setVolume(-0.3f);
    QCOMPARE(slot.volume(), 0.0f);
    slot.setPlaybackRate(3.0f);
    QCOMPARE(slot.playbackRate(), 2.5f);
    slot.setPlaybackRate(0.2f);
    QCOMPARE(slot.playbackRate(), 0.5f);
    slot.seek(-5);
    QCOMPARE(slot.clock()->currentTime(), 0.0);
    slot.tearDown();
}

void TestSlotPlayer::telemetryAndFrameCapture()
{
    TVSlotPlayer slot(0, fakeVideoSink(), fakeAudioSink());
    QCOMPARE(slot.readTelemetrySnapshot(), TVStreamTelemetrySnapshot{});
    QVERIFY(!QCoro::waitFor(slot.captureFramePNGAsync("Empty")).has_value());

    TVProgram program;
    program.sourceKind = TVChannelSourceKind::iptvStream;
    slot.load(streamFor(m_server.url("/vod/index.m3u8"), false), std::nullopt, program, std::nullopt, kNeutral,
              false, 1.0f);
    QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(slot.clock()->currentTime() > 0.5 || slot.backend()->position().value_or(0) > 0.5,
                             5000);
    const TVStreamTelemetrySnapshot t = slot.readTelemetrySnapshot();
    QCOMPARE(t.resolution, QString::fromUtf8("640\u00D7360"));
    QCOMPARE(t.fps, 25.0);
    QCOMPARE(t.streamKind, QString("IPTV HLS"));
    QCOMPARE(t.playbackRate, 1.0f);
    QVERIFY(t.droppedFrames >= 0);
    // The demuxer's figures are read off the window's thread: a busy demuxer
    // answers a moment later, and the next snapshot has them.
    QTRY_VERIFY_WITH_TIMEOUT(slot.readTelemetrySnapshot().observedBitrateMbps > 0, 5000);

    const std::optional<QUrl> file = QCoro::waitFor(slot.captureFramePNGAsync("News: Live/24"));
    QVERIFY(file.has_value());
    const QString path = file->toLocalFile();
    QVERIFY(path.startsWith(TVSlotPlayer::capturesDirectory() + "/"));
    QVERIFY(path.startsWith(NimbTestEnvironment::home()));
    QVERIFY2(QRegularExpression("/NimbTV Captures/News_ Live_24-\\d{8}-\\d{6}\\.png$").match(path).hasMatch(),
             qPrintable(path));
    QImage image(path);
    QCOMPARE(image.size(), QSize(640, 360));
    // testsrc2 is colourful: the capture is not a blank frame.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 20)
        for (int x = 0; x < image.width(); x += 20)
            colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() > 8);
    slot.tearDown();
}

void TestSlotPlayer::doubleSpeedPlaysToEnd()
{
    GstElement *videoSink = fakeVideoSink();
    SegmentRate rate(videoSink);
    TVSlotPlayer slot(0, videoSink, fakeAudioSink());
    Recorder rec;
    rec.attach(slot);
    slot.load(streamFor(m_server.url("/vod/index.m3u8"), false), std::nullopt, std::nullopt, std::nullopt, kNeutral,
              false, 1.0f);
    QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(slot.backend()->position().value_or(0) > 0.3, 30000);
    slot.setPlaybackRate(2.0f);
    QCOMPARE(slot.playbackRate(), 2.0f);
    QTRY_COMPARE_WITH_TIMEOUT(rate.last(), 2.0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(rec.ended, 1, 30000);
    QVERIFY(!slot.isPlaying());
    QVERIFY(rec.issues.isEmpty());
    slot.tearDown();
}

void TestSlotPlayer::failures_data()
{
    QTest::addColumn<QString>("address"); // "@path" = on the fixture server
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("audioOnly");
    QTest::addColumn<bool>("fails");
    QTest::newRow("404") << "@/missing.m3u8" << true << false << true;
    QTest::newRow("garbage bytes") << "@/garbage.bin" << false << false << true;
    QTest::newRow("dead port") << "dead" << true << false << true;
    QTest::newRow("no video") << "audio" << false << false << true;
    QTest::newRow("audio flagged audio only plays") << "audio" << false << true << false;
}

void TestSlotPlayer::failures()
{
    QFETCH(QString, address);
    QFETCH(bool, live);
    QFETCH(bool, audioOnly);
    QFETCH(bool, fails);
    QUrl url;
    if (address.startsWith('@')) {
        url = m_server.url(address.mid(1));
    } else if (address == "dead") {
        QTcpServer probe; // a port that was free a moment ago and has nobody listening now
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        url = QUrl(QString("http://127.0.0.1:%1/x.m3u8").arg(probe.serverPort()));
        probe.close();
    } else {
        url = QUrl::fromLocalFile(m_audioFile);
    }
    TVSlotPlayer slot(0, fakeVideoSink(), fakeAudioSink());
    Recorder rec;
    rec.attach(slot);
    slot.load(streamFor(url, live, {}, audioOnly), std::nullopt, std::nullopt, std::nullopt, kNeutral, false, 1.0f);
    if (fails) {
        QTRY_COMPARE_WITH_TIMEOUT(rec.issues.size(), 1, 30000);
        QVERIFY(!rec.issues.first().second.isEmpty());
        QCOMPARE(slot.errorMessage(), std::optional<QString>(rec.issues.first().second));
        QVERIFY(!slot.isBuffering());
        QVERIFY(!slot.isPlaying());
        QVERIFY(!slot.lastErrorWasSSL());
        QVERIFY(!slot.hasStartupWatchdog());
        QVERIFY(rec.liveReady.isEmpty());
        QTest::qWait(200);
        QCOMPARE(rec.issues.size(), 1);
        // The slot takes the next item at once.
        slot.load(streamFor(m_server.url("/vod/index.m3u8"), false), std::nullopt, std::nullopt, std::nullopt,
                  kNeutral, false, 1.0f);
        QVERIFY(!slot.errorMessage());
    }
    QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
    QCOMPARE(rec.issues.size(), fails ? 1 : 0);
    slot.tearDown();
}

void TestSlotPlayer::watchdogFiresForSilentServer()
{
    TVSlotPlayer slot(0, fakeVideoSink(), fakeAudioSink());
    Recorder rec;
    rec.attach(slot);
    QElapsedTimer timer;
    timer.start();
    slot.load(streamFor(m_server.url("/silent.m3u8"), true), std::nullopt, std::nullopt, std::nullopt, kNeutral,
              false, 1.0f);
    QTRY_COMPARE_WITH_TIMEOUT(rec.issues.size(), 1, 60000);
    QVERIFY(timer.elapsed() >= 5400);
    QCOMPARE(rec.issues.first(), qMakePair(0, TVSlotPlayer::timedOutText));
    QCOMPARE(slot.errorMessage(), std::optional<QString>(TVSlotPlayer::timedOutText));
    QVERIFY(!slot.isBuffering());
    slot.tearDown();
}

void TestSlotPlayer::liveStallIsReportedOnce()
{
    // The live window under "/stall/": once cut off, the server stops answering
    // for segments, as a stream whose source went quiet.
    auto cutOff = std::make_shared<std::atomic<bool>>(false);
    const QString folder = m_liveFolder;
    m_server.route("/stall/index.m3u8", [folder](const NimbLoopbackHttpServer::Request &) {
        QFile f(folder + "/index.m3u8");
        return f.open(QIODevice::ReadOnly) ? NimbLoopbackHttpServer::Response::ok(f.readAll())
                                           : NimbLoopbackHttpServer::Response::withStatus(404);
    });
    for (int i = 0; i < 2000; ++i) {
        const QString name = QString("seg%1.ts").arg(i);
        m_server.route("/stall/" + name, [folder, name, cutOff](const NimbLoopbackHttpServer::Request &) {
            NimbLoopbackHttpServer::Response r;
            if (cutOff->load()) {
                r.neverAnswer = true;
                return r;
            }
            QFile f(folder + "/" + name);
            return f.open(QIODevice::ReadOnly) ? NimbLoopbackHttpServer::Response::ok(f.readAll())
                                               : NimbLoopbackHttpServer::Response::withStatus(404);
        });
    }
    TVSlotPlayer slot(0, fakeVideoSink(), fakeAudioSink());
    Recorder rec;
    rec.attach(slot);
    slot.applyPerformanceProfile(TVPerformanceProfile::eco); // the smallest forward buffer stalls soonest
    slot.load(streamFor(m_server.url("/stall/index.m3u8"), true), std::nullopt, std::nullopt, std::nullopt, kNeutral,
              false, 1.0f);
    QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
    cutOff->store(true);
    QTRY_VERIFY_WITH_TIMEOUT(slot.isBuffering(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(rec.issues.size(), 1, 30000);
    QCOMPARE(rec.issues.first(), qMakePair(0, TVSlotPlayer::stalledText));
    QVERIFY(!slot.errorMessage()); // a stall is not an error text
    QVERIFY(!slot.isPlaying());
    slot.tearDown();
}

void TestSlotPlayer::untrustedCertificateIsSecureConnectionFailure()
{
    // A self-signed certificate made for this run; nobody trusts it.
    const QString key = m_dir.filePath("key.pem");
    const QString cert = m_dir.filePath("cert.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                              "-days", "1", "-subj", "/CN=127.0.0.1"});
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0)
        NIMB_SKIP_MISSING("openssl cannot make a test certificate");
    QFile certFile(cert), keyFile(key);
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
    QSslServer server;
    server.setSslConfiguration(config);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    TVSlotPlayer slot(0, fakeVideoSink(), fakeAudioSink());
    Recorder rec;
    rec.attach(slot);
    slot.load(streamFor(QUrl(QString("https://127.0.0.1:%1/live.m3u8").arg(server.serverPort())), true), std::nullopt,
              std::nullopt, std::nullopt, kNeutral, false, 1.0f);
    QTRY_COMPARE_WITH_TIMEOUT(rec.issues.size(), 1, 30000);
    QVERIFY(slot.lastErrorWasSSL());
    QVERIFY2(slot.errorMessage().value_or(QString()).contains("certificate", Qt::CaseInsensitive),
             qPrintable(slot.errorMessage().value_or(QString())));
    QVERIFY(!slot.isBuffering());
    // The next load clears the flag.
    slot.load(streamFor(m_server.url("/vod/index.m3u8"), false), std::nullopt, std::nullopt, std::nullopt, kNeutral,
              false, 1.0f);
    QVERIFY(!slot.lastErrorWasSSL());
    slot.tearDown();
}

void TestSlotPlayer::timeshiftSeekBackAndReturnToLiveEdge()
{
    TVSlotPlayer slot(0, fakeVideoSink(), fakeAudioSink());
    Recorder rec;
    rec.attach(slot);
    const QUrl liveURL = m_server.url("/live/index.m3u8");
    slot.load(streamFor(liveURL, true), std::nullopt, std::nullopt, std::nullopt, kNeutral, false, 1.0f);
    QTRY_COMPARE_WITH_TIMEOUT(rec.liveReady.size(), 1, 30000);
    // Outside timeshift playback, seeks and live-edge operations do nothing.
    slot.seek(1);
    slot.seekToLiveEdge();
    QCOMPARE(slot.clock()->currentTime() >= 0, true);
    QVERIFY(!slot.isTimeshiftPlayback());

    QTRY_VERIFY_WITH_TIMEOUT(PlaybackFixtures::listedSegments(m_liveFolder + "/index.m3u8") >= 7, 30000);
    slot.enterTimeshiftPlayback(liveURL, 4.0, kNeutral, 1.0); // a window of one-second segments
    QVERIFY(slot.isTimeshiftPlayback());
    QVERIFY(slot.isBuffering());
    QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
    QVERIFY(slot.clock()->seekableEnd() - slot.clock()->seekableStart() > 4);
    // The pending distance was applied once the window existed.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(slot.clock()->behindLiveSeconds() - 4.0) < 1.5, 30000);

    // Live is the window's newest moment; the demuxer reaches three segments
    // short of it, so 5.5 s behind is within reach.
    QElapsedTimer sinceSeek;
    sinceSeek.start();
    slot.seekBehindLive(5.5);
    const double end = slot.clock()->seekableEnd();
    QVERIFY(qAbs(slot.clock()->currentTime() - (end - 5.5)) < 0.01);
    QCOMPARE(slot.clock()->behindLiveSeconds(), 5.5);
    slot.setPlaybackRate(2.0f); // more than 3 s behind: allowed
    QCOMPARE(slot.playbackRate(), 2.0f);
    // The player was playing before the seek, near live: wait until it reports
    // a position from the seek target on (a slow machine may still report the
    // old one for a while, and that one lies only a little above the target).
    // From the target on, playback moves at most twice as fast as the wall
    // clock since the seek (however long the machine took to get there).
    const auto fromTheTarget = [&] {
        const double pos = slot.backend()->position().value_or(0);
        const double ran = 2.0 * double(sinceSeek.elapsed()) / 1000.0;
        return pos > end - 5.5 - 1.5 && pos < end - 5.5 + ran + 1.5;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(slot.isPlaying() && fromTheTarget(),
                              qPrintable(QString("pos %1 end %2 after %3 s")
                                             .arg(slot.backend()->position().value_or(-1))
                                             .arg(end)
                                             .arg(double(sinceSeek.elapsed()) / 1000.0)),
                              30000);

    // The newest moment the demuxer reaches is still its three held-back
    // segments (and the second kept from them) behind live, and says so.
    slot.seekToLiveEdge();
    QCOMPARE(slot.playbackRate(), 1.0f);
    QVERIFY2(slot.clock()->behindLiveSeconds() >= 4.0 && slot.clock()->behindLiveSeconds() <= 5.0,
             qPrintable(QString::number(slot.clock()->behindLiveSeconds())));
    QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(slot.backend()->position().value_or(0) > end - 2.5, 30000);
    QVERIFY2(slot.clock()->behindLiveSeconds() < 6.0, qPrintable(QString::number(slot.clock()->behindLiveSeconds())));
    // The rewind buffer never reports live-ready or issues.
    QCOMPARE(rec.liveReady.size(), 1);
    QVERIFY(rec.issues.isEmpty());

    // A buffer that cannot be played ends timeshift playback silently.
    slot.enterTimeshiftPlayback(m_server.url("/missing.m3u8"), 0, kNeutral, 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(!slot.isTimeshiftPlayback(), 30000);
    QVERIFY(!slot.isBuffering());
    QVERIFY(!slot.errorMessage());
    QVERIFY(rec.issues.isEmpty());
    slot.tearDown();
}

void TestSlotPlayer::stopAndClearKeepsUserSettings()
{
    TVSlotPlayer slot(0, fakeVideoSink(), fakeAudioSink());
    Recorder rec;
    rec.attach(slot);
    slot.load(streamFor(m_server.url("/vod/index.m3u8"), false), QUuid::createUuid(), std::nullopt, std::nullopt,
              kNeutral, true, 0.4f);
    slot.setPlaybackRate(1.5f);
    QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
    rec.cleared = 0;
    slot.stopAndClear();
    QCOMPARE(rec.cleared, 1);
    QVERIFY(!slot.hasItem());
    QVERIFY(!slot.channelID());
    QVERIFY(!slot.currentStreamURL());
    QVERIFY(slot.currentHTTPHeaders().isEmpty());
    QVERIFY(!slot.isPlaying());
    QCOMPARE(slot.volume(), 0.4f);
    QVERIFY(slot.isMuted());
    QCOMPARE(slot.playbackRate(), 1.5f);
    QCOMPARE(slot.clock()->currentTime(), 0.0);
    QTest::qWait(300);
    QVERIFY(!slot.isPlaying()); // no late event of the cleared item
    QCOMPARE(slot.readTelemetrySnapshot(), TVStreamTelemetrySnapshot{});
}

// Leak-checker exceptions for this binary (read only in sanitizer builds): GLib
// and GStreamer memory that lives until the process ends, namely the plugin
// registry loaded by gst_init, GLib's start-up tables made by library
// constructors under the loader, what the soup session context of a pipeline
// allocates while GStreamer frees it, and the socket source libsoup leaves behind
// when the HLS demuxer cancels a download that never got an answer. They name
// libraries, not functions, so they hold without debug symbols or a symbolizer.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:ld-linux\nleak:libgstreamer-1.0.so\nleak:libgio-2.0.so\n";
}

// GLib and GStreamer are built without frame pointers: full unwinding lets the
// exceptions above see which library call made an allocation.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

// A player held until its picture can be drawn asks nothing of the network,
// whatever it is told meanwhile; released, it plays the item it was given.
void TestSlotPlayer::heldOutputStartsOnRelease()
{
    TVSlotPlayer slot(6, fakeVideoSink(), fakeAudioSink());
    slot.backend()->setOutputHeld(true);
    QTest::qWait(300); // requests of the previous test's pipeline still in flight
    m_server.clearLog();
    slot.load(streamFor(m_server.url("/vod/index.m3u8"), false), std::nullopt, std::nullopt, std::nullopt, kNeutral,
              false, 1.0f);
    slot.pause();
    slot.play();
    QTest::qWait(1500);
    QCOMPARE(m_server.requestCount("/vod/index.m3u8"), 0);
    QVERIFY(!slot.isPlaying());
    QCOMPARE(slot.backend()->position(), std::nullopt);

    slot.backend()->setOutputHeld(false);
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount("/vod/index.m3u8") >= 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(slot.backend()->position().value_or(0) > 0.5, 30000);
    slot.tearDown();
}

// The rewind buffer's demuxer holds its lock while it downloads a playlist
// refresh, and GStreamer's seeking and duration queries, its seeks and its
// property writes all wait for that lock. The server here runs on the test's
// thread, like a window thread that must keep drawing: a call that waits for
// the demuxer there waits for an answer nobody can send until the download
// times out. Calls made meanwhile answer from what was last known, and the
// latest seek asked for is made once the download is answered.
void TestSlotPlayer::callsDoNotWaitForABusyDemuxer()
{
    using Response = NimbLoopbackHttpServer::Response;
    PlaybackFixtures::serveFolder(m_server, "held", m_liveFolder);
    bool hold = false;
    int held = 0;
    const QString folder = m_liveFolder;
    m_server.route("/held/index.m3u8", [folder, &hold, &held](const NimbLoopbackHttpServer::Request &) {
        QFile f(folder + "/index.m3u8");
        if (!f.open(QIODevice::ReadOnly))
            return Response::withStatus(404);
        Response response = Response::ok(f.readAll(), "application/vnd.apple.mpegurl");
        if (hold) {
            response.heldUntilReleased = true;
            ++held;
        }
        return response;
    });
    const int abandonedBefore = m_server.abandonedRequests();
    QTRY_VERIFY_WITH_TIMEOUT(PlaybackFixtures::listedSegments(m_liveFolder + "/index.m3u8") >= 12, 30000);

    TVPlaybackBackend backend(fakeVideoSink(), fakeAudioSink());
    backend.load(m_server.url("/held/index.m3u8"), {}, {}, nullptr,
                 TVPlaybackBackend::PipelineKind::slidingWindowSeeking);
    backend.play(1.0);
    QTRY_VERIFY_WITH_TIMEOUT(backend.stats().rendered > 5 && backend.seekableRange().has_value()
                                 && backend.position().has_value(),
                             30000);
    const auto window = *backend.seekableRange();
    QVERIFY2(window.second - window.first > 8, qPrintable(QString::number(window.second - window.first)));

    hold = true;
    QTRY_VERIFY_WITH_TIMEOUT(held > 0, 30000);
    // The refresh is out and the demuxer waits for it with its lock held.
    const auto range = backend.seekableRange();
    const auto duration = backend.duration();
    Q_UNUSED(duration);
    const auto position = backend.position();
    backend.setLimits({6.0, 0});
    const double target = window.first + 1.0;
    backend.seek(window.second - 2.0, 0.0);
    backend.seek(target, 1.0); // the latest target wins
    const auto stats = backend.stats();
    QTest::qWait(200); // lets the server see a client that gave up
    QCOMPARE(m_server.abandonedRequests(), abandonedBefore);
    QVERIFY(backend.hasItem());
    QVERIFY(range.has_value());
    QVERIFY(position.has_value());
    QVERIFY(stats.rendered > 5);

    hold = false;
    m_server.releaseHeld();
    QTRY_VERIFY2_WITH_TIMEOUT(backend.position().value_or(window.second) < window.second - 5,
                              qPrintable(QString("position %1, window %2-%3")
                                             .arg(backend.position().value_or(-1))
                                             .arg(window.first)
                                             .arg(window.second)),
                              30000);
    QCOMPARE(m_server.abandonedRequests(), abandonedBefore);
    backend.clear();
}

NIMB_TEST_GUI_MAIN(TestSlotPlayer)
#include "tst_slot_player.moc"
