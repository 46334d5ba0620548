// Search per keystroke over a large library and catalog: 10 profiles x 2,000
// channels (3 programmes each) and 40,000 world channels, all generated. Each
// case runs one search path (world search, sidebar search, quick jump) through
// its prebuilt index for one query and reports the median and 95th percentile
// of single calls in milliseconds (counters p50_ms and p95_ms). The goal is a
// p95 under one 60 Hz frame (16 ms).
//
//   bench_search [--dump-names FILE] [Google Benchmark flags]
//
// --dump-names writes every searched name (profile and world channels, one per
// line) to FILE and exits, so Benchmarks/bench_search.sh can time `fzf --filter`
// on the same names.

#include "TVQuickJumpSearch.h"
#include "TVSidebarChannelSearch.h"
#include "WorldIPTVSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kProfiles = 10;
constexpr int kChannelsPerProfile = 2000;
constexpr int kWorldChannels = 40000;

const char *const kSyllables[] = {"ka", "nal", "tr", "spor", "ha", "ber", "no", "va", "ze", "ta", "mu", "zik",
                                  "li", "ve", "sta", "ra", "do", "ku", "men", "ter", "bel", "ge", "sel", "film",
                                  "si", "ne", "ma", "ço", "cuk", "göz", "de", "plus", "max", "one", "prime", "net"};
const char *const kCountries[] = {"TR", "DE", "FR", "GB", "US", "IT", "ES", "NL", "AZ", "RU", "BR", "IN", "JP", "KR"};
const char *const kCategories[] = {"news", "sports", "movies", "music", "kids", "documentary", "general", "religious"};
const char *const kQualities[] = {"1080p", "720p", "576p", "480p", ""};

QString makeName(QRandomGenerator &rng)
{
    QString name;
    const int words = 1 + int(rng.bounded(3));
    for (int w = 0; w < words; ++w) {
        if (w)
            name += QLatin1Char(' ');
        const int syllables = 1 + int(rng.bounded(3));
        QString word;
        for (int s = 0; s < syllables; ++s)
            word += QString::fromUtf8(kSyllables[rng.bounded(int(std::size(kSyllables)))]);
        word[0] = word[0].toUpper();
        name += word;
    }
    if (rng.bounded(3) == 0)
        name += QLatin1Char(' ') + QString::number(rng.bounded(1, 200));
    if (rng.bounded(5) == 0)
        name += QStringLiteral(" HD");
    return name;
}

struct Corpus
{
    QList<TVProfile> profiles;
    QList<WorldIPTVChannel> world;
    QHash<QString, WorldIPTVCountry> countries;
    QSet<QString> favorites;
    std::unique_ptr<WorldIPTVSearchIndex> worldIndex;
    std::unique_ptr<SidebarChannelSearchIndex> sidebarIndex;
    std::unique_ptr<QuickJumpSearchIndex> quickJumpIndex;
    double indexBuildMs = 0;
};

Corpus *g_corpus = nullptr;

Corpus *corpus()
{
    if (g_corpus)
        return g_corpus;
    auto *c = new Corpus;
    QRandomGenerator rng(20260313);
    for (int p = 0; p < kProfiles; ++p) {
        TVProfile profile;
        profile.id = QUuid::createUuid();
        profile.name = QStringLiteral("Profile %1").arg(p);
        for (int i = 0; i < kChannelsPerProfile; ++i) {
            TVChannel::Fields f;
            f.id = QUuid::createUuid();
            f.name = makeName(rng);
            f.sourceKind = TVChannelSourceKind::iptvStream;
            f.queryOrURL = QStringLiteral("https://p%1.example/%2.m3u8").arg(p).arg(i);
            f.categoryGroup = QString::fromLatin1(kCategories[rng.bounded(int(std::size(kCategories)))]);
            f.countryCode = QString::fromLatin1(kCountries[rng.bounded(int(std::size(kCountries)))]);
            for (int k = 0; k < 3; ++k) {
                TVProgram program;
                program.id = QStringLiteral("p%1").arg(k);
                program.title = makeName(rng);
                program.creator = makeName(rng);
                f.programs.append(program);
            }
            profile.channels.append(TVChannel::make(f));
        }
        c->profiles.append(TVProfile::make(profile));
    }
    for (const char *code : kCountries)
        c->countries.insert(QString::fromLatin1(code),
                            WorldIPTVCountry::make(QString::fromLatin1(code), QString::fromLatin1(code), {}, {}, 0));
    c->world.reserve(kWorldChannels);
    for (int i = 0; i < kWorldChannels; ++i) {
        WorldIPTVChannel w;
        w.id = QStringLiteral("w%1").arg(i);
        w.name = makeName(rng);
        if (rng.bounded(4) == 0)
            w.altNames = {makeName(rng)};
        w.countryCode = QString::fromLatin1(kCountries[rng.bounded(int(std::size(kCountries)))]);
        w.categories = {QString::fromLatin1(kCategories[rng.bounded(int(std::size(kCategories)))])};
        if (rng.bounded(6) == 0)
            w.network = makeName(rng);
        const int streams = int(rng.bounded(4));
        for (int s = 0; s < streams; ++s) {
            WorldIPTVStream st;
            st.url = QStringLiteral("https://w.example/%1/%2.m3u8").arg(i).arg(s);
            const QString q = QString::fromLatin1(kQualities[rng.bounded(int(std::size(kQualities)))]);
            if (!q.isEmpty())
                st.quality = q;
            st.isGeoBlocked = rng.bounded(10) == 0;
            w.streams.append(st);
        }
        if (rng.bounded(8) == 0)
            w.healthStatus = QStringLiteral("healthy");
        if (rng.bounded(200) == 0)
            c->favorites.insert(w.id);
        c->world.append(w);
    }
    QElapsedTimer timer;
    timer.start();
    c->worldIndex = std::make_unique<WorldIPTVSearchIndex>(c->world, c->countries, NimbLanguage::en);
    c->sidebarIndex = std::make_unique<SidebarChannelSearchIndex>(c->profiles.first().channels, c->world, c->countries);
    c->quickJumpIndex = std::make_unique<QuickJumpSearchIndex>(c->profiles, QList<MultiviewMosaicPreset>{}, c->world,
                                                               c->countries);
    c->indexBuildMs = double(timer.nsecsElapsed()) / 1e6;
    g_corpus = c;
    return c;
}

// The queries: lengths 1, 2 and 5, a typo that only the fuzzy passes find, a number.
const char *const kQueries[] = {"k", "ka", "kanal", "kanl habre", "42"};

template<typename F>
void measure(benchmark::State &state, F &&search)
{
    Corpus *c = corpus();
    std::vector<double> samples;
    qsizetype results = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        results = search(*c, QString::fromUtf8(kQueries[state.range(0)]));
        samples.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["results"] = double(results);
    state.counters["index_ms"] = c->indexBuildMs;
    state.SetLabel(kQueries[state.range(0)]);
}

void BM_WorldSearch(benchmark::State &state)
{
    measure(state, [](Corpus &c, const QString &q) {
        WorldIPTVFilterState filter;
        filter.query = q;
        return WorldIPTVSearchEngine::search(*c.worldIndex, filter, c.favorites, {}).channels.size();
    });
}

void BM_SidebarSearch(benchmark::State &state)
{
    measure(state, [](Corpus &c, const QString &q) {
        const auto r = SidebarChannelSearchEngine::search(q, *c.sidebarIndex, std::nullopt, {}, NimbLanguage::en, 10);
        return r.profileChannels.size() + r.catalogChannels.size();
    });
}

void BM_QuickJump(benchmark::State &state)
{
    measure(state, [](Corpus &c, const QString &q) {
        return QuickJumpSearchEngine::search(q, *c.quickJumpIndex, c.profiles.first().id, c.favorites, 22).size();
    });
}

// The matcher alone: one direct score per world channel, folded beforehand.
void BM_DirectScoreOnly(benchmark::State &state)
{
    static const std::vector<ChannelSearchMatcher::Candidate> candidates = [] {
        std::vector<ChannelSearchMatcher::Candidate> out;
        for (const WorldIPTVChannel &w : corpus()->world)
            out.push_back(ChannelSearchMatcher::makeCandidate(w.name, w.altNames, w.network, w.countryCode));
        return out;
    }();
    measure(state, [](Corpus &, const QString &q) {
        const auto query = ChannelSearchMatcher::prepareQuery(q);
        qsizetype hits = 0;
        for (const auto &c : candidates)
            hits += ChannelSearchMatcher::directScore(query, c) > 0;
        return hits;
    });
}

BENCHMARK(BM_DirectScoreOnly)->DenseRange(0, 4)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldSearch)->DenseRange(0, 4)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SidebarSearch)->DenseRange(0, 4)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickJump)->DenseRange(0, 4)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--dump-names") == 0) {
            QFile file(QString::fromLocal8Bit(argv[i + 1]));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 1;
            Corpus *c = corpus();
            for (const TVProfile &p : c->profiles)
                for (const TVChannel &ch : p.channels)
                    file.write(ch.name.toUtf8() + '\n');
            for (const WorldIPTVChannel &w : c->world)
                file.write(w.name.toUtf8() + '\n');
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
