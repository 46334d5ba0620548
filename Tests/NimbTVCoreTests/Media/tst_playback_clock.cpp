/*
 * Checks the state a playback clock keeps, the window length and behind-live flag it derives from
 * that state, and the signals it sends on a change. Each test builds its own clock, so nothing
 * carries over from one to the next. The table-driven tests take their rows from the slot of the
 * same name ending in _data, which Qt Test calls first. Clock and receivers share one thread, so
 * signals arrive during the call that sends them and can be checked right after it, with no event
 * loop.
 */
#include "NimbTestMain.h"
#include "TVPlaybackClock.h"

#include <QSignalSpy>
#include <QTest>

class TestPlaybackClock : public QObject
{
    Q_OBJECT

private slots:
    void resetZeroesAllAndAnnouncesEachChange()
    {
        TVPlaybackClock clock;
        clock.setCurrentTime(12);
        clock.setDuration(60);
        clock.setSeekableStart(5);
        clock.setSeekableEnd(55);
        clock.setBehindLiveSeconds(8);
        QVERIFY(clock.isBehindLive());

        QStringList order;
        // The braced list needs five pairs of one type: the literals decay to const char * and the
        // signals all have to share one signature.
        for (const auto &entry : {std::pair{&TVPlaybackClock::currentTimeChanged, "currentTime"},
                                    std::pair{&TVPlaybackClock::durationChanged, "duration"},
                                    std::pair{&TVPlaybackClock::seekableStartChanged, "seekableStart"},
                                    std::pair{&TVPlaybackClock::seekableEndChanged, "seekableEnd"},
                                    std::pair{&TVPlaybackClock::behindLiveSecondsChanged, "behindLiveSeconds"}}) {
            const char *name = entry.second;
            // Connected after the setters above have run, so the list records only what reset()
            // sends.
            connect(&clock, entry.first, this, [&order, name] { order << QString::fromLatin1(name); });
        }
        QSignalSpy behindSpy(&clock, &TVPlaybackClock::isBehindLiveChanged);
        QSignalSpy windowSpy(&clock, &TVPlaybackClock::seekableDurationChanged);

        clock.reset();
        QCOMPARE(order, (QStringList{"currentTime", "duration", "seekableStart", "seekableEnd", "behindLiveSeconds"}));
        QCOMPARE(clock.currentTime(), 0.0);
        QCOMPARE(clock.duration(), 0.0);
        QCOMPARE(clock.seekableStart(), 0.0);
        QCOMPARE(clock.seekableEnd(), 0.0);
        QCOMPARE(clock.behindLiveSeconds(), 0.0);
        QCOMPARE(clock.seekableDuration(), 0.0);
        QVERIFY(!clock.isBehindLive());
        // Going from 8 seconds to 0 crosses the threshold once.
        QCOMPARE(behindSpy.count(), 1);
        // The window starts at 50. Start is cleared before end, so it may pass through 55 on its
        // way to 0; the exact count is left open.
        QVERIFY(windowSpy.count() >= 1);

        // A clock already at rest stays silent.
        order.clear();
        clock.reset();
        QVERIFY(order.isEmpty());
    }

    void derivedValues_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("behind");
        QTest::addColumn<double>("expectedDuration");
        QTest::addColumn<bool>("expectedBehind");
        QTest::newRow("window 5..55") << 5.0 << 55.0 << 0.0 << 50.0 << false;
        // 50 - 80 would be -30; a negative length is reported as 0.
        QTest::newRow("inverted window clamps to 0") << 80.0 << 50.0 << 0.0 << 0.0 << false;
        // The threshold itself still counts as live; only more than 5 seconds is behind.
        QTest::newRow("exactly 5 s behind is live") << 0.0 << 10.0 << 5.0 << 10.0 << false;
        QTest::newRow("5.1 s behind") << 0.0 << 10.0 << 5.1 << 10.0 << true;
        QTest::newRow("far behind") << 100.0 << 1900.0 << 600.0 << 1800.0 << true;
    }

    void derivedValues()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(double, behind);
        TVPlaybackClock clock;
        clock.setSeekableStart(start);
        clock.setSeekableEnd(end);
        clock.setBehindLiveSeconds(behind);
        QTEST(clock.seekableDuration(), "expectedDuration");
        QTEST(clock.isBehindLive(), "expectedBehind");
        QCOMPARE(clock.property("seekableDuration").toDouble(), clock.seekableDuration());
        QCOMPARE(clock.property("isBehindLive").toBool(), clock.isBehindLive());
    }

    // The periodic paths write only moves of at least one step.
    void throttledWrites_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("initial");
        QTest::addColumn<double>("proposed");
        QTest::addColumn<bool>("stored");
        QTest::newRow("time +0.10 held") << "currentTime" << 10.0 << 10.1 << false;
        // 0.125 and 0.25 are exact in binary, so these rows land precisely on the step, which is
        // finer for the time than for the other fields.
        QTest::newRow("time +0.125 stored") << "currentTime" << 10.0 << 10.125 << true;
        // The size of the move counts, not its direction.
        QTest::newRow("time backwards 0.5 stored") << "currentTime" << 10.0 << 9.5 << true;
        QTest::newRow("start +0.2 held") << "seekableStart" << 4.0 << 4.2 << false;
        QTest::newRow("start +0.25 stored") << "seekableStart" << 4.0 << 4.25 << true;
        QTest::newRow("end -0.3 stored") << "seekableEnd" << 40.0 << 39.7 << true;
        QTest::newRow("end +0.1 held") << "seekableEnd" << 40.0 << 40.1 << false;
        QTest::newRow("behind +0.24 held") << "behindLiveSeconds" << 3.0 << 3.24 << false;
        QTest::newRow("behind -0.5 stored") << "behindLiveSeconds" << 3.0 << 2.5 << true;
    }

    void throttledWrites()
    {
        QFETCH(QString, field);
        QFETCH(double, initial);
        QFETCH(double, proposed);
        QFETCH(bool, stored);

        TVPlaybackClock clock;
        // setProperty() returns false for a name that is no declared property, so a misspelt field
        // fails here.
        QVERIFY(clock.setProperty(field.toLatin1(), initial));
        bool wrote = false;
        if (field == "currentTime")
            wrote = clock.setCurrentTimeIfMoved(proposed);
        else if (field == "seekableStart")
            wrote = clock.setSeekableStartIfMoved(proposed);
        else if (field == "seekableEnd")
            wrote = clock.setSeekableEndIfMoved(proposed);
        else
            wrote = clock.setBehindLiveSecondsIfMoved(proposed);
        QCOMPARE(wrote, stored);
        QCOMPARE(clock.property(field.toLatin1()).toDouble(), stored ? proposed : initial);
    }

    void behindLiveNotifiesOnlyWhenCrossingTheThreshold()
    {
        TVPlaybackClock clock;
        QSignalSpy spy(&clock, &TVPlaybackClock::isBehindLiveChanged);
        clock.setBehindLiveSeconds(3);
        clock.setBehindLiveSeconds(5);
        QCOMPARE(spy.count(), 0);
        // 7 crosses the threshold and notifies; 30 stays on the same side and does not.
        clock.setBehindLiveSeconds(7);
        clock.setBehindLiveSeconds(30);
        QCOMPARE(spy.count(), 1);
        clock.setBehindLiveSeconds(0);
        QCOMPARE(spy.count(), 2);
    }
};

NIMB_TEST_GUILESS_MAIN(TestPlaybackClock)
#include "tst_playback_clock.moc"
