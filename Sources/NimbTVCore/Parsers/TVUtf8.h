#pragma once
// UTF-8 and ASCII helpers shared by the byte-level readers of this folder
// (playlists and guides). Internal to the parsers.

#include <QChar>
#include <QString>

#include <cstring>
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
