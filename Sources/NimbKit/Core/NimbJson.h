#pragma once
// One strict JSON reader and writer for every record of the suite.
//
// Reading: a key that is absent or null counts as missing; a key present with a
// value of the wrong type is an error (never a silent default). The reader keeps
// the first error it met, naming the key, and every later read returns nothing.
// Writing: dates as ISO-8601 UTC with whole seconds, UUIDs as canonical
// upper-case text, absent optionals left out.
//
// Stateless helpers; a reader object belongs to one thread while it is used.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace NimbJson {

// Conversions of one JSON value to a C++ type; nothing when the type is wrong.
template <typename T> struct Value;

template <> struct Value<QString> {
    static std::optional<QString> read(const QJsonValue &v)
    { return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt; }
    static constexpr const char *name = "string";
};
template <> struct Value<bool> {
    static std::optional<bool> read(const QJsonValue &v)
    { return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt; }
    static constexpr const char *name = "Boolean";
};
template <> struct Value<double> {
    static std::optional<double> read(const QJsonValue &v)
    { return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt; }
    static constexpr const char *name = "number";
};
template <> struct Value<qint64> {
    static std::optional<qint64> read(const QJsonValue &v)
    {
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::floor(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
            return std::nullopt;
        const qint64 i = v.toInteger(qint64(d));
        return i;
    }
    static constexpr const char *name = "integer";
};
template <> struct Value<int> {
    static std::optional<int> read(const QJsonValue &v)
    {
        const auto i = Value<qint64>::read(v);
        if (!i || *i < std::numeric_limits<int>::min() || *i > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(*i);
    }
    static constexpr const char *name = "integer";
};
template <> struct Value<QJsonObject> {
    static std::optional<QJsonObject> read(const QJsonValue &v)
    { return v.isObject() ? std::optional<QJsonObject>(v.toObject()) : std::nullopt; }
    static constexpr const char *name = "object";
};
template <> struct Value<QJsonArray> {
    static std::optional<QJsonArray> read(const QJsonValue &v)
    { return v.isArray() ? std::optional<QJsonArray>(v.toArray()) : std::nullopt; }
    static constexpr const char *name = "array";
};
template <> struct Value<QStringList> {
    static std::optional<QStringList> read(const QJsonValue &v)
    {
        if (!v.isArray())
            return std::nullopt;
        QStringList out;
        for (const QJsonValue &e : v.toArray()) {
            if (!e.isString())
                return std::nullopt;
            out.append(e.toString());
        }
        return out;
    }
    static constexpr const char *name = "list of strings";
};
template <> struct Value<QMap<QString, QString>> {
    static std::optional<QMap<QString, QString>> read(const QJsonValue &v)
    {
        if (!v.isObject())
            return std::nullopt;
        QMap<QString, QString> out;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
            out.insert(it.key(), it.value().toString());
        }
        return out;
    }
    static constexpr const char *name = "object of strings";
};
template <> struct Value<QMap<QString, QStringList>> {
    static std::optional<QMap<QString, QStringList>> read(const QJsonValue &v)
    {
        if (!v.isObject())
            return std::nullopt;
        QMap<QString, QStringList> out;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            auto list = Value<QStringList>::read(it.value());
            if (!list)
                return std::nullopt;
            out.insert(it.key(), *list);
        }
        return out;
    }
    static constexpr const char *name = "object of string lists";
};
template <> struct Value<QUuid> {
    static std::optional<QUuid> read(const QJsonValue &v);
    static constexpr const char *name = "UUID";
};
template <> struct Value<QDateTime> {
    static std::optional<QDateTime> read(const QJsonValue &v);
    static constexpr const char *name = "ISO-8601 date";
};

class Reader
{
public:
    explicit Reader(QJsonObject object) : m_object(std::move(object)) {}

    const QJsonObject &object() const { return m_object; }
    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // Absent or null.
    bool isMissing(const QString &key) const
    {
        const auto it = m_object.constFind(key);
        return it == m_object.constEnd() || it->isNull() || it->isUndefined();
    }

    // Missing or of the wrong type: error, nothing returned.
    template <typename T> std::optional<T> required(const QString &key)
    {
        if (!ok())
            return std::nullopt;
        if (isMissing(key)) {
            fail(QStringLiteral("missing key '%1'").arg(key));
            return std::nullopt;
        }
        return convert<T>(key);
    }

    // Missing: nothing, no error. Wrong type: error.
    template <typename T> std::optional<T> optional(const QString &key)
    {
        if (!ok() || isMissing(key))
            return std::nullopt;
        return convert<T>(key);
    }

    // Missing: the default. Wrong type: error (the default is returned).
    template <typename T> T value(const QString &key, T fallback)
    {
        auto v = optional<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

    // The record read, or nothing with the first error in *error.
    template <typename T> std::optional<T> finish(T value, QString *error) const
    {
        if (ok())
            return value;
        if (error)
            *error = m_error;
        return std::nullopt;
    }

    // Records a failure of the caller's own (an unknown enumeration string, say).
    void fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
    }

private:
    template <typename T> std::optional<T> convert(const QString &key)
    {
        auto v = Value<T>::read(m_object.value(key));
        if (!v)
            fail(QStringLiteral("key '%1': expected %2").arg(key, QLatin1String(Value<T>::name)));
        return v;
    }

    QJsonObject m_object;
    QString m_error;
};

// Parses a whole document that must be a JSON object; error text on failure.
std::optional<QJsonObject> parseObject(const QByteArray &bytes, QString *error = nullptr);

// "2026-03-01T09:15:02Z": UTC, whole seconds.
QString dateText(const QDateTime &date);
// Canonical upper-case UUID text without braces.
QString uuidText(const QUuid &uuid);

} // namespace NimbJson
