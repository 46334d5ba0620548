// The broadcast guide under Xvfb in the whole application (the real delegate,
// window and key filter) on its real view model, with a fixed clock, a fixed
// window size and an XMLTV file loaded the way the user loads one: g opens it
// and Esc closes it through the window's keys; the now cell of a channel the
// guide file covers shows the entry with its progress, which a progress tick
// moves on; the headings and texts in both languages; a search that matches
// nothing shows the empty state; clicks on a row tune its channel; the group
// chip narrows the rows and leaves the guide open; the multiview button and a
// preset chip close it first. The header rules are checked as a table. Any
// QML warning fails.
//
// Keeps m-guide.png, m-guide-tr.png and m-guide-empty.png in the screenshot folder.

#include "AppLaunchTestSupport.h"
#include "MainViewTestSupport.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "NimbTestEnvironment.h"
#include "NimbTestMain.h"
#include "TVChromeUIState.h"
#include "TVEpgGuideUIState.h"
#include "TVScheduleRules.h"
#include "ViewsTestSupport.h"
#include "TVMultiviewController.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <gst/gst.h>

using namespace Qt::StringLiterals;

namespace {

// 20:15 UTC: a quarter into the news hour.
const QDateTime kStart(QDate(2026, 12, 14), QTime(20, 15), Qt::UTC);

// Builds an XMLTV timestamp on the date of kStart: xmltvTime(20, 0) gives "20261214200000 +0000".
// The fixed offset is right only because the time is built in UTC. Both ends of a programme fall
// on that one date, so an entry cannot run past midnight.
QString xmltvTime(int hour, int minute)
{
    return QDateTime(kStart.date(), QTime(hour, minute), Qt::UTC).toString(u"yyyyMMddHHmmss"_s) + u" +0000"_s;
}

// Returns one programme element. The four values go into a single arg() call, so a percent sign in
// a title is not taken for a placeholder. Nothing is escaped: a title or channel id must not
// contain characters such as & or <, or the guide file stops being valid XML.
QString programme(const QString &channel, int h1, int m1, int h2, int m2, const QString &title)
{
    return u"  <programme start=\"%1\" stop=\"%2\" channel=\"%3\"><title lang=\"en\">%4</title></programme>\n"_s.arg(
        xmltvTime(h1, m1), xmltvTime(h2, m2), channel, title);
}

} // namespace

// Test data columns travel through the Qt meta-type system; this registers the enum for the layout
// columns of headerRules_data. It has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(MultiviewLayout)

class TestEpgGuide : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void headerRules_data();
    void headerRules();
    // QtTest runs the slots in the order declared here, all on one launched application. What
    // init() does not reset carries over from one test to the next.
    void gOpensAndEscClosesThroughTheWindow();
    void nowCellShowsTheGuideEntryAndItsProgress();
    void textsFollowTheLanguage_data();
    void textsFollowTheLanguage();
    void searchWithoutMatchesShowsTheEmptyState();
    void clicksTune();
    void groupChipNarrowsTheRows();
    void multiviewButtonAndPresetChipCloseFirst();

private:
    // Valid only after initTestCase() has launched the delegate.
    NimbTVViewModel *vm() const { return m_delegate->viewModel(); }
    // Gives null when no such item is on screen; the tests use that to check that something is
    // absent.
    QQuickItem *shown(const QString &name) const { return MainViewTestSupport::shown(m_window->contentItem(), name); }
    QList<QQuickItem *> shownItems(const QString &name) const
    {
        return MainViewTestSupport::shownItems(m_window->contentItem(), name);
    }
    TVEpgGuideUIState *guide() const;
    QQuickItem *rowNamed(const QString &name) const;
    QQuickItem *cellOf(QQuickItem *row, const QString &cellName) const;
    QString cellTitle(QQuickItem *cell) const;
    void openGuide();
    void settle();
    void click(QQuickItem *target);
    void keepScreenshot(const QString &name);
    static void key(const QString &name);

    // Declared before the delegate, so it is destroyed after it: the library file lives in this
    // folder.
    QTemporaryDir m_dir;
    std::unique_ptr<NimbTVAppDelegate> m_delegate;
    std::unique_ptr<NimbAppMenuController> m_menus;
    // Filled in by launchWithMenus() and not deleted by this class.
    QQuickWindow *m_window = nullptr;
    // The time the view model sees. A test moves the clock by assigning to it.
    QDateTime m_now = kStart;
};

// The state object hangs on the view item as its "guide" property, so it can be reached only while
// the view is shown. A missing view and a property of another type both give null.
TVEpgGuideUIState *TestEpgGuide::guide() const
{
    QQuickItem *view = shown(u"epgGuide"_s);
    return view ? qobject_cast<TVEpgGuideUIState *>(view->property("guide").value<QObject *>()) : nullptr;
}

// Searches the rows on screen at the moment of the call and gives null if none has the name. Tests
// call it again after a change instead of holding on to a row.
QQuickItem *TestEpgGuide::rowNamed(const QString &name) const
{
    for (QQuickItem *row : shownItems(u"epgGuideRow"_s))
        if (row->property("name").toString() == name)
            return row;
    return nullptr;
}

// Passes a null row through, so rowNamed(), cellOf() and cellTitle() can be nested inside a QTRY
// macro: a row not there yet leads to another try, not to a crash.
QQuickItem *TestEpgGuide::cellOf(QQuickItem *row, const QString &cellName) const
{
    return row ? MainViewTestSupport::shown(row, cellName) : nullptr;
}

// A missing cell or title gives an empty string, which matches none of the titles the tests
// expect.
QString TestEpgGuide::cellTitle(QQuickItem *cell) const
{
    QQuickItem *title = cell ? MainViewTestSupport::shown(cell, u"guideCellTitle"_s) : nullptr;
    return title ? title->property("text").toString() : QString();
}

// Waits until one more frame has been drawn, so that pending layout is done and item positions are
// current. The spy exists before update() asks for the frame, so the signal cannot be missed. A
// failed QVERIFY here marks the test as failed but returns only from this helper; the caller goes
// on.
void TestEpgGuide::settle()
{
    QSignalSpy framed(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    QVERIFY(framed.wait(3000));
}

// Clicks the middle of an item with synthetic Qt events, which need no keyboard focus. The
// position is worked out after settle(), since an item still being laid out would be clicked where
// it used to be. The pointer moves there first, so hover handling sees it before the press. A null
// target fails the test before it is used.
void TestEpgGuide::click(QQuickItem *target)
{
    QVERIFY(target);
    settle();
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseMove(m_window, centre.toPoint());
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void TestEpgGuide::keepScreenshot(const QString &name)
{
    // The overlay has faded in (the layer counts as not shown while it is
    // still fully transparent at the start of the fade).
    QTRY_VERIFY([this] {
        const QQuickItem *layer = shown(u"guideLayer"_s);
        return layer && layer->opacity() == 1.0;
    }());
    settle();
    // The file format follows from the name's suffix. save() returns false if the folder cannot be
    // written to, which fails the test.
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(name)));
}

// Sends a key through the X server, so it takes the same way as a user's key press and reaches
// whichever window has the focus. The caller must make sure that is the test window. If xdotool is
// not installed, waitForFinished() returns false and the test fails there.
void TestEpgGuide::key(const QString &name)
{
    QProcess p;
    p.start(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, name});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
}

// Opens the guide through its visibility flag, so only the key test depends on window focus. It
// waits for the panel and then for the state object, because callers use guide() and the rows
// directly afterwards.
void TestEpgGuide::openGuide()
{
    vm()->chrome()->setGuideVisible(true);
    QTRY_VERIFY(shown(u"epgGuidePanel"_s));
    QTRY_VERIFY(guide());
}

void TestEpgGuide::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under xvfb-run");
    QVERIFY(m_dir.isValid());
    // GStreamer has to be initialised before the application creates its video surface.
    gst_init(nullptr, nullptr);
    // Installed before any QML is loaded, so warnings during launch are recorded too.
    ViewsTestSupport::QmlWarningRecorder::install();

    // The window's own video surface, as the application makes it.
    NimbTVAppDelegate::Options options;
    // A library in the temporary folder keeps the user's own out of the test and starts out
    // without channels, which the exact counts below rely on.
    options.libraryPath = m_dir.filePath(u"library/library.json"_s);
    m_delegate = std::make_unique<NimbTVAppDelegate>(options);
    m_menus = AppLaunchTestSupport::launchWithMenus(*m_delegate, m_window);
    QVERIFY(m_window);
    m_window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The lambda reads m_now on each call, so a later assignment is enough and the clock need not
    // be set again.
    vm()->setClock([this] { return m_now; });
    vm()->storeLanguage(NimbLanguage::en);

    // Four stations on closed loopback ports; two are in the guide file.
    vm()->library()->importM3UContent(u"#EXTM3U\n"
                           "#EXTINF:-1 tvg-id=\"news24.tr\" group-title=\"News\",News 24\nhttp://127.0.0.1:9/n.m3u8\n"
                           "#EXTINF:-1 tvg-id=\"cinema1.tr\" group-title=\"Movies\",Cinema One\nhttp://127.0.0.1:9/c.m3u8\n"
                           "#EXTINF:-1 group-title=\"News\",Harbour Radio\nhttp://127.0.0.1:9/h.m3u8\n"
                           "#EXTINF:-1 group-title=\"Movies\",Night Films\nhttp://127.0.0.1:9/f.m3u8\n"_s);
    // Two channels are in News and two in Movies; the group chip test counts on that split.
    QTRY_COMPARE(vm()->library()->channelCount(), 4);

    QString xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"_s;
    // The channel ids match the tvg-id values of the playlist. At 20:15 these three back-to-back
    // hours fill the now, next and later columns of News 24.
    xml += programme(u"news24.tr"_s, 20, 0, 21, 0, u"Evening News"_s);
    xml += programme(u"news24.tr"_s, 21, 0, 22, 0, u"Night Debate"_s);
    xml += programme(u"news24.tr"_s, 22, 0, 23, 0, u"Late Headlines"_s);
    // Only a now entry: next and later come from the channel's own list.
    xml += programme(u"cinema1.tr"_s, 19, 30, 21, 30, u"The Long Film"_s);
    xml += u"</tv>\n"_s;
    QFile file(m_dir.filePath(u"guide.xml"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());
    // Closing flushes the buffered text to disk before the loader opens the file by its path.
    file.close();
    vm()->library()->loadXMLTVFile(QUrl::fromLocalFile(file.fileName()));
    // The index is awaited before the loading flag, as a flag that is not raised yet would look
    // the same as a finished load.
    QTRY_VERIFY_WITH_TIMEOUT(!vm()->library()->xmltvScheduleIndex().isEmpty(), 10000);
    QTRY_VERIFY(!vm()->library()->isLoadingXMLTV());
}

// Puts back the clock, language, search, group and guide before each test and each data row. The
// tuned channel, the multiview layout and saved presets are left as they are. Waiting for the
// panel to go keeps openGuide() from being satisfied by one left over from the test before.
void TestEpgGuide::init()
{
    m_now = kStart;
    vm()->storeLanguage(NimbLanguage::en);
    vm()->library()->sidebarSearch()->setSidebarChannelSearch(QString());
    vm()->setSelectedCategoryGroup(std::nullopt);
    vm()->chrome()->setGuideVisible(false);
    QTRY_VERIFY(!shown(u"epgGuidePanel"_s));
}

void TestEpgGuide::cleanup()
{
    vm()->chrome()->setGuideVisible(false);
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

// The recorder stays in place until the application has shut down.
void TestEpgGuide::cleanupTestCase()
{
    AppLaunchTestSupport::quit(m_delegate, m_menus);
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

void TestEpgGuide::headerRules_data()
{
    QTest::addColumn<MultiviewLayout>("current");
    QTest::addColumn<QString>("button");
    QTest::addColumn<MultiviewLayout>("presetLayout");
    QTest::addColumn<QString>("chip");
    // The rows write NimbLanguage(NimbLanguage::en) so that the value has exactly the column's
    // type, which QtTest checks for each cell.
    QTest::addColumn<NimbLanguage>("language");
    QTest::addColumn<QString>("subtitle");
    // The button names the layout that comes next, not the current one: single offers 2×1, dual
    // offers 2×2 and quad goes back to 1×1. The chip shows the preset's own layout, whatever the
    // current one is.
    QTest::newRow("single view, dual preset, English")
        << MultiviewLayout::single << u"Multiview 2×1"_s << MultiviewLayout::dual << u"Wall (2×1)"_s
        << NimbLanguage(NimbLanguage::en) << u"Home · 12 channels"_s;
    QTest::newRow("dual view, quad preset, Turkish")
        << MultiviewLayout::dual << u"Multiview 2×2"_s << MultiviewLayout::quad << u"Wall (2×2)"_s
        << NimbLanguage(NimbLanguage::tr) << u"Home · 12 kanal"_s;
    QTest::newRow("quad view, single preset")
        << MultiviewLayout::quad << u"Multiview 1×1"_s << MultiviewLayout::single << u"Wall (1×1)"_s
        << NimbLanguage(NimbLanguage::en) << u"Home · 12 channels"_s;
}

// Calls the static text functions directly, so neither the guide nor its rows are involved.
void TestEpgGuide::headerRules()
{
    QFETCH(MultiviewLayout, current);
    QFETCH(QString, button);
    QFETCH(MultiviewLayout, presetLayout);
    QFETCH(QString, chip);
    QFETCH(NimbLanguage, language);
    QFETCH(QString, subtitle);
    QCOMPARE(TVEpgGuideUIState::multiviewButtonText(current), button);
    MultiviewMosaicPreset preset;
    preset.name = u"Wall"_s;
    preset.layout = presetLayout;
    QCOMPARE(TVEpgGuideUIState::presetChipText(preset), chip);
    QCOMPARE(TVEpgGuideUIState::subtitle(u"Home"_s, 12, language), subtitle);
}

void TestEpgGuide::gOpensAndEscClosesThroughTheWindow()
{
    // xdotool sends keys to the focused window, so the window takes the focus first. The exit code
    // is not looked at here; the wait for the active window below is the check.
    QProcess::execute(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, QString::number(m_window->winId())});
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    key(u"g"_s);
    // The flag and the panel are awaited separately, which tells a key that was not handled from a
    // view that did not follow.
    QTRY_VERIFY(vm()->chrome()->isGuideVisible());
    QTRY_VERIFY(shown(u"epgGuidePanel"_s));
    key(u"Escape"_s);
    QTRY_VERIFY(!vm()->chrome()->isGuideVisible());
    QTRY_VERIFY(!shown(u"epgGuidePanel"_s));
}

void TestEpgGuide::nowCellShowsTheGuideEntryAndItsProgress()
{
    openGuide();
    QTRY_COMPARE(shownItems(u"epgGuideRow"_s).size(), 4);
    QQuickItem *news = rowNamed(u"News 24"_s);
    QVERIFY(news);
    QQuickItem *now = cellOf(news, u"epgGuideNowCell"_s);
    QCOMPARE(now->property("kind").toString(), u"xmltv"_s);
    QCOMPARE(cellTitle(now), u"Evening News"_s);
    // Checks only that a range with an en dash is shown, not the times themselves.
    QVERIFY(now->property("timeRange").toString().contains(u'–'));
    QCOMPARE(cellTitle(cellOf(news, u"epgGuideNextCell"_s)), u"Night Debate"_s);
    QCOMPARE(cellTitle(cellOf(news, u"epgGuideLaterCell"_s)), u"Late Headlines"_s);
    QQuickItem *bar = MainViewTestSupport::shown(now, u"guideProgress"_s);
    QVERIFY(bar);
    // 20:15 lies 15 minutes into the 20:00 to 21:00 entry: 15 / 60 = 0.25.
    QCOMPARE(bar->property("value").toDouble(), 0.25);
    // Only the now column carries a bar.
    QVERIFY(!MainViewTestSupport::shown(cellOf(news, u"epgGuideNextCell"_s), u"guideProgress"_s));

    // A schedule with only a now entry: the other columns come from the channel's list.
    QQuickItem *cinema = rowNamed(u"Cinema One"_s);
    QCOMPARE(cellTitle(cellOf(cinema, u"epgGuideNowCell"_s)), u"The Long Film"_s);
    QCOMPARE(cellOf(cinema, u"epgGuideNextCell"_s)->property("kind").toString(), u"placeholder"_s);
    QCOMPARE(cellTitle(cellOf(cinema, u"epgGuideNextCell"_s)), u"24/7 Live Stream"_s);
    // A channel the file does not cover.
    QVERIFY(cellOf(rowNamed(u"Harbour Radio"_s), u"epgGuideNowCell"_s)->property("kind").toString() != u"xmltv"_s);
    // Taken before the clock moves, so the picture shows the guide at 20:15.
    keepScreenshot(u"m-guide.png"_s);

    // The tick plans the rows again against the clock: the bar moves on, and
    // an entry that ended gives way to the next.
    guide()->setProgressTickInterval(40);
    m_now = kStart.addSecs(30 * 60);
    // 20:45 is 45 minutes into the same entry: 45 / 60 = 0.75. Row, cell and bar are looked up
    // anew on each try.
    QTRY_COMPARE(MainViewTestSupport::shown(cellOf(rowNamed(u"News 24"_s), u"epgGuideNowCell"_s), u"guideProgress"_s)
                     ->property("value")
                     .toDouble(),
        0.75);
    // 21:06 is past the end of Evening News and 6 minutes into Night Debate, which runs from 21:00
    // to 22:00, so the bar drops back to 6 / 60 = 0.1.
    m_now = QDateTime(kStart.date(), QTime(21, 6), Qt::UTC);
    QTRY_COMPARE(cellTitle(cellOf(rowNamed(u"News 24"_s), u"epgGuideNowCell"_s)), u"Night Debate"_s);
    QTRY_COMPARE(
        MainViewTestSupport::shown(cellOf(rowNamed(u"News 24"_s), u"epgGuideNowCell"_s), u"guideProgress"_s)
            ->property("value")
            .toDouble(),
        0.1);
}

void TestEpgGuide::textsFollowTheLanguage_data()
{
    QTest::addColumn<NimbLanguage>("language");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QString>("title");
    // Only the end of the subtitle is compared, as the part before the channel count is not fixed
    // here.
    QTest::addColumn<QString>("subtitle");
    // The placeholder title expected in the next column of Cinema One, whose guide data ends with
    // the current film.
    QTest::addColumn<QString>("liveNext");
    QTest::newRow("English") << NimbLanguage(NimbLanguage::en)
                             << QStringList{u"CHANNEL"_s, u"ON AIR NOW"_s, u"UP NEXT"_s, u"LATER"_s}
                             << u"NimbTV Broadcast Guide (EPG)"_s << u" · 4 channels"_s << u"24/7 Live Stream"_s;
    QTest::newRow("Turkish") << NimbLanguage(NimbLanguage::tr)
                             << QStringList{u"KANAL"_s, u"ŞU AN YAYINDA"_s, u"SIRADAKİ"_s, u"DAHA SONRA"_s}
                             << u"NimbTV Yayın Akışı Rehberi (EPG)"_s << u" · 4 kanal"_s << u"7/24 Canlı Yayın"_s;
}

void TestEpgGuide::textsFollowTheLanguage()
{
    QFETCH(NimbLanguage, language);
    QFETCH(QStringList, headings);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(QString, liveNext);
    // Set before the guide opens, so this covers a guide opened in a language, not a switch while
    // it is open.
    vm()->storeLanguage(language);
    openGuide();
    QStringList shownHeadings;
    QTRY_COMPARE(shownItems(u"epgGuideHeading"_s).size(), 4);
    for (QQuickItem *heading : shownItems(u"epgGuideHeading"_s))
        shownHeadings << heading->property("text").toString();
    // Compared as a list, so the order of the headings counts as well as their texts.
    QCOMPARE(shownHeadings, headings);
    QCOMPARE(shown(u"epgGuideTitle"_s)->property("text").toString(), title);
    QVERIFY2(shown(u"epgGuideSubtitle"_s)->property("text").toString().endsWith(subtitle),
             qPrintable(shown(u"epgGuideSubtitle"_s)->property("text").toString()));
    QTRY_COMPARE(cellTitle(cellOf(rowNamed(u"Cinema One"_s), u"epgGuideNextCell"_s)), liveNext);
    if (language == NimbLanguage::tr)
        keepScreenshot(u"m-guide-tr.png"_s);
}

void TestEpgGuide::searchWithoutMatchesShowsTheEmptyState()
{
    openGuide();
    QVERIFY(!shown(u"epgGuideEmptyState"_s));
    vm()->library()->sidebarSearch()->setSidebarChannelSearch(u"zzqqxx"_s);
    QTRY_VERIFY(shown(u"epgGuideEmptyState"_s));
    // The list itself must be hidden, not just left without rows.
    QVERIFY(!shown(u"epgGuideList"_s));
    QCOMPARE(shown(u"epgGuideEmptyText"_s)->property("text").toString(),
             u"Your broadcast guide is empty. Add interests, Live TV topics, or IPTV streams from the sidebar."_s);
    // The subtitle still counts the whole profile.
    QVERIFY(shown(u"epgGuideSubtitle"_s)->property("text").toString().endsWith(u" · 4 channels"_s));
    keepScreenshot(u"m-guide-empty.png"_s);
    // The guide stays open while the search is cleared, so the rows have to come back without
    // reopening it.
    vm()->library()->sidebarSearch()->setSidebarChannelSearch(QString());
    QTRY_COMPARE(shownItems(u"epgGuideRow"_s).size(), 4);
}

void TestEpgGuide::clicksTune()
{
    openGuide();
    QTRY_VERIFY(rowNamed(u"Night Films"_s));
    const TVProfile profile = vm()->library()->activeProfile();
    // Looks up a channel's id by its name in the profile taken above; an unknown name gives a null
    // id.
    const auto idOf = [&](const QString &name) {
        for (const TVChannel &channel : profile.channels)
            if (channel.name == name)
                return channel.id;
        return QUuid();
    };
    // The view model's tune puts the stage in front (the guide goes).
    click(cellOf(rowNamed(u"Night Films"_s), u"epgGuideChannelCell"_s));
    // Tuning closes the guide, so each further step in this test opens it again.
    QTRY_COMPARE(vm()->stage()->activeChannelID(), std::optional<QUuid>(idOf(u"Night Films"_s)));
    openGuide();
    // The row is tested for null first, since it may be missing while the guide is being filled.
    QTRY_VERIFY(rowNamed(u"Night Films"_s) && rowNamed(u"Night Films"_s)->property("isActive").toBool());
    // The XMLTV now cell tunes its channel too.
    click(cellOf(rowNamed(u"News 24"_s), u"epgGuideNowCell"_s));
    QTRY_COMPARE(vm()->stage()->activeChannelID(), std::optional<QUuid>(idOf(u"News 24"_s)));
    // The active row's now cell is drawn on air; the others are not.
    openGuide();
    QTRY_VERIFY(rowNamed(u"News 24"_s));
    // On air takes both the active row and the now column: the next cell of News 24 fails the
    // second condition, the now cell of Night Films the first.
    QVERIFY(cellOf(rowNamed(u"News 24"_s), u"epgGuideNowCell"_s)->property("isOnAir").toBool());
    QVERIFY(!cellOf(rowNamed(u"News 24"_s), u"epgGuideNextCell"_s)->property("isOnAir").toBool());
    QVERIFY(!cellOf(rowNamed(u"Night Films"_s), u"epgGuideNowCell"_s)->property("isOnAir").toBool());
    QVERIFY(!rowNamed(u"Night Films"_s)->property("isActive").toBool());
}

void TestEpgGuide::groupChipNarrowsTheRows()
{
    openGuide();
    // Lives until the end of the test, so it checks the model's signals both when the rows are
    // narrowed and when they all return. In this mode a broken model rule counts as a test
    // failure.
    QAbstractItemModelTester tester(guide()->rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // All, News and Movies.
    QTRY_COMPARE(shownItems(u"epgGuideGroupChip"_s).size(), 3);
    const QList<QQuickItem *> chips = shownItems(u"epgGuideGroupChip"_s);
    QCOMPARE(chips.first()->property("text").toString(), u"All"_s);
    QVERIFY(chips.first()->property("isSelected").toBool());
    QQuickItem *movies = nullptr;
    for (QQuickItem *chip : chips)
        if (chip->property("text").toString() == u"Movies"_s)
            movies = chip;
    click(movies);
    QTRY_COMPARE(vm()->selectedCategoryGroup(), std::optional<QString>(u"Movies"_s));
    QTRY_COMPARE(shownItems(u"epgGuideRow"_s).size(), 2);
    QVERIFY(rowNamed(u"Cinema One"_s));
    QVERIFY(rowNamed(u"Night Films"_s));
    // The chips are fetched again rather than taken from the list above, which was made before the
    // group changed.
    QTRY_VERIFY(!shownItems(u"epgGuideGroupChip"_s).first()->property("isSelected").toBool());
    QVERIFY(vm()->chrome()->isGuideVisible());
    click(shownItems(u"epgGuideGroupChip"_s).first());
    QTRY_COMPARE(shownItems(u"epgGuideRow"_s).size(), 4);
    // The All chip stands for no group at all: the selection is an empty optional, not a group
    // with that name.
    QVERIFY(!vm()->selectedCategoryGroup());
}

void TestEpgGuide::multiviewButtonAndPresetChipCloseFirst()
{
    // init() does not reset the layout, so the starting point for the button text is set here.
    vm()->multiview()->setMultiviewLayout(MultiviewLayout::single);
    openGuide();
    QQuickItem *button = shown(u"epgGuideMultiviewButton"_s);
    QVERIFY(button);
    QCOMPARE(button->property("text").toString(), u"Multiview 2×1"_s);
    click(button);
    QTRY_VERIFY(!vm()->chrome()->isGuideVisible());
    // This comparison does not retry: the layout must already have changed once the guide is seen
    // to be hidden.
    QCOMPARE(vm()->multiview()->multiviewLayout(), MultiviewLayout::dual);
    vm()->multiview()->setMultiviewLayout(MultiviewLayout::single);

    // The preset is saved in single view, yet it is expected to hold a quad layout: its chip reads
    // 2×2 and clicking it switches to quad.
    vm()->multiview()->saveCurrentMultiviewAsPreset(u"Evening Wall"_s);
    // Expects exactly one preset, so no earlier test may save one.
    QTRY_COMPARE(vm()->multiview()->mosaicPresets().size(), 1);
    openGuide();
    QTRY_VERIFY(shown(u"epgGuidePresetChip"_s));
    QCOMPARE(shown(u"epgGuidePresetChip"_s)->property("text").toString(), u"Evening Wall (2×2)"_s);
    click(shown(u"epgGuidePresetChip"_s));
    QTRY_VERIFY(!vm()->chrome()->isGuideVisible());
    QTRY_COMPARE(vm()->multiview()->multiviewLayout(), MultiviewLayout::quad);
    // Leaves the shared application in single view again.
    vm()->multiview()->setMultiviewLayout(MultiviewLayout::single);
}

// Supplies the main function that runs the class. The moc output is included after it because the
// Q_OBJECT class is declared in a .cpp file.
NIMB_TEST_GUI_MAIN(TestEpgGuide)
#include "tst_epg_guide.moc"
