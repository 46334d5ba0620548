/*
 * Makes a GL sink bin per pipeline and remembers, for each slot, the newest inner sink and the
 * item to draw into. makeSink() and attach() may come in either order: each stores its own half
 * and binds the two when the other half is known.
 */
#include "TVSlotVideoSinks.h"

#include "TVGStreamer.h"
#include "TVVideoItemSupport.h"

#include <QQuickItem>

#include <gst/gst.h>

TVSlotVideoSinks::TVSlotVideoSinks(QObject *parent) : QObject(parent) {}

TVSlotVideoSinks::~TVSlotVideoSinks()
{
    for (GstElement *sink : std::as_const(m_sinks))
        gst_object_unref(sink);
}

GstElement *TVSlotVideoSinks::makeSink(int slotIndex)
{
    if (!TVGStreamer::ensureInitialized() || !TVGStreamer::hasElementFactory("qml6glsink")
        || !TVGStreamer::hasElementFactory("glsinkbin"))
        return nullptr;
    GstElement *glSink = gst_element_factory_make("qml6glsink", nullptr);
    GstElement *bin = gst_element_factory_make("glsinkbin", nullptr);
    if (!glSink || !bin) {
        // Either element can fail alone. Sinking the floating reference first makes it ours, so
        // the unref frees the one that was made.
        if (glSink)
            gst_object_unref(gst_object_ref_sink(glSink));
        if (bin)
            gst_object_unref(gst_object_ref_sink(bin));
        return nullptr;
    }
    g_object_set(bin, "sink", glSink, nullptr); // the bin takes the floating sink
    TVVideoItemSupport::instance()->markReady();
    if (GstElement *old = m_sinks.take(slotIndex))
        gst_object_unref(old);
    // This extra reference keeps the sink valid for attach() even after the pipeline has let go of
    // its bin.
    m_sinks.insert(slotIndex, GST_ELEMENT(gst_object_ref(glSink)));
    if (QQuickItem *item = m_items.value(slotIndex))
        g_object_set(glSink, "widget", item, nullptr);
    return bin;
}

bool TVSlotVideoSinks::attach(int slotIndex, QQuickItem *item)
{
    if (!item)
        return false;
    // Stored before the sink is looked up, so even a call that returns false takes effect at the
    // next makeSink().
    m_items.insert(slotIndex, item);
    GstElement *sink = m_sinks.value(slotIndex);
    if (!sink)
        return false;
    g_object_set(sink, "widget", item, nullptr);
    return true;
}
