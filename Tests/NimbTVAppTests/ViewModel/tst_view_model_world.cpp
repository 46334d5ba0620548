// World channels in the view model: catalog load and sync against a loopback
// gateway, the filter and its derived list, the default country and the
// language follow, effective health, the world tune with its failover memory,
// zapping and surfing, the catalog twin of a profile channel, the stage's
// display name, world channels sent to multiview tiles, a profile made from the
// filter while a PIN locks the active one, the reconnects of a failing world
// channel, and the promotion of a working mirror into the offline cache.

#include "../../NimbTVCoreTests/Playback/PlaybackFixtures.h"
#include "TVStageController.h"
#include "TVStageRules.h"
#include "TVWorldController.h"
#include "ViewModelOpsFixture.h"
#include "TVLibraryController.h"

#include "NimbDefaults.h"
#include "TVChromeUIState.h"
#include "TVSlotPlayer.h"
#include "WorldIPTVConversion.h"
#include "WorldIPTVCountry.h"
#include "TVMultiviewController.h"

#include <NimbAwait.h>
#include <NimbLoopbackHttpServer.h>
#include <NimbSteppedTimers.h>
#include <NimbTestMain.h>

#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Server = NimbLoopbackHttpServer;
using Response = NimbLoopbackHttpServer::Response;

namespace {

// Checks what the view model does with world channels, from the catalog download to the picture.
// Many tests build a catalog with the helpers below, serve it from the loopback Gateway, point a
// Fixture at it, wait for the sync and read the world, stage, multiview and library controllers. A
// Gateway has to exist before its Fixture, since it supplies the options and sets the catalog
// address in the environment. Streams mostly point at a closed loopback port, so a tune records
// its address without media arriving. Tests that need real failures or playback serve their
// streams themselves, and stepped timers take over where reconnect pauses matter.
const QString kGatewayPath = u"/api/v1/tv/catalog.json"_s;

// Health and quality stay unset unless given. An unset health is a stream nobody has judged, which
// the tests keep apart from one marked "dead".
WorldIPTVStream stream(
    const QString &url, std::optional<QString> health = std::nullopt, std::optional<QString> quality = std::nullopt)
{
    WorldIPTVStream s;
    s.url = url;
    s.healthStatus = health;
    s.quality = quality;
    return s;
}

// Takes the parameters the tests vary and passes fixed values for the rest, among them no official
// web address; withWebPage puts that on afterwards. The health given here is the channel's own and
// is separate from the health of its streams.
WorldIPTVChannel world(const QString &id, const QString &name, const QString &country, QList<WorldIPTVStream> streams,
    std::optional<QString> health = std::nullopt, std::optional<QString> youtubeQuery = std::nullopt,
    QStringList categories = { u"general"_s })
{
    return WorldIPTVChannel::make(id, name, {}, country, categories, std::nullopt, std::nullopt, streams, youtubeQuery,
        std::nullopt, health, false, std::nullopt, std::nullopt);
}

// The channel with this official web-player address (none: without one).
WorldIPTVChannel withWebPage(WorldIPTVChannel channel, const QString &page)
{
    // The channel came in by value, so the caller's copy is untouched. An empty page clears the
    // address instead of storing an empty text.
    channel.officialWebURLString = page.isEmpty() ? std::nullopt : std::optional(page);
    return channel;
}

// The country list is the same whatever channels are passed, so outcome texts read "across 4
// countries" even for a snapshot of two channels. The language codes in it let a default country
// be found for Turkish and English.
WorldIPTVCatalogSnapshot catalog(const QList<WorldIPTVChannel> &channels, const QString &version = u"7"_s)
{
    WorldIPTVCatalogSnapshot s;
    s.schemaVersion = 2;
    s.catalogVersion = version;
    s.fetchedAt = QDateTime::currentDateTimeUtc();
    s.countries = { WorldIPTVCountry::make(u"TR"_s, u"Turkey"_s, {}, { u"tur"_s }, 0),
        WorldIPTVCountry::make(u"DE"_s, u"Germany"_s, {}, { u"deu"_s }, 0),
        WorldIPTVCountry::make(u"GB"_s, u"United Kingdom"_s, {}, { u"eng"_s }, 0),
        WorldIPTVCountry::make(u"US"_s, u"United States"_s, {}, { u"eng"_s }, 0) };
    s.channels = channels;
    return s;
}

// A small catalog over every country of the fixture, streams on a closed port.
QList<WorldIPTVChannel> lineUp()
{
    // Tests pick from this list by position as well as by id: 0 is TRT 1, 1 Show TV, 2 Das Erste,
    // 3 BBC One. Turkey has two channels and the other countries one each, and the total of five
    // is written into many expected texts. Adding or reordering entries breaks those tests.
    const QString base = u"http://127.0.0.1:9/"_s;
    return { world(u"trt1.tr"_s, u"TRT 1"_s, u"TR"_s, { stream(base + u"trt1.m3u8"_s, u"healthy"_s, u"1080p"_s) }),
        world(u"show.tr"_s, u"Show TV"_s, u"TR"_s, { stream(base + u"show.m3u8"_s) }),
        world(u"ard.de"_s, u"Das Erste"_s, u"DE"_s, { stream(base + u"ard.m3u8"_s) }),
        world(u"bbc.gb"_s, u"BBC One"_s, u"GB"_s, { stream(base + u"bbc.m3u8"_s) }),
        world(u"abc.us"_s, u"ABC News"_s, u"US"_s, { stream(base + u"abc.m3u8"_s) }) };
}

// Reduces channels to their ids in the order given, so that one comparison checks both which
// channels are listed and how they are sorted. It is a template so that different container types
// can be passed.
template <typename Channels> QStringList ids(const Channels &channels)
{
    QStringList out;
    for (const WorldIPTVChannel &c : channels)
        out << c.id;
    return out;
}

// The gateway: the document with an entity tag (304 for a matching tag), or down.
struct Gateway
{
    Server server;
    // Read again for each request, so a test can replace it once the server's port is known. The
    // tests of the visible check do that, because their stream addresses point at this same
    // server.
    QByteArray document;
    bool down = false;
    int delayMs = 0;

    // The server has to listen before its address can be put in the environment. The route's
    // handler captures this object and reads document, down and delayMs at each request, so tests
    // may change them at any time, but the Gateway must stay where it was built.
    explicit Gateway(const WorldIPTVCatalogSnapshot &snapshot)
        : document(QJsonDocument(snapshot.toJson()).toJson(QJsonDocument::Compact))
    {
        if (!server.listen())
            qFatal("loopback server did not start");
        server.route(kGatewayPath, [this](const Server::Request &request) {
            // Comes before the tag check, so a gateway that is down fails even for a client whose
            // catalog is current.
            if (down)
                return Response::withStatus(500, "down");
            // The tag is a constant and does not follow the document. A client that already sent
            // "t1" gets 304 and keeps its old catalog even after the document was replaced, so
            // tests that swap the document do it before the first sync.
            Response r = request.header("If-None-Match") == "\"t1\"" ? Response::withStatus(304)
                                                                     : Response::ok(document, "application/json");
            r.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"t1\"")));
            r.delayMs = delayMs;
            return r;
        });
        // The environment belongs to the whole process and holds one address. With two gateways
        // alive the later one would be in force, and the destructor of either would clear it.
        qputenv("QUENVARIS_TV_CATALOG_URL", server.url(kGatewayPath).toString().toUtf8());
    }
    // Without this, a later test that has no gateway would inherit the address of a server that is
    // gone.
    ~Gateway() { qunsetenv("QUENVARIS_TV_CATALOG_URL"); }

    // Points the open directory sources at the same server, at paths for which this struct sets up
    // no route. A sync that falls back to them therefore stays on the loopback address.
    ops::Options options() const
    {
        return { .worldEndpoints = WorldIPTVOpenSourceEndpoints { server.url(u"/"_s), server.url(u"/free.m3u8"_s) } };
    }
};

// The sync must have been started already, since with the loading flag down this returns at once.
// On a timeout the macro leaves this helper and not the test, so the test goes on with the failure
// recorded.
void waitForSync(NimbTVViewModel *vm)
{
    QTRY_VERIFY_WITH_TIMEOUT(!vm->world()->isLoadingWorldCatalog(), 20000);
}

// A missing toast and an empty one both come out as an empty string. Tests that must tell them
// apart ask toastMessage() directly.
QString toast(NimbTVViewModel *vm)
{
    return vm->toastMessage().value_or(QString());
}

// Loads the gateway's catalog with a search typed first, so that no default
// country narrows the list, then clears the search.
void loadWholeCatalog(NimbTVViewModel *vm)
{
    // The text itself does not matter, as long as the search is not empty when the first catalog
    // arrives. The sync is forced and not silent, so it also leaves a toast behind, which later
    // toast checks have to replace first.
    vm->world()->setWorldSearchQuery(u"x"_s);
    vm->world()->syncAllChannelsFromQuenvaris(true, false);
    waitForSync(vm);
    vm->world()->setWorldSearchQuery(QString());
}

// The channel of that id as the offline cache holds it, once pending writes are done.
std::optional<WorldIPTVChannel> cachedChannel(ops::Fixture &fx, const QString &id)
{
    // The view model writes its cache in the background, so the file is read after that write is
    // done. A second service on the same path then shows what is on disk rather than what the view
    // model holds in memory.
    fx.world->waitForPendingWrites();
    WorldIPTVCatalogService reader(fx.world->cacheFilePath());
    const auto cached = nimbAwait(reader.loadCachedSnapshot(), 10s, u"cache"_s).take();
    if (!cached)
        return std::nullopt;
    for (const WorldIPTVChannel &c : cached->channels) {
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}

// A stand-in yt-dlp: a shell script with the given body, in the folder; its
// path, or empty when it could not be written.
QString writeFakeYtDlp(const QTemporaryDir &dir, const QByteArray &body)
{
    // The script lives in the caller's folder and goes away with it, so the QTemporaryDir must
    // outlast the Fixture that runs the script.
    QFile script(dir.filePath(u"yt-dlp"_s));
    if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\n" + body) < 0)
        return {};
    // Closing writes out what is still buffered. It also has to come before the script is run,
    // since Linux refuses to execute a file that is open for writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script.fileName();
}

} // namespace

// Every slot sets up its own view model and servers. What the tests still share belongs to the
// process: the current language, which init() resets, the default settings, and the gateway's
// environment variable, which its destructor removes.
class TestViewModelWorld : public QObject
{
    Q_OBJECT

private slots:
    // Several tests leave Turkish as the language of the process. Without this reset, a test that
    // sets no language of its own would depend on which one ran before it.
    void init() { NimbLanguage::setCurrent(NimbLanguage::en); }

    // ---- load and sync ----

    void syncReportsWhereTheCatalogCameFrom()
    {
        Gateway gateway(catalog(lineUp()));
        ops::Fixture fx(ops::library({}), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::en);

        fx.vm->world()->syncAllChannelsFromQuenvaris(true, false);
        // The flag has to be up when the call returns. waitForSync relies on it: with the flag
        // raised later it would return before the sync had begun.
        QVERIFY(fx.vm->world()->isLoadingWorldCatalog());
        waitForSync(fx.vm.get());
        QVERIFY(fx.vm->world()->worldCatalog());
        QCOMPARE(fx.vm->world()->worldCatalog()->channels.size(), 5);
        QCOMPARE(fx.vm->world()->worldCountriesByCode().size(), 4);
        QCOMPARE(fx.vm->world()->worldCatalogOrigin(), std::optional(WorldIPTVCatalogOrigin::quenvaris));
        QCOMPARE(toast(fx.vm.get()), u"Quenvaris v7 · 5 channels across 4 countries"_s);
        QVERIFY(!fx.vm->toastIsError());

        // The tag comes back: not modified, in Turkish.
        fx.world->waitForPendingWrites();
        fx.vm->storeLanguage(NimbLanguage::tr);
        fx.vm->world()->syncAllChannelsFromQuenvaris(true, false);
        waitForSync(fx.vm.get());
        QCOMPARE(fx.vm->world()->worldCatalogOrigin(), std::optional(WorldIPTVCatalogOrigin::quenvarisNotModified));
        QCOMPARE(toast(fx.vm.get()), u"Quenvaris v7 · zaten güncel (5 kanal)"_s);

        // Everything down: a silent background sync says nothing, a forced one
        // shows the offline cache.
        gateway.down = true;
        fx.vm->storeLanguage(NimbLanguage::en);
        fx.vm->showToast(u"before"_s);
        // Calls the sync itself to get hold of its result. Once that is awaited the silent sync is
        // known to be over, and only then does an unchanged "before" show that it said nothing.
        auto silent = nimbAwait(fx.vm->world()->performCatalogSync(false, true), 20s, u"silent sync"_s);
        QVERIFY(silent.take());
        QCOMPARE(toast(fx.vm.get()), u"before"_s);
        fx.vm->world()->syncAllChannelsFromQuenvaris(true, false);
        waitForSync(fx.vm.get());
        QCOMPARE(fx.vm->world()->worldCatalogOrigin(), std::optional(WorldIPTVCatalogOrigin::offlineCache));
        QCOMPARE(toast(fx.vm.get()), u"Offline — showing cached 5 channels"_s);
    }

    // Each row gives the origin, the version and the number of healed channels, with the text
    // expected in both languages. The snapshot has two channels in each of them.
    void outcomeText_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("healed");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        // The fullest form: version, channel count and healed count are all present, in this
        // order.
        QTest::newRow("not modified, healed")
            << int(WorldIPTVCatalogOrigin::quenvarisNotModified) << u"2026.12"_s << 3
            << u"Quenvaris v2026.12 · already up to date (2 channels) · 3 saved channels healed"_s
            << u"Quenvaris v2026.12 · zaten güncel (2 kanal) · 3 kayıtlı kanal onarıldı"_s;
        // Without a version the "v" part is left out altogether, and a healed count of 0 adds
        // nothing at the end.
        QTest::newRow("gateway without version")
            << int(WorldIPTVCatalogOrigin::quenvaris) << QString() << 0 << u"Quenvaris 2 channels across 4 countries"_s
            << u"Quenvaris 4 ülkeden 2 kanal güncellendi"_s;
        // The version "9" is passed and must not appear in the text. A healed count of 1 still
        // reads "1 saved channels", as the text has no singular form.
        QTest::newRow("open directory has no version part")
            << int(WorldIPTVCatalogOrigin::directOpenSources) << u"9"_s << 1
            << u"Open TV Directory synced: 2 channels · 1 saved channels healed"_s
            << u"Açık TV Rehberi güncellendi: 2 kanal · 1 kayıtlı kanal onarıldı"_s;
        // Four healed channels are passed and must not be mentioned when the catalog came from the
        // cache.
        QTest::newRow("offline has no healed part")
            << int(WorldIPTVCatalogOrigin::offlineCache) << u"9"_s << 4 << u"Offline — showing cached 2 channels"_s
            << u"Çevrimdışı — önbellekteki 2 kanal gösteriliyor"_s;
    }

    void outcomeText()
    {
        QFETCH(int, origin);
        QFETCH(QString, version);
        QFETCH(int, healed);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        WorldIPTVCatalogSyncResult result;
        result.snapshot = catalog(lineUp().mid(0, 2), version);
        // catalog() stores even an empty text as a version that is present, so the row without one
        // has to clear the optional itself.
        if (version.isEmpty())
            result.snapshot.catalogVersion.reset();
        result.origin = WorldIPTVCatalogOrigin(origin);
        QCOMPARE(TVWorldController::catalogSyncOutcomeText(result, healed, NimbLanguage::en), english);
        QCOMPARE(TVWorldController::catalogSyncOutcomeText(result, healed, NimbLanguage::tr), turkish);
    }

    void failedSyncKeepsWhatWasLoaded()
    {
        Gateway gateway(catalog(lineUp()));
        // Down from the very first sync, so there is no cached catalog to show instead. That makes
        // this an error, whereas the same outage after a good sync ends with the offline cache.
        gateway.down = true;
        ops::Fixture fx(ops::library({}), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::en);

        fx.vm->world()->syncAllChannelsFromQuenvaris(true, false);
        waitForSync(fx.vm.get());
        QVERIFY(!fx.vm->world()->worldCatalog());
        QVERIFY(fx.vm->world()->worldCatalogError());
        QVERIFY(!fx.vm->world()->worldCatalogError()->isEmpty());
        QVERIFY(fx.vm->toastIsError());
        // The toast and the stored error carry the same text, so it can still be read from the
        // controller once the toast is gone.
        QCOMPARE(toast(fx.vm.get()), *fx.vm->world()->worldCatalogError());

        // A later sync that works clears the error.
        gateway.down = false;
        fx.vm->world()->syncAllChannelsFromQuenvaris(true, false);
        waitForSync(fx.vm.get());
        QVERIFY(fx.vm->world()->worldCatalog());
        QVERIFY(!fx.vm->world()->worldCatalogError());
    }

    void syncAskedDuringASyncRunsAfterIt()
    {
        Gateway gateway(catalog(lineUp()));
        // Keeps the first request open for 400 ms, long enough for the second sync to be asked for
        // while the first is still waiting.
        gateway.delayMs = 400;
        ops::Fixture fx(ops::library({}), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::en);

        fx.vm->world()->syncAllChannelsFromQuenvaris(false, true);
        fx.vm->world()->syncAllChannelsFromQuenvaris(true, false); // while the first one waits
        // Counting requests shows that the second sync really ran. The loading flag alone would
        // also go down if the second call had been dropped.
        QTRY_COMPARE_WITH_TIMEOUT(gateway.server.requestCount(kGatewayPath), 2, 20000);
        waitForSync(fx.vm.get());
        // The first, silent one says nothing: the toast is the second one's.
        QVERIFY(toast(fx.vm.get()).startsWith(u"Quenvaris v7 · "_s));
        QVERIFY(!fx.vm->world()->isLoadingWorldCatalog());
    }

    void freshCatalogIsNotFetchedAgain()
    {
        Gateway gateway(catalog(lineUp()));
        ops::Fixture fx(ops::library({}), gateway.options());
        fx.vm->world()->syncAllChannelsFromQuenvaris(true, false);
        waitForSync(fx.vm.get());
        QCOMPARE(gateway.server.requestCount(kGatewayPath), 1);

        // Counts changes of the loading flag: none while the catalog is fresh, then at least two
        // once it is stale, up and down.
        QSignalSpy loading(fx.vm->world(), &TVWorldController::isLoadingWorldCatalogChanged);
        fx.vm->world()->loadWorldIPTVCatalogIfNeeded(false);
        QCOMPARE(loading.size(), 0);
        // Six hours and a minute later it is stale.
        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(6 * 3600 + 60);
        // Nothing but the clock moves, by 6 * 3600 + 60 = 21660 seconds, so the catalog's age is
        // judged by the view model's clock and not by the system's.
        fx.vm->setClock([later] { return later; });
        fx.vm->world()->loadWorldIPTVCatalogIfNeeded(false);
        waitForSync(fx.vm.get());
        QVERIFY(loading.size() >= 2);
    }

    // The second row stores a catalog without channels, which must not be taken for a loaded one.
    void startUpReadsTheCacheSilently_data()
    {
        QTest::addColumn<int>("channelCount");
        QTest::newRow("cached catalog") << 5;
        QTest::newRow("empty cached catalog") << 0;
    }

    void startUpReadsTheCacheSilently()
    {
        QFETCH(int, channelCount);
        QTemporaryDir dir;
        const QString libraryPath = dir.filePath(u"library.json"_s);
        // Library and cache are written before the view model exists, because what it reads at
        // start-up is what is tested here.
        nimbWriteLibrary(libraryPath, ops::library({}));
        {
            // The inner scope ends the writer's life before the view model opens the same file.
            // Waiting for the pending writes makes sure that the file is complete by then.
            WorldIPTVCatalogService writer(dir.filePath(u"world-cache.json"_s));
            writer.persistCachedSnapshot(catalog(lineUp().mid(0, channelCount)));
            writer.waitForPendingWrites();
        }
        NimbViewModelServices services(libraryPath, dir.path());
        NimbTVViewModel *vm = services.makeViewModel();
        if (channelCount == 0) {
            // There is no signal to wait for when nothing should happen, so the read gets a fixed
            // 300 ms before the catalog is checked to be still missing.
            QTest::qWait(300);
            QVERIFY(!vm->world()->worldCatalog());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(vm->world()->worldCatalog().has_value(), 10000);
        QCOMPARE(vm->world()->worldCatalog()->channels.size(), channelCount);
        // A catalog read at start-up is not the outcome of a sync, so it has neither an origin nor
        // a toast. The filtered list is filled all the same, ready to be shown.
        QVERIFY(!vm->world()->worldCatalogOrigin());
        QVERIFY(!vm->toastMessage());
        QVERIFY(!vm->world()->worldFilteredCache().isEmpty());
    }

    // ---- default country, filter and language follow ----

    void firstCatalogPicksTheLanguagesCountry()
    {
        Gateway gateway(catalog(lineUp()));
        ops::Fixture fx(ops::library({}), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::tr);
        fx.vm->world()->syncAllChannelsFromQuenvaris(true, false);
        waitForSync(fx.vm.get());
        // No search is typed and no country chosen, so Turkish picks TR. The choice is also
        // recorded as an automatic one, and the list goes from five channels to the two Turkish
        // ones.
        QCOMPARE(fx.vm->world()->worldFilter().countryCode, std::optional(u"TR"_s));
        QCOMPARE(fx.vm->world()->autoSelectedLanguageCountryCode(), std::optional(u"TR"_s));
        QCOMPARE(ids(fx.vm->world()->worldFilteredCache()), QStringList({ u"trt1.tr"_s, u"show.tr"_s }));

        // Later loads never pick again.
        fx.vm->world()->selectWorldCountry(std::nullopt);
        fx.vm->world()->syncAllChannelsFromQuenvaris(true, false);
        waitForSync(fx.vm.get());
        QVERIFY(!fx.vm->world()->worldFilter().countryCode);
        QCOMPARE(fx.vm->world()->worldFilteredCache().size(), 5);
    }

    void typedSearchBeforeTheFirstLoadKeepsTheWholeCatalog()
    {
        Gateway gateway(catalog(lineUp()));
        ops::Fixture fx(ops::library({}), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::tr);
        fx.vm->world()->setWorldSearchQuery(u"bbc"_s);
        fx.vm->world()->syncAllChannelsFromQuenvaris(true, false);
        waitForSync(fx.vm.get());
        // The language is Turkish here too. Had TR been picked as the default, the search for
        // "bbc" would have come back empty, since that channel is British.
        QVERIFY(!fx.vm->world()->worldFilter().countryCode);
        QCOMPARE(ids(fx.vm->world()->worldFilteredCache()), QStringList({ u"bbc.gb"_s }));
    }

    // The search index is built on a worker after every catalog or language
    // change; meanwhile, and after it lands, a search finds what the language
    // shown names (country names are matched in the user's language).
    void searchFollowsTheLanguageBeforeAndAfterItsIndex_data()
    {
        // The language column holds the raw value that NimbLanguage is built from; the expected
        // column holds channel ids in list order.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("English country name") << u"en"_s << u"germany"_s << QStringList({ u"ard.de"_s });
        // The channel is called Das Erste, so a match for "almanya" can come from nothing but the
        // Turkish name of its country.
        QTest::newRow("Turkish country name") << u"tr"_s << u"almanya"_s << QStringList({ u"ard.de"_s });
        QTest::newRow("Turkish letters") << u"tr"_s << u"krallık"_s << QStringList({ u"bbc.gb"_s });
        // Matches by the channel's own name, to show that such a search works whatever language is
        // active.
        QTest::newRow("channel name") << u"tr"_s << u"news"_s << QStringList({ u"abc.us"_s });
    }

    void searchFollowsTheLanguageBeforeAndAfterItsIndex()
    {
        QFETCH(QString, language);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Gateway gateway(catalog(lineUp()));
        ops::Fixture fx(ops::library({}), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::en);
        loadWholeCatalog(fx.vm.get());
        // Waits for the English index first, so that an outdated index is in place when the
        // language changes. A search that went on using it would not find "almanya".
        QTRY_VERIFY(fx.vm->world()->isWorldSearchIndexInPlace()); // the English one

        fx.vm->setLanguage(*NimbLanguage::fromRawValue(language));
        // A change of language can move the country filter too, so it is cleared after the switch;
        // otherwise a match from another country would be hidden.
        fx.vm->world()->selectWorldCountry(std::nullopt);
        fx.vm->world()->setWorldSearchQuery(query);
        QCOMPARE(ids(fx.vm->world()->worldFilteredCache()), expected);
        QTRY_VERIFY(fx.vm->world()->isWorldSearchIndexInPlace());
        // The query is taken away and typed again so that the filter really changes and the list
        // is searched anew, this time with the new index in place.
        fx.vm->world()->setWorldSearchQuery(QString());
        fx.vm->world()->setWorldSearchQuery(query);
        QCOMPARE(ids(fx.vm->world()->worldFilteredCache()), expected);
    }

    // A search field's edit searches on a worker once the index is in place:
    // the filter takes the query at once, the list follows; an answer that a
    // later change overtook never lands, and what acts on the list waits for it.
    void editedQueryIsSearchedInTheBackground()
    {
        Gateway gateway(catalog(lineUp()));
        ops::Fixture fx(ops::library({}), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::en);
        loadWholeCatalog(fx.vm.get());
        TVWorldController *world = fx.vm->world();
        // Makes sure that no country narrows the list, since the checks below count on all five
        // channels.
        world->selectWorldCountry(std::nullopt);

        // Before the index: at once, as setWorldSearchQuery.
        if (!world->isWorldSearchIndexInPlace()) {
            // Whether this branch runs depends on how fast the index was built. It clears its
            // query at the end, so the rest of the test starts from the whole list either way.
            world->editWorldSearchQuery(u"bbc"_s);
            QVERIFY(!world->isWorldFilteredCachePending());
            QCOMPARE(ids(world->worldFilteredCache()), QStringList({ u"bbc.gb"_s }));
            world->setWorldSearchQuery(QString());
        }
        QTRY_VERIFY(world->isWorldSearchIndexInPlace());
        const QStringList everything = ids(world->worldFilteredCache());
        QCOMPARE(everything.size(), 5);

        // The answer arrives; the list until then is the former one. (A worker
        // quick enough to finish before the edit returns answers at once.)
        QSignalSpy lists(world, &TVWorldController::worldFilteredCacheChanged);
        // The filter and the list change at different moments: the query is readable as soon as
        // the call returns, while the list may still be the former five channels.
        world->editWorldSearchQuery(u"bbc"_s);
        QCOMPARE(world->worldFilter().query, u"bbc"_s);
        if (world->isWorldFilteredCachePending())
            QCOMPARE(ids(world->worldFilteredCache()), everything);
        QTRY_VERIFY(!world->isWorldFilteredCachePending());
        QCOMPARE(ids(world->worldFilteredCache()), QStringList({ u"bbc.gb"_s }));
        // One edit makes one change of the list. Emptying it first and filling it when the answer
        // arrives would count as two and show as a flicker.
        QCOMPARE(lists.count(), 1);

        // A later change of the filter drops the answer still on its way.
        world->editWorldSearchQuery(u"news"_s);
        // The country change is searched at once, with the query "news" still in the filter, which
        // is why nothing is pending afterwards. If the overtaken answer landed it would bring in
        // ABC News, an American channel that this filter excludes.
        world->selectWorldCountryCode(u"DE"_s);
        QVERIFY(!world->isWorldFilteredCachePending());
        const QStringList settled = ids(world->worldFilteredCache());
        QTest::qWait(200); // the worker's answer has come and gone
        QCOMPARE(ids(world->worldFilteredCache()), settled);
        QCOMPARE(world->worldFilter().query, u"news"_s);
        // Without this the next searches would run inside Germany, and "show" would find nothing.
        world->selectWorldCountry(std::nullopt);

        // Several edits in a row: only the last one's list stays.
        for (const QString &query : { u"t"_s, u"tr"_s, u"trt"_s, u"show"_s })
            world->editWorldSearchQuery(query);
        QTRY_VERIFY(!world->isWorldFilteredCachePending());
        // Gives overtaken answers time to arrive after the last one. "t", "tr" and "trt" match
        // other channels than "show" does, so a late one would be seen in the list.
        QTest::qWait(100);
        QCOMPARE(ids(world->worldFilteredCache()), QStringList({ u"show.tr"_s }));

        // A profile made from the filter right after an edit takes the new list.
        QSignalSpy profiles(world, &TVWorldController::profileCreationRequested);
        // The list still holds Show TV at this point. The call that follows has to finish the
        // pending search first, or the new profile would be made from the wrong channel.
        world->editWorldSearchQuery(u"das erste"_s);
        world->createProfileFromCurrentWorldFilter();
        QCOMPARE(profiles.count(), 1);
        // The request carries the finished profile as its first argument, so its channels can be
        // checked without looking at the library.
        const TVProfile profile = profiles.at(0).at(0).value<TVProfile>();
        QCOMPARE(profile.channels.size(), 1);
        QCOMPARE(profile.channels.at(0).name, u"Das Erste"_s);
        QVERIFY(!world->isWorldFilteredCachePending());
    }

    void filterChanges()
    {
        Gateway gateway(catalog(lineUp()));
        ops::Fixture fx(ops::library({}), gateway.options());
        loadWholeCatalog(fx.vm.get());
        QCOMPARE(fx.vm->world()->worldFilteredCache().size(), 5);

        QSignalSpy filterSpy(fx.vm->world(), &TVWorldController::worldFilterChanged);
        QSignalSpy listSpy(fx.vm->world(), &TVWorldController::worldFilteredCacheChanged);
        // Nothing is a favourite yet, so the switch empties the list. Picking a country afterwards
        // turns the switch off again, and the lower-case code is stored as DE.
        fx.vm->world()->setWorldFilterSwitch(u"favoritesOnly"_s, true);
        QVERIFY(fx.vm->world()->worldFilteredCache().isEmpty());
        fx.vm->world()->selectWorldCountry(u"de"_s);
        QCOMPARE(fx.vm->world()->worldFilter().countryCode, std::optional(u"DE"_s));
        QVERIFY(!fx.vm->world()->worldFilter().favoritesOnly);
        QCOMPARE(ids(fx.vm->world()->worldFilteredCache()), QStringList({ u"ard.de"_s }));
        // One change from the switch and one from the country. The country pick alters two parts
        // of the filter, the code and the favourites switch, and is still published once.
        QCOMPARE(filterSpy.size(), 2);
        QCOMPARE(listSpy.size(), 2);

        // The same country again publishes nothing, but counts as a manual choice.
        fx.vm->world()->setHasUserManuallyChosenWorldCountry(false);
        // The flag was lowered just before, so it is this call that raises it, even though the
        // filter stays as it is.
        fx.vm->world()->selectWorldCountry(u"DE"_s);
        QCOMPARE(filterSpy.size(), 2);
        QCOMPARE(listSpy.size(), 2);
        QVERIFY(fx.vm->world()->hasUserManuallyChosenWorldCountry());

        // Category ids are stored in lower case and country codes in upper case, whatever the
        // caller passes.
        fx.vm->world()->selectWorldCategory(u"NEWS"_s);
        QCOMPARE(fx.vm->world()->worldFilter().categoryID, std::optional(u"news"_s));
        // The variants that take a plain string treat an empty one as "no choice" and clear the
        // value instead of filtering by an empty code.
        fx.vm->world()->selectWorldCountryCode(QString());
        QVERIFY(!fx.vm->world()->worldFilter().countryCode);
        fx.vm->world()->selectWorldCategoryID(QString());
        QCOMPARE(fx.vm->world()->worldFilteredCache().size(), 5);
    }

    void languageFollow_data()
    {
        QTest::addColumn<QString>("picked"); // chosen by hand while Turkish is active; empty: none
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("favoritesOnly");
        QTest::addColumn<bool>("follows"); // the country moves to English's country
        // Germany is neither language's country, so choosing it counts as a wish of its own and
        // survives the change of language.
        QTest::newRow("hand-picked DE stays") << u"DE"_s << QString() << false << false;
        // TR picked by hand is the same country that Turkish would have given, so it moves along
        // just like the automatic one in the next row.
        QTest::newRow("hand-picked language country follows") << u"TR"_s << QString() << false << true;
        QTest::newRow("automatic country follows") << QString() << QString() << false << true;
        QTest::newRow("search text holds it") << QString() << u"t"_s << false << false;
        QTest::newRow("favourites hold it") << QString() << QString() << true << false;
    }

    void languageFollow()
    {
        QFETCH(QString, picked);
        QFETCH(QString, query);
        QFETCH(bool, favoritesOnly);
        QFETCH(bool, follows);
        // Which country English stands for depends on the machine's locale, so it is asked for in
        // the same way the application does. The fixture knows GB and US; on a locale that gives
        // another country the test is skipped.
        const QString english = WorldIPTVCountryHelper::primaryCountryCode(NimbLanguage::en, QLocale());
        if (!QStringList({ u"GB"_s, u"US"_s }).contains(english))
            QSKIP("the English country of this locale is not in the fixture");

        Gateway gateway(catalog(lineUp()));
        ops::Fixture fx(ops::library({}), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::tr);
        fx.vm->world()->syncAllChannelsFromQuenvaris(true, false);
        waitForSync(fx.vm.get());
        QCOMPARE(fx.vm->world()->worldFilter().countryCode, std::optional(u"TR"_s));
        if (!picked.isEmpty())
            fx.vm->world()->selectWorldCountry(picked);
        if (!query.isEmpty())
            fx.vm->world()->setWorldSearchQuery(query);
        if (favoritesOnly)
            fx.vm->world()->setWorldFilterSwitch(u"favoritesOnly"_s, true);
        // Read after the row's own choices, so a row that must not follow is compared with what
        // was in force just before the change: DE in the first row, TR in the last two.
        const auto before = fx.vm->world()->worldFilter().countryCode;

        fx.vm->setLanguage(NimbLanguage::en);
        QCOMPARE(fx.vm->world()->worldFilter().countryCode, follows ? std::optional(english) : before);
    }

    void languageChangeWithoutCatalogChangesNothing()
    {
        // There is no gateway and no sync here, so there is no catalog from which a country could
        // be picked. The filter must not even announce a change.
        ops::Fixture fx(ops::library({}));
        QSignalSpy filterSpy(fx.vm->world(), &TVWorldController::worldFilterChanged);
        fx.vm->setLanguage(NimbLanguage::tr);
        QCOMPARE(filterSpy.size(), 0);
        QVERIFY(fx.vm->world()->worldFilteredCache().isEmpty());
    }

    void effectiveHealth_data()
    {
        QTest::addColumn<QString>("catalogHealth");
        QTest::addColumn<bool>("youTube");
        QTest::addColumn<int>("localOverride"); // -1: none
        QTest::addColumn<int>("expected");
        const int none = -1;
        QTest::newRow("no text") << QString() << false << none << int(TVChannelHealthStatus::unknown);
        QTest::newRow("healthy") << u"healthy"_s << false << none << int(TVChannelHealthStatus::healthy);
        QTest::newRow("dead") << u"dead"_s << false << none << int(TVChannelHealthStatus::dead);
        // The dead verdict is about the streams. A channel with a YouTube query has another way to
        // be played, so it counts as unknown and not as dead.
        QTest::newRow("dead with YouTube") << u"dead"_s << true << none << int(TVChannelHealthStatus::unknown);
        // A degraded channel is neither healthy nor dead, and is reported as unknown.
        QTest::newRow("degraded") << u"degraded"_s << false << none << int(TVChannelHealthStatus::unknown);
        // The override beats the catalog in both directions: it revives a dead channel here and
        // condemns a healthy one in the next row.
        QTest::newRow("local verdict wins")
            << u"dead"_s << true << int(TVChannelHealthStatus::healthy) << int(TVChannelHealthStatus::healthy);
        QTest::newRow("local dead wins") << u"healthy"_s << false << int(TVChannelHealthStatus::dead)
                                         << int(TVChannelHealthStatus::dead);
    }

    void effectiveHealth()
    {
        QFETCH(QString, catalogHealth);
        QFETCH(bool, youTube);
        QFETCH(int, localOverride);
        QFETCH(int, expected);
        ops::Fixture fx(ops::library({}));
        const WorldIPTVChannel c = world(u"c"_s, u"C"_s, u"TR"_s, { stream(u"http://127.0.0.1:9/c.m3u8"_s) },
            catalogHealth.isEmpty() ? std::nullopt : std::optional(catalogHealth),
            youTube ? std::optional(u"c live"_s) : std::nullopt);
        // With -1 the override map stays empty and the catalog's own text decides.
        if (localOverride >= 0)
            fx.vm->world()->setWorldLocalHealthOverrides({ { u"c"_s, TVChannelHealthStatus(localOverride) } });
        QCOMPARE(int(fx.vm->world()->effectiveWorldChannelHealth(c)), expected);
    }

    // ---- tune, zap, surf, twin ----

    void tuneKeepsFailoverMemoryForTheSameChannel()
    {
        ops::Fixture fx(ops::library({}));
        const QString base = u"http://127.0.0.1:9/"_s;
        const WorldIPTVChannel a = world(u"a"_s, u"A"_s, u"TR"_s, { stream(base + u"a0.m3u8"_s) });
        const WorldIPTVChannel b = world(u"b"_s, u"B"_s, u"DE"_s,
            { stream(base + u"b0.m3u8"_s), stream(u"https://127.0.0.1:9/b1.m3u8"_s), stream(base + u"b2.m3u8"_s) });

        fx.vm->stage()->tuneWorldChannel(a);
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, u"a"_s);
        // The stage was empty before this tune, so there is no previous channel to remember.
        QVERIFY(!fx.vm->stage()->lastWorldChannel());
        QCOMPARE(fx.vm->stage()->primarySlot()->currentStreamURL(), std::optional(QUrl(base + u"a0.m3u8"_s)));

        // Index 7 is past the end of three streams and is brought down to the last one, 2, instead
        // of being refused.
        fx.vm->stage()->tuneWorldChannel(b, 7);
        QCOMPARE(fx.vm->stage()->lastWorldChannel()->id, u"a"_s);
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), 2);
        QCOMPARE(fx.vm->stage()->primarySlot()->currentStreamURL(), std::optional(QUrl(base + u"b2.m3u8"_s)));

        {
            auto memory = fx.vm->stage()->failoverMemory();
            memory.reconnectAttemptCount = 2;
            // Records stream 1's https address as one whose http twin was chosen. The counter and
            // the YouTube entry are set as well, so that each part of the memory can be followed
            // through the next tunes.
            memory.triedHTTPFallbackURLs.insert(u"https://127.0.0.1:9/b1.m3u8"_s);
            memory.triedYouTubeFallbackChannelIDs.insert(u"b"_s);
            fx.vm->stage()->setFailoverMemory(memory);
        }
        // The same channel again, with the third argument set, so the memory survives. As b1's
        // https address is in it, the stream is opened over http. The previous channel stays "a",
        // because "b" does not replace itself.
        fx.vm->stage()->tuneWorldChannel(b, 1, true);
        QCOMPARE(fx.vm->stage()->primarySlot()->currentStreamURL(), std::optional(QUrl(u"http://127.0.0.1:9/b1.m3u8"_s)));
        QCOMPARE(fx.vm->stage()->lastWorldChannel()->id, u"a"_s);
        QCOMPARE(fx.vm->stage()->failoverMemory().reconnectAttemptCount, 2);
        QVERIFY(fx.vm->stage()->failoverMemory().triedYouTubeFallbackChannelIDs.contains(u"b"_s));
        QCOMPARE(fx.vm->stage()->failoverMemory().triedHTTPFallbackURLs.size(), 1);

        // Another channel starts with a fresh memory: what failed for "b" says nothing about "a".
        fx.vm->stage()->tuneWorldChannel(a);
        QCOMPARE(fx.vm->stage()->lastWorldChannel()->id, u"b"_s);
        QCOMPARE(fx.vm->stage()->failoverMemory().reconnectAttemptCount, 0);
        QVERIFY(fx.vm->stage()->failoverMemory().triedHTTPFallbackURLs.isEmpty());
        // The previous-channel key alternates.
        fx.vm->stage()->switchToLastWorldChannel();
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, u"b"_s);
        fx.vm->stage()->switchToLastWorldChannel();
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, u"a"_s);
    }

    void tuneFailuresLeaveThePictureAlone_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("youTube");
        QTest::addColumn<QString>("message");
        QTest::newRow("no streams") << QString() << QString() << u"No playable stream available for Bad."_s;
        QTest::newRow("invalid address") << u"http://[bad"_s << QString() << u"Invalid stream URL for Bad."_s;
        // The message is left empty because the test does not pin its text; it checks just that
        // the toast is an error.
        QTest::newRow("no yt-dlp for the YouTube fallback") << QString() << u"bad live"_s << QString();
    }

    void tuneFailuresLeaveThePictureAlone()
    {
        QFETCH(QString, address);
        QFETCH(QString, youTube);
        QFETCH(QString, message);
        ops::Fixture fx(ops::library({}));
        fx.vm->storeLanguage(NimbLanguage::en);
        const WorldIPTVChannel good = world(u"g"_s, u"Good"_s, u"TR"_s, { stream(u"http://127.0.0.1:9/g.m3u8"_s) });
        // Something must be on the stage first, so that the failed tune can be seen to leave its
        // channel and address alone.
        fx.vm->stage()->tuneWorldChannel(good);
        QList<WorldIPTVStream> streams;
        if (!address.isEmpty())
            streams.append(stream(address));
        const WorldIPTVChannel bad = world(u"b"_s, u"Bad"_s, u"TR"_s, streams, std::nullopt,
            youTube.isEmpty() ? std::nullopt : std::optional(youTube));
        fx.vm->stage()->tuneWorldChannel(bad);
        QVERIFY(fx.vm->toastIsError());
        if (!message.isEmpty())
            QCOMPARE(toast(fx.vm.get()), message);
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, u"g"_s);
        QCOMPARE(fx.vm->stage()->primarySlot()->currentStreamURL(), std::optional(QUrl(u"http://127.0.0.1:9/g.m3u8"_s)));
        // With no tool to run, no search took place, so the channel must not be marked as tried.
        // This matters for the row with a YouTube query; the other two have none.
        QVERIFY(!fx.vm->stage()->failoverMemory().triedYouTubeFallbackChannelIDs.contains(u"b"_s));
    }

    // A YouTube Live search that finds nothing to play gives the stage back the
    // world channel and stream it had, and the last channel before it.
    void failedYouTubeSearchGivesTheStageBack_data()
    {
        QTest::addColumn<QByteArray>("tool"); // the stand-in yt-dlp's script after its first line
        // The first script fails with a message on the error output. The second ends well but
        // prints nothing, which has to be handled as a failure too.
        QTest::newRow("search fails") << QByteArray("echo 'ERROR: [youtube:search] Unable to download' >&2\nexit 1\n");
        QTest::newRow("nothing live found") << QByteArray("exit 0\n");
    }

    void failedYouTubeSearchGivesTheStageBack()
    {
        QFETCH(QByteArray, tool);
        QTemporaryDir dir;
        const QString script = writeFakeYtDlp(dir, tool);
        QVERIFY(!script.isEmpty());
        ops::Fixture fx(ops::library({}), { .ytDlpURL = QUrl::fromLocalFile(script) });
        fx.vm->storeLanguage(NimbLanguage::en);
        const QString base = u"http://127.0.0.1:9/"_s;
        const WorldIPTVChannel earlier = world(u"e"_s, u"Earlier"_s, u"TR"_s, { stream(base + u"e.m3u8"_s) });
        const WorldIPTVChannel shown
            = world(u"g"_s, u"Good"_s, u"TR"_s, { stream(base + u"g0.m3u8"_s), stream(base + u"g1.m3u8"_s) });
        // The state is set directly, without a tune, so no stream runs. The index is 1 on purpose:
        // a stage given back with the default index 0 would be caught.
        fx.vm->stage()->setLastWorldChannel(earlier);
        fx.vm->stage()->setActiveWorldChannel(shown);
        fx.vm->stage()->setActiveWorldStreamIndex(1);

        const WorldIPTVChannel searched
            = world(u"s"_s, u"Searched"_s, u"DE"_s, {}, std::nullopt, std::optional(u"searched live"_s));
        fx.vm->stage()->tuneWorldChannelViaYouTubeLive(searched);
        // The searched channel is on the stage as soon as the call returns and pushes "g" to the
        // previous place. Both have to be undone on failure, so "e" must come back as the previous
        // channel and not be lost.
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, u"s"_s); // while it searches
        QCOMPARE(fx.vm->stage()->lastWorldChannel()->id, u"g"_s);
        QVERIFY(fx.vm->stage()->isTuning());
        // The search runs as a separate process, so its end is waited for with a generous limit.
        QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->stage()->isTuning(), 20000);
        QVERIFY(fx.vm->toastIsError());
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, u"g"_s);
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), 1);
        QCOMPARE(fx.vm->stage()->lastWorldChannel()->id, u"e"_s);
        // Tried once: failover does not send it to YouTube again.
        QVERIFY(fx.vm->stage()->failoverMemory().triedYouTubeFallbackChannelIDs.contains(u"s"_s));
    }

    // On a web page stage, YouTube Live that cannot be reached (or finds nothing)
    // says so and gives the stage its page back rather than a black stage still
    // labelled "Source: Web"; once the page is closed the picker no longer names
    // the web player.
    void youTubeLiveFromAWebPageThatFails_data()
    {
        // The rows cover both ways to fail, a tool that reports an error and one that finds
        // nothing, each in another language so that the badge is checked in both.
        QTest::addColumn<QByteArray>("tool"); // the stand-in yt-dlp's script after its first line
        QTest::addColumn<NimbLanguage>("language");
        QTest::addColumn<QString>("webBadge");
        QTest::addColumn<bool>("errorToast");
        QTest::newRow("cannot be reached, en")
            << QByteArray("echo 'ERROR: Unable to download: connection refused' >&2\nexit 1\n")
            << NimbLanguage(NimbLanguage::en) << u"Source: Web"_s << true;
        QTest::newRow("nothing live found, tr") << QByteArray("exit 0\n") << NimbLanguage(NimbLanguage::tr)
                                                << u"Kaynak: Web"_s << true;
    }

    void youTubeLiveFromAWebPageThatFails()
    {
        QFETCH(QByteArray, tool);
        QFETCH(NimbLanguage, language);
        QFETCH(QString, webBadge);
        QFETCH(bool, errorToast);
        QTemporaryDir dir;
        const QString script = writeFakeYtDlp(dir, tool);
        QVERIFY(!script.isEmpty());
        ops::Fixture fx(ops::library({}), { .ytDlpURL = QUrl::fromLocalFile(script) });
        fx.vm->storeLanguage(language);
        // Only a web page and the YouTube search: the web player is the first source.
        const QString page = u"https://tv.example.invalid/live"_s;
        // The channel has no streams, which leaves exactly two sources: its web page and the
        // YouTube search.
        const WorldIPTVChannel channel
            = withWebPage(world(u"w"_s, u"Web TV"_s, u"DE"_s, {}, std::nullopt, std::optional(u"web tv live"_s)), page);
        TVStageController *stage = fx.vm->stage();
        stage->openOfficialWebBroadcast(channel);
        QCOMPARE(stage->activeWebBroadcastURL(), std::optional(QUrl(page)));
        QCOMPARE(stage->activeBroadcastSourceBadge(), webBadge);
        const QList<TVBroadcastSourceOption> options = stage->activeBroadcastSources();
        QCOMPARE(options.size(), 2);
        // Confirms that the last option is the YouTube search before it is chosen by its id below.
        QVERIFY(std::holds_alternative<TVYouTubeLiveSource>(options.last().kind));

        stage->switchActiveBroadcastSourceID(options.last().id);
        // Both conditions are waited for together: the search must be over and the page must be
        // back. Looking at one of them alone could catch the stage in between.
        QTRY_VERIFY_WITH_TIMEOUT(!stage->isTuning() && stage->activeWebBroadcastURL(), 20000);
        QCOMPARE(stage->activeWebBroadcastURL(), std::optional(QUrl(page)));
        QCOMPARE(stage->activeWorldChannel()->id, u"w"_s);
        QCOMPARE(stage->activeBroadcastSourceBadge(), webBadge);
        QCOMPARE(fx.vm->toastIsError(), errorToast);

        stage->closeOfficialWebBroadcast();
        QVERIFY(!stage->activeWebBroadcastURL());
        QVERIFY(!stage->primarySlot()->currentStreamURL());
        // With the page closed nothing is playing, so the badge goes from naming the web player to
        // counting the sources that could be chosen.
        QVERIFY(stage->activeBroadcastSourceBadge() != webBadge);
        QCOMPARE(stage->activeBroadcastSourceBadge(),
                 language == NimbLanguage::tr ? u"Kaynaklar (2)"_s : u"Sources (2)"_s);
    }

    // The broadcaster's web player takes the main stage for the world channel (in
    // a multiview layout the primary slot's tile): the picture stops, overlays
    // close, the channel on the stage moves to "last" unless it is the same one;
    // closing takes the page away and starts nothing.
    void officialWebPlayerTakesTheStage_data()
    {
        QTest::addColumn<bool>("dual");
        QTest::addColumn<bool>("sameChannel");
        QTest::newRow("single layout, another channel") << false << false;
        QTest::newRow("single layout, the channel on the stage") << false << true;
        QTest::newRow("dual layout: the primary tile") << true << false;
    }

    void officialWebPlayerTakesTheStage()
    {
        QFETCH(bool, dual);
        QFETCH(bool, sameChannel);
        ops::Fixture fx(ops::library({}));
        fx.vm->storeLanguage(NimbLanguage::en);
        const QString base = u"http://127.0.0.1:9/"_s;
        const QUrl page(u"https://tv.example.invalid/live"_s);
        // The channel has a stream of its own as well. An empty address on the slot therefore
        // shows that the page took the picture's place, not that there was nothing to play.
        const WorldIPTVChannel web = WorldIPTVChannel::make(u"w"_s, u"Web TV"_s, {}, u"DE"_s, { u"general"_s },
            std::nullopt, std::nullopt, { stream(base + u"w.m3u8"_s) }, std::nullopt, page.toString(), std::nullopt,
            false, std::nullopt, std::nullopt);
        const WorldIPTVChannel before
            = sameChannel ? web : world(u"o"_s, u"Other"_s, u"GB"_s, { stream(base + u"o.m3u8"_s) });
        // Gives the stage a previous channel from the start, so the test can tell whether opening
        // the page replaced it or left it alone.
        fx.vm->stage()->setLastWorldChannel(world(u"e"_s, u"Earlier"_s, u"TR"_s, { stream(base + u"e.m3u8"_s) }));
        fx.vm->stage()->tuneWorldChannel(before, 0);
        QVERIFY(fx.vm->stage()->primarySlot()->currentStreamURL());
        if (dual)
            fx.vm->multiview()->storeMultiviewLayout(MultiviewLayout::dual);
        fx.vm->chrome()->setGuideVisible(true);

        fx.vm->stage()->openOfficialWebBroadcast(web);
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, u"w"_s);
        // Opening the page for the channel already on the stage keeps "e" as the previous one.
        // With another channel on the stage, that one, "o", moves there.
        QCOMPARE(fx.vm->stage()->lastWorldChannel()->id, sameChannel ? u"e"_s : u"o"_s);
        QVERIFY(!fx.vm->stage()->primarySlot()->currentStreamURL());
        QVERIFY(!fx.vm->chrome()->isGuideVisible());
        QVERIFY(!fx.vm->stage()->isTuning());
        // The page's address is kept in one of two places, depending on the layout: under tile 0
        // in the multiview map for dual, on the stage for single. The other place must stay empty,
        // or the page would be shown twice.
        if (dual) {
            QVERIFY(!fx.vm->stage()->activeWebBroadcastURL());
            QCOMPARE(fx.vm->multiview()->multiviewWebURLs().value(0), page);
        } else {
            QCOMPARE(fx.vm->stage()->activeWebBroadcastURL(), std::optional(page));
            QCOMPARE(fx.vm->stage()->activeWebBroadcastTitle(), std::optional(WorldIPTVCountryHelper::flag(u"DE"_s) + u" Web TV"_s));
            QVERIFY(!fx.vm->multiview()->multiviewWebURLs().contains(0));
        }
        QCOMPARE(::toast(fx.vm.get()), u"Web TV · playing in Official Web Player"_s);
        QVERIFY(!fx.vm->toastIsError());

        fx.vm->stage()->closeOfficialWebBroadcast();
        QVERIFY(!fx.vm->stage()->activeWebBroadcastURL());
        QVERIFY(!fx.vm->stage()->activeWebBroadcastTitle());
        QVERIFY(!fx.vm->multiview()->multiviewWebURLs().contains(0));
        // The channel stays on the stage after its page is closed, but its stream is not started,
        // so the slot has no address until something is tuned.
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, u"w"_s);
        QVERIFY(!fx.vm->stage()->primarySlot()->currentStreamURL());
    }

    // Without a web address nothing changes but the bilingual error.
    void noOfficialWebPlayerLeavesThePictureAlone()
    {
        ops::Fixture fx(ops::library({}));
        fx.vm->storeLanguage(NimbLanguage::tr);
        const WorldIPTVChannel playing = world(u"p"_s, u"Playing"_s, u"TR"_s, { stream(u"http://127.0.0.1:9/p.m3u8"_s) });
        fx.vm->stage()->tuneWorldChannel(playing, 0);
        // Remembered before the refused call, so that the check below shows the same stream still
        // in the slot and not a restart with another address.
        const auto url = fx.vm->stage()->primarySlot()->currentStreamURL();
        QVERIFY(url);
        fx.vm->stage()->openOfficialWebBroadcast(world(u"n"_s, u"No Web"_s, u"DE"_s, { stream(u"http://127.0.0.1:9/n.m3u8"_s) }));
        QCOMPARE(::toast(fx.vm.get()), u"No Web için resmi web oynatıcı bulunamadı."_s);
        QVERIFY(fx.vm->toastIsError());
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, u"p"_s);
        QCOMPARE(fx.vm->stage()->primarySlot()->currentStreamURL(), url);
        QVERIFY(!fx.vm->stage()->activeWebBroadcastURL());
    }

    // Which official web addresses count as a web player, and what a world tune
    // at stream 0 or 1 then does with a channel that has no usable stream: the
    // web player where there is one the stage can show, else its streams (or
    // the no-stream error). Only http and https pages count.
    void webPlayerGateDecidesTheWorldTune_data()
    {
        QTest::addColumn<QString>("page");
        // The two kinds of trouble sit in different places: "dead" marks both streams, while
        // "degraded" marks the channel and leaves its streams unmarked.
        QTest::addColumn<QString>("streams"); // "none", "dead" (both dead), "degraded" (channel), "fine"
        QTest::addColumn<int>("streamIndex");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("outcome"); // "web", "stream <n>", "no stream"
        const QString https = u"https://tv.example.invalid/live"_s;
        QTest::newRow("https page, no streams") << https << u"none"_s << 0 << true << u"web"_s;
        QTest::newRow("http page, both streams dead") << u"http://tv.example.invalid/live"_s << u"dead"_s << 0 << true
                                                      << u"web"_s;
        // Spaces and a line break around the address are ignored, so the page still counts as a
        // web player.
        QTest::newRow("page with spaces around, degraded")
            << u"  https://tv.example.invalid/live \n"_s << u"degraded"_s << 0 << true << u"web"_s;
        // A web player that is available is not used while the streams look fine.
        QTest::newRow("https page, working streams") << https << u"fine"_s << 0 << true << u"stream 0"_s;
        // Asking for stream 1 is an explicit wish for that stream, so it is tried although it is
        // marked dead and a page is there.
        QTest::newRow("https page, dead streams, stream 1 asked") << https << u"dead"_s << 1 << true << u"stream 1"_s;
        // The page does not step in here either: with index 1 and no streams, the tune ends in the
        // no-stream error.
        QTest::newRow("https page, no streams, stream 1 asked") << https << u"none"_s << 1 << true << u"no stream"_s;
        QTest::newRow("no page, degraded") << QString() << u"degraded"_s << 0 << false << u"stream 0"_s;
        QTest::newRow("no page, no streams") << QString() << u"none"_s << 0 << false << u"no stream"_s;
        // The page is refused because of its scheme, so the channel is treated as one without a
        // page and its first stream is tried, dead or not.
        QTest::newRow("ftp page counts as none") << u"ftp://tv.example.invalid/live"_s << u"dead"_s << 0 << false
                                                 << u"stream 0"_s;
        QTest::newRow("file page counts as none") << u"file:///etc/passwd"_s << u"none"_s << 0 << false
                                                  << u"no stream"_s;
        QTest::newRow("script page counts as none") << u"javascript:alert(1)"_s << u"degraded"_s << 0 << false
                                                    << u"stream 0"_s;
    }

    void webPlayerGateDecidesTheWorldTune()
    {
        QFETCH(QString, page);
        QFETCH(QString, streams);
        QFETCH(int, streamIndex);
        QFETCH(bool, available);
        QFETCH(QString, outcome);
        ops::Fixture fx(ops::library({}));
        fx.vm->storeLanguage(NimbLanguage::en);
        const QString base = u"http://127.0.0.1:9/"_s;
        QList<WorldIPTVStream> list;
        if (streams != u"none"_s) {
            // An unset health for "fine" and "degraded" alike; the degraded mark is put on the
            // channel in the next statement.
            const auto health = streams == u"dead"_s ? std::optional(u"dead"_s) : std::nullopt;
            list = { stream(base + u"w0.m3u8"_s, health), stream(base + u"w1.m3u8"_s, health) };
        }
        const WorldIPTVChannel channel = withWebPage(
            world(u"w"_s, u"Web TV"_s, u"DE"_s, list, streams == u"degraded"_s ? std::optional(u"degraded"_s) : std::nullopt),
            page);
        QCOMPARE(fx.vm->stage()->isOfficialWebPlayerAvailable(channel), available);

        const WorldIPTVChannel before = world(u"b"_s, u"Before"_s, u"GB"_s, { stream(base + u"before.m3u8"_s) });
        // Something plays before the tune under test. That shows what a failure leaves in the slot
        // and which channel becomes the previous one.
        fx.vm->stage()->tuneWorldChannel(before);
        fx.vm->stage()->tuneWorldChannel(channel, streamIndex);
        const auto playing = fx.vm->stage()->primarySlot()->currentStreamURL();
        if (outcome == u"web"_s) {
            // Compared with the channel's parsed address and not with the row's text, which in one
            // row has spaces around it.
            QCOMPARE(fx.vm->stage()->activeWebBroadcastURL(), channel.officialWebURL());
            QCOMPARE(fx.vm->stage()->activeWebBroadcastTitle(), std::optional(WorldIPTVCountryHelper::flag(u"DE"_s) + u" Web TV"_s));
            QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, u"w"_s);
            QCOMPARE(fx.vm->stage()->lastWorldChannel()->id, u"b"_s);
            QVERIFY(!playing);
            QCOMPARE(::toast(fx.vm.get()), u"Web TV · playing in Official Web Player"_s);
            return;
        }
        QVERIFY(!fx.vm->stage()->activeWebBroadcastURL());
        if (outcome == u"no stream"_s) {
            QCOMPARE(::toast(fx.vm.get()), u"No playable stream available for Web TV."_s);
            QVERIFY(fx.vm->toastIsError());
            // The refused tune leaves the earlier stream in the slot, since the check comes before
            // anything is stopped.
            QCOMPARE(playing, std::optional(QUrl(base + u"before.m3u8"_s)));
            return;
        }
        // The outcome text is "stream " and a number. Those seven characters are cut off, so
        // "stream 1" gives index 1.
        const int index = outcome.mid(7).toInt();
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, u"w"_s);
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), index);
        QCOMPARE(playing, std::optional(QUrl(list.at(index).url)));
    }

    // A profile channel whose catalog twin is degraded or has only dead streams
    // shows the twin's web player (on the stage, or in the main tile of a wall)
    // when it has one, with no banner or toast; without one the channel plays
    // its own stream. Neither leaves the stage without a picture or a page.
    void profileTuneOfATwinWithoutUsableStreams_data()
    {
        QTest::addColumn<QString>("twin");      // "degraded" or "dead"
        QTest::addColumn<QString>("page");      // the twin's official web address
        QTest::addColumn<bool>("dual");
        QTest::addColumn<bool>("web");
        // The same page serves the first three rows, which differ in why the twin is unusable and
        // in where its page has to appear.
        const QString page = u"https://tv.example.invalid/news"_s;
        QTest::newRow("degraded, web player, single") << u"degraded"_s << page << false << true;
        QTest::newRow("all dead, web player, single") << u"dead"_s << page << false << true;
        QTest::newRow("degraded, web player, dual: tile 0") << u"degraded"_s << page << true << true;
        QTest::newRow("degraded, no web player: own stream") << u"degraded"_s << QString() << false << false;
        QTest::newRow("all dead, no web player, dual: own stream") << u"dead"_s << QString() << true << false;
        // An ftp address is no web player, so this row ends like the ones without a page.
        QTest::newRow("degraded, ftp page: own stream") << u"degraded"_s << u"ftp://tv.example.invalid/news"_s
                                                        << false << false;
    }

    void profileTuneOfATwinWithoutUsableStreams()
    {
        QFETCH(QString, twin);
        QFETCH(QString, page);
        QFETCH(bool, dual);
        QFETCH(bool, web);
        const QString own = u"http://127.0.0.1:9/own-news.m3u8"_s;
        TVChannel news = ops::channel(u"News"_s, TVChannelSourceKind::iptvStream, {}, own);
        // The guide id equals the twin's id, and that ties the two together. Their names and
        // addresses differ on purpose, so a result can be traced to one or the other.
        news.epgChannelID = u"news.de"_s;
        news.countryCode = u"DE"_s;
        ops::Fixture fx(ops::library({ news }));
        fx.vm->storeLanguage(NimbLanguage::en);
        const auto dead = twin == u"dead"_s ? std::optional(u"dead"_s) : std::nullopt;
        const WorldIPTVChannel linked = withWebPage(world(u"news.de"_s, u"News DE"_s, u"DE"_s,
            { stream(u"http://127.0.0.1:9/twin0.m3u8"_s, dead), stream(u"http://127.0.0.1:9/twin1.m3u8"_s, dead) },
            twin == u"degraded"_s ? std::optional(u"degraded"_s) : std::nullopt), page);
        // The catalog is put in place directly; no gateway or sync is needed for a single channel.
        // The line after it confirms the tie, without which the rest would pass or fail for the
        // wrong reason.
        fx.vm->world()->setWorldCatalog(catalog({ linked }));
        QCOMPARE(fx.vm->stage()->linkedWorldChannel(news)->id, u"news.de"_s);
        if (dual)
            fx.vm->multiview()->storeMultiviewLayout(MultiviewLayout::dual);
        // A marker: if it is still there at the end, the page was opened without a toast of its
        // own.
        fx.vm->showToast(u"before"_s);

        fx.vm->stage()->tuneChannel(news.id);
        QCOMPARE(fx.vm->stage()->activeChannelID(), std::optional(news.id));
        QCOMPARE(fx.vm->stage()->primarySlot()->channelID(), std::optional(news.id));
        if (web) {
            const QUrl shown(page);
            if (dual) {
                QVERIFY(!fx.vm->stage()->activeWebBroadcastURL());
                QCOMPARE(fx.vm->multiview()->multiviewWebURLs().value(0), shown);
            } else {
                QCOMPARE(fx.vm->stage()->activeWebBroadcastURL(), std::optional(shown));
                // The title is made from the profile channel's name, "News", and not from the
                // twin's, "News DE".
                QCOMPARE(fx.vm->stage()->activeWebBroadcastTitle(),
                    std::optional(WorldIPTVCountryHelper::flag(u"DE"_s) + u" News"_s));
                QVERIFY(!fx.vm->multiview()->multiviewWebURLs().contains(0));
            }
            QVERIFY(!fx.vm->stage()->isTuning());
            QVERIFY(!fx.vm->stage()->primarySlot()->currentStreamURL());
            // The twin lends its page but does not become the world channel: what is on the stage
            // is still the profile's channel.
            QVERIFY(!fx.vm->stage()->activeWorldChannel());
            QCOMPARE(::toast(fx.vm.get()), u"before"_s);
            return;
        }
        QVERIFY(!fx.vm->stage()->activeWebBroadcastURL());
        QVERIFY(!fx.vm->multiview()->multiviewWebURLs().contains(0));
        // The channel's own stream may start after tuneChannel has returned, so its address is
        // waited for.
        QTRY_COMPARE_WITH_TIMEOUT(fx.vm->stage()->primarySlot()->currentStreamURL(), std::optional(QUrl(own)), 10000);
        QVERIFY(!fx.vm->stage()->isTuning());
    }

    // After the last stream of a world channel fails, its official web player
    // takes the stage (before any YouTube Live search) and the channel is not
    // marked dead; an address that is no web page is no web player.
    void failoverReachesTheWebPlayer_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("dual");
        QTest::addColumn<bool>("web");
        QTest::newRow("https page, single") << u"https://tv.example.invalid/live"_s << false << true;
        QTest::newRow("https page, dual: tile 0") << u"https://tv.example.invalid/live"_s << true << true;
        // The page is refused and the Fixture names no tool for the YouTube search, so nothing is
        // left to try and the channel ends up marked dead.
        QTest::newRow("script page: given up") << u"javascript:void(0)"_s << false << false;
    }

    void failoverReachesTheWebPlayer()
    {
        QFETCH(QString, page);
        QFETCH(bool, dual);
        QFETCH(bool, web);
        ops::Fixture fx(ops::library({}));
        fx.vm->storeLanguage(NimbLanguage::en);
        // The YouTube query is there to prove the order. It would be an option as well, so an
        // empty list of YouTube attempts below shows that the page came first.
        const WorldIPTVChannel channel = withWebPage(world(u"ch"_s, u"Ch"_s, u"TR"_s,
            { stream(u"http://127.0.0.1:9/a.m3u8"_s), stream(u"http://127.0.0.1:9/b.m3u8"_s) }, std::nullopt,
            std::optional(u"ch live"_s)), page);
        // Starts on stream 1, the last of two, so no further mirror follows and the ladder goes
        // straight on to the web player.
        fx.vm->stage()->tuneWorldChannel(channel, 1);
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), 1);
        if (dual)
            fx.vm->multiview()->storeMultiviewLayout(MultiviewLayout::dual);

        // Called directly, as if the stream had just failed. The result says whether something
        // took over, which is true for the page and false once the channel is given up.
        QCOMPARE(fx.vm->stage()->tryNextStreamMirrorOnFailure(), web);
        if (!web) {
            QCOMPARE(fx.vm->world()->worldLocalHealthOverrides().value(u"ch"_s), TVChannelHealthStatus::dead);
            QVERIFY(!fx.vm->stage()->activeWebBroadcastURL());
            return;
        }
        if (dual)
            QCOMPARE(fx.vm->multiview()->multiviewWebURLs().value(0), QUrl(page));
        else
            QCOMPARE(fx.vm->stage()->activeWebBroadcastURL(), std::optional(QUrl(page)));
        QVERIFY(!fx.vm->stage()->primarySlot()->currentStreamURL());
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, u"ch"_s);
        QCOMPARE(::toast(fx.vm.get()), u"Ch · playing in Official Web Player"_s);
        QVERIFY(!fx.vm->stage()->failoverMemory().triedYouTubeFallbackChannelIDs.contains(u"ch"_s));
        QVERIFY(!fx.vm->world()->worldLocalHealthOverrides().contains(u"ch"_s));
    }

    // The sources of a playing world channel are its mirrors: the badge names the
    // one playing, and cycling plays the next one that is not marked dead.
    void worldMirrorSources_data()
    {
        QTest::addColumn<QStringList>("health"); // per mirror
        QTest::addColumn<int>("playing");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<int>("next");
        QTest::addColumn<QString>("toast");
        const QStringList fine = { QString(), QString(), QString() };
        // Indexes count from 0 and the texts from 1: playing index 0 is "Source 1/3", and the step
        // to index 1 is announced as "Source 2". That mirror has no quality, so the toast says HLS
        // in its place.
        QTest::newRow("first to second") << fine << 0 << u"Source 1/3"_s << 1
                                         << u"✓ Ch · Source 2 (HLS · 127.0.0.1)"_s;
        // From index 2 the next would be 3, which is past the end, so the cycle goes on at 0.
        QTest::newRow("last wraps to first") << fine << 2 << u"Source 3/3"_s << 0
                                             << u"✓ Ch · Source 1 (1080p · 127.0.0.1)"_s;
        // Index 1 is marked dead, so the step goes from 0 to 2. The dead mirror still counts in
        // the total of 3.
        QTest::newRow("a dead one is passed over") << QStringList({ QString(), u"dead"_s, QString() }) << 0
                                                   << u"Source 1/3"_s << 2 << u"✓ Ch · Source 3 (720p · 127.0.0.1)"_s;
    }

    void worldMirrorSources()
    {
        QFETCH(QStringList, health);
        QFETCH(int, playing);
        QFETCH(QString, badge);
        QFETCH(int, next);
        QFETCH(QString, toast);
        ops::Fixture fx(ops::library({}));
        fx.vm->storeLanguage(NimbLanguage::en);
        const QString base = u"http://127.0.0.1:9/"_s;
        // The middle mirror has no quality on purpose, so that the label used in its absence is
        // covered.
        const QStringList qualities = { u"1080p"_s, QString(), u"720p"_s };
        QList<WorldIPTVStream> streams;
        for (int i = 0; i < 3; ++i)
            streams << stream(base + u"m%1.m3u8"_s.arg(i),
                health.at(i).isEmpty() ? std::nullopt : std::optional(health.at(i)),
                qualities.at(i).isEmpty() ? std::nullopt : std::optional(qualities.at(i)));
        const WorldIPTVChannel channel = world(u"ch"_s, u"Ch"_s, u"DE"_s, streams);
        fx.vm->stage()->tuneWorldChannel(channel, playing);
        QCOMPARE(fx.vm->stage()->activeBroadcastSources().size(), 3);
        QCOMPARE(fx.vm->stage()->activeBroadcastSourceBadge(), badge);

        fx.vm->stage()->cycleToNextBroadcastSource();
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), next);
        QCOMPARE(fx.vm->stage()->primarySlot()->currentStreamURL(), std::optional(QUrl(streams.at(next).url)));
        QCOMPARE(::toast(fx.vm.get()), toast);
        QVERIFY(!fx.vm->toastIsError());
        QCOMPARE(fx.vm->stage()->activeBroadcastSourceBadge(), u"Source %1/3"_s.arg(next + 1));
    }

    void nothingPlayingHasNoSources()
    {
        // With an empty library and nothing tuned, the badge is the bare word without numbers, and
        // cycling explains itself in a toast instead of starting something.
        ops::Fixture fx(ops::library({}));
        fx.vm->storeLanguage(NimbLanguage::tr);
        QVERIFY(fx.vm->stage()->activeBroadcastSources().isEmpty());
        QCOMPARE(fx.vm->stage()->activeBroadcastSourceBadge(), u"Kaynak"_s);
        fx.vm->stage()->cycleToNextBroadcastSource();
        QCOMPARE(::toast(fx.vm.get()), u"Bu kanal için alternatif yayın kaynağı bulunmuyor."_s);
        QVERIFY(!fx.vm->stage()->primarySlot()->currentStreamURL());
    }

    // A profile channel whose catalog twin exists lists the twin's streams before
    // its own address; choosing the twin's stream plays that address directly,
    // for the profile channel, without making the twin the world channel.
    void profileChannelPlaysItsTwinsStreamDirectly()
    {
        Gateway gateway(catalog(lineUp()));
        // The channel has no guide id and an address unknown to the catalog, so its twin is found
        // through the name and the country GB.
        const TVChannel own = TVChannel::make({ .id = QUuid::createUuid(),
            .name = u"BBC One"_s,
            .sourceKind = TVChannelSourceKind::iptvStream,
            .queryOrURL = u"http://127.0.0.1:9/own.m3u8"_s,
            .countryCode = u"GB"_s });
        ops::Fixture fx(ops::library({ own }, own.id), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::en);
        loadWholeCatalog(fx.vm.get());
        QStringList listed;
        for (const TVBroadcastSourceOption &option : fx.vm->stage()->activeBroadcastSources())
            listed << option.id;
        // An option's id is "iptv:" followed by its address. The same address therefore gives the
        // same id, and the first entry can be chosen by it below.
        QCOMPARE(listed, QStringList({ u"iptv:http://127.0.0.1:9/bbc.m3u8"_s, u"iptv:http://127.0.0.1:9/own.m3u8"_s }));

        fx.vm->stage()->switchActiveBroadcastSourceID(listed.first());
        QCOMPARE(fx.vm->stage()->primarySlot()->currentStreamURL(), std::optional(QUrl(u"http://127.0.0.1:9/bbc.m3u8"_s)));
        // The slot keeps the profile channel's id while it plays the twin's address. The stage
        // thus goes on treating it as the viewer's own channel.
        QCOMPARE(fx.vm->stage()->primarySlot()->channelID(), std::optional(own.id));
        QVERIFY(!fx.vm->stage()->activeWorldChannel());
        QCOMPARE(::toast(fx.vm.get()), u"✓ BBC One · Source 1 (HLS · 127.0.0.1)"_s);
        QCOMPARE(fx.vm->stage()->activeBroadcastSourceID(), std::optional(listed.first()));
    }

    void zapWrapsAndSurfSkipsDeadChannels()
    {
        Gateway gateway(catalog(lineUp()));
        ops::Fixture fx(ops::library({}), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::en);
        // No catalog is loaded yet, so there is nothing to zap through and the viewer is sent to
        // the place that loads one.
        fx.vm->stage()->zapWorldChannel(1);
        QCOMPARE(toast(fx.vm.get()), u"Open World IPTV to browse global channels."_s);

        loadWholeCatalog(fx.vm.get());
        // Taken from the list as shown and not from lineUp(), because zapping follows the order on
        // screen, which may be sorted differently.
        const QStringList order = ids(fx.vm->world()->worldFilteredCache());
        QCOMPARE(order.size(), 5);

        fx.vm->stage()->zapWorldChannel(-1); // nothing plays: the last entry
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, order.last());
        fx.vm->stage()->zapWorldChannel(1); // wraps to the first
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, order.first());

        // Every channel but the first two dead: surfing alternates between them.
        TVWorldHealthOverrideMap dead;
        // Leaves positions 0 and 1 alive. The health comes from the local overrides, so the
        // catalog itself stays as it was loaded.
        for (const QString &id : order.mid(2))
            dead.insert(id, TVChannelHealthStatus::dead);
        fx.vm->world()->setWorldLocalHealthOverrides(dead);
        for (int i = 0; i < 6; ++i) {
            fx.vm->stage()->surfRandomWorldChannel();
            // The stage starts on position 0, so the first surf must give 1, the next 0, and so
            // on. Surfing does not pick the channel already shown; if it could, six right answers
            // in a row would be a matter of luck.
            QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, order.at((i + 1) % 2));
        }
    }

    void linkedWorldChannel_data()
    {
        QTest::addColumn<QString>("epg");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("expected");
        // The guide id is written in capitals and still matches. The address in the same row is
        // that of BBC One, so a wrong order of the checks would give bbc.gb.
        QTest::newRow("guide id beats the address")
            << u"ARD.de"_s << u"http://127.0.0.1:9/bbc.m3u8"_s << u"x"_s << QString() << u"ard.de"_s;
        QTest::newRow("address, any case")
            << QString() << u"HTTP://127.0.0.1:9/Show.m3u8"_s << u"x"_s << QString() << u"show.tr"_s;
        // The address matches nothing, so the name decides, regardless of case.
        QTest::newRow("name key") << QString() << u"http://other/"_s << u"bbc one"_s << QString() << u"bbc.gb"_s;
        // The name fits BBC One, but the channel says Turkey and the catalog says Great Britain. A
        // country that is given limits the search by name, so there is no twin.
        QTest::newRow("name key within the country")
            << QString() << u"http://other/"_s << u"BBC ONE"_s << u"tr"_s << QString();
        QTest::newRow("nothing") << QString() << u"http://other/"_s << u"Nope"_s << QString() << QString();
    }

    void linkedWorldChannel()
    {
        QFETCH(QString, epg);
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(QString, country);
        QFETCH(QString, expected);
        QList<WorldIPTVChannel> channels = lineUp();
        channels[1].streams = { stream(u"http://127.0.0.1:9/show.m3u8"_s) };
        channels[3].streams = { stream(u"http://127.0.0.1:9/bbc.m3u8"_s) };
        Gateway gateway(catalog(channels));
        ops::Fixture fx(ops::library({}), gateway.options());
        // Without a catalog there is no twin, and asking for one must do no harm. The check has to
        // come before the sync.
        QVERIFY(!fx.vm->stage()->linkedWorldChannel(ops::channel(name)));
        fx.vm->world()->syncAllChannelsFromQuenvaris(true, false);
        waitForSync(fx.vm.get());

        TVChannel c = ops::channel(name, TVChannelSourceKind::iptvStream, {}, address);
        if (!epg.isEmpty())
            c.epgChannelID = epg;
        if (!country.isEmpty())
            c.countryCode = country;
        const auto twin = fx.vm->stage()->linkedWorldChannel(c);
        // No twin is compared as an empty id, which is how the rows write it.
        QCOMPARE(twin ? twin->id : QString(), expected);
    }

    // The name of what the stage shows: a world channel by its flag, a profile
    // channel by its two-digit number, then its country's flag when it has one
    // (as a pinned world channel does), then its name.
    void broadcastDisplayName_data()
    {
        QTest::addColumn<QString>("shown"); // "world", "pinned", "profile" or "nothing"
        QTest::addColumn<QString>("country"); // of the profile channel
        QTest::addColumn<QString>("expected");
        QTest::newRow("pinned world channel") << u"pinned"_s << QString()
                                              << u"CH 07 · "_s + WorldIPTVCountryHelper::flag(u"TR"_s) + u" TRT 1"_s;
        QTest::newRow("profile channel with a country")
            << u"profile"_s << u"de"_s << u"CH 07 · "_s + WorldIPTVCountryHelper::flag(u"DE"_s) + u" News"_s;
        QTest::newRow("profile channel without a country") << u"profile"_s << QString() << u"CH 07 · News"_s;
        // A flag is made from a two-letter code. With "INT" it is left out and the rest of the
        // name stays as it is.
        QTest::newRow("country code that is not two letters long")
            << u"profile"_s << u"INT"_s << u"CH 07 · News"_s;
        // A profile channel with its own country is selected as well, so the row shows which of
        // the two names the stage.
        QTest::newRow("world channel over the profile channel")
            << u"world"_s << u"de"_s << WorldIPTVCountryHelper::flag(u"GB"_s) + u" BBC One"_s;
        QTest::newRow("nothing") << u"nothing"_s << QString() << u"NimbTV"_s;
    }

    void broadcastDisplayName()
    {
        QFETCH(QString, shown);
        QFETCH(QString, country);
        QFETCH(QString, expected);
        // Seven channels, so the seventh is number 07 however the profile numbers them.
        QList<TVChannel> channels;
        for (int i = 1; i <= 6; ++i)
            channels << ops::channel(u"Other %1"_s.arg(i));
        TVChannel subject = ops::channel(u"News"_s);
        if (!country.isEmpty())
            subject.countryCode = country.toUpper();
        // Built by the same conversion that pinning uses, so the name is checked for a channel as
        // it would really be stored.
        if (shown == u"pinned"_s)
            subject = *WorldIPTVConversion::toTVChannel(lineUp().first(), 7, NimbLanguage::en);
        channels << subject;
        // Numbers follow the position, starting at 1. The subject comes last and becomes 7, shown
        // with two digits as "CH 07".
        for (qsizetype i = 0; i < channels.size(); ++i)
            channels[i].channelNumber = i + 1;
        // The subject is the active channel, except in the row where nothing is shown, which
        // leaves the selection empty.
        ops::Fixture fx(ops::library(channels, shown == u"nothing"_s ? std::nullopt : std::optional(subject.id)));
        if (shown == u"world"_s)
            fx.vm->stage()->tuneWorldChannel(lineUp().at(3));
        QCOMPARE(fx.vm->stage()->currentBroadcastDisplayName(), expected);
    }

    // ---- catalog address and custom sources ----

    void catalogAddressOverride()
    {
        Gateway gateway(catalog(lineUp()));
        ops::Fixture fx(ops::library({}), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::en);
        // The added query leads to the same route on the server, but makes this address differ
        // from the one in the environment, so the request log can tell which of the two was used.
        const QString own = gateway.server.url(kGatewayPath).toString() + u"?own=1"_s;

        // The spaces and the line break are cut off before the address is stored. The call also
        // starts a sync, which is waited for below.
        QVERIFY(fx.vm->world()->setQuenvarisCatalogURLText(u"  "_s + own + u"\n"_s));
        QCOMPARE(fx.vm->world()->quenvarisCatalogURL(), std::optional(own));
        QCOMPARE(fx.vm->world()->effectiveQuenvarisCatalogURL(), own);
        // The address is held in the settings under the catalog service's key and in the saved
        // library. Both have to agree, and clearing it below must also remove the settings entry.
        QCOMPARE(NimbDefaults::standard()->value(WorldIPTVCatalogService::catalogURLDefaultsKey).toString(), own);
        waitForSync(fx.vm.get());
        QCOMPARE(gateway.server.requests().last().query, u"own=1"_s);
        QCOMPARE(fx.savedLibrary().quenvarisCatalogURL, std::optional(own));

        // Refused: not http(s), or plain http elsewhere without the user's consent.
        QVERIFY(!fx.vm->world()->setQuenvarisCatalogURLText(u"ftp://127.0.0.1/catalog.json"_s));
        QCOMPARE(toast(fx.vm.get()), u"Enter a valid http(s) Quenvaris catalog URL."_s);
        QVERIFY(!fx.vm->world()->setQuenvarisCatalogURLText(u"http://catalog.example/tv.json"_s));
        QVERIFY(fx.vm->toastIsError());
        QCOMPARE(toast(fx.vm.get()), fx.vm->world()->plainHTTPWarningText());
        // Neither refused address may replace the one in force.
        QCOMPARE(fx.vm->world()->quenvarisCatalogURL(), std::optional(own));
        QVERIFY(TVWorldController::needsPlainHTTPConfirmation(u"http://catalog.example/tv.json"_s));
        // Plain http to localhost needs no consent, unlike the same scheme to another host; https
        // does not need it anywhere.
        QVERIFY(!TVWorldController::needsPlainHTTPConfirmation(u"http://localhost:8080/tv.json"_s));
        QVERIFY(!TVWorldController::needsPlainHTTPConfirmation(u"https://catalog.example/tv.json"_s));

        // Blank clears it: the environment's address is in force again.
        QVERIFY(fx.vm->world()->setQuenvarisCatalogURLText(u"   "_s));
        QVERIFY(!fx.vm->world()->quenvarisCatalogURL());
        QVERIFY(!NimbDefaults::standard()->contains(WorldIPTVCatalogService::catalogURLDefaultsKey));
        QCOMPARE(fx.vm->world()->effectiveQuenvarisCatalogURL(), gateway.server.url(kGatewayPath).toString());
        // Clearing the address starts another sync. It is waited for so that it does not outlive
        // the gateway it talks to.
        waitForSync(fx.vm.get());
    }

    void customSources()
    {
        Gateway gateway(catalog(lineUp()));
        // A playlist with a single channel, whose tvg-id becomes the id it is looked up by once
        // the sources are merged into the catalog.
        gateway.server.route(
            u"/own.m3u"_s, Response::ok("#EXTM3U\n#EXTINF:-1 tvg-id=\"mine.tr\",Mine\nhttp://127.0.0.1:9/mine.m3u8\n"));
        ops::Fixture fx(ops::library({}), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::en);
        const QString address = gateway.server.url(u"/own.m3u"_s).toString();

        QVERIFY(!fx.vm->world()->addCustomDynamicSource(u"x"_s, u"not an address"_s, std::nullopt));
        QCOMPARE(toast(fx.vm.get()), u"Enter a valid http(s) M3U or JSON URL."_s);
        QVERIFY(fx.vm->world()->customCatalogSources().isEmpty());

        // An empty name is replaced by the address's host, 127.0.0.1. The address loses the space
        // before it, and " tr " is stored as TR.
        QVERIFY(fx.vm->world()->addCustomDynamicSource(QString(), u" "_s + address, u" tr "_s));
        // "tur" is not a two-letter code and is dropped rather than refused, so the source is
        // added without a default country. The added "?2" makes the address a different one, while
        // the server answers from the same path.
        QVERIFY(fx.vm->world()->addCustomDynamicSource(u"Two"_s, address + u"?2"_s, u"tur"_s));
        waitForSync(fx.vm.get());
        QVERIFY(fx.vm->world()->addCustomDynamicSource(u"Three"_s, address + u"?3"_s, std::nullopt));
        waitForSync(fx.vm.get());
        const auto sources = fx.vm->world()->customCatalogSources();
        QCOMPARE(sources.size(), 3);
        QCOMPARE(sources.at(0).name, u"127.0.0.1"_s);
        QCOMPARE(sources.at(0).urlString, address);
        QCOMPARE(sources.at(0).defaultCountryCode, std::optional(u"TR"_s));
        QVERIFY(!sources.at(1).defaultCountryCode);
        QVERIFY(fx.vm->world()->worldCatalogChannel(u"mine.tr"_s));

        // Switching a source off keeps it in the list at its place; it changes the flag and starts
        // a sync.
        fx.vm->world()->toggleCustomDynamicSource(sources.at(1).id);
        QVERIFY(!fx.vm->world()->customCatalogSources().at(1).isEnabled);
        waitForSync(fx.vm.get());

        // The middle one is removed so that the undo has a position to restore: "Two" must come
        // back at index 1, not at the end.
        fx.vm->world()->removeCustomDynamicSource(sources.at(1).id);
        QCOMPARE(fx.vm->world()->customCatalogSources().size(), 2);
        QCOMPARE(toast(fx.vm.get()), u"Deleted: Two"_s);
        waitForSync(fx.vm.get());
        fx.vm->undoLastDeletion();
        // The undo changes the sources again and so starts a sync of its own, which has to finish
        // before the saved library is compared.
        waitForSync(fx.vm.get());
        QCOMPARE(fx.vm->world()->customCatalogSources().size(), 3);
        QCOMPARE(fx.vm->world()->customCatalogSources().at(1).name, u"Two"_s);
        QCOMPARE(fx.savedLibrary().customCatalogSources.size(), 3);
    }

    // ---- visible channel check ----

    void visibleCheckJudgesPromotesAndCaches()
    {
        QList<WorldIPTVChannel> channels;
        // Starts with an empty catalog, because the stream addresses need the port this server has
        // just been given. The real document is put in place before the Fixture exists.
        Gateway gateway(catalog({}));
        const auto url = [&](const QString &path) { return gateway.server.url(path).toString(); };
        gateway.server.route(
            u"/live.m3u8"_s, Response::ok("#EXTM3U\n#EXT-X-VERSION:3\n", "application/vnd.apple.mpegurl"));
        gateway.server.route(u"/gone.m3u8"_s, Response::withStatus(404));
        // Accepts the request and leaves it open, which stands for a host that neither confirms
        // nor denies that the stream works.
        gateway.server.route(u"/hang.m3u8"_s, [] { Response silent; silent.neverAnswer = true; return silent; }());
        // One channel for each outcome: "a" works on its second stream, "b" is gone, "c" gives no
        // answer, "d" works at once and "e" has nothing to check.
        channels << world(u"a.tr"_s, u"A"_s, u"TR"_s, { stream(url(u"/gone.m3u8"_s)), stream(url(u"/live.m3u8"_s)) })
                 << world(u"b.tr"_s, u"B"_s, u"TR"_s, { stream(url(u"/gone.m3u8"_s)) })
                 << world(u"c.tr"_s, u"C"_s, u"TR"_s, { stream(url(u"/hang.m3u8"_s)) })
                 << world(u"d.tr"_s, u"D"_s, u"TR"_s, { stream(url(u"/live.m3u8"_s)) })
                 << world(u"e.tr"_s, u"E"_s, u"TR"_s, {});
        gateway.document = QJsonDocument(catalog(channels).toJson()).toJson(QJsonDocument::Compact);
        ops::Fixture fx(ops::library({}), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::en);
        loadWholeCatalog(fx.vm.get());
        QCOMPARE(fx.vm->world()->worldFilteredCache().size(), 5);
        // Gives "c" a verdict from before the check, so that the end can show it being put back
        // and not left on the checking mark.
        fx.vm->world()->setWorldLocalHealthOverrides({ { u"c.tr"_s, TVChannelHealthStatus::healthy } });

        fx.vm->world()->verifyVisibleWorldChannelsHealth(36);
        QVERIFY(fx.vm->world()->isCheckingVisibleWorldHealth());
        QCOMPARE(fx.vm->world()->worldLocalHealthOverrides().value(u"d.tr"_s), TVChannelHealthStatus::checking);
        QVERIFY(!fx.vm->world()->worldLocalHealthOverrides().contains(u"e.tr"_s)); // no streams: not checked
        fx.vm->showToast(u"before"_s);
        // The marker toast set just before must survive: a second call during a check is ignored
        // without a word.
        fx.vm->world()->verifyVisibleWorldChannelsHealth(36); // refused while one runs
        QCOMPARE(toast(fx.vm.get()), u"before"_s);

        QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->world()->isCheckingVisibleWorldHealth(), 30000);
        // Four of the five channels have streams. "a" and "d" work, "b" is offline, and "c" is
        // counted as checked but in neither group, so 2 and 1 do not add up to 4. The promoted
        // mirror is the second stream of "a".
        QCOMPARE(toast(fx.vm.get()), u"Verified 4 channels: 2 working (1 backup mirrors promoted to #1), 1 offline"_s);
        const auto health = fx.vm->world()->worldLocalHealthOverrides();
        QCOMPARE(health.value(u"a.tr"_s), TVChannelHealthStatus::healthy);
        QCOMPARE(health.value(u"b.tr"_s), TVChannelHealthStatus::dead);
        QCOMPARE(health.value(u"c.tr"_s), TVChannelHealthStatus::healthy); // no answer: as it was
        QCOMPARE(health.value(u"d.tr"_s), TVChannelHealthStatus::healthy);
        // The stream that answered has moved to the front in the loaded catalog, and the check
        // below finds the same order in the cache file.
        QCOMPARE(fx.vm->world()->worldCatalogChannel(u"a.tr"_s)->streams.first().url, url(u"/live.m3u8"_s));

        const auto cached = cachedChannel(fx, u"a.tr"_s);
        QVERIFY(cached);
        QCOMPARE(cached->streams.first().url, url(u"/live.m3u8"_s));
    }

    void visibleCheckKeepsEightChannelsInFlight()
    {
        Gateway gateway(catalog({}));
        gateway.server.route(u"/hang.m3u8"_s, [] { Response silent; silent.neverAnswer = true; return silent; }());
        QList<WorldIPTVChannel> channels;
        // Ten channels, two more than may be checked at once. The number in the query keeps their
        // addresses apart while all of them reach the same route.
        for (int i = 0; i < 10; ++i)
            channels << world(u"h%1"_s.arg(i), u"H%1"_s.arg(i), u"TR"_s,
                { stream(gateway.server.url(u"/hang.m3u8"_s).toString() + u"?%1"_s.arg(i)) });
        gateway.document = QJsonDocument(catalog(channels).toJson()).toJson(QJsonDocument::Compact);
        ops::Fixture fx(ops::library({}), gateway.options());
        loadWholeCatalog(fx.vm.get());
        fx.vm->world()->verifyVisibleWorldChannelsHealth(36);
        // One host: the HTTP client itself holds six connections to it, so the
        // server sees at most six of the eight probes the check has in flight.
        QTRY_VERIFY_WITH_TIMEOUT(gateway.server.requestCount(u"/hang.m3u8"_s) >= 6, 10000);
        // Leaves a second for further requests to come in. None of the open ones is answered, so
        // without a limit the count could rise to ten.
        QTest::qWait(1000);
        QVERIFY(gateway.server.requestCount(u"/hang.m3u8"_s) <= 8);
        // The probes have to run into their own time limit, and the last two start only after
        // others have ended, so this wait is a long one.
        QTRY_VERIFY_WITH_TIMEOUT(!fx.vm->world()->isCheckingVisibleWorldHealth(), 40000);
        // No answer anywhere: no channel keeps the checking mark or gets a verdict.
        QVERIFY(fx.vm->world()->worldLocalHealthOverrides().isEmpty());
        QCOMPARE(toast(fx.vm.get()), u"Verified 10 channels: 0 working, 0 offline"_s);
    }

    // ---- favourites, pins, profiles ----

    void favouritesAndPins()
    {
        Gateway gateway(catalog(lineUp()));
        ops::Fixture fx(ops::library({ ops::channel(u"Mine"_s) }), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::en);
        loadWholeCatalog(fx.vm.get());
        const WorldIPTVChannel bbc = *fx.vm->world()->worldCatalogChannel(u"bbc.gb"_s);

        // The switch is on before the first favourite is set, so the list has to be refreshed by
        // the toggle itself: empty, then BBC One, then empty again.
        fx.vm->world()->setWorldFilterSwitch(u"favoritesOnly"_s, true);
        fx.vm->world()->toggleWorldFavorite(bbc);
        QCOMPARE(toast(fx.vm.get()), u"★ Added BBC One to World Favorites"_s);
        QVERIFY(fx.vm->world()->isWorldFavorite(u"bbc.gb"_s));
        QCOMPARE(ids(fx.vm->world()->worldFilteredCache()), QStringList({ u"bbc.gb"_s }));
        QCOMPARE(fx.savedLibrary().worldFavoriteChannelIDs, QStringList({ u"bbc.gb"_s }));
        fx.vm->world()->toggleWorldFavorite(bbc);
        QCOMPARE(toast(fx.vm.get()), u"Removed BBC One from World Favorites"_s);
        QVERIFY(fx.vm->world()->worldFilteredCache().isEmpty());

        // The result identifies the pinned channel. Pinning the same one again must return an
        // equal value, which shows that the existing entry was found.
        const auto pinned = fx.vm->world()->pinWorldChannelToActiveProfile(bbc, false);
        QVERIFY(pinned);
        QCOMPARE(toast(fx.vm.get()), u"Pinned 🇬🇧 BBC One to "_s + fx.vm->library()->activeProfile().name);
        QCOMPARE(fx.vm->library()->activeProfile().channels.size(), 2);
        // The new channel takes the next number after "Mine", which is number 1.
        QCOMPARE(fx.vm->library()->activeProfile().channels.last().channelNumber, 2);
        QVERIFY(fx.vm->world()->isWorldChannelPinnedInActiveProfile(bbc));
        // No second copy.
        QCOMPARE(fx.vm->world()->pinWorldChannelToActiveProfile(bbc, false), pinned);
        QCOMPARE(toast(fx.vm.get()), u"BBC One is already in "_s + fx.vm->library()->activeProfile().name + u"."_s);
        QCOMPARE(fx.vm->library()->activeProfile().channels.size(), 2);
        // The saved library is checked as well, so a second copy cannot hide on disk while the
        // list in memory looks right.
        QCOMPARE(fx.savedChannels().size(), 2);

        fx.vm->storeLanguage(NimbLanguage::tr);
        const WorldIPTVChannel ard = *fx.vm->world()->worldCatalogChannel(u"ard.de"_s);
        fx.vm->world()->pinWorldChannelToActiveProfile(ard, false);
        QCOMPARE(toast(fx.vm.get()), u"🇩🇪 Das Erste · "_s + fx.vm->library()->activeProfile().name + u" profiline eklendi"_s);
    }

    void profileFromFilter_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("favoritesOnly");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("name");
        // The catalog behind this row is Turkish throughout, but the name follows the filter,
        // which has no country, so it is the one for the whole world.
        QTest::newRow("whole world") << QString() << false << QString() << u"🌍 World TV"_s;
        // Country and category are set too and leave no trace in the name, because the favourites
        // switch decides it first.
        QTest::newRow("favourites whatever else") << u"TR"_s << true << u"news"_s << u"★ World Favorites"_s;
    }

    void profileFromFilter()
    {
        QFETCH(QString, country);
        QFETCH(bool, favoritesOnly);
        QFETCH(QString, category);
        QFETCH(QString, name);
        QList<WorldIPTVChannel> many;
        // 620 channels are more than one profile takes, so the first row can show the limit of
        // 500.
        for (int i = 0; i < 620; ++i)
            many << world(u"c%1.tr"_s.arg(i), u"Channel %1"_s.arg(i), u"TR"_s,
                { stream(u"http://127.0.0.1:9/c%1.m3u8"_s.arg(i)) }, std::nullopt, std::nullopt, { u"news"_s });
        Gateway gateway(catalog(many));
        ops::Fixture fx(ops::library({ ops::channel(u"Mine"_s) }), gateway.options());
        fx.vm->storeLanguage(NimbLanguage::en);
        // Asked before a catalog is loaded, so the list is empty and the call is refused without
        // making a profile.
        fx.vm->world()->createProfileFromCurrentWorldFilter();
        QCOMPARE(toast(fx.vm.get()), u"No matching World IPTV channels to pack."_s);
        QVERIFY(fx.vm->toastIsError());
        loadWholeCatalog(fx.vm.get());
        const QUuid before = fx.vm->library()->activeProfileID();
        if (favoritesOnly) {
            for (int i = 0; i < 3; ++i)
                fx.vm->world()->toggleWorldFavorite(many.at(i));
        }
        // Sets the three parts of the filter in one step. Setting them one after the other could
        // undo an earlier one, since picking a country turns the favourites switch off.
        fx.vm->world()->updateWorldFilter([&](WorldIPTVFilterState &f) {
            f.countryCode = country.isEmpty() ? std::nullopt : std::optional(country);
            f.categoryID = category.isEmpty() ? std::nullopt : std::optional(category);
            f.favoritesOnly = favoritesOnly;
        });
        const int expected = favoritesOnly ? 3 : 500;
        fx.vm->world()->createProfileFromCurrentWorldFilter();
        QCOMPARE(fx.vm->library()->profiles().size(), 2);
        const TVProfile made = fx.vm->library()->profiles().last();
        QCOMPARE(made.name, name);
        QCOMPARE(made.channels.size(), expected);
        QCOMPARE(made.iconName, u"globe"_s);
        // The profile in use must really have changed, and to the new one; the view also moves to
        // the viewer's own list, where its channels are.
        QVERIFY(fx.vm->library()->activeProfileID() != before);
        QCOMPARE(fx.vm->library()->activeProfileID(), made.id);
        QCOMPARE(fx.vm->channelsViewScope(), TVChannelsViewScope::myList);
        QCOMPARE(toast(fx.vm.get()),
            u"Created profile \""_s + name + u"\" with "_s + QString::number(expected) + u" live IPTV channels"_s);
        QCOMPARE(fx.savedLibrary().profiles.size(), 2);
    }

    // A world channel sent to multiview is pinned and goes to the first empty
    // tile on screen; without one, dual grows to quad and quad takes the
    // focused tile (tile 1 while the main tile has the focus). A world channel
    // on the main stage is pinned too, so that it can come back as a tile.
    void sendToMultiview_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QList<int>>("busyTiles"); // secondary tiles that hold a channel
        QTest::addColumn<int>("focus");
        QTest::addColumn<bool>("worldOnStage");
        QTest::addColumn<int>("expectedLayout");
        QTest::addColumn<int>("expectedTile");
        const int single = int(MultiviewLayout::single), dual = int(MultiviewLayout::dual),
                  quad = int(MultiviewLayout::quad);
        QTest::newRow("single: dual with tile 1") << single << QList<int>() << 0 << false << dual << 1;
        // The channel on the stage must not be lost when multiview starts, so it is pinned as
        // well. The expected tile is the same as without it.
        QTest::newRow("single with a world channel on the stage")
            << single << QList<int>() << 0 << true << dual << 1;
        QTest::newRow("dual with an empty tile") << dual << QList<int>() << 0 << false << dual << 1;
        // Tile 1 is taken and dual has no other secondary tile. Growing to quad adds tiles 2 and
        // 3, and the channel goes to 2.
        QTest::newRow("full dual grows to quad") << dual << QList<int>({ 1 }) << 1 << false << quad << 2;
        // Tile 1 is busy and has the focus, but as long as there is an empty tile the focus does
        // not matter, so the channel goes to 2.
        QTest::newRow("quad: the first empty tile") << quad << QList<int>({ 1 }) << 1 << false << quad << 2;
        QTest::newRow("quad: an empty tile after busy ones")
            << quad << QList<int>({ 1, 2 }) << 0 << false << quad << 3;
        // With no empty tile left the focused one, 2, gives up its channel.
        QTest::newRow("full quad: the focused tile") << quad << QList<int>({ 1, 2, 3 }) << 2 << false << quad << 2;
        // The main tile is 0 and is not overwritten by a channel sent to multiview, so tile 1 is
        // taken in its place.
        QTest::newRow("full quad, main tile focused: tile 1")
            << quad << QList<int>({ 1, 2, 3 }) << 0 << true << quad << 1;
    }

    void sendToMultiview()
    {
        QFETCH(int, layout);
        QFETCH(QList<int>, busyTiles);
        QFETCH(int, focus);
        QFETCH(bool, worldOnStage);
        QFETCH(int, expectedLayout);
        QFETCH(int, expectedTile);
        const TVChannel mine = ops::channel(u"Mine"_s);
        ops::Fixture fx(ops::library({ mine }));
        fx.vm->storeLanguage(NimbLanguage::en);
        QList<TVSlotPlayer *> tiles;
        for (int id = 1; id <= 3; ++id) {
            // The tiles are built by hand with a fakesink, a GStreamer element that discards what
            // it receives, so the test needs no video output.
            auto *tile = new TVSlotPlayer(id, gst_element_factory_make("fakesink", nullptr), nullptr, fx.vm.get());
            // A random id is enough to make a tile count as busy; nothing has to play in it.
            if (busyTiles.contains(id))
                tile->setChannelID(QUuid::createUuid());
            tiles << tile;
        }
        fx.vm->multiview()->setMultiviewSlots(tiles);
        if (worldOnStage)
            fx.vm->stage()->tuneWorldChannel(lineUp().at(2), 0, false, 0);
        fx.vm->multiview()->storeMultiviewLayout(MultiviewLayout(layout));
        // Comes after the layout is set, because a tile can be focused sensibly only in the layout
        // it belongs to.
        fx.vm->multiview()->focusMultiviewSlot(focus);
        fx.vm->chrome()->setWorldAtlasVisible(true);

        const WorldIPTVChannel sent = lineUp().at(3);
        fx.vm->sendWorldChannelToMultiview(sent);
        QCOMPARE(int(fx.vm->multiview()->multiviewLayout()), expectedLayout);
        QCOMPARE(fx.vm->multiview()->focusedSlotIndex(), expectedTile);
        QVERIFY(!fx.vm->chrome()->isWorldAtlasVisible());
        QVERIFY(fx.vm->world()->isWorldChannelPinnedInActiveProfile(sent));
        // The channel from the stage is pinned exactly when it was there, and the next line counts
        // the result: "Mine" and the sent channel make 2, the one from the stage makes 3.
        QCOMPARE(fx.vm->world()->isWorldChannelPinnedInActiveProfile(lineUp().at(2)), worldOnStage);
        QCOMPARE(fx.savedChannels().size(), worldOnStage ? 3 : 2);
        if (layout == int(MultiviewLayout::single)) // the main tile shows a profile channel
            QCOMPARE(fx.vm->stage()->activeChannelID(), std::optional(mine.id));
    }

    // Leaving a PIN-locked profile needs its PIN: a profile made from the
    // filter is kept, but the locked profile stays active and plays on.
    void profileFromFilterLeavesALockedProfileActive()
    {
        Gateway gateway(catalog(lineUp()));
        const TVChannel mine = ops::channel(u"Mine"_s);
        TVLibrarySnapshot seed = ops::library({ mine }, mine.id);
        // The PIN is set in the seed, so the profile is locked from the start and no dialog has to
        // be gone through.
        seed.profiles.first().pinCode = u"1234"_s;
        ops::Fixture fx(seed, gateway.options());
        fx.vm->storeLanguage(NimbLanguage::en);
        loadWholeCatalog(fx.vm.get());
        const QUuid locked = fx.vm->library()->activeProfileID();
        const WorldIPTVChannel onStage = lineUp().at(2);
        // A world channel is on the stage while the locked profile's own channel remains the
        // selected one, so the test can see each of them left alone.
        fx.vm->stage()->tuneWorldChannel(onStage);

        fx.vm->world()->createProfileFromCurrentWorldFilter();
        QCOMPARE(fx.vm->library()->profiles().size(), 2);
        QCOMPARE(fx.vm->library()->profiles().last().channels.size(), 5);
        QCOMPARE(fx.vm->library()->activeProfileID(), locked);
        QCOMPARE(fx.vm->stage()->activeChannelID(), std::optional(mine.id));
        // The profile is kept back without asking for the PIN, so no prompt may be waiting
        // afterwards.
        QVERIFY(!fx.vm->library()->pendingPINPrompt());
        // Nothing of the new profile is tuned: the world channel stays on the stage.
        QTest::qWait(300);
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, onStage.id);
        // The slot carries no profile channel's id, which shows that it still belongs to the world
        // channel and that no channel of the new profile was tuned.
        QVERIFY(!fx.vm->stage()->primarySlot()->channelID());
        // (The world channel on its closed port may have replaced the toast since.)
        QCOMPARE(fx.toastShown(u"Created profile \"🌍 World TV\" with 5 live IPTV channels"_s), std::optional(false));
        const TVLibrarySnapshot saved = fx.savedLibrary();
        QCOMPARE(saved.profiles.size(), 2);
        QCOMPARE(saved.activeProfileID, locked);
    }

    // ---- failover ----

    void plainHTTPOnlyWithoutCredentials_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("withCookie");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("plain address") << u"https://cdn.example/live/index.m3u8"_s << false << true;
        // Sending this address over plain http would show the token to anyone on the way, so the
        // fallback is refused.
        QTest::newRow("token in the query") << u"https://cdn.example/index.m3u8?token=abc123"_s << false << false;
        // Nothing here is marked as a password. The path itself has the form
        // /live/user/password/number and must be recognised by that.
        QTest::newRow("user and password in the path")
            << u"https://cdn.example/live/bob/s3cret/7.m3u8"_s << false << false;
        QTest::newRow("user info") << u"https://bob:pw@cdn.example/index.m3u8"_s << false << false;
        // The address is harmless by itself; it is the header sent along with it that rules the
        // fallback out.
        QTest::newRow("cookie header") << u"https://cdn.example/index.m3u8"_s << true << false;
    }

    void plainHTTPOnlyWithoutCredentials()
    {
        QFETCH(QString, address);
        QFETCH(bool, withCookie);
        QFETCH(bool, allowed);
        // The User-Agent header is present in every row, the allowed one included, so a header as
        // such does not block the fallback.
        QMap<QString, QString> headers { { u"User-Agent"_s, u"NimbTV"_s } };
        if (withCookie)
            headers.insert(u"Cookie"_s, u"session=1"_s);
        QCOMPARE(TVStageRules::mayFallBackToPlainHTTP(QUrl(address), headers), allowed);
    }

    void failoverLadderWithoutAnswers_data()
    {
        QTest::addColumn<QStringList>("streams"); // "dead:" marks a stream known dead
        QTest::addColumn<int>("failedIndex");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("tunedIndex"); // -1: nothing started
        QTest::addColumn<bool>("httpFallback");
        const QString a = u"http://127.0.0.1:9/a.m3u8"_s;
        // No other stream is left, so the http twin is tried although no TLS error was seen. The
        // index stays 0, because it is the same stream with another scheme.
        QTest::newRow("last https stream: its http twin")
            << QStringList({ u"https://127.0.0.1:9/a.m3u8"_s }) << 0
            << u"Ch: SSL certificate issue — switching to HTTP mirror..."_s << 0 << true;
        // While another stream exists, and without a sign of a TLS problem, that one is preferred
        // to the twin.
        QTest::newRow("https with a further stream and no TLS error: next stream")
            << QStringList({ u"https://127.0.0.1:9/a.m3u8"_s, a }) << 0 << u"Ch: switching to backup stream (2/2)..."_s
            << 1 << false;
        QTest::newRow("token address never over http")
            << QStringList({ u"https://127.0.0.1:9/a.m3u8?token=abc123"_s }) << 0 << QString() << -1 << false;
        QTest::newRow("dead ones skipped") << QStringList({ a, u"dead:"_s + a, u"dead:"_s + a, a }) << 0
                                           << u"Ch: switching to backup stream (4/4)..."_s << 3 << false;
        // If nothing but dead streams follow, the next one is tried all the same, since a verdict
        // may be out of date and giving up is the alternative.
        QTest::newRow("all following dead: the next anyway")
            << QStringList({ a, u"dead:"_s + a, u"dead:"_s + a }) << 0 << u"Ch: switching to backup stream (2/3)..."_s
            << 1 << false;
        QTest::newRow("nothing left") << QStringList({ a }) << 0 << QString() << -1 << false;
    }

    void failoverLadderWithoutAnswers()
    {
        QFETCH(QStringList, streams);
        QFETCH(int, failedIndex);
        QFETCH(QString, toast);
        QFETCH(int, tunedIndex);
        QFETCH(bool, httpFallback);
        ops::Fixture fx(ops::library({}));
        fx.vm->storeLanguage(NimbLanguage::en);
        QList<WorldIPTVStream> list;
        // Each entry is taken by value because the "dead:" mark is cut off it. Its five characters
        // are not part of the address.
        for (QString address : streams) {
            const bool dead = address.startsWith(u"dead:");
            if (dead)
                address = address.mid(5);
            list << stream(address, dead ? std::optional(u"dead"_s) : std::nullopt);
        }
        const WorldIPTVChannel channel = world(u"ch"_s, u"Ch"_s, u"DE"_s, list);
        fx.vm->stage()->tuneWorldChannel(channel, failedIndex);
        fx.vm->showToast(u"before"_s);
        // The viewer opened the atlas while the stream failed.
        fx.vm->chrome()->setWorldAtlasVisible(true);
        const bool started = fx.vm->stage()->tryNextStreamMirrorOnFailure();
        // A tuned index of -1 means that nothing was started. In that case the channel must carry
        // the dead mark, and there is no stream to check further.
        QCOMPARE(started, tunedIndex >= 0);
        if (tunedIndex < 0) {
            QCOMPARE(fx.vm->world()->worldLocalHealthOverrides().value(u"ch"_s), TVChannelHealthStatus::dead);
            return;
        }
        QVERIFY(fx.vm->chrome()->isWorldAtlasVisible()); // a failover is not the viewer's tune
        QCOMPARE(::toast(fx.vm.get()), toast);
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), tunedIndex);
        QString expected = channel.streams.at(tunedIndex).url;
        // The stream in the channel keeps its https address; the slot is what gets the http form.
        if (httpFallback)
            expected.replace(u"https://"_s, u"http://"_s);
        QCOMPARE(fx.vm->stage()->primarySlot()->currentStreamURL(), std::optional(QUrl(expected)));
        // The http twin is tried once per address.
        if (httpFallback)
            QVERIFY(!fx.vm->stage()->tryNextStreamMirrorOnFailure());
    }

    // A profile channel's backup address is its next programme entry. Taking it
    // re-tunes the stage without closing what the viewer has open; a tune the
    // viewer chooses still closes it.
    void profileMirrorKeepsTheViewersOverlaysOpen()
    {
        // The two programme entries hold the two addresses, so taking the backup means tuning the
        // same channel at its second entry.
        const TVChannel mirrored = ops::channel(u"Mirrored"_s, TVChannelSourceKind::iptvStream,
            { ops::program(u"http://127.0.0.1:9/main.m3u8"_s, true, TVChannelSourceKind::iptvStream),
              ops::program(u"http://127.0.0.1:9/backup.m3u8"_s, true, TVChannelSourceKind::iptvStream) });
        const TVChannel other = ops::channel(u"Other"_s);
        ops::Fixture fx(ops::library({ mirrored, other }, mirrored.id));
        fx.vm->storeLanguage(NimbLanguage::en);
        // Starts explicitly at entry 0, so that the next mirror is entry 1, shown as 2/2.
        fx.vm->stage()->tuneChannel(mirrored.id, 0);
        TVChromeUIState *chrome = fx.vm->chrome();
        const auto overlaysOpen = [&] {
            return QList<bool>({ chrome->isWorldAtlasVisible(), chrome->isGuideVisible(), chrome->isQuickJumpVisible() });
        };
        // Opened after the first tune, because a tune by the viewer would close the atlas and the
        // guide again.
        chrome->setWorldAtlasVisible(true);
        chrome->setGuideVisible(true);
        chrome->setQuickJumpVisible(true);

        QVERIFY(fx.vm->stage()->tryNextStreamMirrorOnFailure());
        QCOMPARE(::toast(fx.vm.get()), u"Mirrored: trying backup mirror (2/2)..."_s);
        QCOMPARE(fx.vm->stage()->activeChannelID(), std::optional(mirrored.id));
        QCOMPARE(overlaysOpen(), QList<bool>({ true, true, true }));

        fx.vm->stage()->tuneChannel(other.id);
        // A tune by the viewer closes the atlas and the guide. The quick jump stays open, so the
        // last value is true on purpose.
        QCOMPARE(overlaysOpen(), QList<bool>({ false, false, true }));
    }

    void failedMirrorsGiveWayToTheWorkingOne()
    {
        // The media is made on the spot, so without ffmpeg there is nothing to play and the test
        // is skipped rather than failed.
        if (PlaybackFixtures::ffmpegPath().isEmpty())
            NIMB_SKIP_MISSING("ffmpeg is not installed");
        QTemporaryDir media;
        QVERIFY(PlaybackFixtures::makeVodHLS(media.path(), 30, 2, u"160x90"_s));
        Server server;
        QVERIFY(server.listen());
        PlaybackFixtures::serveFolder(server, u"good"_s, media.path(), 20);
        const QString port = QString::number(server.port());
        // An https address on a plain http server (the handshake fails), whose
        // http twin is missing, a missing mirror, then the working one.
        const WorldIPTVChannel channel = world(u"m.de"_s, u"Mirrors"_s, u"DE"_s,
            { stream(u"https://127.0.0.1:"_s + port + u"/gone/index.m3u8"_s),
                stream(u"http://127.0.0.1:"_s + port + u"/missing/index.m3u8"_s),
                stream(u"http://127.0.0.1:"_s + port + u"/good/index.m3u8"_s) });
        ops::Fixture fx(ops::library({}));
        fx.vm->storeLanguage(NimbLanguage::en);
        QStringList toasts;
        // Toasts replace each other within moments, so they are collected as they change. Looking
        // at the current one would miss the steps in between.
        connect(fx.vm.get(), &NimbTVViewModel::toastMessageChanged, this, [&] { toasts << ::toast(fx.vm.get()); });
        fx.vm->stage()->tuneWorldChannel(channel);
        const QUrl good(channel.streams.at(2).url);
        // The failures on the way are real ones, each taking its own time in the pipeline, hence
        // the long limit.
        QTRY_COMPARE_WITH_TIMEOUT(fx.vm->stage()->primarySlot()->currentStreamURL(), std::optional(good), 40000);
        QTRY_VERIFY_WITH_TIMEOUT(fx.vm->stage()->primarySlot()->isPlaying(), 30000);
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), 2);
        QVERIFY2(toasts.contains(u"Mirrors: switching to backup stream (3/3)..."_s), qPrintable(toasts.join(u" | ")));
        // The first failure may be seen as a TLS error, which leads to the http twin, or as an
        // ordinary one, which leads to stream 2. Either way is right as long as stream 3 is
        // reached in the end.
        QVERIFY(toasts.contains(u"Mirrors: switching to backup stream (2/3)..."_s)
            || toasts.contains(u"Mirrors: SSL certificate issue — switching to HTTP mirror..."_s));
        QVERIFY(fx.vm->world()->worldLocalHealthOverrides().value(u"m.de"_s) != TVChannelHealthStatus::dead);
    }

    // A world channel whose only stream keeps failing on a real pipeline has
    // no mirror left: it is re-tuned after 2 s and after 4 s, then given up
    // with the error naming it, and no attempt is left pending.
    void worldChannelReconnectsTwiceThenGivesUp()
    {
        Server server;
        QVERIFY(server.listen());
        const QString path = u"/gone/index.m3u8"_s;
        server.route(path, Response::withStatus(404));
        const WorldIPTVChannel weak
            = world(u"weak.de"_s, u"Weak"_s, u"DE"_s, { stream(server.url(path).toString()) });
        ops::Fixture fx(ops::library({}));
        fx.vm->storeLanguage(NimbLanguage::en);
        auto timers = std::make_shared<NimbSteppedTimers>();
        // Puts the reconnect pauses on stepped timers. The pipeline's own errors still arrive in
        // real time, so the test waits for those and advances the clock only for the pauses.
        fx.vm->setClock([timers] { return timers->now(); }, timers);

        fx.vm->stage()->tuneWorldChannel(weak);
        QTRY_VERIFY_WITH_TIMEOUT(fx.toastShown(u"Reconnecting Weak (1/2)..."_s).has_value(), 30000);
        // Announcing a reconnect is not an error, unlike the last toast, which has to be one.
        QVERIFY(!*fx.toastShown(u"Reconnecting Weak (1/2)..."_s));
        QVERIFY(fx.vm->stage()->primarySlot()->isReconnecting());
        const int pauses[] = { 2000, 4000 };
        for (int attempt = 1; attempt <= 2; ++attempt) {
            // Not a moment before its pause ends, then the same stream again.
            server.clearLog();
            // Stops one millisecond short, at 1999 and then 3999, where no request may be made
            // yet. The single step after it must bring one.
            timers->advance(pauses[attempt - 1] - 1);
            QTest::qWait(200);
            QCOMPARE(server.requestCount(path), 0);
            timers->advance(1);
            QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(path) >= 1, 10000);
            QCOMPARE(fx.vm->stage()->activeWorldChannel()->id, weak.id);
            // The second attempt is the last, so no further reconnect is announced after it and
            // the loop has nothing to wait for.
            if (attempt == 1)
                QTRY_VERIFY_WITH_TIMEOUT(fx.toastShown(u"Reconnecting Weak (2/2)..."_s).has_value(), 30000);
        }
        const QString givenUp = u"Weak stream could not connect. Try another channel or mirror."_s;
        QTRY_VERIFY_WITH_TIMEOUT(fx.toastShown(givenUp).has_value(), 30000);
        QVERIFY(*fx.toastShown(givenUp));
        QVERIFY(!fx.toastShown(u"Reconnecting Weak (3/2)..."_s));
        // The counter goes back to 0 when the channel is given up, so that a later tune would have
        // both attempts again.
        QCOMPARE(fx.vm->stage()->failoverMemory().reconnectAttemptCount, 0);
        QVERIFY(!fx.vm->stage()->primarySlot()->isReconnecting());
        QCOMPARE(fx.vm->world()->worldLocalHealthOverrides().value(weak.id), TVChannelHealthStatus::dead);

        server.clearLog();
        // A minute is far longer than either pause. An attempt still waiting would fire here and
        // show up as a request.
        timers->advance(60000);
        QTest::qWait(300);
        QCOMPARE(server.requestCount(path), 0);
    }

    // A web page chosen while a reconnect waits takes the stage:
    // the wait ends with it, so nothing says the stream is being reconnected
    // and no re-tune comes back over the page.
    void webPageChosenDuringAReconnectEndsIt()
    {
        Server server;
        QVERIFY(server.listen());
        const QString path = u"/gone/index.m3u8"_s;
        server.route(path, Response::withStatus(404));
        const WorldIPTVChannel weak = world(u"weak.de"_s, u"Weak"_s, u"DE"_s, { stream(server.url(path).toString()) });
        // This channel has no stream, so its page is the only thing that can be shown, and a
        // request for the failing path can come from nothing but the old channel.
        const WorldIPTVChannel web
            = withWebPage(world(u"web.tr"_s, u"Web"_s, u"TR"_s, {}), server.url(u"/player"_s).toString());
        ops::Fixture fx(ops::library({}));
        fx.vm->storeLanguage(NimbLanguage::en);
        auto timers = std::make_shared<NimbSteppedTimers>();
        fx.vm->setClock([timers] { return timers->now(); }, timers);

        fx.vm->stage()->tuneWorldChannel(weak);
        QTRY_VERIFY_WITH_TIMEOUT(fx.toastShown(u"Reconnecting Weak (1/2)..."_s).has_value(), 30000);
        // The pause is not advanced, so the re-tune is still ahead when the page is opened.
        QVERIFY(fx.vm->stage()->primarySlot()->isReconnecting());

        fx.vm->stage()->openOfficialWebBroadcast(web);
        QCOMPARE(fx.vm->stage()->activeWebBroadcastURL(), web.officialWebURL());
        QVERIFY(!fx.vm->stage()->primarySlot()->isReconnecting());
        server.clearLog();
        // Well past the pause. A timer that had not been cancelled would re-tune the old channel
        // now and put it over the page.
        timers->advance(60000);
        QTest::qWait(300);
        QCOMPARE(server.requestCount(path), 0);
        QVERIFY(!fx.vm->stage()->primarySlot()->isReconnecting());
        QCOMPARE(fx.vm->stage()->activeWebBroadcastURL(), web.officialWebURL());
    }

    // ---- mirror promotion ----

    void workingMirrorMovesToTheFrontAndIsCached()
    {
        const QString base = u"http://127.0.0.1:9/"_s;
        QList<WorldIPTVChannel> channels = lineUp();
        // Das Erste gets three streams so that the promoted one comes from the end of the list.
        channels[2].streams = { stream(base + u"m0.m3u8"_s), stream(base + u"m1.m3u8"_s), stream(base + u"m2.m3u8"_s) };
        Gateway gateway(catalog(channels));
        ops::Fixture fx(ops::library({}), gateway.options());
        fx.vm->world()->syncAllChannelsFromQuenvaris(true, false);
        waitForSync(fx.vm.get());
        fx.vm->stage()->tuneWorldChannel(channels[2], 2);
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), 2);

        // The ready callback's call: stream 2 plays.
        fx.vm->world()->promoteWorkingWorldStreamMirror(u"ard.de"_s, 2, {});
        // The stream playing is the same one, but it now stands first, so the stage's index has to
        // follow from 2 to 0. Left at 2, it would name another mirror.
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), 0);
        QCOMPARE(fx.vm->stage()->activeWorldChannel()->streams.first().url, base + u"m2.m3u8"_s);
        // The stage holds its own copy of the channel, so the new order has to reach both that
        // copy and the catalog.
        QCOMPARE(fx.vm->world()->worldCatalogChannel(u"ard.de"_s)->streams.first().url, base + u"m2.m3u8"_s);
        QCOMPARE(fx.vm->world()->worldLocalHealthOverrides().value(u"ard.de"_s), TVChannelHealthStatus::healthy);

        // Out of range, already first or unknown: nothing.
        const auto before = fx.vm->world()->worldCatalog();
        // With three streams 2 is the last valid index, so 3 must be refused and not brought down
        // to 2.
        fx.vm->world()->promoteWorkingWorldStreamMirror(u"ard.de"_s, 3, {});
        fx.vm->world()->promoteWorkingWorldStreamMirror(u"ard.de"_s, 0, {});
        fx.vm->world()->promoteWorkingWorldStreamMirror(u"missing"_s, 1, {});
        // Compares the whole catalog, so any change made by one of the three calls would be
        // noticed, not just one to this channel.
        QVERIFY(fx.vm->world()->worldCatalog() == before);

        // The offline cache holds the promoted order.
        const auto cached = cachedChannel(fx, u"ard.de"_s);
        QVERIFY(cached);
        QCOMPARE(cached->streams.first().url, base + u"m2.m3u8"_s);
    }
};

NIMB_TEST_GUI_MAIN(TestViewModelWorld)
#include "tst_view_model_world.moc"
