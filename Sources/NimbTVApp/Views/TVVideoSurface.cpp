#include "TVVideoSurface.h"

#include "NimbText.h"
#include "TVGStreamer.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gst/gst.h>

namespace {
constexpr char qtSinkFactory[] = "qml6glsink";
constexpr char sinkBinFactory[] = "glsinkbin";
constexpr char sinkWidgetProperty[] = "widget";
} // namespace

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
    m_sinkBin = GST_ELEMENT(gst_object_ref_sink(bin));
    g_object_set(m_sinkBin, "sink", glSink, nullptr); // the bin takes the floating sink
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
    m_item = item;
    return true;
}
