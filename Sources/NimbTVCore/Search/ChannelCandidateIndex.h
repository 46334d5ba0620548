#pragma once
// Which channels of a list a query can score at all, so that a search scores
// only those: a character and character-pair index over folded candidates
// (ChannelSearchMatcher::Candidate).
//
// directCandidates: every candidate whose directScore can be above 0. A direct
// match holds each query word inside the candidate's combined text, so the
// candidate has every character pair (or, for one-letter words, the letter) of
// every word: the lists of those pairs are intersected.
//
// intuitiveCandidates: every candidate whose intuitiveScore can be above 0, the
// union of what each way of scoring needs:
// - an edit distance within its limit (whole text, its start, one word) needs
//   the text about as long as the query and missing at most that many of its
//   letters (character masks of the text, its first 8, 16 and 32 letters and
//   each word), and then that distance over the text's letters folded into one
//   byte each (letters that fold alike only make the distance smaller);
// - the letters in order need all of them, in order over the folded letters;
// - the pair score needs enough distinct character pairs in common with the
//   text, given how many the text has (counted over per-text pair lists);
// - the word coverage needs one query word's pairs or letter.
// Every test under-estimates the score's requirement, never over-estimates it,
// so no candidate that could score is left out.
//
// Both return ascending indices into the list the index was built from.
// Immutable after construction; any thread may query it.

#include "ChannelSearchMatcher.h"

#include <QHash>

#include <vector>

class ChannelCandidateIndex
{
public:
    ChannelCandidateIndex() = default;
    explicit ChannelCandidateIndex(const std::vector<ChannelSearchMatcher::Candidate> &candidates);
    explicit ChannelCandidateIndex(const std::vector<const ChannelSearchMatcher::Candidate *> &candidates);

    int size() const { return m_count; }

    std::vector<int> directCandidates(const ChannelSearchMatcher::PreparedQuery &query) const;
    std::vector<int> intuitiveCandidates(const ChannelSearchMatcher::PreparedQuery &query) const;

private:
    struct Text
    {
        int owner = 0;
        int letters = 0; // into m_letters: the compact form folded, one byte a character
        int length = 0;  // characters of the compact form
        int pairs = 0;   // distinct character pairs of the compact form
        quint64 mask = 0;
        quint64 prefix8 = 0;  // mask of the first 8 characters
        quint64 prefix16 = 0;
        quint64 prefix32 = 0;
        int wordBegin = 0; // into m_words
        int wordEnd = 0;
    };
    struct Word
    {
        int start = 0; // in the compact form of its text
        int length = 0;
        quint64 mask = 0;
    };

    // The posting list of a letter or a pair; empty when no candidate has it.
    const int *postings(bool pair, quint64 key, int *size) const;
    // The texts (into m_texts) whose compact form holds a pair.
    const int *textsWithPair(quint64 key, int *size) const;
    // Candidates holding every pair (or the letter) of one word, ascending.
    std::vector<int> holdingWord(const ChannelSearchMatcher::Chars &word) const;

    // A list number for a pair of ASCII characters, or -1; other pairs hash.
    static int asciiPairSlot(quint64 key)
    {
        const quint64 a = key >> 32;
        const quint64 b = key & 0xFFFFFFFFu;
        return a < 128 && b < 128 ? int(a << 7 | b) : -1;
    }

    int m_count = 0;
    std::vector<int> m_asciiLetterLists = std::vector<int>(128, -1);
    std::vector<int> m_asciiPairLists = std::vector<int>(128 * 128, -1);
    QHash<quint64, int> m_letterLists; // letters above ASCII
    QHash<quint64, int> m_pairLists;   // pairs not both ASCII
    std::vector<int> m_listStart; // list n: m_entries[m_listStart[n] .. m_listStart[n + 1])
    std::vector<int> m_entries;
    std::vector<Text> m_texts;
    std::vector<Word> m_words;
    std::vector<quint8> m_letters;
    std::vector<int> m_asciiTextPairLists = std::vector<int>(128 * 128, -1);
    QHash<quint64, int> m_textPairLists;
    std::vector<int> m_textListStart;
    std::vector<int> m_textEntries;
};
