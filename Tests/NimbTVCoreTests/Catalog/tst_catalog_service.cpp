/*
 * Drives the catalog service against a loopback HTTP server, from address resolution and single
 * downloads up to complete syncs. One Fixture per test supplies the gateway, open directory,
 * playlist and user sources, and a test flips its switches between calls to make a source fail.
 * Calls go through awaitTask(), mostly by way of sync(), and the reported origin, the merged
 * channels, the server's request log and the cache file are then checked. The cache file is shared
 * state: init() deletes it before a test, and code that reads it back first calls
 * waitForPendingWrites(), because syncs hand their writes to a queue.
 */
#include "WorldIPTVCatalogService.h"

#include "NimbDefaults.h"
#include "NimbLoopbackHttpServer.h"

#include <NimbAwait.h>
#include <NimbClosedPort.h>
#include <NimbTestMain.h>
#include <NimbTimeGuard.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;
using Response = NimbLoopbackHttpServer::Response;

namespace {

// Waits up to 60 seconds for the task and moves its result out. The tests for failing downloads
// put their catch around this call, so an error thrown inside the task has to come out here as an
// exception.
template <typename T> T awaitTask(QCoro::Task<T> task)
{
    return nimbAwait(std::move(task), std::chrono::seconds(60), QStringLiteral("catalog service call")).take();
}

// A missing fixture ends the whole run through qFatal. The QTest macros are no option here, since
// on failure they execute a bare return, which a function returning QByteArray cannot have.
QByteArray fixture(const QString &name)
{
    QFile file(NimbTestEnvironment::testData(u"fixtures/"_s + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

const QString kGatewayPath = u"/api/v1/tv/catalog.json"_s;
// Each name serves twice: as the route /api/<name>.json and as the fixture directory/<name>.json.
// A name added here therefore needs a fixture file as well.
const QStringList kLists = {u"countries"_s, u"categories"_s, u"channels"_s, u"streams"_s, u"logos"_s, u"blocklist"_s};

// The gateway, the open directory, the free-TV playlist and user sources, all on
// one loopback server whose behaviour each test switches.
struct Fixture
{
    // With ok the gateway honours entity tags, while always304 answers 304 even to a request that
    // carried no tag. That second mode is how the tests check that the service does not reuse a
    // cache it must not use.
    enum class Gateway { ok, always304, error500, emptyObject };
    Gateway gateway = Gateway::ok;
    // Takes down the free-TV playlist along with the directory lists, so one switch removes both
    // open sources. The gateway and the user sources keep answering.
    bool directoryDown = false;
    // Null means the fixture is served. The test is isNull(), not isEmpty(), so an empty but
    // non-null array would go out as an empty body.
    QByteArray countriesOverride;
    QHash<QString, int> failingLists; // list name -> HTTP status
    bool playlistDown = false;

    NimbLoopbackHttpServer server;

    // Registers the routes once. The switches are read inside the handlers at request time, so a
    // test can change them between two calls without touching the routes.
    Fixture()
    {
        if (!server.listen())
            qFatal("loopback server did not start");
        // The handler captures this, so a Fixture must stay at its address for as long as its
        // server answers requests. The tests keep it as a local variable and do not copy it.
        server.route(kGatewayPath, [this](const NimbLoopbackHttpServer::Request &request) {
            switch (gateway) {
            case Gateway::ok:
                // The quotes belong to the entity tag, so the comparison includes them. The 304
                // carries no ETag header, which gatewayExchange() relies on when it expects an
                // outcome without a tag.
                if (request.header("If-None-Match") == "\"v1\"")
                    return Response::withStatus(304);
                {
                    Response r = Response::ok(fixture(u"gateway-catalog.json"_s), "application/json");
                    r.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"v1\"")));
                    return r;
                }
            case Gateway::always304:
                return Response::withStatus(304);
            case Gateway::error500:
                return Response::withStatus(500, "down");
            case Gateway::emptyObject:
                return Response::ok("{}", "application/json");
            }
            // Reached only if gateway holds a value outside the enum; it gives the lambda a return
            // on that path too.
            return Response::withStatus(500);
        });
        for (const QString &list : kLists) {
            server.route(u"/api/%1.json"_s.arg(list), [this, list](const NimbLoopbackHttpServer::Request &) {
                // The checks run from broad to narrow: directoryDown beats a status in
                // failingLists, and that beats countriesOverride. An override therefore has no
                // effect while the directory is down.
                if (directoryDown)
                    return Response::withStatus(500);
                if (failingLists.contains(list))
                    return Response::withStatus(failingLists.value(list));
                if (list == u"countries" && !countriesOverride.isNull())
                    return Response::ok(countriesOverride, "application/json");
                return Response::ok(fixture(u"directory/%1.json"_s.arg(list)), "application/json");
            });
        }
        server.route(u"/Free-TV/IPTV/master/playlist.m3u8"_s, [this](const NimbLoopbackHttpServer::Request &) {
            return directoryDown || playlistDown ? Response::withStatus(500) : Response::ok(fixture(u"free-tv.m3u8"_s));
        });
        // The user routes below have fixed replies that no switch changes, so a test takes a
        // source away through the source list it passes, not through the server.
        server.route(u"/user/playlist.m3u"_s, Response::ok(fixture(u"user-playlist.m3u"_s)));
        server.route(u"/user/catalog.json"_s, Response::ok(fixture(u"user-catalog.json"_s)));
        // The tvg-id names a channel the gateway catalog already has. Merging this playlist adds a
        // stream to TRT1.tr and no channel, so channel counts stay the same with or without it.
        server.route(u"/user/enrich.m3u"_s,
                     Response::ok("#EXTM3U\n#EXTINF:-1 tvg-id=\"TRT1.tr\",TRT 1\nhttps://user.example/trt1-extra.m3u8\n"));
        server.route(u"/user/missing"_s, Response::withStatus(404));
        // This playlist and the empty catalog below answer 200 yet add nothing to the merge count
        // in userSourcesAreMerged(). They cover replies that arrive but hold nothing to merge.
        server.route(u"/user/lowercase"_s, Response::ok("#extm3u\n#EXTINF:-1,X\nhttps://user.example/x.m3u8\n"));
        server.route(u"/user/empty-catalog"_s, Response::ok(R"({"channels":[]})"));
        // Stands in for a host that accepts the request and then keeps the client waiting. The
        // timeout test and the test that deletes the service in mid-sync both need a request that
        // stays open.
        server.route(u"/silent"_s, Response{200, {}, {}, 0, true});
        server.route(u"/no-content"_s, Response::withStatus(204));
        server.route(u"/error"_s, Response::withStatus(500));
    }

    QString gatewayURL() const { return server.url(kGatewayPath).toString(); }

    // The first address is the base of the directory, the second the complete playlist address.
    // With / as the base, the lists are found at /api/<name>.json on the same server.
    WorldIPTVOpenSourceEndpoints endpoints() const
    {
        return {server.url(u"/"_s), server.url(u"/Free-TV/IPTV/master/playlist.m3u8"_s)};
    }

    // Every call creates a new UUID, so two calls with the same path give two distinct entries. A
    // test that later needs an entry's slug or wants to disable it must keep the entry it passed
    // in.
    DynamicTVSourceEntry source(const QString &path, bool enabled = true,
                                std::optional<QString> country = std::nullopt) const
    {
        return DynamicTVSourceEntry::make(QUuid::createUuid(), path, server.url(path).toString(), country, enabled, 0,
                                          std::nullopt);
    }
};

// Reads the file directly, without the service's own loading rules, so tests see what was really
// written. A missing or undecodable file gives a default snapshot, which then shows up as a failed
// comparison in the caller.
WorldIPTVCatalogSnapshot readCache(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return WorldIPTVCatalogSnapshot::decode(file.readAll()).value_or(WorldIPTVCatalogSnapshot());
}

bool hasChannel(const WorldIPTVCatalogSnapshot &s, const QString &id)
{
    for (const WorldIPTVChannel &c : s.channels) {
        if (c.id == id)
            return true;
    }
    return false;
}

// The sources come before the override here, but the service takes them the other way round. Both
// have defaults, so a test names only what it needs; passing an override means writing {} for the
// sources first.
WorldIPTVCatalogSyncResult sync(WorldIPTVCatalogService &service, bool force,
                                const QList<DynamicTVSourceEntry> &sources = {},
                                std::optional<QString> override = std::nullopt)
{
    NimbTimeGuard guard(std::chrono::seconds(60), "catalog sync");
    return awaitTask(service.fetchCatalogWithMetadata(force, override, sources));
}

// Forces the sync so that a fresh cache cannot answer in its place. A sync that succeeds gives
// nullopt, which makes the caller's comparison with an expected error fail.
std::optional<WorldIPTVCatalogError> syncError(WorldIPTVCatalogService &service)
{
    try {
        sync(service, true);
    } catch (const WorldIPTVCatalogError &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

class TestCatalogService : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs this before each test function and again before each data row. Without it, an
    // address or a cache left by one test would decide where the next one gets its catalog.
    void init()
    {
        qunsetenv("QUENVARIS_TV_CATALOG_URL");
        NimbDefaults::standard()->remove(WorldIPTVCatalogService::catalogURLDefaultsKey);
        QFile::remove(WorldIPTVCatalogService::defaultCacheFilePath());
    }

    void resolvesTheCatalogAddress_data()
    {
        QTest::addColumn<std::optional<QString>>("override");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        const QString builtIn = WorldIPTVCatalogService::defaultQuenvarisCatalogURL;
        // The rows fix the precedence: override, environment variable, stored setting, built-in
        // address. A value that is blank after trimming counts as absent, so an override of two
        // spaces and a line break lets the environment win, which in turn beats the stored
        // address.
        QTest::newRow("nothing set") << std::optional<QString>() << QString() << QString() << builtIn;
        QTest::newRow("override trimmed") << std::optional<QString>(u" \n https://a.example/c.json \t"_s) << u"https://env/"_s << QString() << u"https://a.example/c.json"_s;
        QTest::newRow("blank override: environment") << std::optional<QString>(u"  \n"_s) << u" https://env.example/c.json "_s << u"https://stored/"_s << u"https://env.example/c.json"_s;
        QTest::newRow("stored key") << std::optional<QString>() << QString() << u"https://stored.example/c.json\n"_s << u"https://stored.example/c.json"_s;
        // Resolving does not validate. The malformed text is returned as it is rather than
        // replaced by the environment's address, and unusableOverrideSkipsTheGateway() covers what
        // a sync then does with it.
        QTest::newRow("malformed override still wins") << std::optional<QString>(u"not an address"_s) << u"https://env/"_s << QString() << u"not an address"_s;
    }
    void resolvesTheCatalogAddress()
    {
        QFETCH(std::optional<QString>, override);
        QFETCH(QString, environment);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        // An empty column means the setting is left unset, as init() has just cleared it, rather
        // than set to an empty string.
        if (!environment.isEmpty())
            qputenv("QUENVARIS_TV_CATALOG_URL", environment.toUtf8());
        if (!stored.isEmpty())
            NimbDefaults::standard()->setValue(WorldIPTVCatalogService::catalogURLDefaultsKey, stored);
        QCOMPARE(WorldIPTVCatalogService::resolvedQuenvarisCatalogURL(override), expected);
    }

    void validatesHTTPAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("https") << u"https://example.com/x"_s << true;
        QTest::newRow("capital scheme") << u"HTTPS://example.com/x"_s << true;
        QTest::newRow("http with port") << u"http://127.0.0.1:8080/list.m3u"_s << true;
        QTest::newRow("ftp") << u"ftp://example.com/x"_s << false;
        QTest::newRow("no host") << u"https:///x"_s << false;
        QTest::newRow("bare host") << u"example.com"_s << false;
        // The check does not trim, so text from a user has to be trimmed before it gets here.
        // userSourcesAreMerged() shows a padded source address still being downloaded.
        QTest::newRow("surrounding spaces") << u" https://example.com "_s << false;
    }
    void validatesHTTPAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(WorldIPTVCatalogService::isValidHTTPURL(text), valid);
    }

    // Exercises the single gateway request below the level of a sync: no cache is read and the tag
    // to send is passed in by hand. The outcome is optional, and an empty one means the gateway
    // gave nothing usable.
    void gatewayExchange()
    {
        Fixture f;
        WorldIPTVCatalogService service({}, nullptr, f.endpoints());
        const QUrl gateway = f.server.url(kGatewayPath);

        auto outcome = awaitTask(service.fetchFromQuenvaris(gateway, std::nullopt));
        QVERIFY(outcome && outcome->kind == QuenvarisFetchOutcome::Kind::loaded);
        QCOMPARE(outcome->snapshot.etag, u"\"v1\""_s); // the header replaces the document's tag
        QCOMPARE(outcome->snapshot.source, gateway.toString());
        // Allows a minute of drift but no more, so the time has to be that of this download and
        // not one carried over from an older document.
        QVERIFY(qAbs(outcome->snapshot.fetchedAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(outcome->snapshot.catalogVersion, u"2026.12.01"_s);
        // Addresses from outside reach playback only as http(s); header values
        // lose their line breaks; a script logo is dropped.
        const WorldIPTVChannel &trt1 = outcome->snapshot.channels[0];
        QCOMPARE(trt1.streams.size(), 1);
        QCOMPARE(trt1.streams[0].userAgent, u"NimbTVX-Injected: 1"_s);
        QVERIFY(!outcome->snapshot.channels[1].logoURLString);
        const auto sent = f.server.requests().last();
        QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
        QCOMPARE(sent.header("User-Agent"), QByteArray("NimbTV/1.2"));
        // No tag was passed, so the header must be absent. Sending one here could bring a 304 to a
        // caller that has no copy to fall back on.
        QVERIFY(sent.header("If-None-Match").isEmpty());

        outcome = awaitTask(service.fetchFromQuenvaris(gateway, u"\"v1\""_s));
        QVERIFY(outcome && outcome->kind == QuenvarisFetchOutcome::Kind::notModified);
        QVERIFY(!outcome->etag); // 304 without an ETag header

        // An empty object with status 200, a 500 reply and an unreachable port all end as an empty
        // outcome, not as an exception. This lets a sync move on to the next source, whereas
        // fetchData() throws on a bad status.
        f.gateway = Fixture::Gateway::emptyObject;
        QVERIFY(!awaitTask(service.fetchFromQuenvaris(gateway, std::nullopt)));
        f.gateway = Fixture::Gateway::error500;
        QVERIFY(!awaitTask(service.fetchFromQuenvaris(gateway, std::nullopt)));
        QVERIFY(!awaitTask(service.fetchFromQuenvaris(QUrl(u"http://127.0.0.1:1/x"_s), std::nullopt)));
    }

    void localGatewayGivesUpAfterTwoSeconds()
    {
        Fixture f;
        WorldIPTVCatalogService service({}, nullptr, f.endpoints());
        QElapsedTimer timer;
        timer.start();
        NimbTimeGuard guard(std::chrono::seconds(60), "silent gateway");
        QVERIFY(!awaitTask(service.fetchFromQuenvaris(f.server.url(u"/silent"_s), std::nullopt)));
        // The lower bound shows that the fetch really waited and did not fail at once; 1500 ms
        // leaves slack for coarse timers below the two seconds. From above, only the 60-second
        // limits of the guard and awaitTask() apply.
        QVERIFY2(timer.elapsed() >= 1500, qPrintable(QString::number(timer.elapsed())));
    }

    void downloadStatuses()
    {
        Fixture f;
        WorldIPTVCatalogService service({}, nullptr, f.endpoints());
        // A 204 counts as success with an empty body, since QByteArray treats null and empty as
        // equal. What the empty data means is left to the caller.
        QCOMPARE(awaitTask(service.fetchData(f.server.url(u"/no-content"_s))), QByteArray());
        try {
            awaitTask(service.fetchData(f.server.url(u"/error"_s)));
            QFAIL("a 500 reply was accepted");
        } catch (const WorldIPTVCatalogError &error) {
            // The error carries the status as the text HTTP 500, and the descriptions append that
            // text to a translated sentence. Other tests compare against the same wording, so
            // changing it breaks them too.
            QCOMPARE(error, WorldIPTVCatalogError::networkUnavailable(u"HTTP 500"_s));
            QVERIFY(error.description(NimbLanguage::en).endsWith(u"HTTP 500"_s));
            QVERIFY(error.description(NimbLanguage::tr).startsWith(u"Quenvaris TV kanal kataloğuna ulaşılamadı: "_s));
        }
    }

    void cacheFiles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("loads");
        QTest::newRow("json null") << QByteArray("null") << false;
        QTest::newRow("truncated") << QByteArray(R"({"channels":[{"id":"a")") << false;
        // The explicit length is needed because the data starts with a zero byte: the constructor
        // without a length would stop there and give an empty array.
        QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe garbage", 12) << false;
        // One field of the wrong type rejects the whole document, not just its channel, so a
        // damaged cache is not loaded in part.
        QTest::newRow("wrong type inside") << QByteArray(R"({"channels":[{"id":"a","name":7}]})") << false;
        // A document that parses but has no channels is still returned by the loader. Being empty
        // and being unreadable are different results here.
        QTest::newRow("empty catalog returned as is") << QByteArray(R"({"schemaVersion":1})") << true;
    }
    void cacheFiles()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, loads);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"world-iptv-catalog.json"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        // Closing flushes the bytes to disk; without it the service could read an empty or partial
        // file.
        file.close();
        WorldIPTVCatalogService service(path);
        const auto cached = awaitTask(service.loadCachedSnapshot());
        QCOMPARE(bool(cached), loads);
    }

    void persistWritesInRequestOrder()
    {
        WorldIPTVCatalogService service;
        const QString path = service.cacheFilePath();
        QVERIFY(path.startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
        QVERIFY(path.endsWith(u"/Quenvaris/NimbTV/world-iptv-catalog.json"_s));
        // init() deletes the cache file but leaves its directory, so this holds only as long as no
        // earlier test has written to the default path. QTest runs the functions in the order of
        // their declaration, which makes the position of this test matter.
        QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
        QVERIFY(!awaitTask(service.loadCachedSnapshot()));

        WorldIPTVCatalogSnapshot snapshot;
        snapshot.fetchedAt = QDateTime::currentDateTimeUtc();
        // Queues twenty writes without waiting in between. If a later one could be overtaken, the
        // file would end with some number below 20, so the final version shows that the last
        // request wins.
        for (int i = 1; i <= 20; ++i) {
            snapshot.catalogVersion = QString::number(i);
            service.persistCachedSnapshot(snapshot);
        }
        service.waitForPendingWrites();
        const auto cached = awaitTask(service.loadCachedSnapshot());
        QVERIFY(cached);
        QCOMPARE(cached->catalogVersion, u"20"_s);
    }

    // The whole road a catalog can take, one source failing after the other.
    void syncFallsThroughTheSources()
    {
        // The steps share one server, one service and one cache file, and each builds on the state
        // the previous one left. Reordering them or dropping a switch changes what the later steps
        // prove.
        Fixture f;
        qputenv("QUENVARIS_TV_CATALOG_URL", f.gatewayURL().toUtf8());
        WorldIPTVCatalogService service({}, nullptr, f.endpoints());
        const QString cachePath = service.cacheFilePath();

        // 1. Gateway download, cache written with the reply's tag and address.
        auto result = sync(service, false);
        QCOMPARE(result.origin, WorldIPTVCatalogOrigin::quenvaris);
        QCOMPARE(result.snapshot.channels.size(), 3);
        service.waitForPendingWrites();
        WorldIPTVCatalogSnapshot cached = readCache(cachePath);
        QCOMPARE(cached.etag, u"\"v1\""_s);
        QCOMPARE(cached.source, f.gatewayURL());
        QCOMPARE(cached.channels, result.snapshot.channels);

        // 2. Fresh cache: no request at all.
        const int gatewayRequests = f.server.requestCount(kGatewayPath);
        result = sync(service, false);
        // The origin says not modified although nobody was asked; the unchanged request count
        // below is what tells this shortcut from a real 304.
        QCOMPARE(result.origin, WorldIPTVCatalogOrigin::quenvarisNotModified);
        QCOMPARE(f.server.requestCount(kGatewayPath), gatewayRequests);

        // 3. Forced: conditional request, 304, the cache gets a new fetch time.
        service.persistCachedSnapshot(cached.withUpdatedMetadata(QDateTime::currentDateTimeUtc().addSecs(-7200),
                                                                 std::nullopt, std::nullopt));
        // The cache now claims to be two hours old. The old time must be on disk before the sync
        // starts, or the later check for a fetch time within 60 seconds would prove nothing.
        service.waitForPendingWrites();
        result = sync(service, true);
        QCOMPARE(result.origin, WorldIPTVCatalogOrigin::quenvarisNotModified);
        QCOMPARE(f.server.requests().last().header("If-None-Match"), QByteArray("\"v1\""));
        QCOMPARE(result.snapshot.channels, cached.channels);
        service.waitForPendingWrites();
        QVERIFY(qAbs(readCache(cachePath).fetchedAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);

        // 4. Gateway down: rebuild from the open directory, playlist and curated channels.
        f.gateway = Fixture::Gateway::error500;
        // Forcing is required: step 3 has just renewed the fetch time, and an unforced sync would
        // return that cache without noticing that the gateway is down.
        result = sync(service, true);
        QCOMPARE(result.origin, WorldIPTVCatalogOrigin::directOpenSources);
        QCOMPARE(result.snapshot.schemaVersion, 2);
        for (const QString &id : {u"TRT1.tr"_s, u"DasErste.de"_s, u"Tele1.tr"_s, u"ATV.tr"_s})
            QVERIFY2(hasChannel(result.snapshot, id), qPrintable(id));
        // This playlist entry is looked up by an id generated from the source's slug and the
        // stream address, so a change in how generatedChannelID() is fed would show here.
        QVERIFY(hasChannel(result.snapshot, WorldIPTVCatalogService::generatedChannelID(
                                                u"free-tv-iptv"_s, u"https://free-tv.example/rainews.m3u8"_s)));
        service.waitForPendingWrites();
        cached = readCache(cachePath);
        QCOMPARE(cached.channels, result.snapshot.channels);

        // 5. Everything down: the stale cache, unchanged and not rewritten.
        f.directoryDown = true;
        // The time is taken before the sync and compared only after pending writes have finished;
        // otherwise a late write could slip past the check.
        const QDateTime modified = QFileInfo(cachePath).lastModified();
        result = sync(service, true);
        QCOMPARE(result.origin, WorldIPTVCatalogOrigin::offlineCache);
        QCOMPARE(result.snapshot, cached);
        service.waitForPendingWrites();
        QCOMPARE(QFileInfo(cachePath).lastModified(), modified);

        // 6. No cache either: the download's error.
        QVERIFY(QFile::remove(cachePath));
        // With the gateway, directory and cache all gone, the error comes from the open
        // directory's 500 reply. The gateway's failure does not surface as an error of its own.
        QCOMPARE(syncError(service), WorldIPTVCatalogError::networkUnavailable(u"HTTP 500"_s));

        // 7. A directory that answers with something unreadable.
        f.directoryDown = false;
        // Valid JSON of the wrong shape, an object where a list belongs. The download succeeds, so
        // the error must be the payload one and not networkUnavailable. The gateway still answers
        // 500 since step 4, so the sync does reach the directory.
        f.countriesOverride = "{\"not\":\"a list\"}";
        QCOMPARE(syncError(service), WorldIPTVCatalogError::invalidCatalogPayload());
    }

    void openDirectoryDownload_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("playlistDown");
        QTest::addColumn<QString>("error"); // empty: success
        // The playlist may fail without harm, but the directory lists may not: the next row loses
        // the whole download to a missing blocklist.
        QTest::newRow("all lists, playlist down") << QStringList() << 0 << true << QString();
        QTest::newRow("blocklist 404 fails the whole download") << QStringList{u"blocklist"_s} << 404 << false << u"HTTP 404"_s;
        // Countries answers 503 and categories 500, so an error of HTTP 503 shows that the order
        // of the lists decides, not which reply arrives first.
        QTest::newRow("first failing list in order wins") << QStringList{u"countries"_s, u"categories"_s} << 503 << false << u"HTTP 503"_s;
    }
    void openDirectoryDownload()
    {
        QFETCH(QStringList, failing);
        QFETCH(int, status);
        QFETCH(bool, playlistDown);
        QFETCH(QString, error);
        Fixture f;
        // The first named list answers with the row's status, the others with 500.
        for (const QString &list : failing)
            f.failingLists.insert(list, list == failing.first() ? status : 500);
        f.playlistDown = playlistDown;
        WorldIPTVCatalogService service({}, nullptr, f.endpoints());
        try {
            const WorldIPTVCatalogSnapshot s = awaitTask(service.fetchDirectOpenSources());
            // Guards the rows that expect an error: had the download succeeded for them, the catch
            // below would never run and the row would pass unnoticed.
            QVERIFY2(error.isEmpty(), "download succeeded");
            QVERIFY(hasChannel(s, u"TRT1.tr"_s) && hasChannel(s, u"KralPopTV.tr"_s));
            // The same channel is present in step 4 of the fall-through test, where the playlist
            // answers. Its absence here shows that the playlist really was skipped.
            QVERIFY(!hasChannel(s, WorldIPTVCatalogService::generatedChannelID(
                                       u"free-tv-iptv"_s, u"https://free-tv.example/rainews.m3u8"_s)));
        } catch (const WorldIPTVCatalogError &e) {
            QCOMPARE(e, WorldIPTVCatalogError::networkUnavailable(error));
        }
    }

    // A directory host that refuses every connection fails the download with
    // the refusal; the other downloads, refused at the same moment, end on
    // their own error without Qt reporting a second one.
    void refusedDirectoryFailsQuietly()
    {
        // Turns a matching Qt warning into a test failure; otherwise it would only appear in the
        // log while the test passed.
        QTest::failOnWarning(QRegularExpression(u"must only be called once"_s));
        const QString closed = u"http://127.0.0.1:%1/"_s.arg(nimbClosedLoopbackPort());
        // The downloads are refused at nearly the same moment and their order can vary, so one
        // round might miss a clash. A new service per round starts each attempt without leftovers.
        for (int round = 0; round < 5; ++round) {
            WorldIPTVCatalogService service({}, nullptr,
                                            {QUrl(closed), QUrl(closed + u"Free-TV/IPTV/master/playlist.m3u8"_s)});
            try {
                awaitTask(service.fetchDirectOpenSources());
                QFAIL("a refused directory gave a catalog");
            } catch (const WorldIPTVCatalogError &e) {
                QCOMPARE(e.kind, WorldIPTVCatalogError::Kind::networkUnavailable);
            }
        }
    }

    void gatewayNotModifiedWithoutCacheMovesOn()
    {
        Fixture f;
        f.gateway = Fixture::Gateway::always304;
        qputenv("QUENVARIS_TV_CATALOG_URL", f.gatewayURL().toUtf8());
        WorldIPTVCatalogService service({}, nullptr, f.endpoints());
        // init() removed the cache, so there is no copy that the 304 could confirm. The service
        // must treat the reply as a failed gateway and rebuild from the open sources.
        const auto result = sync(service, false);
        QCOMPARE(result.origin, WorldIPTVCatalogOrigin::directOpenSources);
    }

    void unusableOverrideSkipsTheGateway()
    {
        Fixture f;
        WorldIPTVCatalogService service({}, nullptr, f.endpoints());
        const auto result = sync(service, true, {}, u"::not a url::"_s);
        QCOMPARE(result.origin, WorldIPTVCatalogOrigin::directOpenSources);
        // The origin alone would not tell a skipped gateway from one that was asked and failed;
        // the request count does.
        QCOMPARE(f.server.requestCount(kGatewayPath), 0);
    }

    void userSourcesAreMerged()
    {
        Fixture f;
        qputenv("QUENVARIS_TV_CATALOG_URL", f.gatewayURL().toUtf8());
        WorldIPTVCatalogService service({}, nullptr, f.endpoints());
        // A cached catalog from this gateway, young enough for the shortcut.
        sync(service, false);
        service.waitForPendingWrites();
        // Forgets the requests of the first sync, so that first() below is the opening request of
        // the sync under test.
        f.server.clearLog();

        // Starts as a valid entry and then has its address swapped, so the scheme is the only
        // thing wrong with it.
        DynamicTVSourceEntry ftp = f.source(u"/user/playlist.m3u"_s);
        ftp.urlString = u"ftp://127.0.0.1/list.m3u"_s;
        DynamicTVSourceEntry padded = f.source(u"/user/catalog.json"_s);
        padded.urlString = u"  "_s + padded.urlString + u"\n"_s;
        // Of the seven entries, the playlist and the padded catalog give two channels each. The
        // 404, the ftp address, the lowercase header, the empty catalog and the disabled copy give
        // none. That makes 4 merged, and with the gateway's 3 a total of 7; a broken source must
        // not stop those after it.
        const QList<DynamicTVSourceEntry> sources = {
            f.source(u"/user/missing"_s), f.source(u"/user/playlist.m3u"_s, true, u"de"_s), padded, ftp,
            f.source(u"/user/lowercase"_s), f.source(u"/user/empty-catalog"_s),
            f.source(u"/user/catalog.json"_s, false)};
        const auto result = sync(service, false, sources);
        QCOMPARE(result.origin, WorldIPTVCatalogOrigin::quenvaris); // no shortcut with sources enabled
        QVERIFY(f.server.requests().first().header("If-None-Match").isEmpty());
        // Two playlist channels and two catalog channels; the playlist one without
        // a country takes the source's default.
        QCOMPARE(result.customChannelsMerged, 4);
        QCOMPARE(result.snapshot.channels.size(), 7);
        QVERIFY(hasChannel(result.snapshot, u"Kanal99.tr"_s));
        const QString ownID = WorldIPTVCatalogService::generatedChannelID(sources[1].sourceSlug(),
                                                                          u"https://user.example/own.m3u8"_s);
        // Checked before the loop on purpose: without a channel of this id the loop would compare
        // nothing and still pass.
        QVERIFY(hasChannel(result.snapshot, ownID));
        for (const WorldIPTVChannel &c : result.snapshot.channels) {
            if (c.id == ownID) {
                // The source was given the country de and the channel ends up with DE, so the
                // default is brought to upper case on the way.
                QCOMPARE(c.countryCode, u"DE"_s);
                QCOMPARE(c.streams.first().userAgent, u"OwnPlayer/1.0"_s);
                QCOMPARE(c.streams.first().sourceSlug, sources[1].sourceSlug());
            }
        }
        QCOMPARE(result.snapshot.catalogChannelCountWithoutUserSources(), 3);
        QCOMPARE(f.server.requestCount(u"/user/catalog.json"_s), 1); // the disabled copy is never asked
        service.waitForPendingWrites();
        const WorldIPTVCatalogSnapshot cached = readCache(service.cacheFilePath());
        QCOMPARE(cached.channels.size(), 7);
        // The file records that 3 of its 7 channels came from the catalog itself. This is how a
        // later sync can tell a merged cache from a plain one.
        QCOMPARE(cached.baseChannelCount, 3);

        // The sources are gone: neither the fresh cache nor the entity tag may
        // bring their channels back.
        f.server.clearLog();
        // Not forced, and the cache is only moments old, so the shortcut would apply if age were
        // the only condition. Taking it, or getting a 304 for the cached tag, would return 7
        // channels instead of 3.
        auto plain = sync(service, false);
        QCOMPARE(plain.origin, WorldIPTVCatalogOrigin::quenvaris);
        QCOMPARE(plain.snapshot.channels.size(), 3);
        QVERIFY(f.server.requests().first().header("If-None-Match").isEmpty());
        QCOMPARE(plain.snapshot.catalogChannelCountWithoutUserSources(), 3);
    }

    void disabledSourceSurvivesNoStubborn304()
    {
        Fixture f;
        qputenv("QUENVARIS_TV_CATALOG_URL", f.gatewayURL().toUtf8());
        WorldIPTVCatalogService service({}, nullptr, f.endpoints());
        DynamicTVSourceEntry userCatalog = f.source(u"/user/catalog.json"_s);
        // Kanal99.tr comes from the user's catalog, so it works as a marker for that source. This
        // first check makes sure the merge happened, as its later absence would otherwise mean
        // little.
        QVERIFY(hasChannel(sync(service, true, {userCatalog}).snapshot, u"Kanal99.tr"_s));
        service.waitForPendingWrites();

        // A gateway that answers 304 to everything: the cached merge holds the
        // disabled source's channels, so it must not be reused.
        f.gateway = Fixture::Gateway::always304;
        userCatalog.isEnabled = false;
        // The 304 comes even if no tag is sent, so leaving out the tag is not enough; the service
        // must also refuse to pair the reply with the merged cache. It goes on to the open sources
        // instead.
        const auto result = sync(service, true, {userCatalog});
        QVERIFY(!hasChannel(result.snapshot, u"Kanal99.tr"_s));
        QCOMPARE(result.origin, WorldIPTVCatalogOrigin::directOpenSources);
    }

    // Three user sources merged into the cache: a playlist of new channels, a
    // catalog document and a playlist that adds a stream to a catalog channel.
    // Offline, whatever the user removed or disabled since stays out.
    void removedSourcesStayOutOfTheOfflineCache_data()
    {
        QTest::addColumn<QString>("removed"); // "playlist", "catalog", "enrich" or "all"
        QTest::addColumn<bool>("disableInstead");
        QTest::newRow("playlist removed") << u"playlist"_s << false;
        QTest::newRow("catalog document disabled") << u"catalog"_s << true;
        QTest::newRow("enriching playlist removed") << u"enrich"_s << false;
        QTest::newRow("all removed") << u"all"_s << false;
    }
    void removedSourcesStayOutOfTheOfflineCache()
    {
        QFETCH(QString, removed);
        QFETCH(bool, disableInstead);
        Fixture f;
        qputenv("QUENVARIS_TV_CATALOG_URL", f.gatewayURL().toUtf8());
        WorldIPTVCatalogService service({}, nullptr, f.endpoints());
        // The entries are created once and copied into the second list later. Calling source()
        // again would give new UUIDs, and the kept sources would no longer be the same entries as
        // those that were merged.
        QList<DynamicTVSourceEntry> sources = {f.source(u"/user/playlist.m3u"_s), f.source(u"/user/catalog.json"_s),
                                               f.source(u"/user/enrich.m3u"_s)};
        const QStringList names = {u"playlist"_s, u"catalog"_s, u"enrich"_s};
        const auto merged = sync(service, true, sources);
        // The gateway's 3 channels, 2 from the playlist and 2 from the catalog document make 7.
        // The enriching playlist adds none, so its effect has to be looked for among the streams.
        QCOMPARE(merged.snapshot.channels.size(), 7);
        service.waitForPendingWrites();

        const QString sportID = WorldIPTVCatalogService::generatedChannelID(sources[0].sourceSlug(),
                                                                            u"https://user.example/sport1.m3u8"_s);
        // Collects the stream addresses of TRT1.tr, the one trace the enriching playlist leaves in
        // the merged catalog.
        const auto trt1Streams = [](const WorldIPTVCatalogSnapshot &s) {
            QStringList urls;
            for (const WorldIPTVChannel &c : s.channels) {
                if (c.id == u"TRT1.tr")
                    for (const WorldIPTVStream &stream : c.streams)
                        urls.append(stream.url);
            }
            return urls;
        };
        QVERIFY(trt1Streams(merged.snapshot).contains(u"https://user.example/trt1-extra.m3u8"_s));

        QList<DynamicTVSourceEntry> now;
        // Builds the list as it stands after the user's change. For the catalog row all three
        // entries remain with the second disabled; for the enrich row two remain; for all the list
        // is empty. A disabled and a missing source must have the same effect.
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const bool gone = removed == u"all" || names[i] == removed;
            if (!gone)
                now.append(sources[i]);
            else if (disableInstead)
                now.append(sources[i]), now.last().isEnabled = false;
        }
        const auto isKept = [&](const QString &name) { return removed != u"all" && removed != name; };

        f.gateway = Fixture::Gateway::error500;
        f.directoryDown = true;
        const auto offline = sync(service, true, now);
        QCOMPARE(offline.origin, WorldIPTVCatalogOrigin::offlineCache);
        const WorldIPTVCatalogSnapshot &s = offline.snapshot;
        // The gateway's own channels must survive in every row, including TRT1.tr, which loses
        // just the added stream when its enriching source is gone.
        for (const QString &id : {u"TRT1.tr"_s, u"ShowTV.tr"_s, u"BBCNews.uk"_s})
            QVERIFY2(hasChannel(s, id), qPrintable(id));
        QCOMPARE(hasChannel(s, sportID), isKept(u"playlist"_s));
        QCOMPARE(hasChannel(s, u"Kanal99.tr"_s), isKept(u"catalog"_s));
        QCOMPARE(hasChannel(s, u"LocalNews.de"_s), isKept(u"catalog"_s));
        QCOMPARE(trt1Streams(s).contains(u"https://user.example/trt1-extra.m3u8"_s), isKept(u"enrich"_s));
        // The totals are compared with the filtered channels, so they must be recomputed when
        // channels or streams are taken out and not copied from the cached merge.
        QCOMPARE(s.totalStreamCount, WorldIPTVCatalogSnapshot::streamCount(s.channels));
        // Summing the countries' counts must give the number of channels. A count still including
        // a removed channel would make the sum too large.
        qint64 counted = 0;
        for (const WorldIPTVCountry &country : s.countries)
            counted += country.channelCount;
        QCOMPARE(counted, s.channels.size());

        // Start-up reads the same cache the same way.
        QCOMPARE(awaitTask(service.loadCachedSnapshot(now)), std::optional<WorldIPTVCatalogSnapshot>(s));
    }

    // Deletes the service while its sync is waiting for a reply. The task belongs to the test and
    // outlives the service, so it has to end with a catalog error rather than hang.
    void serviceGoesAwayDuringSync()
    {
        Fixture f;
        qputenv("QUENVARIS_TV_CATALOG_URL", f.server.url(u"/silent"_s).toString().toUtf8());
        auto *service = new WorldIPTVCatalogService({}, nullptr, f.endpoints());
        auto task = service->fetchCatalogWithMetadata(true, std::nullopt, {});
        // Runs the event loop for 200 ms so that the gateway request is under way before the
        // service is deleted. Deleting at once could test a sync that had not yet sent anything.
        QTest::qWait(200);
        delete service;
        bool failed = false;
        try {
            NimbTimeGuard guard(std::chrono::seconds(20), "abandoned sync");
            // The task can only be moved, not copied, so it is handed over here and must not be
            // used afterwards. The 20-second guard reports a sync that never finishes.
            awaitTask(std::move(task));
        } catch (const WorldIPTVCatalogError &) {
            failed = true;
        }
        QVERIFY(failed);
    }
};

NIMB_TEST_GUILESS_MAIN(TestCatalogService)
#include "tst_catalog_service.moc"
