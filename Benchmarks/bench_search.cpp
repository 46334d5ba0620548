// Search per keystroke over a large library and catalog built from the inputs of
// ../shared/bench/gen_corpora.py: 10 profiles x 2,000 channels named from
// names_60k.txt (3 programmes each, titled from the rest of the file) and the
// 40,000 channels of its world catalog (a cache file written by
// catalog_from_corpus.py): 60,000 channels in all.
//
//   bench_search --names FILE --catalog FILE [--runs N]
//       builds the indexes (wall time printed), then runs every query of every
//       search N times (default 60), queries interleaved, each call timed on its
//       own (wall time from the call until its result is returned; the result
//       is released after the clock stops); prints p50 and p95 in milliseconds
//       per search and query:
//         search  query  p50_ms  p95_ms  results
//   bench_search --names FILE --catalog FILE --dump-names OUT
//       writes the 60,000 searched channel names, one a line, for fzf
//   bench_search --names FILE --catalog FILE --repeat SEARCH QUERY N
//       runs one search N times (for a profiler)

#include "QuickJumpSearchEngine.h"
#include "SidebarChannelSearchEngine.h"
#include "WorldIPTVCatalogSnapshot.h"
#include "WorldIPTVSearchEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kProfiles = 10;
constexpr int kChannelsPerProfile = 2000;
constexpr int kProgramsPerChannel = 3;

const char *const kGroups[] = {"News", "Sports", "Movies", "Kids", "Music", "Documentary", "Entertainment",
                               "Religious"};
const char *const kCountries[] = {"TR", "DE", "FR", "GB", "US", "IT", "ES", "NL", "AZ", "RU", "BR", "IN"};

// The queries: lengths 1, 2 and 5, a typo that only the fuzzy passes find, a number.
const QStringList kQueries = {QStringLiteral("k"), QStringLiteral("ka"), QStringLiteral("kanal"),
                              QStringLiteral("kanl habre"), QStringLiteral("42")};

struct Corpus
{
    QList<TVProfile> profiles;
    QList<WorldIPTVChannel> world;
    QHash<QString, WorldIPTVCountry> countries;
    QSet<QString> favorites;
    std::unique_ptr<WorldIPTVSearchIndex> worldIndex;
    std::unique_ptr<SidebarChannelSearchIndex> sidebarIndex;
    std::unique_ptr<QuickJumpSearchIndex> quickJumpIndex;
};

QStringList readNames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList names;
    QTextStream in(&file);
    while (!in.atEnd())
        names.append(in.readLine());
    return names;
}

bool loadCorpus(Corpus &c, const QString &namesPath, const QString &catalogPath)
{
    const QStringList names = readNames(namesPath);
    const auto catalog = WorldIPTVCatalogSnapshot::decodeFile(catalogPath);
    if (names.size() < kProfiles * kChannelsPerProfile + 1 || !catalog) {
        std::fprintf(stderr, "bench_search: unreadable --names or --catalog\n");
        return false;
    }
    qsizetype title = kProfiles * kChannelsPerProfile;
    for (int p = 0; p < kProfiles; ++p) {
        TVProfile profile;
        profile.id = QUuid::createUuid();
        profile.name = QStringLiteral("Profile %1").arg(p);
        for (int i = 0; i < kChannelsPerProfile; ++i) {
            const int n = p * kChannelsPerProfile + i;
            TVChannel::Fields f;
            f.id = QUuid::createUuid();
            f.name = names.at(n);
            f.sourceKind = TVChannelSourceKind::iptvStream;
            f.queryOrURL = QStringLiteral("https://p%1.example/%2.m3u8").arg(p).arg(i);
            f.categoryGroup = QString::fromLatin1(kGroups[n % int(std::size(kGroups))]);
            f.countryCode = QString::fromLatin1(kCountries[n % int(std::size(kCountries))]);
            for (int k = 0; k < kProgramsPerChannel; ++k) {
                TVProgram program;
                program.id = QStringLiteral("p%1").arg(k);
                program.title = names.at(title);
                program.creator = f.categoryGroup;
                title = title + 1 < names.size() ? title + 1 : kProfiles * kChannelsPerProfile;
                f.programs.append(program);
            }
            profile.channels.append(TVChannel::make(f));
        }
        c.profiles.append(TVProfile::make(profile));
    }
    c.world = catalog->channels;
    for (const WorldIPTVCountry &country : catalog->countries)
        c.countries.insert(country.code, country);
    for (qsizetype i = 0; i < c.world.size(); i += 200)
        c.favorites.insert(c.world.at(i).id);
    return true;
}

// Wall milliseconds of each index build: world, sidebar, quick jump.
std::vector<double> buildIndexes(Corpus &c)
{
    std::vector<double> ms;
    QElapsedTimer timer;
    timer.start();
    c.worldIndex = std::make_unique<WorldIPTVSearchIndex>(c.world, c.countries, NimbLanguage::en);
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    timer.restart();
    c.sidebarIndex = std::make_unique<SidebarChannelSearchIndex>(c.profiles.first().channels, c.world, c.countries);
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    timer.restart();
    c.quickJumpIndex = std::make_unique<QuickJumpSearchIndex>(c.profiles, QList<MultiviewMosaicPreset>{}, c.world,
                                                               c.countries);
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    return ms;
}

// A search's result, kept until the clock has stopped: the call is timed until
// its result is there, not the release of it.
using Kept = std::shared_ptr<void>;
using SearchFn = std::function<qsizetype(Corpus &, const QString &, Kept &)>;

template <typename T> qsizetype keep(T result, qsizetype size, Kept &kept)
{
    kept = std::make_shared<T>(std::move(result));
    return size;
}

const std::vector<std::pair<const char *, SearchFn>> &searches()
{
    static const std::vector<std::pair<const char *, SearchFn>> list = {
        // The world list reads the catalog at the positions found; "worldcopy"
        // is the same search returning copied channels, timed beside it.
        {"world",
         [](Corpus &c, const QString &q, Kept &kept) {
             WorldIPTVFilterState filter;
             filter.query = q;
             auto r = WorldIPTVSearchEngine::searchPositions(*c.worldIndex, filter, c.favorites, {});
             const qsizetype n = qsizetype(r.positions.size());
             return keep(std::move(r), n, kept);
         }},
        {"worldcopy",
         [](Corpus &c, const QString &q, Kept &kept) {
             WorldIPTVFilterState filter;
             filter.query = q;
             auto r = WorldIPTVSearchEngine::search(*c.worldIndex, filter, c.favorites, {});
             const qsizetype n = r.channels.size();
             return keep(std::move(r), n, kept);
         }},
        {"sidebar",
         [](Corpus &c, const QString &q, Kept &kept) {
             auto r = SidebarChannelSearchEngine::search(q, *c.sidebarIndex, std::nullopt, {}, NimbLanguage::en, 10);
             const qsizetype n = r.profileChannels.size() + r.catalogChannels.size();
             return keep(std::move(r), n, kept);
         }},
        {"quickjump",
         [](Corpus &c, const QString &q, Kept &kept) {
             auto r = QuickJumpSearchEngine::search(q, *c.quickJumpIndex, c.profiles.first().id, c.favorites, 22);
             const qsizetype n = r.size();
             return keep(std::move(r), n, kept);
         }},
    };
    return list;
}

double percentile(std::vector<double> samples, double q)
{
    std::sort(samples.begin(), samples.end());
    const size_t at = std::min(samples.size() - 1, size_t(q * double(samples.size() - 1) + 0.5));
    return samples[at];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString namesPath, catalogPath, dumpPath, repeatSearch, repeatQuery;
    int runs = 60;
    int repeat = 0;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--names") && i + 1 < args.size())
            namesPath = args.at(++i);
        else if (a == QLatin1String("--catalog") && i + 1 < args.size())
            catalogPath = args.at(++i);
        else if (a == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else if (a == QLatin1String("--dump-names") && i + 1 < args.size())
            dumpPath = args.at(++i);
        else if (a == QLatin1String("--repeat") && i + 3 < args.size()) {
            repeatSearch = args.at(++i);
            repeatQuery = args.at(++i);
            repeat = args.at(++i).toInt();
        }
    }
    Corpus corpus;
    if (!loadCorpus(corpus, namesPath, catalogPath))
        return 2;

    if (!dumpPath.isEmpty()) {
        QFile file(dumpPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        for (const TVProfile &p : corpus.profiles)
            for (const TVChannel &ch : p.channels)
                file.write(ch.name.toUtf8() + '\n');
        for (const WorldIPTVChannel &w : corpus.world)
            file.write(w.name.toUtf8() + '\n');
        return 0;
    }

    const std::vector<double> buildMs = buildIndexes(corpus);
    std::printf("index build (wall, worker threads): world %.0f ms, sidebar %.0f ms, quick jump %.0f ms\n", buildMs[0],
                buildMs[1], buildMs[2]);
    std::fflush(stdout);

    if (repeat > 0) {
        for (const auto &[name, fn] : searches()) {
            if (repeatSearch != QLatin1String(name))
                continue;
            qsizetype results = 0;
            for (int i = 0; i < repeat; ++i) {
                Kept kept;
                results = fn(corpus, repeatQuery, kept);
            }
            std::printf("%s \"%s\" x%d: %lld results\n", name, qPrintable(repeatQuery), repeat,
                        static_cast<long long>(results));
        }
        return 0;
    }

    struct Case
    {
        const char *search;
        QString query;
        const SearchFn *fn;
        std::vector<double> samples;
        qsizetype results = 0;
    };
    std::vector<Case> cases;
    for (const auto &[name, fn] : searches())
        for (const QString &q : kQueries)
            cases.push_back({name, q, &fn, {}, 0});
    // Round-robin: every case once per round, so a busy moment hits all alike.
    for (int r = 0; r < runs; ++r) {
        for (Case &c : cases) {
            Kept kept;
            QElapsedTimer t;
            t.start();
            c.results = (*c.fn)(corpus, c.query, kept);
            c.samples.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("%-10s %-14s %8s %8s %8s\n", "search", "query", "p50_ms", "p95_ms", "results");
    for (const Case &c : cases)
        std::printf("%-10s %-14s %8.2f %8.2f %8lld\n", c.search, qPrintable(u'"' + c.query + u'"'),
                    percentile(c.samples, 0.50), percentile(c.samples, 0.95), static_cast<long long>(c.results));
    return 0;
}
