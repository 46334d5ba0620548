// The floor of a channel change for bench_zap_window.sh: one warm playbin3 in
// one process, nothing else in its way, switched from channel to channel the
// way a player does (READY, the new address, PLAYING), timed from the switch to
// the first buffer at the video sink.
//
//   zap_floor gl|fake ROUNDS URI...
//
// "gl" plays into glimagesink (a window of its own), "fake" into
// fakevideosink; sound goes to a fake sink. The first address plays until its
// first buffer before the rounds start; each round then switches to the next
// address (in a ring), prints the ms to its first video buffer, and lets it
// play 1.5 s. Exits 1 on a pipeline error or a round with no buffer in 20 s.

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
std::atomic<bool> g_buffer{false};

GstPadProbeReturn onBuffer(GstPad *, GstPadProbeInfo *, gpointer)
{
    g_buffer = true;
    return GST_PAD_PROBE_OK;
}

// Waits for the first video buffer since the flag was cleared, watching the bus
// for errors; false on an error or after 20 s.
bool waitForBuffer(GstElement *pipeline)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    const Clock::time_point start = Clock::now();
    bool ok = false;
    while (Clock::now() - start < std::chrono::seconds(20)) {
        if (g_buffer) {
            ok = true;
            break;
        }
        if (GstMessage *message = gst_bus_timed_pop_filtered(bus, 200 * GST_USECOND, GST_MESSAGE_ERROR)) {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            std::fprintf(stderr, "zap_floor: %s\n", error ? error->message : "error");
            g_clear_error(&error);
            gst_message_unref(message);
            break;
        }
    }
    gst_object_unref(bus);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    if (argc < 4 || (std::strcmp(argv[1], "gl") != 0 && std::strcmp(argv[1], "fake") != 0)) {
        std::fprintf(stderr, "usage: zap_floor gl|fake ROUNDS URI...\n");
        return 2;
    }
    const bool gl = std::strcmp(argv[1], "gl") == 0;
    const int rounds = std::atoi(argv[2]);
    std::vector<std::string> uris(argv + 3, argv + argc);

    GstElement *pipeline = gst_element_factory_make("playbin3", nullptr);
    GstElement *videoSink = gst_element_factory_make(gl ? "glimagesink" : "fakevideosink", nullptr);
    GstElement *audioSink = gst_element_factory_make("fakesink", nullptr);
    if (!pipeline || !videoSink || !audioSink) {
        std::fprintf(stderr, "zap_floor: playbin3, %s or fakesink is missing\n", gl ? "glimagesink" : "fakevideosink");
        return 1;
    }
    g_object_set(audioSink, "sync", TRUE, nullptr);
    g_object_set(pipeline, "video-sink", videoSink, "audio-sink", audioSink, nullptr);
    GstPad *pad = gst_element_get_static_pad(videoSink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onBuffer, nullptr, nullptr);
    gst_object_unref(pad);

    g_object_set(pipeline, "uri", uris[0].c_str(), nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    if (!waitForBuffer(pipeline))
        return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int round = 0; round < rounds; ++round) {
        const std::string &uri = uris[size_t(round + 1) % uris.size()];
        const Clock::time_point start = Clock::now();
        gst_element_set_state(pipeline, GST_STATE_READY);
        g_buffer = false;
        g_object_set(pipeline, "uri", uri.c_str(), nullptr);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        if (!waitForBuffer(pipeline))
            return 1;
        std::printf("%.1f\n", std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return 0;
}
