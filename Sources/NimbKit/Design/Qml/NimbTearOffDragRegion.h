#pragma once
// NimbTearOffDragRegion: an area (a grip) that tells its owner when the user
// drags it out of its window and drops it there, so the owner can tear the
// content off into a window of its own. Open hand over the area, closed hand
// once the pointer has moved 8 px from the press (NimbTearOffTracker).
// `tearOffStateChanged(outside)` follows every change while dragging; a drop
// outside reports `tearOffStateChanged(false)` and then `tearOffDropped` with
// the pointer's screen position. A draggable panel leaves drags on this area
// to it (`nimbTracksOwnDrag`).
//
// Threading: GUI thread.

#include "NimbCursorOverride.h"
#include "NimbFloatingPanelRules.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class NimbTearOffDragRegion : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool nimbTracksOwnDrag READ tracksOwnDrag CONSTANT)
    Q_PROPERTY(bool isOutsideHost READ isOutsideHost NOTIFY tearOffStateChanged)

public:
    explicit NimbTearOffDragRegion(QQuickItem *parent = nullptr);
    ~NimbTearOffDragRegion() override;

    bool tracksOwnDrag() const { return true; }
    bool isOutsideHost() const { return m_tracker.isOutside(); }

signals:
    void tearOffStateChanged(bool outside);
    void tearOffDropped(const QPointF &screenPoint);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:

    NimbTearOffTracker m_tracker;
    NimbCursorOverride m_closedHand{Qt::ClosedHandCursor};
};
