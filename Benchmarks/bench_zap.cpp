// Zap time and multiview load of the slot player on loopback HLS.
//
// At start-up a real ffmpeg writes 1280x720 25 fps HLS (24 s, on-demand) with
// 2 s and with 6 s segments into a temporary folder, served over 127.0.0.1 by
// the engine's own loopback listener. Then:
//   BM_SlotZap/<seg>      load() to the first frame at the video sink
//                         (fakevideosink preroll or render hand-off), per zap;
//   BM_GstPlayZap/<seg>   gst-play-1.0 --use-playbin3 opening the same address:
//                         from its gst_init to the first frame at its video sink
//                         (read from its debug log); process_wall_ms is the whole
//                         run including start-up and the end of the audio;
//   BM_FFplayZap/<seg>    ffplay -autoexit -nodisp playing 40 ms of the same
//                         address, including process start-up;
//   BM_FourSlots720p      four players (0...3) playing the 720p stream at once for
//                         8 s: process CPU (percent of one core), rendered and
//                         dropped frames;
//   BM_HeldKeyZap         five interleaved rounds of a single zap and of a held
//                         key (100 loads 35 ms apart, alternating streams): the
//                         medians from the last key to the first frame of the
//                         stream where the keys stopped, their ratio to the
//                         single zap, and the longest stall of the event loop
//                         during the burst;
//   BM_HeldKeyZapViewModel the same through the view model, as a user zaps:
//                         tuneChannelNumber for the single zap, 100 channel-up
//                         zaps 35 ms apart over two channels for the held key,
//                         then the key's release one repeat later (the last key);
//   BM_FirstZapAfterLaunch five interleaved rounds of a fresh process's first zap
//                         1.5 s after it starts, without and with the playback
//                         warm-up the application starts after its first frame,
//                         beside the zap that follows in the same process.
// Missing tools skip their rows. scripts: Benchmarks/bench_zap.sh.

#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "NimbViewModelServices.h"
#include "TVGStreamer.h"
#include "TVHeaderRelay.h"
#include "TVSlotPlayer.h"

#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QRegularExpression>

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<TVLoopbackHttpListener> server;
    bool ok = false;

    QString url(int segmentSeconds) const
    {
        return QStringLiteral("http://127.0.0.1:%1/seg%2/index.m3u8").arg(server->port()).arg(segmentSeconds);
    }
};

bool encode(const QString &folder, int segmentSeconds)
{
    QDir().mkpath(folder);
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f",
             "lavfi", "-i", "sine=frequency=440", "-t", "24", "-c:v", "libx264", "-preset", "ultrafast", "-g", "50",
             "-c:a", "aac", "-f", "hls", "-hls_time", QString::number(segmentSeconds), "-hls_playlist_type", "vod",
             "-hls_segment_filename", folder + "/s%d.ts", folder + "/index.m3u8"});
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

Fixture &fixture()
{
    static Fixture f = [] {
        Fixture fx;
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || !fx.dir.isValid())
            return fx;
        const QString root = fx.dir.path();
        if (!encode(root + "/seg2", 2) || !encode(root + "/seg6", 6))
            return fx;
        // Serves "/<folder>/<file>" of the temporary folder, nothing else.
        fx.server = std::make_unique<TVLoopbackHttpListener>(
            [root](const TVLoopbackHttpListener::Request &request, QTcpSocket *socket) {
                const QStringList parts = request.path.split('/', Qt::SkipEmptyParts);
                if (parts.size() != 2 || parts[0].contains("..") || parts[1].contains("..")) {
                    TVLoopbackHttpListener::respond(socket, 404, "not found\n");
                    return;
                }
                QFile file(root + '/' + parts[0] + '/' + parts[1]);
                if (!file.open(QIODevice::ReadOnly)) {
                    TVLoopbackHttpListener::respond(socket, 404, "not found\n");
                    return;
                }
                TVLoopbackHttpListener::respond(socket, 200, file.readAll(),
                                                parts[1].endsWith(".m3u8") ? "application/vnd.apple.mpegurl"
                                                                           : "video/mp2t");
            });
        fx.ok = fx.server->listen();
        return fx;
    }();
    return f;
}

// A fakevideosink that records when its first frame is rendered.
struct FrameProbe
{
    std::atomic<qint64> firstFrameNs{0};
    const qint64 madeNs = Clock::now().time_since_epoch().count();

    GstElement *makeSink()
    {
        GstElement *sink = gst_element_factory_make("fakevideosink", nullptr);
        g_object_set(sink, "signal-handoffs", TRUE, nullptr);
        auto onFrame = +[](GstElement *, GstBuffer *, GstPad *, gpointer self) {
            auto *probe = static_cast<FrameProbe *>(self);
            qint64 expected = 0;
            const qint64 now = Clock::now().time_since_epoch().count();
            probe->firstFrameNs.compare_exchange_strong(expected, now);
        };
        // The preroll frame is the first one a video item shows.
        g_signal_connect(sink, "preroll-handoff", G_CALLBACK(onFrame), this);
        g_signal_connect(sink, "handoff", G_CALLBACK(onFrame), this);
        return sink;
    }
};

GstElement *quietAudioSink()
{
    GstElement *sink = gst_element_factory_make("fakeaudiosink", nullptr);
    g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

// Runs the event loop (which also serves the loopback requests) until `done`,
// waking every 2 ms instead of spinning, so the waiting costs no CPU.
template<typename Pred>
bool spinUntil(Pred done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(2);
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs a tool to its end while the loopback server keeps answering; wall seconds or -1.
double runTool(const QString &program, const QStringList &args, const QList<QPair<QString, QString>> &extraEnv = {},
               QByteArray *stderrOut = nullptr)
{
    QProcess p;
    // No sound card on build machines: SDL (ffplay) gets its dummy output.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    for (const auto &kv : extraEnv)
        env.insert(kv.first, kv.second);
    p.setProcessEnvironment(env);
    if (!stderrOut)
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    const auto start = Clock::now();
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return -1;
    const bool finished = spinUntil([&p] { return p.state() == QProcess::NotRunning; }, 30000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!finished) {
        p.kill(); // our own child
        p.waitForFinished(3000);
        return -1;
    }
    if (stderrOut)
        *stderrOut = p.readAllStandardError();
    return p.exitCode() == 0 ? seconds : -1;
}

void BM_SlotZap(benchmark::State &state)
{
    Fixture &fx = fixture();
    if (!fx.ok) {
        state.SkipWithError("ffmpeg or the loopback server is not available");
        return;
    }
    const int segment = int(state.range(0));
    ResolvedBroadcastStream stream;
    stream.streamURL = QUrl(fx.url(segment));
    stream.isHLSAdaptive = true;
    const TVAudioDSPConfig dsp = TVAudioDSPConfig::make(true, false, 1.0f);
    // One untimed zap first: the first use of each plugin loads its library.
    {
        FrameProbe probe;
        TVSlotPlayer warmUp(0, probe.makeSink(), quietAudioSink());
        warmUp.load(stream, std::nullopt, std::nullopt, std::nullopt, dsp, false, 1.0f);
        spinUntil([&] { return probe.firstFrameNs.load() != 0; }, 20000);
        warmUp.tearDown();
    }
    for (auto _ : state) {
        FrameProbe probe;
        TVSlotPlayer slot(0, probe.makeSink(), quietAudioSink());
        const qint64 start = Clock::now().time_since_epoch().count();
        slot.load(stream, std::nullopt, std::nullopt, std::nullopt, dsp, false, 1.0f);
        if (!spinUntil([&] { return probe.firstFrameNs.load() != 0; }, 20000)) {
            state.SkipWithError("no frame within 20 s");
            break;
        }
        state.SetIterationTime(double(probe.firstFrameNs.load() - start) / 1e9);
        slot.tearDown();
    }
}

void BM_GstPlayZap(benchmark::State &state)
{
    Fixture &fx = fixture();
    const QString tool = QStandardPaths::findExecutable("gst-play-1.0");
    if (!fx.ok || tool.isEmpty()) {
        state.SkipWithError("gst-play-1.0 or the fixture is not available");
        return;
    }
    // The first frame time is read from gst-play's own debug log: the time since
    // its gst_init at which the named video sink prerolls its first buffer.
    const QStringList args{"--use-playbin3", "-q", "--videosink", "fakesink name=zapvideo sync=true num-buffers=1",
                           "--audiosink", "fakesink sync=true num-buffers=1", fx.url(int(state.range(0)))};
    static const QRegularExpression line(QStringLiteral("^(\\d+):(\\d+):(\\d+\\.\\d+) .*<zapvideo> prerolling object"),
                                         QRegularExpression::MultilineOption);
    double wallTotal = 0;
    for (auto _ : state) {
        QByteArray log;
        const double seconds = runTool(tool, args, {{"GST_DEBUG", "basesink:5"}, {"GST_DEBUG_NO_COLOR", "1"}}, &log);
        const auto m = line.match(QString::fromUtf8(log));
        if (seconds < 0 || !m.hasMatch()) {
            state.SkipWithError("gst-play-1.0 failed");
            break;
        }
        wallTotal += seconds;
        state.SetIterationTime(m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60
                               + m.captured(3).toDouble());
    }
    state.counters["process_wall_ms"] = benchmark::Counter(wallTotal * 1000, benchmark::Counter::kAvgIterations);
}

void BM_FFplayZap(benchmark::State &state)
{
    Fixture &fx = fixture();
    const QString tool = QStandardPaths::findExecutable("ffplay");
    if (!fx.ok || tool.isEmpty()) {
        state.SkipWithError("ffplay or the fixture is not available");
        return;
    }
    const QStringList args{"-autoexit", "-nodisp", "-loglevel", "error", "-t", "0.04", fx.url(int(state.range(0)))};
    for (auto _ : state) {
        const double seconds = runTool(tool, args);
        if (seconds < 0) {
            state.SkipWithError("ffplay failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_FourSlots720p(benchmark::State &state)
{
    Fixture &fx = fixture();
    if (!fx.ok) {
        state.SkipWithError("ffmpeg or the loopback server is not available");
        return;
    }
    ResolvedBroadcastStream stream;
    stream.streamURL = QUrl(fx.url(2));
    stream.isHLSAdaptive = true;
    const TVAudioDSPConfig dsp = TVAudioDSPConfig::make(true, false, 1.0f);
    constexpr int kSeconds = 8;
    for (auto _ : state) {
        std::vector<std::unique_ptr<TVSlotPlayer>> players;
        for (int i = 0; i < 4; ++i) {
            GstElement *sink = gst_element_factory_make("fakevideosink", nullptr);
            players.push_back(std::make_unique<TVSlotPlayer>(i, sink, quietAudioSink()));
            players.back()->load(stream, std::nullopt, std::nullopt, std::nullopt, dsp, i != 0, 1.0f);
        }
        if (!spinUntil([&] {
                for (auto &s : players)
                    if (!s->isPlaying())
                        return false;
                return true;
            },
                       20000)) {
            state.SkipWithError("the four players did not all start");
            break;
        }
        const double cpu0 = processCpuSeconds();
        const auto wall0 = Clock::now();
        spinUntil([] { return false; }, kSeconds * 1000);
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        const double cpu = processCpuSeconds() - cpu0;
        quint64 rendered = 0, dropped = 0;
        for (auto &s : players) {
            const auto stats = s->backend()->stats();
            rendered += stats.rendered;
            dropped += stats.dropped;
        }
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
        state.counters["rendered_frames"] = double(rendered);
        state.counters["dropped_frames"] = double(dropped);
        for (auto &s : players)
            s->tearDown();
    }
}

// A video sink per pipeline, each with its own probe; `newest` is the probe
// of the pipeline started last.
struct ProbingSinks
{
    std::vector<std::unique_ptr<FrameProbe>> probes;
    FrameProbe *newest = nullptr;

    TVPlaybackBackend::SinkFactory factory()
    {
        return [this] {
            probes.push_back(std::make_unique<FrameProbe>());
            newest = probes.back().get();
            return probes.back()->makeSink();
        };
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_HeldKeyZap(benchmark::State &state)
{
    Fixture &fx = fixture();
    if (!fx.ok) {
        state.SkipWithError("ffmpeg or the loopback server is not available");
        return;
    }
    const TVAudioDSPConfig dsp = TVAudioDSPConfig::make(true, false, 1.0f);
    const auto streamOf = [&fx](int segment) {
        ResolvedBroadcastStream stream;
        stream.streamURL = QUrl(fx.url(segment));
        stream.isHLSAdaptive = true;
        return stream;
    };
    const auto quietSinks = [] { return quietAudioSink(); };
    std::vector<double> single, held, stalls;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            {
                ProbingSinks sinks;
                TVSlotPlayer slot(0, sinks.factory(), quietSinks);
                const qint64 start = Clock::now().time_since_epoch().count();
                slot.load(streamOf(2), std::nullopt, std::nullopt, std::nullopt, dsp, false, 1.0f);
                if (!spinUntil([&] { return sinks.newest && sinks.newest->firstFrameNs.load() != 0; }, 20000)) {
                    state.SkipWithError("no frame within 20 s");
                    return;
                }
                single.push_back(double(sinks.newest->firstFrameNs.load() - start) / 1e6);
                slot.tearDown();
            }
            {
                ProbingSinks sinks;
                TVSlotPlayer slot(0, sinks.factory(), quietSinks);
                // The event loop's longest gap while the keys are held.
                QElapsedTimer sinceBeat;
                sinceBeat.start();
                qint64 longest = 0;
                QTimer beat;
                beat.setTimerType(Qt::PreciseTimer);
                QObject::connect(&beat, &QTimer::timeout, [&] {
                    longest = std::max(longest, sinceBeat.restart());
                });
                beat.start(1);
                qint64 lastKey = 0;
                for (int key = 0; key < 100; ++key) {
                    lastKey = Clock::now().time_since_epoch().count();
                    slot.load(streamOf(key % 2 == 0 ? 2 : 6), std::nullopt, std::nullopt, std::nullopt, dsp, false,
                              1.0f);
                    QElapsedTimer wait;
                    wait.start();
                    spinUntil([&] { return wait.elapsed() >= 35; }, 1000);
                }
                beat.stop();
                stalls.push_back(double(longest));
                // The last key loaded stream 6: wait for the pipeline started for it.
                if (!spinUntil(
                        [&] {
                            return slot.backend()->pipeline() && sinks.newest
                                && sinks.newest->firstFrameNs.load() != 0;
                        },
                        20000)) {
                    state.SkipWithError("no frame after the held key within 20 s");
                    return;
                }
                held.push_back(double(sinks.newest->firstFrameNs.load() - lastKey) / 1e6);
                slot.tearDown();
            }
        }
        state.SetIterationTime(median(held) / 1000.0);
    }
    state.counters["single_zap_median_ms"] = median(single);
    state.counters["held_key_last_to_frame_median_ms"] = median(held);
    state.counters["held_to_single_ratio"] = median(held) / std::max(1.0, median(single));
    state.counters["longest_stall_median_ms"] = median(stalls);
}

// The event loop's longest gap while it runs, from a 1 ms precise timer.
struct StallWatch
{
    QElapsedTimer sinceBeat;
    qint64 longest = 0;
    QTimer beat;

    StallWatch()
    {
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, [this] { longest = std::max(longest, sinceBeat.restart()); });
        sinceBeat.start();
        beat.start(1);
    }
};

void BM_HeldKeyZapViewModel(benchmark::State &state)
{
    Fixture &fx = fixture();
    if (!fx.ok) {
        state.SkipWithError("ffmpeg or the loopback server is not available");
        return;
    }
    QTemporaryDir scratch;
    QList<TVChannel> channels;
    for (int segment : {2, 6})
        channels << TVChannel::make({.id = QUuid::createUuid(), .name = QStringLiteral("Seg %1").arg(segment),
                                     .sourceKind = TVChannelSourceKind::iptvStream, .queryOrURL = fx.url(segment)});
    const QString library = scratch.filePath(QStringLiteral("library.json"));
    nimbWriteLibrary(library, nimbOfflineLibrary(channels));
    NimbViewModelServices services(library, scratch.path());
    ProbingSinks sinks;
    NimbTVViewModel *vm = services.makeViewModel(sinks.factory());
    vm->stage()->primarySlot()->backend()->setAudioSinkFactory([] { return quietAudioSink(); });
    // Channel 1 plays, then it and channel 2 take turns on the stage.
    const auto frameAfter = [&](FrameProbe *before, int timeoutMs) {
        return spinUntil([&] { return sinks.newest && sinks.newest != before && sinks.newest->firstFrameNs.load() != 0; },
                         timeoutMs);
    };
    vm->stage()->tuneChannelNumber(1);
    if (!frameAfter(nullptr, 20000)) {
        state.SkipWithError("channel 1 showed no frame within 20 s");
        return;
    }
    const auto settle = [] { spinUntil([] { return false; }, 1500); };
    std::vector<double> single, held, stalls;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            settle();
            {
                FrameProbe *before = sinks.newest;
                const qint64 start = Clock::now().time_since_epoch().count();
                vm->stage()->tuneChannelNumber(vm->stage()->activeChannelIndex() == 0 ? 2 : 1);
                if (!frameAfter(before, 20000)) {
                    state.SkipWithError("no frame within 20 s");
                    return;
                }
                single.push_back(double(sinks.newest->firstFrameNs.load() - start) / 1e6);
            }
            settle();
            {
                FrameProbe *before = sinks.newest;
                StallWatch watch;
                qint64 lastKey = 0;
                for (int key = 0; key < 100; ++key) {
                    lastKey = Clock::now().time_since_epoch().count();
                    vm->stage()->zapChannel(1);
                    QElapsedTimer wait;
                    wait.start();
                    spinUntil([&] { return wait.elapsed() >= 35; }, 1000);
                }
                // The key is let go one repeat after its last press, as the
                // window reports a held key's release.
                lastKey = Clock::now().time_since_epoch().count();
                vm->stage()->zapKeysReleased();
                watch.beat.stop();
                stalls.push_back(double(watch.longest));
                // The first frame of a pipeline made after the last key.
                const qint64 keysDone = lastKey;
                if (!spinUntil(
                        [&] {
                            return sinks.newest && sinks.newest != before && sinks.newest->firstFrameNs.load() > keysDone
                                && sinks.newest->madeNs >= keysDone;
                        },
                        20000)) {
                    state.SkipWithError("no frame after the held key within 20 s");
                    return;
                }
                held.push_back(double(sinks.newest->firstFrameNs.load() - lastKey) / 1e6);
            }
        }
        state.SetIterationTime(median(held) / 1000.0);
    }
    services.tearDownViewModel();
    state.counters["single_zap_median_ms"] = median(single);
    state.counters["held_key_last_to_frame_median_ms"] = median(held);
    state.counters["held_to_single_ratio"] = median(held) / std::max(1.0, median(single));
    state.counters["longest_stall_median_ms"] = median(stalls);
}

// One process's first zap and the zap after it: `bench_zap --first-zap <url>
// <warm-up 0|1>` prints "<first ms> <second ms>". The window of the
// application appears at the start of the process; the viewer's first key
// comes 1.5 s later. With warm-up the plugins load on a worker from the start,
// as the application starts it after the window's first frame.
int firstZapChild(const QString &url, bool warmUp)
{
    if (warmUp)
        TVGStreamer::startPlaybackWarmUp();
    spinUntil([] { return false; }, 1500);
    ResolvedBroadcastStream stream;
    stream.streamURL = QUrl(url);
    stream.isHLSAdaptive = true;
    const TVAudioDSPConfig dsp = TVAudioDSPConfig::make(true, false, 1.0f);
    double ms[2] = {0, 0};
    for (double &m : ms) {
        FrameProbe probe;
        TVSlotPlayer slot(0, probe.makeSink(), quietAudioSink());
        const qint64 start = Clock::now().time_since_epoch().count();
        slot.load(stream, std::nullopt, std::nullopt, std::nullopt, dsp, false, 1.0f);
        if (!spinUntil([&] { return probe.firstFrameNs.load() != 0; }, 20000))
            return 1;
        m = double(probe.firstFrameNs.load() - start) / 1e6;
        slot.tearDown();
    }
    std::printf("%.3f %.3f\n", ms[0], ms[1]);
    return 0;
}

void BM_FirstZapAfterLaunch(benchmark::State &state)
{
    Fixture &fx = fixture();
    if (!fx.ok) {
        state.SkipWithError("ffmpeg or the loopback server is not available");
        return;
    }
    const auto run = [&](bool warmUp, std::vector<double> &first, std::vector<double> &second) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--first-zap"), fx.url(2), warmUp ? QStringLiteral("1") : QStringLiteral("0")});
        // The loopback server lives on this thread: keep its event loop turning.
        if (!spinUntil([&child] { return child.state() == QProcess::NotRunning; }, 60000) || child.exitCode() != 0)
            return false;
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 2)
            return false;
        first.push_back(figures[0].toDouble());
        second.push_back(figures[1].toDouble());
        return true;
    };
    std::vector<double> coldFirst, coldSecond, warmFirst, warmSecond;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            if (!run(false, coldFirst, coldSecond) || !run(true, warmFirst, warmSecond)) {
                state.SkipWithError("a first-zap process failed");
                return;
            }
        }
        state.SetIterationTime(median(warmFirst) / 1000.0);
    }
    std::vector<double> later = coldSecond;
    later.insert(later.end(), warmSecond.begin(), warmSecond.end());
    state.counters["first_zap_no_warm_up_ms"] = median(coldFirst);
    state.counters["first_zap_warmed_ms"] = median(warmFirst);
    state.counters["later_zap_ms"] = median(later);
    state.counters["first_to_later_ratio"] = median(warmFirst) / std::max(1.0, median(later));
}

} // namespace

BENCHMARK(BM_SlotZap)->Arg(2)->Arg(6)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GstPlayZap)->Arg(2)->Arg(6)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFplayZap)->Arg(2)->Arg(6)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourSlots720p)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_HeldKeyZap)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldKeyZapViewModel)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstZapAfterLaunch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TVGStreamer::ensureInitialized();
    if (argc == 4 && qstrcmp(argv[1], "--first-zap") == 0)
        return firstZapChild(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "1") == 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
