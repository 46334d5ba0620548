// The AI model catalog records: bilingual texts, model sub-records, provider and
// model records, the document with its lookups, the sync metadata, and the
// built-in catalog.

#include "NimbAIConfig.h"
#include "NimbAIModelCatalog.h"
#include "NimbAIModelRegistry.h"
#include "NimbTestMain.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {

// Builds small JSON documents in memory, passes them to the fromJson and decode functions of the
// records, and compares what was read, and what toJson writes back, with what went in. The helper
// functions below give complete, readable records, and a test changes one key or adds one fragment
// so that a failure points at that key. Slots ending in _data fill the rows that the slot of the
// same name then runs through. No state is kept in the test class, so the tests do not depend on
// each other's order. The last test leaves the fixtures and checks the real built-in catalog.
QJsonObject localized(const QString &tr, const QString &en)
{
    return QJsonObject{{"tr", tr}, {"en", en}};
}

// The Turkish list has one entry and the English list two, on purpose: a reader that paired
// entries by index would drop "c" or invent a Turkish partner, and the round trip in listChoice
// would show it.
QJsonObject localizedList()
{
    return QJsonObject{{"tr", QJsonArray{"a"}}, {"en", QJsonArray{"b", "c"}}};
}

// Writes out all fifteen flags, because the reader refuses a capabilities object that lacks one.
// The two parameters overwrite values the loop has already set, so the set of keys stays the same
// whatever is passed.
QJsonObject capabilities(bool toolCalling = false, bool vision = false)
{
    QJsonObject out;
    for (const char *key : {"toolCalling", "parallelToolCalling", "vision", "reasoning", "structuredOutputs", "jsonMode",
                            "streaming", "systemPrompt", "promptCaching", "webSearch", "computerUse", "codeExecution",
                            "pdfInput", "audioInput", "audioOutput"})
        out.insert(QLatin1String(key), false);
    out["toolCalling"] = toolCalling;
    out["vision"] = vision;
    return out;
}

// A provider with its required keys and nothing optional or unknown, so toJson must give back
// exactly this object. If the record gains a required key, it has to be added here too, or every
// test that starts from this provider fails to read.
QJsonObject providerJson(const QString &id = QStringLiteral("openai"))
{
    return QJsonObject{
        {"id", id}, {"name", "OpenAI"}, {"shortName", "OpenAI"}, {"deployment", "cloud"},
        {"apiFormat", "openai-compatible"}, {"defaultBaseUrl", "https://api.openai.com"},
        {"chatPath", "/v1/chat/completions"}, {"modelsPath", "/v1/models"}, {"authType", "bearer"},
        {"authHeader", "Authorization"}, {"requiresApiKey", true}, {"apiKeyPrefix", "sk-"},
        {"website", "https://openai.com"}, {"apiKeyUrl", "https://platform.openai.com/api-keys"},
        {"docsUrl", "https://platform.openai.com/docs"}, {"status", "active"}, {"accentColor", "#10A37F"},
        {"sortOrder", 10}, {"description", localized("Açıklama", "Description")},
    };
}

// A model without pricing, performance, localSpecs, license or releaseDate; tests add those when
// they need them. The API id is derived from the id ("m1" gives "m1-api"), which lets modelLookup
// search by either and know which model to expect.
QJsonObject modelJson(const QString &id = QStringLiteral("m1"), const QJsonArray &aliases = {})
{
    return QJsonObject{
        {"id", id}, {"providerId", "openai"}, {"apiModelId", id + "-api"}, {"aliases", aliases},
        {"displayName", "Model " + id}, {"family", "f"}, {"vendor", "v"}, {"tier", "t"}, {"deployment", "cloud"},
        {"status", "active"}, {"contextWindow", 128000}, {"maxOutputTokens", 16384}, {"defaultMaxOutputTokens", 4096},
        {"defaultTemperature", 0.7}, {"supportsTemperature", true}, {"usesMaxCompletionTokens", false},
        {"modalities", QJsonObject{{"input", QJsonArray{"text"}}, {"output", QJsonArray{"text"}}}},
        {"capabilities", capabilities()}, {"reasoningEffortLevels", QJsonArray{}},
        {"recommendedFor", QJsonArray{"chat"}}, {"tags", QJsonArray{}}, {"sortOrder", 0},
        {"summary", localized("Özet", "Summary")}, {"strengths", localizedList()}, {"limitations", localizedList()},
    };
}

// Models come first in the parameters because most callers need no providers. Key order in the
// literal does not matter, since QJsonObject keeps its keys sorted.
QJsonObject documentJson(const QJsonArray &models, const QJsonArray &providers = {})
{
    return QJsonObject{{"schemaVersion", 1}, {"catalogVersion", "v1"}, {"updatedAt", "2026-12-01T00:00:00Z"},
                       {"ttlSeconds", 21600}, {"source", "https://example.invalid/models.json"},
                       {"providers", providers}, {"models", models}};
}

// Reads a model that the caller expects to be valid. QVERIFY cannot be used here because it
// returns without a value, so an unreadable fixture ends the whole run through qFatal with the
// reader's message.
NimbAIModelSpec model(const QJsonObject &json)
{
    QString error;
    auto out = NimbAIModelSpec::fromJson(json, &error);
    if (!out)
        qFatal("fixture model does not read: %s", qPrintable(error));
    return *out;
}

// Expected key lists in the rows have to be written in alphabetical order, because they are
// compared with this sorted list element by element.
QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Keeps the order of the input, so a comparison with an expected list also checks that filtering
// leaves the catalog order alone.
QStringList ids(const QList<NimbAIModelSpec> &models)
{
    QStringList out;
    for (const auto &m : models)
        out.append(m.id);
    return out;
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order declared here. A
// new test needs its declaration in this section, and its row function must carry the same name
// plus _data to be picked up.
class TestAIModelCatalog : public QObject
{
    Q_OBJECT
private slots:
    void textChoice_data();
    void textChoice();
    void listChoice();
    void localizedReading_data();
    void localizedReading();
    void canonicalEquivalence();
    void subRecords_data();
    void subRecords();
    void isFree_data();
    void isFree();
    void ramFit_data();
    void ramFit();
    void ramFitRawValues();
    void providerReading_data();
    void providerReading();
    void modelReading_data();
    void modelReading();
    void recordsDifferInOneField();
    void documentReading_data();
    void documentReading();
    void documentRoundTrip();
    void fastReadingAgrees_data();
    void fastReadingAgrees();
    void modelLookup_data();
    void modelLookup();
    void providerLookup();
    void modelFilters_data();
    void modelFilters();
    void syncMetaReading_data();
    void syncMetaReading();
    void syncMetaFile();
    void builtInCatalog();
};

void TestAIModelCatalog::textChoice_data()
{
    QTest::addColumn<QString>("tr");
    QTest::addColumn<QString>("en");
    // The language travels through the table as a plain int and is turned back into a NimbLanguage
    // code in textChoice.
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("expected");
    const int tr = NimbLanguage::tr, en = NimbLanguage::en, de = NimbLanguage::de;
    QTest::newRow("turkish") << "Merhaba" << "Hello" << tr << "Merhaba";
    QTest::newRow("english") << "Merhaba" << "Hello" << en << "Hello";
    // German stands here for a language the record has no text for: English is preferred, and
    // Turkish is used only when English is empty, as the "empty english, pack" row shows.
    QTest::newRow("pack language takes english") << "Merhaba" << "Hello" << de << "Hello";
    QTest::newRow("empty turkish, turkish") << "" << "Hello" << tr << "Hello";
    QTest::newRow("empty turkish, english") << "" << "Hello" << en << "Hello";
    QTest::newRow("empty english, english") << "Merhaba" << "" << en << "Merhaba";
    QTest::newRow("empty english, pack") << "Merhaba" << "" << de << "Merhaba";
    QTest::newRow("empty english, turkish") << "Merhaba" << "" << tr << "Merhaba";
    // Emptiness is judged without trimming, so two blanks count as a Turkish text and win over
    // "Hello".
    QTest::newRow("spaces are not empty") << "  " << "Hello" << tr << "  ";
    // With nothing to fall back on, the result is an empty text rather than an error.
    QTest::newRow("both empty") << "" << "" << de << "";
}

void TestAIModelCatalog::textChoice()
{
    QFETCH(QString, tr);
    QFETCH(QString, en);
    QFETCH(int, language);
    QFETCH(QString, expected);
    const NimbAILocalizedText text{tr, en};
    QCOMPARE(text.resolved(NimbLanguage(NimbLanguage::Code(language))), expected);
}

void TestAIModelCatalog::listChoice()
{
    // The fallback works on the list as a whole: an empty English list hands over to the Turkish
    // one.
    const NimbAILocalizedList noEnglish{{"a", "b"}, {}};
    QCOMPARE(noEnglish.resolved(NimbLanguage::de), QStringList({"a", "b"}));
    // A list holding one empty string is not an empty list, so it is returned as it stands.
    // Falling back entry by entry would give "a" here.
    const NimbAILocalizedList oneEmptyEntry{{"a"}, {""}};
    QCOMPARE(oneEmptyEntry.resolved(NimbLanguage::en), QStringList({""}));
    const NimbAILocalizedList noTurkish{{}, {"x"}};
    QCOMPARE(noTurkish.resolved(NimbLanguage::tr), QStringList({"x"}));

    // Lists of different lengths are kept as they are and written back whole.
    const auto read = NimbAILocalizedList::fromJson(localizedList());
    QVERIFY(read);
    QCOMPARE(read->tr, QStringList({"a"}));
    QCOMPARE(read->en, QStringList({"b", "c"}));
    QCOMPARE(read->toJson(), localizedList());
}

// The same JSON is offered to both the text and the list reader, so a row states for each whether
// it should accept. No row is accepted by both, since one wants strings and the other arrays.
void TestAIModelCatalog::localizedReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readsAsText");
    QTest::addColumn<bool>("readsAsList");
    QTest::newRow("text") << QByteArray(R"({"tr":"a","en":"b"})") << true << false;
    QTest::newRow("list") << QByteArray(R"({"tr":["a"],"en":[]})") << false << true;
    QTest::newRow("no en") << QByteArray(R"({"tr":"a"})") << false << false;
    QTest::newRow("tr null") << QByteArray(R"({"tr":null,"en":"b"})") << false << false;
    // One entry of the wrong type makes the whole pair of lists unreadable; the number is neither
    // skipped nor turned into text.
    QTest::newRow("list with a number") << QByteArray(R"({"tr":["a",1],"en":[]})") << false << false;
    // Reads, but "de" must not survive: localizedReading checks that exactly "en" and "tr" are
    // written back.
    QTest::newRow("extra member ignored") << QByteArray(R"({"tr":"a","en":"b","de":"c"})") << true << false;
}

void TestAIModelCatalog::localizedReading()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readsAsText);
    QFETCH(bool, readsAsList);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    QString error;
    const auto text = NimbAILocalizedText::fromJson(object, &error);
    QCOMPARE(bool(text), readsAsText);
    if (text)
        QCOMPARE(sortedKeys(text->toJson()), QStringList({"en", "tr"}));
    else
        QVERIFY(!error.isEmpty());
    // Called without an error pointer, which the readers must accept.
    QCOMPARE(bool(NimbAILocalizedList::fromJson(object)), readsAsList);
}

// Two spellings of the same text in Unicode must compare equal. Decomposing splits Ç into C and a
// cedilla and ş into s and a cedilla, so ten UTF-16 units become twelve; the dotless ı has no
// decomposition.
void TestAIModelCatalog::canonicalEquivalence()
{
    const QString composed = QStringLiteral("Çevrimdışı");
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    // QString compares code units, so this proves the two fixtures really differ. Without it the
    // checks below could pass on two identical strings.
    QVERIFY(composed != decomposed);
    const NimbAILocalizedText a{composed, "x"}, b{decomposed, "x"};
    QVERIFY(a == b);
    // Equal values have to hash equally, otherwise a QHash or QSet would keep both spellings as
    // separate keys.
    QCOMPARE(qHash(a), qHash(b));
    QVERIFY(!(a == NimbAILocalizedText{composed, "y"}));
    const NimbAILocalizedList la{{composed}, {}}, lb{{decomposed}, {}};
    QVERIFY(la == lb);
    QCOMPARE(qHash(la), qHash(lb));
    // Normalisation applies to the text of the entries, not to their number: the same word twice
    // is a different list.
    QVERIFY(!(la == NimbAILocalizedList{{composed, composed}, {}}));
}

// The record column picks the reader in subRecords. The writtenKeys column does double duty: it
// lists the keys expected after writing, and an empty list means the JSON must be refused, with
// "{}" as the one exception.
void TestAIModelCatalog::subRecords_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("writtenKeys"); // empty: fails to read
    const QStringList capabilityKeys = sortedKeys(capabilities());
    QJsonObject missingOne = capabilities();
    missingOne.remove("audioOutput");
    QJsonObject extra = capabilities();
    extra["futureFlag"] = true;
    QTest::newRow("capabilities lacking one") << "capabilities" << QJsonDocument(missingOne).toJson() << QStringList();
    QTest::newRow("capabilities with extras") << "capabilities" << QJsonDocument(extra).toJson() << capabilityKeys;
    QJsonObject numberFlag = capabilities();
    // A number in place of a flag is refused rather than read as true.
    numberFlag["vision"] = 1;
    QTest::newRow("capability as number") << "capabilities" << QJsonDocument(numberFlag).toJson() << QStringList();
    QTest::newRow("performance speed only") << "performance" << QByteArray(R"({"speedTier":"fast"})")
                                            << QStringList({"speedTier"});
    // The score has to be a whole number, so 3.5 fails although the required speedTier is there.
    // It is not rounded to 3 or 4.
    QTest::newRow("performance fractional score") << "performance" << QByteArray(R"({"speedTier":"fast","qualityScore":3.5})")
                                                  << QStringList();
    QTest::newRow("performance without tier") << "performance" << QByteArray(R"({"qualityScore":3})") << QStringList();
    QTest::newRow("pricing minimal") << "pricing" << QByteArray(R"({"currency":"USD","freeTierAvailable":false})")
                                     << QStringList({"currency", "freeTierAvailable"});
    // A null price counts as absent: the record reads and inputPer1M is missing from the written
    // keys. A price of the wrong type, as in the next row, fails instead.
    QTest::newRow("pricing null price") << "pricing"
                                        << QByteArray(R"({"currency":"USD","freeTierAvailable":true,"inputPer1M":null})")
                                        << QStringList({"currency", "freeTierAvailable"});
    QTest::newRow("pricing price as text") << "pricing"
                                           << QByteArray(R"({"currency":"USD","freeTierAvailable":true,"inputPer1M":"1"})")
                                           << QStringList();
    QTest::newRow("pricing without free tier") << "pricing" << QByteArray(R"({"currency":"USD"})") << QStringList();
    QTest::newRow("local needs empty") << "local" << QByteArray("{}") << QStringList();
    // Given as minRamGb, quantizations, ollamaTag but expected in alphabetical order, because the
    // written keys are sorted before comparison.
    QTest::newRow("local needs some") << "local" << QByteArray(R"({"minRamGb":4,"quantizations":["Q4"],"ollamaTag":"x"})")
                                      << QStringList({"minRamGb", "ollamaTag", "quantizations"});
    QTest::newRow("local needs wrong type") << "local" << QByteArray(R"({"kvCacheMbPer4k":"big"})") << QStringList();
    QTest::newRow("modalities") << "modalities" << QByteArray(R"({"input":["text","image"],"output":[]})")
                                << QStringList({"input", "output"});
    QTest::newRow("modalities without output") << "modalities" << QByteArray(R"({"input":["text"]})") << QStringList();
}

void TestAIModelCatalog::subRecords()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(QStringList, writtenKeys);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // The empty local-needs object reads (every field absent) and writes nothing.
    const bool expectRead = !writtenKeys.isEmpty() || json == "{}";
    // Stays without a value when the record does not read, so has_value() afterwards tells whether
    // reading succeeded.
    std::optional<QJsonObject> written;
    bool sameAfterRoundTrip = false;
    // Both parameters are auto so that five different optional types can go through one path. It
    // writes the record, reads the result again with the same reader and compares, which catches a
    // field that is read but not written.
    auto check = [&](const auto &read, auto reread) {
        if (read) {
            written = read->toJson();
            const auto again = reread(*written);
            // The second reading is tested before it is dereferenced; if it fails, the flag stays
            // false and the test reports it.
            sameAfterRoundTrip = again && *again == *read;
        }
    };
    // The final else takes whatever name is left as modalities, so a new kind of record needs its
    // own branch before it, not just rows in the table.
    if (record == "capabilities")
        check(NimbAIModelCapabilities::fromJson(object), [](const QJsonObject &o) { return NimbAIModelCapabilities::fromJson(o); });
    else if (record == "performance")
        check(NimbAIModelPerformance::fromJson(object), [](const QJsonObject &o) { return NimbAIModelPerformance::fromJson(o); });
    else if (record == "pricing")
        check(NimbAIModelPricing::fromJson(object), [](const QJsonObject &o) { return NimbAIModelPricing::fromJson(o); });
    else if (record == "local")
        check(NimbAILocalModelSpecs::fromJson(object), [](const QJsonObject &o) { return NimbAILocalModelSpecs::fromJson(o); });
    else
        check(NimbAIModelModalities::fromJson(object), [](const QJsonObject &o) { return NimbAIModelModalities::fromJson(o); });
    QCOMPARE(written.has_value(), expectRead);
    if (written) {
        QCOMPARE(sortedKeys(*written), writtenKeys);
        QVERIFY(sameAfterRoundTrip);
    }
}

// The prices column holds only the inner members of the object. Every row includes
// freeTierAvailable, because pricing does not read without it; isFree adds the currency and the
// braces.
void TestAIModelCatalog::isFree_data()
{
    QTest::addColumn<QByteArray>("prices");
    QTest::addColumn<bool>("free");
    QTest::newRow("no prices") << QByteArray(R"("freeTierAvailable":false)") << true;
    // A missing price does not count against being free: input 0 with no output price gives true,
    // while an output price of 0.6 two rows further down gives false.
    QTest::newRow("input zero, no output") << QByteArray(R"("freeTierAvailable":false,"inputPer1M":0)") << true;
    // Negative zero compares equal to zero, so a price written as -0.0 is still free.
    QTest::newRow("negative zero") << QByteArray(R"("freeTierAvailable":false,"inputPer1M":-0.0,"outputPer1M":0)") << true;
    QTest::newRow("input zero, output positive") << QByteArray(R"("freeTierAvailable":false,"inputPer1M":0,"outputPer1M":0.6)") << false;
    // A free tier is not the same as a free model: with prices of 0.1 and 0.6 the answer is false
    // even though the flag is true.
    QTest::newRow("free tier with prices") << QByteArray(R"("freeTierAvailable":true,"inputPer1M":0.1,"outputPer1M":0.6)") << false;
    // The cached input price plays no part in the decision; 5 here still leaves the model free.
    QTest::newRow("only cached price") << QByteArray(R"("freeTierAvailable":false,"cachedInputPer1M":5)") << true;
}

void TestAIModelCatalog::isFree()
{
    QFETCH(QByteArray, prices);
    QFETCH(bool, free);
    const auto pricing = NimbAIModelPricing::fromJson(QJsonDocument::fromJson("{\"currency\":\"USD\"," + prices + "}").object());
    QVERIFY(pricing);
    QCOMPARE(pricing->isFree(), free);
}

// An empty localSpecs column leaves the key out, while "{}" gives the model local needs without
// any figures. The two differ: at 64 the first gives "cloud" and the second "comfortable".
void TestAIModelCatalog::ramFit_data()
{
    QTest::addColumn<QString>("deployment");
    QTest::addColumn<QByteArray>("localSpecs"); // empty: none
    QTest::addColumn<double>("host");
    QTest::addColumn<QString>("fit");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // These four rows fix the limits used when no figures are given. From 12 up the model is
    // comfortable, from 8 up to below 12 it is tight, and below 8 it exceeds the host; both limits
    // belong to the better side.
    QTest::newRow("no figures, 12") << "local" << QByteArray("{}") << 12.0 << "comfortable";
    QTest::newRow("no figures, 11.5") << "local" << QByteArray("{}") << 11.5 << "tight";
    QTest::newRow("no figures, 8") << "local" << QByteArray("{}") << 8.0 << "tight";
    QTest::newRow("no figures, 7.9") << "local" << QByteArray("{}") << 7.9 << "exceeds";
    QTest::newRow("min 16, host 16") << "local" << QByteArray(R"({"minRamGb":16})") << 16.0 << "tight";
    // With only a minimum of 16 given, 16 is tight and 24 is comfortable, so the limit for
    // comfortable moves with the minimum instead of staying at 12.
    QTest::newRow("min 16, host 24") << "local" << QByteArray(R"({"minRamGb":16})") << 24.0 << "comfortable";
    QTest::newRow("min 16, host 15.9") << "local" << QByteArray(R"({"minRamGb":16})") << 15.9 << "exceeds";
    // With only a recommendation given, a host of 9 falls short of 10 but still counts as tight,
    // so a lower limit applies even without minRamGb.
    QTest::newRow("recommended 10, host 9") << "local" << QByteArray(R"({"recommendedRamGb":10})") << 9.0 << "tight";
    QTest::newRow("recommended 10, host 10") << "local" << QByteArray(R"({"recommendedRamGb":10})") << 10.0 << "comfortable";
    // The recommendation is decisive before the minimum. A host of 12 reaches 10 and is
    // comfortable although the minimum says 16; a host of 9 reaches neither and exceeds. Testing
    // the minimum first would turn the first answer into "exceeds".
    QTest::newRow("recommended below min, 12") << "local" << QByteArray(R"({"minRamGb":16,"recommendedRamGb":10})") << 12.0 << "comfortable";
    QTest::newRow("recommended below min, 9") << "local" << QByteArray(R"({"minRamGb":16,"recommendedRamGb":10})") << 9.0 << "exceeds";
    // Comparisons with NaN are false, so an unknown host size has to end in the worst answer.
    // Rewriting the tests in the negated form, such as "less than the minimum", could turn this
    // into "comfortable".
    QTest::newRow("host not a number") << "local" << QByteArray("{}") << nan << "exceeds";
    QTest::newRow("capital local") << "LOCAL" << QByteArray("{}") << 64.0 << "comfortable";
    QTest::newRow("mixed case local") << "LoCaL" << QByteArray("{}") << 1.0 << "exceeds";
    // Deployment is compared without regard to case but is not trimmed, so "local " is not local
    // and no memory figures are consulted.
    QTest::newRow("local with a blank") << "local " << QByteArray("{}") << 64.0 << "cloud";
    QTest::newRow("cloud model") << "cloud" << QByteArray("{}") << 64.0 << "cloud";
    QTest::newRow("local without needs") << "local" << QByteArray() << 64.0 << "cloud";
}

void TestAIModelCatalog::ramFit()
{
    QFETCH(QString, deployment);
    QFETCH(QByteArray, localSpecs);
    QFETCH(double, host);
    QFETCH(QString, fit);
    QJsonObject json = modelJson();
    json["deployment"] = deployment;
    if (!localSpecs.isEmpty())
        json["localSpecs"] = QJsonDocument::fromJson(localSpecs).object();
    const NimbAIModelSpec candidate = model(json);
    // "cloud" is expected for two reasons, a deployment that is not local and a local model
    // without localSpecs, so isLocal() cannot be asserted in either direction for those rows.
    if (fit != "cloud")
        QVERIFY(candidate.isLocal());
    QCOMPARE(nimbAIRamFitRawValue(candidate.ramFit(host)), fit);
}

// Takes each raw text to the enum value and back, which fails if two values share a text or one is
// missing. The reverse lookup is exact, unlike the deployment comparison: neither case nor blanks
// are forgiven.
void TestAIModelCatalog::ramFitRawValues()
{
    for (const QString raw : {"comfortable", "tight", "exceeds", "cloud"})
        QCOMPARE(nimbAIRamFitRawValue(nimbAIRamFitFromRawValue(raw).value()), raw);
    QVERIFY(!nimbAIRamFitFromRawValue("Tight"));
    QVERIFY(!nimbAIRamFitFromRawValue("tight "));
}

// A required key fails both when it is gone and when it is null, but an empty string is a proper
// value. The two need separate rows because QJsonValue keeps Undefined and Null apart.
void TestAIModelCatalog::providerReading_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // Undefined: key removed
    QTest::addColumn<bool>("reads");
    QTest::newRow("no apiKeyPrefix") << "apiKeyPrefix" << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("null apiKeyPrefix") << "apiKeyPrefix" << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("empty apiKeyPrefix") << "apiKeyPrefix" << QJsonValue("") << true;
    QTest::newRow("requiresApiKey as number") << "requiresApiKey" << QJsonValue(1) << false;
    QTest::newRow("sortOrder fractional") << "sortOrder" << QJsonValue(1.5) << false;
    QTest::newRow("description without en") << "description" << QJsonValue(QJsonObject{{"tr", "x"}}) << false;
    QTest::newRow("unknown key") << "futureKey" << QJsonValue("x") << true;
}

void TestAIModelCatalog::providerReading()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, reads);
    QJsonObject json = providerJson();
    if (value.isUndefined())
        json.remove(key);
    else
        json[key] = value;
    QString error;
    const auto provider = NimbAIProviderSpec::fromJson(json, &error);
    QCOMPARE(bool(provider), reads);
    if (!provider) {
        // The message has to name the key. For the description without "en" that means the outer
        // key, so an error from a nested record must carry the name of the field it sits in.
        QVERIFY2(error.contains(key), qPrintable(error));
        return;
    }
    // Only the empty apiKeyPrefix and the unknown key get this far. The first must come back
    // unchanged; the second is ignored on reading and therefore must not be written.
    QJsonObject expected = providerJson();
    expected[key] = value;
    if (key == "futureKey")
        expected.remove(key);
    QCOMPARE(provider->toJson(), expected);
}

void TestAIModelCatalog::modelReading_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // Undefined: key removed
    QTest::addColumn<bool>("reads");
    // Optional fields treat null as absent, in contrast to the required keys of a provider.
    QTest::newRow("pricing null") << "pricing" << QJsonValue(QJsonValue::Null) << true;
    QTest::newRow("releaseDate null") << "releaseDate" << QJsonValue(QJsonValue::Null) << true;
    QTest::newRow("no aliases") << "aliases" << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("empty aliases") << "aliases" << QJsonValue(QJsonArray{}) << true;
    QTest::newRow("contextWindow as text") << "contextWindow" << QJsonValue("128k") << false;
    QTest::newRow("contextWindow fractional") << "contextWindow" << QJsonValue(3.5) << false;
    QTest::newRow("no summary") << "summary" << QJsonValue(QJsonValue::Undefined) << false;
    // A fault inside a nested record fails the model itself; here fourteen of the fifteen flags
    // are missing. An optional record such as pricing is just as strict once it is present.
    QTest::newRow("capabilities lacking a flag") << "capabilities" << QJsonValue(QJsonObject{{"vision", true}}) << false;
    QTest::newRow("pricing without currency") << "pricing" << QJsonValue(QJsonObject{{"freeTierAvailable", true}}) << false;
    QTest::newRow("performance present") << "performance" << QJsonValue(QJsonObject{{"speedTier", "fast"}}) << true;
    QTest::newRow("unknown key") << "futureKey" << QJsonValue(42) << true;
    // A bool is not accepted as a number, so true does not become a temperature of 1.
    QTest::newRow("temperature as bool") << "defaultTemperature" << QJsonValue(true) << false;
}

void TestAIModelCatalog::modelReading()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, reads);
    QJsonObject json = modelJson();
    if (value.isUndefined())
        json.remove(key);
    else
        json[key] = value;
    QString error;
    const auto read = NimbAIModelSpec::fromJson(json, &error);
    QCOMPARE(bool(read), reads);
    if (!read) {
        QVERIFY2(error.contains(key), qPrintable(error));
        // One bad model makes its whole document unreadable.
        QVERIFY(!NimbAIModelCatalogDocument::fromJson(documentJson({modelJson("ok"), json})));
        return;
    }
    // Written back: absent optionals and unknown keys left out, nothing else lost.
    QJsonObject expected = json;
    if (value.isNull() || key == "futureKey")
        expected.remove(key);
    QCOMPARE(read->toJson(), expected);
    QCOMPARE(NimbAIModelSpec::fromJson(read->toJson()), read);
}

// Starts with two equal records read separately, so the inequalities after it cannot pass merely
// because equality always fails. The alias case changes the content of a list and not its length.
void TestAIModelCatalog::recordsDifferInOneField()
{
    const NimbAIModelSpec base = model(modelJson("m", {"a"}));
    QVERIFY(base == model(modelJson("m", {"a"})));
    QVERIFY(!(base == model(modelJson("m", {"b"}))));
    QJsonObject tagged = modelJson("m", {"a"});
    tagged["tags"] = QJsonArray{"new"};
    QVERIFY(!(base == model(tagged)));

    QJsonObject otherColour = providerJson();
    otherColour["accentColor"] = "#000000";
    QVERIFY(*NimbAIProviderSpec::fromJson(providerJson()) == *NimbAIProviderSpec::fromJson(providerJson()));
    QVERIFY(!(*NimbAIProviderSpec::fromJson(providerJson()) == *NimbAIProviderSpec::fromJson(otherColour)));

    QJsonObject capitalLocal = providerJson();
    capitalLocal["deployment"] = "LOCAL";
    QVERIFY(NimbAIProviderSpec::fromJson(capitalLocal)->isLocal());
    // Deployment is free text to the reader: an unfamiliar value still reads, and simply is not
    // local.
    capitalLocal["deployment"] = "on-device";
    QVERIFY(!NimbAIProviderSpec::fromJson(capitalLocal)->isLocal());
}

void TestAIModelCatalog::documentReading_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // Undefined: key removed
    QTest::addColumn<bool>("reads");
    QTest::newRow("as given") << "source" << QJsonValue("https://example.invalid/x.json") << true;
    QTest::newRow("no ttlSeconds") << "ttlSeconds" << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("schemaVersion as text") << "schemaVersion" << QJsonValue("1") << false;
    QTest::newRow("providers null") << "providers" << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("a provider that is no object") << "providers" << QJsonValue(QJsonArray{1}) << false;
    // The first provider is complete and the second lacks its name, which the lambda removes on
    // the spot. One bad entry makes the whole document unreadable; it is not dropped from the
    // list.
    QTest::newRow("a provider without name") << "providers"
                                             << QJsonValue(QJsonArray{providerJson(), [] { auto p = providerJson(); p.remove("name"); return p; }()})
                                             << false;
}

void TestAIModelCatalog::documentReading()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, reads);
    QJsonObject json = documentJson({modelJson()}, {providerJson()});
    if (value.isUndefined())
        json.remove(key);
    else
        json[key] = value;
    QString error;
    // Goes through decode, so the bytes are parsed as well as the records read. A fault in a
    // provider must be reported with "providers" in the message.
    const auto document = NimbAIModelCatalogDocument::decode(QJsonDocument(json).toJson(), &error);
    QCOMPARE(bool(document), reads);
    if (!document)
        QVERIFY2(error.contains(key), qPrintable(error));

    // Empty lists read, and every lookup on them answers nothing.
    const auto empty = NimbAIModelCatalogDocument::fromJson(documentJson({}));
    QVERIFY(empty);
    QVERIFY(!empty->model("m1"));
    QVERIFY(!empty->provider("openai"));
    QVERIFY(empty->modelsMatching().isEmpty());
    // Valid JSON whose root is an array is refused just like the text cut off in the next line.
    QVERIFY(!NimbAIModelCatalogDocument::decode("[]"));
    QVERIFY(!NimbAIModelCatalogDocument::decode("{\"schemaVersion\":"));
}

// Puts a bare model next to one with optional parts. The input holds no nulls and no unknown keys,
// so it already has the written form and can be compared whole, including the order of models and
// providers.
void TestAIModelCatalog::documentRoundTrip()
{
    QJsonObject rich = modelJson("rich", {"r1", "r2"});
    rich["pricing"] = QJsonObject{{"currency", "USD"}, {"freeTierAvailable", false}, {"inputPer1M", 0.15}};
    rich["localSpecs"] = QJsonObject{{"minRamGb", 4}, {"appleSiliconOptimized", true}};
    rich["license"] = "MIT";
    const QJsonObject json = documentJson({modelJson(), rich}, {providerJson(), providerJson("ollama")});
    const auto document = NimbAIModelCatalogDocument::fromJson(json);
    QVERIFY(document);
    QCOMPARE(document->toJson(), json);
    QCOMPARE(NimbAIModelCatalogDocument::fromJson(document->toJson()), document);
    QCOMPARE(document->models.size(), 2);
    QCOMPARE(document->models[1].license, std::optional<QString>("MIT"));
}

// Every document is decoded twice, in the default way and with fullParseOnly, and the results must
// agree. The reads column describes the full parse; the default way is then measured against that,
// not against the table.
void TestAIModelCatalog::fastReadingAgrees_data()
{
    // The document's text with `extra` written into the model just before its
    // closing brace, so a key given there comes after the model's own.
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<bool>("reads");
    // A hundred nested arrays, placed under a key the model does not read, so that skipping over a
    // value is tested for depth.
    const QByteArray deep = QByteArray(100, '[') + QByteArray(100, ']');
    // Takes the prefix last so that it can be left out, then passes the values on in column order:
    // extra, prefix, reads.
    const auto row = [](const char *name, const QByteArray &extra, bool reads, const QByteArray &prefix = {}) {
        QTest::newRow(name) << extra << prefix << reads;
    };
    row("as given", "", true);
    // The model already has contextWindow 128000, so the text holds the key twice and 4096 has to
    // win. The next two rows end in a fraction and in null and must fail, although the first value
    // was fine: a reader that stops at the first occurrence would accept them.
    row("repeated key: the last counts", R"("contextWindow":4096)", true);
    row("repeated key: the last is a fraction", R"("contextWindow":3.5)", false);
    row("repeated key: the last is null", R"("contextWindow":null)", false);
    // For an optional key the last null wins as well: the earlier "MIT" is dropped and the model
    // reads without a license.
    row("repeated optional key: the last is null", R"("license":null)", true);
    // The spelling does not decide whether a number is whole; 1e3 is 1000 and reads as an integer.
    row("integer as exponent", R"("contextWindow":1e3)", true);
    // This is 2 to the power of 53 plus one, which a double cannot hold exactly. The row does not
    // say which integer results, only that both ways must arrive at the same one.
    row("integer beyond a double's precision", R"("contextWindow":9007199254740993)", true);
    // The value is 2 to the power of 63 minus one. As a double it becomes 2 to the power of 63,
    // one more than an int64 can hold, so it is refused.
    row("largest int64 rounds out of range", R"("contextWindow":9223372036854775807)", false);
    row("unsigned beyond int64", R"("contextWindow":18446744073709551615)", false);
    row("integer beyond 64 bits as a number", R"("defaultTemperature":123456789012345678901234567890)", true);
    row("negative zero", R"("defaultTemperature":-0.0)", true);
    row("zero written as a fraction", R"("defaultTemperature":0.0)", true);
    // Smaller than the smallest subnormal double, about 4.9e-324, which the next row accepts. The
    // full parse refuses such a number instead of reading zero, and the fast way must do the same.
    row("underflow to zero", R"("defaultTemperature":1e-400)", false);
    row("subnormal", R"("defaultTemperature":4.9e-324)", true);
    row("overflow", R"("defaultTemperature":1e400)", false);
    // The number is refused even though no record asks for "note", so values that are skipped
    // still need their numbers checked.
    row("underflow in an unread key", R"("note":[1e-400])", false);
    row("surrogate pair", R"("license":"\ud83d\ude00")", true);
    row("lone surrogate", R"("license":"\ud800")", true);
    row("escaped nul", R"("license":"a\u0000b")", true);
    // An ordinary literal, unlike its neighbours, so that \t becomes a real tab byte inside the
    // JSON string. Strict JSON forbids that, but the full parse takes it.
    row("raw tab in a text", "\"license\":\"a\tb\"", true);
    row("list with a number", R"("aliases":["a",1])", false);
    row("nested optional record null", R"("pricing":null)", true);
    // The model already has localSpecs with minRamGb 4.5, so both the outer key and the inner one
    // are repeated here.
    row("nested key repeated with null last", R"("localSpecs":{"minRamGb":4,"minRamGb":null})", true);
    row("nested record with a wrong type", R"("localSpecs":{"minRamGb":"4"})", false);
    row("deep nesting in an unread key", "\"note\":" + deep, true);
    // The three bytes of a UTF-8 byte order mark in front of the document must be passed over.
    row("byte order mark", "", true, "\xEF\xBB\xBF");
    row("not an object", "", false, "[");
}

void TestAIModelCatalog::fastReadingAgrees()
{
    QFETCH(QByteArray, extra);
    QFETCH(QByteArray, prefix);
    QFETCH(bool, reads);
    QJsonObject rich = modelJson("rich", {"r1"});
    rich["pricing"] = QJsonObject{{"currency", "USD"}, {"freeTierAvailable", false}, {"inputPer1M", 0.15}};
    rich["localSpecs"] = QJsonObject{{"minRamGb", 4.5}, {"quantizations", QJsonArray{"q4", "q8"}}};
    rich["license"] = "MIT";
    QByteArray model = QJsonDocument(rich).toJson(QJsonDocument::Compact);
    // Compact output ends directly in the closing brace, so inserting at size minus one lands just
    // inside the object: {"a":1} with "b":2 becomes {"a":1,"b":2}. Indented output ends in a
    // newline and would put the text after the brace.
    if (!extra.isEmpty())
        model.insert(model.size() - 1, "," + extra);
    // The null marks the place for the model's text. Splicing bytes is necessary because a
    // QJsonObject can hold neither a repeated key nor a number spelled like 1e400.
    QByteArray document = QJsonDocument(documentJson({QJsonValue::Null}, {providerJson()})).toJson(QJsonDocument::Compact);
    document.replace("[null]", "[" + model + "]");
    document.prepend(prefix);

    QString fastError;
    QString referenceError;
    const auto fast = NimbAIModelCatalogDocument::decode(document, &fastError);
    const auto reference = NimbAIModelCatalogDocument::decode(document, &referenceError,
                                                              NimbAIModelCatalogDocument::Parsing::fullParseOnly);
    // Comes before the comparison with the fast way, so a wrong expectation in the table is told
    // apart from a disagreement between the two.
    QCOMPARE(bool(reference), reads);
    QCOMPARE(bool(fast), bool(reference));
    QCOMPARE(fastError, referenceError);
    if (fast) {
        // Written out, so that a negative zero or a rounded integer shows.
        QCOMPARE(QJsonDocument(fast->toJson()).toJson(QJsonDocument::Compact),
                 QJsonDocument(reference->toJson()).toJson(QJsonDocument::Compact));
        QCOMPARE(fast->models.value(0).contextWindow, reference->models.value(0).contextWindow);
        // Zero and negative zero compare equal, so only the sign bit shows whether both ways kept
        // the minus.
        QCOMPARE(std::signbit(fast->models.value(0).defaultTemperature),
                 std::signbit(reference->models.value(0).defaultTemperature));
    }
}

void TestAIModelCatalog::modelLookup_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("found"); // empty: nothing
    QTest::newRow("by id") << "gpt-x" << "gpt-x";
    // The argument is trimmed and compared without regard to case, so blanks and a line break
    // around a pasted name do no harm.
    QTest::newRow("id in capitals framed by blanks") << "  GPT-X\n" << "gpt-x";
    QTest::newRow("by api id") << "gpt-x-api" << "gpt-x";
    // "shared" is an alias of the first model and the id of the second. The first wins, so each
    // model is tried by all its names before the next one; looking through all ids first would
    // find the second.
    QTest::newRow("alias before a later id") << "shared" << "gpt-x";
    QTest::newRow("later model by id") << "other" << "other";
    QTest::newRow("only blanks") << "   " << "";
    QTest::newRow("empty") << "" << "";
    // Only the argument is trimmed. The stored id is "padded " with its blank, so neither spelling
    // of the argument could reach it.
    QTest::newRow("id with a trailing blank not found") << "padded" << "";
    QTest::newRow("unknown") << "nothing" << "";
    // Lower-casing İ gives two code points, i and a combining dot, and the stored id is written in
    // that form. A plain "iki" would be a different text.
    QTest::newRow("turkish capital I") << "İKİ" << "i̇ki̇";
    // The stored id begins with the Kelvin sign, whose lower case is an ordinary k. The match
    // shows that stored ids are folded like the argument, while the id handed back keeps its own
    // spelling.
    QTest::newRow("kelvin sign found by plain k") << "KELVIN" << QStringLiteral("\u212Aelvin");
}

void TestAIModelCatalog::modelLookup()
{
    QFETCH(QString, argument);
    QFETCH(QString, found);
    const auto document = NimbAIModelCatalogDocument::fromJson(
        documentJson({modelJson("gpt-x", {"shared"}), modelJson("shared"), modelJson("other"), modelJson("padded "),
                      modelJson("i̇ki̇"), modelJson(QStringLiteral("\u212Aelvin"))}));
    QVERIFY(document);
    const auto match = document->model(argument);
    // No match becomes an empty text, which is how the rows write "nothing found".
    QCOMPARE(match ? match->id : QString(), found);
}

// Two ids that differ only in case show that the first in the list is taken. Unlike the model
// lookup, a provider id is not trimmed, so a leading blank finds nothing.
void TestAIModelCatalog::providerLookup()
{
    const auto document = NimbAIModelCatalogDocument::fromJson(
        documentJson({}, {providerJson("OpenAI"), providerJson("openai"), providerJson("ollama")}));
    QVERIFY(document);
    QCOMPARE(document->provider("OPENAI")->id, "OpenAI"); // the first in list order
    QCOMPARE(document->provider("Ollama")->id, "ollama");
    QVERIFY(!document->provider(" ollama"));
    QVERIFY(!document->provider("lmstudio"));
}

void TestAIModelCatalog::modelFilters_data()
{
    QTest::addColumn<QString>("providerId");
    QTest::addColumn<QString>("deployment");
    QTest::addColumn<QString>("recommendedFor");
    QTest::addColumn<bool>("tools");
    QTest::addColumn<bool>("vision");
    QTest::addColumn<QStringList>("expected");
    const QString none; // a null text stands for an absent argument
    QTest::newRow("no filter") << none << none << none << false << false << QStringList({"a", "b", "c", "d"});
    // An empty text filters nothing, just like an absent one, instead of matching only models
    // whose field is empty.
    QTest::newRow("empty texts") << "" << "" << "" << false << false << QStringList({"a", "b", "c", "d"});
    QTest::newRow("local in capitals") << none << "LOCAL" << none << false << false << QStringList({"b", "c"});
    QTest::newRow("provider any case") << "OLLAMA" << none << none << false << false << QStringList({"b", "c"});
    QTest::newRow("recommended exact") << none << none << "coding" << false << false << QStringList({"a", "c"});
    // The recommendation is compared exactly, whereas provider and deployment in the rows above
    // ignore case.
    QTest::newRow("recommended other case") << none << none << "Coding" << false << false << QStringList();
    // The flags only ever demand a capability. False means "do not care": the unfiltered row
    // returns a, c and d, which can call tools, along with b, which cannot.
    QTest::newRow("tools") << none << none << none << true << false << QStringList({"a", "c", "d"});
    QTest::newRow("tools and vision") << none << none << none << true << true << QStringList({"c"});
    QTest::newRow("all filters") << "ollama" << "local" << "coding" << true << true << QStringList({"c"});
}

void TestAIModelCatalog::modelFilters()
{
    QFETCH(QString, providerId);
    QFETCH(QString, deployment);
    QFETCH(QString, recommendedFor);
    QFETCH(bool, tools);
    QFETCH(bool, vision);
    QFETCH(QStringList, expected);
    // Captures nothing: deployment, tools and vision here are the properties of the model being
    // built, not the fetched filter values of the same names.
    auto make = [](const QString &id, const QString &provider, const QString &deployment, const QJsonArray &recommended,
                   bool tools, bool vision) {
        QJsonObject json = modelJson(id);
        json["providerId"] = provider;
        json["deployment"] = deployment;
        json["recommendedFor"] = recommended;
        json["capabilities"] = capabilities(tools, vision);
        return json;
    };
    const auto document = NimbAIModelCatalogDocument::fromJson(documentJson({
        make("a", "openai", "cloud", {"coding"}, true, false),
        make("b", "ollama", "local", {"chat"}, false, true),
        make("c", "Ollama", "Local", {"chat", "coding"}, true, true),
        make("d", "openai", "cloud", {}, true, false),
    }));
    QVERIFY(document);
    // Tests isNull and not isEmpty, so that "" is handed over as a present but empty argument.
    // With isEmpty the "empty texts" row would merely repeat the first one.
    const auto optionalOf = [](const QString &s) { return s.isNull() ? std::nullopt : std::optional<QString>(s); };
    QCOMPARE(ids(document->modelsMatching(optionalOf(providerId), optionalOf(deployment), optionalOf(recommendedFor), tools,
                                          vision)),
             expected);
}

// Only sourceUrl and origin are required. The origin must match one of its known texts exactly, so
// "Remote" fails just like "disk".
void TestAIModelCatalog::syncMetaReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QStringList>("writtenKeys");
    QTest::newRow("only required") << QByteArray(R"({"sourceUrl":"u","origin":"bundled"})") << true
                                   << QStringList({"origin", "sourceUrl"});
    QTest::newRow("etag null") << QByteArray(R"({"sourceUrl":"u","origin":"remote","etag":null,"lastCheckedAt":"t"})")
                               << true << QStringList({"lastCheckedAt", "origin", "sourceUrl"});
    QTest::newRow("local cache") << QByteArray(R"({"sourceUrl":"u","origin":"localCache","catalogVersion":"v"})") << true
                                 << QStringList({"catalogVersion", "origin", "sourceUrl"});
    QTest::newRow("origin capitalised") << QByteArray(R"({"sourceUrl":"u","origin":"Remote"})") << false << QStringList();
    QTest::newRow("origin unknown") << QByteArray(R"({"sourceUrl":"u","origin":"disk"})") << false << QStringList();
    QTest::newRow("no origin") << QByteArray(R"({"sourceUrl":"u"})") << false << QStringList();
    QTest::newRow("no source") << QByteArray(R"({"origin":"remote"})") << false << QStringList();
    // An optional field may be missing or null, but once it has a value of the wrong type the
    // whole record is refused.
    QTest::newRow("etag as number") << QByteArray(R"({"sourceUrl":"u","origin":"remote","etag":5})") << false << QStringList();
}

void TestAIModelCatalog::syncMetaReading()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, reads);
    QFETCH(QStringList, writtenKeys);
    QString error;
    const auto meta = NimbAIModelSyncMeta::decode(json, &error);
    QCOMPARE(bool(meta), reads);
    if (!meta) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(sortedKeys(meta->toJson()), writtenKeys);
    QCOMPARE(NimbAIModelSyncMeta::decode(meta->encoded()), meta);
    // Changes a copy in the time of the last check alone, which has to be enough to make two
    // records unequal.
    NimbAIModelSyncMeta later = *meta;
    later.lastCheckedAt = QStringLiteral("2030-01-01T00:00:00Z");
    QVERIFY(!(later == *meta));
}

// Fixes the encoded form byte by byte: keys in alphabetical order, four blanks of indent and a
// newline at the end. The two times lie one second apart, so swapping them shows, and the quotes
// inside the etag must come out escaped.
void TestAIModelCatalog::syncMetaFile()
{
    const NimbAIModelSyncMeta meta{QStringLiteral("\"e1\""), QStringLiteral("2026-12-15T01:02:03Z"),
                                   QStringLiteral("2026-12-15T01:02:04Z"), QStringLiteral("https://x.invalid/m.json"),
                                   QStringLiteral("v7"), NimbAICatalogOrigin::remote};
    const QByteArray expected = "{\n"
                                "    \"catalogVersion\": \"v7\",\n"
                                "    \"etag\": \"\\\"e1\\\"\",\n"
                                "    \"lastCheckedAt\": \"2026-12-15T01:02:04Z\",\n"
                                "    \"lastSyncedAt\": \"2026-12-15T01:02:03Z\",\n"
                                "    \"origin\": \"remote\",\n"
                                "    \"sourceUrl\": \"https://x.invalid/m.json\"\n"
                                "}\n";
    QCOMPARE(meta.encoded(), expected);
}

void TestAIModelCatalog::builtInCatalog()
{
    const NimbAIModelCatalogDocument document = NimbAIModelRegistry::loadBundledFallback();
    // "fallback" is the version of the empty document checked further down, so this makes sure
    // that a real catalog was loaded and not its replacement.
    QVERIFY(document.catalogVersion != QLatin1String("fallback"));
    // Each chat back end the client offers has its provider and its default model.
    for (const NimbAIProvider provider : NimbAIProvider::allCases()) {
        // Ties the list of providers in code to the catalog data. Changing a default model without
        // adding it to the catalog, or removing its provider there, fails here with the missing
        // name.
        const auto match = document.model(provider.defaultModel());
        QVERIFY2(match, qPrintable(provider.defaultModel()));
        QVERIFY2(document.provider(match->providerId), qPrintable(match->providerId));
    }
    QVERIFY(document.provider("lmstudio"));
    // Needs the model to be in the catalog as a local one with localSpecs; without them the answer
    // would be "cloud" whatever the memory.
    QCOMPARE(document.model("llama3.2")->ramFit(16), NimbAIRamFit::comfortable);

    const NimbAIModelCatalogDocument empty = NimbAIModelRegistry::emptyFallbackDocument();
    QCOMPARE(empty.catalogVersion, "fallback");
    // 21600 seconds are six hours.
    QCOMPARE(empty.ttlSeconds, 21600);
    QCOMPARE(empty.source, NimbAIModelRegistry::defaultCatalogURL());
    QVERIFY(empty.models.isEmpty() && empty.providers.isEmpty());
    // Checks only that the time is a readable ISO date, not which one it is.
    QVERIFY(QDateTime::fromString(empty.updatedAt, Qt::ISODate).isValid());
}

NIMB_TEST_GUILESS_MAIN(TestAIModelCatalog)
#include "tst_ai_model_catalog.moc"
