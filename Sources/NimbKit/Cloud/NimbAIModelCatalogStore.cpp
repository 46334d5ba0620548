/*
 * Relays the registry's state to bound properties in steps. The constructor fills the document
 * with the built-in catalog, and refresh() then awaits the registry up to three times, storing
 * each result before it emits the matching signals. The syncing flag spans the whole run and is
 * what turns a second refresh away.
 */
#include "NimbAIModelCatalogStore.h"

#include "NimbAIModelRegistry.h"

#include <QPointer>

QString NimbAIModelCatalogStore::defaultOllamaBaseURL()
{
    return QStringLiteral("http://127.0.0.1:11434");
}

QString NimbAIModelCatalogStore::defaultLMStudioBaseURL()
{
    return QStringLiteral("http://127.0.0.1:1234/v1");
}

NimbAIModelCatalogStore::NimbAIModelCatalogStore(NimbAIModelRegistry *registry, QString ollamaBaseURL,
                                                 QString lmStudioBaseURL, QObject *parent)
    : QObject(parent)
    , m_registry(registry)
    , m_ollamaBaseURL(std::move(ollamaBaseURL))
    , m_lmStudioBaseURL(std::move(lmStudioBaseURL))
    , m_document(NimbAIModelRegistry::loadBundledFallback())
    , m_meta{std::nullopt, std::nullopt, std::nullopt, NimbAIModelRegistry::defaultCatalogURL(), std::nullopt,
             NimbAICatalogOrigin::bundled}
{
}

NimbAIModelCatalogStore *NimbAIModelCatalogStore::shared()
{
    static NimbAIModelCatalogStore *store = new NimbAIModelCatalogStore(NimbAIModelRegistry::shared());
    return store;
}

void NimbAIModelCatalogStore::publish(const NimbAIModelCatalogDocument &document, const NimbAIModelSyncMeta &meta)
{
    m_document = document;
    emit documentChanged();
    m_meta = meta;
    emit metaChanged();
}

void NimbAIModelCatalogStore::setSyncing(bool syncing)
{
    m_isSyncing = syncing;
    emit isSyncingChanged();
}

QCoro::Task<> NimbAIModelCatalogStore::refresh(bool force, bool discoverLocal)
{
    if (m_isSyncing)
        co_return;
    setSyncing(true);
    // The store can be deleted while a co_await is pending, so the guard is tested after each one
    // before a member is touched. The test must come first in every step added here; the flags
    // passed in live in the coroutine frame and stay usable.
    QPointer<NimbAIModelCatalogStore> self(this);

    const NimbAICatalogState current = co_await m_registry->loadCurrent();
    if (!self)
        co_return;
    publish(current.document, current.meta);

    const NimbAICatalogSyncResult synced = co_await m_registry->syncIfNeeded(force);
    if (!self)
        co_return;
    publish(synced.document, synced.meta);

    if (discoverLocal) {
        QList<NimbAIDiscoveredLocalModel> local = co_await m_registry->discoverLocalModels(m_ollamaBaseURL, m_lmStudioBaseURL);
        if (!self)
            co_return;
        m_discoveredLocalModels = std::move(local);
        emit discoveredLocalModelsChanged();
    }
    // Reached after failed downloads too, since the registry answers those with the catalog it
    // already has.
    setSyncing(false);
}
