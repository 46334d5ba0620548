// The IPTV health check of a profile of loopback channels, run through the view
// model as the menu runs it, for bench_health.sh: reads "name<TAB>address"
// lines, seeds a library with one IPTV channel per line, and times one check
// from the call until the view model reports it finished. A 5 ms precise timer
// on the GUI thread measures the longest stall of the event loop meanwhile.
// Prints "<wall ms> <longest stall ms> <healthy> <unreachable> <publishes>".
// Usage: health_bench_host <channel list> <scratch folder>
#include "BenchChannelList.h"
#include "TVLibraryController.h"
#include "TVServicesController.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: health_bench_host <channel list> <scratch folder>\n");
        return 2;
    }
    const std::unique_ptr<NimbViewModelServices> owner = benchServicesOnChannelList(args.at(1), args.at(2));
    if (!owner)
        return 2;
    NimbViewModelServices &services = *owner;
    NimbTVViewModel *vm = services.makeViewModel();

    int publishes = 0;
    QObject::connect(vm->library(), &TVLibraryController::profilesChanged, [&] { ++publishes; });
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 at = clock.nsecsElapsed();
        longestStall = std::max(longestStall, at - lastTick - 5'000'000);
        lastTick = at;
    });
    QObject::connect(vm->services(), &TVServicesController::isCheckingIPTVHealthChanged, [&] {
        if (!vm->services()->isCheckingIPTVHealth())
            app.quit();
    });
    QTimer::singleShot(0, [&] {
        publishes = 0;
        clock.start();
        lastTick = 0;
        ticker.start();
        vm->services()->runIPTVHealthCheck();
    });
    QTimer::singleShot(600'000, &app, [&] { app.exit(1); });
    if (app.exec() != 0)
        return 1;
    const qint64 wall = clock.nsecsElapsed();
    int healthy = 0, dead = 0;
    for (const TVChannel &channel : vm->library()->channels()) {
        healthy += channel.healthStatus == TVChannelHealthStatus::healthy;
        dead += channel.healthStatus == TVChannelHealthStatus::dead;
    }
    std::printf("%.3f %.3f %d %d %d\n", wall / 1e6, longestStall / 1e6, healthy, dead, publishes);
    return 0;
}
