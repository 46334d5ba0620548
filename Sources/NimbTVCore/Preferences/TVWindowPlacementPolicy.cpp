/*
 * Opacity is settled first, then the first state that applies fills the result by position, in the
 * order the fields are declared.
 */
#include "TVWindowPlacementPolicy.h"

#include <algorithm>
#include <cmath>

TVWindowPlacementPolicy TVWindowPlacementPolicy::resolve(bool isFullScreen, bool isCompactMiniTV, bool isPinnedOnTop,
                                                         double windowOpacity)
{
    // std::clamp would hand NaN back unchanged, because its comparisons are false.
    const double opacity = std::isnan(windowOpacity) ? maximumOpacity
                                                     : std::clamp(windowOpacity, minimumOpacity, maximumOpacity);
    if (isFullScreen)
        return {false, false, true, false, 1.0};
    if (isCompactMiniTV)
        return {true, true, false, true, opacity};
    return {isPinnedOnTop, isPinnedOnTop, true, false, opacity};
}
