// The AI model registry against a scripted catalog server on loopback (entity
// tags, 304, a request log) with its cache in a temporary folder, and local
// model discovery against fake Ollama and LM Studio servers on ephemeral ports.

#include "NimbAIModelRegistry.h"
#include "NimbAwait.h"
#include "NimbClosedPort.h"
#include "NimbDefaults.h"
#include "NimbJson.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// Builds a complete model entry. An empty display name falls back to the id, so tests that check
// names pass one and the others can leave it out.
QJsonObject modelJson(const QString &id, const QString &displayName = {}, const QJsonArray &aliases = {})
{
    QJsonObject capabilities;
    for (const char *key : {"toolCalling", "parallelToolCalling", "vision", "reasoning", "structuredOutputs", "jsonMode",
                            "streaming", "systemPrompt", "promptCaching", "webSearch", "computerUse", "codeExecution",
                            "pdfInput", "audioInput", "audioOutput"})
        capabilities.insert(QLatin1String(key), false);
    const QJsonObject text{{"tr", "x"}, {"en", "x"}};
    const QJsonObject list{{"tr", QJsonArray{}}, {"en", QJsonArray{}}};
    return QJsonObject{
        {"id", id}, {"providerId", "p"}, {"apiModelId", id}, {"aliases", aliases},
        {"displayName", displayName.isEmpty() ? id : displayName}, {"family", "f"}, {"vendor", "v"}, {"tier", "t"},
        {"deployment", "cloud"}, {"status", "active"}, {"contextWindow", 1000}, {"maxOutputTokens", 100},
        {"defaultMaxOutputTokens", 50}, {"defaultTemperature", 0.5}, {"supportsTemperature", true},
        {"usesMaxCompletionTokens", false},
        {"modalities", QJsonObject{{"input", QJsonArray{"text"}}, {"output", QJsonArray{"text"}}}},
        {"capabilities", capabilities}, {"reasoningEffortLevels", QJsonArray{}}, {"recommendedFor", QJsonArray{}},
        {"tags", QJsonArray{}}, {"sortOrder", 0}, {"summary", text}, {"strengths", list}, {"limitations", list},
    };
}

// A catalog's bytes, laid out unlike Qt's own writer so that a re-encoded copy
// would show.
QByteArray catalogBytes(const QString &version, const QJsonArray &models, qint64 ttlSeconds = 21600)
{
    const QJsonObject document{{"schemaVersion", 1}, {"catalogVersion", version}, {"updatedAt", "2026-12-01T00:00:00Z"},
                               {"ttlSeconds", ttlSeconds}, {"source", "https://x.invalid/models.json"},
                               {"providers", QJsonArray{}}, {"models", models}};
    // JSON allows whitespace around the document, so these bytes still parse, while a copy that
    // was parsed and written again would lose the leading newlines and trailing blanks and fail a
    // byte comparison.
    return "\n\n" + QJsonDocument(document).toJson(QJsonDocument::Compact) + "   \n";
}

// Shorthand for a catalog with one model named after the version: "v1" gives "model-v1". It needs
// that model, because a catalog with an empty list is refused.
QByteArray catalogBytes(const QString &version, qint64 ttlSeconds = 21600)
{
    return catalogBytes(version, QJsonArray{modelJson("model-" + version)}, ttlSeconds);
}

// A file that cannot be opened gives the same empty result as an empty file, so comparing with
// non-empty bytes also proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folder first, since the cache folder does not exist when a test starts. The bytes
// are flushed when the file object goes out of scope, before the registry reads them. A failed
// QVERIFY leaves this helper only; the calling test is marked failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Metadata as an earlier download would have left it, with the same time for the last sync and the
// last check. The source address differs from that of the test servers, so a test can see when a
// sync rewrites it.
QByteArray metaBytes(const QString &lastCheckedAt, const QString &etag = QStringLiteral("\"cached\""))
{
    NimbAIModelSyncMeta meta{etag, lastCheckedAt, lastCheckedAt, QStringLiteral("http://old.invalid/models.json"),
                             QStringLiteral("cached"), NimbAICatalogOrigin::remote};
    return meta.encoded();
}

// A negative argument gives a time ahead of now: secondsAgo(-200) lies 200 seconds in the future.
QString secondsAgo(qint64 seconds)
{
    return NimbJson::dateText(QDateTime::currentDateTimeUtc().addSecs(-seconds));
}

// Keeps the order of the list, because the discovery tests check order as well as content.
QStringList ids(const QList<NimbAIDiscoveredLocalModel> &models)
{
    QStringList out;
    for (const auto &m : models)
        out.append(m.id);
    return out;
}

// The catalog server of one test: answers "/models.json" from its fields.
struct CatalogServer
{
    NimbLoopbackHttpServer http;
    // The fields are read at each request, so they may be set after construction and changed
    // between two syncs.
    int status = 200;
    QByteArray body;
    QByteArray etag; // empty: no ETag header

    // The handler captures this, so the object must not be moved once built.
    CatalogServer()
    {
        http.listen();
        http.route("/models.json", [this](const NimbLoopbackHttpServer::Request &) {
            NimbLoopbackHttpServer::Response response;
            response.status = status;
            // A 304 reply carries no body in HTTP; the client has to go on with the copy it holds.
            response.body = status == 304 ? QByteArray() : body;
            response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
            if (!etag.isEmpty())
                response.headers.append(qMakePair(QByteArray("ETag"), etag));
            return response;
        });
    }
    QString address() const { return http.url("/models.json").toString(); }
    QList<NimbLoopbackHttpServer::Request> requests() const { return http.requests(); }
};

// Accepts "2026-12-01T00:00:00Z" but neither a fraction such as "00.5Z" nor an offset such as
// "+00:00".
const QRegularExpression wholeSecondUTC(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));

} // namespace

// QtTest calls init before and cleanup after each test function, and for a data-driven one around
// each row, so the rows do not share a cache folder, an environment variable or a stored address.
class TestAIModelRegistry : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstSyncStoresBothFiles();
    void freshnessWindow_data();
    void freshnessWindow();
    void forcedSyncAsksForTheWholeCatalog();
    void notModifiedMovesOnlyTheCheckTime();
    void unusableRepliesKeepTheCurrentPair_data();
    void unusableRepliesKeepTheCurrentPair();
    void replyWithoutETagKeepsTheOldOne();
    void cachedFiles_data();
    void cachedFiles();
    void catalogAddress_data();
    void catalogAddress();
    void refusedAddressesSendNothing_data();
    void refusedAddressesSendNothing();
    void defaultCacheFolder();
    void operationsRunInCallOrder();
    void discoveryServers_data();
    void discoveryServers();
    void discoveryRecords();
    void discoveryTrailingSlashes();

private:
    // Replaced in init; assigning the new folder deletes the previous one with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A subfolder that does not exist yet, so whatever is found in it was put there by the test or
    // the registry.
    QString cache() const { return m_dir->path() + "/AI"; }
    // Hidden files are listed too, so that a leftover temporary file with a leading dot would
    // show. Sorting by name lets tests compare with a fixed list.
    QStringList cacheEntries() const
    {
        return QDir(cache()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// The environment variable and the stored setting both take part in choosing the catalog address,
// so a value left from elsewhere would change which server a registry asks.
void TestAIModelRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qunsetenv("QUENVARIS_AI_MODELS_URL");
    NimbDefaults::standard()->remove(NimbAIModelRegistry::catalogURLDefaultsKey());
}

// Clears the same two places again, so that the last test leaves nothing behind in the process
// environment or the settings.
void TestAIModelRegistry::cleanup()
{
    qunsetenv("QUENVARIS_AI_MODELS_URL");
    NimbDefaults::standard()->remove(NimbAIModelRegistry::catalogURLDefaultsKey());
}

// Follows a catalog from the first download to a restart: what the result says, what was sent,
// what lies on disk, and that memory and disk then answer without the server.
void TestAIModelRegistry::firstSyncStoresBothFiles()
{
    CatalogServer server;
    server.body = catalogBytes("v1");
    server.etag = "\"tag-1\"";
    NimbAIModelRegistry registry(cache(), server.address());

    const NimbAICatalogSyncResult result = nimbAwait(registry.syncIfNeeded(false)).take();
    QVERIFY(result.updated);
    QCOMPARE(result.document.catalogVersion, "v1");
    QCOMPARE(result.meta.origin, NimbAICatalogOrigin::remote);
    QCOMPARE(result.meta.etag, std::optional<QString>("\"tag-1\""));
    QCOMPARE(result.meta.sourceUrl, server.address());
    QCOMPARE(result.meta.catalogVersion, std::optional<QString>("v1"));
    QVERIFY(result.meta.lastSyncedAt && wholeSecondUTC.match(*result.meta.lastSyncedAt).hasMatch());
    // A download is also a check, so both times are set to the same value. A 304 reply moves the
    // check time alone.
    QCOMPARE(result.meta.lastCheckedAt, result.meta.lastSyncedAt);

    // The request: the catalog's headers, and no entity tag on a first sync.
    QCOMPARE(server.requests().size(), 1);
    const auto request = server.requests().first();
    QCOMPARE(request.method, "GET");
    QCOMPARE(request.header("Accept"), "application/json");
    QCOMPARE(request.header("User-Agent"), "NimbKit-AICatalog/1.0");
    QVERIFY(request.header("If-None-Match").isEmpty());

    // Both files, the catalog exactly as sent, no temporary file left behind.
    QCOMPARE(cacheEntries(), QStringList({"models.json", "sync-meta.json"}));
    // Compares bytes, not parsed content: the odd whitespace added by catalogBytes has to survive
    // on disk.
    QCOMPARE(readAll(registry.modelsFilePath()), server.body);
    QCOMPARE(readAll(registry.metaFilePath()), result.meta.encoded());
    // The metadata, unlike the catalog, is written by the registry itself, indented by four spaces
    // with "catalogVersion" as its first key.
    QVERIFY(readAll(registry.metaFilePath()).startsWith("{\n    \"catalogVersion\""));

    // Nothing is asked again within the freshness window, and a new registry
    // over the same folder serves the stored pair without a request.
    const NimbAICatalogSyncResult again = nimbAwait(registry.syncIfNeeded(false)).take();
    QVERIFY(!again.updated);
    QCOMPARE(again.meta, result.meta);
    // This registry has nothing in memory, so its answer can come only from the two files written
    // above.
    NimbAIModelRegistry restarted(cache(), server.address());
    const NimbAICatalogState state = nimbAwait(restarted.loadCurrent()).take();
    QCOMPARE(state.document, result.document);
    QCOMPARE(state.meta, result.meta);
    QCOMPARE(nimbAwait(restarted.syncIfNeeded(false)).take().updated, false);
    QCOMPARE(server.requests().size(), 1);
}

// The rows sit on both sides of each limit. A lifetime of zero or less is raised to a minimum that
// lies between 290 and 310 seconds; a larger one counts as given, so 21600 holds at 400 seconds
// and has run out at 21700. A check time slightly ahead of the clock is tolerated, 200 seconds but
// not 400. The times are fixed when the table is built, so the margins also cover the time the
// earlier rows take.
void TestAIModelRegistry::freshnessWindow_data()
{
    QTest::addColumn<qint64>("ttlSeconds");
    QTest::addColumn<QString>("lastCheckedAt");
    QTest::addColumn<bool>("asks");
    QTest::newRow("ttl 0, 200 s ago") << qint64(0) << secondsAgo(200) << false;
    QTest::newRow("ttl 0, 400 s ago") << qint64(0) << secondsAgo(400) << true;
    QTest::newRow("negative ttl, 290 s ago") << qint64(-50) << secondsAgo(290) << false;
    QTest::newRow("negative ttl, 310 s ago") << qint64(-50) << secondsAgo(310) << true;
    QTest::newRow("six hours, 400 s ago") << qint64(21600) << secondsAgo(400) << false;
    QTest::newRow("six hours, 21700 s ago") << qint64(21600) << secondsAgo(21700) << true;
    QTest::newRow("200 s in the future") << qint64(21600) << secondsAgo(-200) << false;
    QTest::newRow("400 s in the future") << qint64(21600) << secondsAgo(-400) << true;
    // Cutting the final Z and adding ".5Z" turns "12:00:05Z" into "12:00:05.5Z". A time that
    // cannot be read counts as no check at all, so the registry asks although the check was 10
    // seconds ago.
    QTest::newRow("fractional seconds unreadable") << qint64(21600) << QString(secondsAgo(10).chopped(1) + ".5Z") << true;
    QTest::newRow("offset unreadable") << qint64(21600) << QString(secondsAgo(10).chopped(1) + "+00:00") << true;
}

void TestAIModelRegistry::freshnessWindow()
{
    QFETCH(qint64, ttlSeconds);
    QFETCH(QString, lastCheckedAt);
    QFETCH(bool, asks);
    CatalogServer server;
    // With 304 the document stays "cached" whether or not the server was asked, so the request
    // count is what tells the rows apart.
    server.status = 304;
    NimbAIModelRegistry registry(cache(), server.address());
    // The lifetime comes from the cached catalog and the check time from the metadata, so both
    // files are needed to set up a row.
    writeFile(registry.modelsFilePath(), catalogBytes("cached", ttlSeconds));
    writeFile(registry.metaFilePath(), metaBytes(lastCheckedAt));

    const NimbAICatalogSyncResult result = nimbAwait(registry.syncIfNeeded(false)).take();
    QCOMPARE(server.requests().size(), asks ? 1 : 0);
    QVERIFY(!result.updated);
    QCOMPARE(result.document.catalogVersion, "cached");
    // An unforced request offers the stored tag, which is what allows the server to answer 304.
    if (asks)
        QCOMPARE(server.requests().first().header("If-None-Match"), "\"cached\"");
}

// Leaving the tag out means the server has nothing to compare with and sends the full catalog, so
// a forced sync replaces the cached copy, its tag included.
void TestAIModelRegistry::forcedSyncAsksForTheWholeCatalog()
{
    CatalogServer server;
    server.body = catalogBytes("v2");
    server.etag = "\"tag-2\"";
    NimbAIModelRegistry registry(cache(), server.address());
    writeFile(registry.modelsFilePath(), catalogBytes("cached"));
    writeFile(registry.metaFilePath(), metaBytes(secondsAgo(5)));

    // Fresh, with an entity tag: a forced sync still asks, without the tag.
    const NimbAICatalogSyncResult result = nimbAwait(registry.syncIfNeeded(true)).take();
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(server.requests().first().header("If-None-Match").isEmpty());
    QVERIFY(result.updated);
    QCOMPARE(result.document.catalogVersion, "v2");
    QCOMPARE(result.meta.etag, std::optional<QString>("\"tag-2\""));
    QCOMPARE(readAll(registry.modelsFilePath()), server.body);
}

void TestAIModelRegistry::notModifiedMovesOnlyTheCheckTime()
{
    CatalogServer server;
    server.status = 304;
    NimbAIModelRegistry registry(cache(), server.address());
    const QByteArray cached = catalogBytes("cached");
    writeFile(registry.modelsFilePath(), cached);
    // A check in 2020 is far beyond the six hours of the cached catalog, so an unforced sync has
    // to ask.
    writeFile(registry.metaFilePath(), metaBytes(QStringLiteral("2020-01-01T00:00:00Z")));
    // Decoded from the same bytes as the file, so it equals what the registry loads before it
    // asks.
    const NimbAIModelSyncMeta before = *NimbAIModelSyncMeta::decode(metaBytes(QStringLiteral("2020-01-01T00:00:00Z")));

    const NimbAICatalogSyncResult result = nimbAwait(registry.syncIfNeeded(false)).take();
    QCOMPARE(server.requests().first().header("If-None-Match"), "\"cached\"");
    QVERIFY(!result.updated);
    QCOMPARE(result.document.catalogVersion, "cached");
    NimbAIModelSyncMeta expected = before;
    // Takes over the one value that cannot be known in advance and then compares the whole record.
    // The source address changes to the server that was asked; a change in the tag, the sync time,
    // the version or the origin would fail the comparison.
    expected.lastCheckedAt = result.meta.lastCheckedAt;
    expected.sourceUrl = server.address();
    QCOMPARE(result.meta, expected);
    QVERIFY(result.meta.lastCheckedAt != before.lastCheckedAt);
    QVERIFY(wholeSecondUTC.match(*result.meta.lastCheckedAt).hasMatch());
    QCOMPARE(readAll(registry.modelsFilePath()), cached);
    // The new check time has to reach the disk as well, or a restarted registry would ask again at
    // once.
    QCOMPARE(NimbAIModelSyncMeta::decode(readAll(registry.metaFilePath())), std::optional(result.meta));
    QCOMPARE(cacheEntries(), QStringList({"models.json", "sync-meta.json"}));

    // Now fresh: the next sync sends nothing.
    nimbAwait(registry.syncIfNeeded(false));
    QCOMPARE(server.requests().size(), 1);
}

// Each row is a reply that must be dropped as a whole. The error and redirect rows carry a valid
// catalog, so it is the status that rules them out.
void TestAIModelRegistry::unusableRepliesKeepTheCurrentPair_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty model list") << 200 << catalogBytes("empty", QJsonArray{});
    QTest::newRow("server error") << 500 << catalogBytes("v9");
    QTest::newRow("redirect") << 302 << catalogBytes("v9");
    QTest::newRow("not json") << 200 << QByteArray("<html>maintenance</html>");
    // The first model is complete and the second has an id only. One bad entry discards the
    // catalog; the good entry is not kept by itself.
    QTest::newRow("a malformed model") << 200 << catalogBytes("v9", QJsonArray{modelJson("a"), QJsonObject{{"id", "b"}}});
    // One byte over the limit.
    QTest::newRow("larger than 32 MiB") << 200 << QByteArray(NimbAIModelRegistry::catalogMaxBytes + 1, ' ');
}

void TestAIModelRegistry::unusableRepliesKeepTheCurrentPair()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    CatalogServer server;
    server.status = status;
    server.body = body;
    // This tag must not appear afterwards: storing it with the old catalog would let a later 304
    // confirm content that was never accepted.
    server.etag = "\"never\"";
    NimbAIModelRegistry registry(cache(), server.address());
    const QByteArray cached = catalogBytes("cached");
    const QByteArray meta = metaBytes(QStringLiteral("2020-01-01T00:00:00Z"));
    writeFile(registry.modelsFilePath(), cached);
    writeFile(registry.metaFilePath(), meta);

    const NimbAICatalogSyncResult result = nimbAwait(registry.syncIfNeeded(false)).take();
    QVERIFY(!result.updated);
    QCOMPARE(result.document.catalogVersion, "cached");
    // The old pair has to survive in memory and, as the next lines check, byte for byte on disk.
    QCOMPARE(result.meta, *NimbAIModelSyncMeta::decode(meta));
    QCOMPARE(readAll(registry.modelsFilePath()), cached);
    QCOMPARE(readAll(registry.metaFilePath()), meta);
    QCOMPARE(cacheEntries(), QStringList({"models.json", "sync-meta.json"}));

    // The check time did not move: the next sync asks again.
    nimbAwait(registry.syncIfNeeded(false));
    QCOMPARE(server.requests().size(), 2);
}

// The server's tag field is left empty, so it sends no ETag header. The document moves on to "v3"
// while the metadata keeps the earlier tag, in the result and in the file.
void TestAIModelRegistry::replyWithoutETagKeepsTheOldOne()
{
    CatalogServer server;
    server.body = catalogBytes("v3");
    NimbAIModelRegistry registry(cache(), server.address());
    writeFile(registry.modelsFilePath(), catalogBytes("cached"));
    writeFile(registry.metaFilePath(), metaBytes(QStringLiteral("2020-01-01T00:00:00Z"), QStringLiteral("\"old\"")));

    const NimbAICatalogSyncResult result = nimbAwait(registry.syncIfNeeded(false)).take();
    QVERIFY(result.updated);
    QCOMPARE(result.document.catalogVersion, "v3");
    QCOMPARE(result.meta.etag, std::optional<QString>("\"old\""));
    QCOMPARE(NimbAIModelSyncMeta::decode(readAll(registry.metaFilePath()))->etag, std::optional<QString>("\"old\""));
}

// Covers the combinations of the two files. A usable catalog is served even when its metadata is
// missing or unreadable, with the origin then set to the local cache. An unusable catalog brings
// in the built-in one, and good metadata beside it is not used.
void TestAIModelRegistry::cachedFiles_data()
{
    QTest::addColumn<QByteArray>("models"); // empty: no file
    QTest::addColumn<QByteArray>("meta");   // empty: no file
    QTest::addColumn<int>("origin");
    QTest::addColumn<QString>("catalogVersion");
    const QByteArray good = catalogBytes("cached");
    const QByteArray meta = metaBytes(QStringLiteral("2026-12-01T00:00:00Z"));
    // The origin travels through the table as an int and is cast back in the test. For the
    // built-in rows the version column stays empty, since the test takes the expected version from
    // the built-in catalog.
    const int remote = int(NimbAICatalogOrigin::remote), local = int(NimbAICatalogOrigin::localCache),
              bundled = int(NimbAICatalogOrigin::bundled);
    QTest::newRow("both files") << good << meta << remote << "cached";
    QTest::newRow("catalog without metadata") << good << QByteArray() << local << "cached";
    QTest::newRow("broken metadata") << good << QByteArray("{\"origin\":\"Remote\"}") << local << "cached";
    QTest::newRow("broken catalog") << QByteArray("{\"schemaVersion\":") << meta << bundled << "";
    QTest::newRow("catalog without models") << catalogBytes("cached", QJsonArray{}) << meta << bundled << "";
    QTest::newRow("nothing cached") << QByteArray() << QByteArray() << bundled << "";
}

void TestAIModelRegistry::cachedFiles()
{
    QFETCH(QByteArray, models);
    QFETCH(QByteArray, meta);
    QFETCH(int, origin);
    QFETCH(QString, catalogVersion);
    // loadCurrent works from the files, so this address is not contacted; it matters as the source
    // address in freshly made metadata.
    const QString address = QStringLiteral("http://127.0.0.1:9/models.json");
    NimbAIModelRegistry registry(cache(), address);
    if (!models.isEmpty())
        writeFile(registry.modelsFilePath(), models);
    if (!meta.isEmpty())
        writeFile(registry.metaFilePath(), meta);

    const NimbAICatalogState state = nimbAwait(registry.loadCurrent()).take();
    QCOMPARE(int(state.meta.origin), origin);
    // Loaded separately to compare with, so the test does not depend on the version or the content
    // of the built-in catalog.
    const NimbAIModelCatalogDocument builtIn = NimbAIModelRegistry::loadBundledFallback();
    if (NimbAICatalogOrigin(origin) == NimbAICatalogOrigin::bundled) {
        QCOMPARE(state.document, builtIn);
        QCOMPARE(state.meta.catalogVersion, std::optional(builtIn.catalogVersion));
    } else {
        QCOMPARE(state.document.catalogVersion, catalogVersion);
    }
    if (NimbAICatalogOrigin(origin) != NimbAICatalogOrigin::remote) {
        // Made afresh: no tag, no dates, so the next sync is not held back.
        QCOMPARE(state.meta.sourceUrl, address);
        QVERIFY(!state.meta.etag && !state.meta.lastCheckedAt && !state.meta.lastSyncedAt);
    }
    // Answered from memory from now on, even when the files change.
    writeFile(registry.modelsFilePath(), catalogBytes("changed"));
    // The file now says "changed", so getting the earlier document back shows that it was not read
    // a second time.
    QCOMPARE(nimbAwait(registry.loadCurrent()).take().document, state.document);
}

void TestAIModelRegistry::catalogAddress_data()
{
    QTest::addColumn<QString>("override"); // null: none
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    const QString none;
    QTest::newRow("override first") << " https://o.invalid/a " << "https://e.invalid/a" << "https://s.invalid/a"
                                    << "https://o.invalid/a";
    QTest::newRow("blank override, environment") << "   " << "https://e.invalid/a" << "https://s.invalid/a"
                                                 << "https://e.invalid/a";
    QTest::newRow("environment beats setting") << none << "\thttps://e.invalid/a\n" << "https://s.invalid/a"
                                               << "https://e.invalid/a";
    QTest::newRow("setting") << none << "  " << " https://s.invalid/a" << "https://s.invalid/a";
    QTest::newRow("default") << none << "" << "" << NimbAIModelRegistry::defaultCatalogURL();
}

void TestAIModelRegistry::catalogAddress()
{
    QFETCH(QString, override);
    QFETCH(QString, environment);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    qputenv("QUENVARIS_AI_MODELS_URL", environment.toUtf8());
    NimbDefaults::standard()->setValue(NimbAIModelRegistry::catalogURLDefaultsKey(), stored);
    // A null string stands for no override, while a blank one is passed on as a value, so that
    // skipping it is left to the function being tested.
    QCOMPARE(NimbAIModelRegistry::resolvedCatalogURL(override.isNull() ? std::nullopt : std::optional(override)), expected);
}

void TestAIModelRegistry::refusedAddressesSendNothing_data()
{
    QTest::addColumn<QString>("address");
    // The test puts the port of its running server in place of %1.
    QTest::newRow("plain http to a name") << "http://catalog.example:%1/models.json";
    QTest::newRow("not an address") << "not a url at all";
}

void TestAIModelRegistry::refusedAddressesSendNothing()
{
    QFETCH(QString, address);
    // The test environment's network guard warns of any connection beyond
    // loopback; here none may even be tried.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("beyond loopback")));
    CatalogServer server;
    server.body = catalogBytes("server");
    // QString::arg prints a warning when the text has no place marker, so the second row is left
    // as it is.
    if (address.contains("%1"))
        address = address.arg(server.http.port());
    // A working server as the stored choice must not be asked instead.
    NimbDefaults::standard()->setValue(NimbAIModelRegistry::catalogURLDefaultsKey(), server.address());
    qputenv("QUENVARIS_AI_MODELS_URL", address.toUtf8());
    // Built without an address, so it has to resolve one itself and finds the refused one in the
    // environment, which ranks above the stored setting.
    NimbAIModelRegistry registry(cache());

    // Forced, so that freshness cannot be the reason why no request is sent.
    const NimbAICatalogSyncResult result = nimbAwait(registry.syncIfNeeded(true)).take();
    QVERIFY(!result.updated);
    QCOMPARE(result.meta.origin, NimbAICatalogOrigin::bundled);
    // The metadata still names the refused address rather than falling back to the stored or the
    // default one.
    QCOMPARE(result.meta.sourceUrl, address);
    QCOMPARE(server.requests().size(), 0);
    QVERIFY(cacheEntries().isEmpty());
}

void TestAIModelRegistry::defaultCacheFolder()
{
    // The environment variable names the catalog server; the cache goes to the
    // suite's data folder under the (temporary) XDG_DATA_HOME.
    CatalogServer server;
    server.body = catalogBytes("v1");
    qputenv("QUENVARIS_AI_MODELS_URL", server.address().toUtf8());
    // Uses both defaults, the folder and the address. The address therefore has to be in the
    // environment before this line.
    NimbAIModelRegistry registry;
    const QString expected = qEnvironmentVariable("XDG_DATA_HOME") + "/Quenvaris/AI";
    QCOMPARE(registry.cacheDirectory(), expected);
    // This folder lies outside the test's own temporary folder, so it is emptied by hand before
    // the sync and again at the end. Otherwise old files could satisfy the checks, or these could
    // reach another test.
    QDir(expected).removeRecursively();
    QVERIFY(nimbAwait(registry.syncIfNeeded(true)).take().updated);
    QCOMPARE(readAll(expected + "/models.json"), server.body);
    QVERIFY(QFile::exists(expected + "/sync-meta.json"));
    QDir(expected).removeRecursively();
}

void TestAIModelRegistry::operationsRunInCallOrder()
{
    // A slow catalog reply: a discovery and a load called meanwhile wait their
    // turn and see the downloaded catalog.
    CatalogServer server;
    // The display name "Slow One" exists in this download alone. Discovery can report it only if
    // it waited for the sync; run earlier, it would have to fall back to a name made from "slow".
    server.body = catalogBytes("v1", QJsonArray{modelJson("ollama/slow", "Slow One")});
    NimbLoopbackHttpServer ollama;
    QVERIFY(ollama.listen());
    ollama.route("/api/tags", NimbLoopbackHttpServer::Response::ok(R"({"models":[{"name":"slow"}]})", "application/json"));
    server.http.route("/models.json", [&server](const NimbLoopbackHttpServer::Request &) {
        auto response = NimbLoopbackHttpServer::Response::ok(server.body, "application/json");
        // Without a delay the sync could be over before the other two calls had a chance to
        // overtake it.
        response.delayMs = 300;
        return response;
    });
    NimbAIModelRegistry registry(cache(), server.address());
    // Each coroutine adds its line after its registry call has finished, so the list shows the
    // order of completion.
    QStringList order;
    auto sync = [&]() -> QCoro::Task<int> {
        const auto r = co_await registry.syncIfNeeded(false);
        order.append("sync " + r.document.catalogVersion);
        co_return 0;
    };
    auto discover = [&]() -> QCoro::Task<int> {
        // The addresses are locals of the coroutine, so they stay alive while the discovery waits
        // behind the sync.
        const QString ollamaBase = ollama.url("/").toString();
        const QString lmStudioBase = "http://127.0.0.1:" + QString::number(nimbClosedLoopbackPort());
        const auto r = co_await registry.discoverLocalModels(ollamaBase, lmStudioBase);
        order.append("discover " + (r.isEmpty() ? QString() : r.first().displayName));
        co_return 0;
    };
    auto load = [&]() -> QCoro::Task<int> {
        const auto r = co_await registry.loadCurrent();
        order.append("load " + r.document.catalogVersion);
        co_return 0;
    };
    auto all = [&]() -> QCoro::Task<int> {
        // All three calls start here, before the first one is awaited. The order of these three
        // lines is what the registry has to keep; the order of the awaits below does not affect
        // the recorded list.
        auto a = sync();
        auto b = discover();
        auto c = load();
        co_await a;
        co_await b;
        co_await c;
        co_return 0;
    };
    nimbAwait(all());
    QCOMPARE(order, QStringList({"sync v1", "discover Slow One", "load v1"}));
}

// Ollama's models come first, each server's in the order it listed them. Both offer "llama3.2",
// and it stays as two records because the provider prefix makes the ids differ. A server that is
// down leaves the other's models untouched.
void TestAIModelRegistry::discoveryServers_data()
{
    QTest::addColumn<bool>("ollamaUp");
    QTest::addColumn<bool>("lmStudioUp");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("both up") << true << true << QStringList({"ollama/llama3.2", "ollama/mistral", "lmstudio/llama3.2"});
    QTest::newRow("ollama down") << false << true << QStringList({"lmstudio/llama3.2"});
    QTest::newRow("lm studio down") << true << false << QStringList({"ollama/llama3.2", "ollama/mistral"});
    QTest::newRow("both down") << false << false << QStringList();
}

void TestAIModelRegistry::discoveryServers()
{
    QFETCH(bool, ollamaUp);
    QFETCH(bool, lmStudioUp);
    QFETCH(QStringList, expected);
    // Both servers run in each row. A row marks one as down by passing the address of a closed
    // port instead of its own.
    NimbLoopbackHttpServer ollama, lmStudio;
    QVERIFY(ollama.listen() && lmStudio.listen());
    ollama.route("/api/tags", NimbLoopbackHttpServer::Response::ok(
                                  R"({"models":[{"name":"llama3.2","size":2019393189},{"name":"mistral"}]})", "application/json"));
    lmStudio.route("/v1/models", NimbLoopbackHttpServer::Response::ok(R"({"data":[{"id":"llama3.2"}]})", "application/json"));
    const QString closed = "http://127.0.0.1:" + QString::number(nimbClosedLoopbackPort());
    NimbAIModelRegistry registry(cache(), QStringLiteral("http://127.0.0.1:9/models.json"));
    // The two base addresses differ in form: the Ollama one is the bare server, to which
    // "/api/tags" is added, while the LM Studio one already ends in "/v1" and gets "/models".
    const auto found = nimbAwait(registry.discoverLocalModels(ollamaUp ? ollama.url("").toString() : closed,
                                                              lmStudioUp ? lmStudio.url("/v1").toString() : closed + "/v1"))
                           .take();
    QCOMPARE(ids(found), expected);
}

// Checks how a listed model becomes a record: which entries are dropped, how the catalog supplies
// the name, and when a size is taken over. The cached catalog is in place before the first
// registry call, because it is read once and then kept in memory.
void TestAIModelRegistry::discoveryRecords()
{
    NimbAIModelRegistry registry(cache(), QStringLiteral("http://127.0.0.1:9/models.json"));
    // A cached catalog: "prefixed" exists with and without the "ollama/" prefix.
    writeFile(registry.modelsFilePath(),
              catalogBytes("local", QJsonArray{modelJson("prefixed", "Bare Entry"), modelJson("ollama/prefixed", "Prefixed Entry"),
                                               modelJson("bare-only", "Bare Only", QJsonArray{"tiny"}),
                                               modelJson("lmstudio/qwen", "Qwen Entry")}));
    NimbLoopbackHttpServer ollama, lmStudio;
    QVERIFY(ollama.listen() && lmStudio.listen());
    // Five entries give three records: the one without a name and the one with an empty name are
    // dropped. A size that cannot be used does not drop its entry.
    ollama.route("/api/tags", NimbLoopbackHttpServer::Response::ok(R"({"models":[
        {"name":"prefixed","size":1.9},
        {"name":"TINY","size":"4 GB"},
        {"size":12},
        {"name":""},
        {"name":"unknown","size":5000000000}
    ]})", "application/json"));
    // A list larger than 4 MiB counts as no answer.
    QByteArray huge = R"({"data":[{"id":"huge"}],"pad":")" + QByteArray(NimbAIModelRegistry::localListMaxBytes, 'x') + "\"}";
    // The numeric id 42 is skipped rather than turned into text, so two of the three entries
    // remain.
    lmStudio.route("/v1/models", NimbLoopbackHttpServer::Response::ok(R"({"data":[{"id":"qwen"},{"id":42},{"id":"unknown"}]})"));
    // The padding alone is as long as the limit, so the reply as a whole exceeds it. Its single
    // entry is valid, so an empty result can be put down to the size.
    lmStudio.route("/big/models", NimbLoopbackHttpServer::Response::ok(huge));

    const auto found = nimbAwait(registry.discoverLocalModels(ollama.url("").toString(), lmStudio.url("/v1").toString())).take();
    QCOMPARE(ids(found), QStringList({"ollama/prefixed", "ollama/TINY", "ollama/unknown", "lmstudio/qwen", "lmstudio/unknown"}));
    const auto &prefixed = found[0];
    QCOMPARE(prefixed.providerId, "ollama");
    QCOMPARE(prefixed.apiModelId, "prefixed");
    // The catalog has both "prefixed" and "ollama/prefixed"; the id with the provider prefix wins
    // over the bare one.
    QCOMPARE(prefixed.displayName, "Prefixed Entry");
    QCOMPARE(prefixed.catalogMatch->id, "ollama/prefixed");
    // A fractional size loses its fraction: 1.9 becomes 1.
    QCOMPARE(prefixed.sizeBytes, std::optional<qint64>(1));
    QCOMPARE(found[1].displayName, "Bare Only"); // by alias, any letter case
    QVERIFY(!found[1].sizeBytes);                // size given as text
    // With no catalog match the name is made from the listed name and the provider.
    QCOMPARE(found[2].displayName, "unknown (Ollama)");
    QVERIFY(!found[2].catalogMatch);
    // More than 32 bits can hold, so the size has to stay a 64-bit value all the way through.
    QCOMPARE(found[2].sizeBytes, std::optional<qint64>(5000000000));
    QCOMPARE(found[3].displayName, "Qwen Entry");
    QCOMPARE(found[3].providerId, "lmstudio");
    QCOMPARE(found[4].displayName, "unknown (LM Studio)");
    // Skips the three Ollama records; the two left come from LM Studio, whose list gives no sizes.
    for (const auto &model : found.mid(3))
        QVERIFY(!model.sizeBytes);

    // Nothing answers at this address, so the oversized list is the only possible source of a
    // record.
    const QString nobody = QStringLiteral("http://127.0.0.1:") + QString::number(nimbClosedLoopbackPort());
    const auto capped = nimbAwait(registry.discoverLocalModels(nobody,
                                                               lmStudio.url("/big").toString()))
                            .take();
    QVERIFY(capped.isEmpty());
    // Shows that the list was requested and then discarded, not that the server was never asked.
    QCOMPARE(lmStudio.requestCount("/big/models"), 1);
}

// Users may type any number of slashes at the end of an address. Three after the Ollama server and
// one after "/v1" have to lead to the same paths as none.
void TestAIModelRegistry::discoveryTrailingSlashes()
{
    NimbLoopbackHttpServer ollama, lmStudio;
    QVERIFY(ollama.listen() && lmStudio.listen());
    ollama.route("/api/tags", NimbLoopbackHttpServer::Response::ok(R"({"models":[{"name":"a"}]})"));
    lmStudio.route("/v1/models", NimbLoopbackHttpServer::Response::ok(R"({"data":[{"id":"b"}]})"));
    NimbAIModelRegistry registry(cache(), QStringLiteral("http://127.0.0.1:9/models.json"));
    const auto found = nimbAwait(registry.discoverLocalModels(ollama.url("///").toString(), lmStudio.url("/v1/").toString())).take();
    QCOMPARE(ids(found), QStringList({"ollama/a", "lmstudio/b"}));
    // Checks the path as it was sent, because a doubled slash such as "//api/tags" would be a
    // different target.
    QCOMPARE(ollama.requests().first().target, "/api/tags");
    QCOMPARE(lmStudio.requests().first().target, "/v1/models");
    QCOMPARE(ollama.requests().first().method, "GET");
}

NIMB_TEST_GUILESS_MAIN(TestAIModelRegistry)
#include "tst_ai_model_registry.moc"
