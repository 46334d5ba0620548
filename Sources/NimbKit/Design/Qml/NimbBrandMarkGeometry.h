#pragma once
// The suite's own vector mark: three eight-point facets in a 64 x 64 box
// (y down), each filled twice, first with a silver gradient from the top-left
// to the bottom-right corner, then with a diagonal band of light from the
// bottom-left to the top-right. Shown by NimbBrandMark when no suite
// application is running, through the "emblem" image provider.
//
// Threading: constants and a drawing function; any thread.

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointF>

#include <array>

namespace NimbBrandMarkGeometry {

inline constexpr qreal viewBoxSize = 64;

using Piece = std::array<QPointF, 8>;
const Piece &topRightPiece();
const Piece &leftPiece();
const Piece &bottomRightPiece();
// top right, left, bottom right: the drawing order.
const QList<Piece> &allPieces();

// The mark filling a width x height rectangle at the painter's origin.
void drawVectorMark(QPainter &painter, qreal width, qreal height);
// The mark on a transparent square image of n pixels.
QImage vectorMarkImage(int pixels);

} // namespace NimbBrandMarkGeometry
