#pragma once
// TVStageRules: the main stage's rules that depend on their arguments alone:
// how a world channel is played (a stream or its official web page, the plain
// http fallback, the YouTube Live search channel), how a playback rate is
// written, and the names the views give what the stage shows.
//
// Threading: pure functions, any thread. Errors: none; every input has an answer.

#include "TVChannel.h"
#include "WorldIPTVChannel.h"
#include "XMLTVGuide.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace TVStageRules {

// A world channel shown in its official web player rather than a stream: it
// has a page and no streams, is marked degraded, or every stream is dead.
bool prefersWebPlayer(const WorldIPTVChannel &world);
// Plain http may replace https only for an address without credentials.
bool mayFallBackToPlainHTTP(const QUrl &url, const QMap<QString, QString> &headers);
// The throw-away channel that looks up a world channel's YouTube live broadcast.
TVChannel youtubeLiveDiscoveryChannel(const WorldIPTVChannel &channel);
// At most two decimals, no trailing zeros, then "×" (1×, 1.25×, 2.5×).
QString formatPlaybackRate(float rate);

// What the main stage shows: the world channel with its flag, else "CH 07 · "
// and the profile channel's flag (when it has a two-letter country) and name,
// else the programme's title, else "NimbTV".
QString broadcastDisplayName(const std::optional<WorldIPTVChannel> &world, const std::optional<TVChannel> &channel,
                             const std::optional<TVProgram> &program);
// The control bar's live title: the display name with the guide's programme on
// now and its times, else the programme's title (empty without one) when no
// world channel shows, else the world channel's flag and name.
QString liveBroadcastTitle(const QString &displayName, const std::optional<XMLTVChannelSchedule> &schedule,
                           const std::optional<WorldIPTVChannel> &world, const std::optional<TVProgram> &program);

} // namespace TVStageRules
