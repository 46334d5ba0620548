#pragma once
// The JSON form of the suite's files: one compact object whose members are
// written in the record's field order, dates as ISO-8601 UTC with whole seconds
// ("2026-03-01T09:15:02Z"). Reading is NimbJson::Reader's strict reading plus a
// strict date: only the internet date-time form with whole seconds and a "Z" or
// "+hh:mm" zone is a date.
//
// Pure helpers; a writer belongs to one thread while it is used.

#include "NimbJson.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace NimbSuiteJson {

// Builds one object's text member by member. A number that is not finite makes
// the whole object unwritable (JSON has no form for it): result() is then none.
class ObjectWriter
{
public:
    void add(const QString &key, const QString &value);
    void add(const QString &key, bool value);
    void add(const QString &key, qint64 value);
    void add(const QString &key, double value);
    void add(const QString &key, const QDateTime &value);
    void add(const QString &key, const QStringList &value);
    void add(const QString &key, const QList<qint32> &value);
    // A member whose value is already JSON text (a nested object or array).
    void addRaw(const QString &key, const QByteArray &json);
    template <typename T>
    void addOptional(const QString &key, const std::optional<T> &value)
    {
        if (value)
            add(key, *value);
    }
    // Marks the object unwritable.
    void fail() { m_failed = true; }

    std::optional<QByteArray> result() const;

private:
    void member(const QString &key, const QByteArray &json);

    QByteArray m_body;
    bool m_failed = false;
};

// The JSON text of a string (quoted and escaped).
QByteArray quoted(const QString &text);
// "[a,b]" of the given JSON texts.
QByteArray array(const QList<QByteArray> &elements);

// The date of a strict date text, or none.
std::optional<QDateTime> parseDate(const QString &text);
// A required or optional date member: a missing required one, a value that is
// not a string or a string in another form fails the reader.
std::optional<QDateTime> requiredDate(NimbJson::Reader &reader, const QString &key);

// A required 32-bit integer list ("frozenPIDs"): a missing key, another type or
// an entry outside the 32-bit range fails the reader.
std::optional<QList<qint32>> requiredPIDList(NimbJson::Reader &reader, const QString &key);

// Parses bytes that must hold one object.
std::optional<QJsonObject> parseObject(const QByteArray &bytes);

} // namespace NimbSuiteJson
