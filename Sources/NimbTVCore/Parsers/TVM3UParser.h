#pragma once
// The reader of M3U/M3U8 channel lists (TVM3UParser) and the channel entries it
// makes (IPTVChannelEntry, kept compact in TVM3UEntryList).
//
// The reader is a namespace of pure functions without state. It never fails: text
// it cannot use yields fewer entries or none, and the caller words any message. It
// fetches no addresses; callers hand it the text (decoded or as UTF-8 bytes) or a
// file path.
//
// Threading: every function may run on any thread, several at once.

#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

// ---------------------------------------------------------------------------
// One channel read from a playlist or an Xtream server. A value: `id` is always
// the encoded text of the stream address and is set by the constructor; build a
// new entry rather than changing the fields of one.
//
// The address is kept as that text only and parsed again by streamURL(): a
// playlist of a million entries would otherwise hold a million parsed addresses
// (several hundred bytes each) that most callers never look at.
struct IPTVChannelEntry
{
    QString id {};
    QString name {};
    QString groupTitle {}; // empty when the list gives none
    std::optional<QString> logoURLString {}; // as written, not checked
    std::optional<QString> tvgID {}; // guide channel id (XMLTV)
    std::optional<QString> countryCode {}; // as written, upper-cased
    QMap<QString, QString> httpHeaders {}; // from the playlist: "User-Agent", "Referer"

    IPTVChannelEntry() = default;
    IPTVChannelEntry(QString name, const QUrl &streamURL, QString groupTitle, std::optional<QString> logoURLString,
        std::optional<QString> tvgID, std::optional<QString> countryCode, QMap<QString, QString> httpHeaders);

    // The stream address: `id` parsed (the encoded text reads back as the same
    // address). Entries made by the parser only hold http and https addresses.
    QUrl streamURL() const;

    friend bool operator==(const IPTVChannelEntry &, const IPTVChannelEntry &) = default;
};
Q_DECLARE_TYPEINFO(IPTVChannelEntry, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(IPTVChannelEntry)

// The entries of a playlist as read, kept compact: the text of every entry in a
// few large blocks of UTF-8 beside one small record per entry, and each text that
// repeats across entries (group, logo, country, header values) stored once. A
// million entries then cost a fraction of the memory (and of the first touches of
// fresh memory) that as many IPTVChannelEntry values would. An entry is made as a
// value only when asked for, equal to the one the reader would have made.
//
// A value: copies share the same storage, which never changes after the reader
// made it, so copies may be read on any threads at once.
class TVM3UEntryList
{
public:
    struct Storage; // the blocks and records, private to the reader

    TVM3UEntryList() = default;
    explicit TVM3UEntryList(std::shared_ptr<const Storage> storage);

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // Entry `index` (0 <= index < size()), made now.
    IPTVChannelEntry at(qsizetype index) const;
    // The first `limit` entries (all when `limit` is negative or larger), made now;
    // entries made on one thread that share a text share one QString. `threads`
    // as for TVM3UParser::parse: 0 lets a long list use threads of its own, a
    // positive number splits the work into that many parts.
    QList<IPTVChannelEntry> toList(qsizetype limit = -1, int threads = 0) const;

private:
    std::shared_ptr<const Storage> m_storage;
};

// What a playlist read from bytes gives: the entries, how many lines held bytes
// that are not UTF-8 (they are read with U+FFFD in their place), and how many
// texts were longer than any real source writes them (cut, or left out).
struct TVM3UParseResult
{
    TVM3UEntryList entryList {};
    qsizetype linesWithInvalidUTF8 = 0;
    // Names, groups, guide ids, countries and user agents cut to their limit;
    // stream, logo and referrer addresses left out (a cut address points
    // elsewhere), the entry with its stream address; info lines read only in
    // part (see TVM3UParser::parse).
    qsizetype textsCut = 0;
    // The bytes are in an encoding the reader does not take (UTF-32, or UTF-16
    // without a byte-order mark): nothing was read.
    bool unreadableEncoding = false;
    // Read with an entry limit (parseUTF8Within, parseFileWithin): the entries
    // past it, counted as the entries of a full read are (repeats of an address
    // once, addresses left out not at all) but not made.
    qsizetype entriesBeyondLimit = 0;

    // Every entry as a value (see TVM3UEntryList::toList).
    QList<IPTVChannelEntry> entries() const { return entryList.toList(); }
};

// Text decoded from UTF-8 bytes that may be damaged: invalid sequences become
// U+FFFD, and `linesWithInvalidUTF8` counts the lines (split at LF, CRLF or CR)
// that held any.
struct TVDecodedText
{
    QString text {};
    qsizetype linesWithInvalidUTF8 = 0;
};

// ---------------------------------------------------------------------------
namespace TVM3UParser {

// The schemes a stream line may have to become an entry ("http", "https"),
// compared in lower case.
const QSet<QString> &allowedSchemes();

// One entry per accepted stream line, in the order of the text. Leading byte-order
// marks, CRLF and bare CR line ends are read like plain line feeds. A text that
// holds an HLS media or master playlist tag yields nothing: such a file is one
// stream, not a channel list. Every line is cleaned by NimbOutsideText's rule
// before it is read (byte-order marks, bidi and zero-width characters and control
// characters dropped; tabs, line and paragraph separators made spaces), so no
// field of an entry, its address included, holds any of them. Of a line longer
// than any real one (64 KiB) only the start is read. An #EXTINF line's data and
// #EXTVLCOPT header options after it apply to the next stream line only,
// accepted or not:
// - the name is the text after the first comma outside double quotes (so after
//   the attribute list; a name may hold commas), else tvg-name, else the address's
//   last path component, host or "IPTV";
// - group-title, tvg-logo, tvg-id, tvg-country (upper-cased), values only in
//   double quotes;
// - headers: http-user-agent or user-agent gives "User-Agent", http-referrer or
//   referrer gives "Referer"; an #EXTVLCOPT option overrides either.
// Names, groups, guide ids and countries are cut to NimbOutsideText::maxNameLength,
// the user agent to maxAddressLength; a logo or referrer address longer than
// maxAddressLength is left out, and so is an entry whose stream address is.
// Stream lines with another scheme and repeats of an address already taken are
// dropped.
// `threads`: 0 lets a large playlist use up to 8 threads of its own (a small one
// stays on the calling thread); a positive number splits the work into exactly
// that many parts, 1 keeping it all on the calling thread. The result is the
// same either way.
QList<IPTVChannelEntry> parse(const QString &text, int threads = 0);
// The same over bytes, kept compact (see TVM3UEntryList). Bytes in UTF-8 may be
// damaged (see TVM3UParseResult); bytes that start with a UTF-16 byte-order mark
// are decoded from UTF-16 first; UTF-32 and UTF-16 without a mark are not read
// (TVM3UParseResult::unreadableEncoding).
TVM3UParseResult parseUTF8(QByteArrayView bytes, int threads = 0);
// The same over a file: a regular file is mapped and read in place, and read
// again whole into memory if another process cuts it short meanwhile (so a file
// truncated meanwhile cannot end the process); anything else is read piece by
// piece. Its text is never made whole (a UTF-16 file is, in UTF-8). A file that
// cannot be read gives nothing.
TVM3UParseResult parseFile(const QString &path, int threads = 0);
// The same, making only the first `entryLimit` entries (what a caller that takes
// no more would keep): entryList holds exactly the full read's first
// `entryLimit` entries, entriesBeyondLimit counts the rest, and textsCut,
// linesWithInvalidUTF8 and unreadableEncoding are the full read's. Past the
// limit no entry is built: a line there costs its address's check alone (and
// the info line's reading only when one of its texts may be cut for its length).
TVM3UParseResult parseUTF8Within(QByteArrayView bytes, qsizetype entryLimit, int threads = 0);
TVM3UParseResult parseFileWithin(const QString &path, qsizetype entryLimit, int threads = 0);

// Bytes decoded for the parser (or anyone who shows them): see TVDecodedText.
TVDecodedText decodeUTF8(QByteArrayView bytes);

// The value of `key="value"` anywhere in the line (key in any letter case), trimmed;
// absent when missing, empty, or not in double quotes. Exposed for tests.
std::optional<QString> extractAttribute(QStringView key, QStringView line);

} // namespace TVM3UParser
