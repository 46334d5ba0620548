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
//   globe_textures_bench_host window N --catalog FILE
//                          the textures as the user meets them: the real main
//                          window (on the X display given: run it under Xvfb
//                          with LIBGL_ALWAYS_SOFTWARE=1) over the real view
//                          model and the catalog (read as the offline cache),
//                          the atlas opened in 3-D mode N times from an empty
//                          texture cache (the spinning globe is drawn while
//                          the textures build), each followed by the same
//                          opening with the textures cached, timed over the
//                          same span; a span runs from the first frame with
//                          the globe until FRAMES_AFTER (20) frames after the
//                          textures are applied. Prints "window_stall_ms" (the
//                          window thread's longest gap between two turns of
//                          its event loop while the textures built),
//                          "window_cached_stall_ms" (the same with them
//                          cached), "window_build_ms" (mean time from the
//                          first frame to the textures applied) and
//                          "window_open_stall_ms" (the longest gap while the
//                          atlas was made); one untimed opening pair first
// While a build runs the GUI thread turns an event loop with a 1 ms timer; the
// stall is the longest time between two of its turns. One warm-up build runs
// before the timed ones. HOME and the XDG folders point at a scratch folder.

#include "BenchHostSupport.h"
#include "BenchSearchSupport.h"
#include "BenchWorldHost.h"
#include "InteractiveGlobeController.h"
#include "NimbTVViews.h"
#include "NimbViewModelServices.h"
#include "TVChromeUIState.h"
#include "TVWebEngineSetup.h"
#include "TVWorldController.h"
#include "WorldGlobeTextureEngine.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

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

// The window thread's turns: the longest gap between two of them while running.
class TurnWatch
{
public:
    TurnWatch()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const double gap = m_sinceTurn.nsecsElapsed() / 1e6;
            m_longest = std::max(m_longest, gap);
            if (m_trace && gap > 16)
                std::fprintf(stderr, "  gap %.1f ms ending at %.1f ms\n", gap, m_run.nsecsElapsed() / 1e6);
            m_sinceTurn.restart();
        });
    }
    void start()
    {
        m_run.start();
        m_longest = 0;
        m_sinceTurn.start();
        m_ticker.start(1);
    }
    double stop()
    {
        m_ticker.stop();
        return std::max(m_longest, m_sinceTurn.nsecsElapsed() / 1e6);
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTurn;
    QElapsedTimer m_run;
    double m_longest = 0;
    const bool m_trace = qEnvironmentVariableIsSet("TRACE_GAPS");
};

InteractiveGlobeController *findGlobe(QObject *root)
{
    return root->findChild<InteractiveGlobeController *>();
}

int windowRuns(QGuiApplication &app, int runs, const QTemporaryDir &dir)
{
    QString catalogPath;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--catalog"))
            catalogPath = args.at(i + 1);
    const int framesAfter = std::max(1, qEnvironmentVariableIntValue("FRAMES_AFTER") ?: 20);
    BenchWorldHost host = benchWorldHost(dir, catalogPath, "globe_textures_bench_host", true);
    if (!host.vm)
        return host.failure;
    NimbViewModelServices &services = *host.services;
    NimbTVViewModel &vm = *host.vm;
    vm.setIsWorldAtlas3DMode(true);

    auto engine = std::make_unique<QQmlApplicationEngine>();
    NimbTVViews::registerTypes(engine.get());
    NimbTVViews::loadRoot(engine.get(), &vm);
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
    if (!window) {
        std::fprintf(stderr, "globe_textures_bench_host: the main window did not load\n");
        return 1;
    }
    // Frames are counted where they are swapped (the render thread, or this one).
    std::atomic<int> frames{0};
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; }, Qt::DirectConnection);
    window->resize(1280, 800);
    window->show();
    if (!benchWaitFor([&] { return frames.load() > 0; }, 60)) {
        std::fprintf(stderr, "globe_textures_bench_host: the window draws no frame\n");
        return 1;
    }

    TurnWatch watch;
    // One opening of the 3-D atlas: from the flag to the first frame with the
    // globe (the opening's gap), then from there over `spanMs` (0: until the
    // textures are applied) and FRAMES_AFTER more frames. Returns false when
    // the window stopped answering.
    struct Opening
    {
        double openGap = 0, gap = 0, appliedMs = 0;
    };
    const auto openAtlas = [&](double spanMs, Opening &o) {
        watch.start();
        vm.chrome()->setWorldAtlasVisible(true);
        InteractiveGlobeController *globe = nullptr;
        const int before = frames.load();
        if (!benchWaitFor([&] {
                globe = findGlobe(window);
                return globe && frames.load() > before;
            }, 120))
            return false;
        o.openGap = watch.stop();
        QPointer<InteractiveGlobeController> alive(globe);
        QElapsedTimer span;
        span.start();
        watch.start();
        if (!benchWaitFor([&] { return !alive || (alive->texturesApplied() && span.nsecsElapsed() / 1e6 >= spanMs); },
                          300)
            || !alive)
            return false;
        o.appliedMs = span.nsecsElapsed() / 1e6;
        const int applied = frames.load();
        if (!benchWaitFor([&] { return frames.load() >= applied + framesAfter; }, 120))
            return false;
        o.gap = watch.stop();
        vm.chrome()->setWorldAtlasVisible(false);
        return benchWaitFor([&] { return !findGlobe(window); }, 60);
    };

    double stall = 0, cachedStall = 0, openStall = 0, buildTotal = 0;
    // One opening more than timed: the first makes the 3-D scene's shaders.
    for (int run = 0; run <= runs; ++run) {
        // Textures building: the cache emptied before the opening.
        WorldGlobeTextureEngine::resetForTesting();
        Opening cold, warm;
        if (!openAtlas(0, cold)) {
            std::fprintf(stderr, "globe_textures_bench_host: the globe or its textures never came\n");
            return 1;
        }
        // The same opening over the same span with the textures cached: what
        // the window's frames cost without a build.
        if (!openAtlas(cold.appliedMs, warm)) {
            std::fprintf(stderr, "globe_textures_bench_host: the globe never came again\n");
            return 1;
        }
        if (run > 0) {
            stall = std::max(stall, cold.gap);
            cachedStall = std::max(cachedStall, warm.gap);
            openStall = std::max(openStall, cold.openGap);
            buildTotal += cold.appliedMs;
        }
        std::fprintf(stderr,
                     "run %d: textures applied %.1f ms after the first frame; longest gap %.1f ms while they built "
                     "(opening %.1f ms), %.1f ms with them cached (opening %.1f ms)\n",
                     run, cold.appliedMs, cold.gap, cold.openGap, warm.gap, warm.openGap);
    }
    std::printf("window_stall_ms %.2f\nwindow_cached_stall_ms %.2f\nwindow_build_ms %.2f\nwindow_open_stall_ms %.2f\n",
                stall, cachedStall, buildTotal / runs, openStall);
    engine.reset();
    services.tearDownViewModel();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchUseScratchHome(home);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool inWindow = mode == QLatin1String("window");
    if (inWindow) {
        // The window goes to the X display the script started.
        qunsetenv("QT_QPA_PLATFORM");
        TVWebEngineSetup::initializeBeforeApplication();
    }
    QGuiApplication app(argc, argv);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    if (mode == QLatin1String("renderers"))
        return renderers(runs);
    if (inWindow)
        return windowRuns(app, runs, home);
    if (mode != QLatin1String("engine") && mode != QLatin1String("single")) {
        std::fprintf(stderr, "usage: globe_textures_bench_host engine|single|renderers|window [runs] [--catalog FILE]\n");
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
