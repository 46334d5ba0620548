// World catalog at full size: about 40,000 channels across 250 countries.
//
//   bench_catalog                          Google Benchmark runs (cache load, rebuild)
//   bench_catalog --write-catalog FILE     writes the generated cache file
//   bench_catalog --load-once FILE         loads FILE once like the start-up path
//                                          (for peak-memory measurement)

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

constexpr int kChannels = 40'000;
constexpr int kCountries = 250;

QString countryCode(int i)
{
    return QString(QChar(u'A' + (i / 26) % 26)) + QChar(u'A' + i % 26);
}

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
    s.totalStreamCount = WorldIPTVCatalogSnapshot::streamCount(s.channels);
    s.healthyChannelCount = WorldIPTVCatalogSnapshot::healthyCount(s.channels);
    return s;
}

// The start-up path of loadCachedSnapshot: read, decode, sanitise.
qsizetype loadOnce(const QString &path)
{
    auto snapshot = WorldIPTVCatalogSnapshot::decodeFile(path);
    if (!snapshot)
        return -1;
    return WorldIPTVCatalogService::sanitizedForPlayback(std::move(*snapshot)).channels.size();
}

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
    for (int i = 0; i < kChannels; ++i) {
        const QString id = QStringLiteral("Channel%1.x").arg(i);
        channels.append(QJsonObject{{"id", id}, {"name", QStringLiteral("Channel %1").arg(i)},
                                    {"alt_names", QJsonArray{}}, {"network", QJsonValue::Null},
                                    {"country", countryCode(i % kCountries)},
                                    {"categories", QJsonArray{i % 2 ? "general" : "news"}},
                                    {"is_nsfw", false}, {"closed", QJsonValue::Null}});
        for (int k = 0; k < 1 + i % 4; ++k)
            streams.append(QJsonObject{{"channel", id}, {"title", QStringLiteral("Channel %1").arg(i)},
                                       {"url", QStringLiteral("https://cdn%1.example.net/%2/index.m3u8").arg(k).arg(i)},
                                       {"quality", k ? "720p" : "1080p"},
                                       {"labels", k == 3 ? QJsonArray{"Geo-blocked"} : QJsonArray{}}});
        logos.append(QJsonObject{{"channel", id}, {"in_use", true}, {"format", "PNG"},
                                 {"url", QStringLiteral("https://logos.example.org/%1.png").arg(i)}});
        if (i % 1000 == 0)
            blocklist.append(QJsonObject{{"channel", id}, {"reason", "dmca"}});
    }
    auto bytes = [](const QJsonArray &a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); };
    return {bytes(countries), bytes(categories), bytes(channels), bytes(streams), bytes(logos), bytes(blocklist)};
}

void BM_LoadCachedCatalog(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("world-iptv-catalog.json"));
    const QByteArray bytes = generatedCatalog().encode();
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(loadOnce(path));
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
    state.counters["channels"] = kChannels;
}
BENCHMARK(BM_LoadCachedCatalog)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_EncodeCatalog(benchmark::State &state)
{
    const WorldIPTVCatalogSnapshot s = generatedCatalog();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.encode());
}
BENCHMARK(BM_EncodeCatalog)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_RebuildFromDirectory(benchmark::State &state)
{
    const DirectoryBodies d = generatedDirectory();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qsizetype kept = 0;
    for (auto _ : state) {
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
BENCHMARK(BM_RebuildFromDirectory)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-catalog") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(generatedCatalog().encode());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0) {
        const qsizetype channels = loadOnce(QString::fromLocal8Bit(argv[2]));
        std::printf("%lld channels\n", static_cast<long long>(channels));
        return channels < 0 ? 1 : 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
