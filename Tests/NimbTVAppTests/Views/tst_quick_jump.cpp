// The quick-jump palette under Xvfb in the real main window, on the real view
// model over a temporary library: the top bar opens it with the field holding
// the keyboard; typing narrows the rows; Down and Return tune the second row
// and close; Escape closes and the next opening starts empty; with no match
// the create row adds the trimmed text as a channel; more matches than fit
// show 22 rows. The badge, create and count texts are checked as rules. Any
// QML warning fails the test.
//
// Keeps quick-jump.png in the screenshot folder.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "MainViewTestSupport.h"
#include "NimbTVViews.h"
#include "NimbTestEnvironment.h"
#include "QuickJumpUIState.h"
#include "TVChromeUIState.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"
#include "TVLibraryController.h"

#include <NimbTestMain.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// Lets badgeTexts_data() keep the kind in a test column of its own type, from which QFETCH reads
// it back.
Q_DECLARE_METATYPE(QuickJumpItemKind)

class TestQuickJump : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void badgeTexts_data();
    void badgeTexts();
    void createAndCountTexts_data();
    void createAndCountTexts();
    void opensFocusedAndTypingNarrows();
    void downAndReturnTuneTheSecondRow();
    void arrowsWrapAround();
    void escapeClosesAndTheNextOpeningStartsEmpty();
    // From here on the tests add channels that init() does not remove. Qt Test runs the slots in
    // this order, so the tests that count on exactly four channels have to stay above.
    void noMatchOffersToCreateTheChannel();
    void moreMatchesThanFitShow22Rows();
    void aChannelAddedWhileOpenIsFound();

private:
    QList<QQuickItem *> shownItems(const QString &name) const;
    QQuickItem *shown(const QString &name) const;
    QuickJumpUIState *ui() const;
    void settle();
    void click(QQuickItem *target);
    void open();
    void type(const QString &text);
    QStringList rowTitles() const;

    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

// Collects all visible items of that name, depth first and in the order of their parents'
// children. rowTitles() passes this order on, and the test that compares titles relies on it. A
// hidden item hides its whole subtree from the search.
QList<QQuickItem *> TestQuickJump::shownItems(const QString &name) const
{
    QList<QQuickItem *> found;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *it) {
        if (!it->isVisible())
            return;
        if (it->objectName() == name)
            found << it;
        for (QQuickItem *child : it->childItems())
            walk(child);
    };
    walk(m_window->contentItem());
    return found;
}

QQuickItem *TestQuickJump::shown(const QString &name) const
{
    const QList<QQuickItem *> found = shownItems(name);
    return found.isEmpty() ? nullptr : found.first();
}

// Null while the palette is closed, so it is to be used after open() and before the palette goes
// away.
QuickJumpUIState *TestQuickJump::ui() const
{
    QQuickItem *palette = shown(u"quickJumpPalette"_s);
    return palette ? qobject_cast<QuickJumpUIState *>(palette->property("ui").value<QObject *>()) : nullptr;
}

// Asks for a frame and waits until it is on screen, so that positions and grabbed pictures show
// the current layout. The spy comes before the request so that the swap is not missed.
void TestQuickJump::settle()
{
    QSignalSpy framed(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    QVERIFY(framed.wait(3000));
}

void TestQuickJump::click(QQuickItem *target)
{
    QVERIFY(target);
    settle();
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Opens the palette as a user would, and must start from a closed one, which init() sees to. It
// waits in turn for the view model's flag, the panel and the keyboard focus, so type() can follow
// at once.
void TestQuickJump::open()
{
    QVERIFY(!shown(u"quickJumpPanel"_s));
    click(shown(u"quickJumpButton"_s));
    QTRY_VERIFY(m_fx->vm->chrome()->isQuickJumpVisible());
    QTRY_VERIFY(shown(u"quickJumpPanel"_s));
    // The field holds the keyboard without a click.
    QTRY_VERIFY(shown(u"quickJumpField"_s)->hasActiveFocus());
}

// Sends the keys to the window, so they go to whatever holds the focus. The comparison is with the
// whole query, so the text must be typed into an empty field. Only Latin-1 characters get through
// toLatin1().
void TestQuickJump::type(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
    QTRY_COMPARE(ui()->query(), text);
}

QStringList TestQuickJump::rowTitles() const
{
    QStringList titles;
    for (QQuickItem *title : shownItems(u"quickJumpRowTitle"_s))
        titles << title->property("text").toString();
    return titles;
}

void TestQuickJump::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);
    // The order matters: the rows show a channel's number, so Atlas News is CH 02 and Anchor News
    // is CH 03.
    QList<TVChannel> channels;
    for (const QString &name : {u"Arena Sports"_s, u"Atlas News"_s, u"Anchor News"_s, u"Cinema One"_s})
        channels << ops::channel(name);
    m_surface = std::make_unique<TVVideoSurface>();
    m_fx = std::make_unique<ops::Fixture>(ops::library(channels));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = MainViewTestSupport::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(1000, 760));
    QVERIFY(m_window);
}

// Sets back the language and closes the palette, but leaves the library as earlier tests changed
// it.
void TestQuickJump::init()
{
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_fx->vm->chrome()->setQuickJumpVisible(false);
}

void TestQuickJump::cleanup()
{
    // Closing comes before the check, so a test that stopped halfway does not leave the palette
    // open for the next one.
    m_fx->vm->chrome()->setQuickJumpVisible(false);
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

// The engine goes first because its QML uses the view model and the surface, then the fixture, and
// the surface last.
void TestQuickJump::cleanupTestCase()
{
    m_engine.reset();
    if (m_fx)
        m_fx->tearDownViewModel();
    m_fx.reset();
    m_surface.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

// The first two rows differ only in their flag, which decides between LIVE and CH. A programme
// shows the time text it was given, and a world channel shows its quality, or its country code
// when the quality is missing.
void TestQuickJump::badgeTexts_data()
{
    QTest::addColumn<QuickJumpItemKind>("kind");
    QTest::addColumn<QString>("badge");
    const QUuid id = QUuid::createUuid();
    QTest::newRow("live channel") << QuickJumpItemKind(QuickJumpChannelTarget{id, id, 3, true, {}}) << u"LIVE"_s;
    QTest::newRow("channel") << QuickJumpItemKind(QuickJumpChannelTarget{id, id, 3, false, {}}) << u"CH"_s;
    QTest::newRow("programme") << QuickJumpItemKind(QuickJumpProgramTarget{id, id, 2, u"12:04"_s}) << u"12:04"_s;
    QTest::newRow("single mosaic") << QuickJumpItemKind(QuickJumpMosaicTarget{id, MultiviewLayout::single, 1})
                                   << u"1×1"_s;
    QTest::newRow("dual mosaic") << QuickJumpItemKind(QuickJumpMosaicTarget{id, MultiviewLayout::dual, 2}) << u"2×1"_s;
    QTest::newRow("quad mosaic") << QuickJumpItemKind(QuickJumpMosaicTarget{id, MultiviewLayout::quad, 4}) << u"2×2"_s;
    QTest::newRow("profile") << QuickJumpItemKind(QuickJumpProfileTarget{id, 42}) << u"42 ch"_s;
    QTest::newRow("world channel with quality")
        << QuickJumpItemKind(QuickJumpWorldChannelTarget{u"trt1"_s, u"TR"_s, u"1080p"_s}) << u"1080p"_s;
    QTest::newRow("world channel without quality")
        << QuickJumpItemKind(QuickJumpWorldChannelTarget{u"trt1"_s, u"TR"_s, std::nullopt}) << u"TR"_s;
}

void TestQuickJump::badgeTexts()
{
    QFETCH(QuickJumpItemKind, kind);
    QFETCH(QString, badge);
    // The text depends on the kind alone, so the rule can be checked without opening the palette.
    QCOMPARE(QuickJumpUIState::badgeText(kind), badge);
}

// The create text quotes the query exactly as typed, blanks included, so "  jazz " keeps its two
// leading blanks and the trailing one. Trimming happens only when the channel is made.
void TestQuickJump::createAndCountTexts_data()
{
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("counted");
    QTest::newRow("English") << false << u"  jazz "_s << 22 << u"Create new channel for \"  jazz \""_s
                             << u"22 matches"_s;
    QTest::newRow("Turkish") << true << u"caz"_s << 0 << u"\"caz\" için yeni kanal oluştur"_s << u"0 sonuç"_s;
}

void TestQuickJump::createAndCountTexts()
{
    QFETCH(bool, turkish);
    QFETCH(QString, query);
    QFETCH(int, count);
    QFETCH(QString, create);
    QFETCH(QString, counted);
    const NimbLanguage language = turkish ? NimbLanguage::tr : NimbLanguage::en;
    QCOMPARE(QuickJumpUIState::createText(query, language), create);
    QCOMPARE(QuickJumpUIState::countText(count, language), counted);
}

void TestQuickJump::opensFocusedAndTypingNarrows()
{
    open();
    // An empty query lists all four channels, so the drop to two rows below comes from the typing.
    QTRY_COMPARE(rowTitles().size(), 4);
    type(u"news"_s);
    QTRY_COMPARE(rowTitles().size(), 2);
    // The match ignores case, and the numbers are the channels' places in the profile, not in the
    // result: the first row is CH 02. QVERIFY2 prints the rows found when the comparison fails.
    QVERIFY2(rowTitles() == QStringList({u"CH 02 · Atlas News"_s, u"CH 03 · Anchor News"_s}),
             qPrintable(rowTitles().join(u" | "_s)));
    QCOMPARE(shown(u"quickJumpCount"_s)->property("text").toString(), u"2 matches"_s);
    QVERIFY(!shown(u"quickJumpEmpty"_s));
    // Either badge is accepted for a channel row, so the test does not depend on which channels
    // count as live.
    for (QQuickItem *badge : shownItems(u"quickJumpBadge"_s))
        QVERIFY(QStringList({u"CH"_s, u"LIVE"_s}).contains(badge->property("text").toString()));
    settle();
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"quick-jump.png"_s)));
}

void TestQuickJump::downAndReturnTuneTheSecondRow()
{
    open();
    type(u"news"_s);
    QTRY_COMPARE(ui()->count(), 2);
    // The target is copied before Return is pressed, because ui() gives null once the palette has
    // closed. std::get also demands that the second row really is a channel.
    const auto second = std::get<QuickJumpChannelTarget>(ui()->items().at(1).kind);
    QTest::keyClick(m_window, Qt::Key_Down);
    QCOMPARE(ui()->effectiveSelection(), 1);
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY(!m_fx->vm->chrome()->isQuickJumpVisible());
    QTRY_COMPARE(m_fx->vm->stage()->activeChannelID(), std::optional<QUuid>(second.channelID));
    QTRY_VERIFY(!shown(u"quickJumpPanel"_s));
}

void TestQuickJump::arrowsWrapAround()
{
    open();
    QTRY_COMPARE(ui()->count(), 4);
    // With four rows the selection goes from 0 up to 3, down to 0 and down again to 1, so both
    // ends are crossed.
    QTest::keyClick(m_window, Qt::Key_Up);
    QCOMPARE(ui()->effectiveSelection(), 3);
    QTest::keyClick(m_window, Qt::Key_Down);
    QCOMPARE(ui()->effectiveSelection(), 0);
    QTest::keyClick(m_window, Qt::Key_Down);
    QCOMPARE(ui()->effectiveSelection(), 1);
    // Typing puts the selection back on the first row.
    type(u"a"_s);
    QCOMPARE(ui()->effectiveSelection(), 0);
}

void TestQuickJump::escapeClosesAndTheNextOpeningStartsEmpty()
{
    open();
    // A query and a press of Down give the palette something to forget, so the empty text and
    // index 0 after reopening mean something.
    type(u"cin"_s);
    QTest::keyClick(m_window, Qt::Key_Down);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!m_fx->vm->chrome()->isQuickJumpVisible());
    QTRY_VERIFY(!shown(u"quickJumpPanel"_s));
    open();
    QCOMPARE(ui()->query(), QString());
    QCOMPARE(ui()->selectedIndex(), 0);
    QCOMPARE(shown(u"quickJumpField"_s)->property("text").toString(), QString());
}

void TestQuickJump::noMatchOffersToCreateTheChannel()
{
    open();
    // Blanks alone are no text to create a channel from.
    type(u"   "_s);
    // The create row depends on the query having more than blanks, so neither the state nor the
    // screen offers it here.
    QVERIFY(!ui()->showsCreate());
    QVERIFY(!shown(u"quickJumpCreateButton"_s));

    // No match: the empty text, and Return does nothing without rows.
    shown(u"quickJumpField"_s)->setProperty("text", QString());
    // Both the field and the state are emptied, because type() compares the whole query: the three
    // blanks from before would otherwise stand in front of the new text.
    ui()->setQuery(QString());
    type(u"   zqxjazz "_s);
    QTRY_VERIFY(shown(u"quickJumpEmpty"_s));
    QCOMPARE(shown(u"quickJumpEmptyText"_s)->property("text").toString(), u"No matching channels or programs"_s);
    QCOMPARE(shownItems(u"quickJumpRow"_s).size(), 0);
    QCOMPARE(shown(u"quickJumpCount"_s)->property("text").toString(), u"0 matches"_s);
    QTest::keyClick(m_window, Qt::Key_Return);
    QVERIFY(m_fx->vm->chrome()->isQuickJumpVisible());
    QTRY_VERIFY(shown(u"quickJumpCreateButton"_s));
    // Only the end of the button's text is compared, which leaves room for something in front of
    // it. The quoted query still has its blanks.
    QVERIFY(shown(u"quickJumpCreateButton"_s)->property("text").toString().endsWith(
        u"Create new channel for \"   zqxjazz \""_s));
    // The number is taken just before the click, so the check holds however many channels the
    // library has by now.
    const int before = m_fx->channels().size();
    click(shown(u"quickJumpCreateButton"_s));
    QTRY_VERIFY(!m_fx->vm->chrome()->isQuickJumpVisible());
    QTRY_COMPARE(m_fx->channels().size(), before + 1);
    // The new channel is the last one, and its name has lost the blanks: "   zqxjazz " becomes
    // "zqxjazz".
    QCOMPARE(m_fx->channels().last().name, u"zqxjazz"_s);
}

void TestQuickJump::moreMatchesThanFitShow22Rows()
{
    QList<TVChannel> channels;
    for (int i = 1; i <= 30; ++i)
        channels << ops::channel(u"Weather %1"_s.arg(i));
    // The 30 channels go into a second profile that is not made active, so finding them also shows
    // that the search reaches beyond the active profile.
    TVProfile wide = TVProfile::make({.id = QUuid::createUuid(), .name = u"Wide"_s, .channels = channels});
    auto profiles = m_fx->vm->library()->profiles();
    profiles << wide;
    m_fx->vm->library()->setProfiles(profiles);
    open();
    type(u"weather"_s);
    // The 30 matches are cut to the limit of 22. The wait also gives the index time to take in the
    // new profile.
    QTRY_COMPARE(ui()->count(), QuickJumpUIState::resultLimit);
    // The list's own count is read instead of the row items, since a list view need not create
    // items for rows outside its visible area. The text reports the 22 rows and not the 30
    // matches.
    QCOMPARE(shown(u"quickJumpList"_s)->property("count").toInt(), 22);
    QCOMPARE(shown(u"quickJumpCount"_s)->property("text").toString(), u"22 matches"_s);
}

// The palette searches the view model's index, built in the background after
// the library changed: a channel added while it is open turns up in its rows.
void TestQuickJump::aChannelAddedWhileOpenIsFound()
{
    open();
    type(u"zebra"_s);
    // Seeing the empty state first proves that nothing matched before the channel was added.
    QTRY_VERIFY(shown(u"quickJumpEmpty"_s));
    auto profiles = m_fx->vm->library()->profiles();
    // The profile is changed as a copy and handed back through setProfiles(). No key is pressed
    // afterwards, so the row can only come from the library change.
    TVProfile first = profiles.first();
    first.channels << ops::channel(u"Zebra Nature"_s);
    profiles[0] = TVProfile::make(first);
    m_fx->vm->library()->setProfiles(profiles);
    QTRY_COMPARE(ui()->count(), 1);
    QTRY_COMPARE(rowTitles().size(), 1);
    // Only the end of the title is compared, because the number in front depends on how many
    // channels earlier tests have added.
    QVERIFY2(rowTitles().first().endsWith(u"Zebra Nature"_s), qPrintable(rowTitles().first()));
}

// Supplies the program's main function, which runs the class. The moc include after it is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
NIMB_TEST_GUI_MAIN(TestQuickJump)
#include "tst_quick_jump.moc"
