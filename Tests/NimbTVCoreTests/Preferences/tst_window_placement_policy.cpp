/*
 * Checks TVWindowPlacementPolicy::resolve() as a truth table: three window flags and an opacity go
 * in, four placement flags and the effective opacity come out. The rows fix the precedence, with
 * full screen above mini-TV and mini-TV above the pin, and hold opacity between 0.4 and 1.0.
 */
#include "NimbTestMain.h"
#include "TVWindowPlacementPolicy.h"

#include <cmath>
#include <limits>

class TestWindowPlacementPolicy : public QObject
{
    Q_OBJECT
private slots:
    void resolve_data();
    void resolve();
};

void TestWindowPlacementPolicy::resolve_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("miniTV");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<double>("opacity");
    // Expected: floating, all spaces, full-screen primary, full-screen auxiliary, opacity.
    QTest::addColumn<bool>("floating");
    QTest::addColumn<bool>("allSpaces");
    QTest::addColumn<bool>("primary");
    QTest::addColumn<bool>("auxiliary");
    QTest::addColumn<double>("effective");

    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Full screen ignores the pin and the requested 0.5: the window does not float and is fully
    // opaque.
    QTest::newRow("full screen outranks pin and opacity") << true << false << true << 0.5 << false << false << true << false << 1.0;
    QTest::newRow("full screen outranks mini-TV") << true << true << true << 0.5 << false << false << true << false << 1.0;
    // Mini-TV floats whether pinned or not, and is the case that swaps the primary role for the
    // auxiliary one.
    QTest::newRow("mini-TV floats unpinned") << false << true << false << 0.8 << true << true << false << true << 0.8;
    QTest::newRow("mini-TV pinned") << false << true << true << 1.0 << true << true << false << true << 1.0;
    QTest::newRow("mini-TV opacity clamped") << false << true << false << 0.1 << true << true << false << true << 0.4;
    // The pin adds floating and all spaces but leaves the window full-screen primary.
    QTest::newRow("normal pinned floats") << false << false << true << 1.0 << true << true << true << false << 1.0;
    QTest::newRow("normal unpinned") << false << false << false << 1.0 << false << false << true << false << 1.0;
    QTest::newRow("opacity 0.2 -> 0.4") << false << false << false << 0.2 << false << false << true << false << 0.4;
    QTest::newRow("opacity 1.7 -> 1.0") << false << false << false << 1.7 << false << false << true << false << 1.0;
    QTest::newRow("opacity 0.75 kept") << false << false << false << 0.75 << false << false << true << false << 0.75;
    QTest::newRow("opacity 0.4 kept") << false << false << false << 0.4 << false << false << true << false << 0.4;
    // NaN compares false with both limits, so a plain clamp could let it through; it has to become
    // 1.0. Minus infinity orders normally and ends at 0.4.
    QTest::newRow("opacity not a number -> 1.0") << false << false << true << nan << true << true << true << false << 1.0;
    QTest::newRow("opacity -infinity -> 0.4") << false << false << false << -inf << false << false << true << false << 0.4;
}

void TestWindowPlacementPolicy::resolve()
{
    QFETCH(bool, fullScreen);
    QFETCH(bool, miniTV);
    QFETCH(bool, pinned);
    QFETCH(double, opacity);
    QFETCH(bool, floating);
    QFETCH(bool, allSpaces);
    QFETCH(bool, primary);
    QFETCH(bool, auxiliary);
    QFETCH(double, effective);
    const auto policy = TVWindowPlacementPolicy::resolve(fullScreen, miniTV, pinned, opacity);
    // The outer parentheses keep the macro from splitting the braces at their commas. The four
    // bools are positional, so a swapped pair would still compile.
    QCOMPARE(policy, (TVWindowPlacementPolicy{floating, allSpaces, primary, auxiliary, effective}));
}

NIMB_TEST_GUILESS_MAIN(TestWindowPlacementPolicy)
#include "tst_window_placement_policy.moc"
