#include "NimbTestMain.h"
#include "TVGStreamer.h"

#include <QTest>

#include <gst/gst.h>

namespace {

// Whether the plugin that provides `factoryName` has its library loaded;
// nullopt when the factory is not installed.
std::optional<bool> pluginLoaded(const char *factoryName)
{
    GstElementFactory *factory = gst_element_factory_find(factoryName);
    if (!factory)
        return std::nullopt;
    GstPlugin *plugin = gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(factory));
    const bool loaded = plugin && gst_plugin_is_loaded(plugin);
    if (plugin)
        gst_object_unref(plugin);
    gst_object_unref(factory);
    return loaded;
}

} // namespace

class TestGStreamerWarmUp : public QObject
{
    Q_OBJECT

private slots:
    // A process that has only initialised GStreamer has not loaded the
    // playback plugins; the warm-up started from the window's thread returns at
    // once and loads them on a worker, once however often it is asked.
    void warmUpLoadsThePlaybackPluginsOffTheCallingThread()
    {
        QVERIFY(TVGStreamer::ensureInitialized());
        const char *const playbackFactories[] = {"hlsdemux2", "tsdemux", "h264parse", "avdec_h264", "souphttpsrc"};
        QList<const char *> installed;
        for (const char *name : playbackFactories) {
            const auto loaded = pluginLoaded(name);
            if (!loaded)
                continue;
            QVERIFY2(!*loaded, name); // nothing loaded them yet
            installed << name;
        }
        if (installed.isEmpty())
            NIMB_SKIP_MISSING("GStreamer's HLS and H.264 plugins are not installed");

        TVGStreamer::startPlaybackWarmUp();
        TVGStreamer::startPlaybackWarmUp();
        for (const char *name : std::as_const(installed))
            QTRY_VERIFY2_WITH_TIMEOUT(pluginLoaded(name).value_or(false), name, 30000);
        // Done on the worker: asked again on this thread, every factory is
        // already there to make.
        QVERIFY(TVGStreamer::warmUpPlayback() >= installed.size());
    }

    // The rehearsal plays the warm-up clip to its first frame and sound, which
    // loads and opens the clip's own demuxer and decoders.
    void rehearsalPrerollsTheWarmUpClip()
    {
        QVERIFY(TVGStreamer::ensureInitialized());
        for (const char *name : {"tsdemux", "avdec_h264", "avdec_aac"})
            if (!pluginLoaded(name))
                NIMB_SKIP_MISSING("GStreamer's MPEG-TS demuxer or libav decoders are not installed");
        QVERIFY(TVGStreamer::rehearsePlayback());
        for (const char *name : {"tsdemux", "h264parse", "avdec_h264"})
            QVERIFY2(pluginLoaded(name).value_or(false), name);
    }
};

NIMB_TEST_GUILESS_MAIN(TestGStreamerWarmUp)
#include "tst_gstreamer_warm_up.moc"
