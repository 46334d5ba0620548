/*
 * Works out where a floating panel goes and turns raw pointer events into drag decisions. Each
 * tracker is a small state machine fed by a press, then moves, then a release. Moves are measured
 * from the press point and not from the previous move, so errors do not add up. A move or release
 * while no press is being tracked gives an answer with nothing to act on.
 */
#include "NimbFloatingPanelRules.h"

#include <cmath>

namespace NimbFloatingPanelRules {

QPointF centredOrigin(const QRectF &available, const QSizeF &size)
{
    const qreal x = available.center().x() - size.width() / 2;
    qreal y = available.center().y() - size.height() / 2 - 40;
    // This limit takes effect once the panel is more than 32 px taller than the area. For an area
    // from 0 to 1000 and a height of 1100, y starts at -90 and is pulled up to -124.
    const qreal lowestTop = available.bottom() - 24 - size.height();
    if (y > lowestTop)
        y = lowestTop;
    return { x, y };
}

std::optional<qsizetype> screenIndexFor(
    const QList<QRectF> &screens, const QPointF &pointer, std::optional<qsizetype> primary)
{
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (screens.at(i).contains(pointer))
            return i;
    }
    // An index outside the list, negative or too large, falls through to the first screen, so a
    // result can be used with at() on the same list.
    if (primary && *primary >= 0 && *primary < screens.size())
        return primary;
    if (!screens.isEmpty())
        return 0;
    return std::nullopt;
}

} // namespace NimbFloatingPanelRules

void NimbPanelDragTracker::press(const QPointF &screenPoint, const QPointF &panelOrigin, bool onSelfTrackingControl)
{
    m_dragging = false;
    // With tracking off, move() returns a default Step, so the control gets its events untouched
    // until the next press.
    m_tracking = !onSelfTrackingControl;
    m_startPoint = screenPoint;
    m_startOrigin = panelOrigin;
}

NimbPanelDragTracker::Step NimbPanelDragTracker::move(const QPointF &screenPoint)
{
    Step step;
    if (!m_tracking)
        return step;
    const QPointF delta = screenPoint - m_startPoint;
    if (!m_dragging) {
        // Moving 3 right and 2 down is about 3.6 px and still a click; exactly 4 px starts the
        // drag.
        if (std::hypot(delta.x(), delta.y()) < dragThreshold)
            return step;
        m_dragging = true;
        step.began = true;
    }
    step.passOn = false;
    // The first dragged step carries the whole offset since the press, so the grabbed spot stays
    // under the pointer. Once dragging, coming back near the press does not end it.
    step.origin = m_startOrigin + delta;
    return step;
}

bool NimbPanelDragTracker::release()
{
    const bool ended = m_dragging;
    m_tracking = false;
    m_dragging = false;
    return ended;
}

bool NimbPanelDragTracker::reset()
{
    return release();
}

void NimbTearOffTracker::press(const QPointF &screenPoint)
{
    m_tracking = true;
    m_outside = false;
    m_leftStart = false;
    m_start = screenPoint;
}

std::optional<bool> NimbTearOffTracker::move(const QPointF &screenPoint, const QRectF &hostFrame)
{
    if (!m_tracking)
        return std::nullopt;
    const QPointF delta = screenPoint - m_start;
    if (std::hypot(delta.x(), delta.y()) < startThreshold)
        return std::nullopt;
    m_leftStart = true;
    const QRectF grown = hostFrame.adjusted(-hostMargin, -hostMargin, hostMargin, hostMargin);
    const bool outside = !grown.contains(screenPoint);
    if (outside == m_outside)
        return std::nullopt;
    m_outside = outside;
    return outside;
}

NimbTearOffTracker::Release NimbTearOffTracker::release(const QPointF &screenPoint)
{
    Release result;
    if (!m_tracking)
        return result;
    // cancel() clears m_outside, so it has to be read first to decide whether there is a drop
    // point.
    const bool wasOutside = m_outside;
    result.reportInside = cancel();
    if (wasOutside)
        result.dropPoint = screenPoint;
    return result;
}

bool NimbTearOffTracker::cancel()
{
    const bool report = m_tracking && m_outside;
    m_tracking = false;
    m_outside = false;
    m_leftStart = false;
    return report;
}
