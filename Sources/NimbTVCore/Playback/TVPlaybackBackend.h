#pragma once
// TVPlaybackBackend: the narrow GStreamer side of one slot player. Every item
// plays in a pipeline of its own (playbin3; playbin with the older HLS demuxer
// for the live-rewind buffer, see PipelineKind; playbin for a local file, which
// playbin3 in 1.22 cannot always stop as a very short one ends), and the backend turns that
// pipeline's bus into a small typed vocabulary of item events (ready, failed,
// ended, stalled, failed to play to end, time-control changes) that the slot
// player maps onto its published state.
//
// An "item" is one load(): every load gets a new serial and a new pipeline;
// events carry the serial of the pipeline they come from, so a late event of a
// replaced item is recognisable. A replaced or cleared pipeline is never
// stopped here: GStreamer 1.22's playbin3 aborts the process when one pipeline
// is taken down and given a new address while its streams are still being set
// up (its stream synchroniser hands out a pad name twice), and a stop can block
// for as long as a download or a demuxer loop takes. TVPipelineReaper stops
// and frees it on a worker thread instead. Pipelines start at least
// minimumPipelineGapMs apart, whichever backend starts them: a load that comes
// sooner waits for the rest of that gap (a newer load of the same backend
// replaces it), since 1.22's HLS demuxer and HTTP source corrupt the shared
// streaming threads' GLib contexts, and abort, when pipelines are started and
// torn down many times a second.
//
// Threading: create and use on the GUI thread. Bus messages are read by a sync
// handler on GStreamer's threads, copied into plain values and delivered to the
// GUI thread with queued invocations; no QObject is touched from a streaming
// thread. source-setup/element-setup run on GStreamer threads and only read the
// per-pipeline, mutex-guarded request headers and limits. Nothing that can wait
// on the HLS demuxer runs on the GUI thread: position, duration and seekable
// range queries, seeks and the demuxer's properties go through the pipeline's
// TVPipelineCalls. A query waits briefly for its answer and otherwise returns
// the last one known (while a playlist download holds the demuxer); seeks are
// made in order, the latest of those asked meanwhile once the running one is done.
// A state change asked while such a call is still in the pipeline follows it
// on the same queue; otherwise it is made at once on the GUI thread.
//
// Ownership: the backend owns the current pipeline and retires it. Each
// pipeline gets its own sinks from the sink factories (an element can belong to
// one pipeline only); a factory returning nullptr lets playbin3 pick its own.
//
// Error contract: nothing throws. When playbin3 cannot be made isValid() is
// false and every load() ends in a failed item event.

#include <QImage>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

    // Makes the sink for one new pipeline: a new (floating or full) reference,
    // or nullptr for playbin3's own choice. Called on the GUI thread.
    using SinkFactory = std::function<GstElement *()>;

    static constexpr int minimumPipelineGapMs = 200;

    // Which player a load builds. Live channels play through playbin3 and its
    // hlsdemux2. The live-rewind buffer is a sliding live HLS window that is
    // seeked in near its front, where 1.22's hlsdemux2 corrupts its download
    // requests and the heap (in_use assertion, has_next_fragment criticals);
    // it plays through playbin with hlsdemux2 skipped, so the older hlsdemux
    // demuxes it. The choice is made per pipeline: no global plugin rank
    // changes, so live channels keep hlsdemux2. A single stream over http(s)
    // (a file or an MPEG-TS channel, not HLS) plays through playbin as well:
    // 1.22's playbin3 crashes when it is stopped after such a stream ended
    // (its decodebin3 resets an input whose stream it already freed).
    enum class PipelineKind { standard, slidingWindowSeeking, singleStream };

    // Internal: what the GStreamer threads of one pipeline share with the backend.
    struct Inbox;
    struct PipelineLink;

    // A factory that hands out `prototype` itself for the first pipeline and a
    // new element of the same kind, with the same settings, for every later
    // one. Takes the caller's (floating or full) reference; nullptr gives a
    // factory of playbin3's own choice.
    static SinkFactory sinkFactoryFor(GstElement *prototype);

    explicit TVPlaybackBackend(GstElement *videoSink = nullptr, GstElement *audioSink = nullptr,
                               QObject *parent = nullptr);
    TVPlaybackBackend(SinkFactory videoSinks, SinkFactory audioSinks, QObject *parent = nullptr);
    ~TVPlaybackBackend() override;

    bool isValid() const { return m_available; }
    // The pipeline of the current item; nullptr with no item, while its start
    // waits for the gap between pipelines, and once a failed item's pipeline
    // has been stopped.
    GstElement *pipeline() const { return m_pipeline; }
    // Sinks of the next pipelines (the current one keeps its own).
    void setVideoSinkFactory(SinkFactory factory);
    void setAudioSinkFactory(SinkFactory factory);

    // Replaces the current item and starts playing it. Returns the new serial.
    // `audioFilter` (floating or owned; may be nullptr) becomes playbin3's audio-filter.
    // `relayedFrom` is the stream's own address when `url` is a loopback relay
    // in front of it: a start-up failure then probes that address for its
    // cause, and the relay's 502 (it had no answer from there) counts as such.
    quint64 load(const QUrl &url, const QMap<QString, QString> &headers, const Limits &limits,
                 GstElement *audioFilter = nullptr, PipelineKind kind = PipelineKind::standard,
                 const QUrl &relayedFrom = {});
    // Drops the current item (serial 0 = no item); its pipeline stops on a worker.
    void clear();
    // Holds `hold` until the current pipeline is stopped and freed (dropped at
    // once when there is none): something that pipeline reads from.
    void keepUntilStopped(std::shared_ptr<void> hold);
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
    static int onSyncMessage(GstBus *bus, GstMessage *message, void *link);
    // Hands `event` to the link's backend on its thread, if it still exists.
    static void deliver(const std::shared_ptr<PipelineLink> &link, const BusEvent &event);
    static void onSourceSetup(GstElement *playbin, GstElement *source, void *link);
    static void onElementSetup(GstElement *playbin, GstElement *element, void *link);
    static int onAutoplugSelect(GstElement *bin, void *pad, void *caps, void *factory, void *);
    GstElement *makePipeline(const std::shared_ptr<PipelineLink> &link);
    void startPipeline();
    void dropPendingStart();
    void retirePipeline();
    void handleBusEvent(const BusEvent &event);
    static void applyLimitsToDemuxer(GstElement *demuxer, const Limits &limits);
    void updateTimeControl();
    void setPipelineState(int state);
    void sendSeek(double rate, int flags, qint64 start);
    void probeConnectionThenFail(quint64 item, const ItemError &error);

    bool m_available = false;
    GstElement *m_pipeline = nullptr;  // current item's pipeline, our reference
    std::vector<std::shared_ptr<void>> m_keptUntilStopped; // for m_pipeline
    GstElement *m_videoSink = nullptr; // its video sink, our reference (stats)
    std::shared_ptr<PipelineLink> m_link; // what its GStreamer threads may read
    std::shared_ptr<Inbox> m_inbox;       // where its bus messages go
    SinkFactory m_videoSinks;
    SinkFactory m_audioSinks;
    double m_volume = 1.0;
    bool m_muted = false;
    QTimer m_startTimer;                 // the rest of the gap before a waiting start
    GstElement *m_pendingFilter = nullptr; // audio filter of the waiting start, our reference

    QUrl m_url;
    QUrl m_relayedFrom; // the stream's own address behind a relay; empty when m_url is it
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
