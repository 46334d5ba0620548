// The sidebar under Xvfb in the real main window, on the real view model over
// a temporary library: the six tabs in both languages, the add-channel drawer
// turning one line into an interest, a handle and a loopback HLS channel that
// plays, the missing yt-dlp banner and its copy button, the filter narrowing
// the rows and showing the world catalog's matches, row buttons (move,
// expand, filter editor, delete), the undo pill counting deletions and undo
// restoring a channel at its place, the empty profile's state, the live tab
// importing a loopback playlist, the packs tab's PIN locks, the settings tab
// saving to the library file and the phone tab's QR code read back by zbarimg.
// Any QML warning fails the test.
//
// Keeps sidebar-channels.png, sidebar-empty.png, sidebar-live.png,
// sidebar-packs.png, sidebar-settings.png, sidebar-phone.png and
// sidebar-guide-rows.png in the screenshot folder.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTVViews.h"
#include "NimbTestEnvironment.h"
#include "PlaybackFixtures.h"
#include "SidebarUIState.h"
#include "TVChromeUIState.h"
#include "TVServicesController.h"
#include "TVVideoSurface.h"
#include "MainViewTestSupport.h"
#include "TVWorldController.h"
#include "ViewsTestSupport.h"
#include "WorldIPTVCountry.h"
#include "TVLibraryController.h"

#include <NimbTestMain.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Drives the sidebar of one main window that initTestCase builds once and every slot reuses,
// together with one fixture and its library. Slots read expected values from three sides: the QML
// items by object name, the SidebarUIState behind the sidebar, and the view model or saved library
// of the fixture. The channel list carries over: the drawer slot adds news, @ab and ch1, and the
// filter, reorder, filter editor and deletion slots start from the order the one before left.
// Later slots switch or replace the profile. init puts back just language, tab, scope and search
// text.
WorldIPTVChannel worldChannel(const QString &id, const QString &name, const QString &country)
{
    WorldIPTVStream stream;
    stream.url = u"http://127.0.0.1:9/%1.m3u8"_s.arg(id);
    return WorldIPTVChannel::make(id, name, {}, country, {u"news"_s}, std::nullopt, std::nullopt, {stream},
                                  std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt);
}

// Builds 1203 channels: 1200 numbered ones and three whose names begin with Ch1. The size matters,
// because the World tab's label has to shorten it to "World (1K+)", and so do the names, because
// the filter test searches for "ch1".
WorldIPTVCatalogSnapshot smallCatalog()
{
    WorldIPTVCatalogSnapshot s;
    s.schemaVersion = 2;
    s.catalogVersion = u"2026.12"_s;
    s.fetchedAt = QDateTime::currentDateTimeUtc();
    s.countries << WorldIPTVCountry::make(u"DE"_s, u"Germany"_s, {}, {}, 1200);
    // The names run from "Welle 0" to "Welle 1199" and contain no "ch1", so they give the catalog
    // its size without adding matches to that search.
    for (int i = 0; i < 1200; ++i)
        s.channels << worldChannel(u"de.%1"_s.arg(i), u"Welle %1"_s.arg(i), u"DE"_s);
    // Three that a search for the loopback stream's name finds.
    s.channels << worldChannel(u"w.ch1a"_s, u"Ch1 Deutschland"_s, u"DE"_s)
               << worldChannel(u"w.ch1b"_s, u"Ch1 Nachrichten"_s, u"DE"_s)
               << worldChannel(u"w.ch1c"_s, u"Ch1 Kultur"_s, u"DE"_s);
    return s;
}

} // namespace

// Qt Test runs these slots in declaration order, with init and cleanup around each slot and each
// data row. Moving, skipping or adding one changes what the later ones find. For example,
// rowButtonsMoveExpandAndEditTheFilter leaves @ab first, and filterEditorSaves then edits channel
// 0 and checks that it is @ab.
class TestSidebar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void tabBarInBothLanguages_data();
    void tabBarInBothLanguages();
    void drawerAddsChannelsAndTheStreamPlays();
    void bannerCopiesTheInstallCommand();
    void filterNarrowsRowsAndShowsCatalogMatches();
    void rowButtonsMoveExpandAndEditTheFilter();
    void filterEditorSaves_data();
    void filterEditorSaves();
    void deletionsShowThePillAndUndoRestores();
    void favoritesCardListsTenAndCountsAll();
    void emptyProfileOffersTheWorldCatalog();
    void liveTabImportsAPlaylistAndRefusesOtherSchemes();
    void packsTabLocksAndAsksThePIN();
    void settingsReachTheLibraryAfterTheDebounce();
    void phoneTabShowsACodeThatScansToTheAddress();
    void pastedStreamIsNamedAfterItsPlace();
    void rowsSayTheGuidesProgrammeAndADeadStream();

private:
    QQuickItem *item(const char *name) const { return ViewsTestSupport::itemNamed(m_window, name); }
    // These three see visible items only and give an empty list or null otherwise, which is how
    // the tests assert that something is hidden. A null passed on to click fails its first check.
    QList<QQuickItem *> shownItems(const QString &name, QQuickItem *root = nullptr) const;
    QQuickItem *shown(const QString &name, QQuickItem *root = nullptr) const;
    QQuickItem *rowNamed(const QString &channelName) const;
    SidebarUIState *ui() const;
    void click(QQuickItem *target);
    void typeInto(QQuickItem *field, const QString &text);
    void settle();
    void shoot(const QString &file);

    QTemporaryDir m_media;
    NimbLoopbackHttpServer m_server;
    QString m_streamURL;
    // The surface, the fixture and the engine are declared in the order they are built, so that
    // destruction in reverse takes the engine first, as cleanupTestCase does by hand. The window
    // shown by the engine works on the other two.
    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

// Walks the item tree depth first, a parent before its children and siblings in childItems order,
// beginning at root or, when it is null, at the window's content item. The root itself can be a
// match. Callers that take the first or the i-th result depend on this order. Items scrolled out
// of view still count as shown; click brings them in.
QList<QQuickItem *> TestSidebar::shownItems(const QString &name, QQuickItem *root) const
{
    QList<QQuickItem *> found;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *it) {
        // An item's isVisible is false as soon as an ancestor is hidden, so leaving the whole
        // branch here loses no visible item.
        if (!it->isVisible())
            return;
        if (it->objectName() == name)
            found << it;
        for (QQuickItem *child : it->childItems())
            walk(child);
    };
    walk(root ? root : m_window->contentItem());
    return found;
}

QQuickItem *TestSidebar::shown(const QString &name, QQuickItem *root) const
{
    const QList<QQuickItem *> found = shownItems(name, root);
    return found.isEmpty() ? nullptr : found.first();
}

// Compares the row's name property and returns the first match, so a second channel with the same
// name is not reachable this way. The result is null when the list is not on show, for instance on
// another tab or with a filter that leaves the row out.
QQuickItem *TestSidebar::rowNamed(const QString &channelName) const
{
    for (QQuickItem *row : shownItems(u"sidebarChannelRow"_s))
        if (row->property("name").toString() == channelName)
            return row;
    return nullptr;
}

// Reads the state object from the sidebar's ui property; the cast gives null if something else is
// there. initTestCase checks it once, and the slots then use it without a check.
SidebarUIState *TestSidebar::ui() const
{
    return qobject_cast<SidebarUIState *>(item("tvSidebar")->property("ui").value<QObject *>());
}

// Waits until a frame has been drawn, so that bindings and layout changed just before are in
// place. A failed check here or in the other helpers only returns from the helper: the calling
// test is marked as failed but runs on to its next check.
void TestSidebar::settle()
{
    // The spy exists before the update is asked for, so the swap cannot slip by unseen. Without
    // the update an idle window might draw nothing, and the wait would run out after three
    // seconds.
    QSignalSpy framed(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    QVERIFY(framed.wait(3000));
}

// Clicks the middle of an item with a real mouse event, scrolling the sidebar first if the item is
// partly or wholly out of view. The event goes to a point in the window, so whatever lies on top
// there receives it.
void TestSidebar::click(QQuickItem *target)
{
    QVERIFY(target);
    QVERIFY(target->isVisible());
    settle();
    auto *scroll = item("sidebarScroll");
    // The position is relative to the visible top of the scroll area: negative means above it, and
    // a bottom edge beyond its height means below. Items outside the scroll area, such as the tab
    // bar, are left where they are.
    const QPointF inScroll = target->mapToItem(scroll, QPointF(0, 0));
    if (scroll->isAncestorOf(target) && (inScroll.y() < 0 || inScroll.y() + target->height() > scroll->height())) {
        // Puts the item 40 pixels below the top edge. With contentY at 100 and the item at 950,
        // the new value is 100 + 950 - 40 = 1010. For an item near the start the result could be
        // negative, hence the lower limit of zero on the next line.
        const qreal y = scroll->property("contentY").toReal() + inScroll.y() - 40;
        scroll->setProperty("contentY", std::max<qreal>(0, y));
        settle();
    }
    // Worked out after the scrolling and its extra frame; a point taken earlier would be where the
    // item used to be.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Types at the field's cursor and does not clear what is already there, so a test that needs an
// empty field has to empty it first. If the field already has the keyboard it is not clicked
// again.
void TestSidebar::typeInto(QQuickItem *field, const QString &text)
{
    // On a loaded machine a click can arrive while the sidebar is still being
    // laid out and miss; click again until the field has the keyboard.
    for (int attempt = 0; attempt < 3 && !field->hasActiveFocus(); ++attempt) {
        click(field);
        (void)QTest::qWaitFor([field] { return field->hasActiveFocus(); }, 3000);
    }
    // Key events go to the window and from there to whichever item has the focus, so without it
    // the text would land elsewhere.
    QVERIFY(field->hasActiveFocus());
    // toLatin1 turns a character outside Latin-1 into a zero, so the texts typed by these tests
    // must stay within that set.
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
}

// Scrolls to the top first, so the picture shows the head of the tab whatever the test clicked
// last. The phone test depends on it: it scans the QR code from the file saved here.
void TestSidebar::shoot(const QString &file)
{
    item("sidebarScroll")->setProperty("contentY", 0);
    settle();
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(file)));
}

// Builds what all slots share. The warning recorder goes in before the window loads, so warnings
// from loading count too; they show up in the cleanup of the first slot. When ffmpeg is missing
// this ends before the fixture exists, which cleanupTestCase allows for.
void TestSidebar::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        NIMB_SKIP_MISSING("ffmpeg is not installed");

    // A loopback HLS stream at /live/ch1.m3u8.
    QVERIFY(m_media.isValid());
    QVERIFY(PlaybackFixtures::makeVodHLS(m_media.path(), 30, 2, u"320x180"_s));
    QVERIFY(m_server.listen());
    PlaybackFixtures::serveFolder(m_server, u"live"_s, m_media.path(), 20);
    QFile playlist(m_media.filePath(u"index.m3u8"_s));
    QVERIFY(playlist.open(QIODevice::ReadOnly));
    // Serves the generated index playlist a second time as ch1.m3u8, because a channel added by
    // address takes its name from the file and "index" is passed over as a name. Staying under
    // /live/ keeps any relative segment names in it pointing at the served folder.
    m_server.route(u"/live/ch1.m3u8"_s,
                   NimbLoopbackHttpServer::Response::ok(playlist.readAll(), "application/vnd.apple.mpegurl"));
    m_streamURL = m_server.url(u"/live/ch1.m3u8"_s).toString();

    m_surface = std::make_unique<TVVideoSurface>();
    // The library starts without channels: the first tests count on zero, and the drawer test
    // expects exactly its own three afterwards.
    m_fx = std::make_unique<ops::Fixture>(ops::library({}));
    m_fx->vm->storeLanguage(NimbLanguage::en);
    // shownItems skips hidden branches, so with the sidebar closed the searches for its parts
    // would come back empty.
    m_fx->vm->chrome()->setSidebarVisible(true);
    m_fx->vm->setSelectedSidebarTabQml(u"channels"_s);
    m_fx->vm->setChannelsViewScopeQml(u"myList"_s);

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = MainViewTestSupport::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(1180, 900));
    QVERIFY(m_window);
    QVERIFY(ui());
}

// Resets only these four things. Channels, profiles, comfort settings, the expanded row and the
// open drawer stay as the last slot left them, so a slot that changes them puts them back itself
// or the next one copes, as pastedStreamIsNamedAfterItsPlace does with the drawer.
void TestSidebar::init()
{
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_fx->vm->setSelectedSidebarTabQml(u"channels"_s);
    m_fx->vm->setChannelsViewScopeQml(u"myList"_s);
    m_fx->vm->library()->sidebarSearch()->setSidebarChannelSearch(QString());
}

// The recorded warnings are not emptied between slots, so one warning fails the slot it came in
// and the following ones as well. The first slot to fail is the one to look at.
void TestSidebar::cleanup()
{
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

// The engine goes first, since its window is bound to the view model and the video surface. The
// view model is then torn down while its fixture still exists, and the surface goes last. The test
// for a fixture covers a run that ended early in initTestCase.
void TestSidebar::cleanupTestCase()
{
    m_engine.reset();
    if (m_fx)
        m_fx->tearDownViewModel();
    m_fx.reset();
    m_surface.reset();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

void TestSidebar::tabBarInBothLanguages_data()
{
    QTest::addColumn<bool>("turkish");
    // The labels pair by position with the list of tabs in the test itself, so both must keep the
    // same order. Label and identifier differ for some: "Packs" belongs to profiles and "Settings"
    // to comfort.
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("English") << false
                             << QStringList{u"Channels"_s, u"Live"_s, u"Rec"_s, u"Packs"_s, u"Settings"_s, u"Phone"_s};
    QTest::newRow("Turkish") << true
                             << QStringList{u"Kanallar"_s, u"Canlı"_s, u"Kayıt"_s, u"Profil"_s, u"Ayarlar"_s,
                                            u"Telefon"_s};
}

void TestSidebar::tabBarInBothLanguages()
{
    QFETCH(bool, turkish);
    QFETCH(QStringList, labels);
    m_fx->vm->storeLanguage(turkish ? NimbLanguage::tr : NimbLanguage::en);
    const QList<QPair<const char *, QString>> tabs = {
        {"sidebarChannelsTab", u"channels"_s}, {"sidebarLiveTab", u"live"_s},     {"sidebarRecordingsTab", u"recordings"_s},
        {"sidebarProfilesTab", u"profiles"_s}, {"sidebarComfortTab", u"comfort"_s}, {"sidebarPhoneTab", u"phone"_s}};
    // Counting the labels catches a seventh tab, which the loop over known names would not notice.
    QCOMPARE(shownItems(u"sidebarTabLabel"_s, item("sidebarTabBar")).size(), 6);
    for (int i = 0; i < tabs.size(); ++i) {
        QQuickItem *button = item(tabs.at(i).first);
        QTRY_COMPARE(button->property("text").toString(), labels.at(i));
        // The six buttons share the bar equally.
        QVERIFY2(qAbs(button->width() - item("sidebarChannelsTab")->width()) < 1,
                 qPrintable(u"%1 vs %2"_s.arg(button->width()).arg(item("sidebarChannelsTab")->width())));
        click(button);
        QTRY_COMPARE(m_fx->vm->selectedSidebarTabQml(), tabs.at(i).second);
        // Each tab shows its own content and no other tab's.
        const QHash<QString, QString> contents = {{u"channels"_s, u"sidebarChannelsContent"_s},
                                                  {u"live"_s, u"sidebarLiveContent"_s},
                                                  {u"profiles"_s, u"sidebarProfilesContent"_s},
                                                  {u"comfort"_s, u"sidebarComfortContent"_s},
                                                  {u"phone"_s, u"sidebarPhoneContent"_s}};
        // The recordings tab has no entry in this table, so while it is selected no key matches
        // and all five contents must be hidden. For the other tabs exactly one must show. The
        // comparison does not retry, so the content has to change together with the selected tab.
        for (auto it = contents.cbegin(); it != contents.cend(); ++it)
            QCOMPARE(bool(shown(it.value())), it.key() == tabs.at(i).second);
    }
    click(item("sidebarChannelsTab"));
    // The count comes from the fixture rather than a fixed number; in a full run the list is still
    // empty here, so the English label is "My List (0)".
    QTRY_COMPARE(item("sidebarMyListScope")->property("text").toString(),
                 turkish ? u"Listem (%1)"_s.arg(m_fx->channels().size()) : u"My List (%1)"_s.arg(m_fx->channels().size()));
}

void TestSidebar::drawerAddsChannelsAndTheStreamPlays()
{
    // The missing tool is what makes the banner appear; on this tab it also needs the drawer to be
    // open, as the checks before and after the click show.
    QVERIFY(!m_fx->vm->discovery()->isAvailable());
    QVERIFY(!shown(u"sidebarAddChannelDrawer"_s));
    QVERIFY(!shown(u"sidebarMissingToolBanner"_s)); // drawer closed
    click(item("sidebarDrawerButton"));
    QTRY_VERIFY(shown(u"sidebarAddChannelDrawer"_s));
    QVERIFY(shown(u"sidebarMissingToolBanner"_s));
    QCOMPARE(item("sidebarDrawerButton")->property("symbol").toString(), u"xmark"_s);

    // Blanks alone leave the button disabled and the field as typed.
    QQuickItem *field = item("sidebarTopicField");
    typeInto(field, u"   "_s);
    QTRY_COMPARE(ui()->property("topicInput").toString(), u"   "_s);
    QVERIFY(!item("sidebarTopicAddButton")->isEnabled());
    // Return must follow the same rule as the disabled button: it adds no channel and does not
    // clear the three blanks.
    QTest::keyClick(m_window, Qt::Key_Return);
    QCOMPARE(ui()->property("topicInput").toString(), u"   "_s);
    QCOMPARE(m_fx->channels().size(), 0);
    // Both the field and the state behind it are emptied by hand, because typeInto adds to what is
    // there and the blanks would otherwise lead the next text.
    field->setProperty("text", QString());
    ui()->setProperty("topicInput", QString());

    // One line with three entries separated by commas. A plain word becomes an interest, a word
    // with @ a handle, and an address a stream. The blanks around them are dropped, the @ stays in
    // the name, and the stream is called ch1 after its file.
    typeInto(field, u"news, @ab, "_s + m_streamURL);
    QTRY_VERIFY(item("sidebarTopicAddButton")->isEnabled());
    click(item("sidebarTopicAddButton"));
    QTRY_COMPARE(m_fx->channels().size(), 3);
    QCOMPARE(ops::names(m_fx->channels()), (QStringList{u"news"_s, u"@ab"_s, u"ch1"_s}));
    QCOMPARE(m_fx->channels().at(0).sourceKind, TVChannelSourceKind::youtubeInterest);
    QCOMPARE(m_fx->channels().at(1).sourceKind, TVChannelSourceKind::youtubeHandleOrPlaylist);
    QCOMPARE(m_fx->channels().at(2).sourceKind, TVChannelSourceKind::iptvStream);
    // The field empties, the drawer stays open.
    QCOMPARE(ui()->property("topicInput").toString(), QString());
    QCOMPARE(field->property("text").toString(), QString());
    QVERIFY(shown(u"sidebarAddChannelDrawer"_s));
    QTRY_COMPARE(shownItems(u"sidebarChannelRow"_s).size(), 3);

    // The stream channel's row plays it.
    QQuickItem *row = rowNamed(u"ch1"_s);
    QVERIFY(row);
    QVERIFY(!shown(u"sidebarRowFilterButton"_s, row)); // no smart filter on a stream
    // The drawer is closed before playing, which also has to take the banner away again on this
    // tab.
    click(item("sidebarDrawerButton"));
    QTRY_VERIFY(!shown(u"sidebarAddChannelDrawer"_s));
    QVERIFY(!shown(u"sidebarMissingToolBanner"_s));
    click(shown(u"sidebarRowName"_s, row));
    // The address is checked before the playing state, so a failure tells a wrong channel from a
    // stream that does not start. Playback gets twenty seconds because a real pipeline has to load
    // and decode.
    QTRY_COMPARE(m_fx->vm->stage()->primarySlot()->currentStreamURL().value_or(QUrl()), QUrl(m_streamURL));
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->vm->stage()->primarySlot()->isPlaying(), 20000);
    QTRY_VERIFY(rowNamed(u"ch1"_s)->property("isActive").toBool());
    QVERIFY(!rowNamed(u"news"_s)->property("isActive").toBool());
    shoot(u"sidebar-channels.png"_s);
}

void TestSidebar::bannerCopiesTheInstallCommand()
{
    m_fx->vm->setSelectedSidebarTabQml(u"live"_s);
    QTRY_VERIFY(shown(u"sidebarMissingToolBanner"_s));
    // Other text goes into the clipboard first, so that the command found there later must come
    // from the click.
    QGuiApplication::clipboard()->setText(u"something else"_s);
    // The second round checks that the button works again. The clipboard already holds the command
    // by then, so the emptied toast list is what proves the second click.
    for (int i = 0; i < 2; ++i) {
        m_fx->shownToasts.clear();
        click(item("sidebarCopyInstallCommand"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"sudo apt install yt-dlp"_s);
        // toastShown gives false for an ordinary toast and true for an error, as with the refused
        // playlist address in the live tab test. Comparing with an optional false therefore checks
        // both that the toast came and that it was no error.
        QCOMPARE(m_fx->toastShown(u"Copied `sudo apt install yt-dlp`"_s), std::optional<bool>(false));
    }
    for (const QString &tab : {u"recordings"_s, u"profiles"_s, u"comfort"_s, u"phone"_s}) {
        m_fx->vm->setSelectedSidebarTabQml(tab);
        QTRY_VERIFY2(!shown(u"sidebarMissingToolBanner"_s), qPrintable(tab));
    }
}

void TestSidebar::filterNarrowsRowsAndShowsCatalogMatches()
{
    // Needs the three channels from the drawer test. Everything this slot adds, the pinned channel
    // and the catalog, is taken out again before it ends.
    QVERIFY(m_fx->channels().size() >= 3);
    m_fx->vm->world()->setWorldCatalog(smallCatalog());
    QTRY_COMPARE(item("sidebarWorldScope")->property("text").toString(), u"World (1K+)"_s);
    const int all = int(m_fx->channels().size());
    QTRY_COMPARE(item("sidebarListHeader")->property("text").toString(),
                 m_fx->vm->library()->activeProfile().name + u" (%1)"_s.arg(all));
    QVERIFY(!shown(u"sidebarCatalogRow"_s));

    typeInto(item("sidebarFilterField"), u"ch1"_s);
    QTRY_COMPARE(m_fx->vm->library()->sidebarSearch()->sidebarChannelSearch(), u"ch1"_s);
    QTRY_COMPARE(shownItems(u"sidebarChannelRow"_s).size(), 1);
    QCOMPARE(shownItems(u"sidebarChannelRow"_s).first()->property("name").toString(), u"ch1"_s);
    // The header counts the rows left by the filter, not the channels in the profile: of news, @ab
    // and ch1 only the last one matches.
    QCOMPARE(item("sidebarListHeader")->property("text").toString(), m_fx->vm->library()->activeProfile().name + u" (1)"_s);
    // The catalog's matches, with their count, once the worker's index has landed.
    QTRY_VERIFY(!shownItems(u"sidebarCatalogRow"_s).isEmpty());
    const QList<QQuickItem *> catalogRows = shownItems(u"sidebarCatalogRow"_s);
    // Ten is the upper limit for catalog rows; this catalog was made with three names to find. The
    // title has to give the number of rows on show, so it is compared with their count and not
    // with a constant.
    QVERIFY(catalogRows.size() <= 10);
    QQuickItem *title = shown(u"sidebarCatalogTitle"_s);
    QVERIFY(title);
    QVERIFY2(title->property("text").toString().endsWith(u"World Catalog (%1)"_s.arg(catalogRows.size())),
             qPrintable(title->property("text").toString()));
    QVERIFY(shown(u"sidebarFilterClear"_s));

    // Pinning adds the match to the profile without playing it.
    const QString pinned = catalogRows.first()->property("name").toString();
    const QUrl playing = m_fx->vm->stage()->primarySlot()->currentStreamURL().value_or(QUrl());
    click(shown(u"sidebarCatalogPin"_s, catalogRows.first()));
    QTRY_COMPARE(m_fx->channels().size(), all + 1);
    QCOMPARE(m_fx->channels().last().name, pinned);
    QCOMPARE(m_fx->vm->stage()->primarySlot()->currentStreamURL().value_or(QUrl()), playing);
    // Takes the pinned channel out again for the tests that follow. Removing the last entry is
    // right because the check above showed that pinning appends. It is edited in the profile
    // rather than deleted with the row's button, since the deletion test begins by requiring that
    // no undo pill is there.
    m_fx->vm->library()->writeBackActiveProfile([](TVProfile &profile) { profile.channels.removeLast(); });
    QTRY_COMPARE(m_fx->channels().size(), all);

    // Nothing matches: the empty state speaks of the search, without the catalog button.
    click(item("sidebarFilterClear"));
    QTRY_COMPARE(m_fx->vm->library()->sidebarSearch()->sidebarChannelSearch(), QString());
    typeInto(item("sidebarFilterField"), u"qqqqzzzzxxxx"_s);
    QTRY_VERIFY(shown(u"sidebarEmptyState"_s));
    QCOMPARE(item("sidebarEmptyText")->property("text").toString(),
             u"No matching channels found in this profile or World Catalog."_s);
    QVERIFY(!shown(u"sidebarBrowseWorldButton"_s));
    click(item("sidebarFilterClear"));
    QTRY_COMPARE(shownItems(u"sidebarChannelRow"_s).size(), all);
    // Without this the catalog would stay for the later slots, and the empty profile test expects
    // the filter field to be hidden, which needs both no channels and no catalog.
    m_fx->vm->world()->setWorldCatalog(std::nullopt);
    QTRY_COMPARE(item("sidebarWorldScope")->property("text").toString(), u"World"_s);
}

void TestSidebar::rowButtonsMoveExpandAndEditTheFilter()
{
    QCOMPARE(ops::names(m_fx->channels()).mid(0, 3), (QStringList{u"news"_s, u"@ab"_s, u"ch1"_s}));
    // Down on the first row, up on the last: only the first moves.
    click(shown(u"sidebarRowUp"_s, rowNamed(u"news"_s)));
    // The first two clicks are at the ends of the list and must do nothing. Only the third counts:
    // news, @ab, ch1 becomes @ab, news, ch1.
    click(shown(u"sidebarRowDown"_s, rowNamed(u"ch1"_s)));
    click(shown(u"sidebarRowDown"_s, rowNamed(u"news"_s)));
    QTRY_COMPARE(ops::names(m_fx->channels()), (QStringList{u"@ab"_s, u"news"_s, u"ch1"_s}));
    // Row numbers start at one and have two digits, so news, now at index 1, reads "02".
    QTRY_COMPARE(rowNamed(u"news"_s)->property("numberText").toString(), u"02"_s);

    // A channel with programmes lists the first eight and the refresh button when expanded.
    QList<TVProgram> programs;
    // Twenty programmes are more than the eight an expanded row lists, so the limit is really
    // tested. They are stored on index 1, where news stands since the move above.
    for (int i = 0; i < 20; ++i)
        programs << ops::program(QString::number(i));
    const QUuid newsID = m_fx->channels().at(1).id;
    m_fx->vm->library()->writeBackActiveProfile([&](TVProfile &profile) { profile.channels[1].programs = programs; });
    QQuickItem *news = rowNamed(u"news"_s);
    QTRY_COMPARE(shown(u"sidebarRowSecondLine"_s, news)->property("text").toString(), u"Programme 0"_s);
    QVERIFY(!shown(u"sidebarProgramRow"_s));
    click(shown(u"sidebarRowExpand"_s, news));
    QTRY_COMPARE(shownItems(u"sidebarProgramRow"_s, news).size(), 8);
    QVERIFY(shown(u"sidebarRowRefresh"_s, news));
    // An expanded channel without programmes shows nothing below its header.
    click(shown(u"sidebarRowExpand"_s, rowNamed(u"@ab"_s)));
    // The state holds a single identifier, written without braces, so expanding @ab closes news.
    // That is why no programme row may be left anywhere, not just none under @ab. Clicking again
    // empties the identifier.
    QTRY_COMPARE(ui()->property("expandedChannelID").toString(), m_fx->channels().at(0).id.toString(QUuid::WithoutBraces));
    QVERIFY(!shown(u"sidebarProgramRow"_s));
    QVERIFY(!shown(u"sidebarRowRefresh"_s));
    click(shown(u"sidebarRowExpand"_s, rowNamed(u"@ab"_s)));
    QTRY_COMPARE(ui()->property("expandedChannelID").toString(), QString());

    // One filter editor at a time; its button closes it again.
    click(shown(u"sidebarRowFilterButton"_s, rowNamed(u"news"_s)));
    QTRY_COMPARE(shownItems(u"sidebarFilterEditor"_s).size(), 1);
    QVERIFY(shown(u"sidebarFilterEditor"_s, rowNamed(u"news"_s)));
    click(shown(u"sidebarRowFilterButton"_s, rowNamed(u"@ab"_s)));
    QTRY_VERIFY(shown(u"sidebarFilterEditor"_s, rowNamed(u"@ab"_s)));
    QCOMPARE(shownItems(u"sidebarFilterEditor"_s).size(), 1);
    click(shown(u"sidebarRowFilterButton"_s, rowNamed(u"@ab"_s)));
    QTRY_COMPARE(shownItems(u"sidebarFilterEditor"_s).size(), 0);
    Q_UNUSED(newsID);
}

// The choice is a position in the picker, and the test maps each field to the value expected
// there, for example language 2 to English. A change to a picker's order has to be made in both
// places. The last column tells whether saving that field also reloads the programmes.
void TestSidebar::filterEditorSaves_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("refreshes");
    QTest::newRow("freshness This Week") << u"freshness"_s << 1 << true;
    QTest::newRow("duration Live Only") << u"duration"_s << 3 << true;
    QTest::newRow("language English") << u"language"_s << 2 << true;
    QTest::newRow("quality Radio") << u"quality"_s << 3 << false;
}

void TestSidebar::filterEditorSaves()
{
    QFETCH(QString, field);
    QFETCH(int, choice);
    QFETCH(bool, refreshes);
    QQuickItem *row = rowNamed(u"@ab"_s);
    QVERIFY(row);
    // Relies on @ab being first, which is how the reorder test left the list; the name check on
    // the next line catches a different order.
    const QUuid id = m_fx->channels().at(0).id;
    QCOMPARE(m_fx->channels().at(0).name, u"@ab"_s);
    // A channel filter that differs from the defaults, so each save must keep the other four.
    TVChannelFilter before;
    before.duration = TVDurationFilter::short_;
    before.freshness = TVFreshnessFilter::thisMonth;
    before.language = TVLanguageFilter::turkish;
    before.quality = TVQualityPreference::hd720;
    before.sponsorBlockEnabled = false;
    // The starting filter is stored before the spy on refreshing is made, so that only the effect
    // of the picker is counted. Each data row stores it anew, which keeps the rows independent of
    // one another.
    m_fx->vm->library()->updateChannelFilter(id, before, false);
    ui()->setProperty("editingFilterChannelID", id.toString(QUuid::WithoutBraces));
    QQuickItem *picker = nullptr;
    // The assignment inside the condition runs on every try, so the pointer is the one found when
    // the editor has appeared. The name is put together from the field, as in
    // sidebarFilterPicker_quality.
    QTRY_VERIFY((picker = shown(u"sidebarFilterPicker_"_s + field, rowNamed(u"@ab"_s))));
    // A short duration has no choice of its own and shows none.
    if (field == u"duration"_s)
        QCOMPARE(picker->property("currentIndex").toInt(), -1);

    QSignalSpy refreshing(m_fx->vm.get(), &NimbTVViewModel::isRefreshingGuideChanged);
    // Calls activated directly instead of opening the popup and choosing with the mouse. The later
    // check of currentIndex then tells whether the picker follows the stored filter.
    QVERIFY(QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, choice)));
    TVChannelFilter expected = before;
    if (field == u"freshness"_s)
        expected.freshness = TVFreshnessFilter::thisWeek;
    else if (field == u"duration"_s)
        expected.duration = TVDurationFilter::liveOnly;
    else if (field == u"language"_s)
        expected.language = TVLanguageFilter::english;
    else
        expected.quality = TVQualityPreference::audioOnly;
    // The whole filter is compared, first in the running view model and then in the saved library,
    // so a save that resets one of the other fields fails as well.
    QTRY_VERIFY(m_fx->channels().at(0).filter == expected);
    QTRY_VERIFY(m_fx->savedChannels().at(0).filter == expected);
    QCOMPARE(picker->property("currentIndex").toInt(), choice);
    // The first three reload the programmes, quality only stores.
    if (refreshes)
        QTRY_VERIFY(refreshing.count() > 0);
    else
        QCOMPARE(refreshing.count(), 0);
    // Waits for a reload to end before the next data row starts, which would otherwise find it
    // still running and could count its end as its own signal.
    QTRY_VERIFY(!m_fx->vm->isRefreshingGuide());
    ui()->setProperty("editingFilterChannelID", QString());
}

void TestSidebar::deletionsShowThePillAndUndoRestores()
{
    QVERIFY(!shown(u"sidebarUndoPill"_s));
    const QStringList before = ops::names(m_fx->channels());
    // The rest of the test names positions from this order: news is deleted from index 1, then @ab
    // from index 0.
    QCOMPARE(before.mid(0, 3), (QStringList{u"@ab"_s, u"news"_s, u"ch1"_s}));
    click(shown(u"sidebarRowDelete"_s, rowNamed(u"news"_s)));
    QTRY_VERIFY(shown(u"sidebarUndoPill"_s));
    QCOMPARE(item("sidebarUndoButton")->property("text").toString(), u"Undo"_s);
    QVERIFY(item("sidebarUndoSummary")->property("text").toString().contains(u"news"_s));
    click(shown(u"sidebarRowDelete"_s, rowNamed(u"@ab"_s)));
    // The number is shown only from two deletions on; a single one reads plain "Undo". The summary
    // names the latest deletion, which is also the one the next undo brings back.
    QTRY_COMPARE(item("sidebarUndoButton")->property("text").toString(), u"Undo (2)"_s);
    QVERIFY(item("sidebarUndoSummary")->property("text").toString().contains(u"@ab"_s));
    QCOMPARE(ops::names(m_fx->channels()), QStringList{u"ch1"_s});

    // Undo brings the newest back at its place; the pill shows the older one.
    click(item("sidebarUndoButton"));
    QTRY_COMPARE(ops::names(m_fx->channels()), (QStringList{u"@ab"_s, u"ch1"_s}));
    QTRY_COMPARE(item("sidebarUndoButton")->property("text").toString(), u"Undo"_s);
    QVERIFY(item("sidebarUndoSummary")->property("text").toString().contains(u"news"_s));
    QTRY_COMPARE(shownItems(u"sidebarChannelRow"_s).size(), 2);

    // Dismissed, the pill stays away until the next deletion.
    click(item("sidebarUndoDismiss"));
    QTRY_VERIFY(!shown(u"sidebarUndoPill"_s));
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    click(shown(u"sidebarRowDelete"_s, rowNamed(u"@ab"_s)));
    QTRY_VERIFY(shown(u"sidebarUndoPill"_s));
    QTRY_COMPARE(item("sidebarUndoButton")->property("text").toString(), u"Geri Al (2)"_s);
    // The two clicks undo in reverse order: @ab returns to index 0, giving @ab, ch1, and news to
    // index 1, giving @ab, news, ch1. That is the order the test began with, so the next slots
    // find their channels again.
    click(item("sidebarUndoButton"));
    click(item("sidebarUndoButton"));
    QTRY_COMPARE(ops::names(m_fx->channels()), before);
    QTRY_VERIFY(!shown(u"sidebarUndoPill"_s));
}

void TestSidebar::favoritesCardListsTenAndCountsAll()
{
    QVERIFY(!shown(u"sidebarFavoritesCard"_s));
    QList<TVProgram> favorites;
    // Twelve favourites are two more than the card lists, so the title's 12 and the ten rows show
    // that count and list are limited separately.
    for (int i = 0; i < 12; ++i)
        favorites << ops::program(u"fav%1"_s.arg(i));
    m_fx->vm->library()->setFavoritePrograms(favorites);
    QTRY_VERIFY(shown(u"sidebarFavoritesCard"_s));
    QCOMPARE(item("sidebarFavoritesTitle")->property("text").toString(), u"Favorite Programs (12)"_s);
    QVERIFY(!shown(u"sidebarFavoriteRow"_s)); // starts collapsed
    click(item("sidebarFavoritesToggle"));
    QTRY_COMPARE(shownItems(u"sidebarFavoriteRow"_s).size(), 10);
    QCOMPARE(shownItems(u"sidebarFavoriteRow"_s).first()->property("title").toString(), u"Programme fav0"_s);
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(item("sidebarFavoritesTitle")->property("text").toString(), u"Favori Programlar (12)"_s);
    m_fx->vm->library()->setFavoritePrograms({});
    QTRY_VERIFY(!shown(u"sidebarFavoritesCard"_s));
}

// Adds a profile without channels and makes it active. It stays active afterwards, so the live tab
// test that follows imports into this profile and not into the one with news, @ab and ch1.
void TestSidebar::emptyProfileOffersTheWorldCatalog()
{
    TVProfile empty = TVProfile::make({.id = QUuid::createUuid(), .name = u"Guest Room"_s});
    auto profiles = m_fx->vm->library()->profiles();
    profiles.append(empty);
    m_fx->vm->library()->setProfiles(profiles);
    m_fx->vm->library()->setActiveProfileID(empty.id);
    QTRY_COMPARE(item("sidebarListHeader")->property("text").toString(), u"Guest Room (0)"_s);
    QVERIFY(shown(u"sidebarEmptyState"_s));
    QCOMPARE(item("sidebarEmptyText")->property("text").toString(),
             u"No channels yet in this profile. Browse World Catalog or tap + above to add."_s);
    QVERIFY(!shown(u"sidebarMultiviewSwitch"_s));
    QVERIFY(!shown(u"sidebarChannelRow"_s));
    QVERIFY(!shown(u"sidebarFilterField"_s)); // no channels and no catalog
    shoot(u"sidebar-empty.png"_s);
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(item("sidebarEmptyText")->property("text").toString(),
                 u"Bu profilde henüz kanal yok. Dünya Kataloğundan seçebilir veya yukarıdaki + düğmesiyle ekleyebilirsiniz."_s);
    m_fx->vm->storeLanguage(NimbLanguage::en);
    click(item("sidebarBrowseWorldButton"));
    QTRY_COMPARE(m_fx->vm->channelsViewScopeQml(), u"world"_s);
    QTRY_VERIFY(shown(u"worldSidebarTab"_s));
    m_fx->vm->setChannelsViewScopeQml(u"myList"_s);
}

void TestSidebar::liveTabImportsAPlaylistAndRefusesOtherSchemes()
{
    m_fx->vm->setSelectedSidebarTabQml(u"live"_s);
    QTRY_VERIFY(shown(u"sidebarLiveContent"_s));
    QVERIFY(shown(u"sidebarMissingToolBanner"_s)); // no yt-dlp here
    QCOMPARE(shownItems(u"sidebarLiveCategory"_s).size(), 8);
    QCOMPARE(shownItems(u"sidebarLiveCategory"_s).first()->property("text").toString(), u"Turkish Live News"_s);
    QVERIFY(!item("sidebarLiveButton")->isEnabled());
    QVERIFY(!item("sidebarM3ULoadButton")->isEnabled());

    // A playlist on the loopback server, loaded by address.
    const QByteArray playlist = "#EXTM3U\n#EXTINF:-1,Loop One\n" + m_streamURL.toUtf8()
        + "\n#EXTINF:-1,Loop Two\n" + m_server.url(u"/live/two.m3u8"_s).toString().toUtf8() + "\n";
    m_server.route(u"/lists/tv.m3u"_s, NimbLoopbackHttpServer::Response::ok(playlist, "audio/x-mpegurl"));
    // Taken as the base for the counts below: two channels from the playlist, none from the
    // refused address and one from the live search, so before + 3 at the end.
    const int before = int(m_fx->channels().size());
    m_fx->shownToasts.clear();
    QQuickItem *field = item("sidebarM3UField");
    // The two leading blanks have to be trimmed before the address is used.
    typeInto(field, u"  "_s + m_server.url(u"/lists/tv.m3u"_s).toString());
    QTRY_VERIFY(item("sidebarM3ULoadButton")->isEnabled());
    click(item("sidebarM3ULoadButton"));
    // Checked without waiting: the field empties at the click, while the download is still going
    // on. The channels and the toast come later and are waited for.
    QCOMPARE(ui()->property("m3uURLInput").toString(), QString());
    QTRY_COMPARE(m_fx->channels().size(), before + 2);
    QCOMPARE(ops::names(m_fx->channels()).mid(before), (QStringList{u"Loop One"_s, u"Loop Two"_s}));
    QTRY_COMPARE(m_fx->toastShown(u"Imported 2 live IPTV channels."_s), std::optional<bool>(false));
    QCOMPARE(field->property("text").toString(), QString());
    QVERIFY(!item("sidebarM3ULoadButton")->isEnabled());

    // Another scheme: the field empties and the toast says why.
    typeInto(field, u"ftp://127.0.0.1/tv.m3u"_s);
    // Sent with Return instead of the button, so both ways to load are covered. The refusal must
    // leave the channel list as it was.
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_COMPARE(m_fx->toastShown(u"Enter a valid http(s) M3U URL."_s), std::optional<bool>(true));
    QCOMPARE(field->property("text").toString(), QString());
    QCOMPARE(m_fx->channels().size(), before + 2);

    // A live search without yt-dlp: the field empties, the topic is kept and the toast names the tool.
    typeInto(item("sidebarLiveField"), u"jazz"_s);
    QTRY_VERIFY(item("sidebarLiveButton")->isEnabled());
    click(item("sidebarLiveButton"));
    QTRY_COMPARE(m_fx->channels().size(), before + 3);
    QCOMPARE(m_fx->channels().last().sourceKind, TVChannelSourceKind::youtubeLive);
    QCOMPARE(ui()->property("liveInput").toString(), QString());
    shoot(u"sidebar-live.png"_s);

    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(item("sidebarM3ULoadButton")->property("text").toString(), u"Yükle"_s);
    QCOMPARE(shownItems(u"sidebarLiveCategory"_s).first()->property("text").toString(), u"Canlı Haber TR"_s);
    QCOMPARE(item("sidebarLiveButton")->property("text").toString(), u"LIVE"_s);
}

void TestSidebar::packsTabLocksAndAsksThePIN()
{
    // Every message while PINs are typed and checked: none may carry a PIN.
    static QStringList logged;
    // Message handlers are plain functions, so the lambda cannot capture anything; the list and
    // the earlier handler are static for that reason. Messages are passed on so that whatever
    // handled them before still sees them, and the null test covers the moment before the earlier
    // handler is known.
    static QtMessageHandler chained = nullptr;
    logged.clear();
    chained = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        logged << message;
        if (chained)
            chained(type, context, message);
    });
    // A failed check returns from the test at once, and this still puts the earlier handler back,
    // so messages from later slots are not collected here.
    const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(chained); });

    TVProfile home = TVProfile::make({.id = QUuid::createUuid(), .name = u"Home"_s,
                                      .channels = {ops::channel(u"A"_s), ops::channel(u"B"_s)}});
    TVProfile kids = TVProfile::make({.id = QUuid::createUuid(), .name = u"Kids"_s});
    // Replaces all profiles, so nothing from the earlier slots is left and the row counts below
    // start from exactly Home and Kids.
    m_fx->vm->library()->setProfiles({home, kids});
    m_fx->vm->library()->setActiveProfileID(home.id);
    m_fx->vm->setSelectedSidebarTabQml(u"profiles"_s);
    QTRY_COMPARE(shownItems(u"sidebarProfileRow"_s).size(), 2);
    // Looks the row up anew on each call, because profiles are added, deleted and locked during
    // the test and a kept pointer could belong to a row that is gone.
    const auto rowOf = [&](const QString &name) -> QQuickItem * {
        for (QQuickItem *row : shownItems(u"sidebarProfileRow"_s))
            if (row->property("name").toString() == name)
                return row;
        return nullptr;
    };
    QCOMPARE(shown(u"sidebarProfileCount"_s, rowOf(u"Home"_s))->property("text").toString(), u"2 channels"_s);
    QVERIFY(shown(u"sidebarProfileActiveCheck"_s, rowOf(u"Home"_s)));
    QVERIFY(!shown(u"sidebarProfileActiveCheck"_s, rowOf(u"Kids"_s)));
    QVERIFY(!shown(u"sidebarProfileLockBadge"_s));
    QCOMPARE(shownItems(u"sidebarProfileDelete"_s).size(), 2);
    QCOMPARE(shownItems(u"sidebarModePack"_s).size(), 3);

    // The PIN line: masked, Lock only for exactly four digits.
    click(shown(u"sidebarProfileLockButton"_s, rowOf(u"Kids"_s)));
    QTRY_VERIFY(shown(u"sidebarPINLine"_s, rowOf(u"Kids"_s)));
    QQuickItem *pinField = shown(u"sidebarPINField"_s, rowOf(u"Kids"_s));
    QCOMPARE(pinField->property("echoMode").toInt(), 2); // TextInput.Password
    // Only the digits count: "123" has three and "12345" five, so Lock stays disabled, while
    // "12a34" has five characters but four digits and enables it. It comes last so that the click
    // after the loop locks with it, and the stored PIN is 1234.
    for (const QString &typed : {u"123"_s, u"12345"_s, u"12a34"_s}) {
        // Emptied before each round because typeInto appends; the check on the draft below would
        // see the texts run together.
        ui()->setProperty("pinDraft", QString());
        typeInto(pinField, typed);
        QTRY_COMPARE(ui()->property("pinDraft").toString(), typed);
        QCOMPARE(shown(u"sidebarPINLockButton"_s, rowOf(u"Kids"_s))->isEnabled(), typed == u"12a34"_s);
    }
    click(shown(u"sidebarPINLockButton"_s, rowOf(u"Kids"_s)));
    QTRY_VERIFY(shown(u"sidebarProfileLockBadge"_s, rowOf(u"Kids"_s)));
    QVERIFY(!shown(u"sidebarPINLine"_s));
    QVERIFY(m_fx->vm->library()->profiles().at(1).verifyPIN(u"1234"_s));

    // Entering the locked profile asks nothing; leaving it asks its PIN.
    click(shown(u"sidebarProfileSwitch"_s, rowOf(u"Kids"_s)));
    QTRY_COMPARE(m_fx->vm->library()->activeProfileID(), kids.id);
    QVERIFY(!m_fx->vm->library()->pendingPINPrompt());
    QTRY_VERIFY(shown(u"sidebarProfileActiveCheck"_s, rowOf(u"Kids"_s)));
    click(shown(u"sidebarProfileSwitch"_s, rowOf(u"Home"_s)));
    QTRY_VERIFY(m_fx->vm->library()->pendingPINPrompt());
    // The switch is held back, not done and reverted: Kids stays active while the prompt is open.
    // Cancelling drops the request, and the test goes on from Kids.
    QCOMPARE(m_fx->vm->library()->activeProfileID(), kids.id);
    m_fx->vm->library()->cancelPendingPINPrompt();
    shoot(u"sidebar-packs.png"_s);

    // Creating a profile leaves the locked one: its PIN first.
    typeInto(item("sidebarNewProfileField"), u"  Movies "_s);
    click(item("sidebarCreateProfileButton"));
    QTRY_VERIFY(m_fx->vm->library()->pendingPINPrompt());
    // The name field is emptied although the profile does not exist yet. The waiting request keeps
    // the name, and after the right PIN the profile appears as "Movies" without the blanks typed
    // around it.
    QCOMPARE(ui()->property("newProfileName").toString(), QString());
    QCOMPARE(m_fx->vm->library()->profiles().size(), 2);
    QVERIFY(m_fx->vm->library()->verifyPendingPIN(u"1234"_s));
    QTRY_COMPARE(shownItems(u"sidebarProfileRow"_s).size(), 3);
    QCOMPARE(m_fx->vm->library()->activeProfile().name, u"Movies"_s);
    QCOMPARE(m_fx->vm->library()->activeProfile().iconName, u"tv.fill"_s);
    QCOMPARE(m_fx->vm->library()->activeProfile().accentHex, u"#7CA4FF"_s);
    // Movies has no PIN, so going back from it to Kids asks nothing, in line with the rule that
    // only leaving a locked profile does.
    click(shown(u"sidebarProfileSwitch"_s, rowOf(u"Kids"_s)));
    QTRY_COMPARE(m_fx->vm->library()->activeProfileID(), kids.id);

    // The lock button of a locked profile asks its PIN before it removes the lock.
    click(shown(u"sidebarProfileLockButton"_s, rowOf(u"Kids"_s)));
    QTRY_VERIFY(m_fx->vm->library()->pendingPINPrompt());
    QVERIFY(shown(u"sidebarProfileLockBadge"_s, rowOf(u"Kids"_s)));
    // A wrong PIN returns false and keeps the request open; the right one on the next line can
    // still complete it and take off the lock.
    QVERIFY(!m_fx->vm->library()->verifyPendingPIN(u"0000"_s));
    QVERIFY(m_fx->vm->library()->verifyPendingPIN(u"1234"_s));
    QTRY_VERIFY(!shown(u"sidebarProfileLockBadge"_s));

    // Deleting a locked profile asks its PIN too.
    m_fx->vm->library()->setProfilePIN(kids.id, std::optional<QString>(u"5678"_s));
    QTRY_VERIFY(shown(u"sidebarProfileLockBadge"_s, rowOf(u"Kids"_s)));
    click(shown(u"sidebarProfileDelete"_s, rowOf(u"Kids"_s)));
    QTRY_VERIFY(m_fx->vm->library()->pendingPINPrompt());
    QCOMPARE(m_fx->vm->library()->profiles().size(), 3);
    QVERIFY(m_fx->vm->library()->verifyPendingPIN(u"5678"_s));
    QTRY_COMPARE(shownItems(u"sidebarProfileRow"_s).size(), 2);
    QVERIFY(!rowOf(u"Kids"_s));

    // A mode pack in Turkish is named in Turkish.
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(shownItems(u"sidebarModePack"_s).first()->property("text").toString(), u"Çalışma & Odak"_s);
    click(shownItems(u"sidebarModePack"_s).first());
    QTRY_COMPARE(m_fx->vm->library()->activeProfile().name, u"Çalışma & Odak"_s);
    QCOMPARE(m_fx->vm->library()->activeProfile().iconName, u"laptopcomputer"_s);
    QTRY_COMPARE(m_fx->vm->library()->activeProfile().channels.size(), 3);
    m_fx->vm->storeLanguage(NimbLanguage::en);

    // Runs last so that it covers every message since the handler was installed. The raw text
    // "12a34" is searched for along with both PINs, because the draft as typed would give the PIN
    // away too.
    for (const QString &message : std::as_const(logged))
        for (const QString &pin : {u"1234"_s, u"5678"_s, u"12a34"_s})
            QVERIFY2(!message.contains(pin), qPrintable(message));
}

void TestSidebar::settingsReachTheLibraryAfterTheDebounce()
{
    TVComfortSettings settings = m_fx->vm->services()->settings();
    // Known starting values: 1.55 must read "155%", night mode is off so that the switch turns it
    // on, and the warm tint is zero so that a click on the slider has to raise it.
    settings.volumeBoost = 1.55;
    settings.nightMode = false;
    settings.warmTint = 0;
    m_fx->vm->services()->setSettings(settings);
    m_fx->vm->stage()->setAvailableSubtitles({});
    m_fx->vm->setSelectedSidebarTabQml(u"comfort"_s);
    QTRY_VERIFY(shown(u"sidebarComfortContent"_s));
    QTRY_COMPARE(item("sidebarBoostText")->property("text").toString(), u"155%"_s);
    // No tracks: no picker at all, whatever dual mode says.
    QVERIFY(!shown(u"sidebarSubtitlePicker_primary"_s));
    QVERIFY(!shown(u"sidebarSubtitlePicker_secondary"_s));

    // A switch, a slider step and a pill, each through its own control.
    click(item("sidebarSettingSwitch_nightMode"));
    QTRY_VERIFY(m_fx->vm->services()->settings().nightMode);
    QQuickItem *tint = item("sidebarComfortSlider_warmTint");
    click(tint); // the middle of the track
    // A range instead of an exact value, since the result depends on the pixel that was hit. The
    // saved file is later compared with the value actually set.
    QTRY_VERIFY(m_fx->vm->services()->settings().warmTint > 0.2);
    QVERIFY(m_fx->vm->services()->settings().warmTint < 0.35);
    m_fx->shownToasts.clear();
    // Pills are found by position: 0 is off, 2 is thirty minutes and 4 is the last one checked, in
    // Turkish, at the end.
    const auto pill = [&](int i) { return shownItems(u"sidebarSleepPill"_s).value(i); };
    QCOMPARE(pill(2)->property("text").toString(), u"30m"_s);
    click(pill(2));
    QTRY_COMPARE(m_fx->vm->chrome()->sleepPreset(), SleepTimerPreset::minutes30);
    QTRY_VERIFY(pill(2)->property("selected").toBool());
    QCOMPARE(m_fx->toastShown(u"Sleep timer set for 30 min"_s), std::optional<bool>(false));
    QVERIFY(!pill(0)->property("selected").toBool());

    // They reach the library file once the debounced save has run.
    TVLibrarySnapshot saved;
    // Reads the file again on each try and keeps the copy that passed, so the two comparisons
    // below look at the same save. Night mode was false before the click, so true can only come
    // from a save after it.
    QTRY_VERIFY_WITH_TIMEOUT((saved = m_fx->savedLibrary()).settings.nightMode, 5000);
    QCOMPARE(saved.settings.warmTint, m_fx->vm->services()->settings().warmTint);
    QCOMPARE(saved.settings.volumeBoost, 1.55);

    // Tracks make the primary picker; dual mode adds the secondary one.
    TVSubtitleTrackInfo tr;
    tr.id = u"tr"_s;
    tr.languageCode = u"tr"_s;
    tr.displayName = u"Türkçe"_s;
    tr.urlString = u"http://127.0.0.1:9/tr.vtt"_s;
    TVSubtitleTrackInfo en = tr;
    en.id = u"en"_s;
    en.languageCode = u"en"_s;
    en.displayName = u"English"_s;
    en.urlString = u"http://127.0.0.1:9/en.vtt"_s;
    m_fx->vm->stage()->setAvailableSubtitles({tr, en});
    // Clears the selection so that the picker starts at Off; index 0 stands for no subtitle and
    // the tracks follow from 1, which makes index 2 the English one.
    m_fx->vm->stage()->selectPrimarySubtitle(std::nullopt);
    QTRY_VERIFY(shown(u"sidebarSubtitlePicker_primary"_s));
    QVERIFY(!shown(u"sidebarSubtitlePicker_secondary"_s));
    QQuickItem *primary = shown(u"sidebarSubtitleCombo"_s, shown(u"sidebarSubtitlePicker_primary"_s));
    QCOMPARE(primary->property("currentIndex").toInt(), 0);
    QCOMPARE(primary->property("displayText").toString(), u"Off"_s);
    QVERIFY(QMetaObject::invokeMethod(primary, "activated", Q_ARG(int, 2)));
    QTRY_COMPARE(m_fx->vm->stage()->primarySubtitleID(), std::optional<QString>(u"en"_s));
    QTRY_COMPARE(primary->property("currentIndex").toInt(), 2);
    QVERIFY(QMetaObject::invokeMethod(primary, "activated", Q_ARG(int, 0)));
    QTRY_VERIFY(!m_fx->vm->stage()->primarySubtitleID());
    click(item("sidebarDualSubtitlesSwitch"));
    QTRY_VERIFY(shown(u"sidebarSubtitlePicker_secondary"_s));
    QVERIFY(m_fx->vm->services()->settings().dualSubtitlesEnabled);
    // Dual mode picks the preferred tracks at once.
    QTRY_COMPARE(m_fx->vm->stage()->primarySubtitleID(), std::optional<QString>(u"tr"_s));
    QTRY_COMPARE(m_fx->vm->stage()->secondarySubtitleID(), std::optional<QString>(u"en"_s));
    shoot(u"sidebar-settings.png"_s);

    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(shownItems(u"sidebarSleepPill"_s).at(0)->property("text").toString(), u"Kapalı"_s);
    QCOMPARE(shownItems(u"sidebarSleepPill"_s).at(4)->property("text").toString(), u"Son"_s);
    m_fx->vm->storeLanguage(NimbLanguage::en);
    // Turns off the thirty minutes set above, so the timer does not run on into the remaining
    // slots. The tracks are removed for the same reason.
    m_fx->vm->chrome()->setSleepTimer(SleepTimerPreset::off);
    m_fx->vm->stage()->setAvailableSubtitles({});
}

void TestSidebar::phoneTabShowsACodeThatScansToTheAddress()
{
    const QString zbarimg = QStandardPaths::findExecutable(u"zbarimg"_s);
    if (zbarimg.isEmpty())
        NIMB_SKIP_MISSING("zbarimg is not installed");
    // Listening on loopback under a fixed host name makes the start of the address predictable;
    // the port is left open in the check further down.
    m_fx->phone->setListenAddress(QHostAddress::LocalHost, u"127.0.0.1"_s);
    m_fx->vm->setSelectedSidebarTabQml(u"phone"_s);
    QTRY_VERIFY(shown(u"sidebarPhoneStartButton"_s));
    QVERIFY(!shown(u"sidebarPhoneCodeBlock"_s));
    QVERIFY(!item("sidebarPhoneSwitch")->property("checked").toBool());

    click(item("sidebarPhoneStartButton"));
    QTRY_VERIFY_WITH_TIMEOUT(shown(u"sidebarPhoneCodeBlock"_s), 10000);
    QVERIFY(!shown(u"sidebarPhoneStartButton"_s));
    QVERIFY(item("sidebarPhoneSwitch")->property("checked").toBool());
    const QString address = m_fx->vm->services()->phoneRemoteURL().value_or(QString());
    const QString pin = m_fx->vm->services()->phoneRemotePIN();
    // Four digits without a leading zero, so 1000 to 9999. The same number is shown as the PIN and
    // closes the address as its token.
    QVERIFY(QRegularExpression(u"^[1-9][0-9]{3}$"_s).match(pin).hasMatch());
    QCOMPARE(item("sidebarPhonePIN")->property("text").toString(), pin);
    QCOMPARE(item("sidebarPhoneAddress")->property("text").toString(), address);
    QVERIFY2(address.startsWith(u"http://127.0.0.1:"_s) && address.endsWith(u"/?token="_s + pin), qPrintable(address));
    QQuickItem *qr = item("sidebarPhoneQR");
    QTRY_COMPARE(qr->property("status").toInt(), 1); // Image.Ready
    QCOMPARE(qr->width(), 176.0);

    // The shown code reads back as the shown address.
    shoot(u"sidebar-phone.png"_s);
    const QString file = QDir(NimbTestEnvironment::screenshotDir()).filePath(u"sidebar-phone.png"_s);
    QProcess scan;
    // With --raw the tool prints the content alone, without the kind of code in front, and -q
    // drops its statistics. The output can then be compared whole, which also requires that the
    // picture holds just this one code.
    scan.start(zbarimg, {u"--raw"_s, u"-q"_s, file});
    QVERIFY(scan.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(scan.readAllStandardOutput()).trimmed(), address);

    // And the address answers.
    QNetworkAccessManager network;
    // The reply is a child of the manager. Declared after it, it is deleted first and leaves its
    // parent; the other way round it would be deleted twice.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(address))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(reply->readAll().contains("<html lang=\"en\">")); // the page speaks the window's language

    // The copy button leaves exactly the address.
    QGuiApplication::clipboard()->setText(u"something else"_s);
    m_fx->shownToasts.clear();
    click(item("sidebarPhoneCopyButton"));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), address);
    QCOMPARE(m_fx->toastShown(u"Remote URL copied"_s), std::optional<bool>(false));

    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(item("sidebarPhoneCopyButton")->property("text").toString(), u"Kumanda Linkini Kopyala"_s);
    QCOMPARE(item("sidebarPhonePIN")->property("text").toString(), pin);
    m_fx->vm->storeLanguage(NimbLanguage::en);

    // The switch turns it off again: no listener, the start button back.
    click(item("sidebarPhoneSwitch"));
    QTRY_VERIFY(shown(u"sidebarPhoneStartButton"_s));
    QVERIFY(!m_fx->vm->services()->isPhoneRemoteRunning());
    QVERIFY(!item("sidebarPhoneSwitch")->property("checked").toBool());
    // Asks the same address that answered with 200 before, so an error now shows that the listener
    // is gone and not merely that the switch has changed.
    std::unique_ptr<QNetworkReply> refused(network.get(QNetworkRequest(QUrl(address))));
    QSignalSpy refusedDone(refused.get(), &QNetworkReply::finished);
    QVERIFY(refusedDone.wait(10000));
    QVERIFY(refused->error() != QNetworkReply::NoError);
}

// A pasted address whose file is the name every server uses ("index") is
// named after the nearest part that says more, here the host; the row's
// second line does not repeat that name once the channel has its programme.
void TestSidebar::pastedStreamIsNamedAfterItsPlace()
{
    const QString address = m_server.url(u"/live/index.m3u8"_s).toString();
    // init does not touch the drawer, so it may be open or closed here; a click on an open one
    // would close it.
    if (!shown(u"sidebarAddChannelDrawer"_s))
        click(item("sidebarDrawerButton"));
    QTRY_VERIFY(shown(u"sidebarAddChannelDrawer"_s));
    typeInto(item("sidebarTopicField"), address);
    QTRY_VERIFY(item("sidebarTopicAddButton")->isEnabled());
    click(item("sidebarTopicAddButton"));
    // In /live/index.m3u8 both the file name and the folder are passed over, and the host becomes
    // the name. The full address stays in queryOrURL, so naming does not change what is played.
    QTRY_VERIFY(rowNamed(u"127.0.0.1"_s));
    QVERIFY(!rowNamed(u"index"_s));
    const TVChannel added = m_fx->channels().last();
    QCOMPARE(added.name, u"127.0.0.1"_s);
    QCOMPARE(added.queryOrURL, address);
    // Tuned: its programme, named like the channel, is not shown again.
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->vm->stage()->primarySlot()->isPlaying(), 20000);
    QTRY_VERIFY(!m_fx->channels().last().programs.isEmpty());
    QQuickItem *row = rowNamed(u"127.0.0.1"_s);
    // Nor a resolution nobody measured: the row has nothing more to say.
    QTRY_COMPARE(shown(u"sidebarRowSecondLine"_s, row)->property("text").toString(), QString());
    QCOMPARE(shown(u"sidebarRowName"_s, row)->property("text").toString(), u"127.0.0.1"_s);
    QQuickItem *scroll = item("sidebarScroll");
    // Scrolls to the row by the same sum as click, with 40 pixels above it. The picture is taken
    // here and not with shoot, which would go back to the top first.
    scroll->setProperty("contentY",
                        std::max(0.0, scroll->property("contentY").toReal() + row->mapToItem(scroll, {0, 0}).y() - 40));
    settle();
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"sidebar-pasted-stream.png"_s)));
}

// A guide file names what is on in a stream's row; a stream found dead keeps
// its red dot and loses its live marker.
void TestSidebar::rowsSayTheGuidesProgrammeAndADeadStream()
{
    // A full copy of the list, taken before the two channels are added. The guard below puts it
    // back and empties the guide also when a check fails halfway.
    const QList<TVChannel> before = m_fx->channels();
    TVChannel arena = ops::channel(u"Arena"_s);
    arena.categoryGroup = u"Sports"_s;
    // This identifier links the channel to the guide: it equals the channel id in the file written
    // below. Its group, Sports, must give way to the programme, while Gone has no guide entry and
    // shows its group, News.
    arena.epgChannelID = u"arena.tv"_s;
    TVChannel gone = ops::channel(u"Gone"_s);
    gone.categoryGroup = u"News"_s;
    gone.healthStatus = TVChannelHealthStatus::dead;
    m_fx->vm->library()->writeBackActiveProfile([&](TVProfile &profile) { profile.channels << arena << gone; });
    const auto restore = qScopeGuard([&] {
        m_fx->vm->library()->setXmltvScheduleIndex({});
        m_fx->vm->library()->writeBackActiveProfile([&](TVProfile &profile) { profile.channels = before; });
    });

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Writes a time the way XMLTV files do, for instance "20300102120000 +0000" for noon on 2
    // January 2030. The offset is fixed at zero, so the time passed in must be UTC, as now is.
    const auto stamp = [](const QDateTime &at) { return at.toString(u"yyyyMMddHHmmss"_s) + u" +0000"_s; };
    const QString path = m_media.filePath(u"rows-guide.xml"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The programme began ten minutes ago and ends in an hour, so it is the one on air however
    // slowly the test runs.
    file.write(u"<?xml version=\"1.0\"?><tv><channel id=\"arena.tv\"><display-name>Arena</display-name></channel>"
               "<programme start=\"%1\" stop=\"%2\" channel=\"arena.tv\"><title>Cup Final</title></programme></tv>"_s
                   .arg(stamp(now.addSecs(-600)), stamp(now.addSecs(3600)))
                   .toUtf8());
    // Closing writes out what is still buffered; the loader opens the file by its path and could
    // otherwise find it incomplete.
    file.close();
    m_fx->vm->library()->loadXMLTVFile(QUrl::fromLocalFile(path));
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->vm->library()->isLoadingXMLTV(), 15000);

    QTRY_VERIFY(rowNamed(u"Arena"_s));
    QQuickItem *arenaRow = rowNamed(u"Arena"_s);
    QTRY_COMPARE(shown(u"sidebarRowSecondLine"_s, arenaRow)->property("text").toString(), u"Cup Final"_s);
    QVERIFY(shown(u"sidebarRowLive"_s, arenaRow));
    QVERIFY(!shown(u"sidebarRowHealthDot"_s, arenaRow));
    QQuickItem *goneRow = rowNamed(u"Gone"_s);
    QVERIFY(goneRow);
    QVERIFY(!shown(u"sidebarRowLive"_s, goneRow));
    QVERIFY(shown(u"sidebarRowHealthDot"_s, goneRow));
    QCOMPARE(shown(u"sidebarRowSecondLine"_s, goneRow)->property("text").toString(), u"News"_s);

    QQuickItem *scroll = item("sidebarScroll");
    // Leaves 120 pixels above the Arena row. As in the pasted stream test, the picture is taken
    // directly because shoot would scroll back to the top.
    scroll->setProperty("contentY",
        std::max(0.0, scroll->property("contentY").toReal() + arenaRow->mapToItem(scroll, { 0, 0 }).y() - 120));
    settle();
    QVERIFY(
        m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"sidebar-guide-rows.png"_s)));
}

NIMB_TEST_GUI_MAIN(TestSidebar)
#include "tst_sidebar.moc"
