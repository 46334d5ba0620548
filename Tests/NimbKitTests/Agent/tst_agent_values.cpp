// The agent engine's typed JSON value and its tool and chat records: conversions,
// readings, the stored forms and their failures.

#include "AnySendableValue.h"
#include "NimbAgentRecords.h"
#include "NimbTestMain.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {

using V = AnySendableValue;

// Goes from text through a variant to a QJsonValue, so the tests can write values as JSON.
// Malformed text gives a null document and so a null value, not a parse error: a typo in a literal
// shows up only as a failed comparison.
V parse(const char *json)
{
    return V::fromFoundation(QJsonValue::fromVariant(QJsonDocument::fromJson(QByteArray(json)).toVariant()));
}

// QJsonObject keeps its keys sorted and the compact format adds no spaces, so equal objects give
// equal bytes. The expected literals in the tests must therefore list their keys in sorted order.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test pairs each slot with the slot of the same name plus _data, and runs it once per row of
// that table. A renamed slot loses its table unless both names change together.
class TestAgentValues : public QObject
{
    Q_OBJECT
private slots:
    void fromFoundation();
    void otherTypesBecomeNull();
    void stringValue_data();
    void stringValue();
    void boolValue_data();
    void boolValue();
    void intValue_data();
    void intValue();
    void equality();
    void storedForm_data();
    void storedForm();
    void storedFormFailures_data();
    void storedFormFailures();
    void toolDefinitionForTheModel();
    void chatMessageRoundTrip();
    void chatMessageFailures_data();
    void chatMessageFailures();
    void stepRecordsDifferingInTimeDiffer();
};

// Checks both directions with one nested value: the parsed tree is compared with a hand-built one,
// then turned back and compared as text.
void TestAgentValues::fromFoundation()
{
    const V value = parse(R"({"a":1,"b":[true,"x"],"c":null})");
    const V expected = V::object({{QStringLiteral("a"), V::number(1)},
                                  {QStringLiteral("b"), V::array({V::boolean(true), V::string(QStringLiteral("x"))})},
                                  {QStringLiteral("c"), V::null()}});
    QCOMPARE(value, expected);
    const QJsonValue back = value.toFoundation();
    QCOMPARE(back.toObject().value(QStringLiteral("a")).toDouble(), 1.0);
    // A missing key would read as undefined, for which isNull() is false, so this also proves that
    // the null member was kept and not dropped.
    QVERIFY(back.toObject().value(QStringLiteral("c")).isNull());
    // The number is held as a double, yet 1 must be written as 1 and not as 1.0.
    QCOMPARE(compact(back.toObject()), QByteArray(R"({"a":1,"b":[true,"x"],"c":null})"));
}

// Types without a JSON counterpart turn into null instead of failing or becoming text. Integers
// become numbers, and maps and lists are converted recursively down to their elements.
void TestAgentValues::otherTypesBecomeNull()
{
    QVERIFY(V::fromFoundation(QVariant(QDateTime::currentDateTimeUtc())).isNull());
    QVERIFY(V::fromFoundation(QVariant(QByteArray("bytes"))).isNull());
    QCOMPARE(V::fromFoundation(QVariant(qint64(42))), V::number(42));
    QCOMPARE(V::fromFoundation(QVariant(QVariantMap{{QStringLiteral("k"), QVariantList{1, QStringLiteral("s")}}})),
             V::object({{QStringLiteral("k"), V::array({V::number(1), V::string(QStringLiteral("s"))})}}));
}

// An invalid QVariant in the text column stands for an empty optional, which differs from an empty
// string.
void TestAgentValues::stringValue_data()
{
    QTest::addColumn<V>("value");
    QTest::addColumn<QVariant>("text");
    QTest::newRow("three") << V::number(3) << QVariant(QStringLiteral("3"));
    QTest::newRow("minus twelve") << V::number(-12) << QVariant(QStringLiteral("-12"));
    // The sign of negative zero is dropped, so -0.0 reads as 0 and not as -0.
    QTest::newRow("minus zero") << V::number(-0.0) << QVariant(QStringLiteral("0"));
    QTest::newRow("two and a half") << V::number(2.5) << QVariant(QStringLiteral("2.5"));
    QTest::newRow("one tenth") << V::number(0.1) << QVariant(QStringLiteral("0.1"));
    // 1e20 lies beyond the 64-bit integer range (about 9.22e18) but must still print all its
    // digits, without an exponent. Formatting whole numbers through qint64 would break this row.
    QTest::newRow("large integer") << V::number(1e20) << QVariant(QStringLiteral("100000000000000000000"));
    QTest::newRow("false") << V::boolean(false) << QVariant(QStringLiteral("false"));
    QTest::newRow("text") << V::string(QStringLiteral("t")) << QVariant(QStringLiteral("t"));
    // Containers and null have no text reading at all; null in particular does not become the word
    // "null".
    QTest::newRow("array") << V::array({}) << QVariant();
    QTest::newRow("object") << V::object({}) << QVariant();
    QTest::newRow("null") << V::null() << QVariant();
}

void TestAgentValues::stringValue()
{
    QFETCH(V, value);
    const auto text = value.stringValue();
    // QTEST compares with the named column of the current row and needs the same type on both
    // sides, so the optional is wrapped in a QVariant, invalid when empty.
    QTEST(text ? QVariant(*text) : QVariant(), "text");
}

// The text rows show that case does not matter for the accepted words, and that other text gives
// false, not an empty result. An empty result means the value's type has no boolean reading.
void TestAgentValues::boolValue_data()
{
    QTest::addColumn<V>("value");
    QTest::addColumn<QVariant>("result");
    QTest::newRow("YES") << V::string(QStringLiteral("YES")) << QVariant(true);
    QTest::newRow("True") << V::string(QStringLiteral("True")) << QVariant(true);
    QTest::newRow("1") << V::string(QStringLiteral("1")) << QVariant(true);
    // Text is not trimmed: the trailing space makes this an unknown word, hence false.
    QTest::newRow("yes and a space") << V::string(QStringLiteral("yes ")) << QVariant(false);
    QTest::newRow("0") << V::string(QStringLiteral("0")) << QVariant(false);
    // A number is not read as a boolean, although the text "1" is.
    QTest::newRow("number 1") << V::number(1) << QVariant();
    QTest::newRow("bool") << V::boolean(true) << QVariant(true);
}

void TestAgentValues::boolValue()
{
    QFETCH(V, value);
    const auto result = value.boolValue();
    QTEST(result ? QVariant(*result) : QVariant(), "result");
}

// Text must be an optional sign followed by ASCII digits and nothing else, while numbers lose
// their fraction. That is why the text "7.0" gives nothing but the number 2.9 gives 2.
void TestAgentValues::intValue_data()
{
    QTest::addColumn<V>("value");
    QTest::addColumn<QVariant>("result");
    QTest::newRow("+7") << V::string(QStringLiteral("+7")) << QVariant(qint64(7));
    QTest::newRow("007") << V::string(QStringLiteral("007")) << QVariant(qint64(7));
    QTest::newRow("-42") << V::string(QStringLiteral("-42")) << QVariant(qint64(-42));
    QTest::newRow("7.0") << V::string(QStringLiteral("7.0")) << QVariant();
    QTest::newRow("empty") << V::string(QString()) << QVariant();
    QTest::newRow("sign only") << V::string(QStringLiteral("-")) << QVariant();
    QTest::newRow("space") << V::string(QStringLiteral(" 7")) << QVariant();
    QTest::newRow("exponent") << V::string(QStringLiteral("1e3")) << QVariant();
    // The largest qint64 has 19 digits, so twenty nines overflow. The result must be empty, not a
    // wrapped or clamped number.
    QTest::newRow("twenty nines") << V::string(QString(20, QLatin1Char('9'))) << QVariant();
    // This is a decimal digit in Unicode but not in ASCII, so a digit test based on Unicode
    // classes would wrongly accept it.
    QTest::newRow("arabic digits") << V::string(QStringLiteral("٣")) << QVariant();
    // The fraction is cut towards zero: -3.7 gives -3, where rounding down would give -4.
    QTest::newRow("-3.7") << V::number(-3.7) << QVariant(qint64(-3));
    QTest::newRow("2.9") << V::number(2.9) << QVariant(qint64(2));
    QTest::newRow("nan") << V::number(std::numeric_limits<double>::quiet_NaN()) << QVariant();
    // 1e19 is above the qint64 maximum of about 9.22e18. Casting such a double, or a NaN, to an
    // integer is undefined behaviour in C++, so the range has to be checked before the cast.
    QTest::newRow("too large") << V::number(1e19) << QVariant();
    QTest::newRow("bool") << V::boolean(true) << QVariant();
}

void TestAgentValues::intValue()
{
    QFETCH(V, value);
    const auto result = value.intValue();
    QTEST(result ? QVariant(*result) : QVariant(), "result");
}

void TestAgentValues::equality()
{
    const V nan = V::number(std::numeric_limits<double>::quiet_NaN());
    // Written with the operator itself because NaN follows the IEEE rule and is unequal even to
    // itself. A value containing NaN can therefore not be checked by a round trip and a
    // comparison.
    QVERIFY(!(nan == nan));
    QCOMPARE(V::number(0.0), V::number(-0.0));
    QVERIFY(V::number(1) != V::string(QStringLiteral("1")));
    // Order counts in arrays but not in objects, as the next check shows with swapped keys.
    QVERIFY(V::array({V::number(1), V::number(2)}) != V::array({V::number(2), V::number(1)}));
    QCOMPARE(parse(R"({"x":1,"y":[null]})"), parse(R"({"y":[null],"x":1})"));
}

// A stored value is an object with one key naming its case, and the payload sits under "_0" inside
// it. Null has no payload and stores an empty object. Changing these names would make data already
// written unreadable.
void TestAgentValues::storedForm_data()
{
    QTest::addColumn<V>("value");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("string") << V::string(QStringLiteral("abc")) << QByteArray(R"({"string":{"_0":"abc"}})");
    QTest::newRow("number") << V::number(2.5) << QByteArray(R"({"number":{"_0":2.5}})");
    QTest::newRow("bool") << V::boolean(true) << QByteArray(R"({"bool":{"_0":true}})");
    // Elements are wrapped one by one: 1 becomes {"number":{"_0":1}} and null becomes {"null":{}},
    // and both sit in the list under the outer "_0".
    QTest::newRow("array") << V::array({V::number(1), V::null()})
                           << QByteArray(R"({"array":{"_0":[{"number":{"_0":1}},{"null":{}}]}})");
    QTest::newRow("object") << V::object({{QStringLiteral("q"), V::string(QStringLiteral("abc"))}})
                            << QByteArray(R"({"object":{"_0":{"q":{"string":{"_0":"abc"}}}}})");
    QTest::newRow("null") << V::null() << QByteArray(R"({"null":{}})");
}

void TestAgentValues::storedForm()
{
    QFETCH(V, value);
    QFETCH(QByteArray, stored);
    QCOMPARE(compact(value.toJson()), stored);
    // Comparing optionals makes a failed read show up as an ordinary mismatch, with no dereference
    // of an empty result.
    QCOMPARE(V::fromJson(QJsonDocument::fromJson(stored).object()), std::optional<V>(value));
}

void TestAgentValues::storedFormFailures_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QVariant>("value"); // absent: a failure with `message`
    QTest::addColumn<QString>("message");
    const QString invalid = QStringLiteral("Invalid number of keys found, expected one.");
    // Only known case names are counted, so an unknown key beside a valid case does no harm. Two
    // known cases, as in a later row, are an error.
    QTest::newRow("extra key ignored") << QByteArray(R"({"string":{"_0":"a"},"extra":1})")
                                       << QVariant::fromValue(V::string(QStringLiteral("a"))) << "";
    QTest::newRow("no case") << QByteArray("{}") << QVariant() << invalid;
    QTest::newRow("two cases") << QByteArray(R"({"string":{"_0":"a"},"bool":{"_0":true}})") << QVariant() << invalid;
    // Whatever stands inside the null case is ignored.
    QTest::newRow("null with content") << QByteArray(R"({"null":{"_0":5}})") << QVariant::fromValue(V::null()) << "";
    QTest::newRow("missing payload") << QByteArray(R"({"number":{}})") << QVariant() << "_0";
    // The stored form is strict: the text "true" is not accepted as a boolean here, although
    // boolValue() reads it as one.
    QTest::newRow("payload of wrong type") << QByteArray(R"({"bool":{"_0":"true"}})") << QVariant() << "_0";
    // The second element has no case, and that failure rejects the whole array with the element's
    // own message.
    QTest::newRow("nested failure") << QByteArray(R"({"array":{"_0":[{"number":{"_0":1}},{}]}})") << QVariant() << invalid;
}

void TestAgentValues::storedFormFailures()
{
    QFETCH(QByteArray, stored);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    QString error;
    const auto read = V::fromJson(QJsonDocument::fromJson(stored).object(), &error);
    if (value.isValid()) {
        // QVERIFY leaves the function when it fails, so the dereference on the next line is
        // reached only with a value.
        QVERIFY(read);
        QCOMPARE(*read, value.value<V>());
    } else {
        QVERIFY(!read);
        QVERIFY2(error.contains(message), qPrintable(error));
    }
}

void TestAgentValues::toolDefinitionForTheModel()
{
    const NimbAgentToolDefinition click{QStringLiteral("click"), QStringLiteral("Clicks."),
                                        {{QStringLiteral("type"), V::string(QStringLiteral("object"))},
                                         {QStringLiteral("required"), V::array({V::string(QStringLiteral("ref"))})},
                                         {QStringLiteral("maxItems"), V::number(3)}}};
    // Parameters are written as plain JSON, not in the tagged stored form: maxItems is 3, not
    // {"number":{"_0":3}}.
    QCOMPARE(compact(click.toOpenAIDictionary()),
             QByteArray(R"({"function":{"description":"Clicks.","name":"click","parameters":{"maxItems":3,"required":["ref"],"type":"object"}},"type":"function"})"));
    const NimbAgentToolDefinition empty{QStringLiteral("noop"), QString(), {}};
    // With no parameters the key must still hold an empty object; a missing key or a null would
    // fail isObject().
    QVERIFY(empty.toOpenAIDictionary().value(QStringLiteral("function")).toObject().value(QStringLiteral("parameters")).isObject());
}

void TestAgentValues::chatMessageRoundTrip()
{
    // The milliseconds matter: step records compare their times, so a stored form cut to whole
    // seconds would lose the 123 ms and the message would not come back equal.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC);
    const NimbAgentChatMessage message{QUuid::createUuid(),
                                       NimbAgentChatMessage::Role::assistant,
                                       QStringLiteral("Done, with ç and \"quotes\""),
                                       {NimbAgentStepRecord{QUuid::createUuid(), QStringLiteral("click"),
                                                            QStringLiteral("click(target=@e1)"), true, when},
                                        NimbAgentStepRecord{QUuid::createUuid(), QStringLiteral("fill"),
                                                            QStringLiteral("fill(password=••••)"), false, when.addMSecs(7)}},
                                       true,
                                       when};
    // Going through bytes and not just the QJsonObject also covers escaping of the quotes and the
    // UTF-8 form of the non-ASCII characters.
    const QByteArray written = QJsonDocument(message.toJson()).toJson();
    const auto read = NimbAgentChatMessage::fromJson(QJsonDocument::fromJson(written).object());
    QVERIFY(read);
    QCOMPARE(*read, message);
    // Lower-case identifiers read as well.
    QJsonObject lower = message.toJson();
    lower.insert(QStringLiteral("id"), message.id.toString(QUuid::WithoutBraces).toLower());
    QCOMPARE(NimbAgentChatMessage::fromJson(lower)->id, message.id);
}

// Each row damages one key of an otherwise valid message, so the failure can only come from that
// key.
void TestAgentValues::chatMessageFailures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("replacement"); // undefined: the key is removed
    QTest::newRow("no steps") << "steps" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("system role") << "role" << QJsonValue(QStringLiteral("system"));
    QTest::newRow("bad id") << "id" << QJsonValue(QStringLiteral("not-a-uuid"));
    QTest::newRow("error flag as text") << "isError" << QJsonValue(QStringLiteral("true"));
    QTest::newRow("no timestamp") << "timestamp" << QJsonValue(QJsonValue::Undefined);
    // The step has an id, tool name, summary and time and lacks only its ok flag. The error still
    // has to name "steps", the message key that holds the bad record.
    QTest::newRow("step without ok") << "steps" << QJsonValue(QJsonArray{QJsonObject{
        {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)}, {QStringLiteral("toolName"), QStringLiteral("t")},
        {QStringLiteral("summary"), QStringLiteral("s")}, {QStringLiteral("timestamp"), QStringLiteral("2026-01-01T00:00:00Z")}}});
}

void TestAgentValues::chatMessageFailures()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, replacement);
    const NimbAgentChatMessage message{QUuid::createUuid(), NimbAgentChatMessage::Role::user, QStringLiteral("hi"), {},
                                       false, QDateTime::currentDateTimeUtc()};
    QJsonObject object = message.toJson();
    if (replacement.isUndefined())
        object.remove(key);
    else
        object.insert(key, replacement);
    QString error;
    QVERIFY(!NimbAgentChatMessage::fromJson(object, &error));
    // The error must name the offending key, so a reader of the message can tell which field was
    // rejected.
    QVERIFY2(error.contains(key), qPrintable(error));
}

void TestAgentValues::stepRecordsDifferingInTimeDiffer()
{
    const QUuid id = QUuid::createUuid();
    const QDateTime when = QDateTime::currentDateTimeUtc();
    const NimbAgentStepRecord a{id, QStringLiteral("t"), QStringLiteral("s"), true, when};
    NimbAgentStepRecord b = a;
    // Equality is shown first, so the difference found below can come only from the timestamp.
    QCOMPARE(a, b);
    b.timestamp = when.addMSecs(1);
    QVERIFY(!(a == b));
}

// The class with Q_OBJECT is defined in this .cpp and not in a header, so its generated moc code
// has to be included here, after the class.
NIMB_TEST_GUILESS_MAIN(TestAgentValues)
#include "tst_agent_values.moc"
