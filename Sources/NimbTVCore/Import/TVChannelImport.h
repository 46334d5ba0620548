#pragma once
// Turning outside input into channels of a profile: playlist entries and typed
// topics become TVChannel records appended to a channel list, with duplicates
// detected, and the outcome is counted so the user is told what really happened.
//
// A playlist entry is a duplicate when a channel already in the list (or added
// earlier in the same import) has exactly its stream address as `queryOrURL`. A
// typed topic reuses the first channel of the same kind whose name matches
// ignoring letter case. Lists are returned in order, not renumbered: the caller
// renumbers when it writes the profile back.
//
// Pure functions; never fail; any thread.

#include "TVChannel.h"
#include "TVGuideHelper.h"
#include "TVM3UParser.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace TVChannelImport {

// An import reads at most this many playlist entries; the rest are dropped.
inline constexpr qsizetype playlistEntryLimit = 2000;

// The live programme that stands for a playlist entry.
TVProgram programFromEntry(const IPTVChannelEntry &entry);
// A new IPTV channel for the entry, numbered `channelNumber`, refreshed at `importedAt`.
TVChannel channelFromEntry(const IPTVChannelEntry &entry, qint64 channelNumber, const QDateTime &importedAt);
// A new channel without programmes for a classified topic.
TVChannel channelFromTopic(const TVGuideHelper::ClassifiedInput &input, qint64 channelNumber);

struct PlaylistMerge
{
    QList<TVChannel> channels{};            // the list with the new channels appended
    qsizetype entriesRead = 0;              // entries considered (at most the limit)
    qsizetype entriesDropped = 0;           // entries beyond the limit
    qsizetype added = 0;                    // new channels appended
    qsizetype duplicates = 0;               // entries whose stream was already in the list
    std::optional<QUuid> firstNewChannelID{};
};

PlaylistMerge mergePlaylist(QList<TVChannel> channels, const QList<IPTVChannelEntry> &entries,
                            const QDateTime &importedAt, qsizetype limit = playlistEntryLimit);
// The same over a playlist as read: only the entries within the limit are made.
PlaylistMerge mergePlaylist(QList<TVChannel> channels, const TVM3UEntryList &entries, const QDateTime &importedAt,
                            qsizetype limit = playlistEntryLimit);

struct TopicMerge
{
    QList<TVChannel> channels{};  // the list with the new channels appended
    QList<QUuid> resultIDs{};     // one id per topic: the new channel or the existing match
    qsizetype added = 0;
    bool needsYtDlp = false;      // some topic is not a plain IPTV stream address
};

TopicMerge mergeTopics(QList<TVChannel> channels, const QStringList &topics, bool forceLive);

struct ImportMessage
{
    QString en{};
    QString tr{};
    bool isError = false;
    friend bool operator==(const ImportMessage &, const ImportMessage &) = default;
};

// The toast after a playlist import: the number of channels really added, with
// the entries already present named apart; when nothing was added it says so
// instead of claiming an import.
ImportMessage playlistImportMessage(const PlaylistMerge &merge);

// Adds to an import's sentence how many texts from outside were cut, or left
// out, for being longer than any real source writes them (none: unchanged).
void appendTextsCut(ImportMessage &message, qsizetype textsCut);

} // namespace TVChannelImport
