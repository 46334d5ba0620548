/*
 * Finds the country under a pointer by trying three tests from the most specific to the broadest
 * and stopping at the first hit. The label test works on boxes already projected to the screen,
 * the centroid test projects each country forward, and the shape test goes the other way, from the
 * pointer back to the ground. The last two need the same view angles and camera distance to agree.
 */
#include "GlobePicking.h"

#include "TVGraphemes.h"

#include <algorithm>
#include <cmath>

namespace GlobePicking {

double labelHalfWidth(const QString &name)
{
    // A name of 10 graphemes gives 58 pixels; the cap of 90 takes effect from 20 graphemes on.
    return std::min(3.4 * double(TVGraphemes::count(name)) + 24, 90.0);
}

std::optional<QString> labelAt(QPointF point, const QList<GlobeProjectedCountryLabel> &labels)
{
    auto rank = [](const GlobeProjectedCountryLabel &l) { return l.isSelected ? 0 : l.isHovered ? 1 : 2; };
    for (int wanted = 0; wanted < 3; ++wanted) {
        for (const GlobeProjectedCountryLabel &label : labels) {
            if (rank(label) != wanted)
                continue;
            // The box is centred 12 pixels above the label's point and reaches 12 either way, so
            // it runs from the point to 24 pixels above it.
            if (std::abs(point.x() - label.x) <= labelHalfWidth(label.name)
                && std::abs(point.y() - (label.y - kLabelLift)) <= kLabelLift)
                return label.code;
        }
    }
    return std::nullopt;
}

std::optional<QString> centroidAt(QPointF point, const View &view, const QList<CountryPoint> &countries)
{
    double best = kPickRadius * kPickRadius;
    const CountryPoint *found = nullptr;
    for (const CountryPoint &country : countries) {
        const auto p = WorldGlobeProjection::projectPoint(country.coordinate, kCentroidRadius, view.yaw, view.pitch,
            view.cameraDistance, view.width, view.height, kFieldOfView);
        if (!p || !(p->facingZ > kMinFacing))
            continue;
        const double dx = p->x - point.x();
        const double dy = p->y - point.y();
        const double d2 = dx * dx + dy * dy;
        // Squared distances avoid a root. The strict comparison leaves out a centroid exactly 20
        // pixels away and gives a tie to the earlier country.
        if (d2 < best) {
            best = d2;
            found = &country;
        }
    }
    if (!found)
        return std::nullopt;
    return found->code;
}

std::optional<QString> shapeAt(QPointF point, const View &view, const QList<CountryPoint> &countries)
{
    const auto ground = WorldGlobeProjection::unprojectPoint(
        point.x(), point.y(), 1.0, view.yaw, view.pitch, view.cameraDistance, view.width, view.height, kFieldOfView);
    if (!ground)
        return std::nullopt;
    for (const CountryPoint &country : countries)
        if (WorldGlobeCoordinates::countryContains(country.code, *ground))
            return country.code;
    return std::nullopt;
}

std::optional<QString> hitTest(QPointF point, const View &view, const QList<GlobeProjectedCountryLabel> &labels,
    const QList<CountryPoint> &countries)
{
    // Written as negated comparisons so that a NaN size is turned away too.
    if (!(view.width > kMinViewSide) || !(view.height > kMinViewSide))
        return std::nullopt;
    if (auto code = labelAt(point, labels))
        return code;
    if (auto code = centroidAt(point, view, countries))
        return code;
    return shapeAt(point, view, countries);
}

} // namespace GlobePicking
