// The chrome on its own, with no view model around it: its setters emit only
// on a change and only their own signal; the sleep timer's countdown asks for
// the fade, the pause and the sound back in that order; auto-zap asks for a
// step each time its interval runs out and refuses without two channels.
// Time is stepped by hand (NimbSteppedTimers).

#include "NimbSteppedTimers.h"
#include "NimbTestMain.h"
#include "TVChromeUIState.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Every notify signal of the chrome's properties, by property name.
QMap<QString, std::shared_ptr<QSignalSpy>> spyOnEveryProperty(TVChromeUIState &chrome)
{
    // QSignalSpy cannot be copied, while QMap needs values that can, hence the shared pointers.
    QMap<QString, std::shared_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = chrome.metaObject();
    // Starting at propertyOffset() leaves out what the chrome inherits, such as QObject's
    // objectName.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Keyed by property, not by signal: if two properties shared one notify signal, a single
        // emission would be counted under both names.
        spies.insert(QString::fromLatin1(property.name()),
                     std::make_shared<QSignalSpy>(&chrome, property.notifySignal()));
    }
    return spies;
}

// The properties whose notify fired since the spies were made.
QStringList notified(const QMap<QString, std::shared_ptr<QSignalSpy>> &spies)
{
    QStringList names;
    // QMap iterates in key order, so the list comes out sorted by property name whatever order the
    // signals fired in. An entry reads like "guideVisiblex1".
    for (auto it = spies.cbegin(); it != spies.cend(); ++it) {
        // Silent properties are left out, so an empty list means that nothing was notified.
        if (it.value()->count() > 0)
            names << it.key() + QLatin1Char('x') + QString::number(it.value()->count());
    }
    return names;
}

} // namespace

// Each test makes its own chrome, so no state passes between them. Those that involve time also
// give it stepped timers, where a minute passes in one call and a signal can be pinned to an exact
// second.
class TestChromeUIState : public QObject
{
    Q_OBJECT

private slots:
    void flagSettersEmitOnlyOnChange_data();
    void flagSettersEmitOnlyOnChange();
    void sleepCountdownFadesPausesAndGivesTheSoundBack();
    void sleepStoppedInTheFadeGivesTheSoundBackOnly_data();
    void sleepStoppedInTheFadeGivesTheSoundBackOnly();
    void autoZapStepsEachIntervalAndNeedsTwoChannels();
    void badgesFollowTheLanguage();
};

void TestChromeUIState::flagSettersEmitOnlyOnChange_data()
{
    // The property is named by text, so one test body can serve every flag through Qt's property
    // system.
    QTest::addColumn<QString>("property");
    QTest::addColumn<bool>("initial");
    // The sidebar starts shown; every overlay starts hidden.
    QTest::newRow("sidebar") << QStringLiteral("sidebarVisible") << true;
    QTest::newRow("world atlas") << QStringLiteral("worldAtlasVisible") << false;
    QTest::newRow("guide") << QStringLiteral("guideVisible") << false;
    QTest::newRow("quick jump") << QStringLiteral("quickJumpVisible") << false;
    QTest::newRow("remote") << QStringLiteral("remoteVisible") << false;
    QTest::newRow("stats") << QStringLiteral("statsVisible") << false;
    QTest::newRow("version sheet") << QStringLiteral("versionSheetVisible") << false;
    QTest::newRow("banner") << QStringLiteral("osdVisible") << false;
}

void TestChromeUIState::flagSettersEmitOnlyOnChange()
{
    QFETCH(QString, property);
    QFETCH(bool, initial);
    TVChromeUIState chrome;
    const QByteArray name = property.toLatin1();
    QCOMPARE(chrome.property(name.constData()).toBool(), initial);

    auto spies = spyOnEveryProperty(chrome);
    // setProperty() returns false for a name that is not a declared property, so this also catches
    // a misspelt row.
    QVERIFY(chrome.setProperty(name.constData(), initial));
    QCOMPARE(notified(spies), QStringList());

    QVERIFY(chrome.setProperty(name.constData(), !initial));
    QCOMPARE(chrome.property(name.constData()).toBool(), !initial);
    // Comparing the whole list, not just the one entry, is what shows that no other property was
    // notified.
    QCOMPARE(notified(spies), QStringList{property + QStringLiteral("x1")});

    // The spies keep counting from their creation, so an unchanged "x1" means that this second,
    // equal write sent nothing.
    QVERIFY(chrome.setProperty(name.constData(), !initial));
    QCOMPARE(notified(spies), QStringList{property + QStringLiteral("x1")});
}

void TestChromeUIState::sleepCountdownFadesPausesAndGivesTheSoundBack()
{
    TVChromeUIState chrome;
    auto timers = std::make_shared<NimbSteppedTimers>();
    // Must come before a timer is started, so that the countdown runs on stepped time from its
    // first second.
    chrome.setTimerSource(timers);
    // What the chrome asks of the other areas, in order.
    QStringList asked;
    connect(&chrome, &TVChromeUIState::sleepCountdownStarted, this, [&] { asked << QStringLiteral("start"); });
    connect(&chrome, &TVChromeUIState::sleepFadeStepped, this,
            [&](int left) { asked << QStringLiteral("fade %1").arg(left); });
    connect(&chrome, &TVChromeUIState::sleepFadeEnded, this, [&] { asked << QStringLiteral("sound back"); });
    connect(&chrome, &TVChromeUIState::sleepTimerElapsed, this, [&] {
        // Everything pauses while the timer still runs; it is off only after.
        QVERIFY(chrome.sleepPreset() != SleepTimerPreset::off);
        // A failed QVERIFY returns only from this lambda, so "pause" would then be missing from
        // the list and the comparison further down would fail as well.
        asked << QStringLiteral("pause");
    });
    QStringList toasts;
    connect(&chrome, &TVChromeUIState::toastRequested, this, [&](const QString &t) { toasts << t; });
    QSignalSpy remaining(&chrome, &TVChromeUIState::sleepRemainingSecondsChanged);

    // This overload takes the preset's raw value; other tests pass the enum itself.
    chrome.setSleepTimer(rawValue(SleepTimerPreset::minutes15));
    QCOMPARE(chrome.sleepPreset(), SleepTimerPreset::minutes15);
    QCOMPARE(chrome.sleepRemainingSeconds(), 15 * 60);
    QCOMPARE(chrome.sleepBadge(), std::optional<QString>(QStringLiteral("15:00")));
    QCOMPARE(asked, QStringList{QStringLiteral("start")});
    QCOMPARE(toasts, QStringList{QStringLiteral("Sleep timer set for 15 min")});

    // Seventeen seconds before the end: one plain tick, then the fade from 15.
    chrome.setSleepRemainingSeconds(17);
    // Setting the remaining time is itself a change, so both records are emptied before the ticks
    // that are to be counted.
    remaining.clear();
    asked.clear();
    // 17 becomes 16, still above the 15 seconds of the fade, so the count changes but no fade step
    // is asked for.
    timers->tickSeconds(1);
    QCOMPARE(chrome.sleepRemainingSeconds(), 16);
    QCOMPARE(remaining.count(), 1);
    QCOMPARE(asked, QStringList());
    // Fifteen ticks take 16 down to 1. Each lands on a value from 15 to 1 and asks for one fade
    // step with that value.
    timers->tickSeconds(15);
    QCOMPARE(chrome.sleepRemainingSeconds(), 1);
    QStringList fade;
    for (int left = 15; left >= 1; --left)
        fade << QStringLiteral("fade %1").arg(left);
    QCOMPARE(asked, fade);

    asked.clear();
    timers->tickSeconds(1);
    // The last tick goes from 1 to 0 and sends no "fade 0". The pause comes before the sound
    // returns; the other way round, the programme would be heard at full volume for a moment.
    QCOMPARE(asked, (QStringList{QStringLiteral("pause"), QStringLiteral("sound back")}));
    QCOMPARE(chrome.sleepPreset(), SleepTimerPreset::off);
    QCOMPARE(chrome.sleepRemainingSeconds(), 0);
    QCOMPARE(chrome.sleepBadge(), std::nullopt);
    QCOMPARE(toasts.last(), QStringLiteral("Good night — NimbTV paused."));

    // Nothing runs on afterwards.
    asked.clear();
    timers->tickSeconds(30);
    QCOMPARE(asked, QStringList());
    // No timer may be left waiting once the countdown is over.
    QCOMPARE(timers->pendingCount(), 0);
}

// The sound is given back only if the fade had begun, that is, at 15 seconds or fewer. So 8
// expects it and 40 does not, whether the timer is cancelled or replaced.
void TestChromeUIState::sleepStoppedInTheFadeGivesTheSoundBackOnly_data()
{
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("soundBack");
    QTest::newRow("cancelled in the fade") << 8 << false << true;
    QTest::newRow("replaced in the fade") << 8 << true << true;
    QTest::newRow("cancelled before the fade") << 40 << false << false;
    QTest::newRow("replaced before the fade") << 40 << true << false;
}

void TestChromeUIState::sleepStoppedInTheFadeGivesTheSoundBackOnly()
{
    QFETCH(int, secondsLeft);
    QFETCH(bool, replace);
    QFETCH(bool, soundBack);
    TVChromeUIState chrome;
    auto timers = std::make_shared<NimbSteppedTimers>();
    chrome.setTimerSource(timers);
    chrome.setSleepTimer(SleepTimerPreset::minutes15);
    // Set one second too high and then ticked, so the chrome reaches the wanted second by its own
    // countdown: for 8 it goes from 9 to 8 and sends a real fade step on the way.
    chrome.setSleepRemainingSeconds(secondsLeft + 1);
    timers->tickSeconds(1);
    QCOMPARE(chrome.sleepRemainingSeconds(), secondsLeft);

    // Made only now, so that they count what stopping the timer sends and nothing from the set-up.
    QSignalSpy ended(&chrome, &TVChromeUIState::sleepFadeEnded);
    QSignalSpy elapsed(&chrome, &TVChromeUIState::sleepTimerElapsed);
    if (replace)
        chrome.setSleepTimer(SleepTimerPreset::endOfProgram);
    else
        chrome.cancelSleepTimer();
    QCOMPARE(ended.count(), soundBack ? 1 : 0);
    QCOMPARE(chrome.sleepPreset(), replace ? SleepTimerPreset::endOfProgram : SleepTimerPreset::off);
    QCOMPARE(chrome.sleepsAtProgramEnd(), replace);
    // Zero in both cases: the end-of-programme preset waits for an event and counts no seconds.
    QCOMPARE(chrome.sleepRemainingSeconds(), 0);

    // The stopped countdown never pauses anything.
    timers->tickSeconds(60);
    QCOMPARE(elapsed.count(), 0);
    QCOMPARE(ended.count(), soundBack ? 1 : 0);
}

void TestChromeUIState::autoZapStepsEachIntervalAndNeedsTwoChannels()
{
    TVChromeUIState chrome;
    auto timers = std::make_shared<NimbSteppedTimers>();
    chrome.setTimerSource(timers);
    qsizetype channels = 1;
    // The lambda captures the variable by reference, so assigning to it later changes what the
    // chrome sees without setting the callback again.
    chrome.setZappableChannelCount([&] { return channels; });
    QSignalSpy steps(&chrome, &TVChromeUIState::autoZapStepRequested);
    QStringList toasts;
    connect(&chrome, &TVChromeUIState::toastRequested, this, [&](const QString &t) { toasts << t; });

    // One channel leaves nothing to zap to: the preset stays off and a toast gives the reason.
    chrome.setAutoZap(AutoZapPreset::minutes5);
    QCOMPARE(chrome.autoZapPreset(), AutoZapPreset::off);
    QCOMPARE(toasts, QStringList{QStringLiteral("Add at least 2 channels for Auto-Zap.")});
    // Two full five-minute intervals, in which a refused Auto-Zap must not step.
    timers->tickSeconds(600);
    QCOMPARE(steps.count(), 0);

    channels = 2;
    chrome.setAutoZap(rawValue(AutoZapPreset::minutes5));
    QCOMPARE(chrome.autoZapPreset(), AutoZapPreset::minutes5);
    QCOMPARE(chrome.autoZapRemainingSeconds(), 300);
    // One second short of the interval: 300 - 299 = 1, and no step yet.
    timers->tickSeconds(299);
    QCOMPARE(chrome.autoZapRemainingSeconds(), 1);
    QCOMPARE(steps.count(), 0);
    timers->tickSeconds(1);
    // The step falls exactly on the 300th second, and the countdown starts over at 300 by itself.
    QCOMPARE(steps.count(), 1);
    QCOMPARE(chrome.autoZapRemainingSeconds(), 300);
    timers->tickSeconds(300);
    QCOMPARE(steps.count(), 2);

    // The end-of-programme preset counts nothing: the stage zaps when a programme ends.
    chrome.setAutoZap(AutoZapPreset::endOfProgram);
    QVERIFY(chrome.zapsAtProgramEnd());
    QCOMPARE(chrome.autoZapRemainingSeconds(), 0);
    // Three of the earlier five-minute intervals; the count stays at 2, so choosing the new preset
    // also stopped the old countdown.
    timers->tickSeconds(900);
    QCOMPARE(steps.count(), 2);
}

void TestChromeUIState::badgesFollowTheLanguage()
{
    TVChromeUIState chrome;
    // Enough channels to pass the minimum of two; otherwise Auto-Zap would refuse and there would
    // be no badge to read.
    chrome.setZappableChannelCount([] { return qsizetype(4); });
    chrome.setTimerSource(std::make_shared<NimbSteppedTimers>());
    chrome.setSleepTimer(SleepTimerPreset::endOfProgram);
    chrome.setAutoZap(AutoZapPreset::endOfProgram);
    QCOMPARE(chrome.sleepBadge(), std::optional<QString>(QStringLiteral("End")));
    QCOMPARE(chrome.autoZapBadgeText(), QStringLiteral("Auto · End"));
    // Neither preset is set again, so the badges must take the new language from the running
    // state.
    chrome.setLanguage(NimbLanguage::tr);
    QCOMPARE(chrome.sleepBadge(), std::optional<QString>(QStringLiteral("Son")));
    QCOMPARE(chrome.autoZapBadgeText(), QStringLiteral("Oto · Son"));
}

NIMB_TEST_GUILESS_MAIN(TestChromeUIState)
#include "tst_chrome_ui_state.moc"
