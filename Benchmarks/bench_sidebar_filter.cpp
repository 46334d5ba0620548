// The sidebar's channel filter per keystroke, as the user meets it: the real
// view model over a profile of 20,000 IPTV channels (a "name<TAB>address"
// list) and the 40,000-channel world catalog written by catalog_from_corpus.py
// (read as the offline cache at start), the filter text set through the view
// model, the search worked out through the sidebar's search index, and the
// rows updated: the channel list model and the catalog section's model,
// with every role of the rows a sidebar shows at once read.
//
//   bench_sidebar_filter --channels LIST --catalog FILE [--runs N]
//       waits for the catalog, types the first query once (answered while a
//       worker folds the search index; that keystroke and the full answer after
//       it are printed on their own), then sets every query N
//       times (default 30), queries interleaved, each one timed on its own
//       (wall time from the keystroke until the rows are read; the cleared
//       filter in between is not timed); prints p50 and p95 in milliseconds:
//         sidebar-filter  "query"  p50_ms  p95_ms  rows
//   bench_sidebar_filter --channels LIST --catalog FILE --dump-names OUT
//       writes the names the filter searches (profile, then catalog), one a line, for fzf

#include "BenchChannelList.h"
#include "BenchHostSupport.h"
#include "BenchSearchSupport.h"
#include "SidebarUIState.h"
#include "TVLibraryController.h"
#include "TVWorldController.h"
#include "WorldIPTVCatalogSnapshot.h"
#include "TVChannelListModel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// One letter, the word typed on, and a misspelt two-word query.
const QStringList kQueries = {QStringLiteral("k"), QStringLiteral("ka"), QStringLiteral("kana"),
                              QStringLiteral("kanal"), QStringLiteral("kanl habre")};
// The channel rows a 900-pixel sidebar shows at once.
constexpr int kShownRows = 40;

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    benchUseScratchHome(dir);
    QGuiApplication app(argc, argv);
    QString listPath, catalogPath, dumpPath;
    int runs = 30;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--channels") && i + 1 < args.size())
            listPath = args.at(++i);
        else if (a == QLatin1String("--catalog") && i + 1 < args.size())
            catalogPath = args.at(++i);
        else if (a == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else if (a == QLatin1String("--dump-names") && i + 1 < args.size())
            dumpPath = args.at(++i);
    }
    if (!dumpPath.isEmpty()) {
        const auto channels = benchReadChannelList(listPath);
        const auto catalog = WorldIPTVCatalogSnapshot::decodeFile(catalogPath);
        QFile file(dumpPath);
        if (!channels || !catalog || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 2;
        for (const TVChannel &channel : *channels)
            file.write(channel.name.toUtf8() + '\n');
        for (const WorldIPTVChannel &channel : catalog->channels)
            file.write(channel.name.toUtf8() + '\n');
        return 0;
    }

    const QString scratch = dir.filePath(QStringLiteral("scratch"));
    if (!benchPlaceWorldCache(catalogPath, scratch)) {
        std::fprintf(stderr, "bench_sidebar_filter: unreadable --catalog\n");
        return 2;
    }
    const std::unique_ptr<NimbViewModelServices> services = benchServicesOnChannelList(listPath, scratch);
    if (!services) {
        std::fprintf(stderr, "bench_sidebar_filter: unreadable --channels\n");
        return 2;
    }
    NimbTVViewModel &vm = *services->makeViewModel();
    vm.storeLanguage(NimbLanguage::en);
    vm.world()->loadCachedWorldCatalogSilently();
    if (!benchWaitFor([&] { return vm.world()->worldCatalog().has_value(); }, 120)) {
        std::fprintf(stderr, "bench_sidebar_filter: the catalog did not load\n");
        return 1;
    }
    SidebarUIState ui;
    ui.setViewModel(&vm);
    QAbstractItemModel &rows = *vm.channelsModel();
    QAbstractItemModel &catalogRows = *ui.catalogResults();
    std::printf("profile: %lld channels, catalog: %lld channels\n",
        static_cast<long long>(vm.library()->activeProfile().channels.size()),
        static_cast<long long>(vm.world()->worldCatalog()->channels.size()));

    const auto type = [&](const QString &query) { vm.library()->sidebarSearch()->setSidebarChannelSearch(query); };
    const auto read = [&] { return benchReadRows(rows, kShownRows) + benchReadRows(catalogRows); };
    // The first keystroke after the line-up changed: answered by the names
    // while a worker folds the search index, then the full answer once it lands.
    QElapsedTimer first;
    first.start();
    type(kQueries.first());
    read();
    std::printf("first keystroke (while the index folds): %.1f ms\n", double(first.nsecsElapsed()) / 1e6);
    if (!benchWaitFor([&] { return vm.library()->sidebarSearch()->isSidebarSearchIndexReady(); }, 120)) {
        std::fprintf(stderr, "bench_sidebar_filter: the search index was never folded\n");
        return 1;
    }
    QCoreApplication::processEvents();
    read();
    std::printf("full answer after the first keystroke: %.1f ms\n", double(first.nsecsElapsed()) / 1e6);

    const auto cases = benchTypeQueries(
        kQueries, runs, [&] { type(QString()); }, type, read,
        [&] { return qsizetype(rows.rowCount() + catalogRows.rowCount()); });
    benchPrintQueryCases("sidebar-filter", cases);
    services->tearDownViewModel();
    return 0;
}
