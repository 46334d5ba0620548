// Channel edits: order, favourite mark, programme filter,
// programme refresh and removal with undo, all on the active profile.

#include "TVLibraryController.h"

#include "NimbAppLogger.h"

#include "NimbText.h"

// Changes single channels of the active profile: reorders them, flips the favourite mark, replaces
// the filter, refills the programmes, and removes a channel with a record for undo. The edits run
// as a lambda inside writeBackActiveProfile(), which hands them the profile to alter, and an id
// that matches no channel changes nothing there. A refresh runs as a coroutine that raises the
// guide's busy mark first and lowers it once the fill has ended. Removal notes the channel's place
// and active state before the write, because both are gone from the profile afterwards.
void TVLibraryController::moveChannel(const QUuid &id, int direction)
{
    writeBackActiveProfile([&](TVProfile &profile) {
        const auto it = std::find_if(profile.channels.cbegin(), profile.channels.cend(),
                                     [&id](const TVChannel &channel) { return channel.id == id; });
        if (it == profile.channels.cend())
            return;
        const qsizetype from = it - profile.channels.cbegin();
        // The target is worked out in signed 64 bits so it can fall below zero and be refused:
        // index 0 with direction -1 gives -1 and nothing moves.
        const qint64 to = qint64(from) + direction;
        if (to < 0 || to >= profile.channels.size())
            return;
        // Two entries trade places and the ones between stay put: from index 1 with direction 2,
        // channels 1 and 3 swap and channel 2 keeps its place.
        profile.channels.swapItemsAt(from, qsizetype(to));
    });
}

void TVLibraryController::toggleChannelFavorite(const QUuid &id)
{
    writeBackActiveProfile([&](TVProfile &profile) {
        for (TVChannel &channel : profile.channels) {
            if (channel.id == id) {
                channel.isFavorite = !channel.isFavorite;
                return;
            }
        }
    });
}

void TVLibraryController::updateChannelFilter(const QUuid &id, const TVChannelFilter &filter, bool refreshImmediately)
{
    writeBackActiveProfile([&](TVProfile &profile) {
        for (TVChannel &channel : profile.channels) {
            if (channel.id != id)
                continue;
            channel.filter = filter;
            // A live-only YouTube topic is a live search, and back.
            if (filter.duration == TVDurationFilter::liveOnly
                && channel.sourceKind == TVChannelSourceKind::youtubeInterest)
                channel.sourceKind = TVChannelSourceKind::youtubeLive;
            else if (filter.duration != TVDurationFilter::liveOnly
                     && channel.sourceKind == TVChannelSourceKind::youtubeLive)
                channel.sourceKind = TVChannelSourceKind::youtubeInterest;
            return;
        }
    });
    // Runs after the write-back, so the stored channel already has the new filter. Auto-play is
    // asked for only when the edited channel is the active one.
    if (refreshImmediately)
        refreshChannel(id, activeProfile().activeChannelID == id);
}

void TVLibraryController::updateChannelFilterRaw(const QUuid &id, const QString &duration, const QString &freshness,
                                             const QString &language, const QString &quality,
                                             bool sponsorBlockEnabled, bool refreshImmediately)
{
    const auto d = durationFilterFromRaw(duration);
    const auto f = freshnessFilterFromRaw(freshness);
    const auto l = languageFilterFromRaw(language);
    const auto q = qualityPreferenceFromRaw(quality);
    // All four texts must be known values. One unknown text drops the whole edit, so a filter is
    // never written half changed.
    if (!d || !f || !l || !q) {
        logger().info(QStringLiteral("Channel filter with an unknown value ignored"), QStringLiteral("channels"));
        return;
    }
    updateChannelFilter(id, TVChannelFilter{*d, *f, *l, *q, sponsorBlockEnabled}, refreshImmediately);
}

void TVLibraryController::refreshChannel(const QUuid &id, bool autoPlay)
{
    // The mark goes up before the coroutine starts, as the coroutine is what lowers it. The task
    // is not awaited, so this call returns while the fill may still be running.
    emit guideRefreshBusyRequested(true);
    runChannelRefresh(id, autoPlay);
}

// The id is taken by value because the caller's reference may no longer be valid once the
// coroutine has been suspended.
QCoro::Task<void> TVLibraryController::runChannelRefresh(QUuid id, bool autoPlay)
{
    QPointer<TVLibraryController> self(this);
    bool refreshed = false;
    try {
        auto populate = populateChannelIfNeeded(id, true);
        refreshed = co_await populate;
    } catch (...) {
        // An exception counts as a failed refresh, so control still reaches the line that lowers
        // the busy mark.
        refreshed = false;
    }
    if (!self)
        co_return;
    emit guideRefreshBusyRequested(false);
    if (!refreshed)
        co_return;

    // The profile is read again after the wait: the channel may have been removed or another one
    // tuned meanwhile. A missing channel gets no toast.
    const TVProfile profile = activeProfile();
    const auto channel = std::find_if(profile.channels.cbegin(), profile.channels.cend(),
                                      [&id](const TVChannel &c) { return c.id == id; });
    if (channel != profile.channels.cend()) {
        const QString count = QString::number(channel->programs.size());
        const QString head = QStringLiteral("CH ") + channel->formattedNumber() + QLatin1Char(' ') + channel->name
                             + QStringLiteral(": ") + count;
        toast(nimbText(head + QStringLiteral(" programs ready"), head + QStringLiteral(" yayın güncellendi"),
                           m_language));
    }
    if (autoPlay || profile.activeChannelID == id)
        requestTune(id, 0, true);
}

void TVLibraryController::removeChannel(const QUuid &id)
{
    const TVProfile before = activeProfile();
    const auto it = std::find_if(before.channels.cbegin(), before.channels.cend(),
                                 [&id](const TVChannel &channel) { return channel.id == id; });
    if (m_profiles.isEmpty() || it == before.channels.cend())
        return;
    const qsizetype index = it - before.channels.cbegin();
    // A copy, since the undo record and its label need the channel after it has left the profile.
    const TVChannel removed = *it;
    const QUuid profileID = m_activeProfileID;
    const bool wasActive = before.activeChannelID == id;

    writeBackActiveProfile([&](TVProfile &profile) {
        profile.channels.removeIf([&id](const TVChannel &channel) { return channel.id == id; });
        if (profile.activeChannelID == id)
            profile.activeChannelID.reset();
        if (profile.lastChannelID == id)
            profile.lastChannelID.reset();
    });

    // Only the loss of the active channel changes the stage: the first remaining channel is tuned,
    // or the stage is cleared when none is left.
    if (wasActive) {
        const TVProfile after = activeProfile();
        if (!after.channels.isEmpty()) {
            requestTune(after.channels.first().id);
        } else {
            emit stageClearRequested();
        }
    }

    // The record holds the profile, the old index and the whole channel. The active id is filled
    // in only if the channel was active when removed.
    TVDeleted::Channels item;
    item.profileID = profileID;
    item.entries = {TVDeletedIndexedChannel{qint64(index), removed}};
    if (wasActive)
        item.wasActiveChannelID = id;
    emit deletionRecorded(TVDeletedItem{item}, removed.name, removed.name);
}
