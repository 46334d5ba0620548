// The sidebar's channel filter per keystroke, as the user meets it: the real
// view model over a profile of 20,000 IPTV channels (a "name<TAB>address"
// list) and the 40,000-channel world catalog written by catalog_from_corpus.py
// (read as the offline cache at start), the filter text set through the view
// model, the search worked out through the sidebar's search index, and the
// rows updated: the channel list model and the catalog section's model,
// with every role of the rows a sidebar shows at once read.
//
//   bench_sidebar_filter --channels LIST --catalog FILE [--runs N]
//       Each keystroke is timed from the text set until its complete answer is
//       on screen (the search over the folded line-up shown, not a partial one,
//       and the rows read), waiting in the event loop as the window would:
//         first keystroke after launch: the first query typed as soon as the
//           catalog is in (the line-up's fold under way beside the other
//           indexes the launch builds);
//         after a line-up change: CHANGES (5) times, a channel of the profile
//           renamed with the field empty, then a query typed at once; the median;
//         later keystrokes: every query N times (default 30), queries
//           interleaved (the cleared field in between not timed); p50 and p95:
//             sidebar-filter  "query"  p50_ms  p95_ms  rows
//       Each complete answer timed on its own is checked against the search
//       over the unfolded line-up (untimed); a mismatch fails the run.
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
#include "TVSidebarSearchController.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

// One letter, the word typed on, and a misspelt two-word query.
const QStringList kQueries = {QStringLiteral("k"), QStringLiteral("ka"), QStringLiteral("kana"),
                              QStringLiteral("kanal"), QStringLiteral("kanl habre")};
// The channel rows a 900-pixel sidebar shows at once.
constexpr int kShownRows = 40;
// Line-up changes, each followed by a keystroke.
constexpr int kChanges = 5;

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
    // Waited for in the event loop, asleep as the window's thread is, so the
    // workers loading and folding have the CPUs to themselves.
    QDeadlineTimer deadline(120 * 1000);
    QTimer wake;
    wake.start(50);
    while (!vm.world()->worldCatalog().has_value() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wake.stop();
    if (!vm.world()->worldCatalog().has_value()) {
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

    TVSidebarSearchController &search = *vm.library()->sidebarSearch();
    const auto type = [&](const QString &query) { search.setSidebarChannelSearch(query); };
    const auto read = [&] { return benchReadRows(rows, kShownRows) + benchReadRows(catalogRows); };
    // A keystroke until its complete answer is read; the event loop sleeps
    // until the fold lands when the answer waits for it.
    const auto timeCompleteAnswer = [&](const QString &query) {
        QElapsedTimer clock;
        clock.start();
        type(query);
        while (search.isSidebarSearchAnswerPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        read();
        return double(clock.nsecsElapsed()) / 1e6;
    };
    const auto isComplete = [&] { return search.shownSidebarSearch() == search.sidebarSearchResult(); };

    const double first = timeCompleteAnswer(kQueries.at(1));
    if (!isComplete()) {
        std::fprintf(stderr, "bench_sidebar_filter: the first keystroke's answer is not the complete one\n");
        return 1;
    }
    std::printf("first keystroke after launch, complete answer: %.1f ms\n", first);

    // A line-up change (a channel renamed, as an edit or a guide refresh does),
    // then a keystroke at once.
    std::vector<double> afterChange;
    for (int k = 0; k < kChanges; ++k) {
        type(QString());
        vm.library()->writeBackActiveProfile([k](TVProfile &profile) {
            profile.channels[k * 997 % profile.channels.size()].name += QStringLiteral(" Kanal %1").arg(k);
        });
        afterChange.push_back(timeCompleteAnswer(kQueries.at(1 + k % 3)));
        if (!isComplete()) {
            std::fprintf(stderr, "bench_sidebar_filter: the answer after a line-up change is not the complete one\n");
            return 1;
        }
    }
    for (const double ms : afterChange)
        std::printf("keystroke after a line-up change, complete answer: %.1f ms\n", ms);
    std::printf("keystroke after a line-up change, median: %.1f ms\n", benchPercentile(afterChange, 0.5));

    const auto cases = benchTypeQueries(
        kQueries, runs, [&] { type(QString()); }, type, read,
        [&] { return qsizetype(rows.rowCount() + catalogRows.rowCount()); });
    benchPrintQueryCases("sidebar-filter", cases);
    services->tearDownViewModel();
    return 0;
}
