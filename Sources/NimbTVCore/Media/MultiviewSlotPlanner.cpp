/*
 * Chooses channels for multiview tiles from lists the caller passes in, and returns copies without
 * keeping any state. The two profile functions walk a list as a ring from a given channel: one
 * sorts the whole walk into health groups, the other stops at the first channel that fits. The
 * world catalog function filters, splits by country, ranks each half and then cuts to the limit.
 * An empty list gives an empty answer throughout.
 */
#include "MultiviewSlotPlanner.h"

#include <algorithm>

namespace MultiviewSlotPlanner {

QList<TVChannel> orderedPlayableProfileChannels(const QList<TVChannel> &channels,
                                                const std::optional<QUuid> &startingFrom,
                                                const QSet<QUuid> &excluding)
{
    const qsizetype count = channels.size();
    if (count == 0)
        return {};

    qsizetype start = 0;
    if (startingFrom) {
        for (qsizetype i = 0; i < count; ++i) {
            if (channels[i].id == *startingFrom) {
                // The walk begins behind the match, so the matched channel itself comes last. A
                // match at index 4 of 5 wraps to 0.
                start = (i + 1) % count;
                break;
            }
        }
    }

    QList<TVChannel> healthy, pending, dead;
    for (qsizetype i = 0; i < count; ++i) {
        const TVChannel &channel = channels[(start + i) % count];
        if (excluding.contains(channel.id))
            continue;
        switch (channel.healthStatus) {
        case TVChannelHealthStatus::healthy:
            healthy.append(channel);
            break;
        case TVChannelHealthStatus::unknown:
        case TVChannelHealthStatus::checking:
            pending.append(channel);
            break;
        case TVChannelHealthStatus::dead:
            dead.append(channel);
            break;
        }
    }
    // Each group was filled in walk order, so joining them keeps that order inside every group.
    return healthy + pending + dead;
}

std::optional<TVChannel> nextChannelForSlot(const QList<TVChannel> &channels,
                                            const std::optional<QUuid> &currentChannelID,
                                            int delta,
                                            const QSet<QUuid> &occupiedOtherSlotIDs)
{
    const qsizetype count = channels.size();
    if (count == 0)
        return std::nullopt;
    // The single channel is returned even when it is dead, current or shown in another tile.
    if (count == 1)
        return channels.first();

    const qsizetype direction = delta >= 0 ? 1 : -1;
    qsizetype current = -1;
    if (currentChannelID) {
        for (qsizetype i = 0; i < count; ++i) {
            if (channels[i].id == *currentChannelID) {
                current = i;
                break;
            }
        }
    }
    // Without a known position, the first step should land on an end of the list: -1 + 1 is index
    // 0 going forward, and 0 - 1 wraps to the last index going backward.
    if (current < 0)
        current = direction > 0 ? -1 : 0;

    // The remainder of a negative index is negative in C++, hence the added count: for -1 of 5 it
    // is (-1 + 5) % 5 = 4.
    const auto wrap = [count](qsizetype index) { return ((index % count) + count) % count; };
    const auto isCurrent = [&](const TVChannel &channel) {
        return currentChannelID && channel.id == *currentChannelID;
    };

    // The first pass avoids channels of other tiles; the second accepts them, but still no dead
    // ones.
    for (const bool allowOccupied : {false, true}) {
        for (qsizetype k = 1; k <= count; ++k) {
            const TVChannel &candidate = channels[wrap(current + k * direction)];
            if (isCurrent(candidate) || candidate.healthStatus == TVChannelHealthStatus::dead)
                continue;
            if (!allowOccupied && occupiedOtherSlotIDs.contains(candidate.id))
                continue;
            return candidate;
        }
    }
    // Reached when every channel is dead or the current one. The tile then moves one step
    // regardless of health.
    return channels[wrap(current + direction)];
}

QList<WorldIPTVChannel> nextPlayableWorldChannels(const QList<WorldIPTVChannel> &channels,
                                                  const QString &preferredCountryCode,
                                                  const QSet<QString> &excludingChannelIDs,
                                                  const QHash<QString, TVChannelHealthStatus> &localHealthOverrides,
                                                  int limit,
                                                  const WorldPopularityScore &score)
{
    if (limit <= 0 || channels.isEmpty())
        return {};

    struct Candidate
    {
        // Points into the caller's list, so sorting moves small records instead of whole channels.
        // The list must stay unchanged until the result is built.
        const WorldIPTVChannel *channel;
        bool healthy;
        int score;
    };

    const QString preferred = preferredCountryCode.toUpper();
    QList<Candidate> preferredGroup, otherGroup;
    for (const WorldIPTVChannel &channel : channels) {
        if (excludingChannelIDs.contains(channel.id) || channel.streams.isEmpty())
            continue;
        std::optional<TVChannelHealthStatus> local;
        if (const auto it = localHealthOverrides.constFind(channel.id); it != localHealthOverrides.cend())
            local = it.value();
        // An absent override never equals a status, so a channel without one falls through to the
        // catalog's mark below.
        if (local == TVChannelHealthStatus::dead)
            continue;
        if (channel.healthStatus == QStringLiteral("dead") && local != TVChannelHealthStatus::healthy)
            continue;
        // The score is computed once per channel, not in each comparison. Without a score function
        // all get 0 and the stable sort leaves catalog order within equal health.
        const Candidate candidate{&channel,
                                  channel.isVerifiedHealthy() || local == TVChannelHealthStatus::healthy,
                                  score ? score(channel, local) : 0};
        (channel.countryCode.toUpper() == preferred ? preferredGroup : otherGroup).append(candidate);
    }

    // Health outweighs score: a healthy channel with 10 goes before another with 90.
    const auto ranksBefore = [](const Candidate &a, const Candidate &b) {
        if (a.healthy != b.healthy)
            return a.healthy;
        return a.score > b.score;
    };
    std::stable_sort(preferredGroup.begin(), preferredGroup.end(), ranksBefore);
    std::stable_sort(otherGroup.begin(), otherGroup.end(), ranksBefore);

    QList<WorldIPTVChannel> result;
    for (const QList<Candidate> *group : {&preferredGroup, &otherGroup}) {
        for (const Candidate &candidate : *group) {
            // The limit covers both groups together, so other countries only fill what the
            // preferred one left free.
            if (result.size() >= limit)
                return result;
            result.append(*candidate.channel);
        }
    }
    return result;
}

} // namespace MultiviewSlotPlanner
