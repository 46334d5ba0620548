/*
 * Writes and reads the text of the suite's JSON records. On the writing side, the typed add
 * overloads turn a value into JSON text and pass it to one shared function, which appends it to a
 * growing body that result() wraps in braces. On the reading side, the helpers fetch a member
 * through the reader, test its form further and mark the reader failed when it does not fit.
 */
#include "NimbSuiteJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace {

// The JSON text of one scalar, through Qt's writer (which escapes strings).
QByteArray scalarText(const QJsonValue &value)
{
    // A QJsonDocument holds an array or an object at its top, so the scalar travels in a
    // one-element array and the two brackets are cut off again: [1.5] becomes 1.5.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace

namespace NimbSuiteJson {

QByteArray quoted(const QString &text)
{
    return scalarText(QJsonValue(text));
}

QByteArray array(const QList<QByteArray> &elements)
{
    return '[' + elements.join(',') + ']';
}

void ObjectWriter::member(const QString &key, const QByteArray &json)
{
    // The comma goes before every member but the first, so the body never ends in one. Keys are
    // not compared: adding a key twice writes it twice.
    if (!m_body.isEmpty())
        m_body += ',';
    m_body += quoted(key) + ':' + json;
}

void ObjectWriter::add(const QString &key, const QString &value)
{
    member(key, quoted(value));
}

void ObjectWriter::add(const QString &key, bool value)
{
    member(key, value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

void ObjectWriter::add(const QString &key, qint64 value)
{
    member(key, QByteArray::number(value));
}

void ObjectWriter::add(const QString &key, double value)
{
    if (!std::isfinite(value)) {
        // The flag is never cleared, so valid members added later cannot make the object writable
        // again.
        m_failed = true;
        return;
    }
    member(key, scalarText(QJsonValue(value)));
}

void ObjectWriter::add(const QString &key, const QDateTime &value)
{
    member(key, quoted(NimbJson::dateText(value)));
}

void ObjectWriter::add(const QString &key, const QStringList &value)
{
    QList<QByteArray> elements;
    for (const QString &text : value)
        elements << quoted(text);
    member(key, array(elements));
}

void ObjectWriter::add(const QString &key, const QList<qint32> &value)
{
    QList<QByteArray> elements;
    for (qint32 number : value)
        elements << QByteArray::number(number);
    member(key, array(elements));
}

void ObjectWriter::addRaw(const QString &key, const QByteArray &json)
{
    member(key, json);
}

std::optional<QByteArray> ObjectWriter::result() const
{
    if (m_failed)
        return std::nullopt;
    return '{' + m_body + '}';
}

std::optional<QDateTime> parseDate(const QString &text)
{
    // Qt::ISODate alone also accepts looser forms, such as a text without a zone, so this pattern
    // settles the form and the parser only the values: "2026-02-30T00:00:00Z" matches here but is
    // rejected below as no real day.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    // The offset is folded in: "2026-03-01T10:15:02+01:00" becomes 09:15:02 UTC.
    return date.toUTC();
}

std::optional<QDateTime> requiredDate(NimbJson::Reader &reader, const QString &key)
{
    const auto text = reader.required<QString>(key);
    if (!text)
        return std::nullopt;
    const auto date = parseDate(*text);
    if (!date)
        reader.fail(QStringLiteral("key '%1': expected an ISO-8601 date with whole seconds").arg(key));
    return date;
}

std::optional<QList<qint32>> requiredPIDList(NimbJson::Reader &reader, const QString &key)
{
    const auto values = reader.required<QJsonArray>(key);
    if (!values)
        return std::nullopt;
    QList<qint32> out;
    for (const QJsonValue &value : *values) {
        const auto number = NimbJson::Value<int>::read(value);
        if (!number) {
            reader.fail(QStringLiteral("key '%1': expected 32-bit integers").arg(key));
            // One bad entry rejects the whole list, so a caller never gets a shortened one.
            return std::nullopt;
        }
        out << qint32(*number);
    }
    return out;
}

std::optional<QJsonObject> parseObject(const QByteArray &bytes)
{
    return NimbJson::parseObject(bytes);
}

} // namespace NimbSuiteJson
