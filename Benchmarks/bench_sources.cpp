// Channel sources and guide data on the inputs of gen_corpora.py: M3U playlists
// of 50,000 and 200,000 entries (a tenth of the lines end in CRLF, names in many
// scripts), a 100 MB XMLTV guide plain and gzip-compressed, and schedule lookups
// in that guide's index.
//
// Modes:
//   bench_sources [benchmark flags]    Google Benchmark cases, wall time
//   bench_sources --measure KIND FILE  one parse of FILE in this process, printed as
//                                      "count= parse_ms= total_ms= peak_rss_mib= cpu_ms=";
//                                      the process then ends without freeing the result
// KIND, and what parse_ms covers (total_ms adds process set-up and reading):
//   m3u        the playlist's bytes, read into memory first, to the compact list
//              (UTF-8 decoding included; every field of every entry readable through
//              TVM3UEntryList::at): TVM3UParser::parseUTF8
//   m3u-values the same, then every entry made as an IPTVChannelEntry value:
//              parseUTF8(...).entries()
//   m3u-text   the playlist's text, read and decoded first, to entry values: parse
//   m3u-file   the file to the compact list, reading included: parseFile
//   m3u-import what File > Import does with the file: TVPlaylistImport::readFile
//              (awaited as the window awaits it: a large list is read on a pool
//              thread), then the merge into a profile's channels and their
//              numbering. count is the entries read; channels= the channels added.
//   xmltv      the guide file to its index, reading and inflating included
//   xmltv-bytes the guide's bytes, read into memory first, to its index
//
//   bench_sources --touch-floor MIB   the time to touch MIB of fresh memory, one
//                                      write per page, from 1 and from 8 threads: the
//                                      floor under any parse whose result is that big
//
// The inputs live in $NIMB_BENCH_DIR when set (bench_sources.sh makes them there);
// otherwise gen_corpora.py writes them once into bench-corpora beside this program.

#include "TVGuideHelper.h"
#include "TVM3UParser.h"
#include "TVPlaylistImport.h"
#include "TVProfile.h"
#include "XMLTVGuide.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    return file.readAll();
}

// The folder of gen_corpora.py's files, made on first use when no folder is given.
QString dataFolder()
{
    static QString folder;
    if (!folder.isEmpty())
        return folder;
    folder = qEnvironmentVariable("NIMB_BENCH_DIR");
    if (!folder.isEmpty())
        return folder;
    folder = QDir(QCoreApplication::applicationDirPath()).filePath("bench-corpora");
    if (!QFileInfo::exists(QDir(folder).filePath("guide.xml.gz"))) {
        const QString script = QStringLiteral(NIMB_CORPORA_SCRIPT);
        std::fprintf(stderr, "writing the inputs into %s with %s\n", qPrintable(folder), qPrintable(script));
        if (QProcess::execute("python3", { script, folder }) != 0) {
            std::fprintf(stderr, "gen_corpora.py failed\n");
            std::exit(2);
        }
    }
    return folder;
}

QString input(const char *name)
{
    return QDir(dataFolder()).filePath(QString::fromLatin1(name));
}

// This process's own high-water mark of resident memory (VmHWM belongs to the
// address space made at exec, so it does not count the parent that started us).
long selfPeakKiB()
{
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Reads one byte of every page of bytes just read from a file. Like the peers'
// text, which their decoding has gone over before their clock starts, the input
// is then in this process's hands: on some virtual machines the first touch of
// each page read into costs as much again as the read.
void touchPages(const QByteArray &bytes)
{
    volatile char sink = 0;
    for (qsizetype at = 0; at < bytes.size(); at += 4096)
        sink = char(sink ^ bytes[at]);
}

int measure(const QString &kind, const QString &path, QElapsedTimer &sinceStart)
{
    const int threads = qEnvironmentVariableIntValue("NIMB_BENCH_THREADS");
    XMLTVParser::Limits limits;
    limits.threads = threads;
    limits.language = NimbLanguage::en;
    // Results stay alive until the clocks are read: their release is not parse time.
    TVM3UParseResult list;
    QList<IPTVChannelEntry> entries;
    XMLTVGuideParseResult guide;
    TVPlaylistRead read;
    TVProfile profile;
    QElapsedTimer parse;
    qsizetype count = 0;
    // The import's task resumes in an event loop, as in the window.
    int appArgc = 1;
    char appName[] = "bench_sources";
    char *appArgv[] = { appName, nullptr };
    std::optional<QCoreApplication> app;
    if (kind == "m3u-import")
        app.emplace(appArgc, appArgv);
    if (kind == "m3u") {
        const QByteArray bytes = readFile(path);
        touchPages(bytes);
        parse.start();
        list = TVM3UParser::parseUTF8(bytes, threads);
    } else if (kind == "m3u-values") {
        const QByteArray bytes = readFile(path);
        touchPages(bytes);
        parse.start();
        entries = TVM3UParser::parseUTF8(bytes, threads).entries();
    } else if (kind == "m3u-text") {
        const QString text = TVM3UParser::decodeUTF8(readFile(path)).text;
        parse.start();
        entries = TVM3UParser::parse(text, threads);
    } else if (kind == "m3u-file") {
        parse.start();
        list = TVM3UParser::parseFile(path, threads);
    } else if (kind == "m3u-import") {
        const QDateTime importedAt = QDateTime::currentDateTimeUtc();
        parse.start();
        QCoro::Task<TVPlaylistRead> reading = TVPlaylistImport::readFile(path);
        read = QCoro::waitFor(reading);
        TVPlaylistImportResult imported = TVPlaylistImport::merge(std::move(profile.channels), read, importedAt);
        profile.channels = TVGuideHelper::renumbered(std::move(imported.merge.channels));
    } else if (kind == "xmltv-bytes") {
        const QByteArray bytes = readFile(path);
        touchPages(bytes);
        parse.start();
        guide = XMLTVParser::parseGuide(bytes, limits);
    } else if (kind == "xmltv") {
        parse.start();
        guide = XMLTVParser::parseGuideFile(path, limits);
    } else {
        std::fprintf(stderr, "unknown kind %s\n", qPrintable(kind));
        return 2;
    }
    const qint64 parseNs = parse.nsecsElapsed();
    count = kind == "m3u" || kind == "m3u-file" ? list.entryList.size()
        : kind == "m3u-import"                    ? read.entries.size()
        : kind.startsWith("m3u")                  ? entries.size()
                                                  : guide.programmeCount;
    std::printf("count=%lld parse_ms=%.1f total_ms=%.1f peak_rss_mib=%.1f cpu_ms=%.1f", qlonglong(count),
        parseNs / 1e6, sinceStart.nsecsElapsed() / 1e6, selfPeakKiB() / 1024.0, cpuMs());
    if (kind == "m3u-import")
        std::printf(" channels=%lld", qlonglong(profile.channels.size()));
    std::printf("\n");
    std::fflush(stdout);
    // The result is not taken apart before the process ends: a caller keeps what
    // it parsed, and tearing down a million strings is no part of reading them.
    _exit(count > 0 ? 0 : 1);
}

// Touches `mib` MiB of fresh anonymous memory, one byte per page, split over
// `threads` threads: what the pages of a result that size cost before any work.
double touchMs(qint64 mib, int threads)
{
    const size_t size = size_t(mib) << 20;
    char *memory = static_cast<char *>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (memory == MAP_FAILED)
        return -1;
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([=] {
            for (size_t at = size * size_t(t) / size_t(threads); at < size * size_t(t + 1) / size_t(threads);
                 at += 4096)
                memory[at] = 1;
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    const double ms = timer.nsecsElapsed() / 1e6;
    munmap(memory, size);
    return ms;
}

// --- Google Benchmark cases ------------------------------------------------
// Real (wall) time throughout: the parsers do their work on threads of their own.
// Bytes are the input file's bytes.

void BM_M3UParse(benchmark::State &state, const char *name, bool fromText)
{
    const QByteArray bytes = readFile(input(name));
    const QString text = fromText ? TVM3UParser::decodeUTF8(bytes).text : QString();
    qsizetype entries = 0;
    for (auto _ : state) {
        if (fromText) {
            const QList<IPTVChannelEntry> parsed = TVM3UParser::parse(text);
            entries = parsed.size();
            benchmark::DoNotOptimize(parsed.constData());
        } else {
            const TVM3UParseResult parsed = TVM3UParser::parseUTF8(bytes);
            entries = parsed.entryList.size();
            benchmark::DoNotOptimize(&parsed);
        }
    }
    state.counters["entries"] = double(entries);
    state.counters["ns_per_entry"] = benchmark::Counter(
        double(entries) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

void BM_XMLTVParse(benchmark::State &state, const char *name)
{
    const QByteArray bytes = readFile(input(name));
    qsizetype programmes = 0;
    for (auto _ : state) {
        const XMLTVGuideParseResult result = XMLTVParser::parseGuide(bytes);
        programmes = result.programmeCount;
        benchmark::DoNotOptimize(result.index.size());
    }
    state.counters["programmes"] = double(programmes);
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

void BM_ScheduleLookups10k(benchmark::State &state)
{
    static const XMLTVGuideIndex index = XMLTVParser::parse(readFile(input("guide.xml.gz")));
    // The ways the application asks: by guide id, by a display name, by a loose
    // form only the fuzzy key finds, and for a channel the guide lacks.
    QStringList keys = index.keys();
    keys.sort();
    std::mt19937 random(7);
    struct Ask
    {
        std::optional<QString> epg;
        QString name;
        QDateTime at;
    };
    std::vector<Ask> asks;
    const QDateTime start(QDate(2025, 1, 6), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < 10000; ++i) {
        const QString &key = keys[qsizetype(random() % unsigned(keys.size()))];
        const QDateTime at = start.addSecs(qint64(random() % (7 * 86400)));
        switch (i % 4) {
        case 0:
            asks.push_back({ key, QString("x"), at });
            break;
        case 1:
            asks.push_back({ std::nullopt, key.toUpper(), at });
            break;
        case 2:
            asks.push_back({ key.toUpper() + " FHD", QString("x"), at });
            break;
        default:
            asks.push_back({ QString(), QString("Missing %1").arg(i), at });
            break;
        }
    }
    qsizetype found = 0;
    for (auto _ : state) {
        found = 0;
        for (const Ask &ask : asks) {
            const std::optional<XMLTVChannelSchedule> schedule
                = XMLTVParser::schedule(ask.epg, ask.name, index, ask.at);
            found += schedule && schedule->now ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["with_now"] = double(found);
    state.counters["us_per_lookup"] = benchmark::Counter(
        1e4 * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK_CAPTURE(BM_M3UParse, bytes_50k, "playlist_50k.m3u", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_M3UParse, bytes_200k, "playlist_200k.m3u", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_M3UParse, text_50k, "playlist_50k.m3u", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_XMLTVParse, plain, "guide.xml")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_XMLTVParse, gzip, "guide.xml.gz")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScheduleLookups10k)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (argc == 4 && QByteArray(argv[1]) == "--measure")
        return measure(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3]), sinceStart);
    if (argc == 3 && QByteArray(argv[1]) == "--touch-floor") {
        const qint64 mib = QByteArray(argv[2]).toLongLong();
        std::printf("touch_1_thread_ms=%.1f touch_8_threads_ms=%.1f\n", touchMs(mib, 1), touchMs(mib, 8));
        return 0;
    }

    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
