#include "WorldGlobeTextureRenderers.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <numbers>
#include <vector>

namespace WorldGlobeTextureRenderers {

namespace {

// Drawing space of a W x H equirectangular image. The renderers place things in
// map coordinates (x = (lon + 180) / 360 * W, y = (lat + 90) / 180 * H, y up,
// origin bottom left); imagePoint is the one place that turns them into QImage
// coordinates (y down, origin top left).
struct EquirectangularCanvas
{
    int width;
    int height;

    QPointF imagePoint(double x, double yUp) const { return {x, height - yUp}; }

    QPointF project(double longitude, double latitude) const
    {
        return imagePoint((longitude + 180.0) / 360.0 * width, (latitude + 90.0) / 180.0 * height);
    }

    // One closed outline per ring with at least one point, in image
    // coordinates. A ring that crosses longitude +-180 (a step of more than 180
    // degrees between neighbours) is unwrapped, and drawn once more on the far
    // side where it leaves the map; a ring that goes once around a pole is
    // closed along that pole's edge.
    QList<QPolygonF> landmassOutlines(const QList<Polyline> &rings) const
    {
        QList<QPolygonF> outlines;
        for (const Polyline &ring : rings) {
            if (ring.isEmpty())
                continue;
            Polyline points = unwrapped(ring);
            const double turn = points.back().x() + wrappedStep(ring.back().x(), ring.front().x()) - points.front().x();
            if (std::abs(turn) > 180) {
                // Around a pole: on along the ring's latitude to where it began,
                // then to the pole and back along it.
                double latitudeSum = 0;
                for (const QPointF &p : ring)
                    latitudeSum += p.y();
                const double pole = latitudeSum < 0 ? -90.0 : 90.0;
                const double end = points.front().x() + turn;
                points.append(QPointF(end, ring.front().y()));
                points.append(QPointF(end, pole));
                points.append(QPointF(points.front().x(), pole));
            }
            appendCopies(outlines, points);
        }
        return outlines;
    }

    // One open outline per polyline with at least one point, unwrapped across
    // longitude +-180 as the rings are.
    QList<QPolygonF> borderOutlines(const QList<Polyline> &lines) const
    {
        QList<QPolygonF> outlines;
        for (const Polyline &line : lines) {
            if (!line.isEmpty())
                appendCopies(outlines, unwrapped(line));
        }
        return outlines;
    }

    // The outlines as one path of closed subpaths, non-zero winding.
    static QPainterPath filledPath(const QList<QPolygonF> &outlines)
    {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (const QPolygonF &outline : outlines) {
            path.moveTo(outline.front());
            for (qsizetype i = 1; i < outline.size(); ++i)
                path.lineTo(outline[i]);
            path.closeSubpath();
        }
        return path;
    }

private:
    // The step from one longitude to the next the short way round.
    static double wrappedStep(double from, double to)
    {
        double step = to - from;
        if (step > 180)
            step -= 360;
        else if (step < -180)
            step += 360;
        return step;
    }

    static Polyline unwrapped(const Polyline &line)
    {
        Polyline points;
        points.reserve(line.size() + 3);
        points.append(line.front());
        for (qsizetype i = 1; i < line.size(); ++i)
            points.append(QPointF(points.back().x() + wrappedStep(line[i - 1].x(), line[i].x()), line[i].y()));
        return points;
    }

    // The outline projected at every whole turn east or west at which it shows
    // on the map.
    void appendCopies(QList<QPolygonF> &outlines, const Polyline &points) const
    {
        double west = points.front().x(), east = west;
        for (const QPointF &p : points) {
            west = std::min(west, p.x());
            east = std::max(east, p.x());
        }
        double shift = 360.0 * std::ceil((-180 - east) / 360);
        if (east + shift <= -180)
            shift += 360;
        for (; west + shift < 180; shift += 360) {
            QPolygonF outline;
            outline.reserve(points.size());
            for (const QPointF &p : points)
                outline.append(project(p.x() + shift, p.y()));
            outlines.append(outline);
        }
    }
};

QColor rgba(double r, double g, double b, double a)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// Truncation toward zero, then clamping; NaN gives 0.
quint8 channelByte(double value)
{
    if (!(value >= 1.0))
        return 0;
    if (value >= 255.0)
        return 255;
    return quint8(value);
}

// A buffer the renderers write bytes into, in the images' own format, every
// byte of each pixel preset from `fill`; null when it cannot be allocated.
QImage pixelBuffer(int width, int height, uint fill)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (!image.isNull())
        image.fill(fill);
    return image;
}

// A painting surface in Qt's fastest raster format; handed out converted.
QImage newCanvasImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

std::optional<QImage> finished(const QImage &canvas)
{
    QImage image = canvas.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    return image;
}

// Strokes each outline (closed ones back to their first point). Long outlines
// go in pieces of `piece` segments: Qt's stroker fills one path per call, and a
// coastline of thousands of points filled at once costs ten times as much as in
// pieces; where two pieces meet only the outer wedge of one join (under a
// pixel at these widths) is left out. With a `visible` rectangle, pieces that
// cannot reach it are skipped.
void strokeOutlines(QPainter &painter, const QList<QPolygonF> &outlines, bool closed, const QColor &color,
                    double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join, qsizetype piece,
                    const QRectF &visible = QRectF())
{
    const QRectF reach = visible.adjusted(-width - 2, -width - 2, width + 2, width + 2);
    painter.save();
    painter.setPen(QPen(color, width, Qt::SolidLine, cap, join));
    painter.setBrush(Qt::NoBrush);
    for (const QPolygonF &outline : outlines) {
        QPolygonF line = outline;
        if (closed)
            line.append(outline.front());
        if (line.size() < 2)
            continue;
        for (qsizetype i = 0; i + 1 < line.size(); i += piece) {
            const int count = int(std::min(piece + 1, line.size() - i));
            if (!visible.isNull()) {
                double top = line[i].y(), bottom = top;
                for (int k = 1; k < count; ++k) {
                    top = std::min(top, line[i + k].y());
                    bottom = std::max(bottom, line[i + k].y());
                }
                if (bottom < reach.top() || top > reach.bottom())
                    continue;
            }
            painter.drawPolyline(line.constData() + i, count);
        }
    }
    painter.restore();
}

constexpr qsizetype kCoastPiece = 64;
constexpr qsizetype kWholeLine = std::numeric_limits<int>::max() - 1;

// Draws a whole-image picture scaled over the whole canvas, bilinear.
void drawScaledOver(QPainter &painter, const QImage &picture, int width, int height)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(0, 0, width, height), picture);
    painter.restore();
}

bool hasPhotograph(const std::optional<QImage> &blueMarble)
{
    return blueMarble && !blueMarble->isNull();
}

// The colour map's photographic pass: tone table, oceans lifted towards a
// saturated blue, land slightly brightened. Bytes as drawn (premultiplied);
// the results are kept within alpha so the pixel stays a valid premultiplied
// one (a photograph is opaque, where this changes nothing).
void tonePhotograph(QImage &bitmap)
{
    std::array<double, 256> tone{};
    for (int k = 0; k < 256; ++k)
        tone[k] = 255.0 * std::pow(k / 255.0, 0.84);
    for (int y = 0; y < bitmap.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            const QRgb px = line[x];
            const int r = qRed(px), g = qGreen(px), b = qBlue(px), a = qAlpha(px);
            const bool water = r * 1.22 < b && r <= 99 && g * 1.1 < b;
            quint8 nr, ng, nb;
            if (water) {
                nr = channelByte(tone[r] * 1.08 + 5);
                ng = channelByte(tone[g] * 1.18 + 11);
                nb = channelByte(tone[b] * 1.22 + 16);
            } else {
                nr = channelByte(tone[r] * 1.03);
                ng = channelByte(tone[g] * 1.03);
                nb = channelByte(tone[b] * 1.02);
            }
            line[x] = qRgba(std::min<int>(nr, a), std::min<int>(ng, a), std::min<int>(nb, a), a);
        }
    }
}

// The centre of pixel `index` of `count`, normalised to 0...1: u across the
// columns from longitude -180, v down the rows from latitude +90.
double centre(int index, int count)
{
    return (index + 0.5) / count;
}

double aridity(double desertBelt, double longitude, double latitude)
{
    const auto inside = [&](double lon0, double lon1, double lat0, double lat1) {
        return longitude > lon0 && longitude < lon1 && latitude > lat0 && latitude < lat1;
    };
    double a = desertBelt;
    if (inside(-18, 62, 12, 36)) // North Africa and Arabia
        a = std::max(a, 0.88);
    else if (inside(54, 105, 34, 47)) // Central Asia
        a = std::max(a, 0.72);
    else if (inside(115, 145, -30, -18)) // inner Australia
        a = std::max(a, 0.82);
    else if (inside(-118, -102, 22, 38)) // south-western North America
        a = std::max(a, 0.7);
    else if (inside(75, 125, 8, 34)) // South and South-East Asia
        a *= 0.35;
    else if (inside(26, 45, 36, 42)) // Anatolia
        a *= 0.45;
    return a;
}

// Constants of one colour channel of the biome.
struct BiomeChannel
{
    double base, baseSlope;          // C = base + baseSlope * o
    double tropic, tropicWeight;     // towards the tropics' tone
    double boreal, borealWeight;     // towards the boreal forests' tone
    double highland, desert, desertWeight;
    double iceOffset;                // added to the ice tone
};

constexpr BiomeChannel kBiomeChannels[3] = {
    {38, 30, 20, 0.55, 32, 0.62, 46, 138, 0.78, 0},
    {86, 36, 104, 0.45, 64, 0.62, 44, 116, 0.74, 14},
    {56, 18, 58, 0.35, 58, 0.55, 42, 80, 0.68, 30},
};

// The night-light generator: a 64-bit linear congruential state, seeded with
// the letters N, I, G, H, T read as one number.
class NightLightGenerator
{
public:
    double next()
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return double((m_state >> 33) & 0xFFFFFF) / 16777215.0;
    }

private:
    quint64 m_state = 0x4E49474854ull;
};

void drawGlow(QPainter &painter, const QPointF &centre, double radius)
{
    QRadialGradient glow(centre, radius, centre);
    glow.setSpread(QGradient::PadSpread);
    glow.setColorAt(0.0, rgba(1, 0.8, 0.36, 0.42));
    glow.setColorAt(0.35, rgba(1, 0.65, 0.2, 0.14));
    glow.setColorAt(1.0, rgba(0, 0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace

double latticeValue(qint64 ix, qint64 iy)
{
    // Wrapping 64-bit arithmetic, done unsigned so overflow is defined.
    const quint64 h = quint64(ix) * 374761393ull + quint64(iy) * 668265263ull;
    quint32 t = quint32(h ^ (h >> 13));
    t = t * 1274126177u;
    t ^= t >> 16;
    return double(t & 0xFFFFu) / 65535.0;
}

double noise(double x, double y, qint64 period)
{
    const double flooredX = std::floor(x);
    const double flooredY = std::floor(y);
    qint64 ix0 = qint64(flooredX) % period;
    if (ix0 < 0)
        ix0 += period;
    const qint64 ix1 = (ix0 + 1) % period;
    const qint64 iy0 = qint64(flooredY);
    const qint64 iy1 = iy0 + 1;
    const double fx = x - flooredX;
    const double fy = y - flooredY;
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    const auto lerp = [](double p, double q, double s) { return p + s * (q - p); };
    const double a = lerp(latticeValue(ix0, iy0), latticeValue(ix1, iy0), sx);
    const double b = lerp(latticeValue(ix0, iy1), latticeValue(ix1, iy1), sx);
    return lerp(a, b, sy);
}

double fbm(double u, double v, int octaves, qint64 basePeriodX, double baseFrequencyY)
{
    double sum = 0;
    double amplitudes = 0;
    double amplitude = 0.5;
    qint64 scale = 1;
    for (int k = 0; k < octaves; ++k) {
        const qint64 period = basePeriodX * scale;
        sum += amplitude * noise(u * double(period), v * baseFrequencyY * double(scale), period);
        amplitudes += amplitude;
        amplitude *= 0.5;
        scale *= 2;
    }
    return sum / std::max(amplitudes, 0.0001);
}

double iceAmount(double latitude, double longitude, double mainNoise)
{
    if (latitude < -60)
        return std::min((-59 - latitude) * 0.125, 1.0);
    if (latitude > 64)
        return std::min((latitude - 63 + (mainNoise - 0.5) * 6) * 0.125, 1.0);
    if (longitude > -74 && longitude < -14 && latitude > 59)
        return std::min((latitude - 58) / 6, 1.0);
    return 0;
}

std::optional<QImage> renderBiomeUnderlay(int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    QImage image = pixelBuffer(width, height, 0xFFFFFFFFu);
    if (image.isNull())
        return std::nullopt;
    for (int r = 0; r < height; ++r) {
        const double v = centre(r, height);
        const double latitude = 90 - v * 180;
        const double absLatitude = std::abs(latitude);
        const double desertBelt = std::exp(-std::pow((absLatitude - 24.5) / 10.5, 2));
        const double tropics = std::max(0.0, 1 - absLatitude / 18);
        const double boreal = std::clamp((absLatitude - 46) / 14, 0.0, 1.0);
        uchar *line = image.scanLine(r);
        for (int c = 0; c < width; ++c) {
            const double u = centre(c, width);
            const double longitude = u * 360 - 180;
            const double o = fbm(u, v, 3, 12, 6);
            const double m = fbm(u + 0.17, v + 0.09, 2, 32, 16);
            const double desert = std::clamp((o * 0.56 + 0.72) * aridity(desertBelt, longitude, latitude), 0.0, 1.0);
            const double ice = iceAmount(latitude, longitude, o);
            const double highland = std::max(0.0, (m - 0.58) * 2.4);
            const double brightness = m * 0.28 + 0.86;
            const double iceTone = m * 44 + 198;
            const double borealWeight = boreal * (1 - ice);
            for (int channel = 0; channel < 3; ++channel) {
                const BiomeChannel &k = kBiomeChannels[channel];
                double value = k.base + k.baseSlope * o;
                value = value + tropics * (k.tropic - value) * k.tropicWeight;
                value = value + (k.boreal - value) * borealWeight * k.borealWeight;
                value = highland * k.highland + value + desert * (k.desert - value) * k.desertWeight;
                value = value + ice * (iceTone + k.iceOffset - value);
                value = value * brightness;
                line[4 * c + channel] = channelByte(value);
            }
            line[4 * c + 3] = 255;
        }
    }
    return image;
}

namespace {

// What every band of rows of the colour map is drawn from. The pictures are
// scaled to the whole map once, before the bands: a band copies its rows, so
// no band edge shows in the resampling.
struct DiffuseScene
{
    EquirectangularCanvas canvas;
    bool photographic = false;
    QList<QPolygonF> coasts;
    QList<QPolygonF> borderLines;
    QImage underlay; // scaled; null when it could not be made
};

QImage scaledOver(const QImage &picture, int width, int height)
{
    return picture
        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Paints the rows from `top` on of the colour map into `band`, which holds
// them. The result does not depend on how the map is cut into bands.
void paintDiffuseBand(const DiffuseScene &scene, QImage &band, int top)
{
    const int width = scene.canvas.width;
    const int height = scene.canvas.height;
    const QRectF visible(0, top, width, band.height());
    const QRectF reach = visible.adjusted(0, -8, 0, 8);
    QList<QPolygonF> nearCoasts;
    for (const QPolygonF &coast : scene.coasts) {
        if (coast.boundingRect().intersects(reach) || coast.boundingRect().height() == 0)
            nearCoasts.append(coast);
    }
    const QPainterPath land = EquirectangularCanvas::filledPath(nearCoasts);

    if (scene.photographic) {
        // The bitmap holds the scaled photograph. The tone pass comes before
        // any stroke: the coast and borders are drawn untouched over the
        // processed photograph.
        tonePhotograph(band);
    }

    QPainter painter(&band);
    painter.translate(0, -top);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (scene.photographic) {
        strokeOutlines(painter, nearCoasts, true, rgba(0.5, 0.88, 1, 0.22), 1.0, Qt::FlatCap, Qt::RoundJoin,
                       kCoastPiece, visible);
    } else {
        // Ocean: darkest at the poles, lightest at the equator.
        QLinearGradient ocean(scene.canvas.imagePoint(0, 0), scene.canvas.imagePoint(0, height));
        ocean.setColorAt(0.0, rgba(0.014, 0.048, 0.135, 1));
        ocean.setColorAt(0.28, rgba(0.024, 0.095, 0.235, 1));
        ocean.setColorAt(0.5, rgba(0.028, 0.12, 0.275, 1));
        ocean.setColorAt(0.72, rgba(0.024, 0.095, 0.235, 1));
        ocean.setColorAt(1.0, rgba(0.014, 0.048, 0.135, 1));
        painter.fillRect(visible, ocean);

        painter.save();
        painter.setClipPath(land);
        if (!scene.underlay.isNull())
            painter.drawImage(QPointF(0, 0), scene.underlay);
        else
            painter.fillRect(visible, rgba(0.14, 0.32, 0.26, 1));
        painter.restore();

        strokeOutlines(painter, nearCoasts, true, rgba(0.48, 0.9, 1, 0.55), 1.1, Qt::FlatCap, Qt::RoundJoin,
                       kCoastPiece, visible);
    }

    // Each border a light line on a dark casing.
    strokeOutlines(painter, scene.borderLines, false, rgba(0.02, 0.04, 0.08, 0.42), 2.6, Qt::RoundCap,
                   Qt::RoundJoin, kWholeLine, visible);
    strokeOutlines(painter, scene.borderLines, false, rgba(0.88, 0.96, 1, 0.7), 1.25, Qt::RoundCap, Qt::RoundJoin,
                   kWholeLine, visible);
}

} // namespace

std::optional<QImage> renderDiffuse(const std::optional<QImage> &blueMarble, const QList<Polyline> &rings,
                                    const QList<Polyline> &borders, QThreadPool *pool)
{
    const bool photographic = hasPhotograph(blueMarble);
    DiffuseScene scene{{photographic ? 3072 : 2048, photographic ? 1536 : 1024}, photographic, {}, {}, {}};
    QImage bitmap;
    if (photographic) {
        bitmap = scaledOver(*blueMarble, scene.canvas.width, scene.canvas.height);
    } else {
        bitmap = newCanvasImage(scene.canvas.width, scene.canvas.height);
        if (const std::optional<QImage> underlay = renderBiomeUnderlay(512, 256))
            scene.underlay = scaledOver(*underlay, scene.canvas.width, scene.canvas.height);
    }
    if (bitmap.isNull())
        return std::nullopt;
    scene.coasts = scene.canvas.landmassOutlines(rings);
    scene.borderLines = scene.canvas.borderOutlines(borders);

    // Bands of rows: views of the bitmap's own memory, painted side by side.
    const int bandCount = pool ? 4 : 1;
    uchar *bits = bitmap.bits();
    QList<QImage> bands;
    QList<int> tops;
    for (int i = 0; i < bandCount; ++i) {
        const int top = scene.canvas.height * i / bandCount;
        const int bottom = scene.canvas.height * (i + 1) / bandCount;
        bands.append(QImage(bits + qsizetype(top) * bitmap.bytesPerLine(), scene.canvas.width, bottom - top,
                            bitmap.bytesPerLine(), bitmap.format()));
        tops.append(top);
    }
    QList<QFuture<void>> others;
    for (int i = 1; i < bandCount; ++i)
        others.append(QtConcurrent::run(pool, [&, i] { paintDiffuseBand(scene, bands[i], tops[i]); }));
    paintDiffuseBand(scene, bands[0], tops[0]);
    for (QFuture<void> &band : others)
        band.waitForFinished(); // a band no thread has taken yet is painted here
    bands.clear();
    return finished(bitmap);
}

std::optional<NormalAndSpecular> renderNormalAndSpecular(const std::optional<QImage> &blueMarble,
                                                         const QList<Polyline> &rings)
{
    constexpr int W = 1024;
    constexpr int H = 512;
    const EquirectangularCanvas canvas{W, H};
    const QPainterPath land = EquirectangularCanvas::filledPath(canvas.landmassOutlines(rings));

    QImage specular = newCanvasImage(W, H);
    if (specular.isNull())
        return std::nullopt;
    {
        QPainter painter(&specular);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(QRectF(0, 0, W, H), rgba(0.38, 0.66, 0.9, 1));
        painter.fillPath(land, rgba(0.03, 0.04, 0.05, 1));
    }

    // Land mask: 0 over the sea, 0.55 over land, anti-aliased along the coast.
    QImage mask = newCanvasImage(W, H);
    if (mask.isNull())
        return std::nullopt;
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(QRectF(0, 0, W, H), QColor(0, 0, 0));
        painter.fillPath(land, rgba(0.55, 0.55, 0.55, 1));
    }

    // The photograph's luminance, one byte per pixel; without it the relief
    // comes from noise.
    std::vector<quint8> luminance;
    if (hasPhotograph(blueMarble)) {
        QImage scaled = newCanvasImage(W, H);
        if (!scaled.isNull()) {
            {
                QPainter painter(&scaled);
                drawScaledOver(painter, *blueMarble, W, H);
            }
            luminance.resize(size_t(W) * H);
            for (int r = 0; r < H; ++r) {
                const auto *line = reinterpret_cast<const QRgb *>(scaled.constScanLine(r));
                for (int c = 0; c < W; ++c)
                    luminance[size_t(r) * W + c] =
                        quint8((77 * qRed(line[c]) + 150 * qGreen(line[c]) + 29 * qBlue(line[c])) >> 8);
            }
        }
    }

    std::vector<double> height(size_t(W) * H, 0.0);
    for (int r = 0; r < H; ++r) {
        const auto *line = reinterpret_cast<const QRgb *>(mask.constScanLine(r));
        for (int c = 0; c < W; ++c) {
            const double f = qRed(line[c]) / 255.0;
            if (!(f > 0.1))
                continue;
            const double detail = luminance.empty() ? fbm(centre(c, W), centre(r, H), 2, 28, 14)
                                                    : luminance[size_t(r) * W + c] / 255.0;
            height[size_t(r) * W + c] = f + 0.42 * detail;
        }
    }

    QImage normal(W, H, QImage::Format_RGBA8888_Premultiplied);
    if (normal.isNull())
        return std::nullopt;
    const auto at = [&](int r, int c) { return height[size_t(r) * W + c]; };
    for (int r = 0; r < H; ++r) {
        uchar *line = normal.scanLine(r);
        const int north = std::max(r - 1, 0);
        const int south = std::min(r + 1, H - 1);
        for (int c = 0; c < W; ++c) {
            // Columns wrap across longitude +-180; rows clamp at the poles.
            const double dx = (at(r, (c + 1) % W) - at(r, (c + W - 1) % W)) * 2.2;
            const double dy = (at(south, c) - at(north, c)) * 2.2;
            const double w = std::sqrt(dx * dx + dy * dy + 1);
            line[4 * c + 0] = channelByte((0.5 - 0.5 * dx / w) * 255);
            line[4 * c + 1] = channelByte((0.5 - 0.5 * dy / w) * 255);
            line[4 * c + 2] = channelByte((0.5 + 0.5 / w) * 255);
            line[4 * c + 3] = 255;
        }
    }

    std::optional<QImage> specularImage = finished(specular);
    if (!specularImage)
        return std::nullopt;
    return NormalAndSpecular{normal, *specularImage};
}

std::optional<QImage> renderEmission(const QList<Polyline> &rings, const QList<Polyline> &borders,
                                     const QList<GlobeCoordinate> &centroids)
{
    const EquirectangularCanvas canvas{1536, 768};
    QImage bitmap = newCanvasImage(canvas.width, canvas.height);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.fill(rgba(0.006, 0.012, 0.032, 1));
    const QList<QPolygonF> coasts = canvas.landmassOutlines(rings);
    const QPainterPath land = EquirectangularCanvas::filledPath(coasts);

    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(land, rgba(0.012, 0.028, 0.065, 1));

    // Lights only on land.
    painter.save();
    painter.setClipPath(land);
    NightLightGenerator generator;
    for (const GlobeCoordinate &centroid : centroids) {
        const double x = (centroid.longitude + 180.0) / 360.0 * canvas.width;
        const double y = (centroid.latitude + 90.0) / 180.0 * canvas.height;
        drawGlow(painter, canvas.imagePoint(x, y), 7.5);
        for (int satellite = 0; satellite < 4; ++satellite) {
            const double q1 = generator.next();
            const double q2 = generator.next();
            drawGlow(painter, canvas.imagePoint(x + (q1 - 0.5) * 14, y + (q2 - 0.5) * 10), 3.5);
        }
    }
    painter.restore();

    painter.save();
    strokeOutlines(painter, coasts, true, rgba(0.22, 0.78, 0.98, 0.22), 0.95, Qt::FlatCap, Qt::MiterJoin, kCoastPiece);
    strokeOutlines(painter, canvas.borderOutlines(borders), false, rgba(0.45, 0.86, 1, 0.26), 0.85, Qt::FlatCap,
                   Qt::MiterJoin, kWholeLine);
    painter.restore();
    painter.end();
    return finished(bitmap);
}

std::optional<QImage> renderClouds()
{
    constexpr int W = 768;
    constexpr int H = 384;
    QImage image = pixelBuffer(W, H, 0u);
    if (image.isNull())
        return std::nullopt;
    for (int r = 0; r < H; ++r) {
        const double a = centre(r, H);
        const double latitude = 90 - a * 180;
        const double band = std::sin(latitude * std::numbers::pi / 42);
        const double weight = 0.65 + 0.35 * band * band; // 1 at +-21 and +-63 degrees
        uchar *line = image.scanLine(r);
        for (int c = 0; c < W; ++c) {
            const double u = centre(c, W);
            const double warp = fbm(u, a, 2, 6, 3) - 0.5;
            const double n = fbm(u + 0.08 * warp, a + 0.04 * warp, 3, 14, 7);
            const double coverage = (weight * n - 0.42) / 0.48;
            const quint8 density =
                channelByte(std::min(std::pow(std::max(coverage, 0.0), 1.35) * 0.68, 1.0) * 255);
            std::fill_n(line + 4 * c, 4, density); // white at opacity density / 255, premultiplied
        }
    }
    return image;
}

} // namespace WorldGlobeTextureRenderers
