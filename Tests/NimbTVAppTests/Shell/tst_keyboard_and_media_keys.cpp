// The keyboard map and the media keys on the real main window: keys typed with
// xdotool under Xvfb (Esc chain, digits, a text field that keeps its keys but
// not Ctrl+K) and MPRIS2 calls made with dbus-send on a private session bus
// against a slot that plays a loopback HLS stream.
#include "NimbMenuModel.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbMprisPlayer.h"
#include "NimbPrivateSessionBus.h"
#include "NimbTVAppDelegate.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "NimbTVWindowController.h"
#include "NimbTestMain.h"
#include "PlaybackFixtures.h"
#include "TVChromeUIState.h"
#include "TVSlotPlayer.h"
#include "ShellTestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gst/gst.h>

class TestKeyboardAndMediaKeys : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    NimbPrivateSessionBus m_bus;
    NimbLoopbackHttpServer m_server;
    int m_counter = 0;

    struct App
    {
        std::unique_ptr<NimbTVAppDelegate> delegate;
        std::unique_ptr<NimbAppMenuController> menus;
        NimbTVViewModel *vm() const { return delegate->viewModel(); }
        QQuickWindow *window() const { return delegate->windowController()->window(); }
    };

    App launch()
    {
        NimbTVAppDelegate::Options options = ShellTestSupport::headlessOptions(m_dir, m_counter);
        App app;
        app.delegate = std::make_unique<NimbTVAppDelegate>(options);
        app.menus = std::make_unique<NimbAppMenuController>(app.delegate->menuDescription());
        app.delegate->setMenuController(app.menus.get());
        app.delegate->setKeepsRunningWhenWindowClosed(true);
        app.delegate->applicationDidFinishLaunching();
        return app;
    }

    static QString xdotool(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Gives the window the X input focus and waits until Qt sees it active.
    static bool focus(QQuickWindow *w)
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(w->winId())});
        return QTest::qWaitForWindowActive(w);
    }

    static void key(const QString &name)
    {
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), name});
        QTest::qWait(80); // let the X events arrive
    }

    // Starts a dbus-send call on the private bus without blocking the event
    // loop that has to answer it; returns the process (owned by `parent`).
    static QProcess *mprisCall(const QString &method, QObject *parent)
    {
        auto *p = new QProcess(parent);
        p->start(QStringLiteral("dbus-send"),
                 {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                  QStringLiteral("--dest=org.mpris.MediaPlayer2.nimbtv"), QStringLiteral("/org/mpris/MediaPlayer2"),
                  QStringLiteral("org.mpris.MediaPlayer2.Player.") + method});
        return p;
    }

    // n stream channels on the loopback server; the first is tuned.
    void addChannels(NimbTVViewModel *vm, int n) const
    {
        QString playlist = QStringLiteral("#EXTM3U\n");
        for (int i = 1; i <= n; ++i)
            playlist += QStringLiteral("#EXTINF:-1,Key %1\n%2\n")
                            .arg(i)
                            .arg(m_server.url(QStringLiteral("/c%1/index.m3u8").arg(i)).toString());
        vm->library()->importM3UContent(playlist);
        vm->stage()->tuneChannelNumber(1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under xvfb-run");
        QString why;
        QVERIFY2(m_bus.start(&why), qPrintable(why));
        gst_init(nullptr, nullptr);
        QVERIFY(m_dir.isValid());
        const QString media = m_dir.filePath(QStringLiteral("media"));
        QDir().mkpath(media);
        QVERIFY(PlaybackFixtures::makeVodHLS(media, 30, 2));
        QVERIFY(m_server.listen());
        for (int i = 1; i <= 8; ++i)
            PlaybackFixtures::serveFolder(m_server, QStringLiteral("c%1").arg(i), media);
    }

    void escChainAndTextField()
    {
        App app = launch();
        QQuickWindow *w = app.window();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(focus(w));
        NimbTVViewModel *vm = app.vm();

        key(QStringLiteral("g"));
        QTRY_VERIFY(vm->chrome()->isGuideVisible());
        key(QStringLiteral("t"));
        QTRY_VERIFY(vm->chrome()->isRemoteVisible());
        key(QStringLiteral("Escape")); // the guide first
        QTRY_VERIFY(!vm->chrome()->isGuideVisible());
        QVERIFY(vm->chrome()->isRemoteVisible());
        key(QStringLiteral("Escape"));
        QTRY_VERIFY(!vm->chrome()->isRemoteVisible());
        key(QStringLiteral("F11")); // the menu's shortcut: acts once
        QTRY_VERIFY(vm->isFullScreen());
        QTest::qWait(NimbTVWindowController::fullScreenDebounceMs + 100);
        key(QStringLiteral("Escape"));
        QTRY_VERIFY(!vm->isFullScreen());

        // A text field of the window keeps letters; Ctrl+K still reaches the map.
        QQmlComponent component(app.delegate->windowController()->engine());
        component.setData("import QtQuick\nTextInput { width: 240; height: 24; color: \"white\" }", QUrl());
        std::unique_ptr<QObject> made(component.create());
        auto *field = qobject_cast<QQuickItem *>(made.get());
        QVERIFY2(field, qPrintable(component.errorString()));
        field->setParentItem(w->contentItem());
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());
        key(QStringLiteral("g"));
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("g"));
        QVERIFY(!vm->chrome()->isGuideVisible());
        key(QStringLiteral("ctrl+k"));
        QTRY_VERIFY(vm->chrome()->isQuickJumpVisible());
        key(QStringLiteral("ctrl+k"));
        QTRY_VERIFY(!vm->chrome()->isQuickJumpVisible());
    }

    void digitsTuneAndMediaKeysPause()
    {
        App app = launch();
        NimbTVViewModel *vm = app.vm();
        QVERIFY(app.delegate->windowController()->mediaKeys());
        QVERIFY(app.delegate->windowController()->mediaKeys()->isRegistered());
        addChannels(vm, 8);
        QTRY_COMPARE_WITH_TIMEOUT(vm->library()->channelCount(), 8, 10000);
        TVSlotPlayer *slot = vm->stage()->primarySlot();
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying(), 20000);

        QQuickWindow *w = app.window();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(focus(w));
        key(QStringLiteral("7"));
        QTRY_COMPARE_WITH_TIMEOUT(vm->stage()->activeChannelIndexQml(), 6, 5000);
        key(QStringLiteral("shift+7")); // not a channel key
        QTest::qWait(200);
        QCOMPARE(vm->stage()->activeChannelIndexQml(), 6);
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying(), 20000);

        // The media key daemon's call pauses the real slot, and the player reports it.
        QProcess *call = mprisCall(QStringLiteral("PlayPause"), this);
        QTRY_VERIFY_WITH_TIMEOUT(call->state() == QProcess::NotRunning, 10000);
        QCOMPARE(call->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!slot->isPlaying(), 5000);
        QDBusInterface player(QStringLiteral("org.mpris.MediaPlayer2.nimbtv"), QStringLiteral("/org/mpris/MediaPlayer2"),
                              QStringLiteral("org.mpris.MediaPlayer2.Player"), QDBusConnection::sessionBus());
        QCOMPARE(player.property("PlaybackStatus").toString(), QStringLiteral("Paused"));
        QVERIFY(player.property("CanControl").toBool());
        QDBusInterface root(QStringLiteral("org.mpris.MediaPlayer2.nimbtv"), QStringLiteral("/org/mpris/MediaPlayer2"),
                            QStringLiteral("org.mpris.MediaPlayer2"), QDBusConnection::sessionBus());
        QCOMPARE(root.property("Identity").toString(), QStringLiteral("NimbTV"));

        call = mprisCall(QStringLiteral("PlayPause"), this);
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying(), 10000);
        QCOMPARE(player.property("PlaybackStatus").toString(), QStringLiteral("Playing"));
    }

    // A held zap key: the banner follows every repeated press, and the channel
    // where the keys stop loads when the key is let go, not after the quiet
    // time that ends a burst from remotes that send no release. Separate taps
    // (no repeat) keep waiting for the quiet time.
    void heldZapKeyLoadsWhereItIsLetGo()
    {
        App app = launch();
        NimbTVViewModel *vm = app.vm();
        addChannels(vm, 8);
        QTRY_COMPARE_WITH_TIMEOUT(vm->library()->channelCount(), 8, 10000);
        TVSlotPlayer *slot = vm->stage()->primarySlot();
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying(), 20000);
        QQuickWindow *w = app.window();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Long enough that only the release can end the wait within this test.
        vm->stage()->setZapQuietTimeMs(120000);
        const auto send = [w](QEvent::Type type, bool repeat) {
            QKeyEvent event(type, Qt::Key_PageUp, Qt::NoModifier, QString(), repeat);
            QCoreApplication::sendEvent(w, &event);
        };
        const auto channelAt = [vm](int index) { return vm->library()->channels().at(index).id; };

        // Two taps: each press and release is a key of its own.
        for (int tap = 0; tap < 2; ++tap) {
            send(QEvent::KeyPress, false);
            send(QEvent::KeyRelease, false);
        }
        QCOMPARE(vm->stage()->activeChannelIndexQml(), 2);
        QTest::qWait(600);
        QCOMPARE(slot->channelID(), std::optional(channelAt(0)));

        // Held: the first press, three repeats (the system's key repeat sends a
        // release before each), then the real release.
        send(QEvent::KeyPress, false);
        for (int repeat = 0; repeat < 3; ++repeat) {
            send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, true);
        }
        QCOMPARE(vm->stage()->activeChannelIndexQml(), 6);
        QTest::qWait(300);
        QCOMPARE(slot->channelID(), std::optional(channelAt(0)));
        send(QEvent::KeyRelease, false);
        QTRY_COMPARE_WITH_TIMEOUT(slot->channelID(), std::optional(channelAt(6)), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(slot->isPlaying(), 20000);
    }

    void mediaKeysEndWithTheController()
    {
        App app = launch();
        QVERIFY(app.delegate->windowController()->mediaKeys()->isRegistered());
        app.delegate->windowController()->tearDown();
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.mpris.MediaPlayer2.nimbtv")));
    }
};

NIMB_TEST_GUI_MAIN(TestKeyboardAndMediaKeys)
#include "tst_keyboard_and_media_keys.moc"
