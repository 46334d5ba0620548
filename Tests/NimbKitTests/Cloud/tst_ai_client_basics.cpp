// The AI back ends and configuration, the AI error texts in both languages, and
// the AI client's reading of failed replies and live balances.

#include "NimbAIClient.h"
#include "NimbAIConfig.h"
#include "NimbCreditsRecords.h"
#include "NimbTestMain.h"

#include <QJsonDocument>

namespace {

// An empty optional becomes an invalid QVariant, which equals the QVariant() written in the data
// rows. So "absent" stays distinct from an empty string, and a row can expect either one.
QVariant variantOf(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant();
}

// Same mapping for numbers: an absent balance compares equal to QVariant() and not to
// QVariant(0.0).
QVariant variantOf(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant();
}

} // namespace

// Each slot with a _data twin runs once per row of its table. The checks call the client's static
// functions and plain values directly, so no server, bus or event loop is involved and a failure
// points at parsing or wording rather than transport.
class TestAIClientBasics : public QObject
{
    Q_OBJECT
private slots:
    void providerRawValues_data();
    void providerRawValues();
    void providerDefaults();
    void configDefaultsAndJson();
    void errorTexts_data();
    void errorTexts();
    void failedReplies_data();
    void failedReplies();
    void balances_data();
    void balances();
};

void TestAIClientBasics::providerRawValues_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("provider"); // -1: none
    QTest::newRow("ollama") << "ollamaLocal" << int(NimbAIProvider::ollamaLocal);
    QTest::newRow("openai") << "openAI" << int(NimbAIProvider::openAI);
    QTest::newRow("credits") << "quenvarisCredits" << int(NimbAIProvider::quenvarisCredits);
    // Matching is exact: this differs from "openAI" in case alone and must give no provider.
    QTest::newRow("other case") << "openai" << -1;
    QTest::newRow("short form") << "ollama" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestAIClientBasics::providerRawValues()
{
    QFETCH(QString, raw);
    QFETCH(int, provider);
    // A failed lookup is folded into -1, the value the table uses for "none"; this works as long
    // as no provider code is -1. A successful one must also give back the very string it was
    // parsed from, since that string is what gets stored.
    const auto parsed = NimbAIProvider::fromRawValue(raw);
    QCOMPARE(parsed ? int(parsed->code()) : -1, provider);
    if (parsed)
        QCOMPARE(parsed->rawValue(), raw);
}

void TestAIClientBasics::providerDefaults()
{
    // List comparison goes by position, so the order of the providers is checked as well as their
    // presence.
    QCOMPARE(NimbAIProvider::allCases(), (QList<NimbAIProvider>{NimbAIProvider::ollamaLocal, NimbAIProvider::openAI,
                                                                NimbAIProvider::quenvarisCredits}));
    QCOMPARE(NimbAIProvider(NimbAIProvider::ollamaLocal).defaultEndpoint(), QStringLiteral("http://127.0.0.1:11434/api/chat"));
    QVERIFY(NimbAIProvider(NimbAIProvider::openAI).defaultEndpoint().startsWith(QStringLiteral("https://")));
    QVERIFY(NimbAIProvider(NimbAIProvider::openAI).defaultEndpoint().endsWith(QStringLiteral("/v1/chat/completions")));
    // The credits endpoint follows the gateway at once.
    qputenv("QUENVARIS_API_URL", "https://gw.example/");
    // The base address ends in a slash and the path begins with one; the joined address must hold
    // a single slash there. The variable is set after the program started, so a value cached at
    // start-up would fail here.
    QCOMPARE(NimbAIProvider(NimbAIProvider::quenvarisCredits).defaultEndpoint(),
             QStringLiteral("https://gw.example/v1/ai/chat/completions"));
    qunsetenv("QUENVARIS_API_URL");
    // Compared with the host constant instead of a literal, so changing the portal's host needs no
    // edit here.
    QVERIFY(NimbAIProvider(NimbAIProvider::quenvarisCredits).displayName(NimbLanguage::en).contains(NimbCreditsDefaults::portalHost()));
}

void TestAIClientBasics::configDefaultsAndJson()
{
    const NimbAIConfig openAI = NimbAIConfig::make(NimbAIProvider::openAI);
    QCOMPARE(openAI.endpointURL, NimbAIProvider(NimbAIProvider::openAI).defaultEndpoint());
    QCOMPARE(openAI.model, QStringLiteral("gpt-4o-mini"));
    // An omitted model takes the provider's default, but an explicitly empty one is kept: passing
    // QString() must not turn into "gpt-4o-mini". The nullopt endpoint before it does ask for the
    // default.
    QCOMPARE(NimbAIConfig::make(NimbAIProvider::openAI, std::nullopt, QString()).model, QString());
    const NimbAIConfig local = NimbAIConfig::make(NimbAIProvider::ollamaLocal, QStringLiteral("http://127.0.0.1:9/x"),
                                                  QStringLiteral("m"));
    // Writing and reading back must keep the provider, endpoint and model; values unlike the
    // defaults are used so that a lost field cannot be hidden by a default.
    QCOMPARE(NimbAIConfig::fromJson(local.toJson()), std::optional<NimbAIConfig>(local));
    QJsonObject missing = local.toJson();
    // A missing key makes the whole configuration unreadable instead of being filled in with a
    // default. The call also leaves out the error pointer, which is therefore optional.
    missing.remove(QStringLiteral("model"));
    QVERIFY(!NimbAIConfig::fromJson(missing));
    QJsonObject unknown = local.toJson();
    // "OpenAI" differs from the raw value "openAI" in case alone, so it counts as unknown here
    // too.
    unknown.insert(QStringLiteral("provider"), QStringLiteral("OpenAI"));
    QString error;
    QVERIFY(!NimbAIConfig::fromJson(unknown, &error));
    // Looks for the name of the offending key and not the full sentence, which leaves the wording
    // free to change.
    QVERIFY(error.contains(QLatin1String("provider")));
}

void TestAIClientBasics::errorTexts_data()
{
    // The index into the errors array of errorTexts(): rows 0 to 7 and the array entries must stay
    // in the same order.
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");
    const QString host = NimbCreditsDefaults::portalHost();
    // Starts with a space because the app's name, or "This app", is put in front of it; the detail
    // in brackets goes after it.
    const QString budgetEn = " reached its Quenvaris credit spending limit. Increase or remove the limit from the Credits menu or "
        + host + "/en/usage, or switch to your own API key / local Ollama.";
    const QString budgetTr = " için belirlediğiniz Quenvaris kredi harcama limitine ulaşıldı. Üst çubuktaki Kredi menüsünden veya "
        + host + "/kullanim sayfasından limiti artırabilir ya da kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz.";
    const QString creditsEn = "Insufficient Quenvaris Credits. Top up at " + host
        + "/en/credits or switch to your own API key / local Ollama.";
    const QString creditsTr = "Quenvaris Krediniz yetersiz. " + host
        + "/kredi üzerinden kredi yükleyebilir veya kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz.";
    // This text is the same in both languages, and with an empty message the colon and the space
    // after it remain.
    QTest::newRow("http, empty message") << 0 << "HTTP 503: " << "HTTP 503: ";
    QTest::newRow("invalid endpoint") << 1 << "Invalid AI endpoint URL." << "Geçersiz AI uç noktası adresi.";
    QTest::newRow("missing key") << 2 << "API key or Quenvaris credit token is required for this provider."
                                 << "Bu sağlayıcı için API anahtarı veya Quenvaris kredi jetonu gereklidir.";
    QTest::newRow("empty response") << 3 << "Provider returned an empty response." << "Sağlayıcı boş yanıt döndürdü.";
    // A detail of spaces counts as none: no empty brackets may follow the text.
    QTest::newRow("credits, blank detail") << 4 << creditsEn << creditsTr;
    QTest::newRow("credits with detail") << 5 << creditsEn + " (wallet empty)" << creditsTr + " (wallet empty)";
    QTest::newRow("budget, blank app") << 6 << "This app" + budgetEn << "Bu uygulama" + budgetTr;
    QTest::newRow("budget of an app") << 7 << "NimbTV" + budgetEn + " (cap 10)" << "NimbTV" + budgetTr + " (cap 10)";
}

void TestAIClientBasics::errorTexts()
{
    QFETCH(int, which);
    // The padded inputs show the trimming: "  wallet empty " ends up as "(wallet empty)" and "
    // NimbTV " as "NimbTV", while a blank app name is replaced by the general wording of each
    // language.
    const NimbAIClientError errors[] = {
        NimbAIClientError::httpError(503, QString()),
        NimbAIClientError::invalidEndpoint(),
        NimbAIClientError::missingAPIKey(),
        NimbAIClientError::emptyResponse(),
        NimbAIClientError::insufficientCredits(QStringLiteral("   ")),
        NimbAIClientError::insufficientCredits(QStringLiteral("  wallet empty ")),
        NimbAIClientError::appBudgetExceeded(QStringLiteral("  "), std::nullopt),
        NimbAIClientError::appBudgetExceeded(QStringLiteral(" NimbTV "), QStringLiteral("cap 10")),
    };
    QTEST(errors[which].localizedDescription(NimbLanguage::en), "english");
    QTEST(errors[which].localizedDescription(NimbLanguage::tr), "turkish");
}

void TestAIClientBasics::failedReplies_data()
{
    using Kind = NimbAIClientError::Kind;
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("app");
    QTest::addColumn<QVariant>("detail");
    QTest::addColumn<QString>("message");
    // The budget code is recognised whatever its case, and the app and the message are then taken
    // from inside the error object.
    QTest::newRow("budget code in capitals")
        << 402 << QByteArray(R"({"error":{"code":"APP_BUDGET_EXCEEDED","message":"cap hit","app":"NimbTV"}})")
        << int(Kind::appBudgetExceeded) << QVariant(QStringLiteral("NimbTV")) << QVariant(QStringLiteral("cap hit")) << "";
    // The body is not JSON, so the code is found by searching the text; app and detail have no
    // source and stay absent.
    QTest::newRow("budget named in plain text") << 402 << QByteArray("blocked: app_budget_exceeded")
                                                << int(Kind::appBudgetExceeded) << QVariant() << QVariant() << "";
    // A 402 without the budget code means that the credits ran out, and its message becomes the
    // detail.
    QTest::newRow("other 402") << 402 << QByteArray(R"({"message":"top up"})") << int(Kind::insufficientCredits)
                               << QVariant() << QVariant(QStringLiteral("top up")) << "";
    // The code is a number, which is no use as a message, so the type takes its place.
    QTest::newRow("numeric code, type") << 401 << QByteArray(R"({"error":{"code":7,"type":"invalid_api_key"}})")
                                        << int(Kind::httpError) << QVariant() << QVariant() << "invalid_api_key";
    // Both strings could serve here; the readable message is preferred to the short error code.
    QTest::newRow("message wins") << 429 << QByteArray(R"({"error":"rate_limited","message":"slow down"})")
                                  << int(Kind::httpError) << QVariant() << QVariant() << "slow down";
    QTest::newRow("top-level code") << 400 << QByteArray(R"({"code":"bad_model"})") << int(Kind::httpError) << QVariant()
                                    << QVariant() << "bad_model";
    // Trimming comes before cutting: the result is "<html>" and 294 x's. Cutting first would spend
    // two of the 300 characters on the leading spaces.
    const QByteArray page = "  <html>" + QByteArray(400, 'x') + "</html>\n";
    QTest::newRow("html page, 300 characters") << 500 << page << int(Kind::httpError) << QVariant() << QVariant()
                                               << QString::fromUtf8(page.trimmed().left(300));
    // Each of the 301 characters takes two bytes in UTF-8, so a cut at 300 bytes would leave only
    // 150 of them.
    QTest::newRow("characters, not bytes") << 500 << QString(301, QChar(0x00e7)).toUtf8() << int(Kind::httpError)
                                           << QVariant() << QVariant() << QString(300, QChar(0x00e7));
    QTest::newRow("empty") << 503 << QByteArray() << int(Kind::httpError) << QVariant() << QVariant() << "";
}

void TestAIClientBasics::failedReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    QFETCH(QVariant, app);
    QFETCH(QVariant, detail);
    QFETCH(QString, message);
    const NimbAIClientError error = NimbAIClient::parseHTTPError(status, body);
    QCOMPARE(int(error.kind()), kind);
    QCOMPARE(variantOf(error.app()), app);
    QCOMPARE(variantOf(error.detail()), detail);
    // Status and message are compared for plain HTTP errors alone; the message column of the 402
    // rows is a filler that is not looked at.
    if (error.kind() == NimbAIClientError::Kind::httpError) {
        QCOMPARE(error.statusCode(), status);
        QCOMPARE(error.message(), message);
    }
}

void TestAIClientBasics::balances_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("usdHeader");
    QTest::addColumn<QByteArray>("creditsHeader");
    QTest::addColumn<QVariant>("usd");
    QTest::addColumn<QVariant>("credits");
    // Micros are millionths: 2500000 / 1000000 = 2.5.
    QTest::newRow("micros") << QByteArray(R"({"quenvaris_billing":{"available_micros":2500000}})") << QByteArray()
                            << QByteArray() << QVariant(2.5) << QVariant();
    // An amount may come as text with spaces around it, or as a plain number like the credits
    // beside it.
    QTest::newRow("usd as text") << QByteArray(R"({"quenvaris_billing":{"available_usd":" 1.25 ","credits_available":7}})")
                                 << QByteArray() << QByteArray() << QVariant(1.25) << QVariant(7.0);
    QTest::newRow("headers trimmed") << QByteArray("{}") << QByteArray(" 3.5 ") << QByteArray("12") << QVariant(3.5)
                                     << QVariant(12.0);
    // The two parts fall back separately: 1 from the body beats the header's 9, while the credits,
    // missing from the body, come from the header's 4.
    QTest::newRow("body wins, each part") << QByteArray(R"({"quenvaris_billing":{"available_usd":1}})") << QByteArray("9")
                                          << QByteArray("4") << QVariant(1.0) << QVariant(4.0);
    // None of the three is a finite number in full: "nan", "inf", and "12x", whose leading 12 must
    // not be taken.
    QTest::newRow("nan and infinity are absent") << QByteArray(R"({"quenvaris_billing":{"available_usd":"nan"}})")
                                                 << QByteArray("inf") << QByteArray("12x") << QVariant() << QVariant();
    QTest::newRow("nothing") << QByteArray(R"({"choices":[]})") << QByteArray() << QByteArray() << QVariant() << QVariant();
}

void TestAIClientBasics::balances()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, usdHeader);
    QFETCH(QByteArray, creditsHeader);
    NimbHttpReply reply;
    reply.status = 200;
    // An empty column means that the header is not sent at all, which differs from a header with
    // an empty value. The two names are also spelled in different case, so the lookup must ignore
    // case.
    if (!usdHeader.isEmpty())
        reply.headers.append({"x-quenvar-available-usd", usdHeader});
    if (!creditsHeader.isEmpty())
        reply.headers.append({"X-QUENVAR-CREDITS-AVAILABLE", creditsHeader});
    const NimbBillingBalance balance
        = NimbAIClient::extractBillingBalance(&reply, QJsonDocument::fromJson(json).object());
    QTEST(variantOf(balance.availableUSD), "usd");
    QTEST(variantOf(balance.creditsAvailable), "credits");
}

NIMB_TEST_GUILESS_MAIN(TestAIClientBasics)
#include "tst_ai_client_basics.moc"
