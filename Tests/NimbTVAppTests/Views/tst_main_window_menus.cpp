// The main window of the whole application under Xvfb, driven by real pointer
// clicks and keys: the in-window menu bar (one click opens a menu whatever
// happened before, a closed menu leaves no title highlighted, entries are never
// cut and keep their shortcut column, the titles read apart, full screen hides
// the bar), the import dialog reached from the welcome page and from the File
// menu, the versions sheet, the settings tab and the web feedback form reached
// from the menus, the top bar's profile menu over the real view model, and
// the root view following the audio outputs the host hands the window after
// it was made.
//
// Set NIMB_SCREENSHOT_DIR to keep pictures of the open menus.

#include "AppLaunchTestSupport.h"
#include "MainViewTestSupport.h"
#include "NimbMenuModel.h"
#include "NimbTVAppDelegate.h"
#include "NimbTVViewModel.h"
#include "TVLibraryController.h"
#include "NimbTVWindowController.h"
#include "NimbTestMain.h"
#include "NimbUrlRecorder.h"
#include "TVAudioOutputPicker.h"
#include "TVChromeUIState.h"
#include "ViewsTestSupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <gst/gst.h>

#include <memory>

namespace {

enum class Before {
    nothing,
    pictureClicked,
    escClosedTheMenu,
    pictureClickClosedTheMenu,
    entryChosen,
};

// Calls a QML method of an object (the menu types are not public C++).
QObject *callQml(QObject *target, const QString &call)
{
    QQmlExpression expression(qmlContext(target), target, call);
    return expression.evaluate().value<QObject *>();
}

QPoint centreOf(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The texts of an entry: its title (the one showing the entry's text) and
// its shortcut column.
QQuickItem *childText(QQuickItem *entry, const QString &objectName, const QString &text = {})
{
    const QList<QQuickItem *> children = entry->findChildren<QQuickItem *>();
    for (QQuickItem *child : children) {
        if (!objectName.isEmpty() && child->objectName() == objectName)
            return child;
        if (objectName.isEmpty() && child->property("text").toString() == text
            && child->property("truncated").isValid())
            return child;
    }
    return nullptr;
}

} // namespace

class TestMainWindowMenus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void importFromTheWelcomePage();
    void importFromTheFileMenu();
    void titlesReadApart();
    void oneClickOpensAMenu_data();
    void oneClickOpensAMenu();
    void entriesAreNotCut();
    void fullScreenShowsThePictureAlone();
    void profileMenuMarksTheActiveProfile();
    void versionSheetAndFeedbackFormFromTheMenus();
    void settingsOpensTheSettingsTab();
    void editUndoTakesBackTheNewestDeletion();
    void audioOutputsReachTheWindowAlreadyMade();

private:
    NimbTVViewModel *vm() const { return m_delegate->viewModel(); }
    QQuickItem *item(const char *name) const { return ViewsTestSupport::itemNamed(m_window, name); }
    QQuickItem *menuBar() const { return m_window->property("menuBar").value<QQuickItem *>(); }
    int indexOfMenu(const QString &title) const;
    QObject *menuAt(int index) const { return callQml(menuBar(), QStringLiteral("menuAt(%1)").arg(index)); }
    QQuickItem *titleAt(int index) const
    {
        return qobject_cast<QQuickItem *>(callQml(menuBar(), QStringLiteral("itemAt(%1)").arg(index)));
    }
    QQuickItem *entry(QObject *menu, const QString &text) const;
    QList<QQuickItem *> visibleEntries(QObject *menu) const;
    bool isOpen(QObject *menu) const { return menu->property("opened").toBool(); }
    void clickAt(const QPoint &point);
    void clickTitle(int index) { clickAt(centreOf(titleAt(index))); }
    QPoint pictureCentre() const { return centreOf(item("broadcastStage")); }
    // A point of the picture that no open menu covers (menus drop down under
    // their titles at the left; the TV menu is long enough to cover the
    // picture's centre, where a click would choose one of its entries).
    QPoint pictureClearOfMenus() const
    {
        const QQuickItem *stage = item("broadcastStage");
        return stage->mapToScene(QPointF(stage->width() * 0.9, stage->height() * 0.85)).toPoint();
    }
    QFileDialog *fileDialog() const;
    void chooseInDialog(const QString &path);
    QString writePlaylist(const QString &name, int channels);
    void keepScreenshot(const QString &name);

    std::unique_ptr<NimbTVAppDelegate> m_delegate;
    std::unique_ptr<NimbAppMenuController> m_menus;
    QTemporaryDir m_dir;
    QQuickWindow *m_window = nullptr;
    int m_playlists = 0;
};

void TestMainWindowMenus::initTestCase()
{
    QVERIFY(m_dir.isValid());
    gst_init(nullptr, nullptr);
    // Qt's own dialog (a desktop's dialog would be another process).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    ViewsTestSupport::QmlWarningRecorder::install();

    NimbTVAppDelegate::Options options;
    options.libraryPath = m_dir.filePath(QStringLiteral("library/library.json"));
    m_delegate = std::make_unique<NimbTVAppDelegate>(options);
    m_menus = AppLaunchTestSupport::launchWithMenus(*m_delegate, m_window);
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(menuBar());
}

void TestMainWindowMenus::init()
{
    // Keys go where a user's would: to the main window (a dialog may have been
    // the active window before; there is no window manager to hand it back).
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestMainWindowMenus::cleanup()
{
    // Every test leaves the bar at rest.
    for (int i = 0; i < menuBar()->property("count").toInt(); ++i)
        if (QObject *menu = menuAt(i); menu && isOpen(menu))
            QMetaObject::invokeMethod(menu, "close");
    // A click meant to close a menu chose nothing: no other window came up
    // (the second screen, the versions sheet, a panel).
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window != m_window && qobject_cast<QQuickWindow *>(window))
            QVERIFY2(!window->isVisible(), qPrintable(window->title()));
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestMainWindowMenus::cleanupTestCase()
{
    AppLaunchTestSupport::quit(m_delegate, m_menus);
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

int TestMainWindowMenus::indexOfMenu(const QString &title) const
{
    const QList<NimbMenuNode *> menus = m_menus->menus();
    for (int i = 0; i < menus.size(); ++i)
        if (menus.at(i)->title() == title)
            return i;
    return -1;
}

QList<QQuickItem *> TestMainWindowMenus::visibleEntries(QObject *menu) const
{
    QList<QQuickItem *> entries;
    for (int i = 0; i < menu->property("count").toInt(); ++i) {
        auto *e = qobject_cast<QQuickItem *>(callQml(menu, QStringLiteral("itemAt(%1)").arg(i)));
        if (e && e->isVisible() && e->property("text").isValid() && !e->property("text").toString().isEmpty())
            entries << e;
    }
    return entries;
}

QQuickItem *TestMainWindowMenus::entry(QObject *menu, const QString &text) const
{
    for (QQuickItem *e : visibleEntries(menu))
        if (e->property("text").toString() == text)
            return e;
    return nullptr;
}

void TestMainWindowMenus::clickAt(const QPoint &point)
{
    // As a user does it: the pointer moves there, then presses.
    QTest::mouseMove(m_window, point);
    QTest::qWait(30);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, point);
    QTest::qWait(30);
}

QFileDialog *TestMainWindowMenus::fileDialog() const
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

void TestMainWindowMenus::chooseInDialog(const QString &path)
{
    QFileDialog *dialog = fileDialog();
    QVERIFY(dialog);
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    QTest::keyClicks(name, path);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(!fileDialog());
}

QString TestMainWindowMenus::writePlaylist(const QString &name, int channels)
{
    QByteArray text("#EXTM3U\n");
    for (int i = 0; i < channels; ++i)
        text += QStringLiteral("#EXTINF:-1,%1 %2\nhttp://127.0.0.1:9/%1-%2.m3u8\n")
                    .arg(name)
                    .arg(++m_playlists)
                    .toUtf8();
    const QString path = m_dir.filePath(name + QStringLiteral(".m3u"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    return path;
}

void TestMainWindowMenus::keepScreenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("NIMB_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        m_window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

void TestMainWindowMenus::importFromTheWelcomePage()
{
    QCOMPARE(vm()->library()->channelCount(), 0);
    QQuickItem *button = item("onboardingImportButton");
    QTRY_VERIFY(button->isVisible());
    const QString playlist = writePlaylist(QStringLiteral("Welcome"), 2);

    clickAt(centreOf(button));
    QTRY_VERIFY(fileDialog());
    chooseInDialog(playlist);
    QTRY_COMPARE(vm()->library()->channelCount(), 2);
    QCOMPARE(vm()->library()->channels().first().name, QStringLiteral("Welcome 1"));
}

void TestMainWindowMenus::importFromTheFileMenu()
{
    const int file = indexOfMenu(QStringLiteral("File"));
    QVERIFY(file >= 0);
    const int before = vm()->library()->channelCount();

    // Cancelled: nothing is imported.
    clickTitle(file);
    QTRY_VERIFY(isOpen(menuAt(file)));
    QQuickItem *import = entry(menuAt(file), QStringLiteral("Import IPTV / M3U Playlist..."));
    QVERIFY(import);
    clickAt(centreOf(import));
    QTRY_VERIFY(fileDialog());
    fileDialog()->reject();
    QTRY_VERIFY(!fileDialog());
    QCOMPARE(vm()->library()->channelCount(), before);

    // Chosen and opened: its channels are added.
    clickTitle(file);
    QTRY_VERIFY(isOpen(menuAt(file)));
    clickAt(centreOf(entry(menuAt(file), QStringLiteral("Import IPTV / M3U Playlist..."))));
    QTRY_VERIFY(fileDialog());
    chooseInDialog(writePlaylist(QStringLiteral("Menu"), 3));
    QTRY_COMPARE(vm()->library()->channelCount(), before + 3);
    QCOMPARE(vm()->library()->channels().last().name, QStringLiteral("Menu %1").arg(m_playlists));
}

void TestMainWindowMenus::titlesReadApart()
{
    QStringList titles;
    for (int i = 0; i < menuBar()->property("count").toInt(); ++i)
        titles << titleAt(i)->property("text").toString();
    // What the bar shows: every title once, the application menu and the TV menu apart.
    QCOMPARE(titles, (QStringList{"NimbTV", "File", "Edit", "TV", "Window"}));
}

void TestMainWindowMenus::oneClickOpensAMenu_data()
{
    QTest::addColumn<Before>("before");
    QTest::newRow("at rest") << Before::nothing;
    QTest::newRow("after a click on the picture") << Before::pictureClicked;
    QTest::newRow("after Esc closed a menu") << Before::escClosedTheMenu;
    QTest::newRow("after a click on the picture closed a menu") << Before::pictureClickClosedTheMenu;
    QTest::newRow("after an entry was chosen") << Before::entryChosen;
}

void TestMainWindowMenus::oneClickOpensAMenu()
{
    QFETCH(Before, before);
    const int tv = indexOfMenu(QStringLiteral("TV"));
    const int file = indexOfMenu(QStringLiteral("File"));
    QVERIFY(tv >= 0 && file >= 0);

    switch (before) {
    case Before::nothing:
        break;
    case Before::pictureClicked:
        clickAt(pictureCentre());
        break;
    case Before::escClosedTheMenu:
        clickTitle(tv);
        QTRY_VERIFY(isOpen(menuAt(tv)));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!menuAt(tv)->property("visible").toBool());
        break;
    case Before::pictureClickClosedTheMenu:
        clickTitle(tv);
        QTRY_VERIFY(isOpen(menuAt(tv)));
        clickAt(pictureClearOfMenus());
        QTRY_VERIFY(!menuAt(tv)->property("visible").toBool());
        // Closed, with the pointer elsewhere: its title is not highlighted.
        QTRY_VERIFY(!titleAt(tv)->property("highlighted").toBool());
        break;
    case Before::entryChosen:
        clickTitle(tv);
        QTRY_VERIFY(isOpen(menuAt(tv)));
        clickAt(centreOf(entry(menuAt(tv), QStringLiteral("Channel Up (CH+)"))));
        QTRY_VERIFY(!menuAt(tv)->property("visible").toBool());
        break;
    }

    // One click opens the TV menu; pointing at File then opens File in its
    // place, and a click on the open title closes it.
    clickTitle(tv);
    QTRY_VERIFY(isOpen(menuAt(tv)));
    QVERIFY(titleAt(tv)->property("highlighted").toBool());
    QTest::mouseMove(m_window, centreOf(titleAt(file)));
    QTRY_VERIFY(isOpen(menuAt(file)));
    QTRY_VERIFY(!menuAt(tv)->property("visible").toBool());
    QVERIFY(!titleAt(tv)->property("highlighted").toBool());
    clickTitle(file);
    QTRY_VERIFY(!menuAt(file)->property("visible").toBool());
    clickAt(pictureClearOfMenus());
    for (int i = 0; i < menuBar()->property("count").toInt(); ++i)
        QVERIFY2(!titleAt(i)->property("highlighted").toBool(), qPrintable(QString::number(i)));
}

void TestMainWindowMenus::entriesAreNotCut()
{
    for (int i = 0; i < menuBar()->property("count").toInt(); ++i) {
        clickTitle(i);
        QObject *menu = menuAt(i);
        QTRY_VERIFY(isOpen(menu));
        QTest::qWait(100);
        const QString title = m_menus->menus().at(i)->title();
        keepScreenshot(QStringLiteral("menu-") + title.toLower());
        const QList<QQuickItem *> entries = visibleEntries(menu);
        QVERIFY(!entries.isEmpty());
        for (QQuickItem *e : entries) {
            const QString text = e->property("text").toString();
            QQuickItem *label = childText(e, {}, text);
            QVERIFY2(label, qPrintable(text));
            QVERIFY2(!label->property("truncated").toBool(), qPrintable(title + QStringLiteral(": ") + text));
            const QString shortcut = e->property("shortcutText").toString();
            if (shortcut.isEmpty())
                continue;
            // The shortcut column: shown, right of the whole title.
            QQuickItem *column = childText(e, QStringLiteral("menuItemShortcut"));
            QVERIFY(column && column->isVisible());
            QCOMPARE(column->property("text").toString(), shortcut);
            const qreal titleEnd = label->mapToScene(QPointF(label->property("contentWidth").toReal(), 0)).x();
            QVERIFY2(column->mapToScene(QPointF(0, 0)).x() > titleEnd + 8, qPrintable(text));
        }
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
    }
}

void TestMainWindowMenus::fullScreenShowsThePictureAlone()
{
    // Full screen is asked for from the TV menu, as a user does it.
    const int tv = indexOfMenu(QStringLiteral("TV"));
    clickTitle(tv);
    QTRY_VERIFY(isOpen(menuAt(tv)));
    QCOMPARE(entry(menuAt(tv), QStringLiteral("Enter Full Screen"))->property("shortcutText").toString(),
             QStringLiteral("F11"));
    clickAt(centreOf(entry(menuAt(tv), QStringLiteral("Enter Full Screen"))));
    QTRY_VERIFY(m_window->windowState() & Qt::WindowFullScreen);
    QTRY_VERIFY(vm()->isFullScreen());

    // The bar leaves with the window's chrome: the stage starts at the top.
    QTRY_VERIFY(!menuBar()->isVisible());
    QCOMPARE(menuBar()->height(), 0.0);
    QTRY_COMPARE(item("broadcastStage")->mapToScene(QPointF(0, 0)).y(), 0.0);
    QTest::mouseMove(m_window, pictureCentre());
    QTest::qWait(300);
    keepScreenshot(QStringLiteral("full-screen"));

    // Its shortcuts still work, and the bar comes back with the window.
    QTest::keyClick(m_window, Qt::Key_F11);
    QTRY_VERIFY(!(m_window->windowState() & Qt::WindowFullScreen));
    QTRY_VERIFY(!vm()->isFullScreen());
    QTRY_VERIFY(menuBar()->isVisible());
    QVERIFY(menuBar()->height() > 0);
    QTRY_VERIFY(item("broadcastStage")->mapToScene(QPointF(0, 0)).y() >= menuBar()->height());
}

void TestMainWindowMenus::profileMenuMarksTheActiveProfile()
{
    QQuickItem *button = item("profileMenuButton");
    clickAt(centreOf(button));
    QObject *menu = nullptr;
    for (QObject *child : button->parent()->parent()->children())
        if (QString::fromLatin1(child->metaObject()->className()).contains(QLatin1String("NimbMenu")))
            menu = child;
    QVERIFY(menu);
    QTRY_VERIFY(isOpen(menu));
    QTest::qWait(100);
    keepScreenshot(QStringLiteral("profile-menu"));

    const QString active = vm()->library()->activeProfile().name;
    QQuickItem *current = entry(menu, active);
    QVERIFY2(current, qPrintable(active));
    // The current profile reads as the current choice: marked, not greyed out.
    QVERIFY(current->isEnabled());
    QVERIFY(current->property("isMarked").toBool());
    QVERIFY(childText(current, QStringLiteral("menuItemCheckMark"))->isVisible());
    const QColor shown = childText(current, {}, active)->property("color").value<QColor>();
    QVERIFY2(shown.alphaF() > 0.9, qPrintable(shown.name(QColor::HexArgb)));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
}

void TestMainWindowMenus::versionSheetAndFeedbackFormFromTheMenus()
{
    // File ▸ Version & Logs opens the sheet over the window; Close ends it.
    const int file = indexOfMenu(QStringLiteral("File"));
    QVERIFY(file >= 0);
    clickTitle(file);
    QTRY_VERIFY(isOpen(menuAt(file)));
    QQuickItem *versions = entry(menuAt(file), QStringLiteral("Version & Logs"));
    QVERIFY(versions);
    clickAt(centreOf(versions));
    QTRY_VERIFY(vm()->chrome()->isVersionSheetVisible());
    QTRY_VERIFY(item("versionSheetView")->isVisible());
    keepScreenshot(QStringLiteral("menu-version-sheet"));
    clickAt(centreOf(item("versionSheetDone")));
    QTRY_VERIFY(!vm()->chrome()->isVersionSheetVisible());

    // NimbTV ▸ Send Feedback & Ideas… asks the desktop to open the web form
    // for this application, in the window's language.
    NimbUrlRecorder browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });
    const int app = indexOfMenu(QStringLiteral("NimbTV"));
    QVERIFY(app >= 0);
    clickTitle(app);
    QTRY_VERIFY(isOpen(menuAt(app)));
    QQuickItem *feedback = entry(menuAt(app), QStringLiteral("Send Feedback & Ideas…"));
    QVERIFY(feedback);
    clickAt(centreOf(feedback));
    QTRY_COMPARE(browser.urls.size(), 1);
    const QUrl form = browser.urls.first();
    QCOMPARE(form.scheme(), QStringLiteral("https"));
    QCOMPARE(form.path(), QStringLiteral("/en/feedback"));
    const QUrlQuery query(form);
    QCOMPARE(query.queryItemValue(QStringLiteral("type")), QStringLiteral("feature"));
    QCOMPARE(query.queryItemValue(QStringLiteral("app")), QStringLiteral("nimbtv"));
    QTRY_VERIFY(!menuAt(app)->property("visible").toBool());
}

void TestMainWindowMenus::settingsOpensTheSettingsTab()
{
    // NimbTV ▸ Settings… shows the sidebar on its settings tab, from any tab
    // and with the sidebar hidden.
    vm()->setSelectedSidebarTab(TVSidebarTab::recordings);
    vm()->chrome()->setSidebarVisible(false);
    const int app = indexOfMenu(QStringLiteral("NimbTV"));
    QVERIFY(app >= 0);
    clickTitle(app);
    QTRY_VERIFY(isOpen(menuAt(app)));
    QQuickItem *settings = entry(menuAt(app), QStringLiteral("Settings…"));
    QVERIFY(settings);
    QCOMPARE(settings->property("shortcutText").toString(), QStringLiteral("Ctrl+,"));
    clickAt(centreOf(settings));
    QTRY_VERIFY(vm()->chrome()->isSidebarVisible());
    QCOMPARE(vm()->selectedSidebarTab(), TVSidebarTab::comfort);
    QTRY_VERIFY(MainViewTestSupport::shown(m_window->contentItem(), QStringLiteral("sidebarComfortContent")));
    QTRY_VERIFY(!menuAt(app)->property("visible").toBool());
    keepScreenshot(QStringLiteral("menu-settings"));

    // Its shortcut does the same.
    vm()->setSelectedSidebarTab(TVSidebarTab::channels);
    vm()->chrome()->setSidebarVisible(false);
    QTest::keyClick(m_window, Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(vm()->chrome()->isSidebarVisible());
    QCOMPARE(vm()->selectedSidebarTab(), TVSidebarTab::comfort);
}

// Edit ▸ Undo is the same undo as the TV menu's: enabled while a deletion
// can be taken back, greyed out when none can, and its shortcut does it once.
void TestMainWindowMenus::editUndoTakesBackTheNewestDeletion()
{
    vm()->library()->importM3UContent(QStringLiteral(
        "#EXTM3U\n#EXTINF:-1,lofi\nhttp://127.0.0.1:9/lofi.m3u8\n#EXTINF:-1,news\nhttp://127.0.0.1:9/news.m3u8\n"));
    QTRY_VERIFY(vm()->library()->channelCount() >= 2);
    while (vm()->hasUndoRecord())
        vm()->undoLastDeletion();
    const int edit = indexOfMenu(QStringLiteral("Edit"));
    QVERIFY(edit >= 0);
    const auto undoEntry = [&] {
        clickTitle(edit);
        return QTest::qWaitFor([&] { return isOpen(menuAt(edit)); }) ? entry(menuAt(edit), QStringLiteral("Undo"))
                                                                     : nullptr;
    };

    QQuickItem *undo = undoEntry();
    QVERIFY(undo);
    QVERIFY(!undo->isEnabled());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!isOpen(menuAt(edit)));

    // Deleting twice; the menu takes back the newest.
    const QList<TVChannel> before = vm()->library()->channels();
    vm()->library()->removeChannel(before.at(0).id);
    vm()->library()->removeChannel(before.at(1).id);
    QCOMPARE(vm()->library()->channelCount(), before.size() - 2);
    undo = undoEntry();
    QVERIFY(undo);
    QTRY_VERIFY(undo->isEnabled());
    keepScreenshot(QStringLiteral("menu-edit-undo"));
    clickAt(centreOf(undo));
    QTRY_COMPARE(vm()->library()->channelCount(), before.size() - 1);
    const auto holds = [this](const QUuid &id) {
        const QList<TVChannel> channels = vm()->library()->channels();
        return std::any_of(channels.begin(), channels.end(), [&](const TVChannel &c) { return c.id == id; });
    };
    QVERIFY(holds(before.at(1).id));
    QVERIFY(!holds(before.at(0).id));
    QTRY_VERIFY(!menuAt(edit)->property("visible").toBool());

    // Ctrl+Z takes back the other, once.
    QTest::keyClick(m_window, Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(vm()->library()->channelCount(), before.size());
    QCOMPARE(vm()->library()->channels().first().id, before.at(0).id);
    QVERIFY(!vm()->hasUndoRecord());

    undo = undoEntry();
    QVERIFY(undo);
    QVERIFY(!undo->isEnabled());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!isOpen(menuAt(edit)));
}

void TestMainWindowMenus::audioOutputsReachTheWindowAlreadyMade()
{
    NimbTVWindowController *controller = m_delegate->windowController();
    QVERIFY(controller);
    QCOMPARE(controller->window(), m_window);
    // The root view holds what the window was handed.
    const auto rootOutputs = [this] {
        return m_window->property("rootView").value<QObject *>()->property("audioOutputs").value<QObject *>();
    };
    // What the delegate handed in (outputs only with a sound server) comes back at the end.
    TVAudioOutputPicker *const delegateOutputs
        = m_delegate->audioOutputs()->isAvailable() ? m_delegate->audioOutputs() : nullptr;
    auto restore = qScopeGuard([&] { controller->setAudioOutputs(delegateOutputs); });

    controller->setAudioOutputs(nullptr);
    QCOMPARE(m_window->property("audioOutputs").value<QObject *>(), nullptr);
    QCOMPARE(rootOutputs(), nullptr);

    TVAudioOutputPicker outputs(nullptr);
    controller->setAudioOutputs(&outputs);
    QCOMPARE(m_window->property("audioOutputs").value<QObject *>(), &outputs);
    QCOMPARE(rootOutputs(), &outputs);

    controller->setAudioOutputs(nullptr);
    QCOMPARE(rootOutputs(), nullptr);
}

NIMB_TEST_MAIN_WITH_APP(QApplication, TestMainWindowMenus)
#include "tst_main_window_menus.moc"
