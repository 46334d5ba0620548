// Comfort, audio and window toggles of the view model over a temporary
// library: what each switch stores, saves, hides and tells the window, and the
// shared volume and per-slot mute of the slot with the audio focus.

#include "TVServicesController.h"
#include "TVStageController.h"
#include "ViewModelOpsFixture.h"
#include "TVChromeUIState.h"
#include "TVMultiviewController.h"

#include <NimbTestMain.h>

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// Drives the view model's switches through its services, chrome, stage and multiview controllers
// and checks where the result lands. A settings change is read back from the live settings and
// from the saved library, and window effects are caught by callbacks assigned before the switch is
// thrown. Panel and cue tests look at visible state instead, and mini TV must leave the saved
// library as it was. The volume test adds a second slot player, because shared volume and per-slot
// mute can't be told apart with one slot.
class TestViewModelComfort : public QObject
{
    Q_OBJECT

private slots:
    void switches_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("onToast");
        QTest::addColumn<QString>("offToast");
        QTest::newRow("subtitles") << u"subtitles"_s << u"Subtitles ON"_s << u"Subtitles OFF"_s;
        QTest::newRow("radio") << u"radio"_s << u"Radio Mode ON (Audio-only, low GPU)"_s
                               << u"Video Broadcast Mode"_s;
        QTest::newRow("pin on top") << u"pin"_s << u"Pinned on Top ON"_s << u"Pinned on Top OFF"_s;
    }

    // Each switch flips its setting, saves it and says so; pin on top also
    // tells the window. Radio mode with nothing on the stage tunes nothing.
    void switches()
    {
        QFETCH(QString, operation);
        QFETCH(QString, onToast);
        QFETCH(QString, offToast);
        ops::Fixture fx(ops::library({ops::channel(u"A"_s)}));
        NimbTVViewModel &vm = *fx.vm;
        QList<bool> pinned;
        vm.onPinnedChanged = [&](bool on) { pinned.append(on); };
        // Picks the setting that belongs to the row. Whatever is neither subtitles nor radio falls
        // through to the pin, here and in the toggle below, so a new row needs a branch in both.
        const auto flag = [&](const TVComfortSettings &s) {
            return operation == u"subtitles"_s ? s.subtitlesEnabled
                   : operation == u"radio"_s   ? s.radioModeGlobal
                                               : s.isPinnedOnTop;
        };
        const auto toggle = [&] {
            if (operation == u"subtitles"_s)
                vm.services()->toggleSubtitles();
            else if (operation == u"radio"_s)
                vm.services()->toggleRadioMode();
            else
                vm.services()->togglePinOnTop();
        };
        // The starting value is read, not assumed, so the rows hold for either default. The first
        // pass expects the opposite and the second expects the start value again, which also shows
        // that both toasts match the state just reached.
        const bool initial = flag(vm.services()->settings());
        for (int i = 1; i <= 2; ++i) {
            toggle();
            const bool now = flag(vm.services()->settings());
            QCOMPARE(now, i == 1 ? !initial : initial);
            QCOMPARE(flag(fx.savedLibrary().settings), now);
            QCOMPARE(vm.toastMessage(), std::optional<QString>(now ? onToast : offToast));
            QVERIFY(!vm.toastIsError());
        }
        // A pin row expects one call per toggle, each with the new value: starting from false, the
        // list is true, false. The other rows expect an empty list, so a switch that told the
        // window about a pin by mistake would fail here.
        const QList<bool> expectedPins = operation == u"pin"_s ? QList<bool>{!initial, initial} : QList<bool>{};
        QCOMPARE(pinned, expectedPins);
        QVERIFY(!vm.stage()->isTuning());
        QVERIFY(!vm.stage()->primarySlot()->currentStreamURL());
    }

    void subtitlesOffClearsBothCueLines()
    {
        ops::Fixture fx(ops::library({}));
        NimbTVViewModel &vm = *fx.vm;
        // A precondition: the toggle below has to be the one that turns subtitles off. Had they
        // started off, it would turn them on and the cleared cues would prove nothing.
        QVERIFY(vm.services()->settings().subtitlesEnabled);
        TVSubtitleCue cue;
        cue.text = u"Merhaba"_s;
        vm.stage()->setActivePrimaryCue(cue);
        vm.stage()->setActiveSecondaryCue(cue);
        vm.services()->toggleSubtitles();
        QVERIFY(!vm.stage()->activePrimaryCue() && !vm.stage()->activeSecondaryCue());
    }

    void miniTVHidesPanelsAndGivesTheSidebarBack()
    {
        ops::Fixture fx(ops::library({}));
        NimbTVViewModel &vm = *fx.vm;
        QList<bool> calls;
        vm.onCompactMiniTVChanged = [&](bool on) { calls.append(on); };
        // All three panels are opened first, so that the hiding is visible and the differing
        // return of sidebar and overlays can be seen.
        vm.chrome()->setSidebarVisible(true);
        vm.chrome()->setRemoteVisible(true);
        vm.chrome()->setGuideVisible(true);
        // Taken after the panels are opened, so the comparison further down covers just the round
        // trip through mini TV, which must leave no trace in the saved library.
        const TVLibrarySnapshot before = fx.savedLibrary();
        vm.toggleCompactMiniTV();
        QVERIFY(vm.isCompactMiniTV());
        QVERIFY(!vm.chrome()->isSidebarVisible() && !vm.chrome()->isRemoteVisible() && !vm.chrome()->isGuideVisible());
        vm.toggleCompactMiniTV();
        QVERIFY(!vm.isCompactMiniTV());
        // The sidebar comes back as it was; the overlays stay closed.
        QVERIFY(vm.chrome()->isSidebarVisible());
        QVERIFY(!vm.chrome()->isRemoteVisible() && !vm.chrome()->isGuideVisible());
        QCOMPARE(calls, (QList<bool>{true, false}));
        QCOMPARE(fx.savedLibrary(), before);

        // A sidebar hidden before stays hidden.
        vm.chrome()->setSidebarVisible(false);
        // The round before this one remembered a visible sidebar. Entering again has to replace
        // that memory, otherwise leaving would bring back a sidebar that was hidden when mini TV
        // began.
        vm.toggleCompactMiniTV();
        vm.toggleCompactMiniTV();
        QVERIFY(!vm.chrome()->isSidebarVisible());
    }

    void windowOpacity_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("stored");
        // The accepted range is 0.4 to 1.0, so 0.2 is raised to 0.4 and 1.5 lowered to 1.0. NaN
        // needs its own row: comparisons with it are false, so a plain clamp would let it through,
        // and the expected result is fully opaque.
        QTest::newRow("below the floor") << 0.2 << 0.4;
        QTest::newRow("above one") << 1.5 << 1.0;
        QTest::newRow("in range") << 0.7 << 0.7;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.0;
    }

    void windowOpacity()
    {
        QFETCH(double, requested);
        QFETCH(double, stored);
        ops::Fixture fx(ops::library({}));
        QList<double> told;
        fx.vm->onWindowOpacityChanged = [&](double value) { told.append(value); };
        fx.vm->services()->updateWindowOpacity(requested);
        QCOMPARE(fx.vm->services()->settings().windowOpacity, stored);
        // The window hears the corrected value once, not the requested one; for 1.5 the list is a
        // single 1.0.
        QCOMPARE(told, QList<double>{stored});
        QCOMPARE(fx.savedLibrary().settings.windowOpacity, stored);
    }

    void pictureResetKeepsOtherSettings()
    {
        TVLibrarySnapshot seed = ops::library({});
        // The four picture values start away from neutral, which is 0 for warm tint and brightness
        // and 1 for contrast and saturation. Opacity and aspect fill are changed as well, so a
        // reset that restored the whole settings block would be caught.
        seed.settings.warmTint = 0.3;
        seed.settings.brightness = -0.2;
        seed.settings.contrast = 1.4;
        seed.settings.saturation = 0.5;
        seed.settings.windowOpacity = 0.8;
        seed.settings.videoAspectFill = !seed.settings.videoAspectFill;
        ops::Fixture fx(seed);
        // The spy is attached after the fixture is built, so signals from loading the library are
        // not counted. The expected four match the four picture values that change; merging them
        // into one update would change this count.
        QSignalSpy changes(fx.vm->services(), &TVServicesController::settingsChanged);
        fx.vm->services()->resetVideoComfort();
        QCOMPARE(changes.count(), 4);
        const TVComfortSettings saved = fx.savedLibrary().settings;
        QCOMPARE(saved.warmTint, 0.0);
        QCOMPARE(saved.brightness, 0.0);
        QCOMPARE(saved.contrast, 1.0);
        QCOMPARE(saved.saturation, 1.0);
        QCOMPARE(saved.windowOpacity, 0.8);
        QCOMPARE(saved.videoAspectFill, seed.settings.videoAspectFill);
    }

    void volumeSteps_data()
    {
        QTest::addColumn<float>("start");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<double>("step");
        QTest::addColumn<float>("volume");
        QTest::addColumn<bool>("mutedAfter");
        // 0.95 + 0.1 is 1.05 and is held at 1.0; 0.05 - 0.1 is below zero and is held at 0, where
        // the mute stays on. 0.5 - 0.1 gives 0.4, and because that is above zero the slot is
        // unmuted although the step went down.
        QTest::newRow("up to the ceiling") << 0.95f << false << 0.1 << 1.0f << false;
        QTest::newRow("down to zero keeps mute") << 0.05f << true << -0.1 << 0.0f << true;
        QTest::newRow("any step above zero unmutes") << 0.5f << true << -0.1 << 0.4f << false;
    }

    // One volume for every slot; only the focused slot is unmuted, and a focus
    // on a slot that no player has falls back to the main stage.
    void volumeSteps()
    {
        QFETCH(float, start);
        QFETCH(bool, muted);
        QFETCH(double, step);
        QFETCH(float, volume);
        QFETCH(bool, mutedAfter);
        // Slots 0 and 1 exist and 3 belongs to no player. That is why the lines below treat each
        // focus other than 1 as the primary slot.
        for (const int focus : {0, 1, 3}) {
            ops::Fixture fx(ops::library({}));
            NimbTVViewModel &vm = *fx.vm;
            auto *second = new TVSlotPlayer(1, nullptr, nullptr, &vm);
            vm.multiview()->setMultiviewSlots({second});
            vm.multiview()->setFocusedSlotIndex(focus);
            TVSlotPlayer *focused = focus == 1 ? second : vm.stage()->primarySlot();
            TVSlotPlayer *other = focus == 1 ? vm.stage()->primarySlot() : second;
            QCOMPARE(vm.multiview()->focusedPlayerSlot(), focused);
            vm.stage()->primarySlot()->setVolume(start);
            // Differs from the primary's volume on purpose. In the 0.5 row both slots must end at
            // 0.4, also with the focus on this one, so the step counts from the primary's volume
            // and not from 0.3, which would give 0.2.
            second->setVolume(0.3f);
            focused->setMuted(muted);
            // Muted before the step, so the later checks show that neither the step nor the mute
            // switch opens the slot without the focus.
            other->setMuted(true);
            vm.adjustVolume(step);
            QCOMPARE(vm.stage()->primarySlot()->volume(), volume);
            QCOMPARE(second->volume(), volume);
            QCOMPARE(focused->isMuted(), mutedAfter);
            QVERIFY(other->isMuted());

            // Mute is separate from the level: in the row that ends at volume 0 still muted, this
            // unmutes the focused slot.
            vm.toggleMute();
            QCOMPARE(focused->isMuted(), !mutedAfter);
            QVERIFY(other->isMuted());
        }
    }
};

// The class is declared in a .cpp, so its moc output has to be included by hand below; without it
// the functions that Q_OBJECT declares would have no definition.
NIMB_TEST_GUILESS_MAIN(TestViewModelComfort)
#include "tst_view_model_comfort.moc"
