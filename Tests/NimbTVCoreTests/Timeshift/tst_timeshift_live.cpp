// The rewind buffer end to end with real ffmpeg: a live MPEG-TS source made by
// ffmpeg ("-re", test picture and tone) and served by ffmpeg's own HTTP output
// on 127.0.0.1 is buffered, served behind the session token, played behind live
// by a real slot player, cut into a replay clip and cleaned up; then the
// failure cases: the source dies or stalls, the disk fills up.

#include "NimbAwait.h"
#include "NimbLiveStreamSource.h"
#include "NimbMediaDuration.h"
#include "NimbTestMain.h"
#include "TVGStreamer.h"
#include "TVSlotPlayer.h"
#include "TVTimeshiftService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <signal.h>

namespace {

QString ffmpeg() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

bool portIsListening(quint16 port)
{
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (!tcp.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper().toLatin1();
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 3 && f.at(1) == local && f.at(3) == "0A")
            return true;
    }
    return false;
}

// A live source: ffmpeg encodes a test picture and a tone in real time and
// serves it as MPEG-TS over HTTP to the first client (ffmpeg "-listen 1").
struct LiveSource
{
    QProcess process;
    quint16 port = 0;

    bool start(const QString &size = QStringLiteral("320x180"), const QString &videoRate = QStringLiteral("600k"))
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        port = probe.serverPort();
        probe.close();
        process.start(ffmpeg(),
                      {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                       QStringLiteral("testsrc2=size=%1:rate=25").arg(size), "-f", "lavfi", "-i",
                       "sine=frequency=440", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-b:v",
                       videoRate, "-c:a", "aac", "-f", "mpegts", "-listen", "1", url().toString()});
        if (!process.waitForStarted(5000))
            return false;
        // Never probe by connecting: the first connection is the one client.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            if (portIsListening(port))
                return true;
            QTest::qWait(50);
        }
        return false;
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/live.ts").arg(port)); }
    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGCONT);
            process.kill();
            process.waitForFinished(5000);
        }
    }
    ~LiveSource() { stop(); }
};

struct HttpResult
{
    int status = 0;
    QByteArray body;
};

HttpResult httpGet(const QUrl &url)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setTransferTimeout(5000);
    QNetworkReply *reply = nam.get(request);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 8000))
        return {};
    HttpResult r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return r;
}

QStringList listedSegments(const QByteArray &playlist)
{
    QStringList out;
    for (const QByteArray &line : playlist.split('\n')) {
        const QByteArray t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith('#'))
            out << QString::fromUtf8(t);
    }
    return out;
}

GstElement *fakeVideoSink() { return gst_element_factory_make("fakevideosink", nullptr); }

GstElement *fakeAudioSink()
{
    GstElement *sink = gst_element_factory_make("fakeaudiosink", nullptr);
    if (sink)
        g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

} // namespace

class TestTimeshiftLive : public QObject
{
    Q_OBJECT

    LiveSource m_source;
    std::unique_ptr<TVTimeshiftService> m_service;
    QTemporaryDir m_out;

private slots:
    void initTestCase()
    {
        if (ffmpeg().isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
            NIMB_SKIP_MISSING("ffmpeg/ffprobe are not installed (sudo apt install ffmpeg)");
        QVERIFY(TVGStreamer::ensureInitialized());
        QVERIFY(m_source.start());
        m_service = std::make_unique<TVTimeshiftService>(ffmpeg());
        m_service->startBuffering(m_source.url(), QStringLiteral("News 24"), 1, 300,
                                  {{"User-Agent", "NimbTV-Test/1"}, {"X-Channel", "24"}});
        QVERIFY(m_service->isBuffering());
        QVERIFY(m_service->sessionDirectory()->startsWith(qEnvironmentVariable("XDG_CACHE_HOME") +
                                                           "/Quenvaris/NimbTV/Timeshift/"));
    }

    void cleanupTestCase()
    {
        if (m_service)
            m_service->tearDownSync();
        m_source.stop();
    }

    void bufferReachesRewind()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_service->canRewind(), 30000);
        QVERIFY(m_service->bufferedSeconds() >= 4.0);
        QTRY_VERIFY_WITH_TIMEOUT(m_service->bufferDiskBytes() > 10000, 30000);
        QVERIFY(m_service->formattedDiskUsage() != QStringLiteral("0 MB"));
        QCOMPARE(m_service->fillProgress(), std::min(m_service->bufferedSeconds() / 60.0, 1.0));
        QCOMPARE(m_service->activeChannelName(), QStringLiteral("News 24"));
        QCOMPARE(m_service->activeStreamURL(), std::optional<QUrl>(m_source.url()));
        QVERIFY(!m_service->lastErrorMessage());
    }

    void tokenURLServesTheBuffer()
    {
        const QUrl playlistURL = *m_service->localPlaylistURL();
        const HttpResult playlist = httpGet(playlistURL);
        QCOMPARE(playlist.status, 200);
        QVERIFY(playlist.body.startsWith("#EXTM3U"));
        const QStringList segments = listedSegments(playlist.body);
        QVERIFY(!segments.isEmpty());
        const HttpResult segment = httpGet(playlistURL.resolved(QUrl(segments.last())));
        QCOMPARE(segment.status, 200);
        QVERIFY(segment.body.size() > 1000);
        QCOMPARE(segment.body.at(0), char(0x47)); // MPEG-TS sync byte

        QUrl wrong = playlistURL;
        QStringList parts = wrong.path().split('/', Qt::SkipEmptyParts);
        QCOMPARE(parts.size(), 2);
        parts[0] = QString(parts[0].size(), QLatin1Char('0'));
        wrong.setPath("/" + parts.join('/'));
        QCOMPARE(httpGet(wrong).status, 403);
    }

    void slotPlayerRewindsAndReturnsToLive()
    {
        // Live is the buffer's newest moment; the player reaches three
        // segments short of it and keeps clear of the oldest: 20 s behind
        // needs 28 s buffered.
        QTRY_VERIFY_WITH_TIMEOUT(TVTimeshiftService::rewindReachSeconds(m_service->bufferedSeconds()) >= 20, 60000);
        TVSlotPlayer slot(0, fakeVideoSink(), fakeAudioSink());
        int issues = 0;
        slot.onStreamIssue = [&issues](int, const std::optional<QString> &) { ++issues; };
        slot.enterTimeshiftPlayback(*m_service->localPlaylistURL(), 20.0, TVAudioDSPConfig{},
                                    TVTimeshiftService::segmentDurationSeconds);
        QVERIFY(slot.isTimeshiftPlayback());
        QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
        QVERIFY(slot.clock()->seekableEnd() - slot.clock()->seekableStart() >= 20);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(slot.clock()->behindLiveSeconds() - 20.0) < 2.0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(slot.backend()->position().has_value(), 30000);
        QVERIFY2(*slot.backend()->position() < slot.clock()->seekableEnd() - 15,
                 qPrintable(QString("pos %1 end %2").arg(*slot.backend()->position()).arg(slot.clock()->seekableEnd())));

        // As near live as the player reaches: the three held-back segments
        // (and the second kept from them) behind, give or take the segment
        // the buffer is writing.
        slot.seekToLiveEdge();
        QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(slot.clock()->behindLiveSeconds() - 14.0) <= 3.0,
                                  qPrintable(QString::number(slot.clock()->behindLiveSeconds())), 30000);
        QVERIFY(slot.isTimeshiftPlayback());
        QCOMPARE(issues, 0);
        slot.tearDown();
    }

    void playerAndBufferDownloadEachSegmentOnce()
    {
        // A live HLS channel played with live rewind on: the player and the
        // buffer's ffmpeg share each segment's download, so the upstream serves
        // every segment once (many accounts allow a single connection).
        NimbLiveStreamSource::Options options;
        options.kind = NimbLiveStreamSource::Kind::hls;
        options.path = QStringLiteral("/live/index.m3u8");
        NimbLiveStreamSource source(options);
        QVERIFY(source.listen());
        // The player starts three segments short of live, not at the edge.
        QTRY_VERIFY_WITH_TIMEOUT(listedSegments(httpGet(source.streamURL()).body).size() >= 6, 30000);

        TVSlotPlayer slot(0, fakeVideoSink(), fakeAudioSink());
        slot.setRelaysLiveHLS(true);
        // A cache of its own: a second service in one process would clear the
        // first one's session as stale.
        QTemporaryDir cache;
        TVTimeshiftService buffer(ffmpeg(), cache.path());
        slot.onLiveStreamReady = [&buffer](const QUrl &url, const QMap<QString, QString> &headers) {
            if (!buffer.isBuffering())
                buffer.startBuffering(url, QStringLiteral("News 24"), 1, 300, headers);
        };
        ResolvedBroadcastStream stream;
        stream.streamURL = source.streamURL();
        stream.isLive = true;
        stream.httpHeaders = {{"User-Agent", "NimbTV-Test/1"}};
        slot.load(stream, std::nullopt, std::nullopt, std::nullopt, TVAudioDSPConfig{}, false, 1.0f);
        QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying() && buffer.isBuffering(), 60000);
        QVERIFY(slot.playedURL() != source.streamURL()); // through the relay
        // Both keep reading: the buffer grows and the player plays on.
        QTRY_VERIFY_WITH_TIMEOUT(buffer.bufferedSeconds() >= 10, 90000);
        QTRY_VERIFY_WITH_TIMEOUT(slot.backend()->position().value_or(0) >= 10, 60000);

        QMap<QString, int> downloads;
        for (const QString &head : source.requestHeads()) {
            const QString target = head.section(QLatin1Char(' '), 1, 1);
            if (target.endsWith(QLatin1String(".ts")))
                ++downloads[target];
        }
        QStringList twice;
        int total = 0;
        for (auto it = downloads.cbegin(); it != downloads.cend(); ++it) {
            total += it.value();
            if (it.value() > 1)
                twice << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        }
        QVERIFY2(downloads.size() >= 8, qPrintable(QString::number(downloads.size())));
        QVERIFY2(twice.isEmpty(), qPrintable(twice.join(QLatin1String(", "))));
        QCOMPARE(double(total) / double(downloads.size()), 1.0);
        QVERIFY(!buffer.lastErrorMessage());
        slot.tearDown();
        buffer.tearDownSync();
    }

    void replayClipOfTheLastSeconds()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_service->bufferedSeconds() >= 12, 30000);
        const QString out = m_out.filePath("Recordings");
        auto first = m_service->exportLastClip(6, TVRecordingFormat::mp4, TVRecordingQuality::normal, out);
        QVERIFY(m_service->isExportingClip());
        // Only one export at a time.
        auto second = m_service->exportLastClip(6, TVRecordingFormat::mkv, TVRecordingQuality::low, out);
        const TVRecordingOutcome refused = nimbAwait(std::move(second), std::chrono::seconds(5)).take();
        QVERIFY(refused.isFailed());
        QCOMPARE(refused.message, QStringLiteral("A replay clip export is already in progress."));

        const TVRecordingOutcome outcome = nimbAwait(std::move(first), std::chrono::seconds(60)).take();
        QVERIFY2(outcome.isSaved(), qPrintable(outcome.message + " / " + outcome.rawStderr));
        QVERIFY(!m_service->isExportingClip());
        // Two 4 s segments reach 6 s.
        QCOMPARE(outcome.durationSeconds, 8);
        const QString name = QFileInfo(outcome.url.toLocalFile()).fileName();
        QVERIFY2(QRegularExpression("^News 24-Replay-8s-\\d{8}-\\d{6}\\.mp4$").match(name).hasMatch(), qPrintable(name));
        QCOMPARE(outcome.fileSizeBytes, QFileInfo(outcome.url.toLocalFile()).size());
        const double probed = nimbMediaDuration(outcome.url.toLocalFile());
        QVERIFY2(qAbs(probed - 8.0) < 1.5, qPrintable(QString::number(probed)));
        // Nothing left behind: no working file, no export folder.
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{name});
        QCOMPARE(QDir(*m_service->sessionDirectory()).entryList({"export-*"}, QDir::Dirs), QStringList{});
        QVERIFY(m_service->isBuffering());
    }

    void stopAndCleanRemovesTheSession()
    {
        const QString folder = *m_service->sessionDirectory();
        const QUrl playlistURL = *m_service->localPlaylistURL();
        m_service->stopAndClean();
        QVERIFY(!m_service->isBuffering());
        QVERIFY(!m_service->canRewind());
        QCOMPARE(m_service->bufferedSeconds(), 0.0);
        QVERIFY(!m_service->localPlaylistURL());
        QCOMPARE(m_service->activeChannelName(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 30000);
        QVERIFY(httpGet(playlistURL).status != 200);

        // Without a session a live clip is refused.
        auto task = m_service->exportLastClip(10, TVRecordingFormat::mp4, TVRecordingQuality::normal, m_out.path());
        const TVRecordingOutcome outcome = nimbAwait(std::move(task), std::chrono::seconds(5)).take();
        QCOMPARE(outcome.message, QStringLiteral("Live rewind buffer is not active right now."));
    }

    // The source goes away (killed) or stops sending (stopped): the buffer
    // stops with a message within the read time-out and keeps what it has.
    void sourceFailureStopsTheBuffer_data()
    {
        QTest::addColumn<bool>("stall");
        QTest::newRow("source killed") << false;
        QTest::newRow("source stalls") << true;
    }
    void sourceFailureStopsTheBuffer()
    {
        QFETCH(bool, stall);
        LiveSource source;
        QVERIFY(source.start());
        QTemporaryDir root;
        TVTimeshiftService service(ffmpeg(), root.path());
        service.startBuffering(source.url(), "Dying", 1, 300, {});
        QTRY_VERIFY_WITH_TIMEOUT(service.bufferedSeconds() >= 4, 30000);

        if (stall)
            ::kill(pid_t(source.process.processId()), SIGSTOP);
        else
            source.process.kill();
        QTRY_VERIFY_WITH_TIMEOUT(!service.isBuffering(), 90000);
        QVERIFY(service.lastErrorMessage().has_value());
        QVERIFY(!service.lastErrorMessage()->isEmpty());
        QVERIFY(service.localPlaylistURL().has_value());
        QCOMPARE(httpGet(*service.localPlaylistURL()).status, 200);
        QVERIFY(!service.canRewind());
        service.tearDownSync();
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    }

    // A small tmpfs fills up: the buffer stops with a message before ffmpeg
    // ruins its playlist, and the served playlist lists only files that exist.
    void fullDiskStopsTheBuffer()
    {
        QTemporaryDir dir;
        const QString mountPoint = dir.filePath("small");
        QVERIFY(QDir().mkpath(mountPoint));
        QProcess mount;
        mount.start("mount", {"-t", "tmpfs", "-o", "size=4M", "tmpfs", mountPoint});
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            NIMB_SKIP_MISSING("mounting a small tmpfs is not allowed here (needs root)");
        struct Unmount
        {
            QString path;
            ~Unmount() { QProcess::execute("umount", {"-l", path}); }
        } unmount{mountPoint};

        LiveSource source;
        QVERIFY(source.start(QStringLiteral("640x360"), QStringLiteral("2500k")));
        {
            TVTimeshiftService service(ffmpeg(), mountPoint + "/Timeshift");
            service.startBuffering(source.url(), "Full", 30, 1200, {});
            QVERIFY(service.isBuffering());
            QTRY_VERIFY_WITH_TIMEOUT(!service.isBuffering(), 60000);
            QVERIFY(service.lastErrorMessage().has_value());
            QVERIFY2(service.lastErrorMessage()->contains("disk", Qt::CaseInsensitive),
                     qPrintable(*service.lastErrorMessage()));
            QVERIFY(service.localPlaylistURL().has_value());

            QTest::qWait(500); // the playlist check runs in the background
            const HttpResult playlist = httpGet(*service.localPlaylistURL());
            QCOMPARE(playlist.status, 200);
            const QStringList listed = listedSegments(playlist.body);
            QVERIFY2(!listed.isEmpty(), playlist.body.constData());
            for (const QString &name : listed)
                QVERIFY2(QFileInfo(QDir(*service.sessionDirectory()).filePath(name)).size() > 0, qPrintable(name));
            const auto metrics = TVTimeshiftService::readBufferMetrics(
                *service.sessionDirectory(), QDir(*service.sessionDirectory()).filePath("live.m3u8"), false, 0);
            QVERIFY(metrics.bufferedSeconds >= 4);
            service.tearDownSync();
        }
    }
};

// Leak-checker exceptions for this binary (read only in sanitizer builds): GLib
// and GStreamer memory that lives until the process ends (GLib's start-up
// tables made by library constructors under the loader, the plugin registry,
// what libsoup keeps of a pipeline's session and its socket sources). They name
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

NIMB_TEST_GUI_MAIN(TestTimeshiftLive)
#include "tst_timeshift_live.moc"
