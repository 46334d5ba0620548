// The M3U/M3U8 channel-list reader, and IPTVChannelEntry.
//
// The reader works on the UTF-8 bytes of a playlist, from memory, from a file
// mapped into memory or from a file read piece by piece, without ever making the
// whole text: a list is split into
// stretches of whole lines, one per thread, and read twice. The first pass counts
// each stretch's candidate stream lines (and notes what it leaves pending for the
// next stretch); the second builds every entry straight into its place in the
// result's compact storage (see TVM3UEntryList). Texts that repeat (groups,
// countries, logos, header values) are stored once per thread and shared.
// A read with an entry limit builds entries only up to the limit; past it the
// second pass keeps each candidate's address alone, so that repeats are still
// told apart and the entries beyond the limit counted as a full read counts them.

#include "TVM3UParser.h"

#include "TVByteSource.h"
#include "NimbOutsideText.h"
#include "TVGuardedMapping.h"
#include "TVParseWorkers.h"
#include "TVUtf8.h"

#include <QStringDecoder>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Blocks of memory from malloc or aligned_alloc, given back with free.
struct FreeMemory
{
    void operator()(void *memory) const { std::free(memory); }
};
using Block = std::unique_ptr<char[], FreeMemory>;

constexpr size_t kHugePage = size_t(2) << 20;

} // namespace

// The entries' texts in the blocks of the threads that read them, and one record
// per entry (see EntryRecord below) pointing into them.
struct TVM3UEntryList::Storage
{
    std::vector<Block> blocks;
    Block records;
    qsizetype count = 0;
};

// ---------------------------------------------------------------------------
IPTVChannelEntry::IPTVChannelEntry(QString name, const QUrl &streamURL, QString groupTitle,
    std::optional<QString> logoURLString, std::optional<QString> tvgID, std::optional<QString> countryCode,
    QMap<QString, QString> httpHeaders)
    : id(streamURL.toString(QUrl::FullyEncoded))
    , name(std::move(name))
    , groupTitle(std::move(groupTitle))
    , logoURLString(std::move(logoURLString))
    , tvgID(std::move(tvgID))
    , countryCode(std::move(countryCode))
    , httpHeaders(std::move(httpHeaders))
{ }

QUrl IPTVChannelEntry::streamURL() const
{
    return QUrl(id);
}

// ---------------------------------------------------------------------------
namespace TVM3UParser {

namespace {

using Bytes = std::string_view;

const unsigned char *bytesOf(Bytes text)
{
    return reinterpret_cast<const unsigned char *>(text.data());
}

bool isAsciiSpace(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

Bytes trimSpacesAndTabs(Bytes text)
{
    while (!text.empty() && isSpaceOrTab(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpaceOrTab(text.back()))
        text.remove_suffix(1);
    return text;
}

using TVUtf8::sequenceAt;

bool isValidUTF8(Bytes text)
{
    return TVUtf8::isValid(text);
}

bool isUnicodeSpaceAt(const unsigned char *p, const unsigned char *end, int &length)
{
    char32_t codePoint = 0;
    length = sequenceAt(p, end, codePoint);
    return length > 0 && QChar::isSpace(codePoint);
}

// Trimmed of white space at both ends, as QString::trimmed() trims the same text
// decoded (bytes that are not UTF-8 are never white space).
Bytes trimmedUnicode(Bytes text)
{
    const unsigned char *begin = bytesOf(text);
    const unsigned char *end = begin + text.size();
    while (begin < end) {
        int length = 1;
        if (isAsciiSpace(*begin) || (*begin >= 0x80 && isUnicodeSpaceAt(begin, end, length)))
            begin += length;
        else
            break;
    }
    while (end > begin) {
        if (isAsciiSpace(end[-1])) {
            --end;
            continue;
        }
        if (end[-1] < 0x80)
            break;
        const unsigned char *start = end - 1;
        while (start > begin && end - start < 4 && (*start & 0xC0) == 0x80)
            --start;
        int length = 0;
        if (!isUnicodeSpaceAt(start, end, length) || start + length != end)
            break;
        end = start;
    }
    return Bytes(reinterpret_cast<const char *>(begin), size_t(end - begin));
}

bool startsWith(Bytes text, Bytes prefix)
{
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

using TVUtf8::equalsAsciiNoCase;

bool startsWithAsciiNoCase(Bytes text, Bytes lower)
{
    return text.size() >= lower.size() && equalsAsciiNoCase(text.substr(0, lower.size()), lower);
}

QString toQString(Bytes text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<QString> toOptional(Bytes text)
{
    if (text.empty())
        return std::nullopt;
    return toQString(text);
}

// Calls onLine(line) for every line of `text`, split at LF, CRLF and lone CR,
// terminators left out.
template <typename OnLine> void forEachLine(Bytes text, OnLine &&onLine)
{
    const char *const data = text.data();
    const size_t size = text.size();
    size_t start = 0;
    while (start < size) {
        const void *lineFeed = std::memchr(data + start, '\n', size - start);
        const size_t lineEnd = lineFeed ? size_t(static_cast<const char *>(lineFeed) - data) : size;
        if (const void *carriageReturn = std::memchr(data + start, '\r', lineEnd - start)) {
            const size_t at = size_t(static_cast<const char *>(carriageReturn) - data);
            onLine(Bytes(data + start, at - start));
            start = at + 1 < size && data[at + 1] == '\n' ? at + 2 : at + 1;
            continue;
        }
        onLine(Bytes(data + start, lineEnd - start));
        start = lineEnd + 1;
    }
}

// ---------------------------------------------------------------------------
using Source = TVByteSource;

// Bytes read from a file at a time by one thread.
constexpr qint64 kBlockBytes = qint64(1) << 20;

// No real playlist line comes near this many characters: an info line with a
// long name and every attribute at its longest (addresses and header values of
// NimbOutsideText::maxAddressLength) is a few tens of thousands. Only the start
// of a longer line is read (see keptPart): whatever its length, nothing made from
// it is larger.
constexpr qsizetype kMaxLineUnits = 64 * 1024;

// The part of a line that is read: all of it, or its first kMaxLineUnits UTF-16
// units (each byte that is not UTF-8 one, as decoded), so that its bytes and the
// same line decoded first are cut at the same character.
Bytes keptPart(Bytes line)
{
    return line.substr(0, TVUtf8::prefixWithinUnits(line, kMaxLineUnits));
}

// Hands the lines of [begin, end) of the source to `handler`: handler.block(bytes)
// gets each run of whole lines before its lines, handler.line(line) each line,
// and handler.blockEnd() follows a run whose bytes are about to go (a file's
// buffer is refilled). A source in memory is one run.
template <typename Handler> void readLines(const Source &source, qint64 begin, qint64 end, Handler &handler)
{
    const auto onLine = [&handler](Bytes line) { handler.line(line); };
    if (const std::optional<Bytes> whole = source.whole()) {
        const Bytes stretch = whole->substr(size_t(begin), size_t(end - begin));
        handler.block(stretch);
        forEachLine(stretch, onLine);
        return;
    }
    QByteArray buffer;
    buffer.reserve(qsizetype(kBlockBytes) + 64 * 1024);
    qint64 at = begin;
    while (at < end) {
        const qint64 length = std::min(kBlockBytes, end - at);
        const qsizetype before = buffer.size();
        source.read(at, length, buffer);
        const qint64 got = qint64(buffer.size() - before);
        at = got < length ? end : at + got; // a short read ends the stretch
        // The run ends after the last line break; the rest waits for more bytes.
        qsizetype used = buffer.size();
        if (at < end)
            used = std::max(buffer.lastIndexOf('\n'), buffer.lastIndexOf('\r')) + 1;
        const Bytes run(buffer.constData(), size_t(used));
        handler.block(run);
        forEachLine(run, onLine);
        handler.blockEnd();
        // The unread rest moves to the front and the buffer keeps its memory:
        // removing from the front would only move the start, and the next read
        // would then allocate a fresh block (fresh pages to fault in) every time.
        const qsizetype rest = buffer.size() - used;
        std::memmove(buffer.data(), buffer.constData() + used, size_t(rest));
        buffer.resize(rest);
    }
}

// Where the line holding `offset` ends: just past the first LF at or after it, or
// the end of the source.
qint64 lineEndAfter(const Source &source, qint64 offset)
{
    QByteArray buffer;
    const qint64 size = source.size();
    while (offset < size) {
        buffer.resize(0);
        const Bytes window = source.read(offset, std::min<qint64>(64 * 1024, size - offset), buffer);
        if (window.empty())
            return size;
        const size_t lineFeed = window.find('\n');
        if (lineFeed != Bytes::npos)
            return offset + qint64(lineFeed) + 1;
        offset += qint64(window.size());
    }
    return size;
}

// ---------------------------------------------------------------------------
// What lines since the last stream line have set: the latest info line (its
// attributes are read only for a stream line that takes them) and the header
// options that followed it. The views point into the bytes being read, into a
// stretch's cleaned lines, or into an OwnedPending.
struct Pending
{
    bool hasInfo = false; // an info line came (and replaced everything before it)
    bool infoCut = false; // that line was longer than any real one and was cut
    Bytes info;
    Bytes userAgent; // from #EXTVLCOPT, non-empty
    Bytes referrer; // from #EXTVLCOPT, non-empty
};

// A Pending that keeps its own copies, to outlive the bytes it was read from.
struct OwnedPending
{
    bool hasInfo = false;
    bool infoCut = false;
    std::string info;
    std::string userAgent;
    std::string referrer;

    static OwnedPending copy(const Pending &pending)
    {
        return OwnedPending { pending.hasInfo, pending.infoCut, std::string(pending.info),
            std::string(pending.userAgent), std::string(pending.referrer) };
    }
    Pending view() const { return Pending { hasInfo, infoCut, info, userAgent, referrer }; }

    // This state with `later` read on top of it.
    void combine(const OwnedPending &later)
    {
        if (later.hasInfo) {
            *this = later;
            return;
        }
        if (!later.userAgent.empty())
            userAgent = later.userAgent;
        if (!later.referrer.empty())
            referrer = later.referrer;
    }
};

enum class LineKind { other, stream };

// The line reading shared by both passes: a line's kept part (see keptPart), cleaned
// by NimbOutsideText's rule (byte-order marks and the other zero-width and bidi
// characters dropped, control characters dropped or made spaces), trimmed; info
// and option lines taken into the pending state.
class LineReader
{
public:
    explicit LineReader(Pending start = {})
        : pending(start)
    { }

    Pending pending;
    // False when the lines are known to need no cleaning (the first pass over
    // them cleaned none): the check is then skipped.
    bool mayNeedCleaning = true;

    // The kind of a raw line; `line` is set to the trimmed text.
    LineKind read(Bytes raw, Bytes &line)
    {
        static constexpr Bytes userAgentOption("http-user-agent=");
        static constexpr Bytes referrerOption("http-referrer=");

        // Cleaned lines of earlier calls go, once what is pending no longer
        // points into them.
        if (!m_cleaned.empty()) {
            keepPending();
            m_cleaned.clear();
        }
        const Bytes kept = keptPart(raw);
        const bool cut = kept.size() < raw.size();
        raw = kept;
        line = raw;
        if (mayNeedCleaning && TVUtf8::needsCleaning(raw))
            line = cleaned(raw);
        line = trimmedUnicode(line);
        if (line.empty())
            return LineKind::other;
        if (startsWith(line, "#EXTINF:")) {
            pending = Pending {};
            pending.hasInfo = true;
            pending.infoCut = cut;
            pending.info = line;
            return LineKind::other;
        }
        if (startsWith(line, "#EXTVLCOPT:")) {
            const Bytes option = trimSpacesAndTabs(line.substr(11));
            if (startsWithAsciiNoCase(option, userAgentOption)) {
                const Bytes value = trimSpacesAndTabs(option.substr(userAgentOption.size()));
                if (!value.empty())
                    pending.userAgent = value;
            } else if (startsWithAsciiNoCase(option, referrerOption)) {
                const Bytes value = trimSpacesAndTabs(option.substr(referrerOption.size()));
                if (!value.empty())
                    pending.referrer = value;
            }
            return LineKind::other;
        }
        if (line.front() == '#')
            return LineKind::other;
        return LineKind::stream;
    }

    // The pending state copied out of bytes that are about to go.
    void keepPending()
    {
        OwnedPending owned = OwnedPending::copy(pending);
        m_kept = std::move(owned);
        pending = m_kept.view();
    }

    // The line read last, cleaned, when it had to be cleaned.
    const std::string *cleanedLine() const { return m_cleaned.empty() ? nullptr : &m_cleaned.back(); }

private:
    Bytes cleaned(Bytes raw)
    {
        std::string &text = m_cleaned.emplace_back();
        text.reserve(raw.size());
        TVUtf8::appendCleaned(text, raw);
        return text;
    }

    OwnedPending m_kept;
    std::deque<std::string> m_cleaned;
};

// The text before the first colon is "http" or "https" in any letter case.
// Checked before anything else, so that most rejected lines cost nothing more.
bool startsWithAllowedScheme(Bytes line)
{
    const size_t colon = line.find(':');
    return (colon == 4 || colon == 5) && equalsAsciiNoCase(line.substr(0, colon), colon == 4 ? "http" : "https");
}

// True when the text holds the tag of an HLS media or master playlist anywhere
// (exact letter case).
bool holdsHLSTag(Bytes text)
{
    static constexpr Bytes prefix("#EXT-X-");
    for (size_t at = text.find(prefix); at != Bytes::npos; at = text.find(prefix, at + 1)) {
        const Bytes rest = text.substr(at);
        if (startsWith(rest, "#EXT-X-TARGETDURATION") || startsWith(rest, "#EXT-X-STREAM-INF"))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The first pass over one stretch.
struct StretchScan
{
    qint64 begin = 0;
    qint64 end = 0;
    bool isHLS = false;
    bool cleanedLines = false; // some line had characters the cleaning rule changes
    qsizetype candidates = 0;
    qsizetype linesWithInvalidUTF8 = 0;
    bool sawStream = false;
    OwnedPending prefix; // pending at the first stream line, from this stretch alone (or at its end)
    OwnedPending tail; // pending after the last stream line
};

class StretchScanner
{
public:
    explicit StretchScanner(StretchScan &scan)
        : m_scan(scan)
    { }

    // Lines are still read after a tag is found, so that the damaged lines are
    // counted the same however the text is cut.
    void block(Bytes run)
    {
        if (holdsHLSTag(run))
            m_scan.isHLS = true;
    }

    void line(Bytes raw)
    {
        if (!isValidUTF8(keptPart(raw)))
            ++m_scan.linesWithInvalidUTF8;
        Bytes text;
        const LineKind kind = m_reader.read(raw, text);
        // A tag may hide behind a byte-order mark or a control character: such a
        // line is looked at cleaned.
        if (const std::string *cleaned = m_reader.cleanedLine()) {
            m_scan.cleanedLines = true;
            if (holdsHLSTag(*cleaned))
                m_scan.isHLS = true;
        }
        if (kind != LineKind::stream)
            return;
        if (!m_scan.sawStream) {
            m_scan.sawStream = true;
            m_scan.prefix = OwnedPending::copy(m_reader.pending);
        }
        if (startsWithAllowedScheme(text))
            ++m_scan.candidates;
        m_reader.pending = Pending {};
    }

    void blockEnd() { m_reader.keepPending(); }

    void finish()
    {
        if (m_scan.sawStream)
            m_scan.tail = OwnedPending::copy(m_reader.pending);
        else
            m_scan.prefix = OwnedPending::copy(m_reader.pending);
    }

private:
    StretchScan &m_scan;
    LineReader m_reader;
};

void scanStretch(const Source &source, StretchScan &scan)
{
    StretchScanner scanner(scan);
    readLines(source, scan.begin, scan.end, scanner);
    scanner.finish();
}

// ---------------------------------------------------------------------------
// Reading an info line.

enum AttributeIndex {
    groupTitle,
    tvgLogo,
    tvgID,
    tvgCountry,
    httpUserAgent,
    httpReferrer,
    tvgName,
    userAgent,
    referrer,
    attributeCount
};

constexpr Bytes kAttributeKeys[attributeCount] = {
    "group-title",
    "tvg-logo",
    "tvg-id",
    "tvg-country",
    "http-user-agent",
    "http-referrer",
    "tvg-name",
    "user-agent",
    "referrer",
};

// For each key, the first `key="value"` of the line (key in any ASCII letter
// case, not anchored to a word start, value one or more characters other than a
// double quote), trimmed. Empty when absent or when the quoted value holds only
// white space, which also counts as absent.
//
// One pass over the `="` spots of the line serves every key at once; an info line
// is read once however many attributes it carries.
void scanAttributes(Bytes line, const Bytes *keys, int keyCount, Bytes *values)
{
    bool found[attributeCount] = {};
    int left = keyCount;
    for (int k = 0; k < keyCount; ++k)
        values[k] = Bytes();
    const char *const chars = line.data();
    const size_t size = line.size();
    size_t eq = 0;
    while (left > 0 && eq + 1 < size) {
        const void *next = std::memchr(chars + eq, '=', size - eq - 1);
        if (!next)
            break;
        eq = size_t(static_cast<const char *>(next) - chars);
        if (chars[eq + 1] != '"') {
            ++eq;
            continue;
        }
        const void *closing = std::memchr(chars + eq + 2, '"', size - eq - 2);
        if (!closing)
            break; // no closing quote anywhere after: no later spot has one either
        const size_t close = size_t(static_cast<const char *>(closing) - chars);
        if (close > eq + 2) { // empty quotes never match
            const Bytes value = line.substr(eq + 2, close - eq - 2);
            // The key's last letter against the one before "=" first: most keys differ there.
            const char before = eq > 0 && chars[eq - 1] >= 'A' && chars[eq - 1] <= 'Z' ? char(chars[eq - 1] + 32)
                : eq > 0                                                             ? chars[eq - 1]
                                                                                     : '\0';
            for (int k = 0; k < keyCount; ++k) {
                if (found[k] || eq < keys[k].size() || (!keys[k].empty() && keys[k].back() != before))
                    continue;
                if (equalsAsciiNoCase(line.substr(eq - keys[k].size(), keys[k].size()), keys[k])) {
                    found[k] = true;
                    values[k] = trimmedUnicode(value);
                    --left;
                }
            }
        }
        ++eq;
    }
}

// The display name of an info line: the text after the first comma outside
// double quotes, that is after the attribute list, trimmed of spaces and tabs.
// A line whose quotes do not pair up falls back to the text after its last comma.
Bytes displayName(Bytes info)
{
    // Jumps from quote to quote: outside quotes the first comma ends the search
    // unless a quote comes before it; inside, only the closing quote matters.
    const char *const chars = info.data();
    const size_t size = info.size();
    bool quoted = false;
    size_t at = 0;
    while (at < size) {
        const void *quote = std::memchr(chars + at, '"', size - at);
        const size_t quoteAt = quote ? size_t(static_cast<const char *>(quote) - chars) : size;
        if (!quoted) {
            if (const void *comma = std::memchr(chars + at, ',', quoteAt - at))
                return trimSpacesAndTabs(info.substr(size_t(static_cast<const char *>(comma) - chars) + 1));
        }
        if (!quote)
            break;
        quoted = !quoted;
        at = quoteAt + 1;
    }
    if (!quoted)
        return {};
    const size_t comma = info.rfind(',');
    return comma == Bytes::npos ? Bytes() : trimSpacesAndTabs(info.substr(comma + 1));
}

bool isLowerAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// True when QUrl writes the line back unchanged in its encoded form, so that the
// line itself can serve as the id: a lower-case "http://" or "https://", a
// lower-case host name whose labels are 1 to 63 letters, digits and inner hyphens and whose
// last label starts with a letter (so never an IP address or an IDN), an optional
// port without a leading zero, then only characters that need no encoding, no
// percent sign and at most one "#". Anything else takes the general path.
// `hostEnd` is set to where the host name ends.
bool isPlainEncodedURL(Bytes line, size_t &hostStart, size_t &hostEnd)
{
    // QUrl refuses a host with a longer label: such lines take the general path.
    constexpr size_t kMaxLabelLength = 63;
    const size_t n = line.size();
    size_t i = 0;
    if (startsWith(line, "http://"))
        i = 7;
    else if (startsWith(line, "https://"))
        i = 8;
    else
        return false;
    hostStart = i;

    size_t labelStart = i;
    for (; i < n; ++i) {
        const char c = line[i];
        if (isLowerAlnum(c) || c == '-')
            continue;
        if (c != '.')
            break;
        if (i == labelStart || i - labelStart > kMaxLabelLength || line[labelStart] == '-' || line[i - 1] == '-')
            return false;
        if (startsWith(line.substr(labelStart, i - labelStart), "xn--"))
            return false;
        labelStart = i + 1;
    }
    if (i == labelStart || i - labelStart > kMaxLabelLength || line[i - 1] == '-'
        || !(line[labelStart] >= 'a' && line[labelStart] <= 'z')
        || startsWith(line.substr(labelStart, i - labelStart), "xn--"))
        return false;
    hostEnd = i;

    if (i < n && line[i] == ':') {
        const size_t portStart = ++i;
        int port = 0;
        for (; i < n && line[i] >= '0' && line[i] <= '9'; ++i) {
            port = port * 10 + (line[i] - '0');
            if (port > 65535)
                return false;
        }
        if (i == portStart || line[portStart] == '0')
            return false;
    }
    if (i < n && line[i] != '/' && line[i] != '?' && line[i] != '#')
        return false;

    // The characters that need no encoding: letters, digits and "-._~!$&'()*+,;=:@/?".
    static constexpr auto plain = [] {
        std::array<bool, 256> table {};
        for (int c = 'a'; c <= 'z'; ++c)
            table[size_t(c)] = table[size_t(c - 32)] = true;
        for (int c = '0'; c <= '9'; ++c)
            table[size_t(c)] = true;
        for (const char c : std::string_view("-._~!$&'()*+,;=:@/?"))
            table[static_cast<unsigned char>(c)] = true;
        return table;
    }();
    bool fragment = false;
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (plain[c])
            continue;
        if (c == '#' && !fragment) {
            fragment = true;
            continue;
        }
        return false;
    }
    return true;
}

// The name of an address that no info line named: the last path component
// without its extension, else the host, else "IPTV".
QString nameFromPathAndHost(QStringView path, const QString &host)
{
    while (path.endsWith(u'/'))
        path.chop(1);
    QStringView last = path.sliced(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot > 0)
        last = last.first(dot);
    if (!last.isEmpty())
        return last.toString();
    if (!host.isEmpty())
        return host;
    return QStringLiteral("IPTV");
}

// The same for a plain address (see isPlainEncodedURL), read from its text: its
// path has no escapes and no byte above ASCII, so the text is the decoded path.
Bytes nameFromPlainURL(Bytes line, size_t hostStart, size_t hostEnd)
{
    size_t pathEnd = line.size();
    for (size_t i = hostEnd; i < line.size(); ++i) {
        if (line[i] == '?' || line[i] == '#') {
            pathEnd = i;
            break;
        }
    }
    const size_t slash = line.find('/', hostEnd);
    Bytes path = slash < pathEnd ? line.substr(slash, pathEnd - slash) : Bytes();
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    const size_t lastSlash = path.rfind('/');
    Bytes last = lastSlash == Bytes::npos ? path : path.substr(lastSlash + 1);
    const size_t dot = last.rfind('.');
    if (dot != Bytes::npos && dot > 0)
        last = last.substr(0, dot);
    if (!last.empty())
        return last;
    if (hostEnd > hostStart)
        return line.substr(hostStart, hostEnd - hostStart);
    return "IPTV";
}

// Texts that repeat across a playlist (groups, countries, logos, header values)
// are stored once per thread and shared by the entries: a table of recent texts,
// one per slot of their hash, so that a lookup allocates nothing and a text that
// does not repeat costs one comparison.
template <typename Value, size_t kSlots = 256> class RecentCache
{
public:
    // The value kept for `key`, or made by make(key) in place of the slot's last.
    template <typename Make> const Value &get(Bytes key, Make &&make)
    {
        Slot &slot = m_slots[std::hash<Bytes> {}(key) & (kSlots - 1)];
        if (!slot.used || Bytes(slot.key) != key) {
            slot.key.assign(key);
            slot.value = make(key);
            slot.used = true;
        }
        return slot.value;
    }

private:
    struct Slot
    {
        bool used = false;
        std::string key;
        Value value;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(kSlots);
};

// ---------------------------------------------------------------------------
// The compact storage of the entries.

// Asks the kernel to back a large block that is about to be touched for the first
// time with huge pages (transparent huge pages, "madvise" mode). On virtual
// machines the first touch of fresh memory can cost more than filling it, and one
// fault per 2 MiB is far cheaper than one per 4 KiB. Only the whole huge pages
// inside the block are advised; without huge pages nothing changes.
void adviseHugePages(void *block, size_t bytes)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t begin = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const uintptr_t end = (start + bytes) & ~uintptr_t(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), size_t(end - begin), MADV_HUGEPAGE);
}

// `bytes` of memory left unset. A large block starts on a huge page and is
// advised whole, so that every part of it can be a huge page.
Block freshBlock(size_t bytes)
{
    bytes = std::max<size_t>(bytes, 1);
    void *memory = nullptr;
    if (bytes >= 2 * kHugePage) {
        bytes = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        memory = std::aligned_alloc(kHugePage, bytes);
        if (memory)
            adviseHugePages(memory, bytes);
    } else {
        memory = std::malloc(bytes);
    }
    if (!memory)
        qBadAlloc();
    return Block(static_cast<char *>(memory));
}

// An array of `count` values left unset, its huge pages advised.
template <typename T> std::unique_ptr<T[]> freshArray(size_t count)
{
    std::unique_ptr<T[]> array = std::make_unique_for_overwrite<T[]>(count);
    adviseHugePages(array.get(), count * sizeof(T));
    return array;
}

// The repeat check keeps 32 bits of each address's hash and 32-bit positions: a
// table a million entries share fits the cache better, and a list never holds
// 2^32 entries (each is well over a hundred bytes). Equal hashes are always
// confirmed by comparing the addresses.
using AddressHash = uint32_t;

AddressHash addressHash(Bytes id)
{
    const size_t hash = qHash(QByteArrayView(id.data(), qsizetype(id.size())), 0);
    return AddressHash(hash ^ (uint64_t(hash) >> 32));
}

// One entry of the storage. Texts are the UTF-8 the reader took (a country is
// upper-cased when the entry is made). A shared text is its length (4 bytes, any
// alignment) followed by its bytes; a field's text is never longer than its line.
struct EntryRecord
{
    const char *own; // the address (the id), name and guide id, back to back; null: not an entry
    uint32_t idLength;
    uint32_t nameLength;
    uint32_t tvgIDLength; // 0: none
    AddressHash hash;
    const char *group; // shared texts, null when absent
    const char *logo;
    const char *country;
    const char *headers; // the user agent's shared text, the referrer's right after it (empty: none)

    Bytes id() const { return Bytes(own, idLength); }
};

// What is kept of a candidate past the entries to be made: its address, for the
// repeat check alone. A quarter of an EntryRecord: a million of them are that
// much less fresh memory to touch.
struct AddressRecord
{
    const char *at; // null: not an entry
    uint32_t length;
    AddressHash hash;

    Bytes id() const { return Bytes(at, length); }
};

Bytes sharedText(const char *at)
{
    uint32_t length = 0;
    std::memcpy(&length, at, sizeof length);
    return Bytes(at + sizeof length, length);
}

// Memory for the texts of one thread's entries, handed out in order from blocks
// that stay where they are (the records point into them).
class TextArena
{
public:
    explicit TextArena(size_t blockBytes)
        : m_blockBytes(std::max<size_t>(blockBytes, 4096))
    { }

    char *take(size_t bytes)
    {
        if (bytes > m_left) {
            const size_t size = std::max(bytes, m_blockBytes);
            m_blocks.push_back(freshBlock(size));
            m_next = m_blocks.back().get();
            m_left = size;
        }
        char *const at = m_next;
        m_next += bytes;
        m_left -= bytes;
        return at;
    }

    char *putShared(char *at, Bytes text)
    {
        const uint32_t length = uint32_t(text.size());
        std::memcpy(at, &length, sizeof length);
        if (!text.empty())
            std::memcpy(at + sizeof length, text.data(), text.size());
        return at + sizeof length + text.size();
    }

    const char *shared(Bytes text)
    {
        char *const at = take(sizeof(uint32_t) + text.size());
        putShared(at, text);
        return at;
    }

    const char *sharedPair(Bytes first, Bytes second)
    {
        char *const at = take(2 * sizeof(uint32_t) + first.size() + second.size());
        putShared(putShared(at, first), second);
        return at;
    }

    std::vector<Block> takeBlocks() { return std::move(m_blocks); }

private:
    size_t m_blockBytes;
    std::vector<Block> m_blocks;
    char *m_next = nullptr;
    size_t m_left = 0;
};

// What one thread writes its entries' texts with.
struct EntryWriter
{
    explicit EntryWriter(size_t blockBytes)
        : arena(blockBytes)
    { }

    TextArena arena;
    RecentCache<const char *> groups;
    RecentCache<const char *> countries;
    RecentCache<const char *, 1024> logos; // many, and repeats further apart
    RecentCache<const char *> headerPairs;
    std::string headerKey;
    qsizetype cutTexts = 0; // texts cut, or left out, for their length

    template <size_t kSlots> const char *shared(RecentCache<const char *, kSlots> &cache, Bytes value)
    {
        if (value.empty())
            return nullptr;
        return cache.get(value, [this](Bytes key) { return arena.shared(key); });
    }
    const char *headers(Bytes agent, Bytes referer)
    {
        if (agent.empty() && referer.empty())
            return nullptr;
        headerKey.assign(agent);
        headerKey.push_back('\n'); // never inside a line
        headerKey.append(referer);
        return headerPairs.get(headerKey, [&](Bytes) { return arena.sharedPair(agent, referer); });
    }
};

// A text of an entry cut to `maxUnits` UTF-16 units (and trimmed again); counts
// the cut.
Bytes cappedText(Bytes text, qsizetype maxUnits, qsizetype &cuts)
{
    const size_t kept = TVUtf8::prefixWithinUnits(text, maxUnits);
    if (kept == text.size())
        return text;
    ++cuts;
    return trimmedUnicode(text.substr(0, kept));
}

// An address of an entry, left out (and counted) when longer than any real one:
// a cut address would point elsewhere.
Bytes cappedAddress(Bytes address, qsizetype &cuts)
{
    if (TVUtf8::prefixWithinUnits(address, NimbOutsideText::maxAddressLength) == address.size())
        return address;
    ++cuts;
    return {};
}

// A candidate stream line's address as an entry's id: the line itself when
// QUrl writes it back unchanged, else its encoded form (in `encoded`).
struct EntryAddress
{
    Bytes id;
    std::optional<QUrl> url; // set when the line took the general path
    QByteArray encoded;
    size_t hostStart = 0;
    size_t hostEnd = 0;
};

// False when the line is not an address of an allowed scheme, or one longer than
// any real address (counted in `cuts`).
bool readAddress(Bytes line, EntryAddress &address, qsizetype &cuts)
{
    if (cappedAddress(line, cuts).empty())
        return false;
    address.id = line;
    if (isPlainEncodedURL(line, address.hostStart, address.hostEnd))
        return true;
    address.url.emplace(toQString(line), QUrl::TolerantMode);
    if (!address.url->isValid())
        return false;
    const QString scheme = address.url->scheme(); // QUrl keeps schemes in lower case
    if (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https"))
        return false;
    address.encoded = address.url->toString(QUrl::FullyEncoded).toUtf8();
    address.id = Bytes(address.encoded.constData(), size_t(address.encoded.size()));
    // Encoding makes an address longer: what is kept is what counts.
    return !cappedAddress(address.id, cuts).empty();
}

// The texts of an entry besides its address, as kept (cut or left out, and
// counted in `cuts`, when longer than any real source writes them).
struct EntryTexts
{
    Bytes name;
    Bytes guideID;
    Bytes group;
    Bytes logo;
    Bytes country;
    Bytes userAgent;
    Bytes referrer;
    QByteArray madeName; // a name made from the address, when the info line gave none
};

void readTexts(Bytes line, const Pending &pending, const EntryAddress &address, EntryTexts &texts, qsizetype &cuts)
{
    using NimbOutsideText::maxAddressLength;
    using NimbOutsideText::maxNameLength;
    Bytes values[attributeCount] = {};
    Bytes name;
    if (pending.hasInfo) {
        if (pending.infoCut)
            ++cuts;
        scanAttributes(pending.info, kAttributeKeys, attributeCount, values);
        name = displayName(pending.info);
        if (name.empty())
            name = values[tvgName];
    }
    if (name.empty()) {
        if (address.url) {
            texts.madeName
                = nameFromPathAndHost(address.url->path(QUrl::FullyDecoded), address.url->host(QUrl::FullyDecoded))
                      .toUtf8();
            name = Bytes(texts.madeName.constData(), size_t(texts.madeName.size()));
        } else {
            name = nameFromPlainURL(line, address.hostStart, address.hostEnd);
        }
    }
    texts.name = cappedText(name, maxNameLength, cuts);
    texts.guideID = cappedText(values[tvgID], maxNameLength, cuts);
    texts.group = cappedText(values[groupTitle], maxNameLength, cuts);
    texts.logo = cappedAddress(values[tvgLogo], cuts);
    texts.country = cappedText(values[tvgCountry], maxNameLength, cuts);
    // An option line wins over the info line; the "http-" spelling over the plain one.
    const auto header = [](Bytes option, Bytes specific, Bytes plain) {
        return !option.empty() ? option : !specific.empty() ? specific : plain;
    };
    texts.userAgent
        = cappedText(header(pending.userAgent, values[httpUserAgent], values[userAgent]), maxAddressLength, cuts);
    texts.referrer = cappedAddress(header(pending.referrer, values[httpReferrer], values[referrer]), cuts);
}

// Fills `record` from a candidate stream line and what is pending for it; false
// when the line is not an address of an allowed scheme, or one longer than any
// real address (counted in `cuts`).
bool buildEntry(Bytes line, const Pending &pending, EntryRecord &record, EntryWriter &writer)
{
    EntryAddress address;
    if (!readAddress(line, address, writer.cutTexts))
        return false;
    EntryTexts texts;
    readTexts(line, pending, address, texts, writer.cutTexts);
    const Bytes id = address.id;

    char *const own = writer.arena.take(id.size() + texts.name.size() + texts.guideID.size());
    std::memcpy(own, id.data(), id.size());
    std::memcpy(own + id.size(), texts.name.data(), texts.name.size());
    if (!texts.guideID.empty())
        std::memcpy(own + id.size() + texts.name.size(), texts.guideID.data(), texts.guideID.size());
    record.own = own;
    record.idLength = uint32_t(id.size());
    record.nameLength = uint32_t(texts.name.size());
    record.tvgIDLength = uint32_t(texts.guideID.size());
    record.hash = addressHash(id);
    record.group = writer.shared(writer.groups, texts.group);
    record.logo = writer.shared(writer.logos, texts.logo);
    record.country = writer.shared(writer.countries, texts.country);
    record.headers = writer.headers(texts.userAgent, texts.referrer);
    return true;
}

// The same for a line past the entries to be made: only what tells repeats apart
// (the address, its hash) is kept, and the texts that would be cut are counted as
// buildEntry counts them. The address stays a view into `source` when it is one
// (bytes in memory outlive the read); anything else is copied.
bool countEntry(Bytes line, const Pending &pending, AddressRecord &record, EntryWriter &writer, Bytes source)
{
    EntryAddress address;
    if (!readAddress(line, address, writer.cutTexts))
        return false;
    // Every text of an entry is a part of the info line, an option value or, for
    // a plain address, of the address line; none holds more UTF-16 units than
    // bytes. When none of those is longer than the shortest limit, nothing can
    // be cut, and the info line need not be read at all.
    constexpr size_t kNeverCut = size_t(std::min(NimbOutsideText::maxNameLength, NimbOutsideText::maxAddressLength));
    const bool mayCut = address.url || line.size() > kNeverCut || pending.infoCut || pending.info.size() > kNeverCut
        || pending.userAgent.size() > kNeverCut || pending.referrer.size() > kNeverCut;
    if (mayCut) {
        EntryTexts texts;
        readTexts(line, pending, address, texts, writer.cutTexts);
    }
    Bytes id = address.id;
    const bool inSource = !source.empty() && id.data() >= source.data()
        && id.data() + id.size() <= source.data() + source.size();
    if (!inSource) {
        char *const own = writer.arena.take(std::max<size_t>(id.size(), 1));
        std::memcpy(own, id.data(), id.size());
        id = Bytes(own, id.size());
    }
    record.at = id.data();
    record.length = uint32_t(id.size());
    record.hash = addressHash(id);
    return true;
}

// The second pass over one stretch: every candidate's record, at its place, and
// the texts in this thread's own blocks.
class StretchBuilder
{
public:
    // Candidates from `made` on are only counted (see countEntry) into
    // `addresses`, `source` being the bytes in memory that are read (empty when
    // read piece by piece).
    StretchBuilder(const StretchScan &scan, const OwnedPending &carry, EntryRecord *records, qsizetype made,
        AddressRecord *addresses, Bytes source)
        : m_scan(scan)
        , m_reader(carry.view())
        // The texts kept are at most about the stretch's bytes; large blocks are
        // only reserved, and cost nothing until written.
        , m_writer(size_t(std::min<qint64>(scan.end - scan.begin + 4096, qint64(64) << 20)))
        , m_records(records)
        , m_made(made)
        , m_addresses(addresses)
        , m_source(source)
    {
        m_reader.mayNeedCleaning = scan.cleanedLines;
    }

    void block(Bytes) { }

    void line(Bytes raw)
    {
        Bytes text;
        if (m_reader.read(raw, text) != LineKind::stream)
            return;
        if (startsWithAllowedScheme(text) && m_next < m_scan.candidates) {
            const qsizetype at = m_next++;
            if (at < m_made) {
                if (!buildEntry(text, m_reader.pending, m_records[at], m_writer))
                    m_records[at].own = nullptr;
            } else if (!countEntry(text, m_reader.pending, m_addresses[at], m_writer, m_source)) {
                m_addresses[at].at = nullptr;
            }
        }
        m_reader.pending = Pending {};
    }

    void blockEnd() { m_reader.keepPending(); }

    // Candidates the first pass counted and this one did not reach (a file that
    // shrank between the passes) are no entries.
    void finish()
    {
        for (; m_next < m_scan.candidates; ++m_next) {
            if (m_next < m_made)
                m_records[m_next].own = nullptr;
            else
                m_addresses[m_next].at = nullptr;
        }
    }

    std::vector<Block> takeBlocks() { return m_writer.arena.takeBlocks(); }
    qsizetype cutTexts() const { return m_writer.cutTexts; }

private:
    const StretchScan &m_scan;
    LineReader m_reader;
    EntryWriter m_writer;
    EntryRecord *m_records;
    qsizetype m_made;
    AddressRecord *m_addresses;
    Bytes m_source;
    qsizetype m_next = 0;
};

// Stream lines per thread below which a playlist is read on the calling thread,
// and the bytes that make about that many.
constexpr qint64 kBytesPerWorker = qint64(4096) * 64;

TVM3UParseResult parseSource(const Source &source, int threads, qsizetype limit = -1)
{
    const qint64 size = source.size();
    // An explicit thread count is taken as it is, however small the text (tests
    // rely on that); otherwise small texts stay on the calling thread.
    const int workers
        = threads > 0 ? threads : int(std::clamp<qint64>(size / kBytesPerWorker, 1, TVParseWorkers::threadCount(0)));

    // Stretches of whole lines, cut just after a line feed.
    std::vector<StretchScan> scans(static_cast<size_t>(workers));
    qint64 from = 0;
    for (int i = 0; i < workers; ++i) {
        qint64 to = size;
        if (i + 1 < workers) {
            const qint64 aim = std::max(from, size * (i + 1) / workers);
            to = aim > 0 ? lineEndAfter(source, aim - 1) : 0;
        }
        scans[size_t(i)].begin = from;
        scans[size_t(i)].end = to;
        from = to;
    }
    TVParseWorkers::run(workers, [&](int part) { scanStretch(source, scans[size_t(part)]); });

    TVM3UParseResult result;
    bool isHLS = false;
    for (const StretchScan &scan : scans) {
        isHLS = isHLS || scan.isHLS;
        result.linesWithInvalidUTF8 += scan.linesWithInvalidUTF8;
    }
    if (isHLS)
        return result; // an HLS media or master playlist is one stream, not a channel list

    // What is pending at the start of each stretch, and where its entries go.
    std::vector<OwnedPending> carries(scans.size());
    std::vector<qsizetype> firsts(scans.size());
    qsizetype count = 0;
    OwnedPending carry;
    for (size_t i = 0; i < scans.size(); ++i) {
        carries[i] = carry;
        firsts[i] = count;
        count += scans[i].candidates;
        if (scans[i].sawStream) {
            carry = scans[i].tail;
        } else {
            carry.combine(scans[i].prefix);
        }
    }

    // The records are made here and filled by the threads, each its own part:
    // first touching that much fresh memory costs about as much as filling it,
    // and the threads share that out.
    auto storage = std::make_shared<TVM3UEntryList::Storage>();
    const std::optional<Bytes> whole = source.whole();
    const Bytes inMemory = whole ? *whole : Bytes();
    const size_t tableSize = std::bit_ceil(size_t(std::max<qsizetype>(count, 1)) * 2);
    const std::unique_ptr<uint32_t[]> table = freshArray<uint32_t>(tableSize);
    // With a limit, only the first `made` candidates become records of entries;
    // of the rest only the address is kept (in `addresses`, at the candidate's
    // index), to be counted. Candidates that are left out or repeat an address
    // make that many fewer entries: when the limit's last entry then lies past
    // `made`, the read runs again with `made` just past it (known by then).
    qsizetype made = limit < 0 ? count : std::min(count, limit);
    std::unique_ptr<AddressRecord[]> addresses;
    if (made < count)
        addresses = freshArray<AddressRecord>(size_t(count));
    qsizetype kept = 0;
    for (;;) {
        storage->records = freshBlock(size_t(made) * sizeof(EntryRecord));
        EntryRecord *const records = reinterpret_cast<EntryRecord *>(storage->records.get());
        std::vector<std::vector<Block>> blocks(scans.size());
        std::vector<qsizetype> cutTexts(scans.size());
        TVParseWorkers::run(workers, [&](int part) {
            const size_t i = size_t(part);
            StretchBuilder builder(scans[i], carries[i], records + firsts[i], std::max<qsizetype>(made - firsts[i], 0),
                addresses ? addresses.get() + firsts[i] : nullptr, inMemory);
            readLines(source, scans[i].begin, scans[i].end, builder);
            builder.finish();
            blocks[i] = builder.takeBlocks();
            cutTexts[i] = builder.cutTexts();
        });
        storage->blocks.clear();
        for (std::vector<Block> &part : blocks)
            std::move(part.begin(), part.end(), std::back_inserter(storage->blocks));
        result.textsCut = 0;
        for (const qsizetype cuts : cutTexts)
            result.textsCut += cuts;

        // Keep the first entry of every address, in order. The table holds the
        // kept place of an entry made, or (marked) the candidate index of an
        // address only counted.
        constexpr uint32_t kEmpty = ~uint32_t(0);
        constexpr uint32_t kCounted = uint32_t(1) << 31;
        std::fill_n(table.get(), tableSize, kEmpty);
        const auto idAt = [&](uint32_t value) {
            return value & kCounted ? addresses[value & ~kCounted].id() : records[value].id();
        };
        const auto hashAt = [&](uint32_t value) {
            return value & kCounted ? addresses[value & ~kCounted].hash : records[value].hash;
        };
        kept = 0;
        qsizetype limitAt = -1; // the candidate of the limit's last entry
        for (qsizetype i = 0; i < count; ++i) {
            const bool isMade = i < made;
            if (isMade ? !records[i].own : !addresses[i].at)
                continue;
            const AddressHash hash = isMade ? records[i].hash : addresses[i].hash;
            const Bytes id = isMade ? records[i].id() : addresses[i].id();
            size_t slot = hash & (tableSize - 1);
            bool repeat = false;
            while (table[slot] != kEmpty) {
                if (hashAt(table[slot]) == hash && idAt(table[slot]) == id) {
                    repeat = true;
                    break;
                }
                slot = (slot + 1) & (tableSize - 1);
            }
            if (repeat)
                continue;
            if (isMade) {
                if (kept != i)
                    records[kept] = records[i];
                table[slot] = uint32_t(kept);
            } else {
                table[slot] = uint32_t(i) | kCounted;
            }
            ++kept;
            if (kept == limit)
                limitAt = i;
        }
        const qsizetype needed = limit < 0 ? count : limit == 0 ? 0 : limitAt >= 0 ? limitAt + 1 : count;
        if (needed <= made)
            break;
        made = needed;
    }
    const qsizetype entries = limit < 0 ? kept : std::min(kept, limit);
    result.entriesBeyondLimit = kept - entries;
    storage->count = entries;
    result.entryList = TVM3UEntryList(std::move(storage));
    return result;
}

// QStrings made for shared texts, keyed by where the text is stored, so that
// entries made together share them as the entries of one read would: a table of
// recent ones, one per slot of the address.
template <typename Value> class MadeCache
{
public:
    template <typename Make> Value get(const char *key, Make &&make)
    {
        Slot &slot = m_slots[(reinterpret_cast<uintptr_t>(key) >> 3) & (kSlots - 1)];
        if (slot.key != key) {
            slot.key = key;
            slot.value = make();
        }
        return slot.value;
    }

private:
    static constexpr size_t kSlots = 512;
    struct Slot
    {
        const char *key = nullptr;
        Value value;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(kSlots);
};

struct MadeTexts
{
    MadeCache<QString> texts;
    MadeCache<QMap<QString, QString>> headers;
};

QString sharedQString(const char *at)
{
    return toQString(sharedText(at));
}

QMap<QString, QString> headerMap(const char *at)
{
    const Bytes agent = sharedText(at);
    const Bytes referer = sharedText(agent.data() + agent.size());
    QMap<QString, QString> map;
    if (!agent.empty())
        map.insert(QStringLiteral("User-Agent"), toQString(agent));
    if (!referer.empty())
        map.insert(QStringLiteral("Referer"), toQString(referer));
    return map;
}

// The entry of a record; `made` (when given) shares the texts of shared fields.
IPTVChannelEntry makeEntry(const EntryRecord &record, MadeTexts *made)
{
    const auto text = [made](const char *at) {
        return made ? made->texts.get(at, [at] { return sharedQString(at); }) : sharedQString(at);
    };
    IPTVChannelEntry entry;
    entry.id = toQString(record.id());
    entry.name = toQString(Bytes(record.own + record.idLength, record.nameLength));
    if (record.group)
        entry.groupTitle = text(record.group);
    if (record.logo)
        entry.logoURLString = text(record.logo);
    if (record.tvgIDLength > 0)
        entry.tvgID = toQString(Bytes(record.own + record.idLength + record.nameLength, record.tvgIDLength));
    if (record.country) {
        entry.countryCode = made ? made->texts.get(record.country, [&] { return sharedQString(record.country).toUpper(); })
                                 : sharedQString(record.country).toUpper();
    }
    if (record.headers) {
        entry.httpHeaders
            = made ? made->headers.get(record.headers, [&] { return headerMap(record.headers); }) : headerMap(record.headers);
    }
    return entry;
}

const EntryRecord *recordsOf(const TVM3UEntryList::Storage &storage)
{
    return reinterpret_cast<const EntryRecord *>(storage.records.get());
}

// ---------------------------------------------------------------------------
// The encoding of a playlist's bytes.

enum class ByteEncoding {
    utf8, // or anything else that is not told apart from it: read as UTF-8
    utf16LE, // with its byte-order mark
    utf16BE, // with its byte-order mark
    unreadable, // UTF-32, or UTF-16 without a byte-order mark
};

// The bytes the encoding is told from.
constexpr qint64 kEncodingSampleBytes = 512;

ByteEncoding encodingOf(Bytes text)
{
    if (startsWith(text, Bytes("\xFF\xFE\0\0", 4)) || startsWith(text, Bytes("\0\0\xFE\xFF", 4)))
        return ByteEncoding::unreadable; // UTF-32
    if (startsWith(text, "\xFF\xFE"))
        return ByteEncoding::utf16LE;
    if (startsWith(text, "\xFE\xFF"))
        return ByteEncoding::utf16BE;
    // Without a mark, UTF-16 and UTF-32 show themselves by the zero bytes beside
    // nearly every character of a playlist (its tags and addresses are ASCII):
    // a text in UTF-8 holds hardly any, let alone at every other byte.
    const Bytes sample = text.substr(0, size_t(kEncodingSampleBytes) & ~size_t(1));
    if (sample.size() < 4)
        return ByteEncoding::utf8;
    size_t zeros[2] = { 0, 0 };
    for (size_t i = 0; i < sample.size(); ++i) {
        if (sample[i] == '\0')
            ++zeros[i % 2];
    }
    const size_t pairs = sample.size() / 2;
    return zeros[0] * 2 >= pairs || zeros[1] * 2 >= pairs ? ByteEncoding::unreadable : ByteEncoding::utf8;
}

// UTF-16 (after its byte-order mark) as UTF-8, decoded a piece at a time so that
// the text is never held in UTF-16 and UTF-8 at once. Units that are not UTF-16
// (a lone surrogate, an odd last byte) become U+FFFD.
QByteArray utf8FromUTF16(Bytes text, bool bigEndian)
{
    QStringDecoder decoder(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
    QByteArray utf8;
    utf8.reserve(qsizetype(text.size() / 2));
    constexpr size_t kPiece = size_t(1) << 20; // even, so pieces end between units
    for (size_t at = 0; at < text.size(); at += kPiece) {
        const Bytes piece = text.substr(at, kPiece);
        utf8 += QString(decoder.decode(QByteArrayView(piece.data(), qsizetype(piece.size())))).toUtf8();
    }
    return utf8;
}

} // namespace

const QSet<QString> &allowedSchemes()
{
    static const QSet<QString> schemes { QStringLiteral("http"), QStringLiteral("https") };
    return schemes;
}

std::optional<QString> extractAttribute(QStringView key, QStringView line)
{
    const QByteArray lowerKey = key.toString().toLower().toUtf8();
    const QByteArray bytes = line.toUtf8();
    const Bytes keys[1] = { Bytes(lowerKey.constData(), size_t(lowerKey.size())) };
    Bytes value;
    scanAttributes(Bytes(bytes.constData(), size_t(bytes.size())), keys, 1, &value);
    return toOptional(value);
}

QList<IPTVChannelEntry> parse(const QString &text, int threads)
{
    // Decoded already: its UTF-8 is read as it is, whatever it looks like.
    const QByteArray bytes = text.toUtf8();
    const TVMemoryBytes source(Bytes(bytes.constData(), size_t(bytes.size())));
    return parseSource(source, threads).entryList.toList(-1, threads);
}

namespace {

TVM3UParseResult parseUTF8Limited(QByteArrayView bytes, int threads, qsizetype limit)
{
    const Bytes text(bytes.data(), size_t(bytes.size()));
    const ByteEncoding encoding = encodingOf(text);
    if (encoding == ByteEncoding::unreadable) {
        TVM3UParseResult result;
        result.unreadableEncoding = true;
        return result;
    }
    if (encoding != ByteEncoding::utf8) {
        const QByteArray utf8 = utf8FromUTF16(text.substr(2), encoding == ByteEncoding::utf16BE);
        return parseSource(TVMemoryBytes(Bytes(utf8.constData(), size_t(utf8.size()))), threads, limit);
    }
    const TVMemoryBytes source(text);
    return parseSource(source, threads, limit);
}

TVM3UParseResult parseFileLimited(const QString &path, int threads, qsizetype limit)
{
    // A regular file is mapped and parsed in place, as bytes in memory are.
    // Should another process cut it short meanwhile, the readers met zeros past
    // its new end: it is then read again whole into memory, so the result is
    // what the file holds now. Anything else (a device) is read piece by piece.
    {
        const TVGuardedMapping mapped(path);
        if (mapped.isOpen()) {
            const std::string_view bytes = mapped.bytes();
            TVM3UParseResult result
                = parseUTF8Limited(QByteArrayView(bytes.data(), qsizetype(bytes.size())), threads, limit);
            if (!mapped.wasCut())
                return result;
        }
    }
    if (const std::optional<QByteArray> bytes = readRegularFile(path))
        return parseUTF8Limited(*bytes, threads, limit);
    const TVFileBytes source(path);
    if (!source.isOpen())
        return {};
    QByteArray start;
    if (encodingOf(source.read(0, std::min<qint64>(source.size(), kEncodingSampleBytes), start))
        != ByteEncoding::utf8) {
        // Only a playlist in memory is decoded from another encoding (few are).
        QByteArray whole;
        source.read(0, source.size(), whole);
        return parseUTF8Limited(whole, threads, limit);
    }
    return parseSource(source, threads, limit);
}

} // namespace

TVM3UParseResult parseUTF8(QByteArrayView bytes, int threads)
{
    return parseUTF8Limited(bytes, threads, -1);
}

TVM3UParseResult parseUTF8Within(QByteArrayView bytes, qsizetype entryLimit, int threads)
{
    return parseUTF8Limited(bytes, threads, std::max<qsizetype>(entryLimit, 0));
}

TVM3UParseResult parseFile(const QString &path, int threads)
{
    return parseFileLimited(path, threads, -1);
}

TVM3UParseResult parseFileWithin(const QString &path, qsizetype entryLimit, int threads)
{
    return parseFileLimited(path, threads, std::max<qsizetype>(entryLimit, 0));
}

TVDecodedText decodeUTF8(QByteArrayView bytes)
{
    TVDecodedText decoded;
    decoded.text = QString::fromUtf8(bytes);
    forEachLine(Bytes(bytes.data(), size_t(bytes.size())), [&](Bytes line) {
        if (!isValidUTF8(keptPart(line))) // as the parser reads lines
            ++decoded.linesWithInvalidUTF8;
    });
    return decoded;
}

} // namespace TVM3UParser

// ---------------------------------------------------------------------------
TVM3UEntryList::TVM3UEntryList(std::shared_ptr<const Storage> storage)
    : m_storage(std::move(storage))
{ }

qsizetype TVM3UEntryList::size() const
{
    return m_storage ? m_storage->count : 0;
}

IPTVChannelEntry TVM3UEntryList::at(qsizetype index) const
{
    Q_ASSERT(index >= 0 && index < size());
    return TVM3UParser::makeEntry(TVM3UParser::recordsOf(*m_storage)[index], nullptr);
}

QList<IPTVChannelEntry> TVM3UEntryList::toList(qsizetype limit, int threads) const
{
    const qsizetype count = limit < 0 ? size() : std::min(limit, size());
    if (count == 0)
        return {};
    // Made in parts, one per thread, each straight into its place; entries of one
    // part share their texts.
    constexpr qsizetype kEntriesPerWorker = 16384;
    const int workers = threads > 0
        ? threads
        : int(std::clamp<qsizetype>(count / kEntriesPerWorker, 1, TVParseWorkers::threadCount(0)));
    QArrayDataPointer<IPTVChannelEntry> storage(QTypedArrayData<IPTVChannelEntry>::allocate(count));
    if (!storage.data())
        qBadAlloc();
    IPTVChannelEntry *const made = storage.data();
    const TVM3UParser::EntryRecord *const records = TVM3UParser::recordsOf(*m_storage);
    TVParseWorkers::run(workers, [&](int part) {
        TVM3UParser::MadeTexts texts;
        const qsizetype end = count * (part + 1) / workers;
        for (qsizetype i = count * part / workers; i < end; ++i)
            new (made + i) IPTVChannelEntry(TVM3UParser::makeEntry(records[i], &texts));
    });
    storage.size = count;
    return QList<IPTVChannelEntry>(std::move(storage));
}
