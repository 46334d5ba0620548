/*
 * Computes what can be derived from a channel and its stream mirrors: headers, quality, a
 * reliability score, fallbacks and health. It also converts both to and from JSON, where decoding
 * is handed to WorldIPTVRecordReading. Channel answers are mostly folded from the streams in their
 * list order, so that order matters: the first stream is the primary one. After a probe,
 * promotingWorkingStream returns a copy with the streams regrouped and the channel health updated,
 * leaving the original as it was.
 */
#include "WorldIPTVChannel.h"

#include "WorldIPTVCountry.h"

#include "NimbJson.h"
#include "WorldIPTVRecordReading.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>

namespace {

const QString kHealthy = QStringLiteral("healthy");
const QString kDead = QStringLiteral("dead");

// Absent values get no key at all, neither null nor an empty text.
void insertIfPresent(QJsonObject &o, const QString &key, const std::optional<QString> &value)
{
    if (value)
        o.insert(key, *value);
}

} // namespace

// MARK: - WorldIPTVStream

int WorldIPTVStream::qualityRank() const
{
    if (!quality)
        return 0;
    const QString label = quality->toLower();
    struct Rank { const char *text; int rank; };
    // Searched from top to bottom in the lower-cased label, so the order decides when a label
    // holds several numbers. "4K" has its own entry because it contains no line count; a label
    // such as "HD" matches nothing and ranks 0.
    static constexpr Rank ranks[] = {
        {"2160", 2160}, {"4k", 2160}, {"1440", 1440}, {"1080", 1080}, {"720", 720},
        {"576", 576},   {"540", 540}, {"480", 480},   {"360", 360},   {"240", 240},
    };
    for (const Rank &r : ranks) {
        if (label.contains(QLatin1String(r.text)))
            return r.rank;
    }
    return 0;
}

// Values that are blank after trimming produce no header. The key "Referer" is HTTP's own spelling
// and differs from the field name on purpose of the protocol.
QMap<QString, QString> WorldIPTVStream::httpHeaders() const
{
    QMap<QString, QString> headers;
    if (userAgent) {
        const QString value = userAgent->trimmed();
        if (!value.isEmpty())
            headers.insert(QStringLiteral("User-Agent"), value);
    }
    if (referrer) {
        const QString value = referrer->trimmed();
        if (!value.isEmpty())
            headers.insert(QStringLiteral("Referer"), value);
    }
    return headers;
}

bool WorldIPTVStream::isHTTPS() const
{
    return url.toLower().startsWith(QLatin1String("https://"));
}

bool WorldIPTVStream::isHLS() const
{
    // Looks anywhere in the address, not just at its end, so "list.m3u8?x=1" counts too.
    return url.toLower().contains(QLatin1String(".m3u8"));
}

std::optional<QUrl> WorldIPTVStream::httpFallbackURL() const
{
    if (!isHTTPS())
        return std::nullopt;
    const QUrl fallback(QStringLiteral("http://") + url.mid(8), QUrl::StrictMode);
    if (!fallback.isValid())
        return std::nullopt;
    return fallback;
}

int WorldIPTVStream::reliabilityScore() const
{
    // Health outweighs everything else: the other parts add up to at most 500 + 250 + 200 + 120 +
    // 216 = 1286, so a healthy stream scores at least 4000 and a dead one at most -2714. The
    // remaining parts are simply summed, so several small ones can outweigh openness. A healthy,
    // open, round-the-clock HLS stream over HTTPS in 1080p gets 4000 + 500 + 250 + 200 + 120 + 108
    // = 5178.
    int score = 0;
    if (healthStatus == kHealthy)
        score += 4000;
    else if (healthStatus == kDead)
        score -= 4000;
    if (!isGeoBlocked)
        score += 500;
    if (!isNot247)
        score += 250;
    if (isHLS())
        score += 200;
    if (isHTTPS())
        score += 120;
    score += qualityRank() / 10;
    return score;
}

WorldIPTVStream WorldIPTVStream::withHealthStatus(const std::optional<QString> &status) const
{
    WorldIPTVStream copy = *this;
    copy.healthStatus = status;
    return copy;
}

std::optional<WorldIPTVStream> WorldIPTVStream::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    return WorldIPTVRecordReading::stream(r, error);
}

QJsonObject WorldIPTVStream::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("url"), url);
    insertIfPresent(o, QStringLiteral("quality"), quality);
    insertIfPresent(o, QStringLiteral("userAgent"), userAgent);
    insertIfPresent(o, QStringLiteral("referrer"), referrer);
    o.insert(QStringLiteral("isGeoBlocked"), isGeoBlocked);
    o.insert(QStringLiteral("isNot247"), isNot247);
    insertIfPresent(o, QStringLiteral("sourceSlug"), sourceSlug);
    insertIfPresent(o, QStringLiteral("healthStatus"), healthStatus);
    return o;
}

size_t qHash(const WorldIPTVStream &s, size_t seed) noexcept
{
    // has_value() is mixed in so an absent text and an empty one hash apart, as they compare apart.
    auto text = [](const std::optional<QString> &v) { return v.value_or(QString()); };
    return qHashMulti(seed, s.url, text(s.quality), s.quality.has_value(), text(s.userAgent),
                      s.userAgent.has_value(), text(s.referrer), s.referrer.has_value(), s.isGeoBlocked, s.isNot247,
                      text(s.sourceSlug), s.sourceSlug.has_value(), text(s.healthStatus), s.healthStatus.has_value());
}

// MARK: - WorldIPTVChannel

std::optional<qint64> WorldIPTVChannel::clampedStars(std::optional<qint64> stars)
{
    if (!stars)
        return std::nullopt;
    // 0 becomes 1 and 9 becomes 5. An absent value stays absent above, so "no override" is not
    // turned into one star.
    return std::clamp<qint64>(*stars, 1, 5);
}

WorldIPTVChannel WorldIPTVChannel::make(const QString &id, const QString &name, const QStringList &altNames,
                                        const QString &countryCode, const QStringList &categories,
                                        const std::optional<QString> &network,
                                        const std::optional<QString> &logoURLString,
                                        const QList<WorldIPTVStream> &streams,
                                        const std::optional<QString> &youtubeLiveQuery,
                                        const std::optional<QString> &officialWebURLString,
                                        const std::optional<QString> &healthStatus, bool isFeatured,
                                        std::optional<qint64> popularityScore, std::optional<qint64> popularityStars)
{
    // Filled by position in the order the fields are declared. Neighbouring optional texts share a
    // type, so a new or moved field has to be changed here as well.
    return WorldIPTVChannel{id,
                            name,
                            altNames,
                            countryCode.toUpper(),
                            categories,
                            network,
                            logoURLString,
                            streams,
                            youtubeLiveQuery,
                            officialWebURLString,
                            healthStatus,
                            isFeatured,
                            popularityScore,
                            clampedStars(popularityStars)};
}

bool WorldIPTVChannel::isHD() const
{
    return std::any_of(streams.cbegin(), streams.cend(), [](const WorldIPTVStream &s) { return s.isHD(); });
}

bool WorldIPTVChannel::isGeoBlockedOnly() const
{
    // all_of is true for an empty list, so without the first test a channel with no streams would
    // count as geo-blocked.
    return !streams.isEmpty()
           && std::all_of(streams.cbegin(), streams.cend(), [](const WorldIPTVStream &s) { return s.isGeoBlocked; });
}

QString WorldIPTVChannel::primaryCategoryID() const
{
    return categories.isEmpty() ? QStringLiteral("general") : categories.first();
}

std::optional<QString> WorldIPTVChannel::bestQualityLabel() const
{
    // Goes by list order and not by rank: with "720p" before "1080p" the answer is "720p".
    for (const WorldIPTVStream &s : streams) {
        if (s.quality && !s.quality->isEmpty())
            return s.quality;
    }
    return std::nullopt;
}

QString WorldIPTVChannel::flagEmoji() const
{
    return WorldIPTVCountryHelper::flag(countryCode);
}

QString WorldIPTVChannel::symbolName() const
{
    return WorldIPTVCategory::symbolName(primaryCategoryID());
}

std::optional<WorldIPTVStream> WorldIPTVChannel::primaryStream() const
{
    if (streams.isEmpty())
        return std::nullopt;
    return streams.first();
}

bool WorldIPTVChannel::hasYouTubeFallback() const
{
    return youtubeLiveQuery && !youtubeLiveQuery->trimmed().isEmpty();
}

std::optional<QUrl> WorldIPTVChannel::officialWebURL() const
{
    if (!officialWebURLString)
        return std::nullopt;
    const QString text = officialWebURLString->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // An address without a scheme, such as "example.com", can be a valid QUrl but is refused here,
    // as are schemes other than these two.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

bool WorldIPTVChannel::isVerifiedHealthy() const
{
    // Either the channel's own mark or that of a single stream is enough, so a channel marked dead
    // with one healthy stream still counts as verified. An absent status equals neither text.
    if (healthStatus == kHealthy)
        return true;
    return std::any_of(streams.cbegin(), streams.cend(),
                       [](const WorldIPTVStream &s) { return s.healthStatus == kHealthy; });
}

bool WorldIPTVChannel::isMarkedDead() const
{
    // Looks at the channel's own mark; the marks of its streams play no part here. They reach it
    // through promotingWorkingStream, which derives the channel health from them.
    return healthStatus == kDead && !hasYouTubeFallback() && !hasOfficialWebPlayer();
}

QString WorldIPTVChannel::effectiveYouTubeLiveQuery() const
{
    if (youtubeLiveQuery) {
        const QString query = youtubeLiveQuery->trimmed();
        if (!query.isEmpty())
            return query;
    }
    // Compared exactly, so it relies on the upper-case code that make() stores.
    if (countryCode == QLatin1String("TR"))
        return name + QStringLiteral(" canlı yayın");
    return name + QStringLiteral(" live");
}

std::optional<WorldIPTVStream> WorldIPTVChannel::stream(qint64 index) const
{
    if (streams.isEmpty())
        return std::nullopt;
    // With three streams, -1 gives the first and 7 the last. The empty list has to be handled
    // before this, because the upper bound would be -1, below the lower one, which std::clamp does
    // not allow.
    return streams.at(std::clamp<qint64>(index, 0, streams.size() - 1));
}

WorldIPTVChannel WorldIPTVChannel::promotingWorkingStream(std::optional<qint64> workingIndex,
                                                          const QSet<qint64> &deadIndices) const
{
    // Without this exit an empty list would meet the "all dead" test below, as 0 equals 0, and the
    // channel would be marked dead or degraded.
    if (streams.isEmpty())
        return *this;

    QList<WorldIPTVStream> promoted;
    QList<WorldIPTVStream> others;
    QList<WorldIPTVStream> dead;
    // Indices refer to this channel's current order. With streams A, B, C, working index 2 and
    // dead index 0, the result is C, B, A, with C marked healthy and A dead. Order within each
    // group is kept, and indices taken before the call no longer fit the returned copy.
    for (qsizetype i = 0; i < streams.size(); ++i) {
        const WorldIPTVStream &s = streams.at(i);
        // Tested first, so a stream that works now is promoted even if it is also listed as dead
        // or was marked dead earlier.
        if (workingIndex && *workingIndex == i)
            promoted.append(s.withHealthStatus(kHealthy));
        else if (deadIndices.contains(i) || s.healthStatus == kDead)
            dead.append(s.withHealthStatus(kDead));
        else
            others.append(s);
    }

    std::optional<QString> health = healthStatus;
    if (workingIndex) {
        // A working index wins even when it matched no stream.
        health = kHealthy;
    } else if (dead.size() == streams.size()) {
        // Reached when no index was reported as working and all streams are dead. A YouTube query
        // or web player softens the result to "degraded"; if some stream is not dead, the previous
        // health stays.
        health = (hasYouTubeFallback() || hasOfficialWebPlayer()) ? QStringLiteral("degraded") : kDead;
    }

    return make(id, name, altNames, countryCode, categories, network, logoURLString, promoted + others + dead,
                youtubeLiveQuery, officialWebURLString, health, isFeatured, popularityScore, popularityStarsOverride);
}

std::optional<WorldIPTVChannel> WorldIPTVChannel::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    return WorldIPTVRecordReading::channel(r, error);
}

QJsonObject WorldIPTVChannel::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("altNames"), QJsonArray::fromStringList(altNames));
    o.insert(QStringLiteral("countryCode"), countryCode);
    o.insert(QStringLiteral("categories"), QJsonArray::fromStringList(categories));
    insertIfPresent(o, QStringLiteral("network"), network);
    insertIfPresent(o, QStringLiteral("logoURLString"), logoURLString);
    QJsonArray streamArray;
    // Streams are written in list order, which keeps the preference order. The array is written
    // even when it is empty, as are the alternative names and categories.
    for (const WorldIPTVStream &s : streams)
        streamArray.append(s.toJson());
    o.insert(QStringLiteral("streams"), streamArray);
    insertIfPresent(o, QStringLiteral("youtubeLiveQuery"), youtubeLiveQuery);
    insertIfPresent(o, QStringLiteral("officialWebURLString"), officialWebURLString);
    insertIfPresent(o, QStringLiteral("healthStatus"), healthStatus);
    o.insert(QStringLiteral("isFeatured"), isFeatured);
    if (popularityScore)
        o.insert(QStringLiteral("popularityScore"), *popularityScore);
    // The key differs from the field name, so renaming the field must not change it.
    if (popularityStarsOverride)
        o.insert(QStringLiteral("popularityStars"), *popularityStarsOverride);
    return o;
}
