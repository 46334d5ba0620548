/*
 * Builds one GL sink inside its bin at construction, binds it to a QML item and reports when that
 * item's window can supply the GL context. attachToWindow() finds the item and passes it to
 * attachToItem(), which has watchWindow() follow the item from window to window until
 * markOutputReady() runs.
 */
#include "TVVideoSurface.h"

#include "NimbText.h"
#include "TVGStreamer.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gst/gst.h>

#include <utility>

namespace {
constexpr char qtSinkFactory[] = "qml6glsink";
constexpr char sinkBinFactory[] = "glsinkbin";
constexpr char sinkWidgetProperty[] = "widget";
} // namespace

// Each early return leaves both sink pointers null and sets the install hint; attachToItem() then
// refuses to bind.
TVVideoSurface::TVVideoSurface(QObject *parent) : QObject(parent)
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
    GstElement *glSink = gst_element_factory_make(qtSinkFactory, nullptr);
    GstElement *bin = gst_element_factory_make(sinkBinFactory, nullptr);
    if (!glSink || !bin) {
        if (glSink)
            gst_object_unref(gst_object_ref_sink(glSink));
        if (bin)
            gst_object_unref(gst_object_ref_sink(bin));
        m_unavailableReason = installHint;
        return;
    }
    // Turns the floating reference into the surface's own, released in the destructor.
    m_sinkBin = GST_ELEMENT(gst_object_ref_sink(bin));
    g_object_set(m_sinkBin, "sink", glSink, nullptr); // the bin takes the floating sink
    // Borrowed: it stays valid through the bin, which holds the sink.
    m_glSink = glSink;
}

TVVideoSurface::~TVVideoSurface()
{
    if (m_sinkBin)
        gst_object_unref(m_sinkBin);
}

namespace {
// Depth-first search of the visual item tree (items made by loaders and
// repeaters are not always QObject children of their visual parent).
QQuickItem *findVisualItem(QQuickItem *item, const QString &name)
{
    // Also covers a root that is neither a window nor an item, for which attachToWindow() passes
    // null.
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
    QQuickItem *start = nullptr;
    // A window is not an item itself, so the search starts at its content item.
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        start = window->contentItem();
    else
        start = qobject_cast<QQuickItem *>(root);
    return attachToItem(findVisualItem(start, videoItemObjectName()));
}

bool TVVideoSurface::attachToItem(QQuickItem *item)
{
    if (!m_glSink || !item)
        return false;
    g_object_set(m_glSink, sinkWidgetProperty, item, nullptr);
    // Must run before m_item is replaced. It stops a former item from reporting its windows, and
    // attaching the same item twice from connecting it twice.
    if (m_item)
        disconnect(m_item, &QQuickItem::windowChanged, this, nullptr);
    m_item = item;
    connect(item, &QQuickItem::windowChanged, this, &TVVideoSurface::watchWindow);
    // An item already in a window emits no windowChanged for it, so the present window is handed
    // over directly.
    watchWindow(item->window());
    return true;
}

void TVVideoSurface::watchWindow(QQuickWindow *window)
{
    // Drops the wait on a former window, so only the latest one counts. A null window just waits
    // for the next windowChanged.
    disconnect(m_windowConnection);
    if (m_outputReady || !window)
        return;
    // An initialised scene graph does not emit the signal again for this, so the state is tested
    // before waiting.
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
    // A queued call can still arrive after the disconnect; the exchange lets outputReady go out
    // once only, and nothing here sets the flag back.
    if (std::exchange(m_outputReady, true))
        return;
    emit outputReady();
}
