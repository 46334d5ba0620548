/*
 * Holds the globe's live state and turns pointer, wheel, option and data calls into angles, camera
 * distance, highlights and labels. One timer drives coasting, idle spin, focus swing and zoom
 * glide; calls that may start or end such motion go through refreshTimerState, and stepAnimation
 * stops the timer when nothing is left to do. Changes to the view end in emitProjectedLabels,
 * whose last list also serves as the label boxes for hit tests. Angles are written by the drag,
 * the swing or the tick, with a press cancelling the swing and a drag holding off the tick.
 */
#include "InteractiveGlobeController.h"

#include "GlobeBorderOutline.h"
#include "WorldGlobeGeometry.h"

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace {

// Slightly more than 1, so markers stand just clear of a unit sphere.
constexpr double kMarkerRadius = 1.006;

QVector3D onSphere(const GlobeCoordinate &c, double radius)
{
    const GlobeVector v = WorldGlobeCoordinates::unitVector(c.latitude, c.longitude, radius);
    return QVector3D(float(v.x), float(v.y), float(v.z));
}

std::optional<QString> optionalCode(const QString &code)
{
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

// Builds the outline at radius 1 merely to see whether it has lines, so a country without a border
// is published as an empty outline code.
bool hasOutline(const QString &code)
{
    return !GlobeBorderOutline::forCountry(code, 1.0).isEmpty();
}

} // namespace

InteractiveGlobeController::InteractiveGlobeController(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    m_timer.setInterval(16); // 1/60 s to the millisecond the timer counts in
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &InteractiveGlobeController::stepAnimation);
    // The globe starts facing Turkey.
    if (const auto tr = WorldGlobeCoordinates::coordinate(QStringLiteral("TR"))) {
        // The globe turns under a fixed camera, so showing a longitude takes the opposite yaw: 30
        // degrees east needs about -0.524 radians.
        m_spin.yaw = -tr->longitude * M_PI / 180.0;
        m_spin.pitch = GlobeMotion::focusPitch(tr->latitude);
    }
}

InteractiveGlobeController::~InteractiveGlobeController() = default;

void InteractiveGlobeController::componentComplete()
{
    requestEarthTextures();
}

void InteractiveGlobeController::requestEarthTextures()
{
    if (m_texturesRequested || m_texturesApplied)
        return;
    // Set before the load starts, so a second call while the textures are still on their way does
    // not start another load.
    m_texturesRequested = true;
    if (const auto &cached = WorldGlobeTextureEngine::cachedTextures()) {
        applyEarthTextures(*cached);
        return;
    }
    awaitEarthTextures();
}

QCoro::Task<void> InteractiveGlobeController::awaitEarthTextures()
{
    // The controller may be destroyed while the coroutine is suspended. The guarded pointer turns
    // null then, and the result is dropped instead of being applied to a dead object.
    QPointer<InteractiveGlobeController> self(this);
    const std::optional<WorldGlobeTextureEngine::EarthMaterialTextures> built
        = co_await WorldGlobeTextureEngine::loadAsyncTask();
    if (self && built)
        self->applyEarthTextures(*built);
}

void InteractiveGlobeController::applyEarthTextures(const WorldGlobeTextureEngine::EarthMaterialTextures &textures)
{
    // Read before the textures change and compared afterwards, so the clouds signal goes out only
    // on a real change.
    const bool wasShown = cloudsShown();
    m_textures = textures;
    m_texturesApplied = true;
    emit texturesChanged();
    if (cloudsShown() != wasShown)
        emit cloudsShownChanged();
}

void InteractiveGlobeController::setLabelState(GlobeLabelState *state)
{
    if (m_labelState == state)
        return;
    m_labelState = state;
    emit labelStateChanged();
    // Forgetting the last list makes the next emit reach the new label state even when the labels
    // themselves are the same.
    m_lastEmittedLabels.clear();
    emitProjectedLabels();
}

double InteractiveGlobeController::now() const
{
    return double(m_clock.nsecsElapsed()) / 1e9;
}

bool InteractiveGlobeController::focusRunning() const
{
    // A deadline that has passed counts as not running although it is still stored; the next tick
    // clears it.
    return m_focusAnimatingUntil && *m_focusAnimatingUntil > now();
}

// ---- options -------------------------------------------------------------

void InteractiveGlobeController::setOptions(bool autoSpin, bool showClouds, bool showLabels, bool visible)
{
    m_autoSpinEnabled = autoSpin;
    // Stored before the label handling below, because emitProjectedLabels does nothing for a view
    // that is not visible.
    m_isViewVisible = visible;
    if (showClouds != m_showClouds) {
        const bool wasShown = cloudsShown();
        m_showClouds = showClouds;
        if (cloudsShown() != wasShown)
            emit cloudsShownChanged();
    }
    if (showLabels != m_showLabels) {
        m_showLabels = showLabels;
        if (!showLabels) {
            // The remembered list must go together with the published one. If it stayed, turning
            // labels back on without moving the globe would find an equal list and publish
            // nothing.
            m_lastEmittedLabels.clear();
            if (m_labelState)
                m_labelState->setProjectedLabels({});
        } else {
            emitProjectedLabels();
        }
    }
    if (visible) {
        refreshTimerState();
        emitProjectedLabels();
    } else {
        stopTimer();
    }
}

// ---- timer and motion ----------------------------------------------------

void InteractiveGlobeController::startTimer()
{
    if (m_timer.isActive())
        return;
    m_timer.start();
    emit animatingChanged();
}

void InteractiveGlobeController::stopTimer()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    emit animatingChanged();
}

void InteractiveGlobeController::refreshTimerState()
{
    // A hidden view stops the timer whatever is pending. For a visible one a focus swing is reason
    // enough to run; otherwise motion, idle spin or an unfinished zoom glide is needed.
    bool run = false;
    if (focusRunning())
        run = m_isViewVisible;
    else if (m_isViewVisible)
        run = GlobeMotion::timerShouldRun(
                  m_spin, m_isViewVisible, m_autoSpinEnabled, m_isDragging, m_isHoveredOverBeacon)
            || m_zoomGlideStart.has_value();
    run ? startTimer() : stopTimer();
}

void InteractiveGlobeController::advanceZoomGlide()
{
    if (!m_zoomGlideStart)
        return;
    // The drawn camera z moves linearly from its starting point to m_cameraDistance, the goal.
    // From 3.0 to 2.5, after 0.08 of the 0.16 seconds, t is 0.5 and z is 2.75. At the end the goal
    // is assigned directly, so no rounding remains.
    const double t = (now() - *m_zoomGlideStart) / GlobeMotion::kZoomStepSeconds;
    if (t >= 1) {
        m_zoomGlideStart.reset();
        m_cameraZ = m_cameraDistance;
    } else {
        m_cameraZ = m_zoomGlideFrom + (m_cameraDistance - m_zoomGlideFrom) * t;
    }
    emit cameraZChanged();
}

void InteractiveGlobeController::stepAnimation()
{
    if (!m_isViewVisible) {
        stopTimer();
        return;
    }
    // Runs ahead of the early returns below, so the zoom keeps gliding during a focus swing, a
    // drag or a standstill.
    advanceZoomGlide();
    // The lock lasts 0.46 seconds and the swing 0.42, so the globe rests on its target for the
    // last ticks before idle spin can resume.
    if (focusRunning()) {
        if (m_focusSwing) {
            const GlobeMotion::Spin at = m_focusSwing->at(now() - m_focusStart);
            m_spin.yaw = at.yaw;
            m_spin.pitch = at.pitch;
            emit anglesChanged();
        }
        emitProjectedLabels();
        return;
    }
    if (m_focusSwing) {
        // The swing ended between ticks: land exactly on its target.
        m_spin.yaw = m_focusSwing->toYaw;
        m_spin.pitch = m_focusSwing->toPitch;
        m_focusSwing.reset();
        emit anglesChanged();
    }
    m_focusAnimatingUntil.reset();
    // During a drag the pointer alone sets the angles; a tick here would add the throw velocity on
    // top of each move.
    if (!m_isDragging) {
        const auto outcome = GlobeMotion::tick(m_spin, m_autoSpinEnabled, m_isHoveredOverBeacon);
        if (outcome == GlobeMotion::TickOutcome::Stopped) {
            emitProjectedLabels();
            // The globe is at rest, but a zoom glide still needs its ticks.
            if (!m_zoomGlideStart)
                stopTimer();
            return;
        }
        // Clouds drift ahead of the ground during the idle spin; coasting leaves their own yaw as
        // it is.
        if (outcome == GlobeMotion::TickOutcome::Spun && cloudsShown())
            m_cloudYaw += GlobeMotion::kCloudDrift;
        emit anglesChanged();
    }
    emitProjectedLabels();
}

void InteractiveGlobeController::focusCountry(const QString &code, bool animated)
{
    const std::optional<QString> wanted = optionalCode(code);
    // The selection changes even when no coordinate is known for the code. In that case the labels
    // are refreshed and the globe stays where it is, as it also does for an empty code, which
    // clears the selection.
    updateSelectedCountryAppearance(wanted);
    const auto centroid = wanted ? WorldGlobeCoordinates::coordinate(*wanted) : std::nullopt;
    if (!centroid) {
        emitProjectedLabels();
        return;
    }
    const double targetYaw = GlobeMotion::shortestYawTarget(m_spin.yaw, centroid->longitude);
    const double targetPitch = GlobeMotion::focusPitch(centroid->latitude);
    // Leftover velocity would otherwise be spent by the first ticks after the swing and carry the
    // country off centre.
    m_spin.velocityYaw = 0;
    m_spin.velocityPitch = 0;
    m_focusSwing.reset();
    if (animated) {
        // Starts from the current angles, so a new focus during a running swing carries on from
        // where the globe stands.
        m_focusSwing = GlobeMotion::FocusSwing { m_spin.yaw, m_spin.pitch, targetYaw, targetPitch };
        m_focusStart = now();
        m_focusAnimatingUntil = m_focusStart + GlobeMotion::kFocusLockSeconds;
        refreshTimerState();
    } else {
        m_spin.yaw = targetYaw;
        m_spin.pitch = targetPitch;
        m_focusAnimatingUntil.reset();
        emit anglesChanged();
        emitProjectedLabels();
    }
}

void InteractiveGlobeController::zoomBy(double delta)
{
    const double target = GlobeMotion::clampDistance(m_cameraDistance + delta);
    // Gliding from the drawn z rather than from the previous goal lets quick repeated steps join
    // without a jump, while each step still adds to the goal.
    m_zoomGlideFrom = m_cameraZ;
    m_cameraDistance = target;
    emit cameraDistanceChanged();
    // With no glide to show, because the view is hidden or the camera already stands at the goal,
    // z is set at once.
    if (m_isViewVisible && m_zoomGlideFrom != target) {
        m_zoomGlideStart = now();
        refreshTimerState();
    } else {
        m_cameraZ = target;
        emit cameraZChanged();
    }
    emitProjectedLabels();
}

void InteractiveGlobeController::wheel(double deltaY, bool precise)
{
    const auto delta = GlobeMotion::wheelZoom(deltaY, precise);
    if (!delta)
        return;
    // A positive wheel change means nearer, hence the subtraction, whereas zoomBy adds its delta
    // to the distance.
    m_cameraDistance = GlobeMotion::clampDistance(m_cameraDistance - *delta);
    // A glide left running would rewrite the drawn z on the next tick from its old starting point.
    m_zoomGlideStart.reset();
    m_cameraZ = m_cameraDistance;
    emit cameraDistanceChanged();
    emit cameraZChanged();
    emitProjectedLabels();
}

// ---- pointer ---------------------------------------------------------------

void InteractiveGlobeController::setViewSize(double width, double height)
{
    if (width == m_viewWidth && height == m_viewHeight)
        return;
    m_viewWidth = width;
    m_viewHeight = height;
    emitProjectedLabels();
}

void InteractiveGlobeController::setCursorShape(Qt::CursorShape shape)
{
    if (m_cursorShape == shape)
        return;
    m_cursorShape = shape;
    emit cursorShapeChanged();
}

void InteractiveGlobeController::pointerPressed(double x, double y)
{
    m_lastDragPoint = QPointF(x, y);
    m_lastDragStep = QPointF();
    m_lastDragEventTime = now();
    // Until the pointer moves, the step start equals the press time and the step is zero.
    m_lastDragStepStart = m_lastDragEventTime;
    m_totalDragDistance = 0;
    m_isDragging = true;
    // A press stops a running swing where it is and any coasting.
    m_focusAnimatingUntil.reset();
    m_focusSwing.reset();
    m_spin.velocityYaw = 0;
    m_spin.velocityPitch = 0;
    setCursorShape(Qt::ClosedHandCursor);
}

void InteractiveGlobeController::pointerMoved(double x, double y)
{
    const QPointF point(x, y);
    if (!m_isDragging) {
        const std::optional<QString> code = hitTestCountry(point);
        setCursorShape(code ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Moves within the same country end here, so labels and timer are touched only when the
        // hovered country changes.
        if (code == m_hoveredCode)
            return;
        setHovered(code);
        emitProjectedLabels();
        refreshTimerState();
        return;
    }
    const QPointF d = point - m_lastDragPoint;
    // Adds up the length of the path, not the distance from the press. Moving 10 pixels out and
    // back gives 20 and is not a click, although the pointer ends where it began.
    m_totalDragDistance += std::hypot(d.x(), d.y());
    m_lastDragPoint = point;
    m_lastDragStep = d;
    // The previous event's time must be saved before it is overwritten: it is where this step
    // began, and the release measures the throw from it.
    m_lastDragStepStart = m_lastDragEventTime;
    m_lastDragEventTime = now();
    GlobeMotion::drag(m_spin, d.x(), d.y(), m_cameraDistance, m_lastDragEventTime - m_lastDragStepStart);
    emit anglesChanged();
    emitProjectedLabels();
}

void InteractiveGlobeController::pointerReleased(double x, double y)
{
    if (!m_isDragging)
        return;
    // Cleared before the timer rule runs below, since a drag in progress holds back the idle spin.
    m_isDragging = false;
    // The throw is the last step's speed measured up to the release: a pointer
    // that rested before letting go leaves little or nothing to coast.
    if (m_totalDragDistance > 0)
        GlobeMotion::setThrow(
            m_spin, m_lastDragStep.x(), m_lastDragStep.y(), m_cameraDistance, now() - m_lastDragStepStart);
    const std::optional<QString> code = hitTestCountry(QPointF(x, y));
    setCursorShape(Qt::PointingHandCursor);
    // A press that wandered 3 pixels over a country still counts as a click. Such a small move has
    // already left a throw, so the velocity is cleared and the selection does not coast.
    if (m_totalDragDistance < GlobePicking::kClickTravel && code) {
        m_spin.velocityYaw = 0;
        m_spin.velocityPitch = 0;
        focusCountry(*code, true);
        emit countrySelected(*code);
        return;
    }
    if (!code)
        setCursorShape(Qt::ArrowCursor);
    refreshTimerState();
}

void InteractiveGlobeController::pointerExited()
{
    // The drag flag is left alone, so a drag that leaves the item goes on until the release.
    setCursorShape(Qt::ArrowCursor);
    setHovered(std::nullopt);
    emitProjectedLabels();
    refreshTimerState();
}

void InteractiveGlobeController::setHovered(const std::optional<QString> &code)
{
    const bool changed = code != m_hoveredCode;
    m_hoveredCode = code;
    // Hovering a country holds back the idle spin, so the country does not slide away from under
    // the pointer.
    m_isHoveredOverBeacon = code.has_value();
    updateHoveredAppearance(code);
    if (changed)
        emit hoveredCodeChanged();
    // Sent on each call, changed or not, with an empty string for no country; hoveredCodeChanged
    // is kept for real changes.
    emit countryHovered(code.value_or(QString()));
}

GlobePicking::View InteractiveGlobeController::pickingView() const
{
    // Uses the goal distance, as the label projection does, so labels and hit tests share one view
    // even while the drawn camera is still gliding.
    return GlobePicking::View { m_viewWidth, m_viewHeight, m_spin.yaw, m_spin.pitch, m_cameraDistance };
}

std::optional<QString> InteractiveGlobeController::hitTestCountry(QPointF point) const
{
    static const QList<GlobeProjectedCountryLabel> none;
    return GlobePicking::hitTest(
        point, pickingView(), m_showLabels ? m_lastEmittedLabels : none, m_cachedCountryCoords);
}

QString InteractiveGlobeController::countryAt(double x, double y) const
{
    return hitTestCountry(QPointF(x, y)).value_or(QString());
}

// ---- highlights ------------------------------------------------------------

void InteractiveGlobeController::updateSelectedCountryAppearance(const std::optional<QString> &code)
{
    // Compared before the code is overwritten. It spares an outline lookup and signal when the
    // same country is selected again.
    const bool unchanged = code == m_selectedCode;
    m_selectedCode = code;
    const auto centroid = code ? WorldGlobeCoordinates::coordinate(*code) : std::nullopt;
    if (!centroid) {
        // Reached for no selection and also for a code without a coordinate; the code stays
        // selected then, with neither marker nor outline.
        m_selectedMarker.reset();
        if (!m_selectedOutlineCode.isEmpty()) {
            m_selectedOutlineCode.clear();
            emit outlinesChanged();
        }
    } else {
        m_selectedMarker = onSphere(*centroid, kMarkerRadius);
        if (!unchanged) {
            m_selectedOutlineCode = hasOutline(*code) ? *code : QString();
            emit outlinesChanged();
        }
    }
    emit selectedCodeChanged();
}

void InteractiveGlobeController::updateHoveredAppearance(const std::optional<QString> &code)
{
    const auto centroid = code ? WorldGlobeCoordinates::coordinate(*code) : std::nullopt;
    QString outline;
    // The selected country has its own marker and outline, so hovering it adds no second set.
    if (code && code != m_selectedCode && centroid) {
        m_hoveredMarker = onSphere(*centroid, kMarkerRadius);
        if (hasOutline(*code))
            outline = *code;
    } else {
        m_hoveredMarker.reset();
    }
    emit hoverMarkerChanged();
    // The marker signal above is sent each time, but the outline signal only on a difference,
    // which spares a needless mesh rebuild.
    if (outline != m_hoveredOutlineCode) {
        m_hoveredOutlineCode = outline;
        emit outlinesChanged();
    }
}

// ---- beacons and labels ------------------------------------------------------

void InteractiveGlobeController::syncBeaconsIfNeeded(
    const QList<WorldIPTVCountry> &countries, NimbLanguage language, const std::optional<QString> &selectedCode)
{
    // The signature stands for the list and the language together. While it matches the last one,
    // the beacons, names and coordinates are kept and just a changed selection is applied.
    const size_t signature = GlobeBeaconLayout::signature(countries, language);
    if (m_lastCountriesSignature == signature) {
        if (selectedCode == m_selectedCode)
            return;
        updateSelectedCountryAppearance(selectedCode);
        emitProjectedLabels();
        return;
    }
    m_lastCountriesSignature = signature;
    m_cachedCountries = countries;
    m_beacons = GlobeBeaconLayout::layout(countries);
    ++m_beaconBuilds;
    QHash<QString, QString> names;
    names.reserve(countries.size());
    QList<GlobePicking::CountryPoint> coords;
    coords.reserve(countries.size());
    for (const WorldIPTVCountry &country : countries) {
        names.insert(country.code, WorldIPTVCountryHelper::localizedName(country.code, country.name, language));
        // A country without a coordinate keeps its name but takes no part in centroid or shape
        // picking.
        if (const auto c = WorldGlobeCoordinates::coordinate(country.code))
            coords.append({ country.code, *c });
    }
    // Names and coordinates are replaced before beaconsChanged goes out, so a handler that asks
    // for a country at a point already meets the new list.
    m_localizedNames = std::move(names);
    m_cachedCountryCoords = std::move(coords);
    emit beaconsChanged();
    updateSelectedCountryAppearance(selectedCode);
    emitProjectedLabels();
}

void InteractiveGlobeController::emitProjectedLabels()
{
    if (!m_isViewVisible || !m_showLabels || !m_labelState)
        return;
    // Both sides must exceed 40 pixels; the negated form also rejects NaN.
    if (!(m_viewWidth > 40) || !(m_viewHeight > 40))
        return;
    QList<GlobeProjectedCountryLabel> labels
        = WorldGlobeProjection::visibleLabels(m_cachedCountries, m_localizedNames, m_spin.yaw, m_spin.pitch,
            m_cameraDistance, m_viewWidth, m_viewHeight, m_selectedCode, m_hoveredCode, kFieldOfView);
    // Runs on nearly every tick, so an unchanged list ends here and the label state is not
    // notified.
    if (labels == m_lastEmittedLabels)
        return;
    m_lastEmittedLabels = labels;
    m_labelState->setProjectedLabels(m_lastEmittedLabels);
}
