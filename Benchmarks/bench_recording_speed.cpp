// ffmpeg's encoding speed for a recording at normal quality, with the exact
// argument list TVRecorderService builds (libx264 -preset veryfast at the normal
// bit rates, aac, fragmented MP4), so one can tell whether a live recording keeps
// up with real time. A speed factor below 1 means the recording falls behind.
//
// At start-up a real ffmpeg makes a 10 s H.264 + AAC MPEG-TS test source at
// 1280x720 and 1920x1080, 25 fps, as an IPTV stream would be (not timed). Then:
//   BM_RecordNormal/720   ffmpeg records the 720p source
//   BM_RecordNormal/1080  ffmpeg records the 1080p source
// counters: speed_x     the last "speed=" ffmpeg reports (media time / wall time)
//           wall_speed_x 10 s divided by the measured wall time of the run
// Run on two cores, as bench_recording_speed.sh does:
//   taskset -c 0,1 <build>/Benchmarks/bench_recording_speed --benchmark_counters_tabular=true

#include "NimbProcessRunner.h"
#include "TVFFmpegTool.h"
#include "TVRecorderService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int kSourceSeconds = 10;

struct Fixture
{
    QUrl ffmpeg;
    std::unique_ptr<QTemporaryDir> dir;
    std::map<int, QString> sources; // height -> file
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

bool prepare()
{
    Fixture &f = fixture();
    const auto located = TVFFmpegTool::locate(NimbBundle{});
    if (!located) {
        std::fprintf(stderr, "ffmpeg is not installed (sudo apt install ffmpeg)\n");
        return false;
    }
    f.ffmpeg = *located;
    f.dir = std::make_unique<QTemporaryDir>();
    for (const auto &[width, height] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        const QString file = f.dir->filePath(QStringLiteral("source-%1.ts").arg(height));
        const auto made = NimbProcessRunner::run(
            f.ffmpeg, {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                       QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=%3").arg(width).arg(height).arg(kSourceSeconds),
                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(kSourceSeconds),
                       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                       QStringLiteral("ultrafast"), QStringLiteral("-crf"), QStringLiteral("18"),
                       QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
                       QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("mpegts"), file});
        if (made.exitCode != 0) {
            std::fprintf(stderr, "could not make the %dp source: %s\n", height, made.stderr.constData());
            return false;
        }
        f.sources[height] = file;
    }
    return true;
}

void BM_RecordNormal(benchmark::State &state)
{
    Fixture &f = fixture();
    const int height = int(state.range(0));
    const QString source = f.sources.at(height);
    const QString output = f.dir->filePath(QStringLiteral("out-%1.mp4.part").arg(height));
    QStringList args = TVRecorderService::buildFFmpegArguments(QUrl::fromLocalFile(source), output,
                                                               TVRecordingFormat::mp4, TVRecordingQuality::normal, 0,
                                                               false);
    // Progress lines ("speed=1.23x") on standard error; they are written whatever
    // the log level and change nothing in the encode.
    args.prepend(QStringLiteral("pipe:2"));
    args.prepend(QStringLiteral("-progress"));

    double speed = 0;
    double wallSpeed = 0;
    for (auto _ : state) {
        QFile::remove(output);
        QElapsedTimer clock;
        clock.start();
        const auto run = NimbProcessRunner::run(f.ffmpeg, args);
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        if (run.exitCode != 0) {
            state.SkipWithError(run.stderr.right(400).constData());
            return;
        }
        static const QRegularExpression speedPattern(QStringLiteral("speed=\\s*([0-9.]+)x"));
        auto matches = speedPattern.globalMatch(run.stderrString());
        while (matches.hasNext())
            speed = matches.next().captured(1).toDouble();
        wallSpeed = kSourceSeconds / seconds;
    }
    state.counters["speed_x"] = speed;
    state.counters["wall_speed_x"] = wallSpeed;
}

BENCHMARK(BM_RecordNormal)->Arg(720)->Arg(1080)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!prepare())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
