#pragma once
// The text form of the library file and channel packs: pretty-printed JSON with
// two-space indentation, one member or element per line, object keys in the
// order QJsonObject keeps them (sorted), "key": value, empty containers as
// "{}" / "[]", UTF-8 with only the characters JSON requires escaped (lone
// surrogates as \uXXXX), integral numbers as integers and other numbers in
// their shortest round-trip form ("null" for a non-finite one, as JSON has no
// such number).
//
// A value can also be rendered on its own at a given depth, so that large arrays
// can be rendered in pieces on several threads and joined (see joinArray).
// Threading: pure functions, any thread.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

namespace TVJsonText {

// Appends `value` as it stands `depth` levels deep (the caller writes the
// indentation before it; nested lines are indented by 2 * (depth + 1) blanks).
void appendValue(QByteArray &out, const QJsonValue &value, int depth);

// A whole document: the object at depth 0 and a final line feed.
QByteArray document(const QJsonObject &object);

// Appends an array whose elements were rendered with appendValue at depth + 1.
void joinArray(QByteArray &out, const QList<QByteArray> &renderedElements, int depth);

// Appends a JSON string literal.
void appendString(QByteArray &out, const QString &text);

// A number as the text writes it: integral values that fit 64 bits as
// integers, others in their shortest round-trip form, "null" when not finite.
QByteArray numberText(double value);

} // namespace TVJsonText
