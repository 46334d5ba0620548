// The broadcast guide as bench_guide.sh measures it: the real view model on a
// profile of the channel list's IPTV channels, the XMLTV file loaded the way
// the user loads one, and the application's main window on the X display it
// is given.
//
//   guide_bench_host CHANNELS GUIDE.xml NOW [REDRAWS]
//     CHANNELS: "name<TAB>address" lines; NOW: the clock, ISO 8601 (UTC).
//     Prints "guide loaded: N ms" (from asking until the schedule is there),
//     "guide open, first page: N ms" (from setting the flag until the first
//     frame that shows the rows), "redraw: N ms" per redraw (the progress
//     tick's work 30 s later, from the tick until its frame is swapped), "all rows
//     planned: N ms" (every row's now, next and later, as a full listing
//     would need them) and then the first page's rows as "name | now | next".
//     With FROM_FILE=1 the window shows first and the figure is "file to
//     first page: N ms": from the File menu's load until the swap of the first
//     frame that draws the guide's rows (layer opacity at least 0.001), each
//     showing the guide's programmes (or the load over), the guide opened as
//     soon as the file's first programmes reach the view model; then "first
//     programmes / load ended / fade-in ended" times, and a check that the
//     first page as drawn is the page of the whole guide (exit 1 if not).
//     FRAME_LOG=1 logs each sync and swap on standard error.
//     Exits 1 when something did not come within 120 s.

#include "BenchChannelList.h"
#include "BenchHostSupport.h"
#include "NimbTVViews.h"
#include "TVChromeUIState.h"
#include "TVEpgGuideRowsModel.h"
#include "TVEpgGuideUIState.h"
#include "TVLibraryController.h"
#include "TVVideoSurface.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <memory>

namespace {

QQuickItem *findShown(QQuickItem *item, const QString &name)
{
    if (!item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findShown(child, name))
            return found;
    return nullptr;
}

QQuickItem *findNamed(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findNamed(child, name))
            return found;
    return nullptr;
}

// Each row's channel and its now, next and later titles, one line a row.
QStringList rowTexts(const QList<QQuickItem *> &rows)
{
    QStringList texts;
    for (const QQuickItem *row : rows)
        texts << row->property("name").toString() + QStringLiteral(" | ") + row->property("nowTitle").toString()
                + QStringLiteral(" | ") + row->property("nextTitle").toString() + QStringLiteral(" | ")
                + row->property("laterTitle").toString();
    return texts;
}

void collectShown(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    if (!item->isVisible())
        return;
    if (item->objectName() == name)
        out << item;
    for (QQuickItem *child : item->childItems())
        collectShown(child, name, out);
}

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    benchUseScratchHome(dir);
    qputenv("QT_QPA_PLATFORM", "xcb"); // a real window on the display given
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: guide_bench_host CHANNELS GUIDE.xml NOW [REDRAWS]\n");
        return 2;
    }
    QDateTime now = QDateTime::fromString(args.at(2), Qt::ISODate);
    const int redraws = args.size() > 3 ? args.at(3).toInt() : 5;
    if (!now.isValid()) {
        std::fprintf(stderr, "guide_bench_host: NOW is not an ISO 8601 date\n");
        return 2;
    }

    std::unique_ptr<NimbViewModelServices> services
        = benchServicesOnChannelList(args.at(0), dir.filePath(QStringLiteral("scratch")));
    if (!services) {
        std::fprintf(stderr, "guide_bench_host: cannot read %s\n", qPrintable(args.at(0)));
        return 2;
    }
    TVVideoSurface surface;
    NimbTVViewModel &vm = *services->makeViewModel(surface.sinkFactory());
    vm.setClock([&now] { return now; });
    vm.storeLanguage(NimbLanguage::en);
    // NO_SIDEBAR=1: the sidebar closed behind the guide, to tell the guide's
    // share of a frame from the window's.
    if (qEnvironmentVariableIntValue("NO_SIDEBAR") == 1)
        vm.chrome()->setSidebarVisible(false);

    // FROM_FILE=1: the window is up first and the clock runs from the File
    // menu's load until the frame that shows the guide's first page, the guide
    // opened the moment the load ends (no wait in between).
    const bool fromFile = qEnvironmentVariableIntValue("FROM_FILE") == 1;
    QElapsedTimer load;
    const auto loadGuide = [&] {
        load.start();
        vm.library()->loadXMLTVFile(QUrl::fromLocalFile(args.at(1)));
        if (!benchWaitFor(
                [&] { return !vm.library()->isLoadingXMLTV() && !vm.library()->xmltvScheduleIndex().isEmpty(); },
                120)) {
            std::fprintf(stderr, "guide_bench_host: the guide did not load\n");
            return false;
        }
        std::printf("guide loaded: %.1f ms (%lld keys)\n", ms(load),
            static_cast<long long>(vm.library()->xmltvScheduleIndex().size()));
        return true;
    };
    if (!fromFile && !loadGuide())
        return 1;

    auto engine = std::make_unique<QQmlApplicationEngine>();
    NimbTVViews::registerTypes(engine.get());
    NimbTVViews::loadRoot(engine.get(), &vm);
    auto *window
        = engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    if (!window) {
        std::fprintf(stderr, "guide_bench_host: the main window did not load\n");
        return 2;
    }
    if (surface.isAvailable())
        surface.attachToWindow(window);
    window->resize(1280, 800);
    window->show();
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
    const bool shown = benchWaitFor(
        [&] {
            if (frames == 0)
                window->update(); // a frame even when the first one came before the count began
            return window->isExposed() && frames > 0;
        },
        60);
    if (!shown) {
        std::fprintf(stderr, "guide_bench_host: the window did not show\n");
        return 1;
    }
    benchWaitFor([] { return false; }, 1); // a settled window

    // The frame that draws the guide's first page: at each sync (the GUI thread
    // blocked, so the items may be read) the render thread notes whether the
    // guide's rows are there and its layer is opaque enough to be drawn (the
    // scene graph skips a subtree under 0.001 opacity: the fade-in's first
    // frames draw nothing); the swap of the first frame so synced is the first
    // page on screen, and the swap of the first frame synced at full opacity
    // the end of the fade-in.
    QQuickItem *layer = findNamed(window->contentItem(), QStringLiteral("guideLayer"));
    if (!layer) {
        std::fprintf(stderr, "guide_bench_host: no guide layer in the window\n");
        return 1;
    }
    // FRAME_LOG=1: each sync and swap while watching, on standard error.
    const bool frameLog = qEnvironmentVariableIntValue("FRAME_LOG") == 1;
    QElapsedTimer clock;
    std::atomic<bool> loadOver { true };
    std::atomic<bool> pageSynced { false };
    std::mutex pageMutex;
    QStringList pageAsDrawn; // the first page's rows in the frame that drew it first
    std::atomic<bool> watching { false };
    std::atomic<int> syncedOpacity { 0 }; // 0 no page, 1 drawn, 2 drawn at full opacity
    std::atomic<qint64> drawnNs { -1 };
    std::atomic<qint64> fadedNs { -1 };
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [&] {
            if (!watching)
                return;
            const qreal opacity = layer->opacity();
            QList<QQuickItem *> shown;
            if (opacity >= 0.001)
                collectShown(layer, QStringLiteral("epgGuideRow"), shown);
            // A page counts once each of its rows shows the guide's programmes
            // (while a file loads, the rows of channels not read yet do not),
            // or once the load is over.
            const bool complete = std::all_of(shown.cbegin(), shown.cend(), [](const QQuickItem *row) {
                return row->property("nowKind").toString() == QLatin1String("xmltv")
                    || row->property("nextKind").toString() == QLatin1String("xmltv");
            });
            if (shown.isEmpty() || !(complete || loadOver)) {
                syncedOpacity = 0;
            } else {
                syncedOpacity = opacity >= 1 ? 2 : 1;
                if (drawnNs < 0 && !pageSynced) {
                    std::lock_guard lock(pageMutex);
                    pageAsDrawn = rowTexts(shown);
                    pageSynced = true;
                }
            }
            if (frameLog)
                std::fprintf(stderr, "frame log: %.1f ms sync, opacity %.4f, %lld rows\n", ms(clock), opacity,
                    static_cast<long long>(shown.size()));
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (frameLog && watching)
                std::fprintf(stderr, "frame log: %.1f ms swapped\n", ms(clock));
            if (!watching || syncedOpacity == 0)
                return;
            if (drawnNs < 0)
                drawnNs = clock.nsecsElapsed();
            if (syncedOpacity == 2 && fadedNs < 0)
                fadedNs = clock.nsecsElapsed();
        },
        Qt::DirectConnection);
    const auto watchFrom = [&] {
        drawnNs = -1;
        fadedNs = -1;
        syncedOpacity = 0;
        pageSynced = false;
        clock.start();
        watching = true;
    };
    // Waits for the frame that draws the first page, then for the fade-in's end;
    // the rows then shown are kept for the listing below.
    QList<QQuickItem *> rows;
    const auto firstPageDrawn = [&] {
        const bool drawn = benchWaitFor([&] { return drawnNs >= 0 && fadedNs >= 0; }, 120);
        watching = false;
        collectShown(window->contentItem(), QStringLiteral("epgGuideRow"), rows);
        return drawn && !rows.isEmpty();
    };
    const auto nsToMs = [](qint64 ns) { return double(ns) / 1e6; };
    if (fromFile) {
        // The guide opens in the same turn of the event loop as the first
        // programmes of the file reach the view model (the guide read so far
        // while the file loads on, or the whole guide at the load's end).
        double loadEnded = -1;
        double guideShown = -1;
        loadOver = false;
        QObject::connect(vm.library(), &TVLibraryController::xmltvScheduleIndexChanged, &vm, [&] {
            if (guideShown < 0 && !vm.library()->xmltvScheduleIndex().isEmpty()) {
                guideShown = ms(clock);
                if (frameLog)
                    std::fprintf(stderr, "frame log: %.1f ms first programmes\n", guideShown);
                vm.chrome()->setGuideVisible(true);
            }
        });
        QObject::connect(vm.library(), &TVLibraryController::isLoadingXMLTVChanged, &vm, [&] {
            if (!vm.library()->isLoadingXMLTV() && loadEnded < 0) {
                loadEnded = ms(clock);
                loadOver = true;
                if (frameLog)
                    std::fprintf(stderr, "frame log: %.1f ms load ended\n", loadEnded);
            }
        });
        timespec started {};
        clock_gettime(CLOCK_MONOTONIC, &started);
        watchFrom();
        vm.library()->loadXMLTVFile(QUrl::fromLocalFile(args.at(1)));
        if (!firstPageDrawn() || vm.library()->xmltvScheduleIndex().isEmpty()) {
            std::fprintf(stderr, "guide_bench_host: the guide did not show its rows after the load\n");
            return 1;
        }
        const double firstPage = nsToMs(drawnNs);
        const double faded = nsToMs(fadedNs);
        // The whole guide: the load over, and the first page as it was drawn
        // the same as it is now.
        if (!benchWaitFor([&] { return !vm.library()->isLoadingXMLTV(); }, 120)) {
            std::fprintf(stderr, "guide_bench_host: the load did not end\n");
            return 1;
        }
        const int framesAtEnd = frames;
        window->update();
        benchWaitFor([&] { return frames > framesAtEnd + 1; }, 10);
        rows.clear();
        collectShown(window->contentItem(), QStringLiteral("epgGuideRow"), rows);
        const QStringList pageAfterLoad = rowTexts(rows);
        std::printf("file to first page: %.1f ms (%lld keys)\n", firstPage,
            static_cast<long long>(vm.library()->xmltvScheduleIndex().size()));
        std::printf("first programmes: %.1f ms, load ended: %.1f ms, fade-in ended: %.1f ms\n", guideShown,
            loadEnded, faded);
        // Where the clock started on CLOCK_MONOTONIC, to cut a profile
        // (perf record -k CLOCK_MONOTONIC) to the measured span.
        std::printf("load started at: %ld.%06ld s (CLOCK_MONOTONIC)\n", long(started.tv_sec),
            long(started.tv_nsec / 1000));
        std::lock_guard lock(pageMutex);
        if (!std::all_of(pageAsDrawn.cbegin(), pageAsDrawn.cend(),
                [&](const QString &row) { return pageAfterLoad.contains(row); })) {
            std::fprintf(stderr, "guide_bench_host: the first page as drawn differs from the whole guide's:\n");
            for (const QString &row : std::as_const(pageAsDrawn))
                std::fprintf(stderr, "  drawn: %s\n", qPrintable(row));
            for (const QString &row : pageAfterLoad)
                std::fprintf(stderr, "  after: %s\n", qPrintable(row));
            return 1;
        }
        std::printf("first page as drawn = after the load: %lld rows\n",
            static_cast<long long>(pageAsDrawn.size()));
    } else {
        // Open: the flag set as the g key sets it, until the frame with the rows.
        watchFrom();
        vm.chrome()->setGuideVisible(true);
        if (!firstPageDrawn()) {
            std::fprintf(stderr, "guide_bench_host: the guide did not show its rows\n");
            return 1;
        }
        std::printf("guide open, first page: %.1f ms\n", nsToMs(drawnNs));
    }

    QQuickItem *view = findShown(window->contentItem(), QStringLiteral("epgGuide"));
    auto *guide = view ? qobject_cast<TVEpgGuideUIState *>(view->property("guide").value<QObject *>()) : nullptr;
    if (!guide) {
        std::fprintf(stderr, "guide_bench_host: no guide state\n");
        return 1;
    }
    benchWaitFor([] { return false; }, 1);
    for (int i = 0; i < redraws; ++i) {
        const int before = frames;
        now = now.addSecs(30); // the clock moved on: the progress bars move
        QElapsedTimer redraw;
        redraw.start();
        guide->rowsModel()->refreshRows(); // what the progress tick does
        window->update(); // the frame after the tick, whether or not a bar moved a pixel
        if (!benchWaitFor([&] { return frames > before; }, 10)) {
            std::fprintf(stderr, "guide_bench_host: no frame after a redraw\n");
            return 1;
        }
        std::printf("redraw: %.3f ms\n", ms(redraw));
        benchWaitFor([] { return false; }, 0);
    }

    // Every row's cells, as a full listing of now and next needs them.
    QElapsedTimer all;
    all.start();
    TVEpgGuideRowsModel *model = guide->rowsModel();
    model->refreshRows();
    int planned = 0;
    for (int row = 0; row < model->count(); ++row)
        planned += model->planAt(row) ? 1 : 0;
    std::printf("all rows planned: %.1f ms (%d rows)\n", ms(all), planned);

    std::printf("first page: %lld rows\n", static_cast<long long>(rows.size()));
    for (QQuickItem *row : std::as_const(rows))
        std::printf("%s | %s | %s\n", qPrintable(row->property("name").toString()),
            qPrintable(row->property("nowTitle").toString()), qPrintable(row->property("nextTitle").toString()));
    std::fflush(stdout);

    engine.reset(); // the window goes before the view model it shows
    services->tearDownViewModel();
    return 0;
}
