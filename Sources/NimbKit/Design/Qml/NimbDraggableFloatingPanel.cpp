/*
 * Lets a frameless tool window be moved by dragging its content, except where a control follows
 * the pointer itself. A press starts the tracker m_drag, each move asks it whether the event
 * belongs to the content or moves the window, and the release ends a drag or completes a click.
 * Escape, loss of focus and hiding cancel through resetDrag().
 */
#include "NimbDraggableFloatingPanel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>

NimbDraggableFloatingPanel::NimbDraggableFloatingPanel(QWindow *parent)
    : QQuickWindow()
{
    // A transient parent ties the panel to its window while keeping it top-level; as a QWindow
    // parent it would embed the panel inside that window.
    if (parent)
        setTransientParent(parent);
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setColor(Qt::transparent);
}

bool NimbDraggableFloatingPanel::isSelfTrackingControl(const QQuickItem *item)
{
    static const char *const classes[]
        = { "QQuickTextInput", "QQuickTextEdit", "QQuickSlider", "QQuickRangeSlider", "QQuickScrollBar" };
    // The press usually lands on an inner part, such as a slider's handle, so the ancestors are
    // checked as well.
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        for (const char *name : classes) {
            if (at->inherits(name))
                return true;
        }
        // Lets an item opt out of window dragging by declaring this property; where it is missing,
        // the invalid variant reads as false.
        if (at->property("nimbTracksOwnDrag").toBool())
            return true;
    }
    return false;
}

QQuickItem *NimbDraggableFloatingPanel::itemAt(const QPointF &windowPoint) const
{
    QQuickItem *found = nullptr;
    QQuickItem *at = contentItem();
    while (at) {
        const QPointF local = at->mapFromScene(windowPoint);
        QQuickItem *child = nullptr;
        const QList<QQuickItem *> children = at->childItems();
        // Goes backwards because, at equal z, later siblings are painted over earlier ones.
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            QQuickItem *candidate = *it;
            if (!candidate->isVisible() || !candidate->isEnabled())
                continue;
            if (candidate->contains(candidate->mapFromItem(at, local))) {
                child = candidate;
                break;
            }
        }
        // No child lies under the point, so the last item found is the deepest. It is null when
        // the point hits nothing but the content item.
        if (!child)
            break;
        found = child;
        at = child;
    }
    return found;
}

void NimbDraggableFloatingPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QQuickWindow::mousePressEvent(event);
        return;
    }
    // A new press forgets an unfinished drag without reporting it.
    m_drag.reset();
    m_closedHand.set(false);
    // Uses global coordinates because window coordinates shift as the panel itself moves. The
    // press still goes on to the content below, since it may turn out to be a click.
    m_drag.press(event->globalPosition(), QPointF(position()), isSelfTrackingControl(itemAt(event->position())));
    QQuickWindow::mousePressEvent(event);
}

void NimbDraggableFloatingPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QQuickWindow::mouseMoveEvent(event);
        return;
    }
    const NimbPanelDragTracker::Step step = m_drag.move(event->globalPosition());
    if (step.passOn) {
        QQuickWindow::mouseMoveEvent(event);
        return;
    }
    m_closedHand.set(true);
    // The control under the press loses the pointer: it lets go of its
    // pressed state and takes no click from the release.
    if (step.began) {
        for (const QEventPoint &point : event->points()) {
            event->setExclusiveGrabber(point, nullptr);
            event->clearPassiveGrabbers(point);
        }
    }
    // Kept for dragEnded, which reports the last position asked for, rounded to whole pixels.
    m_dragOrigin = step.origin.toPoint();
    setPosition(m_dragOrigin);
    if (step.began)
        emit dragBegan(frameGeometry());
    emit dragMoved(frameGeometry());
}

void NimbDraggableFloatingPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QQuickWindow::mouseReleaseEvent(event);
        return;
    }
    // False means that no drag was under way, so the content gets its release and can complete a
    // click.
    if (!m_drag.release()) {
        QQuickWindow::mouseReleaseEvent(event);
        return;
    }
    m_closedHand.set(false);
    // The release lands far outside every item.
    releaseAway(event);
    emit dragEnded(m_dragOrigin);
}

void NimbDraggableFloatingPanel::releaseAway(QMouseEvent *event)
{
    const QPointF away(-10000, -10000);
    // Only the position differs from the real release. Button, modifiers, device and timestamp are
    // carried over so that Qt Quick sees the end of the same press.
    QMouseEvent released(QEvent::MouseButtonRelease, away, mapToGlobal(away), event->button(), event->buttons(),
        event->modifiers(), event->pointingDevice());
    released.setTimestamp(event->timestamp());
    QQuickWindow::mouseReleaseEvent(&released);
}

void NimbDraggableFloatingPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Resets before emitting: if a handler hides the panel, hideEvent() finds no drag left and
        // dragCancelled is not sent twice.
        resetDrag(true);
        emit escapePressed();
        event->accept();
        return;
    }
    QQuickWindow::keyPressEvent(event);
}

void NimbDraggableFloatingPanel::focusOutEvent(QFocusEvent *event)
{
    resetDrag(true);
    QQuickWindow::focusOutEvent(event);
}

void NimbDraggableFloatingPanel::hideEvent(QHideEvent *event)
{
    resetDrag(true);
    QQuickWindow::hideEvent(event);
}

void NimbDraggableFloatingPanel::resetDrag(bool notifyCancelled)
{
    // reset() tells whether a drag was running. Tracker and cursor are both back to rest before
    // listeners hear of the cancellation.
    const bool wasDragging = m_drag.reset();
    m_closedHand.set(false);
    if (notifyCancelled && wasDragging)
        emit dragCancelled();
}
