#pragma once
// The arithmetic of the kit's floating tool windows, apart from any window:
// where a centred panel goes, which screen it goes on, when a press on a
// panel's content becomes a drag of the panel, and when a tear-off drag has
// left its host window. Screen coordinates grow downwards (Qt's).
//
// Threading: pure values and functions, any thread.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace NimbFloatingPanelRules {

// Top-left corner of a panel of `size` centred on a screen's available area:
// 40 px above the centre, its bottom edge never closer than 24 px to the
// area's bottom (a panel taller than the area runs off its top instead).
QPointF centredOrigin(const QRectF &available, const QSizeF &size);

// The screen a centred panel goes on: the first whose geometry holds the
// pointer, else the primary one, else the first; nothing without screens.
std::optional<qsizetype> screenIndexFor(
    const QList<QRectF> &screens, const QPointF &pointer, std::optional<qsizetype> primary);

} // namespace NimbFloatingPanelRules

// Click or drag on a draggable panel. A press on plain content may become a
// drag once the pointer has moved 4 px from it; a press on a control that
// tracks the mouse itself (text, slider, scroll bar) never does. While
// dragging, the panel's origin follows the pointer and the content sees no
// moves and no release at the pointer.
class NimbPanelDragTracker
{
public:
    static constexpr qreal dragThreshold = 4;

    struct Step
    {
        bool passOn = true; // the event goes on to the content
        bool began = false; // this step started the drag
        QPointF origin; // where the panel goes (when not passed on)
    };

    // Any earlier drag is forgotten without a report.
    void press(const QPointF &screenPoint, const QPointF &panelOrigin, bool onSelfTrackingControl);
    Step move(const QPointF &screenPoint);
    // True when a drag ended here: the release must not reach the content.
    bool release();
    // Back to idle; true when a drag was under way (a cancellation to report).
    bool reset();

    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }

private:
    bool m_tracking = false;
    bool m_dragging = false;
    QPointF m_startPoint;
    QPointF m_startOrigin;
};

// A tear-off drag: once the pointer has moved 8 px from the press, it is
// outside when it leaves the host window's frame grown by 4 px on each side.
class NimbTearOffTracker
{
public:
    static constexpr qreal startThreshold = 8;
    static constexpr qreal hostMargin = 4;

    struct Release
    {
        bool reportInside = false; // the state goes back to inside (false) first
        std::optional<QPointF> dropPoint;
    };

    void press(const QPointF &screenPoint);
    // The new outside state when it changed.
    std::optional<bool> move(const QPointF &screenPoint, const QRectF &hostFrame);
    Release release(const QPointF &screenPoint);
    // Ends tracking without a drop; true when "inside" must be reported.
    bool cancel();

    bool isTracking() const { return m_tracking; }
    bool hasLeftStart() const { return m_leftStart; }
    bool isOutside() const { return m_outside; }

private:
    bool m_tracking = false;
    bool m_outside = false;
    bool m_leftStart = false;
    QPointF m_start;
};
