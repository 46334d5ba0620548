/*
 * Turns channel texts and search queries into sequences of folded character ids and scores a
 * channel against a query in two ways. Query and candidate must pass through the same Normalizer,
 * because all later steps compare ids or their byte form and never the original text. prepareQuery
 * and makeCandidate do the costly work once: they pack the ids into byte strings and build bit
 * masks of characters and pairs. directScore then runs substring tests on the bytes, while
 * intuitiveScore decodes them again to measure edit distance, letter order, shared pairs and
 * covered words. The masks serve only to rule matches out early. The one piece of state kept
 * between calls is the atomic table in plainFold.
 */
#include "ChannelSearchMatcher.h"

#include <QHash>
#include <QVarLengthArray>
#include <QtAlgorithms>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include <string.h>

namespace ChannelSearchMatcher {
namespace {

constexpr char32_t kSpace = U' ';
// One past the last Unicode code point, 0x10FFFF, so an id made up for a cluster of several code
// points cannot equal the id of a real character.
constexpr char32_t kFirstSyntheticId = 0x110000;

// The range test comes first because ids from kFirstSyntheticId up are not code points. Such an id
// counts as a non-number even when its cluster begins with a digit.
bool isNumberId(char32_t c)
{
    return c < kFirstSyntheticId && QChar::isNumber(c);
}

// Round half away from zero.
int roundScore(double value)
{
    return int(std::lround(value));
}

// Builds the id sequence of one text. When wantText is set, which must happen before the first id
// is written, pieces runs parallel to ids, so every push or pop has to touch both. The sequence
// never starts with a space or holds two in a row, and run removes a trailing one.
struct Normalizer
{
    Chars ids;
    std::vector<QString> pieces; // text of each id, only when wanted
    bool wantText = false;
    // Whether the text was read cluster by cluster (not every code point a
    // cluster of its own): only then can a cluster reach across a space.
    bool walkedClusters = false;

    // Writes a space only after a non-space id, so a run of separators collapses to one: "a - b"
    // gives a, space, b, although three characters asked for a break.
    void wordBreak()
    {
        if (!ids.empty() && ids.back() != kSpace) {
            ids.push_back(kSpace);
            if (wantText)
                pieces.push_back(QStringLiteral(" "));
        }
    }
    void pushCluster(char32_t id, const QString &text)
    {
        ids.push_back(id);
        if (wantText)
            pieces.push_back(text);
    }
    void emitCodePoint(char32_t cp)
    {
        ids.push_back(cp);
        if (wantText)
            pieces.push_back(QString::fromUcs4(&cp, 1));
    }

    // Only ASCII letters and digits survive. Punctuation and control characters become word
    // breaks, so "A-1" reads like "a 1".
    void asciiChar(char16_t c)
    {
        if (c >= u'A' && c <= u'Z')
            emitCodePoint(char32_t(c - u'A' + u'a'));
        else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            emitCodePoint(char32_t(c));
        else
            wordBreak();
    }

    // Folds one grapheme cluster and writes at most one id, or a word break. The steps run from
    // the cheapest case to the general one.
    void cluster(const QString &raw)
    {
        // Composing first lets a letter typed with a separate combining mark reach the switch as
        // one code unit: s followed by U+0327 becomes U+015F and then folds to s.
        const QString c = raw.normalized(QString::NormalizationForm_C);
        if (c.size() == 1) {
            // The dotless i, U+0131, has no decomposition, so the general folding below would keep
            // it apart from i. The other letters listed would lose their marks there too and are
            // only answered sooner here.
            switch (c.at(0).unicode()) {
            case u'\u0130': case u'\u0131': emitCodePoint(U'i'); return;
            case u'\u015E': case u'\u015F': emitCodePoint(U's'); return;
            case u'\u011E': case u'\u011F': emitCodePoint(U'g'); return;
            case u'\u00DC': case u'\u00FC': emitCodePoint(U'u'); return;
            case u'\u00D6': case u'\u00F6': emitCodePoint(U'o'); return;
            case u'\u00C7': case u'\u00E7': emitCodePoint(U'c'); return;
            default: break;
            }
            if (c.at(0).unicode() < 0x80) {
                asciiChar(c.at(0).unicode());
                return;
            }
        }
        // Case- and diacritic-insensitive folding: decompose, drop the
        // non-spacing marks, fold the case.
        const QString decomposed = c.normalized(QString::NormalizationForm_D);
        QList<uint> folded;
        for (const uint cp : decomposed.toUcs4()) {
            // Dropping these marks is what makes an accented letter equal to its base letter.
            // Spacing and enclosing marks are kept and handled below.
            if (QChar::category(cp) == QChar::Mark_NonSpacing)
                continue;
            folded.append(cp);
        }
        // A cluster made of nothing but non-spacing marks has no letter left to compare, so it
        // separates words like punctuation does.
        if (folded.isEmpty()) {
            wordBreak();
            return;
        }
        const uint first = folded.first();
        // Symbols and punctuation outside ASCII end a word here, the same rule that asciiChar
        // applies below 0x80.
        if (!QChar::isLetter(first) && !QChar::isNumber(first)) {
            wordBreak();
            return;
        }
        // The first character of the folded text: its first code point and the
        // marks that stay attached to it.
        QList<uint> character{QChar::toCaseFolded(first)};
        for (qsizetype i = 1; i < folded.size(); ++i) {
            const auto cat = QChar::category(folded.at(i));
            if (cat != QChar::Mark_SpacingCombining && cat != QChar::Mark_Enclosing)
                break;
            character.append(folded.at(i));
        }
        for (uint &cp : character)
            cp = QChar::toLower(cp);
        // A single remaining code point keeps its own value as id, so it equals the same letter
        // read by runPlain or asciiChar.
        if (character.size() == 1) {
            emitCodePoint(char32_t(character.first()));
            return;
        }
        const QString text = QString::fromUcs4(reinterpret_cast<const char32_t *>(character.constData()),
                                               character.size());
        // The modulus keeps the sum inside 32 bits: the largest id is 0x110000 + 0xEFEEFFFE =
        // 0xEFFFFFFE. The id comes from a hash, so equal clusters get equal ids, while the reverse
        // is very likely but not guaranteed.
        pushCluster(kFirstSyntheticId + char32_t(qHash(text) % 0xEFEEFFFFu), text);
    }

    // What one code point below kPlainBelow folds to when it is a cluster of
    // its own in every text: a plain character id or a word break; 0 when it
    // joins its neighbours (marks, prepended signs) or folds to more than one
    // code point, and the text takes the cluster walk.
    static constexpr char32_t kPlainBelow = 0x1100; // Latin, Greek, Cyrillic, Arabic, Indic
    // Zero has to mean "not worked out yet" because the static table starts out zeroed.
    static constexpr quint32 kUnknown = 0;
    // Must stay below kBreak: runPlain refuses a text with the single test plainFold(c) < kBreak.
    static constexpr quint32 kJoins = 1;
    static constexpr quint32 kBreak = 2;
    // The top bit marks a slot that holds a folded id. Code points need only 21 bits, so the flag
    // never overlaps the id, and a flagged value cannot be mistaken for one of the small states.
    static constexpr quint32 kPlainFlag = 0x80000000u;

    // Finds out how a code unit behaves by trying it with the real boundary finder and cluster(),
    // so the fast route cannot drift from the slow one. The argument indexes the table and must be
    // below kPlainBelow.
    static quint32 plainFold(char16_t c)
    {
        // Filled as code points are met: every thread works out the same value.
        static std::array<std::atomic<quint32>, kPlainBelow> table{};
        std::atomic<quint32> &slot = table[c];
        // Relaxed order is enough because a slot is a complete answer by itself and announces no
        // other data. Two threads that miss at the same time both compute and store the same
        // number.
        quint32 known = slot.load(std::memory_order_relaxed);
        if (known != kUnknown)
            return known;
        known = kJoins;
        const QString alone(QChar{c});
        const QString between = QLatin1Char('a') + alone + QLatin1Char('a');
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, between);
        // Boundaries at 1 and at 2 inside "a?a" show that the character attaches neither to the
        // one before it nor to the one after it.
        if (finder.toNextBoundary() == 1 && finder.toNextBoundary() == 2) {
            Normalizer probe;
            probe.wantText = true;
            // The probe starts with an x because wordBreak writes nothing into an empty sequence.
            // With it, a break shows up as a space in second place.
            probe.ids.push_back(U'x');
            probe.pieces.push_back(QStringLiteral("x"));
            probe.cluster(alone);
            if (probe.ids.size() == 2 && probe.ids[1] == kSpace)
                known = kBreak;
            else if (probe.ids.size() == 2 && probe.ids[1] < kFirstSyntheticId
                     && probe.pieces[1] == QString::fromUcs4(&probe.ids[1], 1))
                known = kPlainFlag | quint32(probe.ids[1]);
        }
        slot.store(known, std::memory_order_relaxed);
        return known;
    }

    // A text of ASCII and plain code points, one cluster each; false (and
    // nothing written) for any other text.
    bool runPlain(const QString &text)
    {
        // The whole text is checked before anything is written, since run falls back to the
        // cluster walk on the same Normalizer and would otherwise add the start of the text twice.
        // Surrogates lie above kPlainBelow, so a text with characters outside the basic plane is
        // refused here.
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            if (c >= 0x80 && (c >= kPlainBelow || plainFold(c) < kBreak))
                return false;
        }
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            if (c < 0x80) {
                asciiChar(c);
                continue;
            }
            const quint32 f = plainFold(c);
            if (f == kBreak)
                wordBreak();
            else
                emitCodePoint(char32_t(f & ~kPlainFlag));
        }
        return true;
    }

    // Chooses the cheapest route that gives the right ids: pure ASCII, then plain code points,
    // then the cluster walk. It appends to ids, so each text needs a fresh Normalizer.
    void run(const QString &text)
    {
        bool ascii = true;
        for (const QChar ch : text) {
            if (ch.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        }
        // An upper bound, because each id comes from at least one UTF-16 unit.
        ids.reserve(size_t(text.size()));
        if (ascii) {
            for (const QChar ch : text)
                asciiChar(ch.unicode());
        } else if (!runPlain(text)) {
            walkedClusters = true;
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
            qsizetype start = 0;
            while (start < text.size()) {
                qsizetype end = finder.toNextBoundary();
                // The finder returns -1 when it has no further boundary. Taking the rest of the
                // text as one cluster keeps the loop moving forward and ends it.
                if (end <= start)
                    end = text.size();
                if (end - start == 1 && text.at(start).unicode() < 0x80)
                    asciiChar(text.at(start).unicode());
                else
                    cluster(text.mid(start, end - start));
                start = end;
            }
        }
        // wordBreak cannot know whether another word follows, so a text ending in a separator
        // leaves one space to take back, from both parallel lists.
        if (!ids.empty() && ids.back() == kSpace) {
            ids.pop_back();
            if (wantText)
                pieces.pop_back();
        }
    }
};

// Removing the spaces makes characters of different words neighbours: "ab 12" becomes "ab12",
// which has the pair b1 that the spaced form lacks.
Chars withoutSpaces(const Chars &text)
{
    Chars out;
    out.reserve(text.size());
    for (const char32_t c : text)
        if (c != kSpace)
            out.push_back(c);
    return out;
}

// Declared early because distanceWithin falls back to it, while the definition stands further down
// in the reopened unnamed namespace.
int boundedDamerauLevenshtein(const char32_t *a, int n, const char32_t *b, int m, int limit);

// Character ids decoded from their byte form, on the stack for most texts.
using CharBuffer = QVarLengthArray<char32_t, 96>;

// The inverse of toBytes; previous contents of the buffer are discarded. The inner loop also stops
// at the end of the data, so a sequence cut short is never read past its end.
void decode(const std::string &bytes, CharBuffer &out)
{
    out.clear();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80) {
            out.push_back(lead);
            continue;
        }
        int extra = 0;
        quint64 c = 0;
        // The lead byte tells how many continuation bytes follow and carries the highest bits. For
        // D0 B1, one byte follows and c starts as 0x10; shifting by 6 and adding 0x31 gives 0x431.
        if (lead < 0xE0) { extra = 1; c = lead & 0x1F; }
        else if (lead < 0xF0) { extra = 2; c = lead & 0x0F; }
        else if (lead < 0xF8) { extra = 3; c = lead & 0x07; }
        else if (lead < 0xFC) { extra = 4; c = lead & 0x03; }
        else if (lead < 0xFE) { extra = 5; c = lead & 0x01; }
        else { extra = 6; }
        for (int k = 0; k < extra && p < end; ++k)
            c = (c << 6) | (*p++ & 0x3F);
        out.push_back(char32_t(c));
    }
}

// Taking the earliest match for each character is sufficient, since it leaves the longest rest for
// those that follow. An empty needle is contained in everything.
bool isSubsequenceOf(const Chars &needle, const char32_t *haystack, int length)
{
    size_t n = 0;
    for (int h = 0; h < length && n < needle.size(); ++h)
        if (needle[n] == haystack[h])
            ++n;
    return n == needle.size();
}

// Token boundaries of a normalized text as [begin, end) index pairs.
template<typename Text, typename F>
void forEachToken(const Text &text, F &&f)
{
    const size_t size = size_t(text.size());
    size_t begin = 0;
    bool inToken = false;
    bool previousNumber = false;
    for (size_t i = 0; i < size; ++i) {
        const char32_t c = text[i];
        if (c == kSpace) {
            if (inToken)
                f(begin, i);
            inToken = false;
            continue;
        }
        const bool number = isNumberId(c);
        // A change between number and non-number ends a token without a space: "kanal24 hd" gives
        // [0,5), [5,7) and [8,10). previousNumber is only looked at inside a token, so its value
        // left over from before a space does no harm.
        if (inToken && number != previousNumber) {
            f(begin, i);
            begin = i;
        } else if (!inToken) {
            begin = i;
            inToken = true;
        }
        previousNumber = number;
    }
    if (inToken)
        f(begin, size);
}

// The emptiness test is needed because all_of is true for an empty range.
bool isAllNumbers(const Chars &token)
{
    return !token.empty() && std::all_of(token.begin(), token.end(), isNumberId);
}

// Packs each pair with the first character in the upper 32 bits. Sorting and removing duplicates
// is required by the binary search and the pair counts in intuitiveScoreAgainst: "banana" has five
// neighbouring pairs but yields three keys.
std::vector<quint64> bigramKeysOf(const Chars &text)
{
    std::vector<quint64> keys;
    if (text.size() < 2)
        return keys;
    keys.reserve(text.size() - 1);
    for (size_t i = 0; i + 1 < text.size(); ++i)
        keys.push_back((quint64(text[i]) << 32) | quint64(text[i + 1]));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// Names are short: the first byte is looked for by hand before the library
// compares the rest.
bool containsBytes(const std::string &haystack, const std::string &needle)
{
    const size_t n = needle.size();
    if (n == 0)
        return true;
    // Without this test the subtraction below would wrap around for a needle longer than the text.
    if (n > haystack.size())
        return false;
    const char first = needle[0];
    const char *h = haystack.data();
    const char *last = h + (haystack.size() - n);
    while (h <= last) {
        // The search ends at last, the final position where the whole needle still fits, so the
        // comparison after a hit stays inside the haystack.
        h = static_cast<const char *>(std::memchr(h, first, size_t(last - h) + 1));
        if (!h)
            return false;
        if (n == 1 || std::memcmp(h + 1, needle.data() + 1, n - 1) == 0)
            return true;
        ++h;
    }
    return false;
}

bool startsWithBytes(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && (prefix.empty() || text[0] == prefix[0])
        && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}



// The flag is only ever raised, never cleared, so a caller can pass the same variable for several
// texts and learn whether any of them took the cluster walk.
Chars normalizedIds(const QString &text, bool *walkedClusters = nullptr)
{
    Normalizer n;
    n.run(text);
    if (walkedClusters)
        *walkedClusters = *walkedClusters || n.walkedClusters;
    return std::move(n.ids);
}

// Normalized words added after a space, as the normalization of texts joined
// by spaces reads them when no cluster reaches across a space: the space is a
// word break between the texts' own words, and an empty text adds nothing.
void appendWords(Chars &out, const Chars &words)
{
    if (words.empty())
        return;
    if (!out.empty())
        out.push_back(kSpace);
    out += words;
}

// Requires pieces filled in step with ids, so the Normalizer must have run with wantText. The
// default end is cut back to the length of ids.
QString joinPieces(const std::vector<QString> &pieces, const Chars &ids, bool skipSpaces,
                   size_t begin = 0, size_t end = size_t(-1))
{
    QString out;
    end = std::min(end, ids.size());
    for (size_t i = begin; i < end; ++i) {
        if (skipSpaces && ids[i] == kSpace)
            continue;
        out += pieces[i];
    }
    return out;
}

bool isSubsequenceChars(const Chars &needle, const Chars &haystack)
{
    size_t n = 0;
    for (size_t h = 0; h < haystack.size() && n < needle.size(); ++h)
        if (needle[n] == haystack[h])
            ++n;
    return n == needle.size();
}

// The code points of a text taken as it is (for the public helpers that compare
// texts the caller has already normalized).
Chars toChars(const QString &text)
{
    Chars out;
    const auto ucs = text.toUcs4();
    out.assign(ucs.begin(), ucs.end());
    return out;
}

} // namespace

// Uses the UTF-8 scheme, stretched to 32 bits because synthetic ids lie above Unicode. Each id has
// exactly one encoding and continuation bytes never look like lead bytes, so equality, prefix and
// substring tests on the bytes give the same answers as on the ids. decode must change together
// with this.
std::string toBytes(const Chars &text)
{
    std::string out;
    out.reserve(text.size());
    for (const char32_t c32 : text) {
        const quint64 c = c32;
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        int extra = 0;
        unsigned char lead = 0;
        if (c < 0x800) { extra = 1; lead = 0xC0; }
        else if (c < 0x10000) { extra = 2; lead = 0xE0; }
        else if (c < 0x200000) { extra = 3; lead = 0xF0; }
        else if (c < 0x4000000) { extra = 4; lead = 0xF8; }
        else if (c < 0x80000000) { extra = 5; lead = 0xFC; }
        else { extra = 6; lead = 0xFE; }
        // With six continuation bytes the lead 0xFE holds no value bits; those bytes carry 36
        // bits, enough for any id.
        out.push_back(char(lead | (extra < 6 ? (c >> (6 * extra)) : 0)));
        for (int k = extra - 1; k >= 0; --k)
            out.push_back(char(0x80 | ((c >> (6 * k)) & 0x3F)));
    }
    return out;
}

Chars fromBytes(const std::string &bytes)
{
    Chars out;
    fromBytes(bytes, out);
    return out;
}

void fromBytes(const std::string &bytes, Chars &out)
{
    CharBuffer buffer;
    decode(bytes, buffer);
    out.assign(buffer.begin(), buffer.end());
}

std::vector<std::pair<int, int>> tokenRanges(const Chars &normalized)
{
    std::vector<std::pair<int, int>> ranges;
    forEachToken(normalized, [&](size_t b, size_t e) { ranges.push_back({int(b), int(e)}); });
    return ranges;
}

// Sets bit i in the entry of the character at position i, so in "abca" the entry of a is binary
// 1001. One 64-bit word per character limits this to 64 positions; for an empty or longer pattern
// no length is set, which distanceWithin notices by comparing lengths.
BitPattern bitPattern(const Chars &pattern)
{
    BitPattern p;
    if (pattern.empty() || pattern.size() > 64)
        return p;
    p.length = int(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char32_t c = pattern[i];
        const quint64 bit = quint64(1) << i;
        if (c < 128) {
            p.ascii[c] |= bit;
            continue;
        }
        // Characters above ASCII sit in a short list searched in order, with one entry per
        // distinct character, so a repeated one adds a bit to its existing entry.
        auto it = std::find_if(p.others.begin(), p.others.end(), [c](const auto &e) { return e.first == c; });
        if (it == p.others.end())
            p.others.push_back({c, bit});
        else
            it->second |= bit;
    }
    return p;
}

// Gives the distance when it is within the limit and exactly limit + 1 otherwise. The pattern must
// have been built from the same patternChars.
int distanceWithin(const BitPattern &pattern, const Chars &patternChars, const char32_t *text, int length, int limit)
{
    const int m = int(patternChars.size());
    // Every character of length difference costs at least one edit, so such texts need no
    // comparison.
    if (std::abs(m - length) > limit)
        return limit + 1;
    // The bit form does not cover an empty pattern or one over 64 characters, so the row-by-row
    // method takes over.
    if (pattern.length != m || m == 0) {
        const int d = boundedDamerauLevenshtein(patternChars.data(), m, text, length, limit);
        return d <= limit ? d : limit + 1;
    }
    const int distance = bitParallelDistance(m, length, [&](int j) { return pattern.positionsOf(text[j]); });
    return distance <= limit ? distance : limit + 1;
}

// Sets one of 256 bits for each neighbouring pair and adds to what the mask already holds, which
// prepareQuery uses to gather all its words in one mask. The top eight hash bits pick the place:
// 200 means word 3, bit 8. Different pairs may share a bit, so a clear bit proves a pair absent
// while a set bit proves nothing.
void pairMask(const Chars &text, quint64 (&mask)[4])
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const quint32 h = (quint32(text[i]) * 2654435761u) ^ (quint32(text[i + 1]) * 40503u + 0x9E37u);
        const quint32 bit = (h * 2246822519u) >> 24;
        mask[bit >> 6] |= quint64(1) << (bit & 63);
    }
}

// Maps each character to one of 64 bits by the top six bits of a hash. A clear bit proves the
// character absent; a set one may come from another character. Skipping spaces makes the mask the
// same for the spaced and the compact form.
quint64 characterMask(const char32_t *begin, const char32_t *end)
{
    quint64 mask = 0;
    for (const char32_t *c = begin; c != end; ++c)
        if (*c != kSpace)
            mask |= quint64(1) << ((quint32(*c) * 2654435761u) >> 26);
    return mask;
}

quint64 characterMask(const Chars &text)
{
    return characterMask(text.data(), text.data() + text.size());
}

QString normalizeWords(const QString &text)
{
    if (text.isEmpty())
        return {};
    Normalizer n;
    n.wantText = true;
    n.run(text);
    return joinPieces(n.pieces, n.ids, false);
}

QString compactKey(const QString &text)
{
    return stripSpaces(normalizeWords(text));
}

QString stripSpaces(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    return out;
}

// The text counterpart of forEachToken. It folds nothing, so it expects the output of
// normalizeWords, and only a plain space or a change between number and non-number separates
// tokens.
QStringList splitAlphaNumericTokens(const QString &normalizedText)
{
    QStringList tokens;
    if (normalizedText.isEmpty())
        return tokens;
    // Walk the grapheme clusters of the (already normalized) text.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, normalizedText);
    QString current;
    bool previousNumber = false;
    qsizetype start = 0;
    while (start < normalizedText.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start)
            end = normalizedText.size();
        const QString cluster = normalizedText.mid(start, end - start);
        start = end;
        if (cluster == QLatin1String(" ")) {
            if (!current.isEmpty())
                tokens.append(current);
            current.clear();
            continue;
        }
        // The first code point decides for the whole cluster, so attached marks do not change its
        // kind.
        const bool number = QChar::isNumber(cluster.toUcs4().value(0));
        if (!current.isEmpty() && number != previousNumber) {
            tokens.append(current);
            current.clear();
        }
        current += cluster;
        previousNumber = number;
    }
    if (!current.isEmpty())
        tokens.append(current);
    return tokens;
}

// Pairs are made of whole clusters, and spaces count as clusters too, so pass a compact text to
// get pairs of letters only. Fewer than two clusters give an empty set.
QSet<QString> makeBigrams(const QString &text)
{
    QSet<QString> set;
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start)
            end = text.size();
        clusters.append(text.mid(start, end - start));
        start = end;
    }
    for (qsizetype i = 0; i + 1 < clusters.size(); ++i)
        set.insert(clusters.at(i) + clusters.at(i + 1));
    return set;
}

// Computes everything about the query that does not depend on a candidate, so that scoring a long
// list repeats none of it. Text forms and id forms come from the same run and stay in the same
// order, so tokens, tokenChars and tokenBytes share an index.
PreparedQuery prepareQuery(const QString &text)
{
    PreparedQuery q;
    q.raw = text.trimmed();
    Normalizer n;
    n.wantText = true;
    n.run(q.raw);
    q.normalizedChars = n.ids;
    q.normalized = joinPieces(n.pieces, n.ids, false);
    q.compact = joinPieces(n.pieces, n.ids, true);
    q.compactChars = withoutSpaces(n.ids);
    forEachToken(n.ids, [&](size_t b, size_t e) {
        const Chars token = n.ids.substr(b, e - b);
        const QString tokenText = joinPieces(n.pieces, n.ids, false, b, e);
        q.tokens.append(tokenText);
        q.tokenChars.push_back(token);
        // A number token is listed here as well as among the tokens: the coverage test counts all
        // words, while the number adjustment looks at these alone.
        if (isAllNumbers(token)) {
            q.numericTokens.append(tokenText);
            q.numericTokenChars.push_back(token);
        }
    });
    // Bigrams in text form, from the compact pieces.
    std::vector<QString> compactPieces;
    for (size_t i = 0; i < n.ids.size(); ++i)
        if (n.ids[i] != kSpace)
            compactPieces.push_back(n.pieces[i]);
    for (size_t i = 0; i + 1 < compactPieces.size(); ++i)
        q.bigrams.insert(compactPieces[i] + compactPieces[i + 1]);
    q.bigramKeys = bigramKeysOf(q.compactChars);
    q.charMask = characterMask(q.compactChars);
    q.compactPattern = bitPattern(q.compactChars);
    pairMask(q.compactChars, q.compactPairs);
    // The words are masked one by one, leaving out pairs that span two words. For "ab 12" the
    // compact mask also covers b1, which a candidate holding both words apart need not have.
    for (const Chars &t : q.tokenChars)
        pairMask(t, q.tokenPairs);
    q.normalizedBytes = toBytes(q.normalizedChars);
    q.compactBytes = toBytes(q.compactChars);
    for (const Chars &t : q.tokenChars)
        q.tokenBytes.push_back(toBytes(t));
    return q;
}

namespace {

// The mask and both byte forms come from one id sequence, so they always agree. A text that folds
// to nothing keeps empty byte forms, and intuitiveScoreAgainst scores it 0.
FoldedText foldedFrom(const Chars &normalized)
{
    FoldedText f;
    if (normalized.empty())
        return f;
    const Chars compact = withoutSpaces(normalized);
    f.charMask = characterMask(compact);
    f.normalizedBytes = toBytes(normalized);
    f.compactBytes = toBytes(compact);
    return f;
}

} // namespace

FoldedText fold(const QString &text)
{
    if (text.isEmpty())
        return {};
    return foldedFrom(normalizedIds(text));
}

// Does for a channel what prepareQuery does for a query. The separate parts feed the name-by-name
// tiers, the combined text the weaker direct tiers, and the coverage text the word count of
// intuitiveScore.
Candidate makeCandidate(const QString &primary, const QStringList &altNames,
                        const std::optional<QString> &network, const QString &extraText)
{
    // Each text is normalized once; the combined and joined forms are put
    // together from those words, unless a text had clusters that could reach
    // across the joining spaces, which then normalize the joined texts as such.
    bool walked = false;
    Candidate c;
    const Chars primaryWords = normalizedIds(primary, &walked);
    c.primary = foldedFrom(primaryWords);
    std::vector<Chars> altWords;
    altWords.reserve(size_t(altNames.size()));
    for (const QString &alt : altNames) {
        // altWords gets an entry for every name, even an empty one, because the joined texts are
        // built from it; appendWords later skips those without ids.
        altWords.push_back(normalizedIds(alt, &walked));
        if (!alt.isEmpty())
            c.altNames.push_back(foldedFrom(altWords.back()));
    }
    // A missing network and an empty one are treated alike: c.network stays unset and networkWords
    // stays empty.
    const bool hasNetwork = network && !network->isEmpty();
    Chars networkWords;
    if (hasNetwork) {
        networkWords = normalizedIds(*network, &walked);
        c.network = foldedFrom(networkWords);
    }
    const Chars extraWords = normalizedIds(extraText, &walked);

    // Combined text of the direct tiers: normalized parts joined by spaces.
    Chars combined = primaryWords;
    // The separating space goes in even if a part folded to nothing, so this text can hold spaces
    // in a row. directScore searches it only for single words, which contain no space.
    if (!altNames.isEmpty()) {
        combined.push_back(kSpace);
        if (walked) {
            combined += normalizedIds(altNames.join(QLatin1Char(' ')));
        } else {
            Chars joined;
            for (const Chars &words : altWords)
                appendWords(joined, words);
            combined += joined;
        }
    }
    if (hasNetwork) {
        combined.push_back(kSpace);
        combined += networkWords;
    }
    if (!extraText.isEmpty()) {
        combined.push_back(kSpace);
        combined += extraWords;
    }
    // Joining the parts without spaces lets a query match across their borders, and the pair mask
    // has to be taken from this same text to cover the pairs at those borders.
    const Chars combinedCompact = withoutSpaces(combined);
    c.charMask = characterMask(combined);
    pairMask(combinedCompact, c.pairs);
    c.combinedBytes = toBytes(combined);
    c.combinedCompactBytes = toBytes(combinedCompact);

    // Joined text of the word coverage, normalized as a whole.
    Chars coverage;
    if (walked) {
        const QString joined = primary + QLatin1Char(' ') + altNames.join(QLatin1Char(' ')) + QLatin1Char(' ')
            + network.value_or(QString()) + QLatin1Char(' ') + extraText;
        coverage = normalizedIds(joined);
    } else {
        // appendWords adds nothing for empty parts, so this text has single spaces only, as if the
        // joined text had been normalized at once.
        appendWords(coverage, primaryWords);
        for (const Chars &words : altWords)
            appendWords(coverage, words);
        appendWords(coverage, networkWords);
        appendWords(coverage, extraWords);
    }
    c.coverageBytes = toBytes(coverage);
    return c;
}

// Tries the tiers from the primary name over the alternative names and the network to the combined
// text, and returns at the first hit. An empty query scores 0, since an empty string would be
// found in every text.
int directScore(const PreparedQuery &query, const Candidate &c)
{
    if (query.compactChars.empty())
        return 0;
    // Every tier needs each query character somewhere in the combined text.
    if (query.charMask & ~c.charMask)
        return 0;
    const std::string &qc = query.compactBytes;
    const std::string &qn = query.normalizedBytes;
    // A word may lie in the spaced or the compact text. The compact one lets the query word "ab"
    // match a channel written "a b".
    const auto everyToken = [&]() {
        for (const std::string &token : query.tokenBytes)
            if (!containsBytes(c.combinedBytes, token) && !containsBytes(c.combinedCompactBytes, token))
                return false;
        return true;
    };
    // True when the candidate's mask has every bit of m. False rules out that the text holds those
    // pairs; true only means that the byte search has to decide.
    const auto subsetOf = [&](const quint64 (&m)[4]) {
        return !((m[0] & ~c.pairs[0]) | (m[1] & ~c.pairs[1]) | (m[2] & ~c.pairs[2]) | (m[3] & ~c.pairs[3]));
    };
    // The primary name's tiers all need its compact form to contain the query's
    // (a normalized form holding the query's holds it without the spaces too).
    // The combined text starts with that compact form, so these tiers never
    // need the tests below.
    const FoldedText &p = c.primary;
    if (!(query.charMask & ~p.charMask) && containsBytes(p.compactBytes, qc)) {
        // With the primary name "kanal 24", the query "kanal24" returns 320, "kanal" returns 245
        // as a prefix and "24" returns 180 as a part.
        if (p.compactBytes == qc)
            return 320;
        if (p.normalizedBytes == qn)
            return 300;
        if (startsWithBytes(p.compactBytes, qc))
            return 245;
        if (startsWithBytes(p.normalizedBytes, qn))
            return 225;
        return 180;
    }
    // Every other tier up to the combined-text one implies that the combined
    // compact text contains the query's compact form (and so its character
    // pairs): without it only the word test remains, whose words need their own
    // pairs.
    if (!subsetOf(query.compactPairs))
        return !query.tokenBytes.empty() && subsetOf(query.tokenPairs) && everyToken() ? 90 : 0;
    // Take the primary name "ab" and the alternative name "cd". The query "cd ab" is not in
    // "abcd", but both words are, so it gets 90. The query "bc" is in "abcd" and in no single
    // part, so it falls through to the 105 at the end.
    if (!containsBytes(c.combinedCompactBytes, qc))
        return !query.tokenBytes.empty() && everyToken() ? 90 : 0;
    for (const FoldedText &alt : c.altNames) {
        if (alt.compactBytes == qc)
            return 260;
        if (startsWithBytes(alt.compactBytes, qc))
            return 195;
        if (containsBytes(alt.compactBytes, qc) || containsBytes(alt.normalizedBytes, qn))
            return 145;
    }
    if (c.network) {
        if (c.network->compactBytes == qc)
            return 155;
        if (containsBytes(c.network->compactBytes, qc) || containsBytes(c.network->normalizedBytes, qn))
            return 115;
    }
    // The combined compact text holds the query (tested above).
    return query.tokenBytes.empty() ? 0 : 105;
}


int boundedDamerauLevenshtein(const Chars &a, const Chars &b, int limit)
{
    return boundedDamerauLevenshtein(a.data(), int(a.size()), b.data(), int(b.size()), limit);
}

namespace {
// Counts insertions, deletions, replacements and swaps of neighbours, each as one edit, and does
// not edit a swapped pair again. A result above the limit means only "too far": it can be limit +
// 1 or a larger value from the last row, so compare it with the limit and do not use it as a
// distance.
int boundedDamerauLevenshtein(const char32_t *a, int n, const char32_t *b, int m, int limit)
{
    if (std::abs(n - m) > limit)
        return limit + 1;
    if (n == 0)
        return m;
    if (m == 0)
        return n;
    // Three rows; short texts stay on the stack.
    constexpr int kInline = 64;
    // Each row needs m + 1 cells, so texts b of up to 63 characters avoid an allocation.
    int inlineRows[3 * kInline];
    std::vector<int> heapRows;
    int *base = inlineRows;
    if (m + 1 > kInline) {
        heapRows.resize(size_t(3 * (m + 1)));
        base = heapRows.data();
    }
    // The three rows belong to rounds i - 2, i - 1 and i. older holds no values during the first
    // round, and the i > 1 test below keeps it from being read then.
    int *older = base;
    int *previous = base + (m + 1);
    int *current = base + 2 * (m + 1);
    for (int j = 0; j <= m; ++j)
        previous[j] = j;
    for (int i = 1; i <= n; ++i) {
        current[0] = i;
        int rowMin = current[0];
        for (int j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three terms are a match or replacement, an insertion and a deletion.
            int v = std::min({previous[j - 1] + cost, current[j - 1] + 1, previous[j] + 1});
            // A swap steps back two places in both texts, hence the third row. For "ab" and "ba"
            // the cell at i = j = 2 takes older[0] + 1 = 1 in place of two replacements.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                v = std::min(v, older[j - 2] + 1);
            current[j] = v;
            rowMin = std::min(rowMin, v);
        }
        // Stopping here is exact despite swaps reaching back two rows. A row's minimum is at most
        // one above the previous row's, so once this one exceeds the limit the previous one is at
        // least the limit, and a swap from there costs limit + 1 or more.
        if (rowMin > limit)
            return limit + 1;
        // Only the pointers rotate; the oldest row is overwritten in the next round.
        int *spare = older;
        older = previous;
        previous = current;
        current = spare;
    }
    return previous[m];
}
} // namespace

// Compares the code points as given, without folding, so the caller has to normalize both texts
// first.
int boundedDamerauLevenshtein(const QString &a, const QString &b, int limit)
{
    return boundedDamerauLevenshtein(toChars(a), toChars(b), limit);
}

bool isSubsequence(const QString &needle, const QString &haystack)
{
    return isSubsequenceChars(toChars(needle), toChars(haystack));
}

// Takes the best of several independent measures rather than their sum, then corrects the result
// for numbers. Each measure may only raise s.
int intuitiveScoreAgainst(const PreparedQuery &query, const FoldedText &candidate)
{
    const Chars &q = query.compactChars;
    const int lq = int(q.size());
    if (candidate.compactBytes.empty())
        return 0;
    CharBuffer normalized;
    decode(candidate.normalizedBytes, normalized);
    CharBuffer cc;
    // Both forms are needed: words are found by the spaces in normalized, while the whole-text
    // measures work on the compact cc.
    cc.reserve(normalized.size());
    for (const char32_t c : normalized)
        if (c != kSpace)
            cc.push_back(c);
    const int lc = int(cc.size());
    // Short queries tolerate less: one edit up to 4 characters, two up to 8, three beyond that.
    const int limit = lq <= 4 ? 1 : (lq <= 8 ? 2 : 3);
    int s = 0;

    // Each query character the text lacks costs at least one edit and rules out
    // the letters-in-order test; the masks under-count what is missing, so the
    // shortcut never drops a contribution that could count.
    const int missing = lackingCharacters(query.charMask, candidate.charMask);
    const bool editsPossible = missing <= limit;
    // Two is the largest wordLimit used below, so a query lacking more characters cannot come near
    // any word.
    const bool wordEditsPossible = missing <= 2;
    const int d = editsPossible ? distanceWithin(query.compactPattern, q, cc.data(), lc, limit) : limit + 1;
    // One edit between two texts of five characters gives (1 - 1/5) * 185 = 148. The 1 inside max
    // keeps the divisor above zero.
    if (d <= limit)
        s = std::max(0, roundScore((1.0 - double(d) / double(std::max({lq, lc, 1}))) * 185.0));

    // Compares with the start of a longer name, one character more than the query has; lq < lc
    // guarantees that many exist. An exact start of four characters still costs one edit for the
    // extra one: (1 - 1/5) * 165 = 132.
    if (editsPossible && lq >= 3 && lq < lc) {
        const int dp = distanceWithin(query.compactPattern, q, cc.data(), lq + 1, limit);
        if (dp <= limit)
            s = std::max(s, roundScore((1.0 - double(dp) / double(lq + 1)) * 165.0));
    }

    if (lq >= 3 && wordEditsPossible) {
        forEachToken(normalized, [&](size_t b, size_t e) {
            const int lt = int(e - b);
            if (lt < 3)
                return;
            // The limit follows the word's length here, not the query's: one edit for words of 3
            // or 4 characters, two for longer ones. An identical word gives the full 145.
            const int wordLimit = lt <= 4 ? 1 : 2;
            if (std::abs(lq - lt) > wordLimit)
                return;
            const int dw = distanceWithin(query.compactPattern, q, normalized.data() + b, lt, wordLimit);
            if (dw <= wordLimit)
                s = std::max(s, roundScore((1.0 - double(dw) / double(std::max(lq, lt))) * 145.0));
        });
        // The share of the text that the query fills decides: 4 of 10 characters in order give 34
        // + 75 = 109, and equal lengths give at most 160. No character may be missing, so the mask
        // spares the walk in most failing cases.
        if (missing == 0 && lc >= lq && isSubsequenceOf(q, cc.data(), lc))
            s = std::max(s, roundScore(double(lq) / double(lc) * 85.0 + 75.0));
    }

    if (!query.bigramKeys.empty() && lc >= 2) {
        // The text's distinct character pairs, and how many the query has too.
        QVarLengthArray<quint64, 96> b;
        for (int i = 0; i + 1 < lc; ++i)
            b.push_back((quint64(cc[i]) << 32) | quint64(cc[i + 1]));
        std::sort(b.begin(), b.end());
        b.erase(std::unique(b.begin(), b.end()), b.end());
        int shared = 0;
        for (const quint64 key : b)
            if (std::binary_search(query.bigramKeys.begin(), query.bigramKeys.end(), key))
                ++shared;
        if (shared >= 1) {
            // Twice the shared pairs over the pairs of both sides. With 3 shared, 5 in the query
            // and 7 in the text this is 6 / 12 = 0.5, worth 75 points. Both sides count distinct
            // pairs, so the value never exceeds 1.
            const double dice = 2.0 * shared / double(query.bigramKeys.size() + size_t(b.size()));
            if (dice >= 0.42)
                s = std::max(s, roundScore(dice * 150.0));
        }
    }

    // Numbers only correct an existing match: a text that scored 0 must not gain points for a
    // matching number alone.
    if (query.numericTokenChars.empty() || s < 1)
        return s;
    QVarLengthArray<std::pair<size_t, size_t>, 8> numbers;
    forEachToken(normalized, [&](size_t b, size_t e) {
        if (std::all_of(normalized.begin() + b, normalized.begin() + e, isNumberId))
            numbers.push_back({b, e});
    });
    if (numbers.empty())
        return std::max(0, s - 34);
    // A number has to match as a whole token with the same digits, so 1 is not found in 11.
    const auto inNumbers = [&](const Chars &t) {
        return std::any_of(numbers.begin(), numbers.end(), [&](const std::pair<size_t, size_t> &n) {
            return n.second - n.first == t.size() && std::equal(t.begin(), t.end(), normalized.begin() + n.first);
        });
    };
    if (std::all_of(query.numericTokenChars.begin(), query.numericTokenChars.end(), inNumbers))
        return s + 35;
    // Reached when the text has numbers but lacks one of the query's. Sharing a digit costs less
    // than sharing none: against a query with 1, a text with 11 loses 12 points and one with 2
    // loses 26.
    QSet<char32_t> queryDigits;
    for (const Chars &t : query.numericTokenChars)
        for (const char32_t c : t)
            queryDigits.insert(c);
    for (const auto &[b, e] : numbers)
        for (size_t i = b; i < e; ++i)
            if (queryDigits.contains(normalized[i]))
                return std::max(0, s - 12);
    return std::max(0, s - 26);
}

int intuitiveScoreAgainst(const PreparedQuery &query, const QString &candidate)
{
    return intuitiveScoreAgainst(query, fold(candidate));
}

// Scores each name separately and keeps the best. The deductions of 8 and 16 let an equally good
// match on the primary name win over an alternative name, and that over the network. Queries under
// two characters score 0.
int intuitiveScore(const PreparedQuery &query, const Candidate &c)
{
    if (query.compactChars.size() < 2)
        return 0;
    int best = intuitiveScoreAgainst(query, c.primary);
    for (const FoldedText &alt : c.altNames)
        best = std::max(best, intuitiveScoreAgainst(query, alt) - 8);
    if (c.network)
        best = std::max(best, intuitiveScoreAgainst(query, *c.network) - 16);
    // Word coverage is left to queries of several words; it finds those whose words are spread
    // over different parts of the channel or stand in another order.
    if (query.tokenChars.size() >= 2) {
        CharBuffer coverage;
        decode(c.coverageBytes, coverage);
        const auto inCoverageWords = [&](const Chars &token) {
            bool found = false;
            forEachToken(coverage, [&](size_t b, size_t e) {
                found = found
                    || (e - b == token.size() && std::equal(token.begin(), token.end(), coverage.begin() + b));
            });
            return found;
        };
        int matched = 0;
        bool numericHit = false;
        for (size_t k = 0; k < query.tokenChars.size(); ++k) {
            const Chars &token = query.tokenChars[k];
            const bool inSet = inCoverageWords(token);
            // A number counts only as a whole token, or 1 would be covered by 11. Other words of
            // three or more characters may also lie inside a longer word; shorter ones must match
            // a whole token.
            if (isAllNumbers(token)) {
                if (inSet) {
                    ++matched;
                    numericHit = true;
                }
            } else if (inSet || (token.size() >= 3 && containsBytes(c.coverageBytes, query.tokenBytes[k]))) {
                ++matched;
            }
        }
        if (matched > 0) {
            // Two of three words give 115 * 2 / 3, rounded to 77, and 99 if one of them is a
            // number.
            int coverage = roundScore(double(matched) / double(query.tokenChars.size()) * 115.0);
            if (numericHit)
                coverage += 22;
            best = std::max(best, coverage);
        }
    }
    return std::max(0, best);
}

// Builds the whole candidate on each call, so keep a Candidate and use the other overload when one
// channel meets many queries.
int directScore(const PreparedQuery &query, const QString &primary, const QStringList &altNames,
                const std::optional<QString> &network, const QString &extraText)
{
    if (query.compactChars.empty())
        return 0;
    return directScore(query, makeCandidate(primary, altNames, network, extraText));
}

int intuitiveScore(const PreparedQuery &query, const QString &primary, const QStringList &altNames,
                   const std::optional<QString> &network, const QString &extraText)
{
    // Repeats the test of the overload called below, so that a query too short to score does not
    // pay for building a candidate.
    if (query.compactChars.size() < 2)
        return 0;
    return intuitiveScore(query, makeCandidate(primary, altNames, network, extraText));
}

} // namespace ChannelSearchMatcher
