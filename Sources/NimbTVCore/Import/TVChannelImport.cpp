/*
 * Turns playlist entries and typed topics into channels appended to a list, and counts the outcome
 * for the user's message. Both mergePlaylist overloads feed one template, which skips repeats
 * through a set of known addresses, takes ids from one random block and numbers new channels on
 * from the list's length. mergeTopics instead searches the list itself by kind and name. The list
 * comes in by value and is moved into the returned merge, so the caller takes the new list from
 * there. The message functions then word the counts in English and Turkish.
 */
#include "TVChannelImport.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace TVChannelImport {

namespace {

// The channel's queryOrURL and the duplicate check in mergeEntries both take the address from
// here. If they used different strings, importing the same playlist twice would add its channels
// twice.
QString streamAddress(const IPTVChannelEntry &entry)
{
    return entry.id; // the encoded address
}

} // namespace

TVProgram programFromEntry(const IPTVChannelEntry &entry)
{
    TVProgram program;
    program.id = entry.id;
    program.title = entry.name;
    // The fallback is for the programme only: channelWithID passes an empty group on as it is.
    program.creator = entry.groupTitle.isEmpty() ? QStringLiteral("IPTV") : entry.groupTitle;
    program.durationSeconds = 0;
    program.isLive = true;
    program.thumbnailURLString = entry.logoURLString;
    program.directStreamURLString = streamAddress(entry);
    program.sourceKind = TVChannelSourceKind::iptvStream;
    program.httpHeaders = entry.httpHeaders;
    return TVProgram::make(program);
}

namespace {

TVChannel channelWithID(const IPTVChannelEntry &entry, const QUuid &id, qint64 channelNumber,
                        const QDateTime &importedAt)
{
    // The one programme made from the entry sits at index 0, where currentProgramIndex points.
    // Designated initialisers must follow the declaration order of the members, so a new field
    // cannot be put just anywhere in this list.
    return TVChannel::make({
        .id = id,
        .channelNumber = channelNumber,
        .name = entry.name,
        .sourceKind = TVChannelSourceKind::iptvStream,
        .queryOrURL = streamAddress(entry),
        .categoryGroup = entry.groupTitle,
        .epgChannelID = entry.tvgID,
        .logoURLString = entry.logoURLString,
        .countryCode = entry.countryCode,
        .httpHeaders = entry.httpHeaders,
        .backupStreamURLStrings = {},
        .symbolName = std::nullopt,
        .accentHex = std::nullopt,
        .filter = TVChannelFilter{},
        .programs = {programFromEntry(entry)},
        .currentProgramIndex = 0,
        .isFavorite = false,
        .healthStatus = TVChannelHealthStatus::unknown,
        .lastRefreshedAt = importedAt,
    });
}

// Random (version 4) ids for the channels of one import, drawn from the system's
// generator in one go: QUuid::createUuid asks the kernel once per id, which
// made up two thirds of a 2,000-channel merge.
class RandomIDs
{
public:
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size. For 2,000 ids this holds 8,000 words, four for each id.
    explicit RandomIDs(qsizetype count)
        : m_words(size_t(std::max<qsizetype>(count, 0)) * kWordsPerID)
    {
        if (!m_words.empty())
            QRandomGenerator::system()->fillRange(m_words.data(), qsizetype(m_words.size()));
    }

    // Hands out the next four unused words as an id, so no two calls share random bits. Once the
    // block is used up it falls back to createUuid, so asking for more ids than planned is slower
    // but still valid.
    QUuid next()
    {
        if (m_next + kWordsPerID > m_words.size())
            return QUuid::createUuid();
        std::array<char, 16> bytes;
        // Copied as bytes, since the words are quint32 and the bits set below are addressed by
        // byte position.
        std::memcpy(bytes.data(), m_words.data() + m_next, bytes.size());
        m_next += kWordsPerID;
        // Keeps the low four bits and sets the high four to 4: 0xAB becomes 0x4B. The mask also
        // drops the sign bits that a negative char gains when widened to int.
        bytes[6] = char((bytes[6] & 0x0F) | 0x40); // version 4: random
        // Sets the top two bits to binary 10 and keeps the other six: 0xFF becomes 0xBF.
        bytes[8] = char((bytes[8] & 0x3F) | 0x80); // the RFC 4122 variant
        return QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }

private:
    static constexpr size_t kWordsPerID = 16 / sizeof(quint32);
    std::vector<quint32> m_words;
    size_t m_next = 0;
};

} // namespace

TVChannel channelFromEntry(const IPTVChannelEntry &entry, qint64 channelNumber, const QDateTime &importedAt)
{
    return channelWithID(entry, QUuid::createUuid(), channelNumber, importedAt);
}

TVChannel channelFromTopic(const TVGuideHelper::ClassifiedInput &input, qint64 channelNumber)
{
    TVChannelFilter filter;
    // Other kinds keep the default filter.
    if (input.kind == TVChannelSourceKind::youtubeLive)
        filter.duration = TVDurationFilter::liveOnly;
    return TVChannel::make({
        .id = QUuid::createUuid(),
        .channelNumber = channelNumber,
        .name = input.name,
        .sourceKind = input.kind,
        .queryOrURL = input.queryOrURL,
        .filter = filter,
    });
}

namespace {

// The merge over any list of entries: `entryAt(i)` gives entry i of `size`, and
// is asked only for the entries within the limit.
template <typename EntryAt>
PlaylistMerge mergeEntries(QList<TVChannel> channels, qsizetype size, EntryAt &&entryAt, const QDateTime &importedAt,
                           qsizetype limit)
{
    PlaylistMerge merge;
    // A negative limit counts as 0. With 2,500 entries and a limit of 2,000, 2,000 are read and
    // 500 dropped; read and dropped add up to the size.
    const qsizetype kept = std::min(size, std::max<qsizetype>(limit, 0));
    merge.entriesRead = kept;
    merge.entriesDropped = size - kept;

    // The list grows once, to its largest size: growing it step by step would
    // move every channel again each time, into fresh memory.
    channels.reserve(channels.size() + kept);
    QSet<QString> known;
    known.reserve(channels.size() + kept);
    // Channels of every kind go in, not only IPTV ones, so an entry is also a duplicate when its
    // address equals the query of another kind of channel.
    for (const TVChannel &channel : std::as_const(channels))
        known.insert(channel.queryOrURL);

    // Sized for the case where no entry is a duplicate. Duplicates take no id, so the block cannot
    // run out in this loop.
    RandomIDs ids(kept);
    for (qsizetype i = 0; i < kept; ++i) {
        decltype(auto) entry = entryAt(i); // a reference where the entries are values already
        const QString address = streamAddress(entry);
        if (known.contains(address)) {
            ++merge.duplicates;
            continue;
        }
        // The number comes from the current length, so a skipped duplicate leaves no gap: after 3
        // channels, a new entry, a duplicate and another new entry give numbers 4 and 5.
        TVChannel channel = channelWithID(entry, ids.next(), channels.size() + 1, importedAt);
        // Set by the first addition only, and left empty when nothing is added.
        if (!merge.firstNewChannelID)
            merge.firstNewChannelID = channel.id;
        // Makes a later repeat within the same playlist count too: A, B, A into an empty list
        // gives 2 added and 1 duplicate.
        known.insert(address);
        channels.append(std::move(channel));
        ++merge.added;
    }
    merge.channels = std::move(channels);
    return merge;
}

} // namespace

PlaylistMerge mergePlaylist(QList<TVChannel> channels, const QList<IPTVChannelEntry> &entries,
                            const QDateTime &importedAt, qsizetype limit)
{
    // The return type is spelled out because a lambda without one returns a copy, which would
    // duplicate the whole entry on every pass.
    const auto entryAt = [&entries](qsizetype i) -> const IPTVChannelEntry & { return entries.at(i); };
    return mergeEntries(std::move(channels), entries.size(), entryAt, importedAt, limit);
}

PlaylistMerge mergePlaylist(QList<TVChannel> channels, const TVM3UEntryList &entries, const QDateTime &importedAt,
                            qsizetype limit)
{
    // Here the entry is returned by value, and lives for one pass of the loop.
    return mergeEntries(std::move(channels), entries.size(), [&entries](qsizetype i) { return entries.at(i); },
                        importedAt, limit);
}

TopicMerge mergeTopics(QList<TVChannel> channels, const QStringList &topics, bool forceLive)
{
    TopicMerge merge;
    for (const QString &topic : topics) {
        const TVGuideHelper::ClassifiedInput input = TVGuideHelper::classifyInput(topic, forceLive);
        // Decided before the search, so a topic that matches an existing channel sets the flag
        // too.
        if (input.kind != TVChannelSourceKind::iptvStream)
            merge.needsYtDlp = true;
        // Searches the list being built, so a topic typed twice finds the channel its first
        // mention added, and both mentions report the same id.
        const auto existing = std::find_if(channels.cbegin(), channels.cend(), [&input](const TVChannel &channel) {
            return channel.sourceKind == input.kind && channel.name.compare(input.name, Qt::CaseInsensitive) == 0;
        });
        if (existing != channels.cend()) {
            merge.resultIDs.append(existing->id);
            continue;
        }
        TVChannel channel = channelFromTopic(input, channels.size() + 1);
        merge.resultIDs.append(channel.id);
        channels.append(std::move(channel));
        ++merge.added;
    }
    merge.channels = std::move(channels);
    return merge;
}

ImportMessage playlistImportMessage(const PlaylistMerge &merge)
{
    const QString added = QString::number(merge.added);
    const QString duplicates = QString::number(merge.duplicates);
    if (merge.added == 0) {
        if (merge.duplicates == 1)
            return {QStringLiteral("No new channels: this channel is already in the list."),
                    QStringLiteral("Yeni kanal yok: bu kanal zaten listede."), false};
        return {QStringLiteral("No new channels: all %1 are already in the list.").arg(duplicates),
                QStringLiteral("Yeni kanal yok: %1 kanalın tümü zaten listede.").arg(duplicates), false};
    }
    if (merge.duplicates == 0)
        return {QStringLiteral("Imported %1 live IPTV channels.").arg(added),
                QStringLiteral("%1 canlı IPTV kanalı eklendi.").arg(added), false};
    // Both values go in with one arg call, which fills %1 and %2 in a single pass.
    return {QStringLiteral("Imported %1 live IPTV channels (%2 already in the list).").arg(added, duplicates),
            QStringLiteral("%1 canlı IPTV kanalı eklendi (%2 kanal zaten listedeydi).").arg(added, duplicates), false};
}

void appendTextsCut(ImportMessage &message, qsizetype textsCut)
{
    if (textsCut <= 0)
        return;
    const QString count = QString::number(textsCut);
    // English needs its own wording for a count of one; the Turkish sentence below uses one form
    // for any count.
    message.en += textsCut == 1
        ? QStringLiteral(" 1 overlong text (a name, group, id, address or header) was cut or left out.")
        : QStringLiteral(" %1 overlong texts (names, groups, ids, addresses or headers) were cut or left out.")
              .arg(count);
    message.tr
        += QStringLiteral(" %1 aşırı uzun metin (ad, grup, kimlik, adres veya başlık) kısaltıldı ya da alınmadı.")
               .arg(count);
}

} // namespace TVChannelImport
