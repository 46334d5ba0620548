/*
 * Turns longitude and latitude rings into indexed line segments on a sphere. Every edge is
 * interpolated in degrees and each step is then projected, so long edges bend with the surface.
 */
#include "GlobeBorderOutline.h"

#include "WorldGlobeGeometry.h"

#include <algorithm>
#include <cmath>

namespace GlobeBorderOutline {

namespace {

QVector3D onSphere(double lon, double lat, double radius)
{
    const GlobeVector v = WorldGlobeCoordinates::unitVector(lat, lon, radius);
    return QVector3D(float(v.x), float(v.y), float(v.z));
}

} // namespace

Lines fromRings(const QList<QList<QPointF>> &rings, double radius)
{
    Lines lines;
    for (const QList<QPointF> &ring : rings) {
        if (ring.size() <= 2)
            continue;
        for (qsizetype i = 0; i < ring.size(); ++i) {
            const QPointF a = ring[i];
            // The modulo joins the last point to the first and closes the ring.
            const QPointF b = ring[(i + 1) % ring.size()];
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            // An edge of 5 degrees gives ceil(2.27) = 3 steps; a zero-length edge still gets one.
            const int steps = std::max(1, int(std::ceil(length / 2.2)));
            // Both ends are included, so neighbouring edges each store their shared corner.
            for (int k = 0; k <= steps; ++k) {
                const double t = double(k) / steps;
                lines.vertices.append(onSphere(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, radius));
                // The first vertex of an edge has no predecessor within it, so no segment links
                // separate edges or rings.
                if (k > 0) {
                    const auto last = std::uint32_t(lines.vertices.size() - 1);
                    lines.indices << last - 1 << last;
                }
            }
        }
    }
    return lines;
}

Lines forCountry(const QString &code, double radius)
{
    return fromRings(WorldGlobeCoordinates::countryBorderRings(code), radius);
}

} // namespace GlobeBorderOutline
