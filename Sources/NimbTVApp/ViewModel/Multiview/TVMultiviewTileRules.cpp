/*
 * Turns a channel's stored data into what a wall tile needs: its titles, its list of sources and
 * the stream it loads. The address list that addressesOf builds is shared by sourceTitles and
 * profileStream, so a row's position in the profile list is also the mirror index that plays it.
 * Both stream builders pick an address, optionally swap it for a plain http one, reject what is
 * not an absolute URL, and pair the stream with a programme through liveStream. No state is kept,
 * and the current time comes in as an argument.
 */
#include "TVMultiviewTileRules.h"

#include "WorldIPTVConversion.h"
#include "WorldIPTVCountry.h"

#include <QMap>
#include <QUrl>

#include <algorithm>

namespace TVMultiviewTileRules {

std::optional<TVChannel> findChannel(const QList<TVChannel> &channels, const std::optional<QUuid> &id)
{
    if (!id)
        return std::nullopt;
    // The first match wins if an id occurs twice, and the caller gets a copy, not a reference into
    // the list.
    for (const TVChannel &channel : channels) {
        if (channel.id == *id)
            return channel;
    }
    return std::nullopt;
}

QString profileChannelTitle(const TVChannel &channel)
{
    return QStringLiteral("CH ") + channel.formattedNumber() + QStringLiteral(" · ") + channel.name;
}

QString worldChannelTitle(const WorldIPTVChannel &channel)
{
    return WorldIPTVCountryHelper::flag(channel.countryCode) + u' ' + channel.name;
}

QStringList addressesOf(const TVChannel &channel)
{
    // The own address comes first even when it is empty, so the list has at least one entry;
    // profileStream relies on that when it clamps.
    return QStringList{channel.queryOrURL} + channel.backupStreamURLStrings;
}

bool isSecure(const QString &address)
{
    return address.toLower().startsWith(QLatin1String("https://"));
}

std::optional<QString> dominantCountryCode(const QList<TVChannel> &channels)
{
    QMap<QString, int> counts;
    for (const TVChannel &channel : channels) {
        if (!channel.countryCode)
            continue;
        const QString code = channel.countryCode->toUpper();
        // Codes of any other length are left out of the count.
        if (code.size() == 2)
            ++counts[code];
    }
    QString best;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // QMap iterates in key order and the comparison is strict, so a tie goes to the
        // alphabetically first code: with DE 2 and TR 2 the result is DE.
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return bestCount > 0 ? std::optional(best) : std::nullopt;
}

QStringList sourceTitles(const std::optional<WorldIPTVChannel> &world, const std::optional<TVChannel> &channel,
                         const QString &source)
{
    QStringList titles;
    // A world channel with a single stream falls through to the profile channel's addresses.
    if (world && world->streams.size() > 1) {
        for (qsizetype i = 0; i < world->streams.size(); ++i) {
            const QString quality = world->streams.at(i).quality.value_or(QString());
            titles << source + u' ' + QString::number(i + 1) + QStringLiteral(" · ")
                          + (quality.isEmpty() ? QStringLiteral("HLS") : quality);
        }
        return titles;
    }
    if (!channel || channel->backupStreamURLStrings.isEmpty())
        return {};
    const QStringList addresses = addressesOf(*channel);
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QUrl url(addresses.at(i), QUrl::StrictMode);
        // An address that does not parse still gets a row, labelled HLS, so the later rows keep
        // their index.
        const QString host = url.isValid() ? url.host() : QString();
        titles << source + u' ' + QString::number(i + 1) + QStringLiteral(" · ")
                      + (host.isEmpty() ? QStringLiteral("HLS") : host);
    }
    return titles;
}

namespace {

// A live stream of a tile: never timed, its title the channel's.
ResolvedBroadcastStream liveStream(const TVProgram &program, const QUrl &url, const QString &title,
                                   const QString &address, bool audioOnly, const QMap<QString, QString> &headers,
                                   const QDateTime &now)
{
    ResolvedBroadcastStream stream;
    stream.programID = program.id;
    stream.streamURL = url;
    stream.title = title;
    stream.creator = program.creator;
    stream.durationSeconds = 0;
    stream.isLive = true;
    // Matches anywhere in the address and in any case, so a query after the extension does not
    // matter.
    stream.isHLSAdaptive = address.toLower().contains(QStringLiteral(".m3u8"));
    stream.isAudioOnly = audioOnly;
    stream.httpHeaders = headers;
    stream.resolvedAt = now;
    return stream;
}

} // namespace

std::optional<TileStream> profileStream(const TVChannel &channel, int mirrorIndex, bool plainHTTP, bool audioOnly,
                                        const QDateTime &now)
{
    const QStringList addresses = addressesOf(channel);
    // With three addresses, index 5 plays the last one and -1 the first.
    QString address = addresses.at(std::clamp<qsizetype>(mirrorIndex, 0, addresses.size() - 1));
    if (plainHTTP && isSecure(address))
        address = QStringLiteral("http://") + address.mid(8);
    const QUrl url(address, QUrl::StrictMode);
    // A text such as "host/live" parses as a valid relative URL, so the scheme needs its own
    // check.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const TVProgram program = channel.currentProgram().value_or(TVProgram::make({
        .id = QStringLiteral("iptv_") + channel.id.toString(QUuid::WithoutBraces).toUpper(),
        .title = channel.name,
        .creator = channel.categoryGroup.isEmpty() ? QStringLiteral("IPTV") : channel.categoryGroup,
        .durationSeconds = 0,
        .isLive = true,
        .thumbnailURLString = channel.logoURLString,
        .directStreamURLString = address,
        .sourceKind = TVChannelSourceKind::iptvStream,
        .httpHeaders = channel.httpHeaders,
    }));
    return TileStream{liveStream(program, url, channel.name, address, audioOnly, channel.httpHeaders, now), program};
}

std::optional<TileStream> worldStream(const WorldIPTVChannel &channel, int streamIndex, bool plainHTTP,
                                      bool audioOnly, NimbLanguage language, const QDateTime &now)
{
    const auto stream = channel.stream(streamIndex);
    if (!stream)
        return std::nullopt;
    const auto program = WorldIPTVConversion::toTVProgram(channel, streamIndex, language);
    // When the stream offers no http fallback, its original address is used even though plain http
    // was asked for.
    const QUrl url = plainHTTP ? stream->httpFallbackURL().value_or(QUrl(stream->url, QUrl::StrictMode))
                               : QUrl(stream->url, QUrl::StrictMode);
    if (!program || !url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return TileStream{liveStream(*program, url, channel.name, stream->url, audioOnly, stream->httpHeaders(), now),
                      *program};
}

} // namespace TVMultiviewTileRules
