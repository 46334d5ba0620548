/*
 * Wraps the visible children of a Qt Quick item into rows. Setters, child changes and width
 * changes only ask for a polish; updatePolish() then measures the children, publishes the implicit
 * size and places them. As Qt gathers polish requests until the next frame, several changes cost
 * one pass.
 */
#include "NimbFlowLayout.h"

#include "NimbFlowLayoutRules.h"

NimbFlowLayout::NimbFlowLayout(QQuickItem *parent)
    : QQuickItem(parent)
{ }

void NimbFlowLayout::setSpacing(qreal value)
{
    if (qFuzzyCompare(m_spacing, value))
        return;
    m_spacing = value;
    emit spacingChanged();
    polish();
}

void NimbFlowLayout::setLineSpacing(qreal value)
{
    if (qFuzzyCompare(m_lineSpacing, value))
        return;
    m_lineSpacing = value;
    emit lineSpacingChanged();
    polish();
}

QList<QQuickItem *> NimbFlowLayout::laidOutChildren() const
{
    QList<QQuickItem *> result;
    for (QQuickItem *child : childItems())
        if (child->isVisible())
            result << child;
    return result;
}

void NimbFlowLayout::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemChildAddedChange && data.item) {
        // A child's size or visibility change re-flows the rows.
        connect(data.item, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
        connect(data.item, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        connect(data.item, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
    }
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange) {
        // Drops the connections made on adding, so a child that moves to another parent no longer
        // re-flows this item and one that comes back is not connected twice.
        if (change == ItemChildRemovedChange && data.item)
            disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void NimbFlowLayout::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Rows depend on the width alone. Height is left out because the pass itself changes the
    // implicit height, which would otherwise ask for another pass.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void NimbFlowLayout::updatePolish()
{
    const QList<QQuickItem *> children = laidOutChildren();
    QList<QSizeF> sizes;
    sizes.reserve(children.size());
    for (QQuickItem *child : children)
        sizes << QSizeF(child->implicitWidth(), child->implicitHeight());

    const std::optional<qreal> proposed = width() > 0 ? std::optional<qreal>(width()) : std::nullopt;
    const QSizeF fitted = NimbFlowLayoutRules::sizeThatFits(proposed, sizes, m_spacing, m_lineSpacing);
    // The implicit width is that of a single unwrapped row, even when the item has a width; only
    // the height follows the wrapping. Three children 50 wide with spacing 8 in an item 120 wide
    // ask for width 166 and the height of two rows.
    setImplicitSize(proposed ? NimbFlowLayoutRules::sizeThatFits(std::nullopt, sizes, m_spacing, m_lineSpacing).width()
                             : fitted.width(),
        fitted.height());

    const QRectF bounds(0, 0, proposed ? *proposed : fitted.width(), fitted.height());
    const QList<QPointF> at = NimbFlowLayoutRules::placements(bounds, sizes, m_spacing, m_lineSpacing);
    // There is one position per size in the same order, so the index i fits all three lists.
    for (qsizetype i = 0; i < children.size(); ++i) {
        children[i]->setPosition(at[i]);
        children[i]->setSize(sizes[i]);
    }
}
