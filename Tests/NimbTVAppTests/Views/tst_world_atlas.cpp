// The full-stage world atlas in the whole application under Xvfb (the real
// delegate, window, key filter, menus and gamepad remote) over a loopback
// catalog gateway serving 5,000 channels, driven by real keys and clicks: it
// opens by the W key, the world tab's Atlas button, the TV menu and the top
// bar, and closes by Esc, W, its close button, the dim layer, the gamepad's B
// and the menu; the country rail narrows by its filter text; its favourites
// and country rows change the world filter; its flags are cached pictures
// while the favourites' heart stays text in the row's pink; the grid shows 90 cards and grows
// by 90; its columns follow the width rule; a card click tunes while its
// heart, pin and multiview buttons do not; Save as Profile takes at most 500
// channels and leaves a PIN-locked profile active; the empty state resets the
// filter; both languages. Any QML warning fails.
//
// Without a catalog (first start offline) the card keeps its layout: the
// header spans it and the connecting and unavailable states sit across it.
//
// Screenshots atlas-list.png, atlas-list-tr.png, atlas-country.png,
// atlas-empty.png, atlas-connecting-*.png and atlas-unavailable-*.png go to
// NimbTestEnvironment::screenshotDir().

#include "../ViewModel/ViewModelOpsFixture.h"
#include "AppLaunchTestSupport.h"
#include "GamepadRemoteController.h"
#include "MainViewTestSupport.h"
#include "NimbLanguage.h"
#include "NimbTVViewModel.h"
#include "NimbTestEnvironment.h"
#include "NimbTestMain.h"
#include "TVChromeUIState.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"
#include "TVStageController.h"
#include "TVWorldController.h"
#include "ViewsTestSupport.h"
#include "WorldAtlasAppFixture.h"
#include "WorldAtlasUIState.h"
#include "WorldChannelResultsModel.h"
#include "WorldFlagImageProvider.h"
#include "WorldIPTVCatalogSnapshot.h"

#include <NimbLoopbackHttpServer.h>

#include "TVVideoSurface.h"

#include <QAbstractItemModelTester>
#include <QQmlApplicationEngine>
#include <QDir>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <gst/gst.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using Server = NimbLoopbackHttpServer;
using Response = NimbLoopbackHttpServer::Response;

namespace {

// Building the overlay over the 5,000-channel catalog takes seconds on a busy machine.
constexpr int kAtlasTimeoutMs = 20000;

// US 200 and DE 90 give the grid's lengths around the 90-card step; the rest
// fill the catalog up to 5,000.
const QList<QPair<QString, int>> kCountries = {
    {u"TR"_s, 1200}, {u"US"_s, 200}, {u"DE"_s, 90}, {u"GB"_s, 81}, {u"FR"_s, 700},
    {u"IT"_s, 700},  {u"ES"_s, 700}, {u"NL"_s, 600}, {u"BR"_s, 729}};
const QStringList kCategories = {u"news"_s, u"sports"_s, u"music"_s, u"kids"_s, u"movies"_s, u"general"_s};

// Countries carry their code as their catalog name, so a search finds a
// country by its shown (ICU) name or its code only.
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
            QList<WorldIPTVStream> streams;
            for (int k = 0; k < 1 + (n % 3 == 0 ? 2 : 0); ++k) {
                WorldIPTVStream stream;
                stream.url = u"http://127.0.0.1:9/%1-%2.m3u8"_s.arg(n).arg(k);
                if (n % 2 == 0)
                    stream.quality = k == 0 ? u"1080p"_s : u"480p"_s;
                streams << stream;
            }
            s.channels << WorldIPTVChannel::make(u"%1.%2"_s.arg(code.toLower()).arg(i + 1, 4, 10, QLatin1Char('0')),
                                                 u"%1 Channel %2"_s.arg(code).arg(i + 1, 4, 10, QLatin1Char('0')), {},
                                                 code, {kCategories.at(n % kCategories.size())}, std::nullopt,
                                                 std::nullopt, streams, std::nullopt, std::nullopt,
                                                 n % 7 == 0 ? std::optional(u"healthy"_s) : std::nullopt, false,
                                                 std::nullopt, std::nullopt);
        }
    }
    for (const QString &id : kCategories)
        s.categories << WorldIPTVCategory::make(id, id, 0);
    s.totalStreamCount = WorldIPTVCatalogSnapshot::streamCount(s.channels);
    return s;
}

enum class Way { wKey, escKey, worldTabButton, topBarButton, menu, closeButton, dimLayer, gamepadB };

} // namespace

Q_DECLARE_METATYPE(Way)

class TestWorldAtlas : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void opensAndClosesEveryWay_data();
    void opensAndClosesEveryWay();
    void keysGoToTheSearchFieldWhileItTypes();
    void reopeningStartsAfresh();
    void railFiltersCountries_data();
    void railFiltersCountries();
    void railRowsChangeTheFilter();
    void railFlagsArePictures();
    void gridGrowsInStepsOfNinety_data();
    void gridGrowsInStepsOfNinety();
    void gridColumnsFollowTheWidth_data();
    void gridColumnsFollowTheWidth();
    void gridLaysCardsOutByTheRule();
    void cardActions_data();
    void cardActions();
    void cardsShowTheEffectiveHealth();
    void newListsRefillOnlyChangedRows();
    void flagPicturesNameTheirText_data();
    void flagPicturesNameTheirText();
    void emptyStateResetsTheFilter();
    void bodyFollowsTheCatalogState();
    void cardSpansItsWidthWithoutCatalog_data();
    void cardSpansItsWidthWithoutCatalog();
    void bothLanguages_data();
    void bothLanguages();
    // Last: a new profile tunes its first channel, and going back to the
    // first profile tunes that one's, each closing the atlas a moment later.
    void saveAsProfile_data();
    void saveAsProfile();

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
    QQuickItem *atlas() const { return shown(u"worldAtlas"_s); }
    WorldAtlasUIState *ui() const
    {
        return atlas() ? qobject_cast<WorldAtlasUIState *>(atlas()->property("ui").value<QObject *>()) : nullptr;
    }
    // The atlas's results; with no atlas open, an empty list of no view model,
    // so that a check fails (and says what it saw) instead of the test crashing.
    WorldChannelResultsModel *results() const
    {
        auto *open = atlas() ? qobject_cast<WorldChannelResultsModel *>(atlas()->property("results").value<QObject *>())
                             : nullptr;
        return open ? open : &m_noResults;
    }
    QQuickItem *grid() const { return shown(u"worldAtlasGrid"_s); }
    void click(QQuickItem *target) { MainViewTestSupport::click(m_window, target, shown(u"sidebarScroll"_s)); }
    void key(int key) { QTest::keyClick(m_window, Qt::Key(key)); }
    void typeText(const QString &text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(m_window, c.toLatin1());
            else // a letter beyond ASCII, as a keyboard layout that has it types it
                QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
        }
    }
    void focusRootView() { m_app.focusRootView(); }
    void act(Way way);
    // False when the atlas did not open (or close) in time; callers QVERIFY it,
    // so a test stops there instead of reading an atlas that is not there.
    [[nodiscard]] bool openAtlas();
    [[nodiscard]] bool closeAtlas();
    void shoot(const QString &file);
    // The rail rows' records (kind "row" only), as the rail model holds them.
    QList<QVariantMap> railRecords() const;
    // The card of that channel among the cards built.
    QQuickItem *cardOf(const QString &channelID) const;
    // Scrolls the grid to its end, where Load More is.
    void scrollGridToEnd();

    WorldAtlasAppFixture m_app;
    QByteArray m_document;
    QQuickWindow *m_window = nullptr;
    mutable WorldChannelResultsModel m_noResults;
    double m_padClock = 0;
    bool m_down = false;
    bool m_hold = false; // requests wait for the server's releaseHeld()
    int m_delayMs = 0;
};

void TestWorldAtlas::initTestCase()
{
    m_document = QJsonDocument(fixtureCatalog().toJson()).toJson(QJsonDocument::Compact);
    m_app.launch([this](const Server::Request &) {
        Response r = m_down ? Response::withStatus(500, "down") : Response::ok(m_document, "application/json");
        r.delayMs = m_delayMs;
        r.heldUntilReleased = m_hold;
        return r;
    });
    if (QTest::currentTestFailed())
        return;
    m_window = m_app.window();
    // Every gamepad press counts as the first in a long while.
    m_app.delegate()->gamepadController()->setClock([this] { return m_padClock += 10; });
    QCOMPARE(world()->worldCatalog()->channels.size(), 5000);
}

void TestWorldAtlas::init()
{
    m_app.resetWorldViews();
}

void TestWorldAtlas::cleanup()
{
    m_app.closeAtlasAndCheckWarnings(kAtlasTimeoutMs);
}

void TestWorldAtlas::cleanupTestCase()
{
    m_app.shutDown();
}

void TestWorldAtlas::act(Way way)
{
    switch (way) {
    case Way::wKey:
        focusRootView();
        key(Qt::Key_W);
        break;
    case Way::escKey:
        focusRootView();
        key(Qt::Key_Escape);
        break;
    case Way::worldTabButton:
        click(shown(u"worldListAtlasButton"_s));
        break;
    case Way::topBarButton:
        click(shown(u"worldAtlasButton"_s));
        break;
    case Way::menu:
        QVERIFY(m_app.menus()->findByPath({u"TV"_s, u"World IPTV Atlas (W)"_s})->trigger());
        break;
    case Way::closeButton:
        click(shown(u"worldAtlasCloseButton"_s));
        break;
    case Way::dimLayer: {
        // The dim layer shows around the card only where the card leaves room: above the window's bottom edge.
        MainViewTestSupport::settle(m_window);
        const QPoint spot(m_window->width() / 2, m_window->height() - 6);
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, spot);
        break;
    }
    case Way::gamepadB:
        QVERIFY(m_app.delegate()->gamepadController()->press(GamepadRemoteController::Button::B));
        break;
    }
}

bool TestWorldAtlas::openAtlas()
{
    vm()->chrome()->setWorldAtlasVisible(true);
    if (!QTest::qWaitFor([&] { return atlas() && ui() && results() && shown(u"worldAtlasList"_s); }, kAtlasTimeoutMs)) {
        // What stood in the way, for the log of a failed run.
        qWarning("atlas not open: shown %d, made %d, body \"%s\", catalog %d, loading %d, error %d",
                 vm()->chrome()->isWorldAtlasVisible(), atlas() != nullptr,
                 ui() ? qPrintable(ui()->body()) : "", world()->worldCatalog().has_value(),
                 world()->isLoadingWorldCatalog(), world()->worldCatalogError().has_value());
        return false;
    }
    MainViewTestSupport::settle(m_window);
    return true;
}

bool TestWorldAtlas::closeAtlas()
{
    vm()->chrome()->setWorldAtlasVisible(false);
    return QTest::qWaitFor([&] { return !atlas(); }, kAtlasTimeoutMs);
}

void TestWorldAtlas::shoot(const QString &file)
{
    MainViewTestSupport::settle(m_window);
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(file)));
}

QList<QVariantMap> TestWorldAtlas::railRecords() const
{
    QList<QVariantMap> rows;
    QAbstractItemModel *model = ui()->railRows();
    const QHash<int, QByteArray> roles = model->roleNames();
    for (int r = 0; r < model->rowCount(); ++r) {
        QVariantMap record;
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            record.insert(QString::fromLatin1(it.value()), model->data(model->index(r, 0), it.key()));
        if (record.value(u"kind"_s).toString() == u"row"_s)
            rows << record;
    }
    return rows;
}

QQuickItem *TestWorldAtlas::cardOf(const QString &channelID) const
{
    for (QQuickItem *card : shownAll(u"worldAtlasCard"_s))
        if (card->property("channelID").toString() == channelID)
            return card;
    return nullptr;
}

void TestWorldAtlas::scrollGridToEnd()
{
    QQuickItem *view = grid();
    QVERIFY(view);
    QMetaObject::invokeMethod(view, "positionViewAtEnd");
    MainViewTestSupport::settle(m_window);
}

// ---------------------------------------------------------------------------

void TestWorldAtlas::opensAndClosesEveryWay_data()
{
    QTest::addColumn<Way>("opener");
    QTest::addColumn<Way>("closer");
    QTest::newRow("W, then Esc") << Way::wKey << Way::escKey;
    QTest::newRow("W, then W") << Way::wKey << Way::wKey;
    QTest::newRow("world tab's Atlas button, then close button") << Way::worldTabButton << Way::closeButton;
    QTest::newRow("TV menu, then the dim layer") << Way::menu << Way::dimLayer;
    QTest::newRow("top bar, then gamepad B") << Way::topBarButton << Way::gamepadB;
    QTest::newRow("TV menu, then TV menu") << Way::menu << Way::menu;
}

void TestWorldAtlas::opensAndClosesEveryWay()
{
    QFETCH(Way, opener);
    QFETCH(Way, closer);
    // The world tab's Atlas button also turns 3-D mode off; the others keep it.
    vm()->setIsWorldAtlas3DMode(opener == Way::worldTabButton);
    QVERIFY(!atlas());
    act(opener);
    QTRY_VERIFY(vm()->chrome()->isWorldAtlasVisible());
    QTRY_VERIFY_WITH_TIMEOUT(atlas(), kAtlasTimeoutMs);
    QTRY_VERIFY(shown(u"worldAtlasList"_s));
    QVERIFY(!vm()->isWorldAtlas3DMode());
    QVERIFY(shown(u"worldAtlasCountLine"_s));

    const bool lastChannelBefore = vm()->stage()->activeWorldChannel().has_value();
    act(closer);
    QTRY_VERIFY(!vm()->chrome()->isWorldAtlasVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!atlas(), kAtlasTimeoutMs);
    QCOMPARE(vm()->stage()->activeWorldChannel().has_value(), lastChannelBefore);
    QVERIFY(!vm()->isWorldAtlas3DMode()); // closing leaves the mode as it was
}

void TestWorldAtlas::keysGoToTheSearchFieldWhileItTypes()
{
    focusRootView();
    key(Qt::Key_W);
    QTRY_VERIFY_WITH_TIMEOUT(atlas(), kAtlasTimeoutMs);
    QQuickItem *field = nullptr;
    QTRY_VERIFY((field = shown(u"worldAtlasSearchField"_s)) != nullptr);
    click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    // W and the other letters are text while the field types; each one is a new query.
    QSignalSpy filters(world(), &TVWorldController::worldFilterChanged);
    typeText(u"news w"_s);
    QTRY_COMPARE(world()->worldFilter().query, u"news w"_s);
    QCOMPARE(filters.count(), 6);
    QVERIFY(vm()->chrome()->isWorldAtlasVisible());
    QVERIFY(shown(u"worldAtlasSearchClearButton"_s));
    // The first Esc gives the keyboard back to the window; the second closes the atlas.
    key(Qt::Key_Escape);
    QTRY_VERIFY(!field->hasActiveFocus());
    QVERIFY(vm()->chrome()->isWorldAtlasVisible());
    key(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!atlas(), kAtlasTimeoutMs);
    // The query stays: it is the shared world filter's.
    QCOMPARE(world()->worldFilter().query, u"news w"_s);
}

void TestWorldAtlas::reopeningStartsAfresh()
{
    QVERIFY(openAtlas());
    ui()->setCountrySearch(u"ne"_s);
    world()->selectWorldCountry(u"US"_s);
    QTRY_COMPARE(results()->count(), 90);
    ui()->loadMore();
    QTRY_COMPARE(results()->count(), 180);
    // A filter change from another view brings the grid back to 90.
    world()->setWorldFilterSwitch(u"hdOnly"_s, true);
    QTRY_COMPARE(ui()->displayLimit(), 90);
    QCOMPARE(results()->count(), std::min(90, results()->totalCount()));
    world()->setWorldFilterSwitch(u"hdOnly"_s, false);
    ui()->loadMore();
    QTRY_COMPARE(results()->count(), 180);
    QVERIFY(closeAtlas());
    QVERIFY(openAtlas());
    QCOMPARE(ui()->countrySearch(), QString());
    QCOMPARE(ui()->displayLimit(), 90);
    QCOMPARE(results()->count(), 90);
    QCOMPARE(shown(u"worldAtlasCountrySearch"_s)->property("text").toString(), QString());
}

// ---------------------------------------------------------------------------

void TestWorldAtlas::railFiltersCountries_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("listed");    // codes that must be listed
    QTest::addColumn<QStringList>("notListed"); // codes that must not
    QTest::addColumn<int>("countryRows");       // rows after the quick section; -1: not checked
    QTest::addColumn<bool>("quickShown");
    // DE by its code: no English name of these countries holds "de".
    QTest::newRow("de") << u"en"_s << u"de"_s << QStringList{u"DE"_s} << QStringList{u"NL"_s, u"TR"_s} << -1
                        << false;
    QTest::newRow("DE in capitals") << u"en"_s << u"DE"_s << QStringList{u"DE"_s} << QStringList{u"NL"_s} << -1
                                    << false;
    QTest::newRow("spaces only") << u"en"_s << u"   "_s << QStringList{u"DE"_s, u"TR"_s, u"US"_s} << QStringList{}
                                 << 9 << false;
    QTest::newRow("nothing typed") << u"en"_s << QString() << QStringList{u"DE"_s, u"TR"_s} << QStringList{} << 9
                                   << true;
    // Türkiye typed without its ü is not its name; its catalog name and code are "TR".
    QTest::newRow("u for ü") << u"tr"_s << u"turk"_s << QStringList{} << QStringList{u"TR"_s} << 0 << false;
    QTest::newRow("ü") << u"tr"_s << u"türk"_s << QStringList{u"TR"_s} << QStringList{u"DE"_s} << 1 << false;
}

void TestWorldAtlas::railFiltersCountries()
{
    QFETCH(QString, language);
    QFETCH(QString, typed);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, notListed);
    QFETCH(int, countryRows);
    QFETCH(bool, quickShown);
    vm()->storeLanguage(*NimbLanguage::fromRawValue(language));
    QVERIFY(openAtlas());
    QQuickItem *field = shown(u"worldAtlasCountrySearch"_s);
    click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    typeText(typed);
    QTRY_COMPARE(ui()->countrySearch(), typed);
    MainViewTestSupport::settle(m_window);

    // The records after All World, World Favorites and (with an empty text) the six quick countries.
    const QList<QVariantMap> rows = railRecords();
    QCOMPARE(rows.at(0).value(u"target"_s).toString(), u"all"_s);
    QCOMPARE(rows.at(1).value(u"target"_s).toString(), u"favorites"_s);
    const int quick = quickShown ? 6 : 0;
    QStringList codes;
    for (const QVariantMap &row : rows.mid(2 + quick))
        codes << row.value(u"code"_s).toString();
    for (const QString &code : listed)
        QVERIFY2(codes.contains(code), qPrintable(code + u" in "_s + codes.join(u',')));
    for (const QString &code : notListed)
        QVERIFY2(!codes.contains(code), qPrintable(code + u" in "_s + codes.join(u',')));
    if (countryRows >= 0)
        QCOMPARE(codes.size(), countryRows);
    // Every listed country contains the trimmed text in its shown name or code.
    const QString query = typed.trimmed().toLower();
    for (const QVariantMap &row : rows.mid(2 + quick))
        QVERIFY2(row.value(u"title"_s).toString().toLower().contains(query)
                     || row.value(u"code"_s).toString().toLower().contains(query),
                 qPrintable(row.value(u"title"_s).toString()));

    // On screen: the quick section and its dividers come and go with the text; the clear button with any text.
    QCOMPARE(ui()->showsQuickCountries(), quickShown);
    QCOMPARE(shownAll(u"worldAtlasRailDivider"_s).size(), quickShown ? 2 : 1);
    QCOMPARE(shownAll(u"worldAtlasRailRow"_s).size(), 2 + quick + codes.size());
    QCOMPARE(shown(u"worldAtlasCountrySearchClear"_s) != nullptr, !typed.isEmpty());
    if (!typed.isEmpty()) {
        click(shown(u"worldAtlasCountrySearchClear"_s));
        QTRY_COMPARE(ui()->countrySearch(), QString());
        QTRY_VERIFY(ui()->showsQuickCountries());
    }
}

void TestWorldAtlas::railFlagsArePictures()
{
    QVERIFY(openAtlas());
    const QList<QQuickItem *> rows = shownAll(u"worldAtlasRailRow"_s);
    QVERIFY(rows.size() > 3);
    int countries = 0;
    for (QQuickItem *row : rows) {
        const QString target = row->property("target").toString();
        const QString flag = row->property("flag").toString();
        QQuickItem *picture = shown(u"worldAtlasRailFlag"_s, row);
        if (target == u"favorites"_s) {
            // The heart has no picture: it is text in the row's colour.
            QVERIFY2(!picture, "the favourites' heart became a picture");
            QCOMPARE(row->property("flagImage").toString(), QString());
            continue;
        }
        QVERIFY2(picture, qPrintable(u"no flag picture in the row of "_s + target));
        QCOMPARE(picture->property("source").toUrl(), QUrl(WorldFlagImageProvider::flagSource(flag)));
        // Drawn: loaded, and as tall as the text it stands for.
        QTRY_COMPARE(picture->property("status").toInt(), 1); // Image.Ready
        QVERIFY2(picture->implicitHeight() >= 13 && picture->implicitWidth() > 0,
                 qPrintable(u"%1: %2 x %3"_s.arg(target).arg(picture->implicitWidth()).arg(picture->implicitHeight())));
        countries += target != u"all"_s;
    }
    QVERIFY(countries > 0);
}

void TestWorldAtlas::railRowsChangeTheFilter()
{
    QVERIFY(openAtlas());
    const auto rowFor = [&](const QString &target) -> QQuickItem * {
        for (QQuickItem *row : shownAll(u"worldAtlasRailRow"_s))
            if (row->property("target").toString() == target)
                return row;
        return nullptr;
    };
    const auto selectedTargets = [&] {
        QStringList targets;
        for (QQuickItem *row : shownAll(u"worldAtlasRailRow"_s))
            if (row->property("selected").toBool())
                targets << row->property("target").toString();
        return targets;
    };
    QCOMPARE(selectedTargets(), QStringList{u"all"_s});
    QCOMPARE(rowFor(u"all"_s)->property("count").toInt(), 5000);
    QCOMPARE(rowFor(u"favorites"_s)->property("count").toInt(), 0);

    // World Favorites: favourites only, no country; a second tap publishes nothing.
    world()->selectWorldCountry(u"DE"_s);
    QTRY_VERIFY(selectedTargets().contains(u"DE"_s));
    QCOMPARE(selectedTargets().count(u"DE"_s), selectedTargets().size()); // marked in the quick section too, if there
    click(rowFor(u"favorites"_s));
    QTRY_VERIFY(world()->worldFilter().favoritesOnly);
    QVERIFY(!world()->worldFilter().countryCode);
    QTRY_COMPARE(selectedTargets(), QStringList{u"favorites"_s});
    QCOMPARE(rowFor(u"favorites"_s)->property("rowColor").value<QColor>(), QColor(u"#FF6B8A"_s));
    QTRY_VERIFY(shown(u"worldAtlasEmpty"_s)); // no favourites yet
    QSignalSpy filters(world(), &TVWorldController::worldFilterChanged);
    QSignalSpy lists(world(), &TVWorldController::worldFilteredCacheChanged);
    click(rowFor(u"favorites"_s));
    QTest::qWait(100);
    QCOMPARE(filters.count(), 0);
    QCOMPARE(lists.count(), 0);

    // A country leaves favourites only; its count is the catalog's, whatever the filter.
    click(rowFor(u"GB"_s));
    QTRY_COMPARE(world()->worldFilter().countryCode, std::optional(u"GB"_s));
    QVERIFY(!world()->worldFilter().favoritesOnly);
    QTRY_VERIFY(selectedTargets().contains(u"GB"_s));
    QCOMPARE(rowFor(u"GB"_s)->property("count").toInt(), 81);
    QCOMPARE(rowFor(u"GB"_s)->property("rowColor").value<QColor>(), QColor(56, 232, 255));
    QTRY_COMPARE(results()->totalCount(), 81);
    // A code stored in another case still marks its row.
    world()->updateWorldFilter([](WorldIPTVFilterState &f) { f.countryCode = u"gb"_s; });
    QTRY_VERIFY(selectedTargets().contains(u"GB"_s));
    // A code no catalog country has marks none.
    world()->updateWorldFilter([](WorldIPTVFilterState &f) { f.countryCode = u"ZZ"_s; });
    QTRY_VERIFY(selectedTargets().isEmpty());

    // All World: no country.
    click(rowFor(u"all"_s));
    QTRY_VERIFY(!world()->worldFilter().countryCode);
    QTRY_COMPARE(selectedTargets(), QStringList{u"all"_s});
    // No rail tap tuned anything or closed the atlas.
    QVERIFY(vm()->chrome()->isWorldAtlasVisible());
}

// ---------------------------------------------------------------------------

void TestWorldAtlas::gridGrowsInStepsOfNinety_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QList<int>>("counts");     // cards after each step
    QTest::addColumn<QStringList>("buttons");   // Load More's text after each step ("" = none)
    QTest::newRow("200 matches") << u"US"_s << QList<int>{90, 180, 200}
                                 << QStringList{u"Load More Channels (110 more)"_s,
                                                u"Load More Channels (20 more)"_s, QString()};
    QTest::newRow("exactly 90 matches") << u"DE"_s << QList<int>{90} << QStringList{QString()};
}

void TestWorldAtlas::gridGrowsInStepsOfNinety()
{
    QFETCH(QString, country);
    QFETCH(QList<int>, counts);
    QFETCH(QStringList, buttons);
    QVERIFY(openAtlas());
    world()->selectWorldCountry(country);
    for (int step = 0; step < counts.size(); ++step) {
        QTRY_COMPARE(results()->count(), counts.at(step));
        QTRY_COMPARE(grid()->property("count").toInt(), counts.at(step));
        scrollGridToEnd();
        QQuickItem *more = shown(u"worldAtlasLoadMoreButton"_s);
        QCOMPARE(more ? more->property("text").toString() : QString(), buttons.at(step));
        if (more)
            click(more);
    }
    // The grid is lazy: it builds the cards near its view, not all of them.
    QVERIFY(shownAll(u"worldAtlasCard"_s).size() < counts.last());
    QVERIFY(shownAll(u"worldAtlasCard"_s).size() > 0);
}

void TestWorldAtlas::gridColumnsFollowTheWidth_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("columnWidth");
    QTest::newRow("narrower than a card") << 120.0 << 1 << 230.0;
    QTest::newRow("one card") << 230.0 << 1 << 230.0;
    QTest::newRow("one card at its widest") << 469.0 << 1 << 290.0;
    QTest::newRow("two cards just fit") << 470.0 << 2 << 230.0;
    QTest::newRow("two wide cards") << 600.0 << 2 << 290.0;
    QTest::newRow("three just fit") << 710.0 << 3 << 230.0;
    QTest::newRow("four") << 1000.0 << 4 << 242.5;
    QTest::newRow("six") << 1500.0 << 6 << 241.6666666666667;
}

void TestWorldAtlas::gridColumnsFollowTheWidth()
{
    QFETCH(qreal, width);
    QFETCH(int, columns);
    QFETCH(qreal, columnWidth);
    QCOMPARE(WorldAtlasUIState::gridColumnCount(width), columns);
    QVERIFY2(qAbs(WorldAtlasUIState::gridColumnWidth(width) - columnWidth) < 0.01,
             qPrintable(QString::number(WorldAtlasUIState::gridColumnWidth(width))));

}

void TestWorldAtlas::gridLaysCardsOutByTheRule()
{
    const QSize before = m_window->size();
    // The window is back at its size before the next test looks at it.
    auto restore = qScopeGuard([&] {
        m_window->resize(before);
        (void)QTest::qWaitFor([&] { return m_window->size() == before; }, 10000);
        MainViewTestSupport::settle(m_window);
    });
    QVERIFY(openAtlas());
    QTRY_COMPARE(results()->count(), 90);
    QSet<int> columnCounts;
    for (const int windowWidth : {before.width(), before.width() - 300, before.width() - 520}) {
        m_window->resize(windowWidth, before.height());
        MainViewTestSupport::settle(m_window);
        QQuickItem *pane = shown(u"worldAtlasGridPane"_s);
        QTRY_VERIFY(grid() && grid()->width() <= pane->width());
        MainViewTestSupport::settle(m_window);
        const qreal usable = pane->width() - 28;
        QSet<int> lefts;
        for (QQuickItem *card : shownAll(u"worldAtlasCard"_s)) {
            QVERIFY2(qAbs(card->width() - WorldAtlasUIState::gridColumnWidth(usable)) < 0.5,
                     qPrintable(u"%1 in %2"_s.arg(card->width()).arg(usable)));
            lefts << qRound(card->mapToScene({0, 0}).x());
        }
        QCOMPARE(lefts.size(), WorldAtlasUIState::gridColumnCount(usable));
        columnCounts << int(lefts.size());
        // The cards sit centred in the pane: as much room left of the first as right of the last.
        const QList<int> sorted = [&] { QList<int> l(lefts.cbegin(), lefts.cend()); std::sort(l.begin(), l.end()); return l; }();
        const qreal leftRoom = sorted.first() - pane->mapToScene({0, 0}).x();
        const qreal rightRoom = pane->mapToScene({pane->width(), 0}).x() - (sorted.last() + WorldAtlasUIState::gridColumnWidth(usable));
        QVERIFY2(qAbs(leftRoom - rightRoom) < 2, qPrintable(u"%1 vs %2"_s.arg(leftRoom).arg(rightRoom)));
    }
    QVERIFY(columnCounts.size() >= 2); // the narrower windows lose a column
}

// ---------------------------------------------------------------------------

void TestWorldAtlas::cardActions_data()
{
    QTest::addColumn<QString>("control"); // "" = the card itself
    QTest::addColumn<bool>("tunes");
    QTest::addColumn<bool>("favours");
    QTest::addColumn<bool>("pins");
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<int>("cardIndex"); // each row acts on a channel of its own
    QTest::newRow("card") << QString() << true << false << false << false << 1;
    QTest::newRow("Watch") << u"worldAtlasCardWatchButton"_s << true << false << false << false << 2;
    QTest::newRow("heart") << u"worldAtlasCardFavoriteButton"_s << false << true << false << true << 3;
    QTest::newRow("pin") << u"worldAtlasCardPinButton"_s << false << false << true << true << 4;
    // Multiview pins it and plays it in a tile, not on the main stage; the new layout closes the atlas.
    QTest::newRow("multiview") << u"worldAtlasCardMultiviewButton"_s << false << false << true << false << 5;
}

void TestWorldAtlas::cardActions()
{
    QFETCH(QString, control);
    QFETCH(bool, tunes);
    QFETCH(bool, favours);
    QFETCH(bool, pins);
    QFETCH(bool, staysOpen);
    QFETCH(int, cardIndex);
    auto restore = qScopeGuard([&] {
        vm()->multiview()->setMultiviewLayout(MultiviewLayout::single);
        world()->setWorldFavoriteChannelIDs({});
    });
    vm()->stage()->forgetWorldChannel();
    QVERIFY(openAtlas());
    world()->selectWorldCountry(u"FR"_s);
    // The channels tuned by earlier rows failed on their closed port: they count as dead and are hidden.
    QTRY_VERIFY(results()->totalCount() > 690);
    const QString id = results()->channelIDAt(cardIndex);
    QQuickItem *card = nullptr;
    QTRY_VERIFY((card = cardOf(id)) != nullptr);
    const int pinnedBefore = vm()->library()->channelCount();
    // Every world channel the main stage takes (a failing one may leave it again soon).
    QStringList staged;
    const auto noteStaged = connect(vm()->stage(), &TVStageController::activeWorldChannelChanged, this, [&] {
        if (const auto &channel = vm()->stage()->activeWorldChannel())
            staged << channel->id;
    });
    auto stopNoting = qScopeGuard([&] { disconnect(noteStaged); });
    click(control.isEmpty() ? shown(u"worldAtlasCardCountryLine"_s, card) : shown(control, card));

    QTRY_COMPARE(vm()->chrome()->isWorldAtlasVisible(), staysOpen);
    QTest::qWait(150);
    QCOMPARE(staged.contains(id), tunes);
    QCOMPARE(world()->worldFavoriteChannelIDs().contains(id), favours);
    QCOMPARE(vm()->library()->channelCount() > pinnedBefore, pins);
    if (staysOpen) {
        // The card shows its new state at once.
        QTRY_COMPARE(cardOf(id)->property("isFavorite").toBool(), favours);
        QTRY_COMPARE(cardOf(id)->property("isPinned").toBool(), pins);
    }
}

void TestWorldAtlas::cardsShowTheEffectiveHealth()
{
    QVERIFY(openAtlas());
    world()->selectWorldCountry(u"TR"_s);
    QTRY_COMPARE(results()->totalCount(), 1200);
    // tr.0001 is listed healthy by the catalog (every seventh channel is).
    const QString id = u"tr.0001"_s;
    QTRY_VERIFY(cardOf(id));
    QQuickItem *dot = shown(u"worldAtlasCardHealthDot"_s, cardOf(id));
    QVERIFY(dot);
    QCOMPARE(dot->property("kind").toString(), u"healthy"_s);
    // A check found it dead: the dot says so, not the catalog's word.
    world()->setLocalHealth(id, TVChannelHealthStatus::dead);
    const auto dotKind = [&] {
        QQuickItem *card = cardOf(id);
        QQuickItem *shownDot = card ? shown(u"worldAtlasCardHealthDot"_s, card) : nullptr;
        return shownDot ? shownDot->property("kind").toString() : QString();
    };
    QTRY_COMPARE(dotKind(), u"dead"_s);
    world()->setWorldLocalHealthOverrides({});
}

void TestWorldAtlas::newListsRefillOnlyChangedRows()
{
    QVERIFY(openAtlas());
    WorldChannelResultsModel *model = results();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto shownIDs = [&] {
        QStringList ids;
        for (int r = 0; r < model->rowCount(); ++r)
            ids << model->data(model->index(r), WorldChannelResultsModel::ChannelIDRole).toString();
        return ids;
    };
    // Each step changes the list: a country, a query narrowing it, the same
    // query a letter longer, a sort, the query gone.
    const QList<std::function<void()>> steps = {
        [&] { world()->selectWorldCountry(u"FR"_s); },
        [&] { world()->setWorldSearchQuery(u"Channel 01"_s); },
        [&] { world()->setWorldSearchQuery(u"Channel 012"_s); },
        [&] { world()->selectWorldSortOrder(WorldIPTVSortOrder::nameAZ); },
        [&] { world()->setWorldSearchQuery(QString()); },
    };
    auto restore = qScopeGuard([&] { world()->resetWorldFilter(); });
    int keptRows = 0;
    for (qsizetype step = 0; step < steps.size(); ++step) {
        const QStringList before = shownIDs();
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        steps.at(step)();
        const QStringList after = shownIDs();
        // The rows are the list's first channels, in its order.
        QCOMPARE(after.size(), std::min<qsizetype>(90, world()->worldFilteredCache().size()));
        for (int r = 0; r < after.size(); ++r)
            QCOMPARE(after.at(r), world()->worldFilteredCache().at(r).id);
        QSet<int> told;
        for (const QList<QVariant> &args : changed) {
            const QList<int> roles = args.at(2).value<QList<int>>();
            if (!roles.isEmpty() && !roles.contains(WorldChannelResultsModel::NameRole))
                continue; // dial numbers only
            for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
                told << r;
        }
        // A row kept from before (same channel) is not refilled; every other row was told.
        for (int r = 0; r < std::min(before.size(), after.size()); ++r) {
            const bool kept = before.at(r) == after.at(r);
            keptRows += kept;
            QVERIFY2(told.contains(r) != kept, qPrintable(u"step %1 row %2 (%3)"_s.arg(step).arg(r).arg(after.at(r))));
        }
    }
    QVERIFY(keptRows > 0); // the steps did keep rows, so the rule was put to the test
}

void TestWorldAtlas::flagPicturesNameTheirText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("source"); // "" = none
    QTest::newRow("German flag") << WorldIPTVCountryHelper::flag(u"DE"_s) << u"image://worldflag/1f1e9-1f1ea"_s;
    QTest::newRow("globe") << WorldIPTVCountryHelper::flag(u"INT"_s) << u"image://worldflag/1f30d"_s;
    QTest::newRow("no text") << QString() << QString();
}

void TestWorldAtlas::flagPicturesNameTheirText()
{
    QFETCH(QString, text);
    QFETCH(QString, source);
    QCOMPARE(WorldFlagImageProvider::flagSource(text), source);
    if (source.isEmpty())
        return;
    const QString id = source.section(u'/', 3);
    QCOMPARE(WorldFlagImageProvider::textOfID(id), text);
    WorldFlagImageProvider provider;
    QSize size;
    const QImage picture = provider.requestImage(id, &size, QSize(0, 12));
    QVERIFY(!picture.isNull());
    QCOMPARE(size, picture.size());
    QVERIFY(picture.height() >= 12);
    // Ids that name no text answer an empty picture, never a crash.
    for (const QString &bad : {u""_s, u"zz"_s, u"d800"_s, u"110000"_s, u"0"_s, u"1f1e9--1f1ea"_s}) {
        QVERIFY2(WorldFlagImageProvider::textOfID(bad).isEmpty(), qPrintable(bad));
        QVERIFY(provider.requestImage(bad, &size, {}).isNull());
    }
}

// ---------------------------------------------------------------------------

void TestWorldAtlas::saveAsProfile_data()
{
    QTest::addColumn<QString>("country"); // "" = every country
    QTest::addColumn<bool>("lockedActive");
    QTest::addColumn<int>("channels");
    QTest::newRow("200 channels") << u"US"_s << false << 200;
    QTest::newRow("5000 channels: the first 500") << QString() << false << 500;
    QTest::newRow("from a PIN-locked profile") << u"DE"_s << true << 90;
}

void TestWorldAtlas::saveAsProfile()
{
    QFETCH(QString, country);
    QFETCH(bool, lockedActive);
    QFETCH(int, channels);
    const QUuid activeBefore = vm()->library()->activeProfileID();
    const int profilesBefore = int(vm()->library()->profiles().size());
    if (lockedActive)
        vm()->library()->setProfilePIN(activeBefore, u"4321"_s);
    auto restore = qScopeGuard([&] {
        vm()->library()->setProfilePIN(activeBefore, QString());
        vm()->library()->setActiveProfileID(activeBefore);
        QTest::qWait(300); // the tune that follows has closed what it closes
    });
    QVERIFY(openAtlas());
    world()->selectWorldCountry(country.isEmpty() ? std::nullopt : std::optional(country));
    QTRY_VERIFY(results()->totalCount() > 0);
    click(shown(u"worldAtlasSaveProfileButton"_s));
    QTRY_COMPARE(int(vm()->library()->profiles().size()), profilesBefore + 1);
    QCOMPARE(int(vm()->library()->profiles().last().channels.size()), channels);
    QTRY_VERIFY(!vm()->chrome()->isWorldAtlasVisible());
    // A locked profile is left only through its PIN: the new one waits.
    QCOMPARE(vm()->library()->activeProfileID() == activeBefore, lockedActive);
}

void TestWorldAtlas::emptyStateResetsTheFilter()
{
    QVERIFY(openAtlas());
    world()->selectWorldCountry(u"GB"_s);
    world()->setWorldFilterSwitch(u"favoritesOnly"_s, true);
    QTRY_VERIFY(shown(u"worldAtlasEmpty"_s));
    QVERIFY(!grid());
    QVERIFY(!shown(u"worldAtlasFallbackNotice"_s));
    QVERIFY(shown(u"worldAtlasCategoryStrip"_s));
    QVERIFY(!shown(u"worldAtlasSaveProfileButton"_s)->isEnabled());
    shoot(u"atlas-empty.png"_s);
    click(shown(u"worldAtlasShowAllButton"_s));
    QTRY_VERIFY(world()->worldFilter() == WorldIPTVFilterState::initial());
    // Every channel but those that failed to play in earlier tests (dead ones stay hidden).
    QTRY_VERIFY2(results()->totalCount() > 4990, qPrintable(u"%1 shown, atlas open: %2"_s.arg(results()->totalCount()).arg(atlas() != nullptr)));
    QTRY_VERIFY(grid());
    QVERIFY(!shown(u"worldAtlasEmpty"_s));
}

// A view model that starts without a catalog (a second one, beside the
// application's): connecting while the first load runs, unavailable with the
// error once it fails, the list once one is loaded, and a later failing
// refresh keeps the list; 3-D mode shows the globe's place.
void TestWorldAtlas::bodyFollowsTheCatalogState()
{
    auto restoreServer = qScopeGuard([this] {
        m_down = false;
        m_delayMs = 0;
    });
    ops::Fixture fx(ops::library({}));
    fx.vm->storeLanguage(NimbLanguage::en);
    WorldAtlasUIState state;
    QSignalSpy bodies(&state, &WorldAtlasUIState::bodyChanged);
    state.setViewModel(fx.vm.get());
    QCOMPARE(state.body(), u"list"_s); // nothing loaded, nothing loading, no error
    QCOMPARE(state.countLine(), QString());
    // All World, World Favorites, the divider under them and the (empty) quick section's.
    QCOMPARE(state.railRows()->rowCount(), 4);
    QCOMPARE(state.railRows()->data(state.railRows()->index(0), state.railRows()->roleNames().key("count")).toInt(),
             0); // All World counts no channel

    m_down = true;
    m_delayMs = 600;
    state.appeared();
    QTRY_COMPARE(state.body(), u"connecting"_s);
    QTRY_COMPARE_WITH_TIMEOUT(state.body(), u"unavailable"_s, 20000);
    QVERIFY(!state.errorText().isEmpty());
    QCOMPARE(state.errorText(), fx.vm->world()->worldCatalogError().value_or(QString()));

    m_down = false;
    fx.vm->world()->syncAllChannelsFromQuenvaris(true, false); // Retry
    QTRY_COMPARE(state.body(), u"connecting"_s);
    QTRY_COMPARE_WITH_TIMEOUT(state.body(), u"list"_s, 20000);
    QCOMPARE(state.countLine(), u"5000 channels · 8334 streams · 9 countries"_s);

    m_down = true;
    fx.vm->world()->syncAllChannelsFromQuenvaris(true, false);
    QTRY_VERIFY(fx.vm->world()->isLoadingWorldCatalog());
    QCOMPARE(state.body(), u"list"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->world()->isLoadingWorldCatalog(), 20000);
    QCOMPARE(state.body(), u"list"_s);
    fx.vm->setIsWorldAtlas3DMode(true);
    QCOMPARE(state.body(), u"globe"_s);
    QVERIFY(bodies.count() >= 5);
    fx.tearDownViewModel();
}

void TestWorldAtlas::cardSpansItsWidthWithoutCatalog_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << u"en"_s;
    QTest::newRow("Turkish") << u"tr"_s;
}

// First start offline: no catalog yet, then none to be had. The header's
// first row still runs across the card with Save as Profile and Update in
// full, the search row is not squeezed, and the state's text and buttons sit
// across the card's middle, not in a column at its left.
void TestWorldAtlas::cardSpansItsWidthWithoutCatalog()
{
    QFETCH(QString, language);
    auto restoreServer = qScopeGuard([this] {
        m_hold = false;
        m_down = false;
        m_app.server()->releaseHeld();
    });
    ops::Fixture fx(ops::library({}));
    fx.vm->storeLanguage(*NimbLanguage::fromRawValue(language));
    QVERIFY(!fx.vm->world()->worldCatalog());
    m_hold = true;
    m_down = true;
    QQmlApplicationEngine engine;
    TVVideoSurface surface;
    QQuickWindow *window = MainViewTestSupport::showMainView(engine, fx.vm.get(), surface, QSize(1400, 900));
    QVERIFY(window);
    auto closeWindow = qScopeGuard([window] { window->close(); });
    const auto shownHere = [window](const QString &name) { return MainViewTestSupport::shown(window->contentItem(), name); };
    const auto sceneRect = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    const auto describe = [](const QRectF &r) {
        return u"(%1, %2 %3 × %4)"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };

    const auto checkLayout = [&](const QString &stateText, const QString &screenshot) {
        MainViewTestSupport::settle(window);
        QQuickItem *card = shownHere(u"worldAtlasPanel"_s);
        QVERIFY(card);
        const QRectF cardRect = sceneRect(card);
        QVERIFY2(cardRect.width() > 1000, qPrintable(describe(cardRect)));

        QQuickItem *firstRow = shownHere(u"worldAtlasHeaderFirstRow"_s);
        QVERIFY(firstRow);
        const QRectF rowRect = sceneRect(firstRow);
        QVERIFY2(rowRect.width() >= cardRect.width() - 2 * 16 - 4, qPrintable(describe(rowRect) + describe(cardRect)));
        QQuickItem *close = shownHere(u"worldAtlasCloseButton"_s);
        QVERIFY(close);
        QVERIFY2(std::abs(sceneRect(close).right() - (cardRect.right() - 16)) <= 4, qPrintable(describe(sceneRect(close))));
        // Room to spare: both actions with their labels, neither as a bare icon.
        QVERIFY(shownHere(u"worldAtlasSaveProfileButton"_s));
        QVERIFY(shownHere(u"worldAtlasUpdateButton"_s));
        QVERIFY(!shownHere(u"worldAtlasSaveProfileIcon"_s));
        QVERIFY(!shownHere(u"worldAtlasUpdateIcon"_s));
        QQuickItem *search = shownHere(u"worldAtlasSearchField"_s);
        QVERIFY(search);
        QVERIFY2(sceneRect(search).width() > cardRect.width() / 2, qPrintable(describe(sceneRect(search))));

        QQuickItem *text = shownHere(stateText);
        QVERIFY2(text, qPrintable(stateText));
        const QRectF textRect = sceneRect(text);
        QVERIFY2(textRect.width() >= cardRect.width() - 2 * 24 - 4, qPrintable(describe(textRect) + describe(cardRect)));
        QVERIFY2(std::abs(textRect.center().x() - cardRect.center().x()) <= 2, qPrintable(describe(textRect)));
        QCOMPARE(text->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
        QVERIFY(window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(screenshot)));
    };

    fx.vm->chrome()->setWorldAtlasVisible(true);
    QTRY_VERIFY_WITH_TIMEOUT(shownHere(u"worldAtlasConnecting"_s), kAtlasTimeoutMs);
    QVERIFY(fx.vm->world()->isLoadingWorldCatalog());
    checkLayout(u"worldAtlasConnectingText"_s, u"atlas-connecting-%1.png"_s.arg(language));
    if (QTest::currentTestFailed())
        return;

    m_app.server()->releaseHeld(); // the gateway answers: it is down
    QTRY_VERIFY_WITH_TIMEOUT(shownHere(u"worldAtlasUnavailable"_s), kAtlasTimeoutMs);
    checkLayout(u"worldAtlasErrorText"_s, u"atlas-unavailable-%1.png"_s.arg(language));
    if (QTest::currentTestFailed())
        return;
    QQuickItem *card = shownHere(u"worldAtlasPanel"_s);
    QQuickItem *retry = shownHere(u"worldAtlasRetryButton"_s);
    QVERIFY(retry);
    QVERIFY(std::abs(sceneRect(retry).center().x() - sceneRect(card).center().x()) <= 2);
}

// ---------------------------------------------------------------------------

void TestWorldAtlas::bothLanguages_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts"); // title, count line, Verified, Open, sort label, rail's All World, chip's all, Load More
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("English") << u"en"_s
                             << QStringList{u"World IPTV Atlas"_s,
                                            u"5000 channels · 8334 streams · 9 countries"_s,
                                            u"Verified"_s, u"Open"_s, u"Country Order"_s, u"All World"_s,
                                            u"All Categories"_s, u"Load More Channels (%1 more)"_s}
                             << u"atlas-list.png"_s;
    QTest::newRow("Turkish") << u"tr"_s
                             << QStringList{u"Dünya IPTV Kanal Atlası"_s,
                                            u"9 ülke · 5000 kanal · 8334 yayın"_s, u"Sağlam"_s, u"Engelsiz"_s,
                                            u"Ülke Sırası"_s, u"Tüm Dünya"_s, u"Tüm Kategoriler"_s,
                                            u"Daha Fazla Kanal Göster (%1 kanal daha)"_s}
                             << u"atlas-list-tr.png"_s;
}

void TestWorldAtlas::bothLanguages()
{
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    QFETCH(QString, screenshot);
    vm()->storeLanguage(*NimbLanguage::fromRawValue(language));
    QVERIFY(openAtlas());
    QTRY_COMPARE(results()->count(), 90);
    const auto text = [&](const QString &name) {
        QQuickItem *it = shown(name);
        return it ? it->property("text").toString() : u"(no %1)"_s.arg(name);
    };
    QTRY_COMPARE(text(u"worldAtlasTitle"_s), texts.at(0));
    QCOMPARE(qint64(world()->worldCatalog()->totalStreamCount), 8334);
    QCOMPARE(text(u"worldAtlasCountLine"_s), texts.at(1));
    QCOMPARE(text(u"worldAtlasVerifiedPill"_s), texts.at(2));
    QCOMPARE(text(u"worldAtlasOpenPill"_s), texts.at(3));
    QCOMPARE(text(u"worldAtlasSortLabel"_s), texts.at(4));
    QQuickItem *allWorld = nullptr;
    for (QQuickItem *row : shownAll(u"worldAtlasRailRow"_s))
        if (row->property("target").toString() == u"all"_s)
            allWorld = row;
    QVERIFY(allWorld);
    QQuickItem *allWorldTitle = shown(u"worldAtlasRailTitle"_s, allWorld);
    QVERIFY(allWorldTitle);
    QCOMPARE(allWorldTitle->property("text").toString(), texts.at(5));
    QCOMPARE(text(u"worldAtlasCategoryChip_all"_s), texts.at(6));
    // Nothing in the header or the cards is cut short at this size.
    MainViewTestSupport::settle(m_window);
    for (const QString &name : {u"worldAtlasTitle"_s, u"worldAtlasCountLine"_s}) {
        QQuickItem *line = shown(name);
        QVERIFY2(line && !line->property("truncated").toBool(), qPrintable(name));
    }
    int cards = 0;
    for (QQuickItem *card : shownAll(u"worldAtlasCard"_s)) {
        QQuickItem *name = shown(u"worldAtlasCardName"_s, card);
        QVERIFY2(name && !name->property("truncated").toBool(), qPrintable(card->property("name").toString()));
        ++cards;
    }
    QVERIFY(cards > 0);
    QVERIFY(shown(u"worldAtlasSaveProfileButton"_s)); // full labels fit
    QQuickItem *globeSide = shown(u"worldAtlasGlobeMode"_s);
    QVERIFY(globeSide);
    QVERIFY(globeSide->isEnabled()); // the 3-D atlas is plugged in
    shoot(screenshot);
    scrollGridToEnd();
    // Channels that failed to play earlier count as dead now and are hidden.
    QCOMPARE(text(u"worldAtlasLoadMoreButton"_s), texts.at(7).arg(results()->totalCount() - 90));

    if (language == u"en"_s) {
        // A country's grid, chosen in the rail.
        for (QQuickItem *row : shownAll(u"worldAtlasRailRow"_s))
            if (row->property("target").toString() == u"DE"_s) {
                click(row);
                break;
            }
        QTRY_COMPARE(world()->worldFilter().countryCode, std::optional(u"DE"_s));
        QTRY_COMPARE(results()->count(), 90);
        shoot(u"atlas-country.png"_s);
    }
}

NIMB_TEST_GUI_MAIN(TestWorldAtlas)
#include "tst_world_atlas.moc"
