// The slot player rendering into the application's kind of video sink: a
// qml6glsink inside glsinkbin, shown by a Qt Quick window under Xvfb, with the
// window's grabbed picture checked for the test pattern.

#include "NimbLoopbackHttpServer.h"
#include "NimbTestMain.h"
#include "PlaybackFixtures.h"
#include "TVGStreamer.h"
#include "TVSlotPlayer.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include <gst/gst.h>

class TestSlotPlayerQml : public QObject
{
    Q_OBJECT
private slots:
    void rendersIntoQtQuickItem();
};

namespace {
// Samples one pixel in every 16 both ways, so a 640x360 grab costs 40 x 23 = 920 lookups, and
// returns how many distinct colours were seen. The number is a rough measure of picture content,
// not an exact colour count.
int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 16)
        for (int x = 0; x < image.width(); x += 16)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}
} // namespace

void TestSlotPlayerQml::rendersIntoQtQuickItem()
{
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");
    QVERIFY(TVGStreamer::ensureInitialized());
    if (!TVGStreamer::hasElementFactory("qml6glsink") || !TVGStreamer::hasElementFactory("glsinkbin"))
        NIMB_SKIP_MISSING("gstreamer1.0-qt6 is not installed");
    QTemporaryDir dir;
    QVERIFY(PlaybackFixtures::makeVodHLS(dir.path(), 8));
    NimbLoopbackHttpServer server;
    QVERIFY(server.listen());
    PlaybackFixtures::serveFolder(server, "vod", dir.path(), 20);

    // The sink element registers the QML video item type: create it first.
    GstElement *glsink = gst_element_factory_make("qml6glsink", nullptr);
    GstElement *sinkbin = gst_element_factory_make("glsinkbin", nullptr);
    QVERIFY(glsink && sinkbin);
    // glsinkbin uploads and converts frames to GL memory for the sink it holds, so the slot player
    // is handed this bin and not the bare qml6glsink.
    g_object_set(sinkbin, "sink", glsink, nullptr);

    QQuickView view;
    view.resize(640, 360);
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nimport org.freedesktop.gstreamer.Qt6GLVideoItem\n"
                      "Rectangle { color: \"black\"; anchors.fill: parent\n"
                      "  GstGLQt6VideoItem { objectName: \"video\"; anchors.fill: parent } }\n",
                      QUrl());
    QObject *root = component.create();
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *rootItem = qobject_cast<QQuickItem *>(root);
    // An item made by a component has no visual parent, and without one the window would not draw
    // it.
    rootItem->setParentItem(view.contentItem());
    rootItem->setSize(QSizeF(640, 360));
    auto *video = root->findChild<QQuickItem *>("video");
    QVERIFY(video);
    // qml6glsink refuses to start without its "widget", so the item is set before the player gets
    // the bin.
    g_object_set(glsink, "widget", video, nullptr);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(colourCount(view.grabWindow()) <= 2); // black before playback

    TVSlotPlayer slot(0, sinkbin, gst_element_factory_make("fakeaudiosink", nullptr));
    ResolvedBroadcastStream stream;
    stream.streamURL = server.url("/vod/index.m3u8");
    slot.load(stream, std::nullopt, std::nullopt, std::nullopt, TVAudioDSPConfig::make(false, false, 1.0f), true,
              1.0f);
    QTRY_VERIFY_WITH_TIMEOUT(slot.isPlaying(), 15000);
    // More than 8 sampled colours cannot come from the black start picture, which gave at most 2.
    QTRY_VERIFY_WITH_TIMEOUT(colourCount(view.grabWindow()) > 8, 10000);
    const auto telemetry = slot.readTelemetrySnapshot();
    QCOMPARE(telemetry.resolution, QString::fromUtf8("640\u00D7360"));
    slot.tearDown();
    // setParentItem gives no ownership, so the root is deleted by hand, after tearDown, because
    // the sink still refers to the video item inside it.
    delete root;
}

NIMB_TEST_GUI_MAIN(TestSlotPlayerQml)
#include "tst_slot_player_qml.moc"
