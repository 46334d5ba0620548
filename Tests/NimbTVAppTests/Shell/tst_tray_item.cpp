// The tray item against a StatusNotifier watcher of the test's own on a
// private session bus: the menu Qt exports (com.canonical.dbusmenu) is read and
// clicked with dbus-send as a tray host would, in English and Turkish; closing
// the window keeps the application running; "Quit NimbTV" quits. Run a second
// time without the watcher (NIMB_NO_TRAY_HOST=1): no item, closing quits.
#include "TVTrayController.h"
#include "NimbMenuModel.h"
#include "NimbPrivateSessionBus.h"
#include "NimbTVAppDelegate.h"
#include "NimbTVViewModel.h"
#include "NimbTVWindowController.h"
#include "NimbTestMain.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"
#include "ShellTestSupport.h"
#include "TVMultiviewController.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>

#include <gst/gst.h>

// org.kde.StatusNotifierWatcher as a desktop panel offers it; remembers who
// registered. It lives on a thread of its own: Qt reads its properties with
// blocking calls from the GUI thread.
class FakeStatusNotifierWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ yes)
    Q_PROPERTY(int ProtocolVersion READ version)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    // Qt asks for this property when it decides whether a tray exists, so the watcher also answers
    // for the host: no separate host has to register.
    bool yes() const { return true; }
    int version() const { return 0; }
    // Runs on the panel thread for D-Bus reads and on the GUI thread for launch(), hence the lock.
    // Entries are never removed, so the list grows with each registration and a larger size means
    // a new item.
    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }
    // The bus name of the latest registrant, which exportedMenu() and click() use as their
    // destination. Empty until something has registered.
    QString lastSender() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lastSender;
    }
public slots:
    // The argument is kept only to be counted and listed. The address for later calls comes from
    // the message's sender, the unique name of the calling connection. Both fields change under
    // one lock, so whoever sees the new item also sees its sender.
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &service)
    {
        QMutexLocker lock(&m_mutex);
        m_items << service;
        m_lastSender = message().service();
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &) {}

private:
    mutable QMutex m_mutex;
    QStringList m_items;
    QString m_lastSender;
};

// Each test launches its own application object and drives it from outside through dbus-send. One
// binary covers two runs: m_withHost picks which tests run and the others skip themselves.
class TestTrayItem : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    NimbPrivateSessionBus m_bus;
    // Held by reference to a heap object without a parent: moveToThread() refuses an object that
    // has a parent, and a plain member would be destroyed on the GUI thread.
    FakeStatusNotifierWatcher &m_watcher = *new FakeStatusNotifierWatcher; // deleted on its thread
    QThread m_panelThread;
    int m_counter = 0;
    bool m_withHost = true;

    // Members are destroyed in reverse order, so the menu controller goes before the delegate
    // whose menuDescription() it was built from.
    struct App
    {
        std::unique_ptr<NimbTVAppDelegate> delegate;
        std::unique_ptr<NimbAppMenuController> menus;
    };

    // Launches and, with a tray host, waits until the new item registered.
    App launch()
    {
        // Counted before launching, because the item may register while launchOnly() is still
        // running. With one item left from an earlier test, the wait ends when the list reaches
        // two.
        const qsizetype before = m_watcher.items().size();
        App app = launchOnly();
        // Without a tray controller nothing will register, so there is no wait. The wait pumps
        // events and gives up after 10 seconds without failing; the calling tests check the result
        // themselves.
        if (m_withHost && app.delegate->trayController()) {
            QElapsedTimer waited;
            waited.start();
            while (m_watcher.items().size() == before && waited.elapsed() < 10000)
                QTest::qWait(20);
        }
        return app;
    }

    // The menu controller needs the delegate's menu description, and it is handed over before
    // applicationDidFinishLaunching(), so launch code already finds it set.
    App launchOnly()
    {
        NimbTVAppDelegate::Options options = ShellTestSupport::headlessOptions(m_dir, m_counter);
        App app;
        app.delegate = std::make_unique<NimbTVAppDelegate>(options);
        app.menus = std::make_unique<NimbAppMenuController>(app.delegate->menuDescription());
        app.delegate->setMenuController(app.menus.get());
        app.delegate->applicationDidFinishLaunching();
        return app;
    }

    // Runs dbus-send without blocking the event loop that must answer it.
    static QString dbusSend(const QStringList &args)
    {
        // The process that dbus-send calls is this one: --print-reply makes it wait for an answer
        // that only this event loop can give. A blocking waitForFinished() would stall both sides
        // until a timeout.
        QProcess p;
        p.start(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply")} + args);
        while (p.state() != QProcess::NotRunning)
            QTest::qWait(20);
        // Only standard output is returned. If dbus-send cannot start or the call fails, its error
        // text is not seen here and the caller gets no usable reply, which exportedMenu() turns
        // into an empty list.
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The id is what the menu's Event call takes; the label is what the tests compare.
    struct MenuEntry
    {
        int id;
        QString label;
    };

    // The exported menu as a tray host sees it after asking it to update.
    QList<MenuEntry> exportedMenu()
    {
        const QString dest = QStringLiteral("--dest=") + m_watcher.lastSender();
        // A tray host announces that it is about to show the root menu, id 0, so the application
        // can bring it up to date before the layout is read.
        dbusSend({dest, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu.AboutToShow"),
                  QStringLiteral("int32:0")});
        // Parent 0 with depth -1 asks for the whole tree, and an empty list of property names asks
        // for all properties.
        const QString layout = dbusSend({dest, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                                         QStringLiteral("int32:0"), QStringLiteral("int32:-1"),
                                         QStringLiteral("array:string:")});
        QList<MenuEntry> entries;
        int id = -1;
        const QStringList lines = layout.split(QLatin1Char('\n'));
        // These match dbus-send's printed form, where each value stands on its own line. An
        // integer inside a variant starts with "variant" and so is not taken for an id.
        static const QRegularExpression idLine(QStringLiteral("^\\s*int32 (\\d+)$"));
        static const QRegularExpression labelValue(QStringLiteral("^\\s*variant\\s+string \"(.*)\"$"));
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch m = idLine.match(lines.at(i));
            // An item is printed as its id, then its property array, then its children. Requiring
            // "array [" on the next line tells an item id from other integers. For "int32 7",
            // "array [", string "label", variant string "Mute", the result is {7, "Mute"}.
            if (m.hasMatch() && i + 1 < lines.size() && lines.at(i + 1).trimmed() == QStringLiteral("array ["))
                id = m.captured(1).toInt();
            if (lines.at(i).trimmed() == QStringLiteral("string \"label\"") && i + 1 < lines.size()) {
                const QRegularExpressionMatch v = labelValue.match(lines.at(i + 1));
                // Entries without a label text, such as separators, are left out, so positions in
                // the list count labelled entries only.
                if (v.hasMatch() && !v.captured(1).isEmpty())
                    entries.append({id, v.captured(1)});
            }
        }
        return entries;
    }

    QStringList labels() {
        QStringList out;
        for (const MenuEntry &e : exportedMenu())
            out << e.label;
        return out;
    }

    // Sends the "clicked" event as a tray host does. The id must come from a recent
    // exportedMenu(), since rebuilding the menu can change ids. Callers wait for the effect with
    // QTRY macros.
    void click(int id)
    {
        dbusSend({QStringLiteral("--dest=") + m_watcher.lastSender(), QStringLiteral("/MenuBar"),
                  QStringLiteral("com.canonical.dbusmenu.Event"), QStringLiteral("int32:%1").arg(id),
                  QStringLiteral("string:clicked"), QStringLiteral("variant:int32:0"), QStringLiteral("uint32:0")});
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under xvfb-run");
        QVERIFY(m_dir.isValid());
        QString why;
        // The private bus has to run before the panel connects to it and before any application is
        // launched.
        QVERIFY2(m_bus.start(&why), qPrintable(why));
        gst_init(nullptr, nullptr);
        m_withHost = !qEnvironmentVariableIsSet("NIMB_NO_TRAY_HOST");
        if (!m_withHost)
            return;
        // A second, named connection plays the panel, apart from the one the application uses, so
        // the two talk over the bus like separate programs.
        QDBusConnection panel = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("panel"));
        QVERIFY(panel.isConnected());
        QVERIFY(panel.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher,
                                     QDBusConnection::ExportAllContents));
        // The order matters: the object is exported and its thread is running before the service
        // name appears, so whoever sees the name can call it and get an answer.
        m_watcher.moveToThread(&m_panelThread);
        m_panelThread.start();
        QVERIFY(panel.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    }

    // The name and object are withdrawn before the watcher goes. With a host it belongs to the
    // panel thread and is deleted there; otherwise it never left this thread and is deleted
    // directly.
    void cleanupTestCase()
    {
        if (m_withHost) {
            QDBusConnection panel(QStringLiteral("panel"));
            panel.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
            panel.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
            QMetaObject::invokeMethod(&m_watcher, "deleteLater");
        } else {
            delete &m_watcher;
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("panel"));
        // The thread must have ended before its QThread member is destroyed. In the run without a
        // host it was never started, and both calls return at once.
        m_panelThread.quit();
        m_panelThread.wait();
    }

    // Compares the complete list, so order counts too. The other tests rely on these positions: 5
    // is mute, 6 radio mode, 11 opens the window and the last one quits.
    void menuReadsInBothLanguages()
    {
        if (!m_withHost)
            QSKIP("run with a tray host");
        App app = launch();
        TVTrayController *tray = app.delegate->trayController();
        QVERIFY2(tray, "the watcher makes a tray host");
        QVERIFY(!m_watcher.lastSender().isEmpty());

        // The replay label contains the configured buffer length, so the expectation takes it from
        // the settings: 30 would give "Save Last 30 Min (Replay)".
        const int minutes = app.delegate->viewModel()->services()->settings().timeshiftBufferMinutes;
        const QStringList english{QStringLiteral("NimbTV Ready"),
                                  QStringLiteral("Play"),
                                  QStringLiteral("CH + (Next Channel)"),
                                  QStringLiteral("CH − (Prev Channel)"),
                                  QStringLiteral("LAST (Previous Channel)"),
                                  QStringLiteral("Mute"),
                                  QStringLiteral("Radio Mode: OFF"),
                                  QStringLiteral("● Record Broadcast"),
                                  QStringLiteral("↺ Save Last %1 Min (Replay)").arg(minutes),
                                  QStringLiteral("Open Recordings Folder"),
                                  QStringLiteral("🌙 Cycle Sleep Timer"),
                                  QStringLiteral("Open NimbTV Window"),
                                  QStringLiteral("Quit NimbTV")};
        QCOMPARE(labels(), english);
        // Switched while the application runs: the same tray item must export the new titles
        // without a relaunch.
        app.delegate->viewModel()->setLanguageCode(QStringLiteral("tr"));
        const QStringList turkish{QStringLiteral("NimbTV Hazır"),
                                  QStringLiteral("Oynat"),
                                  QStringLiteral("CH + (Sonraki Kanal)"),
                                  QStringLiteral("CH − (Önceki Kanal)"),
                                  QStringLiteral("LAST (Önceki Kanala Dön)"),
                                  QStringLiteral("Sessize Al"),
                                  QStringLiteral("Radyo Modu: KAPALI"),
                                  QStringLiteral("● Yayını Kaydet"),
                                  QStringLiteral("↺ Son %1 Dakikayı Kaydet").arg(minutes),
                                  QStringLiteral("Kayıt Klasörünü Aç"),
                                  QStringLiteral("🌙 Uyku Zamanlayıcı"),
                                  QStringLiteral("NimbTV Penceresini Aç"),
                                  QStringLiteral("NimbTV'den Çık")};
        QCOMPARE(labels(), turkish);
        app.delegate->viewModel()->setLanguageCode(QStringLiteral("en")); // the choice is stored
        QVERIFY(!tray->trayIcon()->icon().isNull());
        QCOMPARE(tray->trayIcon()->toolTip(), QStringLiteral("NimbTV"));
    }

    void muteAndRadioModeActAndTitlesFollow()
    {
        if (!m_withHost)
            QSKIP("run with a tray host");
        App app = launch();
        QVERIFY(!m_watcher.lastSender().isEmpty());
        // The mute entry is checked against the player of the focused slot, so the test sees the
        // effect and not just the changed title.
        TVSlotPlayer *player = app.delegate->viewModel()->multiview()->slotPlayer(app.delegate->viewModel()->multiview()->focusedSlotIndex());
        QVERIFY(player);
        const QList<MenuEntry> before = exportedMenu();
        QCOMPARE(before.at(5).label, QStringLiteral("Mute"));
        click(before.at(5).id);
        QTRY_VERIFY(player->isMuted());
        QCOMPARE(exportedMenu().at(5).label, QStringLiteral("Unmute"));

        // Radio mode switches from the tray, and its title follows. The menu
        // was built again when it was read, so its entries are read afresh.
        const QList<MenuEntry> afterMute = exportedMenu();
        QCOMPARE(afterMute.at(6).label, QStringLiteral("Radio Mode: OFF"));
        click(afterMute.at(6).id);
        QTRY_VERIFY(app.delegate->viewModel()->services()->settings().radioModeGlobal);
        QCOMPARE(exportedMenu().at(6).label, QStringLiteral("Radio Mode: ON"));
    }

    void closingKeepsRunningAndQuitQuits()
    {
        if (!m_withHost)
            QSKIP("run with a tray host");
        App app = launch();
        QVERIFY(!m_watcher.lastSender().isEmpty());
        QSignalSpy approved(app.delegate.get(), &NimbTVAppDelegate::quitApproved);
        QQuickWindow *w = app.delegate->windowController()->window();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->close();
        // Proving that no quit comes needs a fixed wait: QTRY_COMPARE with 0 would pass at once,
        // before a late signal could arrive.
        QTest::qWait(200);
        QCOMPARE(approved.count(), 0);
        QVERIFY(!w->isVisible());

        const QList<MenuEntry> menu = exportedMenu();
        QCOMPARE(menu.at(11).label, QStringLiteral("Open NimbTV Window"));
        click(menu.at(11).id);
        // The same window object is shown again, so closing must only have hidden it.
        QTRY_VERIFY(w->isVisible());
        QCOMPARE(menu.last().label, QStringLiteral("Quit NimbTV"));
        click(menu.last().id);
        QTRY_COMPARE(approved.count(), 1);
    }

    // The counterpart of the test above: with no tray to come back from, closing the window has to
    // approve the quit. launch() does not wait here, as m_withHost is false.
    void withoutTrayHostClosingQuits()
    {
        if (m_withHost)
            QSKIP("run with NIMB_NO_TRAY_HOST=1");
        QVERIFY(!TVTrayController::isTrayAvailable());
        App app = launch();
        QVERIFY(!app.delegate->trayController());
        QSignalSpy approved(app.delegate.get(), &NimbTVAppDelegate::quitApproved);
        QQuickWindow *w = app.delegate->windowController()->window();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->close();
        QTRY_COMPARE(approved.count(), 1);
    }
};

// QSystemTrayIcon and QMenu belong to Qt Widgets, so the test needs a QApplication rather than a
// QGuiApplication.
NIMB_TEST_MAIN_WITH_APP(QApplication, TestTrayItem)
#include "tst_tray_item.moc"
