#pragma once
// UTF-8 and ASCII helpers shared by the byte-level readers of this folder
// (playlists and guides). Internal to the parsers.

#include "NimbOutsideText.h"

#include <QChar>
#include <QString>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

namespace TVUtf8 {

// The length of the well-formed UTF-8 sequence at p (1 to 4) with its code
// point, or 0 when the bytes there are not one (overlong forms, surrogates, values
// past U+10FFFF and cut sequences are not).
inline int sequenceAt(const unsigned char *p, const unsigned char *end, char32_t &codePoint)
{
    const unsigned char c = *p;
    if (c < 0x80) {
        codePoint = c;
        return 1;
    }
    int continuations = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        continuations = 1;
        codePoint = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        continuations = 2;
        codePoint = c & 0x0F;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        continuations = 3;
        codePoint = c & 0x07;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (end - p <= continuations || p[1] < low || p[1] > high)
        return 0;
    for (int i = 1; i <= continuations; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (p[i] & 0x3F);
    }
    return continuations + 1;
}

// The first byte at or after p that is not ASCII, or end (eight bytes at a time
// where it can).
inline const unsigned char *skipASCII(const unsigned char *p, const unsigned char *end)
{
    while (end - p >= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        if ((word & 0x8080808080808080ull) != 0)
            break;
        p += 8;
    }
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

inline bool isValid(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *const end = p + text.size();
    while (p < end) {
        p = skipASCII(p, end);
        if (p == end)
            break;
        char32_t codePoint;
        const int length = sequenceAt(p, end, codePoint);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

// ASCII letters compared without case; `lower` is already lower-case ASCII.
inline bool equalsAsciiNoCase(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
        if (c != lower[i])
            return false;
    }
    return true;
}

// Whether NimbOutsideText's rule changes anything in the text: a C0 control
// (tabs included), DEL, or a character the rule drops or turns into a space.
// Every character of the rule past ASCII starts with C2 (the C1 controls), E2
// (separators, zero-width and bidi characters) or EF (U+FEFF): other bytes are
// passed over undecoded, sixteen at a time where none needs a look (on SSE2).
// (A match in bytes that are not UTF-8 only sends the text to appendCleaned,
// which decodes.)
inline bool needsCleaning(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *const end = p + text.size();
    // Whether the character starting at `at` is one the rule changes.
    const auto changes = [end](const unsigned char *at) {
        const unsigned char c = *at;
        if (c < 0x20 || c == 0x7F)
            return true;
        if (c != 0xC2 && c != 0xE2 && c != 0xEF)
            return false;
        char32_t codePoint = 0;
        const int length = sequenceAt(at, end, codePoint);
        return length > 0 && NimbOutsideText::treatmentOf(codePoint) != NimbOutsideText::Treatment::keep;
    };
#if defined(__SSE2__)
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    const __m128i c2 = _mm_set1_epi8(char(0xC2));
    const __m128i e2 = _mm_set1_epi8(char(0xE2));
    const __m128i ef = _mm_set1_epi8(char(0xEF));
    // One bit per byte of the sixteen at `at` that needs a look: controls
    // (unsigned: the minimum with 0x1F is the byte itself), DEL and the three
    // leads. Text in other scripts marks nothing.
    const auto marks = [&](const unsigned char *at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(block, lastControl), block);
        const __m128i leads = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, c2), _mm_cmpeq_epi8(block, e2)), _mm_cmpeq_epi8(block, ef));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(controls, _mm_cmpeq_epi8(block, del)), leads)));
    };
    if (end - p >= 16) {
        // The last sixteen bytes are read whole too, the ones already looked at
        // masked out: a line's tail costs one more block, not a byte loop.
        const unsigned char *const last = end - 16;
        for (;;) {
            const bool final = p >= last;
            const unsigned char *const at = final ? last : p;
            unsigned marked = marks(at);
            if (final)
                marked &= ~0u << (p - last);
            for (; marked != 0; marked &= marked - 1) {
                if (changes(at + std::countr_zero(marked)))
                    return true;
            }
            if (final)
                return false;
            p += 16;
        }
    }
#endif
    for (; p < end; ++p) {
        if (changes(p))
            return true;
    }
    return false;
}

// The text with NimbOutsideText's rule applied (not trimmed), appended to `out`.
// A byte that is not UTF-8 becomes U+FFFD here, as decoding makes it: kept, it
// could form a sequence with the bytes beyond a character the rule drops.
inline void appendCleaned(std::string &out, std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *const end = p + text.size();
    while (p < end) {
        char32_t codePoint = 0;
        int length = sequenceAt(p, end, codePoint);
        if (length == 0) {
            out.append("\xEF\xBF\xBD", 3);
            ++p;
            continue;
        }
        switch (NimbOutsideText::treatmentOf(codePoint)) {
        case NimbOutsideText::Treatment::keep:
            out.append(reinterpret_cast<const char *>(p), size_t(length));
            break;
        case NimbOutsideText::Treatment::space:
            out.push_back(' ');
            break;
        case NimbOutsideText::Treatment::drop:
            break;
        }
        p += length;
    }
}

// The bytes of the longest start of the text that decodes to at most `maxUnits`
// UTF-16 units, never ending inside a well-formed sequence. A byte that is not
// UTF-8 counts as one unit (its U+FFFD).
inline size_t prefixWithinUnits(std::string_view text, qsizetype maxUnits)
{
    const auto *const begin = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *const end = begin + text.size();
    if (text.size() <= size_t(std::max<qsizetype>(maxUnits, 0)))
        return text.size(); // never more units than bytes
    const unsigned char *p = begin;
    qsizetype units = 0;
    while (p < end) {
        char32_t codePoint = 0;
        const int length = *p < 0x80 ? 1 : sequenceAt(p, end, codePoint);
        const qsizetype needed = length == 4 ? 2 : 1;
        if (units + needed > maxUnits)
            break;
        units += needed;
        p += length == 0 ? 1 : length;
    }
    return size_t(p - begin);
}

// Appends a code point to UTF-16 text.
inline void appendCodePoint(QString &text, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        text.append(QChar(char16_t(codePoint)));
    } else {
        const char16_t pair[2] = { QChar::highSurrogate(codePoint), QChar::lowSurrogate(codePoint) };
        text.append(QStringView(pair, 2));
    }
}

} // namespace TVUtf8
