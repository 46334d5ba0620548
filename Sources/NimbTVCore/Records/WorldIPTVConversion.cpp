/*
 * Maps a catalog channel onto the engine's programme and channel records. toTVChannel fills the
 * fields common to both outcomes first, then prefers streams and turns each one into a programme
 * through toTVProgram; only a channel without streams is tried as a YouTube live channel.
 * Displayed names are resolved in the given language at conversion time and stored as text, so a
 * later language change does not alter them.
 */
#include "WorldIPTVConversion.h"

#include "TVGuideHelper.h"
#include "WorldIPTVCountry.h"

#include <QDateTime>

namespace WorldIPTVConversion {

namespace {

// Shared by both conversions, so a programme's creator line and its channel's group show the same
// category word.
QString categoryLabel(const WorldIPTVChannel &channel, NimbLanguage language)
{
    return WorldIPTVCategory::localizedName(channel.primaryCategoryID(), std::nullopt, language);
}

} // namespace

std::optional<TVProgram> toTVProgram(const WorldIPTVChannel &channel, qint64 streamIndex, NimbLanguage language)
{
    const std::optional<WorldIPTVStream> stream = channel.stream(streamIndex);
    if (!stream)
        return std::nullopt;

    const QString middleDot = QStringLiteral(" \u00B7 ");
    const QString country =
        WorldIPTVCountryHelper::localizedName(channel.countryCode, channel.countryCode, language);
    QString creator = channel.flagEmoji() + QLatin1Char(' ') + country + middleDot + categoryLabel(channel, language);
    if (stream->quality)
        creator += middleDot + *stream->quality;

    TVProgram program;
    // The index is part of the id because all programmes of a channel share its name; stream 1 of
    // channel "abc" becomes "world_abc_1".
    program.id = QStringLiteral("world_%1_%2").arg(channel.id).arg(streamIndex);
    program.title = channel.name;
    program.creator = creator;
    program.durationSeconds = 0;
    program.isLive = true;
    program.thumbnailURLString = channel.logoURLString;
    program.directStreamURLString = stream->url;
    program.sourceKind = TVChannelSourceKind::iptvStream;
    program.httpHeaders = stream->httpHeaders();
    return TVProgram::make(program);
}

std::optional<TVChannel> toTVChannel(const WorldIPTVChannel &channel, qint64 channelNumber, NimbLanguage language)
{
    // The clamped number is used for both the channel and its accent colour, so 0 is stored and
    // coloured as 1.
    const qint64 number = std::max<qint64>(channelNumber, 1);
    TVChannel::Fields fields;
    fields.id = QUuid::createUuid();
    fields.channelNumber = number;
    fields.name = channel.name;
    fields.categoryGroup = categoryLabel(channel, language);
    fields.epgChannelID = channel.id; // lets the catalog channel be found again
    fields.logoURLString = channel.logoURLString;
    fields.countryCode = channel.countryCode.toUpper();
    // The symbol follows the category because suggestedSymbol would give every IPTV channel the
    // same antenna.
    fields.symbolName = WorldIPTVCategory::symbolName(channel.primaryCategoryID());
    fields.accentHex = TVGuideHelper::accentHex(number);
    fields.currentProgramIndex = 0;
    fields.isFavorite = false;

    if (!channel.streams.isEmpty()) {
        const WorldIPTVStream &first = channel.streams.first();
        fields.sourceKind = TVChannelSourceKind::iptvStream;
        fields.queryOrURL = first.url;
        fields.httpHeaders = first.httpHeaders();
        // Starts at 1 since the first stream is already the main address; a single stream leaves
        // the backups empty.
        for (qsizetype i = 1; i < channel.streams.size(); ++i)
            fields.backupStreamURLStrings.append(channel.streams.at(i).url);
        for (qsizetype i = 0; i < channel.streams.size(); ++i) {
            // A stream that yields no programme is left out, so later programmes move up and their
            // list position can differ from the stream index in their id.
            if (auto program = toTVProgram(channel, i, language))
                fields.programs.append(*program);
        }
        fields.healthStatus =
            channel.isVerifiedHealthy() ? TVChannelHealthStatus::healthy : TVChannelHealthStatus::unknown;
        fields.lastRefreshedAt = QDateTime::currentDateTimeUtc();
        return TVChannel::make(fields);
    }

    // Streams win over a YouTube fallback, which is consulted only when the stream list is empty.
    if (!channel.hasYouTubeFallback())
        return std::nullopt;
    fields.sourceKind = TVChannelSourceKind::youtubeLive;
    fields.queryOrURL = channel.effectiveYouTubeLiveQuery();
    fields.filter.duration = TVDurationFilter::liveOnly;
    fields.healthStatus = TVChannelHealthStatus::unknown;
    return TVChannel::make(fields);
}

} // namespace WorldIPTVConversion
