/*
 * Decodes a JSON document through simdjson and hands its fields out as Qt values.
 * WorldIPTVCatalogTape::parse fills the tape and returns false for what it will not take; after a
 * true result, root wraps the top object in a reader. A reader lists its fields once, and a typed
 * lookup runs find and then the convert specialization for the wanted type, which records an error
 * through wrongType when the type does not fit. Readers, arrays and shared strings all point back
 * into the tape, so it has to outlive them.
 */
#include "WorldIPTVCatalogTape.h"

#include <cmath>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Deeper documents are left to Qt's reader, whose own nesting limit then decides.
constexpr size_t kMaxDepth = 256;

// Widens each byte to one UTF-16 unit, which avoids building a QString per comparison but holds
// only for ASCII lookup keys. A key "ü" is one unit against two UTF-8 bytes, so the size test
// already rejects it.
bool sameKey(std::string_view utf8, const QString &key)
{
    if (utf8.size() != size_t(key.size()))
        return false;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (char16_t(static_cast<unsigned char>(utf8[i])) != key.at(qsizetype(i)).unicode())
            return false;
    }
    return true;
}

// Texts that recur from channel to channel and are worth sharing.
bool valuesRepeat(const QString &key)
{
    // The length selects the case, so a key is compared with two literals at most. A new name
    // belongs under the case of its own length, or it never matches.
    switch (key.size()) {
    case 4: return key == QLatin1String("kind") || key == QLatin1String("flag");
    case 7: return key == QLatin1String("quality") || key == QLatin1String("network");
    case 8: return key == QLatin1String("referrer");
    case 9: return key == QLatin1String("userAgent") || key == QLatin1String("languages");
    case 10: return key == QLatin1String("sourceSlug") || key == QLatin1String("categories");
    case 11: return key == QLatin1String("countryCode");
    case 12: return key == QLatin1String("healthStatus");
    default: return false;
    }
}

// Qt's reader refuses a number that is not zero but rounds to zero; the tape
// holds it as 0. A document with any zero double is therefore left to Qt.
bool hasZeroDouble(const element &value)
{
    switch (value.type()) {
    case element_type::DOUBLE:
        // A literal 0.0 or -0.0 matches as well; an integer 0 is not a DOUBLE and falls to the
        // default case.
        return double(value) == 0.0;
    case element_type::ARRAY:
        for (const element child : simdjson::dom::array(value)) {
            if (hasZeroDouble(child))
                return true;
        }
        return false;
    case element_type::OBJECT:
        for (const simdjson::dom::key_value_pair field : simdjson::dom::object(value)) {
            if (hasZeroDouble(field.value))
                return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace

QString WorldIPTVTapeContext::text(std::string_view utf8, bool repeats)
{
    if (!repeats || utf8.size() > 128)
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // A hit returns a QString that shares its data with the first one, so a code carried by a
    // thousand channels is converted from UTF-8 once.
    auto it = shared.find(utf8);
    if (it == shared.end())
        it = shared.emplace(utf8, QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))).first;
    return it->second;
}

WorldIPTVTapeReader::WorldIPTVTapeReader(simdjson::dom::object object, WorldIPTVTapeContext *context)
    : m_context(context)
{
    // Document order is kept, equal keys included, because find relies on it when it searches from
    // the back.
    for (const simdjson::dom::key_value_pair field : object)
        m_fields.append(Field{field.key, field.value});
}

const element *WorldIPTVTapeReader::find(const QString &key) const
{
    // The last of two equal keys wins, as in Qt's reader; null counts as absent.
    for (qsizetype i = m_fields.size() - 1; i >= 0; --i) {
        // The search ends at the last match even if that is null: with {"id":"a","id":null} the
        // key is absent and the earlier "a" is not used.
        if (sameKey(m_fields[i].key, key))
            return m_fields[i].value.is_null() ? nullptr : &m_fields[i].value;
    }
    return nullptr;
}

// Unlike convert, a wrong type here records no error, so the reader stays ok and later lookups
// still work.
std::optional<QString> WorldIPTVTapeReader::stringIfString(const QString &key) const
{
    const element *value = find(key);
    std::string_view text;
    if (!value || value->get(text) != simdjson::SUCCESS)
        return std::nullopt;
    return m_context->text(text, false);
}

void WorldIPTVTapeReader::wrongType(const QString &key, const char *typeName)
{
    fail(QStringLiteral("key '%1': expected %2").arg(key, QLatin1String(typeName)));
}

// The convert specializations get a non-null value from required or optional. On a wrong type they
// return nothing and set the error; value() then yields its fallback, so only ok() tells a wrong
// type from an absent key.
template <>
std::optional<QString> WorldIPTVTapeReader::convert<QString>(const QString &key, const element &value)
{
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS) {
        wrongType(key, NimbJson::Value<QString>::name);
        return std::nullopt;
    }
    return m_context->text(text, valuesRepeat(key));
}

template <> std::optional<bool> WorldIPTVTapeReader::convert<bool>(const QString &key, const element &value)
{
    bool flag = false;
    if (value.get(flag) != simdjson::SUCCESS) {
        wrongType(key, NimbJson::Value<bool>::name);
        return std::nullopt;
    }
    return flag;
}

template <> std::optional<qint64> WorldIPTVTapeReader::convert<qint64>(const QString &key, const element &value)
{
    auto number = JsonReaderTraits<WorldIPTVTapeReader>::integerOf(value);
    if (!number)
        wrongType(key, NimbJson::Value<qint64>::name);
    return number;
}

template <>
std::optional<QStringList> WorldIPTVTapeReader::convert<QStringList>(const QString &key, const element &value)
{
    simdjson::dom::array array;
    if (value.get(array) != simdjson::SUCCESS) {
        wrongType(key, NimbJson::Value<QStringList>::name);
        return std::nullopt;
    }
    const bool repeats = valuesRepeat(key);
    QStringList list;
    list.reserve(qsizetype(array.size()));
    for (const element item : array) {
        std::string_view text;
        // One item that is not a string, null included, rejects the whole list; an empty array
        // gives an empty list without an error.
        if (item.get(text) != simdjson::SUCCESS) {
            wrongType(key, NimbJson::Value<QStringList>::name);
            return std::nullopt;
        }
        list.append(m_context->text(text, repeats));
    }
    return list;
}

template <>
std::optional<WorldIPTVTapeArray> WorldIPTVTapeReader::convert<WorldIPTVTapeArray>(const QString &key,
                                                                                  const element &value)
{
    simdjson::dom::array array;
    if (value.get(array) != simdjson::SUCCESS) {
        wrongType(key, NimbJson::Value<QJsonArray>::name);
        return std::nullopt;
    }
    // Only wraps the array; its items are first looked at when JsonReaderTraits walks it.
    return WorldIPTVTapeArray(array, m_context);
}

std::optional<qint64> JsonReaderTraits<WorldIPTVTapeReader>::integerOf(const element &value)
{
    // The same steps as NimbJson::Value<qint64> on the value Qt would hold: a
    // number that fits a signed 64-bit integer is exact, any other a double.
    double d = 0;
    std::optional<qint64> exact;
    switch (value.type()) {
    case element_type::INT64:
        exact = int64_t(value);
        d = double(*exact);
        break;
    // simdjson uses this type only for integers above the signed range, so the bound below refuses
    // them: 9223372036854775808 becomes 2^63, which is not below the limit.
    case element_type::UINT64:
        d = double(uint64_t(value));
        break;
    case element_type::DOUBLE:
        d = double(value);
        break;
    default:
        return std::nullopt;
    }
    // Both limits are 2^63 in size. The lower one is allowed because -2^63 fits a qint64, the
    // upper one is not. So 5.0 passes as 5, while 5.5 fails the floor test.
    if (!std::isfinite(d) || std::floor(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return std::nullopt;
    // The exact integer is preferred because a double holds 53 bits: 9007199254740993 would come
    // back as 9007199254740992.
    return exact ? *exact : qint64(d);
}

bool WorldIPTVCatalogTape::parse(const QByteArray &bytes)
{
    const size_t length = size_t(bytes.size());
    // Allocating before parse puts the depth limit in force, so a document nested deeper fails
    // below. The floor of 64 keeps the request above zero for empty bytes, which parse then
    // refuses.
    if (m_parser.allocate(std::max<size_t>(length, 64), kMaxDepth) != simdjson::SUCCESS)
        return false;
    // With enough allocated room behind the bytes the parser reads them in place.
    const bool padded =
        size_t(const_cast<QByteArray &>(bytes).data_ptr().freeSpaceAtEnd()) >= simdjson::SIMDJSON_PADDING;
    element document;
    // The last argument asks simdjson to copy the bytes into a padded buffer of its own, since its
    // wide loads may read past the end.
    if (m_parser.parse(bytes.constData(), length, !padded).get(document) != simdjson::SUCCESS)
        return false;
    if (document.get(m_root) != simdjson::SUCCESS)
        return false;
    return !hasZeroDouble(document);
}

WorldIPTVTapeReader WorldIPTVCatalogTape::root()
{
    return WorldIPTVTapeReader(m_root, &m_context);
}
