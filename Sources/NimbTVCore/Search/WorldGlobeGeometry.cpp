/*
 * Turns latitude and longitude into positions on a perspective view of a globe and back, tells
 * whether a point lies in a country, and picks the country labels to draw. A point passes from
 * unitVector through rotate to toScreen; unprojectPoint runs the same steps backwards, so both
 * directions need the same angles, camera distance and viewport. Label placement takes that path
 * too, then sorts and places greedily. Country codes are normalised by lookupCode before a table
 * lookup. The tables are function-local statics, filled on first use and only read afterwards.
 */
#include "WorldGlobeGeometry.h"

#include "TVGraphemes.h"

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Table keys use GB, so " uk " becomes "GB" here; a code without an entry passes through and
// simply misses in the lookup.
QString lookupCode(const QString &code)
{
    const QString upper = code.trimmed().toUpper();
    return upper == QLatin1String("UK") ? QStringLiteral("GB") : upper;
}

// The digit tells the stage: x1 is settled by the yaw alone, while y2 and z2 also need the pitch.
struct Rotated
{
    double x1;
    double y2;
    double z2;
};

// Yaw about the vertical axis comes first, then pitch about the horizontal one; unprojectPoint
// undoes them in reverse, so a change of order or sign here must be mirrored there. Taking sines
// and cosines lets visibleLabels compute them once for all countries.
Rotated rotate(const GlobeVector &v, double cy, double sy, double cp, double sp)
{
    const double x1 = cy * v.x + sy * v.z;
    const double z1 = cy * v.z - sy * v.x;
    const double y2 = cp * v.y - sp * z1;
    const double z2 = sp * v.y + cp * z1;
    return {x1, y2, z2};
}

struct Screen
{
    double x;
    double y;
    double z2;
};

// The camera sits on the z axis at cameraDistance and looks at the origin; fov is the full
// vertical angle in degrees, hence the division by 360 to get half of it in radians.
std::optional<Screen> toScreen(const Rotated &r, double cameraDistance, double w, double h, double fov)
{
    const double depth = cameraDistance - r.z2;
    // Drops points behind or almost at the camera, where the division below would blow up. The
    // negated form also rejects NaN.
    if (!(depth > 0.12))
        return std::nullopt;
    const double half = depth * std::tan(fov * std::numbers::pi / 360.0);
    const double x = w * (0.5 + 0.5 * r.x1 / (half * w / h));
    // Screen y grows downwards, so the sign is flipped against the x formula.
    const double y = h * (0.5 - 0.5 * r.y2 / half);
    return Screen{x, y, r.z2};
}

} // namespace

namespace WorldGlobeCoordinates {

// Keys must be in the form lookupCode produces, or coordinate() will not find them.
const QHash<QString, GlobeCoordinate> &centroids()
{
    static const QHash<QString, GlobeCoordinate> table = [] {
        struct Row { const char *code; double latitude; double longitude; };
        static const Row rows[] = {
#include "Resources/globe-centroids.inc"
        };
        QHash<QString, GlobeCoordinate> t;
        t.reserve(int(std::size(rows)));
        for (const Row &row : rows)
            t.insert(QString::fromLatin1(row.code), GlobeCoordinate{row.latitude, row.longitude});
        return t;
    }();
    return table;
}

std::optional<GlobeCoordinate> coordinate(const QString &code)
{
    const auto &table = centroids();
    const auto it = table.constFind(lookupCode(code));
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

// Latitude 0, longitude 0 lands on +z, facing an unrotated camera; longitude 90 lands on +x and
// latitude 90 on +y.
GlobeVector unitVector(double latitude, double longitude, double radius)
{
    const double phi = latitude * kDegree;
    const double lambda = longitude * kDegree;
    return {radius * std::cos(phi) * std::sin(lambda), radius * std::sin(phi), radius * std::cos(phi) * std::cos(lambda)};
}

// Yaw cancels the longitude and pitch equals the latitude, which brings the centre onto the camera
// axis. Beyond 72 degrees the pitch stops: a centre at latitude 80 appears 8 degrees above the
// middle.
GlobeRotation rotationAngles(const GlobeCoordinate &center)
{
    return {-center.longitude * kDegree, std::clamp(center.latitude, -72.0, 72.0) * kDegree};
}

QList<WorldGlobeVectorData::Polyline> decodedLandmassRings()
{
    return WorldGlobeVectorData::decodedLandmassRings();
}

QList<WorldGlobeVectorData::Polyline> decodedBorderLines()
{
    return WorldGlobeVectorData::decodedBorderLines();
}

// Gives the rings as decoded, not unwrapped as countryContains uses them; an unknown code gives an
// empty list.
QList<WorldGlobeVectorData::Polyline> countryBorderRings(const QString &code)
{
    static const QMap<QString, QList<WorldGlobeVectorData::Polyline>> cachedCountryPolygons =
        WorldGlobeVectorData::decodedCountryPolygons();
    return cachedCountryPolygons.value(lookupCode(code));
}

namespace {

// A country's rings with their longitudes made continuous (no step of more
// than 180 degrees between neighbours), and the box around them.
struct CountryShape
{
    QList<QList<QPointF>> rings;
    QRectF bounds;
};

// The ring must not be empty. Here x is longitude and y latitude, so "top" is the smallest
// latitude, which keeps the rectangle's height from being negative.
QRectF boundsOf(const QList<QPointF> &ring)
{
    double left = ring.first().x(), right = left, top = ring.first().y(), bottom = top;
    for (const QPointF &p : ring) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Crossing test of a closed ring (the last point joins the first).
bool ringContains(const QList<QPointF> &ring, const QPointF &p)
{
    bool inside = false;
    for (qsizetype i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const QPointF &a = ring[i];
        const QPointF &b = ring[j];
        // The strict comparison on both ends counts a vertex at exactly the point's latitude once,
        // and skips horizontal edges, so the division never sees a zero difference. For a square
        // from 0 to 10 and the point (5, 5), only the edge at x = 10 toggles: inside.
        if ((a.y() > p.y()) != (b.y() > p.y())
            && p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

CountryShape makeShape(const QList<WorldGlobeVectorData::Polyline> &rings)
{
    CountryShape shape;
    for (const WorldGlobeVectorData::Polyline &ring : rings) {
        QList<QPointF> unwrapped;
        unwrapped.reserve(ring.size());
        for (const QPointF &p : ring) {
            if (unwrapped.isEmpty()) {
                unwrapped.append(p);
                continue;
            }
            // Compares with the last unwrapped longitude, not the raw one, so a shift carries on
            // along the ring: 179, -179, -178 becomes 179, 181, 182.
            const double previous = unwrapped.last().x();
            double lon = p.x();
            while (lon - previous > 180)
                lon -= 360;
            while (lon - previous < -180)
                lon += 360;
            unwrapped.append(QPointF(lon, p.y()));
        }
        // A ring around a pole does not close once unwrapped: it encloses no
        // area in this plane, so it is left out.
        if (unwrapped.size() < 3 || std::abs(unwrapped.last().x() - unwrapped.first().x()) > 180)
            continue;
        // Must be taken before the ring is moved into the shape below.
        const QRectF box = boundsOf(unwrapped);
        shape.bounds = shape.rings.isEmpty() ? box : shape.bounds.united(box);
        shape.rings.append(std::move(unwrapped));
    }
    return shape;
}

} // namespace

// An unknown code, or a country whose rings were all left out, contains nothing.
bool countryContains(const QString &code, const GlobeCoordinate &point)
{
    static const QHash<QString, CountryShape> shapes = [] {
        QHash<QString, CountryShape> table;
        const auto polygons = WorldGlobeVectorData::decodedCountryPolygons();
        for (auto it = polygons.cbegin(); it != polygons.cend(); ++it)
            table.insert(it.key(), makeShape(it.value()));
        return table;
    }();
    const auto it = shapes.constFind(lookupCode(code));
    if (it == shapes.constEnd())
        return false;
    // The rings may run past +-180 degrees once unwrapped: try the point a turn either way too.
    for (const double turn : {0.0, -360.0, 360.0}) {
        // With a ring running from 170 to 190, a point at longitude -175 matches only on the +360
        // turn, as 185.
        const QPointF p(point.longitude + turn, point.latitude);
        if (!it->bounds.contains(p))
            continue;
        // Even-odd over the rings: a point inside an outer ring and also inside a hole toggles
        // twice and counts as outside.
        bool inside = false;
        for (const QList<QPointF> &ring : it->rings)
            inside ^= ringContains(ring, p);
        if (inside)
            return true;
    }
    return false;
}

} // namespace WorldGlobeCoordinates

namespace WorldGlobeProjection {

// The third value is z2 over the radius: 1 points straight along the camera axis, negative values
// lie on the far half. Far-side points are still returned, so the caller has to test it.
std::optional<GlobeProjectedPoint> projectPoint(const GlobeCoordinate &coordinate, double radius, double yaw,
                                                double pitch, double cameraDistance, double viewportWidth,
                                                double viewportHeight, double fieldOfViewDegrees)
{
    if (!(viewportWidth > 1) || !(viewportHeight > 1))
        return std::nullopt;
    const GlobeVector v = WorldGlobeCoordinates::unitVector(coordinate.latitude, coordinate.longitude, radius);
    const Rotated r = rotate(v, std::cos(yaw), std::sin(yaw), std::cos(pitch), std::sin(pitch));
    const auto s = toScreen(r, cameraDistance, viewportWidth, viewportHeight, fieldOfViewDegrees);
    if (!s)
        return std::nullopt;
    return GlobeProjectedPoint{s->x, s->y, s->z2 / radius};
}

// Gives nothing when the ray through the screen point misses the globe.
std::optional<GlobeCoordinate> unprojectPoint(double x, double y, double radius, double yaw, double pitch,
                                              double cameraDistance, double viewportWidth, double viewportHeight,
                                              double fieldOfViewDegrees)
{
    if (!(viewportWidth > 1) || !(viewportHeight > 1) || !(radius > 0))
        return std::nullopt;
    // The ray from the camera (0, 0, d) through the point runs along (a, b, -1):
    // at depth t it is at (a t, b t, d - t), which is what toScreen inverts.
    const double tanHalf = std::tan(fieldOfViewDegrees * std::numbers::pi / 360.0);
    const double a = (x / viewportWidth - 0.5) * 2 * tanHalf * viewportWidth / viewportHeight;
    const double b = (0.5 - y / viewportHeight) * 2 * tanHalf;
    const double d = cameraDistance;
    // |(a t, b t, d - t)| = radius: the nearer root is the side facing the camera.
    const double q = a * a + b * b + 1;
    // A quarter of the usual discriminant, so the root below needs no factor 2. In the middle of
    // the viewport a and b are 0, q is 1, this is the radius squared, and t becomes d minus the
    // radius.
    const double discriminant = d * d - q * (d * d - radius * radius);
    if (!(discriminant >= 0))
        return std::nullopt;
    const double t = (d - std::sqrt(discriminant)) / q;
    // A camera inside the sphere makes the nearer root negative, which would be a hit behind it.
    if (!(t > 0))
        return std::nullopt;
    const double x1 = a * t;
    const double y2 = b * t;
    const double z2 = d - t;
    // Undo the pitch, then the yaw (the inverse of rotate()).
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    const double vy = cp * y2 + sp * z2;
    const double z1 = -sp * y2 + cp * z2;
    const double vx = cy * x1 - sy * z1;
    const double vz = sy * x1 + cy * z1;
    // Rounding can push the ratio slightly past 1, where asin would return NaN.
    const double latitude = std::asin(std::clamp(vy / radius, -1.0, 1.0)) / kDegree;
    const double longitude = std::atan2(vx, vz) / kDegree;
    return GlobeCoordinate{latitude, longitude};
}

// Grows linearly from 22 labels at distance 4.3 or more to 70 at 1.65 or less.
int labelBudget(double cameraDistance)
{
    const double t = std::clamp((4.3 - cameraDistance) / 2.65, 0.0, 1.0);
    // The distances are decimal numbers (2.975 means a budget of exactly 46):
    // keep binary rounding just below a whole number from dropping a label.
    return int(std::floor(22.0 + 48.0 * t + 1e-9));
}

// Projects the centroids, drops those turned away or off screen, sorts the rest by priority and
// places them greedily, so an earlier label blocks later ones that overlap it.
QList<GlobeProjectedCountryLabel> visibleLabels(const QList<WorldIPTVCountry> &countries,
                                                const QHash<QString, QString> &localizedNames, double yaw,
                                                double pitch, double cameraDistance, double viewportWidth,
                                                double viewportHeight, const std::optional<QString> &selectedCode,
                                                const std::optional<QString> &hoveredCode, double fieldOfViewDegrees)
{
    const double w = viewportWidth;
    const double h = viewportHeight;
    if (!(w > 40) || !(h > 40))
        return {};
    const double t = std::clamp((4.3 - cameraDistance) / 2.65, 0.0, 1.0);
    const int budget = labelBudget(cameraDistance);
    constexpr double kLabelRadius = 1.014;

    struct Candidate
    {
        // Points into the caller's list, which outlives the candidates.
        const WorldIPTVCountry *country;
        QString displayName;
        double x, y, facingZ, priority;
        bool isSelected, isHovered, isMajor;
    };
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    QList<Candidate> candidates;
    for (const WorldIPTVCountry &country : countries) {
        const auto centroid = WorldGlobeCoordinates::coordinate(country.code);
        if (!centroid)
            continue;
        const GlobeVector v = WorldGlobeCoordinates::unitVector(centroid->latitude, centroid->longitude, kLabelRadius);
        const auto s = toScreen(rotate(v, cy, sy, cp, sp), cameraDistance, w, h, fieldOfViewDegrees);
        if (!s)
            continue;
        const double facing = s->z2 / kLabelRadius;
        const bool selected = selectedCode && *selectedCode == country.code;
        const bool hovered = hoveredCode && *hoveredCode == country.code;
        // A selected or hovered country keeps its label closer to the rim than others do.
        if (!(facing > ((selected || hovered) ? 0.05 : 0.16)))
            continue;
        if (s->x < -20 || s->x > w + 20 || s->y < 16 || s->y > h - 16)
            continue;
        // The channel count leads and facing adds at most 25: 30 channels at facing 1.0 score 55,
        // ahead of 45 channels at facing 0.2 with 50.
        double priority = 25.0 * facing + double(country.channelCount);
        if (selected)
            priority += 1000000;
        if (hovered)
            priority += 500000;
        if (country.code == QLatin1String("TR") || country.code == QLatin1String("AZ")
            || country.code == QLatin1String("CY") || country.code == QLatin1String("TN"))
            priority += 40;
        candidates.append({&country, localizedNames.value(country.code, country.name), s->x, s->y, facing, priority,
                           selected, hovered, country.channelCount > 59});
    }
    // Stable, so countries of equal priority keep their list order and the same input yields the
    // same labels.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.priority > b.priority; });

    // Padding shrinks as the camera nears, from 14 by 10 to 7 by 5, letting labels sit closer
    // together.
    const double mx = std::max(14.0 - 7.0 * t, 6.0);
    const double my = std::max(10.0 - 5.0 * t, 4.0);
    struct RectBox { double minX, maxX, minY, maxY; };
    QList<RectBox> boxes;
    QList<GlobeProjectedCountryLabel> labels;
    for (const Candidate &c : candidates) {
        const bool emphasised = c.isSelected || c.isHovered;
        // Stopping is enough because the large bonuses sort selected and hovered countries first;
        // they use up budget but are not cut by it.
        if (labels.size() >= budget && !emphasised)
            break;
        // Width is estimated from the visible characters, capped at 18, without measuring a font:
        // a plain name of 10 gives 80, an emphasised one 106.
        const double n = double(std::min<qsizetype>(TVGraphemes::count(c.displayName), 18));
        const double labelWidth = emphasised ? 6.8 * n + 38 : 5.8 * n + 22;
        const double halfHeight = emphasised ? 12 : 8.5;
        const RectBox box{c.x - labelWidth / 2 - mx, c.x + labelWidth / 2 + mx, c.y - halfHeight - my,
                          c.y + halfHeight + my};
        if (!emphasised) {
            const bool overlaps = std::any_of(boxes.begin(), boxes.end(), [&](const RectBox &o) {
                return box.minX <= o.maxX && o.minX <= box.maxX && box.minY <= o.maxY && o.minY <= box.maxY;
            });
            if (overlaps)
                continue;
        }
        // Emphasised labels skip the overlap test but still record their box, so plain labels make
        // way for them.
        boxes.append(box);
        // Plain labels fade in away from the rim: 0.42 at facing 0.16, 0.71 at 0.28, and full from
        // 0.40.
        const double opacity = emphasised ? 1.0 : 0.42 + 0.58 * std::clamp((c.facingZ - 0.16) / 0.24, 0.0, 1.0);
        // The flag every view shows for a country: the catalog's, else the code's.
        labels.append({c.country->code, c.displayName, c.country->shownFlag(), c.country->channelCount, c.x, c.y, opacity,
                       c.isSelected, c.isHovered, c.isMajor});
    }
    return labels;
}

} // namespace WorldGlobeProjection
