/*
 * Turns a QJsonValue tree into indented UTF-8 text by recursion: appendValue picks the form by
 * type, and appendObject and appendArray call it again one level deeper for each child. All of
 * them append to a buffer the caller owns, and no state is kept between calls. An opening bracket
 * goes wherever the buffer ends, because the caller has already written that line's indentation.
 * joinArray repeats the layout of appendArray for elements rendered beforehand, so a change to one
 * must be made in the other to keep their output identical.
 */
#include "TVJsonText.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

void indent(QByteArray &out, int depth)
{
    out.append(qsizetype(depth) * 2, ' ');
}

void appendNumber(QByteArray &out, const QJsonValue &value)
{
    const double d = value.toDouble();
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    // Reading the integer directly keeps digits a double would lose: 9007199254740993 would
    // otherwise end in 2. toInteger returns the sentinel for a value such as 1.5, but -2^63 is
    // also a real value, so the double tells the two apart.
    const qint64 i = value.toInteger(sentinel);
    if (i != sentinel || d == double(sentinel))
        out.append(QByteArray::number(i));
    else
        out.append(TVJsonText::numberText(d));
}

void appendObject(QByteArray &out, const QJsonObject &object, int depth)
{
    if (object.isEmpty()) {
        out.append("{}");
        return;
    }
    out.append("{\n");
    bool first = true;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // The separator goes before every member except the first, so none trails the last one.
        if (!first)
            out.append(",\n");
        first = false;
        indent(out, depth + 1);
        TVJsonText::appendString(out, it.key());
        out.append(": ");
        TVJsonText::appendValue(out, it.value(), depth + 1);
    }
    out.append('\n');
    indent(out, depth);
    out.append('}');
}

void appendArray(QByteArray &out, const QJsonArray &array, int depth)
{
    if (array.isEmpty()) {
        out.append("[]");
        return;
    }
    out.append("[\n");
    bool first = true;
    for (const QJsonValue &element : array) {
        if (!first)
            out.append(",\n");
        first = false;
        indent(out, depth + 1);
        TVJsonText::appendValue(out, element, depth + 1);
    }
    out.append('\n');
    indent(out, depth);
    out.append(']');
}

} // namespace

namespace TVJsonText {

void appendString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default:
                if (c < 0x20) {
                    const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                    out.append(escape, 6);
                } else {
                    out.append(char(c));
                }
            }
        } else if (c < 0x800) {
            // Two bytes: U+00E9 becomes C3 A9.
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            // The pair forms one four-byte character: D83D DE00 is U+1F600, written F0 9F 98 80.
            // The extra step of i consumes the low half, which would otherwise be escaped as a
            // lone surrogate.
            const char32_t u = QChar::surrogateToUcs4(c, p[i + 1]);
            ++i;
            out.append(char(0xF0 | (u >> 18)));
            out.append(char(0x80 | ((u >> 12) & 0x3F)));
            out.append(char(0x80 | ((u >> 6) & 0x3F)));
            out.append(char(0x80 | (u & 0x3F)));
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate has no UTF-8 form; keep it as an escape.
            const char escape[] = {'\\', 'u', hex[c >> 12], hex[(c >> 8) & 15], hex[(c >> 4) & 15], hex[c & 15]};
            out.append(escape, 6);
        } else {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
    out.append('"');
}

QByteArray numberText(double value)
{
    constexpr double lowest = -9223372036854775808.0; // -2^63
    // The range is tested before the cast because converting an out-of-range double to qint64 is
    // undefined. The upper bound is exclusive, as 2^63 itself does not fit. So 3.0 is written as
    // 3, while 0.5 and 1e300 go on to the shortest form; NaN fails every comparison and ends as
    // null.
    if (value >= lowest && value < -lowest && double(qint64(value)) == value)
        return QByteArray::number(qint64(value));
    if (std::isfinite(value))
        return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    return QByteArrayLiteral("null");
}

void appendValue(QByteArray &out, const QJsonValue &value, int depth)
{
    switch (value.type()) {
    case QJsonValue::Null:
    // An undefined value still needs some text after its key or comma, or the result would not
    // parse.
    case QJsonValue::Undefined:
        out.append("null");
        break;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double:
        appendNumber(out, value);
        break;
    case QJsonValue::String:
        appendString(out, value.toString());
        break;
    case QJsonValue::Array:
        appendArray(out, value.toArray(), depth);
        break;
    case QJsonValue::Object:
        appendObject(out, value.toObject(), depth);
        break;
    }
}

QByteArray document(const QJsonObject &object)
{
    QByteArray out;
    appendObject(out, object, 0);
    out.append('\n');
    return out;
}

void joinArray(QByteArray &out, const QList<QByteArray> &renderedElements, int depth)
{
    if (renderedElements.isEmpty()) {
        out.append("[]");
        return;
    }
    out.append("[\n");
    bool first = true;
    for (const QByteArray &element : renderedElements) {
        if (!first)
            out.append(",\n");
        first = false;
        indent(out, depth + 1);
        // The text is copied as it is, so its inner lines must already carry their indentation.
        // With depth 1, an element starts after 4 blanks and, rendered at depth 2, has its own
        // members at 6.
        out.append(element);
    }
    out.append('\n');
    indent(out, depth);
    out.append(']');
}

} // namespace TVJsonText
