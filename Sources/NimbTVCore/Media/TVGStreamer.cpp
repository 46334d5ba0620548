#include "TVGStreamer.h"

#include "TVSoupStreamGuard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QUrl>

#include <gst/gst.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace TVGStreamer {
namespace {

struct Waiter {
    QPointer<QObject> context;
    std::function<void()> done;
};

struct InitState {
    std::once_flag once;
    bool ok = false;
    QString error;
    std::atomic<bool> finished = false;
    std::once_flag started;
    std::atomic<bool> startedOnThread = false;
    std::mutex waitersMutex;
    QList<Waiter> waiters; // called once `finished` is set
};

InitState &state()
{
    static InitState s;
    return s;
}

// Through the application's event loop: the context is only looked at there,
// on the thread that may delete it.
void post(const Waiter &waiter)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [waiter] {
                if (waiter.context)
                    waiter.done();
            },
            Qt::QueuedConnection);
}

// Ends the initialisation's bookkeeping: from here on whenInitialized() posts
// at once, and the waiters registered so far are posted in their order.
void markFinished(InitState &s)
{
    QList<Waiter> waiters;
    {
        std::lock_guard lock(s.waitersMutex);
        s.finished = true;
        waiters = std::exchange(s.waiters, {});
    }
    for (const Waiter &waiter : std::as_const(waiters))
        post(waiter);
}

constexpr int initializationNiceness = 10;

void waitForGate()
{
    const QString gate = qEnvironmentVariable("NIMBTV_GST_INIT_GATE");
    if (gate.isEmpty())
        return;
    const QDeadlineTimer deadline(120 * 1000);
    while (!QFileInfo::exists(gate) && !deadline.hasExpired())
        QThread::msleep(20);
}

} // namespace

bool ensureInitialized()
{
    InitState &s = state();
    std::call_once(s.once, [&s] {
        // Before any plugin loads libsoup, so its stream class is wrapped from the start.
        TVSoupStreamGuard::install();
        // Inside the once: every caller is held at the gate, so a caller that
        // waits for the initialisation is held as long as the gate is shut.
        waitForGate();
        GError *error = nullptr;
        s.ok = gst_init_check(nullptr, nullptr, &error);
        if (!s.ok) {
            s.error = error != nullptr ? QString::fromUtf8(error->message)
                                       : QStringLiteral("gst_init_check failed");
        }
        if (error != nullptr)
            g_error_free(error);
        markFinished(s);
    });
    return s.ok;
}

void startInitialization()
{
    InitState &s = state();
    std::call_once(s.started, [&s] {
        s.startedOnThread = true;
        // A thread of its own rather than the global pool: the scan would
        // hold one of the pool's few threads for seconds.
        std::thread([] {
            // Behind the window's threads for the processor: on a new home
            // the plugin scan (this thread and the scanner processes it
            // starts, which inherit its niceness) would take time from the
            // first frame.
            ::setpriority(PRIO_PROCESS, id_t(::gettid()), initializationNiceness);
            ensureInitialized();
        }).detach();
    });
}

bool isInitializationFinished()
{
    const InitState &s = state();
    if (s.finished.load())
        return true;
    // gst_init called by someone else counts too: a later ensureInitialized()
    // then returns at once. Not while our own thread is still inside
    // gst_init_check: GStreamer says it is initialised before its plugin
    // registry is loaded, and a caller taking that for the end would wait in
    // ensureInitialized() for the whole scan (seconds on a new home, far more
    // on a busy machine, where the scan runs at a lower priority).
    return !s.startedOnThread.load() && gst_is_initialized();
}

bool isInitializationPending()
{
    return state().startedOnThread.load() && !isInitializationFinished();
}

void whenInitialized(QObject *context, std::function<void()> done)
{
    InitState &s = state();
    Waiter waiter{context, std::move(done)};
    {
        std::lock_guard lock(s.waitersMutex);
        if (!s.finished) {
            s.waiters << std::move(waiter);
            startInitialization();
            return;
        }
    }
    post(waiter);
}

bool isInitialized()
{
    return gst_is_initialized();
}

QString initializationError()
{
    ensureInitialized();
    return state().error;
}

bool hasElementFactory(const char *factoryName)
{
    if (factoryName == nullptr || !ensureInitialized())
        return false;
    GstElementFactory *factory = gst_element_factory_find(factoryName);
    if (factory == nullptr)
        return false;
    gst_object_unref(factory);
    return true;
}

int warmUpPlayback()
{
    if (!ensureInitialized())
        return 0;
    // What a live HLS channel (H.264/H.265 and AAC/MP3 in MPEG-TS) and a
    // progressive file pass through, from source to sinks.
    static constexpr const char *factories[] = {
        "playbin3", "playbin", "urisourcebin", "uridecodebin", "decodebin3", "parsebin", "playsink",
        "streamsynchronizer", "input-selector", "typefind", "queue2", "multiqueue", "souphttpsrc",
        "hlsdemux2", "hlsdemux", "tsdemux", "qtdemux", "h264parse", "h265parse", "aacparse", "mpegaudioparse",
        "avdec_h264", "avdec_h265", "avdec_aac", "avdec_mp3", "videoconvert", "videoscale", "audioconvert",
        "audioresample", "volume", "scaletempo", "pulsesink", "autoaudiosink", "fakesink", "glupload",
        "glcolorconvert"};
    int made = 0;
    for (const char *name : factories) {
        if (GstElement *element = gst_element_factory_make(name, nullptr)) {
            gst_object_unref(gst_object_ref_sink(element));
            ++made;
        }
    }
    return made;
}

bool rehearsePlayback()
{
    if (!ensureInitialized())
        return false;
    QFile clip(QStringLiteral(":/nimbtv/playback/warm-up.ts"));
    if (!clip.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = clip.readAll();
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("nimbtv-warm-up-XXXXXX.ts")));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    // The classic player: GStreamer 1.22's playbin3 crashes often when a clip
    // this short ends while the player is being stopped. The demuxer, parsers
    // and decoders it opens are the ones playbin3 uses.
    GstElement *player = gst_element_factory_make("playbin", nullptr);
    if (!player)
        return false;
    gst_object_ref_sink(player);
    const QByteArray uri = QUrl::fromLocalFile(file.fileName()).toEncoded();
    g_object_set(player, "uri", uri.constData(), "video-sink", gst_element_factory_make("fakesink", nullptr),
                 "audio-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    bool prerolled = false;
    if (gst_element_set_state(player, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) {
        GstBus *bus = gst_element_get_bus(player);
        GstMessage *message = gst_bus_timed_pop_filtered(
            bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
        prerolled = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
    }
    gst_element_set_state(player, GST_STATE_NULL);
    gst_object_unref(player);
    return prerolled;
}

void startPlaybackWarmUp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QThreadPool::globalInstance()->start([] {
            warmUpPlayback();
            rehearsePlayback();
        });
    });
}

bool allMade(std::initializer_list<GstElement *> elements)
{
    bool all = true;
    for (GstElement *element : elements)
        all = all && element;
    if (!all)
        for (GstElement *element : elements)
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
    return all;
}

GstElement *makeCapsFilter(const char *caps)
{
    GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
    if (!filter)
        return nullptr;
    GstCaps *parsed = gst_caps_from_string(caps);
    g_object_set(filter, "caps", parsed, nullptr);
    gst_caps_unref(parsed);
    return filter;
}

} // namespace TVGStreamer
