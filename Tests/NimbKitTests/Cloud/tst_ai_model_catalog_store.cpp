// The catalog store the views observe: what it shows before and after a
// refresh, the change signals a refresh sends, the guard against a second
// refresh, and local models kept when discovery is not asked for. A loopback
// catalog server and a fake Ollama server stand in for the real ones.

#include "NimbAIModelCatalogStore.h"
#include "NimbAIModelRegistry.h"
#include "NimbAwait.h"
#include "NimbClosedPort.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// Builds a catalog holding a single local Ollama model. The id doubles as the API model id, and
// the display name is "Catalog " plus the id, so "qwen" becomes "Catalog qwen" and a name taken
// from this catalog can be told from the bare name Ollama reports.
QByteArray catalogBytes(const QString &version, const QString &modelId)
{
    QJsonObject capabilities;
    for (const char *key : {"toolCalling", "parallelToolCalling", "vision", "reasoning", "structuredOutputs", "jsonMode",
                            "streaming", "systemPrompt", "promptCaching", "webSearch", "computerUse", "codeExecution",
                            "pdfInput", "audioInput", "audioOutput"})
        capabilities.insert(QLatin1String(key), false);
    const QJsonObject text{{"tr", "x"}, {"en", "x"}};
    const QJsonObject list{{"tr", QJsonArray{}}, {"en", QJsonArray{}}};
    const QJsonObject model{
        {"id", modelId}, {"providerId", "ollama"}, {"apiModelId", modelId}, {"aliases", QJsonArray{}},
        {"displayName", "Catalog " + modelId}, {"family", "f"}, {"vendor", "v"}, {"tier", "t"}, {"deployment", "local"},
        {"status", "active"}, {"contextWindow", 1000}, {"maxOutputTokens", 100}, {"defaultMaxOutputTokens", 50},
        {"defaultTemperature", 0.5}, {"supportsTemperature", true}, {"usesMaxCompletionTokens", false},
        {"modalities", QJsonObject{{"input", QJsonArray{"text"}}, {"output", QJsonArray{"text"}}}},
        {"capabilities", capabilities}, {"reasoningEffortLevels", QJsonArray{}}, {"recommendedFor", QJsonArray{}},
        {"tags", QJsonArray{}}, {"sortOrder", 0}, {"summary", text}, {"strengths", list}, {"limitations", list},
    };
    return QJsonDocument(QJsonObject{{"schemaVersion", 1}, {"catalogVersion", version}, {"updatedAt", "2026-12-01T00:00:00Z"},
                                     {"ttlSeconds", 21600}, {"source", "s"}, {"providers", QJsonArray{}},
                                     {"models", QJsonArray{model}}})
        .toJson();
}

// One store over its own registry, cache folder, catalog server and Ollama.
struct Rig
{
    // Members are destroyed in reverse order: the store goes before the registry it points to, and
    // both go before the servers and the folder they use. Keep the registry and the store last, in
    // this order.
    QTemporaryDir dir;
    NimbLoopbackHttpServer catalog;
    NimbLoopbackHttpServer ollama;
    // The route handler reads this at each request, so a test can change what Ollama reports
    // between two refreshes.
    QByteArray ollamaList = R"({"models":[{"name":"qwen"}]})";
    // Also read per request; set it before the refresh that should be slow.
    int catalogDelayMs = 0;
    std::unique_ptr<NimbAIModelRegistry> registry;
    std::unique_ptr<NimbAIModelCatalogStore> store;

    // The handlers capture this, so a rig has to stay where it was built. Both servers listen
    // before their addresses are handed to the registry and the store.
    Rig()
    {
        catalog.listen();
        ollama.listen();
        catalog.route("/models.json", [this](const NimbLoopbackHttpServer::Request &) {
            auto response = NimbLoopbackHttpServer::Response::ok(catalogBytes("remote-1", "qwen"), "application/json");
            // The quotes belong to the entity tag, and the metadata is expected to keep them.
            response.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"e1\"")));
            response.delayMs = catalogDelayMs;
            return response;
        });
        ollama.route("/api/tags", [this](const NimbLoopbackHttpServer::Request &) {
            return NimbLoopbackHttpServer::Response::ok(ollamaList, "application/json");
        });
        registry = std::make_unique<NimbAIModelRegistry>(dir.path(), catalog.url("/models.json").toString());
        // The second address points at a closed port, so discovery finds nothing there and the
        // local list comes from the fake Ollama alone.
        store = std::make_unique<NimbAIModelCatalogStore>(registry.get(), ollama.url("").toString(),
                                                          "http://127.0.0.1:" + QString::number(nimbClosedLoopbackPort()) + "/v1");
    }
};

// Counts the store's signals from the moment it is built. Create it after any preparatory refresh
// whose signals should not count.
struct Spies
{
    QSignalSpy document, meta, local, syncing;
    explicit Spies(NimbAIModelCatalogStore *store)
        : document(store, &NimbAIModelCatalogStore::documentChanged)
        , meta(store, &NimbAIModelCatalogStore::metaChanged)
        , local(store, &NimbAIModelCatalogStore::discoveredLocalModelsChanged)
        , syncing(store, &NimbAIModelCatalogStore::isSyncingChanged)
    {
    }
    // The order is document, meta, local, syncing; the lists the tests compare with, such as {2,
    // 2, 1, 2}, rely on it.
    QList<int> counts() const { return {int(document.size()), int(meta.size()), int(local.size()), int(syncing.size())}; }
};

} // namespace

class TestAIModelCatalogStore : public QObject
{
    Q_OBJECT
private slots:
    void beforeTheFirstRefresh();
    void refreshPublishesTwiceThenTheLocalModels();
    void freshCatalogStillPublishesTwice();
    void secondRefreshIsDropped();
    void withoutDiscoveryTheLocalListStays();
};

void TestAIModelCatalogStore::beforeTheFirstRefresh()
{
    Rig rig;
    const NimbAIModelCatalogStore &store = *rig.store;
    QCOMPARE(store.document(), NimbAIModelRegistry::loadBundledFallback());
    // Before a refresh the metadata names the default catalog address, not the one this rig's
    // registry was given, and it holds no catalog version although a document is shown.
    const NimbAIModelSyncMeta expected{std::nullopt, std::nullopt, std::nullopt, NimbAIModelRegistry::defaultCatalogURL(),
                                       std::nullopt, NimbAICatalogOrigin::bundled};
    QCOMPARE(store.meta(), expected);
    QVERIFY(store.discoveredLocalModels().isEmpty());
    QVERIFY(!store.isSyncing());
    // The same values through the properties the views bind to.
    QCOMPARE(store.property("document").value<NimbAIModelCatalogDocument>(), store.document());
    QCOMPARE(store.property("meta").value<NimbAIModelSyncMeta>(), expected);
    QCOMPARE(store.property("isSyncing").toBool(), false);
}

void TestAIModelCatalogStore::refreshPublishesTwiceThenTheLocalModels()
{
    Rig rig;
    Spies spies(rig.store.get());
    QList<QString> versionsSeen;
    QList<bool> syncingSeen;
    // Reads the store inside the signal, which a spy cannot do: the new value has to be in place
    // by the time the signal is sent.
    connect(rig.store.get(), &NimbAIModelCatalogStore::documentChanged, this, [&] {
        versionsSeen.append(rig.store->document().catalogVersion);
    });
    connect(rig.store.get(), &NimbAIModelCatalogStore::isSyncingChanged, this, [&] {
        syncingSeen.append(rig.store->isSyncing());
    });

    // The lambda is a coroutine and its captures live in the lambda object, not in the coroutine's
    // frame. That works because the temporary lasts until the end of the full expression, and
    // nimbAwait has finished the task by then.
    nimbAwait([&]() -> QCoro::Task<int> { co_await rig.store->refresh(false, true); co_return 0; }());

    // The cached (here built-in) catalog first, then the downloaded one.
    QCOMPARE(spies.counts(), QList<int>({2, 2, 1, 2}));
    QCOMPARE(versionsSeen, QList<QString>({NimbAIModelRegistry::loadBundledFallback().catalogVersion, "remote-1"}));
    QCOMPARE(syncingSeen, QList<bool>({true, false}));
    QCOMPARE(rig.store->meta().origin, NimbAICatalogOrigin::remote);
    QCOMPARE(rig.store->meta().etag, std::optional<QString>("\"e1\""));
    QCOMPARE(rig.store->discoveredLocalModels().size(), 1);
    // This name exists in the served catalog, so the local model was matched against the
    // downloaded document, not the built-in one.
    QCOMPARE(rig.store->discoveredLocalModels().first().displayName, "Catalog qwen");
    QVERIFY(QFile::exists(rig.registry->modelsFilePath()));
}

void TestAIModelCatalogStore::freshCatalogStillPublishesTwice()
{
    Rig rig;
    nimbAwait([&]() -> QCoro::Task<int> { co_await rig.store->refresh(false, false); co_return 0; }());
    QCOMPARE(rig.catalog.requestCount("/models.json"), 1);

    // Built after the first refresh, so the counts cover the second one alone. Its catalog is
    // seconds old against a lifetime of 21600 seconds, hence no new request, yet document and
    // metadata are still announced twice.
    Spies spies(rig.store.get());
    nimbAwait([&]() -> QCoro::Task<int> { co_await rig.store->refresh(false, false); co_return 0; }());
    QCOMPARE(rig.catalog.requestCount("/models.json"), 1);
    QCOMPARE(spies.counts(), QList<int>({2, 2, 0, 2}));
    QCOMPARE(rig.store->document().catalogVersion, "remote-1");
}

void TestAIModelCatalogStore::secondRefreshIsDropped()
{
    Rig rig;
    // Holds the first refresh at the catalog long enough for the second call to arrive while it is
    // running.
    rig.catalogDelayMs = 300;
    Spies spies(rig.store.get());
    bool secondReturned = false;
    auto both = [&]() -> QCoro::Task<int> {
        // A QCoro task starts running when it is called, so the first refresh is already under way
        // here, before anything awaits it.
        auto first = rig.store->refresh(false, true);
        // Started while the first waits for the catalog: returns at once and
        // changes nothing, forced or not.
        co_await rig.store->refresh(true, true);
        secondReturned = true;
        // Taken before the first refresh is awaited, as it would have ended afterwards. The flag
        // travels out as 1 or 0 because the QtTest check macros contain a plain return, which a
        // coroutine does not allow.
        const bool stillSyncing = rig.store->isSyncing();
        co_await first;
        co_return stillSyncing ? 1 : 0;
    };
    const int stillSyncingAfterSecond = nimbAwait(both()).take();
    QVERIFY(secondReturned);
    QCOMPARE(stillSyncingAfterSecond, 1);
    QCOMPARE(rig.catalog.requestCount("/models.json"), 1);
    QCOMPARE(rig.ollama.requestCount("/api/tags"), 1);
    QCOMPARE(spies.counts(), QList<int>({2, 2, 1, 2}));
    QVERIFY(!rig.store->isSyncing());

    // Once it ended, a refresh runs again.
    nimbAwait([&]() -> QCoro::Task<int> { co_await rig.store->refresh(true, false); co_return 0; }());
    QCOMPARE(rig.catalog.requestCount("/models.json"), 2);
}

void TestAIModelCatalogStore::withoutDiscoveryTheLocalListStays()
{
    Rig rig;
    nimbAwait([&]() -> QCoro::Task<int> { co_await rig.store->refresh(false, true); co_return 0; }());
    const QList<NimbAIDiscoveredLocalModel> found = rig.store->discoveredLocalModels();
    QCOMPARE(found.size(), 1);

    // From here on the server reports no models, so a discovery that ran by mistake would show as
    // an emptied list.
    rig.ollamaList = R"({"models":[]})";
    Spies spies(rig.store.get());
    // The catalog is forced but discovery is off: the request count for Ollama stays at the 1 from
    // the first refresh.
    nimbAwait([&]() -> QCoro::Task<int> { co_await rig.store->refresh(true, false); co_return 0; }());
    QCOMPARE(rig.store->discoveredLocalModels(), found);
    QCOMPARE(spies.local.size(), 0);
    QCOMPARE(rig.ollama.requestCount("/api/tags"), 1);

    // With discovery the emptied server empties the list.
    nimbAwait([&]() -> QCoro::Task<int> { co_await rig.store->refresh(false, true); co_return 0; }());
    QVERIFY(rig.store->discoveredLocalModels().isEmpty());
    QCOMPARE(spies.local.size(), 1);
}

NIMB_TEST_GUILESS_MAIN(TestAIModelCatalogStore)
#include "tst_ai_model_catalog_store.moc"
