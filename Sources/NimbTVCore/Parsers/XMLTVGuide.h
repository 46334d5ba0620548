#pragma once
// XMLTV guide documents (plain or gzip-compressed) read into a guide index, and
// the schedule lookup (now, next, later) over it.
//
// The index maps a key to one guide channel's programmes in start order. Channel
// keys are the normalised channel attributes of the programmes; alias keys (the
// channel's normalised display names and the loose "fuzzy" forms of its key and
// names) map to the very same list (shared, not copied). A channel without
// programmes has no key.
//
// Programmes: a programme without a stop ends when the next one of its channel
// starts (the last of a channel an hour after its start); of several titles or
// descriptions (one per language) the one in the interface language is taken,
// else the first.
//
// Contract: parse/parseGuide never fail; a guide that yields no programme gives an
// empty index and says why (XMLTVGuideError: unreadable when it ends early or is
// damaged before its first programme, noProgrammes when it is read whole and
// lists none, or one of the refusals below). A document cut off or malformed
// midway keeps every programme closed before the fault, and parseGuide then says
// the guide was incomplete (XMLTVGuideError::Kind::incomplete, with the count
// kept). What follows the root element's end is ignored. In a guide in UTF-8,
// bytes that are not UTF-8, and characters XML does not allow (control
// characters, U+FFFE, U+FFFF), are read as U+FFFD (one per byte or character)
// and every programme is kept; a reference to an entity the guide does not
// declare is left out, the text around it kept, with or without a document type
// declaration. The result counts each of these. Guides are bounded: more than
// kMaxGuideBytes of XML (after inflating), a compressed guide that inflates
// implausibly far, or more than kMaxProgrammes programmes are refused or cut, and
// parseGuide says so with an XMLTVGuideError the caller can show. Internal DTD
// entities expand only within the XML reader's own limit (a guide stopped there
// before its first programme is refused with entitiesRefused) and external ones
// are never fetched; each title, description and display name keeps at most
// kMaxTextLength characters, and each channel id at most
// NimbOutsideText::maxNameLength.
//
// Threading: pure functions, usable from any thread at once. Parsing blocks its
// thread for the whole read (run it off the GUI thread); a large guide is cut into
// fragments read by up to 8 threads of its own, with the same result as one
// reader. The index does not change after it is built, so it may be read from
// several threads.

#include "NimbLanguage.h"
#include "TVChannel.h"
#include "TVGzip.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// One programme of a guide. A value; build a new entry rather than changing one.
//
// Its id is made from the channel id and the start second when asked for, not
// kept: a guide holds a million programmes, and a kept id would be a fifth of
// their memory.
struct XMLTVProgramEntry
{
    QString channelID {}; // the programme's channel attribute exactly as written
    QString title {}; // trimmed, never empty when made by the parser
    QString summary {}; // trimmed description; empty when there is none
    QDateTime startDate {};
    QDateTime endDate {}; // never before startDate: an earlier stop is raised to the start

    XMLTVProgramEntry() = default;
    XMLTVProgramEntry(QString channelID, QString title, QString summary, QDateTime startDate, QDateTime endDate);

    // channelID + "_" + start as whole seconds since 1970 (UTC), cut toward zero.
    QString id() const;

    // How far the programme has run at `instant`, from 0 to 1 (0 for a programme
    // without length).
    double progress(const QDateTime &instant) const;
    // "20:00–21:30" in the user's time zone (24-hour clock, en dash, no spaces).
    QString formattedTimeRange() const;

    friend bool operator==(const XMLTVProgramEntry &, const XMLTVProgramEntry &) = default;
};
Q_DECLARE_TYPEINFO(XMLTVProgramEntry, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(XMLTVProgramEntry)

// The programme on now and the two after it, each possibly absent.
struct XMLTVChannelSchedule
{
    std::optional<XMLTVProgramEntry> now {};
    std::optional<XMLTVProgramEntry> next {};
    std::optional<XMLTVProgramEntry> later {};

    friend bool operator==(const XMLTVChannelSchedule &, const XMLTVChannelSchedule &) = default;
};

using XMLTVGuideIndex = QHash<QString, QList<XMLTVProgramEntry>>;

// Why a guide was refused or cut.
struct XMLTVGuideError
{
    enum class Kind {
        tooLarge, // more XML than the limit; nothing was read
        compressionRatio, // the compressed guide inflates implausibly far; nothing was read
        tooManyProgrammes, // only the first programmes up to the limit were kept
        incomplete, // the guide ends early or is damaged (a cut-off download or .gz): what came before was kept
        entitiesRefused, // its declared entities expand past the reader's limit before any programme: nothing was read
        unreadable, // it ends early or is damaged (or is not XML) before its first programme: nothing was read
        noProgrammes, // read to its end, it lists no programme
    };
    Kind kind = Kind::tooLarge;
    // Bytes for tooLarge, the ratio for compressionRatio, programmes for
    // tooManyProgrammes, the programmes kept for incomplete; 0 for
    // entitiesRefused, unreadable and noProgrammes.
    qint64 limit = 0;

    QString description(NimbLanguage language = NimbLanguage::current()) const;
    friend bool operator==(const XMLTVGuideError &, const XMLTVGuideError &) = default;
};

struct XMLTVGuideParseResult
{
    XMLTVGuideIndex index {};
    std::optional<XMLTVGuideError> error {};
    qsizetype programmeCount = 0; // programmes kept (each counted once, whatever its aliases)
    // Runs of bytes that were not UTF-8 (read as U+FFFD) anywhere in the guide.
    qsizetype placesWithInvalidUTF8 = 0;
    // Characters XML does not allow (read as U+FFFD) anywhere in the guide.
    qsizetype controlCharacters = 0;
    // References to entities the guide does not declare, left out (in the part
    // of the guide that was read).
    qsizetype undefinedEntities = 0;
};

namespace XMLTVParser {

inline constexpr qint64 kMaxGuideBytes = TVGzip::kMaxInflatedBytes;
inline constexpr qsizetype kMaxProgrammes = 2'000'000;
inline constexpr qsizetype kMaxTextLength = 64 * 1024;

struct Limits
{
    qint64 maxGuideBytes = kMaxGuideBytes; // also the gzip output limit
    qsizetype maxProgrammes = kMaxProgrammes;
    qint64 gzipRatioFreeBytes = TVGzip::kRatioFreeBytes;
    qint64 gzipMaxRatio = TVGzip::kMaxInflateRatio;
    // Threads for one large guide: 0 lets it use up to 8 of its own, 1 keeps the
    // read on the calling thread. The result is the same either way.
    int threads = 0;
    // Bytes of XML handed to one reader at a time when a guide is read by several.
    qint64 blockBytes = qint64(2) * 1024 * 1024;
    // The language whose title and description win when a programme has several;
    // absent: the interface language at the start of the parse.
    std::optional<NimbLanguage> language {};
    // The least time between two tellings of the guide so far (GuideSoFar).
    int soFarIntervalMs = 200;
    // Reads with QXmlStreamReader only, never the fast byte reader (which gives the
    // same index where it reads at all): for tests that compare the two.
    bool generalReaderOnly = false;
};

// Told the guide read so far while a plain guide file is read in several
// fragments, for a caller that shows it before the whole guide is read: an index
// like the final one of every channel whose programmes were read up to where the
// next channel's start (the channel still being read is left out). Told first
// once the leading fragments hold a channel, then at most every
// Limits::soFarIntervalMs, never for a guide read in one piece, and no more once
// a channel turned up in two places (a guide that does not list each channel's
// programmes together). A channel told has, in a guide that lists each
// channel's programmes together, its final list. Called on a thread of the
// parse, before parseGuideFile returns; the index may be kept.
using GuideSoFar = std::function<void(const XMLTVGuideIndex &)>;

// The guide index of a document (gzip recognised by its magic bytes). An empty
// index for anything unreadable or refused.
XMLTVGuideIndex parse(const QByteArray &data);
// The same with the reason a guide was refused or cut.
XMLTVGuideParseResult parseGuide(const QByteArray &data, const Limits &limits = {});
// A guide file (plain or gzip), read piece by piece so that the whole document is
// never in memory at once. A file that cannot be opened gives an empty index.
XMLTVGuideParseResult parseGuideFile(const QString &path, const Limits &limits = {}, const GuideSoFar &soFar = {});

// The schedule of the first candidate key with programmes: the guide id (as
// normalised, then its fuzzy key) when given and not empty, then the channel name
// (normalised, then fuzzy). Absent when no key finds programmes; once a key
// finds them, a schedule is returned even if all three fields are absent.
// `now` is the first programme with start <= instant < end; `next` and `later`
// are the first two that start at or after the end of `now` (or the instant).
std::optional<XMLTVChannelSchedule> schedule(const std::optional<QString> &epgChannelID, const QString &channelName,
    const XMLTVGuideIndex &index, const QDateTime &instant);
std::optional<XMLTVChannelSchedule> schedule(
    const TVChannel &channel, const XMLTVGuideIndex &index, const QDateTime &instant);

// Trimmed, then lower-cased (Unicode, independent of the locale).
QString normalizeKey(QStringView text);
// A loose key: case and accents folded, dotless i as i, a trailing ".xx" of two
// letters cut, then the letters, marks and digits left after dropping the pieces
// "hd", "fhd", "uhd", "sd", "4k" and "hevc". "News 24 HD", "NEWS-24 (FHD)" and
// "news24.uk" all give "news24". May be empty.
QString canonicalFuzzyKey(QStringView text);
// "yyyyMMddHHmmss" or "yyyyMMddHHmm" (no seconds), then optionally a zone: an
// offset ("+0300", " -0500", "+03:00", "+03") or a name with a fixed offset
// ("UTC", "GMT", "Z", "BST", "CET", "EEST", "EST", "PDT", ...). Without a zone the
// time is UTC; a zone that cannot be read is logged (once) and read as UTC.
// Absent when the text does not start with 12 or 14 digits of a possible date.
std::optional<QDateTime> parseXMLTVDate(QStringView text);

} // namespace XMLTVParser
