// Whole chat replies from the three back ends over loopback: the requests as
// the server receives them, where a credential may go, the answer shapes, the
// failed replies, and the live balance reaching the callback or the credits
// store.

#include "AIClientTestKit.h"
#include "NimbCreditsAccountStore.h"
#include "NimbCreditsRecords.h"
#include "NimbGraphemes.h"
#include "NimbPrivateSessionBus.h"
#include "NimbTestMain.h"

#include <QJsonArray>

namespace {

// Assigning the given list replaces whatever headers `withStatus` set, and Content-Type is then
// added at the end. A Content-Type passed in by a caller would therefore go out beside this one,
// not in place of it.
NimbLoopbackHttpServer::Response jsonReply(int status, const QJsonObject &body,
                                           QList<QPair<QByteArray, QByteArray>> headers = {})
{
    NimbLoopbackHttpServer::Response r = NimbLoopbackHttpServer::Response::withStatus(status, jsonBytes(body));
    r.headers = std::move(headers);
    r.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    return r;
}

// Nests the content as choices[0].message.content. It takes a QJsonValue so that a row can pass a
// plain string or an array of parts.
QJsonObject choiceReply(const QJsonValue &content)
{
    return QJsonObject{{QStringLiteral("choices"),
                        QJsonArray{QJsonObject{{QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), content}}}}}}};
}

} // namespace

// Each `_data` slot fills the table for the slot of the same name, and Qt Test runs that slot once
// per row. A test builds its own back ends, account manager and client, so the servers and
// recorded balances start fresh. What outlives a row is the bus, `m_expected` and the process-wide
// credits store. The last of these matters to `balanceReachesTheCreditsStore()`, which needs a
// store that no earlier test has filled.
class TestAIClientWhole : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void requestsAsReceived_data();
    void requestsAsReceived();
    void credentials_data();
    void credentials();
    void answers_data();
    void answers();
    void failedReplies_data();
    void failedReplies();
    void transportFailures_data();
    void transportFailures();
    void balances_data();
    void balances();
    void balanceReachesTheCreditsStore();
    void failingBalanceReportKeepsTheAnswer();

private:
    // Stores the error and returns its position, so that a table row can carry a plain int. The
    // first call returns 0, the second 1. The list is only appended to, so an index handed out
    // earlier stays valid.
    int expect(NimbAIClientError error)
    {
        m_expected.append(std::move(error));
        return int(m_expected.size()) - 1;
    }

    // Started before the first test and stopped after the last, so the tests share one bus.
    NimbPrivateSessionBus m_bus;
    // Filled while `failedReplies_data()` builds its table and read by index in `failedReplies()`.
    // It has to be a member because the table function has returned by the time a row runs.
    QList<NimbAIClientError> m_expected;
};

void TestAIClientWhole::initTestCase()
{
    QString why;
    // A failure inside `initTestCase()` makes Qt Test run none of the test functions, so no test
    // goes ahead without the private bus.
    if (!m_bus.start(&why))
        QFAIL(qPrintable(why));
}

void TestAIClientWhole::cleanupTestCase()
{
    m_bus.stop();
}

void TestAIClientWhole::requestsAsReceived_data()
{
    QTest::addColumn<int>("provider");
    // A null variant means that no key is passed at all. A string is a key as typed, blank ones
    // included, and the client treats the two as separate inputs.
    QTest::addColumn<QVariant>("apiKey");
    QTest::addColumn<QString>("savedToken");
    // Empty means that the server must see no Authorization value.
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("answer");
    // The content has white space at both ends while the row expects "local", so this row also
    // checks trimming.
    const QJsonObject ollama{{QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), QStringLiteral(" local \n")}}},
                             {QStringLiteral("done"), true}};
    QTest::newRow("ollama ignores an own key") << int(NimbAIProvider::ollamaLocal) << QVariant(QStringLiteral("sk-unused"))
                                               << QString() << QByteArray() << ollama << "local";
    QTest::newRow("openai, own key trimmed") << int(NimbAIProvider::openAI) << QVariant(QStringLiteral("  sk-own\n"))
                                             << QString() << QByteArray("Bearer sk-own")
                                             << choiceReply(QStringLiteral("compatible")) << "compatible";
    // A key and a saved token are both present, and the header shows that the key wins.
    QTest::newRow("credits, own key before the token")
        << int(NimbAIProvider::quenvarisCredits) << QVariant(QStringLiteral("sk-gw")) << "tok-saved"
        << QByteArray("Bearer sk-gw") << choiceReply(QStringLiteral("gateway")) << "gateway";
    // Three spaces count as no key, so the client goes on to the saved token. With the OpenAI
    // provider a blank key is an error instead, see `credentials_data()`.
    QTest::newRow("credits, blank key takes the saved token")
        << int(NimbAIProvider::quenvarisCredits) << QVariant(QStringLiteral("   ")) << "tok-saved"
        << QByteArray("Bearer tok-saved") << choiceReply(QStringLiteral("gateway")) << "gateway";
}

// Sends one request and then inspects the copy the server captured, so the checks cover what
// crossed the connection, not what the client meant to send.
void TestAIClientWhole::requestsAsReceived()
{
    QFETCH(int, provider);
    QFETCH(QVariant, apiKey);
    QFETCH(QString, savedToken);
    QFETCH(QByteArray, authorization);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, answer);

    AIBackends backends;
    const NimbAIProvider which = NimbAIProvider::Code(provider);
    backends.server.route(pathOf(which), jsonReply(200, reply));
    NimbCreditsAccountManager manager;
    if (!savedToken.isEmpty())
        saveToken(manager, savedToken);
    NimbAIClient client = backends.client(&manager);
    // A variant holding "   " is not null, so a blank key reaches the client as a key and the
    // client itself has to discard it.
    const std::optional<QString> key = apiKey.isNull() ? std::nullopt : std::optional<QString>(apiKey.toString());
    // The user text is empty on purpose: the expected body below still has a user message with
    // empty content, so the client must not drop it.
    auto settled = nimbAwait(client.complete(QStringLiteral("Be brief."), QString(), backends.config(which), key));
    QCOMPARE(settled.take(), answer);

    const QList<NimbLoopbackHttpServer::Request> requests = backends.server.requests();
    // Exactly one request also rules out a retry or a probe beforehand, and it makes `first()`
    // below valid, since a failed QCOMPARE leaves the function.
    QCOMPARE(requests.size(), 1);
    const NimbLoopbackHttpServer::Request &request = requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, pathOf(which));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header("Authorization"), authorization);
    // HTTP stacks often add Accept, Accept-Encoding and User-Agent by themselves. Comparing them
    // with an empty value makes the test fail if a default one slips in.
    QCOMPARE(request.header("Accept"), QByteArray());
    QCOMPARE(request.header("Accept-Encoding"), QByteArray());
    QCOMPARE(request.header("User-Agent"), QByteArray());
    // The app header belongs to the credits gateway alone; a value sent to either of the other
    // providers fails the row.
    QCOMPARE(request.header("X-Quenvar-App"), which == NimbAIProvider::quenvarisCredits
                                                  ? NimbCreditsAccountManager::currentAppHeader().toUtf8()
                                                  : QByteArray());

    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // The comparison below is for whole objects, so an additional field in the body fails the test
    // just as a missing one does. A new request parameter has to be added here too.
    QJsonObject expected{
        {QStringLiteral("model"), QStringLiteral("test-model")},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), QStringLiteral("Be brief.")}},
                    QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), QString()}}}}};
    // Ollama streams its chat replies unless told otherwise, and the client reads one whole JSON
    // object. For the other providers the field must be absent.
    if (which == NimbAIProvider::ollamaLocal)
        expected.insert(QStringLiteral("stream"), false);
    QCOMPARE(body, expected);
    // None of these replies carries a balance, so even the credits rows must not trigger a report.
    QVERIFY(backends.balances.reports.isEmpty());
}

// Requests that must be refused before anything is sent. The expected kind also fixes the order of
// the checks where a row is wrong in two ways.
void TestAIClientWhole::credentials_data()
{
    QTest::addColumn<int>("provider");
    QTest::addColumn<QString>("endpoint"); // "gateway" and "elsewhere" name the two loopback origins
    QTest::addColumn<QVariant>("apiKey");
    QTest::addColumn<bool>("tokenSaved");
    QTest::addColumn<int>("error"); // NimbAIClientError::Kind
    const int invalid = int(NimbAIClientError::Kind::invalidEndpoint);
    const int missing = int(NimbAIClientError::Kind::missingAPIKey);
    // Both the endpoint and the key are unusable here, and the endpoint error is the one that must
    // be reported.
    QTest::newRow("openai, no URL, no key") << int(NimbAIProvider::openAI) << "::no url" << QVariant() << false << invalid;
    QTest::newRow("openai, empty endpoint") << int(NimbAIProvider::openAI) << "" << QVariant(QStringLiteral("k")) << false
                                            << invalid;
    QTest::newRow("ollama, not http") << int(NimbAIProvider::ollamaLocal) << "ftp://127.0.0.1/api/chat" << QVariant()
                                      << false << invalid;
    QTest::newRow("openai, no key") << int(NimbAIProvider::openAI) << "elsewhere" << QVariant() << false << missing;
    // A token is saved in this row, yet the result is still a missing key: the saved token is no
    // substitute for an OpenAI key.
    QTest::newRow("openai, blank key") << int(NimbAIProvider::openAI) << "elsewhere" << QVariant(QStringLiteral(" \t"))
                                       << true << missing;
    // Plain http is accepted for the loopback servers, as `requestsAsReceived()` shows, but a key
    // must not go over it to another host. Names under .invalid are reserved and never resolve, so
    // the row cannot reach a real machine.
    QTest::newRow("openai key in the clear") << int(NimbAIProvider::openAI) << "http://ai.example.invalid/v1/chat"
                                             << QVariant(QStringLiteral("k")) << false << invalid;
    QTest::newRow("credits key in the clear") << int(NimbAIProvider::quenvarisCredits) << "http://gw.example.invalid/v1"
                                              << QVariant(QStringLiteral("k")) << true << invalid;
    // The second server is on loopback as well and differs from the gateway only in its origin.
    // That is enough to hold the token back, and without a token there is no credential left,
    // hence the missing key.
    QTest::newRow("token never leaves the gateway") << int(NimbAIProvider::quenvarisCredits) << "elsewhere" << QVariant()
                                                    << true << missing;
    // The same address as in the row with an own key above, but a different error. With a key the
    // endpoint is at fault; with only a token, the token is withheld and the key counts as
    // missing.
    QTest::newRow("token never goes in the clear") << int(NimbAIProvider::quenvarisCredits)
                                                   << "http://gw.example.invalid/v1" << QVariant() << true << missing;
    QTest::newRow("no key, no token") << int(NimbAIProvider::quenvarisCredits) << "gateway" << QVariant() << false << missing;
}

// Runs a request against two loopback servers, the configured gateway and a foreign one, and
// expects an error of the given kind with neither server contacted.
void TestAIClientWhole::credentials()
{
    QFETCH(int, provider);
    QFETCH(QString, endpoint);
    QFETCH(QVariant, apiKey);
    QFETCH(bool, tokenSaved);
    QFETCH(int, error);

    AIBackends backends;
    NimbLoopbackHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    const NimbAIProvider which = NimbAIProvider::Code(provider);
    // Both servers would answer with a valid reply. A request that got out would thus succeed and
    // fail the test, instead of being hidden behind some other error.
    backends.server.route(pathOf(which), jsonReply(200, choiceReply(QStringLiteral("sent"))));
    elsewhere.route(pathOf(which), jsonReply(200, choiceReply(QStringLiteral("sent"))));
    NimbCreditsAccountManager manager;
    if (tokenSaved)
        saveToken(manager, QStringLiteral("tok-secret"));
    // The two names are resolved here because the servers' URLs are known only once they are
    // running. Other endpoint strings go to the client as they stand.
    if (endpoint == QLatin1String("gateway"))
        endpoint = backends.server.url(pathOf(which)).toString();
    else if (endpoint == QLatin1String("elsewhere"))
        endpoint = elsewhere.url(pathOf(which)).toString();
    const std::optional<QString> key = apiKey.isNull() ? std::nullopt : std::optional<QString>(apiKey.toString());

    NimbAIClient client = backends.client(&manager);
    const auto settled = nimbAwait(client.complete(QStringLiteral("s"), QStringLiteral("u"),
                                                   NimbAIConfig::make(which, endpoint, QStringLiteral("m")), key));
    const auto thrown = settled.errorAs<NimbAIClientError>();
    // Stops the test when there is no error of this type, so that the dereference in the next
    // check is valid.
    QVERIFY2(thrown, "the request should have failed");
    QCOMPARE(int(thrown->kind()), error);
    QCOMPARE(backends.server.requests().size() + elsewhere.requests().size(), 0);
}

// The rows mix OpenAI, Ollama chat and Ollama generate shapes, though `answers()` sends them all
// through the OpenAI provider. The reply parser therefore has to go by the shape of the body, not
// by the provider.
void TestAIClientWhole::answers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QVariant>("answer"); // null: emptyResponse
    const auto bytes = [](const QJsonObject &o) { return jsonBytes(o); };
    QTest::newRow("choice content trimmed") << bytes(choiceReply(QStringLiteral("\n  Merhaba  \n"))) << QVariant(QStringLiteral("Merhaba"));
    // The image part has no text and is skipped without leaving an empty line. The third part has
    // no type and still counts, so it is the text field that decides. Joined and trimmed, " one"
    // and "two " give "one\ntwo".
    QTest::newRow("text parts joined by line feeds")
        << bytes(choiceReply(QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QStringLiteral(" one")}},
                                        QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}},
                                        QJsonObject{{QStringLiteral("text"), QStringLiteral("two ")}}}))
        << QVariant(QStringLiteral("one\ntwo"));
    // The content is an array, but its one part has no text. That must not end the search: the
    // top-level response field is tried next.
    QTest::newRow("parts without text fall through to response")
        << bytes(QJsonObject{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"),
                                                                                 QJsonObject{{QStringLiteral("content"), QJsonArray{QJsonObject{}}}}}}}},
                             {QStringLiteral("response"), QStringLiteral("generated")}})
        << QVariant(QStringLiteral("generated"));
    // Present but blank content is a successful, empty answer. The variant holds a non-null empty
    // string, so `answers()` does not take its null branch, which stands for `emptyResponse`.
    QTest::newRow("spaces only is an empty answer") << bytes(choiceReply(QStringLiteral("   "))) << QVariant(QString(""));
    QTest::newRow("ollama message") << QByteArray(R"({"message":{"role":"assistant","content":"yerel"},"done":true})")
                                    << QVariant(QStringLiteral("yerel"));
    QTest::newRow("generate response") << QByteArray(R"({"response":" r "})") << QVariant(QStringLiteral("r"));
    QTest::newRow("no choices, no message") << QByteArray(R"({"choices":[]})") << QVariant();
    QTest::newRow("content not text") << QByteArray(R"({"choices":[{"message":{"content":7}}]})") << QVariant();
    // The status is 200, so a body that cannot be parsed is reported as an empty response, not as
    // an HTTP error.
    QTest::newRow("not JSON") << QByteArray("<html>ok</html>") << QVariant();
    QTest::newRow("top-level array") << QByteArray(R"([{"response":"x"}])") << QVariant();
}

// Sends each body with status 200 and expects either the extracted text or `emptyResponse`,
// depending on whether the row's answer is null.
void TestAIClientWhole::answers()
{
    QFETCH(QByteArray, body);
    QFETCH(QVariant, answer);
    AIBackends backends;
    backends.server.route(kOpenAIPath, NimbLoopbackHttpServer::Response::ok(body, "application/json"));
    NimbCreditsAccountManager manager;
    NimbAIClient client = backends.client(&manager);
    auto settled = nimbAwait(client.complete(QStringLiteral("s"), QStringLiteral("u"), backends.config(NimbAIProvider::openAI),
                                             QStringLiteral("k")));
    if (answer.isNull()) {
        QCOMPARE(settled.errorAs<NimbAIClientError>(), std::optional(NimbAIClientError::emptyResponse()));
        return;
    }
    // Has to come before the next line, which dereferences the value without a check.
    QVERIFY(!settled.error);
    QCOMPARE(*settled.value, answer.toString());
}

// Each row gives the reply, the error it must turn into and that error's text in both languages.
// Since `expect()` runs while the row is built, the five rows get the indices 0 to 4 in order.
void TestAIClientWhole::failedReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("error"); // index into m_expected
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");
    // The messages name the portal host, so the expected texts are built from the same default and
    // keep matching if it changes.
    const QString host = NimbCreditsDefaults::portalHost();
    // The code is matched although it is in capitals. The app name comes from the body, and the
    // server's message ends up in parentheses after the localized text.
    QTest::newRow("402 budget, code in capitals")
        << 402 << QByteArray(R"({"error":{"code":"APP_BUDGET_EXCEEDED","message":"Daily cap reached","app":"NimbTV"}})")
        << expect(NimbAIClientError::appBudgetExceeded(QStringLiteral("NimbTV"), QStringLiteral("Daily cap reached")))
        << "NimbTV reached its Quenvaris credit spending limit. Increase or remove the limit from the Credits menu or " + host
               + "/en/usage, or switch to your own API key / local Ollama. (Daily cap reached)"
        << "NimbTV için belirlediğiniz Quenvaris kredi harcama limitine ulaşıldı. Üst çubuktaki Kredi menüsünden veya " + host
               + "/kullanim sayfasından limiti artırabilir ya da kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz. (Daily cap reached)";
    // The body is not JSON, so there is no code to tell a spending limit from an empty account.
    // The status alone leads to insufficient credits, and the raw body text does not appear in the
    // message.
    QTest::newRow("402 plain") << 402 << QByteArray("Payment Required")
                               << expect(NimbAIClientError::insufficientCredits(std::nullopt))
                               << "Insufficient Quenvaris Credits. Top up at " + host
                                      + "/en/credits or switch to your own API key / local Ollama."
                               << "Quenvaris Krediniz yetersiz. " + host
                                      + "/kredi üzerinden kredi yükleyebilir veya kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz.";
    // 320 user-perceived characters of two code points each: 300 of them stay.
    const QString decomposed = QString(QStringLiteral("e\u0301")).repeated(320);
    const QString page = "<html><body>" + decomposed + "</body></html>";
    const QString kept = nimbGraphemePrefix(page, 300);
    // The 12 characters of "<html><body>" count towards the 300, which leaves 288 decomposed
    // letters of two UTF-16 units each: 12 + 576 = 588. A cut by code units would keep 300 units
    // and could split a letter from its accent.
    QCOMPARE(kept.size(), 12 + 2 * 288);
    // The page is sent with white space around it, while the kept text begins at "<html>".
    // Trimming must therefore come before the cut, or the line feed and two spaces in front would
    // use up 3 of the 300 characters.
    QTest::newRow("500 html page") << 500 << ("\n  " + page + "  \n").toUtf8() << expect(NimbAIClientError::httpError(500, kept))
                                   << "HTTP 500: " + kept << "HTTP 500: " + kept;
    // The numeric code only repeats the status and there is no message, so the type supplies the
    // detail.
    QTest::newRow("401 numeric code and a type")
        << 401 << QByteArray(R"({"error":{"code":401,"type":"invalid_api_key"}})")
        << expect(NimbAIClientError::httpError(401, QStringLiteral("invalid_api_key"))) << "HTTP 401: invalid_api_key"
        << "HTTP 401: invalid_api_key";
    // With an empty body the detail is empty too, and the text ends with the separator and its
    // space.
    QTest::newRow("redirect is not followed") << 302 << QByteArray() << expect(NimbAIClientError::httpError(302, QString()))
                                              << "HTTP 302: " << "HTTP 302: ";
}

// Sends a reply with the row's status through the gateway and checks the error as a value, then
// its English and Turkish texts, and finally that the failure had no side effects.
void TestAIClientWhole::failedReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, error);
    AIBackends backends;
    NimbLoopbackHttpServer::Response reply = NimbLoopbackHttpServer::Response::withStatus(status, body);
    // A failed reply never reports its balance.
    reply.headers = {{QByteArray("X-Quenvar-Available-Usd"), QByteArray("4.5")},
                     {QByteArray("X-Quenvar-Credits-Available"), QByteArray("4500")}};
    // The target is on the same server, so a client that followed the redirect would be caught by
    // the request count at the end.
    if (status == 302)
        reply.headers.append({QByteArray("Location"), backends.server.url(QStringLiteral("/elsewhere")).toString().toUtf8()});
    backends.server.route(kGatewayPath, reply);
    NimbCreditsAccountManager manager;
    NimbAIClient client = backends.client(&manager);
    const auto settled = nimbAwait(client.complete(QStringLiteral("s"), QStringLiteral("u"),
                                                   backends.config(NimbAIProvider::quenvarisCredits), QStringLiteral("k")));
    const auto thrown = settled.errorAs<NimbAIClientError>();
    QVERIFY(thrown);
    QCOMPARE(*thrown, m_expected.at(error));
    // QTEST compares with the named column of the current row, which is why these two columns are
    // not fetched above.
    QTEST(thrown->localizedDescription(NimbLanguage::en), "english");
    QTEST(thrown->localizedDescription(NimbLanguage::tr), "turkish");
    QVERIFY(backends.balances.reports.isEmpty());
    QCOMPARE(backends.server.requestCount(QStringLiteral("/elsewhere")), 0);
}

void TestAIClientWhole::transportFailures_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("nothing listens") << "refused";
    QTest::newRow("reply over 32 MiB") << "large";
}

// Both cases must end in a `NimbNetworkError`. Wrapping it in a `NimbAIClientError` would fail the
// last check.
void TestAIClientWhole::transportFailures()
{
    QFETCH(QString, what);
    AIBackends backends;
    NimbAIConfig config = backends.config(NimbAIProvider::ollamaLocal);
    if (what == QLatin1String("refused")) {
        // Listening first yields a port that was free a moment ago. The URL has to be read before
        // the server is destroyed; after that a connection to it is refused.
        auto gone = std::make_unique<NimbLoopbackHttpServer>();
        QVERIFY(gone->listen());
        config.endpointURL = gone->url(kOllamaPath).toString();
        gone.reset(); // the port is closed again
    } else {
        // The body is valid JSON followed by spaces and would parse as the answer "x". Only its
        // size can make it fail: the 16 bytes put in front and the one extra space take it 17
        // bytes over the limit.
        QByteArray huge(NimbAIClient::kMaxReplyBytes + 1, ' ');
        huge.prepend(R"({"response":"x"})");
        backends.server.route(kOllamaPath, NimbLoopbackHttpServer::Response::ok(huge, "application/json"));
    }
    NimbCreditsAccountManager manager;
    NimbAIClient client = backends.client(&manager);
    const auto settled = nimbAwait(client.complete(QStringLiteral("s"), QStringLiteral("u"), config, std::nullopt));
    QVERIFY(settled.error);
    QVERIFY2(settled.errorAs<NimbNetworkError>(), "a transport failure passes through unchanged");
}

// A null usd or credits column means that this figure must be absent from the report; when both
// are null there must be no report at all.
void TestAIClientWhole::balances_data()
{
    QTest::addColumn<int>("provider");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("usdHeader");
    QTest::addColumn<QByteArray>("creditsHeader");
    QTest::addColumn<QVariant>("usd");
    QTest::addColumn<QVariant>("credits");
    QTest::addColumn<bool>("answered");
    const int credits = int(NimbAIProvider::quenvarisCredits);
    // 2500000 micros are 2.5 dollars, and that beats the 9.75 in the header. The body has no
    // credits figure, so the header's " 1200 " is used after trimming. The two figures are thus
    // chosen separately, not as a pair from one source.
    QTest::newRow("JSON micros beat the header, header fills the rest")
        << credits << QByteArray(R"({"choices":[{"message":{"content":"a"}}],"quenvaris_billing":{"available_micros":2500000}})")
        << QByteArray("9.75") << QByteArray(" 1200 ") << QVariant(2.5) << QVariant(1200.0) << true;
    // The dollar amount arrives as a string and must still be read as 3.25. If micros came first,
    // the result would be 0.000001.
    QTest::newRow("dollars before micros")
        << credits << QByteArray(R"({"response":"a","quenvaris_billing":{"available_usd":"3.25","available_micros":1,"credits_available":7}})")
        << QByteArray() << QByteArray() << QVariant(3.25) << QVariant(7.0) << true;
    // Qt's number parsing accepts "nan" and "inf" as doubles, so a successful conversion is not
    // enough; the value must also be finite.
    QTest::newRow("not finite is absent") << credits << QByteArray(R"({"response":"a"})") << QByteArray("nan")
                                          << QByteArray("inf") << QVariant() << QVariant() << true;
    // The caller gets `emptyResponse`, yet the balance is reported all the same. This differs from
    // a reply with a failure status, whose balance headers are ignored.
    QTest::newRow("no answer: balance first, then empty")
        << credits << QByteArray(R"({"choices":[]})") << QByteArray("1.5") << QByteArray() << QVariant(1.5) << QVariant()
        << false;
    QTest::newRow("other providers never report") << int(NimbAIProvider::openAI)
                                                  << QByteArray(R"({"response":"a","quenvaris_billing":{"available_usd":5}})")
                                                  << QByteArray("5") << QByteArray("5") << QVariant() << QVariant() << true;
}

// Puts the balance into the body, the headers or both, and compares what the callback received
// with the row.
void TestAIClientWhole::balances()
{
    QFETCH(int, provider);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, usdHeader);
    QFETCH(QByteArray, creditsHeader);
    QFETCH(QVariant, usd);
    QFETCH(QVariant, credits);
    QFETCH(bool, answered);
    AIBackends backends;
    const NimbAIProvider which = NimbAIProvider::Code(provider);
    NimbLoopbackHttpServer::Response reply = NimbLoopbackHttpServer::Response::ok(body, "application/json");
    if (!usdHeader.isEmpty())
        reply.headers.append({QByteArray("X-Quenvar-Available-Usd"), usdHeader});
    // Written in lower case here and in mixed case in `failedReplies()`, because HTTP header names
    // are case-insensitive and the client must find either.
    if (!creditsHeader.isEmpty())
        reply.headers.append({QByteArray("x-quenvar-credits-available"), creditsHeader});
    backends.server.route(pathOf(which), reply);
    NimbCreditsAccountManager manager;
    NimbAIClient client = backends.client(&manager);
    const auto settled = nimbAwait(client.complete(QStringLiteral("s"), QStringLiteral("u"), backends.config(which),
                                                   QStringLiteral("k")));
    QCOMPARE(!settled.error, answered);
    if (!answered)
        QCOMPARE(settled.errorAs<NimbAIClientError>(), std::optional(NimbAIClientError::emptyResponse()));
    if (usd.isNull() && credits.isNull()) {
        QVERIFY(backends.balances.reports.isEmpty());
        return;
    }
    // One reply gives one report, even when the figures come from both the body and a header.
    QCOMPARE(backends.balances.reports.size(), 1);
    const NimbBillingBalance reported = backends.balances.reports.first();
    // An absent figure becomes a null variant, which keeps it distinct from a balance of 0.
    QCOMPARE(reported.availableUSD ? QVariant(*reported.availableUSD) : QVariant(), usd);
    QCOMPARE(reported.creditsAvailable ? QVariant(*reported.creditsAvailable) : QVariant(), credits);
}

// Checks the route a balance takes when no test recorder is attached: from the reply into the
// shared credits store.
void TestAIClientWhole::balanceReachesTheCreditsStore()
{
    AIBackends backends;
    backends.server.route(kGatewayPath, NimbLoopbackHttpServer::Response::ok(
                                            R"({"response":"a","quenvaris_billing":{"available_micros":2500000}})",
                                            "application/json"));
    NimbCreditsAccountStore *store = NimbCreditsAccountStore::shared();
    // The store is shared by the whole process. This check makes sure the profile found later was
    // created by this request; a test that fills the store earlier would break it.
    QVERIFY(!store->profile());
    NimbCreditsAccountManager manager;
    // The false argument leaves out the recorder the other tests read through `backends.balances`,
    // so the report goes to the store.
    NimbAIClient client = backends.client(&manager, false);
    const auto settled = nimbAwait(client.complete(QStringLiteral("s"), QStringLiteral("u"),
                                                   backends.config(NimbAIProvider::quenvarisCredits), QStringLiteral("k")));
    QVERIFY(!settled.error);
    QVERIFY(store->profile());
    QCOMPARE(store->profile()->availableMicros, 2500000);
    // This test saves no token: the reported balance alone is enough for the store to count as
    // signed in.
    QVERIFY(store->isSignedIn());
}

// An answer that has already arrived must survive an exception from the balance callback. The
// client is built directly here, since the callback has to be one that throws.
void TestAIClientWhole::failingBalanceReportKeepsTheAnswer()
{
    AIBackends backends;
    NimbLoopbackHttpServer::Response reply = NimbLoopbackHttpServer::Response::ok(R"({"response":"kept"})", "application/json");
    reply.headers.append({QByteArray("X-Quenvar-Available-Usd"), QByteArray("2")});
    backends.server.route(kGatewayPath, reply);
    NimbCreditsAccountManager manager;
    int calls = 0;
    NimbAIClient client(&backends.session, &manager,
                        [&calls](std::optional<double>, std::optional<double>) -> QCoro::Task<void> {
                            ++calls;
                            throw std::runtime_error("the wallet view is gone");
                            // Never reached, but it is what makes the lambda a coroutine. The
                            // exception is then kept in the returned task and surfaces when that
                            // is awaited; without this line it would leave the call itself.
                            co_return;
                        });
    auto settled = nimbAwait(client.complete(QStringLiteral("s"), QStringLiteral("u"),
                                             backends.config(NimbAIProvider::quenvarisCredits), QStringLiteral("k")));
    // Shows that the callback did run and throw, so the answer below was kept in spite of the
    // failure, and that the report was not tried again.
    QCOMPARE(calls, 1);
    QCOMPARE(settled.take(), QStringLiteral("kept"));
}

// The test class is declared with Q_OBJECT inside a .cpp file, so the moc output has to be
// included after it, as done below. Without that include the class's meta-object code would be
// missing at link time.
NIMB_TEST_GUILESS_MAIN(TestAIClientWhole)
#include "tst_ai_client_whole.moc"
