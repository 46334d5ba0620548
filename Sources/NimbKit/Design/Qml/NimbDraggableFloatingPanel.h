#pragma once
// NimbDraggableFloatingPanel: a frameless tool window that stays above the
// others and can be dragged by any part of its content, while its buttons keep
// their clicks and its text fields, sliders and scroll bars their own drags.
//
// A press on plain content becomes a drag after 4 px (NimbPanelDragTracker);
// the panel then follows the pointer with a closed-hand cursor, the control
// under the press loses its grab of the pointer and the release lands far
// outside every item, so that control takes no click. An item that handles drags itself says so
// with a true `nimbTracksOwnDrag` property (NimbTearOffDragRegion does).
// Escape, losing the focus and hiding end a drag with `dragCancelled`.
//
// Used from QML as a window type (children go into its content item) and by
// NimbFloatingPanelController.
//
// Threading: GUI thread.

#include "NimbCursorOverride.h"
#include "NimbFloatingPanelRules.h"

#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

class NimbDraggableFloatingPanel : public QQuickWindow
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit NimbDraggableFloatingPanel(QWindow *parent = nullptr);

    // Whether a press on `item` (or on anything inside it) stays with the item.
    static bool isSelfTrackingControl(const QQuickItem *item);
    // The topmost visible, enabled item at a point of the window, deepest first.
    QQuickItem *itemAt(const QPointF &windowPoint) const;

signals:
    void escapePressed();
    void dragBegan(const QRect &frame);
    void dragMoved(const QRect &frame);
    void dragEnded(const QPoint &origin);
    void dragCancelled();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void resetDrag(bool notifyCancelled);
    // The release again, far outside every item.
    void releaseAway(QMouseEvent *event);

    NimbPanelDragTracker m_drag;
    QPoint m_dragOrigin; // where the panel was last moved (the window system may lag)
    NimbCursorOverride m_closedHand { Qt::ClosedHandCursor };
};
