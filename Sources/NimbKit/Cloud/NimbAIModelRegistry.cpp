/*
 * Loads, syncs and matches the model catalog through three coroutines that share one in-memory
 * document and metadata pair. Each first waits for its turn in m_turns, then gets the pair from
 * loadCurrentInTurn(), which reads the disk only when memory is empty. A sync goes on through the
 * freshness test, the request, decoding and persist(), and replaces the pair last. Discovery only
 * reads the pair, to tie local models to catalog entries. The free functions at the top hold no
 * registry state, so those run on the thread pool work on copies passed to them.
 */
#include "NimbAIModelRegistry.h"

#include "NimbAtomicFile.h"
#include "NimbDefaults.h"
#include "NimbHttpExchange.h"
#include "NimbJson.h"
#include "NimbPaths.h"

#include <qcoro/qcorofuture.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

QString builtInCatalogPath()
{
    return QStringLiteral(":/nimbkit/ai-models-default.json");
}

// Gives nothing when the file cannot be opened or is too large, while an empty file gives an empty
// array, so callers still have to decode what they get. Paths starting with ":/" work as well,
// because QFile reads Qt resources.
std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Files larger than any catalog we accept over the network are not read.
    if (file.size() > NimbAIModelRegistry::catalogMaxBytes)
        return std::nullopt;
    return file.readAll();
}

QString nowText()
{
    return NimbJson::dateText(QDateTime::currentDateTimeUtc());
}

// "YYYY-MM-DDThh:mm:ssZ" only; anything else counts as no date.
std::optional<QDateTime> parseDateText(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    // The pattern checks only the shape, so the calendar is checked here: "2024-02-30T00:00:00Z"
    // matches the pattern but gives no valid date. The trailing Z makes the result UTC, as the
    // comparison with the current UTC time expects.
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Whether a copy checked at `lastCheckedAt` still counts as fresh now. A check
// time far in the future (a clock set back, a hand-edited file) is stale, so a
// wrong clock cannot hold the catalog back for long.
bool isFresh(const NimbAIModelSyncMeta &meta, const NimbAIModelCatalogDocument &document)
{
    if (!meta.lastCheckedAt)
        return false;
    const auto checked = parseDateText(*meta.lastCheckedAt);
    if (!checked)
        return false;
    const qint64 age = checked->secsTo(QDateTime::currentDateTimeUtc());
    // The larger of the two limits wins. With ttlSeconds 21600, an age of 21599 is fresh and 21600
    // is stale; with ttlSeconds 60 the window is still 300. On the other side, a check time 300
    // seconds ahead of the clock is accepted and one 301 seconds ahead is stale.
    const qint64 window = std::max(document.ttlSeconds, NimbAIModelRegistry::minimumFreshSeconds);
    return age >= -NimbAIModelRegistry::minimumFreshSeconds && age < window;
}

// The catalog goes only over https, or over plain http to this machine.
std::optional<QUrl> usableCatalogURL(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !nimbIsHttpsOrLoopbackHttp(url))
        return std::nullopt;
    return url;
}

// A local server's address: "/" trimmed from both ends of the base, then the path.
std::optional<QUrl> localServerURL(QString base, const QString &path)
{
    qsizetype start = 0;
    qsizetype end = base.size();
    while (start < end && base.at(start) == QLatin1Char('/'))
        ++start;
    while (end > start && base.at(end - 1) == QLatin1Char('/'))
        --end;
    const QUrl url(base.mid(start, end - start) + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return std::nullopt;
    return url;
}

// Runs on a pool thread, so it takes the paths and address as values and touches no member. The
// cached metadata counts only together with a catalog that decodes and lists at least one model.
// Otherwise the built-in catalog gets new metadata without an entity tag: keeping the old tag
// could bring a 304 reply for a catalog that is no longer held.
NimbAICatalogState readCachedState(const QString &modelsPath, const QString &metaPath, const QString &sourceUrl)
{
    std::optional<NimbAIModelSyncMeta> meta;
    if (const auto bytes = readFile(metaPath))
        meta = NimbAIModelSyncMeta::decode(*bytes);
    if (const auto bytes = readFile(modelsPath)) {
        if (auto document = NimbAIModelCatalogDocument::decode(*bytes); document && !document->models.isEmpty()) {
            if (!meta) {
                // A catalog without readable metadata is still used, but with no check time it
                // counts as stale, and with no entity tag the next request asks for the full
                // catalog.
                meta = NimbAIModelSyncMeta{std::nullopt, std::nullopt, std::nullopt, sourceUrl,
                                           document->catalogVersion, NimbAICatalogOrigin::localCache};
            }
            return NimbAICatalogState{std::move(*document), std::move(*meta)};
        }
    }
    NimbAIModelCatalogDocument document = NimbAIModelRegistry::loadBundledFallback();
    NimbAIModelSyncMeta bundled{std::nullopt, std::nullopt, std::nullopt, sourceUrl, document.catalogVersion,
                                NimbAICatalogOrigin::bundled};
    return NimbAICatalogState{std::move(document), std::move(bundled)};
}

// Both files through the crash-safe writer: the catalog bytes as received (when
// given), then the metadata. A failed write leaves the old file in place; the
// metadata is then not written either, so that it never names an entity tag
// whose catalog is not on disk.
void persist(const QString &modelsPath, const std::optional<QByteArray> &body, const QString &metaPath,
             const NimbAIModelSyncMeta &meta)
{
    if (body && NimbAtomicFile::write(modelsPath, *body))
        return;
    NimbAtomicFile::write(metaPath, meta.encoded());
}

// Drops the fraction, so 1234.9 gives 1234. The range is tested before the cast because converting
// an out-of-range double to qint64 is undefined behaviour. The bounds are uneven on purpose: -2^63
// fits in a qint64, while 2^63 is one more than its maximum. `ok` tells a real size of 0 from a
// refused value.
qint64 truncatedSize(const QJsonValue &value, bool *ok)
{
    *ok = false;
    if (!value.isDouble())
        return 0;
    const double d = std::trunc(value.toDouble());
    if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return 0;
    *ok = true;
    return qint64(d);
}

// The models listed in one server's reply, in the server's order.
QList<NimbAIDiscoveredLocalModel> readLocalList(const QByteArray &body, bool ollama,
                                                const NimbAIModelCatalogDocument &catalog)
{
    QList<NimbAIDiscoveredLocalModel> out;
    const auto object = NimbJson::parseObject(body);
    if (!object)
        return out;
    const QJsonValue list = object->value(ollama ? QStringLiteral("models") : QStringLiteral("data"));
    if (!list.isArray())
        return out;
    const QJsonArray array = list.toArray();
    // One element that is not an object discards the whole reply, whereas an object without a
    // usable name is merely skipped in the loop below.
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return {};
    }
    const QString prefix = ollama ? QStringLiteral("ollama") : QStringLiteral("lmstudio");
    for (const QJsonValue &element : array) {
        const QJsonObject entry = element.toObject();
        const QJsonValue nameValue = entry.value(ollama ? QStringLiteral("name") : QStringLiteral("id"));
        if (!nameValue.isString() || nameValue.toString().isEmpty())
            continue;
        const QString name = nameValue.toString();
        NimbAIDiscoveredLocalModel model;
        model.id = prefix + QLatin1Char('/') + name;
        model.providerId = prefix;
        model.apiModelId = name;
        if (ollama) {
            bool ok = false;
            const qint64 size = truncatedSize(entry.value(QStringLiteral("size")), &ok);
            if (ok)
                model.sizeBytes = size;
        }
        // The prefixed id is looked up before the bare name, so an entry for this very server wins
        // over a general one. For "llama3" from Ollama the order is "ollama/llama3", then
        // "llama3"; with neither in the catalog the model is shown as "llama3 (Ollama)".
        model.catalogMatch = catalog.model(model.id);
        if (!model.catalogMatch)
            model.catalogMatch = catalog.model(name);
        model.displayName = model.catalogMatch
            ? model.catalogMatch->displayName
            : name + (ollama ? QStringLiteral(" (Ollama)") : QStringLiteral(" (LM Studio)"));
        out.append(std::move(model));
    }
    return out;
}

} // namespace

// Returning true takes the free turn without suspending. Returning false leads to await_suspend(),
// which queues the caller. The flag needs no lock because every operation starts and resumes on
// the registry's thread.
bool NimbAIModelRegistry::Turns::Awaiter::await_ready() noexcept
{
    if (turns->m_busy)
        return false;
    turns->m_busy = true;
    return true;
}

void NimbAIModelRegistry::Turns::release()
{
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // The busy flag stays set while the turn passes to the next in line. An operation called
    // before the timer fires therefore finds the registry busy and queues behind the others,
    // instead of slipping in ahead of the one about to resume.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    // Resumed from the event loop, so that the operation ending now finishes first.
    QTimer::singleShot(0, m_context, [next] { next.resume(); });
}

QString NimbAIModelRegistry::defaultCatalogURL()
{
    return QStringLiteral("https://api.quenvaris.com/api/v1/ai/models.json");
}

QString NimbAIModelRegistry::catalogURLDefaultsKey()
{
    return QStringLiteral("com.quenvaris.aiModelsURL");
}

QString NimbAIModelRegistry::catalogURLEnvironmentVariable()
{
    return QStringLiteral("QUENVARIS_AI_MODELS_URL");
}

NimbAIModelRegistry::NimbAIModelRegistry(const QString &cacheDirectory, std::optional<QString> remoteURLOverride,
                                         QNetworkAccessManager *session, QObject *parent)
    : QObject(parent)
    , m_cacheDirectory(cacheDirectory.isEmpty() ? NimbPaths::suiteDirectory() + QStringLiteral("/AI") : cacheDirectory)
    , m_remoteURLOverride(std::move(remoteURLOverride))
    , m_session(session)
{
}

NimbAIModelRegistry::~NimbAIModelRegistry() = default;

NimbAIModelRegistry *NimbAIModelRegistry::shared()
{
    static NimbAIModelRegistry *registry = new NimbAIModelRegistry();
    return registry;
}

QString NimbAIModelRegistry::modelsFilePath() const
{
    return m_cacheDirectory + QStringLiteral("/models.json");
}

QString NimbAIModelRegistry::metaFilePath() const
{
    return m_cacheDirectory + QStringLiteral("/sync-meta.json");
}

QNetworkAccessManager *NimbAIModelRegistry::session()
{
    // Created on first need with the registry as parent, which then deletes it. A session passed
    // to the constructor is used as it is and gets no new parent here.
    if (!m_session)
        m_session = new QNetworkAccessManager(this);
    return m_session;
}

// Worked out anew on each call, so a changed user default takes effect at the next sync unless the
// override or the environment variable comes before it. A blank value at one level falls through
// to the next.
QString NimbAIModelRegistry::resolvedCatalogURL(const std::optional<QString> &override)
{
    if (override && !override->trimmed().isEmpty())
        return override->trimmed();
    const QString environment = qEnvironmentVariable(catalogURLEnvironmentVariable().toLatin1().constData()).trimmed();
    if (!environment.isEmpty())
        return environment;
    const QString stored = NimbDefaults::standard()->value(catalogURLDefaultsKey()).toString().trimmed();
    if (!stored.isEmpty())
        return stored;
    return defaultCatalogURL();
}

// Last resort when the built-in catalog cannot be read or decoded. It lists no models, and
// readCachedState() pairs it with metadata that has no check time, so the next unforced sync does
// not take it for fresh.
NimbAIModelCatalogDocument NimbAIModelRegistry::emptyFallbackDocument()
{
    NimbAIModelCatalogDocument document;
    document.schemaVersion = 1;
    document.catalogVersion = QStringLiteral("fallback");
    document.updatedAt = nowText();
    document.ttlSeconds = 21600;
    document.source = defaultCatalogURL();
    return document;
}

NimbAIModelCatalogDocument NimbAIModelRegistry::loadBundledFallback()
{
    if (const auto bytes = readFile(builtInCatalogPath())) {
        if (auto document = NimbAIModelCatalogDocument::decode(*bytes))
            return std::move(*document);
    }
    return emptyFallbackDocument();
}

QCoro::Task<NimbAICatalogState> NimbAIModelRegistry::loadCurrent()
{
    // The guard is built only after the wait has ended, since its destructor gives up a turn that
    // must already be held. From then on every way out, an exception included, passes the turn on.
    co_await m_turns.next();
    TurnHeld held{&m_turns};
    co_return co_await loadCurrentInTurn();
}

// The caller must already hold the turn. The other operations call this and not loadCurrent(),
// which would queue behind the very operation that is awaiting it and never resume.
QCoro::Task<NimbAICatalogState> NimbAIModelRegistry::loadCurrentInTurn()
{
    if (m_inMemoryDocument && m_inMemoryMeta)
        co_return NimbAICatalogState{*m_inMemoryDocument, *m_inMemoryMeta};
    // Futures are made before they are awaited: temporaries inside a co_await
    // expression are destroyed twice by GCC 12.
    QFuture<NimbAICatalogState> reading
        = QtConcurrent::run(&readCachedState, modelsFilePath(), metaFilePath(), resolvedCatalogURL(m_remoteURLOverride));
    NimbAICatalogState state = co_await reading;
    m_inMemoryDocument = state.document;
    m_inMemoryMeta = state.meta;
    co_return state;
}

QCoro::Task<NimbAICatalogSyncResult> NimbAIModelRegistry::syncIfNeeded(bool force)
{
    co_await m_turns.next();
    TurnHeld held{&m_turns};

    const NimbAICatalogState current = co_await loadCurrentInTurn();
    // The answer for every early exit below. Those exits also leave the check time as it was, so
    // after a failed attempt the next unforced sync does not wait for a new freshness window.
    const NimbAICatalogSyncResult unchanged{current.document, current.meta, false};
    const QString address = resolvedCatalogURL(m_remoteURLOverride);
    if (!force && isFresh(current.meta, current.document))
        co_return unchanged;
    const auto url = usableCatalogURL(address);
    if (!url)
        co_return unchanged;

    QNetworkRequest request(*url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", "NimbKit-AICatalog/1.0");
    // A forced sync leaves the tag out and so asks for the full catalog even when the copy held is
    // current.
    if (!force && current.meta.etag && !current.meta.etag->isEmpty())
        request.setRawHeader("If-None-Match", current.meta.etag->toUtf8());
    NimbHttpCall call;
    call.timeout = std::chrono::milliseconds(8000);
    call.maxReplyBytes = catalogMaxBytes;

    // Taken before sending, so the freshness window runs from the start of the request and not
    // from the end of a slow download.
    const QString checkedAt = nowText();
    NimbHttpReply reply;
    try {
        QCoro::Task<NimbHttpReply> sending = nimbHttpSend(session(), request, call);
        reply = co_await std::move(sending);
    } catch (...) {
        co_return unchanged;
    }

    if (reply.status == 304) {
        NimbAIModelSyncMeta meta = current.meta;
        meta.lastCheckedAt = checkedAt;
        meta.sourceUrl = address;
        // No body is passed, so only the metadata file is written. The new check time opens
        // another freshness window for the document already held, which is why `updated` stays
        // false.
        QFuture<void> writing = QtConcurrent::run(&persist, modelsFilePath(), std::optional<QByteArray>(), metaFilePath(), meta);
        co_await writing;
        m_inMemoryMeta = meta;
        co_return NimbAICatalogSyncResult{current.document, meta, false};
    }
    if (!reply.isSuccess())
        co_return unchanged;

    const QByteArray body = reply.body;
    // Decoding a large catalog would hold up the event loop, so a worker does it on its own copy
    // of the bytes. A catalog that decodes but lists no models is refused below and cannot replace
    // a usable one.
    QFuture<std::optional<NimbAIModelCatalogDocument>> decoding
        = QtConcurrent::run([body] { return NimbAIModelCatalogDocument::decode(body); });
    const std::optional<NimbAIModelCatalogDocument> decoded = co_await decoding;
    if (!decoded || decoded->models.isEmpty())
        co_return unchanged;

    std::optional<QString> etag = current.meta.etag;
    if (const auto header = reply.header("ETag"))
        etag = QString::fromUtf8(*header);
    const NimbAIModelSyncMeta meta{etag, checkedAt, checkedAt, address, decoded->catalogVersion, NimbAICatalogOrigin::remote};
    QFuture<void> writing = QtConcurrent::run(&persist, modelsFilePath(), std::optional<QByteArray>(body), metaFilePath(), meta);
    co_await writing;
    // Memory changes only after the write has ended. persist() returns nothing, so the new catalog
    // is used for the rest of the process even if it could not be stored.
    m_inMemoryDocument = *decoded;
    m_inMemoryMeta = meta;
    co_return NimbAICatalogSyncResult{*decoded, meta, true};
}

// The addresses are taken by value because the coroutine outlives the call: references could
// dangle once it suspends.
QCoro::Task<QList<NimbAIDiscoveredLocalModel>> NimbAIModelRegistry::discoverLocalModels(QString ollamaBaseURL,
                                                                                       QString lmStudioBaseURL)
{
    co_await m_turns.next();
    TurnHeld held{&m_turns};

    const NimbAICatalogState current = co_await loadCurrentInTurn();
    const NimbAIModelCatalogDocument &catalog = current.document;
    QList<NimbAIDiscoveredLocalModel> found;
    // Ollama first, then LM Studio, one after the other.
    for (const bool ollama : {true, false}) {
        const auto url = ollama ? localServerURL(ollamaBaseURL, QStringLiteral("/api/tags"))
                                : localServerURL(lmStudioBaseURL, QStringLiteral("/models"));
        // An unusable address, a failed request or an error status skips just this server, so one
        // that is not running does not hide the other's models.
        if (!url)
            continue;
        NimbHttpCall call;
        call.timeout = std::chrono::milliseconds(1400);
        call.maxReplyBytes = localListMaxBytes;
        const QNetworkRequest request(*url);
        NimbHttpReply reply;
        try {
            QCoro::Task<NimbHttpReply> sending = nimbHttpSend(session(), request, call);
            reply = co_await std::move(sending);
        } catch (...) {
            continue;
        }
        if (!reply.isSuccess())
            continue;
        const QByteArray body = reply.body;
        // The lambda captures the body and catalog by value, so the worker shares no variable with
        // this coroutine. The results are appended in loop order, which keeps Ollama's models
        // first.
        QFuture<QList<NimbAIDiscoveredLocalModel>> reading
            = QtConcurrent::run([body, ollama, catalog] { return readLocalList(body, ollama, catalog); });
        found += co_await reading;
    }
    co_return found;
}
