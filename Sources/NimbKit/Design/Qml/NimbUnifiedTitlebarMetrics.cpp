/*
 * Computes the clearances either from measured buttons or for a window whose frame lies outside
 * its content. Both paths share the full screen branch of calculate(), which ignores the
 * measurements.
 */
#include "NimbUnifiedTitlebarMetrics.h"

#include <cmath>

NimbUnifiedTitlebarMetrics NimbUnifiedTitlebarMetrics::calculate(qreal trafficLightMaxX, qreal trafficLightCenterY,
    qreal trafficLightBottomY, bool isFullScreen, qreal fullscreenLeading, qreal gap, qreal sidebarVerticalGap)
{
    NimbUnifiedTitlebarMetrics metrics;
    metrics.isFullScreen = isFullScreen;
    if (isFullScreen) {
        metrics.leadingClearance = fullscreenLeading;
        metrics.trafficLightCenterY = 26;
        metrics.trafficLightBottomY = 0;
        metrics.sidebarTopClearance = fullscreenLeading;
        return metrics;
    }
    // Rounding up keeps content off a fractional edge: a right edge of 79.2 with a gap of 14 gives
    // 94.
    metrics.leadingClearance = trafficLightMaxX > 0 ? std::ceil(trafficLightMaxX + gap) : fallbackLeadingClearance;
    metrics.trafficLightCenterY = trafficLightCenterY > 0 ? trafficLightCenterY : 26;
    metrics.trafficLightBottomY = trafficLightBottomY > 0 ? trafficLightBottomY : 23;
    // Uses the bottom edge after its fallback: with no measurement, 23 + 14 gives 37.
    metrics.sidebarTopClearance = std::ceil(metrics.trafficLightBottomY + sidebarVerticalGap);
    return metrics;
}

NimbUnifiedTitlebarMetrics NimbUnifiedTitlebarMetrics::forDecoratedWindow(bool isFullScreen, qreal fullscreenLeading)
{
    if (isFullScreen)
        return calculate(0, 0, 0, true, fullscreenLeading, trafficLightGap, sidebarTrafficLightVerticalGap);
    // The struct's defaults describe buttons inside the content, so each length must be set to 0
    // here.
    NimbUnifiedTitlebarMetrics metrics;
    metrics.leadingClearance = 0;
    metrics.trafficLightCenterY = 0;
    metrics.trafficLightBottomY = 0;
    metrics.sidebarTopClearance = 0;
    return metrics;
}
