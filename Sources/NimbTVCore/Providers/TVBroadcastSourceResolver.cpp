/*
 * Builds the list of playable options for a broadcast and answers questions about that list.
 * resolveSources feeds stream addresses through a Builder, which drops unusable and repeated ones,
 * then appends the web and YouTube options straight to the Builder's list. The other two functions
 * keep no state and work on a list passed to them: activeSourceID maps what the players report
 * back to an option id, and nextSourceOption takes such an id and walks the list from there.
 * Streams have to be added before the other kinds, because their numbers come from a separate
 * counter.
 */
#include "TVBroadcastSourceResolver.h"

#include "NimbText.h"
#include "TVChannel.h"
#include "WorldIPTVChannel.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> cleanHost(const QUrl &url)
{
    QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    if (host.startsWith(u"www."_s))
        host.remove(0, 4);
    return host;
}

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s;
}

// The match is exact and in lower case; an absent status or other text gives no mark.
QString healthPrefix(const std::optional<QString> &health)
{
    if (health == u"healthy"_s)
        return u"\u25CF "_s; // black circle
    if (health == u"dead"_s)
        return u"\u25CB "_s; // white circle
    return {};
}

// The address text as the player would report it, lower-cased.
QString absoluteKey(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded).toLower();
}

// Whether an option's address text names the address whose lower-cased absolute
// text is `key`: compared as written and in the parsed, encoded form (an address
// with a space or non-ASCII letters comes back from the player encoded).
bool addressMatches(const QString &optionAddress, const QString &key)
{
    return optionAddress.toLower() == key || absoluteKey(QUrl(optionAddress)) == key;
}

class Builder
{
public:
    explicit Builder(NimbLanguage language)
        : m_language(language)
    { }

    void addStream(const QString &urlString, const QMap<QString, QString> &headers,
        const std::optional<QString> &quality, const std::optional<QString> &sourceSlug,
        const std::optional<QString> &healthStatus, std::optional<qint64> worldStreamIndex)
    {
        const QString trimmed = urlString.trimmed();
        if (trimmed.isEmpty())
            return;
        const QUrl url(trimmed);
        if (!url.isValid() || !isWebScheme(url))
            return;
        // The lower-cased text serves both as the duplicate test and as the id, which keeps stream
        // ids unique. The option itself stores the trimmed address with its letter case, since a
        // server may tell paths apart by case.
        const QString key = trimmed.toLower();
        if (m_seen.contains(key))
            return;
        m_seen.insert(key);

        const qint64 number = ++m_counter;
        const std::optional<QString> host = cleanHost(url);
        // The "HLS" fallback is for the title only; the stored quality stays as it was given.
        const QString qualityText = quality && !quality->isEmpty() ? *quality : u"HLS"_s;
        QString title = healthPrefix(healthStatus) + nimbText(u"Source"_s, u"Kaynak"_s, m_language) + u' '
            + QString::number(number) + u" · "_s + qualityText;
        if (host)
            title += u" · "_s + *host;

        options.append(TVBroadcastSourceOption {
            u"iptv:"_s + key,
            number,
            title,
            QString::number(number),
            host,
            healthStatus,
            TVIPTVStreamSource { trimmed, headers, quality, sourceSlug, healthStatus, worldStreamIndex },
        });
    }

    // Has to be read before the append it is meant for: with three options in the list it gives 4.
    qint64 nextDisplayOrder() const { return options.size() + 1; }

    QList<TVBroadcastSourceOption> options;

private:
    NimbLanguage m_language;
    QSet<QString> m_seen;
    qint64 m_counter = 0;
};

// The world channel decides first, if it has a non-blank query of its own or its country is TR.
// Otherwise the profile is asked, even when a world channel is present: a YouTube profile gives
// its stored query, and a TR profile named "Kanal" gives "Kanal canlı yayın".
std::optional<QString> youtubeQuery(
    const std::optional<WorldIPTVChannel> &world, const std::optional<TVChannel> &profile)
{
    if (world
        && ((world->youtubeLiveQuery && !world->youtubeLiveQuery->trimmed().isEmpty())
            || world->countryCode.toUpper() == u"TR"_s))
        return world->effectiveYouTubeLiveQuery();
    if (profile) {
        if (profile->sourceKind == TVChannelSourceKind::youtubeLive)
            return profile->queryOrURL;
        if (profile->countryCode && profile->countryCode->toUpper() == u"TR"_s)
            return profile->name + u" canlı yayın"_s;
    }
    return std::nullopt;
}

} // namespace

namespace TVBroadcastSourceResolver {

QList<TVBroadcastSourceOption> resolveSources(const std::optional<WorldIPTVChannel> &worldChannel,
    const std::optional<TVChannel> &profileChannel, bool includeYouTubeLive, NimbLanguage language)
{
    Builder builder(language);

    if (worldChannel) {
        for (qsizetype index = 0; index < worldChannel->streams.size(); ++index) {
            const WorldIPTVStream &stream = worldChannel->streams.at(index);
            // The index is the place in the catalog, not the source number: if stream 0 is
            // skipped, stream 1 becomes "Source 1" but keeps index 1.
            builder.addStream(stream.url, stream.httpHeaders(), stream.quality, stream.sourceSlug, stream.healthStatus,
                qint64(index));
        }
    }

    if (profileChannel && profileChannel->sourceKind == TVChannelSourceKind::iptvStream) {
        std::optional<QString> health;
        if (profileChannel->healthStatus == TVChannelHealthStatus::healthy)
            health = u"healthy"_s;
        else if (profileChannel->healthStatus == TVChannelHealthStatus::dead)
            health = u"dead"_s;
        // If a world stream already has this address, that earlier option stays and the profile's
        // headers and health are dropped with the repeat.
        builder.addStream(
            profileChannel->queryOrURL, profileChannel->httpHeaders, std::nullopt, std::nullopt, health, std::nullopt);
        // Backups share the profile's headers but not its health, which is attached to the main
        // address alone; with no status they stay eligible in nextSourceOption.
        for (const QString &backup : profileChannel->backupStreamURLStrings)
            builder.addStream(
                backup, profileChannel->httpHeaders, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }

    // The web stage opens this address in a browser view: only web pages count,
    // so a catalog entry cannot point it at a local file or a script address.
    if (worldChannel && worldChannel->officialWebURLString) {
        const QString trimmed = worldChannel->officialWebURLString->trimmed();
        const QUrl url(trimmed);
        if (!trimmed.isEmpty() && url.isValid() && isWebScheme(url)) {
            const std::optional<QString> host = cleanHost(url);
            QString title = nimbText(u"Official Web Player"_s, u"Resmi Web Oynatıcı"_s, language);
            if (host)
                title += u" · "_s + *host;
            builder.options.append(TVBroadcastSourceOption {
                u"web:"_s + trimmed.toLower(),
                builder.nextDisplayOrder(),
                title,
                u"Web"_s,
                host,
                u"healthy"_s,
                TVOfficialWebSource { trimmed },
            });
        }
    }

    if (includeYouTubeLive) {
        const std::optional<QString> query = youtubeQuery(worldChannel, profileChannel);
        // A missing query becomes an empty string here, so one test covers both missing and blank.
        const QString trimmed = query ? query->trimmed() : QString();
        if (!trimmed.isEmpty()) {
            builder.options.append(TVBroadcastSourceOption {
                u"yt:"_s + trimmed.toLower(),
                builder.nextDisplayOrder(),
                nimbText(u"YouTube Live"_s, u"YouTube Canlı"_s, language),
                u"YouTube"_s,
                QString::fromLatin1(youtubeHostLabel),
                std::nullopt,
                TVYouTubeLiveSource { trimmed },
            });
        }
    }

    return builder.options;
}

std::optional<QString> activeSourceID(const QList<TVBroadcastSourceOption> &options,
    const std::optional<QUrl> &activeWebURL, const std::optional<QUrl> &activeStreamURL, bool isYouTubeLiveActive)
{
    const auto firstID = [&]() -> std::optional<QString> {
        if (options.isEmpty())
            return std::nullopt;
        return options.first().id;
    };

    if (activeWebURL) {
        const QString key = absoluteKey(*activeWebURL);
        std::optional<QString> firstWeb;
        for (const TVBroadcastSourceOption &option : options) {
            const auto *web = std::get_if<TVOfficialWebSource>(&option.kind);
            if (!web)
                continue;
            if (addressMatches(web->urlString, key))
                return option.id;
            // Remembered in case no address matches, for example after the player has moved to
            // another page. Without a web option the result is empty; the stream checks below are
            // not reached.
            if (!firstWeb)
                firstWeb = option.id;
        }
        return firstWeb;
    }

    // When the list holds no YouTube option, control falls through to the stream address.
    if (isYouTubeLiveActive) {
        for (const TVBroadcastSourceOption &option : options) {
            if (std::holds_alternative<TVYouTubeLiveSource>(option.kind))
                return option.id;
        }
    }

    if (!activeStreamURL)
        return firstID();

    const QString key = absoluteKey(*activeStreamURL);
    QString alt = key;
    if (alt.startsWith(u"http://"_s))
        alt.replace(0, 7, u"https://"_s);
    for (const TVBroadcastSourceOption &option : options) {
        const auto *stream = std::get_if<TVIPTVStreamSource>(&option.kind);
        if (stream && (addressMatches(stream->urlString, key) || addressMatches(stream->urlString, alt)))
            return option.id;
    }
    return firstID();
}

std::optional<TVBroadcastSourceOption> nextSourceOption(
    const QList<TVBroadcastSourceOption> &options, const std::optional<QString> &currentID)
{
    const qsizetype count = options.size();
    // Below two options there is nothing else to offer, and an empty list would make the modulo
    // below divide by zero.
    if (count < 2)
        return std::nullopt;

    qsizetype current = 0;
    if (currentID) {
        for (qsizetype i = 0; i < count; ++i) {
            if (options.at(i).id == *currentID) {
                current = i;
                break;
            }
        }
    }

    // Steps run from 1 to count - 1 and wrap, so the current option is never reached: with four
    // options and current 2, the order is 3, 0, 1.
    for (qsizetype step = 1; step < count; ++step) {
        const TVBroadcastSourceOption &candidate = options.at((current + step) % count);
        // An absent status also differs from "dead", so options of unknown health are accepted.
        if (candidate.healthStatus != u"dead"_s)
            return candidate;
    }
    // Reached only when all the others are marked dead; the neighbour is still offered, so
    // repeated calls keep cycling through the list.
    return options.at((current + 1) % count);
}

} // namespace TVBroadcastSourceResolver
