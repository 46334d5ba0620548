// The audio-filter bin on real GStreamer pipelines: test tones go through the
// bin into an appsink and the output level is measured.

#include "NimbTestMain.h"
#include "NimbTimeGuard.h"
#include "TVAudioProcessor.h"
#include "TVGStreamer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <chrono>
#include <cmath>
#include <vector>

using namespace std::chrono_literals;

// GLib's library constructor allocates its first quark table (16 KiB) and drops
// it, by design, when GStreamer's registrations outgrow it; LeakSanitizer then
// reports that block. GLib has no frame pointers, so only the slow unwinder sees
// the loader's frames (library constructors) that tell this block apart; every
// other allocation stays checked. The exception names the loader's library, not
// a function, so it holds without debug symbols or a symbolizer.
extern "C" const char *__asan_default_options()
{
    // AddressSanitizer looks this function up by its exact C name at startup, so neither the name
    // nor the linkage may change. The slow unwinder makes each recorded allocation dearer.
    return "fast_unwind_on_malloc=0";
}
// LeakSanitizer hides a leak when the pattern matches any frame of its allocation stack, so keep
// it as narrow as this one.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:ld-linux\n";
}

namespace {

// An empty error means the run reached the end of the stream; check it first, since the other
// figures may come from a partial run.
struct Level
{
    double rms = 0;        // over every output sample
    double tailRMS = 0;    // over the last quarter of the output
    float peak = 0;
    // Counts single floats over all channels, not frames: one stereo buffer of 1024 frames adds
    // 2048.
    qsizetype samples = 0;
    QString error;
};

// Pulls every sample from the appsink (float output) and measures it.
Level drain(GstElement *pipeline, GstElement *appsink)
{
    // The caller must already have set the pipeline to PLAYING, and must not set it to NULL until
    // this returns, because queued samples and bus messages are lost by then.
    Level level;
    std::vector<float> all;
    // The sink hands out samples only once the pipeline has prerolled.
    if (gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_FAILURE)
        level.error = QStringLiteral("pipeline did not start");
    // A null result means end of stream, a stopped sink or five seconds without data. The loop
    // cannot tell these apart, so the end of stream is checked separately below.
    while (GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(appsink), 5 * GST_SECOND)) {
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // The cast is valid only because the sink's caps demand F32LE.
            const auto *data = reinterpret_cast<const float *>(map.data);
            // The samples are copied out because the mapped memory may not be used after the
            // unmap.
            all.insert(all.end(), data, data + map.size / sizeof(float));
            gst_buffer_unmap(buffer, &map);
        }
        // The pulled sample belongs to this loop, while the buffer is only borrowed from it, so
        // the sample is released last.
        gst_sample_unref(sample);
    }
    GstBus *bus = gst_element_get_bus(pipeline);
    // An error from an element says more than the general start failure, so it replaces that text.
    // It also comes before the end-of-stream check, which would otherwise hide the cause.
    if (GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        level.error = QString::fromUtf8(error->message);
        g_error_free(error);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    if (!gst_app_sink_is_eos(GST_APP_SINK(appsink)) && level.error.isEmpty())
        level.error = QStringLiteral("no end of stream");

    // Sums in double to keep precision over many samples, and gives 0 for an empty range instead
    // of dividing by zero.
    const auto rmsOf = [&all](size_t from) {
        double sum = 0;
        for (size_t i = from; i < all.size(); ++i)
            sum += double(all[i]) * all[i];
        return all.size() > from ? std::sqrt(sum / double(all.size() - from)) : 0.0;
    };
    level.samples = qsizetype(all.size());
    level.rms = rmsOf(0);
    // Skips the first three quarters, where a smoothed gain may still be moving: of 163840 floats,
    // measuring starts at 122880.
    level.tailRMS = rmsOf(all.size() * 3 / 4);
    for (float x : all)
        level.peak = std::max(level.peak, std::fabs(x));
    return level;
}

GstElement *floatAppSink()
{
    GstElement *sink = gst_element_factory_make("appsink", "out");
    GstCaps *caps = gst_caps_from_string("audio/x-raw,format=F32LE,layout=interleaved");
    // With sync off the sink does not wait for the clock, so a tone is delivered as fast as it can
    // be made. The caps fix the sample format that drain() reads.
    g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
    gst_caps_unref(caps);
    return sink;
}

// audiotestsrc (16-bit stereo sine at `volume`) ! audioconvert ! <tap bin> ! appsink
Level runTone(const std::shared_ptr<TVAudioDSPState> &state, double volume, int buffers = 40)
{
    NimbTimeGuard guard(20s, QStringLiteral("tone through the audio tap"));
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make("audiotestsrc", nullptr);
    // 40 buffers of 1024 frames at 48 kHz make about 0.85 seconds of tone, after which the source
    // ends the stream by itself.
    g_object_set(source, "wave", 0 /* sine */, "freq", 440.0, "volume", volume, "num-buffers", buffers,
                 "samplesperbuffer", 1024, nullptr);
    GstElement *sourceCaps = gst_element_factory_make("capsfilter", nullptr);
    // Forces 16-bit input, so the path to the float sink has to include a real conversion.
    GstCaps *caps = gst_caps_from_string("audio/x-raw,format=S16LE,channels=2,rate=48000");
    g_object_set(sourceCaps, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement *tap = TVAudioMixBuilder::makeAudioFilterBin(state, "tap");
    GstElement *sink = floatAppSink();
    if (tap == nullptr)
        return Level{.error = QStringLiteral("no tap bin")};
    // The bin takes over the floating references of the elements. They must share a parent before
    // they can be linked.
    gst_bin_add_many(GST_BIN(pipeline), source, sourceCaps, convert, tap, sink, nullptr);
    if (!gst_element_link_many(source, sourceCaps, convert, tap, sink, nullptr)) {
        gst_object_unref(pipeline);
        return Level{.error = QStringLiteral("link failed")};
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Measured while the pipeline still runs; the sink pointer is borrowed and is valid only until
    // the pipeline is released.
    Level level = drain(pipeline, sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return level;
}

constexpr double kSineRMS = 0.70710678; // RMS of a full-scale sine

} // namespace

class TestAudioTapPipeline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt Test runs this before the other tests, which rely on GStreamer being initialised when
        // they create elements.
        QVERIFY2(TVGStreamer::ensureInitialized(), qPrintable(TVGStreamer::initializationError()));
        QVERIFY(TVGStreamer::ensureInitialized()); // idempotent
        QVERIFY(TVGStreamer::isInitialized());
        QVERIFY(TVGStreamer::hasElementFactory("scaletempo"));
        QVERIFY(!TVGStreamer::hasElementFactory("no-such-element-anywhere"));
    }

    void binHasTheDocumentedShape()
    {
        GstElement *bin = TVAudioMixBuilder::makeAudioFilterBin(std::make_shared<TVAudioDSPState>(), "shape");
        QVERIFY(bin != nullptr);
        // No pipeline adopts this bin, so the test turns the floating reference into its own, and
        // the last unref then frees it.
        gst_object_ref_sink(bin);
        // The bin has to offer one pad of each name to be linked like a single element. Each
        // lookup returns a new reference, released below.
        GstPad *sink = gst_element_get_static_pad(bin, "sink");
        GstPad *src = gst_element_get_static_pad(bin, "src");
        QVERIFY(sink != nullptr && src != nullptr);
        GstElement *tap = gst_bin_get_by_name(GST_BIN(bin), TVAudioMixBuilder::kTapElementName);
        QVERIFY(tap != nullptr);
        QCOMPARE(QByteArray(G_OBJECT_TYPE_NAME(tap)), QByteArray("GstIdentity"));
        gst_object_unref(tap);
        gst_object_unref(sink);
        gst_object_unref(src);
        gst_object_unref(bin);
        QVERIFY(TVAudioMixBuilder::makeAudioFilterBin(nullptr) == nullptr);
    }

    void boostChangesTheMeasuredLevel_data()
    {
        QTest::addColumn<float>("boost");
        QTest::addColumn<double>("volume");
        QTest::addColumn<double>("expectedRMS");
        // The expected RMS is volume * boost * 0.7071. Even the largest row peaks at 0.25 * 3 =
        // 0.75, below the 0.96 threshold, so the level scales in a straight line.
        QTest::newRow("neutral") << 1.0f << 0.25 << 0.25 * kSineRMS;
        QTest::newRow("boost 2") << 2.0f << 0.25 << 0.5 * kSineRMS;
        QTest::newRow("boost 0.5") << 0.5f << 0.25 << 0.125 * kSineRMS;
        QTest::newRow("boost 3") << 3.0f << 0.25 << 0.75 * kSineRMS;
    }

    void boostChangesTheMeasuredLevel()
    {
        QFETCH(float, boost);
        QFETCH(double, volume);
        QFETCH(double, expectedRMS);
        auto state = std::make_shared<TVAudioDSPState>(TVAudioDSPConfig::make(false, false, boost));
        const Level level = runTone(state, volume);
        QVERIFY2(level.error.isEmpty(), qPrintable(level.error));
        // 40 buffers of 1024 stereo frames are 81920 floats; the exact count shows that the tap
        // neither drops nor adds audio.
        QCOMPARE(level.samples, qsizetype(40 * 1024 * 2));
        QVERIFY2(std::fabs(level.rms - expectedRMS) < 0.002, qPrintable(QString::number(level.rms)));
    }

    void loudBoostIsSoftLimited()
    {
        auto state = std::make_shared<TVAudioDSPState>(TVAudioDSPConfig::make(false, false, 3.0f));
        // The boosted sine would peak at 1.5, well past the limiter's threshold.
        const Level level = runTone(state, 0.5);
        QVERIFY2(level.error.isEmpty(), qPrintable(level.error));
        // Samples up to 0.96 pass unchanged and larger ones become 0.96 * tanh(...), so no output
        // can exceed 0.96.
        QVERIFY(level.peak <= 0.96f);
        // Without limiting the RMS would be about 1.06; it has to fall at least a fifth below
        // that, under 0.85.
        QVERIFY(level.rms < 1.5 * kSineRMS * 0.8);
        QVERIFY(level.rms > 0.5 * kSineRMS); // still louder than the input
    }

    void normaliserPullsTheLevelTowardsTheDayTarget()
    {
        auto state = std::make_shared<TVAudioDSPState>(TVAudioDSPConfig::make(true, false, 1.0f));
        // Twice the usual number of buffers gives level and gain time to settle. The input RMS is
        // about 0.177, so the gain falls from 1.0 towards 0.14 / 0.177, about 0.79, and only the
        // tail shows the final level.
        const Level level = runTone(state, 0.25, 80);
        QVERIFY2(level.error.isEmpty(), qPrintable(level.error));
        // The test shares the state with the bin, so the smoothed level can still be read after
        // the pipeline is gone.
        QVERIFY(std::fabs(state->smoothedRMS() - 0.25 * kSineRMS) < 0.002);
        // gain 0.14 / level: the output settles at an RMS of 0.14.
        QVERIFY2(std::fabs(level.tailRMS - 0.14) < 0.003, qPrintable(QString::number(level.tailRMS)));
    }

    void binKeepsTheStateAliveUntilDisposed()
    {
        // A weak pointer sees the state without keeping it alive, so expired() tells when the last
        // owner has let go.
        std::weak_ptr<TVAudioDSPState> watcher;
        GstElement *bin = nullptr;
        {
            auto state = std::make_shared<TVAudioDSPState>(TVAudioDSPConfig::make(false, false, 2.0f));
            watcher = state;
            bin = TVAudioMixBuilder::makeAudioFilterBin(state);
            QVERIFY(bin != nullptr);
            gst_object_ref_sink(bin);
        }
        // The local shared pointer went away with its scope, so the bin's hold is what keeps the
        // state alive here. Without it a running stream would use freed memory.
        QVERIFY(!watcher.expired());
        // This drops the last reference, and disposing of the bin must release the state at once.
        gst_object_unref(bin);
        QVERIFY(watcher.expired());
    }

    // Buffers that a tee hands to two branches are shared; whether the elements
    // before the tap pass them on or copy them, the tap must leave the audio of
    // the other branch alone.
    void sharedBuffersAreNotChangedForOtherBranches()
    {
        NimbTimeGuard guard(20s, QStringLiteral("tee with the audio tap"));
        auto state = std::make_shared<TVAudioDSPState>(TVAudioDSPConfig::make(false, false, 2.0f));
        // Each branch has its own queue and therefore its own thread. Without them the first sink
        // to preroll would block the tee, and the other would never get a buffer. The source
        // already makes floats, so no conversion is needed that would copy the audio.
        GstElement *pipeline = gst_parse_launch(
            "audiotestsrc wave=sine freq=440 volume=0.25 num-buffers=20 samplesperbuffer=1024 "
            "! audio/x-raw,format=F32LE,layout=interleaved,channels=2,rate=48000 ! tee name=split "
            "split. ! queue name=tapped split. ! queue ! appsink name=raw sync=false",
            nullptr);
        QVERIFY(pipeline != nullptr);
        GstElement *tapped = gst_bin_get_by_name(GST_BIN(pipeline), "tapped");
        GstElement *tap = TVAudioMixBuilder::makeAudioFilterBin(state, "tap");
        GstElement *out = floatAppSink();
        gst_bin_add_many(GST_BIN(pipeline), tap, out, nullptr);
        // The queue named tapped has no peer in the launch text. It must be linked before PLAYING,
        // or its first push would fail as not linked.
        QVERIFY(gst_element_link_many(tapped, tap, out, nullptr));
        gst_object_unref(tapped);
        GstElement *raw = gst_bin_get_by_name(GST_BIN(pipeline), "raw");

        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        const Level processed = drain(pipeline, out);
        // The raw sink has kept its samples queued while the other branch was drained, so reading
        // the two in turn loses nothing.
        const Level untouched = drain(pipeline, raw);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(raw);
        gst_object_unref(pipeline);

        QVERIFY2(processed.error.isEmpty(), qPrintable(processed.error));
        QVERIFY2(untouched.error.isEmpty(), qPrintable(untouched.error));
        QCOMPARE(processed.samples, qsizetype(20 * 1024 * 2));
        QCOMPARE(untouched.samples, processed.samples);
        // The raw branch must stay at about 0.177 while the tapped one reaches about 0.354. A tap
        // writing into the shared memory would raise both.
        QVERIFY2(std::fabs(untouched.rms - 0.25 * kSineRMS) < 0.002, qPrintable(QString::number(untouched.rms)));
        QVERIFY2(std::fabs(processed.rms - 0.5 * kSineRMS) < 0.002, qPrintable(QString::number(processed.rms)));
    }

    // The way the slot player uses it: playbin3's audio-filter, a WAV made by ffmpeg.
    void playbinAudioFilterProcessesAFile()
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            NIMB_SKIP_MISSING("ffmpeg is not installed");
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("tone.wav"));
        QProcess process;
        // The generated sine is mono; -ac 2 makes it stereo, so one second gives 96000 floats.
        process.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", "-y", wav});
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitCode(), 0);

        // Every call builds its own player and state, so the two runs differ only in their boost.
        const auto play = [&wav](float boost) {
            NimbTimeGuard guard(20s, QStringLiteral("playbin3 with the audio tap"));
            auto state = std::make_shared<TVAudioDSPState>(TVAudioDSPConfig::make(false, false, boost));
            GstElement *playbin = gst_element_factory_make("playbin3", nullptr);
            if (playbin == nullptr)
                return Level{.error = QStringLiteral("no playbin3")};
            // The playbin takes the sink over through its property. The plain pointer kept here is
            // good until the playbin is released.
            GstElement *sink = floatAppSink();
            gchar *uri = gst_filename_to_uri(wav.toUtf8().constData(), nullptr);
            g_object_set(playbin, "uri", uri, "audio-sink", sink, "audio-filter",
                         TVAudioMixBuilder::makeAudioFilterBin(state), nullptr);
            g_free(uri);
            gst_element_set_state(playbin, GST_STATE_PLAYING);
            Level level = drain(playbin, sink);
            gst_element_set_state(playbin, GST_STATE_NULL);
            gst_object_unref(playbin);
            return level;
        };

        const Level plain = play(1.0f);
        const Level boosted = play(2.0f);
        QVERIFY2(plain.error.isEmpty(), qPrintable(plain.error));
        QVERIFY2(boosted.error.isEmpty(), qPrintable(boosted.error));
        // Asks for nine tenths of the 96000 floats, 86400, leaving room for small losses at the
        // edges of the file.
        QVERIFY2(plain.samples >= 48000 * 2 * 9 / 10, qPrintable(QString::number(plain.samples)));
        QCOMPARE(boosted.samples, plain.samples);
        // Rules out silence, for which the ratio below would mean nothing.
        QVERIFY(plain.rms > 0.01);
        // Compares the two runs with each other because the tone's own level is chosen by ffmpeg,
        // not by this test.
        QVERIFY2(std::fabs(boosted.rms / plain.rms - 2.0) < 0.01,
                 qPrintable(QStringLiteral("%1 vs %2").arg(boosted.rms).arg(plain.rms)));
    }
};

NIMB_TEST_GUILESS_MAIN(TestAudioTapPipeline)
#include "tst_audio_tap_pipeline.moc"
