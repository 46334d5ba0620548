#pragma once
// Turning a world catalog channel into what the rest of the engine plays and keeps:
// the live programme of one of its streams, and a profile channel standing for it.
// Pure functions of their arguments (the channel's new id and refresh time aside);
// any thread; never fail: "nothing" where there is nothing to play.

#include "NimbLanguage.h"
#include "TVChannel.h"
#include "WorldIPTVChannel.h"

#include <optional>

namespace WorldIPTVConversion {

// The live programme that plays the stream at streamIndex (clamped into the list).
// Its id is "world_" + channel id + "_" + streamIndex as passed. Nothing without streams.
std::optional<TVProgram> toTVProgram(const WorldIPTVChannel &channel, qint64 streamIndex, NimbLanguage language);

// The profile channel standing for the world channel, numbered channelNumber (at
// least 1): an IPTV channel over its streams, else a YouTube live channel when the
// channel has a YouTube fallback; nothing otherwise (a web player alone does not do).
std::optional<TVChannel> toTVChannel(const WorldIPTVChannel &channel, qint64 channelNumber, NimbLanguage language);

} // namespace WorldIPTVConversion
