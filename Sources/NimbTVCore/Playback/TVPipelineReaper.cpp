#include "TVPipelineReaper.h"

#include "TVPipelineCalls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QThreadPool>

#include <gst/gst.h>

#include <atomic>
#include <mutex>

Q_LOGGING_CATEGORY(lcReaper, "nimbtv.playback.reaper", QtWarningMsg)

namespace {

std::atomic<int> g_pending{0};

QThreadPool *pool()
{
    // Never destroyed: a static pool would wait for its workers in an exit
    // handler, after GStreamer may already be gone.
    static QThreadPool *instance = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(8);
        p->setExpiryTimeout(10000);
        return p;
    }();
    return instance;
}

// How long the application object's destruction waits for stops still
// running: a stop may wait out its demuxer's settling and then join threads.
constexpr int kExitWaitMs = TVPipelineReaper::settleTimeoutMs + 7000;

// Whoever owns the process may leave main() while a stop still runs on a
// worker; what the application object and the static objects free on the way
// out may still be used by GStreamer there. The application object's
// destruction therefore waits for the stops first.
void waitAtExit()
{
    static std::once_flag registered;
    std::call_once(registered, [] { qAddPostRoutine([] { TVPipelineReaper::waitForIdle(kExitWaitMs); }); });
}

GstPadProbeReturn dropBuffers(GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_DROP; }

// From now on the pipeline's video sink shows nothing: a retired pipeline may
// still push a few frames before its stop reaches the sink, and those must not
// flash the previous channel into a surface the next pipeline draws into.
void blockVideo(GstElement *pipeline)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(pipeline), "video-sink"))
        return;
    GstElement *sink = nullptr;
    g_object_get(pipeline, "video-sink", &sink, nullptr);
    if (!sink)
        return;
    if (GstPad *pad = gst_element_get_static_pad(sink, "sink")) {
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          &dropBuffers, nullptr, nullptr);
        gst_object_unref(pad);
    }
    gst_object_unref(sink);
}

} // namespace

void TVPipelineReaper::retire(GstElement *pipeline, std::shared_ptr<std::atomic<bool>> settled,
                              TVPipelineCalls *after, std::shared_ptr<void> keepAlive)
{
    if (!pipeline)
        return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(pipeline), "mute"))
        g_object_set(pipeline, "mute", TRUE, nullptr);
    blockVideo(pipeline);
    waitAtExit();
    ++g_pending;
    QElapsedTimer sinceRetired;
    sinceRetired.start();
    // Copies of the stop travel through the queues; the one holder lets the
    // kept object go right after the stop, not when the last copy is gone.
    auto kept = std::make_shared<std::shared_ptr<void>>(std::move(keepAlive));
    auto stop = [pipeline, settled, sinceRetired, kept] {
        const qint64 queued = sinceRetired.elapsed();
        if (settled) {
            QDeadlineTimer deadline(settleTimeoutMs);
            while (!settled->load() && !deadline.hasExpired())
                QThread::msleep(10);
            if (!settled->load())
                qCWarning(lcReaper) << "stopping a pipeline that did not settle within" << settleTimeoutMs << "ms";
        }
        const qint64 stopping = sinceRetired.elapsed();
        const QByteArray name(GST_OBJECT_NAME(pipeline));
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        kept->reset();
        qCDebug(lcReaper) << name.constData() << "stop started" << queued << "ms after retiring, settled at"
                          << stopping << "ms, freed at" << sinceRetired.elapsed() << "ms";
        --g_pending;
    };
    if (after)
        after->post([stop] { pool()->start(stop); });
    else
        pool()->start(stop);
}

int TVPipelineReaper::pending() { return g_pending.load(); }

bool TVPipelineReaper::waitForIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (g_pending.load() > 0 && !deadline.hasExpired())
        QThread::msleep(5);
    const bool idle = g_pending.load() == 0;
    if (!idle)
        qCWarning(lcReaper) << g_pending.load() << "pipeline(s) still stopping";
    return idle;
}
