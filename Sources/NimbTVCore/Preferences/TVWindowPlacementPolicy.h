#pragma once
// The one rule that turns the main window's state (full screen, compact mini-TV,
// pinned, requested opacity) into its window settings, so they never contradict
// each other: a full-screen window never floats and is always opaque; the mini-TV
// floats on every desktop whatever the pin state.
//
// Threading: plain value and pure function, usable from any thread.

struct TVWindowPlacementPolicy
{
    bool isFloatingLevel = false;         // above normal windows (stay-on-top)
    bool canJoinAllSpaces = false;        // shown on every virtual desktop
    bool allowsFullScreenPrimary = true;  // the window may go full screen itself
    bool isFullScreenAuxiliary = false;   // may stand over another application's full-screen window
    double effectiveOpacity = 1.0;        // 0.4 ... 1.0

    static constexpr double minimumOpacity = 0.4;
    static constexpr double maximumOpacity = 1.0;

    // Total: the opacity is clamped into 0.4...1.0 (not a number gives 1.0), then
    // full screen outranks the mini-TV, which outranks the normal window.
    static TVWindowPlacementPolicy resolve(bool isFullScreen, bool isCompactMiniTV, bool isPinnedOnTop,
                                           double windowOpacity);

    bool operator==(const TVWindowPlacementPolicy &) const = default;
};
