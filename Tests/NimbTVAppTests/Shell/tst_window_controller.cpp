// The main window controller on a plain Qt Quick window (the views' QML is
// not needed for what it decides): first placement and the saved frame, the
// full-screen debounce and its sidebar bookkeeping, opacity and pin rules,
// the mini-TV corner, the recording badge in the title and closing.
#include "NimbTVAppDelegate.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "NimbTVWindowController.h"
#include "NimbTestMain.h"
#include "ShellTestSupport.h"
#include "TVChromeUIState.h"
#include "TVKeyMap.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"
#include "TVRecorderService.h"

#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include <gst/gst.h>

// Drives the window controller either by direct calls or through the view model it was built on,
// then reads the outcome back from the QQuickWindow and from the view model's own flags. Each case
// that needs a window builds a fresh delegate, takes the view model from it and builds the
// controller on that. The controller is destroyed before the delegate, because it was handed only
// a plain pointer to the view model. The test object itself lives through the whole run, so the
// folder, the counter and the fake clock carry over from one case to the next.
class TestWindowController : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_counter = 0;
    // Fake time in milliseconds. The controllers read it through a lambda at the moment they ask,
    // so adding to it moves time for a controller that already exists. It is not reset between
    // cases, so step it relative to its current value.
    qint64 m_now = 100000;

    // Keep the result in a local declared before the controller: locals are destroyed in reverse
    // order, so the delegate then outlasts the controller using its view model.
    std::unique_ptr<NimbTVAppDelegate> makeDelegate()
    {
        NimbTVAppDelegate::Options options = ShellTestSupport::headlessOptions(m_dir, m_counter);
        return std::make_unique<NimbTVAppDelegate>(options);
    }

    // Sets the factory and the clock before handing the controller out, so the first
    // ensureWindow() already gets a bare window and fake time. The clock lambda captures this
    // object, which must therefore outlive the controller.
    std::unique_ptr<NimbTVWindowController> makeController(NimbTVViewModel *vm)
    {
        auto controller = std::make_unique<NimbTVWindowController>(vm, nullptr, nullptr);
        controller->setWindowFactory([](NimbTVWindowController *) { return new QQuickWindow; });
        controller->setClock([this] { return m_now; });
        return controller;
    }

private slots:
    void initTestCase()
    {
        // GStreamer must be initialised before anything else in it is used, hence here, ahead of
        // the first delegate.
        gst_init(nullptr, nullptr);
        // Qt takes the graphics API only before the first QQuickWindow is constructed. Software
        // rendering lets the windows draw without a GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }

    void firstPlacementAndSavedFrame()
    {
        // Both controllers below share this one delegate, so the second can find the frame only if
        // it was stored outside the first controller.
        auto delegate = makeDelegate();
        {
            auto controller = makeController(delegate->viewModel());
            QQuickWindow *w = controller->ensureWindow();
            QVERIFY(w);
            QCOMPARE(controller->ensureWindow(), w); // one window for the process
            QCOMPARE(w->size(), QSize(1240, 700));
            QCOMPARE(w->minimumSize(), QSize(760, 460));
            QCOMPARE(w->title(), QStringLiteral("NimbTV — by Quenvaris"));
            const QRect available = w->screen()->availableGeometry();
            // QRect::center() works in whole pixels, so rounding can shift either axis by one; a
            // Manhattan distance of 2 allows for that.
            QVERIFY((w->geometry().center() - available.center()).manhattanLength() <= 2); // centred
            w->setGeometry(QRect(40, 30, 900, 500));
            controller->tearDown();
        }
        auto again = makeController(delegate->viewModel());
        QCOMPARE(again->ensureWindow()->geometry(), QRect(40, 30, 900, 500));
    }

    // The recording badge shows in the window's title, where the taskbar reads it.
    void titleCarriesTheRecordingBadge()
    {
        auto delegate = makeDelegate();
        NimbTVViewModel *vm = delegate->viewModel();
        auto controller = makeController(vm);
        QQuickWindow *w = controller->ensureWindow();
        // Emitting the recorder's signal directly stands in for a real recording. The title is
        // compared with no event loop in between, so the controller has to update it before the
        // emit returns.
        emit vm->recorder()->isRecordingChanged(true);
        QCOMPARE(w->title(), QStringLiteral("REC · NimbTV — by Quenvaris"));
        emit vm->recorder()->isRecordingChanged(false);
        QCOMPARE(w->title(), QStringLiteral("NimbTV — by Quenvaris"));
        // Puts the badge back first, so that the teardown has something to remove.
        emit vm->recorder()->isRecordingChanged(true);
        vm->tearDown(); // teardown takes the badge away
        QCOMPARE(w->title(), QStringLiteral("NimbTV — by Quenvaris"));
    }

    void fullScreenIsDebounced()
    {
        auto delegate = makeDelegate();
        NimbTVViewModel *vm = delegate->viewModel();
        auto controller = makeController(vm);
        QQuickWindow *w = controller->ensureWindow();
        w->show();
        // Shown on purpose, so that entering full screen has a sidebar to hide and leaving has one
        // to bring back.
        vm->chrome()->setSidebarVisible(true);

        vm->requestFullscreenToggle(); // the view model's request reaches the controller
        QVERIFY(vm->isFullScreen());
        QVERIFY(!vm->chrome()->isSidebarVisible());
        // The window system may change the window's state later, so this is polled, while the view
        // model's flag is expected at once.
        QTRY_VERIFY(w->windowState() & Qt::WindowFullScreen);

        m_now += 100; // too soon: ignored
        controller->toggleFullScreen();
        // Real time, not the fake clock: it lets the event loop run, so a toggle that was merely
        // postponed would show up here.
        QTest::qWait(50);
        QVERIFY(vm->isFullScreen());

        // The clock now stands 300 ms after the accepted toggle but only 200 ms after the ignored
        // one.
        m_now += 200; // 0.3 s after the first: acts
        controller->toggleFullScreen();
        QTRY_VERIFY(!vm->isFullScreen());
        QVERIFY(vm->chrome()->isSidebarVisible()); // shown again: it was visible before

        // Hidden sidebar before entering stays hidden after leaving.
        vm->chrome()->setSidebarVisible(false);
        // Far enough past the previous toggle that the debounce cannot swallow this one; the same
        // goes for the step before leaving.
        m_now += 1000;
        controller->toggleFullScreen();
        QVERIFY(vm->isFullScreen());
        m_now += 1000;
        controller->toggleFullScreen();
        QTRY_VERIFY(!vm->isFullScreen());
        QVERIFY(!vm->chrome()->isSidebarVisible());
    }

    // Qt Test calls this first and then runs opacity() once for each row. The rows pin the limits:
    // a request is held between 0.4 and 1.0, and a value inside that range passes unchanged.
    void opacity_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("applied");
        QTest::newRow("below the floor") << 0.2 << 0.4;
        QTest::newRow("in range") << 0.7 << 0.7;
        QTest::newRow("above one") << 1.5 << 1.0;
    }
    void opacity()
    {
        QFETCH(double, requested);
        QFETCH(double, applied);
        auto delegate = makeDelegate();
        auto controller = makeController(delegate->viewModel());
        // The window must exist before the opacity changes, because the value is read back from
        // it.
        QQuickWindow *w = controller->ensureWindow();
        delegate->viewModel()->onWindowOpacityChanged(requested);
        QCOMPARE(w->opacity(), applied);
    }

    void miniTVFrame_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("frame");
        // The frame keeps 20 px from the right and bottom edges: x = 0 + 1440 - 420 - 20 = 1000
        // and y = 25 + 875 - 245 - 20 = 635.
        QTest::newRow("1440x875 below a 25 px bar") << QRect(0, 25, 1440, 875) << QRect(1000, 635, 420, 245);
        // The screen's own origin has to be added: x = 1920 + 1280 - 420 - 20 = 2760 and y = 1024
        // - 245 - 20 = 759.
        QTest::newRow("second screen at an offset") << QRect(1920, 0, 1280, 1024) << QRect(2760, 759, 420, 245);
    }
    void miniTVFrame()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, frame);
        // A static function of the available area alone, so this case needs neither a delegate nor
        // a window.
        QCOMPARE(NimbTVWindowController::miniTVFrame(available), frame);
    }

    void miniTVFloatsAndRestores()
    {
        auto delegate = makeDelegate();
        NimbTVViewModel *vm = delegate->viewModel();
        auto controller = makeController(vm);
        QQuickWindow *w = controller->ensureWindow();
        w->show();
        const QRect before(50, 60, 1000, 600);
        w->setGeometry(before);
        // With the pin off, a stay-on-top flag seen below can come only from mini-TV.
        QVERIFY(!vm->services()->settings().isPinnedOnTop);

        // The flag is set before the handler is called, so the handler finds the view model
        // already in the new state; leaving follows the same order.
        vm->setIsCompactMiniTV(true);
        vm->onCompactMiniTVChanged(true);
        QCOMPARE(w->geometry(), NimbTVWindowController::miniTVFrame(w->screen()->availableGeometry()));
        QVERIFY(w->flags() & Qt::WindowStaysOnTopHint); // floats although not pinned
        QCOMPARE(controller->savedFrameBeforeMiniTV(), std::optional<QRect>(before));

        vm->setIsCompactMiniTV(false);
        vm->onCompactMiniTVChanged(false);
        QCOMPARE(w->geometry(), before);
        QVERIFY(!(w->flags() & Qt::WindowStaysOnTopHint));
        // The saved frame is dropped once used, so an empty optional means there is nothing to
        // restore.
        QVERIFY(!controller->savedFrameBeforeMiniTV());

        // Full screen from mini-TV ends mini-TV first and restores the frame.
        vm->setIsCompactMiniTV(true);
        vm->onCompactMiniTVChanged(true);
        controller->toggleFullScreen();
        QVERIFY(!vm->isCompactMiniTV());
        QVERIFY(vm->isFullScreen());
        QVERIFY(!controller->savedFrameBeforeMiniTV());

        // Pinned outside full screen floats; in full screen it does not.
        QTRY_VERIFY(w->windowState() & Qt::WindowFullScreen);
        vm->onPinnedChanged(true);
        QVERIFY(!(w->flags() & Qt::WindowStaysOnTopHint));
        // Full screen is also fully opaque.
        QCOMPARE(w->opacity(), 1.0);
    }

    // Each key the map gives an action reaches the view model's operation for
    // it; read back from what that operation changes.
    void keyActionsReachTheViewModel()
    {
        auto delegate = makeDelegate();
        NimbTVViewModel *vm = delegate->viewModel();
        auto controller = makeController(vm);
        TVSlotPlayer *slot = vm->stage()->primarySlot();
        // A known starting volume: one step up adds 0.06, giving 0.56, and one step down returns
        // to 0.5.
        slot->setVolume(0.5f);
        struct Row
        {
            const char *name;
            TVKeyAction action;
            std::function<double()> read;
            double expected;
        };
        // The order of the rows matters, since each starts from the state the previous one left:
        // the rate goes to 0.75, 0.5, back to 0.75 and then to 1. The subtitles row works out its
        // expected value while the table is built, before any action has run, as the opposite of
        // the current setting.
        const std::vector<Row> rows{
            {"volume up", TVKeyAction::VolumeUp, [slot] { return double(slot->volume()); }, 0.56},
            {"volume down", TVKeyAction::VolumeDown, [slot] { return double(slot->volume()); }, 0.5},
            {"mute", TVKeyAction::ToggleMute, [slot] { return slot->isMuted() ? 1.0 : 0.0; }, 1},
            {"unmute", TVKeyAction::ToggleMute, [slot] { return slot->isMuted() ? 1.0 : 0.0; }, 0},
            {"subtitles", TVKeyAction::ToggleSubtitles, [vm] { return vm->services()->settings().subtitlesEnabled ? 1.0 : 0.0; },
                vm->services()->settings().subtitlesEnabled ? 0.0 : 1.0},
            {"radio mode", TVKeyAction::ToggleRadioMode, [vm] { return vm->services()->settings().radioModeGlobal ? 1.0 : 0.0; }, 1},
            {"pin on top", TVKeyAction::TogglePinOnTop, [vm] { return vm->services()->settings().isPinnedOnTop ? 1.0 : 0.0; }, 1},
            {"slower", TVKeyAction::SlowerPlaybackRate, [slot] { return double(slot->playbackRate()); }, 0.75},
            {"slower again", TVKeyAction::SlowerPlaybackRate, [slot] { return double(slot->playbackRate()); }, 0.5},
            {"faster", TVKeyAction::FasterPlaybackRate, [slot] { return double(slot->playbackRate()); }, 0.75},
            {"normal", TVKeyAction::NormalPlaybackRate, [slot] { return double(slot->playbackRate()); }, 1},
        };
        for (const Row &row : rows) {
            QVERIFY2(controller->performKeyAction({row.action, 0}), row.name);
            // The volume is stored as a float, and 0.56 has no exact binary form, so values are
            // compared with a small tolerance.
            QVERIFY2(qAbs(row.read() - row.expected) < 1e-4,
                qPrintable(QStringLiteral("%1: %2, expected %3").arg(row.name).arg(row.read()).arg(row.expected)));
        }
        // The result tells whether the key was acted on, so an action of None must give false.
        QVERIFY(!controller->performKeyAction({TVKeyAction::None, 0}));
    }

    void closingHidesAndReports()
    {
        auto delegate = makeDelegate();
        auto controller = makeController(delegate->viewModel());
        QQuickWindow *w = controller->ensureWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QSignalSpy closed(controller.get(), &NimbTVWindowController::windowClosed);
        w->close();
        // Counted straight after close() without running the event loop, so the signal has to be
        // sent during the close itself.
        QCOMPARE(closed.count(), 1);
        QVERIFY(!w->isVisible());
        QCOMPARE(controller->window(), w); // hidden, not destroyed
        controller->bringForward();
        QVERIFY(w->isVisible());
    }
};

NIMB_TEST_GUI_MAIN(TestWindowController)
#include "tst_window_controller.moc"
