// Time to enter rewind playback from a running buffer.
//
// At start-up a real ffmpeg encodes a live 640x360 25 fps test picture with a
// tone ("-re") and serves it as MPEG-TS on 127.0.0.1; TVTimeshiftService buffers
// it (cache root in a temporary folder) until more than 45 s are buffered. Then:
//   BM_EnterTimeshift/<s>  a new slot player (fakevideosink / fakeaudiosink)
//                          calls enterTimeshiftPlayback(localPlaylistURL, s, ...) and
//                          the clock runs until the player plays behind live;
//                          counter behind_live_s is the distance reached.
// Run: cmake --build <build> --target bench_timeshift_enter &&
//      <build>/Benchmarks/bench_timeshift_enter --benchmark_counters_tabular=true

#include "TVGStreamer.h"
#include "TVSlotPlayer.h"
#include "TVTimeshiftService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

// Polls done() until it holds or the timeout passes. Events are processed between checks, so
// queued signals and timers on this thread still run while a caller waits. The condition is tested
// before the clock, so it gets at least one try even with a timeout of 0.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Looks the port up in the kernel's socket table instead of connecting, because with "-listen 1"
// ffmpeg serves a single client and a trial connection would use that up.
bool portIsListening(quint16 port)
{
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (!tcp.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper().toLatin1();
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // After splitting, field 1 is the local address and field 3 the socket state, where 0A
        // means listening.
        if (f.size() > 3 && f.at(1) == local && f.at(3) == "0A")
            return true;
    }
    return false;
}

// Chains encoder, port and buffer; ok turns true only when each stage succeeded, and an early
// return leaves it false. Members are destroyed in reverse order, so the cache folder outlives the
// service and the process.
struct Fixture
{
    QTemporaryDir cache;
    QProcess source;
    std::unique_ptr<TVTimeshiftService> service;
    bool ok = false;

    Fixture()
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            return;
        QTcpServer probe;
        // Port 0 makes the system pick a free port; the probe is closed so that ffmpeg can bind
        // the same number.
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        const QString url = QStringLiteral("http://127.0.0.1:%1/live.ts").arg(port);
        source.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                              "testsrc2=size=640x360:rate=25", "-f", "lavfi", "-i", "sine=frequency=440", "-c:v",
                              "libx264", "-preset", "ultrafast", "-g", "25", "-b:v", "1500k", "-c:a", "aac", "-f",
                              "mpegts", "-listen", "1", url});
        if (!waitFor([port] { return portIsListening(port); }, 5000))
            return;
        service = std::make_unique<TVTimeshiftService>(ffmpeg, cache.path());
        service->startBuffering(QUrl(url), QStringLiteral("Bench"), 5, 600, {});
        fprintf(stderr, "warming the buffer up (about 50 s)...\n");
        // The longest distance measured is 30 s, so 48 s leaves room behind the entry point.
        ok = waitFor([this] { return service->bufferedSeconds() >= 48; }, 90000);
    }
    ~Fixture()
    {
        // service is still null when ffmpeg was not found or never listened.
        if (service)
            service->tearDownSync();
        source.kill();
        source.waitForFinished(3000);
    }
};

// Made on first use, destroyed before the application object.
std::unique_ptr<Fixture> g_fixture;

Fixture &fixture()
{
    // A failed fixture is kept too, so later benchmarks skip at once instead of repeating the
    // waits.
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void BM_EnterTimeshift(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.ok) {
        state.SkipWithError("no running buffer (ffmpeg missing or the source did not start)");
        return;
    }
    const double behind = double(state.range(0));
    double reached = 0;
    for (auto _ : state) {
        TVSlotPlayer slot(0, gst_element_factory_make("fakevideosink", nullptr),
                          gst_element_factory_make("fakeaudiosink", nullptr));
        QElapsedTimer timer;
        timer.start();
        slot.enterTimeshiftPlayback(*f.service->localPlaylistURL(), behind, TVAudioDSPConfig{},
                                    TVTimeshiftService::segmentDurationSeconds);
        // Playing alone is not enough: the distance must also be within 3 s of the request, so for
        // 30 it must lie between 27 and 33.
        const bool playing = waitFor(
            [&] {
                return slot.isPlaying() && slot.backend()->position().has_value() &&
                       qAbs(slot.clock()->behindLiveSeconds() - behind) < 3.0;
            },
            20000);
        // Read before the teardown, which therefore stays out of the reported time.
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!playing) {
            state.SkipWithError("the player did not reach rewind playback in 20 s");
            slot.tearDown();
            return;
        }
        state.SetIterationTime(seconds);
        reached = slot.clock()->behindLiveSeconds();
        slot.tearDown();
    }
    // Holds the distance of the last iteration, not a mean.
    state.counters["behind_live_s"] = reached;
}

} // namespace

BENCHMARK(BM_EnterTimeshift)->Arg(5)->Arg(30)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TVGStreamer::ensureInitialized();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // g_fixture is a global and would otherwise outlive app, which is local to main.
    g_fixture.reset();
    return 0;
}
