#pragma once
// The text matching every channel search shares: a typed query is prepared once,
// then each candidate gets a tiered direct score (exact, prefix, substring) and,
// as a fallback, a fuzzy intuitive score (typos, transpositions, abbreviations).
//
// Text is compared in user-perceived characters (extended grapheme clusters):
// normalisation maps each cluster of the input to one output character or to a
// word break, and every length, prefix and edit distance counts those
// characters. Internally a character is a 32-bit id: its code point when the
// cluster is one code point, otherwise a stable id above U+10FFFF derived from
// the cluster's text.
//
// Searches over many channels should fold each channel's texts once
// (makeCandidate) and score the folded candidate; the overloads taking plain
// texts fold on every call.
//
// Threading: stateless; every function may run on any thread at the same time.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace ChannelSearchMatcher {

using Chars = std::u32string;

// Character ids written as a self-synchronising UTF-8-style byte sequence (up
// to seven bytes for the ids above U+10FFFF): one text of ids contains, starts
// with or equals another exactly when their byte forms do, so the direct tiers
// can use the fast byte search of the C library.
std::string toBytes(const Chars &text);

// A text's characters as bit masks of their positions, for the bit-parallel
// edit distance; only texts of at most 64 characters have one (length 0 else).
struct BitPattern
{
    int length = 0;
    quint64 ascii[128] = {};
    std::vector<std::pair<char32_t, quint64>> others;

    quint64 positionsOf(char32_t c) const
    {
        if (c < 128)
            return ascii[c];
        for (const auto &[ch, mask] : others)
            if (ch == c)
                return mask;
        return 0;
    }
};

struct PreparedQuery
{
    QString raw;            // trimmed of white space and line breaks
    QString normalized;     // normalizeWords(raw)
    QString compact;        // normalized without spaces
    QStringList tokens;     // splitAlphaNumericTokens(normalized)
    QStringList numericTokens;
    QSet<QString> bigrams;  // adjacent character pairs of compact

    // The same forms as character ids, for scoring.
    Chars normalizedChars;
    Chars compactChars;
    std::vector<Chars> tokenChars;
    std::vector<Chars> numericTokenChars;
    std::vector<quint64> bigramKeys; // sorted, unique
    quint64 charMask = 0;            // characterMask(compactChars)
    quint64 compactPairs[4] = {};    // pairMask(compactChars)
    quint64 tokenPairs[4] = {};      // pairMask of every token, combined
    BitPattern compactPattern;       // of compactChars
    // Byte forms for the substring tests of the direct tiers (see Bytes).
    std::string normalizedBytes;
    std::string compactBytes;
    std::vector<std::string> tokenBytes;

    bool isEmpty() const { return compactChars.empty(); }

    friend bool operator==(const PreparedQuery &a, const PreparedQuery &b)
    {
        return a.raw == b.raw && a.normalized == b.normalized && a.compact == b.compact && a.tokens == b.tokens
            && a.numericTokens == b.numericTokens && a.bigrams == b.bigrams;
    }
};

// One text in its folded forms, kept small: the character ids as bytes (see
// toBytes); the character forms are decoded when a fuzzy score needs them.
struct FoldedText
{
    std::string normalizedBytes; // normalized, single spaces between words
    std::string compactBytes;    // without the spaces
    quint64 charMask = 0;        // characterMask of the compact form

    bool isEmpty() const { return compactBytes.empty(); }
};

// A channel's texts folded once, for repeated scoring.
struct Candidate
{
    FoldedText primary;
    std::vector<FoldedText> altNames;  // the non-empty alternative names, in order
    std::optional<FoldedText> network; // present and non-empty only
    std::string combinedBytes;         // normalized parts joined by spaces (direct tiers 10, 11)
    std::string combinedCompactBytes;
    std::string coverageBytes;         // normalized joined texts (intuitive word coverage)
    quint64 charMask = 0;              // characterMask(combined)
    quint64 pairs[4] = {};             // pairMask(combined compact form)
};

// A 64-bit set of (hashed) characters: a text can only contain another when the
// other's mask is a subset of its own.
quint64 characterMask(const Chars &text);
quint64 characterMask(const char32_t *begin, const char32_t *end);
// How many characters of the query mask the text mask lacks (bits counted
// without relying on a population-count instruction).
inline int lackingCharacters(quint64 queryMask, quint64 textMask)
{
    quint64 x = queryMask & ~textMask;
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((x * 0x0101010101010101ull) >> 56);
}
// A 256-bit set of (hashed) adjacent character pairs, added to `mask`.
void pairMask(const Chars &text, quint64 (&mask)[4]);

PreparedQuery prepareQuery(const QString &text);
QString normalizeWords(const QString &text);
QString compactKey(const QString &text);
QStringList splitAlphaNumericTokens(const QString &normalizedText);
QSet<QString> makeBigrams(const QString &text);
QString stripSpaces(const QString &text);

FoldedText fold(const QString &text);
Candidate makeCandidate(const QString &primary, const QStringList &altNames,
                        const std::optional<QString> &network, const QString &extraText);

int directScore(const PreparedQuery &query, const Candidate &candidate);
int intuitiveScore(const PreparedQuery &query, const Candidate &candidate);
int directScore(const PreparedQuery &query, const QString &primary, const QStringList &altNames,
                const std::optional<QString> &network, const QString &extraText);
int intuitiveScore(const PreparedQuery &query, const QString &primary, const QStringList &altNames,
                   const std::optional<QString> &network, const QString &extraText);

// Building blocks, exposed for their own tests.
int boundedDamerauLevenshtein(const QString &a, const QString &b, int limit);
int boundedDamerauLevenshtein(const Chars &a, const Chars &b, int limit);
// The same restricted Damerau-Levenshtein (optimal string alignment) distance,
// bit-parallel over the pattern: the distance when it is at most limit, else
// limit + 1. Patterns longer than 64 characters take the scalar path.
BitPattern bitPattern(const Chars &pattern);
int distanceWithin(const BitPattern &pattern, const Chars &patternChars, const char32_t *text, int length, int limit);
// The optimal string alignment distance between a pattern of 1 to 64
// characters and a text, in Hyyrö's bit-vector form: one column of the distance
// table per text character, the pattern's rows as the bits of a word.
// positionsAt(j) gives the bits of the pattern positions that hold text
// character j.
template <typename PositionsAt> int bitParallelDistance(int patternLength, int textLength, PositionsAt &&positionsAt)
{
    const quint64 last = quint64(1) << (patternLength - 1);
    quint64 vp = ~quint64(0);
    quint64 vn = 0;
    quint64 d0 = 0;
    quint64 previousMatches = 0;
    int distance = patternLength;
    for (int j = 0; j < textLength; ++j) {
        const quint64 matches = positionsAt(j);
        const quint64 transposed = (((~d0) & matches) << 1) & previousMatches;
        d0 = ((((matches & vp) + vp) ^ vp) | matches | vn) | transposed;
        quint64 hp = vn | ~(d0 | vp);
        quint64 hn = d0 & vp;
        if (hp & last)
            ++distance;
        if (hn & last)
            --distance;
        hp = (hp << 1) | 1;
        hn <<= 1;
        vp = hn | ~(d0 | hp);
        vn = hp & d0;
        previousMatches = matches;
    }
    return distance;
}

// The character ids of a byte form (the inverse of toBytes).
Chars fromBytes(const std::string &bytes);
void fromBytes(const std::string &bytes, Chars &out); // into out, reusing its room
// Word boundaries of a normalized text as splitAlphaNumericTokens draws them,
// as [begin, end) indices.
std::vector<std::pair<int, int>> tokenRanges(const Chars &normalized);
bool isSubsequence(const QString &needle, const QString &haystack);
int intuitiveScoreAgainst(const PreparedQuery &query, const QString &candidate);
int intuitiveScoreAgainst(const PreparedQuery &query, const FoldedText &candidate);

} // namespace ChannelSearchMatcher
