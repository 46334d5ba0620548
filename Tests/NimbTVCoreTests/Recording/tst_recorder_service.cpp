// The recorder with Debian's ffmpeg against a live source served over loopback
// HTTP: a normal recording, a missing stream, ffmpeg killed, a stalled source and
// a full disk; then the stop and relaunch rules against a small stand-in tool (a
// shell script) whose behaviour each case chooses.

#include "NimbAwait.h"
#include "NimbFileMode.h"
#include "NimbLiveStreamSource.h"
#include "NimbProcessRunner.h"
#include "NimbTestMain.h"
#include "NimbTimeGuard.h"
#include "NimbText.h"
#include "TVFFmpegTool.h"
#include "TVRecorderService.h"

#include <QDir>
#include <QThread>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// QTest can only hand a TVRecordingFormat through a data table, or print it through QVariant, once
// it is a registered metatype. recordsLiveStream_data uses it as a column type.
Q_DECLARE_METATYPE(TVRecordingFormat)

namespace {

using LiveSource = NimbLiveStreamSource;

// What ffprobe found in a finished recording. A default-constructed Probe stands for a file
// ffprobe could not open, so its empty codec names also fail the codec checks in the tests.
struct Probe
{
    bool readable = false;
    QString videoCodec;
    QString audioCodec;
    int videoFrames = 0;      // decoded
    qint64 packetBytes = 0;   // bytes of all packets that could be read
};

// Runs ffprobe twice on the file. The first run decodes it to count frames and name the codecs;
// the second only lists packet sizes, which shows how much of the file can be read at all.
Probe probe(const QString &file)
{
    Probe result;
    const auto ffprobe = QStandardPaths::findExecutable("ffprobe");
    // With -count_frames ffprobe decodes the whole file, so nb_read_frames counts frames that were
    // really read and not a number taken from a header.
    const auto streams = NimbProcessRunner::run(
        QUrl::fromLocalFile(ffprobe),
        {"-v", "error", "-count_frames", "-show_entries", "stream=codec_type,codec_name,nb_read_frames", "-of", "json",
         file},
        std::nullopt, std::nullopt, true);
    // A non-zero exit leaves readable false and the other fields at their defaults.
    if (streams.exitCode != 0)
        return result;
    for (const QJsonValue &value : QJsonDocument::fromJson(streams.stdout).object().value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value("codec_type").toString() == "video") {
            result.videoCodec = stream.value("codec_name").toString();
            // ffprobe writes this count as a JSON string. Calling toInt() on the QJsonValue
            // directly would give 0, so it goes through toString() first.
            result.videoFrames = stream.value("nb_read_frames").toString().toInt();
        } else if (stream.value("codec_type").toString() == "audio") {
            result.audioCodec = stream.value("codec_name").toString();
        }
    }
    const auto packets = NimbProcessRunner::run(QUrl::fromLocalFile(ffprobe),
                                                {"-v", "error", "-show_entries", "packet=size", "-of", "csv=p=0", file},
                                                std::nullopt, std::nullopt, true);
    // csv=p=0 prints one bare size per line. The empty piece after the last newline converts to 0
    // and does not change the sum. No stream is selected, so audio and video packets both count.
    for (const QByteArray &line : packets.stdout.split('\n'))
        result.packetBytes += line.trimmed().toLongLong();
    result.readable = true;
    return result;
}

// An empty result makes the tests that need the real ffmpeg skip.
std::optional<QUrl> installedFFmpeg() { return TVFFmpegTool::locate(NimbBundle{}); }

// The stand-in tool. NIMB_FAKE_MODE chooses what it does; every run appends its
// arguments to NIMB_FAKE_LOG. The last argument is the output path.
const char *kFakeTool = R"SH(#!/bin/sh
for last; do :; done
echo "$*" >> "$NIMB_FAKE_LOG"
case "$NIMB_FAKE_MODE" in
  write-then-q)
    head -c "$NIMB_FAKE_BYTES" /dev/zero > "$last"
    read line
    exit 0 ;;
  ignore-q)
    head -c "$NIMB_FAKE_BYTES" /dev/zero > "$last"
    exec sleep 30 ;;
  flood-stderr)
    head -c 1808 /dev/zero | tr '\0' 'a' >&2
    head -c 8192 /dev/zero | tr '\0' 'b' >&2
    exit 1 ;;
  always-initializing)
    echo "Error initializing output stream 0:0" >&2
    exit 1 ;;
  late-initializing)
    sleep 8
    echo "Error initializing output stream 0:0" >&2
    exit 1 ;;
  fail-unless-copy)
    case "$*" in
      *"-c:v copy"*) head -c 5000 /dev/zero > "$last"; read line; exit 0 ;;
    esac
    echo "Error initializing output stream 0:0" >&2
    exit 1 ;;
esac
exit 3
)SH";

} // namespace

class TestRecorderService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusesBadStarts_data();
    void refusesBadStarts();
    void systemFailuresLeaveServiceIdle();
    void stopWithoutRecording();
    void formattedValues();

    void recordsLiveStream_data();
    void recordsLiveStream();
    void missingStreamReportsNotFound();
    void killedToolKeepsWhatWasWritten();
    void stalledSourceEndsAndKeepsFile();
    void fullDiskKeepsWhatWasWritten();
    void finishForTerminationSavesRecording();

    void smallPartFilesAreNotKept_data();
    void smallPartFilesAreNotKept();
    void toolIgnoringStopIsTerminated();
    void busyEventLoopLosesNoSeconds();
    void finishForTerminationCompletesPendingStop();
    void earlyFailureRelaunchesOnce();
    void relaunchHappensOnlyOnce_data();
    void relaunchHappensOnlyOnce();
    void errorOutputKeepsNewest8192Bytes();

private:
    void startFake(TVRecorderService &recorder, const QByteArray &mode, int bytes = 0,
                   TVRecorderService::AutoFinishedCallback onAutoFinished = {});
    QStringList fakeRuns() const;
    QStringList folderEntries() const;

    // Lives as long as the test object, because the script in it is used by many cases. It also
    // holds runs.log.
    QTemporaryDir m_tools;
    QString m_fakeTool;
    // Made anew by init() and deleted by cleanup(), so files left by one case or data row cannot
    // affect the next.
    std::unique_ptr<QTemporaryDir> m_out;
    // Set only while the tmpfs of fullDiskKeepsWhatWasWritten is mounted; cleanup() takes a
    // non-empty value as the order to unmount it.
    QString m_mountPoint;
};

void TestRecorderService::initTestCase()
{
    QVERIFY(m_tools.isValid());
    m_fakeTool = m_tools.filePath("fake-ffmpeg");
    QFile script(m_fakeTool);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(kFakeTool);
    // Closing writes out the buffered text and gives up the write handle. Linux refuses to execute
    // a file that is still open for writing.
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The script appends to this path with >>, so the log does not exist until the first run
    // creates it.
    qputenv("NIMB_FAKE_LOG", m_tools.filePath("runs.log").toLocal8Bit());
}

// QTest calls this before every test function and again before every data row.
void TestRecorderService::init()
{
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_out->isValid());
    // The tests compare exact run counts, so the log has to start empty. The result is ignored
    // because the log is often not there.
    QFile::remove(m_tools.filePath("runs.log"));
}

// QTest calls this after a failed or skipped case too, so the mount does not depend on the test
// body reaching its end.
void TestRecorderService::cleanup()
{
    // The unmount has to come before m_out is deleted: the mount point lies inside that folder,
    // and a directory with a file system mounted on it cannot be removed.
    if (!m_mountPoint.isEmpty()) {
        QProcess::execute("umount", {m_mountPoint});
        m_mountPoint.clear();
    }
    m_out.reset();
}

void TestRecorderService::startFake(TVRecorderService &recorder, const QByteArray &mode, int bytes,
                                    TVRecorderService::AutoFinishedCallback onAutoFinished)
{
    // Both variables must be set before the start, because a process gets its environment at
    // launch. They stay set afterwards, so a relaunch behaves by the same mode.
    qputenv("NIMB_FAKE_MODE", mode);
    qputenv("NIMB_FAKE_BYTES", QByteArray::number(bytes));
    recorder.startRecording(QUrl("http://127.0.0.1:9/live.ts"), "Fake", std::nullopt, 0, TVRecordingFormat::mp4,
                            TVRecordingQuality::normal, QUrl::fromLocalFile(m_out->path()), {},
                            std::move(onAutoFinished));
}

// Returns one string per run of the tool, oldest first, each with that run's arguments separated
// by spaces.
QStringList TestRecorderService::fakeRuns() const
{
    QFile log(m_tools.filePath("runs.log"));
    // A log that does not exist means the tool has not run, which is an ordinary result here.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Each echo ends its line with a newline, so a plain split would add an empty entry at the end
    // and make every count one too high.
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Names of the plain files directly in the output folder, sorted by name. Subfolders are not
// listed, and a part file left behind would show up as an extra entry.
QStringList TestRecorderService::folderEntries() const
{
    return QDir(m_out->path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

// ---------------------------------------------------------------------------

void TestRecorderService::refusesBadStarts_data()
{
    QTest::addColumn<bool>("hasTool");
    QTest::addColumn<QUrl>("url");
    // The error kind travels as an int, so the enum needs no metatype of its own.
    QTest::addColumn<int>("kind");

    // The address in this row is a valid http one, so only the absent tool can be the reason for
    // the refusal.
    QTest::newRow("no ffmpeg") << false << QUrl("http://h/x") << int(TVRecorderError::Kind::ffmpegUnavailable);
    QTest::newRow("rtmp") << true << QUrl("rtmp://h/live") << int(TVRecorderError::Kind::unsupportedScheme);
    // Without "://" QUrl reads this as a relative path, and its scheme is empty.
    QTest::newRow("no scheme") << true << QUrl("h/live.ts") << int(TVRecorderError::Kind::unsupportedScheme);
}

void TestRecorderService::refusesBadStarts()
{
    QFETCH(bool, hasTool);
    QFETCH(QUrl, url);
    QFETCH(int, kind);

    TVRecorderService recorder(hasTool ? std::optional(QUrl::fromLocalFile(m_fakeTool)) : std::nullopt);
    QCOMPARE(recorder.isAvailable(), hasTool);
    // The spy catches a flag that is switched on and back off again, which the isRecording() check
    // at the end would miss.
    QSignalSpy recording(&recorder, &TVRecorderService::isRecordingChanged);
    try {
        // Ten minutes and mkv differ from the idle values 0 and mp4 checked below, so those checks
        // prove that a refused start stores nothing from its arguments.
        recorder.startRecording(url, "Ch", std::nullopt, 10, TVRecordingFormat::mkv, TVRecordingQuality::low,
                                QUrl::fromLocalFile(m_out->path()), {});
        // QFAIL records the failure and returns from the test function, so the checks below run
        // only after an exception.
        QFAIL("the start was accepted");
    } catch (const TVRecorderError &error) {
        QCOMPARE(int(error.kind()), kind);
    }
    QVERIFY(!recorder.isRecording());
    QCOMPARE(recording.count(), 0);
    QCOMPARE(recorder.plannedDurationSeconds(), 0);
    QCOMPARE(recorder.activeFormat(), TVRecordingFormat::mp4);
    QVERIFY(fakeRuns().isEmpty());
}

void TestRecorderService::systemFailuresLeaveServiceIdle()
{
    // The target folder lies below a regular file: it cannot be created.
    QFile blocker(m_out->filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TVRecorderService recorder(QUrl::fromLocalFile(m_fakeTool));
    try {
        // The failure comes from the shape of the path and not from permissions, so it also
        // happens for root, who could write into a read-only folder.
        recorder.startRecording(QUrl("http://h/x"), "Ch", std::nullopt, 0, TVRecordingFormat::mp4,
                                TVRecordingQuality::low, QUrl::fromLocalFile(m_out->filePath("file/sub")), {});
        QFAIL("the start was accepted");
    } catch (const TVRecordingSystemError &error) {
        QCOMPARE(error.kind(), TVRecordingSystemError::Kind::folderCreation);
    }
    QVERIFY(!recorder.isRecording());

    // A tool that cannot be executed: the launch error comes back and no
    // recording is running.
    TVRecorderService broken(QUrl::fromLocalFile(m_out->filePath("file")));
    try {
        broken.startRecording(QUrl("http://h/x"), "Ch", QString("key"), 0, TVRecordingFormat::mp4,
                              TVRecordingQuality::low, QUrl::fromLocalFile(m_out->path()), {});
        QFAIL("the start was accepted");
    } catch (const TVRecordingSystemError &error) {
        QCOMPARE(error.kind(), TVRecordingSystemError::Kind::launch);
        // The wording comes from the system, so only its presence is checked.
        QVERIFY(!error.description(NimbLanguage::en).isEmpty());
    }
    QVERIFY(!broken.isRecording());
    QVERIFY(!broken.holdsRecordingActivity());
    // Only the blocker file is there, so the failed launch left no part file behind.
    QCOMPARE(folderEntries(), QStringList{"file"});
}

// With nothing running, both ways of ending a recording must still answer: stopRecording with a
// failed outcome, finishForTermination with an empty optional.
void TestRecorderService::stopWithoutRecording()
{
    TVRecorderService recorder(QUrl::fromLocalFile(m_fakeTool));
    QSignalSpy errors(&recorder, &TVRecorderService::lastErrorMessageChanged);
    const TVRecordingOutcome outcome = nimbAwait(recorder.stopRecording()).take();
    QVERIFY(outcome.isFailed());
    QCOMPARE(outcome.message, nimbText("No active recording to stop.", "Durdurulacak aktif bir kayıt yok."));
    QVERIFY(outcome.rawStderr.isEmpty());
    // This failure is reported to the caller alone; it does not become the service's last error.
    QCOMPARE(errors.count(), 0);
    QVERIFY(!recorder.finishForTermination().has_value());
}

void TestRecorderService::formattedValues()
{
    TVRecorderService recorder(QUrl::fromLocalFile(m_fakeTool));
    QCOMPARE(recorder.formattedRecordedSize(), QString("0 KB"));
    QVERIFY(!recorder.formattedRemaining().has_value());
    QCOMPARE(recorder.formattedElapsed(), QString("00:00"));

    // A negative plan is no plan; one minute shows as 01:00 remaining at start.
    startFake(recorder, "write-then-q", 5000);
    // startFake passes 0 minutes, and 0 is shown as no plan.
    QCOMPARE(recorder.plannedDurationSeconds(), 0);
    nimbAwait(recorder.stopRecording());
    qputenv("NIMB_FAKE_MODE", "write-then-q");
    // startRecording takes the plan in minutes: 1 becomes 60 seconds here and "-t 60" on the
    // tool's command line. The upper-case scheme must be accepted like the lower-case one.
    recorder.startRecording(QUrl("HTTP://127.0.0.1:9/x"), "Plan", std::nullopt, 1, TVRecordingFormat::ts,
                            TVRecordingQuality::high, QUrl::fromLocalFile(m_out->path()), {});
    QCOMPARE(recorder.plannedDurationSeconds(), 60);
    // The event loop has not run since the start, so no tick can have lowered the value to 00:59
    // yet.
    QCOMPARE(recorder.formattedRemaining(), std::optional<QString>("01:00"));
    // The script writes its log line some time after the launch, so the count has to be waited for
    // before the entries are read.
    QTRY_VERIFY_WITH_TIMEOUT(fakeRuns().size() == 2, 3000);
    QVERIFY(fakeRuns().last().contains("-t 60"));
    QVERIFY(!fakeRuns().first().contains("-t "));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedBytes() == 5000, 3000);
    // Sizes use units of 1000: 5000 / 1000 gives 5.0, while 1024 would give 4.9.
    QCOMPARE(recorder.formattedRecordedSize(), QString("5.0 KB"));
    nimbAwait(recorder.stopRecording());
}

// ---------------------------------------------------------------------------
// Real ffmpeg

void TestRecorderService::recordsLiveStream_data()
{
    QTest::addColumn<TVRecordingFormat>("format");
    QTest::newRow("mp4") << TVRecordingFormat::mp4;
    QTest::newRow("mkv") << TVRecordingFormat::mkv;
}

void TestRecorderService::recordsLiveStream()
{
    QFETCH(TVRecordingFormat, format);
    const auto ffmpeg = installedFFmpeg();
    if (!ffmpeg)
        NIMB_SKIP_MISSING("ffmpeg is not installed (sudo apt install ffmpeg)");
    LiveSource source;
    QVERIFY(source.listen());

    TVRecorderService recorder(ffmpeg);
    bool autoFinished = false;
    // Started before the recording, so the wall time computed from it can only be too long, which
    // makes it a valid upper bound.
    QElapsedTimer sinceStart;
    sinceStart.start();
    // The name holds ':' and '/', which must not reach the file name, and the target folder is two
    // levels deep and does not exist yet.
    recorder.startRecording(source.url("/live.ts"), "News: Live/24", QString("chan-1"), 0, format,
                            TVRecordingQuality::low, QUrl::fromLocalFile(m_out->filePath("nested/folder")),
                            {{"User-Agent", "NimbTV-Test/1"}, {"X-Token", "abc"}},
                            [&](const TVRecordingOutcome &) { autoFinished = true; });
    QVERIFY(recorder.isRecording());
    // The recordings folder is the user's own: made with the user's usual modes.
    QCOMPARE(nimbFileMode(m_out->filePath("nested/folder")), nimbUserFolderMode());
    QVERIFY(recorder.holdsRecordingActivity());
    QCOMPARE(recorder.recordingChannelName(), QString("News: Live/24"));
    QCOMPARE(recorder.recordingChannelKey(), std::optional<QString>("chan-1"));
    QCOMPARE(recorder.activeFormat(), format);
    QCOMPARE(recorder.activeOutputDirectory(), std::optional(QUrl::fromLocalFile(m_out->filePath("nested/folder"))));

    // ffmpeg reads a few seconds of a live input before it writes anything.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedBytes() > 4096, 60000);
    const int firstBytesAt = recorder.elapsedSeconds();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.elapsedSeconds() >= firstBytesAt + 3, 30000);

    // A second start while recording changes nothing.
    try {
        // The arguments differ from the running recording's in name, format, quality and folder,
        // so the checks after the refusal would notice any that were taken over.
        recorder.startRecording(source.url("/live.ts"), "Other", std::nullopt, 5, TVRecordingFormat::ts,
                                TVRecordingQuality::high, std::nullopt, {});
        QFAIL("a second recording started");
    } catch (const TVRecorderError &error) {
        QCOMPARE(error.kind(), TVRecorderError::Kind::alreadyRecording);
    }
    QCOMPARE(recorder.recordingChannelName(), QString("News: Live/24"));
    QCOMPARE(recorder.activeFormat(), format);

    // No event loop runs between this reading and the stop request, so no tick can come between.
    // The saved duration must equal it: the time ffmpeg takes to finish is not counted.
    const int elapsed = recorder.elapsedSeconds();
    const TVRecordingOutcome outcome = nimbAwait(recorder.stopRecording()).take();
    // The source runs in real time from the start at the earliest, and ffmpeg
    // writes until it has stopped: however slow the machine, no more than that.
    const double wall = double(sinceStart.elapsed()) / 1000.0;
    QVERIFY2(outcome.isSaved(), qPrintable(outcome.message + " / " + outcome.rawStderr));
    QVERIFY(!outcome.endedEarly);
    // The callback is for recordings that end without a request; here the future alone carries the
    // outcome.
    QVERIFY(!autoFinished);
    QCOMPARE(outcome.durationSeconds, elapsed);
    QVERIFY(!recorder.isRecording());
    QVERIFY(!recorder.holdsRecordingActivity());
    QCOMPARE(recorder.recordingChannelName(), QString());
    QVERIFY(!recorder.recordingChannelKey());
    QCOMPARE(recorder.lastSavedFileURL(), std::optional(outcome.url));
    QVERIFY(!recorder.lastErrorMessage());

    const QString path = outcome.url.toLocalFile();
    const QFileInfo info(path);
    QCOMPARE(info.absolutePath(), m_out->filePath("nested/folder"));
    // Both ':' and '/' become '_', so "News: Live/24" turns into "News_ Live_24", followed by
    // eight digits, six digits and the format's extension.
    QVERIFY(QRegularExpression("^News_ Live_24-\\d{8}-\\d{6}\\." + fileExtension(format) + "$")
                .match(info.fileName())
                .hasMatch());
    // The finished file is alone in the folder, so no part file remains beside it.
    QCOMPARE(QDir(info.absolutePath()).entryList(QDir::Files), QStringList{info.fileName()});
    QCOMPARE(outcome.fileSizeBytes, info.size());

    const Probe p = probe(path);
    QVERIFY(p.readable);
    QCOMPARE(p.videoCodec, QString("h264"));
    QCOMPARE(p.audioCodec, QString("aac"));
    // The frame count becomes seconds at 25 frames a second. With 8 s elapsed, first bytes at 4 s
    // and a wall time of 9.2 s, the file must hold between 2.5 s and 10.2 s, so 63 to 255 frames.
    const double seconds = p.videoFrames / 25.0;
    // Lost at most: the time before the source's first bytes, which a busy
    // machine makes longer.
    QVERIFY2(seconds >= elapsed - firstBytesAt - 1.5 && seconds <= wall + 1.0,
             qPrintable(QString("%1 s of video, %2 s counted, %3 s until stopped").arg(seconds).arg(elapsed).arg(wall)));

    // The request headers reached the server.
    const QString head = source.requestHeads().value(0);
    QVERIFY2(head.contains("User-Agent: NimbTV-Test/1\r\n"), qPrintable(head));
    QVERIFY2(head.contains("X-Token: abc\r\n"), qPrintable(head));
}

void TestRecorderService::missingStreamReportsNotFound()
{
    const auto ffmpeg = installedFFmpeg();
    if (!ffmpeg)
        NIMB_SKIP_MISSING("ffmpeg is not installed (sudo apt install ffmpeg)");
    LiveSource source;
    QVERIFY(source.listen());

    TVRecorderService recorder(ffmpeg);
    std::optional<TVRecordingOutcome> finished;
    recorder.startRecording(source.url("/missing"), "Gone", std::nullopt, 0, TVRecordingFormat::mp4,
                            TVRecordingQuality::low, QUrl::fromLocalFile(m_out->path()), {},
                            [&](const TVRecordingOutcome &outcome) { finished = outcome; });
    QTRY_VERIFY_WITH_TIMEOUT(finished.has_value(), 30000);
    QVERIFY(finished->isFailed());
    QCOMPARE(finished->message, QString("Stream address not found (404). The broadcast may have ended."));
    // The user sees a readable sentence, while ffmpeg's own output stays available in rawStderr.
    QVERIFY(finished->rawStderr.contains("404"));
    QCOMPARE(recorder.lastErrorMessage(), std::optional(finished->message));
    QVERIFY(!recorder.isRecording());
    // Nothing was recorded, so no part file may stay behind either.
    QVERIFY(folderEntries().isEmpty());
}

void TestRecorderService::killedToolKeepsWhatWasWritten()
{
    const auto ffmpeg = installedFFmpeg();
    if (!ffmpeg)
        NIMB_SKIP_MISSING("ffmpeg is not installed (sudo apt install ffmpeg)");
    LiveSource source;
    QVERIFY(source.listen());

    TVRecorderService recorder(ffmpeg);
    std::optional<TVRecordingOutcome> finished;
    recorder.startRecording(source.url("/live.ts"), "Killed", std::nullopt, 0, TVRecordingFormat::mp4,
                            TVRecordingQuality::low, QUrl::fromLocalFile(m_out->path()), {},
                            [&](const TVRecordingOutcome &outcome) { finished = outcome; });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedBytes() > 4096, 60000);
    const int firstBytesAt = recorder.elapsedSeconds();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.elapsedSeconds() >= firstBytesAt + 4, 30000);
    // SIGKILL cannot be caught, so ffmpeg gets no chance to complete the file. What is on disk at
    // this moment must be playable as it is.
    QCOMPARE(::kill(pid_t(recorder.ffmpegProcessId()), SIGKILL), 0);

    QTRY_VERIFY_WITH_TIMEOUT(finished.has_value(), 20000);
    QVERIFY2(finished->isSaved(), qPrintable(finished->message));
    // A file cut short counts as saved, with endedEarly set, and its message is also kept as the
    // last error.
    QVERIFY(finished->endedEarly);
    QVERIFY(finished->message.startsWith("The recording ended early"));
    QCOMPARE(recorder.lastErrorMessage(), std::optional(finished->message));
    QVERIFY(!recorder.isRecording());

    // Lost: the time before the source's first bytes, the last half-second
    // fragment and the encoder's look-ahead; everything else decodes.
    const Probe p = probe(finished->url.toLocalFile());
    QCOMPARE(p.videoCodec, QString("h264"));
    const double seconds = p.videoFrames / 25.0;
    // For a duration of 9 s with first bytes at 4 s, at least 9 - 4 - 3 = 2 s must decode, which
    // is 50 frames.
    QVERIFY2(seconds >= finished->durationSeconds - firstBytesAt - 3.0,
             qPrintable(QString("%1 of %2 s").arg(seconds).arg(finished->durationSeconds)));
}

void TestRecorderService::stalledSourceEndsAndKeepsFile()
{
    const auto ffmpeg = installedFFmpeg();
    if (!ffmpeg)
        NIMB_SKIP_MISSING("ffmpeg is not installed (sudo apt install ffmpeg)");
    LiveSource source;
    QVERIFY(source.listen());

    TVRecorderService recorder(ffmpeg);
    std::optional<TVRecordingOutcome> finished;
    recorder.startRecording(source.url("/live.ts"), "Stalled", std::nullopt, 0, TVRecordingFormat::mp4,
                            TVRecordingQuality::low, QUrl::fromLocalFile(m_out->path()), {},
                            [&](const TVRecordingOutcome &outcome) { finished = outcome; });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedBytes() > 4096, 60000);
    // Two more seconds of video arrive before the source stalls, which the frame count at the end
    // depends on.
    QTest::qWait(2000);
    source.stall();
    // No stop is requested after the stall, so the recording has to end by itself within this
    // time.
    QTRY_VERIFY_WITH_TIMEOUT(finished.has_value(), 90000);
    QVERIFY2(finished->isSaved(), qPrintable(finished->message + " / " + finished->rawStderr));
    QVERIFY(finished->endedEarly);
    QVERIFY(finished->message.startsWith("The recording ended early"));
    const Probe p = probe(finished->url.toLocalFile());
    QCOMPARE(p.videoCodec, QString("h264"));
    // Two seconds at 25 frames a second are 50 frames.
    QVERIFY(p.videoFrames >= 2 * 25);
}

void TestRecorderService::fullDiskKeepsWhatWasWritten()
{
    const auto ffmpeg = installedFFmpeg();
    if (!ffmpeg)
        NIMB_SKIP_MISSING("ffmpeg is not installed (sudo apt install ffmpeg)");
    const QString mountPoint = m_out->filePath("small");
    QVERIFY(QDir().mkpath(mountPoint));
    QProcess mount;
    mount.start("mount", {"-t", "tmpfs", "-o", "size=4m", "tmpfs", mountPoint});
    // waitForFinished also returns false when the mount program cannot be started, so a missing
    // tool and a refused mount both lead to the skip.
    if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        NIMB_SKIP_MISSING("mounting a small tmpfs is not allowed here (needs root or CAP_SYS_ADMIN)");
    // Stored only after the mount has succeeded, and before any check that could return early, so
    // cleanup() unmounts exactly what was mounted.
    m_mountPoint = mountPoint;

    // A source of about 3.5 Mbit/s copied as it comes fills 4 MiB in about 10 s.
    LiveSource::Options large;
    large.size = "640x360";
    large.qp = 10;
    LiveSource source(large);
    QVERIFY(source.listen());
    TVRecorderService recorder(ffmpeg);
    std::optional<TVRecordingOutcome> finished;
    recorder.startRecording(source.url("/live.ts"), "Full", std::nullopt, 0, TVRecordingFormat::mp4,
                            TVRecordingQuality::high, QUrl::fromLocalFile(mountPoint), {},
                            [&](const TVRecordingOutcome &outcome) { finished = outcome; });
    // At 3.5 Mbit/s, or 437,500 bytes a second, the 4,194,304 bytes last about 9.6 s. The rest of
    // the 40 s is for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(finished.has_value(), 40000);

    QVERIFY2(finished->isSaved(), qPrintable(finished->message + " / " + finished->rawStderr));
    QVERIFY(finished->endedEarly);
    QVERIFY2(finished->message.contains("Not enough free disk space to save the recording."),
             qPrintable(finished->message));
    const qint64 written = QFileInfo(finished->url.toLocalFile()).size();
    // At least three of the four MiB must be in the file, which shows that the disk really filled
    // up and that the data was kept.
    QVERIFY(written > 3 * 1024 * 1024);
    const Probe p = probe(finished->url.toLocalFile());
    QCOMPARE(p.videoCodec, QString("h264"));
    // At most a tenth may be container data or an unfinished end: of 4,000,000 bytes written,
    // packets must account for 3,600,000.
    QVERIFY2(p.packetBytes >= written * 9 / 10,
             qPrintable(QString("%1 of %2 bytes readable").arg(p.packetBytes).arg(written)));
    QVERIFY(p.videoFrames > 0);
}

void TestRecorderService::finishForTerminationSavesRecording()
{
    const auto ffmpeg = installedFFmpeg();
    if (!ffmpeg)
        NIMB_SKIP_MISSING("ffmpeg is not installed (sudo apt install ffmpeg)");
    LiveSource source;
    QVERIFY(source.listen());
    TVRecorderService recorder(ffmpeg);
    bool autoFinished = false;
    recorder.startRecording(source.url("/live.ts"), "Quit", std::nullopt, 0, TVRecordingFormat::ts,
                            TVRecordingQuality::low, QUrl::fromLocalFile(m_out->path()), {},
                            [&](const TVRecordingOutcome &) { autoFinished = true; });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedBytes() > 4096, 60000);
    QTest::qWait(2000);

    std::optional<TVRecordingOutcome> outcome;
    {
        // finishForTermination blocks until it has finished, so no QTRY timeout can watch over it.
        // The braces keep the guard to this one call.
        NimbTimeGuard guard(std::chrono::seconds(60), QStringLiteral("finishForTermination"));
        outcome = recorder.finishForTermination();
    }
    QVERIFY(outcome.has_value());
    QVERIFY2(outcome->isSaved(), qPrintable(outcome->message));
    QVERIFY(!outcome->endedEarly);
    QVERIFY(!recorder.isRecording());
    // The outcome is the return value; the callback must not report it a second time.
    QVERIFY(!autoFinished);
    const Probe p = probe(outcome->url.toLocalFile());
    QCOMPARE(p.videoCodec, QString("h264"));
    QVERIFY(p.videoFrames >= 2 * 25);
}

// ---------------------------------------------------------------------------
// Stand-in tool

void TestRecorderService::smallPartFilesAreNotKept_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("kept");
    // The two rows sit on either side of the limit: a part file must be larger than 4096 bytes to
    // be kept.
    QTest::newRow("4096 bytes") << 4096 << false;
    QTest::newRow("4097 bytes") << 4097 << true;
}

void TestRecorderService::smallPartFilesAreNotKept()
{
    QFETCH(int, bytes);
    QFETCH(bool, kept);
    // A file already at the final name is replaced by the new recording.
    TVRecorderService recorder(QUrl::fromLocalFile(m_fakeTool));
    startFake(recorder, "write-then-q", bytes);
    // The script must have written all its bytes before the stop, or the boundary sizes would not
    // be what is tested.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recorder.currentPartFileURL()->toLocalFile()).size() == bytes, 3000);
    // The part file carries the final name plus a five-character suffix, so cutting off five
    // characters gives the name the recording will get.
    const QString finalPath = recorder.currentPartFileURL()->toLocalFile().chopped(5);
    {
        QFile old(finalPath);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }

    const TVRecordingOutcome outcome = nimbAwait(recorder.stopRecording()).take();
    if (kept) {
        QVERIFY(outcome.isSaved());
        QCOMPARE(outcome.fileSizeBytes, qint64(bytes));
        QCOMPARE(QFileInfo(finalPath).size(), qint64(bytes));
        // A single entry means the recording took the place of the old file and the part file is
        // gone.
        QCOMPARE(folderEntries().size(), 1);
    } else {
        QVERIFY(outcome.isFailed());
        QCOMPARE(outcome.message, QString("Recording stopped before video frames arrived."));
        QCOMPARE(recorder.lastErrorMessage(), std::optional(outcome.message));
        QCOMPARE(folderEntries(), QStringList{QFileInfo(finalPath).fileName()}); // the old file, untouched
        // Three bytes are the "old" written above: a recording that is not kept must not cost the
        // user an existing file.
        QCOMPARE(QFileInfo(finalPath).size(), qint64(3));
    }
}

void TestRecorderService::toolIgnoringStopIsTerminated()
{
    TVRecorderService recorder(QUrl::fromLocalFile(m_fakeTool));
    // In this mode the script replaces itself with sleep through exec, so a signal to the tool's
    // process id reaches sleep directly and no child stays behind.
    startFake(recorder, "ignore-q", 5000);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedBytes() == 5000, 3000);

    QElapsedTimer clock;
    clock.start();
    auto firstStop = recorder.stopRecording();
    QVERIFY(recorder.isStopping());
    // Until the tool has ended, the service counts as both stopping and recording.
    QVERIFY(recorder.isRecording());
    // A second stop while the first waits is refused and changes nothing.
    const TVRecordingOutcome second = nimbAwait(recorder.stopRecording()).take();
    QVERIFY(second.isFailed());
    QCOMPARE(second.message, QString("The recording is already being stopped."));

    const TVRecordingOutcome outcome = nimbAwait(std::move(firstStop)).take();
    const qint64 took = clock.elapsed();
    // The tool must be given time to end by itself before it is terminated, so a stop that returns
    // sooner than 3.4 s cut that wait short.
    QVERIFY2(took >= 3400, qPrintable(QString::number(took)));
    QVERIFY(outcome.isSaved());
    QVERIFY(!outcome.endedEarly); // the user asked it to stop
    QCOMPARE(outcome.fileSizeBytes, qint64(5000));
    QVERIFY(!recorder.isStopping());
}

// The elapsed time shown and saved as the duration is the time since the start,
// not a count of the ticks the event loop managed to deliver.
void TestRecorderService::busyEventLoopLosesNoSeconds()
{
    TVRecorderService recorder(QUrl::fromLocalFile(m_fakeTool));
    startFake(recorder, "write-then-q", 5000);
    QThread::msleep(3500); // the GUI thread is busy: no tick comes meanwhile
    QTRY_VERIFY_WITH_TIMEOUT(recorder.elapsedSeconds() > 0, 30000); // the first tick after the pause
    // After 3.5 s asleep the first tick must already show 3 or more. Counting ticks would show 1
    // at this point.
    QVERIFY2(recorder.elapsedSeconds() >= 3, qPrintable(QString::number(recorder.elapsedSeconds())));
    const TVRecordingOutcome outcome = nimbAwait(recorder.stopRecording()).take();
    QVERIFY(outcome.isSaved());
    QVERIFY2(outcome.durationSeconds >= 3, qPrintable(QString::number(outcome.durationSeconds)));
}

void TestRecorderService::finishForTerminationCompletesPendingStop()
{
    // Quit arrives while a stop still waits for a tool that ignores "q": the
    // synchronous finish ends the tool, and the waiting stop gets the same outcome.
    TVRecorderService recorder(QUrl::fromLocalFile(m_fakeTool));
    startFake(recorder, "ignore-q", 6000);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedBytes() == 6000, 3000);
    auto pendingStop = recorder.stopRecording();
    QVERIFY(recorder.isStopping());

    std::optional<TVRecordingOutcome> finished;
    {
        NimbTimeGuard guard(std::chrono::seconds(60), QStringLiteral("finishForTermination with a stop pending"));
        finished = recorder.finishForTermination();
    }
    QVERIFY(finished.has_value());
    QVERIFY(finished->isSaved());
    QCOMPARE(finished->fileSizeBytes, qint64(6000));
    QVERIFY(!recorder.isRecording());

    // The service no longer has a recording, yet the earlier future must still be completed, or
    // this wait would not end.
    const TVRecordingOutcome stopped = nimbAwait(std::move(pendingStop)).take();
    // The whole outcomes are compared, so both callers learn the same file, size and duration.
    QCOMPARE(stopped, *finished);
    QVERIFY(!recorder.isStopping());
    QCOMPARE(folderEntries(), QStringList{finished->url.fileName()});
}

void TestRecorderService::earlyFailureRelaunchesOnce()
{
    TVRecorderService recorder(QUrl::fromLocalFile(m_fakeTool));
    startFake(recorder, "fail-unless-copy");
    // The first run complains about initializing the output stream and exits with 1. That leads to
    // a second run that copies the video, which this mode of the script accepts.
    QTRY_COMPARE_WITH_TIMEOUT(fakeRuns().size(), 2, 4000);
    // The relaunch belongs to the same recording, so the service does not go idle between the two
    // runs.
    QVERIFY(recorder.isRecording());
    QVERIFY(!fakeRuns().at(0).contains("-c:v copy"));
    QVERIFY(fakeRuns().at(1).contains("-c:v copy -c:a aac -b:a 192k"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedBytes() == 5000, 3000);

    const TVRecordingOutcome outcome = nimbAwait(recorder.stopRecording()).take();
    QVERIFY(outcome.isSaved());
    // The failed attempt's part file is gone; only the relaunch's file remains.
    QCOMPARE(folderEntries(), QStringList{outcome.url.fileName()});
}

void TestRecorderService::relaunchHappensOnlyOnce_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<int>("runs");
    // The second run fails with the same complaint, so this row would run on and on if a relaunch
    // could follow a relaunch.
    QTest::newRow("early failures: one relaunch, then final") << QByteArray("always-initializing") << 2;
    // The script sleeps 8 s before the same complaint, which puts it past the time in which a
    // relaunch is allowed.
    QTest::newRow("failure after six ticks: no relaunch") << QByteArray("late-initializing") << 1;
    // No branch of the script matches this mode, so it exits with status 3 and prints nothing.
    QTest::newRow("no known complaint: no relaunch") << QByteArray("unknown-mode") << 1;
}

void TestRecorderService::relaunchHappensOnlyOnce()
{
    QFETCH(QByteArray, mode);
    QFETCH(int, runs);
    TVRecorderService recorder(QUrl::fromLocalFile(m_fakeTool));
    std::optional<TVRecordingOutcome> finished;
    int calls = 0;
    startFake(recorder, mode, 0, [&](const TVRecordingOutcome &outcome) {
        finished = outcome;
        ++calls;
    });
    // Long enough for the row that sleeps 8 s before it fails.
    QTRY_VERIFY_WITH_TIMEOUT(finished.has_value(), 14000);
    QTest::qWait(1200); // a second relaunch would show by now
    // One call even where the tool ran twice: the first failure is not reported, only the final
    // one.
    QCOMPARE(calls, 1);
    QCOMPARE(fakeRuns().size(), runs);
    QVERIFY(finished->isFailed());
    QVERIFY(!recorder.isRecording());
    QVERIFY(folderEntries().isEmpty());
    // The script's fall-through exit is 3 and its failing modes exit with 1; the message must name
    // the status of the last run.
    const int status = mode == "unknown-mode" ? 3 : 1;
    QCOMPARE(finished->message, QString("Recording could not be completed (ffmpeg status %1). Try MKV format or "
                                        "another stream mirror.").arg(status));
}

void TestRecorderService::errorOutputKeepsNewest8192Bytes()
{
    TVRecorderService recorder(QUrl::fromLocalFile(m_fakeTool));
    std::optional<TVRecordingOutcome> finished;
    startFake(recorder, "flood-stderr", 0, [&](const TVRecordingOutcome &outcome) { finished = outcome; });
    QTRY_VERIFY_WITH_TIMEOUT(finished.has_value(), 5000);
    QVERIFY(finished->isFailed());
    // The script writes 1808 'a' and then 8192 'b', 10,000 bytes in all. Dropping the oldest 1808
    // leaves exactly the 'b' part, so a limit one byte larger or smaller would fail here.
    QCOMPARE(finished->rawStderr, QString(8192, 'b'));
    QCOMPARE(finished->message,
             QString("Recording could not be completed (ffmpeg status 1). Try MKV format or another stream mirror."));
}

// The test class is declared in this .cpp file, so the code moc generates for its Q_OBJECT has to
// be included after it, as the last line does.
NIMB_TEST_GUILESS_MAIN(TestRecorderService)
#include "tst_recorder_service.moc"
