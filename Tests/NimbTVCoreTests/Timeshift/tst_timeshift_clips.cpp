// Replay clips with real ffmpeg: joining buffer segments from a real HLS folder
// (also one whose path holds a quote), the refusals and failures with the
// working files they must not leave behind, and the tail of an on-demand
// source served over 127.0.0.1.

#include "NimbAwait.h"
#include "NimbFileMode.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbMediaDuration.h"
#include "NimbTestMain.h"
#include "TVRecorderError.h"
#include "TVTimeshiftService.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString ffmpeg() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

QStringList sourceArguments(int seconds)
{
    return {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-f",
            "lavfi", "-i", "sine=frequency=440", "-t", QString::number(seconds), "-c:v", "libx264", "-preset",
            "ultrafast", "-g", "25", "-c:a", "aac"};
}

// A buffer folder the way the service's ffmpeg leaves it: live.m3u8 and
// seg_NNNNNN.ts of 2 s each.
bool makeBufferFolder(const QString &folder, int seconds)
{
    QDir().mkpath(folder);
    QStringList args = sourceArguments(seconds);
    args << "-f" << "hls" << "-hls_time" << "2" << "-hls_list_size" << "0" << "-hls_segment_filename"
         << folder + "/seg_%06d.ts" << folder + "/live.m3u8";
    QProcess p;
    p.start(ffmpeg(), args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestTimeshiftClips : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_buffer;

private slots:
    void initTestCase()
    {
        if (ffmpeg().isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
            NIMB_SKIP_MISSING("ffmpeg/ffprobe are not installed (sudo apt install ffmpeg)");
        // A quote in the session path must survive the concat list.
        m_buffer = m_dir.filePath("it's a session");
        QVERIFY(makeBufferFolder(m_buffer, 12));
    }

    void rollingClipFromSegments_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("extension");
        QTest::newRow("mp4 normal (encoded)") << int(TVRecordingFormat::mp4) << int(TVRecordingQuality::normal) << "mp4";
        QTest::newRow("ts low") << int(TVRecordingFormat::ts) << int(TVRecordingQuality::low) << "ts";
        QTest::newRow("mkv high (copied)") << int(TVRecordingFormat::mkv) << int(TVRecordingQuality::high) << "mkv";
    }
    void rollingClipFromSegments()
    {
        QFETCH(int, format);
        QFETCH(int, quality);
        QFETCH(QString, extension);
        const QString out = m_dir.filePath("out-" + extension);
        const TVRecordingOutcome outcome = TVTimeshiftService::performRollingClipExport(
            ffmpeg(), m_buffer, m_buffer + "/live.m3u8", 5, TVRecordingFormat(format), TVRecordingQuality(quality),
            out, "Sports / Live");
        QVERIFY2(outcome.isSaved(), qPrintable(outcome.message + " | " + outcome.rawStderr));
        // Three 2 s segments reach 5 s.
        QCOMPARE(outcome.durationSeconds, 6);
        const QString file = outcome.url.toLocalFile();
        QVERIFY2(QFileInfo(file).fileName().startsWith("Sports _ Live-Replay-6s-"), qPrintable(file));
        QVERIFY(file.endsWith("." + extension));
        QCOMPARE(filesIn(out), QStringList{QFileInfo(file).fileName()});
        const double probed = nimbMediaDuration(file);
        QVERIFY2(qAbs(probed - 6.0) < 1.0, qPrintable(QString::number(probed)));
        // The export folder is gone and the buffer untouched.
        QCOMPARE(QDir(m_buffer).entryList({"export-*"}, QDir::Dirs), QStringList{});
        QVERIFY(QFile::exists(m_buffer + "/seg_000005.ts"));
    }

    void rollingClipRefusals_data()
    {
        QTest::addColumn<QString>("playlist"); // empty = no playlist file
        QTest::addColumn<QString>("message");
        QTest::newRow("no playlist") << QString()
                                     << "Buffer is still warming up. Wait a few seconds and try again.";
        QTest::newRow("no segments") << "#EXTM3U\n#EXT-X-TARGETDURATION:4\n"
                                     << "Not enough buffered video yet to save a clip.";
        QTest::newRow("segments already pruned") << "#EXTM3U\n#EXTINF:4,\nseg_000001.ts\n#EXTINF:4,\nseg_000002.ts\n"
                                                 << "Buffered segments expired before export.";
        QTest::newRow("names outside the rule") << "#EXTM3U\n#EXTINF:4,\n../secret.ts\n#EXTINF:4,\n/etc/passwd\n"
                                                << "Buffered segments expired before export.";
    }
    void rollingClipRefusals()
    {
        QFETCH(QString, playlist);
        QFETCH(QString, message);
        QTemporaryDir session;
        if (!playlist.isNull()) {
            QFile f(session.filePath("live.m3u8"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(playlist.toUtf8());
        }
        QFile secret(m_dir.filePath("secret.ts"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write(QByteArray(10000, 'x'));
        secret.close();
        const QString out = session.filePath("out");
        const TVRecordingOutcome outcome = TVTimeshiftService::performRollingClipExport(
            ffmpeg(), session.path(), session.filePath("live.m3u8"), 8, TVRecordingFormat::mp4,
            TVRecordingQuality::normal, out, "X");
        QVERIFY(outcome.isFailed());
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.rawStderr, QString());
        QCOMPARE(QDir(session.path()).entryList({"export-*"}, QDir::Dirs), QStringList{});
        QCOMPARE(filesIn(out), QStringList{});
    }

    // Segments that ffmpeg cannot read: the failure carries ffmpeg's output and
    // neither the working file nor the export folder stays.
    void unreadableSegmentsFailCleanly()
    {
        QTemporaryDir session;
        QFile seg(session.filePath("seg_000001.ts"));
        QVERIFY(seg.open(QIODevice::WriteOnly));
        seg.write(QByteArray(20000, '\x01'));
        seg.close();
        QFile pl(session.filePath("live.m3u8"));
        QVERIFY(pl.open(QIODevice::WriteOnly));
        pl.write("#EXTM3U\n#EXTINF:4,\nseg_000001.ts\n");
        pl.close();
        const QString out = session.filePath("out");
        const TVRecordingOutcome outcome = TVTimeshiftService::performRollingClipExport(
            ffmpeg(), session.path(), session.filePath("live.m3u8"), 4, TVRecordingFormat::mp4,
            TVRecordingQuality::normal, out, "Broken");
        QVERIFY(outcome.isFailed());
        QVERIFY(!outcome.message.isEmpty());
        QVERIFY(!outcome.rawStderr.isEmpty());
        QCOMPARE(filesIn(out), QStringList{});
        QCOMPARE(QDir(session.path()).entryList({"export-*"}, QDir::Dirs), QStringList{});
    }

    void onDemandTail()
    {
        const QString vod = m_dir.filePath("vod.ts");
        QStringList args = sourceArguments(12);
        args << "-f" << "mpegts" << vod;
        QProcess p;
        p.start(ffmpeg(), args);
        QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
        QFile f(vod);
        QVERIFY(f.open(QIODevice::ReadOnly));
        NimbLoopbackHttpServer server;
        QVERIFY(server.listen());
        server.route("/vod.ts", NimbLoopbackHttpServer::Response::ok(f.readAll(), "video/mp2t"));

        TVTimeshiftService service(ffmpeg(), m_dir.filePath("cache"));
        const QString out = m_dir.filePath("vod-out");
        // Too early.
        auto early = service.exportVODTailClip(server.url("/vod.ts"), 1.9, 10, TVRecordingFormat::mp4,
                                               TVRecordingQuality::normal, out, "VOD", {});
        QCOMPARE(nimbAwait(std::move(early)).take().message,
                 QStringLiteral("Play at least a few seconds before saving a replay clip."));

        // 3 s asked at 10 s: the 5 s from 5 to 10.
        auto task = service.exportVODTailClip(server.url("/vod.ts"), 10.0, 3, TVRecordingFormat::mkv,
                                              TVRecordingQuality::normal, out, "VOD", {{"X-Test", "1"}});
        QVERIFY(service.isExportingClip());
        const TVRecordingOutcome outcome = nimbAwait(std::move(task), std::chrono::seconds(60)).take();
        QVERIFY2(outcome.isSaved(), qPrintable(outcome.message + " | " + outcome.rawStderr));
        QVERIFY(!service.isExportingClip());
        QCOMPARE(outcome.durationSeconds, 5);
        QVERIFY(QFileInfo(outcome.url.toLocalFile()).fileName().startsWith("VOD-Replay-5s-"));
        // The clips' folder is the user's own: made with the user's usual modes.
        QCOMPARE(nimbFileMode(out), nimbUserFolderMode());
        const double probed = nimbMediaDuration(outcome.url.toLocalFile());
        QVERIFY2(qAbs(probed - 5.0) < 1.0, qPrintable(QString::number(probed)));
        QVERIFY(server.requestCount("/vod.ts") >= 1);
        QCOMPARE(server.requests().last().header("X-Test"), QByteArray("1"));

        // A source that is not there: failed, nothing left behind.
        auto missing = service.exportVODTailClip(server.url("/missing.ts"), 10.0, 3, TVRecordingFormat::mp4,
                                                 TVRecordingQuality::normal, out, "Gone", {});
        const TVRecordingOutcome failed = nimbAwait(std::move(missing), std::chrono::seconds(60)).take();
        QVERIFY(failed.isFailed());
        QVERIFY(!failed.rawStderr.isEmpty());
        QCOMPARE(filesIn(out), QStringList{QFileInfo(outcome.url.toLocalFile()).fileName()});
    }

    void withoutFFmpeg()
    {
        TVTimeshiftService service(QString(), m_dir.filePath("cache2"));
        auto live = service.exportLastClip(10, TVRecordingFormat::mp4, TVRecordingQuality::normal, m_dir.path());
        QCOMPARE(nimbAwait(std::move(live)).take().message, TVRecorderError::ffmpegUnavailable().description());
        auto vod = service.exportVODTailClip(QUrl("http://127.0.0.1:1/a.ts"), 50, 10, TVRecordingFormat::mp4,
                                             TVRecordingQuality::normal, m_dir.path(), "A", {});
        QCOMPARE(nimbAwait(std::move(vod)).take().message, TVRecorderError::ffmpegUnavailable().description());
        QVERIFY(!service.isExportingClip());
    }
};

NIMB_TEST_GUILESS_MAIN(TestTimeshiftClips)
#include "tst_timeshift_clips.moc"
