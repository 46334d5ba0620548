#pragma once
// Geometry of the 3-D globe, free of scene code: country centroids, unit
// vectors and the rotation that centres a country, the camera projection of a
// globe point into the viewport, and the layout of country labels (which to
// show, where, how opaque) without overlaps.
//
// Conventions: the globe is centred at the origin with radius 1, y points to
// the north pole, longitude 0 on the equator lies on +z; the camera sits on +z
// looking at the centre. Viewport points have their origin top left, y down.
//
// Pure functions; the centroid table and the per-country outline rings are
// built once on first use (thread-safe statics), so everything may run on any
// thread.

#include "WorldGlobeOutlines.h"
#include "WorldIPTVCountry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

struct GlobeCoordinate
{
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive

    friend bool operator==(const GlobeCoordinate &, const GlobeCoordinate &) = default;
};

inline size_t qHash(const GlobeCoordinate &c, size_t seed = 0) noexcept
{
    return qHashMulti(seed, c.latitude, c.longitude);
}

struct GlobeVector
{
    double x = 0;
    double y = 0;
    double z = 0;
    friend bool operator==(const GlobeVector &, const GlobeVector &) = default;
};

struct GlobeRotation
{
    double yaw = 0;   // radians
    double pitch = 0; // radians
    friend bool operator==(const GlobeRotation &, const GlobeRotation &) = default;
};

struct GlobeProjectedPoint
{
    double x = 0;
    double y = 0;
    double facingZ = 0; // 1 nearest the camera, 0 on the rim, negative behind
    friend bool operator==(const GlobeProjectedPoint &, const GlobeProjectedPoint &) = default;
};

struct GlobeProjectedCountryLabel
{
    QString code; // the catalog's code, unchanged
    QString name;
    QString flag;
    qint64 channelCount = 0;
    double x = 0;
    double y = 0;
    double opacity = 1; // 0.42...1
    bool isSelected = false;
    bool isHovered = false;
    bool isMajor = false; // 60 channels or more

    friend bool operator==(const GlobeProjectedCountryLabel &, const GlobeProjectedCountryLabel &) = default;
};

namespace WorldGlobeCoordinates {

// Upper-case two-letter codes (plus EN, UK = GB, XK); no entry for INT.
const QHash<QString, GlobeCoordinate> &centroids();
// Trimmed, upper-cased, "UK" read as "GB".
std::optional<GlobeCoordinate> coordinate(const QString &code);
GlobeVector unitVector(double latitude, double longitude, double radius = 1.0);
// yaw = -longitude, pitch = latitude clamped to -72...72 degrees (radians).
GlobeRotation rotationAngles(const GlobeCoordinate &center);

QList<WorldGlobeVectorData::Polyline> decodedLandmassRings();
QList<WorldGlobeVectorData::Polyline> decodedBorderLines();
// Decoded once and kept; empty for a code without outlines.
QList<WorldGlobeVectorData::Polyline> countryBorderRings(const QString &code);
// Whether the point lies inside the country's shape (even-odd over its rings,
// so lakes are holes; rings that cross the date line count as one piece).
// False for a code without outlines.
bool countryContains(const QString &code, const GlobeCoordinate &point);

} // namespace WorldGlobeCoordinates

namespace WorldGlobeProjection {

std::optional<GlobeProjectedPoint> projectPoint(const GlobeCoordinate &coordinate, double radius, double yaw,
                                                double pitch, double cameraDistance, double viewportWidth,
                                                double viewportHeight, double fieldOfViewDegrees);

QList<GlobeProjectedCountryLabel> visibleLabels(const QList<WorldIPTVCountry> &countries,
                                                const QHash<QString, QString> &localizedNames, double yaw,
                                                double pitch, double cameraDistance, double viewportWidth,
                                                double viewportHeight, const std::optional<QString> &selectedCode,
                                                const std::optional<QString> &hoveredCode,
                                                double fieldOfViewDegrees = 39.0);

// The point of the sphere of `radius` seen at a viewport point: the inverse of
// projectPoint on the side facing the camera; none off the sphere.
std::optional<GlobeCoordinate> unprojectPoint(double x, double y, double radius, double yaw, double pitch,
                                              double cameraDistance, double viewportWidth, double viewportHeight,
                                              double fieldOfViewDegrees);

// Labels drawn at most, for a camera distance: floor(22 + 48 t),
// t = clamp((4.3 - distance) / 2.65, 0, 1).
int labelBudget(double cameraDistance);

} // namespace WorldGlobeProjection
