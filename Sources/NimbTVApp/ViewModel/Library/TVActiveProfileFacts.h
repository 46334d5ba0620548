#pragma once
// TVActiveProfileFacts: what the views read of the active profile besides its
// channels: its summary (TVLibraryController::profileSummaryQml), its channel
// counts (all, IPTV streams, IPTV streams marked dead) and its category groups.
// TVLibraryController keeps the record it published last and announces each
// property whose value differs in a new one.
//
// Threading: a plain value with pure functions, any thread.

#include "TVProfile.h"

#include <QStringList>
#include <QVariantMap>

struct TVActiveProfileFacts
{
    QVariantMap summary;
    int channelCount = 0;
    int iptvChannelCount = 0;
    int deadIPTVChannelCount = 0;
    QStringList categoryGroups;

    // The counts and groups of `profile`, with the summary given.
    static TVActiveProfileFacts of(const TVProfile &profile, QVariantMap summary);
    // The line-up's category groups, each once (letter case aside), in collation order.
    static QStringList categoryGroupsOf(const QList<TVChannel> &channels);
};
