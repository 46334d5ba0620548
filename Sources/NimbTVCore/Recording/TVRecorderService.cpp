/*
 * Runs ffmpeg as a child process to record one stream and turns its end into an outcome.
 * startRecording checks the request, publishes the session's values and launches ffmpeg, which
 * writes a part file while a one-second tick follows its size. The end is reached by one of three
 * routes: the tick finds the process gone, stopRecording polls it from a coroutine, or
 * finishForTermination waits for it in place. They meet in finalizeRecording, which resets the
 * session and then decides what becomes of the part file. Both stops halt the tick before they
 * wait, so the same end is not handled twice.
 */
#include "TVRecorderService.h"

#include "NimbByteFormatter.h"
#include "NimbCharacterClass.h"
#include "NimbText.h"
#include "TVFFmpegTool.h"
#include "TVGraphemes.h"
#include "TVHeaderRelay.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <csignal>
#include <mutex>

using namespace std::chrono_literals;

// The threshold is warning, so the info line about a relaunch appears only when logging rules
// enable it.
Q_LOGGING_CATEGORY(lcRecorder, "nimbtv.recording", QtWarningMsg)

namespace {

// A part file of this size or less holds no video and is not kept.
constexpr qint64 kMinimumKeptBytes = 4096;
// A failure within this many ticks may be relaunched with the compatibility line.
constexpr int kRelaunchWindowSeconds = 6;
// After the terminate request: how long before SIGKILL, and how long to wait after it.
constexpr auto kTerminateWait = 3000ms;
constexpr auto kKillWait = 2000ms;
constexpr auto kStopPollInterval = 100ms;

// Also the answer when the service was destroyed while a stop was waiting, and the fallback when
// an interrupted stop finds no stored outcome.
QString noActiveRecordingMessage()
{
    return nimbText(QStringLiteral("No active recording to stop."), QStringLiteral("Durdurulacak aktif bir kayıt yok."));
}

} // namespace

// Gathers ffmpeg's newest error bytes. Appended from the process's read handler,
// read when the recording ends; the lock guards every access.
class TVRecorderService::BoundedStderrCollector
{
public:
    void append(const QByteArray &bytes)
    {
        if (bytes.isEmpty())
            return;
        // The limit is enforced after the append, so the oldest bytes go first: a buffer 10 bytes
        // short of the limit that receives 30 loses its first 20. The end is what matters, since
        // the reason for a failure is usually logged last.
        std::lock_guard lock(m_lock);
        m_buffer.append(bytes);
        if (m_buffer.size() > TVFFmpegTool::recordingStderrLimit)
            m_buffer.remove(0, m_buffer.size() - TVFFmpegTool::recordingStderrLimit);
    }

    QString snapshotString() const
    {
        // Decoding happens under the lock, and the caller gets a string of its own that later
        // appends do not change.
        std::lock_guard lock(m_lock);
        return TVFFmpegTool::decodeErrorText(m_buffer);
    }

private:
    // Mutable so that the const snapshot can take the lock.
    mutable std::mutex m_lock;
    QByteArray m_buffer;
};

TVRecorderService::TVRecorderService(std::optional<QUrl> ffmpegURL, QObject *parent)
    : QObject(parent), m_ffmpegURL(std::move(ffmpegURL)), m_inputRelay(new TVHeaderRelay(this))
{
}

// The process has this object as its parent, so it is deleted by the QObject base after this body
// and its state can still be read here.
TVRecorderService::~TVRecorderService()
{
    // QProcess kills a child it still owns; say so, since the file may be cut.
    if (m_process && m_process->state() != QProcess::NotRunning)
        qCWarning(lcRecorder) << "recorder destroyed while recording; ffmpeg is killed";
}

qint64 TVRecorderService::ffmpegProcessId() const
{
    return m_process ? m_process->processId() : 0;
}

QString TVRecorderService::formattedElapsed() const { return formatDuration(m_elapsedSeconds); }

std::optional<QString> TVRecorderService::formattedRemaining() const
{
    // Zero planned seconds means the recording runs until it is stopped, so there is nothing to
    // count down.
    if (m_plannedDurationSeconds < 1)
        return std::nullopt;
    // Elapsed time can pass the plan, because the tick does not end the recording: the planned
    // length goes into ffmpeg's command line. With 3600 planned and 3602 elapsed this gives
    // "00:00" instead of a negative time.
    return formatDuration(std::max(0, m_plannedDurationSeconds - m_elapsedSeconds));
}

QString TVRecorderService::formattedRecordedSize() const
{
    if (m_recordedBytes < 1)
        return QStringLiteral("0 KB");
    return NimbByteFormatter::format(m_recordedBytes);
}

// ---------------------------------------------------------------------------
// Starting

void TVRecorderService::startRecording(const QUrl &streamURL, const QString &channelName,
                                       const std::optional<QString> &channelKey, int durationMinutes,
                                       TVRecordingFormat format, TVRecordingQuality quality,
                                       const std::optional<QUrl> &outputDirectory,
                                       const QMap<QString, QString> &httpHeaders, AutoFinishedCallback onAutoFinished)
{
    // The refusals come before any published value changes. The check for a running recording must
    // also precede childInput below, because the running ffmpeg reads through that same relay.
    if (!m_ffmpegURL)
        throw TVRecorderError::ffmpegUnavailable();
    if (m_isRecording)
        throw TVRecorderError::alreadyRecording();

    const QString scheme = streamURL.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("file"))
        throw TVRecorderError::unsupportedScheme();

    const QUrl targetDir = outputDirectory.value_or(defaultRecordingsDirectory());
    const QString targetPath = targetDir.toLocalFile();
    // A URL that is not a local file has an empty local path and is refused here too; the error
    // then carries the whole URL, since there is no path to show. mkpath succeeds when the folder
    // already exists.
    if (targetPath.isEmpty() || !QDir().mkpath(targetPath))
        throw TVRecordingSystemError(TVRecordingSystemError::Kind::folderCreation,
                                     targetPath.isEmpty() ? targetDir.toString() : targetPath);

    const TVFFmpegTool::ChildInput input = TVFFmpegTool::childInput(*m_inputRelay, streamURL, httpHeaders);
    if (!input.error.isEmpty())
        throw TVRecordingSystemError(TVRecordingSystemError::Kind::launch, m_ffmpegURL->toLocalFile(), input.error);

    ActiveSessionContext context;
    context.streamURL = streamURL;
    context.inputURL = input.url;
    context.channelName = channelName;
    context.channelKey = channelKey;
    // A negative length is taken as 0, which means until stopped. The planned seconds below are
    // derived from this clamped value: 90 minutes become 5400.
    context.durationMinutes = std::max(0, durationMinutes);
    context.format = format;
    context.quality = quality;
    context.targetDir = targetDir;
    context.onAutoFinished = std::move(onAutoFinished);
    context.usedCompatFallback = false;

    // The session's values are published before the launch and isRecording only at its end, so a
    // slot that reacts to isRecordingChanged already reads the new channel, length and format.
    setLastErrorMessage(std::nullopt);
    setElapsedSeconds(0);
    m_recordingClock.start();
    setRecordedBytes(0);
    setPlannedDurationSeconds(context.durationMinutes * 60);
    setRecordingChannelName(channelName);
    setRecordingChannelKey(channelKey);
    setActiveFormat(format);
    setActiveQuality(quality);
    setActiveOutputDirectory(targetDir);

    launchFFmpeg(context);
}

void TVRecorderService::launchFFmpeg(const ActiveSessionContext &context)
{
    if (!m_ffmpegURL)
        throw TVRecorderError::ffmpegUnavailable();

    // Each launch takes its own stamp, so a relaunch usually writes under a new name. If it falls
    // in the same second the name repeats, which does no harm because the failed attempt's part
    // file is deleted first.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString baseName =
        sanitizedFilename(context.channelName) + QLatin1Char('-') + stamp + QLatin1Char('.') + fileExtension(context.format);
    const QString folder = context.targetDir.toLocalFile();
    const QString finalPath = QDir(folder).filePath(baseName);
    const QString partPath = finalPath + QStringLiteral(".part");

    // The relay sends the stream's headers upstream; ffmpeg gets none.
    const QStringList arguments = buildFFmpegArguments(context.inputURL, partPath, context.format, context.quality,
                                                       context.durationMinutes, context.usedCompatFallback);

    // The unique_ptr holds the process until it has started, so a throw below destroys it. After
    // release() it belongs to this object as its parent, and cleanupProcessHandlesOnly deletes it
    // earlier.
    auto process = std::make_unique<QProcess>(this);
    auto collector = std::make_shared<BoundedStderrCollector>();
    // SIGTERM makes an orphaned ffmpeg finish its file instead of dying mid-write.
    TVFFmpegTool::prepareChildProcess(*process, SIGTERM);
    process->setProgram(m_ffmpegURL->toLocalFile());
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    QProcess *raw = process.get();
    // The handler shares ownership of the collector, so the collector outlives a reset of
    // m_stderrCollector. Using this object as the context lets cleanupProcessHandlesOnly cut the
    // connection with one disconnect.
    connect(raw, &QProcess::readyReadStandardError, this,
            [raw, collector] { collector->append(raw->readAllStandardError()); });

    // Write access is needed for the stop request, which travels through ffmpeg's standard input.
    process->start(QIODevice::ReadWrite);
    if (!process->waitForStarted()) {
        const QString reason = process->errorString();
        // On a first launch nobody else would stop the relay that startRecording set up. On a
        // relaunch m_isRecording is still true, and the catch blocks in handleToolEnded stop it
        // through resetRecordingState.
        if (!m_isRecording)
            m_inputRelay->stop();
        throw TVRecordingSystemError(TVRecordingSystemError::Kind::launch, m_ffmpegURL->toLocalFile(), reason);
    }

    // Members change only once the process runs, so a failed launch leaves no half-filled session
    // behind.
    m_process = process.release();
    m_stderrCollector = collector;
    m_partURL = QUrl::fromLocalFile(partPath);
    m_finalURL = QUrl::fromLocalFile(finalPath);
    m_sessionContext = context;
    // On a relaunch the flag is already true and the setter stays silent, so observers see one
    // continuous recording.
    setIsRecording(true);

    // Linux has no process activity to hold; the flag only mirrors the state.
    if (!m_recordingActivityHeld)
        m_recordingActivityHeld = true;

    // A relaunch arrives here from the old timer's own tick, with that timer still active; it must
    // be retired or two timers would tick.
    stopTickTimer();
    m_tickTimer = new QTimer(this);
    m_tickTimer->setInterval(1000);
    connect(m_tickTimer, &QTimer::timeout, this, &TVRecorderService::tick);
    m_tickTimer->start();
}

// ---------------------------------------------------------------------------
// The tick and the tool's own end

void TVRecorderService::tick()
{
    // The size is read before the process state, so the last bytes of an ffmpeg that has just
    // ended are still published. QFileInfo caches what it reads, hence a new one on each tick.
    if (m_partURL) {
        const QFileInfo info(m_partURL->toLocalFile());
        if (info.exists())
            setRecordedBytes(std::max<qint64>(0, info.size()));
    }
    // Returning here leaves m_elapsedSeconds at the previous tick's value. The relaunch window and
    // the reported length both use that value.
    if (m_process && m_process->state() == QProcess::NotRunning) {
        handleToolEnded();
        return;
    }
    // Adding half a second rounds to the nearest second: a tick at 2960 ms gives 3460 / 1000 = 3,
    // where plain division would show 2 again.
    setElapsedSeconds(int((m_recordingClock.elapsed() + 500) / 1000)); // a coarse tick may come early
}

void TVRecorderService::handleToolEnded()
{
    // Exit status, error text and size are taken first, because both branches below drop the
    // process and the part path they come from.
    const int exitCode = m_process ? TVFFmpegTool::exitStatus(*m_process) : 0;
    const QString stderrText = collectAndCloseStderr();
    const qint64 written = currentPartFileSize();

    // The elapsed value is that of the tick before the one that noticed the end. An ffmpeg found
    // dead by the seventh tick is therefore still judged with 6 and may be relaunched.
    if (m_sessionContext && m_elapsedSeconds <= kRelaunchWindowSeconds
        && shouldRetryWithAudioCompat(m_sessionContext->format, m_sessionContext->quality, exitCode, stderrText,
                                      written, m_sessionContext->usedCompatFallback)) {
        // A copy, because resetRecordingState clears m_sessionContext while the callback in it is
        // still needed. The flag set next travels with the copy into the new session and keeps a
        // second failure from causing another relaunch.
        ActiveSessionContext retry = *m_sessionContext;
        retry.usedCompatFallback = true;
        qCInfo(lcRecorder) << "relaunching with the compatibility command line after exit" << exitCode;
        // Deletes the failed attempt's part file but leaves the relay running, since the retry
        // reads from the same inputURL. The recording clock is not restarted either, so elapsed
        // time counts on from the first launch.
        cleanupProcessHandlesOnly(true);
        // This runs from a timer slot with no caller to catch an exception, so a failed relaunch
        // becomes a failed outcome. The error text passed along is that of the first attempt.
        try {
            launchFFmpeg(retry);
        } catch (const TVRecordingSystemError &error) {
            setLastErrorMessage(error.description());
            resetRecordingState();
            if (retry.onAutoFinished)
                retry.onAutoFinished(TVRecordingOutcome::failed(error.description(), stderrText));
        } catch (const TVRecorderError &error) {
            setLastErrorMessage(error.description());
            resetRecordingState();
            if (retry.onAutoFinished)
                retry.onAutoFinished(TVRecordingOutcome::failed(error.description(), stderrText));
        }
        return;
    }

    // Copied before finalizeRecording, which clears the session context. The callback runs last,
    // when isRecording is already false, so it may start the next recording.
    AutoFinishedCallback callback = m_sessionContext ? m_sessionContext->onAutoFinished : AutoFinishedCallback{};
    const TVRecordingOutcome outcome = finalizeRecording(false, exitCode, stderrText);
    if (callback)
        callback(outcome);
}

// ---------------------------------------------------------------------------
// Stopping

void TVRecorderService::sendStopRequest()
{
    // Used by both stops. The state check skips the write for a process that has ended.
    if (!m_process)
        return;
    // QProcess writes without raising SIGPIPE, so a tool that has already
    // exited only makes the write fail, which is ignored.
    if (m_process->state() == QProcess::Running)
        m_process->write(TVFFmpegTool::stopRequest);
    // QProcess closes the channel only after the pending bytes are written, so the request still
    // reaches ffmpeg, followed by end of input.
    m_process->closeWriteChannel();
}

QCoro::Task<TVRecordingOutcome> TVRecorderService::stopRecording()
{
    if (!m_isRecording)
        co_return TVRecordingOutcome::failed(noActiveRecordingMessage(), QString());
    if (m_isStopping) {
        // Refused rather than joined: the first stop owns the outcome.
        co_return TVRecordingOutcome::failed(
            nimbText(QStringLiteral("The recording is already being stopped."),
                     QStringLiteral("Kayıt zaten durduruluyor.")),
            QString());
    }

    // Set before the first suspension, so a second call made while this one waits is refused
    // above.
    m_isStopping = true;
    // Without this a tick during the wait could find ffmpeg gone, finalize the recording itself
    // and call onAutoFinished for a recording the user stopped. It also freezes the elapsed time,
    // so the wait is not counted as recorded length.
    stopTickTimer();

    // The service can be destroyed while the coroutine is suspended; this pointer then turns null.
    QPointer<TVRecorderService> self(this);
    // A tool that had already ended by itself was not stopped by the user.
    const bool toolWasRunning = m_process && m_process->state() != QProcess::NotRunning;
    sendStopRequest();

    QProcess *process = m_process;
    const quint64 generation = ++m_stopGeneration;
    // The order of the tests matters: self comes first, so no member is read once the object is
    // gone. The generation changes when finishForTermination takes over, and after that the
    // process pointer must not be used.
    const auto stillOurs = [&] { return self && m_stopGeneration == generation && m_process == process; };

    if (process) {
        QElapsedTimer clock;
        clock.start();
        // Sleeping in short steps keeps the event loop running, which lets QProcess notice the
        // exit and lets finishForTermination step in. Ownership is tested before the process is
        // touched, after every sleep.
        while (stillOurs() && process->state() != QProcess::NotRunning
               && clock.elapsed() < TVFFmpegTool::stopGracePeriod.count()) {
            auto pause = QCoro::sleepFor(kStopPollInterval);
            co_await pause;
        }
        if (stillOurs() && process->state() != QProcess::NotRunning) {
            qCWarning(lcRecorder) << "ffmpeg ignored the stop request; terminating";
            process->terminate();
            clock.restart();
            while (stillOurs() && process->state() != QProcess::NotRunning && clock.elapsed() < kTerminateWait.count()) {
                auto pause = QCoro::sleepFor(kStopPollInterval);
                co_await pause;
            }
            if (stillOurs() && process->state() != QProcess::NotRunning) {
                qCWarning(lcRecorder) << "ffmpeg ignored the terminate request; killing";
                process->kill();
                // The only blocking wait in this method, limited to two seconds; SIGKILL cannot be
                // ignored, so it is normally very short.
                process->waitForFinished(int(kKillWait.count()));
            }
        }
    }

    // Tested apart from stillOurs, because the stored outcome read below is a member and needs a
    // living object.
    if (!self)
        co_return TVRecordingOutcome::failed(noActiveRecordingMessage(), QString());
    if (!stillOurs()) {
        // finishForTermination completed this stop meanwhile.
        co_return m_outcomeOfInterruptedStop.value_or(TVRecordingOutcome::failed(noActiveRecordingMessage(), QString()));
    }

    // Read before finalizeRecording, which releases the process.
    const int exitCode = process ? TVFFmpegTool::exitStatus(*process) : 0;
    const QString stderrText = collectAndCloseStderr();
    m_isStopping = false;
    co_return finalizeRecording(toolWasRunning, exitCode, stderrText);
}

std::optional<TVRecordingOutcome> TVRecorderService::finishForTermination()
{
    if (!m_isRecording)
        return std::nullopt;

    // Remembered now, because the flag is cleared before the outcome is built and it decides
    // whether that outcome must be stored.
    const bool stopWasPending = m_isStopping;
    ++m_stopGeneration; // a waiting stopRecording takes the outcome made here
    stopTickTimer();

    bool toolWasRunning = false;
    int exitCode = 0;
    if (m_process) {
        // With a stop pending, ffmpeg may already have ended in answer to that stop. It still
        // counts as stopped by the user, so its last messages do not turn the result into an early
        // end.
        toolWasRunning = stopWasPending || m_process->state() != QProcess::NotRunning;
        sendStopRequest();
        // waitForFinished blocks without needing the event loop. It also returns false for a
        // process that has already finished, so the state is checked as well before the next,
        // harsher step.
        if (!m_process->waitForFinished(int(TVFFmpegTool::stopGracePeriod.count()))
            && m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(int(kTerminateWait.count()))
                && m_process->state() != QProcess::NotRunning) {
                m_process->kill();
                m_process->waitForFinished(int(kKillWait.count()));
            }
        }
        exitCode = TVFFmpegTool::exitStatus(*m_process);
    }
    const QString stderrText = collectAndCloseStderr();
    m_isStopping = false;
    const TVRecordingOutcome outcome = finalizeRecording(toolWasRunning, exitCode, stderrText);
    // Kept only for a stopRecording that is still suspended and will return it when it resumes.
    // Otherwise the value is cleared, so an older outcome cannot be picked up later.
    m_outcomeOfInterruptedStop = stopWasPending ? std::optional(outcome) : std::nullopt;
    return outcome;
}

// ---------------------------------------------------------------------------
// Finalizing and resetting

TVRecordingOutcome TVRecorderService::finalizeRecording(bool userStopped, int exitCode, const QString &capturedStderr)
{
    // Copied because the reset below clears both paths. It runs first so that every return path
    // leaves the service ready for another recording.
    const std::optional<QUrl> partURL = m_partURL;
    const std::optional<QUrl> finalURL = m_finalURL;
    const int elapsed = m_elapsedSeconds;

    resetRecordingState();

    const NimbLanguage language = NimbLanguage::current();
    if (partURL && finalURL && QFileInfo::exists(partURL->toLocalFile())) {
        const QString partPath = partURL->toLocalFile();
        const QString finalPath = finalURL->toLocalFile();
        const qint64 size = QFileInfo(partPath).size();
        // The limit itself does not count as kept: 4096 bytes are deleted, 4097 are saved.
        if (size > kMinimumKeptBytes) {
            // QFile::rename does not overwrite, so an existing file of that name has to go first.
            QFile::remove(finalPath);
            QFile part(partPath);
            // On failure the part file is not deleted here, so the recorded data can still be
            // found in the target folder.
            if (!part.rename(finalPath)) {
                const QString message =
                    TVRecordingSystemError(TVRecordingSystemError::Kind::fileSystem, partPath, part.errorString())
                        .description(language);
                setLastErrorMessage(message);
                return TVRecordingOutcome::failed(message, capturedStderr);
            }
            setLastSavedFileURL(*finalURL);
            // ffmpeg logs errors only, so a tool that ended by itself with a
            // failure status or with an error logged (a lost input ends with
            // status 0) failed after writing a usable file: keep the file, but
            // do not report a plain success.
            if (!userStopped && (exitCode != 0 || !capturedStderr.isEmpty())) {
                QString warning = nimbText(QStringLiteral("The recording ended early; what was recorded until then was saved."),
                                           QStringLiteral("Kayıt erken sona erdi; o ana kadar kaydedilen bölüm saklandı."),
                                           language);
                // The reason, unless it would only be the generic "status 0" text.
                const QString reason = humanReadableError(capturedStderr, exitCode, language);
                if (exitCode != 0 || reason != humanReadableError(QString(), exitCode, language))
                    warning += QLatin1Char(' ') + reason;
                setLastErrorMessage(warning);
                return TVRecordingOutcome::savedEndedEarly(*finalURL, elapsed, size, warning, capturedStderr);
            }
            setLastErrorMessage(std::nullopt);
            return TVRecordingOutcome::saved(*finalURL, elapsed, size);
        }

        // Too small to keep. The mild message is used only when the user stopped and ffmpeg ended
        // with status 0; in other cases the text comes from the exit status and the captured
        // errors.
        QFile::remove(partPath);
        const QString message = (userStopped && exitCode == 0)
            ? nimbText(QStringLiteral("Recording stopped before video frames arrived."),
                       QStringLiteral("Video kareleri gelmeden kayıt durduruldu."), language)
            : humanReadableError(capturedStderr, exitCode, language);
        setLastErrorMessage(message);
        return TVRecordingOutcome::failed(message, capturedStderr);
    }

    // Reached when there is no part file, for example when ffmpeg failed before it opened its
    // output.
    const QString message = humanReadableError(capturedStderr, exitCode, language);
    setLastErrorMessage(message);
    return TVRecordingOutcome::failed(message, capturedStderr);
}

void TVRecorderService::stopTickTimer()
{
    // Often called from the timer's own tick: stop it now, delete it later.
    if (!m_tickTimer)
        return;
    m_tickTimer->stop();
    m_tickTimer->deleteLater();
    // Clearing the pointer makes a repeated call do nothing. That is relied on: both stops halt
    // the timer, and resetRecordingState does so again.
    m_tickTimer = nullptr;
}

// Ends the session but leaves some published values alone: elapsed time, format, quality, output
// folder, last saved file and last error stay readable until a later recording or outcome changes
// them.
void TVRecorderService::resetRecordingState()
{
    stopTickTimer();
    m_recordingActivityHeld = false;
    // False, because the part file's fate is decided by finalizeRecording, which took the path
    // beforehand.
    cleanupProcessHandlesOnly(false);
    m_inputRelay->stop();
    // Destroys the stored callback as well, so a caller that still needs it must have copied it.
    m_sessionContext.reset();
    m_isStopping = false;

    // Announced after the process, relay and session are released. Directly connected slots run
    // inside this call, while the channel name and planned length still hold their old values.
    setIsRecording(false);
    setPlannedDurationSeconds(0);
    setRecordedBytes(0);
    setRecordingChannelName(QString());
    setRecordingChannelKey(std::nullopt);
}

// Releases what belongs to one ffmpeg run and nothing of the session around it, which is why a
// relaunch can use it alone. deletePart is true only for that relaunch.
void TVRecorderService::cleanupProcessHandlesOnly(bool deletePart)
{
    if (m_process)
        m_process->closeWriteChannel();
    collectAndCloseStderr();
    if (deletePart && m_partURL)
        QFile::remove(m_partURL->toLocalFile());
    if (m_process) {
        // Disconnected before the deferred deletion, so a late signal from the old process cannot
        // reach this object after a new one has taken its place.
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
    m_stderrCollector.reset();
    m_partURL.reset();
    m_finalURL.reset();
}

QString TVRecorderService::collectAndCloseStderr()
{
    // Fetches the bytes the read handler has not yet delivered; without this the final error lines
    // could be missing. A second call, as made by the cleanup after finalizing, adds nothing and
    // is harmless.
    if (m_process && m_stderrCollector) {
        m_stderrCollector->append(m_process->readAllStandardError());
        m_process->closeReadChannel(QProcess::StandardError);
    }
    return m_stderrCollector ? m_stderrCollector->snapshotString() : QString();
}

qint64 TVRecorderService::currentPartFileSize() const
{
    // A missing path or file counts as 0 bytes written, which is what the relaunch decision
    // receives for an ffmpeg that produced no output.
    if (!m_partURL)
        return 0;
    const QFileInfo info(m_partURL->toLocalFile());
    return info.exists() ? std::max<qint64>(0, info.size()) : 0;
}

// ---------------------------------------------------------------------------
// Static helpers

QString TVRecorderService::formatDuration(int seconds)
{
    // Negative input becomes 0 and reads "00:00". Hours appear from 3600 on and are neither padded
    // nor wrapped: 3599 gives "59:59", 3661 gives "1:01:01".
    const int s = std::max(seconds, 0);
    if (seconds < 3600)
        return QString::asprintf("%02d:%02d", (s % 3600) / 60, s % 60);
    return QString::asprintf("%d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60);
}

QString TVRecorderService::sanitizedFilename(const QString &name)
{
    QString result;
    result.reserve(name.size());
    // Goes by code points, not UTF-16 units, so a letter outside the basic plane is tested whole
    // and one rejected symbol gives one underscore. Slashes and dots are replaced too, which keeps
    // the name inside the target folder: "a/b.c" becomes "a_b_c".
    for (const char32_t scalar : name.toUcs4()) {
        const bool allowed =
            scalar == U'-' || scalar == U'_' || scalar == U' ' || NimbCharacterClass::isAlphanumeric(scalar);
        if (allowed)
            result.append(QString::fromUcs4(&scalar, 1));
        else
            result.append(QLatin1Char('_'));
    }
    // Only outer whitespace is trimmed, so the fallback name is for empty or blank input; "///"
    // stays as "___".
    result = result.trimmed();
    if (result.isEmpty())
        return QStringLiteral("NimbTV");
    return TVGraphemes::prefix(result, 40);
}

// ---------------------------------------------------------------------------
// Published setters: compare, store, announce.

void TVRecorderService::setIsRecording(bool value)
{
    // Storing an equal value emits nothing, which spares observers a signal on ticks that change
    // nothing. The value is stored before the signal, so a slot that calls the getter reads the
    // new one.
    if (m_isRecording == value)
        return;
    m_isRecording = value;
    emit isRecordingChanged(value);
}

void TVRecorderService::setElapsedSeconds(int value)
{
    if (m_elapsedSeconds == value)
        return;
    m_elapsedSeconds = value;
    emit elapsedSecondsChanged();
    // The remaining time is computed from elapsed and planned seconds, so both setters must
    // announce it or a bound text would go stale.
    emit formattedRemainingChanged();
}

void TVRecorderService::setPlannedDurationSeconds(int value)
{
    if (m_plannedDurationSeconds == value)
        return;
    m_plannedDurationSeconds = value;
    emit plannedDurationSecondsChanged();
    emit formattedRemainingChanged();
}

void TVRecorderService::setRecordedBytes(qint64 value)
{
    if (m_recordedBytes == value)
        return;
    m_recordedBytes = value;
    // Also the notify signal of formattedRecordedSize, which is derived from this value.
    emit recordedBytesChanged();
}

void TVRecorderService::setRecordingChannelName(const QString &value)
{
    if (m_recordingChannelName == value)
        return;
    m_recordingChannelName = value;
    emit recordingChannelNameChanged();
}

void TVRecorderService::setRecordingChannelKey(const std::optional<QString> &value)
{
    // Compared as optionals: no key and an empty key are different values here, although the text
    // property shows both as empty.
    if (m_recordingChannelKey == value)
        return;
    m_recordingChannelKey = value;
    emit recordingChannelKeyChanged();
}

void TVRecorderService::setActiveFormat(TVRecordingFormat value)
{
    if (m_activeFormat == value)
        return;
    m_activeFormat = value;
    emit activeFormatChanged();
}

void TVRecorderService::setActiveQuality(TVRecordingQuality value)
{
    if (m_activeQuality == value)
        return;
    m_activeQuality = value;
    emit activeQualityChanged();
}

void TVRecorderService::setActiveOutputDirectory(const std::optional<QUrl> &value)
{
    if (m_activeOutputDirectory == value)
        return;
    m_activeOutputDirectory = value;
    emit activeOutputDirectoryChanged();
}

void TVRecorderService::setLastSavedFileURL(const std::optional<QUrl> &value)
{
    if (m_lastSavedFileURL == value)
        return;
    m_lastSavedFileURL = value;
    emit lastSavedFileURLChanged();
}

void TVRecorderService::setLastErrorMessage(const std::optional<QString> &value)
{
    // startRecording clears the message first, so the same error in two successive recordings is
    // announced both times.
    if (m_lastErrorMessage == value)
        return;
    m_lastErrorMessage = value;
    emit lastErrorMessageChanged();
}
