#pragma once
// The pixel work behind the globe's five earth images: the colour map (from the
// earth photograph, or procedural with a biome underlay), the relief's normal
// and specular maps, the night-light emission map and the cloud layer, plus the
// value noise they share.
//
// Images are equirectangular and north up: longitude -180 at the left edge,
// latitude +90 along the top row; the centre of row r lies at latitude
// 90 - (r + 0.5) / H * 180, the centre of column c at longitude
// (c + 0.5) / W * 360 - 180. Every image is QImage::Format_RGBA8888_Premultiplied.
// A computed channel becomes a byte by truncation toward zero, clamped to 0...255.
//
// Threading: pure functions of their arguments (no shared state), meant for
// worker threads; the colour map may spread its bands over a given pool. Errors: a renderer returns nothing when an image cannot be
// allocated; a missing photograph is no error (the procedural earth is drawn).

#include "WorldGlobeGeometry.h"
#include "WorldGlobeOutlines.h"

#include <QImage>
#include <QList>

#include <optional>

class QThreadPool;

namespace WorldGlobeTextureRenderers {

using Polyline = WorldGlobeVectorData::Polyline;

struct NormalAndSpecular
{
    QImage normal;
    QImage specular;
};

// Value noise. The lattice value of an integer cell, in 0...1.
double latticeValue(qint64 ix, qint64 iy);
// Smoothly interpolated lattice values; periodic in x with `period` cells
// (period >= 1), not periodic in y.
double noise(double x, double y, qint64 period);
// Octave sum of noise over positions normalised to the image (u, v in 0...1
// plus any offset); the x period equals the x scale, so fbm(u) == fbm(u + 1).
double fbm(double u, double v, int octaves, qint64 basePeriodX, double baseFrequencyY);

// Ice amount of the biome at a latitude and longitude (degrees) for a main
// noise value `mainNoise`; at most 1, and negative just north of 64 degrees.
double iceAmount(double latitude, double longitude, double mainNoise);

// The colour map: 3072 x 1536 when a photograph is given (tone-mapped, oceans
// lifted), 2048 x 1024 otherwise (procedural); coast and borders drawn over it.
// With a pool, four bands of rows are painted at once on it (the calling
// thread paints one, and any band no thread has taken); the image is the same.
std::optional<QImage> renderDiffuse(const std::optional<QImage> &blueMarble, const QList<Polyline> &rings,
                                    const QList<Polyline> &borders, QThreadPool *pool = nullptr);
// The opaque procedural land colouring of the given size.
std::optional<QImage> renderBiomeUnderlay(int width, int height);
// 1024 x 512 each: the normal map (flat oceans, relief from the photograph's
// luminance or from noise) and the specular map (bright oceans, dark land).
std::optional<NormalAndSpecular> renderNormalAndSpecular(const std::optional<QImage> &blueMarble,
                                                         const QList<Polyline> &rings);
// 1536 x 768: dim land and warm glows at the centroids, in list order, from a
// generator seeded afresh on every call, so one list gives one image.
std::optional<QImage> renderEmission(const QList<Polyline> &rings, const QList<Polyline> &borders,
                                     const QList<GlobeCoordinate> &centroids);
// 768 x 384: white clouds, alpha premultiplied.
std::optional<QImage> renderClouds();

} // namespace WorldGlobeTextureRenderers
