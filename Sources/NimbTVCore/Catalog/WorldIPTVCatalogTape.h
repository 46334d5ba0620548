#pragma once
// The fast reader of world catalog documents: the bytes are parsed once into a
// tape (simdjson) and the records are read straight from it, with no tree of
// JSON values in between. WorldIPTVTapeReader offers NimbJson::Reader's
// interface, so the record rules of WorldIPTVRecordReading.h apply unchanged:
// absent or null keys take their defaults, a wrong type is an error naming the
// key, the last of two equal keys wins, unknown keys are ignored.
//
// WorldIPTVCatalogTape::parse accepts only documents it reads exactly as Qt's
// JSON reader does: an object at the top, and no number that Qt would refuse
// (a non-zero number that rounds to zero). Anything else is left to Qt's reader
// (the caller falls back), so a document decodes the same through either.
//
// Strings that repeat across a catalog (country codes, qualities, categories,
// user agents, source slugs, health marks) are made once per document and
// shared.
//
// One tape and its readers belong to one thread; the records they produce are
// plain values.

#include "WorldIPTVRecordReading.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <simdjson.h>

#include <optional>
#include <string_view>
#include <unordered_map>

class WorldIPTVTapeReader;

// Shared by every reader of one document.
struct WorldIPTVTapeContext
{
    std::unordered_map<std::string_view, QString> shared; // views into the parser's string buffer
    QString text(std::string_view utf8, bool repeats);
};

class WorldIPTVTapeArray
{
public:
    WorldIPTVTapeArray() = default;
    WorldIPTVTapeArray(simdjson::dom::array array, WorldIPTVTapeContext *context)
        : m_array(array), m_context(context), m_valid(true)
    {
    }

private:
    friend struct JsonReaderTraits<WorldIPTVTapeReader>;
    simdjson::dom::array m_array;
    WorldIPTVTapeContext *m_context = nullptr;
    bool m_valid = false;
};

class WorldIPTVTapeReader
{
public:
    WorldIPTVTapeReader(simdjson::dom::object object, WorldIPTVTapeContext *context);

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    void fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
    }

    template <typename T> std::optional<T> required(const QString &key)
    {
        if (!ok())
            return std::nullopt;
        const simdjson::dom::element *value = find(key);
        if (!value) {
            fail(QStringLiteral("missing key '%1'").arg(key));
            return std::nullopt;
        }
        return convert<T>(key, *value);
    }

    template <typename T> std::optional<T> optional(const QString &key)
    {
        if (!ok())
            return std::nullopt;
        const simdjson::dom::element *value = find(key);
        if (!value)
            return std::nullopt;
        return convert<T>(key, *value);
    }

    template <typename T> T value(const QString &key, T fallback)
    {
        auto v = optional<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

    // The value under key when it is a string (null, absent or another type: nothing).
    std::optional<QString> stringIfString(const QString &key) const;

private:
    struct Field
    {
        std::string_view key;
        simdjson::dom::element value;
    };

    // The last field named key whose value is not null.
    const simdjson::dom::element *find(const QString &key) const;

    template <typename T> std::optional<T> convert(const QString &key, const simdjson::dom::element &value);
    void wrongType(const QString &key, const char *typeName);

    QVarLengthArray<Field, 20> m_fields;
    WorldIPTVTapeContext *m_context = nullptr;
    QString m_error;
};

template <>
std::optional<QString> WorldIPTVTapeReader::convert<QString>(const QString &, const simdjson::dom::element &);
template <> std::optional<bool> WorldIPTVTapeReader::convert<bool>(const QString &, const simdjson::dom::element &);
template <>
std::optional<qint64> WorldIPTVTapeReader::convert<qint64>(const QString &, const simdjson::dom::element &);
template <>
std::optional<QStringList> WorldIPTVTapeReader::convert<QStringList>(const QString &, const simdjson::dom::element &);
template <>
std::optional<WorldIPTVTapeArray> WorldIPTVTapeReader::convert<WorldIPTVTapeArray>(const QString &,
                                                                                  const simdjson::dom::element &);

template <> struct JsonReaderTraits<WorldIPTVTapeReader>
{
    using Array = WorldIPTVTapeArray;

    static qsizetype size(const WorldIPTVTapeArray &array)
    {
        return array.m_valid ? qsizetype(array.m_array.size()) : 0;
    }

    template <typename F> static bool forEachObject(const WorldIPTVTapeArray &array, F &&f)
    {
        if (!array.m_valid)
            return true;
        qsizetype i = 0;
        for (const simdjson::dom::element element : array.m_array) {
            simdjson::dom::object object;
            if (element.get(object) != simdjson::SUCCESS) {
                if (!f(i, static_cast<WorldIPTVTapeReader *>(nullptr)))
                    return false;
            } else {
                WorldIPTVTapeReader reader(object, array.m_context);
                if (!f(i, &reader))
                    return false;
            }
            ++i;
        }
        return true;
    }

    template <typename F> static bool forEachInteger(const WorldIPTVTapeArray &array, F &&f)
    {
        if (!array.m_valid)
            return true;
        for (const simdjson::dom::element element : array.m_array) {
            if (!f(integerOf(element)))
                return false;
        }
        return true;
    }

    static std::optional<QString> stringIfString(WorldIPTVTapeReader &reader, const QString &key)
    {
        return reader.stringIfString(key);
    }

    // NimbJson's integer rule: a finite whole number within the signed 64-bit range.
    static std::optional<qint64> integerOf(const simdjson::dom::element &element);
};

// One parsed document.
class WorldIPTVCatalogTape
{
public:
    // False when the bytes are not a JSON object this reader reads exactly as Qt
    // does (see above). The bytes must stay alive while the tape is used; spare
    // capacity behind them (simdjson::SIMDJSON_PADDING bytes) saves a copy.
    bool parse(const QByteArray &bytes);

    WorldIPTVTapeReader root();

private:
    simdjson::dom::parser m_parser;
    simdjson::dom::object m_root;
    WorldIPTVTapeContext m_context;
};
