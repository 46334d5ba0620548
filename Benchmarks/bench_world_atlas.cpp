// The full-stage world atlas as the user meets it: the real main window (its
// QML, rendered offscreen) over the real view model and the 40,000-channel
// world catalog written by catalog_from_corpus.py (read as the offline cache
// at start, its search index built in the background as at start).
//
//   bench_world_atlas --catalog FILE [--runs N] [--openings N]
//       opens the atlas N times (default 10; closed and gone in between) and
//       times each opening from the flag that shows it to the first frame
//       swapped with its grid of cards; then, with the atlas open, sets every
//       query of its search N times (default 20), queries interleaved, each
//       timed from the keystroke (the query the search field writes, as the
//       field writes it: the list is searched on a worker) to the first frame
//       swapped that shows it: the field holds the query, the list is the
//       answer for it (no search still awaited) and the grid's first card (and
//       its last, when made) is the list's (the blank query in between is not
//       timed); prints, in milliseconds:
//         atlas-open  p50_ms  p95_ms  openings
//         atlas-search  "query"  p50_ms  p95_ms  results
//         atlas-work  "query"  p50_ms  p95_ms  results   (the keystroke's own
//             time on the GUI thread before it returns)
//   bench_world_atlas --catalog FILE --dump-names OUT
//       writes the catalog's channel names, one a line, for fzf
//
// The openings start once the start's background work has ended (the global
// pool idle). TRACE_OPEN=1 writes each opening's frames to the error output.
//
// Frames come from the basic render loop on the GUI thread (set here), so a
// swap is seen where it happens.

#include "BenchHostSupport.h"
#include "BenchSearchSupport.h"
#include "BenchWorldHost.h"
#include "NimbTVViews.h"
#include "NimbViewModelServices.h"
#include "TVChromeUIState.h"
#include "TVWorldController.h"
#include "WorldIPTVCatalogSnapshot.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One letter, the word typed on, and a misspelt two-word query.
const QStringList kQueries = {QStringLiteral("k"), QStringLiteral("ka"), QStringLiteral("kana"),
                              QStringLiteral("kanal"), QStringLiteral("kanl habre")};

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// Runs the event loop until a frame is swapped for which `done` holds (checked
// after each swap); false after `seconds`.
bool waitForFrame(QQuickWindow &window, const std::function<bool()> &done, int seconds = 30)
{
    QEventLoop loop;
    bool ok = false;
    const auto swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (done()) {
            ok = true;
            loop.quit();
        } else {
            window.update();
        }
    });
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
    QObject::disconnect(swapped);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QTemporaryDir dir;
    benchUseScratchHome(dir);
    QGuiApplication app(argc, argv);
    QString catalogPath, dumpPath;
    int runs = 20;
    int openings = 10;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--catalog") && i + 1 < args.size())
            catalogPath = args.at(++i);
        else if (a == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else if (a == QLatin1String("--openings") && i + 1 < args.size())
            openings = std::max(1, args.at(++i).toInt());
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

    BenchWorldHost host = benchWorldHost(dir, catalogPath, "bench_world_atlas", true);
    if (!host.vm)
        return host.failure;
    NimbViewModelServices &services = *host.services;
    NimbTVViewModel &vm = *host.vm;
    vm.world()->selectWorldCountry(std::nullopt);
    if (!benchWaitFor([&] { return vm.world()->isWorldSearchIndexInPlace(); }, 120)) {
        std::fprintf(stderr, "bench_world_atlas: the search index was not built\n");
        return 1;
    }
    // The start's other background work (the quick jump and sidebar indexes
    // over the new catalog) ends first: the openings time the atlas, not the start.
    if (!benchWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 120)) {
        std::fprintf(stderr, "bench_world_atlas: the start's background work did not end\n");
        return 1;
    }
    std::printf("catalog: %lld channels\n", static_cast<long long>(vm.world()->worldCatalog()->channels.size()));

    // The window goes before the view model it shows.
    auto engine = std::make_unique<QQmlApplicationEngine>();
    NimbTVViews::registerTypes(engine.get());
    NimbTVViews::loadRoot(engine.get(), &vm);
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
    if (!window) {
        std::fprintf(stderr, "bench_world_atlas: the main window did not load\n");
        return 1;
    }
    window->resize(1440, 900);
    window->show();
    QQuickItem *content = window->contentItem();
    if (!waitForFrame(*window, [] { return true; })) {
        std::fprintf(stderr, "bench_world_atlas: the window draws no frame\n");
        return 1;
    }
    const auto gridShown = [&] {
        QQuickItem *grid = findItem(content, QStringLiteral("worldAtlasGrid"));
        return grid && grid->isVisible() && grid->property("count").toInt() > 0;
    };

    // Openings: each one builds the atlas afresh (nothing is kept once it is gone).
    std::vector<double> opens;
    for (int i = 0; i < openings; ++i) {
        QElapsedTimer t;
        t.start();
        if (qEnvironmentVariableIsSet("TRACE_OPEN")) {
            timespec ts;
            clock_gettime(CLOCK_MONOTONIC, &ts);
            std::fprintf(stderr, "opening %d starts at %ld.%06ld\n", i, long(ts.tv_sec), long(ts.tv_nsec / 1000));
        }
        vm.chrome()->setWorldAtlasVisible(true);
        const double made = double(t.nsecsElapsed()) / 1e6;
        int framesSeen = 0;
        if (!waitForFrame(*window, [&] {
                ++framesSeen;
                QQuickItem *grid = findItem(content, QStringLiteral("worldAtlasGrid"));
                if (qEnvironmentVariableIsSet("TRACE_OPEN"))
                    std::fprintf(stderr, "  frame %d at %.1f ms: atlas %d grid %d count %d\n", framesSeen,
                                 t.nsecsElapsed() / 1e6, !!findItem(content, QStringLiteral("worldAtlas")), !!grid,
                                 grid ? grid->property("count").toInt() : -1);
                return gridShown();
            })) {
            std::fprintf(stderr, "bench_world_atlas: the atlas never showed its grid\n");
            return 1;
        }
        opens.push_back(double(t.nsecsElapsed()) / 1e6);
        if (qEnvironmentVariableIsSet("TRACE_OPEN"))
            std::fprintf(stderr, "opening %d: %.1f ms (%.1f ms in the flag's setter, %d frames)\n", i, opens.back(),
                         made, framesSeen);
        if (i + 1 == openings)
            break;
        vm.chrome()->setWorldAtlasVisible(false);
        if (!waitForFrame(*window, [&] { return !findItem(content, QStringLiteral("worldAtlas")); })) {
            std::fprintf(stderr, "bench_world_atlas: the atlas never went\n");
            return 1;
        }
    }
    std::printf("%-12s %8s %8s %8s\n", "atlas", "p50_ms", "p95_ms", "openings");
    std::printf("atlas-open  %8.3f %8.3f %8d\n", benchPercentile(opens, 0.5), benchPercentile(opens, 0.95), openings);

    // Keystrokes in the atlas's search, each to the grid's next frame.
    QQuickItem *field = findItem(content, QStringLiteral("worldAtlasSearchField"));
    if (!field) {
        std::fprintf(stderr, "bench_world_atlas: no search field\n");
        return 1;
    }
    // The frame a keystroke is timed to shows its results: the field holds the
    // query and the grid's first and last cards are the list's first and last
    // shown channels (no card still shows the former list).
    QQuickItem *gridView = findItem(content, QStringLiteral("worldAtlasGrid"));
    const auto cardID = [&](int index) {
        QQuickItem *card = nullptr;
        QMetaObject::invokeMethod(gridView, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, card), Q_ARG(int, index));
        return card ? card->property("channelID").toString() : QString();
    };
    const auto gridShowsList = [&] {
        const auto &list = vm.world()->worldFilteredCache();
        const int shown = gridView->property("count").toInt();
        if (list.isEmpty())
            return shown == 0;
        const int last = std::min<int>(shown, int(list.size())) - 1;
        if (last < 0 || cardID(0) != list.at(0).id)
            return false;
        // The last card counts only when the grid has made it (it may lie below the view).
        const QString lastID = cardID(last);
        return lastID.isEmpty() || lastID == list.at(last).id;
    };
    std::vector<BenchQueryCase> cases;
    std::vector<BenchQueryCase> work; // the same keystrokes until the view model and the cards have taken them
    for (const QString &q : kQueries) {
        cases.push_back({q, {}, 0});
        work.push_back({q, {}, 0});
    }
    for (int r = 0; r < runs; ++r) {
        for (size_t k = 0; k < cases.size(); ++k) {
            BenchQueryCase &c = cases[k];
            vm.world()->setWorldSearchQuery(QString());
            waitForFrame(*window, [] { return true; });
            QElapsedTimer t;
            t.start();
            // What the field does on each edit.
            vm.world()->editWorldSearchQuery(c.query);
            work[k].samples.push_back(double(t.nsecsElapsed()) / 1e6);
            if (!waitForFrame(*window, [&] {
                    return field->property("text").toString() == c.query
                        && !vm.world()->isWorldFilteredCachePending() && gridShowsList();
                })) {
                std::fprintf(stderr, "bench_world_atlas: no frame after a keystroke\n");
                return 1;
            }
            c.samples.push_back(double(t.nsecsElapsed()) / 1e6);
            c.rows = vm.world()->worldFilteredCache().size();
            work[k].rows = c.rows;
        }
    }
    benchPrintQueryCases("atlas-search", cases);
    benchPrintQueryCases("atlas-work", work);
    engine.reset();
    services.tearDownViewModel();
    return 0;
}
