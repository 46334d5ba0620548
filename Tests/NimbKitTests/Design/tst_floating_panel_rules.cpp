// Where floating panels go, which screen they go on, when a press on a panel
// becomes a drag of it, and what a tear-off drag reports on its way out of and
// back into its host window. Coordinates grow downwards.
#include "NimbFloatingPanelRules.h"
#include "NimbTestMain.h"

#include <QtTest>

using Rects = QList<QRectF>;
Q_DECLARE_METATYPE(std::optional<qsizetype>)

namespace {

// One pointer event of a scripted drag: press, move or release at a point.
struct PointerStep
{
    char kind; // 'p', 'm', 'r', 'c' (cancel)
    QPointF at;
};
using Script = QList<PointerStep>;

} // namespace
Q_DECLARE_METATYPE(Script)

class TestFloatingPanelRules : public QObject
{
    Q_OBJECT
private slots:
    void centredOrigin_data();
    void centredOrigin();
    void screenChoice_data();
    void screenChoice();
    void clickOrDrag_data();
    void clickOrDrag();
    void tearOff_data();
    void tearOff();
};

void TestFloatingPanelRules::centredOrigin_data()
{
    QTest::addColumn<QRectF>("available");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QPointF>("origin");
    // 1440x900 screen whose bottom 25 px hold a dock: 40 above the centre.
    QTest::newRow("400x300 above the centre") << QRectF(0, 0, 1440, 875) << QSizeF(400, 300) << QPointF(520, 247.5);
    QTest::newRow("area not at the screen's corner")
        << QRectF(1920, 30, 1280, 994) << QSizeF(200, 100) << QPointF(2460, 437);
    // Up to 32 px taller than the area still fits the 24 px bottom margin.
    QTest::newRow("32 px taller: unchanged") << QRectF(0, 0, 1440, 875) << QSizeF(300, 907) << QPointF(570, -56);
    QTest::newRow("33 px taller: bottom 24 above the area's bottom")
        << QRectF(0, 0, 1440, 875) << QSizeF(300, 908) << QPointF(570, -57);
    QTest::newRow("much taller: bottom edge kept, top runs off")
        << QRectF(0, 100, 800, 500) << QSizeF(100, 900) << QPointF(350, -324);
}

void TestFloatingPanelRules::centredOrigin()
{
    QFETCH(QRectF, available);
    QFETCH(QSizeF, size);
    QFETCH(QPointF, origin);
    QCOMPARE(NimbFloatingPanelRules::centredOrigin(available, size), origin);
}

void TestFloatingPanelRules::screenChoice_data()
{
    QTest::addColumn<Rects>("screens");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<std::optional<qsizetype>>("primary");
    QTest::addColumn<std::optional<qsizetype>>("chosen");
    const Rects two { QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1280, 1024) };
    using I = std::optional<qsizetype>;
    QTest::newRow("pointer on the second") << two << QPointF(2000, 500) << I(0) << I(1);
    QTest::newRow("pointer on the first") << two << QPointF(10, 10) << I(1) << I(0);
    QTest::newRow("pointer off every screen: primary") << two << QPointF(-50, -50) << I(1) << I(1);
    QTest::newRow("no primary: first") << two << QPointF(5000, 0) << I() << I(0);
    QTest::newRow("primary out of range: first") << two << QPointF(5000, 0) << I(7) << I(0);
    QTest::newRow("no screens") << Rects {} << QPointF(0, 0) << I(0) << I();
}

void TestFloatingPanelRules::screenChoice()
{
    QFETCH(Rects, screens);
    QFETCH(QPointF, pointer);
    QFETCH(std::optional<qsizetype>, primary);
    QFETCH(std::optional<qsizetype>, chosen);
    QCOMPARE(NimbFloatingPanelRules::screenIndexFor(screens, pointer, primary), chosen);
}

void TestFloatingPanelRules::clickOrDrag_data()
{
    // Panel at (100, 100); press at (500, 400). Each step prints what it did:
    // "pass" (the content gets the event), "begin@x,y", "move@x,y"; a release
    // prints "end" (held back from the content) or "release"; a cancel prints
    // "cancelled" or "idle".
    QTest::addColumn<bool>("onSelfTrackingControl");
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("trace");
    QTest::newRow("3 px stays a click") << false << Script { { 'm', { 503, 400 } }, { 'r', { 503, 400 } } }
                                        << QStringList { "pass", "release" };
    QTest::newRow("diagonal under 4 px stays a click")
        << false << Script { { 'm', { 502.5, 403 } }, { 'r', { 502.5, 403 } } } << QStringList { "pass", "release" };
    QTest::newRow("4 px starts the drag, the panel follows")
        << false << Script { { 'm', { 504, 400 } }, { 'm', { 530, 380 } }, { 'r', { 530, 380 } } }
        << QStringList { "begin@104,100", "move@130,80", "end" };
    QTest::newRow("back within 4 px of the start keeps dragging")
        << false << Script { { 'm', { 510, 400 } }, { 'm', { 501, 400 } }, { 'r', { 501, 400 } } }
        << QStringList { "begin@110,100", "move@101,100", "end" };
    QTest::newRow("a text field or slider never drags")
        << true << Script { { 'm', { 600, 600 } }, { 'm', { 900, 900 } }, { 'r', { 900, 900 } } }
        << QStringList { "pass", "pass", "release" };
    QTest::newRow("cancel during a drag reports it")
        << false << Script { { 'm', { 520, 400 } }, { 'c', {} }, { 'm', { 560, 400 } } }
        << QStringList { "begin@120,100", "cancelled", "pass" };
    QTest::newRow("cancel before the drag reports nothing")
        << false << Script { { 'm', { 501, 400 } }, { 'c', {} } } << QStringList { "pass", "idle" };
    QTest::newRow("a new press forgets the drag")
        << false << Script { { 'm', { 520, 400 } }, { 'p', { 0, 0 } }, { 'm', { 2, 0 } }, { 'r', { 2, 0 } } }
        << QStringList { "begin@120,100", "pass", "release" };
}

void TestFloatingPanelRules::clickOrDrag()
{
    QFETCH(bool, onSelfTrackingControl);
    QFETCH(Script, script);
    QFETCH(QStringList, trace);
    NimbPanelDragTracker tracker;
    tracker.press(QPointF(500, 400), QPointF(100, 100), onSelfTrackingControl);
    QStringList got;
    auto point = [](QPointF p) { return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()); };
    for (const PointerStep &step : script) {
        switch (step.kind) {
        case 'p':
            tracker.press(step.at, QPointF(100, 100), false);
            break;
        case 'm': {
            const NimbPanelDragTracker::Step moved = tracker.move(step.at);
            if (moved.passOn)
                got << QStringLiteral("pass");
            else
                got << (moved.began ? QStringLiteral("begin@") : QStringLiteral("move@")) + point(moved.origin);
            break;
        }
        case 'r':
            got << (tracker.release() ? QStringLiteral("end") : QStringLiteral("release"));
            break;
        case 'c':
            got << (tracker.reset() ? QStringLiteral("cancelled") : QStringLiteral("idle"));
            break;
        }
    }
    QCOMPARE(got, trace);
}

void TestFloatingPanelRules::tearOff_data()
{
    // Press at (480, 200), 20 px inside the host's right edge. A move prints
    // "out"/"in" on a change, "-" when nothing is reported; a release prints
    // "in" before the drop when it came back to inside, then "drop@x,y"; a
    // cancel prints "in" or "-".
    QTest::addColumn<QRectF>("host");
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("trace");
    const QRectF host(100, 100, 400, 300);
    QTest::newRow("out and back in") << host
                                     << Script { { 'm', { 520, 200 } }, { 'm', { 450, 200 } }, { 'r', { 450, 200 } } }
                                     << QStringList { "out", "in" };
    QTest::newRow("dropped outside") << host << Script { { 'm', { 600, 250 } }, { 'r', { 610, 260 } } }
                                     << QStringList { "out", "in", "drop@610,260" };
    QTest::newRow("released inside: no drop")
        << host << Script { { 'm', { 490, 220 } }, { 'r', { 490, 220 } } } << QStringList { "-" };
    QTest::newRow("the 4 px margin counts as inside")
        << host << Script { { 'm', { 504, 200 } }, { 'm', { 505, 200 } }, { 'r', { 505, 200 } } }
        << QStringList { "-", "out", "in", "drop@505,200" };
    // A host whose right edge is 3 px from the press: the pointer leaves the
    // grown frame at 487 px, still under 8 px from the press.
    const QRectF narrow(100, 100, 383, 300);
    QTest::newRow("within 8 px of the press reports nothing")
        << narrow << Script { { 'm', { 487.5, 200 } } } << QStringList { "-" };
    QTest::newRow("within 8 px, released outside the host: no drop")
        << narrow << Script { { 'm', { 487.9, 200 } }, { 'r', { 487.9, 200 } } } << QStringList { "-" };
    QTest::newRow("cancel while outside reports inside")
        << host << Script { { 'm', { 700, 200 } }, { 'c', {} }, { 'm', { 800, 200 } } }
        << QStringList { "out", "in", "-" };
}

void TestFloatingPanelRules::tearOff()
{
    QFETCH(QRectF, host);
    QFETCH(Script, script);
    QFETCH(QStringList, trace);
    NimbTearOffTracker tracker;
    tracker.press(QPointF(480, 200));
    QStringList got;
    for (const PointerStep &step : script) {
        switch (step.kind) {
        case 'm': {
            const std::optional<bool> changed = tracker.move(step.at, host);
            got << (!changed ? QStringLiteral("-") : *changed ? QStringLiteral("out") : QStringLiteral("in"));
            break;
        }
        case 'r': {
            const NimbTearOffTracker::Release release = tracker.release(step.at);
            if (release.reportInside)
                got << QStringLiteral("in");
            if (release.dropPoint)
                got << QStringLiteral("drop@%1,%2").arg(release.dropPoint->x()).arg(release.dropPoint->y());
            break;
        }
        case 'c':
            got << (tracker.cancel() ? QStringLiteral("in") : QStringLiteral("-"));
            break;
        }
    }
    QCOMPARE(got, trace);
}

NIMB_TEST_GUILESS_MAIN(TestFloatingPanelRules)
#include "tst_floating_panel_rules.moc"
