/*
 * Packs sizes into rows greedily in list order, one function giving the total size and the other
 * the positions. Both step x, y and the row height in the same way, so a change to the stepping in
 * one belongs in the other too.
 */
#include "NimbFlowLayoutRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace NimbFlowLayoutRules {

QSizeF sizeThatFits(
    std::optional<qreal> proposedWidth, const QList<QSizeF> &idealSizes, qreal spacing, qreal lineSpacing)
{
    const bool open = !proposedWidth || std::isinf(*proposedWidth);
    const qreal available = open ? std::numeric_limits<qreal>::infinity() : *proposedWidth;
    qreal x = 0, y = 0, rowHeight = 0, widest = 0;
    for (const QSizeF &size : idealSizes) {
        // x is still 0 for the first subview of a row, so one wider than the line stays there
        // instead of leaving an empty row above it.
        if (x > 0 && x + size.width() > available) {
            y += rowHeight + lineSpacing;
            rowHeight = 0;
            x = 0;
        }
        widest = std::max(widest, x + size.width());
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
    }
    return QSizeF(open ? widest : available, y + rowHeight);
}

QList<QPointF> placements(const QRectF &bounds, const QList<QSizeF> &idealSizes, qreal spacing, qreal lineSpacing)
{
    QList<QPointF> result;
    result.reserve(idealSizes.size());
    qreal x = bounds.left(), y = bounds.top(), rowHeight = 0;
    for (const QSizeF &size : idealSizes) {
        // With bounds 100 wide from 0, a subview ending at 100.4 stays in its row and one ending
        // at 100.6 wraps.
        if (x > bounds.left() && x + size.width() > bounds.right() + 0.5) {
            y += rowHeight + lineSpacing;
            x = bounds.left();
            rowHeight = 0;
        }
        result << QPointF(x, y);
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
    }
    return result;
}

} // namespace NimbFlowLayoutRules
