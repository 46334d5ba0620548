// The multiview stage as bench_multiview.sh measures it: the real view model
// and the application's main window on the X display it is given, the primary
// picture on the window's Qt Quick sink and every other tile on a qml6glsink of
// its own, as the application builds them. Four channels at the given
// addresses; the first is tuned and left to play, then 2×2 is chosen the way
// the top bar's layout switcher chooses it.
//
//   multiview_bench_host URL1 URL2 URL3 URL4
//     prints "single playing", then "four pictures: N ms" (from choosing 2×2
//     until all four slots play) and keeps playing until it is stopped
//     (SIGTERM or SIGINT); exits 1 when the pictures did not come within 60 s.

#include "BenchHostSupport.h"
#include "TVStageController.h"
#include "NimbTVViews.h"
#include "NimbViewModelServices.h"
#include "TVSlotPlayer.h"
#include "TVSlotVideoSinks.h"
#include "TVVideoSurface.h"
#include "TVMultiviewController.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <cstdio>
#include <unistd.h>

namespace {

int g_stopPipe[2] = {-1, -1};

void requestStop(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_stopPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    benchUseScratchHome(dir);
    qputenv("QT_QPA_PLATFORM", "xcb"); // a real window on the display given
    QGuiApplication app(argc, argv);
    const QStringList urls = app.arguments().mid(1);
    if (urls.size() != 4) {
        std::fprintf(stderr, "usage: multiview_bench_host URL1 URL2 URL3 URL4\n");
        return 2;
    }

    QList<TVChannel> channels;
    for (qsizetype i = 0; i < urls.size(); ++i)
        channels << TVChannel::make({.id = QUuid::createUuid(), .name = QStringLiteral("Station %1").arg(i + 1),
                                     .sourceKind = TVChannelSourceKind::iptvStream, .queryOrURL = urls.at(i)});
    const QString library = dir.filePath(QStringLiteral("library/library.json"));
    nimbWriteLibrary(library, nimbOfflineLibrary(channels));
    NimbViewModelServices services(library, dir.filePath(QStringLiteral("scratch")));

    TVVideoSurface surface;
    TVSlotVideoSinks sinks;
    if (!surface.isAvailable()) {
        std::fprintf(stderr, "multiview_bench_host: no Qt Quick video sink: %s\n",
                     qPrintable(surface.unavailableReason()));
        return 2;
    }
    NimbTVViewModel &vm = *services.makeViewModel(surface.sinkFactory());
    vm.multiview()->setSecondaryVideoSinkFactory([&sinks](int slot) { return sinks.makeSink(slot); });
    vm.storeLanguage(NimbLanguage::en);

    auto engine = std::make_unique<QQmlApplicationEngine>();
    NimbTVViews::registerTypes(engine.get());
    NimbTVViews::loadRoot(engine.get(), &vm, {.slotVideoSinks = &sinks});
    auto *window
        = engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    if (!window || !surface.attachToWindow(window)) {
        std::fprintf(stderr, "multiview_bench_host: the main window did not load\n");
        return 2;
    }
    window->resize(1280, 720);
    window->show();

    vm.stage()->tuneChannel(channels.first().id);
    if (!benchWaitFor([&] { return vm.stage()->primarySlot()->isPlaying(); }, 60)) {
        std::fprintf(stderr, "multiview_bench_host: the first channel did not play\n");
        return 1;
    }
    benchWaitFor([] { return false; }, 2); // a settled single picture
    std::printf("single playing\n");
    std::fflush(stdout);

    QElapsedTimer sinceChoice;
    sinceChoice.start();
    vm.multiview()->setMultiviewLayout(QStringLiteral("quad"));
    const bool four = benchWaitFor(
        [&] {
            for (int slot = 0; slot < 4; ++slot) {
                const TVSlotPlayer *player = vm.multiview()->slotPlayer(slot);
                if (!player || !player->isPlaying())
                    return false;
            }
            return true;
        },
        60);
    if (!four) {
        std::fprintf(stderr, "multiview_bench_host: four pictures did not come within 60 s\n");
        return 1;
    }
    std::printf("four pictures: %.1f ms\n", double(sinceChoice.nsecsElapsed()) / 1e6);
    std::fflush(stdout);

    // Plays on until the script has sampled what it needs and stops it.
    if (::pipe(g_stopPipe) != 0)
        return 2;
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    QSocketNotifier stop(g_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    app.exec();
    engine.reset(); // the window goes before the view model it shows
    services.tearDownViewModel();
    return 0;
}
