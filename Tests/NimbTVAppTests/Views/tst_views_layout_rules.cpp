// The window's computed layout values and the comfort filter decisions: which
// filter stages run for given settings, when the rounded signature lets the
// filter be rebuilt, the warmth white point, the bottom bar and banner inset
// rules of the stage, the overlay inset and the top bar's leading clearance,
// where the multiview tiles lie and the single stage's loading label.

#include "NimbTestMain.h"
#include "TVComfortFilter.h"
#include "TVStageLayoutRules.h"

#include <QSignalSpy>
#include <QtTest>

// Checks the calculations behind the video stage, where numbers and flags go in and a decision, a
// rectangle or a text comes out, without opening a window. Several tests are pairs: a _data
// function fills a table, and the function of the same name runs once per row, fetching the
// columns by name. Some stage rules are asked twice, through a static function and through a
// TVStageLayoutRules object, and both must agree. The filter tests look at a single plan first,
// then at the state object that decides when a changed setting is worth applying.
class TestViewsLayoutRules : public QObject
{
    Q_OBJECT
private slots:
    void filterPlan_data();
    void filterPlan();
    void filterRebuildsOnlyOnSignatureChange();
    void warmthGains();
    void bottomBar_data();
    void bottomBar();
    void bannerInset_data();
    void bannerInset();
    void insetsAndClearance();
    void emptyStage();
    void multiviewTiles_data();
    void multiviewTiles();
    void loadingLabel_data();
    void loadingLabel();
};

void TestViewsLayoutRules::filterPlan_data()
{
    QTest::addColumn<double>("brightness");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<double>("saturation");
    QTest::addColumn<double>("warmth");
    QTest::addColumn<bool>("color");
    QTest::addColumn<bool>("warm");
    QTest::addColumn<double>("kelvin");
    // The last column follows 6500 - 4500 × warmth while warming runs: 0.5 gives 6500 - 2250 =
    // 4250 and 1.0 gives 2000. Without warming it stays at 6500, also for a negative warmth.
    QTest::newRow("neutral") << 0.0 << 1.0 << 1.0 << 0.0 << false << false << 6500.0;
    QTest::newRow("negative warmth") << 0.0 << 1.0 << 1.0 << -0.5 << false << false << 6500.0;
    // The tolerance itself still counts as neutral. A warmth of 0.01 keeps the full 6500 and not
    // 6455, while 0.02 is over the limit and gives 6500 - 90 = 6410.
    QTest::newRow("warmth at tolerance") << 0.0 << 1.0 << 1.0 << 0.01 << false << false << 6500.0;
    QTest::newRow("slight warmth") << 0.0 << 1.0 << 1.0 << 0.02 << false << true << 6410.0;
    QTest::newRow("warmth half") << 0.0 << 1.0 << 1.0 << 0.5 << false << true << 4250.0;
    QTest::newRow("warmth full") << 0.0 << 1.0 << 1.0 << 1.0 << false << true << 2000.0;
    QTest::newRow("brightness within tolerance") << 0.004 << 1.0 << 1.0 << 0.0 << false << false << 6500.0;
    QTest::newRow("negative brightness") << -0.2 << 1.0 << 1.0 << 0.0 << true << false << 6500.0;
    QTest::newRow("contrast only") << 0.0 << 1.2 << 1.0 << 0.0 << true << false << 6500.0;
    QTest::newRow("saturation only") << 0.0 << 1.0 << 0.5 << 0.0 << true << false << 6500.0;
    // The two stages are decided apart from each other, so this row must switch on both, with 6500
    // - 4500 × 0.3 = 5150.
    QTest::newRow("both") << 0.1 << 1.1 << 1.3 << 0.3 << true << true << 5150.0;
}

void TestViewsLayoutRules::filterPlan()
{
    QFETCH(double, brightness);
    QFETCH(double, contrast);
    QFETCH(double, saturation);
    QFETCH(double, warmth);
    QFETCH(bool, color);
    QFETCH(bool, warm);
    QFETCH(double, kelvin);

    const auto plan = TVComfortFilterPlan::make(brightness, contrast, saturation, warmth);
    QCOMPARE(plan.colorCorrection, color);
    QCOMPARE(plan.warming, warm);
    QCOMPARE(plan.isActive(), color || warm);
    QVERIFY2(std::abs(plan.targetNeutralKelvin - kelvin) < 1e-6, qPrintable(QString::number(plan.targetNeutralKelvin)));
    // A running colour stage gets all three values, neutral ones included; a
    // stage that does not run hands the shader neutral values.
    QCOMPARE(plan.shaderBrightness(), color ? brightness : 0.0);
    // For the "contrast only" row the shader gets brightness 0.0, contrast 1.2 and saturation 1.0.
    // For "brightness within tolerance" the stage is off, so the shader gets 0.0 and not the 0.004
    // that was set.
    QCOMPARE(plan.shaderContrast(), color ? contrast : 1.0);
    QCOMPARE(plan.shaderSaturation(), color ? saturation : 1.0);
}

void TestViewsLayoutRules::filterRebuildsOnlyOnSignatureChange()
{
    TVComfortFilterUIState state;
    QCOMPARE(state.rebuildCount(), 1); // the first application always runs
    QVERIFY(!state.active());
    // The signature holds each setting rounded to two decimals, warmth first and brightness
    // second. The filter is applied again only when this text changes, so the rounding decides how
    // small a step is ignored.
    QCOMPARE(state.signature(), QStringLiteral("0.00|0.00|1.00|1.00"));
    QSignalSpy changed(&state, &TVComfortFilterUIState::filterChanged);

    // 0.101 turns the brightness part from 0.00 into 0.10, which is a new signature and the first
    // signal. The shader receives the exact 0.101, not the rounded text.
    state.setBrightness(0.101);
    QCOMPARE(changed.size(), 1);
    QVERIFY(state.active());
    QCOMPARE(state.shaderBrightness(), 0.101);

    state.setBrightness(0.104); // same second decimal: the running filter stays as it is
    QCOMPARE(changed.size(), 1);
    QCOMPARE(state.shaderBrightness(), 0.101);
    QCOMPARE(state.brightness(), 0.104);

    // 0.106 rounds to 0.11, so the signature differs from the 0.10 of the two values before and
    // the filter follows again.
    state.setBrightness(0.106);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(state.shaderBrightness(), 0.106);

    state.setWarmTint(0.5);
    QCOMPARE(state.signature(), QStringLiteral("0.50|0.11|1.00|1.00"));
    QVERIFY(state.warmthGains().z() < 1.0f);

    // Going back to neutral takes two separate changes, each with its own signature. With the
    // steps to 0.101, 0.106 and warmth 0.5 that makes five signals; the step to 0.104 sent none.
    state.setBrightness(0);
    state.setWarmTint(0);
    QVERIFY(!state.active());
    QCOMPARE(state.shaderBrightness(), 0.0);
    QCOMPARE(state.warmthGains(), QVector3D(1, 1, 1));
    QCOMPARE(changed.size(), 5);
}

void TestViewsLayoutRules::warmthGains()
{
    QCOMPARE(TVComfortFilterPlan::make(0, 1, 1, 0).warmthGains(), QVector3D(1, 1, 1));
    // Starting from neutral gains makes the first step count too: at warmth 0.25 blue must already
    // be below 1. Because the comparison is strict, two neighbouring steps with equal blue would
    // fail.
    QVector3D previous(1, 1, 1);
    for (double warmth : {0.25, 0.5, 0.75, 1.0}) {
        const QVector3D g = TVComfortFilterPlan::make(0, 1, 1, warmth).warmthGains();
        // Warmer: red kept, blue cut most, every step warmer than the last.
        QCOMPARE(g.x(), 1.0f);
        QVERIFY2(g.y() < 1.0f && g.z() < g.y(), qPrintable(QStringLiteral("%1 %2").arg(g.y()).arg(g.z())));
        QVERIFY(g.z() < previous.z());
        previous = g;
    }
}

void TestViewsLayoutRules::bottomBar_data()
{
    QTest::addColumn<bool>("web");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("mini");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("timeshift");
    QTest::addColumn<bool>("visible");
    // The first three rows are hovered and not playing, both of which would show the bar on a
    // plain stage. They prove that a web page, an empty stage or the mini TV hides it regardless.
    QTest::newRow("web broadcast, hovered") << true << false << false << true << false << false << false;
    QTest::newRow("empty stage, hovered") << false << true << false << true << false << false << false;
    QTest::newRow("mini TV, hovered") << false << false << true << true << false << false << false;
    QTest::newRow("hovered while playing") << false << false << false << true << true << false << true;
    // On a plain stage one reason is enough: the pointer over it, playback standing still, or
    // timeshift playback. Only "playing live" has none of the three, so its bar is hidden.
    QTest::newRow("paused") << false << false << false << false << false << false << true;
    QTest::newRow("playing live") << false << false << false << false << true << false << false;
    QTest::newRow("timeshift playback") << false << false << false << false << true << true << true;
}

void TestViewsLayoutRules::bottomBar()
{
    QFETCH(bool, web);
    QFETCH(bool, empty);
    QFETCH(bool, mini);
    QFETCH(bool, hover);
    QFETCH(bool, playing);
    QFETCH(bool, timeshift);
    QFETCH(bool, visible);
    QCOMPARE(TVStageLayout::isBottomControlBarVisible({web, empty, mini, hover, playing, timeshift}), visible);
    TVStageLayoutRules rules;
    QCOMPARE(rules.isBottomControlBarVisible(web, empty, mini, hover, playing, timeshift), visible);
}

void TestViewsLayoutRules::bannerInset_data()
{
    QTest::addColumn<bool>("web");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("timeshiftOn");
    QTest::addColumn<bool>("ffmpeg");
    QTest::addColumn<double>("inset");
    // A web broadcast decides before all else: this row also sets the bar, live, timeshift and
    // ffmpeg flags, which together would give 140, yet 70 is expected.
    QTest::newRow("web broadcast") << true << true << true << true << true << 70.0;
    QTest::newRow("no bar") << false << false << true << true << true << 22.0;
    QTest::newRow("on demand") << false << true << false << true << true << 112.0;
    // The extra 28 points over the plain bar's 112 need live, timeshift and ffmpeg together. Each
    // of the rows around it drops one of the three and falls back to 112.
    QTest::newRow("live with rewind buffer") << false << true << true << true << true << 140.0;
    QTest::newRow("live, buffer disabled") << false << true << true << false << true << 112.0;
    QTest::newRow("live, no ffmpeg") << false << true << true << true << false << 112.0;
}

void TestViewsLayoutRules::bannerInset()
{
    QFETCH(bool, web);
    QFETCH(bool, bar);
    QFETCH(bool, live);
    QFETCH(bool, timeshiftOn);
    QFETCH(bool, ffmpeg);
    QFETCH(double, inset);
    QCOMPARE(TVStageLayout::osdBottomInset({web, bar, live, timeshiftOn, ffmpeg}), inset);
}

void TestViewsLayoutRules::insetsAndClearance()
{
    QCOMPARE(TVStageLayout::overlayTopInset(false, false), 52.0);
    // Either flag alone is enough to bring the inset down from 52 to 16.
    QCOMPARE(TVStageLayout::overlayTopInset(true, false), 16.0);
    QCOMPARE(TVStageLayout::overlayTopInset(false, true), 16.0);
    // The clearance is the given width less 12, never below zero: 93 gives 81, while 5 would give
    // -7 and is held at 0.
    QCOMPARE(TVStageLayout::leadingClearanceWidth(93), 81.0);
    QCOMPARE(TVStageLayout::leadingClearanceWidth(5), 0.0);
    QCOMPARE(TVStageLayout::leadingClearanceWidth(0), 0.0);
    TVStageLayoutRules rules;
    QCOMPARE(rules.formattedChannelNumber(7), QStringLiteral("07"));
    QCOMPARE(rules.formattedChannelNumber(123), QStringLiteral("123"));
}

void TestViewsLayoutRules::emptyStage()
{
    // The stage is empty only when the count is zero and both flags are off; each line below
    // breaks one of these conditions.
    QVERIFY(TVStageLayout::isStageEmpty(0, false, false));
    QVERIFY(!TVStageLayout::isStageEmpty(1, false, false));
    QVERIFY(!TVStageLayout::isStageEmpty(0, true, false));
    QVERIFY(!TVStageLayout::isStageEmpty(0, false, true));
}

void TestViewsLayoutRules::multiviewTiles_data()
{
    // A 1004 x 604 grid with 4-point gaps.
    QTest::addColumn<bool>("quad");
    QTest::addColumn<int>("visible");
    QTest::addColumn<int>("position");
    QTest::addColumn<QRectF>("rect");
    // Two columns share 1004 less one gap of 4, so each is (1004 - 4) / 2 = 500 wide and the
    // second starts at 504. In a quad the rows are (604 - 4) / 2 = 300 high and the second starts
    // at 304.
    QTest::newRow("dual, left") << false << 2 << 0 << QRectF(0, 0, 500, 604);
    QTest::newRow("dual, right") << false << 2 << 1 << QRectF(504, 0, 500, 604);
    QTest::newRow("dual with one slot fills the row") << false << 1 << 0 << QRectF(0, 0, 1004, 604);
    QTest::newRow("dual with one slot, no second") << false << 1 << 1 << QRectF();
    // Four slots are visible, but the dual layout has places for positions 0 and 1 only. A
    // position without a place gets a null rectangle, not one outside the grid.
    QTest::newRow("dual never draws a third") << false << 4 << 2 << QRectF();
    QTest::newRow("quad, bottom right") << true << 4 << 3 << QRectF(504, 304, 500, 300);
    QTest::newRow("quad of three, lone tile fills its row") << true << 3 << 2 << QRectF(0, 304, 1004, 300);
    QTest::newRow("quad of three, top right") << true << 3 << 1 << QRectF(504, 0, 500, 300);
    // The number of rows comes from the visible slots and not from the layout's name, so two tiles
    // in a quad keep the full height of 604.
    QTest::newRow("quad of two is one row") << true << 2 << 1 << QRectF(504, 0, 500, 604);
    QTest::newRow("no slots") << true << 0 << 0 << QRectF();
    QTest::newRow("negative position") << true << 4 << -1 << QRectF();
}

void TestViewsLayoutRules::multiviewTiles()
{
    QFETCH(bool, quad);
    QFETCH(int, visible);
    QFETCH(int, position);
    QFETCH(QRectF, rect);
    QCOMPARE(TVStageLayout::multiviewTileRect(quad, visible, position, QSizeF(1004, 604), 4), rect);
    TVStageLayoutRules rules;
    QCOMPARE(rules.multiviewTileRect(quad, visible, position, 1004, 604, 4), rect);
}

void TestViewsLayoutRules::loadingLabel_data()
{
    QTest::addColumn<bool>("banner");
    QTest::addColumn<QVariant>("world");
    QTest::addColumn<QVariant>("channel");
    QTest::addColumn<QString>("label");
    const QVariant world = QVariantMap{{QStringLiteral("name"), QStringLiteral("Kanal Üç")},
                                       {QStringLiteral("countryCode"), QStringLiteral("TR")}};
    const QVariant channel = QVariantMap{{QStringLiteral("name"), QStringLiteral("News")},
                                         {QStringLiteral("channelNumber"), 7}};
    // The flag is the country code written in regional indicator letters, here T followed by R.
    // The label has to build it from the "TR" in the map.
    const QString flag = QString::fromUtf8("\U0001F1F9\U0001F1F7");
    // Channel numbers are padded to at least two digits, so 7 becomes 07, and longer ones such as
    // 123 are left whole.
    QTest::newRow("profile channel") << false << QVariant() << channel << QStringLiteral("CH 07 · News");
    QTest::newRow("three digits") << false << QVariant()
                                  << QVariant(QVariantMap{{QStringLiteral("name"), QStringLiteral("Far")},
                                                          {QStringLiteral("channelNumber"), 123}})
                                  << QStringLiteral("CH 123 · Far");
    QTest::newRow("world channel wins") << false << world << channel << flag + QStringLiteral(" Kanal Üç");
    // Both channels are given here, so the empty label can only come from the banner flag.
    QTest::newRow("under the banner") << true << world << channel << QString();
    QTest::newRow("nothing to name") << false << QVariant() << QVariant() << QString();
}

void TestViewsLayoutRules::loadingLabel()
{
    QFETCH(bool, banner);
    QFETCH(QVariant, world);
    QFETCH(QVariant, channel);
    QFETCH(QString, label);
    TVStageLayoutRules rules;
    QCOMPARE(rules.singleStageLoadingLabel(banner, world, channel), label);
}

// The class is declared in this source file, so the moc output it needs is included below, after
// the class is complete.
NIMB_TEST_GUILESS_MAIN(TestViewsLayoutRules)
#include "tst_views_layout_rules.moc"
