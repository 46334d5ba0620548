#pragma once
// The ways one broadcast can be watched, in the order the source picker lists them:
// the world catalog's IPTV mirrors, the profile channel's stream and backup
// addresses, the broadcaster's official web player and a YouTube live search.
//
// TVBroadcastSourceResolver is a namespace of pure functions: it lists the
// alternatives, tells which of them plays now and picks the next one to try.
// Playing an option is the caller's work.
//
// Ordering rules of resolveSources:
// - IPTV options come first, world streams in catalog order, then the profile
//   channel's address and its backups; only http/https addresses count, and an
//   address repeated in any letter case keeps only its first option. They are
//   numbered 1, 2, ... as they are appended ("Source n" in the title).
// - then the official web player (an http/https page, always marked "healthy"),
//   then the YouTube live search. Every option's displayOrder is its 1-based
//   position in the list.
//
// Threading: plain values and pure functions; any thread.

#include "NimbLanguage.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

struct TVChannel;
struct WorldIPTVChannel;

// An IPTV stream address with what is known of it.
struct TVIPTVStreamSource
{
    QString urlString; // trimmed, letter case kept
    QMap<QString, QString> httpHeaders;
    std::optional<QString> quality;
    std::optional<QString> sourceSlug;
    std::optional<QString> healthStatus;
    // Index of the stream in the world channel's stream list; none for profile addresses.
    std::optional<qint64> worldStreamIndex;

    friend bool operator==(const TVIPTVStreamSource &, const TVIPTVStreamSource &) = default;
};

// The broadcaster's own web player page.
struct TVOfficialWebSource
{
    QString urlString; // trimmed

    friend bool operator==(const TVOfficialWebSource &, const TVOfficialWebSource &) = default;
};

// A YouTube live search.
struct TVYouTubeLiveSource
{
    QString query; // trimmed

    friend bool operator==(const TVYouTubeLiveSource &, const TVYouTubeLiveSource &) = default;
};

// How an option is played; equal when the alternative and all its fields are equal.
using TVBroadcastSourceKind = std::variant<TVIPTVStreamSource, TVOfficialWebSource, TVYouTubeLiveSource>;

struct TVBroadcastSourceOption
{
    QString id; // "iptv:", "web:" or "yt:" + the lower-cased address or query
    qint64 displayOrder = 0; // 1-based position in the list
    QString title; // picker label in the requested language
    QString shortLabel; // the source number, "Web" or "YouTube"
    std::optional<QString> hostLabel; // lower-cased host without "www."
    std::optional<QString> healthStatus;
    TVBroadcastSourceKind kind;

    friend bool operator==(const TVBroadcastSourceOption &, const TVBroadcastSourceOption &) = default;
};

namespace TVBroadcastSourceResolver {

// The host label of the YouTube option.
inline constexpr const char *youtubeHostLabel = "youtube.com";

// Every alternative for the world channel and/or the profile channel (either may be
// absent), titles written in `language`. The YouTube option is added only when
// includeYouTubeLive is set and a query can be formed.
QList<TVBroadcastSourceOption> resolveSources(const std::optional<WorldIPTVChannel> &worldChannel,
    const std::optional<TVChannel> &profileChannel, bool includeYouTubeLive, NimbLanguage language);

// The id of the option that plays: the web option matching the web player's
// address (else the first web option) when a web page is shown; else the YouTube
// option when the YouTube fallback plays; else the IPTV option whose address
// equals the playing address (a plain-http address also matches its https
// option); else the first option. None for an empty list.
std::optional<QString> activeSourceID(const QList<TVBroadcastSourceOption> &options,
    const std::optional<QUrl> &activeWebURL, const std::optional<QUrl> &activeStreamURL, bool isYouTubeLiveActive);

// The option to switch to after `currentID` (the first option counts as current
// when the id is absent or unknown): the next one around the list not marked
// "dead", else simply the next one. None with fewer than two options; the current
// option is never returned.
std::optional<TVBroadcastSourceOption> nextSourceOption(
    const QList<TVBroadcastSourceOption> &options, const std::optional<QString> &currentID);

} // namespace TVBroadcastSourceResolver
