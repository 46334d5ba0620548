// The globe view drawn by Qt Quick 3D under Xvfb with Mesa's software
// renderer: a disc on the window's ground facing Turkey at start, markers
// drawn where the projection puts countries, a real click selecting a
// country, clouds only once textured and wanted, and the timer at rest when
// nothing moves. Pixel checks stay coarse (renderers differ across Mesa
// versions). Any QML warning fails.

#include "GlobeBeaconLayout.h"
#include "GlobeLabelState.h"
#include "InteractiveGlobeController.h"
#include "NimbTVViews.h"
#include "ViewsTestSupport.h"
#include "WorldGlobeGeometry.h"
#include "WorldIPTVCountry.h"

#include <NimbTestMain.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The ground under the globe (#464646): far from the dark sea and from the stars.
const QColor kGround(70, 70, 70);

bool isGround(QRgb pixel)
{
    return std::abs(qRed(pixel) - kGround.red()) < 12 && std::abs(qGreen(pixel) - kGround.green()) < 12
        && std::abs(qBlue(pixel) - kGround.blue()) < 12;
}

bool isGold(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 140 && qBlue(pixel) < 140 && qRed(pixel) > qBlue(pixel) + 90;
}

QString describe(QRgb pixel)
{
    return u"rgb(%1, %2, %3)"_s.arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

QList<WorldIPTVCountry> someCountries()
{
    QList<WorldIPTVCountry> list;
    for (const auto &[code, channels] : std::initializer_list<std::pair<QString, qint64>> {
             { u"TR"_s, 180 }, { u"DE"_s, 95 }, { u"EG"_s, 40 }, { u"FR"_s, 70 }, { u"SA"_s, 20 }, { u"IR"_s, 12 } })
        list.append(WorldIPTVCountry::make(code, code, {}, {}, channels));
    return list;
}

} // namespace

class TestGlobeScene : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void rendersDiscFacingTurkey();
    void markersLandOnProjectedPoints_data();
    void markersLandOnProjectedPoints();
    void clickSelectsCountry();
    void clickOnLabelSelectsItsCountry();
    void cloudsOnlyWhenTexturedAndWanted();
    void timerRestsWhenNothingMoves();
    void labelStyles();
    void beaconsOfBigCountriesGlowBrighter();

private:
    QImage grab();
    QPointF projected(const QString &code) const;

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQmlComponent> m_component;
    QQuickItem *m_root = nullptr;
    InteractiveGlobeController *m_globe = nullptr;
    GlobeLabelState *m_labels = nullptr;
};

void TestGlobeScene::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    m_engine = std::make_unique<QQmlEngine>();
    NimbTVViews::registerTypes(m_engine.get());
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(640, 480);
    m_window->setColor(Qt::black);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestGlobeScene::init()
{
    m_component = std::make_unique<QQmlComponent>(m_engine.get());
    m_component->setData(R"(
import QtQuick
import NimbTV
Item {
    width: 640; height: 480
    property alias globe: globeView
    property alias labels: labelState
    GlobeLabelState { id: labelState }
    // An opaque ground under the globe, as the atlas lays it out.
    Rectangle { anchors.fill: parent; color: "#464646" }
    InteractiveGlobeView { id: globeView; anchors.fill: parent }
    GlobeLabelsCanvasOverlay { anchors.fill: parent; labelState: labelState }
}
)",
        QUrl(u"qrc:/test/Globe.qml"_s));
    if (!m_component->isReady())
        qFatal("%s", qPrintable(m_component->errorString()));
    m_root = qobject_cast<QQuickItem *>(m_component->create());
    QVERIFY(m_root);
    m_root->setParentItem(m_window->contentItem());
    auto *view = m_root->property("globe").value<QQuickItem *>();
    m_globe = view->property("controller").value<InteractiveGlobeController *>();
    m_labels = m_root->property("labels").value<GlobeLabelState *>();
    QVERIFY(m_globe && m_labels);
    m_globe->setLabelState(m_labels);
    m_globe->syncBeaconsIfNeeded(someCountries(), NimbLanguage::en, std::nullopt);
    m_globe->setOptions(false, true, true, true);
    QTRY_VERIFY(!m_globe->animating());
}

void TestGlobeScene::cleanup()
{
    delete m_root;
    m_root = nullptr;
    m_component.reset();
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
        qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestGlobeScene::cleanupTestCase()
{
    m_window.reset();
    m_engine.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

QImage TestGlobeScene::grab()
{
    // Two frames: the 3-D view renders into its texture one frame ahead.
    ViewsTestSupport::waitForFrame(m_window.get());
    ViewsTestSupport::waitForFrame(m_window.get());
    return m_window->grabWindow();
}

QPointF TestGlobeScene::projected(const QString &code) const
{
    const auto p = WorldGlobeProjection::projectPoint(*WorldGlobeCoordinates::coordinate(code), 1.006, m_globe->yaw(),
        m_globe->pitch(), m_globe->cameraDistance(), 640, 480, 39);
    return p ? QPointF(p->x, p->y) : QPointF();
}

void TestGlobeScene::rendersDiscFacingTurkey()
{
    // Selecting Turkey without turning puts its gold marker on screen: at the centre.
    m_globe->setOptions(false, true, false, true);
    m_globe->syncBeaconsIfNeeded(someCountries(), NimbLanguage::en, u"TR"_s);
    const QImage shot = grab();
    QVERIFY(shot.save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"globe-tr.png"_s)));
    const qreal dpr = shot.devicePixelRatio();
    auto at = [&](qreal x, qreal y) { return shot.pixel(int(x * dpr), int(y * dpr)); };
    QVERIFY2(isGold(at(320, 240)), qPrintable(describe(at(320, 240))));
    // The disc: earth a little off the marker, ground in the corners.
    for (const QPointF p : { QPointF(320, 160), QPointF(250, 300), QPointF(400, 240) })
        QVERIFY2(!isGround(at(p.x(), p.y())), qPrintable(describe(at(p.x(), p.y()))));
    int groundCorners = 0;
    for (const QPointF p : { QPointF(3, 3), QPointF(636, 3), QPointF(3, 476), QPointF(636, 476) })
        groundCorners += isGround(at(p.x(), p.y())) ? 1 : 0;
    QVERIFY2(groundCorners >= 3, qPrintable(describe(at(3, 3))));
}

void TestGlobeScene::markersLandOnProjectedPoints_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("Egypt, south-west of the centre") << u"EG"_s;
    QTest::newRow("Germany, north-west") << u"DE"_s;
    QTest::newRow("Iran, east") << u"IR"_s;
}

void TestGlobeScene::markersLandOnProjectedPoints()
{
    // The scene's turn and the picking projection agree: the marker is drawn
    // where the projection says the country is.
    QFETCH(QString, code);
    m_globe->setOptions(false, true, false, true);
    m_globe->syncBeaconsIfNeeded(someCountries(), NimbLanguage::en, code);
    const QPointF p = projected(code);
    QVERIFY(QLineF(p, QPointF(320, 240)).length() > 40);
    const QImage shot = grab();
    const qreal dpr = shot.devicePixelRatio();
    int gold = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            gold += isGold(shot.pixel(int((p.x() + dx) * dpr), int((p.y() + dy) * dpr))) ? 1 : 0;
    QVERIFY2(gold >= 5, qPrintable(describe(shot.pixel(int(p.x() * dpr), int(p.y() * dpr)))));
}

void TestGlobeScene::clickSelectsCountry()
{
    m_globe->setOptions(false, true, false, true);
    QSignalSpy selected(m_globe, &InteractiveGlobeController::countrySelected);
    const QPointF eg = projected(u"EG"_s);
    QTest::mouseMove(m_window.get(), eg.toPoint());
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, eg.toPoint());
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().first().toString(), u"EG"_s);
    QCOMPARE(m_globe->selectedCode(), u"EG"_s);
    // The globe swings Egypt to the centre.
    QTRY_VERIFY(!m_globe->animating());
    QVERIFY(QLineF(projected(u"EG"_s), QPointF(320, 240)).length() < 1);
    const QImage shot = grab();
    QVERIFY(shot.save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"globe-country.png"_s)));
    QVERIFY2(isGold(shot.pixel(int(320 * shot.devicePixelRatio()), int(240 * shot.devicePixelRatio()))),
        qPrintable(describe(shot.pixel(320, 240))));
    // Empty sky selects nothing and keeps the selection.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(selected.size(), 1);
    QCOMPARE(m_globe->selectedCode(), u"EG"_s);
}

void TestGlobeScene::clickOnLabelSelectsItsCountry()
{
    QVERIFY(!m_labels->projectedLabels().isEmpty());
    const GlobeProjectedCountryLabel first = m_labels->projectedLabels().first();
    QSignalSpy selected(m_globe, &InteractiveGlobeController::countrySelected);
    // The label is drawn 12 px above its point; its box reaches sideways past the name.
    const QPoint onLabel(qRound(first.x + 20), qRound(first.y - 12));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, onLabel);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().first().toString(), first.code);
    QVERIFY(grab().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"globe.png"_s)));
}

void TestGlobeScene::cloudsOnlyWhenTexturedAndWanted()
{
    QQuickItem *view = m_root->property("globe").value<QQuickItem *>();
    QObject *clouds = view->findChild<QObject *>(u"globeClouds"_s);
    QVERIFY(clouds);
    if (!m_globe->texturesApplied()) {
        QVERIFY(!m_globe->cloudsShown());
        QVERIFY(!clouds->property("visible").toBool());
    }
    // The one texture build finishes in the background and the view applies it
    // (on a busy two-core machine it shares the cores with the renderer).
    QTRY_VERIFY_WITH_TIMEOUT(m_globe->texturesApplied(), 6 * kNimbStateWaitMs);
    QVERIFY(m_globe->cloudsShown());
    QVERIFY(clouds->property("visible").toBool());
    m_globe->setOptions(false, false, true, true);
    QVERIFY(!clouds->property("visible").toBool());
    m_globe->setOptions(false, true, true, true);
    QVERIFY(clouds->property("visible").toBool());
    // A second view made now finds the textures cached and is textured at once.
    std::unique_ptr<QObject> second(m_component->create());
    auto *secondView = second->property("globe").value<QQuickItem *>();
    QVERIFY(secondView->property("controller").value<InteractiveGlobeController *>()->texturesApplied());
    const QImage shot = grab();
    QVERIFY(shot.save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"globe-textured.png"_s)));
    QVERIFY(!isGround(shot.pixel(int(320 * shot.devicePixelRatio()), int(200 * shot.devicePixelRatio()))));
}

void TestGlobeScene::timerRestsWhenNothingMoves()
{
    QVERIFY(!m_globe->animating());
    QSignalSpy angles(m_globe, &InteractiveGlobeController::anglesChanged);
    QTest::qWait(200);
    QCOMPARE(angles.size(), 0);
    m_globe->setOptions(true, true, true, true);
    QVERIFY(m_globe->animating());
    QTRY_VERIFY(angles.size() >= 3);
    m_globe->setOptions(true, true, true, false); // the atlas hides the globe
    QVERIFY(!m_globe->animating());
    // A drag throw coasts, then the globe comes to rest.
    m_globe->setOptions(false, true, true, true);
    QTRY_VERIFY(!m_globe->animating());
    QTest::mousePress(m_window.get(), Qt::LeftButton, {}, QPoint(200, 240));
    for (int x = 210; x <= 260; x += 10)
        QTest::mouseMove(m_window.get(), QPoint(x, 240));
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, QPoint(260, 240));
    QVERIFY(m_globe->animating());
    // The coast slows by a share per tick: on a busy machine the ticks come late.
    QTRY_VERIFY(!m_globe->animating());
}

void TestGlobeScene::labelStyles()
{
    // The overlay alone on the ground: selected and hovered at once (gold
    // outline), hovered (cyan outline), major (a dark capsule), plain (no capsule).
    m_globe->setOptions(false, true, false, true); // the globe publishes nothing now
    delete m_root->property("globe").value<QQuickItem *>();
    auto label = [](const QString &code, double x, bool selected, bool hovered, bool major) {
        return GlobeProjectedCountryLabel { code, u"Country"_s + code, {}, 123, x, 120, 1, selected, hovered, major };
    };
    m_labels->setProjectedLabels({ label(u"AA"_s, 100, true, true, true), label(u"BB"_s, 260, false, true, false),
        label(u"CC"_s, 420, false, false, true), label(u"DD"_s, 560, false, false, false) });
    const QImage shot = grab();
    QVERIFY(shot.save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"globe-labels.png"_s)));
    const qreal dpr = shot.devicePixelRatio();
    auto count = [&](double cx, const std::function<bool(QRgb)> &match) {
        int n = 0;
        for (int y = 96; y < 120; ++y)
            for (int x = int(cx - 70); x < int(cx + 70); ++x)
                n += match(shot.pixel(int(x * dpr), int(y * dpr))) ? 1 : 0;
        return n;
    };
    auto cyan = [](QRgb p) { return qRed(p) < 140 && qGreen(p) > 170 && qBlue(p) > 190; };
    auto navy = [](QRgb p) { return qRed(p) < 40 && qGreen(p) < 50 && qBlue(p) < 70 && qBlue(p) > qRed(p); };
    QVERIFY2(count(100, isGold) > 20, "selected and hovered: gold outline");
    QCOMPARE(count(100, cyan), 0);
    QVERIFY2(count(260, cyan) > 20, "hovered: cyan outline");
    QCOMPARE(count(260, isGold), 0);
    QVERIFY2(count(420, navy) > 100, "major: dark capsule");
    QCOMPARE(count(560, navy), 0); // plain: the name only
}

namespace {

double linearLight(double srgb)
{
    return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

// Light leaving a beacon per unit of its band colour (an sRGB colour): the red
// channel (never clipped in any band) at the centre of the view, both in linear light.
double glowAtCentre(const QImage &shot, double bandRed)
{
    const qreal dpr = shot.devicePixelRatio();
    double sum = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            sum += linearLight(qRed(shot.pixel(int((320 + dx) * dpr), int((240 + dy) * dpr))) / 255.0);
    return sum / 9 / linearLight(bandRed);
}

} // namespace

void TestGlobeScene::beaconsOfBigCountriesGlowBrighter()
{
    // Turkey's beacon alone, at the centre of the view (the globe starts facing
    // it, nothing selected or hovered), with 180, 40 and 12 channels in turn.
    m_globe->setOptions(false, true, false, true);
    auto glow = [&](qint64 channels, const QString &file) {
        m_globe->syncBeaconsIfNeeded(
            { WorldIPTVCountry::make(u"TR"_s, u"TR"_s, {}, {}, channels) }, NimbLanguage::en, std::nullopt);
        const QImage shot = grab();
        shot.copy(QRect(QPoint(290, 210) * shot.devicePixelRatio(), QSize(60, 60) * shot.devicePixelRatio()))
            .scaled(QSize(240, 240))
            .save(QDir(NimbTestEnvironment::screenshotDir()).filePath(file));
        return glowAtCentre(shot, GlobeBeaconLayout::bandColor(GlobeBeaconLayout::band(channels)).redF());
    };
    const double big = glow(180, u"globe-beacon-180.png"_s);
    const double middle = glow(40, u"globe-beacon-40.png"_s);
    const double small = glow(12, u"globe-beacon-12.png"_s);
    const QString figures = u"glow 180: %1, 40: %2, 12: %3"_s.arg(big).arg(middle).arg(small);
    // 150 channels and more glow at 1.25 times their colour, the others at 0.95
    // (and are a little translucent): about 1.3 times as bright for the big one,
    // where colour alone leaves all three near 1.
    QVERIFY2(big > 1.15, qPrintable(figures));
    QVERIFY2(big > 1.15 * middle, qPrintable(figures));
    QVERIFY2(big > 1.15 * small, qPrintable(figures));
}

NIMB_TEST_GUI_MAIN(TestGlobeScene)
#include "tst_globe_scene.moc"
