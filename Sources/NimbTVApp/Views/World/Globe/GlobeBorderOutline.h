#pragma once
// A country's outline as line segments on a sphere just above the earth: each
// ring closed, each edge cut into steps of at most 2.2 degrees so the line
// follows the curve. Pure functions; any thread.

#include <QList>
#include <QPointF>
#include <QString>
#include <QVector3D>

#include <cstdint>

namespace GlobeBorderOutline {

struct Lines
{
    QList<QVector3D> vertices;
    QList<std::uint32_t> indices; // pairs: one segment each

    bool isEmpty() const { return indices.isEmpty(); }
};

// Rings are (longitude, latitude) degree pairs; rings of two points or fewer are skipped.
Lines fromRings(const QList<QList<QPointF>> &rings, double radius);

// The outline of a country's border rings; empty for a country without rings.
Lines forCountry(const QString &code, double radius);

} // namespace GlobeBorderOutline
