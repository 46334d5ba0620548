#include "TVGStreamer.h"

#include "TVSoupStreamGuard.h"

#include <QThreadPool>

#include <gst/gst.h>

#include <mutex>

namespace TVGStreamer {
namespace {

struct InitState {
    std::once_flag once;
    bool ok = false;
    QString error;
};

InitState &state()
{
    static InitState s;
    return s;
}

} // namespace

bool ensureInitialized()
{
    InitState &s = state();
    std::call_once(s.once, [&s] {
        // Before any plugin loads libsoup, so its stream class is wrapped from the start.
        TVSoupStreamGuard::install();
        GError *error = nullptr;
        s.ok = gst_init_check(nullptr, nullptr, &error);
        if (!s.ok) {
            s.error = error != nullptr ? QString::fromUtf8(error->message)
                                       : QStringLiteral("gst_init_check failed");
        }
        if (error != nullptr)
            g_error_free(error);
    });
    return s.ok;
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

void startPlaybackWarmUp()
{
    static std::once_flag once;
    std::call_once(once, [] { QThreadPool::globalInstance()->start([] { warmUpPlayback(); }); });
}

} // namespace TVGStreamer
