// Where the keyboard goes, in the whole application under Xvfb (the real
// delegate, window, key filter and menus) driven by real keys and clicks:
// after typing in the sidebar's add-channel field the television keys come
// back by Return, Esc, closing the drawer or a click on the stage; a PIN
// prompt takes the keyboard (typing the PIN zaps nothing, no key acts behind
// it, its dim layer covers the sidebar); the language pop-up fits the window,
// scrolls to every language, keeps the arrow keys and letters and chooses
// Turkish from the keyboard, and every language's name has a font that draws
// it. Any QML warning fails.
//
// Keeps keys-pin-prompt.png and keys-language-popup.png in the screenshot folder.

#include "AppLaunchTestSupport.h"
#include "MainViewTestSupport.h"
#include "NimbLanguage.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "NimbTestEnvironment.h"
#include "NimbTestMain.h"
#include "TVChromeUIState.h"
#include "TVSlotPlayer.h"
#include "ViewsTestSupport.h"
#include "TVMultiviewController.h"

#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QProcess>
#include <QRawFont>
#include <QScopeGuard>
#include <QtTest>

#include <gst/gst.h>

#include <memory>

using namespace Qt::StringLiterals;

class TestKeyboardFocus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void tvKeysComeBackAfterTyping_data();
    void tvKeysComeBackAfterTyping();
    void pinPromptHoldsTheKeyboard();
    void escInThePINFieldCancelsThePrompt();
    void languagePopupFitsScrollsAndKeepsTheKeys();
    void everyLanguageNameHasAFont();

private:
    NimbTVViewModel *vm() const { return m_delegate->viewModel(); }
    QQuickItem *shown(const QString &name) const { return MainViewTestSupport::shown(m_window->contentItem(), name); }
    QQuickItem *item(const char *name) const { return ViewsTestSupport::itemNamed(m_window, name); }
    void click(QQuickItem *target) { MainViewTestSupport::click(m_window, target, item("sidebarScroll")); }
    void clickAt(QPointF scenePoint);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(m_window, Qt::Key(key), modifiers); }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    }
    void keepScreenshot(const QString &name);
    bool fieldHasFocus(const char *name) const;
    // The root view takes the keyboard (as a press on the stage makes it).
    void focusRootView() { m_window->property("rootView").value<QQuickItem *>()->forceActiveFocus(); }
    static void xdotool(const QStringList &arguments);
    // The television answers: g opens the guide, t the remote, 2 tunes the
    // second channel; Esc closes what g and t opened.
    void checkTVKeysAct();

    QTemporaryDir m_dir;
    std::unique_ptr<NimbTVAppDelegate> m_delegate;
    std::unique_ptr<NimbAppMenuController> m_menus;
    QQuickWindow *m_window = nullptr;
};

void TestKeyboardFocus::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under xvfb-run");
    QVERIFY(m_dir.isValid());
    gst_init(nullptr, nullptr);
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);

    NimbTVAppDelegate::Options options;
    options.libraryPath = m_dir.filePath(u"library/library.json"_s);
    m_delegate = std::make_unique<NimbTVAppDelegate>(options);
    m_menus = AppLaunchTestSupport::launchWithMenus(*m_delegate, m_window);
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    AppLaunchTestSupport::importClosedPortStations(vm(), 6);
}

void TestKeyboardFocus::init()
{
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    vm()->storeLanguage(NimbLanguage::en);
    vm()->chrome()->setSidebarVisible(true);
    vm()->setSelectedSidebarTab(TVSidebarTab::channels);
    vm()->setChannelsViewScopeQml(u"myList"_s);
    vm()->chrome()->setGuideVisible(false);
    vm()->chrome()->setRemoteVisible(false);
    vm()->stage()->tuneChannelNumber(1);
    QTRY_COMPARE(vm()->stage()->activeChannelIndexQml(), 0);
    focusRootView();
}

void TestKeyboardFocus::cleanup()
{
    vm()->library()->setPendingPINPrompt(std::nullopt);
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestKeyboardFocus::cleanupTestCase()
{
    NimbLanguage::setCurrent(NimbLanguage::en);
    AppLaunchTestSupport::quit(m_delegate, m_menus);
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

void TestKeyboardFocus::clickAt(QPointF scenePoint)
{
    MainViewTestSupport::settle(m_window);
    QTest::mouseMove(m_window, scenePoint.toPoint());
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, scenePoint.toPoint());
}

void TestKeyboardFocus::xdotool(const QStringList &arguments)
{
    QProcess p;
    p.start(u"xdotool"_s, arguments);
    QVERIFY2(p.waitForFinished(20000), "xdotool is not installed");
    QCOMPARE(p.exitCode(), 0);
}

void TestKeyboardFocus::keepScreenshot(const QString &name)
{
    MainViewTestSupport::settle(m_window);
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(name)));
}

bool TestKeyboardFocus::fieldHasFocus(const char *name) const
{
    QQuickItem *field = shown(QString::fromLatin1(name));
    return field && field->hasActiveFocus();
}

void TestKeyboardFocus::checkTVKeysAct()
{
    key(Qt::Key_G);
    QTRY_VERIFY(vm()->chrome()->isGuideVisible());
    key(Qt::Key_Escape);
    QTRY_VERIFY(!vm()->chrome()->isGuideVisible());
    QTRY_VERIFY(!shown(u"guideLayer"_s)); // faded out: it takes no more clicks
    key(Qt::Key_T);
    QTRY_VERIFY(vm()->chrome()->isRemoteVisible());
    key(Qt::Key_Escape);
    QTRY_VERIFY(!vm()->chrome()->isRemoteVisible());
    key(Qt::Key_2);
    QTRY_COMPARE(vm()->stage()->activeChannelIndexQml(), 1);
}

enum class GiveBack { returnAfterAdding, escape, closingTheDrawer, clickOnTheStage };
Q_DECLARE_METATYPE(GiveBack)

void TestKeyboardFocus::tvKeysComeBackAfterTyping_data()
{
    QTest::addColumn<GiveBack>("way");
    QTest::newRow("Return after adding") << GiveBack::returnAfterAdding;
    QTest::newRow("Esc") << GiveBack::escape;
    QTest::newRow("closing the drawer") << GiveBack::closingTheDrawer;
    QTest::newRow("a click on the stage") << GiveBack::clickOnTheStage;
}

void TestKeyboardFocus::tvKeysComeBackAfterTyping()
{
    QFETCH(GiveBack, way);
    const int channelsBefore = vm()->library()->channelCount();
    const QString pasted = u"http://127.0.0.1:9/pasted-%1/index.m3u8"_s.arg(int(way));

    // "+" opens the drawer; the stream address is pasted into its field.
    click(item("sidebarDrawerButton"));
    QTRY_VERIFY(shown(u"sidebarTopicField"_s));
    click(shown(u"sidebarTopicField"_s));
    QTRY_VERIFY(fieldHasFocus("sidebarTopicField"));
    QGuiApplication::clipboard()->setText(pasted);
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(shown(u"sidebarTopicField"_s)->property("text").toString(), pasted);
    // While the field is edited, letters are typed, not obeyed.
    key(Qt::Key_G);
    QVERIFY(!vm()->chrome()->isGuideVisible());
    key(Qt::Key_Backspace);

    switch (way) {
    case GiveBack::returnAfterAdding:
        key(Qt::Key_Return);
        QTRY_COMPARE(vm()->library()->channelCount(), channelsBefore + 1);
        // Adding tunes the new channel with the remote shown.
        QTRY_VERIFY(vm()->chrome()->isRemoteVisible());
        vm()->chrome()->setRemoteVisible(false);
        break;
    case GiveBack::escape:
        key(Qt::Key_Escape);
        break;
    case GiveBack::closingTheDrawer:
        click(item("sidebarDrawerButton"));
        QTRY_VERIFY(!shown(u"sidebarTopicField"_s));
        break;
    case GiveBack::clickOnTheStage: {
        const QQuickItem *stage = item("broadcastStage");
        clickAt(stage->mapToScene(QPointF(stage->width() * 0.5, stage->height() * 0.4)));
        break;
    }
    }
    QTRY_VERIFY(!fieldHasFocus("sidebarTopicField"));
    vm()->stage()->tuneChannelNumber(1);
    QTRY_COMPARE(vm()->stage()->activeChannelIndexQml(), 0);

    checkTVKeysAct();
    // Nothing of it went into the field.
    const QString left = item("sidebarTopicField")->property("text").toString();
    QVERIFY2(left == pasted || left.isEmpty(), qPrintable(left));

    // The drawer closed for the next row.
    if (shown(u"sidebarTopicField"_s))
        click(item("sidebarDrawerButton"));
    QTRY_VERIFY(!shown(u"sidebarTopicField"_s));
}

void TestKeyboardFocus::pinPromptHoldsTheKeyboard()
{
    // Packs: lock "Main TV" with 4321.
    vm()->setSelectedSidebarTab(TVSidebarTab::profiles);
    QTRY_VERIFY(shown(u"sidebarProfileLockButton"_s));
    click(shown(u"sidebarProfileLockButton"_s));
    QTRY_VERIFY(shown(u"sidebarPINField"_s));
    click(shown(u"sidebarPINField"_s));
    QTRY_VERIFY(fieldHasFocus("sidebarPINField"));
    type(u"4321"_s);
    key(Qt::Key_Return);
    QTRY_VERIFY(vm()->library()->activeProfile().isPINProtected());
    QCOMPARE(vm()->stage()->activeChannelIndexQml(), 0);
    const QUuid mainTV = vm()->library()->activeProfileID();

    // Creating a profile leaves Main TV: the prompt asks for its PIN and its
    // field has the keyboard, so the PIN's digits tune nothing.
    click(item("sidebarNewProfileField"));
    QTRY_VERIFY(fieldHasFocus("sidebarNewProfileField"));
    type(u"Kids"_s);
    key(Qt::Key_Return);
    QTRY_VERIFY(vm()->library()->pendingPINPrompt().has_value());
    QTRY_VERIFY(fieldHasFocus("pinField"));

    // The dim layer covers the whole window, the sidebar too.
    QQuickItem *layer = shown(u"pinPromptLayer"_s);
    QVERIFY(layer);
    const QRectF dimmed(layer->mapToScene(QPointF(0, 0)), layer->size());
    const QQuickItem *sidebar = shown(u"tvSidebar"_s);
    QVERIFY(sidebar);
    const QRectF sidebarRect(sidebar->mapToScene(QPointF(0, 0)), sidebar->size());
    QVERIFY2(dimmed.contains(sidebarRect), qPrintable(u"%1 %2"_s.arg(dimmed.width()).arg(sidebarRect.right())));
    QCOMPARE(dimmed.left(), 0.0);
    QCOMPARE(dimmed.right(), qreal(m_window->width()));
    QCOMPARE(dimmed.bottom(), qreal(m_window->height()));
    // The panel stays centred on the stage.
    const QQuickItem *panel = shown(u"pinPanel"_s);
    const QQuickItem *stage = item("broadcastStage");
    const QPointF panelCentre = panel->mapToScene(QPointF(panel->width() / 2, panel->height() / 2));
    const QPointF stageCentre = stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2));
    QVERIFY(qAbs(panelCentre.x() - stageCentre.x()) < 1);

    type(u"432"_s);
    keepScreenshot(u"keys-pin-prompt.png"_s);

    // With the keyboard taken away from the field, still no key acts behind
    // the prompt.
    focusRootView();
    QVERIFY(!fieldHasFocus("pinField"));
    for (int k : {Qt::Key_5, Qt::Key_G, Qt::Key_T, Qt::Key_Down, Qt::Key_Space})
        key(k);
    QTest::qWait(100);
    QCOMPARE(vm()->stage()->activeChannelIndexQml(), 0);
    QVERIFY(!vm()->chrome()->isGuideVisible());
    QVERIFY(!vm()->chrome()->isRemoteVisible());
    QVERIFY(vm()->library()->pendingPINPrompt().has_value());

    // Back in the field, the last digit and Return unlock: the profile is made.
    click(shown(u"pinField"_s));
    QTRY_VERIFY(fieldHasFocus("pinField"));
    key(Qt::Key_End); // the click put the cursor mid-text
    key(Qt::Key_1);
    key(Qt::Key_Return);
    QTRY_VERIFY(!vm()->library()->pendingPINPrompt().has_value());
    QTRY_COMPARE(vm()->library()->activeProfile().name, u"Kids"_s);
    QVERIFY(vm()->library()->activeProfileID() != mainTV);

    // Back to Main TV (the new profile is not locked) for the next tests.
    vm()->library()->switchProfile(mainTV);
    QTRY_COMPARE(vm()->library()->activeProfileID(), mainTV);
}

void TestKeyboardFocus::escInThePINFieldCancelsThePrompt()
{
    QVERIFY(vm()->library()->activeProfile().isPINProtected()); // locked by the test before
    const QUuid mainTV = vm()->library()->activeProfileID();
    vm()->setSelectedSidebarTab(TVSidebarTab::profiles);
    click(item("sidebarNewProfileField"));
    type(u"Guests"_s);
    key(Qt::Key_Return);
    QTRY_VERIFY(fieldHasFocus("pinField"));
    type(u"43"_s);
    key(Qt::Key_Escape);
    QTRY_VERIFY(!vm()->library()->pendingPINPrompt().has_value());
    QTRY_VERIFY(!shown(u"pinPanel"_s));
    QCOMPARE(vm()->library()->activeProfileID(), mainTV);
    QCOMPARE(vm()->stage()->activeChannelIndexQml(), 0);
    // And the keyboard is the television's again.
    checkTVKeysAct();
}

void TestKeyboardFocus::languagePopupFitsScrollsAndKeepsTheKeys()
{
    // A low window: the list is taller than the room below the picker.
    const QSize size = m_window->size();
    m_window->resize(1000, 470);
    auto restore = qScopeGuard([this, size] { m_window->resize(size); });
    vm()->setSelectedSidebarTab(TVSidebarTab::comfort);
    QTRY_VERIFY(shown(u"languagePickerButton"_s));
    const float volume = vm()->stage()->primarySlot()->volume();
    const bool muted = vm()->stage()->primarySlot()->isMuted();
    click(shown(u"languagePickerButton"_s));
    QTRY_VERIFY(shown(u"languageList"_s));
    QQuickItem *list = shown(u"languageList"_s);
    QTRY_VERIFY(list->hasActiveFocus());

    // The pop-up fits the window and shows many rows, not one.
    QQuickItem *popup = list->parentItem();
    QTRY_VERIFY(popup->height() > 10 * 24);
    QTest::qWait(300);
    const QRectF popupRect(popup->mapToScene(QPointF(0, 0)), popup->size());
    QVERIFY2(QRectF(QPointF(0, 0), m_window->size()).contains(popupRect),
             qPrintable(u"%1,%2 %3x%4"_s.arg(popupRect.x()).arg(popupRect.y()).arg(popupRect.width()).arg(popupRect.height())));
    keepScreenshot(u"keys-language-popup.png"_s);

    // The wheel scrolls to the last language.
    const QPoint centre = m_window->mapToGlobal(
        list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint());
    xdotool({u"mousemove"_s, QString::number(centre.x()), QString::number(centre.y())});
    xdotool({u"click"_s, u"--repeat"_s, u"60"_s, u"--delay"_s, u"15"_s, u"5"_s});
    const int last = list->property("count").toInt() - 1;
    QTRY_VERIFY(list->property("contentY").toReal() + list->height()
                >= list->property("contentHeight").toReal() + list->property("originY").toReal() - 1);
    QQuickItem *lastRow = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, lastRow), Q_ARG(int, last));
    QVERIFY(lastRow);
    QCOMPARE(lastRow->property("title").toString(), u"Tiếng Việt (Vietnamese)"_s);

    // Arrows and letters stay in the pop-up: the sound and the remote are untouched.
    for (int i = 0; i < 40; ++i)
        key(Qt::Key_Down);
    key(Qt::Key_T, Qt::ShiftModifier);
    key(Qt::Key_M);
    QTest::qWait(100);
    QCOMPARE(vm()->stage()->primarySlot()->volume(), volume);
    QCOMPARE(vm()->stage()->primarySlot()->isMuted(), muted);
    QVERIFY(!vm()->chrome()->isRemoteVisible());
    QCOMPARE(vm()->multiview()->multiviewLayoutQml(), u"single"_s);
    QVERIFY(shown(u"languageList"_s));
    QCOMPARE(list->property("currentIndex").toInt(), last);

    // Up twice from Vietnamese, over Ukrainian, is Turkish; Return chooses it.
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    QTRY_VERIFY(!shown(u"languageList"_s));
    QTRY_COMPARE(vm()->language(), NimbLanguage(NimbLanguage::tr));
    QTRY_COMPARE(shown(u"languagePickerText"_s)->property("text").toString(), u"Türkçe (Turkish)"_s);

    // Esc closes the pop-up and nothing else.
    vm()->chrome()->setRemoteVisible(true);
    click(shown(u"languagePickerButton"_s));
    QTRY_VERIFY(shown(u"languageList"_s));
    key(Qt::Key_Escape);
    QTRY_VERIFY(!shown(u"languageList"_s));
    QVERIFY(vm()->chrome()->isRemoteVisible());
    vm()->chrome()->setRemoteVisible(false);
    NimbLanguage::setCurrent(NimbLanguage::en);
    QTRY_COMPARE(vm()->language(), NimbLanguage(NimbLanguage::en));
}

void TestKeyboardFocus::everyLanguageNameHasAFont()
{
    // Every character of every language's name is drawn by some installed
    // font (no empty boxes for Japanese, Chinese, Korean, Thai or Hindi).
    QList<QRawFont> fonts;
    for (const QString &family : QFontDatabase::families())
        fonts << QRawFont::fromFont(QFont(family));
    QStringList missing;
    for (const NimbLanguage &language : NimbLanguage::sortedCases()) {
        const QString name = language.nativeName();
        for (const char32_t c : name.toUcs4()) {
            if (QChar::isSpace(c))
                continue;
            const bool drawn = std::any_of(fonts.cbegin(), fonts.cend(),
                                           [c](const QRawFont &font) { return font.supportsCharacter(c); });
            if (!drawn) {
                missing << language.displayName();
                break;
            }
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(u"no font draws: "_s + missing.join(u", "_s)
                                           + u" (scripts/install-deps.sh installs the fonts)"_s));
}

NIMB_TEST_MAIN_WITH_APP(QApplication, TestKeyboardFocus)
#include "tst_keyboard_focus.moc"
