// Profiles and their PIN locks on a view model over a temporary library: the
// switch, create and delete operations with undo, PINs set in any digit script,
// the prompt that guards leaving, changing and deleting a locked profile, and
// the lock-out after wrong PINs that survives a restart.

#include "ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "TVLibraryController.h"

#include "NimbDefaults.h"
#include "TVPinHash.h"
#include "TVMultiviewController.h"

#include <NimbTestMain.h>

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The id is random, so tests keep the returned value and refer to profiles by its id. The PIN goes
// in as typed text, and later checks go through verifyPIN rather than comparing pinCode.
TVProfile profile(const QString &name, QList<TVChannel> channels = {}, std::optional<QString> pin = std::nullopt)
{
    TVProfile p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.channels = channels;
    p.pinCode = pin;
    return TVProfile::make(p);
}

// A library of the given profiles, the first one active.
TVLibrarySnapshot libraryOf(const QList<TVProfile> &profiles)
{
    // The list must not be empty, because first() has to find a profile to make active. A test
    // picks its starting profile by the order of the list.
    TVLibrarySnapshot snapshot = ops::library({});
    snapshot.profiles = profiles;
    snapshot.activeProfileID = profiles.first().id;
    return snapshot;
}

// The result points into the caller's list, so that list must outlive it. The tests that inspect a
// saved library therefore hold the snapshot in a local variable first.
const TVProfile *find(const QList<TVProfile> &profiles, const QUuid &id)
{
    for (const TVProfile &p : profiles)
        if (p.id == id)
            return &p;
    // Null is a normal answer here: the delete case takes it as proof that the profile is gone.
    return nullptr;
}

// The count of wrong PINs and the end of the lock-out live in the defaults store, not in the
// library snapshot, so a new fixture alone does not reset them.
void clearLockout()
{
    const auto defaults = NimbDefaults::standard();
    defaults->remove(u"com.quenvaris.tvPINFailedAttempts"_s);
    defaults->remove(u"com.quenvaris.tvPINLockoutUntil"_s);
    defaults->sync();
}

} // namespace

// Each test seeds a fixture with its own library snapshot, drives the library controller, then
// compares the live state and, where saving matters, the library read back through savedLibrary().
class TestViewModelProfiles : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test. Hashing is slow by design, and these tests
    // set and check many PINs, so the lowest permitted iteration count keeps the run short.
    void initTestCase() { TVPinHash::setDefaultIterations(TVPinHash::minimumIterations); }
    // Runs before every test function and every data row. A test that fails halfway leaves its
    // wrong PINs counted in the defaults, and they would otherwise push a later test towards the
    // lock-out.
    void init() { clearLockout(); }

    void switchTunesTheRememberedOrFirstChannel()
    {
        const TVChannel a = ops::channel(u"A1"_s), b = ops::channel(u"B1"_s), c = ops::channel(u"B2"_s);
        TVProfile news = profile(u"News"_s, {a});
        TVProfile kids = profile(u"Kids"_s, {b, c});
        kids.activeChannelID = QUuid::createUuid(); // a channel deleted since
        const TVProfile empty = profile(u"Empty"_s);
        ops::Fixture fx(libraryOf({news, kids, empty}));
        NimbTVViewModel &vm = *fx.vm;
        // The category group and the quad layout are set to values a switch has to undo; with
        // their defaults, the checks below could pass without any reset.
        vm.setSelectedCategoryGroup(u"Sports"_s);
        vm.multiview()->storeMultiviewLayout(MultiviewLayout::quad);

        vm.library()->switchProfile(kids.id);
        QCOMPARE(vm.library()->activeProfileID(), kids.id);
        QCOMPARE(vm.multiview()->multiviewLayout(), MultiviewLayout::single);
        QCOMPARE(vm.selectedCategoryGroup(), std::nullopt);
        // The remembered channel id matches neither B1 nor B2, so the switch falls back to the
        // first channel of the list, B1.
        QCOMPARE(vm.library()->activeProfile().activeChannelID, std::optional<QUuid>(b.id));
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Profile: Kids"_s));
        // The saved library is compared as well, since a switch that changed memory alone would be
        // lost at the next start.
        QCOMPARE(fx.savedLibrary().activeProfileID, kids.id);

        vm.library()->switchProfile(empty.id);
        // Empty has no channel to tune, so the slot must drop the stream of the profile just left
        // instead of playing on under the new name.
        QVERIFY(!vm.stage()->primarySlot()->currentStreamURL());
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Profile: Empty"_s));

        // The active profile and unknown ids change nothing and say nothing.
        vm.setToastMessage(std::nullopt);
        // Empty is already active here. The toast was cleared just before, so a message from
        // either call would show up in the check that follows.
        vm.library()->switchProfile(empty.id);
        vm.library()->switchProfile(QUuid::createUuid());
        QCOMPARE(vm.toastMessage(), std::nullopt);
        QCOMPARE(vm.library()->activeProfileID(), empty.id);
    }

    // An empty "stored" value means that the name is refused and no profile is made.
    void createProfile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << u"Movies"_s << u"Movies"_s;
        QTest::newRow("blanks and line breaks around") << u"  \n Movies \t\n"_s << u"Movies"_s;
        QTest::newRow("blank only") << u" \n\t "_s << QString();
    }

    void createProfile()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        const TVProfile first = profile(u"Home"_s, {ops::channel(u"A"_s)});
        ops::Fixture fx(libraryOf({first}));
        fx.vm->setSelectedCategoryGroup(u"News"_s);
        fx.vm->library()->createProfile(name, u"star.fill"_s, u"#FF0000"_s);
        // A name with nothing left after trimming is refused outright: the list keeps its single
        // profile and the active one stays.
        if (stored.isEmpty()) {
            QCOMPARE(fx.vm->library()->profiles().size(), 1);
            QCOMPARE(fx.vm->library()->activeProfileID(), first.id);
            return;
        }
        QCOMPARE(fx.vm->library()->profiles().size(), 2);
        // The new profile is appended, so last() finds it without knowing the id the controller
        // gave it.
        const TVProfile made = fx.vm->library()->profiles().last();
        QCOMPARE(made.name, stored);
        QCOMPARE(made.iconName, u"star.fill"_s);
        QCOMPARE(made.accentHex, u"#FF0000"_s);
        QVERIFY(made.channels.isEmpty() && !made.pinCode);
        QCOMPARE(fx.vm->library()->activeProfileID(), made.id);
        // Creating a profile keeps the chosen category group, unlike switchProfile, which clears
        // it.
        QCOMPARE(fx.vm->selectedCategoryGroup(), std::optional<QString>(u"News"_s));
        QCOMPARE(fx.savedLibrary().profiles.size(), 2);
    }

    void deleteAndUndo()
    {
        const TVChannel a = ops::channel(u"A"_s), b = ops::channel(u"B"_s);
        const TVProfile one = profile(u"One"_s, {a}), two = profile(u"Two"_s, {b}), three = profile(u"Three"_s);
        ops::Fixture fx(libraryOf({one, two, three}));
        NimbTVViewModel &vm = *fx.vm;

        // A profile that is not active: the active one stays.
        vm.library()->deleteProfile(three.id);
        QCOMPARE(vm.library()->profiles().size(), 2);
        QCOMPARE(vm.library()->activeProfileID(), one.id);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Deleted: Three profile"_s));
        QVERIFY(vm.toastCanUndo());

        // The active one: the first remaining becomes active on its first channel.
        vm.library()->deleteProfile(one.id);
        QCOMPARE(vm.library()->activeProfileID(), two.id);
        QCOMPARE(vm.library()->activeProfile().activeChannelID, std::optional<QUuid>(b.id));
        QCOMPARE(fx.savedLibrary().profiles.size(), 1);

        // The last profile can never go.
        vm.library()->deleteProfile(two.id);
        QCOMPARE(vm.library()->profiles().size(), 1);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(u"At least one TV profile is required."_s));

        vm.undoLastDeletion();
        // Undo runs newest first, and the refused deletion of Two left nothing to undo. The first
        // call therefore brings back One, at its old index 0 and active again; the second brings
        // back Three at index 2.
        QCOMPARE(vm.library()->profiles().first().id, one.id);
        QCOMPARE(vm.library()->activeProfileID(), one.id);
        vm.undoLastDeletion();
        QCOMPARE(vm.library()->profiles().size(), 3);
        QCOMPARE(vm.library()->profiles().at(2).id, three.id);
    }

    // Digits of any script are turned into ASCII and spaces are dropped. The result must then be
    // exactly four digits: "12345" is not cut down to "1234" but removes the lock, just as "123"
    // and "abcd" do.
    void setPIN_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pin");  // empty: removed
        QTest::addColumn<QString>("toast");
        QTest::newRow("four digits") << u"1234"_s << u"1234"_s << u"4-digit PIN lock enabled on Kids"_s;
        QTest::newRow("digits with spaces") << u"1 2 3 4"_s << u"1234"_s << u"4-digit PIN lock enabled on Kids"_s;
        QTest::newRow("full-width digits") << u"１２３４"_s << u"1234"_s << u"4-digit PIN lock enabled on Kids"_s;
        QTest::newRow("Arabic-Indic digits") << u"٤٣٢١"_s << u"4321"_s << u"4-digit PIN lock enabled on Kids"_s;
        QTest::newRow("three digits") << u"123"_s << QString() << u"PIN lock removed from Kids"_s;
        QTest::newRow("five digits") << u"12345"_s << QString() << u"PIN lock removed from Kids"_s;
        QTest::newRow("letters") << u"abcd"_s << QString() << u"PIN lock removed from Kids"_s;
    }

    void setPIN()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pin);
        QFETCH(QString, toast);
        const TVProfile home = profile(u"Home"_s), kids = profile(u"Kids"_s);
        ops::Fixture fx(libraryOf({home, kids}));
        fx.vm->library()->setProfilePIN(kids.id, typed);
        QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(toast));
        // Neither profile has a PIN yet, so setting the first one asks for nothing.
        QVERIFY(!fx.vm->library()->pendingPINPrompt());
        const TVLibrarySnapshot library = fx.savedLibrary();
        const TVProfile *saved = find(library.profiles, kids.id);
        QVERIFY(saved);
        QCOMPARE(saved->isPINProtected(), !pin.isEmpty());
        if (!pin.isEmpty()) {
            // What is saved is hash text, never the digits, so the PIN can be confirmed only
            // through verifyPIN. For the full-width row that means checking the ASCII form "1234".
            QVERIFY(TVPinHash::isHashText(*saved->pinCode));
            QVERIFY(saved->verifyPIN(pin));
        }
    }

    // Leaving a locked profile: the exact prompt, wrong and near-miss PINs keep
    // it, the right one in another digit script switches.
    void leavingALockedProfile()
    {
        const TVProfile kids = profile(u"Kids"_s, {}, u"1234"_s), home = profile(u"Home"_s);
        ops::Fixture fx(libraryOf({kids, home}));
        NimbTVViewModel &vm = *fx.vm;

        vm.library()->requestSwitchProfile(kids.id); // the active one: nothing asked
        QVERIFY(!vm.library()->pendingPINPrompt());

        vm.library()->requestSwitchProfile(home.id);
        QVERIFY(vm.library()->pendingPINPrompt());
        QCOMPARE(vm.library()->pendingPINPrompt()->title, u"Enter 4-digit PIN to exit \"Kids\""_s);
        // The request only opens the prompt; the switch itself waits for the right PIN.
        QCOMPARE(vm.library()->activeProfileID(), kids.id);

        // Entry is stricter than setting: setProfilePIN accepts "1 2 3 4", yet here "1234 " and
        // "12 34" are wrong despite holding the right digits. Four tries stay below the lock-out
        // limit of five, so each one still gets the plain toast.
        for (const QString &wrong : {u"0000"_s, u"1234 "_s, u"12 34"_s, u""_s}) {
            QVERIFY(!vm.library()->verifyPendingPIN(wrong));
            QCOMPARE(vm.toastMessage(), std::optional<QString>(u"Incorrect PIN"_s));
            QVERIFY(vm.toastIsError());
            QVERIFY(vm.library()->pendingPINPrompt());
            QCOMPARE(vm.library()->activeProfileID(), kids.id);
        }

        // The handler samples the prompt at the moment the active profile changes. Whoever listens
        // to that signal must already find the prompt gone, so the controller has to clear it
        // before it switches.
        bool promptClearedFirst = false;
        connect(vm.library(), &TVLibraryController::activeProfileIDChanged, this,
                [&] { promptClearedFirst = !vm.library()->pendingPINPrompt().has_value(); });
        QVERIFY(vm.library()->verifyPendingPIN(u"１２３４"_s));
        QCOMPARE(vm.library()->activeProfileID(), home.id);
        QVERIFY(promptClearedFirst);
        QVERIFY(!vm.library()->verifyPendingPIN(u"1234"_s)); // no prompt any more

        // Entering the locked profile needs no PIN.
        vm.library()->requestSwitchProfile(kids.id);
        QVERIFY(!vm.library()->pendingPINPrompt());
        QCOMPARE(vm.library()->activeProfileID(), kids.id);
    }

    // A new profile becomes the active one: leaving a locked profile so needs
    // its PIN; a dismissed prompt creates nothing.
    void creatingLeavesALockedProfileOnlyWithItsPIN()
    {
        const TVProfile kids = profile(u"Kids"_s, {ops::channel(u"A"_s)}, u"1234"_s);
        ops::Fixture fx(libraryOf({kids}));
        NimbTVViewModel &vm = *fx.vm;
        // Kids is active and locked, so the call only opens the prompt and holds the creation
        // back.
        vm.library()->createProfile(u"Movies"_s, u"tv.fill"_s, u"#7CA4FF"_s);
        QVERIFY(vm.library()->pendingPINPrompt());
        QCOMPARE(vm.library()->pendingPINPrompt()->title, u"Enter 4-digit PIN to exit \"Kids\""_s);
        QCOMPARE(vm.library()->profiles().size(), 1);
        QCOMPARE(vm.library()->activeProfileID(), kids.id);
        vm.library()->cancelPendingPINPrompt();
        QCOMPARE(vm.library()->profiles().size(), 1);

        // The cancelled request was forgotten, so the profile has to be asked for again. A wrong
        // PIN keeps this second request waiting, and the right one then carries it out with the
        // name given here.
        vm.library()->createProfile(u"Movies"_s, u"tv.fill"_s, u"#7CA4FF"_s);
        QVERIFY(!vm.library()->verifyPendingPIN(u"0000"_s));
        QCOMPARE(vm.library()->profiles().size(), 1);
        QVERIFY(vm.library()->verifyPendingPIN(u"1234"_s));
        QCOMPARE(vm.library()->profiles().size(), 2);
        QCOMPARE(vm.library()->profiles().last().name, u"Movies"_s);
        QCOMPARE(vm.library()->activeProfileID(), vm.library()->profiles().last().id);
        // From an unlocked profile the next one is made at once.
        vm.library()->createProfile(u"News"_s, u"tv.fill"_s, u"#7CA4FF"_s);
        QVERIFY(!vm.library()->pendingPINPrompt());
        QCOMPARE(vm.library()->profiles().size(), 3);
        QCOMPARE(vm.library()->activeProfile().name, u"News"_s);
    }

    void lockChangesNeedThePIN_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("remove the PIN") << u"remove"_s;
        QTest::newRow("change the PIN") << u"change"_s;
        QTest::newRow("delete the locked profile") << u"delete locked"_s;
        QTest::newRow("delete another while the active one is locked") << u"delete other"_s;
    }

    void lockChangesNeedThePIN()
    {
        QFETCH(QString, change);
        // Home is active and locked, Kids is locked with a different PIN and Guest is open. The
        // distinct PINs show whose lock is being asked for at each step.
        const TVProfile home = profile(u"Home"_s, {}, u"1234"_s), kids = profile(u"Kids"_s, {}, u"5678"_s),
                        guest = profile(u"Guest"_s);
        ops::Fixture fx(libraryOf({home, kids, guest}));
        NimbTVViewModel &vm = *fx.vm;
        // The same change is made twice, once to be cancelled and once to be confirmed. An empty
        // optional passed to setProfilePIN removes the lock.
        const auto act = [&] {
            if (change == u"remove"_s)
                vm.library()->setProfilePIN(kids.id, std::optional<QString>());
            else if (change == u"change"_s)
                vm.library()->setProfilePIN(kids.id, u"9999"_s);
            else if (change == u"delete locked"_s)
                vm.library()->deleteProfile(kids.id);
            else
                vm.library()->deleteProfile(guest.id);
        };
        // One check covers all four changes: a deletion breaks the count of three, while a removed
        // or changed PIN makes "5678" fail on Kids.
        const auto unchanged = [&] {
            const TVProfile *k = find(vm.library()->profiles(), kids.id);
            return vm.library()->profiles().size() == 3 && k && k->verifyPIN(u"5678"_s);
        };
        act();
        QVERIFY(unchanged());
        QVERIFY(vm.library()->pendingPINPrompt());
        // Cancelling drops the change.
        vm.library()->cancelPendingPINPrompt();
        QVERIFY(unchanged());

        act();
        // Each locked profile concerned gives its own PIN: the deleted or changed
        // one first, then the active one.
        const QStringList pins = change == u"delete other"_s ? QStringList{u"1234"_s}
                                 : change.startsWith(u"delete"_s) ? QStringList{u"5678"_s, u"1234"_s}
                                                                  : QStringList{u"5678"_s};
        // Nothing may happen until the last PIN is in. Deleting Kids takes "5678" and then "1234":
        // after the first, the second pass still finds three profiles and a new prompt. Changing
        // the lock of Kids does not ask for Home's PIN.
        for (const QString &pin : pins) {
            QVERIFY(unchanged());
            QVERIFY(vm.library()->pendingPINPrompt());
            QVERIFY(vm.library()->verifyPendingPIN(pin));
        }
        QVERIFY(!vm.library()->pendingPINPrompt());
        QVERIFY(!unchanged());
        const TVLibrarySnapshot library = fx.savedLibrary();
        const TVProfile *k = find(library.profiles, kids.id);
        if (change == u"remove"_s)
            QVERIFY(k && !k->isPINProtected());
        else if (change == u"change"_s)
            QVERIFY(k && k->verifyPIN(u"9999"_s));
        else if (change == u"delete locked"_s)
            QVERIFY(!k);
        else
            QCOMPARE(fx.savedLibrary().profiles.size(), 2);
    }

    // Five wrong PINs shut the prompt for 30 s, also across a restart; the
    // next run of five doubles it; the right PIN resets the count.
    void lockoutAfterWrongPINs()
    {
        const TVProfile kids = profile(u"Kids"_s, {}, u"1234"_s), home = profile(u"Home"_s);
        // Both fixtures below start from this same snapshot, so the lock-out seen in the second
        // can only come from the defaults store.
        const TVLibrarySnapshot seed = libraryOf({kids, home});
        // The time is fixed and moved by hand, so the lock-outs run out without waiting. The view
        // models read this variable by reference, and each addSecs() takes effect at once.
        QDateTime clock = QDateTime(QDate(2026, 12, 14), QTime(1, 0), Qt::UTC);
        const auto wrongRun = [&](NimbTVViewModel &vm) {
            for (int i = 0; i < TVLibraryController::pinAttemptsBeforeLockout; ++i)
                QVERIFY(!vm.library()->verifyPendingPIN(u"0000"_s));
        };
        {
            // The fixture's scope stands for one run of the app: leaving the block destroys the
            // view model, and the next block starts a new one.
            ops::Fixture fx(seed);
            fx.vm->setClock([&] { return clock; });
            fx.vm->library()->requestSwitchProfile(home.id);
            wrongRun(*fx.vm);
            QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Too many wrong PINs. Try again in 30 s."_s));
            QVERIFY(fx.vm->toastIsError());
            // During the lock-out even the right PIN is refused, and Kids stays active.
            QVERIFY(!fx.vm->library()->verifyPendingPIN(u"1234"_s));
            QCOMPARE(fx.vm->library()->activeProfileID(), kids.id);
        }
        // A restart keeps the lock-out.
        clock = clock.addSecs(20);
        {
            ops::Fixture fx(seed);
            fx.vm->setClock([&] { return clock; });
            fx.vm->library()->requestSwitchProfile(home.id);
            QVERIFY(!fx.vm->library()->verifyPendingPIN(u"1234"_s));
            // 20 of the 30 seconds have passed, so 10 remain. The toast gives the time left, not
            // the full length.
            QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Too many wrong PINs. Try again in 10 s."_s));

            // 20 + 11 = 31 seconds pass the 30-second limit, so PINs are checked again. The prompt
            // is still open, and the next five wrong ones bring the doubled pause of 60 seconds.
            clock = clock.addSecs(11);
            wrongRun(*fx.vm);
            QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Too many wrong PINs. Try again in 60 s."_s));
            // 61 seconds outlast the 60, and the right PIN then completes the switch requested
            // before the lock-out.
            clock = clock.addSecs(61);
            QVERIFY(fx.vm->library()->verifyPendingPIN(u"1234"_s));
            QCOMPARE(fx.vm->library()->activeProfileID(), home.id);

            // The count starts again after a right PIN.
            fx.vm->library()->switchProfile(kids.id);
            fx.vm->library()->requestSwitchProfile(home.id);
            // Four wrong PINs, one below the limit, must still give the plain message. Had the
            // earlier runs still counted, the prompt would shut before the loop ends and the right
            // PIN after it would be refused.
            for (int i = 0; i < TVLibraryController::pinAttemptsBeforeLockout - 1; ++i)
                QVERIFY(!fx.vm->library()->verifyPendingPIN(u"0000"_s));
            QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(u"Incorrect PIN"_s));
            QVERIFY(fx.vm->library()->verifyPendingPIN(u"1234"_s));
        }
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelProfiles)
#include "tst_view_model_profiles.moc"
