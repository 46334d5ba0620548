#include "TVVideoSurface.h"

#include "NimbText.h"
#include "TVGStreamer.h"
#include "TVQtVideoSinkBin.h"
#include "TVVideoItemSupport.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>

#include <gst/gst.h>

#include <utility>

namespace {
constexpr char qtSinkFactory[] = "qml6glsink";
constexpr char sinkBinFactory[] = "glsinkbin";
constexpr char sinkWidgetProperty[] = "widget";

// Plays one black frame into `bin` (taking the reference) up to its preroll,
// with the frame kept off the item by its `glSink`, then tears it down.
// Blocking: a worker's job.
void prerollBlackFrame(GstElement *bin, GstElement *glSink)
{
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make("videotestsrc", nullptr);
    GstElement *filter = TVGStreamer::makeCapsFilter("video/x-raw,format=I420,width=1280,height=720,framerate=25/1");
    if (!TVGStreamer::allMade({pipeline, source, filter})) {
        gst_object_unref(bin);
        return;
    }
    g_object_set(source, "num-buffers", 1, nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "pattern", "black");
    g_object_set(glSink, "show-preroll-frame", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, filter, bin, nullptr);
    gst_object_unref(bin); // the pipeline holds it now
    if (gst_element_link_many(source, filter, bin, nullptr)
        && gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) {
        GstBus *bus = gst_element_get_bus(pipeline);
        if (GstMessage *message = gst_bus_timed_pop_filtered(
                bus, 3 * GST_SECOND, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)))
            gst_message_unref(message);
        gst_object_unref(bus);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}
} // namespace

TVVideoSurface::TVVideoSurface(QObject *parent) : QObject(parent)
{
    m_pending = true;
    if (!TVGStreamer::isInitializationPending()) {
        setUp();
        return;
    }
    TVGStreamer::whenInitialized(this, [this] { setUp(); });
}

void TVVideoSurface::setUp()
{
    if (!m_pending)
        return;
    m_pending = false;
    setUpSinks();
    if (m_available)
        TVVideoItemSupport::instance()->markReady();
    // The views have loaded their item by now (readiness loads it at once).
    if (QObject *root = m_root.data()) {
        m_root = nullptr;
        attachToWindow(root);
    }
    emit ready();
}

void TVVideoSurface::setUpSinks()
{
    const QString installHint = nimbText(
        QStringLiteral("The video picture needs the GStreamer Qt 6 sink: sudo apt install gstreamer1.0-qt6"),
        QStringLiteral("Video görüntüsü için GStreamer Qt 6 çıkışı gerekli: sudo apt install gstreamer1.0-qt6"));
    if (!TVGStreamer::ensureInitialized()) {
        m_unavailableReason = installHint;
        return;
    }
    if (!TVGStreamer::hasElementFactory(qtSinkFactory) || !TVGStreamer::hasElementFactory(sinkBinFactory)) {
        m_unavailableReason = installHint;
        return;
    }
    auto *newest = new GWeakRef;
    g_weak_ref_init(newest, nullptr);
    m_newestSink = newest;
    m_available = true;
    m_firstBin = makeSink();
    if (!m_firstBin) {
        m_available = false;
        m_unavailableReason = installHint;
    }
}

TVVideoSurface::~TVVideoSurface()
{
    if (m_firstBin)
        gst_object_unref(m_firstBin);
    if (m_newestSink) {
        g_weak_ref_clear(static_cast<GWeakRef *>(m_newestSink));
        delete static_cast<GWeakRef *>(m_newestSink);
    }
}

GstElement *TVVideoSurface::makeSink()
{
    // GStreamer has started but the set-up it queued for this thread has not
    // run yet: a pipeline made in that gap would get no sink and pick one
    // that opens a window of its own. The set-up runs now instead; the
    // queued call then finds nothing left to do.
    if (m_pending && TVGStreamer::isInitializationFinished())
        setUp();
    if (!m_available)
        return nullptr;
    // Made before the window said how it draws: fitted to it now.
    if (m_firstBin)
        return TVQtVideoSinkBin::forOutput(std::exchange(m_firstBin, nullptr));
    GstElement *glSink = nullptr;
    GstElement *bin = TVQtVideoSinkBin::make(&glSink);
    if (!bin)
        return nullptr;
    g_weak_ref_set(static_cast<GWeakRef *>(m_newestSink), glSink);
    bindNewestSink();
    return bin;
}

std::function<GstElement *()> TVVideoSurface::sinkFactory()
{
    return [self = QPointer<TVVideoSurface>(this)]() -> GstElement * { return self ? self->makeSink() : nullptr; };
}

void TVVideoSurface::bindNewestSink()
{
    if (!m_item)
        return;
    if (auto *sink = static_cast<GstElement *>(g_weak_ref_get(static_cast<GWeakRef *>(m_newestSink)))) {
        g_object_set(sink, sinkWidgetProperty, m_item.data(), nullptr);
        gst_object_unref(sink);
    }
}

namespace {
// Depth-first search of the visual item tree (items made by loaders and
// repeaters are not always QObject children of their visual parent).
QQuickItem *findVisualItem(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = findVisualItem(child, name))
            return found;
    return nullptr;
}
} // namespace

bool TVVideoSurface::attachToWindow(QObject *root)
{
    if (!root)
        return false;
    if (m_pending) {
        m_root = root;
        return true;
    }
    QQuickItem *start = nullptr;
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        start = window->contentItem();
    else
        start = qobject_cast<QQuickItem *>(root);
    return attachToItem(findVisualItem(start, videoItemObjectName()));
}

bool TVVideoSurface::attachToItem(QQuickItem *item)
{
    if (!m_available || !item)
        return false;
    if (m_item)
        disconnect(m_item, &QQuickItem::windowChanged, this, nullptr);
    m_item = item;
    bindNewestSink();
    connect(item, &QQuickItem::windowChanged, this, &TVVideoSurface::watchWindow);
    watchWindow(item->window());
    return true;
}

void TVVideoSurface::warmUpOutput(std::function<void()> done)
{
    // A bin of its own, bound to the item but not the newest: a later
    // re-attachment binds the streams' sinks, never this one.
    GstElement *glSink = nullptr;
    GstElement *bin = m_available && m_outputReady && m_item ? TVQtVideoSinkBin::make(&glSink) : nullptr;
    if (!bin) {
        done();
        return;
    }
    g_object_set(glSink, sinkWidgetProperty, m_item.data(), nullptr);
    QThreadPool::globalInstance()->start([bin, glSink, done = std::move(done),
                                          self = QPointer<TVVideoSurface>(this)]() mutable {
        prerollBlackFrame(bin, glSink);
        // The surface is looked at on its own thread only.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [self, done = std::move(done)] {
                if (self)
                    done();
            }, Qt::QueuedConnection);
    });
}

void TVVideoSurface::watchWindow(QQuickWindow *window)
{
    disconnect(m_windowConnection);
    // First: the renderer is read on the render thread before the queued
    // readiness below can reach this thread.
    TVQtVideoSinkBin::noteWindow(window);
    if (m_outputReady || !window)
        return;
    if (window->isSceneGraphInitialized()) {
        markOutputReady();
        return;
    }
    // Emitted on the render thread, after the sink's item has taken the
    // window's GL context there.
    m_windowConnection = connect(window, &QQuickWindow::sceneGraphInitialized, this,
                                 &TVVideoSurface::markOutputReady, Qt::QueuedConnection);
}

void TVVideoSurface::markOutputReady()
{
    disconnect(m_windowConnection);
    if (std::exchange(m_outputReady, true))
        return;
    emit outputReady();
}
