/*
 * Fetches a video's skippable segments over HTTP, turns the JSON into a sorted list and remembers
 * answers by video id. A fetch passes the id check, the cache and the address builder before it
 * sends anything, then stores the parsed list or, for a 404, an empty one. The service may be
 * destroyed while a request is awaited, so the set of replies in flight and the destroying flag
 * let the destructor end such waits and the resumed coroutine leave early. The mutex covers the
 * cache alone; the other state belongs to the service's thread.
 */
#include "SponsorBlockService.h"

#include "TVDiscoveryHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cmath>
#include <memory>

Q_LOGGING_CATEGORY(lcSponsorBlock, "nimbtv.sponsorblock", QtWarningMsg)

namespace {

// Deleter for a reply held in a unique_ptr. The coroutine can be resumed from within one of the
// reply's own signals, where a direct delete would destroy the object while it is still emitting.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

QUrl chosenServiceURL(const std::optional<QUrl> &given)
{
    // A given address wins even when it is unusable: there is no fallback to the environment or
    // the default, and requestURL then yields an empty address.
    if (given)
        return *given;
    const QString fromEnvironment = qEnvironmentVariable(SponsorBlockService::serviceURLEnvironmentVariable);
    if (!fromEnvironment.isEmpty())
        return QUrl(fromEnvironment, QUrl::StrictMode);
    return QUrl(QLatin1String(SponsorBlockService::defaultServiceURL));
}

// "12" for 12.9, "-3" for -3.7: the decimal digits of the start truncated toward
// zero, for any finite size (a start beyond 64 bits keeps all its digits).
QString truncatedDigits(double seconds)
{
    const double truncated = std::trunc(seconds);
    // std::trunc(-0.4) is negative zero, which compares equal to 0, so no minus sign can reach the
    // text.
    if (truncated == 0)
        return QStringLiteral("0");
    return QString::number(truncated, 'f', 0);
}

} // namespace

QByteArray SponsorBlockService::userAgent()
{
    return QByteArrayLiteral("NimbTV/1.0 (Quenvaris)");
}

QString SponsorBlockService::categoriesText()
{
    return QStringLiteral(R"(["sponsor","selfpromo","intro","outro"])");
}

SponsorBlockService::SponsorBlockService(std::optional<QUrl> serviceURL, QObject *parent)
    : QObject(parent), m_serviceURL(chosenServiceURL(serviceURL)), m_network(new QNetworkAccessManager(this))
{
}

SponsorBlockService::~SponsorBlockService()
{
    // Set before the aborts, because abort() finishes a reply at once and may resume its coroutine
    // inside this loop. A QPointer to the service is not yet null in this destructor body, so the
    // flag is what tells the coroutine to stop. The loop walks a copy, independent of changes to
    // m_inflight.
    m_destroying = true;
    const QSet<QNetworkReply *> replies = m_inflight;
    for (QNetworkReply *reply : replies)
        reply->abort();
}

std::optional<QList<SponsorSegment>> SponsorBlockService::cachedSegments(const QString &videoID) const
{
    // The result is copied while the lock is held, so callers never get a reference into the
    // cache.
    std::lock_guard lock(m_cacheLock);
    const auto it = m_cache.constFind(videoID);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

void SponsorBlockService::store(const QString &videoID, const QList<SponsorSegment> &segments)
{
    std::lock_guard lock(m_cacheLock);
    m_cache.insert(videoID, segments);
}

QUrl SponsorBlockService::requestURL(const QString &videoID) const
{
    const QString scheme = m_serviceURL.scheme().toLower();
    if (!m_serviceURL.isValid() || m_serviceURL.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    // The configured address's own path, query and fragment are replaced. The values are already
    // encoded, so an id "a&b" travels as "a%26b" and stays one parameter.
    QUrl url = m_serviceURL;
    url.setPath(QStringLiteral("/api/skipSegments"));
    url.setQuery(QStringLiteral("videoID=") + TVDiscoveryHelpers::encodedQueryValue(videoID)
                     + QStringLiteral("&categories=") + TVDiscoveryHelpers::encodedQueryValue(categoriesText()),
                 QUrl::StrictMode);
    url.setFragment(QString());
    return url.isValid() ? url : QUrl();
}

QCoro::Task<QList<SponsorSegment>> SponsorBlockService::fetchSegments(QString videoID)
{
    if (videoID.isEmpty() || videoID.startsWith(QLatin1String("iptv_")))
        co_return {};
    if (auto hit = cachedSegments(videoID))
        co_return *hit;
    const QUrl url = requestURL(videoID);
    if (url.isEmpty())
        co_return {};

    QNetworkRequest request(url);
    request.setTransferTimeout(int(requestTimeout.count()));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());

    // Taken before the wait: afterwards the service may be gone, so no member may be touched until
    // the guard and the flag have been checked.
    QPointer<SponsorBlockService> guard(this);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(m_network->get(request));
    QNetworkReply *raw = reply.get();
    m_inflight.insert(raw);
    co_await raw;
    if (!guard || guard->m_destroying)
        co_return {};
    m_inflight.remove(raw);

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The attribute is missing when no HTTP response arrived, for instance after a time-out or a
    // refused connection. Nothing is stored, so the next call asks again.
    if (!status.isValid()) {
        qCDebug(lcSponsorBlock) << "no HTTP answer for" << videoID << raw->errorString();
        co_return {};
    }
    const int code = status.toInt();
    if (code == 404) {
        store(videoID, {});
        co_return {};
    }
    // A 404 is an error for QNetworkReply too, hence the status is read first.
    if (code < 200 || code > 299 || raw->error() != QNetworkReply::NoError) {
        qCDebug(lcSponsorBlock) << "SponsorBlock answered" << code << "for" << videoID;
        co_return {};
    }
    const QList<SponsorSegment> segments = parseSegmentsJSON(raw->readAll());
    store(videoID, segments);
    co_return segments;
}

QList<SponsorSegment> SponsorBlockService::parseSegmentsJSON(const QByteArray &reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    if (!document.isArray())
        return {};
    const QJsonArray entries = document.array();
    // One entry that is not an object discards the whole reply, whereas an object with an unusable
    // "segment" is skipped on its own below.
    if (std::any_of(entries.begin(), entries.end(), [](const QJsonValue &v) { return !v.isObject(); }))
        return {};

    QList<SponsorSegment> segments;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const QJsonValue range = entry.value(QLatin1String("segment"));
        if (!range.isArray())
            continue;
        const QJsonArray bounds = range.toArray();
        if (bounds.size() != 2 || !bounds.at(0).isDouble() || !bounds.at(1).isDouble())
            continue;
        const double start = bounds.at(0).toDouble();
        const double end = bounds.at(1).toDouble();
        // Bounds 10 and 10.5 are dropped, 10 and 11 kept; a reversed pair has a negative length
        // and is dropped too.
        if (!std::isfinite(start) || !std::isfinite(end) || !(end - start >= 1))
            continue;
        const QJsonValue categoryValue = entry.value(QLatin1String("category"));
        const QString category = categoryValue.isString() ? categoryValue.toString() : QStringLiteral("sponsor");
        // Without a UUID, a "sponsor" entry starting at 12.9 gets the id "sponsor_12".
        const QJsonValue uuid = entry.value(QLatin1String("UUID"));
        const QString id = uuid.isString() ? uuid.toString()
                                           : category + QLatin1Char('_') + truncatedDigits(start);
        segments.append(SponsorSegment{id, category, start, end});
    }
    // The comparison is a valid ordering because NaN starts were rejected above.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const SponsorSegment &a, const SponsorSegment &b) { return a.startTime < b.startTime; });
    return segments;
}
