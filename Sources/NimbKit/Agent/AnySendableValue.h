#pragma once
// The kit's typed JSON value: tool schemas and tool arguments travel in it.
// Six cases; equality is structural (numbers by IEEE equality, so NaN equals
// nothing and 0 equals -0; objects by keys, whatever their order). Converts to
// and from the loosely typed values of Qt's JSON reader and writer, and has a
// stored form of its own ({"<case>":{"_0":payload}}).
//
// A plain value; copy it into any thread.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>
#include <variant>

class AnySendableValue
{
public:
    enum class Kind { string, number, boolean, array, object, null };
    using Array = QList<AnySendableValue>;
    using Object = QMap<QString, AnySendableValue>;

    AnySendableValue() = default; // null
    static AnySendableValue string(QString text);
    static AnySendableValue number(double value);
    static AnySendableValue boolean(bool value);
    static AnySendableValue array(Array elements);
    static AnySendableValue object(Object members);
    static AnySendableValue null() { return {}; }

    Kind kind() const;
    bool isNull() const { return kind() == Kind::null; }
    // The payload of the case; nothing for any other case.
    const QString *asString() const;
    std::optional<double> asNumber() const;
    std::optional<bool> asBool() const;
    const Array *asArray() const;
    const Object *asObject() const;

    // For Qt's JSON writer; null becomes the JSON null.
    QJsonValue toFoundation() const;
    // Text, boolean, integer, floating number, list, map; anything else is null.
    static AnySendableValue fromFoundation(const QJsonValue &value);
    static AnySendableValue fromFoundation(const QVariant &value);
    static Object objectFromFoundation(const QJsonObject &object);
    static QJsonObject objectToFoundation(const Object &object);

    // Text as is; "true"/"false"; integral numbers without point or exponent,
    // others in their shortest round-trip form; nothing for lists, maps, null.
    std::optional<QString> stringValue() const;
    // A boolean; a text is true when lower-cased "true", "1" or "yes", else false.
    std::optional<bool> boolValue() const;
    // A number truncated toward zero (in range); a text of optional sign and ASCII
    // digits only, in range.
    std::optional<qint64> intValue() const;

    // The stored form.
    QJsonObject toJson() const;
    // Exactly one case key must be present ("Invalid number of keys found,
    // expected one."); other keys are ignored.
    static std::optional<AnySendableValue> fromJson(const QJsonValue &value, QString *error = nullptr);

    friend bool operator==(const AnySendableValue &a, const AnySendableValue &b);
    friend bool operator!=(const AnySendableValue &a, const AnySendableValue &b) { return !(a == b); }

private:
    std::variant<std::monostate, QString, double, bool, Array, Object> m_value;
};
