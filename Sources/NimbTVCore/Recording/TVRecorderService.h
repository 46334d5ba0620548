#pragma once
// Records one stream at a time into a file by running ffmpeg as a child process.
//
// Threading: a GUI-thread object. Every instance member is called on the GUI
// thread, the published properties change only there and onAutoFinished is
// called there. The static functions may be called from any thread.
//
// Ownership: the application creates one instance with the located ffmpeg (or
// none) and keeps it for the life of the process. The service owns its ffmpeg
// child; a child whose NimbTV dies is sent SIGTERM by the kernel, which lets it
// finish its file. Destroying the service while recording kills the child;
// callers finish a recording first (stopRecording, or finishForTermination at
// quit).
//
// How a recording runs: ffmpeg reads a network stream from a loopback relay of
// ours, so neither the stream's address nor its headers are on its command
// line (see TVFFmpegTool::childInput); ffmpeg writes "<stem>-<yyyyMMdd-HHmmss>.<ext>.part" in the
// target folder; a one-second tick refreshes the size and notices when ffmpeg has
// ended by itself; a stop writes "q\n" to ffmpeg's standard input, closes it and
// sends SIGTERM after 3.5 s. The finished part file is renamed into place when it
// holds more than 4096 bytes, and is deleted otherwise. A recording that fails
// within its first six seconds with a known encoder or muxer complaint is
// relaunched once with a stream-copy command line.
//
// Errors: startRecording throws TVRecorderError (refusals) or
// TVRecordingSystemError (folder not creatable, ffmpeg not launchable). The end of
// a recording is never thrown: it is a TVRecordingOutcome. A recording whose
// ffmpeg ended with an error after writing a usable file is kept and reported as
// saved with endedEarly set and a warning message.

#include "NimbLanguage.h"
#include "TVComfortSettings.h"
#include "TVRecorderError.h"
#include "TVRecordingCommandLine.h"
#include "TVRecordingOutcome.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QProcess;
class QTimer;
class TVHeaderRelay;
struct TVRecordedFile;

class TVRecorderService final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAvailable READ isAvailable CONSTANT)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(int elapsedSeconds READ elapsedSeconds NOTIFY elapsedSecondsChanged)
    Q_PROPERTY(int plannedDurationSeconds READ plannedDurationSeconds NOTIFY plannedDurationSecondsChanged)
    Q_PROPERTY(qint64 recordedBytes READ recordedBytes NOTIFY recordedBytesChanged)
    Q_PROPERTY(QString recordingChannelName READ recordingChannelName NOTIFY recordingChannelNameChanged)
    // Empty when no channel key is set.
    Q_PROPERTY(QString recordingChannelKey READ recordingChannelKeyText NOTIFY recordingChannelKeyChanged)
    // The raw values "mp4"/"mkv"/"ts" and "low"/"normal"/"high".
    Q_PROPERTY(QString activeFormat READ activeFormatRawValue NOTIFY activeFormatChanged)
    Q_PROPERTY(QString activeQuality READ activeQualityRawValue NOTIFY activeQualityChanged)
    // Empty URLs stand for none.
    Q_PROPERTY(QUrl activeOutputDirectory READ activeOutputDirectoryURL NOTIFY activeOutputDirectoryChanged)
    Q_PROPERTY(QUrl lastSavedFileURL READ lastSavedFileURLValue NOTIFY lastSavedFileURLChanged)
    // Empty when there is none.
    Q_PROPERTY(QString lastErrorMessage READ lastErrorMessageText NOTIFY lastErrorMessageChanged)
    Q_PROPERTY(QString formattedElapsed READ formattedElapsed NOTIFY elapsedSecondsChanged)
    Q_PROPERTY(QString formattedRemaining READ formattedRemainingText NOTIFY formattedRemainingChanged)
    Q_PROPERTY(QString formattedRecordedSize READ formattedRecordedSize NOTIFY recordedBytesChanged)

public:
    using AutoFinishedCallback = std::function<void(const TVRecordingOutcome &)>;

    // Everything needed to launch, relaunch and report the running recording.
    struct ActiveSessionContext
    {
        QUrl streamURL;
        // What ffmpeg reads: the stream itself for a file, our loopback relay's
        // address for a network stream (see TVFFmpegTool::childInput).
        QUrl inputURL;
        QString channelName;
        std::optional<QString> channelKey;
        int durationMinutes = 0; // never below 0; 0 = until stopped
        TVRecordingFormat format = TVRecordingFormat::mp4;
        TVRecordingQuality quality = TVRecordingQuality::normal;
        QUrl targetDir;
        AutoFinishedCallback onAutoFinished;
        bool usedCompatFallback = false;
    };

    // `ffmpegURL`: the located tool, none when ffmpeg is missing.
    explicit TVRecorderService(std::optional<QUrl> ffmpegURL, QObject *parent = nullptr);
    ~TVRecorderService() override;

    std::optional<QUrl> ffmpegURL() const { return m_ffmpegURL; }
    bool isAvailable() const { return m_ffmpegURL.has_value(); }

    // Published state.
    bool isRecording() const { return m_isRecording; }
    int elapsedSeconds() const { return m_elapsedSeconds; }
    int plannedDurationSeconds() const { return m_plannedDurationSeconds; }
    qint64 recordedBytes() const { return m_recordedBytes; }
    QString recordingChannelName() const { return m_recordingChannelName; }
    std::optional<QString> recordingChannelKey() const { return m_recordingChannelKey; }
    TVRecordingFormat activeFormat() const { return m_activeFormat; }
    TVRecordingQuality activeQuality() const { return m_activeQuality; }
    std::optional<QUrl> activeOutputDirectory() const { return m_activeOutputDirectory; }
    std::optional<QUrl> lastSavedFileURL() const { return m_lastSavedFileURL; }
    std::optional<QString> lastErrorMessage() const { return m_lastErrorMessage; }

    // formatDuration(elapsedSeconds).
    QString formattedElapsed() const;
    // None while nothing is planned; else the planned minus the elapsed time, not below 0.
    std::optional<QString> formattedRemaining() const;
    // "0 KB" before the first byte; else the kit's byte-count text.
    QString formattedRecordedSize() const;

    // Whether the recording activity is held. Linux has no counterpart of the
    // process activity that keeps a recording application from being throttled, so
    // only the state is kept.
    bool holdsRecordingActivity() const { return m_recordingActivityHeld; }
    // The part file ffmpeg writes while recording; none otherwise.
    std::optional<QUrl> currentPartFileURL() const { return m_partURL; }
    // The process id of the running ffmpeg, 0 when none (for diagnostics and tests).
    qint64 ffmpegProcessId() const;

    // Starts a recording and returns as soon as ffmpeg runs. `outputDirectory` none
    // means defaultRecordingsDirectory(); it is created with its parents.
    // Throws TVRecorderError (ffmpegUnavailable, alreadyRecording,
    // unsupportedScheme) or TVRecordingSystemError (folderCreation, launch).
    void startRecording(const QUrl &streamURL, const QString &channelName, const std::optional<QString> &channelKey,
                        int durationMinutes, TVRecordingFormat format, TVRecordingQuality quality,
                        const std::optional<QUrl> &outputDirectory, const QMap<QString, QString> &httpHeaders,
                        AutoFinishedCallback onAutoFinished = {});

    // Stops the running recording and finalizes its file. With nothing recording,
    // or while another stop is still waiting for ffmpeg, answers failed and
    // changes nothing. onAutoFinished is not called for a stopped recording.
    QCoro::Task<TVRecordingOutcome> stopRecording();
    // Whether a stop is waiting for ffmpeg to end.
    bool isStopping() const { return m_isStopping; }

    // For quit, SIGTERM and session end: finishes a running recording before it
    // returns, blocking the GUI thread for at most about 8.5 s (stop request,
    // 3.5 s, SIGTERM, 3 s, SIGKILL, 2 s); ffmpeg usually ends within a second of
    // the stop request. Also completes a stop that stopRecording began. The
    // outcome is none when nothing was recording. onAutoFinished is not called.
    std::optional<TVRecordingOutcome> finishForTermination();

    // Static helpers ---------------------------------------------------------

    // "00:59", "59:59", "1:00:00", "10:00:00"; negative seconds read as 0.
    static QString formatDuration(int seconds);

    // A safe file-name stem: letters, marks, digits (any script), "-", "_" and the
    // space stay, every other Unicode scalar becomes "_"; trimmed; at most 40
    // characters; "NimbTV" when nothing remains.
    static QString sanitizedFilename(const QString &name);

    // The command line and the reading of ffmpeg's failures (see TVRecordingCommandLine).
    static QStringList buildFFmpegArguments(const QUrl &streamURL, const QString &outputPath,
                                            TVRecordingFormat format, TVRecordingQuality quality,
                                            int durationMinutes, bool audioCompatFallback)
    {
        return TVRecordingCommandLine::buildFFmpegArguments(streamURL, outputPath, format, quality,
                                                            durationMinutes, audioCompatFallback);
    }
    static QStringList codecAndOutputArguments(TVRecordingFormat format, TVRecordingQuality quality,
                                               bool audioCompatFallback, const QString &outputPath)
    {
        return TVRecordingCommandLine::codecAndOutputArguments(format, quality, audioCompatFallback, outputPath);
    }
    static bool shouldRetryWithAudioCompat(TVRecordingFormat format, TVRecordingQuality quality, qint32 exitCode,
                                           const QString &stderrText, qint64 writtenBytes, bool alreadyRetried)
    {
        return TVRecordingCommandLine::shouldRetryWithAudioCompat(format, quality, exitCode, stderrText,
                                                                  writtenBytes, alreadyRetried);
    }
    static QString humanReadableError(const QString &stderrText, qint32 exitCode, NimbLanguage language)
    {
        return TVRecordingCommandLine::humanReadableError(stderrText, exitCode, language);
    }

    // The recordings folder. Defined with the folder listing, naming, trash and
    // restore code in TVRecorderService+Folder.cpp.
    //   defaultRecordingsDirectory: the user's videos folder + "NimbTV Recordings"
    //     (not created here).
    //   resolveOutputDirectory: the trimmed custom path as a folder, else the default.
    //   scanRecordings: the folder's media files, newest first; never fails.
    //   moveRecordingToTrash: the desktop Trash; returns the new location; throws
    //     TVRecordingSystemError (fileSystem).
    //   restoreRecordingFromTrash: back to `destination` (its folder recreated when
    //     missing); throws TVRecordingSystemError (fileSystem).
    static QUrl defaultRecordingsDirectory();
    static QUrl resolveOutputDirectory(const std::optional<QString> &customPath);
    static QList<TVRecordedFile> scanRecordings(const QUrl &folder);
    static std::optional<QUrl> moveRecordingToTrash(const QUrl &file);
    static void restoreRecordingFromTrash(const QUrl &trashURL, const QUrl &destination);

signals:
    void isRecordingChanged(bool isRecording);
    void elapsedSecondsChanged();
    void plannedDurationSecondsChanged();
    void recordedBytesChanged();
    void recordingChannelNameChanged();
    void recordingChannelKeyChanged();
    void activeFormatChanged();
    void activeQualityChanged();
    void activeOutputDirectoryChanged();
    void lastSavedFileURLChanged();
    void lastErrorMessageChanged();
    void formattedRemainingChanged();

private:
    class BoundedStderrCollector;

    QString recordingChannelKeyText() const { return m_recordingChannelKey.value_or(QString()); }
    QString activeFormatRawValue() const { return rawValue(m_activeFormat); }
    QString activeQualityRawValue() const { return rawValue(m_activeQuality); }
    QUrl activeOutputDirectoryURL() const { return m_activeOutputDirectory.value_or(QUrl()); }
    QUrl lastSavedFileURLValue() const { return m_lastSavedFileURL.value_or(QUrl()); }
    QString lastErrorMessageText() const { return m_lastErrorMessage.value_or(QString()); }
    QString formattedRemainingText() const { return formattedRemaining().value_or(QString()); }

    void launchFFmpeg(const ActiveSessionContext &context);
    void tick();
    void handleToolEnded();
    TVRecordingOutcome finalizeRecording(bool userStopped, int exitCode, const QString &capturedStderr);
    void resetRecordingState();
    void cleanupProcessHandlesOnly(bool deletePart);
    QString collectAndCloseStderr();
    qint64 currentPartFileSize() const;
    void sendStopRequest();
    void stopTickTimer();

    void setIsRecording(bool value);
    void setElapsedSeconds(int value);
    void setPlannedDurationSeconds(int value);
    void setRecordedBytes(qint64 value);
    void setRecordingChannelName(const QString &value);
    void setRecordingChannelKey(const std::optional<QString> &value);
    void setActiveFormat(TVRecordingFormat value);
    void setActiveQuality(TVRecordingQuality value);
    void setActiveOutputDirectory(const std::optional<QUrl> &value);
    void setLastSavedFileURL(const std::optional<QUrl> &value);
    void setLastErrorMessage(const std::optional<QString> &value);

    const std::optional<QUrl> m_ffmpegURL;

    bool m_isRecording = false;
    int m_elapsedSeconds = 0;
    // Started with the recording: the tick reads the elapsed time from it, so a
    // tick that comes late or not at all (a busy event loop) loses no seconds.
    QElapsedTimer m_recordingClock;
    int m_plannedDurationSeconds = 0;
    qint64 m_recordedBytes = 0;
    QString m_recordingChannelName;
    std::optional<QString> m_recordingChannelKey;
    TVRecordingFormat m_activeFormat = TVRecordingFormat::mp4;
    TVRecordingQuality m_activeQuality = TVRecordingQuality::normal;
    std::optional<QUrl> m_activeOutputDirectory;
    std::optional<QUrl> m_lastSavedFileURL;
    std::optional<QString> m_lastErrorMessage;

    QProcess *m_process = nullptr;
    // Feeds a network stream to ffmpeg for the whole recording (relaunch included).
    TVHeaderRelay *m_inputRelay = nullptr;
    std::shared_ptr<BoundedStderrCollector> m_stderrCollector;
    std::optional<QUrl> m_partURL;
    std::optional<QUrl> m_finalURL;
    std::optional<ActiveSessionContext> m_sessionContext;
    QTimer *m_tickTimer = nullptr;
    bool m_recordingActivityHeld = false;
    bool m_isStopping = false;
    // Bumped by each stop; a waiting stopRecording that finds it changed knows
    // that finishForTermination completed the stop and left its outcome here.
    quint64 m_stopGeneration = 0;
    std::optional<TVRecordingOutcome> m_outcomeOfInterruptedStop;
};
