// Replay clips with real ffmpeg: joining buffer segments from a real HLS folder
// (also one whose path holds a quote), the refusals and failures with the
// working files they must not leave behind, and the tail of an on-demand
// source served over 127.0.0.1.

#include "NimbAwait.h"
#include "NimbFileMode.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbMediaDuration.h"
#include "NimbTestMain.h"
#include "NimbVideoFacts.h"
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

// Searches PATH on each call and returns an empty string when ffmpeg is not installed, which
// initTestCase tests before anything is run.
QString ffmpeg() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

// Gives the inputs and codecs only; the caller appends the container and the output path. The
// generated picture and tone have no end, so -t must stand after both inputs, where it limits the
// output. A key frame every 25 frames, one per second at this rate, lets the HLS writer cut at
// exactly 2 s, since it can only cut at key frames.
QStringList sourceArguments(int seconds)
{
    return {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-f",
            "lavfi", "-i", "sine=frequency=440", "-t", QString::number(seconds), "-c:v", "libx264", "-preset",
            "ultrafast", "-g", "25", "-c:a", "aac"};
}

// A buffer folder the way the service's ffmpeg leaves it: live.m3u8 and
// seg_NNNNNN.ts of 2 s each; `arguments` make the source (sourceArguments by default).
bool makeBufferFolder(const QString &folder, int seconds, QStringList args = {})
{
    // ffmpeg does not create missing folders for its output, so the folder has to exist before it
    // starts.
    QDir().mkpath(folder);
    if (args.isEmpty())
        args = sourceArguments(seconds);
    // A list size of 0 keeps every segment in the playlist: 12 s of source gives seg_000000.ts to
    // seg_000005.ts, all listed. When the caller passes its own arguments, their -t sets the
    // length and `seconds` is not used.
    args << "-f" << "hls" << "-hls_time" << "2" << "-hls_list_size" << "0" << "-hls_segment_filename"
         << folder + "/seg_%06d.ts" << folder + "/live.m3u8";
    QProcess p;
    p.start(ffmpeg(), args);
    // waitForFinished is also false when the program could not be started or runs past 60 s, so
    // the exit code is read only after a real end.
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// Folders are listed too, so a working folder left in the output fails a comparison. A folder that
// does not exist gives an empty list, so the refusal tests pass whether or not the output folder
// was made.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestTimeshiftClips : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Built once in initTestCase and then shared by all rows of rollingClipFromSegments, so an
    // export must leave it unchanged. Tests that need a different source make a session of their
    // own.
    QString m_buffer;

private slots:
    // Runs once before the tests. If the buffer folder cannot be made, Qt Test runs none of the
    // test functions, as they would only fail later with less clear messages.
    void initTestCase()
    {
        if (ffmpeg().isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
            NIMB_SKIP_MISSING("ffmpeg/ffprobe are not installed (sudo apt install ffmpeg)");
        // A quote in the session path must survive the concat list.
        m_buffer = m_dir.filePath("it's a session");
        QVERIFY(makeBufferFolder(m_buffer, 12));
    }

    // The three rows use three containers and all three qualities. The enums travel as int and are
    // cast back in the test.
    void rollingClipFromSegments_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("extension");
        QTest::newRow("mp4 normal") << int(TVRecordingFormat::mp4) << int(TVRecordingQuality::normal) << "mp4";
        QTest::newRow("ts low") << int(TVRecordingFormat::ts) << int(TVRecordingQuality::low) << "ts";
        QTest::newRow("mkv high (copied)") << int(TVRecordingFormat::mkv) << int(TVRecordingQuality::high) << "mkv";
    }
    void rollingClipFromSegments()
    {
        QFETCH(int, format);
        QFETCH(int, quality);
        QFETCH(QString, extension);
        // Each row gets its own output folder, named after the extension, so that the check for
        // exactly one file is not disturbed by the clip of an earlier row.
        const QString out = m_dir.filePath("out-" + extension);
        const TVRecordingOutcome outcome = TVTimeshiftService::performRollingClipExport(
            ffmpeg(), m_buffer, m_buffer + "/live.m3u8", 5, TVRecordingFormat(format), TVRecordingQuality(quality),
            out, "Sports / Live");
        QVERIFY2(outcome.isSaved(), qPrintable(outcome.message + " | " + outcome.rawStderr));
        // Three 2 s segments reach 5 s.
        QCOMPARE(outcome.durationSeconds, 6);
        const QString file = outcome.url.toLocalFile();
        // The slash in the title would split the path into folders, so it becomes an underscore.
        // The name carries the 6 s really saved and not the 5 s asked for.
        QVERIFY2(QFileInfo(file).fileName().startsWith("Sports _ Live-Replay-6s-"), qPrintable(file));
        QVERIFY(file.endsWith("." + extension));
        // Just the finished clip may be in the folder: a working file with another name would make
        // this list longer.
        QCOMPARE(filesIn(out), QStringList{QFileInfo(file).fileName()});
        // The length is also measured on the file itself, as the outcome's figure could be right
        // while the clip is cut short. The margin of 1 s allows for frames and audio packets that
        // do not end on a full second.
        const double probed = nimbMediaDuration(file);
        QVERIFY2(qAbs(probed - 6.0) < 1.0, qPrintable(QString::number(probed)));
        // The export folder is gone and the buffer untouched.
        QCOMPARE(QDir(m_buffer).entryList({"export-*"}, QDir::Dirs), QStringList{});
        // seg_000005.ts is the newest segment and so part of this clip. That it still exists shows
        // the export did not move its inputs out of a buffer that may still be playing.
        QVERIFY(QFile::exists(m_buffer + "/seg_000005.ts"));
    }

    // A live clip at Low or Normal copies a source that already fits that
    // quality (its codec, profile, size and rate stay the source's) and
    // encodes one that does not: too wide, too many bits, not H.264.
    void clipEncodesOnlyWhatDoesNotFit_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QStringList>("video"); // the source's video codec arguments
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<int>("width"); // of an encoded clip
        // Baseline serves as a marker: a copied clip keeps this profile, while the service's
        // encoder writes another one. The profile can therefore tell a copy from a new H.264
        // encoding, which the codec name alone could not.
        const QStringList baseline { "-c:v", "libx264", "-profile:v", "baseline", "-preset", "ultrafast", "-g", "25" };
        const int low = int(TVRecordingQuality::low);
        const int normal = int(TVRecordingQuality::normal);
        // The width of 0 is not read for copied rows; those are compared with the source instead.
        QTest::newRow("H.264 that fits Normal: copied") << "320x180" << baseline << normal << true << 0;
        QTest::newRow("H.264 that fits Low: copied") << "320x180" << baseline << low << true << 0;
        QTest::newRow("wider than Low: encoded") << "1440x96" << baseline << low << false << 1280;
        // At 640 wide the picture fits Low, so only the rate can force the encoding. A quantizer
        // of 1 is close to lossless and drives the rate up.
        QTest::newRow("more bits than Low: encoded") << "640x180"
                                                     << (QStringList(baseline) << "-qp"
                                                                               << "1")
                                                     << low << false << 640;
        // The size fits, so the codec alone decides here. The expected width of 320 also shows
        // that a small picture is not scaled up.
        QTest::newRow("not H.264: encoded")
            << "320x180" << QStringList { "-c:v", "mpeg2video", "-g", "25" } << normal << false << 320;
    }
    void clipEncodesOnlyWhatDoesNotFit()
    {
        QFETCH(QString, size);
        QFETCH(QStringList, video);
        QFETCH(int, quality);
        QFETCH(bool, copied);
        QFETCH(int, width);
        // A fresh session for each row, because every row needs a buffer made from a different
        // source.
        QTemporaryDir session;
        QStringList source { "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
            "testsrc2=size=" + size + ":rate=25", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "4" };
        source << video << "-c:a"
               << "aac";
        QVERIFY(makeBufferFolder(session.path(), 4, source));
        // The source is read through its playlist, so its facts describe all the segments
        // together, as the clip will hold them.
        const auto original = nimbVideoFacts(session.filePath("live.m3u8"));
        QVERIFY(original);

        const TVRecordingOutcome outcome
            = TVTimeshiftService::performRollingClipExport(ffmpeg(), session.path(), session.filePath("live.m3u8"), 4,
                TVRecordingFormat::mp4, TVRecordingQuality(quality), session.filePath("out"), "Clip");
        QVERIFY2(outcome.isSaved(), qPrintable(outcome.message + " | " + outcome.rawStderr));
        const auto clip = nimbVideoFacts(outcome.url.toLocalFile());
        QVERIFY(clip);
        // Both sets of facts go into each failure message, since a wrong copy-or-encode choice can
        // only be understood by comparing them.
        const QString seen = QStringLiteral("source ") + original->text() + QStringLiteral(", clip ") + clip->text();
        if (copied) {
            QVERIFY2(clip->codec == original->codec && clip->profile == original->profile, qPrintable(seen));
            QVERIFY2(clip->width == original->width && clip->height == original->height, qPrintable(seen));
            // Copying keeps the video data, so the rate must stay close to the source's. The range
            // is wide because the container changes from transport stream to MP4 and the clip is
            // only a few seconds long.
            const double ratio = clip->kilobitsPerSecond() / original->kilobitsPerSecond();
            QVERIFY2(ratio > 0.7 && ratio < 1.3, qPrintable(seen));
        } else {
            // Encoded: H.264 of the encoder's own profile, no wider than the quality allows.
            QVERIFY2(clip->codec == "h264" && clip->profile != original->profile, qPrintable(seen));
            // Wider pictures are brought down to the quality's limit, 1440 to 1280 at Low, and
            // narrower ones keep their width, such as 640 and 320.
            QVERIFY2(clip->width == width, qPrintable(seen));
        }
    }

    // How ffmpeg names an input's first video stream, and which sources fit a
    // quality as they are.
    void inputDescription_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // This row holds traps for a search for "number x number": the stream id 0x100 and the
        // codec tag 0x001B come before the real size, and the size is followed by a bracket and
        // not by a comma.
        QTest::newRow("transport stream")
            << "Input #0, mpegts, from 'seg_000001.ts':\n  Duration: 00:00:04.00, start: 1.4, bitrate: 812 kb/s\n"
               "  Program 1 \n  Stream #0:0[0x100]: Video: h264 (High) ([27][0][0][0] / 0x001B), yuv420p(tv, "
               "bt709, progressive), 1280x720 [SAR 1:1 DAR 16:9], 25 fps, 25 tbr, 90k tbn\n"
               "  Stream #0:1[0x101]: Audio: aac (LC) ([15][0][0][0] / 0x000F), 48000 Hz, stereo, fltp, 128 kb/s"
            << "h264" << 1280 << 720;
        // The first stream is audio, so the parser has to look for the first video line and not
        // simply for the first stream.
        QTest::newRow("audio first")
            << "  Stream #0:0[0x101]: Audio: mp2, 48000 Hz, stereo, s16p, 192 kb/s\n"
               "  Stream #0:1[0x100]: Video: mpeg2video (Main), yuv420p(tv, top first), 720x576, 25 fps"
            << "mpeg2video" << 720 << 576;
        QTest::newRow("size then a comma") << "  Stream #0:0: Video: hevc (Main), yuv420p(tv), 3840x2160, 50 fps"
                                           << "hevc" << 3840 << 2160;
        // Without a video stream the codec stays empty and the size 0. clipQuality then encodes,
        // as its row "no video read" shows.
        QTest::newRow("audio only") << "  Stream #0:0[0x101]: Audio: aac (LC), 44100 Hz, stereo, fltp"
                                    << "" << 0 << 0;
        QTest::newRow("not a description") << "seg_000001.ts: Invalid data found when processing input"
                                           << "" << 0 << 0;
    }
    void inputDescription()
    {
        QFETCH(QString, description);
        QFETCH(QString, codec);
        QFETCH(int, width);
        QFETCH(int, height);
        const TVTimeshiftService::ClipSource source = TVTimeshiftService::parseInputDescription(description);
        QCOMPARE(source.videoCodec, codec);
        QCOMPARE(source.width, width);
        QCOMPARE(source.height, height);
    }

    // High as the result means that the source is copied. That happens when it is H.264, no wider
    // than the quality allows and has a known rate within the limit; in every other case the
    // requested quality comes back and the clip is encoded.
    void clipQuality_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("kbps");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("written");
        const int low = int(TVRecordingQuality::low);
        const int normal = int(TVRecordingQuality::normal);
        const int high = int(TVRecordingQuality::high);
        QTest::newRow("720p within Normal") << "h264" << 1280 << 2500.0 << normal << high;
        // This row and the next pin the limit to the kilobit: 3728 still fits Normal and 3729 does
        // not.
        QTest::newRow("1080p at Normal's full rate") << "h264" << 1920 << 3728.0 << normal << high;
        QTest::newRow("one kilobit over Normal") << "h264" << 1920 << 3729.0 << normal << normal;
        QTest::newRow("1440p for Normal") << "h264" << 2560 << 3000.0 << normal << normal;
        // The rate is low enough, but 1920 is wider than Low allows. One failed condition is
        // enough to encode.
        QTest::newRow("1080p for Low") << "h264" << 1920 << 1000.0 << low << low;
        QTest::newRow("720p for Low") << "h264" << 1280 << 1600.0 << low << high;
        QTest::newRow("HEVC") << "hevc" << 1280 << 1000.0 << normal << normal;
        QTest::newRow("no video read") << "" << 0 << 1000.0 << normal << normal;
        // A rate of 0 means that it could not be measured. It must not pass as a very low rate, or
        // a source of unknown size would be copied at Low.
        QTest::newRow("no rate") << "h264" << 640 << 0.0 << low << low;
        QTest::newRow("High copies anyway") << "hevc" << 3840 << 50000.0 << high << high;
    }
    void clipQuality()
    {
        QFETCH(QString, codec);
        QFETCH(int, width);
        QFETCH(double, kbps);
        QFETCH(int, quality);
        QFETCH(int, written);
        // The height follows from a 16:9 picture, so 2560 gives 1440. The rows vary codec, width
        // and rate, on which the choice rests.
        const TVTimeshiftService::ClipSource source { codec, width, width * 9 / 16, kbps };
        QCOMPARE(int(TVTimeshiftService::clipQuality(source, TVRecordingQuality(quality))), written);
    }

    // The rows follow the order in which an export can give up: no playlist, a playlist without
    // segments, then listed segments of which no usable file is left.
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
        // Both names lead out of the session folder. They are dropped like missing files, even
        // though /etc/passwd does exist on Linux, so the name itself must decide and not the
        // presence of the file.
        QTest::newRow("names outside the rule") << "#EXTM3U\n#EXTINF:4,\n../secret.ts\n#EXTINF:4,\n/etc/passwd\n"
                                                << "Buffered segments expired before export.";
    }
    void rollingClipRefusals()
    {
        QFETCH(QString, playlist);
        QFETCH(QString, message);
        QTemporaryDir session;
        // Tests for null and not for empty: a null text means no playlist file at all, while an
        // empty one would still create the file.
        if (!playlist.isNull()) {
            // The file is closed and flushed when `f` leaves this block, so the export below reads
            // the complete playlist.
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
        // Empty error output shows that the export gave up by its own checks and not because
        // ffmpeg failed.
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
        // The file exists, has a proper name and is not small, so it passes the checks that stop
        // the exports in rollingClipRefusals and gets as far as ffmpeg. No byte is 0x47, the mark
        // that starts each transport stream packet, so ffmpeg finds nothing to read.
        seg.write(QByteArray(20000, '\x01'));
        seg.close();
        QFile pl(session.filePath("live.m3u8"));
        QVERIFY(pl.open(QIODevice::WriteOnly));
        pl.write("#EXTM3U\n#EXTINF:4,\nseg_000001.ts\n");
        // Without the close the few bytes could still sit in QFile's buffer, and the export would
        // find an empty playlist and fail for a different reason.
        pl.close();
        const QString out = session.filePath("out");
        const TVRecordingOutcome outcome = TVTimeshiftService::performRollingClipExport(
            ffmpeg(), session.path(), session.filePath("live.m3u8"), 4, TVRecordingFormat::mp4,
            TVRecordingQuality::normal, out, "Broken");
        QVERIFY(outcome.isFailed());
        QVERIFY(!outcome.message.isEmpty());
        // This separates the case from a refusal, where the output is empty: here ffmpeg did run,
        // and its own words must reach the caller.
        QVERIFY(!outcome.rawStderr.isEmpty());
        QCOMPARE(filesIn(out), QStringList{});
        QCOMPARE(QDir(session.path()).entryList({"export-*"}, QDir::Dirs), QStringList{});
    }

    // Three exports run one after another against a local server: one refused as too early, one
    // saved and one whose source is missing. All use the same output folder, so the last check can
    // show that only the saved one left a file.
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
        // 1.9 s of playing is too short for a replay. The refusal comes back through the same task
        // as a normal result, so callers have just one path to handle.
        QCOMPARE(nimbAwait(std::move(early)).take().message,
                 QStringLiteral("Play at least a few seconds before saving a replay clip."));

        // 3 s asked at 10 s: the 5 s from 5 to 10.
        auto task = service.exportVODTailClip(server.url("/vod.ts"), 10.0, 3, TVRecordingFormat::mkv,
                                              TVRecordingQuality::normal, out, "VOD", {{"X-Test", "1"}});
        // The flag must be set as soon as the call returns, before the task is awaited, so that a
        // caller can already see the running export. It is cleared again by the time the result is
        // there.
        QVERIFY(service.isExportingClip());
        const TVRecordingOutcome outcome = nimbAwait(std::move(task), std::chrono::seconds(60)).take();
        QVERIFY2(outcome.isSaved(), qPrintable(outcome.message + " | " + outcome.rawStderr));
        QVERIFY(!service.isExportingClip());
        // The 3 s asked for are raised to 5 s, and the clip ends at the playing position: it
        // starts at 10 - 5 = 5 s.
        QCOMPARE(outcome.durationSeconds, 5);
        QVERIFY(QFileInfo(outcome.url.toLocalFile()).fileName().startsWith("VOD-Replay-5s-"));
        // The clips' folder is the user's own: made with the user's usual modes.
        QCOMPARE(nimbFileMode(out), nimbUserFolderMode());
        const double probed = nimbMediaDuration(outcome.url.toLocalFile());
        QVERIFY2(qAbs(probed - 5.0) < 1.0, qPrintable(QString::number(probed)));
        // At least one and not exactly one, because ffmpeg may open the address again to seek.
        QVERIFY(server.requestCount("/vod.ts") >= 1);
        // The header reaches the source although the ffmpeg arguments carry no header option, so
        // it must have been added on the way.
        QCOMPARE(server.requests().last().header("X-Test"), QByteArray("1"));

        // A source that is not there: failed, nothing left behind.
        auto missing = service.exportVODTailClip(server.url("/missing.ts"), 10.0, 3, TVRecordingFormat::mp4,
                                                 TVRecordingQuality::normal, out, "Gone", {});
        const TVRecordingOutcome failed = nimbAwait(std::move(missing), std::chrono::seconds(60)).take();
        QVERIFY(failed.isFailed());
        // The missing source is noticed by ffmpeg and not by a check before it, so its output has
        // to come along with the failure.
        QVERIFY(!failed.rawStderr.isEmpty());
        QCOMPARE(filesIn(out), QStringList{QFileInfo(outcome.url.toLocalFile()).fileName()});
    }

    // An empty ffmpeg path must end both kinds of export with the same error. That check comes
    // before the others: no live session was ever started and the on-demand address has no server
    // behind it, yet neither is what gets reported.
    void withoutFFmpeg()
    {
        TVTimeshiftService service(QString(), m_dir.filePath("cache2"));
        auto live = service.exportLastClip(10, TVRecordingFormat::mp4, TVRecordingQuality::normal, m_dir.path());
        QCOMPARE(nimbAwait(std::move(live)).take().message, TVRecorderError::ffmpegUnavailable().description());
        auto vod = service.exportVODTailClip(QUrl("http://127.0.0.1:1/a.ts"), 50, 10, TVRecordingFormat::mp4,
                                             TVRecordingQuality::normal, m_dir.path(), "A", {});
        QCOMPARE(nimbAwait(std::move(vod)).take().message, TVRecorderError::ffmpegUnavailable().description());
        // An export refused at once must not leave the flag set, or the service would look busy
        // for good.
        QVERIFY(!service.isExportingClip());
    }
};

NIMB_TEST_GUILESS_MAIN(TestTimeshiftClips)
#include "tst_timeshift_clips.moc"
