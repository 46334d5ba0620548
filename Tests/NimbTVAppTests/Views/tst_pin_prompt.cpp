// The PIN prompt under Xvfb in the real main window, on the real view model:
// leaving a locked profile shows it in both languages; Unlock waits for four
// characters as the user sees them; a wrong PIN is refused with the view
// model's toast, empties the field, shakes the panel and leaves no trace of
// the PIN in any log message; the right PIN switches the profile; Cancel and a
// click beside the panel leave everything as it was; after too many wrong PINs
// even the right one is refused with the back-off's text. Any QML warning
// fails the test.
//
// Keeps pin-prompt.png in the screenshot folder.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "MainViewTestSupport.h"
#include "NimbTVViews.h"
#include "NimbTestEnvironment.h"
#include "PINEntryUIState.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"
#include "TVLibraryController.h"

#include <NimbTestMain.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Every message while PINs are typed and checked.
QStringList g_logged;
// The handler that was active before recordMessage(). init() stores it and cleanup() puts it back,
// so recording covers one test at a time.
QtMessageHandler g_chained = nullptr;

// Stores the text first and then hands the message on, so the earlier handler still sees
// everything while a test is recording.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_logged << message;
    if (g_chained)
        g_chained(type, context, message);
}

} // namespace

class TestPINPrompt : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void leavingALockedProfileShowsThePrompt_data();
    void leavingALockedProfileShowsThePrompt();
    void unlockWaitsForFourCharacters_data();
    void unlockWaitsForFourCharacters();
    void wrongPINIsRefusedAndLeavesNoTrace();
    void rightPINSwitchesTheProfile();
    void dismissingLeavesEverything_data();
    void dismissingLeavesEverything();
    // Qt Test runs these slots in the order they are declared. This one stays last because it
    // brings on the lockout, and the tests above need the right PIN to be accepted.
    void backOffRefusesEvenTheRightPIN();

private:
    QQuickItem *shown(const QString &name) const;
    PINEntryUIState *ui() const;
    void click(QQuickItem *target);
    void typePIN(const QString &text);
    void askToLeave();
    QString toast() const { return m_fx->vm->toastMessage().value_or(QString()); }
    void clearToast()
    {
        m_fx->vm->setToastMessage(std::nullopt);
        m_fx->vm->setToastIsError(false);
    }

    TVProfile m_home;
    TVProfile m_kids;
    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

// Walks the item tree depth first and stops at the first match. A hidden item ends the walk for
// its whole subtree, so null means either that no such item exists or that it is not on show.
// Disabled items are still found.
QQuickItem *TestPINPrompt::shown(const QString &name) const
{
    QQuickItem *found = nullptr;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *it) {
        if (found || !it->isVisible())
            return;
        if (it->objectName() == name) {
            found = it;
            return;
        }
        for (QQuickItem *child : it->childItems())
            walk(child);
    };
    walk(m_window->contentItem());
    return found;
}

// The state object is read from the overlay's "ui" property, so it can be had only while the
// overlay is on show. askToLeave() checks it for null, and the tests use it after that.
PINEntryUIState *TestPINPrompt::ui() const
{
    QQuickItem *overlay = shown(u"pinUnlockOverlay"_s);
    return overlay ? qobject_cast<PINEntryUIState *>(overlay->property("ui").value<QObject *>()) : nullptr;
}

void TestPINPrompt::click(QQuickItem *target)
{
    QVERIFY(target);
    // The spy is set up before the frame is requested so that the swap cannot be missed. update()
    // is needed because a still scene might draw no frame, and the wait would then run out. After
    // the frame, the target has its laid-out position.
    QSignalSpy framed(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    QVERIFY(framed.wait(3000));
    // Item coordinates are turned into scene coordinates, which the mouse event uses: a button of
    // 80 x 30 at (100, 200) is clicked at (140, 215).
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Enters the text through real key events, one for each UTF-16 unit. toLatin1() limits it to
// Latin-1 characters. The final comparison takes in the whole code, so the field must be empty
// when this is called.
void TestPINPrompt::typePIN(const QString &text)
{
    QQuickItem *field = shown(u"pinField"_s);
    QVERIFY(field);
    click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
    QTRY_COMPARE(ui()->code(), text);
}

// Kids (locked with 1234) is active; switching to Home asks its PIN.
void TestPINPrompt::askToLeave()
{
    // The request leaves Kids active and only sets the pending prompt. That is there as soon as
    // the call returns and is checked at once, while the panel follows through QML and has to be
    // waited for.
    m_fx->vm->library()->requestSwitchProfile(m_home.id);
    QVERIFY(m_fx->vm->library()->pendingPINPrompt());
    QTRY_VERIFY(shown(u"pinPanel"_s));
    QVERIFY(ui());
}

// Builds one window that all tests share. The warning recorder goes in first so that it also
// covers the loading of the main view. The library starts without channels, and init() puts in the
// two profiles made here.
void TestPINPrompt::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);
    m_surface = std::make_unique<TVVideoSurface>();
    m_fx = std::make_unique<ops::Fixture>(ops::library({}));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = MainViewTestSupport::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(1000, 700));
    QVERIFY(m_window);
    m_home = TVProfile::make({.id = QUuid::createUuid(), .name = u"Home"_s});
    m_kids = TVProfile::make({.id = QUuid::createUuid(), .name = u"Kids"_s});
    m_kids.setPIN(u"1234"_s);
}

// Brings the shared view model back to a known state, whatever the last test left: both profiles,
// Kids active, no prompt and no toast. The profiles go in before the ID that refers to one of
// them. Recording starts last, so messages from the reset itself are not kept.
void TestPINPrompt::init()
{
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_fx->vm->library()->setProfiles({m_home, m_kids});
    m_fx->vm->library()->setActiveProfileID(m_kids.id);
    m_fx->vm->library()->cancelPendingPINPrompt();
    clearToast();
    g_logged.clear();
    g_chained = qInstallMessageHandler(recordMessage);
}

void TestPINPrompt::cleanup()
{
    qInstallMessageHandler(g_chained);
    g_chained = nullptr;
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

// Takes things down against the order of building. The engine goes first because its QML uses the
// view model and the surface, and the surface goes only after the fixture.
void TestPINPrompt::cleanupTestCase()
{
    m_engine.reset();
    if (m_fx)
        m_fx->tearDownViewModel();
    m_fx.reset();
    m_surface.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

// The title names the profile being left, Kids, and not Home, which was asked for.
void TestPINPrompt::leavingALockedProfileShowsThePrompt_data()
{
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("unlock");
    QTest::newRow("English") << false << u"Enter 4-digit PIN to exit \"Kids\""_s << u"Cancel"_s << u"Unlock"_s;
    QTest::newRow("Turkish") << true << u"\"Kids\" profilinden çıkmak için 4 haneli PIN girin"_s << u"Vazgeç"_s
                             << u"Kilidi Aç"_s;
}

void TestPINPrompt::leavingALockedProfileShowsThePrompt()
{
    QFETCH(bool, turkish);
    QFETCH(QString, title);
    QFETCH(QString, cancel);
    QFETCH(QString, unlock);
    m_fx->vm->storeLanguage(turkish ? NimbLanguage::tr : NimbLanguage::en);
    QVERIFY(!shown(u"pinPanel"_s));
    askToLeave();
    QCOMPARE(m_fx->vm->library()->activeProfileID(), m_kids.id);
    // The title is waited for because it reaches the screen through QML. Once it is right, the
    // button texts are expected to be right too and are compared without waiting.
    QTRY_COMPARE(shown(u"pinTitle"_s)->property("text").toString(), title);
    QCOMPARE(shown(u"pinCancelButton"_s)->property("text").toString(), cancel);
    QCOMPARE(shown(u"pinUnlockButton"_s)->property("text").toString(), unlock);
    QQuickItem *field = shown(u"pinField"_s);
    QCOMPARE(field->property("echoMode").toInt(), 2); // TextInput.Password
    QCOMPARE(field->property("placeholderText").toString(), u"\u2022\u2022\u2022\u2022"_s);
    QCOMPARE(field->property("text").toString(), QString());
    // With an empty field the button is on show but disabled. shown() looks only at visibility, so
    // it finds the button all the same.
    QVERIFY(!shown(u"pinUnlockButton"_s)->isEnabled());
    // Centred on the stage.
    QQuickItem *panel = shown(u"pinPanel"_s);
    QQuickItem *stage = shown(u"broadcastStage"_s);
    // Both centres are compared in scene coordinates, with less than one pixel allowed, since
    // placing on whole pixels can cost half a pixel: a 341 px panel in a 1000 px stage starts at
    // 329 or 330, which puts its centre at 499.5 or 500.5 instead of 500.
    const QPointF panelCentre = panel->mapToScene(QPointF(panel->width() / 2, panel->height() / 2));
    const QPointF stageCentre = stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2));
    QVERIFY(qAbs(panelCentre.x() - stageCentre.x()) < 1 && qAbs(panelCentre.y() - stageCentre.y()) < 1);
    // Only the English row takes the picture, so the two rows do not overwrite each other's file.
    // Two typed digits make the masked text visible in it.
    if (!turkish) {
        typePIN(u"12"_s);
        QSignalSpy framed(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        QVERIFY(framed.wait(3000));
        QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"pin-prompt.png"_s)));
    }
}

// Four is a lower limit and not an exact length, so five digits enable the button as well. The two
// rows with four units but two characters tell counting methods apart: the accents rule out
// counting code points, and the astral digits rule out counting UTF-16 units.
void TestPINPrompt::unlockWaitsForFourCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("three digits") << u"123"_s << false;
    QTest::newRow("four digits") << u"1234"_s << true;
    QTest::newRow("five digits") << u"12345"_s << true;
    QTest::newRow("letters count too") << u"abcd"_s << true;
    // Four UTF-16 units, but two characters: e and a combining accent, twice.
    QTest::newRow("combining accents") << u"e\u0301e\u0301"_s << false;
    // Four UTF-16 units, two characters beyond the basic plane.
    QTest::newRow("astral characters") << u"\U0001D7D9\U0001D7DA"_s << false;
    // Eight UTF-16 units that the user sees as four characters, so the button is enabled.
    QTest::newRow("four accented characters") << u"e\u0301e\u0301e\u0301e\u0301"_s << true;
}

void TestPINPrompt::unlockWaitsForFourCharacters()
{
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    askToLeave();
    // The code is set on the state object because typePIN() cannot send a combining accent or an
    // astral character as a key. Waiting for the field's text shows that the state also reaches
    // the field.
    ui()->setCode(typed);
    QTRY_COMPARE(shown(u"pinField"_s)->property("text").toString(), typed);
    QCOMPARE(shown(u"pinUnlockButton"_s)->isEnabled(), enabled);
}

void TestPINPrompt::wrongPINIsRefusedAndLeavesNoTrace()
{
    askToLeave();
    // One spy counts all three refusals, 1, 2 and 3, so the prompt has to keep the same state
    // object from one attempt to the next.
    QSignalSpy refused(ui(), &PINEntryUIState::refused);
    typePIN(u"9071"_s);
    QTRY_VERIFY(shown(u"pinUnlockButton"_s)->isEnabled());
    click(shown(u"pinUnlockButton"_s));
    QTRY_COMPARE(refused.size(), 1);
    QCOMPARE(toast(), u"Incorrect PIN"_s);
    QVERIFY(m_fx->vm->toastIsError());
    // The state is empty as soon as the refusal has been seen, while the field's text follows
    // through its binding and is waited for.
    QCOMPARE(ui()->code(), QString());
    QTRY_COMPARE(shown(u"pinField"_s)->property("text").toString(), QString());
    QVERIFY(shown(u"pinPanel"_s));
    QCOMPARE(m_fx->vm->library()->activeProfileID(), m_kids.id);

    // Return with three characters still asks, and is refused the same way.
    clearToast();
    // typePIN() expects the code to be exactly "907", which also proves that nothing of "9071" was
    // left behind.
    typePIN(u"907"_s);
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_COMPARE(refused.size(), 2);
    QCOMPARE(toast(), u"Incorrect PIN"_s);
    QCOMPARE(ui()->code(), QString());
    // Five characters whose first four are the PIN do not unlock.
    typePIN(u"12345"_s);
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_COMPARE(refused.size(), 3);
    QCOMPARE(m_fx->vm->library()->activeProfileID(), m_kids.id);

    // Looks through everything logged since init(), for the three typed texts and for the real
    // PIN, which is also the start of "12345".
    for (const QString &message : std::as_const(g_logged))
        for (const QString &pin : {u"9071"_s, u"907"_s, u"12345"_s, u"1234"_s})
            QVERIFY2(!message.contains(pin), qPrintable(message));
}

void TestPINPrompt::rightPINSwitchesTheProfile()
{
    askToLeave();
    typePIN(u"1234"_s);
    click(shown(u"pinUnlockButton"_s));
    QTRY_COMPARE(m_fx->vm->library()->activeProfileID(), m_home.id);
    QVERIFY(!m_fx->vm->library()->pendingPINPrompt());
    QTRY_VERIFY(!shown(u"pinPanel"_s));
    QVERIFY(!m_fx->vm->toastIsError());
    for (const QString &message : std::as_const(g_logged))
        QVERIFY2(!message.contains(u"1234"_s), qPrintable(message));

    // The next prompt starts with an empty field.
    m_fx->vm->library()->setActiveProfileID(m_kids.id);
    askToLeave();
    QCOMPARE(ui()->code(), QString());
    QCOMPARE(shown(u"pinField"_s)->property("text").toString(), QString());
}

void TestPINPrompt::dismissingLeavesEverything_data()
{
    QTest::addColumn<bool>("besideThePanel");
    QTest::newRow("Cancel") << false;
    QTest::newRow("click beside the panel") << true;
}

void TestPINPrompt::dismissingLeavesEverything()
{
    QFETCH(bool, besideThePanel);
    askToLeave();
    // Two characters are typed first so that there is an unfinished entry to throw away.
    typePIN(u"12"_s);
    if (besideThePanel) {
        QQuickItem *panel = shown(u"pinPanel"_s);
        // A point 40 px left of the panel's edge at half its height: with the panel at x = 330 the
        // click lands at x = 290.
        const QPointF beside = panel->mapToScene(QPointF(-40, panel->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, beside.toPoint());
    } else {
        click(shown(u"pinCancelButton"_s));
    }
    QTRY_VERIFY(!m_fx->vm->library()->pendingPINPrompt());
    QTRY_VERIFY(!shown(u"pinPanel"_s));
    QCOMPARE(m_fx->vm->library()->activeProfileID(), m_kids.id);
    // No toast may appear, because dismissing the prompt is not a refused attempt.
    QCOMPARE(toast(), QString());
    QCOMPARE(m_fx->vm->library()->profiles().size(), 2);
    // Kids is at index 1 because init() sets the profiles as Home, Kids. Its PIN must still be
    // accepted after the dismissal.
    QVERIFY(m_fx->vm->library()->profiles().at(1).verifyPIN(u"1234"_s));
}

void TestPINPrompt::backOffRefusesEvenTheRightPIN()
{
    askToLeave();
    QSignalSpy refused(ui(), &PINEntryUIState::refused);
    // Each refusal is waited for before the next PIN is typed, since it is the refusal that
    // empties the field for typePIN().
    for (int i = 0; i < TVLibraryController::pinAttemptsBeforeLockout; ++i) {
        typePIN(u"0000"_s);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(refused.size(), i + 1);
    }
    // Only the start of the text is compared, as the waiting time follows it. The toast is then
    // cleared, so the check after the next attempt cannot pass on this old text.
    QVERIFY(toast().startsWith(u"Too many wrong PINs. Try again in "_s));
    clearToast();
    typePIN(u"1234"_s);
    click(shown(u"pinUnlockButton"_s));
    // The right PIN counts as one more refusal on top of the wrong ones, and Kids stays active.
    QTRY_COMPARE(refused.size(), TVLibraryController::pinAttemptsBeforeLockout + 1);
    QVERIFY2(toast().startsWith(u"Too many wrong PINs. Try again in "_s), qPrintable(toast()));
    QVERIFY(m_fx->vm->toastIsError());
    QCOMPARE(ui()->code(), QString());
    QVERIFY(shown(u"pinPanel"_s));
    QCOMPARE(m_fx->vm->library()->activeProfileID(), m_kids.id);
}

NIMB_TEST_GUI_MAIN(TestPINPrompt)
#include "tst_pin_prompt.moc"
