/*
 * Produces the TV channel catalog for playback and keeps a JSON copy of it on disk. A sync reads
 * that copy first, then asks the gateway, then builds a catalog from open directory lists, and
 * returns the old copy when none of these gives a result. User sources are merged on top of a
 * fresh catalog, and the counts stored with it let cachedForSources take their channels out again.
 * Decoding, building and merging run on a shared worker pool, while cache writes go through a pool
 * with one thread. The sync coroutine checks after each wait that the service still exists.
 */
#include "WorldIPTVCatalogService.h"

#include "NimbDefaults.h"
#include "NimbHttpExchange.h"
#include "NimbOutsideText.h"
#include "NimbPaths.h"
#include "NimbReplyAbort.h"
#include "NimbText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <numeric>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

Q_LOGGING_CATEGORY(lcCatalog, "nimbtv.catalog", QtWarningMsg)

const QString WorldIPTVCatalogService::defaultQuenvarisCatalogURL =
    QStringLiteral("https://api.quenvaris.com/api/v1/tv/catalog.json");
const QString WorldIPTVCatalogService::localDevQuenvarisCatalogURL =
    QStringLiteral("https://api.quenvaris.test/api/v1/tv/catalog.json");
const QString WorldIPTVCatalogService::catalogURLDefaultsKey = QStringLiteral("com.quenvaris.tvCatalogURL");
const QString WorldIPTVCatalogService::catalogURLEnvironmentVariable = QStringLiteral("QUENVARIS_TV_CATALOG_URL");
const QString WorldIPTVCatalogService::cacheFileName = QStringLiteral("world-iptv-catalog.json");

namespace {

constexpr int kRequestTimeoutMs = 20'000;  // inactivity on one download
constexpr int kResourceTimeoutMs = 45'000; // whole download
// Applies to the hosts isLocalTestHost accepts, so a development gateway that is not running holds
// up a sync for about two seconds, not twelve.
constexpr int kLocalGatewayTimeoutMs = 2'000;
constexpr int kGatewayTimeoutMs = 12'000;
const QByteArray kUserAgent = QByteArrayLiteral("NimbTV/1.2");

// Builds on a worker thread; nobody waits except the sync's own coroutine.
QThreadPool *decodePool()
{
    // Created on first use, which C++ guards against races between threads, and not deleted, so a
    // build that outlives its service still has a pool to run on.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // At least two threads, so that one long build does not block a cache read on a machine
        // with a single core.
        p->setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
        return p;
    }();
    return pool;
}

// Keeps order and duplicates, because mergeCustomSourcesIfNeeded pairs this list by index with its
// list of channel counts.
QStringList slugsOf(const QList<DynamicTVSourceEntry> &sources)
{
    QStringList slugs;
    for (const DynamicTVSourceEntry &source : sources)
        slugs.append(source.sourceSlug());
    return slugs;
}

QList<DynamicTVSourceEntry> enabledOnly(const QList<DynamicTVSourceEntry> &sources)
{
    QList<DynamicTVSourceEntry> enabled;
    for (const DynamicTVSourceEntry &source : sources) {
        if (source.isEnabled)
            enabled.append(source);
    }
    return enabled;
}

// Chooses the short gateway timeout. The development address matches through its ending, as in
// api.quenvaris.test.
bool isLocalTestHost(const QUrl &url)
{
    const QString host = url.host(QUrl::FullyEncoded);
    return host.endsWith(QLatin1String(".test")) || host == QLatin1String("127.0.0.1")
        || host == QLatin1String("localhost");
}

// Over-long addresses are left out where the catalog is read; the log says how many.
void logRefusedAddresses(const WorldIPTVCatalogSnapshot &snapshot, const char *where)
{
    if (snapshot.refusedAddressCount > 0)
        qCWarning(lcCatalog).noquote() << where << "left out" << snapshot.refusedAddressCount
                                       << "addresses longer than" << NimbOutsideText::maxAddressLength
                                       << "characters";
}

// Runs on a worker and takes only the path, so it needs nothing from the service. A missing file
// is normal and gives nullopt silently, while a file that does not decode is logged first. The
// content goes through the same address checks as a download.
std::optional<WorldIPTVCatalogSnapshot> readCacheFile(const QString &path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    QString error;
    auto snapshot = WorldIPTVCatalogSnapshot::decodeFile(path, &error);
    if (!snapshot) {
        qCInfo(lcCatalog) << "cache file unusable:" << error;
        return std::nullopt;
    }
    logRefusedAddresses(*snapshot, "cache file");
    return WorldIPTVCatalogService::sanitizedForPlayback(std::move(*snapshot));
}

// Worker half of fetchFromQuenvaris. Nullopt means that the body did not decode; a catalog that
// decodes but has no channels is turned down by the caller.
std::optional<WorldIPTVCatalogSnapshot> decodeGatewayBody(const QByteArray &body)
{
    QString error;
    auto snapshot = WorldIPTVCatalogSnapshot::decode(body, &error);
    if (!snapshot) {
        qCInfo(lcCatalog) << "gateway catalog unusable:" << error;
        return std::nullopt;
    }
    logRefusedAddresses(*snapshot, "gateway catalog");
    return WorldIPTVCatalogService::sanitizedForPlayback(std::move(*snapshot));
}

// Holds either the snapshot or the error. The error travels as a value through the future, so
// fetchDirectOpenSources can throw it again with its own type.
struct DirectoryBuild
{
    std::optional<WorldIPTVCatalogSnapshot> snapshot;
    std::optional<WorldIPTVCatalogError> error;
};

// Needs six bodies in the order of the lists in fetchDirectOpenSources, from countries at index 0
// to blocklist at index 5. They are read by position, so a change of order there must be made here
// as well.
DirectoryBuild buildFromDirectory(const QList<QByteArray> &bodies, const std::optional<QByteArray> &playlistBody)
{
    try {
        WorldIPTVCatalogSnapshot snapshot = WorldIPTVCatalogService::buildCatalog(
            bodies[0], bodies[1], bodies[2], bodies[3], bodies[4], bodies[5], QDateTime::currentDateTimeUtc());
        // The playlist is an extra. When it is absent or not valid UTF-8, the catalog from the six
        // lists goes on without it.
        if (playlistBody) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // The decoder works lazily: the conversion to QString is what runs it, so hasError
            // tells something only after this line.
            const QString text = utf8.decode(*playlistBody);
            if (!utf8.hasError()) {
                const auto entries = TVM3UParser::parse(text, 1);
                snapshot = WorldIPTVCatalogService::mergeM3UEntries(entries, snapshot, QStringLiteral("free-tv-iptv"),
                                                                    std::nullopt, true)
                               .snapshot;
            }
        }
        // Merged last, so these channels meet a catalog that already has the playlist entries in
        // it.
        snapshot = WorldIPTVCatalogService::mergeExtraChannels(
                       WorldIPTVCatalogService::verifiedTurkishFallbackChannels(), snapshot)
                       .snapshot;
        return {std::move(snapshot), std::nullopt};
    } catch (const WorldIPTVCatalogError &error) {
        return {std::nullopt, error};
    }
}

} // namespace

// ---------------------------------------------------------------------------

QString WorldIPTVCatalogError::description(NimbLanguage language) const
{
    switch (kind) {
    case Kind::networkUnavailable:
        return nimbText(QStringLiteral("Could not reach the Quenvaris TV directory: "),
                        QStringLiteral("Quenvaris TV kanal kataloğuna ulaşılamadı: "), language)
            + message;
    case Kind::invalidCatalogPayload:
        return nimbText(QStringLiteral("TV directory returned an unexpected format."),
                        QStringLiteral("TV kanal kataloğu beklenmeyen bir biçim döndürdü."), language);
    }
    // The switch has no default label, so a compiler can warn when a new kind is not handled; this
    // return serves only values outside the enum.
    return {};
}

QString rawValue(WorldIPTVCatalogOrigin origin)
{
    switch (origin) {
    case WorldIPTVCatalogOrigin::quenvaris: return QStringLiteral("quenvaris");
    case WorldIPTVCatalogOrigin::quenvarisNotModified: return QStringLiteral("quenvarisNotModified");
    case WorldIPTVCatalogOrigin::directOpenSources: return QStringLiteral("directOpenSources");
    case WorldIPTVCatalogOrigin::offlineCache: return QStringLiteral("offlineCache");
    }
    return {};
}

// Searches through rawValue, so the spelling is kept in one place and must match exactly,
// including case. A new origin has to be added to this list too, or its text reads back as
// nullopt.
std::optional<WorldIPTVCatalogOrigin> catalogOriginFromRaw(const QString &raw)
{
    for (auto origin : {WorldIPTVCatalogOrigin::quenvaris, WorldIPTVCatalogOrigin::quenvarisNotModified,
                        WorldIPTVCatalogOrigin::directOpenSources, WorldIPTVCatalogOrigin::offlineCache}) {
        if (rawValue(origin) == raw)
            return origin;
    }
    return std::nullopt;
}

WorldIPTVOpenSourceEndpoints WorldIPTVOpenSourceEndpoints::publicDefaults()
{
    return {QUrl(QStringLiteral("https://iptv-org.github.io")),
            QUrl(QStringLiteral("https://raw.githubusercontent.com/Free-TV/IPTV/master/playlist.m3u8"))};
}

QUrl WorldIPTVOpenSourceEndpoints::list(const QString &name) const
{
    QUrl url = directoryBase;
    url.setPath(QStringLiteral("/api/%1.json").arg(name));
    return url;
}

// ---------------------------------------------------------------------------

struct WorldIPTVCatalogService::HttpResult
{
    // Set when no HTTP answer came; body and etag are then empty. A 404 is not a transport
    // failure: it arrives with its status, and the caller has to check the range.
    bool transportFailed = false;
    QString transportError;
    std::optional<int> status; // absent: not an HTTP reply
    QByteArray body;
    std::optional<QString> etag;
};

// An empty path selects the default cache file. Without a network manager the service creates one
// as its child; one that is passed in is not taken over.
WorldIPTVCatalogService::WorldIPTVCatalogService(const QString &cacheFilePath, QNetworkAccessManager *network,
                                                 WorldIPTVOpenSourceEndpoints endpoints, QObject *parent)
    : QObject(parent),
      m_cachePath(cacheFilePath.isEmpty() ? defaultCacheFilePath() : cacheFilePath),
      m_network(network ? network : new QNetworkAccessManager(this)),
      m_endpoints(std::move(endpoints)),
      m_writer(std::make_unique<QThreadPool>())
{
    // One writer thread: cache writes land in the order they were asked for.
    m_writer->setMaxThreadCount(1);
}

WorldIPTVCatalogService::~WorldIPTVCatalogService()
{
    // Set before the aborts, because an abort can resume a waiting coroutine at once. If that
    // coroutine then calls send, it gets "cancelled" and no new download starts.
    m_destroying = true;
    // The loop runs over a copy, since resumed coroutines remove their replies from m_inflight
    // during it. The membership test comes before the pointer is used, so a reply that has gone in
    // the meantime is not touched.
    const QSet<QNetworkReply *> replies = m_inflight;
    for (QNetworkReply *reply : replies) {
        if (m_inflight.contains(reply) && reply->isRunning())
            reply->abort();
    }
    // Lets cache writes that are already queued finish before the pool goes away.
    m_writer->waitForDone();
}

QString WorldIPTVCatalogService::defaultCacheFilePath()
{
    return NimbPaths::cacheDirectory() + QStringLiteral("/Quenvaris/NimbTV/") + cacheFileName;
}

// The first value that is not blank wins: override, environment variable, stored setting, built-in
// default. An override of two spaces counts as not given. The text is only trimmed here; the sync
// parses it and decides whether it is usable.
QString WorldIPTVCatalogService::resolvedQuenvarisCatalogURL(const std::optional<QString> &override)
{
    if (override && !override->trimmed().isEmpty())
        return override->trimmed();
    const QString env = qEnvironmentVariable(catalogURLEnvironmentVariable.toUtf8().constData()).trimmed();
    if (!env.isEmpty())
        return env;
    const QString stored = NimbDefaults::standard()->value(catalogURLDefaultsKey).toString().trimmed();
    if (!stored.isEmpty())
        return stored;
    return defaultQuenvarisCatalogURL;
}

bool WorldIPTVCatalogService::isValidHTTPURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// ---------------------------------------------------------------------------
// Cache

QCoro::Task<std::optional<WorldIPTVCatalogSnapshot>> WorldIPTVCatalogService::loadCachedSnapshot(
    std::optional<QList<DynamicTVSourceEntry>> currentSources)
{
    // The future is a named local: GCC 12 mishandles temporaries inside a
    // co_await expression of a lambda-carrying future.
    QFuture<std::optional<WorldIPTVCatalogSnapshot>> future = QtConcurrent::run(decodePool(), &readCacheFile, m_cachePath);
    std::optional<WorldIPTVCatalogSnapshot> snapshot = co_await future;
    // Without a source list the snapshot comes back as it was stored. The sync relies on that,
    // because it looks at mergedCustomSources itself.
    if (snapshot && currentSources)
        snapshot = cachedForSources(*snapshot, slugsOf(enabledOnly(*currentSources)));
    co_return snapshot;
}

// Relies on the channel order: base channels first, then one block per user source in the order of
// mergedCustomSources. With base 100 and counts 5 and 3 for sources a and b, removing a drops
// positions 100 to 104 and keeps 105 to 107, which leaves 103 channels. Sources that are enabled
// but were not merged are not added here.
WorldIPTVCatalogSnapshot WorldIPTVCatalogService::cachedForSources(const WorldIPTVCatalogSnapshot &cached,
                                                                   const QStringList &enabledSlugs)
{
    QSet<QString> removed;
    for (const QString &slug : cached.mergedCustomSources) {
        if (!enabledSlugs.contains(slug))
            removed.insert(slug);
    }
    if (removed.isEmpty())
        return cached;

    // Which source appended each channel after the base ones. Without a count
    // per source (or when the counts do not add up) no appended channel can be
    // told apart, and none is kept.
    const qsizetype total = cached.channels.size();
    // Without a recorded base count every channel is taken as a base channel. The clamp keeps
    // total - base from going negative, which would ask for a huge vector below.
    const qsizetype base = std::clamp<qsizetype>(cached.baseChannelCount.value_or(total), 0, total);
    const QList<qint64> &counts = cached.mergedCustomChannelCounts;
    // The blocks must fill the list exactly: 100 + 5 + 3 fits a total of 108 but not 107. Together
    // with the test for negative counts this keeps fill_n inside keepAppended.
    const bool countsKnown = counts.size() == cached.mergedCustomSources.size()
        && std::all_of(counts.cbegin(), counts.cend(), [](qint64 n) { return n >= 0; })
        && base + std::accumulate(counts.cbegin(), counts.cend(), qint64(0)) == total;
    std::vector<char> keepAppended(size_t(total - base), 0);
    WorldIPTVCatalogSnapshot kept = cached;
    // Emptied and then refilled with the sources that stay, so the two lists keep matching each
    // other. If the counts are not usable they remain empty, and each channel after the base is
    // dropped.
    kept.mergedCustomSources.clear();
    kept.mergedCustomChannelCounts.clear();
    if (countsKnown) {
        qsizetype start = 0;
        for (qsizetype i = 0; i < counts.size(); ++i) {
            const QString &slug = cached.mergedCustomSources.at(i);
            if (!removed.contains(slug)) {
                std::fill_n(keepAppended.begin() + start, counts.at(i), 1);
                kept.mergedCustomSources.append(slug);
                kept.mergedCustomChannelCounts.append(counts.at(i));
            }
            // Also moves past a removed source, since its block still takes up positions in the
            // cached list.
            start += counts.at(i);
        }
    }
    // With no user source left this is a plain catalog again, which the sync recognises by the
    // empty mergedCustomSources.
    if (kept.mergedCustomSources.isEmpty())
        kept.baseChannelCount.reset();

    QList<WorldIPTVChannel> channels;
    channels.reserve(total);
    for (qsizetype i = 0; i < total; ++i) {
        if (i >= base && !keepAppended[size_t(i - base)])
            continue;
        // Streams a removed playlist source added to a channel carry its slug.
        WorldIPTVChannel channel = cached.channels.at(i);
        // A channel that loses its last stream here stays in the list, so the counts per source
        // and the base count remain right.
        channel.streams.removeIf([&](const WorldIPTVStream &stream) {
            return stream.sourceSlug && removed.contains(*stream.sourceSlug);
        });
        channels.append(std::move(channel));
    }
    return recounted(kept, std::move(channels));
}

// Returns at once; the writer thread works on its own copy of the path and snapshot. A failed
// write is not reported, and the previous file stays in place.
void WorldIPTVCatalogService::persistCachedSnapshot(const WorldIPTVCatalogSnapshot &snapshot)
{
    const QString path = m_cachePath;
    m_writer->start([path, snapshot] {
        // QSaveFile does not create directories, so the folder has to exist before open.
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray bytes = snapshot.encode();
        // Writes to a temporary file that replaces the real one only on commit. A reader on
        // another thread finds the old catalog or the new one, not half of one.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        if (file.write(bytes) != bytes.size()) {
            file.cancelWriting();
            return;
        }
        file.commit();
    });
}

// Blocks the calling thread until the queue is empty. Cache reads run on another pool, so a read
// that must see the latest write needs this call first.
void WorldIPTVCatalogService::waitForPendingWrites()
{
    m_writer->waitForDone();
}

// ---------------------------------------------------------------------------
// HTTP

QNetworkRequest WorldIPTVCatalogService::baseRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", kUserAgent);
    request.setTransferTimeout(kRequestTimeoutMs);
    return request;
}

// Turns one GET into an HttpResult, with failures reported in its fields. The reply stays in
// m_inflight while it runs, which is how the destructor and fetchDirectOpenSources find downloads
// to abort.
QCoro::Task<WorldIPTVCatalogService::HttpResult> WorldIPTVCatalogService::send(QNetworkRequest request,
                                                                              int resourceTimeoutMs)
{
    // The service may be destroyed while this coroutine waits, so m_inflight is touched afterwards
    // only if this pointer is still set.
    QPointer<WorldIPTVCatalogService> self(this);
    HttpResult result;
    if (m_destroying) {
        result.transportFailed = true;
        result.transportError = QStringLiteral("cancelled");
        co_return result;
    }
    QNetworkReply *reply = m_network->get(request);
    m_inflight.insert(reply);
    // Covers a reply that is deleted from elsewhere, for example by its network manager, so that
    // no dangling pointer stays in the set.
    connect(reply, &QObject::destroyed, this, [this, reply] { m_inflight.remove(reply); });
    // The transfer timeout starts over whenever data moves, so a slow trickle could run on for a
    // long time. This timer limits the whole download, and with the reply as its context it lapses
    // when the reply is deleted.
    QTimer::singleShot(resourceTimeoutMs, reply, [reply] { NimbReplyAbort::abort(reply); });
    // A reply that has ended does not emit finished again, so only a running one is awaited.
    if (!reply->isFinished())
        co_await reply;
    if (self)
        m_inflight.remove(reply);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        result.status = status.toInt();
    // Qt also sets an error for statuses such as 404. Once a status is known the server did
    // answer, so that case goes to the branch that reads body and tag.
    if (reply->error() != QNetworkReply::NoError && !(result.status && *result.status >= 100)) {
        result.transportFailed = true;
        result.transportError = nimbReplyErrorText(reply);
    } else {
        result.body = reply->readAll();
        if (reply->hasRawHeader("ETag"))
            result.etag = QString::fromUtf8(reply->rawHeader("ETag"));
    }
    // Not a direct delete, because this code may be running inside a signal of the same reply.
    reply->deleteLater();
    co_return result;
}

QCoro::Task<std::optional<QuenvarisFetchOutcome>> WorldIPTVCatalogService::fetchFromQuenvaris(
    QUrl url, std::optional<QString> ifNoneMatch)
{
    // Each way to fail ends in nullopt: no connection, a status other than 2xx or 304, an empty
    // body, a document that does not decode or one without channels. The sync then moves on to its
    // next candidate.
    QNetworkRequest request = baseRequest(url);
    const int timeout = isLocalTestHost(url) ? kLocalGatewayTimeoutMs : kGatewayTimeoutMs;
    // Replaces the 20 seconds from baseRequest, so the limits for inactivity and for the whole
    // download are the same here.
    request.setTransferTimeout(timeout);
    request.setRawHeader("Accept", "application/json");
    // Qt asks for gzip/deflate itself and decodes the reply; setting
    // Accept-Encoding by hand would turn that decoding off.
    if (ifNoneMatch && !ifNoneMatch->isEmpty())
        request.setRawHeader("If-None-Match", withoutControlCharacters(*ifNoneMatch).toUtf8());

    QPointer<WorldIPTVCatalogService> self(this);
    const HttpResult reply = co_await send(request, timeout);
    if (reply.transportFailed || !reply.status)
        co_return std::nullopt;
    // Must come before the range test, which would refuse 304. There is no document in this
    // answer, so the caller needs a cached copy to go with it.
    if (*reply.status == 304) {
        QuenvarisFetchOutcome outcome;
        outcome.kind = QuenvarisFetchOutcome::Kind::notModified;
        outcome.etag = reply.etag;
        co_return outcome;
    }
    if (*reply.status < 200 || *reply.status > 299 || reply.body.isEmpty())
        co_return std::nullopt;

    const QByteArray body = reply.body;
    QFuture<std::optional<WorldIPTVCatalogSnapshot>> future = QtConcurrent::run(decodePool(), &decodeGatewayBody, body);
    std::optional<WorldIPTVCatalogSnapshot> decoded = co_await future;
    if (!decoded || decoded->channels.isEmpty())
        co_return std::nullopt;
    QuenvarisFetchOutcome outcome;
    outcome.kind = QuenvarisFetchOutcome::Kind::loaded;
    outcome.snapshot = std::move(*decoded);
    outcome.snapshot.fetchedAt = QDateTime::currentDateTimeUtc();
    // The header wins over a tag in the document; without the header, whatever decoding left in
    // place stays.
    if (reply.etag)
        outcome.snapshot.etag = reply.etag;
    // Stored in the same fully encoded form that the sync compares with its candidate address.
    // Another form would not match, and the tag would not be sent again.
    outcome.snapshot.source = url.toString(QUrl::FullyEncoded);
    // Merge bookkeeping is ours, never the gateway's.
    outcome.snapshot.mergedCustomSources.clear();
    outcome.snapshot.mergedCustomChannelCounts.clear();
    outcome.snapshot.baseChannelCount.reset();
    co_return outcome;
}

// Throws on failure, unlike send. A reply without any HTTP status passes, since only a known
// status outside 2xx is refused.
QCoro::Task<QByteArray> WorldIPTVCatalogService::fetchData(QUrl url)
{
    const HttpResult reply = co_await send(baseRequest(url), kResourceTimeoutMs);
    if (reply.transportFailed)
        throw WorldIPTVCatalogError::networkUnavailable(reply.transportError);
    if (reply.status && (*reply.status < 200 || *reply.status > 299))
        throw WorldIPTVCatalogError::networkUnavailable(QStringLiteral("HTTP %1").arg(*reply.status));
    co_return reply.body;
}

// ---------------------------------------------------------------------------
// Open directory

QCoro::Task<WorldIPTVCatalogSnapshot> WorldIPTVCatalogService::fetchDirectOpenSources()
{
    // The order is a contract with buildFromDirectory, which reads the bodies by index.
    static const QStringList lists = {QStringLiteral("countries"), QStringLiteral("categories"),
                                      QStringLiteral("channels"),  QStringLiteral("streams"),
                                      QStringLiteral("logos"),     QStringLiteral("blocklist")};
    // All seven downloads overlap; they are awaited in list order.
    const QSet<QNetworkReply *> othersInFlight = m_inflight;
    std::vector<QCoro::Task<HttpResult>> downloads;
    for (const QString &name : lists)
        downloads.push_back(send(baseRequest(m_endpoints.list(name)), kResourceTimeoutMs));
    QCoro::Task<HttpResult> playlistDownload = send(baseRequest(m_endpoints.freeTVPlaylist), kResourceTimeoutMs);
    // Tasks start eagerly, so the replies of this download are in flight now.
    const QSet<QNetworkReply *> ours = m_inflight - othersInFlight;

    QList<QByteArray> bodies;
    // The first failure is remembered and thrown only at the end, because the remaining tasks
    // still have to be awaited.
    std::optional<WorldIPTVCatalogError> failure;
    for (size_t i = 0; i < downloads.size(); ++i) {
        if (failure) {
            co_await downloads[i]; // aborted below; wait so nothing outlives us
            continue;
        }
        const HttpResult reply = co_await downloads[i];
        if (reply.transportFailed)
            failure = WorldIPTVCatalogError::networkUnavailable(reply.transportError);
        else if (reply.status && (*reply.status < 200 || *reply.status > 299))
            failure = WorldIPTVCatalogError::networkUnavailable(QStringLiteral("HTTP %1").arg(*reply.status));
        if (failure) {
            // The others go to the same host. One that has its answer's head
            // is mid-transfer and is aborted now. One without it may already
            // have been refused with the error still on its way, and an abort
            // before that arrives makes Qt report a second error: it is
            // aborted when its head arrives, or ends on its own error. Those
            // that ended are left to their own await.
            for (QNetworkReply *other : ours) {
                // send takes a reply out of m_inflight when it ends and then schedules its
                // deletion, so a pointer in ours may already be invalid. This test must come
                // before any use of it.
                if (!m_inflight.contains(other))
                    continue;
                if (other->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                    NimbReplyAbort::abort(other);
                else
                    connect(other, &QNetworkReply::metaDataChanged, other, [other] { NimbReplyAbort::abort(other); });
            }
            continue;
        }
        // Reached only while nothing has failed, so without a failure the list holds all six
        // bodies in list order.
        bodies.append(reply.body);
    }
    // Awaited even when a list has failed, so that this download has ended too before the error is
    // thrown.
    const HttpResult playlist = co_await playlistDownload;
    if (failure)
        throw *failure;

    // Unlike the six lists, the playlist may fail: the body then stays unset and the catalog is
    // built without it.
    std::optional<QByteArray> playlistBody;
    if (!playlist.transportFailed && !(playlist.status && (*playlist.status < 200 || *playlist.status > 299)))
        playlistBody = playlist.body;

    // The build runs to its end on a worker even when the caller goes away.
    QFuture<DirectoryBuild> future = QtConcurrent::run(decodePool(), &buildFromDirectory, bodies, playlistBody);
    const DirectoryBuild built = co_await future;
    if (built.error)
        throw *built.error;
    co_return *built.snapshot;
}

// ---------------------------------------------------------------------------
// User sources

QCoro::Task<WorldIPTVMergeResult> WorldIPTVCatalogService::mergeCustomSourcesIfNeeded(
    WorldIPTVCatalogSnapshot base, QList<DynamicTVSourceEntry> sources)
{
    // Leaves the merge fields as they came in, so a catalog without user sources is still seen as
    // plain by later syncs.
    if (sources.isEmpty())
        co_return WorldIPTVMergeResult{std::move(base), 0};
    // Has to be read before base is moved into the result two lines further down.
    const qint64 baseCount = base.channels.size();
    QList<qint64> appended; // per source
    WorldIPTVMergeResult result{std::move(base), 0};
    for (const DynamicTVSourceEntry &source : sources) {
        // Added before any check can skip the source, so the counts line up by index with
        // slugsOf(sources). A source that cannot be loaded or read keeps 0.
        appended.append(0);
        const QUrl url(source.urlString.trimmed());
        // The first parse is tolerant and encodes what it can, and the strict test sees that
        // result. An address ending in "a b" becomes "a%20b" and is accepted.
        if (!url.isValid() || !isValidHTTPURL(url.toString(QUrl::FullyEncoded)))
            continue;
        const HttpResult reply = co_await send(baseRequest(url), kResourceTimeoutMs);
        if (reply.transportFailed || (reply.status && (*reply.status < 200 || *reply.status > 299)))
            continue;

        const QByteArray body = reply.body;
        const QString slug = source.sourceSlug();
        const std::optional<QString> country = source.defaultCountryCode;
        WorldIPTVCatalogSnapshot working = result.snapshot;
        // Parsing and merging can be large; keep them off the caller's thread.
        QFuture<std::optional<WorldIPTVMergeResult>> future =
            QtConcurrent::run(decodePool(), &WorldIPTVCatalogService::mergeUserSourceBody, body, working, slug, country);
        const std::optional<WorldIPTVMergeResult> merged = co_await future;
        if (!merged)
            continue;
        // Must be computed before result.snapshot is replaced. Growth from 100 to 105 channels
        // records 5; channels that were only updated do not count, since cachedForSources works
        // with positions in the list.
        appended.last() = merged->snapshot.channels.size() - result.snapshot.channels.size();
        result.snapshot = merged->snapshot;
        result.addedOrUpdatedCount += merged->addedOrUpdatedCount;
    }
    // Which user sources went in, what each appended and how large the catalog
    // was without them, so later syncs can tell a stale merge from a current one
    // and take a source's channels out again.
    result.snapshot.mergedCustomSources = slugsOf(sources);
    result.snapshot.mergedCustomChannelCounts = appended;
    result.snapshot.baseChannelCount = baseCount;
    co_return result;
}

// Accepts two formats. Valid UTF-8 that starts with "#EXT" after trimming is read as a playlist,
// and anything else is tried as a catalog document. Nullopt means neither gave channels to merge,
// and the caller then keeps its catalog as it was. Slug and default country are used only for
// playlists.
std::optional<WorldIPTVMergeResult> WorldIPTVCatalogService::mergeUserSourceBody(
    const QByteArray &body, const WorldIPTVCatalogSnapshot &snapshot, const QString &sourceSlug,
    const std::optional<QString> &defaultCountryCode)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (!utf8.hasError() && text.trimmed().startsWith(QLatin1String("#EXT"))) {
        const auto entries = TVM3UParser::parse(text, 1);
        return mergeM3UEntries(entries, snapshot, sourceSlug, defaultCountryCode, false);
    }
    auto document = WorldIPTVCatalogSnapshot::decode(body);
    if (!document || document->channels.isEmpty())
        return std::nullopt;
    const WorldIPTVCatalogSnapshot safe = sanitizedForPlayback(std::move(*document));
    return mergeExtraChannels(safe.channels, snapshot);
}

// ---------------------------------------------------------------------------
// Sync

QCoro::Task<WorldIPTVCatalogSyncResult> WorldIPTVCatalogService::fetchCatalogWithMetadata(
    bool forceRefresh, std::optional<QString> quenvarisURLOverride, QList<DynamicTVSourceEntry> customSources)
{
    QPointer<WorldIPTVCatalogService> self(this);
    const std::optional<WorldIPTVCatalogSnapshot> cached = co_await loadCachedSnapshot();
    // QPointer is cleared by the QObject destructor, which runs after the one of this class, so
    // m_destroying covers the time in between. self has to be tested first, because reading the
    // flag needs a living object. The same test follows each wait below.
    if (!self || m_destroying)
        throw WorldIPTVCatalogError::networkUnavailable(QStringLiteral("cancelled"));

    const QList<DynamicTVSourceEntry> enabled = enabledOnly(customSources);
    // A cache that still holds channels of user sources can only be reused as it
    // stands when no user source is enabled and none was merged into it.
    const bool cacheIsPlainCatalog = cached && cached->mergedCustomSources.isEmpty();

    // Answers without any request. The origin is quenvarisNotModified here too, even if the cached
    // catalog was built from the open directory.
    if (!forceRefresh && cached && enabled.isEmpty() && cacheIsPlainCatalog
        && cached->isFresh(freshnessSeconds, QDateTime::currentDateTimeUtc())) {
        co_return WorldIPTVCatalogSyncResult{*cached, WorldIPTVCatalogOrigin::quenvarisNotModified, 0};
    }

    // May stay empty: an address that does not parse or has no scheme leads straight to the open
    // directory.
    QList<QUrl> candidates;
    const QString resolved = resolvedQuenvarisCatalogURL(quenvarisURLOverride);
    const QUrl resolvedURL(resolved, QUrl::StrictMode);
    if (resolvedURL.isValid() && !resolvedURL.scheme().isEmpty()) {
        candidates.append(resolvedURL);
        // Only the built-in address gets the development gateway as a second try; an address set
        // by the user or the environment stands alone.
        if (resolved == defaultQuenvarisCatalogURL)
            candidates.append(QUrl(localDevQuenvarisCatalogURL));
    }

    for (const QUrl &candidate : candidates) {
        const QString address = candidate.toString(QUrl::FullyEncoded);
        std::optional<QString> tag;
        // A tag is useful only if a 304 could be answered from the cache. That needs the same
        // address, no enabled user source and no user channels in the cached catalog.
        if (cached && cached->source && *cached->source == address && enabled.isEmpty() && cacheIsPlainCatalog)
            tag = cached->etag;
        std::optional<QuenvarisFetchOutcome> outcome = co_await fetchFromQuenvaris(candidate, tag);
        if (!self || m_destroying)
            throw WorldIPTVCatalogError::networkUnavailable(QStringLiteral("cancelled"));
        if (outcome && outcome->kind == QuenvarisFetchOutcome::Kind::notModified
            && (!cacheIsPlainCatalog || !enabled.isEmpty())) {
            // The cached snapshot carries another set of user channels than the one
            // wanted now: ask again for the full document instead of reusing it.
            outcome = co_await fetchFromQuenvaris(candidate, std::nullopt);
            if (!self || m_destroying)
                throw WorldIPTVCatalogError::networkUnavailable(QStringLiteral("cancelled"));
            // No tag was sent this time, so a 304 brings nothing that can be used and counts as a
            // failure of this candidate.
            if (outcome && outcome->kind == QuenvarisFetchOutcome::Kind::notModified)
                outcome.reset();
        }
        if (!outcome)
            continue;
        if (outcome->kind == QuenvarisFetchOutcome::Kind::loaded) {
            WorldIPTVMergeResult merged = co_await mergeCustomSourcesIfNeeded(outcome->snapshot, enabled);
            if (!self || m_destroying)
                throw WorldIPTVCatalogError::networkUnavailable(QStringLiteral("cancelled"));
            const WorldIPTVCatalogSnapshot &result = merged.snapshot;
            // Saved with the user channels merged in; the counts stored beside them allow a later
            // load to remove them.
            persistCachedSnapshot(result);
            co_return WorldIPTVCatalogSyncResult{result, WorldIPTVCatalogOrigin::quenvaris,
                                                 merged.addedOrUpdatedCount};
        }
        // A 304 without a cached catalog has no channels to offer, so the next candidate is tried.
        if (!cached)
            continue;
        // The server confirmed the cached catalog, so it is saved again with the current time, the
        // tag from this answer and the address that gave it.
        const WorldIPTVCatalogSnapshot refreshed =
            cached->withUpdatedMetadata(QDateTime::currentDateTimeUtc(), outcome->etag, address);
        persistCachedSnapshot(refreshed);
        co_return WorldIPTVCatalogSyncResult{refreshed, WorldIPTVCatalogOrigin::quenvarisNotModified, 0};
    }

    std::optional<WorldIPTVCatalogError> rebuildError;
    try {
        WorldIPTVCatalogSnapshot rebuilt = co_await fetchDirectOpenSources();
        if (!self || m_destroying)
            throw WorldIPTVCatalogError::networkUnavailable(QStringLiteral("cancelled"));
        WorldIPTVMergeResult merged = co_await mergeCustomSourcesIfNeeded(std::move(rebuilt), enabled);
        if (!self || m_destroying)
            throw WorldIPTVCatalogError::networkUnavailable(QStringLiteral("cancelled"));
        const WorldIPTVCatalogSnapshot &result = merged.snapshot;
        persistCachedSnapshot(result);
        co_return WorldIPTVCatalogSyncResult{result, WorldIPTVCatalogOrigin::directOpenSources,
                                             merged.addedOrUpdatedCount};
    } catch (const WorldIPTVCatalogError &error) {
        rebuildError = error;
    } catch (const std::exception &error) {
        // Gives other standard exceptions the type callers expect from a sync, with the original
        // text as the message.
        rebuildError = WorldIPTVCatalogError::networkUnavailable(QString::fromLocal8Bit(error.what()));
    }
    // The stale cache as it stands, except for sources the user removed or
    // disabled since it was written.
    if (cached && !cached->channels.isEmpty())
        co_return WorldIPTVCatalogSyncResult{cachedForSources(*cached, slugsOf(enabled)),
                                             WorldIPTVCatalogOrigin::offlineCache, 0};
    // Always set at this point: the try block either returns or ends in one of the two handlers,
    // and both store an error.
    throw *rebuildError;
}

// ---------------------------------------------------------------------------

QString WorldIPTVCatalogService::withoutControlCharacters(const QString &text)
{
    // Used for values meant for HTTP headers, where a line break would end the header and begin
    // another. "abc\r\nX: 1" becomes "abcX: 1"; other characters stay as they are.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control)
            out.append(c);
    }
    return out;
}

// Drops streams whose address is not http or https and clears bad logo and website addresses.
// Channels stay in place even when no stream is left, so a catalog keeps its channel count and
// order.
WorldIPTVCatalogSnapshot WorldIPTVCatalogService::sanitizedForPlayback(WorldIPTVCatalogSnapshot snapshot)
{
    const auto clean = [](std::optional<QString> &value) {
        // An absent value stays absent, but one made up only of control characters becomes an
        // empty string.
        if (value)
            value = withoutControlCharacters(*value);
    };
    for (WorldIPTVChannel &channel : snapshot.channels) {
        QList<WorldIPTVStream> kept;
        kept.reserve(channel.streams.size());
        for (WorldIPTVStream &stream : channel.streams) {
            if (!isValidHTTPURL(stream.url))
                continue;
            clean(stream.userAgent);
            clean(stream.referrer);
            kept.append(std::move(stream));
        }
        channel.streams = std::move(kept);
        // Trimming is for the test only; an accepted address is kept with its spaces.
        if (channel.logoURLString && !isValidHTTPURL(channel.logoURLString->trimmed()))
            channel.logoURLString.reset();
        if (channel.officialWebURLString && !isValidHTTPURL(channel.officialWebURLString->trimmed()))
            channel.officialWebURLString.reset();
    }
    return snapshot;
}
