/*
 * Implements a value that holds text, a number, a boolean, a list, a map or nothing, kept in one
 * variant. It has two JSON forms: toFoundation() and fromFoundation() use plain JSON, while
 * toJson() and fromJson() wrap each value in an object whose key names its kind. Lists and maps
 * recurse in both forms. stringValue(), boolValue() and intValue() convert between some kinds,
 * whereas the accessors starting with "as" answer only for the kind actually held.
 */
#include "AnySendableValue.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLocale>

#include <cmath>

namespace {

const QString kInvalidKeys = QStringLiteral("Invalid number of keys found, expected one.");
// toJson() indexes this table by Kind and fromJson() casts a position in it back to Kind, so its
// order must match the enumerators. The names are also the keys of the written JSON; renaming one
// makes earlier data unreadable.
const char *const kCaseNames[] = {"string", "number", "bool", "array", "object", "null"};

} // namespace

AnySendableValue AnySendableValue::string(QString text)
{
    AnySendableValue v;
    v.m_value = std::move(text);
    return v;
}

AnySendableValue AnySendableValue::number(double value)
{
    AnySendableValue v;
    v.m_value = value;
    return v;
}

AnySendableValue AnySendableValue::boolean(bool value)
{
    AnySendableValue v;
    v.m_value = value;
    return v;
}

AnySendableValue AnySendableValue::array(Array elements)
{
    AnySendableValue v;
    v.m_value = std::move(elements);
    return v;
}

AnySendableValue AnySendableValue::object(Object members)
{
    AnySendableValue v;
    v.m_value = std::move(members);
    return v;
}

AnySendableValue::Kind AnySendableValue::kind() const
{
    // The numbers are positions in the variant, so reordering its alternatives would change the
    // kinds reported. Any other index reads as null.
    switch (m_value.index()) {
    case 1:
        return Kind::string;
    case 2:
        return Kind::number;
    case 3:
        return Kind::boolean;
    case 4:
        return Kind::array;
    case 5:
        return Kind::object;
    default:
        return Kind::null;
    }
}

// The pointer leads into this value: it is null for another kind, and it must not be used once the
// value is destroyed or assigned anew.
const QString *AnySendableValue::asString() const
{
    return std::get_if<QString>(&m_value);
}

std::optional<double> AnySendableValue::asNumber() const
{
    if (const double *d = std::get_if<double>(&m_value))
        return *d;
    return std::nullopt;
}

std::optional<bool> AnySendableValue::asBool() const
{
    if (const bool *b = std::get_if<bool>(&m_value))
        return *b;
    return std::nullopt;
}

const AnySendableValue::Array *AnySendableValue::asArray() const
{
    return std::get_if<Array>(&m_value);
}

const AnySendableValue::Object *AnySendableValue::asObject() const
{
    return std::get_if<Object>(&m_value);
}

QJsonValue AnySendableValue::toFoundation() const
{
    // The dereferences below rely on kind() having named the alternative held; each accessor would
    // return null or an empty optional for any other.
    switch (kind()) {
    case Kind::string:
        return *asString();
    case Kind::number:
        return *asNumber();
    case Kind::boolean:
        return *asBool();
    case Kind::array: {
        QJsonArray out;
        for (const AnySendableValue &element : *asArray())
            out.append(element.toFoundation());
        return out;
    }
    case Kind::object:
        return objectToFoundation(*asObject());
    case Kind::null:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

QJsonObject AnySendableValue::objectToFoundation(const Object &object)
{
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), it.value().toFoundation());
    return out;
}

AnySendableValue::Object AnySendableValue::objectFromFoundation(const QJsonObject &object)
{
    Object out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), fromFoundation(it.value()));
    return out;
}

AnySendableValue AnySendableValue::fromFoundation(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return string(value.toString());
    case QJsonValue::Bool:
        return boolean(value.toBool());
    case QJsonValue::Double:
        return number(value.toDouble());
    case QJsonValue::Array: {
        Array out;
        for (const QJsonValue &element : value.toArray())
            out.append(fromFoundation(element));
        return array(std::move(out));
    }
    case QJsonValue::Object:
        return object(objectFromFoundation(value.toObject()));
    // Null and Undefined both end here, so a missing member and an explicit null look the same
    // afterwards.
    default:
        return null();
    }
}

AnySendableValue AnySendableValue::fromFoundation(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return string(value.toString());
    case QMetaType::Bool:
        return boolean(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Numbers are kept as doubles, so integers beyond 2^53 can lose their last digit:
        // 9007199254740993 becomes 9007199254740992.
        return number(double(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return number(value.toDouble());
    case QMetaType::QVariantList: {
        Array out;
        for (const QVariant &element : value.toList())
            out.append(fromFoundation(element));
        return array(std::move(out));
    }
    case QMetaType::QVariantMap: {
        Object out;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            out.insert(it.key(), fromFoundation(it.value()));
        return object(std::move(out));
    }
    case QMetaType::QJsonValue:
        return fromFoundation(value.toJsonValue());
    case QMetaType::QJsonObject:
        return object(objectFromFoundation(value.toJsonObject()));
    case QMetaType::QJsonArray:
        // Wrapped in a QJsonValue to reach the array case of the other overload.
        return fromFoundation(QJsonValue(value.toJsonArray()));
    // Types not listed, a QStringList or QDateTime for instance, become null and are not turned
    // into text.
    default:
        return null();
    }
}

std::optional<QString> AnySendableValue::stringValue() const
{
    switch (kind()) {
    case Kind::string:
        return *asString();
    case Kind::boolean:
        return *asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::number: {
        const double d = *asNumber();
        if (std::isnan(d))
            return QStringLiteral("NaN");
        // Infinity has to be caught before the whole-number test, which it would pass because
        // truncating it changes nothing.
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        if (std::trunc(d) == d) {
            // The bound is 2^63; below it the cast to qint64 is defined. So 3.0 gives "3" and -0.0
            // gives "0", while 1e19 takes the next line and gives "10000000000000000000".
            if (std::fabs(d) < 9.2233720368547758e18)
                return QString::number(qint64(d));
            return QString::number(d, 'f', 0); // exact decimal digits of the integer
        }
        // The fewest digits that read back as the same double, so 0.1 gives "0.1".
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return std::nullopt;
    }
}

std::optional<bool> AnySendableValue::boolValue() const
{
    if (const auto b = asBool())
        return b;
    if (const QString *text = asString()) {
        // Text always yields an answer: whatever is not one of these three words, including "" and
        // "no", is false. Spaces are not trimmed, so " true" is false as well. Numbers, lists,
        // maps and null give no answer.
        const QString lower = text->toLower();
        return lower == QLatin1String("true") || lower == QLatin1String("1") || lower == QLatin1String("yes");
    }
    return std::nullopt;
}

std::optional<qint64> AnySendableValue::intValue() const
{
    if (const auto d = asNumber()) {
        if (!std::isfinite(*d))
            return std::nullopt;
        const double t = std::trunc(*d);
        // The upper end is excluded because 2^63 itself does not fit a qint64, while -2^63 does.
        // The fraction is dropped towards zero: 2.9 gives 2 and -2.9 gives -2.
        if (t < -9.2233720368547758e18 || t >= 9.2233720368547758e18)
            return std::nullopt;
        return qint64(t);
    }
    const QString *text = asString();
    if (!text || text->isEmpty())
        return std::nullopt;
    // One leading sign is allowed, but a sign with no digits after it is not a number.
    qsizetype start = (text->at(0) == QLatin1Char('+') || text->at(0) == QLatin1Char('-')) ? 1 : 0;
    if (start == text->size())
        return std::nullopt;
    // toLongLong() ignores surrounding whitespace, so the characters are checked first; " 42" and
    // "4.0" are turned away here.
    for (qsizetype i = start; i < text->size(); ++i) {
        const QChar c = text->at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 10);
    // Only digits are left at this point, so this catches values out of range, such as
    // "9223372036854775808".
    if (!ok)
        return std::nullopt;
    return value;
}

QJsonObject AnySendableValue::toJson() const
{
    // The number 2 becomes {"number":{"_0":2}} and a list holding true becomes
    // {"array":{"_0":[{"bool":{"_0":true}}]}}. Null has an empty inner object: {"null":{}}.
    const int index = int(kind());
    QJsonObject inner;
    if (kind() == Kind::array) {
        QJsonArray elements;
        for (const AnySendableValue &element : *asArray())
            elements.append(element.toJson());
        inner.insert(QStringLiteral("_0"), elements);
    } else if (kind() == Kind::object) {
        QJsonObject members;
        const Object &object = *asObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            members.insert(it.key(), it.value().toJson());
        inner.insert(QStringLiteral("_0"), members);
    } else if (kind() != Kind::null) {
        // For text, numbers and booleans the payload is the same as the plain form; lists and maps
        // cannot use it, because their elements need their own kind keys.
        inner.insert(QStringLiteral("_0"), toFoundation());
    }
    return QJsonObject{{QLatin1String(kCaseNames[index]), inner}};
}

std::optional<AnySendableValue> AnySendableValue::fromJson(const QJsonValue &value, QString *error)
{
    auto fail = [error](const QString &message) -> std::optional<AnySendableValue> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (!value.isObject())
        return fail(QStringLiteral("Expected an object for a typed value."));
    const QJsonObject stored = value.toObject();
    int found = -1;
    // Exactly one known key must be present; none or two is an error. Unknown keys beside it are
    // ignored.
    for (int i = 0; i < 6; ++i) {
        if (stored.contains(QLatin1String(kCaseNames[i]))) {
            if (found >= 0)
                return fail(kInvalidKeys);
            found = i;
        }
    }
    if (found < 0)
        return fail(kInvalidKeys);
    const QString name = QLatin1String(kCaseNames[found]);
    const QJsonValue innerValue = stored.value(name);
    if (!innerValue.isObject())
        return fail(QStringLiteral("key '%1': expected object").arg(name));
    const Kind kind = Kind(found);
    // Null carries no payload, so it has to return before "_0" is demanded.
    if (kind == Kind::null)
        return null();
    const QJsonObject inner = innerValue.toObject();
    if (!inner.contains(QStringLiteral("_0")))
        return fail(QStringLiteral("key '%1._0': missing").arg(name));
    const QJsonValue payload = inner.value(QStringLiteral("_0"));
    auto mismatch = [&](const char *type) {
        return fail(QStringLiteral("key '%1._0': expected %2").arg(name, QLatin1String(type)));
    };
    // The payload must have the JSON type its key promises; nothing is converted, so the text "5"
    // under "number" is an error.
    switch (kind) {
    case Kind::string:
        return payload.isString() ? std::optional(string(payload.toString())) : mismatch("string");
    case Kind::number:
        return payload.isDouble() ? std::optional(number(payload.toDouble())) : mismatch("number");
    case Kind::boolean:
        return payload.isBool() ? std::optional(boolean(payload.toBool())) : mismatch("Boolean");
    case Kind::array: {
        if (!payload.isArray())
            return mismatch("array");
        Array out;
        for (const QJsonValue &element : payload.toArray()) {
            // The nested call has already filled in `error`, so its message is passed on
            // unchanged. One bad element fails the whole list, and no partial result is returned.
            auto decoded = fromJson(element, error);
            if (!decoded)
                return std::nullopt;
            out.append(*decoded);
        }
        return array(std::move(out));
    }
    case Kind::object: {
        if (!payload.isObject())
            return mismatch("object");
        Object out;
        const QJsonObject members = payload.toObject();
        for (auto it = members.begin(); it != members.end(); ++it) {
            auto decoded = fromJson(it.value(), error);
            if (!decoded)
                return std::nullopt;
            out.insert(it.key(), *decoded);
        }
        return object(std::move(out));
    }
    // Null has already returned above; this case only completes the switch.
    case Kind::null:
        break;
    }
    return null();
}

bool operator==(const AnySendableValue &a, const AnySendableValue &b)
{
    // The variant compares the kinds first, so the number 1 and the text "1" differ. A value
    // holding NaN is unequal even to itself.
    return a.m_value == b.m_value; // double compares by IEEE equality
}
