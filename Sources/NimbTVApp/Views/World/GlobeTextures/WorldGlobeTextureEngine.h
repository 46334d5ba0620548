#pragma once
// The globe's five earth images, built once per process in the background and
// kept for every later globe.
//
// prewarm() and loadAsyncTask() start the one build (or join the one in
// flight); the build gathers the outlines, borders and centroids, looks for the
// earth photograph, and runs its four renderers (colour, relief, night lights,
// clouds) in parallel on the engine's thread pool. Its result comes back to the
// GUI thread, where a complete set is cached; a build in which any renderer
// failed caches nothing, so the next request builds afresh. Nothing cancels a
// build, and nothing is reported or logged. The engine's threads run below
// the normal priority (nice 5 on Linux), so the window's thread and the
// renderer come first while a build runs.
//
// Threading: cachedTextures(), loadAsyncTask(), prewarm() and the testing
// hooks on the GUI thread only (the cache and the handle of the running build
// are touched nowhere else, so they take no lock). buildAllTexturesOffMainThread()
// and loadBlueMarbleCGImage() run on workers. The images are never modified
// after creation and are shared freely between threads.

#include "WorldGlobeTextureRenderers.h"

#include <QFuture>
#include <QImage>
#include <QList>

#include <functional>
#include <optional>

class QThreadPool;

class WorldGlobeTextureEngine
{
public:
    // Equirectangular, north up, QImage::Format_RGBA8888_Premultiplied: the
    // colour map (2048 x 1024 procedural, 3072 x 1536 from the photograph), the
    // normal and specular maps (1024 x 512), the night lights (1536 x 768) and
    // the clouds (768 x 384). A set is complete or absent.
    struct EarthMaterialTextures
    {
        QImage diffuse;
        QImage normal;
        QImage specular;
        QImage emission;
        QImage clouds;
    };
    using Polyline = WorldGlobeTextureRenderers::Polyline;

    // The renderers a build runs: the real ones unless a test substitutes some.
    struct Renderers
    {
        std::function<std::optional<QImage>(const std::optional<QImage> &, const QList<Polyline> &,
                                            const QList<Polyline> &, QThreadPool *)>
            diffuse = &WorldGlobeTextureRenderers::renderDiffuse;
        std::function<std::optional<WorldGlobeTextureRenderers::NormalAndSpecular>(const std::optional<QImage> &,
                                                                                  const QList<Polyline> &)>
            normalAndSpecular = &WorldGlobeTextureRenderers::renderNormalAndSpecular;
        std::function<std::optional<QImage>(const QList<Polyline> &, const QList<Polyline> &,
                                            const QList<GlobeCoordinate> &)>
            emission = &WorldGlobeTextureRenderers::renderEmission;
        std::function<std::optional<QImage>()> clouds = &WorldGlobeTextureRenderers::renderClouds;
    };

    WorldGlobeTextureEngine() = delete;

    // GUI thread only. The finished set, or nothing.
    static const std::optional<EarthMaterialTextures> &cachedTextures();
    // GUI thread only. Starts the one build, or joins the one in flight. It does
    // not read the cache: callers look there first. The future finishes after
    // the cache has taken the set.
    static QFuture<std::optional<EarthMaterialTextures>> loadAsyncTask();
    // GUI thread only. Starts a build unless one is cached or in flight.
    static void prewarm();

    // Worker side of a build: gathers the inputs, runs the colour renderer on
    // the calling thread (its bands spread over `pool`) and the other three on
    // `pool` (the engine's own when null), waits for all four and returns the
    // set when every one produced its images. Never call it on the GUI thread. Without arguments: the real
    // renderers on the engine's pool.
    static std::optional<EarthMaterialTextures> buildAllTexturesOffMainThread();
    static std::optional<EarthMaterialTextures> buildAllTexturesOffMainThread(const Renderers &renderers,
                                                                              QThreadPool *pool);
    // The earth photograph "earth-blue-marble-july.jpg", from the program's
    // resources or else the installed data folders (QStandardPaths'
    // AppDataLocation); nothing when neither has one that decodes.
    static std::optional<QImage> loadBlueMarbleCGImage();
    // Every centroid of the catalog's table, in country-code order, so the night
    // lights fall the same way in every run.
    static QList<GlobeCoordinate> centroidsInCodeOrder();

    // GUI thread only, while no build is in flight: the renderers later builds
    // run, and a return to the start (empty cache, real renderers).
    static void setRenderersForTesting(const Renderers &renderers);
    static void resetForTesting();
};
