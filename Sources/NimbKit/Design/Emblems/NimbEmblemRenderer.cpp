/*
 * Finds the drawing routine of an identity and turns its emblem into cached images or PNG bytes.
 * image() works out a pixel count and key, looks in the cache, and on a miss renders and stores a
 * copy; pngData() renders afresh and leaves the cache alone. Both go through renderImage(), which
 * sets up the canvas transform and calls drawFlatEmblem().
 */
#include "NimbEmblemRenderer.h"

#include "NimbEmblemArtworkMedia.h"
#include "NimbEmblemArtworkProductivity.h"
#include "NimbEmblemArtworkSystemNet.h"

#include <QBuffer>
#include <QCache>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

// Entries are inserted at QCache's default cost of 1, so the limit counts images, whatever their
// size in bytes.
constexpr int kCacheEntries = 256;

struct ImageCache
{
    // Needed for lookups too: QCache::object() marks the entry as recently used and so changes the
    // cache.
    QMutex mutex;
    QCache<QString, QImage> images { kCacheEntries };
};

ImageCache &cache()
{
    static ImageCache instance;
    return instance;
}

// Images are at least 10 points wide; a size that is no number counts as 10.
double shownPoints(double pointSize)
{
    // The finite check has to come first, since std::max(NaN, 10.0) returns NaN and infinity would
    // pass straight through.
    return std::isfinite(pointSize) ? std::max(pointSize, 10.0) : 10.0;
}

// The video player's emblem: a screen with a play mark and a light.
void drawReel(QPainter &p, const NimbEmblemTone &tone)
{
    // The frame goes first because the mark and the light lie on its screen. The triangle is
    // centred on y = 44.5, the middle of a screen that runs from 25 to 64.
    NimbFlatDraw::displayFrame(p, tone);
    NimbFlatDraw::fillPolygon(
        p, { QPointF(44, 36.5), QPointF(60, 44.5), QPointF(44, 52.5) }, NimbFlatPaint::paint(tone.primaryColor()));
    NimbFlatDraw::fillEllipse(p, QRectF(27.8, 30.3, 6.4, 6.4), NimbFlatPaint::paint(tone.accentColor()));
}

bool drawMedia(NimbAppIdentity app, QPainter &p, const NimbEmblemTone &tone)
{
    namespace M = NimbEmblemArtworkMedia;
    using A = NimbAppIdentity;
    switch (app) {
    case A::nimbCadra:
        M::drawCadra(p, tone);
        return true;
    case A::nimbBrava:
        M::drawBrava(p, tone);
        return true;
    case A::nimbLumen:
        M::drawLumen(p, tone);
        return true;
    case A::nimbReel:
        drawReel(p, tone);
        return true;
    case A::nimbEcho:
        M::drawEcho(p, tone);
        return true;
    case A::nimbWave:
        M::drawWave(p, tone);
        return true;
    case A::nimbIris:
        M::drawIris(p, tone);
        return true;
    case A::nimbGlow:
        M::drawGlow(p, tone);
        return true;
    case A::nimbFrame:
        M::drawFrame(p, tone);
        return true;
    case A::nimbCaption:
        M::drawCaption(p, tone);
        return true;
    case A::nimbTune:
        M::drawTune(p, tone);
        return true;
    case A::nimbVinyl:
        M::drawVinyl(p, tone);
        return true;
    case A::nimbClapper:
        M::drawClapper(p, tone);
        return true;
    case A::nimbBeat:
        M::drawBeat(p, tone);
        return true;
    case A::nimbVolume:
        M::drawVolume(p, tone);
        return true;
    case A::nimbAlbum:
        M::drawAlbum(p, tone);
        return true;
    case A::nimbCast:
        M::drawCast(p, tone);
        return true;
    case A::nimbTV:
        M::drawNimbTV(p, tone);
        return true;
    default:
        // Not an error: false passes the identity on to the next family in drawFlatEmblem().
        return false;
    }
}

} // namespace

namespace NimbEmblemRenderer {

bool drawFlatEmblem(NimbAppIdentity app, QPainter &painter, const NimbEmblemTone &tone)
{
    if (NimbEmblemArtworkProductivity::draw(app, painter, tone))
        return true;
    if (drawMedia(app, painter, tone))
        return true;
    return NimbEmblemArtworkSystemNet::draw(app, painter, tone);
}

QImage renderImage(NimbAppIdentity app, int pixelSize)
{
    // A size of zero or less would give a null image that no painter can draw on.
    const int n = std::max(pixelSize, 1);
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is blended onto it
    // or cut out of it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(canvasTransform(n));
    drawFlatEmblem(app, painter, NimbEmblemTone::whiteGlass());
    painter.end();
    return image;
}

QTransform canvasTransform(int pixelSize)
{
    const qreal n = pixelSize;
    const qreal k = n * 0.88 / 60.0;
    QTransform t;
    // Qt applies the last call to a point first: centre on the origin, scale, then move to the
    // image's middle. For n = 100, k is 1.467, so canvas 20 lands on 6 and canvas 80 on 94.
    t.translate(n * 0.5, n * 0.5);
    t.scale(k, k);
    t.translate(-50, -50);
    return t;
}

int pixelCount(double pointSize, double scale)
{
    const double s = std::isfinite(scale) ? std::clamp(scale, 1.0, 3.0) : 1.0;
    // 22 points at scale 1.5 give 33 pixels; 10 points at scale 1 give 10, which is raised to 16.
    return std::max(int(std::lround(shownPoints(pointSize) * s)), 16);
}

QString cacheKey(NimbAppIdentity app, int pixels, bool asTemplate)
{
    return NimbAppIdentities::rawValue(app) + QLatin1Char('_') + QString::number(pixels)
        + (asTemplate ? QLatin1String("_tpl") : QLatin1String("_glass"));
}

bool isCached(const QString &key)
{
    ImageCache &c = cache();
    const QMutexLocker lock(&c.mutex);
    return c.images.contains(key);
}

QImage image(NimbAppIdentity app, double pointSize, double scale, bool asTemplate)
{
    const double p = shownPoints(pointSize);
    const int n = pixelCount(pointSize, scale);
    const QString key = cacheKey(app, n, asTemplate);
    ImageCache &c = cache();
    {
        const QMutexLocker lock(&c.mutex);
        // The pointer belongs to the cache and a later insert may delete it, so the image is
        // copied while the lock is held. The copy shares its pixels and costs little.
        if (const QImage *hit = c.images.object(key))
            return *hit;
    }
    // Rendered outside the lock: two threads missing the same key both render
    // and the later store wins.
    QImage rendered = renderImage(app, n);
    // Uses the final pixel count, not the requested scale, so the image keeps its size in points:
    // 10 points rendered at 16 pixels get a ratio of 1.6.
    rendered.setDevicePixelRatio(n / p);
    if (asTemplate)
        rendered.setText(QStringLiteral("template"), QStringLiteral("1"));
    const QMutexLocker lock(&c.mutex);
    // The cache takes ownership of the new image and deletes it when it is evicted or replaced
    // under the same key.
    c.images.insert(key, new QImage(rendered));
    return rendered;
}

std::optional<QByteArray> pngData(NimbAppIdentity app, int pixelSize)
{
    // Checked here because renderImage() would raise the size to 1 and produce an image.
    if (pixelSize < 1)
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!renderImage(app, pixelSize).save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace NimbEmblemRenderer
