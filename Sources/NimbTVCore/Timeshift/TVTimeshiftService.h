#pragma once
// TVTimeshiftService: the live rewind buffer, its files and replay clips.
//
// While a live http(s) stream plays in the primary slot, the service runs ffmpeg
// as a child that copies the stream (no re-encoding) into an HLS playlist
// "live.m3u8" of 4-second "seg_NNNNNN.ts" segments inside a per-session folder
// under the cache root ($XDG_CACHE_HOME/Quenvaris/NimbTV/Timeshift by default).
// The root and every session folder are private to the user (mode 0700, see
// NimbPrivateFolder): what is buffered is what the user watches. ffmpeg (the
// buffer's and an on-demand clip's) reads a network stream from a loopback
// relay of ours (TVFFmpegTool::childInput), so its command line, which every
// local user can read, holds neither the stream's address nor its headers.
// A TimeshiftLoopbackServer serves that folder on 127.0.0.1 behind a session
// token; its playlist address is published as localPlaylistURL and handed to
// TVSlotPlayer::enterTimeshiftPlayback by the owner. Every second the buffer is
// measured in the background; every 15th pass stray segments are pruned and the
// disk cap is enforced. Replay clips are cut from the newest segments
// (exportLastClip) or from an on-demand source (exportVODTailClip).
//
// Threading: every member function is called on the GUI thread and every
// published property changes there. File work (measuring, pruning, deleting a
// stopped session) and clip exports run on the global thread pool; their results
// come back to the GUI thread. The static functions hold no state: the pure ones
// (argument builders, parsers) are safe anywhere, the file ones may run on any
// thread and tolerate files that ffmpeg adds or removes meanwhile.
//
// Ownership: the service owns the loopback server, the ffmpeg child and its
// timers. The session folder belongs to the session: it is deleted when the
// session stops. Destroying the service kills a still running ffmpeg (a child is
// never left behind) but deletes no files; the owner calls tearDownSync() (or
// stopForTermination()) at quit or power-off.
//
// Error contract: nothing throws to the caller. startBuffering never fails to
// its caller: failures are published in lastErrorMessage. The buffer stops with
// a message (state "ended": isBuffering false, the folder, the server and
// localPlaylistURL stay so what was buffered can still be played) when ffmpeg
// ends by itself, when the folder has not grown for the read time-out (a
// stalled source), or when the disk is about to fill. Clip exports answer with a
// TVRecordingOutcome. The file operations never fail: file errors give smaller
// results or fewer deletions.

#include "TVComfortSettings.h"
#include "TVRecordingOutcome.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

class QProcess;
class TimeshiftLoopbackServer;

// One entry of a buffer playlist: its address line (a bare segment file name in
// our buffers) and the duration of its "#EXTINF:" line (finite, > 0).
struct TVTimeshiftSegment
{
    QString filename;
    double durationSeconds = 0;

    friend bool operator==(const TVTimeshiftSegment &, const TVTimeshiftSegment &) = default;
};

// What one measurement pass of a session folder found.
struct TVTimeshiftBufferMetrics
{
    // Sum of the durations of the playlist's segments whose files exist.
    double bufferedSeconds = 0;
    // Bytes of the ".ts" files directly in the session folder.
    qint64 diskBytes = 0;

    friend bool operator==(const TVTimeshiftBufferMetrics &, const TVTimeshiftBufferMetrics &) = default;
};

// The newest segments chosen for a clip, oldest first, and their summed length.
struct TVTimeshiftSegmentSelection
{
    QList<TVTimeshiftSegment> segments;
    double totalSeconds = 0;

    friend bool operator==(const TVTimeshiftSegmentSelection &, const TVTimeshiftSegmentSelection &) = default;
};

class TVTimeshiftService final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAvailable READ isAvailable CONSTANT)
    Q_PROPERTY(bool isBuffering READ isBuffering NOTIFY isBufferingChanged)
    Q_PROPERTY(double bufferedSeconds READ bufferedSeconds NOTIFY bufferedSecondsChanged)
    Q_PROPERTY(int maxBufferMinutes READ maxBufferMinutes NOTIFY maxBufferMinutesChanged)
    Q_PROPERTY(qint64 bufferDiskBytes READ bufferDiskBytes NOTIFY bufferDiskBytesChanged)
    Q_PROPERTY(QString activeChannelName READ activeChannelName NOTIFY activeChannelNameChanged)
    // Empty when absent.
    Q_PROPERTY(QUrl activeStreamURL READ activeStreamURLOrEmpty NOTIFY activeStreamURLChanged)
    Q_PROPERTY(QUrl localPlaylistURL READ localPlaylistURLOrEmpty NOTIFY localPlaylistURLChanged)
    Q_PROPERTY(bool isExportingClip READ isExportingClip NOTIFY isExportingClipChanged)
    Q_PROPERTY(QString lastErrorMessage READ lastErrorMessageOrEmpty NOTIFY lastErrorMessageChanged)
    // Derived values; they change with the properties they derive from.
    Q_PROPERTY(bool canRewind READ canRewind NOTIFY canRewindChanged)
    Q_PROPERTY(double maxBufferSeconds READ maxBufferSeconds NOTIFY maxBufferMinutesChanged)
    Q_PROPERTY(double fillProgress READ fillProgress NOTIFY fillProgressChanged)
    Q_PROPERTY(QString formattedBufferedDuration READ formattedBufferedDuration NOTIFY bufferedSecondsChanged)
    Q_PROPERTY(QString formattedMaxDuration READ formattedMaxDuration NOTIFY maxBufferMinutesChanged)
    Q_PROPERTY(QString formattedDiskUsage READ formattedDiskUsage NOTIFY bufferDiskBytesChanged)

public:
    // --- constants ---
    static constexpr int segmentDurationSeconds = 4;
    static constexpr int minBufferMinutes = 1;
    // Upper bound of a session's length (the property maxBufferMinutes is the
    // running session's length).
    static constexpr int maxBufferMinutesLimit = 30;
    static constexpr int defaultMaxBufferMinutes = 5;
    static constexpr qint64 defaultMaxCacheBytes = 600LL * 1024 * 1024;
    // How far behind live the rewind player can go in a buffer whose playlist
    // lists `bufferedSeconds`: live is the playlist's newest moment, and a seek
    // keeps clear of its oldest (TVSlotPlayer::timeshiftReachSeconds).
    static double rewindReachSeconds(double bufferedSeconds);
    static constexpr int minCacheMB = 100;
    // ffmpeg's read/write time-out on network inputs, in microseconds.
    static constexpr qint64 readWriteTimeoutMicroseconds = 15000000;
    // Between SIGTERM and SIGKILL when a buffer's ffmpeg is stopped.
    static constexpr int stopGraceMilliseconds = 3000;
    // Measurement period; every pruneEveryTicks-th pass prunes and caps.
    static constexpr int monitorIntervalMilliseconds = 1000;
    static constexpr int pruneEveryTicks = 15;
    static constexpr double orphanGraceSeconds = 20;
    // The disk cap never deletes the newest segment files.
    static constexpr int capKeepsNewestSegments = 4;
    static const QString playlistFileName;       // "live.m3u8"
    static const QString segmentFilePattern;     // "seg_%06d.ts"

    // `ffmpegPath`: the located ffmpeg executable; empty = feature off.
    // `cacheRootDirectory`: the folder holding session folders; empty = the
    // default root. Starts a background clean-up of sessions left by an earlier run.
    explicit TVTimeshiftService(const QString &ffmpegPath, const QString &cacheRootDirectory = {},
                                QObject *parent = nullptr);
    ~TVTimeshiftService() override;

    // --- buffer lifecycle ---
    // Stops any running session, then, when ffmpeg is present and the address is
    // http or https, starts a new one in the background. `bufferMinutes` is
    // clamped to 1...30, `maxCacheMB` raised to at least 100.
    void startBuffering(const QUrl &streamURL, const QString &channelName, int bufferMinutes, int maxCacheMB,
                        const QMap<QString, QString> &httpHeaders);
    // Stops the session: ffmpeg gets SIGTERM (SIGKILL after stopGraceMilliseconds),
    // the server stops, the session folder is deleted in the background, the
    // published state is reset (maxBufferMinutes, lastErrorMessage and
    // isExportingClip stay). Harmless without a session.
    void stopAndClean();
    // The same, synchronously (SIGTERM, wait at most stopGraceMilliseconds,
    // SIGKILL), then empties the cache root. Returns within a few seconds.
    void tearDownSync();
    // For the application's quit / SIGTERM / power-off path: tearDownSync().
    void stopForTermination() { tearDownSync(); }
    // stopAndClean(), then empties the cache root in the background (sparing any
    // session started afterwards).
    void clearAllCacheNow();

    // --- replay clips ---
    // The last `requestedSeconds` (at least 4) of the running buffer as a clip in
    // `outputDirectory`; the name is `channelName` when given, else
    // activeChannelName, else "NimbTV". One export at a time.
    QCoro::Task<TVRecordingOutcome> exportLastClip(int requestedSeconds, TVRecordingFormat format,
                                                   TVRecordingQuality quality, QString outputDirectory,
                                                   std::optional<QString> channelName = std::nullopt);
    // The stretch of an on-demand source that ends at `currentTimeSeconds`.
    QCoro::Task<TVRecordingOutcome> exportVODTailClip(QUrl streamURL, double currentTimeSeconds,
                                                      int requestedSeconds, TVRecordingFormat format,
                                                      TVRecordingQuality quality, QString outputDirectory,
                                                      QString channelName, QMap<QString, QString> httpHeaders);

    // Blocking; any thread except the GUI thread. The whole work of the two exports.
    static TVRecordingOutcome performRollingClipExport(const QString &ffmpeg, const QString &sessionDir,
                                                       const QString &playlistFile, double targetSeconds,
                                                       TVRecordingFormat format, TVRecordingQuality quality,
                                                       const QString &outputDirectory, const QString &channelName);
    static TVRecordingOutcome performVODTailExport(const QString &ffmpeg, const QUrl &streamURL, double startSeconds,
                                                   double durationSeconds, TVRecordingFormat format,
                                                   TVRecordingQuality quality, const QString &outputDirectory,
                                                   const QString &channelName);

    static TVTimeshiftSegmentSelection selectTrailingSegments(const QList<TVTimeshiftSegment> &segments,
                                                              double targetSeconds);
    // "45s", "2m", "1m30s"; at least "1s".
    static QString formatClipDurationBadge(int seconds);
    // "<stem>-Replay-<badge>-yyyyMMdd-HHmmss.<ext>"; `channelName` is sanitized here.
    static QString clipFileName(const QString &channelName, int durationSeconds, const QDateTime &localTime,
                                TVRecordingFormat format);
    static QStringList buildConcatClipArguments(const QString &concatFilePath, const QString &outputPath,
                                                TVRecordingFormat format, TVRecordingQuality quality,
                                                bool audioCompatFallback);
    // The on-demand clip's list: the recorder's list with "-ss" start before "-i"
    // and "-t" duration after the address.
    static QStringList buildVODTailArguments(const QUrl &streamURL, const QString &outputPath, double startSeconds,
                                             double durationSeconds, TVRecordingFormat format,
                                             TVRecordingQuality quality, bool audioCompatFallback);
    // One concat-list line: file '<path>' with every "'" written as '\''.
    static QString concatListLine(const QString &absolutePath);
    // Whether a failed first run is retried with the audio-compatibility fallback.
    static bool shouldRetryWithFallback(int exitStatus, std::optional<qint64> workingFileSize,
                                        const QString &stderrText, TVRecordingFormat format,
                                        TVRecordingQuality quality);

    // What a live clip is cut from: its first video stream as ffmpeg describes
    // it, and the rate of the chosen segments' bytes.
    struct ClipSource
    {
        QString videoCodec; // "h264"; empty when ffmpeg named no video stream
        int width = 0;
        int height = 0;
        double kilobitsPerSecond = 0; // bytes on disk over the segments' duration
        friend bool operator==(const ClipSource &, const ClipSource &) = default;
    };
    // The first video stream's codec and size in ffmpeg's description of its
    // input (what "ffmpeg -i <file>" prints on standard error); the rate is 0.
    static ClipSource parseInputDescription(const QString &ffmpegErrorOutput);
    // The quality a live clip is written at. Encoding only shrinks: a source
    // that already fits `quality` (H.264, no wider than its width, no more bits
    // than its maximum video and audio rates) is copied as it is, which is the
    // high quality's copy; any other source is encoded at `quality`.
    static TVRecordingQuality clipQuality(const ClipSource &source, TVRecordingQuality quality);

    struct FFmpegRun
    {
        int exitStatus = 0;
        QString errorOutput;
        friend bool operator==(const FFmpegRun &, const FFmpegRun &) = default;
    };
    // Blocking: runs ffmpeg to its end (stdin/stdout on the null device, stderr
    // collected). A start failure gives exit status -1 and its description.
    // ffmpeg runs at a lower scheduling priority than NimbTV (nice +10): an
    // export that encodes takes the processor time the player leaves, so the
    // picture never waits for it.
    static FFmpegRun runFFmpegSync(const QString &ffmpeg, const QStringList &arguments);

    // --- buffer files ---
    static QString defaultCacheRootDirectory();
    static int clampedBufferMinutes(int minutes);
    static int segmentListSize(int bufferMinutes, int segmentSeconds);
    // ffmpeg's argument list for a buffer. Network inputs get the read/write
    // time-out, the reconnect options and a protocol allow-list, never header
    // fields (the relay sends those); the address is always the value of "-i".
    static QStringList buildHLSBufferArguments(const QUrl &streamURL, const QString &playlistPath,
                                               const QString &segmentPattern, int bufferMinutes,
                                               int segmentSeconds = TVTimeshiftService::segmentDurationSeconds);
    static QList<TVTimeshiftSegment> parseHLSPlaylistSegments(const QString &text);
    // Measures a session folder; with `pruneOrphans` also deletes unlisted segment
    // files at least 20 s old and the oldest segments over `maxCacheBytes`
    // (never the 4 newest). bufferedSeconds counts only listed segments whose
    // files exist after the pass.
    static TVTimeshiftBufferMetrics readBufferMetrics(const QString &sessionDir, const QString &playlistFile,
                                                      bool pruneOrphans, qint64 maxCacheBytes);
    // Deletes "seg_*.ts" files of `folder` not in `activePlaylistFilenames` whose
    // age is at least `graceAgeSeconds`; returns how many were deleted.
    static int pruneUnusedSegments(const QString &folder, const QSet<QString> &activePlaylistFilenames,
                                   double graceAgeSeconds, const QDateTime &now);
    // Deletes every entry of `folder` (hidden ones too) except the names in
    // `spared`; errors are ignored.
    static void removeStaleSessions(const QString &folder, const QSet<QString> &spared = {});
    // After a disk-full stop: when the playlist on disk lists no segment (ffmpeg
    // rewrote it on the full disk), deletes the segment files `lastGoodPlaylist`
    // does not list and writes that text back. True when it was written.
    static bool restorePlaylistAfterFullDisk(const QString &sessionDir, const QString &playlistFile,
                                             const QString &lastGoodPlaylist);
    // The loopback server's file-name rule: "live.m3u8" or "seg_" + 1-10 digits + ".ts".
    static bool isValidTimeshiftFilename(const QString &name);

    // --- state ---
    bool isAvailable() const { return !m_ffmpegPath.isEmpty(); }
    QString ffmpegPath() const { return m_ffmpegPath; }
    QString cacheRootDirectory() const { return m_cacheRootDirectory; }
    bool isBuffering() const { return m_isBuffering; }
    double bufferedSeconds() const { return m_bufferedSeconds; }
    int maxBufferMinutes() const { return m_maxBufferMinutes; }
    qint64 bufferDiskBytes() const { return m_bufferDiskBytes; }
    QString activeChannelName() const { return m_activeChannelName; }
    std::optional<QUrl> activeStreamURL() const { return m_activeStreamURL; }
    std::optional<QUrl> localPlaylistURL() const { return m_localPlaylistURL; }
    bool isExportingClip() const { return m_isExportingClip; }
    std::optional<QString> lastErrorMessage() const { return m_lastErrorMessage; }
    // The current session folder (absent when idle).
    std::optional<QString> sessionDirectory() const { return m_sessionDirectory; }
    qint64 maxCacheBytes() const { return m_maxCacheBytes; }

    bool canRewind() const;
    double maxBufferSeconds() const { return m_maxBufferMinutes * 60.0; }
    double fillProgress() const;
    QString formattedBufferedDuration() const;
    QString formattedMaxDuration() const;
    QString formattedDiskUsage() const;

signals:
    void isBufferingChanged();
    void bufferedSecondsChanged();
    void maxBufferMinutesChanged();
    void bufferDiskBytesChanged();
    void activeChannelNameChanged();
    void activeStreamURLChanged();
    void localPlaylistURLChanged();
    void isExportingClipChanged();
    void lastErrorMessageChanged();
    void canRewindChanged();
    void fillProgressChanged();

private:
    struct Private;

    QUrl activeStreamURLOrEmpty() const { return m_activeStreamURL.value_or(QUrl()); }
    QUrl localPlaylistURLOrEmpty() const { return m_localPlaylistURL.value_or(QUrl()); }
    QString lastErrorMessageOrEmpty() const { return m_lastErrorMessage.value_or(QString()); }

    void startMonitorLoop(const QString &sessionDir, const QString &playlistPathOnDisk);
    void onMonitorTick();
    void onBufferProcessEnded(QProcess *process);
    void failSession(const QString &message);
    void retireProcess(bool killNow);
    void stopSession(bool synchronous);
    void resetPublishedState();

    void setIsBuffering(bool v);
    void setBufferedSeconds(double v);
    void setMaxBufferMinutes(int v);
    void setBufferDiskBytes(qint64 v);
    void setActiveChannelName(const QString &v);
    void setActiveStreamURL(const std::optional<QUrl> &v);
    void setLocalPlaylistURL(const std::optional<QUrl> &v);
    void setIsExportingClip(bool v);
    void setLastErrorMessage(const std::optional<QString> &v);
    void emitDerivedChanges(bool oldCanRewind, double oldFill);

    QString m_ffmpegPath;
    QString m_cacheRootDirectory;
    bool m_isBuffering = false;
    double m_bufferedSeconds = 0;
    int m_maxBufferMinutes = defaultMaxBufferMinutes;
    qint64 m_bufferDiskBytes = 0;
    QString m_activeChannelName;
    std::optional<QUrl> m_activeStreamURL;
    std::optional<QUrl> m_localPlaylistURL;
    bool m_isExportingClip = false;
    std::optional<QString> m_lastErrorMessage;
    std::optional<QString> m_sessionDirectory;
    qint64 m_maxCacheBytes = defaultMaxCacheBytes;

    std::unique_ptr<Private> d;
};
