// The globe's earth textures built in-process, for bench_globe_textures.sh:
//   globe_textures_bench_host engine N   N builds through the engine (its pool
//                          of four threads) as the atlas asks for them, each
//                          from an empty cache; prints "build_ms <mean>" and
//                          "stall_ms <longest GUI-thread gap>"
//   globe_textures_bench_host single N   the same build on a pool of one
//                          thread (the builder runs the three other renderers
//                          itself once it waits for them); same output
//   globe_textures_bench_host renderers N  each renderer alone on this thread,
//                          and the input gathering; prints "<name>_ms <mean>"
// While a build runs the GUI thread turns an event loop with a 1 ms timer; the
// stall is the longest time between two of its turns. One warm-up build runs
// before the timed ones. HOME and the XDG folders point at a scratch folder.

#include "BenchHostSupport.h"
#include "WorldGlobeTextureEngine.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <functional>

namespace {

using Engine = WorldGlobeTextureEngine;
using Result = std::optional<Engine::EarthMaterialTextures>;

struct Measure
{
    double buildMs = 0;
    double stallMs = 0;
    bool ok = false;
};

// Runs the GUI thread's event loop until the build ends, timing its turns.
Measure awaitBuild(QElapsedTimer &wall, const QFuture<Result> &build)
{
    Measure m;
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    double longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTurn.nsecsElapsed() / 1e6);
        sinceTurn.restart();
    });
    ticker.start(1);
    const bool finished = benchWaitFor([&] { return build.isFinished(); }, 300);
    m.buildMs = wall.nsecsElapsed() / 1e6;
    ticker.stop();
    m.stallMs = std::max(longest, sinceTurn.nsecsElapsed() / 1e6);
    m.ok = finished && build.result().has_value();
    return m;
}

Measure engineBuild()
{
    Engine::resetForTesting();
    QElapsedTimer wall;
    wall.start();
    return awaitBuild(wall, Engine::loadAsyncTask());
}

Measure singleThreadBuild()
{
    QThreadPool one;
    one.setMaxThreadCount(1);
    QElapsedTimer wall;
    wall.start();
    const QFuture<Result> build =
        QtConcurrent::run(&one, [&one] { return Engine::buildAllTexturesOffMainThread(Engine::Renderers{}, &one); });
    return awaitBuild(wall, build);
}

double meanMs(int runs, const std::function<void()> &work)
{
    work(); // warm-up
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < runs; ++i)
        work();
    return t.nsecsElapsed() / 1e6 / runs;
}

int renderers(int runs)
{
    namespace R = WorldGlobeTextureRenderers;
    const auto rings = WorldGlobeCoordinates::decodedLandmassRings();
    const auto borders = WorldGlobeCoordinates::decodedBorderLines();
    const auto centroids = Engine::centroidsInCodeOrder();
    std::printf("inputs_ms %.2f\n", meanMs(runs, [] {
                    WorldGlobeCoordinates::decodedLandmassRings();
                    WorldGlobeCoordinates::decodedBorderLines();
                    Engine::centroidsInCodeOrder();
                    Engine::loadBlueMarbleCGImage();
                }));
    std::printf("diffuse_ms %.2f\n", meanMs(runs, [&] { R::renderDiffuse(std::nullopt, rings, borders); }));
    std::printf("relief_ms %.2f\n", meanMs(runs, [&] { R::renderNormalAndSpecular(std::nullopt, rings); }));
    std::printf("emission_ms %.2f\n", meanMs(runs, [&] { R::renderEmission(rings, borders, centroids); }));
    std::printf("clouds_ms %.2f\n", meanMs(runs, [] { R::renderClouds(); }));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchUseScratchHome(home);
    QGuiApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    if (mode == QLatin1String("renderers"))
        return renderers(runs);
    if (mode != QLatin1String("engine") && mode != QLatin1String("single")) {
        std::fprintf(stderr, "usage: globe_textures_bench_host engine|single|renderers [runs]\n");
        return 2;
    }
    const auto once = mode == QLatin1String("engine") ? engineBuild : singleThreadBuild;
    if (!once().ok) {
        std::fprintf(stderr, "globe_textures_bench_host: the build made no textures\n");
        return 1;
    }
    double total = 0;
    double stall = 0;
    for (int i = 0; i < runs; ++i) {
        const Measure m = once();
        if (!m.ok) {
            std::fprintf(stderr, "globe_textures_bench_host: the build made no textures\n");
            return 1;
        }
        total += m.buildMs;
        stall = std::max(stall, m.stallMs);
    }
    std::printf("build_ms %.2f\nstall_ms %.2f\n", total / runs, stall);
    return 0;
}
