#pragma once
// Stateless channel functions that give a line-up its television feel: numbers
// that follow list order, a default symbol and accent colour for every new
// channel, reading what the user types into channel definitions, the wrap-around
// arithmetic of zapping and the live-like position of on-demand channels.
//
// Pure functions (apart from the clock value passed in); never fail; any thread.

#include "TVChannel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace TVGuideHelper {

// The nine accent colours, "#RRGGBB", in palette order.
const QStringList &paletteHexes();

// The same channels in the same order, each numbered position + 1; nothing else changes.
QList<TVChannel> renumbered(QList<TVChannel> channels);

// Platform symbol name for a new channel: by source kind for live, IPTV, external
// and local channels; by keywords in the lower-cased text for the YouTube kinds.
QString suggestedSymbol(const QString &text, TVChannelSourceKind sourceKind);

// paletteHexes at (max(number, 1) - 1) mod 9.
QString accentHex(qint64 channelNumber);

// Topics separated by ",", ";" or line feeds: trimmed, empty pieces dropped,
// duplicates (ignoring letter case) dropped, first spelling and order kept.
QStringList parseTopics(const QString &text);

struct ClassifiedInput
{
    QString name{};
    TVChannelSourceKind kind = TVChannelSourceKind::youtubeInterest;
    QString queryOrURL{};
    friend bool operator==(const ClassifiedInput &, const ClassifiedInput &) = default;
};

// Reads one typed entry: a YouTube address, a page on another live-video site,
// any other http(s) address (an IPTV stream), an "@handle", a live search or a topic.
// Site domains match on whole host labels ("notvimeo.com" is not Vimeo).
// A stream address is named after the nearest part of its path that is not a
// name servers give every stream ("…/news/index.m3u8" is "news"), else its host.
ClassifiedInput classifyInput(const QString &input, bool forceLive = false);

// The index reached by stepping `delta` entries from `current` with wrap-around;
// from no current index, the last entry for a negative delta, else the first.
// Absent when count <= 0.
std::optional<qint64> zappedIndex(std::optional<qint64> current, qint64 delta, qint64 count);

struct LiveLikePosition
{
    qint64 programIndex = 0;
    double offsetSeconds = 0;
    friend bool operator==(const LiveLikePosition &, const LiveLikePosition &) = default;
};

// Where an on-demand channel "is" at `now`, as if it had been broadcasting its
// programme list in a loop since 1970 (shifted per channel number). Programmes of
// 30 seconds or less count as 600 seconds; the offset stays at least 20 seconds
// before a programme's end. Absent for live channels and empty programme lists.
std::optional<LiveLikePosition> liveLikeBroadcastPosition(const TVChannel &channel, const QDateTime &now);

} // namespace TVGuideHelper
