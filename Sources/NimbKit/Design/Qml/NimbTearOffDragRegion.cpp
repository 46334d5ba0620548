/*
 * Turns a left-button drag on the item into tear-off signals. Press, move, release and lost grab
 * feed global pointer positions to m_tracker, which decides whether the pointer is outside the
 * window; this code only emits the result and switches the closed hand. A drag ends by release,
 * which may report a drop, or by a lost grab, which never does.
 */
#include "NimbTearOffDragRegion.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>

NimbTearOffDragRegion::NimbTearOffDragRegion(QQuickItem *parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(Qt::OpenHandCursor);
}

NimbTearOffDragRegion::~NimbTearOffDragRegion()
{
    // An item destroyed in mid-drag must still give up the closed hand.
    m_closedHand.set(false);
}

void NimbTearOffDragRegion::mousePressEvent(QMouseEvent *event)
{
    m_tracker.press(event->globalPosition());
    event->accept();
}

void NimbTearOffDragRegion::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_tracker.isTracking() || !window())
        return;
    // The frame geometry is in the same screen coordinates as the pointer and includes the window
    // manager's titlebar, so that counts as part of the window.
    const std::optional<bool> changed = m_tracker.move(event->globalPosition(), QRectF(window()->frameGeometry()));
    if (m_tracker.hasLeftStart())
        m_closedHand.set(true);
    if (changed)
        emit tearOffStateChanged(*changed);
}

void NimbTearOffDragRegion::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tracker.isTracking())
        return;
    // The tracker and the cursor are done with the drag before either signal goes out, so handlers
    // see the finished state.
    const NimbTearOffTracker::Release release = m_tracker.release(event->globalPosition());
    m_closedHand.set(false);
    if (release.reportInside)
        emit tearOffStateChanged(false);
    if (release.dropPoint)
        emit tearOffDropped(*release.dropPoint);
}

void NimbTearOffDragRegion::mouseUngrabEvent()
{
    const bool reportInside = m_tracker.cancel();
    m_closedHand.set(false);
    if (reportInside)
        emit tearOffStateChanged(false);
}
