#include "TVQtVideoSinkBin.h"

#include "TVGStreamer.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QRunnable>

#include <gst/gst.h>

#include <atomic>

namespace {
Q_LOGGING_CATEGORY(lcSinkBin, "nimbtv.video", QtWarningMsg)

enum class Renderer { unknown, gpu, software };
std::atomic<Renderer> renderer{Renderer::unknown};
std::atomic<bool> reading{false};

// On the render thread, with the window's context current.
void readCurrentRenderer()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context) {
        reading = false; // not GL (or not current): the next window may tell
        return;
    }
    const auto *name = reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
    const QByteArray text(name ? name : "");
    const bool software = TVQtVideoSinkBin::isSoftwareRenderer(text);
    renderer = software ? Renderer::software : Renderer::gpu;
    qCInfo(lcSinkBin) << "the window draws with" << text
                      << (software ? "(software: colours are converted before the upload)" : "");
}

// A new bin converting to RGBA in front of `glSinkBin` (which it refs), or
// nullptr when one cannot be made.
GstElement *softwareConvertingBin(GstElement *glSinkBin)
{
    GstElement *bin = gst_bin_new(nullptr);
    GstElement *convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement *filter = TVGStreamer::makeCapsFilter("video/x-raw,format=RGBA");
    if (!TVGStreamer::allMade({bin, convert, filter}))
        return nullptr;
    gst_object_ref_sink(bin);
    gst_bin_add_many(GST_BIN(bin), convert, filter, glSinkBin, nullptr); // the bin takes convert and filter
    GstPad *pad = gst_element_get_static_pad(convert, "sink");
    const bool linked = gst_element_link_many(convert, filter, glSinkBin, nullptr)
        && gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
    gst_object_unref(pad);
    if (!linked) {
        gst_object_unref(bin);
        return nullptr;
    }
    return bin;
}
} // namespace

namespace TVQtVideoSinkBin {

bool isSoftwareRenderer(const QByteArray &rendererName)
{
    const QByteArray name = rendererName.toLower();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software rasterizer")
        || name.contains("swrast");
}

void noteWindow(QQuickWindow *window)
{
    if (!window || renderer != Renderer::unknown || reading.exchange(true))
        return;
    if (window->isSceneGraphInitialized()) {
        window->scheduleRenderJob(QRunnable::create(&readCurrentRenderer), QQuickWindow::NoStage);
        return;
    }
    QObject::connect(window, &QQuickWindow::sceneGraphInitialized, window, &readCurrentRenderer,
                     Qt::DirectConnection);
}

bool rendersInSoftware() { return renderer == Renderer::software; }

GstElement *make(GstElement **glSink)
{
    GstElement *sink = gst_element_factory_make("qml6glsink", nullptr);
    GstElement *bin = gst_element_factory_make("glsinkbin", nullptr);
    if (!TVGStreamer::allMade({sink, bin}))
        return nullptr;
    gst_object_ref_sink(bin);
    g_object_set(bin, "sink", sink, nullptr); // the bin takes the floating sink
    *glSink = sink;
    return forOutput(bin);
}

GstElement *forOutput(GstElement *glSinkBin)
{
    if (!glSinkBin || !rendersInSoftware())
        return glSinkBin;
    GstElement *bin = softwareConvertingBin(glSinkBin);
    if (!bin)
        return glSinkBin; // the GPU's way still shows the picture
    gst_object_unref(glSinkBin); // the outer bin holds it now
    return bin;
}

} // namespace TVQtVideoSinkBin
