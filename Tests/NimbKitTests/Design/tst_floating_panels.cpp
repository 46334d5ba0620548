// The kit's floating tool windows under Xvfb: the panel controller's show,
// toggle, hide, Escape and focus-loss dismissal and its placement; a draggable
// panel telling clicks from drags on real controls; a tear-off grip reporting
// its way out of its window and its drop. Any QML warning fails the test.
// Screenshots go to NIMB_SCREENSHOT_DIR, else this build folder.
#include "NimbDraggableFloatingPanel.h"
#include "NimbFloatingPanelController.h"
#include "NimbFloatingPanelRules.h"
#include "NimbKitQml.h"
#include "NimbTearOffDragRegion.h"
#include "NimbTestMain.h"
#include "ViewsTestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

#include <memory>

using ViewsTestSupport::QmlWarningRecorder;

namespace {

// The root sets no width or height, so the 320 by 180 that controllerShowsTogglesAndHides() reads
// back from the content item must have been given to it by the controller.
const QByteArray panelContent = R"(
import QtQuick
Rectangle {
    objectName: "panelContent"
    radius: 16
    color: "#e0182236"
    border.color: "#40ffffff"
    Text {
        anchors.centerIn: parent
        text: "Quick Note"
        color: "white"
        font.pixelSize: 18
    }
}
)";

// The layout leaves a bare patch for the drag tests. The slider ends at x 220 and the grip begins
// at x 280, so the press at (250, 185) lands on the panel's own background. The unqualified
// clicks++ in the button's handler raises the root's counter, which the test reads back as a
// property.
const QByteArray draggablePanel = R"(
import QtQuick
import QtQuick.Controls.Basic
import NimbKit
NimbDraggableFloatingPanel {
    property int clicks: 0
    width: 340
    height: 200
    color: "#1d2633"
    Button { objectName: "button"; x: 20; y: 20; width: 120; height: 40; text: "Play"; onClicked: clicks++ }
    TextField { objectName: "field"; x: 20; y: 90; width: 200; text: "Channel 7" }
    Slider { objectName: "slider"; x: 20; y: 140; width: 200 }
    NimbTearOffDragRegion {
        objectName: "grip"; x: 280; y: 20; width: 40; height: 160
        Rectangle { anchors.fill: parent; radius: 8; color: "#40ffffff" }
    }
}
)";

// The grip spans x 260 to 300 and so touches the right edge of the 300 px wide host. That lets a
// test press at x 299 and be outside the window after a move of very few pixels.
const QByteArray tearOffHost = R"(
import QtQuick
import NimbKit
Rectangle {
    width: 300
    height: 200
    color: "#222222"
    NimbTearOffDragRegion {
        objectName: "grip"; x: 260; y: 20; width: 40; height: 160
        Rectangle { anchors.fill: parent; color: "#60ffffff" }
    }
}
)";

} // namespace

// Each test builds its own controller or window as a local and takes its QML from component(),
// while one engine serves the whole run. QtTest calls cleanup() after every test function and
// every data row, so a QML warning is charged to the row that caused it.
class TestFloatingPanels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void controllerShowsTogglesAndHides();
    void hideBeforeAnyShowStillDismisses();
    void centredOnTheScreenUnderThePointer();
    void escapeDismisses();
    void focusLossDismissesOnlyWhenAsked_data();
    void focusLossDismissesOnlyWhenAsked();
    void clickOrDragOnRealControls_data();
    void clickOrDragOnRealControls();
    void escapeDuringADragCancelsItFirst();
    void tearOffGripLeavesAndDrops();

private:
    // The returned component stays owned by m_components and dies in cleanup(), so a caller must
    // neither delete it nor keep it beyond its own test.
    QQmlComponent *component(const QByteArray &qml);
    void saveShot(QQuickWindow *window, const QString &name);

    // Must outlive the components made from it. cleanup() deletes those after each test, and
    // cleanupTestCase() drops the engine at the end.
    std::unique_ptr<QQmlEngine> m_engine;
    // Sole owner of the components: the engine passed to their constructor is not their QObject
    // parent, so without this list they would leak.
    QList<QQmlComponent *> m_components;
};

void TestFloatingPanels::initTestCase()
{
    // Installed before the engine is made, so that warnings raised while the types are registered
    // are caught as well. They would surface in the cleanup() of the first test.
    QmlWarningRecorder::install();
    m_engine = std::make_unique<QQmlEngine>();
    NimbKitQml::registerTypes(m_engine.get());
}

void TestFloatingPanels::cleanup()
{
    // The test's locals have already been destroyed here, so no controller or panel of that test
    // still builds from a component when it is deleted.
    qDeleteAll(m_components);
    m_components.clear();
    // Copies the warnings and empties the shared list before checking. QVERIFY2 returns on
    // failure, so clearing afterwards would leave the old warnings to fail the next test too.
    const QStringList warnings = QmlWarningRecorder::warnings();
    QmlWarningRecorder::warnings().clear();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void TestFloatingPanels::cleanupTestCase()
{
    m_engine.reset();
    QmlWarningRecorder::uninstall();
}

// Compiles QML held in memory. The URL names no real file; it serves as the base for relative
// lookups and as the name in error messages.
QQmlComponent *TestFloatingPanels::component(const QByteArray &qml)
{
    auto *made = new QQmlComponent(m_engine.get());
    made->setData(qml, QUrl(QStringLiteral("qrc:/floating-panel-test.qml")));
    // Stops the whole run on a syntax or import error. Otherwise it would show up later as a null
    // object, far from its cause.
    if (made->isError())
        qFatal("%s", qPrintable(made->errorString()));
    m_components.append(made);
    return made;
}

// A failed QVERIFY returns from this helper alone. The calling test is marked as failed but
// carries on with its remaining steps.
void TestFloatingPanels::saveShot(QQuickWindow *window, const QString &name)
{
    const QString dir = NimbTestEnvironment::screenshotDir();
    QVERIFY(window->grabWindow().save(QDir(dir).filePath(name)));
}

void TestFloatingPanels::controllerShowsTogglesAndHides()
{
    // The second argument decides whether losing focus dismisses the panel. It is false here, so a
    // change of focus on the test display cannot add to the dismissal count.
    NimbFloatingPanelController controller(QSizeF(320, 180), false);
    QSignalSpy dismissed(&controller, &NimbFloatingPanelController::dismissed);
    QQmlComponent *content = component(panelContent);

    // With an anchor the panel's top-left corner goes to the anchor's top-left. The anchor's own
    // 10 by 10 size does not shift it, so the expected position is exactly (40, 60).
    controller.show(false, QRectF(40, 60, 10, 10), content);
    QVERIFY(QTest::qWaitForWindowExposed(controller.panel()));
    QVERIFY(controller.isVisible());
    QTRY_COMPARE(controller.panel()->position(), QPoint(40, 60));
    QCOMPARE(controller.panel()->size(), QSize(320, 180));
    // A QPointer turns null when its object is deleted, which is how the test later sees that the
    // replaced content was really destroyed and not just detached.
    QPointer<QQuickItem> first = controller.contentItem();
    QVERIFY(first);
    QCOMPARE(first->objectName(), QStringLiteral("panelContent"));
    QCOMPARE(first->size(), QSizeF(320, 180));
    QTest::qWait(50);
    saveShot(controller.panel(), QStringLiteral("kit-floating-panel.png"));

    // A second show while visible builds the content afresh and moves the
    // panel; the anchor wins over centring.
    controller.show(true, QRectF(200, 150, 0, 0), content);
    QTRY_COMPARE(controller.panel()->position(), QPoint(200, 150));
    QVERIFY(controller.contentItem() && controller.contentItem() != first);
    // Retried because the old item need not be gone the moment show() returns.
    QTRY_VERIFY(!first);
    // Swapping the content of a visible panel is not a dismissal, so listeners hear nothing.
    QCOMPARE(dismissed.count(), 0);

    // On a visible panel toggle() hides and the other arguments have no effect. On a hidden one,
    // as in the next call, it shows the panel, and the empty rectangle then means that there is no
    // anchor.
    controller.toggle(false, {}, content);
    QVERIFY(!controller.isVisible());
    QCOMPARE(dismissed.count(), 1);
    controller.toggle(false, {}, content);
    QVERIFY(QTest::qWaitForWindowExposed(controller.panel()));
    // Neither anchored nor centred: the panel stays where it was.
    QCOMPARE(controller.panel()->position(), QPoint(200, 150));
    QCOMPARE(dismissed.count(), 1);
    controller.hide();
    QVERIFY(!controller.isVisible());
    QCOMPARE(dismissed.count(), 2);
}

// A caller may hide before anything was shown and still rely on the signal. The window is made by
// show(), so panel() is still null here and must be checked before use.
void TestFloatingPanels::hideBeforeAnyShowStillDismisses()
{
    NimbFloatingPanelController controller(QSizeF(100, 100), true);
    QSignalSpy dismissed(&controller, &NimbFloatingPanelController::dismissed);
    controller.hide();
    QCOMPARE(dismissed.count(), 1);
    QVERIFY(!controller.panel());
    QVERIFY(!controller.isVisible());
}

void TestFloatingPanels::centredOnTheScreenUnderThePointer()
{
    NimbFloatingPanelController controller(QSizeF(400, 300), false);
    controller.show(true, {}, component(panelContent));
    QVERIFY(QTest::qWaitForWindowExposed(controller.panel()));
    // One Xvfb screen: horizontally centred, 40 px above the centre.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // On an available area of 1280 by 800 at the origin this gives x = (1280 - 400) / 2 = 440 and
    // y = (800 - 300) / 2 - 40 = 210. Using the available geometry keeps the panel clear of any
    // space reserved by desktop bars.
    const QPoint expected(
        available.x() + (available.width() - 400) / 2, available.y() + (available.height() - 300) / 2 - 40);
    QTRY_COMPARE(controller.panel()->position(), expected);
}

void TestFloatingPanels::escapeDismisses()
{
    NimbFloatingPanelController controller(QSizeF(200, 120), false);
    QSignalSpy dismissed(&controller, &NimbFloatingPanelController::dismissed);
    controller.show(false, QRectF(10, 10, 0, 0), component(panelContent));
    // Waits for activation and not just exposure, so the panel holds the keyboard focus when
    // Escape is sent.
    QVERIFY(QTest::qWaitForWindowActive(controller.panel()));
    QTest::keyClick(controller.panel(), Qt::Key_Escape);
    QVERIFY(!controller.isVisible());
    QCOMPARE(dismissed.count(), 1);
}

void TestFloatingPanels::focusLossDismissesOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("dismissOnResignKey");
    QTest::newRow("dismisses") << true;
    QTest::newRow("stays") << false;
}

// The panel has to be active first, or there would be no focus to lose. A second plain window then
// takes the focus, and both the visibility and the number of dismissed signals must follow the
// flag.
void TestFloatingPanels::focusLossDismissesOnlyWhenAsked()
{
    QFETCH(bool, dismissOnResignKey);
    NimbFloatingPanelController controller(QSizeF(200, 120), dismissOnResignKey);
    QSignalSpy dismissed(&controller, &NimbFloatingPanelController::dismissed);
    controller.show(false, QRectF(10, 10, 0, 0), component(panelContent));
    QVERIFY(QTest::qWaitForWindowActive(controller.panel()));

    QQuickWindow other;
    other.setGeometry(400, 300, 200, 200);
    other.show();
    other.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_COMPARE(controller.isVisible(), !dismissOnResignKey);
    QCOMPARE(dismissed.count(), dismissOnResignKey ? 1 : 0);
}

// The first two rows sit on either side of the drag threshold: 3 px still counts as a click, 4 px
// starts a drag and swallows the click. The last three cover controls that need the mouse movement
// for themselves, so even 60 px must leave the panel where it is.
void TestFloatingPanels::clickOrDragOnRealControls_data()
{
    QTest::addColumn<QString>("start"); // item pressed, or "" for the panel's background
    QTest::addColumn<QPoint>("movement");
    QTest::addColumn<bool>("panelMoves");
    QTest::addColumn<int>("clicks");
    QTest::newRow("button, 3 px: a click") << "button" << QPoint(3, 0) << false << 1;
    QTest::newRow("button, 4 px: a drag and no click") << "button" << QPoint(4, 0) << true << 0;
    QTest::newRow("background, 40 px: a drag") << "" << QPoint(40, 30) << true << 0;
    QTest::newRow("text field never drags") << "field" << QPoint(60, 0) << false << 0;
    QTest::newRow("slider never drags") << "slider" << QPoint(60, 0) << false << 0;
    QTest::newRow("tear-off grip never drags the panel") << "grip" << QPoint(0, 60) << false << 0;
}

void TestFloatingPanels::clickOrDragOnRealControls()
{
    QFETCH(QString, start);
    QFETCH(QPoint, movement);
    QFETCH(bool, panelMoves);
    QFETCH(int, clicks);

    // The component's root is itself a window, so this pointer owns the panel, and each data row
    // starts with a fresh one whose click counter is 0.
    std::unique_ptr<QObject> made(component(draggablePanel)->create());
    auto *panel = qobject_cast<NimbDraggableFloatingPanel *>(made.get());
    QVERIFY(panel);
    panel->setPosition(100, 100);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    // The start position must have settled, because the checks below compare against (100, 100)
    // plus the movement.
    QTRY_COMPARE(panel->position(), QPoint(100, 100));
    // The file name is fixed, so a single row takes the picture.
    if (QTest::currentDataTag() == QByteArray("background, 40 px: a drag"))
        saveShot(panel, QStringLiteral("kit-draggable-panel.png"));
    QSignalSpy began(panel, &NimbDraggableFloatingPanel::dragBegan);
    QSignalSpy ended(panel, &NimbDraggableFloatingPanel::dragEnded);

    QPoint at(250, 185); // background, right of the slider
    if (!start.isEmpty()) {
        QQuickItem *item = ViewsTestSupport::itemNamed(panel, start.toUtf8().constData());
        QVERIFY(item);
        // Mouse events take window coordinates, so the item's centre is mapped to the scene. The
        // button at (20, 20) with a size of 120 by 40 gives (80, 40).
        at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    QTest::mousePress(panel, Qt::LeftButton, {}, at);
    QTest::mouseMove(panel, at + movement);
    // Once the panel follows the pointer, the pointer stays over the press point.
    const QPoint releaseAt = panelMoves ? at : at + movement;
    // For the background row the pointer goes from (250, 185) to (290, 215) while the panel moves
    // by (40, 30). Seen from the moved panel the pointer is back at (250, 185), so releasing at
    // the old offset would count as further movement.
    QTest::mouseRelease(panel, Qt::LeftButton, {}, releaseAt);

    if (panelMoves) {
        QTRY_COMPARE(panel->position(), QPoint(100, 100) + movement);
        QCOMPARE(began.count(), 1);
        QCOMPARE(ended.count(), 1);
        // dragEnded carries the panel's final top-left on the screen, for example (104, 100) after
        // the 4 px drag of the button.
        QCOMPARE(ended.first().first().toPoint(), QPoint(100, 100) + movement);
    } else {
        // There is no event to wait for when nothing should happen, so a short pause gives a late
        // move or signal the chance to show up.
        QTest::qWait(50);
        QCOMPARE(panel->position(), QPoint(100, 100));
        QCOMPARE(began.count(), 0);
        QCOMPARE(ended.count(), 0);
    }
    QCOMPARE(panel->property("clicks").toInt(), clicks);
}

void TestFloatingPanels::escapeDuringADragCancelsItFirst()
{
    std::unique_ptr<QObject> made(component(draggablePanel)->create());
    auto *panel = qobject_cast<NimbDraggableFloatingPanel *>(made.get());
    QVERIFY(panel);
    panel->setPosition(50, 50);
    panel->show();
    panel->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(panel));
    QStringList order;
    connect(panel, &NimbDraggableFloatingPanel::dragCancelled, this, [&] { order << QStringLiteral("cancelled"); });
    connect(panel, &NimbDraggableFloatingPanel::escapePressed, this, [&] { order << QStringLiteral("escape"); });

    // Without a drag in progress Escape reports escapePressed alone, which sets the baseline for
    // the second half.
    QTest::keyClick(panel, Qt::Key_Escape);
    QCOMPARE(order, QStringList { QStringLiteral("escape") });

    order.clear();
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(250, 185));
    // 20 px is well past the 4 px threshold, so a drag is under way when Escape arrives.
    QTest::mouseMove(panel, QPoint(270, 185));
    QTest::keyClick(panel, Qt::Key_Escape);
    // The order matters to listeners: the drag is undone before escapePressed, on which they may
    // close the panel.
    QCOMPARE(order, (QStringList { QStringLiteral("cancelled"), QStringLiteral("escape") }));
    // After the cancellation the rest of the gesture is the content's again.
    QSignalSpy ended(panel, &NimbDraggableFloatingPanel::dragEnded);
    // The button is still held when Escape cancels the drag. Its later release must not be
    // reported as the end of a drag.
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(250, 185));
    QCOMPARE(ended.count(), 0);
}

void TestFloatingPanels::tearOffGripLeavesAndDrops()
{
    QQuickWindow host;
    host.setGeometry(200, 200, 300, 200);
    std::unique_ptr<QObject> made(component(tearOffHost)->create());
    auto *root = qobject_cast<QQuickItem *>(made.get());
    QVERIFY(root);
    // This sets the visual parent only; made still owns the item. As made is declared after host,
    // it is destroyed first, while the window still exists.
    root->setParentItem(host.contentItem());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The drop is reported in screen points, so the host must really be at (200, 200) before the
    // numbers below can hold.
    QTRY_COMPARE(host.position(), QPoint(200, 200));
    auto *grip = qobject_cast<NimbTearOffDragRegion *>(ViewsTestSupport::itemNamed(&host, "grip"));
    QVERIFY(grip);
    saveShot(&host, QStringLiteral("kit-tear-off-host.png"));

    QStringList trace;
    connect(grip, &NimbTearOffDragRegion::tearOffStateChanged, this,
        [&](bool outside) { trace << (outside ? QStringLiteral("out") : QStringLiteral("in")); });
    connect(grip, &NimbTearOffDragRegion::tearOffDropped, this,
        [&](const QPointF &point) { trace << QStringLiteral("drop@%1,%2").arg(point.x()).arg(point.y()); });

    const QPoint press(270, 100);
    // Out past the right edge and back: reported both ways, no drop.
    QTest::mousePress(&host, Qt::LeftButton, {}, press);
    // 60 px beyond the right edge. The press inside the grip keeps the mouse moves coming to this
    // window although the pointer has left it.
    QTest::mouseMove(&host, QPoint(360, 100));
    QVERIFY(grip->isOutsideHost());
    QTest::mouseMove(&host, QPoint(280, 100));
    QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(280, 100));
    QCOMPARE(trace, (QStringList { QStringLiteral("out"), QStringLiteral("in") }));

    // Out and released there: back to inside, then the drop in screen points.
    trace.clear();
    QTest::mousePress(&host, Qt::LeftButton, {}, press);
    QTest::mouseMove(&host, QPoint(420, 150));
    QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(430, 160));
    // The drop uses the release point and not the last move: (430, 160) plus the host's origin
    // (200, 200) is (630, 360), whereas the move would have given 620,350. The "in" comes first,
    // so a listener has already ended its outside state when the drop arrives.
    QCOMPARE(trace, (QStringList { QStringLiteral("out"), QStringLiteral("in"), QStringLiteral("drop@630,360") }));
    QVERIFY(!grip->isOutsideHost());

    // Out of the window and its 4 px margin, but under 8 px from the press
    // at the grip's right edge: nothing, not even on release.
    trace.clear();
    // From x 299 to 305 passes the edge at 300 and the margin at 304, yet the way is only the root
    // of 6² + 2², about 6.3 px. Leaving the window is therefore not enough on its own.
    QTest::mousePress(&host, Qt::LeftButton, {}, QPoint(299, 100));
    QTest::mouseMove(&host, QPoint(305, 102));
    QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(305, 102));
    QCOMPARE(trace, QStringList {});
}

NIMB_TEST_GUI_MAIN(TestFloatingPanels)
#include "tst_floating_panels.moc"
