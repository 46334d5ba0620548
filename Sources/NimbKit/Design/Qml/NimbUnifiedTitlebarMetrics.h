#pragma once
// Where a window's own buttons sit over its content, so a header or a
// full-height sidebar can keep clear of them. Lengths in px; vertical ones
// from the window's top edge. On this desktop the window manager draws the
// titlebar and its buttons outside the content, so a normal window needs no
// clearance (`forDecoratedWindow`); `calculate` serves windows that draw
// buttons inside their content and is the arithmetic both share.
//
// Threading: value type, any thread.

#include <QMetaType>
#include <QtGlobal>

enum class NimbUnifiedTitlebarMode { unifiedHeader, fullHeightSidebar };

struct NimbUnifiedTitlebarMetrics
{
    static constexpr qreal standardHeight = 52;
    static constexpr qreal fallbackLeadingClearance = 93;
    static constexpr qreal fullscreenLeadingMargin = 16;
    static constexpr qreal trafficLightGap = 14;
    static constexpr qreal sidebarTrafficLightVerticalGap = 14;

    qreal leadingClearance = 93;
    qreal trafficLightCenterY = 26;
    qreal trafficLightBottomY = 33;
    qreal sidebarTopClearance = 37;
    bool isFullScreen = false;

    friend bool operator==(const NimbUnifiedTitlebarMetrics &, const NimbUnifiedTitlebarMetrics &) = default;

    // From measured buttons (a measurement of 0 means none): the clearance is
    // the buttons' right edge plus the gap, rounded up; missing values fall
    // back to 93, 26 and 23. Full screen has no buttons: the leading margin.
    static NimbUnifiedTitlebarMetrics calculate(qreal trafficLightMaxX, qreal trafficLightCenterY,
        qreal trafficLightBottomY, bool isFullScreen, qreal fullscreenLeading, qreal gap, qreal sidebarVerticalGap);
    // A window whose buttons the window manager draws: nothing to clear,
    // except the leading margin in full screen.
    static NimbUnifiedTitlebarMetrics forDecoratedWindow(bool isFullScreen, qreal fullscreenLeading);
};

Q_DECLARE_METATYPE(NimbUnifiedTitlebarMetrics)
