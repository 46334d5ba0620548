#pragma once
// TVStageChannel: which channel of the active profile the main stage is on,
// and the one it was on before (what "last channel" goes back to).
//
// The view model holds one as stage state: a tune moves it and nothing else, so
// a zap neither copies nor rewrites the profiles. The library keeps the same two
// ids in each profile (TVProfile::activeChannelID / lastChannelID) and takes the
// stage's at the next save (recordIn); until then the profile's values are the
// ones it was read or last written with.
//
// followingWrite() settles the stage after an operation rewrote the active
// profile: it tells a value the operation set on purpose (it differs from what
// the library held) from one it merely carried over from its copy.
//
// Threading: a plain value with pure functions, any thread.

#include "TVProfile.h"

#include <QUuid>

#include <optional>

struct TVStageChannel
{
    std::optional<QUuid> activeChannelID{};
    std::optional<QUuid> lastChannelID{};

    // The channels a profile remembers.
    static TVStageChannel of(const TVProfile &profile);

    // Tuning `id`: the channel that was on the stage becomes the last one,
    // unless it is `id` itself (a re-tune keeps the last channel).
    TVStageChannel tunedTo(const QUuid &id) const;

    // Writes the two ids into `profile`; true when that changed it.
    bool recordIn(TVProfile &profile) const;

    // The stage after the active profile was rewritten from `before` (what the
    // library held) to `after`. For each id: a value the write changed is
    // taken; otherwise the stage keeps its own, unless the stage had moved
    // away from `before` to a channel `after` no longer holds (the write
    // removed it), which leaves none.
    TVStageChannel followingWrite(const TVProfile &before, const TVProfile &after) const;

    friend bool operator==(const TVStageChannel &, const TVStageChannel &) = default;
};
