// The library file at scale: 10 profiles x 2,000 channels x 10 programmes plus
// 500 world favourites (about 96 MB of JSON), in a temporary folder on the
// disk that holds the temp folder.
//
// What each figure includes, all in wall (real) time, each run once per
// repetition, 7 repetitions interleaved at random with the other benchmarks,
// medians reported (mean and spread too):
//   BM_Save            a save as the store makes it: encoding plus the durable
//                      write (temporary file, fsync, rename, folder fsync);
//   BM_Encode          the encoding alone (its pieces dropped as they come);
//   BM_DurableWrite    the durable write alone, of the text encoded beforehand;
//   BM_Load            reading, parsing, decoding and repairing the file;
//   BM_PythonJsonLoad  python3 -c 'import json,sys;json.load(open(sys.argv[1]))'
//                      on the same file, a whole process (start-up included),
//                      the system's own interpreter (not a version manager's
//                      shim, whose own start-up would swamp the figure);
//   BM_PythonStartup   the same interpreter importing json and nothing else,
//                      so that its start-up can be subtracted;
//   BM_PythonJsonSave  the peer of BM_Save: the same interpreter, having loaded
//                      the file (not timed), times json.dump of it pretty-printed
//                      with sorted keys plus the same durable steps (temporary
//                      file, fsync, rename, folder fsync) to a file beside it;
//                      only that part counts.
// Rates (bytes_per_second) are the file's bytes over wall time; "cpu_ms" is the
// process's CPU time over all threads per run, which shows what a busy machine
// hides in the wall figures.
//
// Aim: a save's median under 250 ms. The program says whether it was met and
// exits with status 1 when it was not.

#include "NimbAtomicFile.h"
#include "TVLibraryEncoder.h"
#include "TVProfileStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <sys/resource.h>

namespace {

constexpr int kProfiles = 10;
constexpr int kChannels = 2000;
constexpr int kPrograms = 10;
constexpr int kWorldFavorites = 500;
constexpr int kRepetitions = 7;
constexpr double kSaveAimMs = 250;

std::unique_ptr<QTemporaryDir> g_dir;
TVLibrarySnapshot g_library;
QString g_path;
qint64 g_fileBytes = 0;
QString g_python; // the plain interpreter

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

double processCpuMs()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs `work` once per iteration and reports the file's bytes and the CPU time.
template <typename Work>
void measured(benchmark::State &state, Work work)
{
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuMs();
        work(state);
        cpu += processCpuMs() - before;
    }
    state.SetBytesProcessed(state.iterations() * g_fileBytes);
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_Save(benchmark::State &state)
{
    measured(state, [](benchmark::State &s) {
        if (TVProfileStore::writeAtomically(g_library, g_path))
            s.SkipWithError("write failed");
    });
}

void BM_Encode(benchmark::State &state)
{
    measured(state, [](benchmark::State &) {
        qsizetype bytes = 0;
        TVLibraryEncoder::encodeTo(g_library, [&bytes](QByteArrayView piece) {
            bytes += piece.size();
            return true;
        });
        benchmark::DoNotOptimize(bytes);
    });
}

void BM_DurableWrite(benchmark::State &state)
{
    const QByteArray text = TVLibraryEncoder::encode(g_library);
    measured(state, [&text](benchmark::State &s) {
        if (NimbAtomicFile::write(g_path, text))
            s.SkipWithError("write failed");
    });
}

void BM_Load(benchmark::State &state)
{
    measured(state, [](benchmark::State &s) {
        const auto loaded = TVProfileStore::loadFromDisk(g_path);
        if (!loaded.snapshot)
            s.SkipWithError(qPrintable(loaded.failure));
        benchmark::DoNotOptimize(loaded);
    });
}

// Wall time of one python3 run, in seconds; negative when it failed.
double runPython(const QStringList &arguments)
{
    QProcess python;
    QElapsedTimer clock;
    clock.start();
    python.start(g_python, arguments);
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
    state.SetBytesProcessed(state.iterations() * g_fileBytes);
}

// json.dump with the same durable steps as a save; prints the seconds they took.
const char *const kPythonSave = R"(import json, os, sys, time
path = sys.argv[1]
data = json.load(open(path, encoding='utf-8'))
start = time.perf_counter()
target = path + '.python'
temporary = target + '.tmp'
with open(temporary, 'w', encoding='utf-8') as f:
    json.dump(data, f, indent=2, sort_keys=True, ensure_ascii=False)
    f.flush()
    os.fsync(f.fileno())
os.replace(temporary, target)
folder = os.open(os.path.dirname(path), os.O_RDONLY)
os.fsync(folder)
os.close(folder)
print(time.perf_counter() - start))";

void BM_PythonJsonSave(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess python;
        python.start(g_python, {QStringLiteral("-c"), QString::fromUtf8(kPythonSave), g_path});
        bool ok = false;
        double seconds = 0;
        if (python.waitForFinished(300000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0)
            seconds = python.readAllStandardOutput().trimmed().toDouble(&ok);
        if (!ok)
            state.SkipWithError("python3 failed");
        state.SetIterationTime(std::max(seconds, 0.0));
    }
    state.SetBytesProcessed(state.iterations() * g_fileBytes);
}

void BM_PythonStartup(benchmark::State &state)
{
    for (auto _ : state) {
        const double seconds = runPython({QStringLiteral("-c"), QStringLiteral("import json,sys")});
        if (seconds < 0)
            state.SkipWithError("python3 failed");
        state.SetIterationTime(std::max(seconds, 0.0));
    }
}

void wallTime(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->UseRealTime();
}

void manualTime(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime();
}

BENCHMARK(BM_Save)->Apply(wallTime);
BENCHMARK(BM_Encode)->Apply(wallTime);
BENCHMARK(BM_DurableWrite)->Apply(wallTime);
BENCHMARK(BM_Load)->Apply(wallTime);
BENCHMARK(BM_PythonJsonLoad)->Apply(manualTime);
BENCHMARK(BM_PythonStartup)->Apply(manualTime);
BENCHMARK(BM_PythonJsonSave)->Apply(manualTime);

// The console's table, and the medians kept for the verdict.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians; // ms
};

} // namespace

int main(int argc, char **argv)
{
    // Everything below a temporary home: the benchmark never touches the real one.
    g_dir = std::make_unique<QTemporaryDir>();
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, g_dir->path().toUtf8());
    QCoreApplication app(argc, argv);

    // Repetitions of the benchmarks interleaved, unless the command line says otherwise.
    std::vector<char *> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());

    g_path = g_dir->filePath(QStringLiteral("Quenvaris/NimbTV/library.json"));
    g_library = generatedLibrary();
    if (TVProfileStore::writeAtomically(g_library, g_path)) {
        std::fprintf(stderr, "cannot write the benchmark library\n");
        return 1;
    }
    g_fileBytes = QFileInfo(g_path).size();
    std::printf("library file: %.1f MB, %d channels, %d programmes, %d cores\n", double(g_fileBytes) / 1e6,
                kProfiles * kChannels, kProfiles * kChannels * kPrograms, QThread::idealThreadCount());
    g_python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (g_python.isEmpty())
        std::printf("/usr/bin/python3 not found: the Python comparison will fail\n");
    else
        std::printf("peer: %s\n", qPrintable(g_python));

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_library = {};

    int status = 0;
    if (const auto save = reporter.medians.find("BM_Save"); save != reporter.medians.end()) {
        const bool met = save->second < kSaveAimMs;
        std::printf("save (encode + durable write) median %.0f ms: aim < %.0f ms %s\n", save->second, kSaveAimMs,
                    met ? "met" : "MISSED");
        status = met ? 0 : 1;
        if (const auto peer = reporter.medians.find("BM_PythonJsonSave"); peer != reporter.medians.end())
            std::printf("python json.dump + the same durable steps %.0f ms; ratio %.2f\n", peer->second,
                        save->second / peer->second);
    }
    const auto load = reporter.medians.find("BM_Load");
    const auto python = reporter.medians.find("BM_PythonJsonLoad");
    const auto startup = reporter.medians.find("BM_PythonStartup");
    if (load != reporter.medians.end() && python != reporter.medians.end() && startup != reporter.medians.end()) {
        std::printf("load median %.0f ms; python json.load %.0f ms whole process, %.0f ms without its start-up; "
                    "ratio %.2f (%.2f)\n",
                    load->second, python->second, python->second - startup->second, load->second / python->second,
                    load->second / (python->second - startup->second));
    }
    return status;
}
