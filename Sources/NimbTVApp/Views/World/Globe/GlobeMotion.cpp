/*
 * Works out how the globe turns and zooms, with the caller holding the state in a Spin. A drag
 * turns the angles and leaves a velocity; later ticks spend it, and once it falls to rest the idle
 * spin may take over. A focus swing follows elapsed time instead of counting ticks, so late frames
 * do not stretch it.
 */
#include "GlobeMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace GlobeMotion {

double dragRate(double cameraDistance)
{
    // At the initial distance of 2.65 a 100 pixel drag turns 0.68 radians, about 39 degrees; at
    // 1.62 the same drag turns about 0.42.
    return cameraDistance / kInitialDistance * 0.0068;
}

void drag(Spin &spin, double dx, double dy, double cameraDistance, double stepSeconds)
{
    // Pointer y grows downward: moving the pointer up tilts the south toward the camera.
    const double k = dragRate(cameraDistance);
    spin.yaw += dx * k;
    spin.pitch = std::clamp(spin.pitch + dy * k, -kPitchLimit, kPitchLimit);
    setThrow(spin, dx, dy, cameraDistance, stepSeconds);
}

void setThrow(Spin &spin, double dx, double dy, double cameraDistance, double stepSeconds)
{
    // The floor of one tick also keeps a zero step time from dividing by zero. A step of 0.05 s
    // counts as 3 ticks and leaves a third of the velocity.
    const double ticks = std::max(stepSeconds / kTickSeconds, 1.0);
    const double k = dragRate(cameraDistance) * kThrowFactor / ticks;
    spin.velocityYaw = dx * k;
    spin.velocityPitch = dy * k;
}

bool isMoving(const Spin &spin)
{
    return std::abs(spin.velocityYaw) > kRestVelocity || std::abs(spin.velocityPitch) > kRestVelocity;
}

TickOutcome tick(Spin &spin, bool autoSpin, bool pointerOnCountry)
{
    if (isMoving(spin)) {
        spin.yaw += spin.velocityYaw;
        spin.pitch = std::clamp(spin.pitch + spin.velocityPitch, -kPitchLimit, kPitchLimit);
        // The decay is per tick, not per second: a velocity of 0.05 needs 56 ticks to fall below
        // the rest limit of 0.0005.
        spin.velocityYaw *= kInertiaDecay;
        spin.velocityPitch *= kInertiaDecay;
        return TickOutcome::Coasted;
    }
    spin.velocityYaw = 0;
    spin.velocityPitch = 0;
    if (!autoSpin || pointerOnCountry)
        return TickOutcome::Stopped;
    spin.yaw += kSpinStep;
    return TickOutcome::Spun;
}

bool timerShouldRun(const Spin &spin, bool visible, bool autoSpin, bool dragging, bool pointerOnCountry)
{
    if (!visible)
        return false;
    return (autoSpin && !dragging && !pointerOnCountry) || isMoving(spin);
}

std::optional<double> wheelZoom(double deltaY, bool precise)
{
    const double delta = deltaY * (precise ? kWheelPrecise : kWheelCoarse);
    if (!(std::abs(delta) > kWheelDeadZone))
        return std::nullopt;
    return delta;
}

double clampDistance(double distance)
{
    return std::clamp(distance, kMinDistance, kMaxDistance);
}

double shortestYawTarget(double currentYaw, double longitudeDegrees)
{
    constexpr double twoPi = 2 * std::numbers::pi;
    // fmod keeps the sign of its first argument and stays within one turn, so a single correction
    // is enough. From yaw 3.0 to longitude 170 the difference is -5.967, which becomes 0.316 and
    // gives 3.316.
    double delta = std::fmod(-longitudeDegrees * std::numbers::pi / 180.0 - currentYaw, twoPi);
    if (delta > std::numbers::pi)
        delta -= twoPi;
    if (delta < -std::numbers::pi)
        delta += twoPi;
    return currentYaw + delta;
}

double focusPitch(double latitudeDegrees)
{
    return std::clamp(latitudeDegrees, -72.0, 72.0) * std::numbers::pi / 180.0;
}

double easeInOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // x(s) = 3(1-s)^2 s 0.42 + 3(1-s) s^2 0.58 + s^3; solve x(s) = t by bisection
    // (x is monotonic), then y(s) = 3(1-s) s^2 + s^3.
    auto bezier = [](double s, double p1, double p2) {
        const double r = 1 - s;
        return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
    };
    double lo = 0, hi = 1;
    // Forty halvings narrow the bracket to 2^-40, far finer than a visible angle.
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(mid, 0.42, 0.58) < t ? lo : hi) = mid;
    }
    return bezier((lo + hi) / 2, 0.0, 1.0);
}

Spin FocusSwing::at(double elapsedSeconds) const
{
    const double e = easeInOut(elapsedSeconds / kFocusSeconds);
    return Spin { fromYaw + (toYaw - fromYaw) * e, fromPitch + (toPitch - fromPitch) * e, 0, 0 };
}

} // namespace GlobeMotion
