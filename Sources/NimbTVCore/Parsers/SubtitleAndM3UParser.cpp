#include "SubtitleAndM3UParser.h"

#include <QStringList>

#include "TVParseWorkers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr QChar kByteOrderMark(0xFEFF);

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// ASCII letters compared without case; `lower` is already lower-case ASCII.
bool equalsAsciiNoCase(QStringView text, QLatin1StringView lower)
{
    if (text.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != lower[i].unicode())
            return false;
    }
    return true;
}

// The text without byte-order marks, split at LF, CRLF and lone CR. The views point
// into `text`, which the caller keeps alive.
QList<QStringView> splitLines(const QString &text)
{
    QList<QStringView> lines;
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    while (p < end) {
        const QChar *start = p;
        while (p < end && *p != u'\n' && *p != u'\r')
            ++p;
        lines.append(QStringView(start, p));
        if (p < end) {
            if (*p == u'\r' && p + 1 < end && p[1] == u'\n')
                ++p;
            ++p;
        }
    }
    return lines;
}

QString withoutByteOrderMarks(const QString &text)
{
    if (!text.contains(kByteOrderMark))
        return text;
    QString copy = text;
    copy.remove(kByteOrderMark);
    return copy;
}

} // namespace

// ---------------------------------------------------------------------------
IPTVChannelEntry::IPTVChannelEntry(QString name, QUrl streamURL, QString groupTitle,
    std::optional<QString> logoURLString, std::optional<QString> tvgID, std::optional<QString> countryCode,
    QMap<QString, QString> httpHeaders)
    : id(streamURL.toString(QUrl::FullyEncoded))
    , name(std::move(name))
    , streamURL(std::move(streamURL))
    , groupTitle(std::move(groupTitle))
    , logoURLString(std::move(logoURLString))
    , tvgID(std::move(tvgID))
    , countryCode(std::move(countryCode))
    , httpHeaders(std::move(httpHeaders))
{ }

// ---------------------------------------------------------------------------
namespace TVM3UParser {

namespace {

enum AttributeIndex { groupTitle, tvgLogo, tvgID, tvgCountry, httpUserAgent, httpReferrer, tvgName, attributeCount };

constexpr QLatin1StringView kAttributeKeys[attributeCount] = {
    QLatin1StringView("group-title"),
    QLatin1StringView("tvg-logo"),
    QLatin1StringView("tvg-id"),
    QLatin1StringView("tvg-country"),
    QLatin1StringView("http-user-agent"),
    QLatin1StringView("http-referrer"),
    QLatin1StringView("tvg-name"),
};

// For each key, the first `key="value"` of the line (key in any ASCII letter
// case, not anchored to a word start, value one or more characters other than a
// double quote), trimmed. A null view when absent; an empty one when the quoted
// value holds only white space, which also counts as absent.
//
// One pass over the `="` spots of the line serves every key at once; an info line
// is read once however many attributes it carries.
void scanAttributes(QStringView line, const QLatin1StringView *keys, int keyCount, QStringView *values, bool *found)
{
    for (int k = 0; k < keyCount; ++k)
        found[k] = false;
    int left = keyCount;
    // A plain loop rather than indexOf calls: an info line holds a dozen or more
    // "=" and quotes, and a library call per character found costs more than the
    // scan itself.
    const QChar *const chars = line.constData();
    const qsizetype size = line.size();
    for (qsizetype eq = 0; eq + 1 < size && left > 0; ++eq) {
        if (chars[eq] != u'=' || chars[eq + 1] != u'"')
            continue;
        qsizetype close = eq + 2;
        while (close < size && chars[close] != u'"')
            ++close;
        if (close == size)
            break; // no closing quote anywhere after: no later spot has one either
        if (close == eq + 2)
            continue; // empty quotes never match
        const QStringView value = line.sliced(eq + 2, close - eq - 2);
        for (int k = 0; k < keyCount; ++k) {
            if (found[k] || eq < keys[k].size())
                continue;
            if (equalsAsciiNoCase(line.sliced(eq - keys[k].size(), keys[k].size()), keys[k])) {
                found[k] = true;
                values[k] = value.trimmed();
                --left;
            }
        }
    }
    for (int k = 0; k < keyCount; ++k) {
        if (!found[k] || values[k].isEmpty())
            values[k] = QStringView();
    }
}

std::optional<QString> toOptional(QStringView view)
{
    if (view.isEmpty())
        return std::nullopt;
    return view.toString();
}

// The text before the first colon is "http" or "https" in any letter case.
// Checked before QUrl parses the line, so that most rejected lines never reach it.
bool startsWithAllowedScheme(QStringView line)
{
    const qsizetype colon = line.indexOf(u':');
    return (colon == 4 || colon == 5)
        && equalsAsciiNoCase(line.first(colon), colon == 4 ? QLatin1StringView("http") : QLatin1StringView("https"));
}

bool isLowerAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// True when QUrl writes the line back unchanged in its encoded form, so that the
// line itself can serve as the id: a lower-case "http://" or "https://", a
// lower-case host name whose labels are letters, digits and inner hyphens and whose
// last label starts with a letter (so never an IP address or an IDN), an optional
// port without a leading zero, then only characters that need no encoding, no
// percent sign and at most one "#". Anything else takes the general path.
bool isPlainEncodedURL(QStringView line)
{
    const qsizetype n = line.size();
    qsizetype i = 0;
    if (line.startsWith(u"http://"))
        i = 7;
    else if (line.startsWith(u"https://"))
        i = 8;
    else
        return false;

    qsizetype labelStart = i;
    for (; i < n; ++i) {
        const char16_t c = line[i].unicode();
        if (isLowerAlnum(c) || c == u'-')
            continue;
        if (c != u'.')
            break;
        if (i == labelStart || line[labelStart] == u'-' || line[i - 1] == u'-')
            return false;
        if (line.sliced(labelStart, i - labelStart).startsWith(u"xn--"))
            return false;
        labelStart = i + 1;
    }
    if (i == labelStart || line[i - 1] == u'-' || !(line[labelStart] >= u'a' && line[labelStart] <= u'z')
        || line.sliced(labelStart, i - labelStart).startsWith(u"xn--"))
        return false;

    if (i < n && line[i] == u':') {
        const qsizetype portStart = ++i;
        int port = 0;
        for (; i < n && line[i] >= u'0' && line[i] <= u'9'; ++i) {
            port = port * 10 + (line[i].unicode() - u'0');
            if (port > 65535)
                return false;
        }
        if (i == portStart || line[portStart] == u'0')
            return false;
    }
    if (i < n && line[i] != u'/' && line[i] != u'?' && line[i] != u'#')
        return false;

    static constexpr char16_t kAllowed[] = u"-._~!$&'()*+,;=:@/?";
    bool fragment = false;
    for (; i < n; ++i) {
        const char16_t c = line[i].unicode();
        if (isLowerAlnum(c) || (c >= u'A' && c <= u'Z'))
            continue;
        if (c == u'#' && !fragment) {
            fragment = true;
            continue;
        }
        if (c >= 128 || !std::char_traits<char16_t>::find(kAllowed, std::size(kAllowed) - 1, c))
            return false;
    }
    return true;
}

// Trimmed of ASCII white space, falling back to Unicode white space only when the
// ends hold a character outside ASCII.
QStringView trimmedLine(QStringView line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line[begin].unicode() <= u' ' && line[begin].isSpace())
        ++begin;
    while (end > begin && line[end - 1].unicode() <= u' ' && line[end - 1].isSpace())
        --end;
    line = line.sliced(begin, end - begin);
    if (!line.isEmpty() && (line.front().unicode() >= 128 || line.back().unicode() >= 128))
        return line.trimmed();
    return line;
}

// The name of an address that no info line named: the last path component
// without its extension, else the host, else "IPTV".
QString nameFromURL(const QUrl &url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    QStringView last = QStringView(path).sliced(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot > 0)
        last = last.first(dot);
    if (!last.isEmpty())
        return last.toString();
    const QString host = url.host(QUrl::FullyDecoded);
    if (!host.isEmpty())
        return host;
    return QStringLiteral("IPTV");
}

// What the lines since the last stream line have set: the latest info line (its
// attributes are read later, off the scanning thread) and the header options
// that followed it.
struct Pending
{
    bool hasInfo = false; // an info line came (and replaced everything before it)
    QStringView info;
    QStringView userAgent; // from #EXTVLCOPT, non-empty
    QStringView referrer; // from #EXTVLCOPT, non-empty

    // The state after `later` was read on top of `earlier`.
    static Pending combine(const Pending &earlier, const Pending &later)
    {
        if (later.hasInfo)
            return later;
        Pending result = earlier;
        if (!later.userAgent.isEmpty())
            result.userAgent = later.userAgent;
        if (!later.referrer.isEmpty())
            result.referrer = later.referrer;
        return result;
    }
};

struct Candidate
{
    QStringView line;
    Pending pending;
};

// One stretch of whole lines, scanned on its own: what came before its first
// stream line (to be put on top of what earlier stretches left pending), its
// candidate stream lines, and what is pending after its last stream line.
struct Stretch
{
    QStringView text;
    bool isHLS = false;
    Pending prefix; // what is pending at the first stream line, from this stretch alone
    bool sawStream = false;
    bool firstStreamIsCandidate = false;
    std::vector<Candidate> candidates;
    Pending tail; // what is pending after the last stream line
};

// True when the text holds the tag of an HLS media or master playlist anywhere
// (exact letter case).
bool holdsHLSTag(QStringView text)
{
    for (qsizetype at = text.indexOf(u'#'); at >= 0; at = text.indexOf(u'#', at + 1)) {
        const QStringView rest = text.sliced(at);
        if (rest.startsWith(u"#EXT-X-")
            && (rest.startsWith(u"#EXT-X-TARGETDURATION") || rest.startsWith(u"#EXT-X-STREAM-INF")))
            return true;
    }
    return false;
}

void scanStretch(Stretch &stretch)
{
    if (holdsHLSTag(stretch.text)) {
        stretch.isHLS = true;
        return;
    }
    static constexpr QLatin1StringView userAgentOption("http-user-agent=");
    static constexpr QLatin1StringView referrerOption("http-referrer=");

    Pending pending;
    const QStringView text = stretch.text;
    // About one stream line per 200 characters in real lists: grown once or twice
    // at most, instead of many times on every thread at once.
    stretch.candidates.reserve(size_t(text.size() / 200) + 16);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = trimmedLine(text.sliced(start, end - start));
        start = end + 1;
        if (line.isEmpty())
            continue;
        if (line.startsWith(u"#EXTINF:")) {
            pending = Pending {};
            pending.hasInfo = true;
            pending.info = line;
            continue;
        }
        if (line.startsWith(u"#EXTVLCOPT:")) {
            const QStringView option = trimSpacesAndTabs(line.sliced(11));
            if (option.startsWith(userAgentOption, Qt::CaseInsensitive)) {
                const QStringView value = trimSpacesAndTabs(option.sliced(userAgentOption.size()));
                if (!value.isEmpty())
                    pending.userAgent = value;
            } else if (option.startsWith(referrerOption, Qt::CaseInsensitive)) {
                const QStringView value = trimSpacesAndTabs(option.sliced(referrerOption.size()));
                if (!value.isEmpty())
                    pending.referrer = value;
            }
            continue;
        }
        if (line.startsWith(u'#'))
            continue;
        // A candidate stream line: whatever becomes of it, the pending info is used up.
        const bool candidate = startsWithAllowedScheme(line);
        if (!stretch.sawStream) {
            stretch.sawStream = true;
            stretch.prefix = pending;
            stretch.firstStreamIsCandidate = candidate;
        }
        if (candidate)
            stretch.candidates.push_back(Candidate { line, pending });
        pending = Pending {};
    }
    if (stretch.sawStream)
        stretch.tail = pending;
    else
        stretch.prefix = pending;
}

// The entry a candidate line makes, or false when the line is not an address of
// an allowed scheme.
// Texts that repeat across a playlist (groups, countries, header values) are
// made once per thread and shared by the entries.
class TextCache
{
public:
    const QString &get(QStringView text, bool upperCase = false)
    {
        auto &map = upperCase ? m_upper : m_plain;
        const std::u16string_view key(text.utf16(), size_t(text.size()));
        auto it = map.find(key);
        if (it == map.end()) {
            if (map.size() > 4096)
                map.clear(); // a list where nothing repeats: stop growing
            it = map.emplace(key, upperCase ? text.toString().toUpper() : text.toString()).first;
        }
        return it->second;
    }

private:
    std::unordered_map<std::u16string_view, QString> m_plain;
    std::unordered_map<std::u16string_view, QString> m_upper;
};

bool buildEntry(const Candidate &candidate, IPTVChannelEntry &entry, TextCache &cache)
{
    static const QString userAgentHeader = QStringLiteral("User-Agent");
    static const QString refererHeader = QStringLiteral("Referer");

    const QString line = candidate.line.toString();
    QUrl url(line, QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    if (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https"))
        return false;
    entry.id = isPlainEncodedURL(line) ? line : url.toString(QUrl::FullyEncoded);

    const Pending &pending = candidate.pending;
    QStringView values[attributeCount];
    if (pending.hasInfo) {
        bool found[attributeCount];
        scanAttributes(pending.info, kAttributeKeys, attributeCount, values, found);
        const qsizetype comma = pending.info.lastIndexOf(u',');
        const QStringView display = comma >= 0 ? trimSpacesAndTabs(pending.info.sliced(comma + 1)) : QStringView();
        const QStringView name = display.isEmpty() ? values[tvgName] : display;
        if (!name.isEmpty())
            entry.name = name.toString();
    }
    if (entry.name.isEmpty())
        entry.name = nameFromURL(url);
    entry.streamURL = std::move(url);
    if (!values[groupTitle].isEmpty())
        entry.groupTitle = cache.get(values[groupTitle]);
    entry.logoURLString = toOptional(values[tvgLogo]);
    entry.tvgID = toOptional(values[tvgID]);
    if (!values[tvgCountry].isEmpty())
        entry.countryCode = cache.get(values[tvgCountry], true);
    const QStringView userAgent = pending.userAgent.isEmpty() ? values[httpUserAgent] : pending.userAgent;
    const QStringView referrer = pending.referrer.isEmpty() ? values[httpReferrer] : pending.referrer;
    if (!userAgent.isEmpty())
        entry.httpHeaders.insert(userAgentHeader, cache.get(userAgent));
    if (!referrer.isEmpty())
        entry.httpHeaders.insert(refererHeader, cache.get(referrer));
    return true;
}

// Stream lines per thread below which a playlist is read on the calling thread.
constexpr qsizetype kLinesPerWorker = 4096;

} // namespace

const QSet<QString> &allowedSchemes()
{
    static const QSet<QString> schemes { QStringLiteral("http"), QStringLiteral("https") };
    return schemes;
}

std::optional<QString> extractAttribute(QStringView key, QStringView line)
{
    const QByteArray latinKey = key.toString().toLower().toLatin1();
    const QLatin1StringView keys[1] = { QLatin1StringView(latinKey) };
    QStringView value;
    bool found = false;
    scanAttributes(line, keys, 1, &value, &found);
    return toOptional(value);
}

QList<IPTVChannelEntry> parse(const QString &input, int threads)
{
    QString text = input;
    if (text.contains(u'\r') || text.contains(kByteOrderMark)) {
        text.remove(kByteOrderMark);
        text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
        text.replace(u'\r', u'\n');
    }

    // Scan: stretches of whole lines, one per thread for a large text.
    // An explicit thread count is taken as it is, however small the text (tests
    // rely on that); otherwise small texts stay on the calling thread.
    const int workers = threads > 0
        ? threads
        : int(std::clamp<qsizetype>(text.size() / (kLinesPerWorker * 64), 1, TVParseWorkers::threadCount(0)));
    std::vector<Stretch> stretches(static_cast<size_t>(workers));
    qsizetype from = 0;
    for (int i = 0; i < workers; ++i) {
        qsizetype to = i + 1 == workers ? text.size() : text.size() * (i + 1) / workers;
        if (to < text.size()) {
            const qsizetype lineEnd = text.indexOf(u'\n', std::max(to, from));
            to = lineEnd < 0 ? text.size() : lineEnd + 1;
        }
        stretches[size_t(i)].text = QStringView(text).sliced(from, to - from);
        from = to;
    }
    TVParseWorkers::run(workers, [&](int part) { scanStretch(stretches[size_t(part)]); });

    // Join: the info pending at the end of one stretch belongs to the first stream
    // line of the next.
    std::vector<Candidate> candidates;
    Pending carry;
    for (Stretch &stretch : stretches) {
        if (stretch.isHLS)
            return {}; // an HLS media or master playlist is one stream, not a channel list
        const Pending atFirstStream = Pending::combine(carry, stretch.prefix);
        if (!stretch.sawStream) {
            carry = atFirstStream;
            continue;
        }
        if (stretch.firstStreamIsCandidate)
            stretch.candidates.front().pending = atFirstStream;
        carry = stretch.tail;
        candidates.insert(candidates.end(), stretch.candidates.begin(), stretch.candidates.end());
    }

    // Build: every candidate's entry, spread over the threads.
    const qsizetype count = qsizetype(candidates.size());
    QList<IPTVChannelEntry> entries(count);
    std::vector<size_t> hashes(static_cast<size_t>(count));
    std::vector<char> valid(static_cast<size_t>(count));
    const int builders = threads > 0
        ? int(std::clamp<qsizetype>(count, 1, threads))
        : int(std::clamp<qsizetype>(count / kLinesPerWorker, 1, TVParseWorkers::threadCount(0)));
    IPTVChannelEntry *const built = entries.data();
    TVParseWorkers::run(builders, [&](int part) {
        const qsizetype begin = count * part / builders;
        const qsizetype end = count * (part + 1) / builders;
        TextCache cache;
        for (qsizetype i = begin; i < end; ++i) {
            valid[size_t(i)] = buildEntry(candidates[size_t(i)], built[i], cache);
            if (valid[size_t(i)])
                hashes[size_t(i)] = qHash(built[i].id, 0);
        }
    });

    // Keep the first entry of every address, in order.
    const size_t tableSize = std::bit_ceil(size_t(std::max<qsizetype>(count, 1)) * 2);
    std::vector<qsizetype> table(tableSize, -1);
    qsizetype kept = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (!valid[size_t(i)])
            continue;
        size_t slot = hashes[size_t(i)] & (tableSize - 1);
        bool repeat = false;
        while (table[slot] >= 0) {
            const qsizetype other = table[slot];
            if (hashes[size_t(other)] == hashes[size_t(i)] && built[other].id == built[i].id) {
                repeat = true;
                break;
            }
            slot = (slot + 1) & (tableSize - 1);
        }
        if (repeat)
            continue;
        if (kept != i) {
            built[kept] = std::move(built[i]);
            hashes[size_t(kept)] = hashes[size_t(i)];
        }
        table[slot] = kept;
        ++kept;
    }
    entries.resize(kept);
    return entries;
}

} // namespace TVM3UParser

// ---------------------------------------------------------------------------
namespace TVSubtitleParser {

namespace {

// A run of decimal digits with at most one full stop and at least one digit.
std::optional<double> parseDecimal(QStringView text)
{
    bool digit = false;
    bool dot = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digit = true;
        } else if (c == u'.' && !dot) {
            dot = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit)
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> parseTimestamp(QStringView input)
{
    QString text = input.toString();
    text.replace(u',', u'.');
    QStringView pieces[3];
    int count = 0;
    for (const QStringView piece : QStringView(text).tokenize(u':', Qt::SkipEmptyParts)) {
        if (count == 3)
            return std::nullopt;
        pieces[count++] = piece;
    }
    if (count < 2)
        return std::nullopt;
    double values[3] = { 0, 0, 0 };
    for (int i = 0; i < count; ++i) {
        const std::optional<double> value = parseDecimal(pieces[i]);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    const double seconds = count == 2 ? values[0] * 60 + values[1] : values[0] * 3600 + values[1] * 60 + values[2];
    if (!std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

std::optional<std::pair<double, double>> parseTimingLine(QStringView line)
{
    const qsizetype arrow = line.indexOf(u"-->");
    if (arrow < 0)
        return std::nullopt;
    const QStringView startText = trimSpacesAndTabs(line.first(arrow));
    QStringView endPiece = line.sliced(arrow + 3);
    const qsizetype nextArrow = endPiece.indexOf(u"-->");
    if (nextArrow >= 0)
        endPiece = endPiece.first(nextArrow);
    QStringView endText = trimSpacesAndTabs(endPiece);
    for (qsizetype i = 0; i < endText.size(); ++i) {
        if (isSpaceOrTab(endText[i])) {
            endText = endText.first(i);
            break;
        }
    }
    const std::optional<double> start = parseTimestamp(startText);
    const std::optional<double> end = parseTimestamp(endText);
    if (!start || !end)
        return std::nullopt;
    return std::make_pair(*start, *end);
}

QString cleanCueLine(QStringView line)
{
    // Markup tags: the leftmost "<", one or more characters other than ">", and a ">".
    QString text;
    text.reserve(line.size());
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] == u'<' && i + 1 < line.size() && line[i + 1] != u'>') {
            const qsizetype close = line.indexOf(u'>', i + 2);
            if (close >= 0) {
                i = close + 1;
                continue;
            }
        }
        text.append(line[i]);
        ++i;
    }
    if (text.contains(u'&')) {
        // In this order: "&amp;" before the others, so "&amp;lt;" ends as "<".
        text.replace(QLatin1StringView("&nbsp;"), QLatin1StringView(" "));
        text.replace(QLatin1StringView("&amp;"), QLatin1StringView("&"));
        text.replace(QLatin1StringView("&lt;"), QLatin1StringView("<"));
        text.replace(QLatin1StringView("&gt;"), QLatin1StringView(">"));
        text.replace(QLatin1StringView("&#39;"), QLatin1StringView("'"));
        text.replace(QLatin1StringView("&quot;"), QLatin1StringView("\""));
    }
    return text.trimmed();
}

QStringList deduplicateLines(const QStringList &lines)
{
    QStringList kept;
    kept.reserve(lines.size());
    for (const QString &line : lines) {
        if (kept.isEmpty() || kept.constLast() != line)
            kept.append(line);
    }
    return kept;
}

QList<TVSubtitleCue> parse(const QString &input)
{
    const QString text = withoutByteOrderMarks(input);
    const QList<QStringView> lines = splitLines(text);

    QList<TVSubtitleCue> cues;
    qint64 counter = 1;
    qsizetype i = 0;
    while (i < lines.size()) {
        const QStringView line = trimSpacesAndTabs(lines[i]);
        std::optional<std::pair<double, double>> timing;
        if (line.contains(u"-->"))
            timing = parseTimingLine(line);
        if (!timing) {
            ++i;
            continue;
        }
        // The body runs to the first blank line; a timing line inside it is text.
        QStringList body;
        qsizetype j = i + 1;
        for (; j < lines.size(); ++j) {
            const QStringView bodyLine = trimSpacesAndTabs(lines[j]);
            if (bodyLine.isEmpty())
                break;
            QString cleaned = cleanCueLine(bodyLine);
            if (!cleaned.isEmpty())
                body.append(std::move(cleaned));
        }
        const QString joined = deduplicateLines(body).join(u'\n');
        if (!joined.isEmpty() && timing->second > timing->first)
            cues.append(TVSubtitleCue { counter++, timing->first, timing->second, joined });
        i = j;
    }

    // Rolling captions repeat one line over consecutive cues: join them.
    QList<TVSubtitleCue> merged;
    merged.reserve(cues.size());
    for (TVSubtitleCue &cue : cues) {
        if (!merged.isEmpty()) {
            TVSubtitleCue &last = merged.last();
            if (cue.text == last.text && cue.startTime - last.endTime < 0.25) {
                last.endTime = std::max(last.endTime, cue.endTime);
                continue;
            }
        }
        merged.append(std::move(cue));
    }
    return merged;
}

std::optional<TVSubtitleCue> activeCue(const QList<TVSubtitleCue> &cues, double seconds)
{
    const auto after = std::upper_bound(
        cues.cbegin(), cues.cend(), seconds, [](double t, const TVSubtitleCue &cue) { return t < cue.startTime; });
    qsizetype candidate = qsizetype(after - cues.cbegin()) - 1;
    for (int step = 0; step < 3 && candidate >= 0; ++step, --candidate) {
        const TVSubtitleCue &cue = cues[candidate];
        if (cue.startTime <= seconds && seconds <= cue.endTime)
            return cue;
    }
    return std::nullopt;
}

} // namespace TVSubtitleParser
