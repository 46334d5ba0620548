#pragma once
// The wrapping row layout's arithmetic: subviews go left to right and a new row
// starts when the next one would cross the available width. Sizing and
// placement differ on purpose: sizing wraps at any overshoot, placement lets a
// subview pass the right edge by up to half a point before wrapping.
//
// Threading: pure functions, any thread.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace NimbFlowLayoutRules {

// The size the layout asks for. Without a width (or an infinite one) the
// answer's width is the right edge of the widest row, never counting a trailing
// spacing; with a finite width the answer's width is that width.
QSizeF sizeThatFits(
    std::optional<qreal> proposedWidth, const QList<QSizeF> &idealSizes, qreal spacing, qreal lineSpacing);

// The top-left corner of each subview, in order, within `bounds`.
QList<QPointF> placements(const QRectF &bounds, const QList<QSizeF> &idealSizes, qreal spacing, qreal lineSpacing);

} // namespace NimbFlowLayoutRules
