// The video sink bin on the window's real GL: which renderers count as
// software, and a solid picture played through the primary surface's sink
// into a real window, where the GL colour conversion is left with nothing to
// do on a software rasteriser (the conversion ran before the upload) and the
// picture still shows in its own colours.

#include "NimbTestMain.h"
#include "TVGStreamer.h"
#include "TVQtVideoSinkBin.h"
#include "TVVideoSurface.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <gst/gst.h>

namespace {
// The format going into the glcolorconvert inside `bin`, once negotiated.
QString colourConvertInput(GstElement *bin)
{
    QString format;
    // The recursive iterator also descends into nested bins, so the converter is found however
    // deep it sits inside `bin`.
    GstIterator *children = gst_bin_iterate_recurse(GST_BIN(bin));
    GValue child = G_VALUE_INIT;
    // The walk ends at the first format found or at any result other than OK. An empty string
    // therefore means there is no converter, or none with caps yet, and the caller's comparison
    // with a format name then fails.
    while (format.isEmpty() && gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&child));
        GstElementFactory *factory = gst_element_get_factory(element);
        if (factory && qstrcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "glcolorconvert") == 0) {
            GstPad *pad = gst_element_get_static_pad(element, "sink");
            if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
                // The string belongs to the caps, so it is copied into the QString before they are
                // released.
                format = QString::fromUtf8(gst_structure_get_string(gst_caps_get_structure(caps, 0), "format"));
                gst_caps_unref(caps);
            }
            gst_object_unref(pad);
        }
        // The value holds a reference to the child. Resetting it drops that reference and leaves
        // the value ready for the next step, so `element` must not be used after this.
        g_value_reset(&child);
    }
    g_value_unset(&child);
    gst_iterator_free(children);
    return format;
}

// The renderer of this machine's GL, read on a context of the test's own.
QByteArray ownRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return {};
    // QByteArray copies the driver's string while the context is still current. If no context
    // could be made, the result is empty, which counts as not software.
    const QByteArray name(reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)));
    context.doneCurrent();
    return name;
}
} // namespace

// The table test checks the classification of renderer names on strings alone. The playback test
// then uses the same classification on this machine's real renderer to decide which format to
// expect at the converter.
class TestVideoSinkBin : public QObject
{
    Q_OBJECT
private slots:
    void softwareRenderers_data()
    {
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        QTest::newRow("softpipe") << QByteArray("softpipe") << true;
        QTest::newRow("classic swrast") << QByteArray("Software Rasterizer") << true;
        QTest::newRow("intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
        // A hardware name that mentions LLVM, so matching on that word alone would fail this row.
        QTest::newRow("amd") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)")
                             << false;
        QTest::newRow("nvidia") << QByteArray("NVIDIA GeForce GTX 1650/PCIe/SSE2") << false;
        QTest::newRow("virgl") << QByteArray("virgl (llvmpipe)") << true; // a guest whose host draws in software
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void softwareRenderers()
    {
        QFETCH(QByteArray, renderer);
        QFETCH(bool, software);
        QCOMPARE(TVQtVideoSinkBin::isSoftwareRenderer(renderer), software);
    }

    void solidPictureThroughTheSurface()
    {
        if (!TVGStreamer::ensureInitialized())
            NIMB_SKIP_MISSING("GStreamer did not start");
        TVVideoSurface surface;
        if (!surface.isAvailable())
            NIMB_SKIP_MISSING("gstreamer1.0-qt6 is not installed");
        QQmlApplicationEngine engine;
        engine.loadData(R"(
            import QtQuick
            import QtQuick.Window
            import org.freedesktop.gstreamer.Qt6GLVideoItem
            Window {
                width: 320; height: 240; color: "black"
                GstGLQt6VideoItem { objectName: "primaryVideoItem"; anchors.fill: parent }
            })");
        // A QML error, such as an import that can't be resolved, leaves the engine without root
        // objects and is caught here.
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(surface.attachToWindow(window));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY_WITH_TIMEOUT(surface.isOutputReady(), 30000);
        const bool software = TVQtVideoSinkBin::isSoftwareRenderer(ownRenderer());
        QCOMPARE(TVQtVideoSinkBin::rendersInSoftware(), software);

        // The surface's first sink (made before the window drew) and a later one.
        for (int round = 0; round < 2; ++round) {
            GstElement *pipeline = gst_pipeline_new(nullptr);
            GstElement *source = gst_element_factory_make("videotestsrc", nullptr);
            GstElement *filter
                = TVGStreamer::makeCapsFilter("video/x-raw,format=I420,width=320,height=240,framerate=25/1");
            GstElement *sink = surface.makeSink();
            QVERIFY(pipeline && source && filter && sink);
            // The setter parses the text into the property's enum, so the pattern can be given by
            // name.
            gst_util_set_object_arg(G_OBJECT(source), "pattern", round == 0 ? "red" : "blue");
            gst_bin_add_many(GST_BIN(pipeline), source, filter, sink, nullptr);
            gst_object_unref(sink); // the pipeline holds it
            QVERIFY(gst_element_link_many(source, filter, sink, nullptr));
            // A pipeline with a sink usually answers ASYNC here, so only an outright failure
            // counts. The picture itself is awaited below.
            QVERIFY(gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);

            const QColor wanted = round == 0 ? QColor(255, 0, 0) : QColor(0, 0, 255);
            const auto shows = [&] {
                const QColor seen = window->grabWindow().pixelColor(160, 120);
                // Each channel may be off by up to 39: for red, (216, 39, 39) passes. A black
                // window or the previous round's red is 255 off in the blue round, so neither can
                // pass for the new picture.
                return qAbs(seen.red() - wanted.red()) < 40 && qAbs(seen.green() - wanted.green()) < 40
                    && qAbs(seen.blue() - wanted.blue()) < 40;
            };
            QTRY_VERIFY_WITH_TIMEOUT(shows(), 30000);
            // Read after the picture shows, when caps must have been negotiated, and before the
            // pipeline stops, since deactivating the pads clears their caps. I420 is the source's
            // own format arriving unconverted.
            QCOMPARE(colourConvertInput(sink), software ? QStringLiteral("RGBA") : QStringLiteral("I420"));
            gst_element_set_state(pipeline, GST_STATE_NULL);
            // This drops the last reference held here, so `sink` must not be used afterwards. The
            // next round asks the surface for another.
            gst_object_unref(pipeline);
        }
    }
};

NIMB_TEST_GUI_MAIN(TestVideoSinkBin)
#include "tst_video_sink_bin.moc"
