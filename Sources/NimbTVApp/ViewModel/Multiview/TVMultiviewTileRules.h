#pragma once
// TVMultiviewTileRules: the pure rules of a multiview tile. Its title, the
// addresses and source titles of its channel, the stream and programme a tile
// plays for a profile IPTV channel or a world channel, and the country a
// profile's channels mostly come from.
//
// Threading: plain functions of their arguments, callable on any thread.
// Ownership: values in, values out.
// Error contract: nothing throws; what cannot be played is none.

#include "NimbLanguage.h"
#include "TVChannel.h"
#include "TVPlaybackRecords.h"
#include "WorldIPTVChannel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace TVMultiviewTileRules {

// What a tile loads: the resolved stream and the programme it stands for.
struct TileStream
{
    ResolvedBroadcastStream stream;
    TVProgram program;
};

std::optional<TVChannel> findChannel(const QList<TVChannel> &channels, const std::optional<QUuid> &id);
// "CH 07 · News".
QString profileChannelTitle(const TVChannel &channel);
// The country's flag and the channel's name.
QString worldChannelTitle(const WorldIPTVChannel &channel);
// The channel's own address, then its backups.
QStringList addressesOf(const TVChannel &channel);
bool isSecure(const QString &address);
// The two-letter country most of the channels name; none when none names one.
std::optional<QString> dominantCountryCode(const QList<TVChannel> &channels);

// "Source 2 · host" per stream of a world channel with more than one, else per
// address of a profile channel with backups; empty when there is nothing to
// choose. `source` is the word "Source" in the user's language.
QStringList sourceTitles(const std::optional<WorldIPTVChannel> &world, const std::optional<TVChannel> &channel,
                         const QString &source);

// A profile IPTV channel at one of its addresses (clamped), over plain http
// when asked and the address is https; none when the address is no URL.
std::optional<TileStream> profileStream(const TVChannel &channel, int mirrorIndex, bool plainHTTP, bool audioOnly,
                                        const QDateTime &now);
// A world channel's stream at an index; none when it has no such stream or
// the address is no URL.
std::optional<TileStream> worldStream(const WorldIPTVChannel &channel, int streamIndex, bool plainHTTP,
                                      bool audioOnly, NimbLanguage language, const QDateTime &now);

} // namespace TVMultiviewTileRules
