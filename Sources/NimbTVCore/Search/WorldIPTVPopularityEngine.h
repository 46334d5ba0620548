#pragma once
// Popularity scores (10...100) and star ratings (1...5) of world catalog
// channels and of saved profile channels, from the catalog's own score or star
// override, a curated table of well-known broadcasters keyed by a normalised
// channel name, or a heuristic over the channel's data, adjusted by health.
//
// Pure functions; the curated table is built once on first use and only read
// afterwards, so every function may run on any thread.

#include "TVChannel.h"
#include "WorldIPTVChannel.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace WorldIPTVPopularityEngine {

int score(const WorldIPTVChannel &channel, std::optional<TVChannelHealthStatus> localHealth = std::nullopt);
int stars(const WorldIPTVChannel &channel, std::optional<TVChannelHealthStatus> localHealth = std::nullopt);
int starsForScore(int score);
int starsForSavedChannel(const TVChannel &channel);
int scoreFloor(int stars);

// The channel-name key: Turkish-locale case and diacritic folding, the part
// before "(" and "[", letters and digits only, trailing noise words ("hd",
// "live", "turkiye", ... and "tv" when asked) dropped while more than one word
// remains.
QString normalizedKey(const QString &name, bool stripTrailingTV);

// The curated score of the first of name, then each alternative name, whose key
// (without, then with "tv" stripped) is in the table.
std::optional<int> curatedScore(const QString &name, const QStringList &altNames);

// score() with the curated lookup already done (for callers that cache it per
// channel); `curated` must be curatedScore(channel.name, channel.altNames).
int score(const WorldIPTVChannel &channel, std::optional<TVChannelHealthStatus> localHealth,
          std::optional<int> curated);

} // namespace WorldIPTVPopularityEngine
