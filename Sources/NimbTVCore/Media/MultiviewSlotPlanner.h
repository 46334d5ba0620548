#pragma once

// MultiviewSlotPlanner: which channels fill the extra tiles of multiview.
// Pure functions over channel lists; no state, no players, never fails. The view
// model applies the answers.
//
//   orderedPlayableProfileChannels  profile channels for free tiles, starting
//                                   after the main tile's channel: healthy first,
//                                   then unknown/checking, dead last (never dropped).
//   nextChannelForSlot              the channel one tile moves to when zapped,
//                                   skipping dead channels and (if possible) those
//                                   shown in other tiles.
//   nextPlayableWorldChannels       world catalog channels for free tiles, the
//                                   preferred country first, ranked by health
//                                   and popularity.
//
// The popularity score of a world channel comes from the caller (the catalog's
// popularity engine): a function of the channel and its local health override
// (absent when the channel has none), higher meaning more popular.
//
// Threading: pure functions, usable from any thread.

#include "TVChannel.h"
#include "WorldIPTVChannel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace MultiviewSlotPlanner {

using WorldPopularityScore =
    std::function<int(const WorldIPTVChannel &channel, std::optional<TVChannelHealthStatus> localHealth)>;

// Channels whose id is not excluded, walked once starting after the first
// channel with id `startingFrom` (wrapping; from the first channel when absent
// or unmatched), grouped healthy / unknown+checking / dead in walk order.
QList<TVChannel> orderedPlayableProfileChannels(const QList<TVChannel> &channels,
                                                const std::optional<QUuid> &startingFrom,
                                                const QSet<QUuid> &excluding);

// Only the sign of `delta` counts (0 moves forward). A list of one channel
// yields that channel; an empty list yields nothing.
std::optional<TVChannel> nextChannelForSlot(const QList<TVChannel> &channels,
                                            const std::optional<QUuid> &currentChannelID,
                                            int delta,
                                            const QSet<QUuid> &occupiedOtherSlotIDs);

// At most `limit` playable world channels: not excluded, with a stream, not
// overridden dead locally, and not marked "dead" in the catalog unless locally
// overridden healthy. Preferred country (compared upper-cased) first; inside
// each group healthy (verified or overridden healthy) before the rest, then by
// descending score, ties in catalog order.
QList<WorldIPTVChannel> nextPlayableWorldChannels(const QList<WorldIPTVChannel> &channels,
                                                  const QString &preferredCountryCode,
                                                  const QSet<QString> &excludingChannelIDs,
                                                  const QHash<QString, TVChannelHealthStatus> &localHealthOverrides,
                                                  int limit,
                                                  const WorldPopularityScore &score);

} // namespace MultiviewSlotPlanner
