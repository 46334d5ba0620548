/*
 * Picks the channels a search might match, without scoring them. The constructor turns the
 * candidates into posting lists, which lead from a letter or adjacent pair to the ids holding it,
 * and into flat records of each text's folded letters, masks and words. directCandidates
 * intersects posting lists over the query's words, while intuitiveCandidates marks a channel as
 * soon as one of several closeness tests admits it. Ids are positions in the vector given to the
 * constructor, and they stay ascending throughout because the intersections depend on that order.
 */
#include "ChannelCandidateIndex.h"

#include "SearchParallel.h"

#include <QtAlgorithms>

#include <algorithm>
#include <cstdlib>

using ChannelSearchMatcher::Candidate;
using ChannelSearchMatcher::Chars;
using ChannelSearchMatcher::FoldedText;
using ChannelSearchMatcher::PreparedQuery;

namespace {

constexpr char32_t kSpace = U' ';

// The first character takes the upper 32 bits, so "ab" and "ba" have different keys.
quint64 pairKey(char32_t a, char32_t b)
{
    return (quint64(a) << 32) | quint64(b);
}

int missing(quint64 query, quint64 text)
{
    return ChannelSearchMatcher::lackingCharacters(query, text);
}

// A character folded into one byte: ASCII stays itself, anything else shares
// 128 values. Equal characters fold equal, so distances over folded letters
// are never larger than over the characters.
quint8 folded(char32_t c)
{
    // The 32-bit product wraps and its top seven bits give 0 to 127, so the result lies in 128 to
    // 255 and cannot meet an ASCII byte. Two characters sharing a value can only admit a text too
    // many, not lose one.
    return c < 128 ? quint8(c) : quint8(128 + (quint32(c) * 2654435761u >> 25));
}

// Takes the earliest match for each letter in turn: "bbn" is found in "bbcnews" by skipping the c.
// An empty needle is always found.
bool isSubsequence(const quint8 *needle, int needleLength, const quint8 *text, int length)
{
    int n = 0;
    for (int h = 0; h < length && n < needleLength; ++h)
        if (needle[n] == text[h])
            ++n;
    return n == needleLength;
}

// Keeps the entries of `kept` that are also in [list, list + size); both ascending.
void intersect(std::vector<int> &kept, const int *list, int size)
{
    // Works in place, since `out` never passes the id being read. `list` only moves forward
    // because both sides ascend: {2, 5, 9} with {1, 5, 9, 12} leaves {5, 9}.
    auto out = kept.begin();
    const int *end = list + size;
    for (const int id : kept) {
        list = std::lower_bound(list, end, id);
        // The remaining ids are larger than the list's last entry; the erase below drops them.
        if (list == end)
            break;
        if (*list == id)
            *out++ = id;
    }
    kept.erase(out, kept.end());
}

} // namespace

namespace {

// Whether a byte form equals a compact one once its spaces are dropped (a
// space is the byte 0x20 only: every other character's bytes are above it or
// are no space).
bool sameWithoutSpaces(const std::string &spaced, const std::string &compact)
{
    size_t k = 0;
    for (const char b : spaced) {
        if (b == ' ')
            continue;
        if (k == compact.size() || compact[k] != b)
            return false;
        ++k;
    }
    // Letters left over in the compact form, as with "bbc" against "bbcnews", mean the two differ.
    return k == compact.size();
}

std::vector<const Candidate *> pointersTo(const std::vector<Candidate> &candidates)
{
    std::vector<const Candidate *> pointers;
    pointers.reserve(candidates.size());
    for (const Candidate &c : candidates)
        pointers.push_back(&c);
    return pointers;
}

// The lists each id is in, id after id: ids[n]'s lists are lists[from[n] .. from[n + 1]).
struct Holdings
{
    std::vector<int> lists;
    std::vector<int> from{0};

    // To be called once per id in ascending order, even for an id without lists; otherwise the ids
    // after it would get the wrong ranges.
    void endID() { from.push_back(int(lists.size())); }
};

// Posting lists from holdings: list n is entries[start[n] .. start[n + 1]), ids ascending.
void buildLists(const Holdings &held, int count, std::vector<int> &start, std::vector<int> &entries)
{
    // Counts shifted by one place become start offsets when summed. If id 0 is in lists 0 and 1
    // and id 1 is in list 1, the counts {0, 1, 2} become {0, 1, 3} and the entries {0, 0, 1}.
    start.assign(size_t(count) + 1, 0);
    for (const int list : held.lists)
        ++start[size_t(list) + 1];
    for (int n = 0; n < count; ++n)
        start[size_t(n) + 1] += start[size_t(n)];
    entries.resize(held.lists.size());
    // The next free place of each list, kept apart so that `start` survives. Ids are placed in
    // ascending order, which gives the ascending lists that intersect needs.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (size_t id = 0; id + 1 < held.from.size(); ++id)
        for (int k = held.from[id]; k < held.from[id + 1]; ++k)
            entries[size_t(fill[size_t(held.lists[size_t(k)])]++)] = int(id);
}

} // namespace

// The pointers refer to the caller's vector and are used only while the delegated constructor
// runs.
ChannelCandidateIndex::ChannelCandidateIndex(const std::vector<Candidate> &candidates)
    : ChannelCandidateIndex(pointersTo(candidates))
{
}

// Gathers what each candidate and each text holds, then lets buildLists turn that round. Candidate
// lists and text-pair lists are numbered separately, so a number from one family must not be used
// with the other's arrays.
ChannelCandidateIndex::ChannelCandidateIndex(const std::vector<const Candidate *> &candidates)
    : m_count(int(candidates.size()))
{
    // (list number, candidate) for every letter and pair a candidate holds, and
    // (list number, text) for every pair of a text; a list's last entry tells
    // whether the candidate or text is in it already.
    Holdings held;
    Holdings textPairs;
    std::vector<int> lastHolder;
    std::vector<int> lastText;
    int *const asciiLetterList = m_asciiLetterLists.data();
    int *const asciiPairList = m_asciiPairLists.data();
    int *const asciiTextPairList = m_asciiTextPairLists.data();
    // Starts with holder -1, which no id equals, so the first holder is always recorded.
    const auto newList = [&] {
        lastHolder.push_back(-1);
        return int(lastHolder.size() - 1);
    };
    // One look at the last holder is enough to avoid duplicates because ids are handled one after
    // another: the second "a" of a candidate finds its own id there.
    const auto hold = [&](int list, int id) {
        if (lastHolder[size_t(list)] != id) {
            lastHolder[size_t(list)] = id;
            held.lists.push_back(list);
        }
    };
    const auto letterList = [&](char32_t c) {
        if (c < 128) {
            if (asciiLetterList[c] < 0)
                asciiLetterList[c] = newList();
            return asciiLetterList[c];
        }
        auto it = m_letterLists.find(c);
        if (it == m_letterLists.end())
            it = m_letterLists.insert(c, newList());
        return *it;
    };
    // Shares the numbering of the letter lists, so one pair of arrays serves both. A negative slot
    // means the key does not belong in the ASCII table and goes to the hash.
    const auto pairList = [&](quint64 key) {
        if (const int slot = asciiPairSlot(key); slot >= 0) {
            if (asciiPairList[slot] < 0)
                asciiPairList[slot] = newList();
            return asciiPairList[slot];
        }
        auto it = m_pairLists.find(key);
        if (it == m_pairLists.end())
            it = m_pairLists.insert(key, newList());
        return *it;
    };
    // "bbc" puts its owner in the lists for b and c and for the pairs bb and bc.
    const auto addCompact = [&](int id, const char32_t *compact, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hold(letterList(compact[i]), id);
            if (i + 1 < size)
                hold(pairList(pairKey(compact[i], compact[i + 1])), id);
        }
    };
    Chars normalized;
    Chars compact;
    // A text whose compact form is part of the combined compact text has its
    // letters and pairs there already.
    const auto addText = [&](int owner, const FoldedText &text, const std::string &combinedCompact) {
        // An empty text gets no number at all, so text numbers cannot be derived from candidate
        // ids; `owner` makes the link.
        if (text.isEmpty())
            return;
        ChannelSearchMatcher::fromBytes(text.normalizedBytes, normalized);
        compact.clear();
        for (const char32_t c : normalized)
            if (c != kSpace)
                compact.push_back(c);
        if (combinedCompact.find(text.compactBytes) == std::string::npos)
            addCompact(owner, compact.data(), compact.size());
        // The index this text gets in m_texts below. The endID call and the push_back must stay
        // paired, or the text posting lists would point at other texts.
        const int textID = int(m_texts.size());
        Text t;
        t.owner = owner;
        for (size_t i = 0; i + 1 < compact.size(); ++i) {
            const quint64 key = pairKey(compact[i], compact[i + 1]);
            int list = 0;
            if (const int slot = asciiPairSlot(key); slot >= 0) {
                if (asciiTextPairList[slot] < 0) {
                    asciiTextPairList[slot] = int(lastText.size());
                    lastText.push_back(-1);
                }
                list = asciiTextPairList[slot];
            } else {
                auto it = m_textPairLists.find(key);
                if (it == m_textPairLists.end()) {
                    it = m_textPairLists.insert(key, int(lastText.size()));
                    lastText.push_back(-1);
                }
                list = *it;
            }
            if (lastText[size_t(list)] != textID) {
                lastText[size_t(list)] = textID;
                textPairs.lists.push_back(list);
                // Counts distinct pairs, so "lalala" has two, la and al. The pair score in
                // intuitiveCandidates divides by this number.
                ++t.pairs;
            }
        }
        textPairs.endID();
        // An offset into m_letters, where the folded letters of one text lie side by side; the
        // count is in `length`.
        t.letters = int(m_letters.size());
        for (const char32_t c : compact)
            m_letters.push_back(folded(c));
        t.length = int(compact.size());
        t.mask = text.charMask;
        const char32_t *begin = compact.data();
        // A text shorter than the cut uses all its letters, so for five letters the three masks
        // are equal.
        t.prefix8 = ChannelSearchMatcher::characterMask(begin, begin + std::min<size_t>(compact.size(), 8));
        t.prefix16 = ChannelSearchMatcher::characterMask(begin, begin + std::min<size_t>(compact.size(), 16));
        t.prefix32 = ChannelSearchMatcher::characterMask(begin, begin + std::min<size_t>(compact.size(), 32));
        t.wordBegin = int(m_words.size());
        // Turns positions in the spaced form into compact ones. In "bbc news hd" the word "news"
        // begins at 4 with one space before it and is stored with start 3 and length 4; "hd" is
        // too short to be kept. The scan does not go back, so it relies on ascending ranges.
        int spacesBefore = 0;
        int scanned = 0;
        for (const auto &[b, e] : ChannelSearchMatcher::tokenRanges(normalized)) {
            for (; scanned < b; ++scanned)
                spacesBefore += normalized[size_t(scanned)] == kSpace;
            if (e - b >= 3)
                m_words.push_back({b - spacesBefore, e - b,
                                   ChannelSearchMatcher::characterMask(normalized.data() + b, normalized.data() + e)});
        }
        t.wordEnd = int(m_words.size());
        m_texts.push_back(t);
    };

    m_texts.reserve(size_t(m_count) * 2);
    Chars combined;
    for (int i = 0; i < m_count; ++i) {
        const Candidate &c = *candidates[size_t(i)];
        ChannelSearchMatcher::fromBytes(c.combinedCompactBytes, combined);
        addCompact(i, combined.data(), combined.size());
        // Coverage text that differs from the combined text is held as well, so its letters and
        // pairs can be found; `hold` drops what is already there.
        if (!sameWithoutSpaces(c.coverageBytes, c.combinedCompactBytes)) {
            ChannelSearchMatcher::fromBytes(c.coverageBytes, combined);
            combined.erase(std::remove(combined.begin(), combined.end(), kSpace), combined.end());
            addCompact(i, combined.data(), combined.size());
        }
        // The texts of one candidate are added in a row. The split into parts in
        // intuitiveCandidates relies on equal owners being neighbours.
        addText(i, c.primary, c.combinedCompactBytes);
        for (const FoldedText &alt : c.altNames)
            addText(i, alt, c.combinedCompactBytes);
        if (c.network)
            addText(i, *c.network, c.combinedCompactBytes);
        held.endID();
    }

    buildLists(held, int(lastHolder.size()), m_listStart, m_entries);
    buildLists(textPairs, int(lastText.size()), m_textListStart, m_textEntries);
}

// `key` is the character itself for a letter and a pairKey for a pair. One that was not met while
// building gives a null pointer and size 0, which callers use as an empty list.
const int *ChannelCandidateIndex::postings(bool pair, quint64 key, int *size) const
{
    int list = -1;
    if (!pair && key < 128) {
        list = m_asciiLetterLists[size_t(key)];
    } else if (const int slot = pair ? asciiPairSlot(key) : -1; slot >= 0) {
        list = m_asciiPairLists[size_t(slot)];
    } else {
        const QHash<quint64, int> &lists = pair ? m_pairLists : m_letterLists;
        const auto it = lists.constFind(key);
        if (it != lists.constEnd())
            list = *it;
    }
    if (list < 0) {
        *size = 0;
        return nullptr;
    }
    *size = m_listStart[size_t(list) + 1] - m_listStart[size_t(list)];
    return m_entries.data() + m_listStart[size_t(list)];
}

// Unlike postings, this yields positions in m_texts, not candidate ids.
const int *ChannelCandidateIndex::textsWithPair(quint64 key, int *size) const
{
    int list = -1;
    if (const int slot = asciiPairSlot(key); slot >= 0) {
        list = m_asciiTextPairLists[size_t(slot)];
    } else {
        const auto it = m_textPairLists.constFind(key);
        if (it != m_textPairLists.constEnd())
            list = *it;
    }
    if (list < 0) {
        *size = 0;
        return nullptr;
    }
    *size = m_textListStart[size_t(list) + 1] - m_textListStart[size_t(list)];
    return m_textEntries.data() + m_textListStart[size_t(list)];
}

// Holding all the pairs is necessary for containing the word but not enough: "abxbc" has both
// pairs of "abc". Callers therefore get possible holders, not confirmed ones. An empty word gives
// none.
std::vector<int> ChannelCandidateIndex::holdingWord(const Chars &word) const
{
    struct List { const int *data; int size; };
    std::vector<List> lists;
    if (word.size() == 1) {
        lists.push_back({nullptr, 0});
        lists.back().data = postings(false, word[0], &lists.back().size);
    } else {
        for (size_t i = 0; i + 1 < word.size(); ++i) {
            List l{nullptr, 0};
            l.data = postings(true, pairKey(word[i], word[i + 1]), &l.size);
            lists.push_back(l);
        }
    }
    if (lists.empty())
        return {};
    // Starting from the shortest list keeps the working set small, and an empty list ends the loop
    // at once.
    std::sort(lists.begin(), lists.end(), [](const List &a, const List &b) { return a.size < b.size; });
    std::vector<int> kept(lists.front().data, lists.front().data + lists.front().size);
    for (size_t n = 1; n < lists.size() && !kept.empty(); ++n)
        intersect(kept, lists[n].data, lists[n].size);
    return kept;
}

// A candidate must be a possible holder of each query word, though the words may come from
// different texts of it. A query without words gives nothing.
std::vector<int> ChannelCandidateIndex::directCandidates(const PreparedQuery &query) const
{
    if (query.tokenChars.empty())
        return {};
    std::vector<int> kept = holdingWord(query.tokenChars.front());
    for (size_t k = 1; k < query.tokenChars.size() && !kept.empty(); ++k) {
        const std::vector<int> other = holdingWord(query.tokenChars[k]);
        intersect(kept, other.data(), int(other.size()));
    }
    return kept;
}

std::vector<int> ChannelCandidateIndex::intuitiveCandidates(const PreparedQuery &query) const
{
    const Chars &q = query.compactChars;
    const int lq = int(q.size());
    if (lq < 2 || m_count == 0)
        return {};
    // One byte per channel rather than the packed bits of vector<bool>, so that threads marking
    // different channels do not write the same byte.
    std::vector<char> marked(size_t(m_count), 0);
    const quint64 qmask = query.charMask;
    // Edits allowed by query length: one up to 4 letters, two up to 8, three beyond.
    const int limit = lq <= 4 ? 1 : (lq <= 8 ? 2 : 3);

    // Edit distances and letters in order, text by text: the masks first, then
    // the distance over folded letters.
    std::vector<quint8> foldedQuery(q.size());
    std::transform(q.begin(), q.end(), foldedQuery.begin(), folded);
    // Bit i is set where the folded query has that letter at place i: for "abba", a holds 9 and b
    // holds 6. A quint64 has room for 64 places, so longer queries skip this table.
    quint64 positions[256] = {};
    const bool bitParallel = lq <= 64;
    if (bitParallel) {
        for (int i = 0; i < lq; ++i)
            positions[foldedQuery[size_t(i)]] |= quint64(1) << i;
    }
    const auto within = [&](const quint8 *text, int length, int limitHere) {
        // A difference in length needs at least that many edits, so this rejects without looking
        // at the letters.
        if (std::abs(lq - length) > limitHere)
            return false;
        if (!bitParallel)
            return true; // no cheap test: the score decides
        return ChannelSearchMatcher::bitParallelDistance(lq, length, [&](int j) { return positions[text[j]]; })
            <= limitHere;
    };
    // The stored prefix is rounded up: a query of 9 letters wants 10 and gets the mask of 16. The
    // wider mask can only contain more characters, so it does not reject a text the exact prefix
    // would pass.
    const auto prefixMask = [&](const Text &t) {
        const int wanted = lq + 1;
        return wanted <= 8 ? t.prefix8 : wanted <= 16 ? t.prefix16 : wanted <= 32 ? t.prefix32 : t.mask;
    };
    const auto markClose = [&](const Text &t) {
        if (marked[size_t(t.owner)])
            return;
        const quint8 *letters = m_letters.data() + t.letters;
        const int lacking = missing(qmask, t.mask);
        bool possible = false;
        if (lacking <= limit) {
            possible = within(letters, t.length, limit);
            // Admits a long text that begins like the query. "bbcn" is too short for "bbcnewshd"
            // as a whole but is one edit from its first five letters, "bbcne". The length test
            // ensures that lq + 1 letters exist.
            if (!possible && lq >= 3 && t.length > lq && missing(qmask, prefixMask(t)) <= limit)
                possible = within(letters, lq + 1, limit);
        }
        if (!possible && lq >= 3 && lacking == 0 && t.length >= lq)
            possible = isSubsequence(foldedQuery.data(), lq, letters, t.length);
        // Lets a single word admit the text: "spart" is too far from "eurosport" but one edit from
        // its word "sport", which allows two.
        if (!possible && lq >= 3 && lacking <= 2) {
            for (int w = t.wordBegin; w < t.wordEnd && !possible; ++w) {
                const Word &word = m_words[size_t(w)];
                const int wordLimit = word.length <= 4 ? 1 : 2;
                possible = std::abs(lq - word.length) <= wordLimit && missing(qmask, word.mask) <= wordLimit
                    && within(letters + word.start, word.length, wordLimit);
            }
        }
        if (possible)
            marked[size_t(t.owner)] = 1;
    };
    // A large index is scanned in parts on worker threads. A part starts at a
    // channel's first text, so each channel's mark is written by one part only.
    const int textCount = int(m_texts.size());
    constexpr int kPartTexts = 4096;
    if (textCount < 2 * kPartTexts) {
        for (const Text &t : m_texts)
            markClose(t);
    } else {
        std::vector<int> starts;
        for (int b = 0; b < textCount; b += kPartTexts) {
            // Moves a boundary that falls inside a channel's texts forward to the next channel's
            // first text.
            while (b > 0 && b < textCount && m_texts[size_t(b)].owner == m_texts[size_t(b - 1)].owner)
                ++b;
            if (b < textCount && (starts.empty() || b > starts.back()))
                starts.push_back(b);
        }
        // The closing bound: n entries make n - 1 parts. `marked` is read further down, so this
        // relies on runParts returning after its parts are done.
        starts.push_back(textCount);
        SearchParallel::runParts(int(starts.size()) - 1, [&](int part) {
            for (int t = starts[size_t(part)]; t < starts[size_t(part) + 1]; ++t)
                markClose(m_texts[size_t(t)]);
        });
    }

    // Shared character pairs: the pair score needs 2s / (pairs of the query +
    // pairs of the text) >= 0.42, s the distinct pairs in common.
    const int queryPairs = int(query.bigramKeys.size());
    if (queryPairs > 0) {
        std::vector<quint16> shared(m_texts.size(), 0);
        std::vector<int> touched;
        for (const quint64 key : query.bigramKeys) {
            int size = 0;
            const int *list = textsWithPair(key, &size);
            for (int n = 0; n < size; ++n) {
                // Records a text at its first shared pair, so the loop below visits it once and
                // skips texts that share none. A key repeated in the query would be counted twice.
                if (shared[size_t(list[n])]++ == 0)
                    touched.push_back(list[n]);
            }
        }
        for (const int t : touched) {
            const Text &text = m_texts[size_t(t)];
            // The same ratio in whole numbers. With 5 query pairs and 7 text pairs the bound is 42
            // * 12 = 504: two shared pairs give 400 and fail, three give 600 and pass.
            if (200 * int(shared[size_t(t)]) >= 42 * (queryPairs + text.pairs))
                marked[size_t(text.owner)] = 1;
        }
    }

    // Word coverage: one query word is enough.
    if (query.tokenChars.size() >= 2) {
        // A union over the words, whereas directCandidates intersects them.
        for (const Chars &word : query.tokenChars)
            for (const int id : holdingWord(word))
                marked[size_t(id)] = 1;
    }

    // Reading the marks in order gives ascending ids without duplicates, however many tests
    // admitted a channel.
    std::vector<int> kept;
    for (int i = 0; i < m_count; ++i)
        if (marked[size_t(i)])
            kept.push_back(i);
    return kept;
}
