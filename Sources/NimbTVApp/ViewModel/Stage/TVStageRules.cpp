/*
 * Decides how a world channel is played and what the stage's texts say, holding no state of its
 * own. Two checks settle the route: whether the official page replaces the streams, and whether an
 * https address may be retried unencrypted. A third function builds the temporary channel for a
 * YouTube Live lookup. The two naming functions try their sources in a fixed order, and the first
 * one that is present wins.
 */
#include "TVStageRules.h"

#include "NimbAppLogger.h"
#include "TVSlotPlayer.h"
#include "WorldIPTVCountry.h"

#include <algorithm>

namespace TVStageRules {

// The world channel offers no usable stream: none listed, all dead, or the
// channel marked degraded.
bool prefersWebPlayer(const WorldIPTVChannel &world)
{
    // Tested first because without a page there is nothing to switch to: a channel whose streams
    // are all dead still answers false here.
    if (!world.officialWebURL())
        return false;
    if (world.streams.isEmpty() || world.healthStatus == QStringLiteral("degraded"))
        return true;
    // One stream with any status other than "dead" keeps the channel on its streams.
    return std::all_of(world.streams.cbegin(), world.streams.cend(),
                       [](const WorldIPTVStream &s) { return s.healthStatus == QStringLiteral("dead"); });
}

bool mayFallBackToPlainHTTP(const QUrl &url, const QMap<QString, QString> &headers)
{
    if (!TVSlotPlayer::mayRetryOverPlainHTTP(url, headers))
        return false;
    // An address that redaction would change carries something secret, so only one that comes back
    // identical may go over an unencrypted connection.
    const QString text = url.toString(QUrl::FullyEncoded);
    return NimbAppLogger::redactSecrets(text) == text;
}

QString formatPlaybackRate(float rate)
{
    QString text = QString::number(double(rate), 'f', 2);
    // 1.00 loses both zeros and then the point, giving 1; 2.50 stops at 2.5. The loop ends once
    // the point is gone, so 10.00 becomes 10 and not 1.
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text + QStringLiteral("×");
}

TVChannel youtubeLiveDiscoveryChannel(const WorldIPTVChannel &channel)
{
    TVChannel discovery = TVChannel::make({ .id = QUuid::createUuid(),
        .channelNumber = 1,
        .name = channel.name,
        .sourceKind = TVChannelSourceKind::youtubeLive,
        .queryOrURL = channel.effectiveYouTubeLiveQuery(),
        .categoryGroup = QString() });
    discovery.filter.duration = TVDurationFilter::liveOnly;
    discovery.filter.quality = TVQualityPreference::hd1080;
    discovery.filter.sponsorBlockEnabled = true;
    return discovery;
}

QString broadcastDisplayName(const std::optional<WorldIPTVChannel> &world, const std::optional<TVChannel> &channel,
                             const std::optional<TVProgram> &program)
{
    if (world)
        return WorldIPTVCountryHelper::flag(world->countryCode) + QLatin1Char(' ') + world->name;
    if (channel) {
        // A channel with a country (a pinned world channel has its catalog's) shows its flag.
        const QString code = channel->countryCode.value_or(QString());
        const QString flag = code.size() == 2 ? WorldIPTVCountryHelper::flag(code) + QLatin1Char(' ') : QString();
        return QStringLiteral("CH ") + channel->formattedNumber() + QStringLiteral(" · ") + flag + channel->name;
    }
    if (program && !program->title.isEmpty())
        return program->title;
    return QStringLiteral("NimbTV");
}

QString liveBroadcastTitle(const QString &displayName, const std::optional<XMLTVChannelSchedule> &schedule,
                           const std::optional<WorldIPTVChannel> &world, const std::optional<TVProgram> &program)
{
    if (schedule && schedule->now)
        return displayName + QStringLiteral(" — ") + schedule->now->title + QStringLiteral(" (")
            + schedule->now->formattedTimeRange() + QStringLiteral(")");
    // Reached when the guide has no programme on now.
    if (!world)
        return program ? program->title : QString();
    return WorldIPTVCountryHelper::flag(world->countryCode) + QLatin1Char(' ') + world->name;
}

} // namespace TVStageRules
