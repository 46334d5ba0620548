#include "WorldGlobeTextureEngine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#endif

namespace {

using Result = std::optional<WorldGlobeTextureEngine::EarthMaterialTextures>;

// The builder and three renderers run at once: four threads of the engine's
// own, so other pool work neither delays nor is delayed by a build. At exit
// the pool waits for a build still running.
class EngineThreadPool : public QThreadPool
{
public:
    EngineThreadPool() { setMaxThreadCount(4); }
};
Q_GLOBAL_STATIC(EngineThreadPool, engineThreadPool)

// A build yields the processors to the window: at the normal priority its
// four threads would take two thirds of two cores beside the window's thread
// and the renderer, and the window would wait tens of milliseconds for a turn
// while the globe or the atlas is drawn. Nice 5 gives each a third of a normal
// thread's share, so the window comes first while a build beside a busy
// process still ends (QThread's priorities change nothing under the normal
// scheduler, and its idle priority starves the build beside any busy process).
// The value is the calling thread's own on Linux and stays with the pool's
// thread, which only builds run on; the colour map's bands run on threads the
// builder and the jobs have lowered.
void yieldToTheWindow()
{
#if defined(Q_OS_LINUX)
    static constexpr int kBuildNice = 5;
    if (getpriority(PRIO_PROCESS, 0) < kBuildNice)
        setpriority(PRIO_PROCESS, 0, kBuildNice);
#endif
}

struct EngineState
{
    Result cached;
    std::optional<QFuture<Result>> inFlight;
    WorldGlobeTextureEngine::Renderers renderers;
};

EngineState &state()
{
    static EngineState s;
    return s;
}

bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

QFuture<Result> startBuild()
{
    EngineState &s = state();
    const WorldGlobeTextureEngine::Renderers renderers = s.renderers;
    QThreadPool *pool = engineThreadPool();
    QFuture<Result> build =
        QtConcurrent::run(pool, [renderers, pool] {
            yieldToTheWindow();
            return WorldGlobeTextureEngine::buildAllTexturesOffMainThread(renderers, pool);
        }).then(QCoreApplication::instance(), [](Result result) {
            // Back on the GUI thread: keep a complete set, and end the build
            // either way so a failed one can be retried.
            EngineState &s = state();
            if (result)
                s.cached = result;
            s.inFlight.reset();
            return result;
        });
    // A build that ended before its continuation was attached has been cached
    // already; only one still under way is recorded.
    if (!build.isFinished())
        s.inFlight = build;
    return build;
}

} // namespace

const std::optional<WorldGlobeTextureEngine::EarthMaterialTextures> &WorldGlobeTextureEngine::cachedTextures()
{
    Q_ASSERT(onGuiThread());
    return state().cached;
}

QFuture<std::optional<WorldGlobeTextureEngine::EarthMaterialTextures>> WorldGlobeTextureEngine::loadAsyncTask()
{
    Q_ASSERT(onGuiThread());
    if (state().inFlight)
        return *state().inFlight;
    return startBuild();
}

void WorldGlobeTextureEngine::prewarm()
{
    Q_ASSERT(onGuiThread());
    if (state().cached || state().inFlight)
        return;
    startBuild();
}

std::optional<WorldGlobeTextureEngine::EarthMaterialTextures> WorldGlobeTextureEngine::buildAllTexturesOffMainThread()
{
    return buildAllTexturesOffMainThread(Renderers{}, nullptr);
}

std::optional<WorldGlobeTextureEngine::EarthMaterialTextures>
WorldGlobeTextureEngine::buildAllTexturesOffMainThread(const Renderers &renderers, QThreadPool *pool)
{
    const QList<Polyline> rings = WorldGlobeCoordinates::decodedLandmassRings();
    const QList<Polyline> borders = WorldGlobeCoordinates::decodedBorderLines();
    const QList<GlobeCoordinate> centroids = centroidsInCodeOrder();
    const std::optional<QImage> photograph = loadBlueMarbleCGImage();

    QThreadPool *jobs = pool ? pool : engineThreadPool();
    // Only the engine's own threads are lowered: a caller's pool keeps its priority.
    const bool ownPool = jobs == engineThreadPool();
    const auto yieldIfOwn = [ownPool] {
        if (ownPool)
            yieldToTheWindow();
    };
    // The inputs live on this frame until all four jobs have ended.
    QFuture<std::optional<WorldGlobeTextureRenderers::NormalAndSpecular>> relief = QtConcurrent::run(jobs, [&] {
        yieldIfOwn();
        return renderers.normalAndSpecular(photograph, rings);
    });
    QFuture<std::optional<QImage>> nightLights = QtConcurrent::run(jobs, [&] {
        yieldIfOwn();
        return renderers.emission(rings, borders, centroids);
    });
    QFuture<std::optional<QImage>> clouds = QtConcurrent::run(jobs, [&] {
        yieldIfOwn();
        return renderers.clouds();
    });

    // The colour job on this worker, its bands queued behind the other jobs;
    // then every job is awaited, even after an empty result. A job no thread
    // has taken yet is run here.
    const std::optional<QImage> diffuse = renderers.diffuse(photograph, rings, borders, jobs);
    relief.waitForFinished();
    nightLights.waitForFinished();
    clouds.waitForFinished();
    const auto reliefMaps = relief.result();
    const auto emission = nightLights.result();
    const auto cloudLayer = clouds.result();

    if (!diffuse || !reliefMaps || !emission || !cloudLayer)
        return std::nullopt;
    return EarthMaterialTextures{*diffuse, reliefMaps->normal, reliefMaps->specular, *emission, *cloudLayer};
}

std::optional<QImage> WorldGlobeTextureEngine::loadBlueMarbleCGImage()
{
    const QString name = QStringLiteral("earth-blue-marble-july.jpg");
    QStringList candidates{QStringLiteral(":/nimbtv/globe/") + name};
    candidates += QStandardPaths::locateAll(QStandardPaths::AppDataLocation, name);
    for (const QString &path : std::as_const(candidates)) {
        if (!QFileInfo(path).isFile())
            continue;
        QImageReader reader(path);
        const QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return std::nullopt;
}

QList<GlobeCoordinate> WorldGlobeTextureEngine::centroidsInCodeOrder()
{
    const QHash<QString, GlobeCoordinate> &table = WorldGlobeCoordinates::centroids();
    QStringList codes = table.keys();
    std::sort(codes.begin(), codes.end());
    QList<GlobeCoordinate> list;
    list.reserve(codes.size());
    for (const QString &code : std::as_const(codes))
        list.append(table.value(code));
    return list;
}

void WorldGlobeTextureEngine::setRenderersForTesting(const Renderers &renderers)
{
    Q_ASSERT(onGuiThread() && !state().inFlight);
    state().renderers = renderers;
}

void WorldGlobeTextureEngine::resetForTesting()
{
    Q_ASSERT(onGuiThread() && !state().inFlight);
    state().cached.reset();
    state().renderers = Renderers{};
}
