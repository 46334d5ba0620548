/*
 * Computes the size, colour and placement of the beacon cones. Each centroid becomes a surface
 * normal with two tangents; cone() uses that frame to give finished vertices, while layout() packs
 * the same frame into position, rotation and scale for instancing. unitConeVertex() and place()
 * carry the instanced form back to points that match cone().
 */
#include "GlobeBeaconLayout.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace GlobeBeaconLayout {

int band(qint64 channelCount)
{
    if (channelCount >= 150)
        return 1;
    if (channelCount >= 30)
        return 2;
    return 3;
}

QColor bandColor(int band)
{
    switch (band) {
    case 1:
        return QColor::fromRgbF(0.28f, 0.94f, 1.0f, 1.0f);
    case 2:
        return QColor::fromRgbF(0.42f, 0.82f, 1.0f, 0.95f);
    default:
        return QColor::fromRgbF(0.56f, 0.72f, 0.98f, 0.85f);
    }
}

double bandEmission(int band)
{
    return band == 1 ? 1.25 : 0.95;
}

double baseRadius(qint64 channelCount)
{
    // Counts below 1 are taken as 1, which gives about 0.00726. The growth stops at 0.012 from
    // 2511 channels on, where log10(c + 1) reaches 3.4.
    const double c = double(std::max<qint64>(channelCount, 1));
    return std::min(std::log10(c + 1) / 3.4, 1.0) * 0.0052 + 0.0068;
}

namespace {

struct Frame
{
    QVector3D n, t1, t2;
};

QVector3D normalizedFloored(const QVector3D &v)
{
    // The floor prevents a division by zero; a zero vector stays zero.
    const float length = std::max(v.length(), 0.000001f);
    return v / length;
}

Frame frame(const GlobeCoordinate &centroid)
{
    const GlobeVector u = WorldGlobeCoordinates::unitVector(centroid.latitude, centroid.longitude);
    const QVector3D n = normalizedFloored(QVector3D(float(u.x), float(u.y), float(u.z)));
    // Crossing n with a nearly parallel axis would give a vector too short for a stable direction,
    // so close to the y axis the x axis takes over.
    const QVector3D reference = std::abs(n.y()) < 0.9f ? QVector3D(0, 1, 0) : QVector3D(1, 0, 0);
    const QVector3D t1 = normalizedFloored(QVector3D::crossProduct(reference, n));
    // Already of unit length, since n and t1 are perpendicular unit vectors.
    const QVector3D t2 = QVector3D::crossProduct(n, t1);
    return { n, t1, t2 };
}

} // namespace

Cone cone(const GlobeCoordinate &centroid, qint64 channelCount)
{
    const Frame f = frame(centroid);
    const float r = float(baseRadius(channelCount));
    const QVector3D base = f.n * float(kBaseRadius);
    Cone c;
    c.apex = f.n * float(kApexRadius);
    for (int k = 0; k < 8; ++k) {
        const double a = k * std::numbers::pi / 4;
        c.ring[k] = base + r * (f.t1 * float(std::cos(a)) + f.t2 * float(std::sin(a)));
    }
    return c;
}

QVector3D unitConeVertex(int k)
{
    if (k == 0)
        return QVector3D(0, 1, 0);
    // Index 0 is the apex, so vertex k matches ring[k - 1] of cone(). For k = 3 the angle is 90
    // degrees and the vertex (0, 0, -1); layout() maps local z to -t2, so it lands on +t2, as
    // ring[2] does.
    const double a = (k - 1) * std::numbers::pi / 4;
    return QVector3D(float(std::cos(a)), 0, float(-std::sin(a)));
}

QVector3D place(const Beacon &beacon, const QVector3D &unitVertex)
{
    // Scaling must come before the turn, because radius and height are measured along the cone's
    // own axes.
    return beacon.position + beacon.rotation.rotatedVector(unitVertex * beacon.scale);
}

QList<Beacon> layout(const QList<WorldIPTVCountry> &countries)
{
    QList<Beacon> beacons;
    beacons.reserve(countries.size());
    for (const WorldIPTVCountry &country : countries) {
        const auto centroid = WorldGlobeCoordinates::coordinate(country.code);
        // Countries without a centroid are left out, so a beacon's index can differ from its
        // country's; the code identifies it.
        if (!centroid)
            continue;
        const Frame f = frame(*centroid);
        // Local x, y, z go to t1, n and -t2: a right-handed frame that puts the
        // unit cone's ring vertex k on t1 cos + t2 sin.
        const QQuaternion rotation = QQuaternion::fromAxes(f.t1, f.n, -f.t2);
        const float r = float(baseRadius(country.channelCount));
        // The unit height shrinks to 1.0058 - 1.0045 = 0.0013, while x and z carry the base
        // radius.
        beacons.append(Beacon { country.code, band(country.channelCount), f.n * float(kBaseRadius), rotation,
            QVector3D(r, float(kApexRadius - kBaseRadius), r) });
    }
    return beacons;
}

size_t signature(const QList<WorldIPTVCountry> &countries, NimbLanguage language)
{
    size_t seed = qHash(language.rawValue());
    seed = qHashMulti(seed, countries.size());
    // Each step hashes the previous seed in, so reordering the countries changes the input as
    // well.
    for (const WorldIPTVCountry &country : countries)
        seed = qHashMulti(seed, country.code, country.channelCount);
    return seed;
}

} // namespace GlobeBeaconLayout
