#pragma once
// Where the channel beacons stand and how they look: one flat eight-sided cone
// per country with a centroid, sized by its channel count and coloured by one
// of three bands, laid out as one instance table (one draw for all of them).
// The signature tells when the country set changed and the table must be rebuilt.
// Pure functions; any thread.

#include "NimbLanguage.h"
#include "WorldGlobeGeometry.h"
#include "WorldIPTVCountry.h"

#include <QColor>
#include <QList>
#include <QQuaternion>
#include <QVector3D>

#include <array>

namespace GlobeBeaconLayout {

inline constexpr double kApexRadius = 1.0058;
inline constexpr double kBaseRadius = 1.0045;

// 1 for 150 channels or more, 2 for 30 to 149, 3 below.
int band(qint64 channelCount);
QColor bandColor(int band);
double bandEmission(int band);
// Radius of the cone's base: 0.0068 ... 0.012 with the log of the channel count.
double baseRadius(qint64 channelCount);

struct Cone
{
    QVector3D apex;
    std::array<QVector3D, 8> ring; // base ring, 45 degrees apart
};

// The cone over a centroid, in the coordinates of the turning earth.
Cone cone(const GlobeCoordinate &centroid, qint64 channelCount);

// One entry of the instance table: the unit cone (apex (0, 1, 0), base ring of
// radius 1 at y = 0, vertex k at (cos 45k, 0, -sin 45k)) placed by these.
struct Beacon
{
    QString code;
    int band = 3;
    QVector3D position;
    QQuaternion rotation;
    QVector3D scale;
};

// Vertex k (0 apex, 1...8 ring) of the unit cone.
QVector3D unitConeVertex(int k);
// A unit-cone vertex carried to its place by the beacon's transform.
QVector3D place(const Beacon &beacon, const QVector3D &unitVertex);

// Beacons of the countries with a centroid, in list order.
QList<Beacon> layout(const QList<WorldIPTVCountry> &countries);

// Hash of the language and of each country's code and channel count, in order.
size_t signature(const QList<WorldIPTVCountry> &countries, NimbLanguage language);

} // namespace GlobeBeaconLayout
