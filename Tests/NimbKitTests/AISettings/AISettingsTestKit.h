/*
 * Builds the catalog side of the settings tests from the bottom up. modelSpec fills a whole
 * record, localSpec adds local requirements to it, and sampleCatalog joins such records with
 * prices and providers into one document. CatalogRig serves that document as JSON and points a
 * registry and a store at its three servers; its constructor asks for no refresh, so a test has to
 * start one before it expects models. The keyring helper stands apart from the rig and only
 * installs two coroutine actions on a host.
 */
#pragma once
// What the AI settings tests share: catalog records and discovered local models
// made in a line each (every field the row builder does not read takes a fixed
// value); a catalog store over its own registry with loopback catalog, Ollama
// and LM Studio servers; and a host whose key actions use the system keyring.

#include "NimbAIModelCatalog.h"
#include "NimbAIModelCatalogStore.h"
#include "NimbAIModelRegistry.h"
#include "NimbAISettingsHost.h"
#include "NimbKeychainStore.h"
#include "NimbLoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace AISettingsTestKit {

// The id doubles as the display name, so callers that check visible names set displayName
// afterwards. Tool calling is switched on for every record made here; vision and reasoning keep
// their defaults until a caller sets them.
inline NimbAIModelSpec modelSpec(const QString &id, const QString &providerId, const QString &apiModelId,
                                 const QString &deployment = QStringLiteral("cloud"), qint64 sortOrder = 0)
{
    NimbAIModelSpec model;
    model.id = id;
    model.providerId = providerId;
    model.apiModelId = apiModelId;
    model.displayName = id;
    model.family = QStringLiteral("family");
    model.vendor = QStringLiteral("Vendor");
    model.deployment = deployment;
    model.status = QStringLiteral("active");
    model.contextWindow = 32000;
    model.sortOrder = sortOrder;
    model.summary = {QStringLiteral("Türkçe özet"), QStringLiteral("English summary")};
    model.capabilities.toolCalling = true;
    return model;
}

// localSpecs is set even when both optional arguments are left out. The record then counts as
// having local specs whose values are unknown, which differs from a cloud record with no specs at
// all.
inline NimbAIModelSpec localSpec(const QString &id, const QString &apiModelId, qint64 sortOrder,
                                 std::optional<double> minRamGb = std::nullopt,
                                 std::optional<QString> ollamaTag = std::nullopt)
{
    NimbAIModelSpec model = modelSpec(id, QStringLiteral("ollama"), apiModelId, QStringLiteral("local"), sortOrder);
    NimbAILocalModelSpecs specs;
    specs.minRamGb = minRamGb;
    specs.ollamaTag = ollamaTag;
    model.localSpecs = specs;
    return model;
}

// An empty optional stays empty in the record, so an unknown price is kept apart from a price of
// 0.
inline NimbAIModelPricing pricing(std::optional<double> input, std::optional<double> output)
{
    NimbAIModelPricing price;
    price.currency = QStringLiteral("USD");
    price.inputPer1M = input;
    price.outputPer1M = output;
    return price;
}

// The id joins provider and name, as in "lmstudio/phi-4-mini", the form the row ids in the tests
// have. A catalog match lends its display name; without one the name gets " (local)" added, so
// "phi-4-mini" becomes "phi-4-mini (local)".
inline NimbAIDiscoveredLocalModel discovered(const QString &providerId, const QString &name,
                                             std::optional<qint64> sizeBytes = std::nullopt,
                                             std::optional<NimbAIModelSpec> match = std::nullopt)
{
    NimbAIDiscoveredLocalModel model;
    model.id = providerId + QLatin1Char('/') + name;
    model.providerId = providerId;
    model.apiModelId = name;
    model.displayName = match ? match->displayName : name + QStringLiteral(" (local)");
    model.sizeBytes = sizeBytes;
    model.catalogMatch = match;
    return model;
}

// Base address and chat path are kept apart and have to fit together when joined: a version
// segment such as /v1 belongs in one of them, not in both.
inline NimbAIProviderSpec providerSpec(const QString &id, const QString &format, const QString &base,
                                       const QString &chatPath, const QString &deployment = QStringLiteral("cloud"))
{
    NimbAIProviderSpec spec;
    spec.id = id;
    spec.name = id;
    spec.shortName = id;
    spec.deployment = deployment;
    spec.apiFormat = format;
    spec.defaultBaseUrl = base;
    spec.chatPath = chatPath;
    spec.description = {QStringLiteral("x"), QStringLiteral("x")};
    return spec;
}

// A catalog like the one the gateway serves: three cloud models the quick picks
// prefer, two local models (llama3.2 installed on the fake Ollama) and its
// providers.
inline NimbAIModelCatalogDocument sampleCatalog()
{
    NimbAIModelCatalogDocument document;
    document.schemaVersion = 1;
    document.catalogVersion = QStringLiteral("2026.12.9-test");
    document.updatedAt = QStringLiteral("2026-12-01T00:00:00Z");
    document.ttlSeconds = 21600;
    document.source = QStringLiteral("test");
    document.providers = {
        providerSpec("openai", "openai-compatible", "https://api.openai.com", "/v1/chat/completions"),
        providerSpec("anthropic", "anthropic", "https://api.anthropic.com", "/v1/messages"),
        providerSpec("ollama", "ollama", "http://127.0.0.1:11434", "/api/chat", "local"),
        providerSpec("lmstudio", "openai-compatible", "http://127.0.0.1:1234/v1", "/chat/completions", "local")};
    NimbAIModelSpec mini = modelSpec("openai/gpt-5-mini", "openai", "gpt-5-mini", "cloud", 1);
    mini.displayName = QStringLiteral("GPT-5 mini");
    mini.pricing = pricing(0.25, 2.0);
    NimbAIModelSpec sonnet = modelSpec("anthropic/claude-sonnet-4-5", "anthropic", "claude-sonnet-4-5", "cloud", 2);
    sonnet.displayName = QStringLiteral("Claude Sonnet 4.5");
    sonnet.pricing = pricing(3.0, 15.0);
    sonnet.capabilities.vision = true;
    sonnet.capabilities.reasoning = true;
    NimbAIModelSpec flash = modelSpec("google/gemini-2.5-flash", "google", "gemini-2.5-flash", "cloud", 3);
    flash.displayName = QStringLiteral("Gemini 2.5 Flash");
    flash.pricing = pricing(0.3, 2.5);
    flash.capabilities.vision = true;
    // The tag equals a name in the default Ollama list of CatalogRig, which is what makes this
    // model show up as installed. The tag gemma3:12b below is not in that list, so that model
    // stays a catalog entry only.
    NimbAIModelSpec llama = localSpec("ollama/llama3.2", "llama3.2", 1, 4.0, QStringLiteral("llama3.2"));
    llama.displayName = QStringLiteral("Llama 3.2");
    NimbAIModelSpec gemma = localSpec("ollama/gemma3:12b", "gemma3:12b", 2, 10.0, QStringLiteral("gemma3:12b"));
    gemma.displayName = QStringLiteral("Gemma 3 12B");
    document.models = {mini, sonnet, flash, llama, gemma};
    return document;
}

// A catalog store over its own registry and cache folder; the catalog server
// serves `document`, Ollama and LM Studio answer with their lists.
struct CatalogRig
{
    // Members are destroyed from the last to the first: the store goes before the registry it
    // points to, and the registry before the servers and the folder it was given.
    QTemporaryDir dir;
    NimbLoopbackHttpServer catalog;
    NimbLoopbackHttpServer ollama;
    NimbLoopbackHttpServer lmStudio;
    // Held by pointer because both need server addresses that are only read in the constructor
    // body.
    std::unique_ptr<NimbAIModelRegistry> registry;
    std::unique_ptr<NimbAIModelCatalogStore> store;

    // Of the default local models only llama3.2 is in sampleCatalog; qwen2.5-coder:7b and
    // phi-4-mini are not. This gives the row tests both kinds, three installed models in all.
    explicit CatalogRig(const NimbAIModelCatalogDocument &document = sampleCatalog(),
                        QByteArray ollamaTags = R"({"models":[{"name":"llama3.2","size":2019393189},
                            {"name":"qwen2.5-coder:7b","size":4683087332}]})",
                        QByteArray lmStudioModels = R"({"data":[{"id":"phi-4-mini"}]})")
    {
        // All three servers listen before their addresses are read for the registry and the store
        // below.
        catalog.listen();
        ollama.listen();
        lmStudio.listen();
        catalog.route(QStringLiteral("/models.json"),
                      NimbLoopbackHttpServer::Response::ok(QJsonDocument(document.toJson()).toJson(), "application/json"));
        ollama.route(QStringLiteral("/api/tags"), NimbLoopbackHttpServer::Response::ok(ollamaTags, "application/json"));
        lmStudio.route(QStringLiteral("/v1/models"), NimbLoopbackHttpServer::Response::ok(lmStudioModels, "application/json"));
        registry = std::make_unique<NimbAIModelRegistry>(dir.path(), catalog.url(QStringLiteral("/models.json")).toString());
        // The Ollama base is passed without a path and the LM Studio base with /v1, in line with
        // the routes above: /api/tags and /v1/models.
        store = std::make_unique<NimbAIModelCatalogStore>(registry.get(), ollama.url(QString()).toString(),
                                                          lmStudio.url(QStringLiteral("/v1")).toString());
    }
};

// The host keeps its key in the system keyring; a keyring error is the outcome.
inline void keepKeysInTheKeyring(NimbAISettingsHost &host, const QString &service, const QString &account)
{
    QPointer<NimbAISettingsHost> guard(&host);
    host.setSaveAPIKeyAction([guard, service, account](QString key) -> QCoro::Task<NimbAISettingsHost::KeyOutcome> {
        // An empty value means success. A text is the failure the card shows after its own prefix,
        // so the "keyring: " added below appears in the middle of the message.
        std::optional<QString> failure;
        try {
            co_await NimbKeychainStore::save(key, service, account);
        } catch (const NimbKeychainError &error) {
            failure = QStringLiteral("keyring: ") + error.message();
        }
        // The host is marked as having a key only after a save without an error, so a failed save
        // leaves the mark as it was.
        if (!failure && guard)
            guard->setHasSavedAPIKey(true);
        co_return failure;
    });
    // Nothing is caught here: an error from the removal leaves through the task, and the lines
    // that reset the mark are not reached.
    host.setClearAPIKeyAction([guard, service, account]() -> QCoro::Task<NimbAISettingsHost::KeyOutcome> {
        co_await NimbKeychainStore::remove(service, account);
        if (guard)
            guard->setHasSavedAPIKey(false);
        co_return std::nullopt;
    });
}

} // namespace AISettingsTestKit
