// World catalog at full size: the cache file the application reads at start-up.
//
//   bench_catalog --catalog FILE [Google Benchmark flags]
//                                          in-process runs over FILE (a cache file):
//                                          the start-up load, its parts, the encoder
//   bench_catalog --load-once FILE         loads FILE once like the start-up path and
//                                          prints the channel count (one process per
//                                          load, for wall time and peak memory)
//   bench_catalog                          without --catalog: a generated catalog of
//                                          40,000 channels instead of FILE
//
// Benchmarks/bench_catalog.sh writes FILE from ../shared/bench/gen_corpora.py and
// compares --load-once with node's JSON.parse of the same bytes. Times are wall
// time (UseRealTime).

#include "WorldIPTVCatalogService.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

// Channels are dealt round the countries by i % kCountries, so each country gets exactly 40,000 /
// 250 = 160 channels. Keep the first a multiple of the second, or the per-country count given to
// the generated countries no longer matches their channels.
constexpr int kChannels = 40'000;
constexpr int kCountries = 250;

// Empty until a catalog is chosen: main() sets it from --catalog, otherwise catalogPath() fills it
// on first use.
QString g_catalogPath;

// Counts through letter pairs with the second letter moving fastest: 0 gives AA, 27 gives BB, 249
// gives JP. The codes repeat from 676 (26 * 26) on, so kCountries has to stay at or below that to
// keep them distinct.
QString countryCode(int i)
{
    return QString(QChar(u'A' + (i / 26) % 26)) + QChar(u'A' + i % 26);
}

// Everything but the fetch time follows from the channel index, so two runs without --catalog
// measure the same channels and streams.
WorldIPTVCatalogSnapshot generatedCatalog()
{
    WorldIPTVCatalogSnapshot s;
    s.schemaVersion = 2;
    s.catalogVersion = QStringLiteral("bench");
    s.etag = QStringLiteral("\"bench\"");
    s.fetchedAt = QDateTime::currentDateTimeUtc();
    s.channels.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i) {
        WorldIPTVChannel c;
        c.id = QStringLiteral("Channel%1.%2").arg(i).arg(countryCode(i % kCountries).toLower());
        c.name = QStringLiteral("Channel %1 TV").arg(i);
        c.altNames = {QStringLiteral("Kanal %1").arg(i)};
        c.countryCode = countryCode(i % kCountries);
        c.categories = {i % 3 ? QStringLiteral("general") : QStringLiteral("news"), QStringLiteral("entertainment")};
        c.network = QStringLiteral("Network %1").arg(i % 500);
        c.logoURLString = QStringLiteral("https://logos.example.org/%1.png").arg(i);
        // One to three streams by i % 3, 79,999 in all. Channel 5 gets three (5 % 3 = 2): the
        // first in 1080p, the others in 720p, and only the second with a user agent. Its streams
        // carry no health status, because 5 is not a multiple of 4.
        for (int k = 0; k < 1 + i % 3; ++k) {
            WorldIPTVStream st;
            st.url = QStringLiteral("https://cdn%1.example.net/live/%2/index.m3u8").arg(k).arg(i);
            st.quality = k == 0 ? QStringLiteral("1080p") : QStringLiteral("720p");
            st.userAgent = k == 1 ? std::optional<QString>(QStringLiteral("Mozilla/5.0")) : std::nullopt;
            st.sourceSlug = QStringLiteral("iptv-org-api");
            st.healthStatus = i % 4 == 0 ? std::optional<QString>(QStringLiteral("healthy")) : std::nullopt;
            c.streams.append(st);
        }
        c.isFeatured = i % 50 == 0;
        s.channels.append(std::move(c));
    }
    for (int i = 0; i < kCountries; ++i)
        s.countries.append(WorldIPTVCountry::make(countryCode(i), QStringLiteral("Country %1").arg(i), {},
                                                  {QStringLiteral("eng")}, kChannels / kCountries));
    s.categories = {WorldIPTVCategory::make(QStringLiteral("general"), QStringLiteral("General"), 26'667),
                    WorldIPTVCategory::make(QStringLiteral("news"), QStringLiteral("News"), 13'334)};
    // Both totals are computed from the finished channel list, so they have to come after the loop
    // that fills it.
    s.totalStreamCount = WorldIPTVCatalogSnapshot::streamCount(s.channels);
    s.healthyChannelCount = WorldIPTVCatalogSnapshot::healthyCount(s.channels);
    return s;
}

// The catalog file of this run: --catalog, else a generated one written once.
const QString &catalogPath()
{
    // Static, so the folder lasts until the process exits and every benchmark reads the same
    // generated file; its destructor then removes the folder. With --catalog the folder is still
    // made but stays empty.
    static QTemporaryDir dir;
    if (g_catalogPath.isEmpty()) {
        g_catalogPath = dir.filePath(QStringLiteral("world-iptv-catalog.json"));
        QFile file(g_catalogPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(generatedCatalog().encode());
    }
    return g_catalogPath;
}

// Gives an empty array when the file cannot be opened. The first call may generate the catalog, so
// benchmarks call this before their timed loop.
QByteArray catalogBytes()
{
    QFile file(catalogPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The start-up path of loadCachedSnapshot: read, decode, make safe to play.
qsizetype loadOnce(const QString &path)
{
    // A failed decode returns -1, which stays distinct from a catalog that holds no channels (0);
    // main() turns the negative value into exit code 1.
    auto snapshot = WorldIPTVCatalogSnapshot::decodeFile(path);
    if (!snapshot)
        return -1;
    return WorldIPTVCatalogService::sanitizedForPlayback(std::move(*snapshot)).channels.size();
}

void BM_LoadCachedCatalog(benchmark::State &state)
{
    // Fetched ahead of the loop, so that generating the catalog is not timed as part of the first
    // load.
    const QString path = catalogPath();
    qsizetype channels = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(channels = loadOnce(path));
    state.counters["channels"] = double(channels);
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
    // A rate counter is divided by the elapsed time, so the value passed is the megabytes of all
    // iterations together. For example, a 20 MB file loaded 10 times in 2 seconds reports 100
    // MB/s, with a megabyte being 1e6 bytes.
    state.counters["MB_per_s"] = benchmark::Counter(double(QFile(path).size()) / 1e6 * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadCachedCatalog)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Parts of the load: the tape decode of bytes in memory, Qt's reader on the same
// bytes (the reader the load used before), and the playback sanitising.
void BM_DecodeTape(benchmark::State &state)
{
    const QByteArray bytes = catalogBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(WorldIPTVCatalogSnapshot::decode(bytes));
}
BENCHMARK(BM_DecodeTape)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_DecodeThroughQt(benchmark::State &state)
{
    const QByteArray bytes = catalogBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(WorldIPTVCatalogSnapshot::decodeThroughQt(bytes));
}
BENCHMARK(BM_DecodeThroughQt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_SanitizeForPlayback(benchmark::State &state)
{
    // Decoded from the run's file rather than taken from generatedCatalog(), so --catalog decides
    // the input here too.
    const WorldIPTVCatalogSnapshot decoded = WorldIPTVCatalogSnapshot::decode(catalogBytes()).value_or(
        WorldIPTVCatalogSnapshot());
    for (auto _ : state) {
        // Each iteration moves its snapshot into the sanitiser and so needs a new one; the copy is
        // made while the clock is stopped.
        state.PauseTiming();
        WorldIPTVCatalogSnapshot copy = decoded;
        // Copying a Qt list only shares its data until the first write. Without this detach, a
        // write to the list would copy all channels inside the timed part. The strings and lists
        // within each channel remain shared with `decoded`.
        copy.channels.detach();
        state.ResumeTiming();
        benchmark::DoNotOptimize(WorldIPTVCatalogService::sanitizedForPlayback(std::move(copy)));
    }
}
BENCHMARK(BM_SanitizeForPlayback)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_EncodeCatalog(benchmark::State &state)
{
    const WorldIPTVCatalogSnapshot s = WorldIPTVCatalogSnapshot::decode(catalogBytes()).value_or(
        WorldIPTVCatalogSnapshot());
    for (auto _ : state)
        benchmark::DoNotOptimize(s.encode());
}
BENCHMARK(BM_EncodeCatalog)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The directory's six JSON documents, each a serialised array. All members have one type, so the
// compiler would not notice a swap: the order here must match the initialiser at the end of
// generatedDirectory().
struct DirectoryBodies
{
    QByteArray countries, categories, channels, streams, logos, blocklist;
};

DirectoryBodies generatedDirectory()
{
    QJsonArray countries, categories, channels, streams, logos, blocklist;
    for (int i = 0; i < kCountries; ++i)
        countries.append(QJsonObject{{"name", QStringLiteral("Country %1").arg(i)}, {"code", countryCode(i)},
                                     {"languages", QJsonArray{"eng"}}});
    for (const char *id : {"general", "news", "entertainment", "sports", "music", "kids"})
        categories.append(QJsonObject{{"id", id}, {"name", QString::fromLatin1(id).toUpper()}});
    // The channel id ties the streams, logos and blocklist entries to their channel.
    for (int i = 0; i < kChannels; ++i) {
        const QString id = QStringLiteral("Channel%1.x").arg(i);
        channels.append(QJsonObject{{"id", id}, {"name", QStringLiteral("Channel %1").arg(i)},
                                    {"alt_names", QJsonArray{}}, {"network", QJsonValue::Null},
                                    {"country", countryCode(i % kCountries)},
                                    {"categories", QJsonArray{i % 2 ? "general" : "news"}},
                                    {"is_nsfw", false}, {"closed", QJsonValue::Null}});
        // One to four streams by i % 4, 100,000 in all. Only a fourth stream (k == 3) is labelled
        // Geo-blocked, which gives 10,000 of them, on the channels where i % 4 is 3.
        for (int k = 0; k < 1 + i % 4; ++k)
            streams.append(QJsonObject{{"channel", id}, {"title", QStringLiteral("Channel %1").arg(i)},
                                       {"url", QStringLiteral("https://cdn%1.example.net/%2/index.m3u8").arg(k).arg(i)},
                                       {"quality", k ? "720p" : "1080p"},
                                       {"labels", k == 3 ? QJsonArray{"Geo-blocked"} : QJsonArray{}}});
        logos.append(QJsonObject{{"channel", id}, {"in_use", true}, {"format", "PNG"},
                                 {"url", QStringLiteral("https://logos.example.org/%1.png").arg(i)}});
        // Blocks channels 0, 1000, 2000 and so on, 40 in all.
        if (i % 1000 == 0)
            blocklist.append(QJsonObject{{"channel", id}, {"reason", "dmca"}});
    }
    auto bytes = [](const QJsonArray &a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); };
    return {bytes(countries), bytes(categories), bytes(channels), bytes(streams), bytes(logos), bytes(blocklist)};
}

// Works on generated bodies only, so --catalog does not change its input.
void BM_RebuildFromDirectory(benchmark::State &state)
{
    const DirectoryBodies d = generatedDirectory();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qsizetype kept = 0;
    for (auto _ : state) {
        // The timed part covers building from the raw bytes, making the fallback list, merging it
        // in, and destroying the snapshot when the iteration ends.
        WorldIPTVCatalogSnapshot s = WorldIPTVCatalogService::buildCatalog(d.countries, d.categories, d.channels,
                                                                           d.streams, d.logos, d.blocklist, now);
        s = WorldIPTVCatalogService::mergeExtraChannels(WorldIPTVCatalogService::verifiedTurkishFallbackChannels(), s)
                .snapshot;
        kept = s.channels.size();
        benchmark::DoNotOptimize(s);
    }
    state.counters["channels_kept"] = double(kept);
    state.counters["streams_MB"] = double(d.streams.size()) / 1e6;
}
BENCHMARK(BM_RebuildFromDirectory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    // Handled before Google Benchmark is initialised, so the process does nothing but the one load
    // and its wall time and peak memory belong to that load.
    if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0) {
        const qsizetype channels = loadOnce(QString::fromLocal8Bit(argv[2]));
        std::printf("%lld channels\n", static_cast<long long>(channels));
        return channels < 0 ? 1 : 0;
    }
    // Stops one short of the end, so argv[i + 1] exists whenever --catalog matches.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--catalog") == 0) {
            g_catalogPath = QString::fromLocal8Bit(argv[i + 1]);
            // Closes the gap over the flag and its value, so the library is handed only the
            // remaining arguments. With {prog, --catalog, F, --benchmark_filter=X}, argv[3] moves
            // to argv[1] and argc drops from 4 to 2.
            for (int k = i; k + 2 < argc; ++k)
                argv[k] = argv[k + 2];
            argc -= 2;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
