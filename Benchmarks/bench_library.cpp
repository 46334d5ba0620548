// The library file at scale: 10 profiles x 2,000 channels x 10 programmes plus
// 500 world favourites (about 100 MB of JSON). Measures encoding plus the atomic
// write, decoding (read, parse, decode, repair), and, on the very same file,
// Python's C JSON parser run as
//     python3 -c 'import json,sys;json.load(open(sys.argv[1]))'
// with the interpreter's own start-up measured separately so it can be
// subtracted. Goals: a save well under 250 ms; a load no slower than Python's.

#include "TVProfileStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kProfiles = 10;
constexpr int kChannels = 2000;
constexpr int kPrograms = 10;
constexpr int kWorldFavorites = 500;

std::unique_ptr<QTemporaryDir> g_dir;
TVLibrarySnapshot g_library;
QString g_path;

TVLibrarySnapshot generatedLibrary()
{
    TVLibrarySnapshot s;
    for (int p = 0; p < kProfiles; ++p) {
        TVProfile profile;
        profile.id = QUuid::createUuid();
        profile.name = QStringLiteral("Profile %1").arg(p);
        for (int c = 0; c < kChannels; ++c) {
            TVChannel::Fields f;
            f.id = QUuid::createUuid();
            f.channelNumber = c + 1;
            f.name = QStringLiteral("Channel %1-%2").arg(p).arg(c);
            f.sourceKind = c % 2 ? TVChannelSourceKind::iptvStream : TVChannelSourceKind::youtubeInterest;
            f.queryOrURL = QStringLiteral("https://streams.example.invalid/%1/%2/index.m3u8").arg(p).arg(c);
            f.categoryGroup = QStringLiteral("Group %1").arg(c % 17);
            f.countryCode = QStringLiteral("TR");
            f.logoURLString = QStringLiteral("https://logos.example.invalid/%1.png").arg(c);
            f.httpHeaders = {{QStringLiteral("User-Agent"), QStringLiteral("NimbTV/1.2")}};
            f.lastRefreshedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 15, 2), Qt::UTC);
            for (int g = 0; g < kPrograms; ++g) {
                f.programs << TVProgram::make({.id = QStringLiteral("vid%1x%2x%3").arg(p).arg(c).arg(g),
                                               .title = QStringLiteral("Programme %1 of channel %2").arg(g).arg(c),
                                               .creator = QStringLiteral("Creator %1").arg(c % 50),
                                               .durationSeconds = 600.0 + g * 37.5,
                                               .thumbnailURLString = QStringLiteral("https://i.example.invalid/vi/%1/hq.jpg").arg(g)});
            }
            profile.channels << TVChannel::make(f);
        }
        s.profiles << profile;
    }
    s.activeProfileID = s.profiles.first().id;
    for (int w = 0; w < kWorldFavorites; ++w)
        s.worldFavoriteChannelIDs << QStringLiteral("World%1.tr").arg(w, 4, 10, QLatin1Char('0'));
    return s;
}

void BM_EncodeOnly(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TVProfileStore::encode(g_library));
    state.counters["MB"] = double(QFileInfo(g_path).size()) / 1e6;
}

void BM_EncodeAndAtomicWrite(benchmark::State &state)
{
    for (auto _ : state) {
        if (TVProfileStore::writeAtomically(g_library, g_path))
            state.SkipWithError("write failed");
    }
}

void BM_Load(benchmark::State &state)
{
    for (auto _ : state) {
        const auto loaded = TVProfileStore::loadFromDisk(g_path);
        if (!loaded.snapshot)
            state.SkipWithError(qPrintable(loaded.failure));
        benchmark::DoNotOptimize(loaded);
    }
}

// Wall time of one python3 run, in seconds; negative when it failed.
double runPython(const QStringList &arguments)
{
    QProcess python;
    QElapsedTimer clock;
    clock.start();
    python.start(QStringLiteral("python3"), arguments);
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

void BM_PythonJsonLoad(benchmark::State &state)
{
    for (auto _ : state) {
        const double seconds =
            runPython({QStringLiteral("-c"), QStringLiteral("import json,sys;json.load(open(sys.argv[1]))"), g_path});
        if (seconds < 0)
            state.SkipWithError("python3 failed");
        state.SetIterationTime(std::max(seconds, 0.0));
    }
}

void BM_PythonStartupOnly(benchmark::State &state)
{
    for (auto _ : state) {
        const double seconds = runPython({QStringLiteral("-c"), QStringLiteral("import json,sys")});
        if (seconds < 0)
            state.SkipWithError("python3 failed");
        state.SetIterationTime(std::max(seconds, 0.0));
    }
}

BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EncodeAndAtomicWrite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PythonJsonLoad)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_PythonStartupOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    // Everything below a temporary home: the benchmark never touches the real one.
    g_dir = std::make_unique<QTemporaryDir>();
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, g_dir->path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    g_path = g_dir->filePath(QStringLiteral("Quenvaris/NimbTV/library.json"));
    g_library = generatedLibrary();
    if (TVProfileStore::writeAtomically(g_library, g_path)) {
        std::fprintf(stderr, "cannot write the benchmark library\n");
        return 1;
    }
    std::printf("library file: %.1f MB, %d channels, %d programmes\n", double(QFileInfo(g_path).size()) / 1e6,
                kProfiles * kChannels, kProfiles * kChannels * kPrograms);
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        std::printf("python3 not found: the Python comparison will be skipped\n");

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_library = {};
    return 0;
}
