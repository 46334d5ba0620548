#include "TVPlaybackBackend.h"

#include "NimbText.h"
#include "TVGStreamer.h"
#include "TVPipelineCalls.h"
#include "TVPipelineReaper.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <array>
#include <atomic>
#include <cmath>

Q_LOGGING_CATEGORY(lcBackend, "nimbtv.playback.backend", QtWarningMsg)

namespace {

// GStreamer element, property and signal names used here.
constexpr const char *kPlaybin = "playbin3";
constexpr const char *kClassicPlaybin = "playbin";
// The video sink of a pipeline the application gave none: draws nowhere.
constexpr const char *kHiddenVideoSink = "fakevideosink";
constexpr const char *kHlsDemux = "hlsdemux2";
constexpr const char *kClassicHlsDemux = "hlsdemux";
constexpr const char *kUriDecodeBin = "uridecodebin";
// uridecodebin's autoplug-select answers (GstAutoplugSelectResult, not in a
// public header): try the factory, or skip it for the next one.
constexpr int kAutoplugSelectTry = 0;
constexpr int kAutoplugSelectSkip = 2;
constexpr const char *kPropUserAgent = "user-agent";
constexpr const char *kPropExtraHeaders = "extra-headers";
constexpr const char *kPropCookies = "cookies";
constexpr const char *kPropMaxBitrate = "max-bitrate";
constexpr const char *kPropHighWatermark = "high-watermark-time";
constexpr const char *kPropBandwidth = "current-bandwidth";
constexpr const char *kPropLevelVideo = "current-level-time-video";
constexpr const char *kPropLevelAudio = "current-level-time-audio";
constexpr const char *kPropBufferDuration = "buffer-duration";

bool hasProperty(GObject *object, const char *name)
{
    return object && g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) != nullptr;
}

// Sets a numeric property whatever its exact integer type.
void setNumber(GObject *object, const char *name, qint64 value)
{
    if (!hasProperty(object, name))
        return;
    GValue v = G_VALUE_INIT;
    g_value_init(&v, G_TYPE_INT64);
    g_value_set_int64(&v, value);
    g_object_set_property(object, name, &v);
    g_value_unset(&v);
}

double getNumber(GObject *object, const char *name)
{
    if (!hasProperty(object, name))
        return 0;
    GValue v = G_VALUE_INIT;
    g_value_init(&v, G_TYPE_DOUBLE);
    GValue raw = G_VALUE_INIT;
    GParamSpec *pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), name);
    g_value_init(&raw, pspec->value_type);
    g_object_get_property(object, name, &raw);
    double result = 0;
    if (g_value_transform(&raw, &v))
        result = g_value_get_double(&v);
    g_value_unset(&raw);
    g_value_unset(&v);
    return result;
}

// A header that may go on the wire: a token name and a value without line breaks
// (a value from a playlist must not be able to add headers of its own).
bool isSendableHeader(const QString &name, const QString &value)
{
    static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    return token.match(name).hasMatch() && !value.contains(QLatin1Char('\r'))
        && !value.contains(QLatin1Char('\n')) && !value.contains(QChar(0));
}

GstElement *findStatsSink(GstElement *sink)
{
    if (!sink)
        return nullptr;
    if (hasProperty(G_OBJECT(sink), "stats"))
        return GST_ELEMENT(gst_object_ref(sink));
    if (hasProperty(G_OBJECT(sink), "sink")) { // glsinkbin and friends
        GstElement *inner = nullptr;
        g_object_get(sink, "sink", &inner, nullptr);
        if (inner) {
            GstElement *found = findStatsSink(inner);
            gst_object_unref(inner);
            return found;
        }
    }
    if (!GST_IS_BIN(sink))
        return nullptr;
    // A bin of our own around the sink (a conversion in front of it).
    GstElement *found = nullptr;
    GstIterator *children = gst_bin_iterate_recurse(GST_BIN(sink));
    GValue child = G_VALUE_INIT;
    while (!found && gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&child));
        if (hasProperty(G_OBJECT(element), "stats"))
            found = GST_ELEMENT(gst_object_ref(element));
        g_value_reset(&child);
    }
    g_value_unset(&child);
    gst_iterator_free(children);
    return found;
}

QString certificateErrorPrefix()
{
    return nimbText(QStringLiteral("TLS certificate error: "), QStringLiteral("TLS sertifika hatası: "));
}

std::optional<int> httpStatusFrom(const QString &debug)
{
    // souphttpsrc: "<reason> (<status>), URL: <address>". The address may hold
    // digits after "http", so this form is read first.
    static const QRegularExpression soupStatus(QStringLiteral("\\(([1-5][0-9][0-9])\\), URL: "));
    if (const auto match = soupStatus.match(debug); match.hasMatch())
        return match.captured(1).toInt();
    static const QRegularExpression status(QStringLiteral("(?:status|HTTP)[^0-9]{0,12}([1-5][0-9][0-9])"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto match = status.match(debug);
    if (match.hasMatch())
        return match.captured(1).toInt();
    return std::nullopt;
}

} // namespace

struct TVPlaybackBackend::BusEvent
{
    enum class Kind { error, eos, buffering, asyncDone, stateChanged, streamsSelected, seekRefused } kind = Kind::eos;
    quint64 item = 0;
    int percent = 0;
    int newState = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    ItemError error;
};

// Where the bus messages of the backend's pipelines go. The backend clears
// `owner` under the mutex before it is destroyed, so a message of a pipeline
// that a worker is still stopping finds nobody to post to.
struct TVPlaybackBackend::Inbox
{
    QMutex mutex;
    TVPlaybackBackend *owner = nullptr;
};

// What GStreamer's threads of one pipeline may read: its item, request
// headers and limits, and the HLS demuxer it made. Shared by the backend and
// the pipeline's signal and bus handlers, so it outlives whichever goes last.
struct TVPlaybackBackend::PipelineLink
{
    PipelineLink(quint64 item, std::shared_ptr<Inbox> inbox, PipelineKind kind)
        : item(item), inbox(std::move(inbox)), kind(kind)
    {
        g_weak_ref_init(&demuxer, nullptr);
    }
    ~PipelineLink() { g_weak_ref_clear(&demuxer); }
    PipelineLink(const PipelineLink &) = delete;
    PipelineLink &operator=(const PipelineLink &) = delete;

    const quint64 item;
    const std::shared_ptr<Inbox> inbox;
    PipelineKind kind; // settled before the pipeline is made, fixed from then on
    // The pipeline is the classic playbin (the rewind buffer's and local
    // files'), not playbin3; set when it is made.
    bool classic = false;
    mutable QMutex mutex; // guards headers, limits, indicated
    QMap<QString, QString> headers;
    Limits limits;
    double indicated = 0;
    GWeakRef demuxer; // the pipeline's HLS demuxer
    std::atomic<GstElement *> pipeline{nullptr}; // identity of the pipeline only, never dereferenced
    // Set once the pipeline knows its streams (a stream collection, an error or
    // its first ASYNC_DONE): from then on it may be stopped safely.
    std::shared_ptr<std::atomic<bool>> settled = std::make_shared<std::atomic<bool>>(false);
    // GUI thread only: the latest seek asked for while another one was still
    // in flight (seconds, tolerance); it is made once that one completes.
    std::optional<std::pair<double, double>> pendingSeek;

    // The calls that may wait on the demuxer run here, off the GUI thread.
    TVPipelineCalls calls;
    // Set once the pipeline went to the reaper: queued calls then do nothing.
    std::atomic<bool> retired{false};
    // What those calls last found (guarded by mutex), and which of them is
    // still queued, so a call held up by the demuxer is not asked again.
    enum Question { askPosition, askDuration, askSeeking, askDemuxer, questionCount };
    struct Answers
    {
        std::optional<double> position;
        std::optional<double> duration;
        std::optional<std::pair<double, double>> seekable;
        double bandwidth = 0;
        double levelVideo = 0;
        double levelAudio = 0;
        std::array<bool, questionCount> asking{};
    } answers;
};

namespace {

using LinkPtr = std::shared_ptr<TVPlaybackBackend::PipelineLink>;

void deleteLinkCopy(gpointer data, GClosure * = nullptr) { delete static_cast<LinkPtr *>(data); }

// How long the GUI thread waits for a fresh answer from a pipeline whose calls
// are not held up; a demuxer that takes longer is answered from what was last
// known (a normal answer takes a few microseconds).
constexpr int kAnswerWaitMs = 100;

// Runs `question` on the pipeline and keeps its answer in the link. Worker thread.
void answer(const LinkPtr &link, GstElement *pipeline, TVPlaybackBackend::PipelineLink::Question question);

// Asks `question` on the pipeline's calls queue: waits for it briefly unless
// the queue is held up, or returns at once when the same question is still
// queued. The answer is read from the link afterwards.
void ask(const LinkPtr &link, GstElement *pipeline, TVPlaybackBackend::PipelineLink::Question question)
{
    {
        QMutexLocker lock(&link->mutex);
        if (std::exchange(link->answers.asking[question], true))
            return;
    }
    gst_object_ref(pipeline);
    link->calls.runWithin(
        [link, pipeline, question] {
            if (!link->retired.load())
                answer(link, pipeline, question);
            {
                QMutexLocker lock(&link->mutex);
                link->answers.asking[question] = false;
            }
            gst_object_unref(pipeline);
        },
        kAnswerWaitMs);
}

// Properties a copied sink keeps: plain values the caller may have set
// ("sync", "max-lateness", ...); no element or pointer values.
bool isCopiedProperty(const GParamSpec *spec)
{
    const GParamFlags flags = spec->flags;
    if ((flags & G_PARAM_READWRITE) != G_PARAM_READWRITE || (flags & G_PARAM_CONSTRUCT_ONLY))
        return false;
    if (qstrcmp(spec->name, "name") == 0 || qstrcmp(spec->name, "parent") == 0)
        return false;
    const GType type = G_TYPE_FUNDAMENTAL(spec->value_type);
    return type != G_TYPE_OBJECT && type != G_TYPE_POINTER && type != G_TYPE_BOXED && type != G_TYPE_PARAM;
}

GstElement *copyOfElement(GstElement *prototype)
{
    GstElementFactory *factory = gst_element_get_factory(prototype);
    GstElement *copy = factory ? gst_element_factory_create(factory, nullptr) : nullptr;
    if (!copy)
        return nullptr;
    guint count = 0;
    GParamSpec **specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(prototype), &count);
    for (guint i = 0; i < count; ++i) {
        if (!isCopiedProperty(specs[i]))
            continue;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, specs[i]->value_type);
        g_object_get_property(G_OBJECT(prototype), specs[i]->name, &value);
        if (g_param_value_defaults(specs[i], &value) == FALSE)
            g_object_set_property(G_OBJECT(copy), specs[i]->name, &value);
        g_value_unset(&value);
    }
    g_free(specs);
    return copy;
}

} // namespace

namespace {

bool isPlaybinAvailable()
{
    const bool available = TVGStreamer::ensureInitialized() && TVGStreamer::hasElementFactory(kPlaybin);
    if (!available)
        qCWarning(lcBackend) << "playbin3 is not available:" << TVGStreamer::initializationError();
    return available;
}

// The backend's current item failed for want of playbin3, told from the event loop.
void reportPlaybinMissing(TVPlaybackBackend *backend)
{
    const quint64 item = backend->currentItem();
    QMetaObject::invokeMethod(
        backend,
        [backend, item] {
            if (item == backend->currentItem())
                emit backend->itemFailed(item, TVPlaybackBackend::ItemError{
                                                   QStringLiteral("GStreamer playbin3 is not available"), {}, 0,
                                                   TVGStreamer::initializationError(), std::nullopt});
        },
        Qt::QueuedConnection);
}

} // namespace

TVPlaybackBackend::SinkFactory TVPlaybackBackend::sinkFactoryFor(GstElement *prototype)
{
    if (!prototype)
        return [] { return static_cast<GstElement *>(nullptr); };
    gst_object_ref_sink(prototype);
    // The prototype is handed out once; later pipelines get copies.
    auto held = std::shared_ptr<GstElement>(prototype, [](GstElement *e) { gst_object_unref(e); });
    auto handedOut = std::make_shared<bool>(false);
    return [held, handedOut]() -> GstElement * {
        if (!std::exchange(*handedOut, true))
            return GST_ELEMENT(gst_object_ref(held.get()));
        return copyOfElement(held.get());
    };
}

TVPlaybackBackend::TVPlaybackBackend(GstElement *videoSink, GstElement *audioSink, QObject *parent)
    : TVPlaybackBackend(sinkFactoryFor(videoSink), sinkFactoryFor(audioSink), parent)
{
}

TVPlaybackBackend::TVPlaybackBackend(SinkFactory videoSinks, SinkFactory audioSinks, QObject *parent)
    : QObject(parent)
    , m_inbox(std::make_shared<Inbox>())
    , m_videoSinks(std::move(videoSinks))
    , m_audioSinks(std::move(audioSinks))
{
    qRegisterMetaType<TVPlaybackBackend::ItemError>();
    m_inbox->owner = this;
    m_startTimer.setSingleShot(true);
    connect(&m_startTimer, &QTimer::timeout, this, &TVPlaybackBackend::startPipeline);
    // While GStreamer is still starting on its own thread nothing here waits
    // for it: availability is settled as the first pipeline is made.
    m_available = TVGStreamer::isInitializationPending() || isPlaybinAvailable();
}

TVPlaybackBackend::~TVPlaybackBackend()
{
    {
        QMutexLocker lock(&m_inbox->mutex);
        m_inbox->owner = nullptr;
    }
    dropPendingStart();
    retirePipeline();
}

void TVPlaybackBackend::setVideoSinkFactory(SinkFactory factory) { m_videoSinks = std::move(factory); }

void TVPlaybackBackend::setAudioSinkFactory(SinkFactory factory) { m_audioSinks = std::move(factory); }

GstElement *TVPlaybackBackend::makePipeline(const std::shared_ptr<PipelineLink> &link)
{
    // Local files play in the classic playbin too: GStreamer 1.22's playbin3
    // crashes when it is stopped after a single stream ended, and a local
    // file needs nothing playbin3 adds.
    link->classic = link->kind != PipelineKind::standard || m_url.isLocalFile();
    GstElement *pipeline = gst_element_factory_make(link->classic ? kClassicPlaybin : kPlaybin, nullptr);
    if (!pipeline && link->classic && link->kind != PipelineKind::slidingWindowSeeking) {
        link->classic = false;
        pipeline = gst_element_factory_make(kPlaybin, nullptr);
    }
    if (!pipeline)
        return nullptr;
    gst_object_ref_sink(pipeline);
    link->pipeline.store(pipeline);
    // A factory hands over one reference, floating or not: it becomes ours.
    const auto own = [](GstElement *element) {
        if (element && g_object_is_floating(element))
            gst_object_ref_sink(element);
        return element;
    };
    // Without a sink of ours playbin would pick one that opens a window of
    // its own, outside the application: a sink that shows nothing instead.
    GstElement *video = own(m_videoSinks ? m_videoSinks() : nullptr);
    if (!video)
        video = own(gst_element_factory_make(kHiddenVideoSink, nullptr));
    if (video) {
        g_object_set(pipeline, "video-sink", video, nullptr);
        m_videoSink = video; // keep our reference for stats
    }
    if (GstElement *audio = own(m_audioSinks ? m_audioSinks() : nullptr)) {
        g_object_set(pipeline, "audio-sink", audio, nullptr);
        gst_object_unref(audio);
    }
    g_object_set(pipeline, "volume", m_volume, "mute", gboolean(m_muted), nullptr);
    g_signal_connect_data(pipeline, "source-setup", G_CALLBACK(&TVPlaybackBackend::onSourceSetup),
                          new LinkPtr(link), &deleteLinkCopy, GConnectFlags(0));
    g_signal_connect_data(pipeline, "element-setup", G_CALLBACK(&TVPlaybackBackend::onElementSetup),
                          new LinkPtr(link), &deleteLinkCopy, GConnectFlags(0));
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, reinterpret_cast<GstBusSyncHandler>(&TVPlaybackBackend::onSyncMessage),
                             new LinkPtr(link), [](gpointer data) { deleteLinkCopy(data); });
    gst_object_unref(bus);
    return pipeline;
}

void TVPlaybackBackend::retirePipeline()
{
    if (m_videoSink) {
        gst_object_unref(m_videoSink);
        m_videoSink = nullptr;
    }
    if (m_pipeline) {
        // Calls still queued do nothing from now on; one that is running is
        // let finish before the stop (the stop is queued behind it).
        if (m_link)
            m_link->retired.store(true);
        TVPipelineReaper::retire(std::exchange(m_pipeline, nullptr), m_link ? m_link->settled : nullptr,
                                 m_link ? &m_link->calls : nullptr,
                                 std::make_shared<std::vector<std::shared_ptr<void>>>(std::move(m_keptUntilStopped)));
    }
    m_keptUntilStopped.clear();
}

void TVPlaybackBackend::keepUntilStopped(std::shared_ptr<void> hold)
{
    if (m_pipeline)
        m_keptUntilStopped.push_back(std::move(hold));
}

quint64 TVPlaybackBackend::load(const QUrl &url, const QMap<QString, QString> &headers, const Limits &limits,
                                GstElement *audioFilter, PipelineKind kind, const QUrl &relayedFrom)
{
    if (audioFilter)
        gst_object_ref_sink(audioFilter);
    clear();
    m_item = ++m_nextItem;
    if (!m_available) {
        if (audioFilter)
            gst_object_unref(audioFilter);
        reportPlaybinMissing(this);
        return m_item;
    }
    m_link = std::make_shared<PipelineLink>(m_item, m_inbox, kind);
    m_link->headers = headers;
    m_link->limits = limits;
    m_url = url;
    m_relayedFrom = relayedFrom;
    m_pendingFilter = audioFilter;
    m_wantPlaying = true;
    startPipeline();
    updateTimeControl();
    return m_item;
}

void TVPlaybackBackend::startPipeline()
{
    m_startTimer.stop();
    if (!m_link || m_pipeline)
        return;
    // A load made while GStreamer is still starting (the window opens
    // meanwhile) starts its pipeline once it has.
    if (TVGStreamer::isInitializationPending()) {
        TVGStreamer::whenInitialized(this, [this, item = m_item] {
            if (item == m_item)
                startPipeline();
        });
        return;
    }
    m_available = isPlaybinAvailable();
    if (!m_available) {
        dropPendingStart();
        m_link.reset();
        m_wantPlaying = false;
        updateTimeControl();
        reportPlaybinMissing(this);
        return;
    }
    // Without the older demuxer (or playbin) nothing else could demux HLS
    // there, so such a load stays on playbin3.
    static const bool classicAvailable =
        TVGStreamer::hasElementFactory(kClassicPlaybin) && TVGStreamer::hasElementFactory(kClassicHlsDemux);
    if (!classicAvailable)
        m_link->kind = PipelineKind::standard;
    // One clock for every backend: they all live on the GUI thread.
    static QElapsedTimer sinceLastStart;
    const qint64 sinceLast = sinceLastStart.isValid() ? sinceLastStart.elapsed() : minimumPipelineGapMs;
    if (sinceLast < minimumPipelineGapMs) {
        m_startTimer.start(int(minimumPipelineGapMs - sinceLast));
        return;
    }
    GstElement *filter = std::exchange(m_pendingFilter, nullptr);
    sinceLastStart.start();
    m_pipeline = makePipeline(m_link);
    if (!m_pipeline) {
        if (filter)
            gst_object_unref(filter);
        m_failed = true;
        m_wantPlaying = false;
        updateTimeControl();
        emit itemFailed(m_item, ItemError{QStringLiteral("GStreamer playbin3 could not be created"), {}, 0, {},
                                          std::nullopt});
        return;
    }
    qCDebug(lcBackend) << "item" << m_item << "loads" << m_url;
    g_object_set(m_pipeline, "uri", m_url.toEncoded().constData(), nullptr);
    g_object_set(m_pipeline, "audio-filter", filter, nullptr);
    if (filter)
        gst_object_unref(filter);
    Limits limits;
    {
        QMutexLocker lock(&m_link->mutex);
        limits = m_link->limits;
    }
    const qint64 bufferNs = limits.forwardBufferSeconds > 0
        ? qint64(limits.forwardBufferSeconds * double(GST_SECOND))
        : qint64(-1);
    setNumber(G_OBJECT(m_pipeline), kPropBufferDuration, bufferNs);
    if (m_wantPlaying)
        setPipelineState(GST_STATE_PLAYING);
    else
        setPipelineState(GST_STATE_PAUSED);
}

void TVPlaybackBackend::dropPendingStart()
{
    m_startTimer.stop();
    if (m_pendingFilter)
        gst_object_unref(std::exchange(m_pendingFilter, nullptr));
}

void TVPlaybackBackend::clear()
{
    dropPendingStart();
    retirePipeline();
    // Messages of the old item that are still queued carry its serial and are dropped.
    m_link.reset();
    m_item = 0;
    m_ready = m_failed = m_wantPlaying = m_buffering = m_hasPlayed = m_pipelinePlaying = false;
    m_hasVideo = m_hasAudio = false;
    m_rate = m_appliedRate = 1.0;
    m_seekInFlight = false;
    updateTimeControl();
}

void TVPlaybackBackend::setLimits(const Limits &limits)
{
    if (!m_link)
        return;
    {
        QMutexLocker lock(&m_link->mutex);
        m_link->limits = limits;
    }
    m_link->calls.post([link = m_link, limits] {
        if (link->retired.load())
            return;
        if (GstElement *demuxer = GST_ELEMENT(g_weak_ref_get(&link->demuxer))) {
            applyLimitsToDemuxer(demuxer, limits);
            gst_object_unref(demuxer);
        }
    });
}

void TVPlaybackBackend::applyLimitsToDemuxer(GstElement *demuxer, const Limits &limits)
{
    setNumber(G_OBJECT(demuxer), kPropMaxBitrate, std::max<qint64>(0, limits.peakBitRate));
    if (limits.forwardBufferSeconds > 0)
        setNumber(G_OBJECT(demuxer), kPropHighWatermark, qint64(limits.forwardBufferSeconds * double(GST_SECOND)));
}

void TVPlaybackBackend::setPipelineState(int state)
{
    if (!m_pipeline || (m_outputHeld && state != GST_STATE_NULL))
        return;
    if (!m_link || !m_link->calls.isBusy()) {
        gst_element_set_state(m_pipeline, GstState(state));
        return;
    }
    // A seek or query is still in the pipeline: the change follows it, as it
    // did when those calls were made here.
    auto *pipeline = GST_ELEMENT(gst_object_ref(m_pipeline));
    m_link->calls.post([link = m_link, pipeline, state] {
        if (!link->retired.load())
            gst_element_set_state(pipeline, GstState(state));
        gst_object_unref(pipeline);
    });
}

void TVPlaybackBackend::setOutputHeld(bool held)
{
    if (held == m_outputHeld)
        return;
    m_outputHeld = held;
    if (!held && m_item && !m_failed)
        setPipelineState(m_wantPlaying && !m_buffering ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

void TVPlaybackBackend::play(double rate)
{
    if (!m_item || m_failed)
        return;
    m_wantPlaying = true;
    setRate(rate); // applied now when prerolled, else once the item is ready
    if (!m_buffering)
        setPipelineState(GST_STATE_PLAYING);
    updateTimeControl();
}

void TVPlaybackBackend::pause()
{
    if (!m_item || m_failed)
        return;
    m_wantPlaying = false;
    setPipelineState(GST_STATE_PAUSED);
    updateTimeControl();
}

void TVPlaybackBackend::setRate(double rate)
{
    if (!(rate > 0.01))
        return;
    m_rate = rate;
    // While a flushing seek is in flight the position is not yet the new one:
    // the rate follows when that seek completes (ASYNC_DONE).
    if (!m_pipeline || !m_ready || m_failed || m_seekInFlight || qFuzzyCompare(rate, m_appliedRate))
        return;
    const auto pos = position();
    if (!pos)
        return;
    m_seekInFlight = true;
    m_appliedRate = rate;
    sendSeek(rate, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE, qint64(*pos * double(GST_SECOND)));
}

void TVPlaybackBackend::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_pipeline)
        g_object_set(m_pipeline, "volume", m_volume, nullptr);
}

void TVPlaybackBackend::setMuted(bool muted)
{
    m_muted = muted;
    if (m_pipeline)
        g_object_set(m_pipeline, "mute", gboolean(muted), nullptr);
}

void TVPlaybackBackend::seek(double seconds, double toleranceSeconds)
{
    if (!m_pipeline || !m_item || m_failed || !std::isfinite(seconds))
        return;
    // A wide tolerance may land on the nearest key frame; a narrow one decodes to the time.
    const GstSeekFlags flags = toleranceSeconds >= 0.5
        ? GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_NEAREST)
        : GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    // One flushing seek at a time: GStreamer 1.22's HLS demuxer reuses a
    // download request that the previous seek's cancelled download still
    // holds and aborts the process (download_request_set_uri: in_use) when
    // seeks follow each other faster than they complete. The latest target
    // waits for the running seek.
    if (m_seekInFlight && m_link) {
        m_link->pendingSeek = std::make_pair(seconds, toleranceSeconds);
        return;
    }
    m_appliedRate = m_rate;
    m_seekInFlight = m_ready;
    sendSeek(m_rate, flags, qint64(std::max(0.0, seconds) * double(GST_SECOND)));
}

void TVPlaybackBackend::sendSeek(double rate, int flags, qint64 start)
{
    if (!m_pipeline || !m_link)
        return;
    // Made on the pipeline's calls queue: the demuxer takes the seek under
    // the lock it holds while it downloads. A refused seek comes back as an
    // event, so the next one waiting is made.
    auto *pipeline = GST_ELEMENT(gst_object_ref(m_pipeline));
    m_link->calls.post([link = m_link, pipeline, rate, flags, start] {
        const bool sent = !link->retired.load()
            && gst_element_seek(pipeline, rate, GST_FORMAT_TIME, GstSeekFlags(flags), GST_SEEK_TYPE_SET, start,
                                GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
        gst_object_unref(pipeline);
        if (!sent) {
            BusEvent event;
            event.kind = BusEvent::Kind::seekRefused;
            event.item = link->item;
            deliver(link, event);
        }
    });
}

namespace {

void answer(const LinkPtr &link, GstElement *pipeline, TVPlaybackBackend::PipelineLink::Question question)
{
    using Link = TVPlaybackBackend::PipelineLink;
    switch (question) {
    case Link::askPosition: {
        gint64 pos = 0;
        std::optional<double> result;
        if (gst_element_query_position(pipeline, GST_FORMAT_TIME, &pos) && pos >= 0)
            result = double(pos) / double(GST_SECOND);
        QMutexLocker lock(&link->mutex);
        link->answers.position = result;
        return;
    }
    case Link::askDuration: {
        gint64 dur = 0;
        std::optional<double> result;
        if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &dur) && dur > 0)
            result = double(dur) / double(GST_SECOND);
        QMutexLocker lock(&link->mutex);
        link->answers.duration = result;
        return;
    }
    case Link::askSeeking: {
        GstQuery *query = gst_query_new_seeking(GST_FORMAT_TIME);
        std::optional<std::pair<double, double>> result;
        if (gst_element_query(pipeline, query)) {
            gboolean seekable = FALSE;
            gint64 start = -1, end = -1;
            gst_query_parse_seeking(query, nullptr, &seekable, &start, &end);
            if (seekable && start >= 0 && end > start)
                result = std::make_pair(double(start) / double(GST_SECOND), double(end) / double(GST_SECOND));
        }
        gst_query_unref(query);
        QMutexLocker lock(&link->mutex);
        link->answers.seekable = result;
        return;
    }
    case Link::askDemuxer: {
        GstElement *demuxer = GST_ELEMENT(g_weak_ref_get(&link->demuxer));
        if (!demuxer)
            return;
        const double bandwidth = getNumber(G_OBJECT(demuxer), kPropBandwidth);
        const double video = getNumber(G_OBJECT(demuxer), kPropLevelVideo);
        const double audio = getNumber(G_OBJECT(demuxer), kPropLevelAudio);
        gst_object_unref(demuxer);
        QMutexLocker lock(&link->mutex);
        link->answers.bandwidth = bandwidth;
        link->answers.levelVideo = video;
        link->answers.levelAudio = audio;
        return;
    }
    case Link::questionCount:
        return;
    }
}

} // namespace

std::optional<double> TVPlaybackBackend::position() const
{
    if (!m_pipeline || !m_item || !m_link)
        return std::nullopt;
    ask(m_link, m_pipeline, PipelineLink::askPosition);
    QMutexLocker lock(&m_link->mutex);
    return m_link->answers.position;
}

std::optional<double> TVPlaybackBackend::duration() const
{
    if (!m_pipeline || !m_item || !m_link)
        return std::nullopt;
    ask(m_link, m_pipeline, PipelineLink::askDuration);
    QMutexLocker lock(&m_link->mutex);
    return m_link->answers.duration;
}

std::optional<std::pair<double, double>> TVPlaybackBackend::seekableRange() const
{
    if (!m_pipeline || !m_item || !m_link)
        return std::nullopt;
    ask(m_link, m_pipeline, PipelineLink::askSeeking);
    QMutexLocker lock(&m_link->mutex);
    return m_link->answers.seekable;
}

TVPlaybackBackend::Stats TVPlaybackBackend::stats() const
{
    Stats s;
    if (!m_pipeline || !m_item)
        return s;
    GstElement *sink = m_videoSink ? GST_ELEMENT(gst_object_ref(m_videoSink)) : nullptr;
    if (!sink)
        g_object_get(m_pipeline, "video-sink", &sink, nullptr);
    if (sink) {
        if (GstElement *statsSink = findStatsSink(sink)) {
            GstStructure *st = nullptr;
            g_object_get(statsSink, "stats", &st, nullptr);
            if (st) {
                guint64 v = 0;
                if (gst_structure_get_uint64(st, "rendered", &v))
                    s.rendered = v;
                if (gst_structure_get_uint64(st, "dropped", &v))
                    s.dropped = v;
                gst_structure_free(st);
            }
            gst_object_unref(statsSink);
        }
        if (GstPad *pad = gst_element_get_static_pad(sink, "sink")) {
            if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
                if (const GstStructure *st = gst_caps_get_structure(caps, 0)) {
                    gst_structure_get_int(st, "width", &s.width);
                    gst_structure_get_int(st, "height", &s.height);
                    int n = 0, d = 1;
                    if (gst_structure_get_fraction(st, "framerate", &n, &d) && d > 0)
                        s.fps = double(n) / double(d);
                }
                gst_caps_unref(caps);
            }
            gst_object_unref(pad);
        }
        gst_object_unref(sink);
    }
    if (m_link) {
        ask(m_link, m_pipeline, PipelineLink::askDemuxer);
        QMutexLocker lock(&m_link->mutex);
        s.indicatedBitsPerSecond = m_link->indicated;
        s.bandwidthBitsPerSecond = m_link->answers.bandwidth;
        const double video = m_link->answers.levelVideo;
        s.bufferAheadSeconds = (video > 0 ? video : m_link->answers.levelAudio) / double(GST_SECOND);
    }
    return s;
}

QImage TVPlaybackBackend::currentFrame() const
{
    if (!m_pipeline || !m_item)
        return {};
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRA", nullptr);
    GstSample *sample = nullptr;
    g_signal_emit_by_name(m_pipeline, "convert-sample", caps, &sample);
    gst_caps_unref(caps);
    if (!sample)
        return {};
    QImage image;
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *sampleCaps = gst_sample_get_caps(sample);
    if (buffer && sampleCaps && gst_video_info_from_caps(&info, sampleCaps)) {
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const int width = GST_VIDEO_INFO_WIDTH(&info);
            const int height = GST_VIDEO_INFO_HEIGHT(&info);
            const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
            if (width > 0 && height > 0 && gsize(stride) * gsize(height) <= map.size) {
                // BGRA bytes are ARGB32 words on a little-endian machine.
                image = QImage(map.data, width, height, stride, QImage::Format_ARGB32).copy();
            }
            gst_buffer_unmap(buffer, &map);
        }
    }
    gst_sample_unref(sample);
    return image;
}

void TVPlaybackBackend::onSourceSetup(GstElement *, GstElement *source, void *data)
{
    const LinkPtr &link = *static_cast<LinkPtr *>(data);
    QMap<QString, QString> headers;
    {
        QMutexLocker lock(&link->mutex);
        headers = link->headers;
    }
    GstStructure *extra = gst_structure_new_empty("extra-headers");
    bool anyExtra = false;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (!isSendableHeader(it.key(), it.value()))
            continue;
        if (it.key().compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0) {
            if (hasProperty(G_OBJECT(source), kPropUserAgent))
                g_object_set(source, kPropUserAgent, it.value().toUtf8().constData(), nullptr);
            continue;
        }
        // souphttpsrc's cookie jar drops a Cookie given among the extra
        // headers; cookies go out through its own property (and from there to
        // the HLS demuxer's requests too).
        if (it.key().compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0
            && hasProperty(G_OBJECT(source), kPropCookies)) {
            const QByteArray cookie = it.value().toUtf8();
            const char *cookies[] = {cookie.constData(), nullptr};
            g_object_set(source, kPropCookies, cookies, nullptr);
            continue;
        }
        gst_structure_set(extra, it.key().toUtf8().constData(), G_TYPE_STRING, it.value().toUtf8().constData(),
                          nullptr);
        anyExtra = true;
    }
    if (anyExtra && hasProperty(G_OBJECT(source), kPropExtraHeaders))
        g_object_set(source, kPropExtraHeaders, extra, nullptr);
    gst_structure_free(extra);
}

int TVPlaybackBackend::onAutoplugSelect(GstElement *, void *, void *, void *factory, void *)
{
    const char *name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
    return qstrcmp(name, kHlsDemux) == 0 ? kAutoplugSelectSkip : kAutoplugSelectTry;
}

void TVPlaybackBackend::onElementSetup(GstElement *, GstElement *element, void *data)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory)
        return;
    const char *name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
    const LinkPtr &link = *static_cast<LinkPtr *>(data);
    if (qstrcmp(name, kUriDecodeBin) == 0) {
        // playbin's own handler answers "try" for every demuxer, so this one
        // is asked next.
        if (link->kind == PipelineKind::slidingWindowSeeking)
            g_signal_connect(element, "autoplug-select", G_CALLBACK(&TVPlaybackBackend::onAutoplugSelect), nullptr);
        return;
    }
    if (qstrcmp(name, kHlsDemux) != 0 && qstrcmp(name, kClassicHlsDemux) != 0)
        return;
    Limits limits;
    {
        QMutexLocker lock(&link->mutex);
        limits = link->limits;
    }
    g_weak_ref_set(&link->demuxer, element);
    applyLimitsToDemuxer(element, limits);
}

int TVPlaybackBackend::onSyncMessage(GstBus *, GstMessage *message, void *data)
{
    const LinkPtr &link = *static_cast<LinkPtr *>(data);
    BusEvent event;
    event.item = link->item;
    bool deliver = false;
    const bool fromPipeline = GST_MESSAGE_SRC(message) == GST_OBJECT_CAST(link->pipeline.load());
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STREAM_COLLECTION:
    case GST_MESSAGE_ERROR:
        link->settled->store(true);
        break;
    case GST_MESSAGE_ASYNC_DONE:
        if (fromPipeline)
            link->settled->store(true);
        break;
    default:
        break;
    }
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        event.kind = BusEvent::Kind::error;
        if (error) {
            event.error.description = QString::fromUtf8(error->message);
            event.error.domain = QString::fromUtf8(g_quark_to_string(error->domain));
            event.error.code = error->code;
        }
        event.error.debug = QString::fromUtf8(debug ? debug : "");
        event.error.httpStatus = httpStatusFrom(event.error.debug);
        g_clear_error(&error);
        g_free(debug);
        deliver = true;
        break;
    }
    case GST_MESSAGE_EOS:
        event.kind = BusEvent::Kind::eos;
        deliver = true;
        break;
    case GST_MESSAGE_BUFFERING:
        event.kind = BusEvent::Kind::buffering;
        gst_message_parse_buffering(message, &event.percent);
        deliver = true;
        break;
    case GST_MESSAGE_ASYNC_DONE:
        event.kind = BusEvent::Kind::asyncDone;
        deliver = fromPipeline;
        break;
    case GST_MESSAGE_STATE_CHANGED:
        if (fromPipeline) {
            GstState newState = GST_STATE_NULL;
            gst_message_parse_state_changed(message, nullptr, &newState, nullptr);
            event.kind = BusEvent::Kind::stateChanged;
            event.newState = newState;
            deliver = true;
        }
        break;
    case GST_MESSAGE_STREAMS_SELECTED: {
        event.kind = BusEvent::Kind::streamsSelected;
        const guint count = gst_message_streams_selected_get_size(message);
        for (guint i = 0; i < count; ++i) {
            GstStream *stream = gst_message_streams_selected_get_stream(message, i);
            if (!stream)
                continue;
            const GstStreamType type = gst_stream_get_stream_type(stream);
            event.hasVideo = event.hasVideo || (type & GST_STREAM_TYPE_VIDEO);
            event.hasAudio = event.hasAudio || (type & GST_STREAM_TYPE_AUDIO);
            gst_object_unref(stream);
        }
        deliver = true;
        break;
    }
    case GST_MESSAGE_TAG: {
        GstTagList *tags = nullptr;
        gst_message_parse_tag(message, &tags);
        guint bitrate = 0;
        if (tags && (gst_tag_list_get_uint(tags, GST_TAG_NOMINAL_BITRATE, &bitrate)
                     || gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &bitrate))
            && bitrate > 0) {
            QMutexLocker lock(&link->mutex);
            link->indicated = std::max(link->indicated, double(bitrate));
        }
        if (tags)
            gst_tag_list_unref(tags);
        break;
    }
    default:
        break;
    }
    if (deliver)
        TVPlaybackBackend::deliver(link, event);
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void TVPlaybackBackend::deliver(const std::shared_ptr<PipelineLink> &link, const BusEvent &event)
{
    QMutexLocker lock(&link->inbox->mutex);
    if (TVPlaybackBackend *backend = link->inbox->owner)
        QMetaObject::invokeMethod(
            backend, [backend, event] { backend->handleBusEvent(event); }, Qt::QueuedConnection);
}

void TVPlaybackBackend::handleBusEvent(const BusEvent &event)
{
    if (event.item != m_item || m_item == 0)
        return;
    const quint64 item = m_item;
    switch (event.kind) {
    case BusEvent::Kind::error: {
        if (m_failed)
            return;
        const bool wasReady = m_ready;
        m_failed = true;
        m_wantPlaying = false;
        qCInfo(lcBackend) << "item" << item << "error:" << event.error.description << event.error.debug;
        // Stop network and decoding work; the failed item itself stays loaded.
        retirePipeline();
        m_pipelinePlaying = false;
        updateTimeControl();
        const bool isHTTP = m_url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
            || m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        ItemError error = event.error;
        if (error.domain == QLatin1String("gst-resource-error-quark") && error.code == GST_RESOURCE_ERROR_NOT_FOUND)
            error.description = isHTTP ? nimbText(QStringLiteral("Not found on the server (HTTP 404)"),
                                                  QStringLiteral("Sunucuda bulunamadı (HTTP 404)"))
                                       : nimbText(QStringLiteral("File not found"), QStringLiteral("Dosya bulunamadı"));
        if (wasReady) {
            emit itemFailedToPlayToEnd(item, error);
        } else if (isHTTP && error.code != GST_RESOURCE_ERROR_NOT_FOUND
                   && (!error.httpStatus || (!m_relayedFrom.isEmpty() && *error.httpStatus == 502))) {
            // souphttpsrc 1.22 reports a refused connection, an unknown host
            // and a refused certificate alike, as a generic flow error (and a
            // relay answers them with 502); a connection of our own to the
            // stream's host names what happened.
            probeConnectionThenFail(item, error);
        } else {
            emit itemFailed(item, error);
        }
        return;
    }
    case BusEvent::Kind::eos:
        qCInfo(lcBackend) << "item" << item << "ended";
        m_wantPlaying = false;
        setPipelineState(GST_STATE_PAUSED);
        updateTimeControl();
        emit itemEnded(item);
        return;
    case BusEvent::Kind::buffering:
        // The rewind buffer is read from this machine: there is nothing to
        // wait for. Pausing it on a low mark right after a seek left it paused
        // for good when its full queue never reported the high one.
        if (m_link && m_link->kind == PipelineKind::slidingWindowSeeking)
            return;
        if (event.percent < 100) {
            if (!m_buffering) {
                qCInfo(lcBackend) << "item" << item << "buffering" << event.percent;
                m_buffering = true;
                if (m_wantPlaying)
                    setPipelineState(GST_STATE_PAUSED);
                updateTimeControl();
                if (m_ready && m_hasPlayed)
                    emit itemStalled(item);
            }
        } else if (m_buffering) {
            qCInfo(lcBackend) << "item" << item << "buffered";
            m_buffering = false;
            if (m_wantPlaying)
                setPipelineState(GST_STATE_PLAYING);
            updateTimeControl();
        }
        return;
    case BusEvent::Kind::seekRefused:
        if (!m_seekInFlight)
            return;
        m_seekInFlight = false;
        if (m_ready && m_link && m_link->pendingSeek) {
            const auto [seconds, tolerance] = *std::exchange(m_link->pendingSeek, std::nullopt);
            seek(seconds, tolerance);
        }
        return;
    case BusEvent::Kind::asyncDone:
        m_seekInFlight = false;
        if (m_ready && m_link && m_link->pendingSeek) {
            const auto [seconds, tolerance] = *std::exchange(m_link->pendingSeek, std::nullopt);
            seek(seconds, tolerance); // carries the rate asked for meanwhile
            return;
        }
        if (!m_ready && !m_failed) {
            m_ready = true;
            if (m_link && m_link->classic && m_pipeline) {
                // playbin announces no selected streams; it counts them.
                gint videos = 0, audios = 0;
                g_object_get(m_pipeline, "n-video", &videos, "n-audio", &audios, nullptr);
                m_hasVideo = videos > 0;
                m_hasAudio = audios > 0;
            }
            setRate(m_rate); // a rate asked for while loading
            emit itemReady(item);
        } else if (m_ready && !qFuzzyCompare(m_rate, m_appliedRate)) {
            setRate(m_rate); // a rate asked for during a seek
        }
        return;
    case BusEvent::Kind::stateChanged:
        m_pipelinePlaying = event.newState == GST_STATE_PLAYING;
        if (m_pipelinePlaying)
            m_hasPlayed = true;
        updateTimeControl();
        return;
    case BusEvent::Kind::streamsSelected:
        m_hasVideo = event.hasVideo;
        m_hasAudio = event.hasAudio;
        return;
    }
}

void TVPlaybackBackend::probeConnectionThenFail(quint64 item, const ItemError &error)
{
    const QUrl target = m_relayedFrom.isEmpty() ? m_url : m_relayedFrom;
    const bool secure = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const QString host = target.host();
    auto *socket = new QSslSocket(this);
    auto *timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    auto done = std::make_shared<bool>(false);
    auto finish = [this, socket, item, error, done](const QString &problem) {
        if (*done)
            return;
        *done = true;
        socket->abort();
        socket->deleteLater();
        if (item != m_item)
            return;
        ItemError result = error;
        if (!problem.isEmpty()) {
            result.description = problem;
            result.debug = problem + QLatin1Char('\n') + error.debug;
        }
        emit itemFailed(item, result);
    };
    connect(socket, &QSslSocket::sslErrors, this, [finish](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &e : errors)
            texts << e.errorString();
        finish(certificateErrorPrefix() + texts.join(QStringLiteral("; ")));
    });
    connect(socket, &QSslSocket::handshakeInterruptedOnError, this, [finish](const QSslError &e) {
        finish(certificateErrorPrefix() + e.errorString());
    });
    connect(socket, &QSslSocket::encrypted, this, [finish] { finish({}); });
    if (!secure)
        connect(socket, &QAbstractSocket::connected, this, [finish] { finish({}); });
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [finish, socket, host](QAbstractSocket::SocketError code) {
                switch (code) {
                case QAbstractSocket::SslHandshakeFailedError:
                case QAbstractSocket::SslInternalError:
                    finish(nimbText(QStringLiteral("TLS handshake failed: "),
                                    QStringLiteral("TLS el sıkışması başarısız: "))
                           + socket->errorString());
                    return;
                case QAbstractSocket::HostNotFoundError:
                    finish(nimbText(QStringLiteral("Server not found: "), QStringLiteral("Sunucu bulunamadı: "))
                           + host);
                    return;
                case QAbstractSocket::ConnectionRefusedError:
                    finish(nimbText(QStringLiteral("Connection refused: "), QStringLiteral("Bağlantı reddedildi: "))
                           + host);
                    return;
                default:
                    finish({});
                }
            });
    connect(timeout, &QTimer::timeout, this, [finish] { finish({}); });
    timeout->start(3000);
    if (secure)
        socket->connectToHostEncrypted(host, quint16(target.port(443)));
    else
        socket->connectToHost(host, quint16(target.port(80)));
}

void TVPlaybackBackend::updateTimeControl()
{
    TimeControl status = TimeControl::paused;
    if (m_pipelinePlaying && !m_buffering && m_wantPlaying)
        status = TimeControl::playing;
    else if (m_wantPlaying && !m_failed)
        status = TimeControl::waiting;
    if (status == m_timeControl)
        return;
    m_timeControl = status;
    emit timeControlChanged(status);
}
