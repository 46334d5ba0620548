// The world tab's search per keystroke, as the user meets it: the real view
// model over the 40,000-channel world catalog written by catalog_from_corpus.py
// (read as the offline cache at start), the query set through the view model,
// the filtered list worked out through the search index built in the
// background, and the tab's results list model reset and its first 80 rows read
// with every role a row shows.
//
//   bench_world_search --catalog FILE [--runs N]
//       waits for the catalog and its search index, then sets every query N
//       times (default 30), queries interleaved, each one timed on its own (wall
//       time from the keystroke until the 80 rows are read; the blank query in
//       between is not timed); prints p50 and p95 in milliseconds per query:
//         world-tab  "query"  p50_ms  p95_ms  results
//   bench_world_search --catalog FILE --dump-names OUT
//       writes the catalog's channel names, one a line, for fzf

#include "BenchHostSupport.h"
#include "BenchSearchSupport.h"
#include "BenchWorldHost.h"
#include "NimbViewModelServices.h"
#include "TVWorldController.h"
#include "WorldChannelResultsModel.h"
#include "WorldIPTVCatalogSnapshot.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// One, two and five letters, as the issue of the world tab names them.
const QStringList kQueries = {QStringLiteral("k"), QStringLiteral("ka"), QStringLiteral("kanal")};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    benchUseScratchHome(dir);
    QGuiApplication app(argc, argv);
    QString catalogPath, dumpPath;
    int runs = 30;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--catalog") && i + 1 < args.size())
            catalogPath = args.at(++i);
        else if (a == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else if (a == QLatin1String("--dump-names") && i + 1 < args.size())
            dumpPath = args.at(++i);
    }
    if (!dumpPath.isEmpty()) {
        const auto catalog = WorldIPTVCatalogSnapshot::decodeFile(catalogPath);
        QFile file(dumpPath);
        if (!catalog || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 2;
        for (const WorldIPTVChannel &channel : catalog->channels)
            file.write(channel.name.toUtf8() + '\n');
        return 0;
    }

    BenchWorldHost host = benchWorldHost(dir, catalogPath, "bench_world_search", false);
    if (!host.vm)
        return host.failure;
    NimbViewModelServices &services = *host.services;
    NimbTVViewModel &vm = *host.vm;
    vm.world()->selectWorldCountry(std::nullopt);
    WorldChannelResultsModel model;
    model.setViewModel(&vm);
    model.setDisplayLimit(80);
    if (!benchWaitFor([&] { return vm.world()->isWorldSearchIndexInPlace(); }, 120)) {
        std::fprintf(stderr, "bench_world_search: the search index was not built\n");
        return 1;
    }
    std::printf("catalog: %lld channels\n", static_cast<long long>(vm.world()->worldCatalog()->channels.size()));

    struct Case
    {
        QString query;
        std::vector<double> samples;
        qsizetype results = 0;
    };
    std::vector<Case> cases;
    for (const QString &q : kQueries)
        cases.push_back({q, {}, 0});
    qsizetype touched = 0;
    // Round-robin: every query once per round, so a busy moment hits all alike.
    for (int r = 0; r < runs; ++r) {
        for (Case &c : cases) {
            vm.world()->setWorldSearchQuery(QString());
            QElapsedTimer t;
            t.start();
            vm.world()->setWorldSearchQuery(c.query);
            touched += benchReadRows(model);
            c.samples.push_back(double(t.nsecsElapsed()) / 1e6);
            c.results = model.totalCount();
        }
    }
    std::printf("%-10s %-9s %8s %8s %8s\n", "search", "query", "p50_ms", "p95_ms", "results");
    for (const Case &c : cases)
        std::printf("world-tab  \"%s\" %8.3f %8.3f %8lld\n", qPrintable(c.query), benchPercentile(c.samples, 0.5),
                    benchPercentile(c.samples, 0.95), static_cast<long long>(c.results));
    std::fprintf(stderr, "(%lld role reads)\n", static_cast<long long>(touched));
    services.tearDownViewModel();
    return 0;
}
