#include "RemoteDragUIState.h"

#include <algorithm>

namespace {

// v between lo and hi; lo wins when the range is empty (a stage too small for the rule).
qreal between(qreal v, qreal lo, qreal hi)
{
    return std::max(lo, std::min(v, hi));
}

} // namespace

void RemoteDragUIState::setHomeRect(const QRectF &rect)
{
    if (rect == m_homeRect)
        return;
    m_homeRect = rect;
    emit offsetChanged();
}

void RemoteDragUIState::setStageSize(const QSizeF &size)
{
    if (size == m_stageSize)
        return;
    m_stageSize = size;
    emit offsetChanged();
}

void RemoteDragUIState::setHeaderHeight(qreal height)
{
    if (height == m_headerHeight)
        return;
    m_headerHeight = height;
    emit offsetChanged();
}

void RemoteDragUIState::dragChanged(QPointF translation)
{
    m_activeTranslation = translation;
    m_isDragging = true;
    emit offsetChanged();
}

void RemoteDragUIState::dragEnded(QPointF translation)
{
    // What was held back at an edge is not kept: the next drag starts from
    // where the remote is seen.
    m_savedOffset = held(m_savedOffset + translation);
    m_activeTranslation = {};
    m_isDragging = false;
    emit offsetChanged();
}

QPointF RemoteDragUIState::heldOffset(QPointF offset, const QRectF &home, const QSizeF &stage, qreal headerHeight)
{
    if (stage.isEmpty() || home.isEmpty())
        return offset;
    const qreal x = between(home.x() + offset.x(), std::min(keptWidth, home.width()) - home.width(),
                            stage.width() - std::min(keptWidth, home.width()));
    const qreal y = between(home.y() + offset.y(), 0, stage.height() - headerHeight);
    return {x - home.x(), y - home.y()};
}
