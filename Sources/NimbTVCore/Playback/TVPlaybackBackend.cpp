#include "TVPlaybackBackend.h"

#include "NimbText.h"
#include "TVGStreamer.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cmath>

Q_LOGGING_CATEGORY(lcBackend, "nimbtv.playback.backend", QtWarningMsg)

namespace {

// GStreamer element, property and signal names used here.
constexpr const char *kPlaybin = "playbin3";
constexpr const char *kHlsDemux = "hlsdemux2";
constexpr const char *kPropUserAgent = "user-agent";
constexpr const char *kPropExtraHeaders = "extra-headers";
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
    return nullptr;
}

QString certificateErrorPrefix()
{
    return nimbText(QStringLiteral("TLS certificate error: "), QStringLiteral("TLS sertifika hatası: "));
}

std::optional<int> httpStatusFrom(const QString &debug)
{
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
    enum class Kind { error, eos, buffering, asyncDone, stateChanged, streamsSelected } kind = Kind::eos;
    quint64 item = 0;
    int percent = 0;
    int newState = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    ItemError error;
};

TVPlaybackBackend::TVPlaybackBackend(GstElement *videoSink, GstElement *audioSink, QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<TVPlaybackBackend::ItemError>();
    if (videoSink)
        gst_object_ref_sink(videoSink);
    if (audioSink)
        gst_object_ref_sink(audioSink);
    if (TVGStreamer::ensureInitialized())
        m_pipeline = gst_element_factory_make(kPlaybin, nullptr);
    if (!m_pipeline) {
        qCWarning(lcBackend) << "playbin3 is not available:" << TVGStreamer::initializationError();
        if (videoSink)
            gst_object_unref(videoSink);
        if (audioSink)
            gst_object_unref(audioSink);
        return;
    }
    gst_object_ref_sink(m_pipeline);
    if (videoSink) {
        g_object_set(m_pipeline, "video-sink", videoSink, nullptr);
        m_videoSink = videoSink; // keep our reference for stats
    }
    if (audioSink) {
        g_object_set(m_pipeline, "audio-sink", audioSink, nullptr);
        gst_object_unref(audioSink);
    }
    g_signal_connect(m_pipeline, "source-setup", G_CALLBACK(&TVPlaybackBackend::onSourceSetup), this);
    g_signal_connect(m_pipeline, "element-setup", G_CALLBACK(&TVPlaybackBackend::onElementSetup), this);
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, reinterpret_cast<GstBusSyncHandler>(&TVPlaybackBackend::onSyncMessage), this,
                             nullptr);
    gst_object_unref(bus);
}

TVPlaybackBackend::~TVPlaybackBackend()
{
    if (m_pipeline) {
        stopPipeline();
        GstBus *bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        g_signal_handlers_disconnect_by_data(m_pipeline, this);
        gst_object_unref(m_pipeline);
    }
    if (m_videoSink)
        gst_object_unref(m_videoSink);
    if (m_demuxerRef) {
        g_weak_ref_clear(static_cast<GWeakRef *>(m_demuxerRef));
        delete static_cast<GWeakRef *>(m_demuxerRef);
    }
}

quint64 TVPlaybackBackend::load(const QUrl &url, const QMap<QString, QString> &headers, const Limits &limits,
                                GstElement *audioFilter)
{
    if (audioFilter)
        gst_object_ref_sink(audioFilter);
    clear();
    m_item = ++m_nextItem;
    if (!m_pipeline) {
        if (audioFilter)
            gst_object_unref(audioFilter);
        const quint64 item = m_item;
        QMetaObject::invokeMethod(
            this,
            [this, item] {
                if (item == m_item)
                    emit itemFailed(item, ItemError{QStringLiteral("GStreamer playbin3 is not available"),
                                                    {}, 0, TVGStreamer::initializationError(), std::nullopt});
            },
            Qt::QueuedConnection);
        return m_item;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_headers = headers;
        m_limits = limits;
        m_indicated = 0;
    }
    m_busItem.store(m_item);
    m_url = url;
    qCDebug(lcBackend) << "item" << m_item << "loads" << url;
    g_object_set(m_pipeline, "uri", url.toEncoded().constData(), nullptr);
    g_object_set(m_pipeline, "audio-filter", audioFilter, nullptr);
    if (audioFilter)
        gst_object_unref(audioFilter);
    const qint64 bufferNs = limits.forwardBufferSeconds > 0
        ? qint64(limits.forwardBufferSeconds * double(GST_SECOND))
        : qint64(-1);
    setNumber(G_OBJECT(m_pipeline), kPropBufferDuration, bufferNs);
    m_wantPlaying = true;
    setPipelineState(GST_STATE_PLAYING);
    updateTimeControl();
    return m_item;
}

void TVPlaybackBackend::stopPipeline()
{
    // The source goes first. Its streaming thread can be inside the type-found
    // callback of the source bin, waiting for a lock that bin holds while a
    // pipeline-wide state change deactivates its pads, which in turn waits for
    // that same thread: stopping a channel just as its type was found froze
    // the whole window. With nothing else holding the bins' locks, stopping
    // the source alone lets that callback finish.
    GstElement *source = nullptr;
    if (hasProperty(G_OBJECT(m_pipeline), "source"))
        g_object_get(m_pipeline, "source", &source, nullptr);
    if (source) {
        gst_element_set_state(source, GST_STATE_NULL);
        gst_object_unref(source);
    }
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
}

void TVPlaybackBackend::clear()
{
    if (m_pipeline)
        stopPipeline();
    // Messages of the old item that are still queued carry its serial and are dropped.
    m_busItem.store(0);
    m_item = 0;
    m_ready = m_failed = m_wantPlaying = m_buffering = m_hasPlayed = m_pipelinePlaying = false;
    m_hasVideo = m_hasAudio = false;
    m_rate = m_appliedRate = 1.0;
    m_seekInFlight = false;
    QMutexLocker lock(&m_mutex);
    if (m_demuxerRef) {
        g_weak_ref_clear(static_cast<GWeakRef *>(m_demuxerRef));
        delete static_cast<GWeakRef *>(m_demuxerRef);
        m_demuxerRef = nullptr;
    }
    lock.unlock();
    updateTimeControl();
}

void TVPlaybackBackend::setLimits(const Limits &limits)
{
    GstElement *demuxer = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        m_limits = limits;
        if (m_demuxerRef)
            demuxer = GST_ELEMENT(g_weak_ref_get(static_cast<GWeakRef *>(m_demuxerRef)));
    }
    if (demuxer) {
        applyLimitsToDemuxer(demuxer, limits);
        gst_object_unref(demuxer);
    }
}

void TVPlaybackBackend::applyLimitsToDemuxer(GstElement *demuxer, const Limits &limits) const
{
    setNumber(G_OBJECT(demuxer), kPropMaxBitrate, std::max<qint64>(0, limits.peakBitRate));
    if (limits.forwardBufferSeconds > 0)
        setNumber(G_OBJECT(demuxer), kPropHighWatermark, qint64(limits.forwardBufferSeconds * double(GST_SECOND)));
}

void TVPlaybackBackend::setPipelineState(int state)
{
    if (m_pipeline && !(m_outputHeld && state != GST_STATE_NULL))
        gst_element_set_state(m_pipeline, GstState(state));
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
    if (!gst_element_seek(m_pipeline, rate, GST_FORMAT_TIME,
                          GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                          gint64(*pos * double(GST_SECOND)), GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE))
        m_seekInFlight = false;
}

void TVPlaybackBackend::setVolume(double volume)
{
    if (m_pipeline)
        g_object_set(m_pipeline, "volume", std::clamp(volume, 0.0, 1.0), nullptr);
}

void TVPlaybackBackend::setMuted(bool muted)
{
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
    m_appliedRate = m_rate;
    m_seekInFlight = m_ready;
    if (!gst_element_seek(m_pipeline, m_rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                          gint64(std::max(0.0, seconds) * double(GST_SECOND)), GST_SEEK_TYPE_NONE,
                          GST_CLOCK_TIME_NONE))
        m_seekInFlight = false;
}

std::optional<double> TVPlaybackBackend::position() const
{
    gint64 pos = 0;
    if (m_pipeline && m_item && gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &pos) && pos >= 0)
        return double(pos) / double(GST_SECOND);
    return std::nullopt;
}

std::optional<double> TVPlaybackBackend::duration() const
{
    gint64 dur = 0;
    if (m_pipeline && m_item && gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &dur) && dur > 0)
        return double(dur) / double(GST_SECOND);
    return std::nullopt;
}

std::optional<std::pair<double, double>> TVPlaybackBackend::seekableRange() const
{
    if (!m_pipeline || !m_item)
        return std::nullopt;
    GstQuery *query = gst_query_new_seeking(GST_FORMAT_TIME);
    std::optional<std::pair<double, double>> result;
    if (gst_element_query(m_pipeline, query)) {
        gboolean seekable = FALSE;
        gint64 start = -1, end = -1;
        gst_query_parse_seeking(query, nullptr, &seekable, &start, &end);
        if (seekable && start >= 0 && end > start)
            result = std::make_pair(double(start) / double(GST_SECOND), double(end) / double(GST_SECOND));
    }
    gst_query_unref(query);
    return result;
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
    GstElement *demuxer = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        s.indicatedBitsPerSecond = m_indicated;
        if (m_demuxerRef)
            demuxer = GST_ELEMENT(g_weak_ref_get(static_cast<GWeakRef *>(m_demuxerRef)));
    }
    if (demuxer) {
        s.bandwidthBitsPerSecond = getNumber(G_OBJECT(demuxer), kPropBandwidth);
        const double video = getNumber(G_OBJECT(demuxer), kPropLevelVideo);
        const double audio = getNumber(G_OBJECT(demuxer), kPropLevelAudio);
        s.bufferAheadSeconds = (video > 0 ? video : audio) / double(GST_SECOND);
        gst_object_unref(demuxer);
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

void TVPlaybackBackend::onSourceSetup(GstElement *, GstElement *source, void *self)
{
    auto *backend = static_cast<TVPlaybackBackend *>(self);
    QMap<QString, QString> headers;
    {
        QMutexLocker lock(&backend->m_mutex);
        headers = backend->m_headers;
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
        gst_structure_set(extra, it.key().toUtf8().constData(), G_TYPE_STRING, it.value().toUtf8().constData(),
                          nullptr);
        anyExtra = true;
    }
    if (anyExtra && hasProperty(G_OBJECT(source), kPropExtraHeaders))
        g_object_set(source, kPropExtraHeaders, extra, nullptr);
    gst_structure_free(extra);
}

void TVPlaybackBackend::onElementSetup(GstElement *, GstElement *element, void *self)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory || qstrcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), kHlsDemux) != 0)
        return;
    auto *backend = static_cast<TVPlaybackBackend *>(self);
    Limits limits;
    {
        QMutexLocker lock(&backend->m_mutex);
        limits = backend->m_limits;
        if (!backend->m_demuxerRef) {
            auto *ref = new GWeakRef;
            g_weak_ref_init(ref, element);
            backend->m_demuxerRef = ref;
        } else {
            g_weak_ref_set(static_cast<GWeakRef *>(backend->m_demuxerRef), element);
        }
    }
    backend->applyLimitsToDemuxer(element, limits);
}

int TVPlaybackBackend::onSyncMessage(GstBus *, GstMessage *message, void *self)
{
    auto *backend = static_cast<TVPlaybackBackend *>(self);
    BusEvent event;
    event.item = backend->m_busItem.load();
    bool deliver = false;
    const bool fromPipeline = GST_MESSAGE_SRC(message) == GST_OBJECT(backend->m_pipeline);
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
            QMutexLocker lock(&backend->m_mutex);
            backend->m_indicated = std::max(backend->m_indicated, double(bitrate));
        }
        if (tags)
            gst_tag_list_unref(tags);
        break;
    }
    default:
        break;
    }
    if (deliver && event.item != 0) {
        QMetaObject::invokeMethod(
            backend, [backend, event] { backend->handleBusEvent(event); }, Qt::QueuedConnection);
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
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
        m_busItem.store(0);
        setPipelineState(GST_STATE_NULL);
        m_pipelinePlaying = false;
        updateTimeControl();
        if (wasReady) {
            emit itemFailedToPlayToEnd(item, event.error);
        } else if (m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                   && !event.error.httpStatus) {
            // souphttpsrc 1.22 reports a refused certificate only as a generic
            // flow error; a handshake of our own names the TLS failure.
            probeTLSThenFail(item, event.error);
        } else {
            emit itemFailed(item, event.error);
        }
        return;
    }
    case BusEvent::Kind::eos:
        m_wantPlaying = false;
        setPipelineState(GST_STATE_PAUSED);
        updateTimeControl();
        emit itemEnded(item);
        return;
    case BusEvent::Kind::buffering:
        if (event.percent < 100) {
            if (!m_buffering) {
                m_buffering = true;
                if (m_wantPlaying)
                    setPipelineState(GST_STATE_PAUSED);
                updateTimeControl();
                if (m_ready && m_hasPlayed)
                    emit itemStalled(item);
            }
        } else if (m_buffering) {
            m_buffering = false;
            if (m_wantPlaying)
                setPipelineState(GST_STATE_PLAYING);
            updateTimeControl();
        }
        return;
    case BusEvent::Kind::asyncDone:
        m_seekInFlight = false;
        if (!m_ready && !m_failed) {
            m_ready = true;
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

void TVPlaybackBackend::probeTLSThenFail(quint64 item, const ItemError &error)
{
    auto *socket = new QSslSocket(this);
    auto *timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    auto done = std::make_shared<bool>(false);
    auto finish = [this, socket, item, error, done](const QString &tlsProblem) {
        if (*done)
            return;
        *done = true;
        socket->abort();
        socket->deleteLater();
        if (item != m_item)
            return;
        ItemError result = error;
        if (!tlsProblem.isEmpty()) {
            result.description = tlsProblem;
            result.debug = QStringLiteral("TLS handshake failed: ") + tlsProblem + QLatin1Char('\n') + error.debug;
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
    connect(socket, &QAbstractSocket::errorOccurred, this, [finish, socket](QAbstractSocket::SocketError code) {
        if (code == QAbstractSocket::SslHandshakeFailedError || code == QAbstractSocket::SslInternalError)
            finish(nimbText(QStringLiteral("TLS handshake failed: "), QStringLiteral("TLS el sıkışması başarısız: "))
                   + socket->errorString());
        else
            finish({});
    });
    connect(timeout, &QTimer::timeout, this, [finish] { finish({}); });
    timeout->start(3000);
    socket->connectToHostEncrypted(m_url.host(), quint16(m_url.port(443)));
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
