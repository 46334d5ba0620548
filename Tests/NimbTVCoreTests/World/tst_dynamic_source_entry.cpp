/*
 * Checks how a source entry is read from JSON, built directly, written back, compared and given a
 * slug. The decoding rows are copies of one filled-in object with a single key changed, so a
 * failing row points at that key. Reading is strict about kinds and required keys, while the
 * country code and last error may be missing or null.
 */
#include "DynamicTVSourceEntry.h"

#include <NimbTestMain.h>

#include <QJsonDocument>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QUuid kId(u"3f2504e0-4f89-11d3-9a0c-0305e82c3301"_s);

// roundTrip compares the written object with this one as a whole, so a key added to the entry's
// JSON has to be added here too.
QJsonObject complete()
{
    return QJsonObject{{u"id"_s, u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s},
                       {u"name"_s, u"My list"_s},
                       {u"urlString"_s, u"https://lists.example/tv.m3u"_s},
                       {u"defaultCountryCode"_s, u"tr"_s},
                       {u"isEnabled"_s, false},
                       {u"lastChannelCount"_s, 42},
                       {u"lastError"_s, u"timed out"_s}};
}

} // namespace

class TestDynamicSourceEntry : public QObject
{
    Q_OBJECT

private slots:
    void decoding_data();
    void decoding();
    void initialiserUpperCasesCountryButDecoderDoesNot();
    void roundTrip();
    void sourceSlug();
};

void TestDynamicSourceEntry::decoding_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("ok");

    QTest::newRow("complete") << complete() << true;
    // One object serves two rows: the key is first removed, then put back as null. Both forms must
    // read as absent.
    for (const char *optionalKey : {"defaultCountryCode", "lastError"}) {
        QJsonObject o = complete();
        o.remove(QLatin1String(optionalKey));
        QTest::addRow("without optional %s", optionalKey) << o << true;
        o.insert(QLatin1String(optionalKey), QJsonValue::Null);
        QTest::addRow("null optional %s", optionalKey) << o << true;
    }
    for (const char *requiredKey : {"id", "name", "urlString", "isEnabled", "lastChannelCount"}) {
        QJsonObject o = complete();
        o.remove(QLatin1String(requiredKey));
        QTest::addRow("without %s", requiredKey) << o << false;
        o.insert(QLatin1String(requiredKey), QJsonValue::Null);
        QTest::addRow("null %s", requiredKey) << o << false;
    }
    // Starts from a fresh complete() on each call and replaces one value, so no row inherits
    // another row's change.
    auto with = [](const char *key, const QJsonValue &v) {
        QJsonObject o = complete();
        o.insert(QLatin1String(key), v);
        return o;
    };
    QTest::newRow("id not a UUID") << with("id", u"not-a-uuid"_s) << false;
    QTest::newRow("enabled as number") << with("isEnabled", 1) << false;
    QTest::newRow("count as text") << with("lastChannelCount", u"42"_s) << false;
    // A fractional count must be refused, not cut down to 4.
    QTest::newRow("count fractional") << with("lastChannelCount", 4.2) << false;
    QTest::newRow("country as number") << with("defaultCountryCode", 90) << false;
    QTest::newRow("error as object") << with("lastError", QJsonObject{}) << false;
}

void TestDynamicSourceEntry::decoding()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, ok);
    QString error;
    const auto entry = DynamicTVSourceEntry::fromJson(json, &error);
    QCOMPARE(entry.has_value(), ok);
    QCOMPARE(error.isEmpty(), ok);
    // The accepted rows differ just in country code and last error, so one set of expected values
    // fits them.
    if (entry) {
        QCOMPARE(entry->id, kId);
        QCOMPARE(entry->lastChannelCount, qint64(42));
        QVERIFY(!entry->isEnabled);
    }
}

// make turns "tr" into "TR", while fromJson keeps "tr" as read. roundTrip depends on the second
// rule, since its fixture holds the lower-case code.
void TestDynamicSourceEntry::initialiserUpperCasesCountryButDecoderDoesNot()
{
    const auto made = DynamicTVSourceEntry::make(kId, u"n"_s, u"u"_s, u"tr"_s, true, 0, std::nullopt);
    QCOMPARE(made.defaultCountryCode, std::optional<QString>(u"TR"_s));
    QCOMPARE(DynamicTVSourceEntry::make(kId, u"n"_s, u"u"_s, std::nullopt, true, 0, std::nullopt).defaultCountryCode,
             std::optional<QString>());

    const auto decoded = DynamicTVSourceEntry::fromJson(complete());
    QVERIFY(decoded);
    QCOMPARE(decoded->defaultCountryCode, std::optional<QString>(u"tr"_s));
}

void TestDynamicSourceEntry::roundTrip()
{
    const auto full = DynamicTVSourceEntry::fromJson(complete());
    QVERIFY(full);
    const QJsonObject written = full->toJson();
    QCOMPARE(written, complete()); // the UUID is written upper-case
    QCOMPARE(DynamicTVSourceEntry::fromJson(written), full);

    const auto bare = DynamicTVSourceEntry::make(QUuid::createUuid(), u"n"_s, u"http://x/l.json"_s, std::nullopt,
                                                 true, 0, std::nullopt);
    const QJsonObject bareJson = bare.toJson();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. The two absent
    // optionals leave no key behind.
    QCOMPARE(bareJson.keys(), (QStringList{u"id"_s, u"isEnabled"_s, u"lastChannelCount"_s, u"name"_s, u"urlString"_s}));
    QCOMPARE(DynamicTVSourceEntry::fromJson(bareJson), std::optional<DynamicTVSourceEntry>(bare));

    // Equality and hashing take every field into account.
    DynamicTVSourceEntry changed = bare;
    // An empty QString still fills the optional, so this differs from the nullopt in bare.
    changed.lastError = QString();
    QVERIFY(!(changed == bare));
    // The second bare collapses into the first, which leaves two elements.
    QCOMPARE((QSet<DynamicTVSourceEntry>{bare, changed, bare}).size(), 2);
}

void TestDynamicSourceEntry::sourceSlug()
{
    const auto entry = DynamicTVSourceEntry::make(kId, u"n"_s, u"u"_s, std::nullopt, true, 0, std::nullopt);
    // The slug is "custom_" followed by the first eight hex digits of the id in upper case.
    QCOMPARE(entry.sourceSlug(), u"custom_3F2504E0"_s);
}

// The class with Q_OBJECT is declared in this source file, so the generated moc file has to be
// included after it.
NIMB_TEST_GUILESS_MAIN(TestDynamicSourceEntry)
#include "tst_dynamic_source_entry.moc"
