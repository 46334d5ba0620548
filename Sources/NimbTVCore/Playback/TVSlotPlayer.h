#pragma once
// TVSlotPlayer: one media player bound to one view slot (0 = the tuned channel,
// 1...3 = multiview tiles). The owner loads resolved streams into it, sets its
// five callbacks and observes its properties; the slot never calls its owner.
//
// It plays through TVPlaybackBackend (playbin3) with the video sink handed in at
// construction (the app's Qt Quick sink; tests pass fakevideosink), sends the
// stream's request headers (through TVHeaderRelay for HLS streams that need more
// than a User-Agent), applies the performance profile's buffer and bit-rate
// limits, runs the audio processing bin of TVAudioProcessor, keeps a
// TVPlaybackClock, a 0.2 s tick on slot 0 and a 5.5 s live start-up watchdog,
// and offers live rewind over a loopback playlist, telemetry and frame capture.
//
// Threading: GUI thread only. Every GStreamer event reaches it as a queued call
// on that thread; events of a replaced item are dropped.
// Ownership: the slot owns its backend, clock, DSP state, relay and timers; the
// callbacks are owned copies. A deferred step (watchdog, capture) holds the slot
// through QPointer and the item by serial.
// Error contract: nothing throws. Failures are published in errorMessage /
// lastErrorWasSSL and reported once per item through onStreamIssue; the four
// failure texts are fixed English texts.

#include "NimbLanguage.h"
#include "TVAudioProcessor.h"
#include "TVChannel.h"
#include "TVComfortSettings.h"
#include "TVPlaybackBackend.h"
#include "TVPlaybackClock.h"
#include "TVPlaybackRecords.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class TVHeaderRelay;

// A read-out of the slot's stream for the statistics overlay.
struct TVStreamTelemetrySnapshot
{
    QString resolution = QStringLiteral("\u2014");
    double fps = 0;
    double observedBitrateMbps = 0;
    double indicatedBitrateMbps = 0;
    double bufferAheadSeconds = 0;
    int droppedFrames = 0;
    float playbackRate = 1.0f;
    QString streamKind = QStringLiteral("HLS");
    bool isAudioOnly = false;

    friend bool operator==(const TVStreamTelemetrySnapshot &, const TVStreamTelemetrySnapshot &) = default;
};

class TVSlotPlayer final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(TVPlaybackClock *clock READ clock CONSTANT)
    Q_PROPERTY(QVariant channelID READ channelIDVariant NOTIFY channelIDChanged)
    Q_PROPERTY(QUrl currentStreamURL READ currentStreamURLOrEmpty NOTIFY currentStreamURLChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isBuffering READ isBuffering NOTIFY isBufferingChanged)
    Q_PROPERTY(bool isLiveStream READ isLiveStream NOTIFY isLiveStreamChanged)
    Q_PROPERTY(bool isTimeshiftPlayback READ isTimeshiftPlayback NOTIFY isTimeshiftPlaybackChanged)
    Q_PROPERTY(bool isAudioOnly READ isAudioOnly NOTIFY isAudioOnlyChanged)
    Q_PROPERTY(bool isMuted READ isMuted WRITE setMuted NOTIFY isMutedChanged)
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(float playbackRate READ playbackRate WRITE setPlaybackRate NOTIFY playbackRateChanged)
    Q_PROPERTY(bool isReconnecting READ isReconnecting WRITE setReconnecting NOTIFY isReconnectingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageOrEmpty NOTIFY errorMessageChanged)
    Q_PROPERTY(bool lastErrorWasSSL READ lastErrorWasSSL NOTIFY lastErrorWasSSLChanged)
    Q_PROPERTY(bool isPictureInPictureActive READ isPictureInPictureActive WRITE setPictureInPictureActive
                   NOTIFY isPictureInPictureActiveChanged)
    Q_PROPERTY(bool isExternalPlaybackEnabled READ isExternalPlaybackEnabled NOTIFY isExternalPlaybackEnabledChanged)

public:
    static const QString defaultBrowserUserAgent;
    static constexpr double liveStartupTimeoutSeconds = 5.5;
    static constexpr int tickIntervalMs = 200;

    // Fixed English failure texts.
    static const QString failedToLoadText;
    static const QString stalledText;
    static const QString failedToPlayToEndText;
    static const QString timedOutText;
    // What an issue reported through onStreamIssue means, for the user, in
    // `language`: each fixed text above in English or Turkish; any other reason
    // (the pipeline's own description) follows "Stream failed to load: ".
    static QString issueDescription(const std::optional<QString> &reason, NimbLanguage language);

    // `videoSink`/`audioSink` (floating or owned references, may be nullptr for
    // playbin3's own choice) go to the first pipeline; later pipelines get new
    // sinks of the same kinds and settings (TVPlaybackBackend::sinkFactoryFor).
    explicit TVSlotPlayer(int slotIndex, GstElement *videoSink = nullptr, GstElement *audioSink = nullptr,
                          QObject *parent = nullptr);
    // Each pipeline of the slot takes its sinks from these factories.
    TVSlotPlayer(int slotIndex, TVPlaybackBackend::SinkFactory videoSinks, TVPlaybackBackend::SinkFactory audioSinks,
                 QObject *parent = nullptr);
    ~TVSlotPlayer() override;

    // --- callbacks (set by the owner) ---
    std::function<void(int)> onPlaybackEnded;
    std::function<void(int, double)> onTimeTick;
    std::function<void(int, const std::optional<QString> &)> onStreamIssue;
    std::function<void(const QUrl &, const QMap<QString, QString> &)> onLiveStreamReady;
    std::function<void()> onLiveStreamCleared;

    // --- loading and lifecycle ---
    void load(const ResolvedBroadcastStream &stream, const std::optional<QUuid> &channelID,
              const std::optional<TVProgram> &program, std::optional<double> seekTo,
              const TVAudioDSPConfig &dspConfig, bool muted, float volume);
    void stopAndClear();
    void tearDown();
    void applyPerformanceProfile(TVPerformanceProfile profile);
    void setExternalPlaybackEnabled(bool enabled);
    void updateDSPConfig(const TVAudioDSPConfig &config);

    static QMap<QString, QString> mergedHTTPHeaders(const QUrl &url, const QMap<QString, QString> &custom);
    // A platform error as the secure-connection test sees it.
    struct PlatformError
    {
        int code = 0;
        QString domain;
        QString description;
        std::optional<int> underlyingCode;
    };
    static bool isSSLError(const std::optional<PlatformError> &error, const std::optional<QString> &errorComment,
                           std::optional<int> statusCode);

    // Whether the owner may fall back to plain http after a secure-connection
    // failure: never when the request carries credentials (user info in the
    // address, or any header beyond User-Agent and Referer, such as
    // Authorization or Cookie).
    static bool mayRetryOverPlainHTTP(const QUrl &url, const QMap<QString, QString> &headers);

    // The backend's limits for a profile, slot and liveness: forward buffer from the
    // live / on-demand table, peak bit rate from the slot table (the resolution cap
    // has no GStreamer 1.22 equivalent and is carried by the bit-rate cap).
    static TVPlaybackBackend::Limits performanceLimits(TVPerformanceProfile profile, int slotIndex, bool isLive);

    // How far behind live a rewind window of `windowSeconds` (from its oldest
    // moment to live) lets a seek go: a seek keeps a guard from the oldest
    // moment, which the buffer may delete at any time.
    static double timeshiftReachSeconds(double windowSeconds);

    // --- transport ---
    void play();
    void pause();
    Q_INVOKABLE void togglePlayPause();
    void setVolume(float volume);
    void setMuted(bool muted);
    void setPlaybackRate(float rate);
    Q_INVOKABLE void seek(double seconds);
    void seekBy(double seconds);
    void seekBehindLive(double seconds);
    // The newest moment the rewind player can reach, at 1.0: still behind live
    // by the segments its demuxer holds back, as the clock says (the owner
    // loads the live source again to be live).
    void seekToLiveEdge();
    // `bufferSegmentSeconds`: the length of the buffer playlist's segments.
    // In the buffer the clock's seekable end is live (where the live source
    // plays now) and behindLiveSeconds the picture's true delay behind it.
    void enterTimeshiftPlayback(const QUrl &localPlaylistURL, double seekBehindLiveSeconds,
                                const TVAudioDSPConfig &dspConfig, double bufferSegmentSeconds);

    // --- telemetry and capture ---
    TVStreamTelemetrySnapshot readTelemetrySnapshot() const;
    // Writes the shown frame as "<stem>-yyyyMMdd-HHmmss.png" into "NimbTV Captures"
    // of the Pictures folder; nothing when there is no frame or the write fails.
    QCoro::Task<std::optional<QUrl>> captureFramePNGAsync(QString channelLabel);
    // The label as a safe file-name stem: letters, marks, digits, "-", "_" and
    // space kept, every other scalar "_", trimmed, at most 40 scalars, "NimbTV"
    // when nothing remains.
    static QString captureFileStem(const QString &label);
    // "Local File", "IPTV HLS", "Live HLS", "Radio M4A" or "Adaptive HLS".
    static QString streamKindLabel(const std::optional<TVProgram> &program, bool isLive, bool isAudioOnly);
    static QString capturesDirectory();

    // --- state ---
    int id() const { return m_id; }
    TVPlaybackClock *clock() const { return m_clock; }
    std::shared_ptr<TVAudioDSPState> audioDSP() const { return m_audioDSP; }
    TVPlaybackBackend *backend() const { return m_backend; }
    bool hasItem() const { return m_backend->hasItem(); }
    std::optional<QUuid> channelID() const { return m_channelID; }
    void setChannelID(const std::optional<QUuid> &id);
    std::optional<TVProgram> program() const { return m_program; }
    std::optional<QUrl> currentStreamURL() const { return m_currentStreamURL; }
    QMap<QString, QString> currentHTTPHeaders() const { return m_currentHTTPHeaders; }
    // The address the pipeline actually opens (the relay's for relayed streams).
    QUrl playedURL() const { return m_playedURL; }
    // Live HLS streams go through the relay even without extra headers, so a
    // live-rewind buffer or a recording of the same channel (whose ffmpeg reads
    // through a relay too) shares each segment's download with the player.
    // Takes effect from the next load.
    void setRelaysLiveHLS(bool relays) { m_relaysLiveHLS = relays; }
    bool isPlaying() const { return m_isPlaying; }
    bool isBuffering() const { return m_isBuffering; }
    bool isLiveStream() const { return m_isLiveStream; }
    bool isTimeshiftPlayback() const { return m_isTimeshiftPlayback; }
    bool isAudioOnly() const { return m_isAudioOnly; }
    bool isMuted() const { return m_isMuted; }
    float volume() const { return m_volume; }
    float playbackRate() const { return m_playbackRate; }
    bool isReconnecting() const { return m_isReconnecting; }
    void setReconnecting(bool value);
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString> &message);
    // The owner settles a slot it is still resolving (loading) or gave up on.
    void setIsBuffering(bool v);
    bool lastErrorWasSSL() const { return m_lastErrorWasSSL; }
    bool isPictureInPictureActive() const { return m_isPictureInPictureActive; }
    void setPictureInPictureActive(bool active);
    bool isExternalPlaybackEnabled() const { return m_isExternalPlaybackEnabled; }
    TVPerformanceProfile performanceProfile() const { return m_performanceProfile; }
    bool hasStartupWatchdog() const { return m_watchdog.isActive(); }

signals:
    void channelIDChanged();
    void programChanged();
    void currentStreamURLChanged();
    void currentHTTPHeadersChanged();
    void isPlayingChanged();
    void isBufferingChanged();
    void isLiveStreamChanged();
    void isTimeshiftPlaybackChanged();
    void isAudioOnlyChanged();
    void isMutedChanged();
    void volumeChanged();
    void playbackRateChanged();
    void isReconnectingChanged();
    void errorMessageChanged();
    void lastErrorWasSSLChanged();
    void isPictureInPictureActiveChanged();
    void isExternalPlaybackEnabledChanged();

private:
    QVariant channelIDVariant() const { return m_channelID ? QVariant(*m_channelID) : QVariant(); }
    QUrl currentStreamURLOrEmpty() const { return m_currentStreamURL.value_or(QUrl()); }
    QString errorMessageOrEmpty() const { return m_errorMessage.value_or(QString()); }

    void clearItemObservers();
    void startLiveStartupWatchdog();
    void onWatchdogFired();
    void onTick();
    void onItemReady(quint64 item);
    void onItemFailed(quint64 item, const TVPlaybackBackend::ItemError &error);
    void onItemEnded(quint64 item);
    void onItemStalled(quint64 item);
    void onItemFailedToPlayToEnd(quint64 item, const TVPlaybackBackend::ItemError &error);
    void onTimeControlChanged(TVPlaybackBackend::TimeControl status);
    void reportIssue(const QString &reason);
    void playImmediately(double rate);
    void refreshSeekableBounds();
    void updateSeekableRangeAndApplyPendingTimeshift();
    // Live in the rewind buffer's timeline, where the live source plays now:
    // the buffer's newest moment less the distance the live player kept
    // from the source's newest moment. The distance to it is the picture's
    // true delay behind live.
    double timeshiftLiveFront() const;
    // The buffer's newest moment: the player's HLS demuxer reaches no
    // further than three segments short of the buffer playlist's end
    // (m_timeshiftReachableEnd, its seekable end); the end lies those
    // segments further on and, between two new segments, moves on with the
    // clock.
    double timeshiftNewestMoment() const;
    void noteTimeshiftReachableEnd(double reachable);
    // While the live source plays: its demuxer's seekable end moves on one
    // segment at a time, two segments short of the source's newest moment.
    void noteLiveSourceEdge();
    // How far behind the source's newest moment the live player plays now;
    // 0 before a segment's length is known.
    double liveSourceLag() const;
    GstElement *makeAudioFilter() const;
    // Hands the relay to the backend, which keeps it until the pipeline that
    // reads it is stopped.
    void retireRelay();

    void setIsPlaying(bool v);
    void setIsLiveStream(bool v);
    void setIsTimeshiftPlayback(bool v);
    void setIsAudioOnly(bool v);
    void setLastErrorWasSSL(bool v);
    void publishPlaybackRate(float rate);

    int m_id = 0;
    TVPlaybackBackend *m_backend = nullptr;
    TVPlaybackClock *m_clock = nullptr;
    std::shared_ptr<TVAudioDSPState> m_audioDSP;
    TVHeaderRelay *m_relay = nullptr;
    bool m_relaysLiveHLS = false;
    QTimer m_watchdog;
    QTimer m_tick;

    std::optional<QUuid> m_channelID;
    std::optional<TVProgram> m_program;
    std::optional<QUrl> m_currentStreamURL;
    QMap<QString, QString> m_currentHTTPHeaders;
    QUrl m_playedURL;
    bool m_isPlaying = false;
    bool m_isBuffering = false;
    bool m_isLiveStream = false;
    bool m_isTimeshiftPlayback = false;
    bool m_isAudioOnly = false;
    bool m_isMuted = false;
    float m_volume = 0.85f;
    float m_playbackRate = 1.0f;
    bool m_isReconnecting = false;
    std::optional<QString> m_errorMessage;
    bool m_lastErrorWasSSL = false;
    bool m_isPictureInPictureActive = false;
    bool m_isExternalPlaybackEnabled = false;
    TVPerformanceProfile m_performanceProfile = TVPerformanceProfile::balanced;

    quint64 m_item = 0;           // backend serial of the observed item (0 = none observed)
    bool m_itemIsTimeshift = false;
    QElapsedTimer m_monotonic; // started at construction; the times below are its milliseconds
    // The rewind buffer's timeline (see timeshiftLiveFront): its segment
    // length, the furthest a seek can go, its newest moment as last moved on
    // (and when), and the live player's distance behind the source's newest
    // moment as the slot left it.
    double m_timeshiftSegmentSeconds = 0;
    double m_timeshiftReachableEnd = 0;
    double m_timeshiftNewest = 0;
    qint64 m_timeshiftNewestAtMs = 0;
    double m_timeshiftLiveLag = 0;
    // The live source's demuxer: its seekable end (and when it last moved)
    // and the length of one segment (its shortest step).
    double m_liveSourceEdge = 0;
    qint64 m_liveSourceEdgeAtMs = 0;
    double m_liveSourceSegmentSeconds = 0;
    std::optional<double> m_pendingSeekOffset;
    std::optional<double> m_pendingSeekBehindLive;
    bool m_hasReportedIssueForCurrentItem = false;
    bool m_hasNotifiedLiveReadyForCurrentItem = false;
};
