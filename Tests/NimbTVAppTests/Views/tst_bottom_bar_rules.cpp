// The bottom control bar's rules: the time formatter, which rows, badges,
// buttons and menus show, the speed and buffer menus, and the live rewind
// scrubber's derived values and drag.

#include "TVBottomBarRules.h"

#include <NimbTestMain.h>

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;
using namespace TVBottomBar;

// Checks the bar's rules as plain values, with no window or QML. Three things are exercised: the
// free functions of the TVBottomBar namespace, the same rules reached through a TVBottomBarRules
// object, and TimeshiftScrubUIState, the state behind the rewind slider. For the table-driven
// cases Qt Test runs the slot ending in _data first, then its partner once per row. QFETCH finds a
// column by name, so name and type must match on both sides. Rows share no state, as objects are
// built afresh inside the test bodies.
class TestBottomBarRules : public QObject
{
    Q_OBJECT

private slots:
    // Seconds are cut, not rounded: 59.9 stays 00:59, and 3599.99 stays 59:59 instead of tipping
    // over into 1:00:00. Minutes keep two digits; hours appear from 3600 s on, unpadded and free
    // to grow past two digits. Input that is no usable length (NaN, infinity, below zero) reads
    // 00:00.
    void formatTime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << u"00:00"_s;
        QTest::newRow("fraction dropped") << 59.9 << u"00:59"_s;
        QTest::newRow("a minute and one") << 61.0 << u"01:01"_s;
        QTest::newRow("ninety") << 90.0 << u"01:30"_s;
        QTest::newRow("last second below an hour") << 3599.99 << u"59:59"_s;
        QTest::newRow("an hour") << 3600.0 << u"1:00:00"_s;
        QTest::newRow("hours, minutes, seconds") << 3723.0 << u"1:02:03"_s;
        QTest::newRow("a hundred hours") << 360000.0 << u"100:00:00"_s;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << u"00:00"_s;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << u"00:00"_s;
        QTest::newRow("negative") << -1.0 << u"00:00"_s;
    }
    void formatTime()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        // The free function and the object's method must agree, so a change to only one of them
        // fails here.
        QCOMPARE(TVBottomBar::formatTime(seconds), text);
        QCOMPARE(TVBottomBarRules().formatTime(seconds), text);
    }

    // Which second row shows: live wins; an on-demand line needs more than 1 s.
    void secondRow_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("row");
        QTest::newRow("live, no duration") << true << 0.0 << u"live"_s;
        QTest::newRow("live with a duration") << true << 600.0 << u"live"_s;
        QTest::newRow("on demand 1.5 s") << false << 1.5 << u"onDemand"_s;
        // The limit is exclusive, so exactly 1.0 s gives no row. An unknown length arrives as NaN
        // and must land there as well.
        QTest::newRow("on demand exactly 1 s") << false << 1.0 << u"none"_s;
        QTest::newRow("on demand unknown length") << false << std::numeric_limits<double>::quiet_NaN() << u"none"_s;
    }
    void secondRow()
    {
        QFETCH(bool, live);
        QFETCH(double, duration);
        QFETCH(QString, row);
        QCOMPARE(TVBottomBarRules().secondRow(live, duration), row);
    }

    // What a live or on-demand stream in or out of the buffer shows.
    void visibility_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("timeshift");
        QTest::addColumn<bool>("behind");
        QTest::addColumn<bool>("behindPair");
        QTest::addColumn<bool>("speedMenu");
        QTest::addColumn<bool>("forward");
        QTest::newRow("live edge") << true << false << false << false << false << false;
        // Playing from the buffer is not enough by itself: with behind false the bar looks just as
        // it does at the live edge. The functions receive only the flag, so the seconds in the row
        // names illustrate it and test no threshold.
        QTest::newRow("buffer, 4 s behind") << true << true << false << false << false << false;
        QTest::newRow("buffer, 90 s behind") << true << true << true << true << true << true;
        // On demand, the speed menu shows without any buffer, while the pair and the forward
        // button stay tied to being behind live.
        QTest::newRow("on demand") << false << false << false << false << true << false;
    }
    void visibility()
    {
        QFETCH(bool, live);
        QFETCH(bool, timeshift);
        QFETCH(bool, behind);
        QFETCH(bool, behindPair);
        QFETCH(bool, speedMenu);
        QFETCH(bool, forward);
        QCOMPARE(showsBehindLivePair(timeshift, behind), behindPair);
        QCOMPARE(showsSpeedMenu(live, timeshift, behind), speedMenu);
        QCOMPARE(showsForwardButton(timeshift, behind), forward);
    }

    // Boundary checks. Thirteen chapters, one above maxChapters, still show the strip, so the
    // maximum does not hide it; zero chapters do. The scrubber row needs all three flags, which is
    // shown by dropping one at a time. The save button's limit is inclusive: 5.0 shows it, 4.9
    // does not.
    void rowsAndButtons()
    {
        QVERIFY(showsChapterStrip(13, false));
        QVERIFY(!showsChapterStrip(13, true));
        QVERIFY(!showsChapterStrip(0, false));
        QCOMPARE(maxChapters, 12);
        QVERIFY(showsScrubberRow(true, true, true));
        QVERIFY(!showsScrubberRow(true, false, true));
        QVERIFY(!showsScrubberRow(true, true, false));
        QVERIFY(!showsScrubberRow(false, true, true));
        QVERIFY(!showsSaveLastButton(4.9));
        QVERIFY(showsSaveLastButton(5.0));
    }

    // Every rate of the menu and its label; 1.25 keeps both decimals.
    void speedMenu()
    {
        QStringList labels;
        for (double rate : speedRates())
            labels << speedLabel(rate);
        // Compares the whole list, so the order of the rates is fixed along with their texts.
        // Trailing zeros go (1× and 1.5×), and the sign is the multiplication sign, not the letter
        // x.
        QCOMPARE(labels, QStringList({u"0.5×"_s, u"0.75×"_s, u"1×"_s, u"1.25×"_s, u"1.5×"_s, u"2×"_s, u"2.5×"_s}));
        QCOMPARE(TVBottomBarRules().speedRates().size(), 7);
    }

    // Each expected list holds one mark per menu entry, in the order 2, 5, 10, 15, 30. A current
    // value of 7 matches no entry and leaves all five unmarked; it is not moved to the nearest
    // choice.
    void bufferMenu_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("marks");
        QTest::newRow("5 minutes") << 5 << QStringList({u""_s, u"✓ "_s, u""_s, u""_s, u""_s});
        QTest::newRow("30 minutes") << 30 << QStringList({u""_s, u""_s, u""_s, u""_s, u"✓ "_s});
        QTest::newRow("7 minutes: none") << 7 << QStringList({u""_s, u""_s, u""_s, u""_s, u""_s});
    }
    void bufferMenu()
    {
        QFETCH(int, current);
        QFETCH(QStringList, marks);
        // Pins the entries and their order first, since the marks below are compared by position.
        QCOMPARE(bufferMenuMinutes(), QList<int>({2, 5, 10, 15, 30}));
        QStringList got;
        for (int m : bufferMenuMinutes())
            got << bufferMenuMark(m, current);
        QCOMPARE(got, marks);
    }

    // The first four columns are set on the object, the last four are expected back. Position
    // counts from the oldest moment, so it equals window minus behind: 300 s buffered gives 300 -
    // 8 = 292, and 90 s behind puts the thumb at 202. With nothing buffered the window is still 4
    // s, so the slider keeps a usable range.
    void scrubValues_data()
    {
        QTest::addColumn<double>("buffered");
        QTest::addColumn<double>("seekable");
        QTest::addColumn<double>("behindLive");
        QTest::addColumn<bool>("timeshift");
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("behind");
        QTest::addColumn<double>("position");
        QTest::addColumn<bool>("showsTime");
        // The range runs from live (the buffer's newest moment) back to the
        // oldest moment the rewind player may seek to, 8 s after the buffer's
        // oldest (half of a span under 16 s): the clock's span while it plays
        // the buffer, else the buffered span.
        QTest::newRow("just started") << 0.0 << 0.0 << 0.0 << false << 4.0 << 0.0 << 4.0 << false;
        QTest::newRow("300 s live") << 300.0 << 0.0 << 0.0 << false << 292.0 << 0.0 << 292.0 << false;
        // Outside buffer playback the seekable span of 400 and the 90 s are both ignored; the
        // window comes from the 300 s buffered and the thumb sits at the live end.
        QTest::newRow("live ignores a stale clock") << 300.0 << 400.0 << 90.0 << false << 292.0 << 0.0 << 292.0
                                                    << false;
        // A seekable span of 0 means none is known yet, so the buffered 300 s stand in and the
        // result equals the next row's.
        QTest::newRow("90 s behind, span not reported yet") << 300.0 << 0.0 << 90.0 << true << 292.0 << 90.0
                                                            << 202.0 << true;
        QTest::newRow("90 s behind in the player's span") << 300.0 << 300.0 << 90.0 << true << 292.0 << 90.0
                                                          << 202.0 << true;
        QTest::newRow("4 s behind") << 300.0 << 300.0 << 4.0 << true << 292.0 << 4.0 << 288.0 << true;
        // The time label needs more than 3 s; exactly 3 does not count, though behind and position
        // still carry the real 3 s.
        QTest::newRow("exactly 3 s behind") << 300.0 << 300.0 << 3.0 << true << 292.0 << 3.0 << 289.0 << false;
        // The window is 40 - 8 = 32, and the 50 s behind are clamped to it, which keeps the
        // position at 0 instead of -18.
        QTest::newRow("behind beyond the window") << 40.0 << 0.0 << 50.0 << true << 32.0 << 32.0 << 0.0 << true;
        // The player's span of 10 wins over the 30 buffered; being under 16, it gives up half, not
        // 8, and leaves 5.
        QTest::newRow("short span keeps half") << 30.0 << 10.0 << 0.0 << true << 5.0 << 0.0 << 5.0 << false;
        QTest::newRow("a short buffer keeps half") << 12.0 << 0.0 << 0.0 << false << 6.0 << 0.0 << 6.0 << false;
        QTest::newRow("seekable 400 over 300 buffered") << 300.0 << 400.0 << 10.0 << true << 392.0 << 10.0 << 382.0
                                                        << true;
    }
    void scrubValues()
    {
        QFETCH(double, buffered);
        QFETCH(double, seekable);
        QFETCH(double, behindLive);
        QFETCH(bool, timeshift);
        QFETCH(double, window);
        QFETCH(double, behind);
        QFETCH(double, position);
        QFETCH(bool, showsTime);
        TimeshiftScrubUIState scrub;
        scrub.setBufferedSeconds(buffered);
        scrub.setSeekableDuration(seekable);
        scrub.setBehindLiveSeconds(behindLive);
        scrub.setIsTimeshiftPlayback(timeshift);
        QCOMPARE(scrub.window(), window);
        QCOMPARE(scrub.behind(), behind);
        QCOMPARE(scrub.position(), position);
        // With no drag under way, the slider and the shown distance must simply mirror the values
        // derived from the clock.
        QCOMPARE(scrub.sliderValue(), position);
        QCOMPARE(scrub.shownBehind(), behind);
        QCOMPARE(scrub.behindLabelShowsTime(), showsTime);
    }

    // The thumb starts where the picture is, the label follows it while it is
    // held, and only the release answers a distance behind live.
    void dragFollowsTheThumb_data()
    {
        QTest::addColumn<double>("thumb");
        QTest::addColumn<double>("shownBehind");
        QTest::addColumn<bool>("showsTime");
        QTest::addColumn<double>("released");
        QTest::newRow("1 s from the right end") << 299.0 << 1.0 << false << 1.0;
        // The expected value is written as the same subtraction the window of 300 implies, so it
        // carries the same floating-point rounding. At about 2.6 s it stays under the 3 s label
        // limit.
        QTest::newRow("2.6 s from the end") << 297.4 << 300.0 - 297.4 << false << 300.0 - 297.4;
        QTest::newRow("two minutes back") << 180.0 << 120.0 << true << 120.0;
        QTest::newRow("the oldest moment") << 0.0 << 300.0 << true << 300.0;
    }
    void dragFollowsTheThumb()
    {
        QFETCH(double, thumb);
        QFETCH(double, shownBehind);
        QFETCH(bool, showsTime);
        QFETCH(double, released);
        TimeshiftScrubUIState scrub;
        // The two spans differ on purpose in effect: 308 - 8 gives the window of 300 that the rows
        // rely on, whereas the buffered 320 would give 312. At 90 s behind, the drag therefore
        // starts at 210.
        scrub.setBufferedSeconds(320);
        scrub.setSeekableDuration(308);
        scrub.setIsTimeshiftPlayback(true);
        scrub.setBehindLiveSeconds(90);
        // Created after the setters, so only signals from the drag itself are counted.
        QSignalSpy changed(&scrub, &TimeshiftScrubUIState::changed);
        scrub.beginDrag();
        QVERIFY(scrub.isScrubbing());
        QCOMPARE(scrub.draftPosition(), 210.0);
        QCOMPARE(scrub.sliderValue(), 210.0);
        scrub.setDraftPosition(thumb);
        QCOMPARE(scrub.sliderValue(), thumb);
        QCOMPARE(scrub.shownBehind(), shownBehind);
        QCOMPARE(scrub.behindLabelShowsTime(), showsTime);
        // The picture has not moved while the thumb is held.
        QCOMPARE(scrub.behind(), 90.0);
        // Ending the drag returns the distance behind live but leaves the clock alone, so it is up
        // to the caller to seek. With behindLive still 90, the slider falls back to 210 once the
        // draft no longer applies.
        QCOMPARE(scrub.endDrag(), released);
        QVERIFY(!scrub.isScrubbing());
        QCOMPARE(scrub.sliderValue(), 210.0);
        QCOMPARE(scrub.shownBehind(), 90.0);
        // One signal at least for begin, move and end. No row uses 210 as its thumb, so the move
        // is always a real change; extra signals are allowed.
        QVERIFY(changed.count() >= 3);
    }
};

// A Q_OBJECT class declared in a .cpp file needs its generated .moc included at the end; Qt Test
// finds the private slots through that meta-object.
NIMB_TEST_GUILESS_MAIN(TestBottomBarRules)
#include "tst_bottom_bar_rules.moc"
