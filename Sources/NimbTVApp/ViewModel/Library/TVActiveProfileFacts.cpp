/*
 * Derives the channel counts and the sorted category groups from a profile's channel list and
 * passes the given summary through unchanged.
 */
#include "TVActiveProfileFacts.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

TVActiveProfileFacts TVActiveProfileFacts::of(const TVProfile &profile, QVariantMap summary)
{
    TVActiveProfileFacts facts;
    facts.summary = std::move(summary);
    facts.channelCount = int(profile.channels.size());
    for (const TVChannel &channel : profile.channels) {
        // Dead channels are counted among IPTV streams only, so the dead count cannot exceed the
        // IPTV count.
        if (channel.sourceKind != TVChannelSourceKind::iptvStream)
            continue;
        ++facts.iptvChannelCount;
        if (channel.healthStatus == TVChannelHealthStatus::dead)
            ++facts.deadIPTVChannelCount;
    }
    facts.categoryGroups = categoryGroupsOf(profile.channels);
    return facts;
}

QStringList TVActiveProfileFacts::categoryGroupsOf(const QList<TVChannel> &channels)
{
    QStringList groups;
    QSet<QString> seen;
    for (const TVChannel &channel : channels) {
        const QString group = channel.categoryGroup.trimmed();
        // The first spelling met is kept: "News" followed by " news " leaves just "News", and
        // blank groups are left out.
        if (group.isEmpty() || seen.contains(group.toLower()))
            continue;
        seen.insert(group.toLower());
        groups.append(group);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so names the collator finds equal stay in line-up order.
    std::stable_sort(
        groups.begin(), groups.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return groups;
}
