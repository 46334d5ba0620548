// The world atlas's 3-D body in the whole application under Xvfb (the real
// delegate, window and key filter) over a loopback catalog gateway, driven by
// real keys and clicks: the atlas's List / 3D Globe switch by mouse, the world
// tab's 3D button and the W key reopening the atlas in the mode last chosen;
// opening the atlas builds the globe's textures; the telemetry pill, the
// home, Global and All World chips; the channel
// drawer's header, category chips (All and the first twelve), rows (80, then
// 80 more per Show More, back to 80 on a new filter), a row click that tunes,
// the health dot that follows the view model's verdict, the empty state whose
// reset keeps the country; both languages. Any QML warning fails.
//
// Screenshots globe-country.png and globe-tr.png go to
// NimbTestEnvironment::screenshotDir().

#include "MainViewTestSupport.h"
#include "NimbLanguage.h"
#include "NimbTVViewModel.h"
#include "NimbTestEnvironment.h"
#include "NimbTestMain.h"
#include "TVChromeUIState.h"
#include "TVStageController.h"
#include "TVWorldController.h"
#include "ViewsTestSupport.h"
#include "WorldAtlasAppFixture.h"
#include "WorldChannelResultsModel.h"
#include "InteractiveGlobeController.h"
#include "WorldGlobe3DUIState.h"
#include "WorldGlobeTextureEngine.h"
#include "WorldIPTVCatalogSnapshot.h"

#include <NimbLoopbackHttpServer.h>

#include <QDir>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using Server = NimbLoopbackHttpServer;
using Response = NimbLoopbackHttpServer::Response;

namespace {

// Opening the atlas builds a 3-D scene that Mesa draws in software, on a busy
// machine slowly.
constexpr int kAtlasTimeoutMs = 2 * kNimbStateWaitMs;

// 80, 81 and 200 channels sit around the drawer's step of 80; INT gives the
// Global chip; GB's channels are all in the first category.
const QList<QPair<QString, int>> kCountries = {{u"TR"_s, 200}, {u"US"_s, 81}, {u"DE"_s, 80},
                                               {u"GB"_s, 12},  {u"FR"_s, 30}, {u"INT"_s, 6}};
// Fourteen categories: the drawer offers the first twelve.
const QStringList kCategories = {u"news"_s,   u"sports"_s,  u"music"_s,  u"kids"_s,    u"movies"_s,
                                 u"general"_s, u"business"_s, u"comedy"_s, u"cooking"_s, u"culture"_s,
                                 u"documentary"_s, u"education"_s, u"science"_s, u"travel"_s};

WorldIPTVCatalogSnapshot fixtureCatalog()
{
    WorldIPTVCatalogSnapshot s;
    s.schemaVersion = 2;
    s.catalogVersion = u"2026.12"_s;
    s.fetchedAt = QDateTime::currentDateTimeUtc();
    int n = 0;
    for (const auto &[code, count] : kCountries) {
        s.countries << WorldIPTVCountry::make(code, code, {}, {}, count);
        for (int i = 0; i < count; ++i, ++n) {
            WorldIPTVStream stream;
            stream.url = u"http://127.0.0.1:9/%1.m3u8"_s.arg(n);
            stream.quality = n % 2 == 0 ? u"1080p"_s : u"480p"_s;
            const QString category = code == u"GB"_s ? kCategories.first() : kCategories.at(n % kCategories.size());
            // Channel 1 of each country is listed healthy, channel 2 dead.
            const std::optional<QString> health = i == 0   ? std::optional(u"healthy"_s)
                                                  : i == 1 ? std::optional(u"dead"_s)
                                                           : std::nullopt;
            s.channels << WorldIPTVChannel::make(u"%1.%2"_s.arg(code.toLower()).arg(i + 1, 4, 10, QLatin1Char('0')),
                                                 u"%1 Channel %2"_s.arg(code).arg(i + 1, 4, 10, QLatin1Char('0')), {},
                                                 code, {category}, std::nullopt, std::nullopt, {stream},
                                                 std::nullopt, std::nullopt, health, false, std::nullopt,
                                                 std::nullopt);
        }
    }
    for (const QString &id : kCategories)
        s.categories << WorldIPTVCategory::make(id, id, 0);
    s.totalStreamCount = WorldIPTVCatalogSnapshot::streamCount(s.channels);
    return s;
}

} // namespace

class TestWorldGlobeAtlas : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // First: no globe has asked for the textures yet.
    void openingTheAtlasBuildsTheTextures();
    void switchesToTheGlobeByMouseAndKeys();
    void drawerWidthFollowsTheOfferedWidth_data();
    void drawerWidthFollowsTheOfferedWidth();
    void drawerGrowsInStepsOfEighty_data();
    void drawerGrowsInStepsOfEighty();
    void categoryChipsFilterTheDrawer();
    void rowClickTunes_data();
    void rowClickTunes();
    void healthDotFollowsTheEffectiveHealth_data();
    void healthDotFollowsTheEffectiveHealth();
    void emptyStateResetKeepsTheCountry();
    void pillDescribesHoveredThenSelectedCountry_data();
    void pillDescribesHoveredThenSelectedCountry();
    void countryChipsWriteTheFilter();
    void opensTurnedToTheSelection();
    void eachRequestActsOnce_data();
    void eachRequestActsOnce();
    void zoomStepsStayWithinTheLimits_data();
    void zoomStepsStayWithinTheLimits();
    void clickingACountrySelectsIt();
    void namesLayerFollowsTheSwitch();
    void bothLanguages_data();
    void bothLanguages();

private:
    NimbTVViewModel *vm() const { return m_app.vm(); }
    TVWorldController *world() const { return vm()->world(); }
    QQuickItem *shown(const QString &name, QQuickItem *root = nullptr) const
    {
        return MainViewTestSupport::shown(root ? root : m_window->contentItem(), name);
    }
    QList<QQuickItem *> shownAll(const QString &name, QQuickItem *root = nullptr) const
    {
        return MainViewTestSupport::shownItems(root ? root : m_window->contentItem(), name);
    }
    QQuickItem *globeAtlas() const { return shown(u"worldGlobeAtlas"_s); }
    WorldGlobe3DUIState *ui() const
    {
        QQuickItem *atlas = globeAtlas();
        return atlas ? qobject_cast<WorldGlobe3DUIState *>(atlas->property("ui").value<QObject *>()) : nullptr;
    }
    // The drawer's rows; with no 3-D atlas open, an empty list of no view model,
    // so that a check fails (and says what it saw) instead of the test crashing.
    WorldChannelResultsModel *results() const
    {
        QQuickItem *atlas = globeAtlas();
        auto *open = atlas ? qobject_cast<WorldChannelResultsModel *>(atlas->property("results").value<QObject *>())
                           : nullptr;
        return open ? open : &m_noResults;
    }
    QString text(const QString &name) const
    {
        QQuickItem *it = shown(name);
        return it ? it->property("text").toString() : u"(no %1)"_s.arg(name);
    }
    void click(QQuickItem *target) { MainViewTestSupport::click(m_window, target, shown(u"worldGlobeDrawerList"_s)); }
    void key(int key) { QTest::keyClick(m_window, Qt::Key(key)); }
    void focusRootView() { m_app.focusRootView(); }
    // Opens the atlas in 3-D mode; false when the 3-D body did not show in time.
    [[nodiscard]] bool openGlobe();
    // The drawer row of that channel among the rows built (scrolling it into view).
    QQuickItem *rowOf(const QString &channelID);
    void shoot(const QString &file);
    // The embedded globe's controller; null while no globe shows.
    InteractiveGlobeController *globe() const
    {
        QQuickItem *scene = shown(u"worldGlobeScene"_s);
        return scene ? qobject_cast<InteractiveGlobeController *>(scene->property("controller").value<QObject *>())
                     : nullptr;
    }
    // The country at the middle of the globe's view.
    QString countryFacing() const
    {
        QQuickItem *scene = shown(u"worldGlobeScene"_s);
        return scene && globe() ? globe()->countryAt(scene->width() / 2, scene->height() / 2) : QString();
    }
    // Opens the globe with its idle spin off and waits until it rests.
    [[nodiscard]] bool openStillGlobe();
    [[nodiscard]] bool waitForStillGlobe()
    {
        return QTest::qWaitFor([&] { return globe() && !globe()->animating(); }, kNimbStateWaitMs);
    }
    // Turns the globe by a drag, as its view passes one on, and waits until it rests.
    [[nodiscard]] bool dragGlobeAway();
    // The atlas lays itself out again with nothing changed that the globe shows.
    void rerender();

    WorldAtlasAppFixture m_app;
    QQuickWindow *m_window = nullptr;
    mutable WorldChannelResultsModel m_noResults;
};

void TestWorldGlobeAtlas::initTestCase()
{
    const QByteArray document = QJsonDocument(fixtureCatalog().toJson()).toJson(QJsonDocument::Compact);
    m_app.launch([document](const Server::Request &) { return Response::ok(document, "application/json"); });
    if (QTest::currentTestFailed())
        return;
    m_window = m_app.window();
    QCOMPARE(world()->worldCatalog()->channels.size(), 409);
}

void TestWorldGlobeAtlas::init()
{
    m_app.resetWorldViews();
    world()->setWorldLocalHealthOverrides({});
}

void TestWorldGlobeAtlas::cleanup()
{
    m_app.closeAtlasAndCheckWarnings(kAtlasTimeoutMs);
}

void TestWorldGlobeAtlas::cleanupTestCase()
{
    m_app.shutDown();
}

bool TestWorldGlobeAtlas::openGlobe()
{
    vm()->setIsWorldAtlas3DMode(true);
    vm()->chrome()->setWorldAtlasVisible(true);
    if (!QTest::qWaitFor([&] { return globeAtlas() && ui(); }, kAtlasTimeoutMs))
        return false;
    MainViewTestSupport::settle(m_window);
    return true;
}

QQuickItem *TestWorldGlobeAtlas::rowOf(const QString &channelID)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (QQuickItem *row : shownAll(u"worldGlobeDrawerRow"_s))
            if (row->property("channelID").toString() == channelID)
                return row;
        // Not built yet: bring its place into view.
        QQuickItem *list = shown(u"worldGlobeDrawerList"_s);
        for (int r = 0; list && r < results()->count(); ++r)
            if (results()->channelIDAt(r) == channelID) {
                QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, r), Q_ARG(int, 0));
                MainViewTestSupport::settle(m_window);
                break;
            }
    }
    return nullptr;
}

bool TestWorldGlobeAtlas::openStillGlobe()
{
    if (!openGlobe())
        return false;
    ui()->setAutoSpin(false);
    return QTest::qWaitFor([&] { return globe() != nullptr; }, kAtlasTimeoutMs) && waitForStillGlobe();
}

bool TestWorldGlobeAtlas::dragGlobeAway()
{
    QQuickItem *scene = shown(u"worldGlobeScene"_s);
    if (!scene || !globe())
        return false;
    const double x = scene->width() / 2;
    const double y = scene->height() / 2;
    globe()->pointerPressed(x, y);
    for (int step = 1; step <= 10; ++step)
        globe()->pointerMoved(x + 25 * step, y + 6 * step);
    globe()->pointerReleased(x + 250, y + 60);
    return waitForStillGlobe();
}

void TestWorldGlobeAtlas::rerender()
{
    ui()->setShowClouds(!ui()->showClouds());
    ui()->setShowClouds(!ui()->showClouds());
    ui()->setHoveredCountryCodeText(u"FR"_s);
    ui()->setHoveredCountryCodeText(QString());
    MainViewTestSupport::settle(m_window);
}

void TestWorldGlobeAtlas::shoot(const QString &file)
{
    MainViewTestSupport::settle(m_window);
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(file)));
}

// ---------------------------------------------------------------------------

void TestWorldGlobeAtlas::openingTheAtlasBuildsTheTextures()
{
    WorldGlobeTextureEngine::resetForTesting();
    QVERIFY(!WorldGlobeTextureEngine::cachedTextures());
    // The list: no globe is made, yet the textures are built for when the user turns to it.
    vm()->chrome()->setWorldAtlasVisible(true);
    QTRY_VERIFY_WITH_TIMEOUT(shown(u"worldAtlasList"_s), kAtlasTimeoutMs);
    QVERIFY(!globeAtlas());
    QTRY_VERIFY_WITH_TIMEOUT(WorldGlobeTextureEngine::cachedTextures().has_value(), 8 * kNimbStateWaitMs);
    QVERIFY(!WorldGlobeTextureEngine::cachedTextures()->diffuse.isNull());
}

void TestWorldGlobeAtlas::switchesToTheGlobeByMouseAndKeys()
{
    vm()->chrome()->setWorldAtlasVisible(true);
    QTRY_VERIFY_WITH_TIMEOUT(shown(u"worldAtlasList"_s), kAtlasTimeoutMs);
    QVERIFY(!globeAtlas());

    // The header's switch, by mouse.
    QQuickItem *globeSide = shown(u"worldAtlasGlobeMode"_s);
    QVERIFY(globeSide);
    QVERIFY(globeSide->isEnabled());
    click(globeSide);
    QTRY_VERIFY(globeAtlas());
    QVERIFY(vm()->isWorldAtlas3DMode());
    QVERIFY(!shown(u"worldAtlasList"_s));
    QVERIFY(shown(u"worldGlobeDrawer"_s));
    QVERIFY(shown(u"worldGlobeControlBar"_s));

    // Esc closes, W opens again in the mode last chosen.
    focusRootView();
    key(Qt::Key_Escape);
    QTRY_VERIFY(!vm()->chrome()->isWorldAtlasVisible());
    QTRY_VERIFY(!shown(u"worldAtlas"_s));
    focusRootView();
    key(Qt::Key_W);
    QTRY_VERIFY_WITH_TIMEOUT(globeAtlas(), kAtlasTimeoutMs);
    QVERIFY(!shown(u"worldAtlasList"_s));

    // Back to the list by mouse; W closes and opens it again on the list.
    click(shown(u"worldAtlasListMode"_s));
    QTRY_VERIFY(shown(u"worldAtlasList"_s));
    QVERIFY(!globeAtlas());
    QVERIFY(!vm()->isWorldAtlas3DMode());
    focusRootView();
    key(Qt::Key_W);
    QTRY_VERIFY(!shown(u"worldAtlas"_s));
    focusRootView();
    key(Qt::Key_W);
    QTRY_VERIFY_WITH_TIMEOUT(shown(u"worldAtlasList"_s), kAtlasTimeoutMs);
    QVERIFY(!globeAtlas());
    key(Qt::Key_Escape);
    QTRY_VERIFY(!shown(u"worldAtlas"_s));

    // The switch from the keyboard: Tab from the search field reaches its
    // sides, Return presses the one with the focus.
    vm()->chrome()->setWorldAtlasVisible(true);
    QTRY_VERIFY_WITH_TIMEOUT(shown(u"worldAtlasList"_s), kAtlasTimeoutMs);
    QQuickItem *search = shown(u"worldAtlasSearchField"_s);
    QVERIFY(search);
    search->forceActiveFocus(Qt::TabFocusReason);
    QQuickItem *keyGlobeSide = shown(u"worldAtlasGlobeMode"_s);
    for (int presses = 0; presses < 40 && !keyGlobeSide->hasActiveFocus(); ++presses)
        key(Qt::Key_Backtab);
    QVERIFY(keyGlobeSide->hasActiveFocus());
    key(Qt::Key_Return);
    QTRY_VERIFY(globeAtlas());
    QVERIFY(vm()->isWorldAtlas3DMode());
    QQuickItem *keyListSide = shown(u"worldAtlasListMode"_s);
    key(Qt::Key_Backtab);
    QVERIFY(keyListSide->hasActiveFocus());
    key(Qt::Key_Return);
    QTRY_VERIFY(shown(u"worldAtlasList"_s));
    QVERIFY(!vm()->isWorldAtlas3DMode());
    vm()->chrome()->setWorldAtlasVisible(false);
    QTRY_VERIFY(!shown(u"worldAtlas"_s));

    // The world tab's 3D button opens the atlas on the globe.
    QQuickItem *tabButton = shown(u"worldGlobeAtlasButton"_s);
    QVERIFY(tabButton);
    QVERIFY(tabButton->isEnabled());
    MainViewTestSupport::click(m_window, tabButton, shown(u"sidebarScroll"_s));
    QTRY_VERIFY_WITH_TIMEOUT(globeAtlas(), kAtlasTimeoutMs);
    QVERIFY(vm()->isWorldAtlas3DMode());
}

void TestWorldGlobeAtlas::drawerWidthFollowsTheOfferedWidth_data()
{
    QTest::addColumn<qreal>("offered");
    QTest::addColumn<qreal>("drawer");
    QTest::newRow("narrow: at least 280") << 800.0 << 280.0;
    QTest::newRow("0.3 of the width") << 1000.0 << 300.0;
    QTest::newRow("wide: at most 365") << 1400.0 << 365.0;
    QTest::newRow("nothing offered") << 0.0 << 280.0;
}

void TestWorldGlobeAtlas::drawerWidthFollowsTheOfferedWidth()
{
    QFETCH(qreal, offered);
    QFETCH(qreal, drawer);
    QCOMPARE(WorldGlobe3DUIState::drawerWidth(offered), drawer);
    // The atlas lays the drawer out so.
    QVERIFY(openGlobe());
    QQuickItem *drawerItem = shown(u"worldGlobeDrawer"_s);
    QVERIFY(drawerItem);
    QCOMPARE(drawerItem->width(), WorldGlobe3DUIState::drawerWidth(globeAtlas()->width()));
}

void TestWorldGlobeAtlas::drawerGrowsInStepsOfEighty_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("rows");
    QTest::newRow("80: all, no Show More") << u"DE"_s << 80 << 0 << 80;
    QTest::newRow("81: 80 and one more") << u"US"_s << 81 << 0 << 80;
    QTest::newRow("81 after a press") << u"US"_s << 81 << 1 << 81;
    QTest::newRow("200 after a press") << u"TR"_s << 200 << 1 << 160;
    QTest::newRow("200 after two presses") << u"TR"_s << 200 << 2 << 200;
    QTest::newRow("12: a short list") << u"GB"_s << 12 << 0 << 12;
}

void TestWorldGlobeAtlas::drawerGrowsInStepsOfEighty()
{
    QFETCH(QString, country);
    QFETCH(int, total);
    QFETCH(int, presses);
    QFETCH(int, rows);
    QVERIFY(openGlobe());
    world()->setWorldFilterSwitch(u"hideDead"_s, false); // the catalog's dead channels count too
    world()->selectWorldCountry(country);
    QTRY_COMPARE(results()->totalCount(), total);
    QCOMPARE(results()->count(), std::min(total, 80));
    QCOMPARE(text(u"worldGlobeDrawerCount"_s), u"%1 channels"_s.arg(total));
    for (int i = 0; i < presses; ++i) {
        QQuickItem *list = shown(u"worldGlobeDrawerList"_s);
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        MainViewTestSupport::settle(m_window);
        QQuickItem *more = nullptr;
        QTRY_VERIFY((more = shown(u"worldGlobeShowMoreButton"_s)) != nullptr);
        click(more);
        QTRY_COMPARE(results()->count(), std::min(total, 80 * (i + 2)));
    }
    QCOMPARE(results()->count(), rows);
    QCOMPARE(ui()->displayLimit(), 80 * (presses + 1));
    QQuickItem *list = shown(u"worldGlobeDrawerList"_s);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    MainViewTestSupport::settle(m_window);
    if (rows < total)
        QTRY_COMPARE(text(u"worldGlobeShowMoreButton"_s), u"Show More (%1)"_s.arg(total - rows));
    else
        QVERIFY(!shown(u"worldGlobeShowMoreButton"_s));

    // Another category lists 80 again, whoever changes the filter.
    world()->selectWorldCategory(kCategories.at(1));
    QTRY_COMPARE(ui()->displayLimit(), 80);
    QVERIFY(results()->count() <= 80);
}

void TestWorldGlobeAtlas::categoryChipsFilterTheDrawer()
{
    QVERIFY(openGlobe());
    // The chips in strip order, and those marked selected.
    const auto chips = [&](bool selectedOnly) {
        QStringList ids;
        const QString prefix = u"worldGlobeCategoryChip_"_s;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *it) {
            if (it->objectName().startsWith(prefix) && (!selectedOnly || it->property("active").toBool()))
                ids << it->objectName().mid(prefix.size());
            for (QQuickItem *child : it->childItems())
                walk(child);
        };
        if (QQuickItem *strip = shown(u"worldGlobeDrawerChips"_s))
            walk(strip);
        return ids;
    };
    const auto chipIDs = [&] { return chips(false); };
    const auto selectedChips = [&] { return chips(true); };
    QCOMPARE(chipIDs(), QStringList{u"all"_s} + kCategories.mid(0, 12));
    QCOMPARE(selectedChips(), QStringList{u"all"_s});

    world()->selectWorldCountry(u"TR"_s);
    QTRY_COMPARE(results()->totalCount(), 199); // TR's dead-listed channel is hidden
    click(shown(u"worldGlobeCategoryChip_sports"_s));
    QTRY_COMPARE(world()->worldFilter().categoryID, std::optional(u"sports"_s));
    QCOMPARE(world()->worldFilter().countryCode, std::optional(u"TR"_s));
    QTRY_COMPARE(selectedChips(), QStringList{u"sports"_s});
    QTRY_VERIFY(results()->totalCount() > 0);
    QVERIFY(results()->totalCount() < 199);
    for (int r = 0; r < results()->count(); ++r) {
        const auto channel = world()->worldCatalogChannel(results()->channelIDAt(r));
        QVERIFY(channel);
        QVERIFY2(channel->categories.contains(u"sports"_s), qPrintable(channel->id));
    }
    click(shown(u"worldGlobeCategoryChip_all"_s));
    QTRY_COMPARE(world()->worldFilter().categoryID, std::nullopt);
    QTRY_COMPARE(results()->totalCount(), 199);
    QCOMPARE(selectedChips(), QStringList{u"all"_s});
}

void TestWorldGlobeAtlas::rowClickTunes_data()
{
    QTest::addColumn<QString>("control"); // "" = the row's main area
    QTest::addColumn<bool>("tunes");
    QTest::addColumn<bool>("favours");
    QTest::addColumn<int>("rowIndex"); // each case acts on a channel of its own
    QTest::newRow("main area") << QString() << true << false << 2;
    QTest::newRow("Watch") << u"worldGlobeDrawerRowWatchButton"_s << true << false << 3;
    QTest::newRow("heart") << u"worldGlobeDrawerRowFavoriteButton"_s << false << true << 4;
}

void TestWorldGlobeAtlas::rowClickTunes()
{
    QFETCH(QString, control);
    QFETCH(bool, tunes);
    QFETCH(bool, favours);
    QFETCH(int, rowIndex);
    auto restore = qScopeGuard([&] { world()->setWorldFavoriteChannelIDs({}); });
    vm()->stage()->forgetWorldChannel();
    QVERIFY(openGlobe());
    world()->selectWorldCountry(u"FR"_s);
    QTRY_VERIFY(results()->totalCount() > 20);
    const QString id = results()->channelIDAt(rowIndex);
    QQuickItem *row = nullptr;
    QTRY_VERIFY((row = rowOf(id)) != nullptr);
    QStringList staged;
    const auto noteStaged = connect(vm()->stage(), &TVStageController::activeWorldChannelChanged, this, [&] {
        if (const auto &channel = vm()->stage()->activeWorldChannel())
            staged << channel->id;
    });
    auto stopNoting = qScopeGuard([&] { disconnect(noteStaged); });
    click(shown(control.isEmpty() ? u"worldGlobeDrawerRowName"_s : control, row));

    // Playing closes the atlas; the heart leaves it open.
    QTRY_COMPARE(vm()->chrome()->isWorldAtlasVisible(), !tunes);
    QTest::qWait(150);
    QCOMPARE(staged.contains(id), tunes);
    QCOMPARE(world()->worldFavoriteChannelIDs().contains(id), favours);
    if (favours)
        QTRY_COMPARE(rowOf(id)->property("isFavorite").toBool(), true);
}

void TestWorldGlobeAtlas::healthDotFollowsTheEffectiveHealth_data()
{
    QTest::addColumn<int>("channel");              // 1 is listed healthy, 2 dead, 3 unknown
    QTest::addColumn<QString>("localHealth");      // a check's verdict; empty = none
    QTest::addColumn<bool>("dot");
    QTest::newRow("listed healthy") << 1 << QString() << true;
    QTest::newRow("listed healthy, checked dead") << 1 << u"dead"_s << false;
    QTest::newRow("listed dead") << 2 << QString() << false;
    QTest::newRow("listed dead, checked healthy") << 2 << u"healthy"_s << true;
    QTest::newRow("unknown") << 3 << QString() << false;
    QTest::newRow("unknown, checked healthy") << 3 << u"healthy"_s << true;
}

void TestWorldGlobeAtlas::healthDotFollowsTheEffectiveHealth()
{
    QFETCH(int, channel);
    QFETCH(QString, localHealth);
    QFETCH(bool, dot);
    QVERIFY(openGlobe());
    world()->setWorldFilterSwitch(u"hideDead"_s, false);
    world()->selectWorldCountry(u"GB"_s);
    QTRY_COMPARE(results()->totalCount(), 12);
    const QString id = u"gb.%1"_s.arg(channel, 4, 10, QLatin1Char('0'));
    if (localHealth == u"dead"_s)
        world()->setLocalHealth(id, TVChannelHealthStatus::dead);
    else if (localHealth == u"healthy"_s)
        world()->setLocalHealth(id, TVChannelHealthStatus::healthy);
    const auto dotShown = [&] {
        QQuickItem *row = rowOf(id);
        return row && shown(u"worldGlobeDrawerRowHealthDot"_s, row) != nullptr;
    };
    QTRY_VERIFY(rowOf(id));
    QTRY_COMPARE(dotShown(), dot);
}

void TestWorldGlobeAtlas::emptyStateResetKeepsTheCountry()
{
    QVERIFY(openGlobe());
    world()->selectWorldCountry(u"GB"_s);
    world()->selectWorldCategory(u"sports"_s); // GB has news only
    world()->setWorldFilterSwitch(u"hdOnly"_s, true);
    world()->setWorldMinimumStars(3);
    QTRY_VERIFY(shown(u"worldGlobeDrawerEmpty"_s));
    QVERIFY(!shown(u"worldGlobeDrawerList"_s));
    QCOMPARE(text(u"worldGlobeDrawerEmptyText"_s), u"No channels match your filters."_s);
    QCOMPARE(text(u"worldGlobeDrawerCount"_s), u"0 channels"_s);
    click(shown(u"worldGlobeResetFiltersButton"_s));
    WorldIPTVFilterState expected = WorldIPTVFilterState::initial();
    expected.countryCode = u"GB"_s;
    QTRY_VERIFY(world()->worldFilter() == expected);
    QTRY_COMPARE(results()->totalCount(), 11); // GB's dead-listed channel stays hidden
    QVERIFY(shown(u"worldGlobeDrawerList"_s));
    QVERIFY(!shown(u"worldGlobeDrawerEmpty"_s));
}

void TestWorldGlobeAtlas::pillDescribesHoveredThenSelectedCountry_data()
{
    QTest::addColumn<QString>("selected"); // empty = none
    QTest::addColumn<QString>("hovered");  // empty = none
    QTest::addColumn<QString>("described"); // empty = the drag hint
    QTest::addColumn<bool>("badge");
    QTest::addColumn<bool>("allWorldChip");
    QTest::newRow("nothing") << QString() << QString() << QString() << false << false;
    QTest::newRow("selected") << u"DE"_s << QString() << u"DE"_s << false << true;
    QTest::newRow("hovered over selected") << u"DE"_s << u"FR"_s << u"FR"_s << true << true;
    QTest::newRow("hovered, none selected") << QString() << u"FR"_s << u"FR"_s << true << false;
    QTest::newRow("selected code unknown") << u"ZZ"_s << QString() << QString() << false << true;
    QTest::newRow("hovered code unknown") << u"DE"_s << u"ZZ"_s << u"DE"_s << false << true;
}

void TestWorldGlobeAtlas::pillDescribesHoveredThenSelectedCountry()
{
    QFETCH(QString, selected);
    QFETCH(QString, hovered);
    QFETCH(QString, described);
    QFETCH(bool, badge);
    QFETCH(bool, allWorldChip);
    QVERIFY(openGlobe());
    world()->selectWorldCountry(selected.isEmpty() ? std::nullopt : std::optional(selected));
    ui()->setHoveredCountryCodeText(hovered);
    MainViewTestSupport::settle(m_window);
    QCOMPARE(bool(shown(u"worldGlobePillHint"_s)), described.isEmpty());
    QCOMPARE(bool(shown(u"worldGlobePillBadge"_s)), badge);
    QCOMPARE(bool(shown(u"worldGlobeAllWorldChip"_s)), allWorldChip);
    if (!described.isEmpty()) {
        const WorldIPTVCountry country = world()->worldCountriesByCode().value(described);
        QCOMPARE(text(u"worldGlobePillName"_s),
                 WorldIPTVCountryHelper::localizedName(described, described, NimbLanguage::en));
        // The catalog's count of the country, not the filter's.
        QCOMPARE(text(u"worldGlobePillCountLine"_s),
                 u"%1 live channels · Drag to spin, scroll to zoom"_s.arg(country.channelCount));
        if (badge)
            QCOMPARE(text(u"worldGlobePillBadgeText"_s), u"Click to select"_s);
    }
    // The drawer names the selected country, never the hovered one.
    const bool known = !selected.isEmpty() && world()->worldCountriesByCode().contains(selected);
    QCOMPARE(text(u"worldGlobeDrawerTitle"_s),
             known ? WorldIPTVCountryHelper::localizedName(selected, selected, NimbLanguage::en)
                   : u"All World Channels"_s);
    QCOMPARE(text(u"worldGlobeDrawerFlag"_s),
             known ? WorldIPTVCountryHelper::flag(selected) : WorldIPTVCountryHelper::globeEmoji());
    ui()->setHoveredCountryCodeText(QString());
}

void TestWorldGlobeAtlas::countryChipsWriteTheFilter()
{
    QVERIFY(openGlobe());
    const QString home = ui()->homeCode();
    QVERIFY(world()->worldCountriesByCode().contains(home));
    QCOMPARE(text(u"worldGlobeHomeChip"_s), u"Home"_s);

    // Global: shown since the catalog has INT; selected only while INT is the country.
    QQuickItem *global = shown(u"worldGlobeGlobalChip"_s);
    QVERIFY(global);
    QVERIFY(!global->property("selected").toBool());
    click(global);
    QTRY_COMPARE(world()->worldFilter().countryCode, std::optional(u"INT"_s));
    QTRY_VERIFY(shown(u"worldGlobeGlobalChip"_s)->property("selected").toBool());
    QTRY_COMPARE(results()->totalCount(), 5);

    // Home selects the home country and asks the globe to turn to it.
    click(shown(u"worldGlobeHomeChip"_s));
    QTRY_COMPARE(world()->worldFilter().countryCode, std::optional(home));
    QVERIFY(!shown(u"worldGlobeGlobalChip"_s)->property("selected").toBool());

    // All World: no country; the chip goes with it.
    click(shown(u"worldGlobeAllWorldChip"_s));
    QTRY_COMPARE(world()->worldFilter().countryCode, std::nullopt);
    QTRY_VERIFY(!shown(u"worldGlobeAllWorldChip"_s));

    // The switches flip the atlas's own state; names off takes the name layer away.
    for (const auto &[chip, read] : {std::pair{u"worldGlobeAutoSpinChip"_s, &WorldGlobe3DUIState::autoSpin},
                                     std::pair{u"worldGlobeNamesChip"_s, &WorldGlobe3DUIState::showCountryNames},
                                     std::pair{u"worldGlobeCloudsChip"_s, &WorldGlobe3DUIState::showClouds}}) {
        QVERIFY2((ui()->*read)(), qPrintable(chip));
        click(shown(chip));
        QTRY_VERIFY2(!(ui()->*read)(), qPrintable(chip));
        click(shown(chip));
        QTRY_VERIFY2((ui()->*read)(), qPrintable(chip));
    }
    QCOMPARE(text(u"worldGlobeAutoSpinChip"_s), u"Spinning"_s);
}

// With a country selected the globe opens already turned to it: no swing.
void TestWorldGlobeAtlas::opensTurnedToTheSelection()
{
    world()->selectWorldCountry(u"FR"_s);
    QVERIFY(openGlobe());
    ui()->setAutoSpin(false);
    QTRY_VERIFY(globe());
    QCOMPARE(globe()->selectedCode(), u"FR"_s);
    QCOMPARE(countryFacing(), u"FR"_s);
    QVERIFY(waitForStillGlobe());
    QCOMPARE(countryFacing(), u"FR"_s);
}

// A selection swings the globe once; a focus request (the home chip) swings
// it even when its country is selected already, and is cleared a moment
// later; a redraw after either swings nothing; a cleared selection leaves the
// globe where it is. "Swung" is read as the country facing the middle of the
// view after the globe was dragged away from it.
void TestWorldGlobeAtlas::eachRequestActsOnce_data()
{
    QTest::addColumn<QString>("request"); // "select", "home", "clear"
    QTest::newRow("a new selection") << u"select"_s;
    QTest::newRow("home, already selected") << u"home"_s;
    QTest::newRow("selection cleared") << u"clear"_s;
}

void TestWorldGlobeAtlas::eachRequestActsOnce()
{
    QFETCH(QString, request);
    QVERIFY(openStillGlobe());
    const QString home = ui()->homeCode();
    // The globe opens facing Türkiye; each case starts from a country elsewhere in view.
    const QString target = request == u"home"_s ? home : u"DE"_s;
    if (request != u"select"_s) {
        world()->selectWorldCountry(target);
        QTRY_COMPARE(globe()->selectedCode(), target);
        QVERIFY(waitForStillGlobe());
        QCOMPARE(countryFacing(), target);
    }
    QVERIFY(dragGlobeAway());
    const QString awayFrom = countryFacing();
    QVERIFY2(awayFrom != target, qPrintable(awayFrom));

    if (request == u"select"_s) {
        world()->selectWorldCountry(target);
    } else if (request == u"home"_s) {
        click(shown(u"worldGlobeHomeChip"_s));
        QCOMPARE(world()->worldFilter().countryCode, std::optional(target));
        // Used up on the next turn of the event loop.
        QTRY_COMPARE(ui()->focusRequestCode(), std::nullopt);
    } else {
        world()->selectWorldCountry(std::nullopt);
        QTRY_COMPARE(globe()->selectedCode(), QString());
    }
    QVERIFY(waitForStillGlobe());
    const QString facing = request == u"clear"_s ? awayFrom : target;
    QCOMPARE(countryFacing(), facing);
    QCOMPARE(globe()->selectedCode(), request == u"clear"_s ? QString() : target);

    // Dragged away again, a redraw leaves the globe where the user put it.
    QVERIFY(dragGlobeAway());
    const QString rested = countryFacing();
    const double yaw = globe()->yaw();
    rerender();
    QTest::qWait(200);
    QVERIFY(!globe()->animating());
    QCOMPARE(globe()->yaw(), yaw);
    QCOMPARE(countryFacing(), rested);
}

// Each press of a zoom button is one step of 0.35, applied once, within 1.62 ... 4.3.
void TestWorldGlobeAtlas::zoomStepsStayWithinTheLimits_data()
{
    QTest::addColumn<int>("ins");
    QTest::addColumn<int>("outs");
    QTest::addColumn<double>("distance");
    QTest::newRow("in once") << 1 << 0 << 2.30;
    QTest::newRow("in twice") << 2 << 0 << 1.95;
    QTest::newRow("out twice") << 0 << 2 << 3.35;
    QTest::newRow("in past the near limit") << 4 << 0 << 1.62;
    QTest::newRow("out past the far limit") << 0 << 6 << 4.30;
    QTest::newRow("in past the limit, then out") << 4 << 1 << 1.97;
}

void TestWorldGlobeAtlas::zoomStepsStayWithinTheLimits()
{
    QFETCH(int, ins);
    QFETCH(int, outs);
    QFETCH(double, distance);
    QVERIFY(openStillGlobe());
    QCOMPARE(globe()->cameraDistance(), 2.65);
    for (int i = 0; i < ins; ++i)
        click(shown(u"worldGlobeZoomInButton"_s));
    for (int i = 0; i < outs; ++i)
        click(shown(u"worldGlobeZoomOutButton"_s));
    QTRY_VERIFY2(qAbs(globe()->cameraDistance() - distance) < 1e-9, qPrintable(QString::number(globe()->cameraDistance())));
    QVERIFY(waitForStillGlobe());
    QTRY_VERIFY(qAbs(globe()->cameraZ() - distance) < 1e-6);
    // The last step stays applied: a redraw adds nothing.
    rerender();
    QTest::qWait(200);
    QVERIFY(qAbs(globe()->cameraDistance() - distance) < 1e-9);
}

// The pointer over the point of the view where a country lies hovers it (the
// pill describes it); a real click there selects it and the drawer lists that
// country's channels.
void TestWorldGlobeAtlas::clickingACountrySelectsIt()
{
    QVERIFY(openStillGlobe());
    QQuickItem *scene = shown(u"worldGlobeScene"_s);
    QVERIFY(scene);
    // A point of Germany in view, as the globe picks it (the globe faces Türkiye).
    QPointF spot(-1, -1);
    for (int y = 0; y < scene->height() && spot.x() < 0; y += 4)
        for (int x = 0; x < scene->width(); x += 4)
            if (globe()->countryAt(x, y) == u"DE"_s) {
                spot = QPointF(x, y);
                break;
            }
    QVERIFY2(spot.x() >= 0, "Germany is in view");
    const QPoint inWindow = scene->mapToScene(spot).toPoint();
    // Hovered first: the pill describes it and offers the click.
    // (The first move enters the view; the next ones are moves over it.)
    QTest::mouseMove(m_window, inWindow - QPoint(2, 0));
    QTest::mouseMove(m_window, inWindow - QPoint(1, 0));
    QTest::mouseMove(m_window, inWindow);
    QTRY_COMPARE(ui()->hoveredCountryCode(), std::optional(u"DE"_s));
    QTRY_VERIFY(shown(u"worldGlobePillBadge"_s));
    QCOMPARE(text(u"worldGlobePillName"_s), WorldIPTVCountryHelper::localizedName(u"DE"_s, u"DE"_s, NimbLanguage::en));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, inWindow);
    QTRY_COMPARE(world()->worldFilter().countryCode, std::optional(u"DE"_s));
    QTRY_COMPARE(globe()->selectedCode(), u"DE"_s);
    QTRY_COMPARE(results()->totalCount(), 79); // DE's dead-listed channel is hidden
    for (int r = 0; r < results()->count(); ++r)
        QVERIFY2(results()->channelIDAt(r).startsWith(u"de."_s), qPrintable(results()->channelIDAt(r)));
    QTRY_COMPARE(text(u"worldGlobeDrawerTitle"_s), WorldIPTVCountryHelper::localizedName(u"DE"_s, u"DE"_s, NimbLanguage::en));
    QVERIFY(waitForStillGlobe());
    QCOMPARE(countryFacing(), u"DE"_s);
}

void TestWorldGlobeAtlas::namesLayerFollowsTheSwitch()
{
    QVERIFY(openGlobe());
    QTRY_VERIFY(shown(u"worldGlobeLabels"_s));
    click(shown(u"worldGlobeNamesChip"_s));
    QTRY_VERIFY(!shown(u"worldGlobeLabels"_s));
    click(shown(u"worldGlobeNamesChip"_s));
    QTRY_VERIFY(shown(u"worldGlobeLabels"_s));
}

void TestWorldGlobeAtlas::bothLanguages_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts"); // all chip, header title, count, hint, spin, labels, all world, Show More, Watch
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("English") << u"en"_s
                             << QStringList{u"All"_s, u"All World Channels"_s, u"%1 channels"_s,
                                            u"Drag globe to spin · Scroll closer for more country names & borders"_s,
                                            u"Spinning"_s, u"Labels"_s, u"All World"_s, u"Show More (%1)"_s,
                                            u"Watch"_s}
                             << u"globe-country.png"_s;
    QTest::newRow("Turkish") << u"tr"_s
                             << QStringList{u"Tümü"_s, u"Tüm Dünya Kanalları"_s, u"%1 kanal"_s,
                                            u"Küreyi çevir · Yakınlaştırdıkça daha fazla ülke ismi ve sınırı gör"_s,
                                            u"Dönüyor"_s, u"İsimler"_s, u"Tüm Dünya"_s,
                                            u"Daha Fazla Göster (%1)"_s, u"İzle"_s}
                             << u"globe-tr.png"_s;
}

void TestWorldGlobeAtlas::bothLanguages()
{
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    QFETCH(QString, screenshot);
    const NimbLanguage lang = *NimbLanguage::fromRawValue(language);
    vm()->storeLanguage(lang);
    QVERIFY(openGlobe());
    world()->selectWorldCountry(std::nullopt);
    QTRY_COMPARE(text(u"worldGlobeCategoryChip_all"_s), texts.at(0));
    QCOMPARE(text(u"worldGlobeDrawerTitle"_s), texts.at(1));
    QCOMPARE(text(u"worldGlobeDrawerCount"_s), texts.at(2).arg(results()->totalCount()));
    QCOMPARE(text(u"worldGlobePillHint"_s), texts.at(3));
    QCOMPARE(text(u"worldGlobeAutoSpinChip"_s), texts.at(4));
    QCOMPARE(text(u"worldGlobeNamesChip"_s), texts.at(5));

    // The home country's chip and drawer, in the language's words.
    const QString home = ui()->homeCode();
    click(shown(u"worldGlobeHomeChip"_s));
    QTRY_COMPARE(world()->worldFilter().countryCode, std::optional(home));
    const QString homeName = WorldIPTVCountryHelper::localizedName(home, home, lang);
    QTRY_COMPARE(text(u"worldGlobeDrawerTitle"_s), homeName);
    QCOMPARE(text(u"worldGlobePillName"_s), homeName);
    QCOMPARE(text(u"worldGlobeHomeChip"_s),
             language == u"tr"_s ? WorldIPTVCountryHelper::flag(home) + u" "_s + homeName : u"Home"_s);
    QCOMPARE(text(u"worldGlobeAllWorldChip"_s), texts.at(6));
    // The globe turned to the home country.
    QTRY_COMPARE(countryFacing(), home);
    QQuickItem *list = shown(u"worldGlobeDrawerList"_s);
    QVERIFY(list);
    QQuickItem *firstRow = rowOf(results()->channelIDAt(0));
    QVERIFY(firstRow);
    QCOMPARE(shown(u"worldGlobeDrawerRowWatchButton"_s, firstRow)->property("text").toString(), texts.at(8));
    shoot(screenshot);
    if (results()->remainingCount() > 0) {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        MainViewTestSupport::settle(m_window);
        QTRY_COMPARE(text(u"worldGlobeShowMoreButton"_s), texts.at(7).arg(results()->remainingCount()));
    }
}

NIMB_TEST_GUI_MAIN(TestWorldGlobeAtlas)
#include "tst_world_globe_atlas.moc"
