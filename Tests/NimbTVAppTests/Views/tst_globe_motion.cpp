// The globe's rules without a scene: drag, inertia, pitch limits, zoom, the
// idle timer, the focus swing's end angles, picking by screen point (labels
// before centroids, the far side, the rim), the beacon table and its rebuild
// rule, the starfield, outlines and label publishing (budget, overlap, only
// on change). The controller runs on a plain application with a real timer.

#include "GlobeBeaconInstancing.h"
#include "GlobeBeaconLayout.h"
#include "GlobeBorderOutline.h"
#include "GlobeLabelState.h"
#include "GlobeLabelsCanvasOverlay.h"
#include "GlobeMotion.h"
#include "GlobePicking.h"
#include "GlobeStarfield.h"
#include "InteractiveGlobeController.h"
#include "WorldGlobeGeometry.h"
#include "WorldGlobeTextureEngine.h"
#include "WorldIPTVCountry.h"

#include <NimbTestMain.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

WorldIPTVCountry country(const QString &code, qint64 channels)
{
    return WorldIPTVCountry::make(code, code, {}, {}, channels);
}

// Every country the centroid table knows, with channel counts spread over the bands.
QList<WorldIPTVCountry> allCountries()
{
    QStringList codes = WorldGlobeCoordinates::centroids().keys();
    codes.sort();
    QList<WorldIPTVCountry> list;
    for (int i = 0; i < codes.size(); ++i)
        list.append(country(codes[i], (i * 37) % 400));
    return list;
}

// A point of the globe where the view shows it, at the view's current angles.
QPointF shownAt(const InteractiveGlobeController &c, const QString &code, double w, double h)
{
    const auto p = WorldGlobeProjection::projectPoint(
        *WorldGlobeCoordinates::coordinate(code), 1.008, c.yaw(), c.pitch(), c.cameraDistance(), w, h, 39);
    return p ? QPointF(p->x, p->y) : QPointF(-1000, -1000);
}

// A still globe of 800 x 600 publishing the labels of every country.
struct LabelledGlobe
{
    GlobeLabelState state;
    InteractiveGlobeController controller;

    LabelledGlobe()
    {
        controller.setLabelState(&state);
        controller.setViewSize(800, 600);
        controller.setOptions(false, true, true, true);
        controller.syncBeaconsIfNeeded(allCountries(), NimbLanguage::en, std::nullopt);
    }
};

bool boxesOverlap(const GlobeProjectedCountryLabel &a, const GlobeProjectedCountryLabel &b)
{
    // The plain label's own box, without the spacing the layout adds around it.
    auto halfWidth
        = [](const GlobeProjectedCountryLabel &l) { return (5.8 * std::min<qsizetype>(l.name.size(), 18) + 22) / 2; };
    return std::abs(a.x - b.x) < halfWidth(a) + halfWidth(b) && std::abs(a.y - b.y) < 17;
}

} // namespace

class TestGlobeMotion : public QObject
{
    Q_OBJECT

private slots:
    void dragTurnsByDistance_data();
    void dragTurnsByDistance();
    void inertiaDecaysToRest();
    void throwFollowsPointerSpeed_data();
    void throwFollowsPointerSpeed();
    void dragThenReleaseTurnsByTheRule_data();
    void dragThenReleaseTurnsByTheRule();
    void coastingKeepsPitchWithinLimit();
    void timerRunRule_data();
    void timerRunRule();
    void wheelZoom_data();
    void wheelZoom();
    void shortestTurn_data();
    void shortestTurn();
    void easingShape();
    void focusSwingEndsOnTarget_data();
    void focusSwingEndsOnTarget();
    void controllerStartsFacingTurkey();
    void controllerTimerStopsWhenStill();
    void controllerPressStopsSwing();
    void zoomStepGlidesAndClamps();
    void picking_data();
    void picking();
    void pickingByShape_data();
    void pickingByShape();
    void countriesPickWhereTheyAreDrawn_data();
    void countriesPickWhereTheyAreDrawn();
    void clickVersusDrag_data();
    void clickVersusDrag();
    void hoverReportsOnlyChanges();
    void beaconBands_data();
    void beaconBands();
    void beaconConeShape_data();
    void beaconConeShape();
    void beaconRebuildRule();
    void beaconTableHasOneEntryPerCountry();
    void starfieldIsFixed();
    void outlineSubdividesEdges();
    void labelsBudgetAndOverlap_data();
    void labelsBudgetAndOverlap();
    void labelsPublishOnlyOnChange();
    void labelsOffClearsAndOnRepublishes();
    void labelTextAndDrawingOrder();
    void cloudsWaitForTextures();
    void textureRequestOutlivedByNothing();
};

void TestGlobeMotion::dragTurnsByDistance_data()
{
    QTest::addColumn<double>("startPitch");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("yaw");
    QTest::addColumn<double>("pitch");

    // 0.0068 rad per pixel at the start distance; 4.3 / 2.65 of that when far.
    QTest::newRow("right 100 at start") << 0.0 << 100.0 << 0.0 << 2.65 << 0.68 << 0.0;
    QTest::newRow("right 100 far") << 0.0 << 100.0 << 0.0 << 4.3 << 1.1034 << 0.0;
    QTest::newRow("down 50 tilts north away") << 0.2 << 0.0 << 50.0 << 2.65 << 0.0 << 0.54;
    QTest::newRow("up stops at limit") << -1.0 << 0.0 << -200.0 << 2.65 << 0.0 << -1.28;
    QTest::newRow("down stops at limit") << 1.2 << 0.0 << 300.0 << 2.65 << 0.0 << 1.28;
}

void TestGlobeMotion::dragTurnsByDistance()
{
    QFETCH(double, startPitch);
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(double, distance);
    QFETCH(double, yaw);
    QFETCH(double, pitch);
    GlobeMotion::Spin spin { 0, startPitch, 0, 0 };
    GlobeMotion::drag(spin, dx, dy, distance);
    QVERIFY2(std::abs(spin.yaw - yaw) < 1e-4, qPrintable(QString::number(spin.yaw)));
    QVERIFY2(std::abs(spin.pitch - pitch) < 1e-4, qPrintable(QString::number(spin.pitch)));
    // The throw is 78 % of the step, whatever the clamp did to the pitch.
    QVERIFY(std::abs(spin.velocityYaw - 0.78 * dx * GlobeMotion::dragRate(distance)) < 1e-9);
    QVERIFY(std::abs(spin.velocityPitch - 0.78 * dy * GlobeMotion::dragRate(distance)) < 1e-9);
}

void TestGlobeMotion::inertiaDecaysToRest()
{
    // 0.01 * 0.92^n falls to 0.0005 or below after 36 ticks (0.92^36 = 0.0497).
    GlobeMotion::Spin spin { 0, 0, 0.01, 0 };
    int coasted = 0;
    GlobeMotion::TickOutcome outcome;
    while ((outcome = GlobeMotion::tick(spin, false, false)) == GlobeMotion::TickOutcome::Coasted)
        ++coasted;
    QCOMPARE(coasted, 36);
    QCOMPARE(outcome, GlobeMotion::TickOutcome::Stopped);
    QCOMPARE(spin.velocityYaw, 0.0);
    // The coast covered the geometric sum 0.01 (1 - 0.92^36) / 0.08.
    QVERIFY2(std::abs(spin.yaw - 0.11878) < 1e-4, qPrintable(QString::number(spin.yaw)));
    // With the idle spin on, rest turns into spinning; pointing at a country stops it.
    QCOMPARE(GlobeMotion::tick(spin, true, false), GlobeMotion::TickOutcome::Spun);
    QVERIFY(std::abs(spin.yaw - 0.11878 - 0.0024) < 1e-4);
    QCOMPARE(GlobeMotion::tick(spin, true, true), GlobeMotion::TickOutcome::Stopped);
}

void TestGlobeMotion::throwFollowsPointerSpeed_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("seconds"); // how long the step took
    QTest::addColumn<double>("velocity"); // radians per tick
    const double k = 0.0068 * 0.78;
    QTest::newRow("step within a tick throws the step") << 10.0 << 0.010 << 10 * k;
    QTest::newRow("step of exactly a tick") << 10.0 << 1.0 / 60 << 10 * k;
    QTest::newRow("same travel merged over four frames") << 40.0 << 4.0 / 60 << 10 * k;
    QTest::newRow("step then half a second still") << 8.0 << 0.5 << 8 * k / 30;
    QTest::newRow("leftward") << -12.0 << 2.0 / 60 << -6 * k;
}

void TestGlobeMotion::throwFollowsPointerSpeed()
{
    QFETCH(double, dx);
    QFETCH(double, seconds);
    QFETCH(double, velocity);
    GlobeMotion::Spin spin;
    GlobeMotion::drag(spin, dx, dx / 2, 2.65, seconds);
    // The turn is the pointer's travel whatever the time; the throw is its speed.
    QVERIFY(std::abs(spin.yaw - dx * 0.0068) < 1e-9);
    QVERIFY2(std::abs(spin.velocityYaw - velocity) < 1e-9, qPrintable(QString::number(spin.velocityYaw)));
    QVERIFY(std::abs(spin.velocityPitch - velocity / 2) < 1e-9);
}

void TestGlobeMotion::dragThenReleaseTurnsByTheRule_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("restMs"); // pointer still between steps and before the release
    QTest::addColumn<double>("maxCoast"); // radians

    // 80 px turn the globe 80 x 0.0068 = 0.544 rad (31 degrees) while pressed;
    // the coast after a release adds what the last step's speed throws, at
    // most 12.5 x 0.78 x 0.0068 = 0.066 rad per pixel moved in one tick.
    QTest::newRow("quick drag in 8 steps coasts at most a 10 px step") << 8 << 0 << 10 * 0.0663;
    // 4 px every 100 ms or more is 0.67 px per tick or less: a coast of at most 0.045 rad.
    QTest::newRow("slow drag in 20 steps") << 20 << 100 << 0.045;
    // 20 px steps merged by the window system, then held 300 ms (18 ticks or
    // more) before letting go: at most 20 / 18 px per tick.
    QTest::newRow("drag in 4 steps, held before release") << 4 << 300 << 20 * 0.0663 / 18;
}

// Real pointer calls on the controller, real time between them: more time
// passing (a busy machine) only lowers the throw, so the bounds hold.
void TestGlobeMotion::dragThenReleaseTurnsByTheRule()
{
    QFETCH(int, steps);
    QFETCH(int, restMs);
    QFETCH(double, maxCoast);
    InteractiveGlobeController c;
    c.setViewSize(800, 600);
    c.setOptions(false, true, false, true);
    const double startYaw = c.yaw();
    const double step = 80.0 / steps;
    c.pointerPressed(200, 300);
    for (int i = 1; i <= steps; ++i) {
        if (restMs > 0)
            QTest::qWait(restMs);
        c.pointerMoved(200 + step * i, 300);
    }
    QVERIFY(std::abs(c.yaw() - startYaw - 80 * 0.0068) < 1e-9);
    if (restMs > 0)
        QTest::qWait(restMs);
    c.pointerReleased(280, 300);
    QTRY_VERIFY(!c.animating());
    const double coast = c.yaw() - startYaw - 80 * 0.0068;
    QVERIFY2(
        coast >= 0 && coast <= maxCoast + 1e-9, qPrintable(u"coasted %1 rad, at most %2"_s.arg(coast).arg(maxCoast)));
    // A quick drag throws: the coast is the sum of the decaying throw.
    if (restMs == 0)
        QVERIFY(coast > 0);
}

void TestGlobeMotion::coastingKeepsPitchWithinLimit()
{
    GlobeMotion::Spin spin { 0, 1.27, 0, 0.05 };
    for (int i = 0; i < 10; ++i)
        GlobeMotion::tick(spin, false, false);
    QCOMPARE(spin.pitch, 1.28);
    spin = { 0, -1.27, 0, -0.05 };
    for (int i = 0; i < 10; ++i)
        GlobeMotion::tick(spin, false, false);
    QCOMPARE(spin.pitch, -1.28);
}

void TestGlobeMotion::timerRunRule_data()
{
    QTest::addColumn<double>("velocity");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("autoSpin");
    QTest::addColumn<bool>("dragging");
    QTest::addColumn<bool>("onCountry");
    QTest::addColumn<bool>("runs");
    QTest::newRow("idle spin") << 0.0 << true << true << false << false << true;
    QTest::newRow("still, spin off") << 0.0 << true << false << false << false << false;
    QTest::newRow("spin paused on a country") << 0.0 << true << true << false << true << false;
    QTest::newRow("spin paused while dragging") << 0.0 << true << true << true << false << false;
    QTest::newRow("coasting, spin off") << 0.01 << true << false << false << false << true;
    QTest::newRow("velocity at threshold is rest") << 0.0005 << true << false << false << false << false;
    QTest::newRow("hidden while coasting") << 0.01 << false << true << false << false << false;
}

void TestGlobeMotion::timerRunRule()
{
    QFETCH(double, velocity);
    QFETCH(bool, visible);
    QFETCH(bool, autoSpin);
    QFETCH(bool, dragging);
    QFETCH(bool, onCountry);
    QFETCH(bool, runs);
    QCOMPARE(GlobeMotion::timerShouldRun({ 0, 0, 0, velocity }, visible, autoSpin, dragging, onCountry), runs);
}

void TestGlobeMotion::wheelZoom_data()
{
    QTest::addColumn<double>("deltaY");
    QTest::addColumn<bool>("precise");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("expected");
    QTest::newRow("one notch in") << 1.0 << false << 2.65 << 2.575;
    QTest::newRow("one notch out") << -1.0 << false << 2.65 << 2.725;
    QTest::newRow("trackpad 10 px in") << 10.0 << true << 2.65 << 2.565;
    QTest::newRow("trackpad inside dead zone") << 0.1 << true << 2.65 << 2.65;
    QTest::newRow("trackpad just past dead zone") << 0.12 << true << 2.65 << 2.64898;
    QTest::newRow("far in stops at 1.62") << 40.0 << false << 2.0 << 1.62;
    QTest::newRow("far out stops at 4.3") << -40.0 << false << 4.0 << 4.3;
}

void TestGlobeMotion::wheelZoom()
{
    QFETCH(double, deltaY);
    QFETCH(bool, precise);
    QFETCH(double, start);
    QFETCH(double, expected);
    InteractiveGlobeController c;
    c.zoomBy(start - c.cameraDistance());
    c.wheel(deltaY, precise);
    QVERIFY2(std::abs(c.cameraDistance() - expected) < 1e-6, qPrintable(QString::number(c.cameraDistance())));
    QCOMPARE(c.cameraZ(), c.cameraDistance()); // the wheel moves the camera at once
}

void TestGlobeMotion::shortestTurn_data()
{
    QTest::addColumn<double>("currentYawDegrees");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("targetYawDegrees");
    // Showing longitude -170 means a yaw of 170; longitude 170 is 20 degrees further, not 340 back.
    QTest::newRow("across the date line") << 170.0 << 170.0 << 190.0;
    QTest::newRow("across the date line, other way") << -170.0 << -170.0 << -190.0;
    QTest::newRow("after ten turns of spin") << 170.0 + 3600 << 170.0 << 190.0 + 3600;
    QTest::newRow("after ten turns back") << -3600.0 << 90.0 << -3690.0;
    QTest::newRow("quarter turn") << 0.0 << 90.0 << -90.0;
    QTest::newRow("already there") << -35.0 << 35.0 << -35.0;
}

void TestGlobeMotion::shortestTurn()
{
    QFETCH(double, currentYawDegrees);
    QFETCH(double, longitude);
    QFETCH(double, targetYawDegrees);
    const double target = GlobeMotion::shortestYawTarget(currentYawDegrees * kDeg, longitude);
    QVERIFY2(std::abs(target / kDeg - targetYawDegrees) < 1e-6, qPrintable(QString::number(target / kDeg)));
}

void TestGlobeMotion::easingShape()
{
    QCOMPARE(GlobeMotion::easeInOut(0), 0.0);
    QVERIFY(std::abs(GlobeMotion::easeInOut(1) - 1) < 1e-9);
    QVERIFY(std::abs(GlobeMotion::easeInOut(0.5) - 0.5) < 1e-6);
    QVERIFY(GlobeMotion::easeInOut(0.1) < 0.05); // slow start
    QVERIFY(GlobeMotion::easeInOut(0.9) > 0.95); // slow end
    double last = 0;
    for (int i = 1; i <= 100; ++i) {
        const double e = GlobeMotion::easeInOut(i / 100.0);
        QVERIFY(e >= last);
        QVERIFY(std::abs(e + GlobeMotion::easeInOut(1 - i / 100.0) - 1) < 1e-6); // symmetric
        last = e;
    }
}

void TestGlobeMotion::focusSwingEndsOnTarget_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("animated");
    QTest::newRow("Japan, swung") << u"JP"_s << true;
    QTest::newRow("Brazil, at once") << u"BR"_s << false;
    QTest::newRow("New Zealand, swung") << u"NZ"_s << true;
    QTest::newRow("Svalbard, north of 72") << u"SJ"_s << true;
}

void TestGlobeMotion::focusSwingEndsOnTarget()
{
    QFETCH(QString, code);
    QFETCH(bool, animated);
    const auto centroid = WorldGlobeCoordinates::coordinate(code);
    QVERIFY(centroid);
    InteractiveGlobeController c;
    c.setViewSize(800, 600);
    c.setOptions(false, true, true, true);
    QSignalSpy selected(&c, &InteractiveGlobeController::selectedCodeChanged);
    c.focusCountry(code, animated);
    QCOMPARE(c.selectedCode(), code);
    QVERIFY(c.selectedMarkerVisible());
    QCOMPARE(c.animating(), animated);
    if (animated)
        QTRY_VERIFY(!c.animating());
    if (std::abs(centroid->latitude) <= 72) {
        // The country sits in the middle of the view.
        const QPointF p = shownAt(c, code, 800, 600);
        QVERIFY2(
            std::abs(p.x() - 400) < 0.5 && std::abs(p.y() - 300) < 0.5, qPrintable(u"%1, %2"_s.arg(p.x()).arg(p.y())));
    } else {
        QVERIFY(std::abs(c.pitch() - 72 * kDeg) < 1e-9);
    }
    QVERIFY(std::abs(c.yaw() + centroid->longitude * kDeg
                - std::round((c.yaw() + centroid->longitude * kDeg) / (2 * std::numbers::pi)) * 2 * std::numbers::pi)
        < 1e-9);
}

void TestGlobeMotion::controllerStartsFacingTurkey()
{
    InteractiveGlobeController c;
    const QPointF p = shownAt(c, u"TR"_s, 640, 480);
    QVERIFY2(std::abs(p.x() - 320) < 0.5 && std::abs(p.y() - 240) < 0.5, qPrintable(u"%1, %2"_s.arg(p.x()).arg(p.y())));
    QCOMPARE(c.cameraDistance(), 2.65);
    QVERIFY(!c.animating()); // nothing runs until the options arrive
}

void TestGlobeMotion::controllerTimerStopsWhenStill()
{
    InteractiveGlobeController c;
    c.setViewSize(400, 400);
    c.setOptions(true, true, true, true);
    QVERIFY(c.animating());
    const double yaw = c.yaw();
    QTRY_VERIFY(c.yaw() > yaw + 0.0048); // spinning
    c.setOptions(false, true, true, true);
    // One tick finds nothing to do and stops the timer.
    QTRY_VERIFY(!c.animating());
    const double still = c.yaw();
    QTest::qWait(150);
    QCOMPARE(c.yaw(), still);
    // Hidden stops even a focus swing.
    c.focusCountry(u"JP"_s, true);
    QVERIFY(c.animating());
    c.setOptions(true, true, true, false);
    QVERIFY(!c.animating());
}

void TestGlobeMotion::controllerPressStopsSwing()
{
    InteractiveGlobeController c;
    c.setViewSize(400, 400);
    c.setOptions(false, true, true, true);
    const double startYaw = c.yaw();
    QElapsedTimer sinceFocus;
    sinceFocus.start();
    c.focusCountry(u"JP"_s, true);
    QTRY_VERIFY(c.yaw() != startYaw);
    c.pointerPressed(10, 10);
    const bool pressedMidway = sinceFocus.elapsed() < 380;
    const double held = c.yaw();
    QTest::qWait(300);
    QCOMPARE(c.yaw(), held); // the swing stopped where it was
    const double target
        = GlobeMotion::shortestYawTarget(startYaw, WorldGlobeCoordinates::coordinate(u"JP"_s)->longitude);
    if (pressedMidway) // a machine slower than the swing cannot press midway
        QVERIFY(std::abs(held - target) > 1e-3);
    c.pointerMoved(30, 10); // and the drag starts from there
    QVERIFY(std::abs(c.yaw() - (held + 20 * 0.0068)) < 1e-9);
}

void TestGlobeMotion::zoomStepGlidesAndClamps()
{
    InteractiveGlobeController c;
    c.setViewSize(400, 400);
    c.setOptions(false, true, true, true);
    c.zoomBy(-0.35);
    QVERIFY(std::abs(c.cameraDistance() - 2.3) < 1e-9);
    QVERIFY(c.animating());
    QVERIFY(c.cameraZ() > 2.3);
    QTRY_VERIFY(!c.animating());
    QCOMPARE(c.cameraZ(), c.cameraDistance());
    for (int i = 0; i < 10; ++i)
        c.zoomBy(-0.35);
    QCOMPARE(c.cameraDistance(), 1.62);
    for (int i = 0; i < 10; ++i)
        c.zoomBy(0.35);
    QCOMPARE(c.cameraDistance(), 4.3);
}

void TestGlobeMotion::picking_data()
{
    QTest::addColumn<QString>("shownCode"); // the pointer goes where this country is drawn
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<double>("yawTurn"); // extra yaw, radians, on top of facing the shown country
    QTest::addColumn<QList<GlobeProjectedCountryLabel>>("labels");
    QTest::addColumn<double>("viewSide");
    QTest::addColumn<QString>("expected");

    const QList<GlobeProjectedCountryLabel> none;
    auto label = [](const QString &code, const QString &name, double x, double y, bool sel, bool hov) {
        GlobeProjectedCountryLabel l;
        l.code = code;
        l.name = name;
        l.x = x;
        l.y = y;
        l.isSelected = sel;
        l.isHovered = hov;
        return l;
    };
    // The view is square; the shown country faces the camera, so it sits at the centre.
    QTest::newRow("centroid hit") << u"TR"_s << QPointF(0, 0) << 0.0 << none << 600.0 << u"TR"_s;
    QTest::newRow("19 px off still hits") << u"TR"_s << QPointF(19, 0) << 0.0 << none << 600.0 << u"TR"_s;
    QTest::newRow("empty sea") << u"TR"_s << QPointF(0, 250) << 0.0 << none << 600.0 << QString();
    QTest::newRow("far side of the globe")
        << u"TR"_s << QPointF(0, 0) << std::numbers::pi << none << 600.0 << QString();
    // Turned away until its facing value (sin^2 lat + cos^2 lat cos turn) is 0.07, then 0.09.
    const double lat = WorldGlobeCoordinates::coordinate(u"TR"_s)->latitude * kDeg;
    auto turnTo
        = [&](double facing) { return std::acos((facing - std::pow(std::sin(lat), 2)) / std::pow(std::cos(lat), 2)); };
    QTest::newRow("at the rim") << u"TR"_s << QPointF(0, 0) << turnTo(0.07) << none << 600.0 << QString();
    QTest::newRow("just inside the rim") << u"TR"_s << QPointF(0, 0) << turnTo(0.09) << none << 600.0 << u"TR"_s;
    QTest::newRow("label wins over centroid")
        << u"TR"_s << QPointF(0, 0) << 0.0 << QList { label(u"DE"_s, u"Germany"_s, 300, 312, false, false) } << 600.0
        << u"DE"_s;
    QTest::newRow("selected label over hovered")
        << u"TR"_s << QPointF(0, 0) << 0.0
        << QList { label(u"DE"_s, u"Germany"_s, 300, 312, false, false),
               label(u"FR"_s, u"France"_s, 305, 312, false, true), label(u"IT"_s, u"Italy"_s, 295, 312, true, false) }
        << 600.0 << u"IT"_s;
    QTest::newRow("hovered label over plain") << u"TR"_s << QPointF(0, 0) << 0.0
                                              << QList { label(u"DE"_s, u"Germany"_s, 300, 312, false, false),
                                                     label(u"FR"_s, u"France"_s, 305, 312, false, true) }
                                              << 600.0 << u"FR"_s;
    QTest::newRow("label 13 px above its box misses")
        << u"TR"_s << QPointF(0, 0) << 0.0 << QList { label(u"DE"_s, u"Germany"_s, 300, 337, false, false) } << 600.0
        << u"TR"_s;
    QTest::newRow("tiny view picks nothing") << u"TR"_s << QPointF(0, 0) << 0.0 << none << 10.0 << QString();
}

void TestGlobeMotion::picking()
{
    QFETCH(QString, shownCode);
    QFETCH(QPointF, offset);
    QFETCH(double, yawTurn);
    QFETCH(QList<GlobeProjectedCountryLabel>, labels);
    QFETCH(double, viewSide);
    QFETCH(QString, expected);
    const GlobeRotation facing = WorldGlobeCoordinates::rotationAngles(*WorldGlobeCoordinates::coordinate(shownCode));
    const GlobePicking::View view { viewSide, viewSide, facing.yaw + yawTurn, facing.pitch, 2.65 };
    QList<GlobePicking::CountryPoint> countries;
    for (const QString &code : { u"TR"_s, u"DE"_s, u"EG"_s })
        countries.append({ code, *WorldGlobeCoordinates::coordinate(code) });
    // Where the shown country is drawn: the centre, turned by yawTurn.
    const auto p = WorldGlobeProjection::projectPoint(
        *WorldGlobeCoordinates::coordinate(shownCode), 1.008, view.yaw, view.pitch, 2.65, viewSide, viewSide, 39);
    QVERIFY(p);
    const QPointF point = QPointF(p->x, p->y) + offset;
    QCOMPARE(GlobePicking::hitTest(point, view, labels, countries).value_or(QString()), expected);
}

void TestGlobeMotion::pickingByShape_data()
{
    QTest::addColumn<QString>("facing"); // turned to the centre first; empty: seen from the start
    QTest::addColumn<double>("latitude"); // the point of the earth the pointer is on
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("expected");
    // Points more than 20 px from every centroid of a full catalog, names off.
    QTest::newRow("southern India, facing India") << u"IN"_s << 10.0 << 77.0 << u"IN"_s;
    QTest::newRow("the Deccan, from the start") << QString() << 16.0 << 76.0 << u"IN"_s;
    QTest::newRow("Rajasthan, facing India") << u"IN"_s << 25.0 << 73.5 << u"IN"_s;
    QTest::newRow("Siberia, facing Mongolia") << u"MN"_s << 62.0 << 105.0 << u"RU"_s;
    QTest::newRow("Amazonas, facing Brazil") << u"BR"_s << -4.0 << -63.0 << u"BR"_s;
    QTest::newRow("Western Australia") << u"AU"_s << -26.0 << 118.0 << u"AU"_s;
    QTest::newRow("Arabian Sea picks nothing") << u"IN"_s << 15.0 << 64.0 << QString();
    QTest::newRow("Bay of Bengal picks nothing") << u"IN"_s << 14.0 << 87.0 << QString();
    QTest::newRow("South Atlantic picks nothing") << u"BR"_s << -25.0 << -30.0 << QString();
}

// Hover and click find a large country anywhere on its land, not only near its
// centroid; the sea between countries stays empty.
void TestGlobeMotion::pickingByShape()
{
    QFETCH(QString, facing);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QString, expected);
    InteractiveGlobeController c;
    c.setViewSize(800, 600);
    c.setOptions(false, true, false, true);
    c.syncBeaconsIfNeeded(allCountries(), NimbLanguage::en, std::nullopt);
    if (!facing.isEmpty()) {
        c.focusCountry(facing, false);
        c.focusCountry(QString(), false); // no selection marker in the way
    }
    const auto p = WorldGlobeProjection::projectPoint(
        { latitude, longitude }, 1.0, c.yaw(), c.pitch(), c.cameraDistance(), 800, 600, 39);
    QVERIFY(p && p->facingZ > 0.2);
    // Far from every centroid: only the shape can pick it.
    for (auto it = WorldGlobeCoordinates::centroids().cbegin(); it != WorldGlobeCoordinates::centroids().cend(); ++it) {
        const auto centroid = WorldGlobeProjection::projectPoint(
            it.value(), 1.008, c.yaw(), c.pitch(), c.cameraDistance(), 800, 600, 39);
        if (centroid && centroid->facingZ > 0.08)
            QVERIFY2(std::hypot(centroid->x - p->x, centroid->y - p->y) > 20, qPrintable(it.key()));
    }
    QCOMPARE(c.countryAt(p->x, p->y), expected);
    QSignalSpy hovered(&c, &InteractiveGlobeController::countryHovered);
    c.pointerMoved(p->x, p->y);
    QCOMPARE(c.hoveredCode(), expected);
    if (!expected.isEmpty()) {
        QCOMPARE(hovered.size(), 1);
        QCOMPARE(c.hoveredOutlineCode(), expected);
    }
    QSignalSpy selected(&c, &InteractiveGlobeController::countrySelected);
    c.pointerPressed(p->x, p->y);
    c.pointerReleased(p->x, p->y);
    QCOMPARE(selected.size(), expected.isEmpty() ? 0 : 1);
    QCOMPARE(c.selectedCode(), expected);
}

void TestGlobeMotion::countriesPickWhereTheyAreDrawn_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("centred"); // turned to the centre first; else seen from the start (facing Turkey)
    for (const char *code : { "TR", "EG", "JP", "IN", "PK", "BD", "NP", "CN", "US", "BR", "AU", "ZA", "DE", "GB" })
        QTest::addRow("%s at the centre", code) << QString::fromLatin1(code) << true;
    for (const char *code : { "TR", "EG", "IN", "SA", "IR", "PK" })
        QTest::addRow("%s from the start", code) << QString::fromLatin1(code) << false;
}

// Every country of a full catalog is picked by the pointer on the point where
// its beacon stands, by hover and by click, with the names shown.
void TestGlobeMotion::countriesPickWhereTheyAreDrawn()
{
    QFETCH(QString, code);
    QFETCH(bool, centred);
    LabelledGlobe globe;
    InteractiveGlobeController &c = globe.controller;
    if (centred)
        c.focusCountry(code, false);
    const QPointF at = shownAt(c, code, 800, 600);
    QVERIFY2(at.x() > 0 && at.x() < 800 && at.y() > 0 && at.y() < 600, qPrintable(code));
    QCOMPARE(c.countryAt(at.x(), at.y()), code);
    c.pointerMoved(at.x(), at.y());
    QCOMPARE(c.hoveredCode(), code);
    QSignalSpy selected(&c, &InteractiveGlobeController::countrySelected);
    c.pointerPressed(at.x(), at.y());
    c.pointerReleased(at.x(), at.y());
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().first().toString(), code);
}

void TestGlobeMotion::clickVersusDrag_data()
{
    QTest::addColumn<double>("travel");
    QTest::addColumn<bool>("selects");
    QTest::newRow("still click") << 0.0 << true;
    QTest::newRow("4.9 px is a click") << 4.9 << true;
    QTest::newRow("5 px is a drag") << 5.0 << false;
}

void TestGlobeMotion::clickVersusDrag()
{
    QFETCH(double, travel);
    QFETCH(bool, selects);
    InteractiveGlobeController c;
    c.setViewSize(600, 600);
    c.setOptions(false, true, false, true);
    c.syncBeaconsIfNeeded({ country(u"TR"_s, 40), country(u"DE"_s, 90) }, NimbLanguage::en, std::nullopt);
    QSignalSpy selected(&c, &InteractiveGlobeController::countrySelected);
    // Press on Turkey, wander there and back (0.1 px of vertical travel does not
    // move the pick by more than a fraction of a pixel), release on Turkey.
    c.pointerPressed(300, 300);
    c.pointerMoved(300, 300 + travel / 2);
    c.pointerMoved(300, 300);
    const QPointF there = shownAt(c, u"TR"_s, 600, 600);
    c.pointerReleased(there.x(), there.y());
    QCOMPARE(selected.size(), selects ? 1 : 0);
    if (selects) {
        QCOMPARE(selected.first().first().toString(), u"TR"_s);
        QCOMPARE(c.selectedCode(), u"TR"_s);
    } else {
        QCOMPARE(c.selectedCode(), QString());
    }
    // A click on empty sea keeps the selection.
    c.pointerPressed(5, 5);
    c.pointerReleased(5, 5);
    QCOMPARE(c.selectedCode(), selects ? u"TR"_s : QString());
}

void TestGlobeMotion::hoverReportsOnlyChanges()
{
    InteractiveGlobeController c;
    c.setViewSize(600, 600);
    c.setOptions(true, true, false, true);
    c.syncBeaconsIfNeeded({ country(u"TR"_s, 40) }, NimbLanguage::en, std::nullopt);
    QSignalSpy hovered(&c, &InteractiveGlobeController::countryHovered);
    const QPointF tr = shownAt(c, u"TR"_s, 600, 600);
    c.pointerMoved(tr.x(), tr.y());
    c.pointerMoved(tr.x() + 3, tr.y() + 2);
    QCOMPARE(hovered.size(), 1);
    QCOMPARE(hovered.last().first().toString(), u"TR"_s);
    QVERIFY(c.hoveredMarkerVisible());
    QCOMPARE(c.hoveredOutlineCode(), u"TR"_s);
    QVERIFY(!c.animating()); // the spin pauses over a country
    c.pointerMoved(5, 5);
    QCOMPARE(hovered.size(), 2);
    QCOMPARE(hovered.last().first().toString(), QString());
    QVERIFY(c.animating()); // and resumes off it
    c.pointerExited();
    c.pointerExited();
    QCOMPARE(hovered.size(), 4); // leaving always reports none
    // Hovering the selected country shows no cyan marker or outline.
    c.focusCountry(u"TR"_s, false);
    const QPointF again = shownAt(c, u"TR"_s, 600, 600);
    c.pointerMoved(again.x(), again.y());
    QCOMPARE(c.hoveredCode(), u"TR"_s);
    QVERIFY(!c.hoveredMarkerVisible());
    QCOMPARE(c.hoveredOutlineCode(), QString());
}

void TestGlobeMotion::beaconBands_data()
{
    QTest::addColumn<qint64>("channels");
    QTest::addColumn<int>("band");
    QTest::addColumn<double>("radius");
    // radius = min(log10(max(c, 1) + 1) / 3.4, 1) * 0.0052 + 0.0068
    QTest::newRow("none") << qint64(0) << 3 << 0.0072604;
    QTest::newRow("29") << qint64(29) << 3 << 0.0090591;
    QTest::newRow("30") << qint64(30) << 2 << 0.0090809;
    QTest::newRow("149") << qint64(149) << 2 << 0.0101281;
    QTest::newRow("150") << qint64(150) << 1 << 0.0101326;
    QTest::newRow("cap") << qint64(5000) << 1 << 0.012;
}

void TestGlobeMotion::beaconBands()
{
    QFETCH(qint64, channels);
    QFETCH(int, band);
    QFETCH(double, radius);
    QCOMPARE(GlobeBeaconLayout::band(channels), band);
    QVERIFY2(std::abs(GlobeBeaconLayout::baseRadius(channels) - radius) < 2e-7,
        qPrintable(QString::number(GlobeBeaconLayout::baseRadius(channels), 'g', 8)));
}

void TestGlobeMotion::beaconConeShape_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("Turkey") << u"TR"_s;
    QTest::newRow("Brazil") << u"BR"_s;
    QTest::newRow("near the pole") << u"SJ"_s;
    QTest::newRow("Antarctica") << u"AQ"_s;
}

void TestGlobeMotion::beaconConeShape()
{
    QFETCH(QString, code);
    const GlobeCoordinate c = *WorldGlobeCoordinates::coordinate(code);
    const GlobeBeaconLayout::Cone cone = GlobeBeaconLayout::cone(c, 200);
    const GlobeVector u = WorldGlobeCoordinates::unitVector(c.latitude, c.longitude);
    const QVector3D n(float(u.x), float(u.y), float(u.z));
    QVERIFY((cone.apex - n * 1.0058f).length() < 1e-5f);
    const float r = float(GlobeBeaconLayout::baseRadius(200));
    for (int k = 0; k < 8; ++k) {
        const QVector3D spoke = cone.ring[k] - n * 1.0045f;
        QVERIFY(std::abs(spoke.length() - r) < 1e-5f);
        QVERIFY(std::abs(QVector3D::dotProduct(spoke, n)) < 1e-5f); // the base lies flat on the earth
        const QVector3D next = cone.ring[(k + 1) % 8] - n * 1.0045f;
        // 45 degrees between neighbours.
        QVERIFY(std::abs(QVector3D::dotProduct(spoke, next) / (r * r) - float(std::cos(std::numbers::pi / 4))) < 1e-3f);
    }
    // The instance table's transform puts the unit cone exactly there.
    const auto beacons = GlobeBeaconLayout::layout({ country(code, 200) });
    QCOMPARE(beacons.size(), 1);
    QVERIFY((GlobeBeaconLayout::place(beacons[0], GlobeBeaconLayout::unitConeVertex(0)) - cone.apex).length() < 1e-5f);
    for (int k = 0; k < 8; ++k)
        QVERIFY2(
            (GlobeBeaconLayout::place(beacons[0], GlobeBeaconLayout::unitConeVertex(k + 1)) - cone.ring[k]).length()
                < 1e-5f,
            qPrintable(QString::number(k)));
}

void TestGlobeMotion::beaconRebuildRule()
{
    InteractiveGlobeController c;
    const QList<WorldIPTVCountry> list { country(u"TR"_s, 40), country(u"DE"_s, 160), country(u"XX"_s, 5) };
    c.syncBeaconsIfNeeded(list, NimbLanguage::en, std::nullopt);
    QCOMPARE(c.beaconBuilds(), 1);
    QCOMPARE(c.beaconCount(), 2); // no centroid, no beacon
    QVERIFY(c.localizedNames().contains(u"XX"_s)); // but its name is kept
    c.syncBeaconsIfNeeded(list, NimbLanguage::en, u"DE"_s);
    QCOMPARE(c.beaconBuilds(), 1); // only the selection moved
    QCOMPARE(c.selectedCode(), u"DE"_s);
    QVERIFY(c.selectedMarkerVisible());
    c.syncBeaconsIfNeeded({ list[1], list[0], list[2] }, NimbLanguage::en, u"DE"_s);
    QCOMPARE(c.beaconBuilds(), 2); // reordered
    c.syncBeaconsIfNeeded({ list[1], list[0], country(u"XX"_s, 6) }, NimbLanguage::en, u"DE"_s);
    QCOMPARE(c.beaconBuilds(), 3); // a channel count changed
    const QString english = c.localizedNames().value(u"DE"_s);
    c.syncBeaconsIfNeeded({ list[1], list[0], country(u"XX"_s, 6) }, NimbLanguage::tr, u"DE"_s);
    QCOMPARE(c.beaconBuilds(), 4); // the language changed
    QCOMPARE(english, u"Germany"_s);
    QCOMPARE(c.localizedNames().value(u"DE"_s), u"Almanya"_s);
    c.syncBeaconsIfNeeded({}, NimbLanguage::tr, std::nullopt);
    QCOMPARE(c.beaconCount(), 0);
    QVERIFY(c.localizedNames().isEmpty());
}

void TestGlobeMotion::beaconTableHasOneEntryPerCountry()
{
    const QList<WorldIPTVCountry> countries = allCountries();
    const auto beacons = GlobeBeaconLayout::layout(countries);
    QCOMPARE(beacons.size(), countries.size());
    const QByteArray table = GlobeBeaconInstancing::table(beacons);
    QCOMPARE(table.size(), beacons.size() * qsizetype(sizeof(QQuick3DInstancing::InstanceTableEntry)));
    QSet<int> bands;
    for (const auto &b : beacons)
        bands.insert(b.band);
    QCOMPARE(bands.size(), 3);
}

void TestGlobeMotion::starfieldIsFixed()
{
    QCOMPARE(GlobeStarfield::seed(), Q_UINT64_C(0x4E494D425456));
    std::uint64_t state = 0;
    // state = 1442695040888963407 after one step from zero; bits 33..56 of it.
    const double first = GlobeStarfield::nextUnit(state);
    QCOMPARE(state, Q_UINT64_C(1442695040888963407));
    QCOMPARE(first, double((Q_UINT64_C(1442695040888963407) >> 33) & 0xFFFFFF) / 16777215.0);
    const QList<QVector3D> a = GlobeStarfield::stars();
    QCOMPARE(a.size(), 140);
    QCOMPARE(GlobeStarfield::stars(), a);
    for (const QVector3D &p : a)
        QVERIFY(p.length() >= 8.49f && p.length() <= 12.51f);
}

void TestGlobeMotion::outlineSubdividesEdges()
{
    // A triangle with edges of 5, 5 and sqrt(50) degrees: 3 + 3 + 4 steps.
    const QList<QList<QPointF>> rings { { QPointF(0, 0), QPointF(5, 0), QPointF(5, 5) },
        { QPointF(9, 9), QPointF(10, 10) } };
    const GlobeBorderOutline::Lines lines = GlobeBorderOutline::fromRings(rings, 1.0036);
    QCOMPARE(lines.indices.size(), 2 * 10);
    QCOMPARE(lines.vertices.size(), 4 + 4 + 5); // every edge has its own vertices
    for (const QVector3D &v : lines.vertices)
        QVERIFY(std::abs(v.length() - 1.0036f) < 1e-5f);
    QVERIFY(GlobeBorderOutline::forCountry(u"ZZ"_s, 1.0).isEmpty());
    QVERIFY(!GlobeBorderOutline::forCountry(u"TR"_s, 1.0).isEmpty());
}

void TestGlobeMotion::labelsBudgetAndOverlap_data()
{
    QTest::addColumn<double>("zoomDelta");
    QTest::newRow("near") << -2.0;
    QTest::newRow("start") << 0.0;
    QTest::newRow("far") << 2.0;
}

void TestGlobeMotion::labelsBudgetAndOverlap()
{
    QFETCH(double, zoomDelta);
    GlobeLabelState state;
    InteractiveGlobeController c;
    c.setLabelState(&state);
    c.setViewSize(1200, 900);
    c.setOptions(false, true, true, true);
    c.zoomBy(zoomDelta);
    c.syncBeaconsIfNeeded(allCountries(), NimbLanguage::en, u"TR"_s);
    const auto &labels = state.projectedLabels();
    QVERIFY(!labels.isEmpty());
    QVERIFY2(labels.size() <= WorldGlobeProjection::labelBudget(c.cameraDistance()),
        qPrintable(QString::number(labels.size())));
    QCOMPARE(labels.first().code, u"TR"_s);
    QVERIFY(labels.first().isSelected);
    for (int i = 0; i < labels.size(); ++i)
        for (int j = i + 1; j < labels.size(); ++j)
            QVERIFY2(!boxesOverlap(labels[i], labels[j]), qPrintable(labels[i].code + u' ' + labels[j].code));
}

void TestGlobeMotion::labelsPublishOnlyOnChange()
{
    LabelledGlobe globe;
    InteractiveGlobeController &c = globe.controller;
    GlobeLabelState &state = globe.state;
    QTRY_VERIFY(!c.animating());
    QSignalSpy changed(&state, &GlobeLabelState::projectedLabelsChanged);
    // Nothing moved: option refreshes and re-syncs publish nothing.
    c.setOptions(false, true, true, true);
    c.syncBeaconsIfNeeded(allCountries(), NimbLanguage::en, std::nullopt);
    c.setViewSize(800, 600);
    QCOMPARE(changed.size(), 0);
    c.wheel(2, false);
    QCOMPARE(changed.size(), 1);
    // A view of 40 px or less publishes nothing and keeps the last labels.
    const auto before = state.projectedLabels();
    c.setViewSize(40, 300);
    c.pointerPressed(10, 10);
    c.pointerMoved(30, 10);
    c.pointerReleased(30, 10);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(state.projectedLabels(), before);
    // Labels that differ only in one opacity are a change.
    auto tweaked = before;
    tweaked[0].opacity -= 0.01;
    state.setProjectedLabels(tweaked);
    QCOMPARE(changed.size(), 2);
    state.setProjectedLabels(tweaked);
    QCOMPARE(changed.size(), 2);
}

void TestGlobeMotion::labelsOffClearsAndOnRepublishes()
{
    LabelledGlobe globe;
    InteractiveGlobeController &c = globe.controller;
    GlobeLabelState &state = globe.state;
    const auto shown = state.projectedLabels();
    QVERIFY(!shown.isEmpty());
    c.setOptions(false, true, false, true);
    QVERIFY(state.projectedLabels().isEmpty());
    c.wheel(2, false); // no labels while they are off
    QVERIFY(state.projectedLabels().isEmpty());
    c.setOptions(false, true, true, true);
    QVERIFY(!state.projectedLabels().isEmpty());
    QVERIFY(state.projectedLabels() != shown); // a fresh set for the new distance
    // Hidden freezes what was published.
    const auto frozen = state.projectedLabels();
    c.setOptions(false, true, true, false);
    c.wheel(-4, false);
    QCOMPARE(state.projectedLabels(), frozen);
}

void TestGlobeMotion::labelTextAndDrawingOrder()
{
    GlobeProjectedCountryLabel plain { u"AD"_s, u"Andorra"_s, u"🇦🇩"_s, 3, 0, 0, 1, false, false, false };
    GlobeProjectedCountryLabel major { u"DE"_s, u"Germany"_s, u"🇩🇪"_s, 80, 0, 0, 1, false, false, true };
    GlobeProjectedCountryLabel hovered { u"FR"_s, u"France"_s, u"🇫🇷"_s, 70, 0, 0, 1, false, true, true };
    GlobeProjectedCountryLabel selected { u"TR"_s, u"Türkiye"_s, u"🇹🇷"_s, 123, 0, 0, 1, true, true, true };
    QCOMPARE(GlobeLabelsCanvasOverlay::text(selected), u"🇹🇷 Türkiye · 123"_s);
    QCOMPARE(GlobeLabelsCanvasOverlay::style(selected), GlobeLabelsCanvasOverlay::Style::Emphasised);
    QCOMPARE(GlobeLabelsCanvasOverlay::text(major), u"🇩🇪 Germany"_s);
    QCOMPARE(GlobeLabelsCanvasOverlay::text(plain), u"Andorra"_s);
    QCOMPARE(GlobeLabelsCanvasOverlay::style(plain), GlobeLabelsCanvasOverlay::Style::Plain);
    GlobeProjectedCountryLabel plain2 = plain;
    plain2.code = u"AL"_s;
    const auto order = GlobeLabelsCanvasOverlay::drawingOrder({ selected, plain, hovered, major, plain2 });
    QStringList codes;
    for (const auto &l : order)
        codes << l.code;
    QCOMPARE(codes, (QStringList { u"AD"_s, u"AL"_s, u"DE"_s, u"FR"_s, u"TR"_s }));
}

void TestGlobeMotion::cloudsWaitForTextures()
{
    InteractiveGlobeController c;
    c.setViewSize(400, 400);
    QSignalSpy shown(&c, &InteractiveGlobeController::cloudsShownChanged);
    // Wanted but not textured: hidden, also after switching off and on again.
    c.setOptions(false, true, true, true);
    c.setOptions(false, false, true, true);
    c.setOptions(false, true, true, true);
    QVERIFY(!c.cloudsShown());
    QCOMPARE(shown.size(), 0);
    QImage image(8, 4, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    c.applyEarthTextures({ image, image, image, image, image });
    QVERIFY(c.texturesApplied());
    QVERIFY(c.cloudsShown()); // in the same step
    QCOMPARE(shown.size(), 1);
    c.setOptions(false, false, true, true);
    QVERIFY(!c.cloudsShown());
    // The shell drifts only while shown: spin with clouds off leaves it where it is.
    const double start = c.yaw();
    c.setOptions(true, false, true, true);
    QTRY_VERIFY(c.yaw() > start + 0.01); // several spin ticks
    QCOMPARE(c.cloudYaw(), 0.0);
    c.setOptions(true, true, true, true);
    QTRY_VERIFY(c.cloudYaw() > 0.001);
}

void TestGlobeMotion::textureRequestOutlivedByNothing()
{
    // A globe gone before the one build ends: its waiting task finds nothing to texture.
    QVERIFY(!WorldGlobeTextureEngine::cachedTextures());
    auto *early = new InteractiveGlobeController;
    early->requestEarthTextures();
    delete early;
    InteractiveGlobeController waiting;
    waiting.requestEarthTextures();
    QVERIFY(!waiting.texturesApplied());
    QTRY_VERIFY_WITH_TIMEOUT(waiting.texturesApplied(), 120000);
    QVERIFY(WorldGlobeTextureEngine::cachedTextures());
    QCOMPARE(waiting.diffuseImage(), WorldGlobeTextureEngine::cachedTextures()->diffuse);
    // Once cached, a new globe is textured at once.
    InteractiveGlobeController late;
    late.requestEarthTextures();
    QVERIFY(late.texturesApplied());
    QVERIFY(late.cloudsShown());
}

NIMB_TEST_GUI_MAIN(TestGlobeMotion)
#include "tst_globe_motion.moc"
