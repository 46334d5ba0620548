/*
 * Reads a profile's two remembered channel ids into a value, derives a new value when a channel is
 * tuned, and writes the ids back if either differs. After a profile rewrite, both ids go through
 * the same rule separately. One may therefore come from the write and the other from the stage.
 */
#include "TVStageChannel.h"

#include <algorithm>

namespace {

bool holds(const TVProfile &profile, const QUuid &id)
{
    return std::any_of(profile.channels.cbegin(), profile.channels.cend(),
                       [&id](const TVChannel &channel) { return channel.id == id; });
}

std::optional<QUuid> settled(const std::optional<QUuid> &stage, const std::optional<QUuid> &before,
                             const std::optional<QUuid> &after, const TVProfile &written)
{
    // With A in `before` and `after` and B on the stage, B stays while `written` holds it, else
    // none; an `after` of C wins outright.
    if (after != before)
        return after;
    if (stage != before && stage && !holds(written, *stage))
        return std::nullopt;
    return stage;
}

} // namespace

TVStageChannel TVStageChannel::of(const TVProfile &profile)
{
    return {profile.activeChannelID, profile.lastChannelID};
}

TVStageChannel TVStageChannel::tunedTo(const QUuid &id) const
{
    TVStageChannel next = *this;
    if (activeChannelID && *activeChannelID != id)
        next.lastChannelID = activeChannelID;
    next.activeChannelID = id;
    return next;
}

bool TVStageChannel::recordIn(TVProfile &profile) const
{
    if (profile.activeChannelID == activeChannelID && profile.lastChannelID == lastChannelID)
        return false;
    profile.activeChannelID = activeChannelID;
    profile.lastChannelID = lastChannelID;
    return true;
}

TVStageChannel TVStageChannel::followingWrite(const TVProfile &before, const TVProfile &after) const
{
    return {settled(activeChannelID, before.activeChannelID, after.activeChannelID, after),
            settled(lastChannelID, before.lastChannelID, after.lastChannelID, after)};
}
