#pragma once
// What a destructive action on the library left behind, and the bounded stack of
// such records that lets the newest deletions be taken back.
//
// The stack never builds text and never touches the library: the code that
// records a deletion supplies both summaries, and the consumer restores by
// kind. Every `index` is the element's 0-based position at deletion time; the
// consumer puts a single element back at that position clamped into
// 0...count and skips it when an element with the same id is present again.
// Channels are put back by restoreChannels(). Records live in memory only.
//
// Threading: plain values, no locks; the owner (the view model) uses them on the
// main thread.

#include "DynamicTVSourceEntry.h"
#include "NimbLanguage.h"
#include "ScheduledDVRRule.h"
#include "TVChannel.h"
#include "TVProfile.h"
#include "TVSavedPhraseNote.h"
#include "TVScheduleRules.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <variant>

// One deleted channel and the position it had in its profile's list
// (TVDeletedItem::IndexedChannel).
struct TVDeletedIndexedChannel
{
    qint64 index = 0;
    TVChannel channel{};
    friend bool operator==(const TVDeletedIndexedChannel &, const TVDeletedIndexedChannel &) = default;
};

// The eight kinds of deleted things, each with what its restore needs.
namespace TVDeleted {

// Channels removed from a profile (one, or all those of a dead-stream purge);
// wasActiveChannelID is the profile's active channel when it was among them.
struct Channels
{
    QUuid profileID{};
    QList<TVDeletedIndexedChannel> entries{};
    std::optional<QUuid> wasActiveChannelID{};
};
struct Profile
{
    qint64 index = 0;
    TVProfile profile{};
    bool wasActive = false;
};
struct MosaicPreset
{
    qint64 index = 0;
    MultiviewMosaicPreset preset{};
};
struct ScheduleRule
{
    qint64 index = 0;
    TVScheduleRule rule{};
};
struct ScheduledDVR
{
    qint64 index = 0;
    ScheduledDVRRule rule{};
};
struct PhraseNote
{
    qint64 index = 0;
    TVSavedPhraseNote note{};
};
struct CustomSource
{
    qint64 index = 0;
    DynamicTVSourceEntry source{};
};
// A recording moved to the desktop's Trash.
struct TrashedRecording
{
    QUrl originalURL{};
    QUrl trashURL{};
    QString fileName{};
};

} // namespace TVDeleted

struct TVDeletedItem
{
    using IndexedChannel = TVDeletedIndexedChannel;
    using Payload = std::variant<TVDeleted::Channels, TVDeleted::Profile, TVDeleted::MosaicPreset,
                                 TVDeleted::ScheduleRule, TVDeleted::ScheduledDVR, TVDeleted::PhraseNote,
                                 TVDeleted::CustomSource, TVDeleted::TrashedRecording>;
    Payload payload{};

    // A single element's restore position: `index` clamped into 0...count.
    static qsizetype clampedPosition(qint64 index, qsizetype count);
};

struct TVUndoRecord
{
    QUuid id{};
    TVDeletedItem item{};
    QString summaryEN{};
    QString summaryTR{};
    QDateTime deletedAt{};

    // The summary nimbText picks for the language (no lookup key).
    QString localizedSummary(NimbLanguage language = NimbLanguage::current()) const;
};

class TVDeletionUndoStack
{
public:
    // A capacity below 1 becomes 1. The view model uses 30.
    explicit TVDeletionUndoStack(qint64 maxCapacity = 30);

    qint64 maxCapacity() const { return m_maxCapacity; }
    qsizetype count() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }

    // The newest record; none when empty.
    std::optional<TVUndoRecord> latest() const;
    // Adds the newest record, then drops the oldest ones beyond the capacity.
    void push(TVUndoRecord record);
    // Removes and returns the newest record; none (and no change) when empty.
    std::optional<TVUndoRecord> pop();
    void clear() { m_records.clear(); }

    // Puts deleted channels back: entries in ascending index order (stable), each
    // skipped when its channel id is already present (in the list or from an
    // earlier entry), otherwise inserted at its index clamped into 0...the grown
    // list's count; then every channel is numbered 1...n. Inputs unchanged.
    static QList<TVChannel> restoreChannels(const QList<TVDeletedItem::IndexedChannel> &entries,
                                            const QList<TVChannel> &channels);

private:
    qint64 m_maxCapacity;
    QList<TVUndoRecord> m_records; // oldest first
};
