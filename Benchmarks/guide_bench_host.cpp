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
//     With FROM_FILE=1 the window shows first and the one figure is "file to
//     first page: N ms" (from the File menu's load until the frame that shows
//     the guide's rows, the guide opened as soon as the load ends).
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
#include <QUrl>

#include <cstdio>
#include <functional>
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

    // Waits for the first frame (after framesAtOpen) that shows the guide's rows.
    QList<QQuickItem *> rows;
    const auto firstPageShown = [&](int framesAtOpen) {
        return benchWaitFor(
            [&] {
                if (frames == framesAtOpen)
                    return false;
                rows.clear();
                collectShown(window->contentItem(), QStringLiteral("epgGuideRow"), rows);
                if (rows.isEmpty()) {
                    framesAtOpen = frames; // a frame without the rows yet
                    return false;
                }
                return true;
            },
            120);
    };
    if (fromFile) {
        // The load's end opens the guide in the same turn of the event loop.
        QObject::connect(vm.library(), &TVLibraryController::isLoadingXMLTVChanged, &vm, [&vm] {
            if (!vm.library()->isLoadingXMLTV() && !vm.library()->xmltvScheduleIndex().isEmpty())
                vm.chrome()->setGuideVisible(true);
        });
        const int framesAtLoad = frames;
        load.start();
        vm.library()->loadXMLTVFile(QUrl::fromLocalFile(args.at(1)));
        if (!firstPageShown(framesAtLoad) || vm.library()->xmltvScheduleIndex().isEmpty()) {
            std::fprintf(stderr, "guide_bench_host: the guide did not show its rows after the load\n");
            return 1;
        }
        std::printf("file to first page: %.1f ms (%lld keys)\n", ms(load),
            static_cast<long long>(vm.library()->xmltvScheduleIndex().size()));
    } else {
        // Open: the flag set as the g key sets it, until the frame with the rows.
        QElapsedTimer open;
        open.start();
        vm.chrome()->setGuideVisible(true);
        if (!firstPageShown(frames)) {
            std::fprintf(stderr, "guide_bench_host: the guide did not show its rows\n");
            return 1;
        }
        std::printf("guide open, first page: %.1f ms\n", ms(open));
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
