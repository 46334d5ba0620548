#pragma once
// TVPlaybackBackend: the narrow GStreamer side of one slot player. It owns one
// playbin3 pipeline and turns its bus into a small typed vocabulary of item
// events (ready, failed, ended, stalled, failed to play to end, time-control
// changes) that the slot player maps onto its published state.
//
// An "item" is one load(): every load gets a new serial; events carry the serial
// of the item they belong to, so a late event of a replaced item is recognisable.
//
// Threading: create and use on the GUI thread. Bus messages are read by a sync
// handler on GStreamer's threads, copied into plain values and delivered to the
// GUI thread with queued invocations; no QObject is touched from a streaming
// thread. source-setup/element-setup run on GStreamer threads and only read the
// mutex-guarded request headers and limits.
//
// Ownership: the backend owns the pipeline. The video and audio sinks handed in
// are ref-sunk and given to playbin3; nullptr lets playbin3 pick its own.
//
// Error contract: nothing throws. A pipeline that cannot be built leaves
// isValid() false and every load() ends in a failed item event.

#include <QImage>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <optional>
#include <utility>

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

class TVPlaybackBackend : public QObject
{
    Q_OBJECT
public:
    enum class TimeControl { paused, waiting, playing };

    // A failure as GStreamer reported it.
    struct ItemError
    {
        QString description; // GError message
        QString domain;      // GError domain name (e.g. "gst-resource-error-quark")
        int code = 0;
        QString debug;       // element debug text (often carries the HTTP status / TLS text)
        std::optional<int> httpStatus; // parsed from the debug text when present

        friend bool operator==(const ItemError &, const ItemError &) = default;
    };

    // Buffering and bit-rate limits of the loaded item; 0 = no limit.
    struct Limits
    {
        double forwardBufferSeconds = 0;
        qint64 peakBitRate = 0;

        friend bool operator==(const Limits &, const Limits &) = default;
    };

    // What the sink and the demuxer report right now.
    struct Stats
    {
        int width = 0;
        int height = 0;
        double fps = 0;
        quint64 rendered = 0;
        quint64 dropped = 0;
        double bandwidthBitsPerSecond = 0; // hlsdemux2 download rate
        double indicatedBitsPerSecond = 0; // stream's declared rate (tags)
        double bufferAheadSeconds = 0;
    };

    explicit TVPlaybackBackend(GstElement *videoSink = nullptr, GstElement *audioSink = nullptr,
                               QObject *parent = nullptr);
    ~TVPlaybackBackend() override;

    bool isValid() const { return m_pipeline != nullptr; }
    GstElement *pipeline() const { return m_pipeline; }

    // Replaces the current item and starts playing it. Returns the new serial.
    // `audioFilter` (floating or owned; may be nullptr) becomes playbin3's audio-filter.
    quint64 load(const QUrl &url, const QMap<QString, QString> &headers, const Limits &limits,
                 GstElement *audioFilter = nullptr);
    // Stops and drops the current item (serial 0 = no item).
    void clear();
    quint64 currentItem() const { return m_item; }
    bool hasItem() const { return m_item != 0; }

    // While held, the pipeline stays stopped: loads, plays and pauses are
    // remembered and take effect once released. The window's host holds the
    // primary player until its picture can be drawn, since a video sink that
    // starts before its window has a GL context fails the stream, and
    // GStreamer 1.22's playbin3 can abort on the next item after such a
    // failure.
    void setOutputHeld(bool held);
    bool isOutputHeld() const { return m_outputHeld; }

    void setLimits(const Limits &limits);
    void play(double rate);
    void pause();
    void setRate(double rate);
    double rate() const { return m_rate; }
    void setVolume(double volume);
    void setMuted(bool muted);
    // Flushing seek; tolerance > 0 lets the demuxer snap to a key frame.
    void seek(double seconds, double toleranceSeconds);

    TimeControl timeControl() const { return m_timeControl; }
    std::optional<double> position() const;
    std::optional<double> duration() const;
    std::optional<std::pair<double, double>> seekableRange() const;
    // Video and audio presence of the selected streams (known once the item is ready).
    bool hasVideo() const { return m_hasVideo; }
    bool hasAudio() const { return m_hasAudio; }
    Stats stats() const;
    // The shown frame converted to 32-bit BGRA; null when there is none.
    QImage currentFrame() const;

signals:
    void itemReady(quint64 item);
    void itemFailed(quint64 item, const TVPlaybackBackend::ItemError &error);
    void itemEnded(quint64 item);
    void itemStalled(quint64 item);
    void itemFailedToPlayToEnd(quint64 item, const TVPlaybackBackend::ItemError &error);
    void timeControlChanged(TVPlaybackBackend::TimeControl status);

private:
    struct BusEvent;
    static int onSyncMessage(GstBus *bus, GstMessage *message, void *self);
    void stopPipeline();
    static void onSourceSetup(GstElement *playbin, GstElement *source, void *self);
    static void onElementSetup(GstElement *playbin, GstElement *element, void *self);
    void handleBusEvent(const BusEvent &event);
    void applyLimitsToDemuxer(GstElement *demuxer, const Limits &limits) const;
    void updateTimeControl();
    void setPipelineState(int state);
    void probeTLSThenFail(quint64 item, const ItemError &error);

    GstElement *m_pipeline = nullptr;
    GstElement *m_videoSink = nullptr;

    mutable QMutex m_mutex; // guards m_headers, m_limits, m_demuxerRef, m_indicated
    QMap<QString, QString> m_headers;
    Limits m_limits;
    void *m_demuxerRef = nullptr; // GWeakRef* of the live hlsdemux2
    double m_indicated = 0;

    std::atomic<quint64> m_busItem{0}; // item stamped on bus messages
    QUrl m_url;
    quint64 m_item = 0;
    quint64 m_nextItem = 0;
    bool m_ready = false;
    bool m_failed = false;
    bool m_wantPlaying = false;
    bool m_buffering = false;
    bool m_hasPlayed = false;
    bool m_pipelinePlaying = false;
    bool m_hasVideo = false;
    bool m_hasAudio = false;
    double m_rate = 1.0;        // requested
    double m_appliedRate = 1.0; // in effect on the pipeline
    bool m_outputHeld = false;
    bool m_seekInFlight = false; // a flushing seek not yet completed (ASYNC_DONE)
    TimeControl m_timeControl = TimeControl::paused;
};

Q_DECLARE_METATYPE(TVPlaybackBackend::ItemError)
