#pragma once
// The AI model catalog as the views see it: the catalog document, how it was
// obtained and the models found on local servers, each a property with its own
// change signal, brought up to date by refresh().
//
// Threading: GUI thread only. A refresh waits for the registry without blocking
// the thread; while one runs, another is dropped (the views send a dropped
// forced refresh again).

#include "NimbAIModelCatalog.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

class NimbAIModelRegistry;

class NimbAIModelCatalogStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(NimbAIModelCatalogDocument document READ document NOTIFY documentChanged)
    Q_PROPERTY(NimbAIModelSyncMeta meta READ meta NOTIFY metaChanged)
    Q_PROPERTY(QList<NimbAIDiscoveredLocalModel> discoveredLocalModels READ discoveredLocalModels NOTIFY
                   discoveredLocalModelsChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
public:
    // The local model servers this machine runs by default.
    static QString defaultOllamaBaseURL();   // "http://127.0.0.1:11434"
    static QString defaultLMStudioBaseURL(); // "http://127.0.0.1:1234/v1"

    // Shows the built-in catalog (read now) until the first refresh.
    explicit NimbAIModelCatalogStore(NimbAIModelRegistry *registry, QString ollamaBaseURL = defaultOllamaBaseURL(),
                                     QString lmStudioBaseURL = defaultLMStudioBaseURL(), QObject *parent = nullptr);

    // One per process over NimbAIModelRegistry::shared().
    static NimbAIModelCatalogStore *shared();

    const NimbAIModelCatalogDocument &document() const { return m_document; }
    const NimbAIModelSyncMeta &meta() const { return m_meta; }
    const QList<NimbAIDiscoveredLocalModel> &discoveredLocalModels() const { return m_discoveredLocalModels; }
    bool isSyncing() const { return m_isSyncing; }

    // Publishes the registry's current catalog, then the synced one (both
    // whether or not anything changed), then, with `discoverLocal`, the local
    // models. Returns at once, changing nothing, while a refresh runs.
    QCoro::Task<> refresh(bool force, bool discoverLocal);

signals:
    void documentChanged();
    void metaChanged();
    void discoveredLocalModelsChanged();
    void isSyncingChanged();

private:
    void publish(const NimbAIModelCatalogDocument &document, const NimbAIModelSyncMeta &meta);
    void setSyncing(bool syncing);

    NimbAIModelRegistry *m_registry;
    QString m_ollamaBaseURL;
    QString m_lmStudioBaseURL;
    NimbAIModelCatalogDocument m_document;
    NimbAIModelSyncMeta m_meta;
    QList<NimbAIDiscoveredLocalModel> m_discoveredLocalModels;
    bool m_isSyncing = false;
};
