/*
 * Converts UUIDs and dates from JSON values and back to text, and parses bytes into an object; bad
 * input gives an empty optional, and the error string is written only on failure.
 */
#include "NimbJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace NimbJson {

std::optional<QUuid> Value<QUuid>::read(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(v.toString());
    // Malformed text also parses to the null UUID, so a null result counts only when the text
    // spells out the zeros.
    if (uuid.isNull() && v.toString() != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

std::optional<QDateTime> Value<QDateTime>::read(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(v.toString(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    // Only dates that can be written back as four-digit UTC years are accepted, so a
    // file that loads once also loads after it was saved.
    const QDateTime utc = date.toUTC();
    // Checked after the shift to UTC, which can change the year: 9999-12-31T23:30:00-01:00 becomes
    // year 10000 and is refused.
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return std::nullopt;
    return utc;
}

std::optional<QJsonObject> parseObject(const QByteArray &bytes, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("JSON error at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
        return std::nullopt;
    }
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("JSON document is not an object");
        return std::nullopt;
    }
    return doc.object();
}

QString dateText(const QDateTime &date)
{
    const QDateTime utc = date.toUTC();
    // Milliseconds are cut, not rounded: 09:15:02.900 gives 09:15:02Z. The Z is only appended
    // text, so the value must already be UTC.
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace NimbJson
