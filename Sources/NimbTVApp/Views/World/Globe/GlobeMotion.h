#pragma once
// The globe's motion rules as pure functions: turning by drag with inertia,
// the idle spin, the wheel zoom, the timer's run rule and the focus swing that
// brings a country to the centre by the short way round.
//
// The globe turns under a fixed camera on +z: yaw about y (inner node), pitch
// about x (outer node), radians. Pointer deltas are item pixels, y downward.
// Stateless apart from the small value records passed in; any thread.

#include <optional>

namespace GlobeMotion {

inline constexpr double kTickSeconds = 1.0 / 60.0;
inline constexpr double kInitialDistance = 2.65;
inline constexpr double kMinDistance = 1.62;
inline constexpr double kMaxDistance = 4.3;
inline constexpr double kThrowFactor = 0.78;
inline constexpr double kInertiaDecay = 0.92;
inline constexpr double kRestVelocity = 0.0005;
inline constexpr double kPitchLimit = 1.28;
inline constexpr double kSpinStep = 0.0024;
inline constexpr double kCloudDrift = 0.0005;
inline constexpr double kWheelPrecise = 0.0085;
inline constexpr double kWheelCoarse = 0.075;
inline constexpr double kWheelDeadZone = 0.001;
inline constexpr double kFocusSeconds = 0.42;
inline constexpr double kFocusLockSeconds = 0.46;
inline constexpr double kFocusPitchLimit = 1.2566370614359172; // 72 degrees
inline constexpr double kZoomStepSeconds = 0.16;

struct Spin
{
    double yaw = 0;
    double pitch = 0;
    double velocityYaw = 0; // radians per tick
    double velocityPitch = 0; // radians per tick
};

// Turn per pixel of pointer travel: grows with the camera distance.
double dragRate(double cameraDistance);

// One pointer move while pressed: turns the globe by the step and makes the
// step the throw (see setThrow), `stepSeconds` after the previous pointer event.
void drag(Spin &spin, double dx, double dy, double cameraDistance, double stepSeconds = kTickSeconds);

// The velocity a step of (dx, dy) pixels leaves: 78 % of the turn the pointer
// makes in one tick at the step's speed. A step that took a tick or less counts
// as one tick, so pointer events that come once a frame throw the step itself;
// a step the window system merged over several slow frames, or one followed by
// a rest before the release, throws only what its speed makes.
void setThrow(Spin &spin, double dx, double dy, double cameraDistance, double stepSeconds);

bool isMoving(const Spin &spin);

enum class TickOutcome {
    Coasted, // inertia applied and decayed
    Spun, // at rest, turned by the idle spin
    Stopped, // at rest with nothing to do: the timer may stop
};

// One tick outside a drag and a focus swing.
TickOutcome tick(Spin &spin, bool autoSpin, bool pointerOnCountry);

// Whether the animation timer has work (outside a focus swing).
bool timerShouldRun(const Spin &spin, bool visible, bool autoSpin, bool dragging, bool pointerOnCountry);

// Change of camera distance for a wheel step (positive: nearer); none inside the dead zone.
// `deltaY` is in lines for a notched wheel, in pixels for a precise one.
std::optional<double> wheelZoom(double deltaY, bool precise);
double clampDistance(double distance);

// The yaw that shows `longitudeDegrees` at the centre, reached from `currentYaw`
// by at most half a turn.
double shortestYawTarget(double currentYaw, double longitudeDegrees);
// The pitch that centres `latitudeDegrees`, limited to plus or minus 72 degrees.
double focusPitch(double latitudeDegrees);

// The ease-in-ease-out curve (cubic Bezier 0.42, 0, 0.58, 1) at t in [0, 1].
double easeInOut(double t);

struct FocusSwing
{
    double fromYaw = 0;
    double fromPitch = 0;
    double toYaw = 0;
    double toPitch = 0;

    // Angles `elapsedSeconds` after the swing began; the target from its end on.
    Spin at(double elapsedSeconds) const;
};

} // namespace GlobeMotion
