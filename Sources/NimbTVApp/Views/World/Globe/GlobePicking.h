#pragma once
// Which country lies under a pointer, found without asking the renderer: the
// drawn labels first (selected, then hovered, then in published order), then
// the nearest projected centroid that faces the camera within 20 pixels (so
// small islands stay easy to hit), then the country whose shape holds the
// point of the earth under the pointer (so all of a large country picks it).
// Points are item pixels, origin top left. Pure functions; any thread.

#include "WorldGlobeGeometry.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace GlobePicking {

inline constexpr double kMinViewSide = 10;
inline constexpr double kCentroidRadius = 1.008;
inline constexpr double kMinFacing = 0.08;
inline constexpr double kPickRadius = 20;
inline constexpr double kClickTravel = 5; // a press shorter than this is a click
inline constexpr double kLabelLift = 12; // labels are drawn this far above their point
inline constexpr double kFieldOfView = 39;

struct CountryPoint
{
    QString code;
    GlobeCoordinate coordinate;
};

struct View
{
    double width = 0;
    double height = 0;
    double yaw = 0;
    double pitch = 0;
    double cameraDistance = 2.65;
};

// Half the width of a label's hit box: grows with the name's length, at most 90.
double labelHalfWidth(const QString &name);

// The label whose box holds the point; none when none does.
std::optional<QString> labelAt(QPointF point, const QList<GlobeProjectedCountryLabel> &labels);

// The nearest visible centroid within the pick radius; none when none is.
std::optional<QString> centroidAt(QPointF point, const View &view, const QList<CountryPoint> &countries);

// The first country whose shape holds the point of the earth under the pointer;
// none off the globe or over the sea.
std::optional<QString> shapeAt(QPointF point, const View &view, const QList<CountryPoint> &countries);

// Labels (pass none when labels are off) before centroids before shapes; none
// for a view of 10 pixels or less either way.
std::optional<QString> hitTest(QPointF point, const View &view, const QList<GlobeProjectedCountryLabel> &labels,
    const QList<CountryPoint> &countries);

} // namespace GlobePicking
