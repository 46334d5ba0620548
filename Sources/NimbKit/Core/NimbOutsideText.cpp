#include "NimbOutsideText.h"

#include <algorithm>

namespace NimbOutsideText {

namespace {

// Surrogates are kept as they are: the rule concerns characters of the Basic
// Multilingual Plane only, so a pair never has to be decoded.
Treatment treatmentOfUnit(char16_t unit)
{
    return treatmentOf(char32_t(unit));
}

} // namespace

bool needsCleaning(QStringView text)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // Printable ASCII and most of the rest need no second look.
        if (unit >= 0x20 && unit < 0x7F)
            continue;
        if (treatmentOfUnit(unit) != Treatment::keep)
            return true;
    }
    return false;
}

QString cleaned(const QString &text)
{
    if (!needsCleaning(text))
        return text;
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (treatmentOfUnit(c.unicode())) {
        case Treatment::keep:
            result.append(c);
            break;
        case Treatment::space:
            result.append(u' ');
            break;
        case Treatment::drop:
            break;
        }
    }
    return result.trimmed();
}

bool cut(QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return false;
    qsizetype length = std::max<qsizetype>(maxLength, 0);
    if (length > 0 && text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
        --length;
    text.truncate(length);
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return true;
}

QString cleanedName(const QString &text, qsizetype *cutCount)
{
    // Only the start of a far longer text is cleaned: cleaning all of it would
    // copy all of it, to keep a few hundred characters.
    constexpr qsizetype window = 4 * maxNameLength;
    const bool tooLong = text.size() > window;
    QString name = cleaned(tooLong ? text.first(window) : text);
    if ((cut(name, maxNameLength) || tooLong) && cutCount)
        ++*cutCount;
    return name;
}

std::optional<QString> cleanedAddress(const QString &text, qsizetype *cutCount)
{
    // Cleaning drops characters: only a text within a few times the limit can
    // come out within it, and a longer one is never copied.
    QString address = text.size() > 4 * maxAddressLength ? QString() : cleaned(text).trimmed();
    if (address.size() > maxAddressLength || (address.isEmpty() && text.size() > 4 * maxAddressLength)) {
        if (cutCount)
            ++*cutCount;
        return std::nullopt;
    }
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

} // namespace NimbOutsideText
