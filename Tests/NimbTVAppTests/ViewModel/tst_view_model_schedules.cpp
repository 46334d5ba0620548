// Daily schedule rules on stepped timers and the local clock, quick-jump
// results and the PIN guard in front of every change of profile, through the
// view model on a temporary library.

#include "ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "TVChromeUIState.h"
#include "TVLibraryController.h"

#include <NimbSteppedTimers.h>
#include <NimbTestMain.h>

#include "TVPinHash.h"
#include "QuickJumpSearchEngine.h"
#include "TVMultiviewController.h"
#include "TVServicesController.h"

#include <QScopeGuard>

using namespace ops;
using namespace Qt::StringLiterals;

namespace {

// Days ahead of the real date, so that a pass the view model makes on the real
// clock before the test's clock is set can never spend the test's keys.
const QDate kDay = QDate::currentDate().addDays(10);

// A moment whose local time is hh:mm:05 on that day.
QDateTime localAt(int hour, int minute)
{
    // The five seconds put the moment just inside its minute: 14:05:05 plus 30 seconds is
    // 14:05:35, the same minute, while plus 60 reaches the next one. The result is in UTC, and the
    // rules are matched against its local time.
    return QDateTime(kDay, QTime(hour, minute, 5)).toUTC();
}

// Every call makes a new UUID, so two profiles of the same name stay distinct. An empty PIN leaves
// the profile unlocked, since setPIN is then not called at all.
TVProfile profile(const QString &name, QList<TVChannel> channels, const QString &pin = {})
{
    TVProfile p = TVProfile::make({ .id = QUuid::createUuid(), .name = name, .channels = channels });
    if (!pin.isEmpty())
        p.setPIN(pin);
    return p;
}

// Home (active, optionally locked) and News with two channels, News remembering its second.
struct TwoProfiles
{
    // Home is given no remembered channel, and News remembers N2. Tests use this difference to
    // tell a remembered channel from a first one.
    explicit TwoProfiles(const QString &homePIN = {})
    {
        home = profile(
            QStringLiteral("Home"), { channel(QStringLiteral("H1")), channel(QStringLiteral("H2")) }, homePIN);
        news = profile(QStringLiteral("News"), { channel(QStringLiteral("N1")), channel(QStringLiteral("N2")) });
        // This has to be set before News is copied into the seed. A later change to the news
        // member would not reach the library the fixture is built from.
        news.activeChannelID = news.channels.at(1).id;
        seed = library({});
        seed.profiles = { home, news };
        seed.activeProfileID = home.id;
    }
    // These are copies beside the ones in the seed, kept for their ids. A test that wants another
    // starting library has to change seed, and has to do it before it builds its Fixture.
    TVProfile home, news;
    TVLibrarySnapshot seed;
};

// The id is the same for each item made here, so what a jump does in these tests depends on its
// kind and the target inside it.
QuickJumpSearchItem jump(QuickJumpItemKind kind)
{
    QuickJumpSearchItem item;
    item.id = QStringLiteral("x");
    item.kind = std::move(kind);
    return item;
}

} // namespace

// The tests share a pattern: fill the seed, build the fixture, then set a stepped clock. Setting
// the clock makes a schedule pass at once, so rules already in the seed may fire on that line.
// Nothing waits for real minutes, as time moves only through advanceSeconds.
class TestViewModelSchedules : public QObject
{
    Q_OBJECT

private slots:
    void aRuleOfTheCurrentMinuteFiresOnceAtOnce()
    {
        TwoProfiles p;
        Fixture f(p.seed);
        NimbTVViewModel &vm = *f.vm;
        auto timers = std::make_shared<NimbSteppedTimers>(localAt(14, 5));
        vm.setClock([timers] { return timers->now(); }, timers);
        // With no rule in the library there is nothing to wait for, so setting a clock alone must
        // not start the loop.
        QVERIFY(!vm.library()->isScheduleLoopRunning());

        // The rule is due at 14:05:05, so the switch happens inside this call. The last argument
        // asks for radio mode, which is checked below both in the live settings and in the saved
        // ones.
        vm.library()->addScheduleRule(14, 5, p.news.id, true);
        QCOMPARE(vm.library()->activeProfileID(), p.news.id);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(p.news.channels.at(1).id)); // its remembered channel
        QVERIFY(vm.services()->settings().radioModeGlobal);
        // The confirmation of the new rule is what remains on screen, not the "Daily Schedule"
        // text that a firing rule shows in the other tests.
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Scheduled 14:05 profile switch")));
        QCOMPARE(f.savedLibrary().scheduleRules, vm.library()->scheduleRules());
        QVERIFY(f.savedLibrary().settings.radioModeGlobal);

        // Back home by hand: neither the next pass of the minute nor a restart fires it again.
        vm.library()->setActiveProfileID(p.home.id);
        timers->advanceSeconds(30);
        // An unknown id changes no rule. Together with the rule added next it gives the schedule
        // further chances, at 14:05:35, to fire the first one wrongly.
        vm.library()->toggleScheduleRule(QUuid::createUuid());
        vm.library()->addScheduleRule(20, 0, p.news.id, false);
        QCOMPARE(vm.library()->activeProfileID(), p.home.id);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Scheduled 20:00 profile switch")));
        // One key stands for the 14:05 rule. The 20:00 rule is not due and has spent none.
        QCOMPARE(vm.library()->triggeredScheduleKeys().size(), 1);
        // A key is the local date, two colons and the rule's UUID in upper case without braces.
        // The first rule in the list is the 14:05 one, because the list is sorted by time.
        QVERIFY(vm.library()->triggeredScheduleKeys().contains(kDay.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("::")
            + vm.library()->scheduleRules().first().id.toString(QUuid::WithoutBraces).toUpper()));
    }

    void rulesAreKeptInTimeOrderAndClamped()
    {
        TwoProfiles p;
        Fixture f(p.seed);
        NimbTVViewModel &vm = *f.vm;
        // At 03:00 none of the times used below is due, so no rule fires and the active profile
        // stays put while the order is examined.
        auto timers = std::make_shared<NimbSteppedTimers>(localAt(3, 0));
        vm.setClock([timers] { return timers->now(); }, timers);
        vm.library()->addScheduleRule(9, 0, p.news.id, false);
        vm.library()->addScheduleRule(7, 30, p.news.id, false);
        // Hour and minute are limited one by one: 31 becomes 23 and 75 becomes 59. The rule is
        // stored as 23:59 and neither rejected nor carried over into the next day.
        vm.library()->addScheduleRule(31, 75, p.news.id, false);
        vm.library()->addScheduleRule(7, 30, p.home.id, true);
        QStringList times;
        for (const TVScheduleRule &rule : vm.library()->scheduleRules())
            times << rule.formattedTime();
        QCOMPARE(times, QStringList({ "07:30", "07:30", "09:00", "23:59" }));
        QCOMPARE(vm.library()->scheduleRules().at(0).targetProfileID, p.news.id); // same time: order of adding
        QCOMPARE(vm.library()->scheduleRules().at(1).targetProfileID, p.home.id);
    }

    void everyRuleDueInAMinuteFiresAndDaysAreCountedApart()
    {
        TwoProfiles p;
        const TVProfile sport = profile(QStringLiteral("Sport"), { channel(QStringLiteral("S1")) });
        p.seed.profiles << sport;
        // The targets are listed as News, Home, Sport, all at 23:59. They fire in this order, and
        // each switches the profile, so Sport is the one left active.
        for (const QUuid &target : { p.news.id, p.home.id, sport.id })
            p.seed.scheduleRules << TVScheduleRule::make(
                QUuid::createUuid(), 23, 59, target, std::nullopt, false, true);
        Fixture f(p.seed);
        NimbTVViewModel &vm = *f.vm;
        auto timers = std::make_shared<NimbSteppedTimers>(localAt(23, 58));
        vm.setClock([timers] { return timers->now(); }, timers);
        // Enabled rules that come with the loaded library start the loop by themselves, without a
        // rule being added or toggled.
        QVERIFY(vm.library()->isScheduleLoopRunning());
        QCOMPARE(vm.library()->triggeredScheduleKeys().size(), 0);

        // From 23:58:05 to 23:59:05. Three spent keys show that the switch made by one rule
        // doesn't keep the others of that minute from firing.
        timers->advanceSeconds(60);
        QCOMPARE(vm.library()->triggeredScheduleKeys().size(), 3);
        QCOMPARE(vm.library()->activeProfileID(), sport.id);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Daily Schedule (23:59): Sport")));

        // Going back to Home first makes the second day visible. If Sport were still active, the
        // last check would pass even if nothing fired.
        vm.library()->setActiveProfileID(p.home.id);
        timers->advanceSeconds(24 * 3600); // 23:59 of the next day
        // The date is part of the key, so the same three rules spend three new ones on the next
        // day: 3 + 3 = 6.
        QCOMPARE(vm.library()->triggeredScheduleKeys().size(), 6);
        QCOMPARE(vm.library()->activeProfileID(), sport.id);
    }

    void theLoopRunsOnlyWhileARuleIsEnabled()
    {
        TwoProfiles p;
        Fixture f(p.seed);
        NimbTVViewModel &vm = *f.vm;
        auto timers = std::make_shared<NimbSteppedTimers>(localAt(6, 0));
        vm.setClock([timers] { return timers->now(); }, timers);
        // The clock stands at 06:00:05 and the rule is for 06:01, so adding it starts the loop
        // without firing it.
        vm.library()->addScheduleRule(6, 1, p.news.id, false);
        QVERIFY(vm.library()->isScheduleLoopRunning());
        const QUuid id = vm.library()->scheduleRules().first().id;

        vm.library()->toggleScheduleRule(id);
        QVERIFY(!vm.library()->isScheduleLoopRunning());
        QVERIFY(!f.savedLibrary().scheduleRules.first().isEnabled);
        // This leads to 06:01:35, inside the rule's minute. With the rule off and the loop
        // stopped, the profile must stay as it was, and no key is spent that would block the rule
        // below.
        timers->advanceSeconds(90);
        QCOMPARE(vm.library()->activeProfileID(), p.home.id);

        // Enabled again inside its minute: the first pass runs at once.
        vm.library()->toggleScheduleRule(id);
        QVERIFY(vm.library()->isScheduleLoopRunning());
        QCOMPARE(vm.library()->activeProfileID(), p.news.id);
    }

    void deleteAndUndoKeepThePositionAndTheLoop()
    {
        TwoProfiles p;
        Fixture f(p.seed);
        NimbTVViewModel &vm = *f.vm;
        auto timers = std::make_shared<NimbSteppedTimers>(localAt(5, 0));
        vm.setClock([timers] { return timers->now(); }, timers);
        vm.library()->addScheduleRule(7, 30, p.news.id, false);
        vm.library()->addScheduleRule(8, 0, p.news.id, false);
        // A copy of the list, which supplies the ids after the live list has shrunk and the order
        // that the undo has to bring back.
        const auto before = vm.library()->scheduleRules();

        // An id that matches no rule must leave the list as it is. Since no rule is removed, the
        // undo calls below meet just the two real deletions.
        vm.library()->deleteScheduleRule(QUuid::createUuid());
        QCOMPARE(vm.library()->scheduleRules(), before);
        vm.library()->deleteScheduleRule(before.first().id);
        // This takes away the last rule, which stops the loop and empties the saved list. The
        // toast names this deletion, 08:00, and not the earlier one.
        vm.library()->deleteScheduleRule(before.last().id);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Deleted: Schedule 08:00")));
        QVERIFY(!vm.library()->isScheduleLoopRunning());
        QVERIFY(f.savedLibrary().scheduleRules.isEmpty());
        // Deletions are undone newest first: 08:00 returns to the empty list, then 07:30 goes back
        // in front of it. Comparing with the earlier copy therefore checks the position as well as
        // the content.
        vm.undoLastDeletion();
        vm.undoLastDeletion();
        QCOMPARE(vm.library()->scheduleRules(), before);
        QVERIFY(vm.library()->isScheduleLoopRunning());
    }

    void scheduledRecordingsAreClampedAndOrdered_data()
    {
        // The columns are filled by position, so the values in each row must follow this order.
        // The test function fetches them by these names and types.
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QStringList>("order");
        // The two rules the test adds before the row's own, already in sorted order. Each entry
        // reads as time, channel and minutes.
        const QStringList sameTime{u"19:30 H1 30"_s, u"20:00 H1 30"_s};
        // A length of 0 is raised to 5 minutes. The rule shares 20:00 with an H1 rule that was
        // added earlier, so it comes after that one.
        QTest::newRow("too short") << 20 << 0 << 0 << u"en"_s << u"DVR Scheduled: 20:00 · H2 (5m)"_s
                                   << (sameTime + QStringList{u"20:00 H2 5"_s});
        // The upper limit is 240 minutes, so 300 is cut to it, and the toast shows the stored
        // length and not the requested one.
        QTest::newRow("too long, in Turkish") << 20 << 0 << 300 << u"tr"_s << u"DVR Planlandı: 20:00 · H2 (240 dk)"_s
                                              << (sameTime + QStringList{u"20:00 H2 240"_s});
        // Hour 25 becomes 23 and minute -3 becomes 0, which gives 23:00. The length of 45 lies
        // within its limits and is kept.
        QTest::newRow("hour and minute out of range") << 25 << -3 << 45 << u"en"_s
                                                      << u"DVR Scheduled: 23:00 · H2 (45m)"_s
                                                      << (sameTime + QStringList{u"23:00 H2 45"_s});
        // Midnight sorts to the front, before 19:30, although this rule is added last. Here 5
        // minutes is the lower limit itself and passes unchanged.
        QTest::newRow("earliest") << 0 << 0 << 5 << u"en"_s << u"DVR Scheduled: 00:00 · H2 (5m)"_s
                                  << (QStringList{u"00:00 H2 5"_s} + sameTime);
    }

    // A new rule is stored clamped and sorted by its time, same-time rules in
    // the order they were added.
    void scheduledRecordingsAreClampedAndOrdered()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, duration);
        QFETCH(QString, language);
        QFETCH(QString, toast);
        QFETCH(QStringList, order);
        TwoProfiles p;
        Fixture f(p.seed);
        NimbTVViewModel &vm = *f.vm;
        auto timers = std::make_shared<NimbSteppedTimers>(localAt(3, 0));
        vm.setClock([timers] { return timers->now(); }, timers);
        // The language has to be set before the rules are added, because the toast text is made at
        // that time.
        vm.setLanguageCode(language);
        // This class has no init() that resets the language. The guard does it on every way out,
        // including the early return of a failed comparison, so a Turkish row doesn't affect the
        // tests after it.
        const auto english = qScopeGuard([] { NimbLanguage::setCurrent(NimbLanguage::en); });

        // The later time is added first, so the expected order can come only from sorting and not
        // from the order of the calls.
        vm.library()->addScheduledDVR(20, 0, 30, p.home.channels.at(0).id);
        vm.library()->addScheduledDVR(19, 30, 30, p.home.channels.at(0).id);
        vm.library()->addScheduledDVR(hour, minute, duration, p.home.channels.at(1).id);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(toast));
        QVERIFY(vm.library()->isScheduleLoopRunning());
        QStringList stored;
        for (const ScheduledDVRRule &rule : vm.library()->scheduledRecordings())
            stored << u"%1 %2 %3"_s.arg(rule.formattedTime(), rule.channelName).arg(rule.durationMinutes);
        QCOMPARE(stored, order);
        QCOMPARE(f.savedLibrary().scheduledRecordings, vm.library()->scheduledRecordings());

        // A channel of another profile is not scheduled, and nothing is said.
        vm.library()->addScheduledDVR(21, 0, 30, p.news.channels.at(0).id);
        // The channel belongs to News while Home is active. The count stays at the three rules
        // above, and the toast of the last accepted rule is still in place.
        QCOMPARE(vm.library()->scheduledRecordings().size(), 3);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(toast));
    }

    void scheduledRecordingsToggleDeleteAndUndo()
    {
        TwoProfiles p;
        Fixture f(p.seed);
        NimbTVViewModel &vm = *f.vm;
        auto timers = std::make_shared<NimbSteppedTimers>(localAt(3, 0));
        vm.setClock([timers] { return timers->now(); }, timers);
        // The clock stands at 03:00, so none of the three is due and no recording is tried during
        // the test.
        for (int hour : {6, 7, 8})
            vm.library()->addScheduledDVR(hour, 0, 30, p.home.channels.at(0).id);
        const auto before = vm.library()->scheduledRecordings();

        // Off and on again; the loop stops with the last enabled rule.
        for (const ScheduledDVRRule &rule : before)
            vm.library()->toggleScheduledDVR(rule.id);
        // The loop is checked after all three have been switched off. Switching them on again must
        // bring it back, and the rules must then equal the copy taken before.
        QVERIFY(!vm.library()->isScheduleLoopRunning());
        QVERIFY(!f.savedLibrary().scheduledRecordings.at(1).isEnabled);
        for (const ScheduledDVRRule &rule : before)
            vm.library()->toggleScheduledDVR(rule.id);
        QVERIFY(vm.library()->isScheduleLoopRunning());
        // Unknown ids are harmless in both calls: no rule is toggled and none is removed.
        vm.library()->toggleScheduledDVR(QUuid::createUuid());
        vm.library()->deleteScheduledDVR(QUuid::createUuid());
        QCOMPARE(vm.library()->scheduledRecordings(), before);

        // The middle rule is chosen because its return shows that the position is restored. Put
        // back at either end, it would make the list differ from the copy.
        vm.library()->deleteScheduledDVR(before.at(1).id);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Deleted: DVR H1 (07:00)"_s));
        QCOMPARE(vm.library()->scheduledRecordings().size(), 2);
        vm.undoLastDeletion();
        QCOMPARE(vm.library()->scheduledRecordings(), before);
        QCOMPARE(f.savedLibrary().scheduledRecordings, before);

        // Undone after the list was emptied: back at the front.
        vm.library()->deleteScheduledDVR(before.at(2).id);
        // After this deletion just the 07:00 rule is left, so it is at index 0 when it goes. The
        // undo brings back that one alone, and the 06:00 and 08:00 rules stay deleted.
        vm.library()->deleteScheduledDVR(before.at(0).id);
        vm.library()->deleteScheduledDVR(before.at(1).id);
        QVERIFY(!vm.library()->isScheduleLoopRunning());
        vm.undoLastDeletion();
        QCOMPARE(vm.library()->scheduledRecordings(), QList<ScheduledDVRRule>{before.at(1)});
        QVERIFY(vm.library()->isScheduleLoopRunning());
    }

    void firingRulesOfTheActiveOrAMissingProfile_data()
    {
        QTest::addColumn<bool>("targetActive");
        QTest::newRow("active profile: its first channel") << true;
        QTest::newRow("deleted profile: nothing") << false;
    }

    void firingRulesOfTheActiveOrAMissingProfile()
    {
        QFETCH(bool, targetActive);
        TwoProfiles p;
        // Home is made to remember its second channel in the seed itself, so that playing the
        // first channel can be told from playing the remembered one.
        p.seed.profiles.first().activeChannelID = p.home.channels.at(1).id;
        // Radio mode starts switched on, so that a rule without it has a visible effect, and a
        // rule that does nothing leaves it on.
        p.seed.settings.radioModeGlobal = true;
        p.seed.scheduleRules << TVScheduleRule::make(
            QUuid::createUuid(), 12, 0, targetActive ? p.home.id : QUuid::createUuid(), std::nullopt, false, true);
        Fixture f(p.seed);
        NimbTVViewModel &vm = *f.vm;
        auto timers = std::make_shared<NimbSteppedTimers>(localAt(12, 0));
        // The clock is inside the rule's minute, so the first pass handles the rule before this
        // call returns. The checks below need no advance of time.
        vm.setClock([timers] { return timers->now(); }, timers);

        // The key is spent in both rows. A rule whose profile no longer exists counts as handled
        // for the day, even though it switches nothing.
        QCOMPARE(vm.library()->triggeredScheduleKeys().size(), 1);
        QCOMPARE(vm.library()->activeProfileID(), p.home.id);
        if (targetActive) {
            // A rule for the profile already active goes to its first channel, H1, and not to the
            // remembered H2. This differs from a switch to another profile, where News opened on
            // the channel it remembered.
            QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(p.home.channels.first().id));
            QVERIFY(!vm.services()->settings().radioModeGlobal);
            QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Daily Schedule (12:00): Home")));
        } else {
            // With an unknown target the stage keeps H2, radio mode stays on and no toast appears.
            QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(p.home.channels.at(1).id));
            QVERIFY(vm.services()->settings().radioModeGlobal);
            QVERIFY(!vm.toastMessage());
        }
    }

    void aLockedProfileIsLeftOrRescheduledOnlyWithItsPIN()
    {
        TwoProfiles p(QStringLiteral("4321"));
        // The rule is due as soon as the clock is set below, and it targets News while the locked
        // Home is active. Leaving Home is what needs the PIN, as News has none.
        p.seed.scheduleRules << TVScheduleRule::make(QUuid::createUuid(), 18, 0, p.news.id, std::nullopt, true, true);
        Fixture f(p.seed);
        NimbTVViewModel &vm = *f.vm;
        vm.setLanguage(NimbLanguage::tr);
        auto timers = std::make_shared<NimbSteppedTimers>(localAt(18, 0));
        vm.setClock([timers] { return timers->now(); }, timers);

        // The due rule waits at the prompt; the key is spent.
        QCOMPARE(vm.library()->activeProfileID(), p.home.id);
        QVERIFY(vm.library()->pendingPINPrompt());
        QCOMPARE(vm.library()->pendingPINPrompt()->title, QStringLiteral("\"Home\" profilinden çıkmak için 4 haneli PIN girin"));
        // A wrong PIN returns false and leaves the prompt pending, so the right one can be given
        // straight after. Only then does the switch take place, along with the toast of the rule.
        QVERIFY(!vm.library()->verifyPendingPIN(QStringLiteral("0000")));
        QVERIFY(vm.library()->verifyPendingPIN(QStringLiteral("4321")));
        QCOMPARE(vm.library()->activeProfileID(), p.news.id);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Günlük Yayın Akışı (18:00): News")));

        // Adding or enabling a rule in the locked profile asks first.
        vm.setLanguage(NimbLanguage::en);
        // No prompt stands in the way here, because News has no PIN. Entering the locked Home is
        // free, and leaving it is not.
        vm.library()->setActiveProfileID(p.home.id);
        vm.library()->addScheduleRule(21, 0, p.news.id, false);
        // The new rule is held back until the PIN is given: the count stays at 1 and becomes 2
        // after verification.
        QCOMPARE(vm.library()->scheduleRules().size(), 1);
        QCOMPARE(
            vm.library()->pendingPINPrompt()->title, QStringLiteral("Enter 4-digit PIN of \"Home\" to change its daily schedule"));
        QVERIFY(vm.library()->verifyPendingPIN(QStringLiteral("4321")));
        QCOMPARE(vm.library()->scheduleRules().size(), 2);
        // The 21:00 rule sorts after the 18:00 one, so the last entry is the one just added.
        const QUuid added = vm.library()->scheduleRules().last().id;
        vm.library()->toggleScheduleRule(added); // off: no PIN
        QVERIFY(!vm.library()->pendingPINPrompt());
        QVERIFY(!vm.library()->scheduleRules().last().isEnabled);
        vm.library()->toggleScheduleRule(added);
        // A PIN accepted earlier doesn't carry over. Enabling the rule asks again, and the rule
        // stays off until the answer is right.
        QVERIFY(vm.library()->pendingPINPrompt());
        QVERIFY(!vm.library()->scheduleRules().last().isEnabled);
        QVERIFY(vm.library()->verifyPendingPIN(QStringLiteral("4321")));
        QVERIFY(vm.library()->scheduleRules().last().isEnabled);
    }

    void quickJumpChannelsAndProgrammes_data()
    {
        QTest::addColumn<bool>("otherProfile");
        QTest::addColumn<bool>("program");
        QTest::newRow("channel of the active locked profile") << false << false;
        QTest::newRow("channel of another profile") << true << false;
        QTest::newRow("programme of another profile") << true << true;
    }

    void quickJumpChannelsAndProgrammes()
    {
        QFETCH(bool, otherProfile);
        QFETCH(bool, program);
        TwoProfiles p(QStringLiteral("1234"));
        // Two programmes are needed so that index 1 differs from the index a plain tune would
        // start on. The call is written ops::program because the local flag program hides the
        // function of that name.
        const TVChannel show = channel(QStringLiteral("Show"), TVChannelSourceKind::iptvStream,
            { ops::program(QStringLiteral("a"), false, TVChannelSourceKind::iptvStream),
                ops::program(QStringLiteral("b"), false, TVChannelSourceKind::iptvStream) });
        // The channel is appended behind the two existing ones, so it is neither the first nor the
        // remembered channel of its profile, and reaching it must be the work of the jump.
        p.seed.profiles[otherProfile ? 1 : 0].channels << show;
        Fixture f(p.seed);
        NimbTVViewModel &vm = *f.vm;
        // A category filter is set beforehand to see what becomes of it: a jump within the profile
        // keeps it, and a jump into another profile clears it.
        vm.setSelectedCategoryGroup(QStringLiteral("Kids"));
        vm.chrome()->setQuickJumpVisible(true);
        const QUuid owner = otherProfile ? p.news.id : p.home.id;

        vm.executeQuickJump(program ? jump(QuickJumpProgramTarget { owner, show.id, 1, {} })
                                    : jump(QuickJumpChannelTarget { owner, show.id, 3, false, {} }));
        // The search closes at once, even where a PIN prompt is still pending, so the two are
        // never open together here.
        QVERIFY(!vm.chrome()->isQuickJumpVisible());
        if (otherProfile) {
            QCOMPARE(vm.library()->pendingPINPrompt()->title, QStringLiteral("Enter 4-digit PIN to exit \"Home\""));
            QCOMPARE(vm.library()->activeProfileID(), p.home.id);
            // Nothing is tuned while the prompt waits. The jump is kept back as a whole, and the
            // right PIN then runs it to the end: profile, channel and, where asked for, programme.
            QVERIFY(!vm.stage()->activeChannelID());
            QVERIFY(vm.library()->verifyPendingPIN(QStringLiteral("1234")));
            QVERIFY(!vm.selectedCategoryGroup());
            QCOMPARE(f.savedLibrary().activeProfileID, p.news.id);
        } else {
            QVERIFY(!vm.library()->pendingPINPrompt());
            QCOMPARE(vm.selectedCategoryGroup(), std::optional<QString>(QStringLiteral("Kids")));
        }
        QCOMPARE(vm.library()->activeProfileID(), owner);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(show.id));
        if (program)
            QCOMPARE(vm.stage()->activeChannel()->currentProgramIndex, 1);
    }

    void quickJumpMosaicLeavesALockedProfileOnlyWithItsPIN()
    {
        TwoProfiles p(QStringLiteral("1234"));
        const TVProfile sport = profile(QStringLiteral("Sport"), { channel(QStringLiteral("S1")) });
        p.seed.profiles << sport;
        // Split over News and Sport, none in Home: News comes first in profile order.
        const auto wall = MultiviewMosaicPreset::make(QUuid::createUuid(), QStringLiteral("Wall"),
            MultiviewLayout::dual, { sport.channels.first().id, p.news.channels.at(0).id, p.news.channels.at(1).id },
            QStringLiteral("#00FF00"));
        p.seed.mosaicPresets = { wall };
        Fixture f(p.seed);
        NimbTVViewModel &vm = *f.vm;

        // This target carries an id that no preset has. It must do nothing, and above all not ask
        // for a PIN for a jump that leads nowhere.
        vm.executeQuickJump(jump(QuickJumpMosaicTarget { QUuid::createUuid(), MultiviewLayout::dual, 2 }));
        QVERIFY(!vm.library()->pendingPINPrompt());
        vm.executeQuickJump(jump(QuickJumpMosaicTarget { wall.id, MultiviewLayout::dual, 3 }));
        QVERIFY(vm.library()->pendingPINPrompt());
        // The layout waits as the profile does. Both change after the PIN, so the locked profile
        // never shows the mosaic.
        QCOMPARE(vm.multiview()->multiviewLayout(), MultiviewLayout::single);
        QCOMPARE(vm.library()->activeProfileID(), p.home.id);
        QVERIFY(vm.library()->verifyPendingPIN(QStringLiteral("1234")));
        QCOMPARE(vm.library()->activeProfileID(), p.news.id);
        QCOMPARE(vm.multiview()->multiviewLayout(), MultiviewLayout::dual);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Mosaic Wall: Wall (2×1)")));
    }

    void quickJumpProfilesWorldItemsAndExternalPlayback()
    {
        TwoProfiles p;
        Fixture f(p.seed);
        NimbTVViewModel &vm = *f.vm;
        // A world channel belongs to no profile, so this jump must leave the active one as it is.
        vm.executeQuickJump(jump(QuickJumpWorldChannelTarget { QStringLiteral("tr.trt1"), QStringLiteral("TR"), {} }));
        QCOMPARE(vm.library()->activeProfileID(), p.home.id);

        vm.executeQuickJump(jump(QuickJumpProfileTarget { p.news.id, 2 }));
        QCOMPARE(vm.library()->activeProfileID(), p.news.id);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(p.news.channels.at(1).id));

        // A profile result leaves a locked profile as the profile menu does:
        // after its PIN, on the new profile's remembered (else first) channel.
        vm.library()->setProfilePIN(p.news.id, QStringLiteral("2468"));
        vm.executeQuickJump(jump(QuickJumpProfileTarget { p.home.id, 2 }));
        QCOMPARE(vm.library()->pendingPINPrompt()->title, QStringLiteral("Enter 4-digit PIN to exit \"News\""));
        QCOMPARE(vm.library()->activeProfileID(), p.news.id);
        QVERIFY(vm.library()->verifyPendingPIN(QStringLiteral("2468")));
        QCOMPARE(vm.library()->activeProfileID(), p.home.id);
        // Home has no remembered channel in this library, so its first one, H1, is played.
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(p.home.channels.at(0).id));

        // The starting value is read and not assumed. The first toggle must reverse it and the
        // second must bring it back, whatever the default is.
        const bool first = vm.stage()->primarySlot()->isExternalPlaybackEnabled();
        vm.toggleAudioOutputPicker();
        QVERIFY(vm.isAudioOutputPickerActive());
        QCOMPARE(vm.stage()->primarySlot()->isExternalPlaybackEnabled(), !first);
        vm.toggleAudioOutputPicker();
        QVERIFY(!vm.isAudioOutputPickerActive());
        QCOMPARE(vm.stage()->primarySlot()->isExternalPlaybackEnabled(), first);
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelSchedules)
#include "tst_view_model_schedules.moc"
