// The sidebar's world tab under Xvfb in the real main window, on the real view
// model over a loopback catalog gateway serving 5,000 channels: the results
// come as a list model of the first 80 (Show More adds 80, any filter change
// goes back to 80), dial numbers follow the country order, the loading and
// error cards follow the catalog's state, the search field, pills, chips and
// row buttons change the view model, a row's menu records the channel through
// the recorder (Debian's ffmpeg on a live station served on 127.0.0.1) and
// stops it, and the sources card adds a source and asks in its own bilingual
// dialog before taking a plain-http address. Any QML warning fails the test.
//
// Screenshots (world-tab.png, world-row-menu*.png, world-plain-http*.png and
// the others) go to NimbTestEnvironment::screenshotDir().

#include "../../NimbTVCoreTests/Playback/PlaybackFixtures.h"
#include "TVStageController.h"
#include "../ViewModel/ViewModelOpsFixture.h"
#include "NimbTVViews.h"
#include "TVChromeUIState.h"
#include "TVVideoSurface.h"
#include "MainViewTestSupport.h"
#include "TVWorldController.h"
#include "ViewsTestSupport.h"
#include "WorldChannelResultsModel.h"
#include "WorldIPTVCountry.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbTestMain.h>

#include <QDir>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using Server = NimbLoopbackHttpServer;
using Response = NimbLoopbackHttpServer::Response;

namespace {

const QString kGatewayPath = u"/api/v1/tv/catalog.json"_s;

// Channels per country: DE 81, GB 80 and US 300 give the list lengths around
// the 80-row step; TR and the rest fill the catalog up to 5,000.
const QList<QPair<QString, int>> kCountries = {
    {u"TR"_s, 1200}, {u"US"_s, 300}, {u"DE"_s, 81}, {u"GB"_s, 80}, {u"FR"_s, 700}, {u"IT"_s, 700},
    {u"ES"_s, 700},  {u"NL"_s, 600}, {u"BR"_s, 639}};
// The last British channel's name is longer than any row: it elides, the rest never do.
const QString kLongName = u"GB Channel 0080 · The Regional Evening News Service for the Northern Isles"_s;
const QStringList kCategories = {u"news"_s, u"sports"_s, u"music"_s, u"kids"_s, u"movies"_s, u"general"_s};
// The one channel whose first stream is the live station the recording tests start.
const QString kLiveChannelID = u"de.0001"_s;

WorldIPTVCatalogSnapshot fixtureCatalog(const QString &liveStationAddress)
{
    WorldIPTVCatalogSnapshot s;
    s.schemaVersion = 2;
    s.catalogVersion = u"2026.12"_s;
    s.fetchedAt = QDateTime::currentDateTimeUtc();
    int n = 0;
    for (const auto &[code, count] : kCountries) {
        s.countries << WorldIPTVCountry::make(code, code, {}, {}, count);
        for (int i = 0; i < count; ++i, ++n) {
            QList<WorldIPTVStream> streams;
            for (int k = 0; k < 1 + (n % 3 == 0 ? 1 : 0); ++k) {
                WorldIPTVStream stream;
                stream.url = u"http://127.0.0.1:9/%1-%2.m3u8"_s.arg(n).arg(k);
                if (n % 2 == 0)
                    stream.quality = k == 0 ? u"1080p"_s : u"480p"_s;
                streams << stream;
            }
            const QString id = u"%1.%2"_s.arg(code.toLower()).arg(i + 1, 4, 10, QLatin1Char('0'));
            if (id == kLiveChannelID)
                streams.first().url = liveStationAddress;
            const QString name = code == u"GB"_s && i == count - 1
                ? kLongName
                : u"%1 Channel %2"_s.arg(code).arg(i + 1, 4, 10, QLatin1Char('0'));
            s.channels << WorldIPTVChannel::make(id, name,
                                                 {}, code, {kCategories.at(n % kCategories.size())}, std::nullopt,
                                                 std::nullopt, streams, std::nullopt, std::nullopt,
                                                 n % 7 == 0 ? std::optional(u"healthy"_s) : std::nullopt, false,
                                                 std::nullopt, std::nullopt);
        }
    }
    for (const QString &id : kCategories)
        s.categories << WorldIPTVCategory::make(id, id, 0);
    WorldIPTVSourceSummary feed;
    feed.slug = u"open-feed"_s;
    feed.name = u"Open Feed"_s;
    feed.channelCount = n;
    s.sourcesSummary << feed;
    return s;
}

} // namespace

class TestWorldTab : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void resultsShowEightyRowsAndMore();
    void rowCountFollowsLimit_data();
    void rowCountFollowsLimit();
    void dialNumbersInCountryOrder();
    void searchPillsAndChipsChangeTheFilter();
    void rowButtonsActOnTheirChannel();
    void webPlayerShortcutOpensTheWebPlayer();
    void channelWithOnlyAWebPlayerTunesToIt();
    void rowNamesElideOnlyWhatDoesNotFit();
    void rowMenuRecordsAndStops_data();
    void rowMenuRecordsAndStops();
    void loadingAndErrorCardsWithoutCatalog();
    void firstRunOfflineShowsTheCatalogInTheWorldTab();
    void sourcesCardAddsSourcesAndAsksForPlainHTTP();
    void turkishTexts();

private:
    QQuickItem *item(const char *name) const { return ViewsTestSupport::itemNamed(m_window, name); }
    QList<QQuickItem *> items(const QString &name) const;
    // The first shown item of that name under `root` (the window's content by default).
    QQuickItem *shown(const QString &name, QQuickItem *root = nullptr) const;
    // An object of that name anywhere under the window's items (popups are objects, not items).
    QObject *object(const QString &name) const;
    QObject *tab() const { return item("worldSidebarTab"); }
    WorldChannelResultsModel *results() const
    {
        return qobject_cast<WorldChannelResultsModel *>(tab()->property("results").value<QObject *>());
    }
    void click(QQuickItem *target, Qt::MouseButton button = Qt::LeftButton);
    // A click where the item is, without scrolling the sidebar (popups).
    void tap(QQuickItem *target);
    void settle();
    void shoot(const QString &file, bool sidebarFromTop = true);
    void loadCatalog();
    // The row of that channel among the rows on screen.
    QQuickItem *rowOf(const QString &channelID) const;
    // Opens the row's menu with a secondary click on its name.
    QObject *openRowMenu(const QString &channelID);
    // The menu's shown entries in order, "-" for a divider.
    static QStringList menuEntries(QObject *menu);
    static QQuickItem *menuEntry(QObject *menu, const QString &text);
    // Starts the live station once; false without ffmpeg.
    bool startLiveStation();

    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<Server> m_server;
    QTemporaryDir m_stationFolder;
    QProcess *m_station = nullptr;
    QByteArray m_document;
    int m_delayMs = 0;
    bool m_down = false;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

QList<QQuickItem *> TestWorldTab::items(const QString &name) const
{
    QList<QQuickItem *> found;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *it) {
        if (it->objectName() == name && it->isVisible())
            found << it;
        for (QQuickItem *child : it->childItems())
            walk(child);
    };
    walk(m_window->contentItem());
    return found;
}

QQuickItem *TestWorldTab::shown(const QString &name, QQuickItem *root) const
{
    std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *it) -> QQuickItem * {
        if (it->objectName() == name && it->isVisible())
            return it;
        for (QQuickItem *child : it->childItems())
            if (QQuickItem *found = walk(child))
                return found;
        return nullptr;
    };
    return walk(root ? root : m_window->contentItem());
}

QObject *TestWorldTab::object(const QString &name) const
{
    std::function<QObject *(QQuickItem *)> walk = [&](QQuickItem *it) -> QObject * {
        if (QObject *found = it->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
            return found;
        for (QQuickItem *child : it->childItems())
            if (QObject *found = walk(child))
                return found;
        return nullptr;
    };
    return walk(m_window->contentItem());
}

void TestWorldTab::settle()
{
    QSignalSpy framed(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    QVERIFY(framed.wait(3000));
}

void TestWorldTab::click(QQuickItem *target, Qt::MouseButton button)
{
    QVERIFY(target->isVisible());
    settle();
    // Bring the target into the sidebar's scrolled view first.
    auto *scroll = item("sidebarScroll");
    const QPointF inScroll = target->mapToItem(scroll, QPointF(0, 0));
    if (inScroll.y() < 0 || inScroll.y() + target->height() > scroll->height()) {
        const qreal y = scroll->property("contentY").toReal() + inScroll.y() - 40;
        scroll->setProperty("contentY", std::max<qreal>(0, y));
        settle();
    }
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, button, Qt::NoModifier, centre.toPoint());
}

void TestWorldTab::tap(QQuickItem *target)
{
    QVERIFY(target && target->isVisible());
    settle();
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void TestWorldTab::shoot(const QString &file, bool sidebarFromTop)
{
    if (sidebarFromTop)
        item("sidebarScroll")->setProperty("contentY", 0);
    settle();
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(file)));
}

QQuickItem *TestWorldTab::rowOf(const QString &channelID) const
{
    for (QQuickItem *row : items(u"worldChannelRow"_s))
        if (row->property("channelID").toString() == channelID)
            return row;
    return nullptr;
}

QObject *TestWorldTab::openRowMenu(const QString &channelID)
{
    QQuickItem *row = rowOf(channelID);
    if (!row)
        return nullptr;
    click(shown(u"worldRowName"_s, row), Qt::RightButton);
    QObject *menu = nullptr;
    const auto openMenu = [&] {
        for (QObject *candidate : row->findChildren<QObject *>(u"worldRowMenu"_s, Qt::FindDirectChildrenOnly))
            if (candidate->property("opened").toBool())
                menu = candidate;
        return menu != nullptr;
    };
    return QTest::qWaitFor(openMenu, 5000) ? menu : nullptr;
}

QStringList TestWorldTab::menuEntries(QObject *menu)
{
    QStringList entries;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
        if (!entry || !entry->isVisible())
            continue;
        const QVariant text = entry->property("text");
        entries << (text.isValid() ? text.toString() : u"-"_s);
    }
    return entries;
}

QQuickItem *TestWorldTab::menuEntry(QObject *menu, const QString &text)
{
    return ViewsTestSupport::menuEntry(menu, text);
}

bool TestWorldTab::startLiveStation()
{
    if (PlaybackFixtures::ffmpegPath().isEmpty())
        return false;
    if (!m_station) {
        m_station = PlaybackFixtures::startLiveHLS(m_stationFolder.path(), 1, 4, nullptr, u"160x90"_s);
        if (!QTest::qWaitFor(
                [this] { return PlaybackFixtures::listedSegments(m_stationFolder.filePath(u"index.m3u8"_s)) >= 2; },
                30000))
            return false;
    }
    return true;
}

void TestWorldTab::loadCatalog()
{
    m_fx->vm->world()->syncAllChannelsFromQuenvaris(true, false);
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->vm->world()->worldCatalog().has_value(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->vm->world()->isLoadingWorldCatalog(), 20000);
    m_fx->vm->world()->resetWorldFilter();
    m_fx->vm->world()->selectWorldCountry(std::nullopt);
}

void TestWorldTab::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    NimbLanguage::setCurrent(NimbLanguage::en);
    m_server = std::make_unique<Server>();
    QVERIFY(m_server->listen());
    // The live station's folder is served from the start; it answers once the station runs.
    PlaybackFixtures::serveFolder(*m_server, u"live"_s, m_stationFolder.path(), 900);
    m_document = QJsonDocument(fixtureCatalog(m_server->url(u"/live/index.m3u8"_s).toString()).toJson())
                     .toJson(QJsonDocument::Compact);
    m_server->route(kGatewayPath, [this](const Server::Request &) {
        Response r = m_down ? Response::withStatus(500, "down") : Response::ok(m_document, "application/json");
        r.delayMs = m_delayMs;
        return r;
    });
    qputenv("QUENVARIS_TV_CATALOG_URL", m_server->url(kGatewayPath).toString().toUtf8());

    m_surface = std::make_unique<TVVideoSurface>();
    ops::Options options;
    if (const QString ffmpeg = PlaybackFixtures::ffmpegPath(); !ffmpeg.isEmpty())
        options.ffmpegURL = QUrl::fromLocalFile(ffmpeg);
    m_fx = std::make_unique<ops::Fixture>(ops::library({}), options);
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_fx->vm->chrome()->setSidebarVisible(true);
    m_fx->vm->setSelectedSidebarTabQml(u"channels"_s);
    m_fx->vm->setChannelsViewScopeQml(u"myList"_s);
    loadCatalog();

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = MainViewTestSupport::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(1180, 900));
    QVERIFY(m_window);
    // The world scope through its button, as the user reaches it.
    click(item("sidebarWorldScope"));
    QTRY_COMPARE(m_fx->vm->channelsViewScopeQml(), u"world"_s);
    QTRY_VERIFY(items(u"worldChannelRow"_s).size() > 0);
}

void TestWorldTab::init()
{
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_fx->vm->world()->resetWorldFilter();
    m_fx->vm->world()->selectWorldCountry(std::nullopt);
}

void TestWorldTab::cleanup()
{
    QVERIFY2(ViewsTestSupport::QmlWarningRecorder::warnings().isEmpty(),
             qPrintable(ViewsTestSupport::QmlWarningRecorder::warnings().join(QLatin1Char('\n'))));
}

void TestWorldTab::cleanupTestCase()
{
    m_engine.reset();
    m_fx->tearDownViewModel();
    m_fx.reset();
    m_surface.reset();
    PlaybackFixtures::stopProcess(m_station);
    delete m_station;
    m_station = nullptr;
    qunsetenv("QUENVARIS_TV_CATALOG_URL");
    ViewsTestSupport::QmlWarningRecorder::uninstall();
}

void TestWorldTab::resultsShowEightyRowsAndMore()
{
    QTRY_COMPARE(items(u"worldChannelRow"_s).size(), 80);
    QCOMPARE(item("worldResultsTitle")->property("text").toString(), u"Live Channels (5000)"_s);
    QCOMPARE(item("worldCatalogCounts")->property("text").toString(), u"5000 channels · 9 countries"_s);
    QCOMPARE(item("worldShowMoreButton")->property("text").toString(), u"Show More (4920 remaining)"_s);
    shoot(u"world-tab.png"_s);

    click(item("worldShowMoreButton"));
    QTRY_COMPARE(items(u"worldChannelRow"_s).size(), 160);
    QCOMPARE(item("worldShowMoreButton")->property("text").toString(), u"Show More (4840 remaining)"_s);

    // Any change of the filter shows the first 80 again.
    click(item("worldHDPill"));
    QTRY_VERIFY(m_fx->vm->world()->worldFilter().hdOnly);
    QTRY_COMPARE(items(u"worldChannelRow"_s).size(), 80);
    QCOMPARE(results()->count(), 80);
    QCOMPARE(results()->totalCount(), int(m_fx->vm->world()->worldFilteredCache().size()));
}

void TestWorldTab::rowCountFollowsLimit_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<int>("showMorePresses");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("remaining");
    QTest::newRow("80 matches") << u"GB"_s << 0 << 80 << 0;
    QTest::newRow("81 matches") << u"DE"_s << 0 << 80 << 1;
    QTest::newRow("300 matches, two presses") << u"US"_s << 2 << 240 << 60;
    QTest::newRow("300 matches, three presses") << u"US"_s << 3 << 300 << 0;
}

void TestWorldTab::rowCountFollowsLimit()
{
    QFETCH(QString, country);
    QFETCH(int, showMorePresses);
    QFETCH(int, rows);
    QFETCH(int, remaining);
    m_fx->vm->world()->selectWorldCountry(country);
    for (int i = 0; i < showMorePresses; ++i) {
        click(item("worldShowMoreButton"));
        QTRY_COMPARE(results()->count(), std::min(80 * (i + 2), results()->totalCount()));
    }
    QTRY_COMPARE(items(u"worldChannelRow"_s).size(), rows);
    QCOMPARE(results()->remainingCount(), remaining);
    QCOMPARE(items(u"worldShowMoreButton"_s).size(), remaining > 0 ? 1 : 0);
}

void TestWorldTab::dialNumbersInCountryOrder()
{
    m_fx->vm->world()->selectWorldCountry(u"DE"_s);
    QTRY_COMPARE(results()->totalCount(), 81);
    QVERIFY(results()->showsDialNumbers());
    settle();
    const auto dials = items(u"worldRowDialNumber"_s);
    QCOMPARE(dials.size(), 80);
    // Rows are laid out top to bottom in list order: 01, 02, ... 80.
    QList<QQuickItem *> sorted = dials;
    std::sort(sorted.begin(), sorted.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    QCOMPARE(sorted.first()->property("text").toString(), u"01"_s);
    QCOMPARE(sorted.at(9)->property("text").toString(), u"10"_s);
    QCOMPARE(sorted.last()->property("text").toString(), u"80"_s);
    for (int row = 0; row < 80; ++row)
        QCOMPARE(results()->data(results()->index(row), WorldChannelResultsModel::DialNumberRole).toInt(), row + 1);

    // A query (even one the list still matches) or another order drops them.
    m_fx->vm->world()->selectWorldSortOrder(WorldIPTVSortOrder::popularity);
    QTRY_COMPARE(items(u"worldRowDialNumber"_s).size(), 0);
    QCOMPARE(results()->data(results()->index(0), WorldChannelResultsModel::DialNumberRole).toInt(), 0);
}

void TestWorldTab::searchPillsAndChipsChangeTheFilter()
{
    // Typing writes the query on every key.
    QQuickItem *field = item("worldSearchField");
    click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    for (const char ch : QByteArray("GB Channel 0007"))
        QTest::keyClick(m_window, ch);
    QTRY_COMPARE(m_fx->vm->world()->worldFilter().query, u"GB Channel 0007"_s);
    QTRY_VERIFY(results()->totalCount() >= 1);
    QCOMPARE(results()->data(results()->index(0), WorldChannelResultsModel::NameRole).toString(),
             u"GB Channel 0007"_s);
    click(item("worldSearchClearButton"));
    QTRY_COMPARE(m_fx->vm->world()->worldFilter().query, QString());
    QTRY_COMPARE(items(u"worldSearchClearButton"_s).size(), 0);

    // The stars pill goes to 4 and back to 0; Open turns geo-blocked channels on.
    click(item("worldStarsPill"));
    QTRY_COMPARE(m_fx->vm->world()->worldFilter().minimumStars, 4);
    click(item("worldStarsPill"));
    QTRY_COMPARE(m_fx->vm->world()->worldFilter().minimumStars, 0);
    click(item("worldOpenPill"));
    QTRY_VERIFY(!m_fx->vm->world()->worldFilter().hideGeoBlocked);
    click(item("worldOpenPill"));
    QTRY_VERIFY(m_fx->vm->world()->worldFilter().hideGeoBlocked);

    // A quick country chip and a category chip; the chip of the chosen country is active.
    QQuickItem *chip = nullptr;
    QTRY_VERIFY((chip = shown(u"worldCountryChip_GB"_s)) != nullptr);
    click(chip);
    QTRY_COMPARE(m_fx->vm->world()->worldFilter().countryCode, std::optional(u"GB"_s));
    QTRY_VERIFY(chip->property("active").toBool());
    QCOMPARE(item("worldCountryMenuLabel")->property("text").toString().endsWith(u"United Kingdom"_s), true);
    QQuickItem *sports = shown(u"worldCategoryChip_sports"_s);
    QVERIFY(sports);
    click(sports);
    QTRY_COMPARE(m_fx->vm->world()->worldFilter().categoryID, std::optional(u"sports"_s));
    QTRY_VERIFY(sports->property("active").toBool());
    for (const WorldIPTVChannel &channel : m_fx->vm->world()->worldFilteredCache())
        QCOMPARE(channel.countryCode, u"GB"_s);
    shoot(u"world-filters.png"_s);

    // Favourites only with none: the empty state offers Reset Filters, which restores every default.
    click(item("worldFavoritesPill"));
    QTRY_VERIFY(m_fx->vm->world()->worldFilter().favoritesOnly);
    QTRY_VERIFY(item("worldResultsEmpty")->isVisible());
    click(item("worldResetFiltersButton"));
    QTRY_VERIFY(m_fx->vm->world()->worldFilter() == WorldIPTVFilterState::initial());
    QTRY_COMPARE(results()->totalCount(), 5000);
}

void TestWorldTab::rowButtonsActOnTheirChannel()
{
    QTRY_COMPARE(results()->count(), 80);
    const QString second = results()->channelIDAt(1);
    // Every change of the list makes its rows anew: each step looks its row up again.
    auto button = [&](const QString &id, const char *name) { return shown(QString::fromLatin1(name), rowOf(id)); };
    QVERIFY(rowOf(second));
    click(button(second, "worldRowFavoriteButton"));
    QTRY_VERIFY(m_fx->vm->world()->worldFavoriteChannelIDs().contains(second));
    QTRY_VERIFY(rowOf(second) && rowOf(second)->property("isFavorite").toBool());
    QCOMPARE(item("worldFavoritesPill")->property("text").toString(), u"♥ 1"_s);
    click(button(second, "worldRowFavoriteButton"));
    QTRY_VERIFY(!m_fx->vm->world()->worldFavoriteChannelIDs().contains(second));

    QTRY_VERIFY(rowOf(second));
    click(button(second, "worldRowPinButton"));
    QTRY_COMPARE(m_fx->channels().size(), 1);
    QTRY_VERIFY(rowOf(second) && rowOf(second)->property("isPinned").toBool());
    // A second press pins nothing more.
    click(button(second, "worldRowPinButton"));
    QTest::qWait(100);
    QCOMPARE(m_fx->channels().size(), 1);

    // A click on the row plays it on the main stage and highlights it.
    const QString first = results()->channelIDAt(0);
    click(shown(u"worldRowName"_s, rowOf(first)));
    QTRY_VERIFY(m_fx->vm->stage()->activeWorldChannel().has_value());
    QCOMPARE(m_fx->vm->stage()->activeWorldChannel()->id, first);
    QTRY_VERIFY(rowOf(first)->property("isPlaying").toBool());
    QVERIFY(!rowOf(second)->property("isPlaying").toBool());
}

// Only a channel with an official web player has the web shortcut; it opens
// that player on the main stage for the channel.
void TestWorldTab::webPlayerShortcutOpensTheWebPlayer()
{
    QTRY_COMPARE(results()->count(), 80);
    QCOMPARE(items(u"worldRowWebPlayerButton"_s).size(), 0);
    const QString first = results()->channelIDAt(0);
    const std::optional<WorldIPTVCatalogSnapshot> original = m_fx->vm->world()->worldCatalog();
    QVERIFY(original);
    const QString page = u"https://tv.example.invalid/live"_s;
    WorldIPTVCatalogSnapshot withPage = *original;
    for (WorldIPTVChannel &channel : withPage.channels)
        if (channel.id == first)
            channel.officialWebURLString = page;
    m_fx->vm->world()->setWorldCatalog(withPage);
    m_fx->vm->world()->recomputeWorldFilteredChannels();
    QTRY_VERIFY(rowOf(first) && shown(u"worldRowWebPlayerButton"_s, rowOf(first)));
    QCOMPARE(items(u"worldRowWebPlayerButton"_s).size(), 1);
    QVERIFY(!shown(u"worldRowYouTubeButton"_s, rowOf(first)));
    shoot(u"world-row-web-player.png"_s);

    click(shown(u"worldRowWebPlayerButton"_s, rowOf(first)));
    QTRY_COMPARE(m_fx->vm->stage()->activeWebBroadcastURL(), std::optional(QUrl(page)));
    QCOMPARE(m_fx->vm->stage()->activeWorldChannel()->id, first);
    QVERIFY(m_fx->vm->toastMessage()->endsWith(u" · playing in Official Web Player"_s));

    m_fx->vm->stage()->closeOfficialWebBroadcast();
    m_fx->vm->world()->setWorldCatalog(original);
    m_fx->vm->world()->recomputeWorldFilteredChannels();
    QTRY_COMPARE(items(u"worldRowWebPlayerButton"_s).size(), 0);
}

// A channel whose broadcaster offers no stream, only its web player: a click
// on its row shows that player on the stage, and in the focused tile of a wall.
void TestWorldTab::channelWithOnlyAWebPlayerTunesToIt()
{
    QTRY_COMPARE(results()->count(), 80);
    const QString first = results()->channelIDAt(0);
    const std::optional<WorldIPTVCatalogSnapshot> original = m_fx->vm->world()->worldCatalog();
    QVERIFY(original);
    const QString page = u"https://tv.example.invalid/live"_s;
    WorldIPTVCatalogSnapshot webOnly = *original;
    for (WorldIPTVChannel &channel : webOnly.channels)
        if (channel.id == first) {
            channel.officialWebURLString = page;
            channel.streams.clear();
        }
    auto restore = qScopeGuard([&] {
        m_fx->vm->stage()->closeOfficialWebBroadcast();
        m_fx->vm->multiview()->setMultiviewLayout(MultiviewLayout::single);
        m_fx->vm->world()->setWorldCatalog(original);
        m_fx->vm->world()->recomputeWorldFilteredChannels();
    });
    m_fx->vm->world()->setWorldCatalog(webOnly);
    m_fx->vm->world()->recomputeWorldFilteredChannels();
    QTRY_VERIFY(rowOf(first));

    click(shown(u"worldRowName"_s, rowOf(first)));
    QTRY_COMPARE(m_fx->vm->stage()->activeWebBroadcastURL(), std::optional(QUrl(page)));
    QCOMPARE(m_fx->vm->stage()->activeWorldChannel()->id, first);
    QTRY_COMPARE(shown(u"broadcastStage"_s)->property("baseKind").toString(), u"web"_s);
    QVERIFY(!m_fx->vm->toastIsError());

    m_fx->vm->stage()->closeOfficialWebBroadcast();
    m_fx->vm->multiview()->setMultiviewLayout(MultiviewLayout::quad);
    m_fx->vm->multiview()->focusMultiviewSlot(2);
    click(shown(u"worldRowName"_s, rowOf(first)));
    QTRY_COMPARE(m_fx->vm->multiview()->multiviewWebURLForSlot(2), QUrl(page));
    QVERIFY(!m_fx->vm->stage()->activeWebBroadcastURL());
}

void TestWorldTab::rowNamesElideOnlyWhatDoesNotFit()
{
    // The British list has dial numbers (the narrowest name space) and the one long name.
    m_fx->vm->world()->selectWorldCountry(u"GB"_s);
    QTRY_COMPARE(items(u"worldChannelRow"_s).size(), 80);
    settle();
    int elided = 0;
    for (QQuickItem *row : items(u"worldChannelRow"_s)) {
        QQuickItem *name = shown(u"worldRowName"_s, row);
        QQuickItem *favorite = shown(u"worldRowFavoriteButton"_s, row);
        QVERIFY(name && favorite);
        const QString text = name->property("text").toString();
        QVERIFY2(name->property("truncated").toBool() == (text == kLongName), qPrintable(text));
        elided += name->property("truncated").toBool() ? 1 : 0;
        // Elided or not, the name ends before the row's buttons begin.
        const qreal nameEnd = name->mapToScene(QPointF(name->width(), 0)).x();
        QVERIFY2(nameEnd <= favorite->mapToScene(QPointF(0, 0)).x(), qPrintable(text));
        QVERIFY(name->width() > 0);
    }
    QCOMPARE(elided, 1);
}

// A row's menu records its channel through the recorder for as long as the
// entry says; while that channel records, its menu offers only Stop Recording,
// which ends the recording, and every other row keeps its Record entries.
void TestWorldTab::rowMenuRecordsAndStops_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("plannedSeconds");
    QTest::addColumn<QStringList>("idleMenu");
    QTest::addColumn<QStringList>("recordingMenu");
    const QStringList english = {u"Watch Now"_s, u"-"_s, u"Record Broadcast"_s, u"Record 30 Minutes"_s,
                                 u"Record 60 Minutes"_s, u"-"_s, u"Pin to Active Profile"_s, u"Open in Multiview"_s};
    const QStringList englishRecording = {u"Watch Now"_s, u"-"_s, u"Stop Recording"_s, u"-"_s,
                                          u"Pin to Active Profile"_s, u"Open in Multiview"_s};
    const QStringList turkish = {u"Şimdi İzle"_s, u"-"_s, u"Yayını Kaydet"_s, u"30 Dakika Kaydet"_s,
                                 u"60 Dakika Kaydet"_s, u"-"_s, u"Aktif Profile Ekle"_s, u"Multiview'da Aç"_s};
    const QStringList turkishRecording = {u"Şimdi İzle"_s, u"-"_s, u"Kaydı Durdur"_s, u"-"_s,
                                          u"Aktif Profile Ekle"_s, u"Multiview'da Aç"_s};
    QTest::newRow("until stopped") << u"en"_s << u"Record Broadcast"_s << 0 << english << englishRecording;
    QTest::newRow("30 minutes, in Turkish") << u"tr"_s << u"30 Dakika Kaydet"_s << 30 * 60 << turkish
                                            << turkishRecording;
    QTest::newRow("60 minutes") << u"en"_s << u"Record 60 Minutes"_s << 60 * 60 << english << englishRecording;
}

void TestWorldTab::rowMenuRecordsAndStops()
{
    QFETCH(QString, language);
    QFETCH(QString, entry);
    QFETCH(int, plannedSeconds);
    QFETCH(QStringList, idleMenu);
    QFETCH(QStringList, recordingMenu);
    if (!startLiveStation())
        NIMB_SKIP_MISSING("ffmpeg is not installed");
    TVRecorderService *recorder = m_fx->vm->recorder();
    QVERIFY(!recorder->isRecording());
    m_fx->vm->storeLanguage(*NimbLanguage::fromRawValue(language));
    // The live channel is one of the German rows; another one is any other channel.
    m_fx->vm->world()->selectWorldCountry(u"DE"_s);
    QTRY_VERIFY(rowOf(kLiveChannelID) != nullptr);
    const QString other = results()->channelIDAt(results()->channelIDAt(0) == kLiveChannelID ? 1 : 0);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u',');

    QObject *menu = openRowMenu(kLiveChannelID);
    QVERIFY(menu);
    QCOMPARE(menuEntries(menu), idleMenu);
    shoot(u"world-row-menu-%1.png"_s.arg(tag), false);
    tap(menuEntry(menu, entry));
    QTRY_VERIFY_WITH_TIMEOUT(recorder->isRecording(), 20000);
    QCOMPARE(recorder->recordingChannelKey(), std::optional(kLiveChannelID));
    QCOMPARE(recorder->plannedDurationSeconds(), plannedSeconds);
    QTRY_VERIFY(rowOf(kLiveChannelID) && rowOf(kLiveChannelID)->property("isRecording").toBool());

    // Another channel's row still offers to record it.
    menu = openRowMenu(other);
    QVERIFY(menu);
    QCOMPARE(menuEntries(menu), idleMenu);
    const QPointer<QObject> closing(menu); // a closed menu goes away
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!closing || !closing->property("opened").toBool());

    QTRY_VERIFY_WITH_TIMEOUT(recorder->recordedBytes() > 0, 30000);
    menu = openRowMenu(kLiveChannelID);
    QVERIFY(menu);
    QCOMPARE(menuEntries(menu), recordingMenu);
    shoot(u"world-row-menu-recording-%1.png"_s.arg(tag), false);
    tap(menuEntry(menu, recordingMenu.at(2)));
    QTRY_VERIFY_WITH_TIMEOUT(!recorder->isRecording(), 30000);
    QTRY_VERIFY(rowOf(kLiveChannelID) && !rowOf(kLiveChannelID)->property("isRecording").toBool());
}

void TestWorldTab::loadingAndErrorCardsWithoutCatalog()
{
    // A second window's view model starts without a catalog; its tab shows the
    // loading card while the gateway is slow, then the error card when it fails.
    const QString folder = m_fx->dir.path() + u"/second"_s;
    QDir().mkpath(folder);
    ops::Fixture fx(ops::library({}));
    fx.vm->storeLanguage(NimbLanguage::en);
    fx.vm->chrome()->setSidebarVisible(true);
    fx.vm->setSelectedSidebarTabQml(u"channels"_s);
    fx.vm->setChannelsViewScopeQml(u"world"_s);
    QVERIFY(!fx.vm->world()->worldCatalog());
    m_down = true;
    m_delayMs = 1500;
    QQmlApplicationEngine engine;
    NimbTVViews::registerTypes(&engine);
    NimbTVViews::loadRoot(&engine, fx.vm.get());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(window);
    window->resize(1180, 900);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    std::swap(window, m_window);
    auto restore = qScopeGuard([&] { std::swap(window, m_window); });

    QTRY_VERIFY(fx.vm->world()->isLoadingWorldCatalog());
    QTRY_VERIFY(item("worldLoadingCard")->isVisible());
    QVERIFY(!item("worldErrorCard")->isVisible());
    QVERIFY(!item("worldUpdateButton")->isEnabled());
    shoot(u"world-tab-loading.png"_s);

    QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->world()->isLoadingWorldCatalog(), 20000);
    QTRY_VERIFY(item("worldErrorCard")->isVisible());
    QVERIFY(!item("worldLoadingCard")->isVisible());
    QCOMPARE(item("worldErrorMessage")->property("text").toString(), fx.vm->world()->worldCatalogError().value_or(QString()));
    QVERIFY(!item("worldErrorMessage")->property("text").toString().isEmpty());
    QCOMPARE(items(u"worldCountryCard"_s).size(), 0);
    shoot(u"world-tab-error.png"_s);

    // Retry with the gateway back: loading, then the catalog wins. The loading
    // card lasts only as long as the request, which a busy machine may finish
    // between two looks: every time it shows is noted instead.
    QQuickItem *loadingCard = item("worldLoadingCard");
    int loadingShown = 0;
    const auto noteLoading = connect(loadingCard, &QQuickItem::visibleChanged, this, [&] {
        if (loadingCard->isVisible())
            ++loadingShown;
    });
    m_down = false;
    click(item("worldRetryButton"));
    QTRY_VERIFY_WITH_TIMEOUT(fx.vm->world()->worldCatalog().has_value(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(item("worldCountryCard")->isVisible(), 20000);
    disconnect(noteLoading);
    QCOMPARE(loadingShown, 1);
    QVERIFY(!loadingCard->isVisible());
    QVERIFY(!item("worldErrorCard")->isVisible());
    // A failing refresh with a catalog on screen shows neither card.
    m_down = true;
    fx.vm->world()->syncAllChannelsFromQuenvaris(true, false);
    QTRY_VERIFY(fx.vm->world()->isLoadingWorldCatalog());
    QVERIFY(!item("worldLoadingCard")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->world()->isLoadingWorldCatalog(), 20000);
    QVERIFY(!item("worldErrorCard")->isVisible());
    QVERIFY(item("worldResultsCard")->isVisible());
    m_down = false;
    m_delayMs = 0;
    m_window->close(); // the second window (the guard gives the first one back)
    // The window goes before the view model it shows: the engine, made after
    // the fixture, is destroyed first.
}

// A fresh start without the network: the welcome page stays as it is (no
// error over it) and the world tab, where a first launch opens the sidebar,
// says the catalog is unavailable. A Retry the user presses does report its
// failure. After a playlist import the sidebar lists the imported channels.
void TestWorldTab::firstRunOfflineShowsTheCatalogInTheWorldTab()
{
    m_down = true;
    m_delayMs = 300;
    auto restoreServer = qScopeGuard([this] {
        m_down = false;
        m_delayMs = 0;
    });
    ops::Fixture fx(ops::library({}));
    fx.vm->storeLanguage(NimbLanguage::en);
    fx.vm->chrome()->setSidebarVisible(true);
    QCOMPARE(fx.vm->channelsViewScopeQml(), u"world"_s); // an empty profile opens on the world catalog
    QQmlApplicationEngine engine;
    TVVideoSurface surface;
    QQuickWindow *window = MainViewTestSupport::showMainView(engine, fx.vm.get(), surface, QSize(1180, 760));
    QVERIFY(window);
    std::swap(window, m_window);
    auto restoreWindow = qScopeGuard([&] { std::swap(window, m_window); });

    QTRY_VERIFY_WITH_TIMEOUT(fx.vm->world()->worldCatalogError().has_value(), 20000);
    QTRY_VERIFY(shown(u"worldErrorCard"_s));
    QVERIFY(shown(u"onboardingColumn"_s));
    QTest::qWait(200); // a toast would be up by now
    QVERIFY2(fx.shownToasts.isEmpty(), qPrintable(fx.shownToasts.value(0).message));
    QVERIFY(!shown(u"toast"_s));
    shoot(u"world-tab-first-run-offline.png"_s);

    // The user's own Retry: its failure is said.
    click(shown(u"worldRetryButton"_s));
    QTRY_VERIFY_WITH_TIMEOUT(fx.toastShown(fx.vm->world()->worldCatalogError().value_or(u"?"_s)) == std::optional(true), 20000);

    // An imported playlist: the sidebar lists it at once.
    QString playlist = u"#EXTM3U\n"_s;
    for (int i = 1; i <= 8; ++i)
        playlist += u"#EXTINF:-1 group-title=\"News\",Imported %1\nhttp://127.0.0.1:9/imported/%1.m3u8\n"_s.arg(i);
    fx.vm->library()->importM3UContent(playlist);
    QCOMPARE(fx.vm->channelsViewScopeQml(), u"myList"_s);
    QTRY_VERIFY(shown(u"sidebarMyList"_s));
    QTRY_COMPARE(items(u"sidebarChannelRow"_s).size(), 8);
    QVERIFY(!shown(u"worldSidebarTab"_s));
    shoot(u"world-tab-after-import.png"_s);

    m_window->close();
    // The window goes before the view model it shows: the engine, made after
    // the fixture, is destroyed first.
}

void TestWorldTab::sourcesCardAddsSourcesAndAsksForPlainHTTP()
{
    QVERIFY(!item("worldSourcesCard")->isVisible());
    click(item("worldSourcesButton"));
    QTRY_VERIFY(item("worldSourcesCard")->isVisible());
    // The address in force fills the field; the catalog's feeds are listed.
    QCOMPARE(item("worldCatalogAddressField")->property("text").toString(), m_server->url(kGatewayPath).toString());
    QVERIFY(item("worldUpstreamFeeds")->isVisible());

    // The add button waits for an address that is not blank.
    auto type = [&](const char *field, const QString &text) {
        QQuickItem *f = item(field);
        click(f);
        QTRY_VERIFY(f->hasActiveFocus());
        for (const QChar ch : text)
            QTest::keyClick(m_window, ch.toLatin1());
        QTRY_COMPARE(f->property("text").toString(), text);
    };
    type("worldCustomSourceURL", u"   "_s);
    QVERIFY(!item("worldCustomSourceAdd")->isEnabled());
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window, Qt::Key_Backspace);

    // A plain-http address on another machine: our own question first, in the
    // window's language, and in the other one once the language changes while
    // it is open. Cancel keeps the address typed.
    type("worldCustomSourceURL", u"http://example.org/list.m3u8"_s);
    click(item("worldCustomSourceAdd"));
    QObject *confirm = object(u"worldPlainHTTPConfirm"_s);
    QVERIFY(confirm);
    QTRY_VERIFY(confirm->property("opened").toBool());
    QQuickItem *box = confirm->property("contentItem").value<QQuickItem *>();
    QVERIFY(box);
    const auto text = [&](const char *name) {
        QQuickItem *part = shown(QString::fromLatin1(name), box);
        return part ? part->property("text").toString() : u"(no %1)"_s.arg(QLatin1String(name));
    };
    const QString englishWarning = m_fx->vm->world()->plainHTTPWarningText();
    QVERIFY(englishWarning.startsWith(u"This address uses plain http"_s));
    QCOMPARE(text("confirmDialogTitle"), u"Unencrypted Address"_s);
    QCOMPARE(text("confirmDialogMessage"), englishWarning);
    QCOMPARE(text("confirmDialogContinue"), u"Continue"_s);
    QCOMPARE(text("confirmDialogCancel"), u"Cancel"_s);
    shoot(u"world-plain-http.png"_s, false);
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    QTRY_COMPARE(text("confirmDialogTitle"), u"Şifresiz Adres"_s);
    QVERIFY(m_fx->vm->world()->plainHTTPWarningText() != englishWarning);
    QCOMPARE(text("confirmDialogMessage"), m_fx->vm->world()->plainHTTPWarningText());
    QCOMPARE(text("confirmDialogContinue"), u"Devam Et"_s);
    QCOMPARE(text("confirmDialogCancel"), u"Vazgeç"_s);
    shoot(u"world-plain-http-tr.png"_s, false);
    tap(shown(u"confirmDialogCancel"_s, box));
    QTRY_VERIFY(!confirm->property("visible").toBool());
    QCOMPARE(m_fx->vm->world()->customCatalogSources().size(), 0);
    QCOMPARE(item("worldCustomSourceURL")->property("text").toString(), u"http://example.org/list.m3u8"_s);
    // Esc is a no as well.
    m_fx->vm->storeLanguage(NimbLanguage::en);
    click(item("worldCustomSourceAdd"));
    QTRY_VERIFY(confirm->property("opened").toBool());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!confirm->property("visible").toBool());
    QCOMPARE(m_fx->vm->world()->customCatalogSources().size(), 0);

    // Confirmed, it is added and the fields empty.
    click(item("worldCustomSourceAdd"));
    QTRY_VERIFY(confirm->property("opened").toBool());
    tap(shown(u"confirmDialogContinue"_s, box));
    QTRY_COMPARE(m_fx->vm->world()->customCatalogSources().size(), 1);
    QCOMPARE(m_fx->vm->world()->customCatalogSources().first().name, u"example.org"_s);
    QTRY_COMPARE(item("worldCustomSourceURL")->property("text").toString(), QString());
    QTRY_COMPARE(items(u"worldCustomSourceRow"_s).size(), 1);
    shoot(u"world-sources.png"_s);

    // Its switch and trash act on it.
    click(item("worldCustomSourceToggle"));
    QTRY_VERIFY(!m_fx->vm->world()->customCatalogSources().first().isEnabled);
    click(item("worldCustomSourceRemove"));
    QTRY_COMPARE(m_fx->vm->world()->customCatalogSources().size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx->vm->world()->isLoadingWorldCatalog(), 20000);

    click(item("worldSourcesCloseButton"));
    QTRY_VERIFY(!item("worldSourcesCard")->isVisible());
}

void TestWorldTab::turkishTexts()
{
    m_fx->vm->storeLanguage(NimbLanguage::tr);
    m_fx->vm->world()->resetWorldFilter();
    m_fx->vm->world()->selectWorldCountry(std::nullopt);
    QTRY_COMPARE(item("worldCatalogCounts")->property("text").toString(), u"9 ülke · 5000 canlı kanal"_s);
    // The channel played earlier failed on its closed port and counts as dead here now.
    const int total = int(m_fx->vm->world()->worldFilteredCache().size());
    QTRY_COMPARE(item("worldResultsTitle")->property("text").toString(), u"Canlı Kanallar (%1)"_s.arg(total));
    QCOMPARE(item("worldShowMoreButton")->property("text").toString(),
             u"Daha Fazla Göster (%1 kanal daha)"_s.arg(total - 80));
    QCOMPARE(item("worldVerifiedPill")->property("text").toString(), u"Sağlam"_s);
    shoot(u"world-tab-tr.png"_s);
}

NIMB_TEST_GUI_MAIN(TestWorldTab)
#include "tst_world_tab.moc"
