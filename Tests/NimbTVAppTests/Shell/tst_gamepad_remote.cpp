// The game-controller remote: SDL's virtual game controller connects (toast,
// connected name), its shoulder presses go through the shared interval on an
// injected clock, and the button table acts on a real view model.
#include "GamepadRemoteController.h"
#include "NimbTVAppDelegate.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "NimbTestMain.h"
#include "TVChromeUIState.h"
#include "TVSlotPlayer.h"
#include "ShellTestSupport.h"
#include "TVMultiviewController.h"

#include <QTemporaryDir>

#include <SDL.h>
#include <gst/gst.h>

using Button = GamepadRemoteController::Button;

// Drives the controller in two ways: through SDL, where a virtual pad's button state is set and
// poll() picks it up, and through press(), which hands over a Button directly. Both are timed by
// m_now, injected with setClock(), so no test sleeps through an interval. Tests that need a view
// model build a fresh delegate and load four channels first, because zapping and multiview have
// nothing to act on without them.
class TestGamepadRemote : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_counter = 0;
    // Fake time, moved forward by hand. The clock lambdas capture this and read the member at each
    // call, so an addition here takes effect at the next press. It is not reset between tests and
    // only grows.
    double m_now = 1000;

    std::unique_ptr<NimbTVAppDelegate> makeDelegate()
    {
        NimbTVAppDelegate::Options options = ShellTestSupport::headlessOptions(m_dir, m_counter);
        return std::make_unique<NimbTVAppDelegate>(options);
    }

    // Four stream channels on a closed loopback port; the first is tuned.
    static void addChannels(NimbTVViewModel *vm)
    {
        QString playlist = QStringLiteral("#EXTM3U\n");
        // arg() replaces both %1 markers, so i = 2 gives the name "Pad 2" and the path
        // /ch2/index.m3u8.
        for (int i = 1; i <= 4; ++i)
            playlist += QStringLiteral("#EXTINF:-1,Pad %1\nhttp://127.0.0.1:9/ch%1/index.m3u8\n").arg(i);
        vm->library()->importM3UContent(playlist);
        QTRY_COMPARE(vm->library()->channelCount(), 4);
        // Channel numbers count from 1 and indexes from 0, so number 1 becomes index 0.
        vm->stage()->tuneChannelNumber(1);
        QTRY_COMPARE(vm->stage()->activeChannelIndexQml(), 0);
    }

private slots:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        QVERIFY(m_dir.isValid());
    }

    void virtualControllerConnectsAndShouldersAreDebounced()
    {
        auto delegate = makeDelegate();
        NimbTVViewModel *vm = delegate->viewModel();
        addChannels(vm);
        GamepadRemoteController remote(vm);
        QVERIFY(remote.isAvailable());
        remote.setClock([this] { return m_now; });
        QCOMPARE(vm->connectedGamepadNameQml(), QString());
        // Every toast shown (tuning the closed port adds its own).
        QStringList greetings;
        // Connected before the pad is attached, so the greeting cannot be missed.
        connect(vm, &NimbTVViewModel::toastMessageChanged, this, [vm, &greetings] {
            if (vm->toastMessageQml().contains(QStringLiteral("Gamepad")))
                greetings << vm->toastMessageQml();
        });

        // Returns a device index, or a negative value on failure. Passing the MAX constants gives
        // the pad every axis and button SDL's game controller type knows, so any button of the
        // tests can be set on it.
        const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                     SDL_CONTROLLER_BUTTON_MAX, 0);
        QVERIFY2(device >= 0, SDL_GetError());
        // A failing check returns early; the guard then still removes the pad, so that the next
        // test does not start with it attached.
        auto detach = qScopeGuard([device] { SDL_JoystickDetachVirtual(device); });
        // No poll() is called here: the wait runs the event loop, in which the controller notices
        // the pad by itself.
        QTRY_VERIFY(!vm->connectedGamepadNameQml().isEmpty());
        QCOMPARE(greetings.size(), 1);
        QVERIFY2(greetings.first().startsWith(QStringLiteral("Gamepad connected: ")), qPrintable(greetings.first()));
        QVERIFY(greetings.first().endsWith(QStringLiteral(" (L1/R1 CH, A Play, Y EPG)")));

        // The device index is turned into an instance id first. SDL finds only joysticks that are
        // already open by that id, so a non-null result also shows that the controller has opened
        // the pad.
        SDL_Joystick *joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
        QVERIFY(joystick);
        // Each change of state is followed by a poll, so that the controller sees the button go
        // down and come up. Setting both before one poll would leave no press to see, and without
        // the release the next press would change nothing.
        auto pressL1 = [&] {
            SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1);
            remote.poll();
            SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0);
            remote.poll();
        };
        pressL1();
        QCOMPARE(vm->stage()->activeChannelIndexQml(), 3); // zapped down, wrapping
        m_now += 0.1;
        pressL1(); // too soon
        QCOMPARE(vm->stage()->activeChannelIndexQml(), 3);
        // Now 0.1 + 0.25 = 0.35 after the accepted press, and 0.25 after the refused one.
        m_now += 0.25;
        pressL1();
        QCOMPARE(vm->stage()->activeChannelIndexQml(), 2);

        // Unplugged: the name goes, without a toast.
        detach.dismiss();
        SDL_JoystickDetachVirtual(device);
        // Removal is noticed through the event loop as well, just like the connection.
        QTRY_VERIFY(vm->connectedGamepadNameQml().isEmpty());
        QCOMPARE(greetings.size(), 1);
    }

    // One timestamp for every button: the interval of the button pressed now
    // counts from the last accepted press of any button.
    void sharedInterval_data()
    {
        QTest::addColumn<Button>("first");
        QTest::addColumn<double>("gap");
        QTest::addColumn<Button>("second");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("A then R2 at 0.30") << Button::A << 0.30 << Button::R2 << false;
        QTest::newRow("A then R2 at 0.40") << Button::A << 0.40 << Button::R2 << true;
        // This row and the next share the first button and the gap and differ only in the second
        // button, which shows that the interval belongs to the button pressed now: 0.15 is enough
        // for pad up but not for pad left.
        QTest::newRow("L1 then pad up at 0.15") << Button::L1 << 0.15 << Button::DPadUp << true;
        QTest::newRow("L1 then pad left at 0.15") << Button::L1 << 0.15 << Button::DPadLeft << false;
        QTest::newRow("pad up then pad down at 0.15") << Button::DPadUp << 0.15 << Button::DPadDown << true;
    }
    void sharedInterval()
    {
        QFETCH(Button, first);
        QFETCH(double, gap);
        QFETCH(Button, second);
        QFETCH(bool, accepted);
        // Timing alone decides what press() returns, so a null view model will do. A new
        // controller for each row means that no earlier press counts against the first one.
        GamepadRemoteController remote(nullptr);
        remote.setClock([this] { return m_now; });
        QVERIFY(remote.press(first)); // the first press is always accepted
        m_now += gap;
        QCOMPARE(remote.press(second), accepted);
    }

    // The D-pad through SDL's virtual controller: up and down set the shared
    // volume by 0.08 (clamped), left and right move the focus between the
    // tiles of multiview, wrapping at either end.
    void dpadSetsVolumeAndMovesTheFocus_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("expectedFocus");
        QTest::addColumn<double>("expectedVolume");
        // Volumes start at 0.5, so one step gives 0.5 + 0.08 = 0.58 or 0.5 - 0.08 = 0.42. Eight
        // steps up would reach 0.5 + 0.64 = 1.14 and are held at 1.0.
        QTest::newRow("up") << "single" << 0 << int(SDL_CONTROLLER_BUTTON_DPAD_UP) << 1 << 0 << 0.58;
        QTest::newRow("down") << "single" << 0 << int(SDL_CONTROLLER_BUTTON_DPAD_DOWN) << 1 << 0 << 0.42;
        QTest::newRow("up eight times stops at 1") << "single" << 0 << int(SDL_CONTROLLER_BUTTON_DPAD_UP) << 8 << 0
                                                  << 1.0;
        // Quad has slots 0 to 3, so left from 0 wraps to 3; dual has 0 and 1, so right from 1
        // wraps to 0.
        QTest::newRow("quad, left from 0") << "quad" << 0 << int(SDL_CONTROLLER_BUTTON_DPAD_LEFT) << 1 << 3 << 0.5;
        QTest::newRow("quad, right from 0") << "quad" << 0 << int(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) << 1 << 1 << 0.5;
        QTest::newRow("quad, left from 2") << "quad" << 2 << int(SDL_CONTROLLER_BUTTON_DPAD_LEFT) << 1 << 1 << 0.5;
        QTest::newRow("dual, right from 1") << "dual" << 1 << int(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) << 1 << 0 << 0.5;
        QTest::newRow("dual, left from 0") << "dual" << 0 << int(SDL_CONTROLLER_BUTTON_DPAD_LEFT) << 1 << 1 << 0.5;
        // Up and down do not move between rows of the quad: the focus stays on 3 and only the
        // volume changes.
        QTest::newRow("quad, down") << "quad" << 3 << int(SDL_CONTROLLER_BUTTON_DPAD_DOWN) << 1 << 3 << 0.42;
    }
    void dpadSetsVolumeAndMovesTheFocus()
    {
        QFETCH(QString, layout);
        QFETCH(int, focus);
        QFETCH(int, button);
        QFETCH(int, presses);
        QFETCH(int, expectedFocus);
        QFETCH(double, expectedVolume);
        auto delegate = makeDelegate();
        NimbTVViewModel *vm = delegate->viewModel();
        addChannels(vm);
        vm->multiview()->setMultiviewLayoutQml(layout);
        QCOMPARE(vm->multiview()->multiviewLayoutQml(), layout);
        // The layout is set before the focus, since slot 2 or 3 exists only in the larger layout.
        // Both are read back so that a refused setup fails here and not in the checks on the pad.
        vm->multiview()->focusMultiviewSlot(focus);
        QCOMPARE(vm->multiview()->focusedSlotIndex(), focus);
        // Puts the primary slot and every tile on the same level, which the expected volumes are
        // worked out from.
        vm->stage()->primarySlot()->setVolume(0.5f);
        for (TVSlotPlayer *slot : vm->multiview()->multiviewSlots())
            slot->setVolume(0.5f);

        GamepadRemoteController remote(vm);
        QVERIFY(remote.isAvailable());
        remote.setClock([this] { return m_now; });
        const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                     SDL_CONTROLLER_BUTTON_MAX, 0);
        QVERIFY2(device >= 0, SDL_GetError());
        auto detach = qScopeGuard([device] { SDL_JoystickDetachVirtual(device); });
        QTRY_VERIFY(!vm->connectedGamepadNameQml().isEmpty());
        SDL_Joystick *joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
        QVERIFY(joystick);

        for (int i = 0; i < presses; ++i) {
            m_now += 0.23; // past the longest interval of the pad
            SDL_JoystickSetVirtualButton(joystick, button, 1);
            remote.poll();
            SDL_JoystickSetVirtualButton(joystick, button, 0);
            remote.poll();
        }
        QCOMPARE(vm->multiview()->focusedSlotIndex(), expectedFocus);
        // Volumes are floats and 0.08 has no exact binary form, so they are compared as whole
        // percents, for example 58 with 58.
        QCOMPARE(qRound(vm->stage()->primarySlot()->volume() * 100), qRound(expectedVolume * 100));
        // One volume for every slot; only the focused one is heard.
        for (TVSlotPlayer *slot : vm->multiview()->multiviewSlots()) {
            QCOMPARE(slot->volume(), vm->stage()->primarySlot()->volume());
            // Slot ids match the focus index, so moving the focus must also move the sound: the
            // old tile is muted and the new one unmuted.
            QCOMPARE(slot->isMuted(), slot->id() != expectedFocus);
        }
    }

    void backClosesOneOverlayAtATimeThenReturns()
    {
        auto delegate = makeDelegate();
        NimbTVViewModel *vm = delegate->viewModel();
        addChannels(vm);
        // Leaves channel 0 behind as the previous channel, which the last press of B has to return
        // to.
        vm->stage()->zapChannel(1);
        QTRY_COMPARE(vm->stage()->activeChannelIndexQml(), 1);
        GamepadRemoteController remote(vm);
        remote.setClock([this] { return m_now; });
        // Both overlays are open at once, so the first B shows the order: the guide closes and the
        // remote stays until the second.
        vm->chrome()->setGuideVisible(true);
        vm->chrome()->setRemoteVisible(true);
        QVERIFY(remote.press(Button::B));
        QVERIFY(!vm->chrome()->isGuideVisible());
        QVERIFY(vm->chrome()->isRemoteVisible());
        // Moves the clock past the interval of B; otherwise the next press would be refused and
        // the remote would stay open.
        m_now += 0.23;
        QVERIFY(remote.press(Button::B));
        QVERIFY(!vm->chrome()->isRemoteVisible());
        m_now += 0.23;
        QVERIFY(remote.press(Button::B)); // nothing open: back to the previous channel
        QTRY_COMPARE(vm->stage()->activeChannelIndexQml(), 0);

        m_now += 0.23;
        remote.press(Button::Y);
        QVERIFY(vm->chrome()->isGuideVisible());
    }

    void layoutCyclesAndTriggerMutesTheFocusedSlot()
    {
        auto delegate = makeDelegate();
        NimbTVViewModel *vm = delegate->viewModel();
        addChannels(vm); // multiview needs at least two channels
        GamepadRemoteController remote(vm);
        remote.setClock([this] { return m_now; });
        // The cycle starts from single, so three presses of X visit the other two layouts and come
        // back.
        const QStringList expected{QStringLiteral("dual"), QStringLiteral("quad"), QStringLiteral("single")};
        for (const QString &layout : expected) {
            m_now += 0.23;
            QVERIFY(remote.press(Button::X));
            QCOMPARE(vm->multiview()->multiviewLayoutQml(), layout);
        }
        // Looked up after the last layout change, so that it is the slot the trigger acts on.
        TVSlotPlayer *focused = vm->multiview()->slotPlayer(vm->multiview()->focusedSlotIndex());
        QVERIFY(focused);
        // The triggers need a longer gap than the other buttons: sharedInterval refuses R2 after
        // 0.30 and accepts it after 0.40.
        m_now += 0.4;
        remote.press(Button::L2);
        QVERIFY(focused->isMuted());
        m_now += 0.4;
        // The same trigger toggles, so the second press must undo the first.
        remote.press(Button::L2);
        QVERIFY(!focused->isMuted());
    }
};

NIMB_TEST_GUI_MAIN(TestGamepadRemote)
#include "tst_gamepad_remote.moc"
