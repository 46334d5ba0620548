#pragma once
// Keeps the AI model catalog at hand: the last catalog in memory, else the
// cached copy ("models.json" with "sync-meta.json" beside it), else the built-in
// copy in the kit's resources (":/nimbkit/ai-models-default.json"), else an
// empty document. Brings it up to date from the catalog address with entity
// tags, no more often than the catalog allows, and lists the models held by
// local Ollama and LM Studio servers.
//
// No operation fails towards its caller: every fault (no connection, a broken
// file, a bad reply) is dropped and the current catalog returned.
//
// Threading: the registry lives on one thread with an event loop (normally the
// GUI thread). Its operations are coroutines that run one at a time, in the
// order they were called; file reading, decoding and writing run on the thread
// pool, requests on the registry's thread. The registry must outlive the
// operations it started.

#include "NimbAIModelCatalog.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <coroutine>
#include <deque>
#include <optional>

class QNetworkAccessManager;

struct NimbAICatalogState
{
    NimbAIModelCatalogDocument document;
    NimbAIModelSyncMeta meta;
};

struct NimbAICatalogSyncResult
{
    NimbAIModelCatalogDocument document;
    NimbAIModelSyncMeta meta;
    bool updated = false; // a new catalog was downloaded and stored
};

class NimbAIModelRegistry : public QObject
{
    Q_OBJECT
public:
    // Replies larger than these fail like a lost connection.
    static constexpr qint64 catalogMaxBytes = 32 * 1024 * 1024;
    static constexpr qint64 localListMaxBytes = 4 * 1024 * 1024;
    // A catalog checked more recently than this (or its own ttlSeconds, when
    // larger) is not asked for again unless forced.
    static constexpr qint64 minimumFreshSeconds = 300;

    // "https://api.quenvaris.com/api/v1/ai/models.json".
    static QString defaultCatalogURL();
    // "com.quenvaris.aiModelsURL".
    static QString catalogURLDefaultsKey();
    // "QUENVARIS_AI_MODELS_URL".
    static QString catalogURLEnvironmentVariable();

    // An empty cache folder means $XDG_DATA_HOME/Quenvaris/AI, taken now and
    // created by the first write. A null session means one of the registry's own.
    explicit NimbAIModelRegistry(const QString &cacheDirectory = {}, std::optional<QString> remoteURLOverride = std::nullopt,
                                 QNetworkAccessManager *session = nullptr, QObject *parent = nullptr);
    ~NimbAIModelRegistry() override;

    // One per process, made on first use on the calling thread.
    static NimbAIModelRegistry *shared();

    QString cacheDirectory() const { return m_cacheDirectory; }
    QString modelsFilePath() const;
    QString metaFilePath() const;

    // The pair in memory; on first use read from the cache files or the
    // built-in catalog (origin localCache or bundled).
    QCoro::Task<NimbAICatalogState> loadCurrent();
    // Asks the catalog address when the copy is stale or `force` is set.
    QCoro::Task<NimbAICatalogSyncResult> syncIfNeeded(bool force);
    // Ollama's models first, then LM Studio's, each tied to the current catalog.
    QCoro::Task<QList<NimbAIDiscoveredLocalModel>> discoverLocalModels(QString ollamaBaseURL, QString lmStudioBaseURL);

    // The first non-blank of: the override, the environment variable, the user
    // default, defaultCatalogURL(); trimmed. Not validated here.
    static QString resolvedCatalogURL(const std::optional<QString> &override);
    // The built-in catalog, else the empty document.
    static NimbAIModelCatalogDocument loadBundledFallback();
    // schemaVersion 1, "fallback", now, 21600 s, defaultCatalogURL(), no entries.
    static NimbAIModelCatalogDocument emptyFallbackDocument();

private:
    // Hands the registry to one operation at a time, first come first served.
    class Turns
    {
    public:
        explicit Turns(QObject *context) : m_context(context) {}
        struct Awaiter
        {
            Turns *turns;
            bool await_ready() noexcept;
            void await_suspend(std::coroutine_handle<> handle) { turns->m_waiting.push_back(handle); }
            void await_resume() noexcept {}
        };
        Awaiter next() { return Awaiter{this}; }
        void release();

    private:
        QObject *m_context;
        bool m_busy = false;
        std::deque<std::coroutine_handle<>> m_waiting;
    };
    struct TurnHeld
    {
        Turns *turns;
        ~TurnHeld() { turns->release(); }
    };

    QCoro::Task<NimbAICatalogState> loadCurrentInTurn();
    QNetworkAccessManager *session();

    QString m_cacheDirectory;
    std::optional<QString> m_remoteURLOverride;
    QNetworkAccessManager *m_session = nullptr;
    std::optional<NimbAIModelCatalogDocument> m_inMemoryDocument;
    std::optional<NimbAIModelSyncMeta> m_inMemoryMeta;
    Turns m_turns{this};
};
