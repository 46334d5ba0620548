#pragma once
// The world catalog service: where the catalog comes from, how it is kept and how
// the user's saved world channels follow it.
//
// WorldIPTVCatalogService (QObject, created once by the application and kept by the
// view model) owns its HTTP client unless one is passed, and a one-thread writer
// for the cache file. It keeps no catalog in memory: every sync reads the cache
// file again. Its coroutines run on the thread that owns the service (the GUI
// thread); JSON decoding, the open-directory rebuild and cache writes run on
// worker threads. Destroying the service aborts its requests (waiting coroutines
// end with networkUnavailable) and waits for queued cache writes.
//
// Sources, in the order a sync tries them: the fresh cache, the gateway catalog
// (conditional request with the cached entity tag), a rebuild from the public open
// IPTV directory plus the free-TV playlist and the curated channels, the stale
// cache. Enabled user sources are merged into a newly fetched catalog; the cache
// records which sources were merged so that a removed or disabled source never
// survives through the fresh-cache shortcut or a not-modified reply.
//
// Errors: a sync fails (throws WorldIPTVCatalogError by value) only when no catalog
// can be found anywhere; gateway, cache and user-source failures fall back
// silently. Every outside address that reaches playback or the image cache is
// http(s), and stream header values lose control characters.
//
// The static functions are pure and may run on any thread.

#include "NimbLanguage.h"
#include "TVM3UParser.h"
#include "TVChannel.h"
#include "WorldIPTVCatalogSnapshot.h"
#include "DynamicTVSourceEntry.h"

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QThreadPool;

// ---------------------------------------------------------------------------
struct WorldIPTVCatalogError
{
    enum class Kind { networkUnavailable, invalidCatalogPayload };
    Kind kind = Kind::invalidCatalogPayload;
    QString message; // networkUnavailable only

    static WorldIPTVCatalogError networkUnavailable(const QString &message) { return {Kind::networkUnavailable, message}; }
    static WorldIPTVCatalogError invalidCatalogPayload() { return {Kind::invalidCatalogPayload, {}}; }

    QString description(NimbLanguage language = NimbLanguage::current()) const;

    friend bool operator==(const WorldIPTVCatalogError &, const WorldIPTVCatalogError &) = default;
};

// ---------------------------------------------------------------------------
enum class WorldIPTVCatalogOrigin { quenvaris, quenvarisNotModified, directOpenSources, offlineCache };

QString rawValue(WorldIPTVCatalogOrigin origin);
std::optional<WorldIPTVCatalogOrigin> catalogOriginFromRaw(const QString &raw);

struct WorldIPTVCatalogSyncResult
{
    WorldIPTVCatalogSnapshot snapshot;
    WorldIPTVCatalogOrigin origin = WorldIPTVCatalogOrigin::offlineCache;
    qint64 customChannelsMerged = 0;

    friend bool operator==(const WorldIPTVCatalogSyncResult &, const WorldIPTVCatalogSyncResult &) = default;
};

struct WorldIPTVMergeResult
{
    WorldIPTVCatalogSnapshot snapshot;
    qint64 addedOrUpdatedCount = 0;
};

struct WorldIPTVHealResult
{
    QList<TVChannel> channels;
    qint64 healedCount = 0;
};

// One gateway exchange that produced something usable.
struct QuenvarisFetchOutcome
{
    enum class Kind { notModified, loaded };
    Kind kind = Kind::notModified;
    std::optional<QString> etag;       // notModified: the reply's tag
    WorldIPTVCatalogSnapshot snapshot; // loaded
};

// Addresses of the public open directory (six JSON lists under one base) and the
// free-TV playlist. Tests point them at loopback fixtures.
struct WorldIPTVOpenSourceEndpoints
{
    QUrl directoryBase; // scheme + host (+ port); the lists live under "/api/..."
    QUrl freeTVPlaylist;

    static WorldIPTVOpenSourceEndpoints publicDefaults();
    QUrl list(const QString &name) const; // name: "countries", "categories", ...
};

// ---------------------------------------------------------------------------
class WorldIPTVCatalogService : public QObject
{
    Q_OBJECT
public:
    static const QString defaultQuenvarisCatalogURL;
    static const QString localDevQuenvarisCatalogURL;
    static const QString catalogURLDefaultsKey;        // "com.quenvaris.tvCatalogURL"
    static const QString catalogURLEnvironmentVariable; // "QUENVARIS_TV_CATALOG_URL"
    static const QString cacheFileName;                // "world-iptv-catalog.json"
    static constexpr double freshnessSeconds = 21600;
    static constexpr qsizetype maxStreamsPerChannel = 8;

    // Empty cacheFilePath: <cache folder>/Quenvaris/NimbTV/world-iptv-catalog.json.
    // A null network: the service makes and owns its own client.
    explicit WorldIPTVCatalogService(const QString &cacheFilePath = {}, QNetworkAccessManager *network = nullptr,
                                     WorldIPTVOpenSourceEndpoints endpoints = WorldIPTVOpenSourceEndpoints::publicDefaults(),
                                     QObject *parent = nullptr);
    ~WorldIPTVCatalogService() override;

    static QString defaultCacheFilePath();
    const QString &cacheFilePath() const { return m_cachePath; }

    // First non-blank of: override, environment variable, user-defaults key, the
    // built-in address; trimmed, not validated.
    static QString resolvedQuenvarisCatalogURL(const std::optional<QString> &override = std::nullopt);
    // http(s) (any letter case) with a non-empty host; the text is not trimmed.
    static bool isValidHTTPURL(const QString &text);

    // Never fails: nothing when the file is missing, unreadable or not a catalog.
    // Given the user's catalog sources, channels of merged sources that are no
    // longer enabled are left out (cachedForSources).
    QCoro::Task<std::optional<WorldIPTVCatalogSnapshot>> loadCachedSnapshot(
        std::optional<QList<DynamicTVSourceEntry>> currentSources = std::nullopt);
    // Returns at once; the write is queued behind earlier ones and lands atomically.
    void persistCachedSnapshot(const WorldIPTVCatalogSnapshot &snapshot);
    // Blocks until every queued cache write has finished (tests, teardown).
    void waitForPendingWrites();

    // The one catalog sync. Throws WorldIPTVCatalogError when no catalog is found.
    QCoro::Task<WorldIPTVCatalogSyncResult> fetchCatalogWithMetadata(bool forceRefresh,
                                                                      std::optional<QString> quenvarisURLOverride,
                                                                      QList<DynamicTVSourceEntry> customSources);

    // Building blocks of the sync, public so they can be exercised on their own.
    QCoro::Task<std::optional<QuenvarisFetchOutcome>> fetchFromQuenvaris(QUrl url, std::optional<QString> ifNoneMatch);
    // Body of a 2xx (or non-HTTP) reply; throws networkUnavailable("HTTP <code>")
    // for other statuses and networkUnavailable(<transport error>) below HTTP.
    QCoro::Task<QByteArray> fetchData(QUrl url);
    // Throws the first failing list download's error or the rebuild's error.
    QCoro::Task<WorldIPTVCatalogSnapshot> fetchDirectOpenSources();
    // Never fails; sources are merged one after another in the given order. With
    // sources, the result records them (slugs, channels each appended, the base
    // count; see WorldIPTVCatalogSnapshot).
    QCoro::Task<WorldIPTVMergeResult> mergeCustomSourcesIfNeeded(WorldIPTVCatalogSnapshot base,
                                                                 QList<DynamicTVSourceEntry> sources);

    // ---- pure catalog operations (any thread) ----

    // One user source's body: a playlist when it is UTF-8 text whose trimmed form
    // starts with "#EXT", else a catalog document whose channels are merged.
    // Nothing when it is neither, or a catalog without channels.
    static std::optional<WorldIPTVMergeResult> mergeUserSourceBody(const QByteArray &body,
                                                                   const WorldIPTVCatalogSnapshot &snapshot,
                                                                   const QString &sourceSlug,
                                                                   const std::optional<QString> &defaultCountryCode);

    // The six open-directory bodies into a snapshot; throws invalidCatalogPayload
    // when countries, categories, channels or streams cannot be read.
    static WorldIPTVCatalogSnapshot buildCatalog(const QByteArray &countriesData, const QByteArray &categoriesData,
                                                 const QByteArray &channelsData, const QByteArray &streamsData,
                                                 const QByteArray &logosData, const QByteArray &blocklistData,
                                                 const QDateTime &fetchedAt);
    static WorldIPTVMergeResult mergeM3UEntries(const QList<IPTVChannelEntry> &entries,
                                                const WorldIPTVCatalogSnapshot &snapshot, const QString &sourceSlug,
                                                const std::optional<QString> &defaultCountryCode,
                                                bool prioritizeNewStreams);
    // Generated id of a playlist channel without "tvg-id": slug + "_" + a hash of
    // the address that stays the same across launches.
    static QString generatedChannelID(const QString &sourceSlug, const QString &address);

    // A cached snapshot without what user sources that are not among enabledSlugs
    // merged into it: the channels they appended and the streams they carry.
    // Unchanged when every merged source is still enabled.
    static WorldIPTVCatalogSnapshot cachedForSources(const WorldIPTVCatalogSnapshot &cached,
                                                     const QStringList &enabledSlugs);

    static WorldIPTVMergeResult mergeExtraChannels(const QList<WorldIPTVChannel> &extra,
                                                   const WorldIPTVCatalogSnapshot &snapshot,
                                                   const QDateTime &now = QDateTime::currentDateTimeUtc());
    // The curated channels, read once from the compiled-in resource.
    static const QList<WorldIPTVChannel> &verifiedTurkishFallbackChannels();

    // The snapshot with these channels and countries, categories and totals
    // counted again over them (names and flags kept from the snapshot's countries).
    static WorldIPTVCatalogSnapshot recounted(const WorldIPTVCatalogSnapshot &snapshot,
                                              QList<WorldIPTVChannel> channels);

    static QString normalizeMatchName(const QString &name);
    static bool isPlayableAVPlayerStreamURL(const QString &text);
    // Saved IPTV channels matched to the catalog (guide id, country and name, name)
    // follow its addresses. A channel whose address is the user's own (imported
    // or typed: no catalog programme plays it) keeps it first, with its headers
    // and programme, and gets the catalog's addresses as backups; a channel the
    // catalog gave its address takes the catalog's addresses, headers and
    // programmes.
    static WorldIPTVHealResult healSavedChannels(const QList<TVChannel> &channels,
                                                 const WorldIPTVCatalogSnapshot &snapshot, NimbLanguage language);

    // A snapshot from outside made safe to play: streams whose address is not
    // http(s) dropped, logos and pages that are not http(s) cleared, control
    // characters removed from header values.
    static WorldIPTVCatalogSnapshot sanitizedForPlayback(WorldIPTVCatalogSnapshot snapshot);
    static QString withoutControlCharacters(const QString &text);

private:
    struct HttpResult;
    QCoro::Task<HttpResult> send(QNetworkRequest request, int resourceTimeoutMs);
    QNetworkRequest baseRequest(const QUrl &url) const;

    QString m_cachePath;
    QNetworkAccessManager *m_network = nullptr;
    WorldIPTVOpenSourceEndpoints m_endpoints;
    std::unique_ptr<QThreadPool> m_writer;
    QSet<QNetworkReply *> m_inflight;
    bool m_destroying = false;
};
