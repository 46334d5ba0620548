// Channel sources and guide data at realistic sizes: M3U playlists of 50,000 and
// 200,000 entries, a 100 MiB XMLTV guide plain and gzip-compressed, and 10,000
// schedule lookups in the guide's index.
//
// Modes:
//   bench_sources [benchmark flags]    timings; peak memory of a child run per file
//   bench_sources --generate DIR       writes the input files into DIR (kept if present)
//   bench_sources --measure KIND FILE  one parse of FILE (KIND m3u or xmltv) in this
//                                      process; prints its time, count and peak RSS
// The inputs live in $NIMB_BENCH_DIR when set (so bench_sources.sh can hand the
// same files to other parsers), else in a temporary folder.

#include "SubtitleAndM3UParser.h"
#include "XMLTVGuide.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>

extern char **environ;

namespace {

constexpr qint64 kGuideBytes = qint64(100) * 1024 * 1024;
constexpr int kGuideChannels = 500;
constexpr int kLookups = 10000;

const char *const kWords[] = {
    "news",
    "world",
    "haber",
    "spor",
    "match",
    "final",
    "live",
    "canlı",
    "dizi",
    "film",
    "belgesel",
    "music",
    "konser",
    "weather",
    "hava",
    "durumu",
    "economy",
    "ekonomi",
    "market",
    "talk",
    "show",
    "morning",
    "sabah",
    "evening",
    "akşam",
    "special",
    "özel",
    "report",
    "rapor",
    "history",
    "tarih",
    "nature",
    "doğa",
    "travel",
    "gezi",
    "kitchen",
    "mutfak",
    "children",
    "çocuk",
    "cartoon",
    "science",
    "bilim",
    "review",
    "weekly",
    "daily",
    "league",
    "lig",
    "cup",
    "kupa",
    "derby",
    "derbi",
    "season",
    "sezon",
    "episode",
    "bölüm",
    "drama",
    "comedy",
    "komedi",
    "thriller",
    "classic",
    "klasik",
    "magazine",
    "magazin",
    "studio",
    "stüdyo",
    "panel",
    "debate",
    "tartışma",
    "interview",
    "röportaj",
    "culture",
    "kültür",
    "art",
    "sanat",
    "health",
    "sağlık",
    "technology",
    "teknoloji",
    "auto",
    "otomobil",
    "garden",
    "bahçe",
    "story",
    "hikaye",
    "legend",
    "efsane",
    "city",
    "şehir",
};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));

const char *const kCountries[] = { "tr", "de", "gb", "us", "fr", "it", "es", "nl" };
const char *const kGroups[] = { "Ulusal", "Haber", "Spor", "Belgesel", "Çocuk", "Müzik", "Film", "Dizi", "News;Sports",
    "Entertainment, Movies" };

struct Words
{
    std::mt19937 random;
    explicit Words(unsigned seed)
        : random(seed)
    { }
    int below(int n) { return int(random() % unsigned(n)); }
    QByteArray phrase(int minimum, int maximum)
    {
        QByteArray text;
        const int count = minimum + below(maximum - minimum + 1);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += ' ';
            text += kWords[below(kWordCount)];
        }
        return text;
    }
};

QByteArray makePlaylist(int entries)
{
    Words words { unsigned(entries) };
    QByteArray text = "#EXTM3U x-tvg-url=\"http://guide.example/epg.xml.gz\"\n";
    text.reserve(qsizetype(entries) * 260);
    for (int i = 0; i < entries; ++i) {
        const QByteArray n = QByteArray::number(i);
        const char *country = kCountries[i % 8];
        const QByteArray name = "Channel " + n + " " + words.phrase(1, 2);
        text += "#EXTINF:-1 tvg-id=\"ch" + n + "." + country + "\" tvg-name=\"" + name
            + "\" tvg-logo=\"https://logo.example/" + n + ".png\" tvg-country=\"" + country + "\" group-title=\""
            + kGroups[i % 10] + "\"," + name + "\n";
        if (i % 8 == 0)
            text += "#EXTVLCOPT:http-user-agent=Mozilla/5.0 (X11; Linux x86_64)\n";
        if (i % 40 == 0)
            text += "rtmp://cdn.example/live/" + n + "\n"; // dropped, and takes the info with it
        else if (i % 50 == 1)
            text += "http://cdn1.example:8080/live/user/pass/1.ts\n"; // a repeat
        else
            text += "http://cdn" + QByteArray::number(i % 7) + ".example:8080/live/user/pass/" + n + ".ts\n";
    }
    return text;
}

QByteArray stamp(qint64 secondsSinceStart)
{
    const QDateTime t
        = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::OffsetFromUTC, 3 * 3600).addSecs(secondsSinceStart);
    return t.toString("yyyyMMddHHmmss").toLatin1() + " +0300";
}

QByteArray makeGuide()
{
    Words words { 42u };
    QByteArray xml;
    xml.reserve(kGuideBytes + 1024 * 1024);
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
           "<tv generator-info-name=\"bench\">\n";
    for (int c = 0; c < kGuideChannels; ++c) {
        const QByteArray n = QByteArray::number(c);
        xml += "  <channel id=\"ch" + n + ".tr\">\n    <display-name lang=\"tr\">Channel " + n
            + "</display-name>\n    <display-name lang=\"en\">Channel " + n + " HD</display-name>\n"
            + "    <icon src=\"https://logo.example/" + n + ".png\"/>\n  </channel>\n";
    }
    // Programmes channel by channel, half-hour to two-hour slots, until the size.
    const qint64 perChannel = kGuideBytes / kGuideChannels;
    for (int c = 0; c < kGuideChannels; ++c) {
        const QByteArray channel = "ch" + QByteArray::number(c) + ".tr";
        const qsizetype channelStart = xml.size();
        qint64 at = 0;
        while (xml.size() - channelStart < perChannel) {
            const qint64 length = 1800 * (1 + words.below(4));
            xml += "  <programme start=\"" + stamp(at) + "\" stop=\"" + stamp(at + length) + "\" channel=\"" + channel
                + "\">\n    <title lang=\"tr\">" + words.phrase(2, 5) + "</title>\n";
            if (words.below(3) == 0)
                xml += "    <sub-title lang=\"tr\">" + words.phrase(2, 4) + "</sub-title>\n";
            xml += "    <desc lang=\"tr\">" + words.phrase(15, 45) + ".</desc>\n    <category lang=\"en\">"
                + kWords[words.below(kWordCount)] + "</category>\n";
            if (words.below(2) == 0)
                xml += "    <episode-num system=\"onscreen\">S" + QByteArray::number(1 + words.below(9)) + " E"
                    + QByteArray::number(1 + words.below(30)) + "</episode-num>\n";
            xml += "  </programme>\n";
            at += length;
        }
    }
    xml += "</tv>\n";
    return xml;
}

QByteArray gzipped(const QByteArray &data)
{
    z_stream zs {};
    deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    return file.readAll();
}

// The four inputs, generated once per folder.
bool generate(const QString &folder)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    for (const int entries : { 50000, 200000 }) {
        const QString path = dir.filePath(QString("playlist_%1k.m3u").arg(entries / 1000));
        if (!QFileInfo::exists(path) && !writeFile(path, makePlaylist(entries)))
            return false;
    }
    const QString xmlPath = dir.filePath("guide_100mb.xml");
    const QString gzPath = dir.filePath("guide_100mb.xml.gz");
    if (!QFileInfo::exists(xmlPath) || !QFileInfo::exists(gzPath)) {
        const QByteArray guide = makeGuide();
        if (!writeFile(xmlPath, guide) || !writeFile(gzPath, gzipped(guide)))
            return false;
    }
    return true;
}

QString dataFolder()
{
    static std::unique_ptr<QTemporaryDir> temporary;
    static QString folder;
    if (folder.isEmpty()) {
        folder = qEnvironmentVariable("NIMB_BENCH_DIR");
        if (folder.isEmpty()) {
            temporary = std::make_unique<QTemporaryDir>();
            folder = temporary->path();
        }
        if (!generate(folder)) {
            std::fprintf(stderr, "cannot write the inputs into %s\n", qPrintable(folder));
            std::exit(2);
        }
    }
    return folder;
}

QString input(const char *name)
{
    return QDir(dataFolder()).filePath(QString::fromLatin1(name));
}

// This process's own high-water mark of resident memory. VmHWM belongs to the
// address space made at exec, so unlike ru_maxrss it does not count the pages of
// a large parent that spawned this process (posix_spawn shares the parent's
// memory until exec, and the kernel carries that peak over into ru_maxrss).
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

// --measure: one parse, from reading the file to the finished result. "xmltv"
// reads the guide file piece by piece (a guide the user opens); "xmltv-bytes"
// reads it into memory first and parses the bytes (a downloaded guide).
int measure(const QString &kind, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype count = 0;
    qint64 readNs = 0;
    const int threads = qEnvironmentVariableIntValue("NIMB_BENCH_THREADS");
    XMLTVParser::Limits limits;
    limits.threads = threads;
    // Results stay alive until the clock is read: their release is not parse time.
    QList<IPTVChannelEntry> entries;
    XMLTVGuideParseResult guide;
    if (kind == "m3u") {
        const QString text = QString::fromUtf8(readFile(path));
        readNs = timer.nsecsElapsed();
        entries = TVM3UParser::parse(text, threads);
        count = entries.size();
    } else if (kind == "xmltv-bytes") {
        const QByteArray bytes = readFile(path);
        readNs = timer.nsecsElapsed();
        guide = XMLTVParser::parseGuide(bytes, limits);
        count = guide.programmeCount;
    } else {
        guide = XMLTVParser::parseGuideFile(path, limits);
        count = guide.programmeCount;
    }
    const qint64 totalNs = timer.nsecsElapsed();
    std::printf("count=%lld parse_ms=%.1f total_ms=%.1f peak_rss_mib=%.1f\n", qlonglong(count),
        (totalNs - readNs) / 1e6, totalNs / 1e6, selfPeakKiB() / 1024.0);
    return count > 0 ? 0 : 1;
}

// --- Google Benchmark cases ------------------------------------------------

void BM_M3UParse(benchmark::State &state)
{
    const QString text
        = QString::fromUtf8(readFile(input(state.range(0) == 50000 ? "playlist_50k.m3u" : "playlist_200k.m3u")));
    qsizetype entries = 0;
    for (auto _ : state) {
        const QList<IPTVChannelEntry> parsed = TVM3UParser::parse(text);
        entries = parsed.size();
        benchmark::DoNotOptimize(parsed.constData());
    }
    state.counters["entries"] = double(entries);
    state.counters["ns_per_line"] = benchmark::Counter(
        double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(qint64(state.iterations()) * text.size() * 2);
}

void guideParse(benchmark::State &state, const char *name)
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

void BM_XMLTVParsePlain(benchmark::State &state)
{
    guideParse(state, "guide_100mb.xml");
}

void BM_XMLTVParseGzip(benchmark::State &state)
{
    guideParse(state, "guide_100mb.xml.gz");
}

void BM_ScheduleLookups10k(benchmark::State &state)
{
    static const XMLTVGuideIndex index = XMLTVParser::parse(readFile(input("guide_100mb.xml.gz")));
    // The ways the application asks: by guide id, by a name that is an alias, by
    // a name that only the fuzzy key finds, and for a channel the guide lacks.
    struct Ask
    {
        std::optional<QString> epg;
        QString name;
        QDateTime at;
    };
    std::vector<Ask> asks;
    std::mt19937 random(7);
    const QDateTime start(QDate(2026, 2, 28), QTime(21, 0), Qt::UTC);
    for (int i = 0; i < kLookups; ++i) {
        const int channel = int(random() % kGuideChannels);
        const QDateTime at = start.addSecs(qint64(random() % (10 * 86400)));
        switch (i % 4) {
        case 0:
            asks.push_back({ QString("ch%1.tr").arg(channel), QString("x"), at });
            break;
        case 1:
            asks.push_back({ std::nullopt, QString("Channel %1").arg(channel), at });
            break;
        case 2:
            asks.push_back({ QString("CH%1 FHD").arg(channel), QString("x"), at });
            break;
        default:
            asks.push_back({ QString(), QString("Missing %1").arg(channel), at });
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
        double(kLookups) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Peak memory of one parse: a fresh child process of this program in --measure
// mode, which reports its own high-water mark (see selfPeakKiB) and parse time on
// its standard output.
void peakOfChild(benchmark::State &state, const char *kind, const char *name)
{
    const QByteArray path = input(name).toLocal8Bit();
    const QByteArray self = QFile::symLinkTarget("/proc/self/exe").toLocal8Bit();
    for (auto _ : state) {
        char *argv[] = { const_cast<char *>(self.constData()), const_cast<char *>("--measure"),
            const_cast<char *>(kind), const_cast<char *>(path.constData()), nullptr };
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        pid_t pid = 0;
        QElapsedTimer timer;
        timer.start();
        const int rc = posix_spawn(&pid, self.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        if (rc != 0) {
            close(pipeFds[0]);
            state.SkipWithError("cannot start the measuring child");
            return;
        }
        QByteArray output;
        char buffer[256];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, n);
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the measuring child failed");
            return;
        }
        const auto field = [&output](const QByteArray &key) {
            const qsizetype at = output.indexOf(key + '=');
            return at < 0 ? 0.0 : output.mid(at + key.size() + 1).split(' ').value(0).trimmed().toDouble();
        };
        state.counters["peak_rss_MiB"] = field("peak_rss_mib");
        state.counters["child_parse_ms"] = field("parse_ms");
        state.counters["input_MiB"] = double(QFileInfo(QString::fromLocal8Bit(path)).size()) / (1024.0 * 1024.0);
    }
}

void BM_PeakPlaylist50k(benchmark::State &state)
{
    peakOfChild(state, "m3u", "playlist_50k.m3u");
}
void BM_PeakPlaylist200k(benchmark::State &state)
{
    peakOfChild(state, "m3u", "playlist_200k.m3u");
}
void BM_PeakGuidePlain(benchmark::State &state)
{
    peakOfChild(state, "xmltv", "guide_100mb.xml");
}
void BM_PeakGuideGzip(benchmark::State &state)
{
    peakOfChild(state, "xmltv", "guide_100mb.xml.gz");
}

} // namespace

BENCHMARK(BM_M3UParse)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLTVParsePlain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XMLTVParseGzip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScheduleLookups10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakPlaylist50k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakPlaylist200k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakGuidePlain)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakGuideGzip)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--generate")
        return generate(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc == 4 && QByteArray(argv[1]) == "--measure")
        return measure(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3]));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
