// Titlebar metrics: the arithmetic from measured window buttons (fallbacks,
// rounding up, full screen) and the metrics of a window whose buttons the
// window manager draws.
#include "NimbTestMain.h"
#include "NimbUnifiedTitlebarMetrics.h"

#include <QtTest>

namespace {

// Takes the expected numbers in the order in which describe() prints them. The four lengths share
// one type, so two swapped arguments still compile and only show as a failing comparison.
NimbUnifiedTitlebarMetrics metrics(qreal leading, qreal centre, qreal bottom, qreal sidebar, bool fullScreen)
{
    NimbUnifiedTitlebarMetrics value;
    value.leadingClearance = leading;
    value.trafficLightCenterY = centre;
    value.trafficLightBottomY = bottom;
    value.sidebarTopClearance = sidebar;
    value.isFullScreen = fullScreen;
    return value;
}

char *describe(const NimbUnifiedTitlebarMetrics &m)
{
    // QTest::toString allocates the returned text and QCOMPARE releases it with delete[], so a
    // pointer to a local buffer would not do here.
    return QTest::toString(QStringLiteral("{%1, %2, %3, %4, %5}")
                               .arg(m.leadingClearance)
                               .arg(m.trafficLightCenterY)
                               .arg(m.trafficLightBottomY)
                               .arg(m.sidebarTopClearance)
                               .arg(m.isFullScreen ? "full screen" : "windowed"));
}

} // namespace

namespace QTest {
// Lets QCOMPARE print both values in full when they differ. The specialisation has to stand before
// the first QCOMPARE on this type, where the general template would otherwise be instantiated.
template <> char *toString(const NimbUnifiedTitlebarMetrics &m)
{
    return describe(m);
}
} // namespace QTest

class TestTitlebarMetrics : public QObject
{
    Q_OBJECT
private slots:
    void calculate_data();
    void calculate();
    void decoratedWindow_data();
    void decoratedWindow();
};

void TestTitlebarMetrics::calculate_data()
{
    QTest::addColumn<qreal>("maxX");
    QTest::addColumn<qreal>("centre");
    QTest::addColumn<qreal>("bottom");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<NimbUnifiedTitlebarMetrics>("expected");
    // Full-screen leading 16, gap 14, sidebar gap 14 in every row.
    QTest::newRow("no buttons: fallbacks") << 0.0 << 0.0 << 0.0 << false << metrics(93, 26, 23, 37, false);
    // The leading clearance is 68 + 14 = 82 and the sidebar's is the bottom plus its gap, 26 + 14
    // = 40. In the next row 82.5 becomes 83 and 40.5 becomes 41, while the bottom itself stays
    // 26.5.
    QTest::newRow("buttons to 68: 82") << 68.0 << 19.0 << 26.0 << false << metrics(82, 19, 26, 40, false);
    QTest::newRow("buttons to 68.5: rounded up to 83")
        << 68.5 << 19.0 << 26.5 << false << metrics(83, 19, 26.5, 41, false);
    QTest::newRow("full screen ignores the buttons") << 68.0 << 19.0 << 26.0 << true << metrics(16, 26, 0, 16, true);
    // A missing measurement falls back by itself: the bottom 0 becomes 23, giving 23 + 14 = 37,
    // while 70 + 14 = 84 and the centre 18 still come from the buttons.
    QTest::newRow("only the bottom missing") << 70.0 << 18.0 << 0.0 << false << metrics(84, 18, 23, 37, false);
}

void TestTitlebarMetrics::calculate()
{
    QFETCH(qreal, maxX);
    QFETCH(qreal, centre);
    QFETCH(qreal, bottom);
    QFETCH(bool, fullScreen);
    QFETCH(NimbUnifiedTitlebarMetrics, expected);
    QCOMPARE(NimbUnifiedTitlebarMetrics::calculate(maxX, centre, bottom, fullScreen, 16, 14, 14), expected);
}

void TestTitlebarMetrics::decoratedWindow_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<qreal>("leading");
    QTest::addColumn<NimbUnifiedTitlebarMetrics>("expected");
    // The 16 passed in must leave no trace when windowed; in full screen it becomes both the
    // leading and the sidebar clearance, the same result as calculate() gives.
    QTest::newRow("windowed: nothing to clear") << false << 16.0 << metrics(0, 0, 0, 0, false);
    QTest::newRow("full screen: the leading margin") << true << 16.0 << metrics(16, 26, 0, 16, true);
    QTest::newRow("full screen, other margin") << true << 24.0 << metrics(24, 26, 0, 24, true);
}

void TestTitlebarMetrics::decoratedWindow()
{
    QFETCH(bool, fullScreen);
    QFETCH(qreal, leading);
    QFETCH(NimbUnifiedTitlebarMetrics, expected);
    QCOMPARE(NimbUnifiedTitlebarMetrics::forDecoratedWindow(fullScreen, leading), expected);
}

NIMB_TEST_GUILESS_MAIN(TestTitlebarMetrics)
#include "tst_titlebar_metrics.moc"
