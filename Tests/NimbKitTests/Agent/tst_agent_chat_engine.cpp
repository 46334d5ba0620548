// The agent chat loop against a scripted chat-completion server on 127.0.0.1:
// native and fallback tool calls, what goes back to the model, step limits,
// history, credentials per back end, reply forms, balances and error texts.
// The test's own D-Bus bus has no keyring: saved tokens live in memory.

#include "NimbAIClientError.h"
#include "NimbAgentChatEngine.h"
#include "NimbAwait.h"
#include "NimbCreditsAccountManager.h"
#include "NimbCreditsAccountStore.h"
#include "NimbHttpExchange.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbPrivateSessionBus.h"
#include "NimbTestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTimer>

namespace {

using Request = NimbLoopbackHttpServer::Request;
using Response = NimbLoopbackHttpServer::Response;
using V = AnySendableValue;

Response reply(const QJsonObject &body, int status = 200)
{
    Response r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

// An OpenAI-form reply with text and native tool calls.
Response choice(const QString &content, const QJsonArray &toolCalls = {})
{
    // The content is sent even when empty, while tool_calls is left out when there are none, so a
    // plain answer has no such key at all.
    QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    if (!toolCalls.isEmpty())
        message.insert(QStringLiteral("tool_calls"), toolCalls);
    return reply(QJsonObject{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}});
}

// The arguments can be JSON text or an object, as models send both. An undefined id leaves the key
// out, which is how a reply without an id is made.
QJsonObject call(const QString &name, const QJsonValue &arguments, const QJsonValue &id = QJsonValue::Undefined)
{
    QJsonObject entry{{QStringLiteral("type"), QStringLiteral("function")},
                      {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("arguments"), arguments}}}};
    if (!id.isUndefined())
        entry.insert(QStringLiteral("id"), id);
    return entry;
}

QJsonObject bodyOf(const Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// In a first request the list is the system prompt, the history and the user's text. Each later
// step appends the assistant's message and the tool results, and the tests index into it on that
// basis.
QJsonArray messagesOf(const Request &request)
{
    return bodyOf(request).value(QStringLiteral("messages")).toArray();
}

NimbAgentToolDefinition tool(const QString &name)
{
    return {name, QStringLiteral("A tool."), {{QStringLiteral("type"), V::string(QStringLiteral("object"))}}};
}

NimbAgentChatMessage message(NimbAgentChatMessage::Role role, const QString &text, bool isError = false)
{
    return {QUuid::createUuid(), role, text, {}, isError, QDateTime::currentDateTimeUtc()};
}

} // namespace

// The bus lives for the whole run; server, network, account manager and store are new for each
// test and data row. Most tests script the replies, run one turn and then read both the turn's
// record and the server's log.
class TestAgentChatEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void twoSteps();
    void missingIdGetsTheSameToolCallId();
    void onlyParsedCallsAreEchoed();
    void argumentForms_data();
    void argumentForms();
    void fallbackCalls_data();
    void fallbackCalls();
    void fallbackResultGoesBackAsUserText();
    void emptyReplyIsDone();
    void humanActionEndsTheTurnAfterTheStep();
    void longOutputIsClipped();
    void stepLimits_data();
    void stepLimits();
    void historyWindow();
    void localServerWithoutToolsIsAskedOnceMore();
    void toolsRefusalOfOtherBackEndsIsAnError();
    void credentials_data();
    void credentials();
    void replyForms_data();
    void replyForms();
    void creditsRepliesPushTheBalance();
    void friendlyErrors();
    void summaries_data();
    void summaries();
    void cancelEndsTheTurn();

private:
    // Holds either an error or a text. The calls are those the executor received and the steps
    // those reported through the callback; both are filled as the turn runs, so they survive a
    // turn that ends in an error.
    struct Turn
    {
        std::exception_ptr error;
        QString text;
        QList<NimbAgentToolCall> calls;
        QList<NimbAgentStepRecord> steps;
    };
    // One turn with tools click/scroll/fill; the executor answers `outputs` in
    // order (the last repeats), ok unless the output starts with "!".
    Turn runTurn(NimbAIConfig config, std::optional<QString> apiKey = std::nullopt, int maxSteps = 5,
                 QList<NimbAgentToolResult> results = {NimbAgentToolResult{true, QStringLiteral("ok"), false}},
                 QList<NimbAgentChatMessage> history = {}, NimbCancelHandle cancel = {});
    // Serves `replies` in order on the chat paths; the last one repeats.
    void script(QList<Response> replies);
    // Not a constant, because the server's port is known only once init() has run.
    NimbAIConfig openAI() const
    {
        return NimbAIConfig::make(NimbAIProvider::openAI, m_server->url(QStringLiteral("/v1/chat/completions")).toString(),
                                  QStringLiteral("model-x"));
    }

    NimbPrivateSessionBus m_bus;
    std::unique_ptr<NimbLoopbackHttpServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<NimbCreditsAccountManager> m_manager;
    std::unique_ptr<NimbCreditsAccountStore> m_store;
};

void TestAgentChatEngine::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("NimbTV"));
    QString why;
    // Runs before the first init(), so the private bus is up before an account manager is built.
    if (!m_bus.start(&why))
        QFAIL(qPrintable(why));
    // The expected texts are English unless a test says otherwise, so the result must not depend
    // on the language of the machine.
    NimbLanguage::setCurrent(NimbLanguage::en);
}

void TestAgentChatEngine::cleanupTestCase()
{
    m_bus.stop();
}

void TestAgentChatEngine::init()
{
    m_server = std::make_unique<NimbLoopbackHttpServer>();
    QVERIFY(m_server->listen());
    // Set after listen(), because the port is not known earlier, and set again for each test,
    // because each has a new server. The default address of the credits back end is built from it.
    qputenv("QUENVARIS_API_URL", QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()).toUtf8());
    m_network = std::make_unique<QNetworkAccessManager>();
    m_manager = std::make_unique<NimbCreditsAccountManager>();
    // The store takes a plain pointer to the manager, so cleanup() has to reset the store first.
    m_store = std::make_unique<NimbCreditsAccountStore>(m_manager.get());
}

void TestAgentChatEngine::cleanup()
{
    m_store.reset();
    m_manager.reset();
    m_network.reset();
    m_server.reset();
}

void TestAgentChatEngine::script(QList<Response> replies)
{
    // The three routes share this one queue, so the replies keep their order whichever path a back
    // end asks. The list must not be empty, since first() needs an element.
    auto queue = std::make_shared<QList<Response>>(std::move(replies));
    // Takes replies off while more than one is left; the last stays and answers every later
    // request. stepLimits() uses this to get the same tool call without end.
    const auto next = [queue](const Request &) { return queue->size() > 1 ? queue->takeFirst() : queue->first(); };
    // Routing again swaps in a new queue but leaves the server's log alone, so request counts go
    // on across two scripts in one test.
    m_server->route(QStringLiteral("/v1/chat/completions"), next);
    m_server->route(QStringLiteral("/v1/ai/chat/completions"), next);
    m_server->route(QStringLiteral("/api/chat"), next);
}

TestAgentChatEngine::Turn TestAgentChatEngine::runTurn(NimbAIConfig config, std::optional<QString> apiKey, int maxSteps,
                                                       QList<NimbAgentToolResult> results,
                                                       QList<NimbAgentChatMessage> history, NimbCancelHandle cancel)
{
    // Shared, because the callbacks below are stored as copies that all have to write into the
    // same record.
    auto turn = std::make_shared<Turn>();
    auto queue = std::make_shared<QList<NimbAgentToolResult>>(std::move(results));
    // A local is enough here: nimbAwait() returns only after the loop has settled, so the engine
    // outlives its coroutine.
    const NimbAgentChatEngine engine(m_network.get(), m_manager.get(), m_store.get());
    NimbAgentChatEngine::StepCallback onStep = [turn](NimbAgentStepRecord step) -> QCoro::Task<void> {
        turn->steps << step;
        co_return;
    };
    // Notes the call first, then returns the next result exactly as the test gave it, ok flag
    // included. The last result repeats, so the list needs at least one.
    NimbAgentChatEngine::ToolExecutor execute = [turn, queue](NimbAgentToolCall toolCall) -> QCoro::Task<NimbAgentToolResult> {
        turn->calls << toolCall;
        co_return queue->size() > 1 ? queue->takeFirst() : queue->first();
    };
    // Two tools are offered, click and scroll, and the user's text is always "Press it."; tests
    // that look into the messages rely on both.
    auto settled = nimbAwait(engine.runAgentLoop(QStringLiteral("You drive pages."), history, QStringLiteral("Press it."),
                                                 {tool(QStringLiteral("click")), tool(QStringLiteral("scroll"))}, config,
                                                 apiKey, maxSteps, onStep, execute, cancel));
    if (settled.error)
        turn->error = settled.error;
    else
        turn->text = *settled.value;
    return *turn;
}

void TestAgentChatEngine::twoSteps()
{
    // The first reply has a tool call and no text, so the loop runs the tool and asks again. The
    // second has text and no call, which ends the turn with that text, trimmed.
    script({choice(QString(), {call(QStringLiteral("click"), QStringLiteral(R"({"ref":"e3"})"), QStringLiteral("c1"))}),
            choice(QStringLiteral("  All done.  "))});
    const Turn turn = runTurn(openAI(), QStringLiteral("sk-own"), 5,
                              {NimbAgentToolResult{true, QStringLiteral("clicked Buy"), false}});
    QVERIFY(!turn.error);
    QCOMPARE(turn.text, QStringLiteral("All done."));
    QCOMPARE(turn.calls.size(), 1);
    QCOMPARE(turn.calls.first().id, QStringLiteral("c1"));
    QCOMPARE(turn.calls.first().arguments.value(QStringLiteral("ref")), V::string(QStringLiteral("e3")));
    QCOMPARE(turn.steps.size(), 1);
    // The summary is the tool's name with its arguments as key=value; summaries() covers its
    // limits and masking.
    QCOMPARE(turn.steps.first().summary, QStringLiteral("click(ref=e3)"));
    QVERIFY(turn.steps.first().ok);

    const QList<Request> requests = m_server->requests();
    QCOMPARE(requests.size(), 2);
    const QJsonObject first = bodyOf(requests[0]);
    QCOMPARE(first.value(QStringLiteral("model")).toString(), QStringLiteral("model-x"));
    QCOMPARE(first.value(QStringLiteral("stream")), QJsonValue(false));
    QCOMPARE(first.value(QStringLiteral("tools")).toArray().size(), 2);
    QCOMPARE(first.value(QStringLiteral("tool_choice")).toString(), QStringLiteral("auto"));
    const QJsonArray messages = messagesOf(requests[1]);
    // System prompt, user text, the assistant's tool call and the tool's result: 2 messages from
    // the first request plus 2 from the step.
    QCOMPARE(messages.size(), 4);
    QCOMPARE(messages[0].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("system"));
    QCOMPARE(messages[1].toObject().value(QStringLiteral("content")).toString(), QStringLiteral("Press it."));
    const QJsonObject assistant = messages[2].toObject();
    QVERIFY(!assistant.contains(QStringLiteral("content"))); // the reply had no text
    const QJsonObject echoed = assistant.value(QStringLiteral("tool_calls")).toArray().first().toObject();
    QCOMPARE(echoed.value(QStringLiteral("id")).toString(), QStringLiteral("c1"));
    // The arguments arrived as JSON text, so they go back as that same text and not as an object.
    QCOMPARE(echoed.value(QStringLiteral("function")).toObject().value(QStringLiteral("arguments")).toString(),
             QStringLiteral(R"({"ref":"e3"})"));
    // tool_call_id has to repeat the id of the echoed call, as that is how a model matches a
    // result to its call.
    QCOMPARE(messages[3].toObject(), (QJsonObject{{QStringLiteral("role"), QStringLiteral("tool")},
                                                  {QStringLiteral("tool_call_id"), QStringLiteral("c1")},
                                                  {QStringLiteral("name"), QStringLiteral("click")},
                                                  {QStringLiteral("content"), QStringLiteral("clicked Buy")}}));
}

// When the model leaves the id out, the engine makes up a UUID. The executor, the echoed call and
// the tool result must all carry the same one, or the model could not match them.
void TestAgentChatEngine::missingIdGetsTheSameToolCallId()
{
    script({choice(QStringLiteral("Pressing."), {call(QStringLiteral("click"), QStringLiteral(R"({"ref":"e1"})"))}),
            choice(QStringLiteral("ok"))});
    const Turn turn = runTurn(openAI(), QStringLiteral("sk"));
    QCOMPARE(turn.calls.size(), 1);
    const QString id = turn.calls.first().id;
    // fromString() gives a null UUID for text that is not one, so this proves that a real id was
    // generated.
    QVERIFY(!QUuid::fromString(id).isNull());
    const QJsonArray messages = messagesOf(m_server->requests().last());
    const QJsonObject assistant = messages[2].toObject();
    QCOMPARE(assistant.value(QStringLiteral("content")).toString(), QStringLiteral("Pressing."));
    QCOMPARE(assistant.value(QStringLiteral("tool_calls")).toArray().first().toObject().value(QStringLiteral("id")).toString(), id);
    QCOMPARE(messages[3].toObject().value(QStringLiteral("tool_call_id")).toString(), id);
}

// Of the three entries, the second has a function without a name and the third has no function.
// Both are dropped from the echo as well as from execution, since an echoed call without a result
// would leave the conversation unbalanced.
void TestAgentChatEngine::onlyParsedCallsAreEchoed()
{
    script({choice(QString(), {call(QStringLiteral("scroll"), QJsonObject{{QStringLiteral("dy"), 400}}, QStringLiteral("a")),
                               QJsonObject{{QStringLiteral("id"), QStringLiteral("b")}, {QStringLiteral("function"), QJsonObject{}}},
                               QJsonObject{{QStringLiteral("id"), QStringLiteral("c")}, {QStringLiteral("type"), QStringLiteral("x")}}}),
            choice(QStringLiteral("fine"))});
    const Turn turn = runTurn(openAI(), QStringLiteral("sk"));
    QCOMPARE(turn.calls.size(), 1);
    const QJsonArray messages = messagesOf(m_server->requests().last());
    // One tool result, not three: 2 messages at the start, the assistant's message and the result
    // of "a".
    QCOMPARE(messages.size(), 4);
    const QJsonArray echoed = messages[2].toObject().value(QStringLiteral("tool_calls")).toArray();
    QCOMPARE(echoed.size(), 1);
    // Arguments go back in the form the model wrote them: here an object.
    QCOMPARE(echoed.first().toObject().value(QStringLiteral("function")).toObject().value(QStringLiteral("arguments")),
             QJsonValue(QJsonObject{{QStringLiteral("dy"), 400}}));
    QCOMPARE(messages[3].toObject().value(QStringLiteral("tool_call_id")).toString(), QStringLiteral("a"));
}

void TestAgentChatEngine::argumentForms_data()
{
    // Arguments that cannot be read as an object never cost the call itself: it is kept, with an
    // empty argument list.
    QTest::addColumn<QJsonValue>("arguments");
    QTest::addColumn<bool>("hasRef");
    QTest::newRow("json text") << QJsonValue(QStringLiteral(R"({"ref":"e3"})")) << true;
    QTest::newRow("object") << QJsonValue(QJsonObject{{QStringLiteral("ref"), QStringLiteral("e3")}}) << true;
    QTest::newRow("not json") << QJsonValue(QStringLiteral("not json")) << false;
    QTest::newRow("json array") << QJsonValue(QStringLiteral("[1]")) << false;
    QTest::newRow("number") << QJsonValue(5) << false;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
}

void TestAgentChatEngine::argumentForms()
{
    QFETCH(QJsonValue, arguments);
    QFETCH(bool, hasRef);
    QJsonObject function{{QStringLiteral("name"), QStringLiteral("click")}};
    // Leaves the key out altogether for the "missing" row, instead of relying on how an undefined
    // value is inserted.
    if (!arguments.isUndefined())
        function.insert(QStringLiteral("arguments"), arguments);
    // Calls the parser directly, without server or turn. The entry has no id and no type either,
    // and is still accepted.
    const auto parsed = NimbAgentChatEngine::parseNativeToolCalls(
        QJsonObject{{QStringLiteral("tool_calls"), QJsonArray{QJsonObject{{QStringLiteral("function"), function}}}}});
    QCOMPARE(parsed.calls.size(), 1);
    // The parsed calls and the raw entries go together one to one; the raw ones are what is echoed
    // to the model.
    QCOMPARE(parsed.raw.size(), 1);
    if (hasRef)
        QCOMPARE(parsed.calls.first().arguments, (V::Object{{QStringLiteral("ref"), V::string(QStringLiteral("e3"))}}));
    else
        QVERIFY(parsed.calls.first().arguments.isEmpty());
}

void TestAgentChatEngine::fallbackCalls_data()
{
    // For models that write the call into their text. A closed code fence may have prose around
    // it, but a bare object has to be the whole message once trimmed, so that an answer merely
    // mentioning a tool is not run as a call.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tool"); // empty: no call
    const QString object = QStringLiteral(R"({"tool":"scroll","arguments":{"dy":400}})");
    QTest::newRow("fenced") << QStringLiteral("Let me scroll.\n```json\n") + object + QStringLiteral("\n```") << "scroll";
    QTest::newRow("bare object") << QStringLiteral("  ") + object + QStringLiteral("\n") << "scroll";
    QTest::newRow("tool without quotes") << "I will use the tool scroll now." << "";
    QTest::newRow("blank tool") << R"({"tool":"  ","arguments":{}})" << "";
    QTest::newRow("tool not text") << R"({"tool":5})" << "";
    // The same object as in the accepted rows; the word in front of it is enough to make it
    // ordinary text.
    QTest::newRow("text around a bare object") << QStringLiteral("Here: ") + object << "";
    QTest::newRow("fence not closed") << QStringLiteral("```json\n") + object << "";
}

void TestAgentChatEngine::fallbackCalls()
{
    QFETCH(QString, text);
    QFETCH(QString, tool);
    const auto parsed = NimbAgentChatEngine::parseFallbackJSONToolCall(text);
    // No call is compared as an empty name, which matches the empty column.
    QCOMPARE(parsed ? parsed->name : QString(), tool);
    if (parsed) {
        QCOMPARE(parsed->arguments.value(QStringLiteral("dy")), V::number(400));
        // This form has no place for an id, so the parser creates one.
        QVERIFY(!QUuid::fromString(parsed->id).isNull());
    }
}

// A call found in the text has no native id to answer to. The assistant's text is therefore sent
// back unchanged, fence included, and the result follows as a user message that names the tool.
void TestAgentChatEngine::fallbackResultGoesBackAsUserText()
{
    const QString text = QStringLiteral("```json\n{\"tool\":\"scroll\",\"arguments\":{\"dy\":400}}\n```");
    script({choice(text), choice(QStringLiteral("Scrolled."))});
    const Turn turn = runTurn(openAI(), QStringLiteral("sk"), 5, {NimbAgentToolResult{true, QStringLiteral("at 40%"), false}});
    QCOMPARE(turn.text, QStringLiteral("Scrolled."));
    const QJsonArray messages = messagesOf(m_server->requests().last());
    QCOMPARE(messages[2].toObject(), (QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), text}}));
    QCOMPARE(messages[3].toObject(), (QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                  {QStringLiteral("content"), QStringLiteral("[Tool result for scroll]:\nat 40%")}}));
}

// Blank content without a tool call ends the turn with a fixed word in the current language, so
// the owner does not get an empty bubble.
void TestAgentChatEngine::emptyReplyIsDone()
{
    script({choice(QStringLiteral("   "))});
    QCOMPARE(runTurn(openAI(), QStringLiteral("sk")).text, QStringLiteral("Done."));
    NimbLanguage::setCurrent(NimbLanguage::tr);
    QCOMPARE(runTurn(openAI(), QStringLiteral("sk")).text, QStringLiteral("Tamamlandı."));
    // The language is a global setting, and the tests after this one expect English again.
    NimbLanguage::setCurrent(NimbLanguage::en);
}

// The second result asks for a person. The third call of the same reply is still carried out, and
// the turn then ends with the second result's text instead of asking the model again.
void TestAgentChatEngine::humanActionEndsTheTurnAfterTheStep()
{
    script({choice(QString(), {call(QStringLiteral("click"), QStringLiteral("{}"), QStringLiteral("1")),
                               call(QStringLiteral("click"), QStringLiteral("{}"), QStringLiteral("2")),
                               call(QStringLiteral("scroll"), QStringLiteral("{}"), QStringLiteral("3"))})});
    const Turn turn = runTurn(openAI(), QStringLiteral("sk"), 5,
                              {NimbAgentToolResult{true, QStringLiteral("one"), false},
                               NimbAgentToolResult{false, QStringLiteral("Please confirm the payment."), true},
                               NimbAgentToolResult{true, QStringLiteral("three"), false}});
    QCOMPARE(turn.calls.size(), 3);
    QCOMPARE(turn.steps.size(), 3);
    QVERIFY(!turn.steps[1].ok);
    QCOMPARE(turn.text, QStringLiteral("Please confirm the payment."));
    // A second request would mean that the results had gone back to the model without waiting for
    // the person.
    QCOMPARE(m_server->requests().size(), 1);
}

// The limit applies to what the model is sent. The second result ends the turn by asking for a
// person, and its text reaches the owner uncut.
void TestAgentChatEngine::longOutputIsClipped()
{
    QString output;
    // A running alphabet instead of one repeated letter, so a cut at the wrong end or a shifted
    // one would show.
    for (int i = 0; i < 7000; ++i)
        output += QChar(u'a' + i % 26);
    script({choice(QString(), {call(QStringLiteral("click"), QStringLiteral("{}"), QStringLiteral("x"))}),
            choice(QString(), {call(QStringLiteral("click"), QStringLiteral("{}"), QStringLiteral("y"))})});
    const Turn turn = runTurn(openAI(), QStringLiteral("sk"), 5,
                              {NimbAgentToolResult{true, output, false}, NimbAgentToolResult{false, output, true}});
    const QJsonArray messages = messagesOf(m_server->requests().last());
    // 7000 characters are cut to the first 6000 and the marker is added after that, so the message
    // is a little longer than the limit.
    QCOMPARE(messages[3].toObject().value(QStringLiteral("content")).toString(), output.left(6000) + QStringLiteral("\n…[truncated]"));
    // The owner reads the whole text.
    QCOMPARE(turn.text, output);
    // Characters, not code units: an emoji counts once.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(6001);
    QCOMPARE(NimbAgentChatEngine::clippedToolOutput(emoji), QString::fromUtf8("\xF0\x9F\x98\x80").repeated(6000) + QStringLiteral("\n…[truncated]"));
}

void TestAgentChatEngine::stepLimits_data()
{
    // The limit is held between 1 and 14: 0 and -3 become 1, 3 stays as it is and 50 becomes 14.
    QTest::addColumn<int>("maxSteps");
    QTest::addColumn<int>("requests");
    QTest::newRow("0 counts as 1") << 0 << 1;
    QTest::newRow("negative counts as 1") << -3 << 1;
    QTest::newRow("3") << 3 << 3;
    QTest::newRow("50 counts as 14") << 50 << 14;
}

void TestAgentChatEngine::stepLimits()
{
    QFETCH(int, maxSteps);
    QFETCH(int, requests);
    // The model asks for another scroll every time, so nothing but the step limit can end the
    // turn.
    script({choice(QString(), {call(QStringLiteral("scroll"), QStringLiteral("{}"), QStringLiteral("s"))})});
    const Turn turn = runTurn(openAI(), QStringLiteral("sk"), maxSteps);
    QCOMPARE(int(m_server->requests().size()), requests);
    // Each request brings one call, so steps and requests match. The last call is still run,
    // though its result is not sent any more.
    QCOMPARE(int(turn.steps.size()), requests);
    QCOMPARE(turn.text, QStringLiteral("Reached maximum tool steps for this turn. Ask a follow-up to continue."));
}

void TestAgentChatEngine::historyWindow()
{
    QList<NimbAgentChatMessage> history;
    // Even numbers are the user's and odd ones the assistant's, so m11 below is an assistant
    // message and m12 a user message.
    for (int i = 0; i < 15; ++i)
        history << message(i % 2 ? NimbAgentChatMessage::Role::assistant : NimbAgentChatMessage::Role::user,
                           QStringLiteral("m%1").arg(i));
    // One message of each kind that needs care, all inside the window: an error, a blank text and
    // one that is too long.
    history[9].isError = true;
    history[10].text = QStringLiteral(" \n ");
    history[11].text = QString(3000, QLatin1Char('z'));
    script({choice(QStringLiteral("ok"))});
    runTurn(openAI(), QStringLiteral("sk"), 5, {NimbAgentToolResult{true, QString(), false}}, history);
    const QJsonArray messages = messagesOf(m_server->requests().first());
    QStringList contents;
    for (const QJsonValue &m : messages)
        contents << m.toObject().value(QStringLiteral("content")).toString().left(4);
    // The last ten, m5 to m14, are taken first and then filtered: m9 (error) and m10 (blank) drop
    // out and nothing older moves up, which leaves 8. With the system prompt and the new text that
    // makes 10 entries.
    QCOMPARE(contents, (QStringList{"You ", "m5", "m6", "m7", "m8", "zzzz", "m12", "m13", "m14", "Pres"}));
    // m11 had 3000 characters and is cut to 2400; unlike tool output, it gets no marker.
    QCOMPARE(messages[5].toObject().value(QStringLiteral("content")).toString().size(), 2400);
    QCOMPARE(messages[5].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("assistant"));
    QCOMPARE(messages[6].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("user"));
}

// Some local models refuse a request that lists tools. A 400 that mentions them, in any case of
// letters judging by "Tools" here, makes the engine ask once more without the list instead of
// failing the turn.
void TestAgentChatEngine::localServerWithoutToolsIsAskedOnceMore()
{
    Response refused = reply(QJsonObject{{QStringLiteral("error"), QStringLiteral("model does not support Tools")}}, 400);
    // The second reply has the local form, a "message" at the top level and no "choices".
    script({refused, reply(QJsonObject{{QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), QStringLiteral("hi")}}}})});
    const NimbAIConfig local = NimbAIConfig::make(NimbAIProvider::ollamaLocal, m_server->url(QStringLiteral("/api/chat")).toString(),
                                                  QStringLiteral("llama"));
    const Turn turn = runTurn(local, QStringLiteral("ignored-key"));
    QVERIFY(!turn.error);
    QCOMPARE(turn.text, QStringLiteral("hi"));
    const QList<Request> requests = m_server->requests();
    QCOMPARE(requests.size(), 2);
    QVERIFY(bodyOf(requests[0]).contains(QStringLiteral("tools")));
    QVERIFY(!bodyOf(requests[0]).contains(QStringLiteral("tool_choice")));
    QVERIFY(!bodyOf(requests[1]).contains(QStringLiteral("tools")));
    // The key passed to the turn is ignored for a local server.
    QVERIFY(requests[0].header("Authorization").isEmpty());
    // Refused again, the second refusal is the turn's error.
    script({refused});
    const Turn again = runTurn(local);
    // 2 requests from the first turn and 2 from this one, as the log is not cleared. The retry
    // happens once and does not loop.
    QCOMPARE(m_server->requests().size(), 4);
    try {
        std::rethrow_exception(again.error);
    } catch (const NimbAIClientError &error) {
        QCOMPARE(error.kind(), NimbAIClientError::Kind::httpError);
        QCOMPARE(error.statusCode(), 400);
    }
}

// The same refusal from a hosted back end is final: one request, and the error carries the status
// and the text from the reply's error.message.
void TestAgentChatEngine::toolsRefusalOfOtherBackEndsIsAnError()
{
    script({reply(QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), QStringLiteral("Tools unsupported")}}}}, 400)});
    const Turn turn = runTurn(openAI(), QStringLiteral("sk"));
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(turn.error);
    try {
        std::rethrow_exception(turn.error);
    } catch (const NimbAIClientError &error) {
        QCOMPARE(error, NimbAIClientError::httpError(400, QStringLiteral("Tools unsupported")));
    }
}

void TestAgentChatEngine::credentials_data()
{
    // An int, converted back to the provider code in credentials(), so the enum needs no
    // registration as a test data type.
    QTest::addColumn<int>("provider");
    QTest::addColumn<QString>("endpoint"); // "{server}" stands for the scripted server
    // A QVariant, so that no key at all (invalid) can be told apart from a key made of spaces.
    QTest::addColumn<QVariant>("apiKey");
    QTest::addColumn<QString>("savedToken");
    QTest::addColumn<QString>("error"); // empty: the request is sent
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<bool>("appHeader");
    const int openAI = NimbAIProvider::openAI;
    const int credits = NimbAIProvider::quenvarisCredits;
    const int local = NimbAIProvider::ollamaLocal;
    const QString server = QStringLiteral("{server}/v1/ai/chat/completions");
    // Keys are trimmed before use: " sk-1 " is sent as "Bearer sk-1". One that is blank after
    // trimming counts as missing, as the next row shows.
    QTest::newRow("own key") << openAI << server << QVariant(QStringLiteral(" sk-1 ")) << "" << "" << QByteArray("Bearer sk-1") << false;
    QTest::newRow("own key of spaces") << openAI << server << QVariant(QStringLiteral("  ")) << "" << "missingAPIKey" << QByteArray() << false;
    // The saved token belongs to the credits back end, so it does not stand in for a missing key
    // elsewhere.
    QTest::newRow("no key") << openAI << server << QVariant() << "saved" << "missingAPIKey" << QByteArray() << false;
    QTest::newRow("credits, own key") << credits << server << QVariant(QStringLiteral("qk")) << "saved" << "" << QByteArray("Bearer qk") << true;
    // For credits the caller's key comes first; a blank one gives way to the saved token.
    QTest::newRow("credits, saved token") << credits << server << QVariant(QStringLiteral("   ")) << "saved" << ""
                                          << QByteArray("Bearer saved") << true;
    QTest::newRow("credits, nothing") << credits << server << QVariant() << "" << "missingAPIKey" << QByteArray() << true;
    QTest::newRow("local ignores a key") << local << server << QVariant(QStringLiteral("k")) << "saved" << "" << QByteArray() << false;
    QTest::newRow("not an address") << openAI << "no address" << QVariant(QStringLiteral("k")) << "" << "invalidEndpoint"
                                    << QByteArray() << false;
    // The address is loopback but not the configured server, so the saved token is held back.
    // Being on this machine is not enough.
    QTest::newRow("saved token elsewhere") << credits << "http://127.0.0.2:9/v1/ai/chat/completions" << QVariant() << "saved"
                                           << "invalidEndpoint" << QByteArray() << true;
    // A key must not travel over plain HTTP to another host. The rows using "{server}" are plain
    // HTTP too, but stay on 127.0.0.1.
    QTest::newRow("own key in the clear") << openAI << "http://api.example/v1/chat/completions" << QVariant(QStringLiteral("k"))
                                          << "" << "invalidEndpoint" << QByteArray() << false;
}

void TestAgentChatEngine::credentials()
{
    QFETCH(int, provider);
    QFETCH(QString, endpoint);
    QFETCH(QVariant, apiKey);
    QFETCH(QString, savedToken);
    QFETCH(QString, error);
    QFETCH(QByteArray, authorization);
    QFETCH(bool, appHeader);
    // The token has to be saved before the turn starts. Manager and token are passed as
    // parameters, which the coroutine keeps in its own frame, whereas captures would live in the
    // temporary lambda.
    if (!savedToken.isEmpty())
        nimbAwait([](NimbCreditsAccountManager *m, QString t) -> QCoro::Task<bool> {
            co_await m->saveToken(t);
            co_return true;
        }(m_manager.get(), savedToken));
    script({choice(QStringLiteral("hello"))});
    // The result begins with the same host and port that init() put in QUENVARIS_API_URL, which is
    // why the saved token is accepted for these rows.
    endpoint.replace(QStringLiteral("{server}"), QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()));
    const NimbAIConfig config = NimbAIConfig::make(NimbAIProvider::Code(provider), endpoint, QStringLiteral("m"));
    const Turn turn = runTurn(config, apiKey.isValid() ? std::optional<QString>(apiKey.toString()) : std::nullopt);
    if (!error.isEmpty()) {
        // Both kinds of error are found before anything is sent.
        QCOMPARE(m_server->requests().size(), 0);
        try {
            std::rethrow_exception(turn.error);
        } catch (const NimbAIClientError &e) {
            QCOMPARE(e.kind(), error == QLatin1String("missingAPIKey") ? NimbAIClientError::Kind::missingAPIKey
                                                                        : NimbAIClientError::Kind::invalidEndpoint);
        }
        // Rows with an error end here, so their authorization and header columns are not compared.
        return;
    }
    QCOMPARE(turn.text, QStringLiteral("hello"));
    const Request request = m_server->requests().first();
    QCOMPARE(request.header("Authorization"), authorization);
    QCOMPARE(request.header("X-Quenvar-App").isEmpty(), !appHeader);
    if (appHeader)
        QCOMPARE(request.header("X-Quenvar-App"), NimbCreditsAccountManager::currentAppHeader().toUtf8());
    // tool_choice goes to every back end in the table except the local one.
    QCOMPARE(bodyOf(request).contains(QStringLiteral("tool_choice")), provider != NimbAIProvider::ollamaLocal);
}

void TestAgentChatEngine::replyForms_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text"); // empty: the turn fails with `failure`
    QTest::addColumn<QString>("failure");
    // Parts with text are joined by a newline and the part without any is skipped, giving "A\nB".
    QTest::newRow("content parts") << QByteArray(R"({"choices":[{"message":{"content":[{"text":"A"},{"x":1},{"text":"B"}]}}]})")
                                   << 200 << "A\nB" << "";
    QTest::newRow("local form") << QByteArray(R"({"message":{"role":"assistant","content":"local"}})") << 200 << "local" << "";
    QTest::newRow("response text") << QByteArray(R"({"response":"generated"})") << 200 << "generated" << "";
    // A 200 without any message is an error, here and in the next row. A message with blank
    // content is not: emptyReplyIsDone() gets "Done." for that.
    QTest::newRow("empty choices") << QByteArray(R"({"choices":[]})") << 200 << "" << "Provider returned an empty response.";
    QTest::newRow("not json") << QByteArray("hello") << 200 << "" << "Provider returned an empty response.";
    // An error body that is not JSON is shown as it came, after the status.
    QTest::newRow("server error page") << QByteArray("<html>down</html>") << 500 << "" << "HTTP 500: <html>down</html>";
    // The expected text is taken from the error class, so rewording it there does not break this
    // row. The turn runs against the OpenAI provider, so the 402 is recognised outside the credits
    // back end too.
    QTest::newRow("out of credits") << QByteArray(R"({"error":{"code":"insufficient","message":"empty"}})") << 402 << ""
                                    << NimbAIClientError::insufficientCredits(QStringLiteral("empty")).localizedDescription(NimbLanguage::en);
}

void TestAgentChatEngine::replyForms()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QString, failure);
    // No content type is set, so the form of the reply has to be recognised from the body.
    Response response;
    response.status = status;
    response.body = body;
    script({response});
    const Turn turn = runTurn(openAI(), QStringLiteral("sk"));
    if (!text.isEmpty()) {
        QVERIFY(!turn.error);
        QCOMPARE(turn.text, text);
    } else {
        QVERIFY(turn.error);
        QCOMPARE(NimbAgentChatEngine::friendlyErrorMessage(turn.error, NimbLanguage::en), failure);
    }
}

void TestAgentChatEngine::creditsRepliesPushTheBalance()
{
    Response withBalance = choice(QStringLiteral("paid"));
    QJsonObject body = QJsonDocument::fromJson(withBalance.body).object();
    // Body and header disagree on purpose. The body's 3 dollars are 3 × 1,000,000 = 3000000
    // micros, the value checked at the end, so the body wins over the header.
    body.insert(QStringLiteral("quenvaris_billing"), QJsonObject{{QStringLiteral("available_usd"), 3}});
    withBalance.body = QJsonDocument(body).toJson();
    withBalance.headers.append(qMakePair(QByteArray("X-Quenvar-Credits-Available"), QByteArray("2999")));
    script({withBalance});
    // Another back end: the same reply updates nothing.
    runTurn(openAI(), QStringLiteral("sk"));
    QVERIFY(!m_store->profile());
    const NimbAIConfig credits = NimbAIConfig::make(NimbAIProvider::quenvarisCredits);
    // Made without an endpoint, the credits configuration takes its address from QUENVARIS_API_URL
    // and adds the path.
    QCOMPARE(credits.endpointURL, m_server->url(QStringLiteral("/v1/ai/chat/completions")).toString());
    QCOMPARE(runTurn(credits, QStringLiteral("qk")).text, QStringLiteral("paid"));
    // The store had no profile before this turn, so the reply alone filled it.
    QVERIFY(m_store->isSignedIn());
    QCOMPARE(m_store->profile()->availableMicros, 3000000);
}

void TestAgentChatEngine::friendlyErrors()
{
    // Listening and closing again yields a port that was free a moment ago, so the connection is
    // refused at once and no timeout has to pass.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const NimbAIConfig local = NimbAIConfig::make(NimbAIProvider::ollamaLocal,
                                                  QStringLiteral("http://127.0.0.1:%1/api/chat").arg(port), QStringLiteral("m"));
    const Turn turn = runTurn(local);
    QVERIFY(turn.error);
    QCOMPARE(NimbAgentChatEngine::friendlyErrorMessage(turn.error, NimbLanguage::en),
             QStringLiteral("Could not reach your local AI server (Ollama / LM Studio). Start it or switch to Quenvaris "
                            "Credits in AI Settings."));
    QCOMPARE(NimbAgentChatEngine::friendlyErrorMessage(turn.error, NimbLanguage::tr),
             QStringLiteral("Yerel AI motoruna (Ollama / LM Studio) ulaşılamadı. Uygulamanın açık olduğundan emin olun "
                            "veya AI Ayarları'ndan Quenvaris Kredisi seçin."));
    // A bare network error about authentication is replaced by advice on where to check the key.
    const auto unauthorized = std::make_exception_ptr(NimbNetworkError(QNetworkReply::AuthenticationRequiredError,
                                                                       QStringLiteral("Host requires authentication (401)")));
    QCOMPARE(NimbAgentChatEngine::friendlyErrorMessage(unauthorized, NimbLanguage::en),
             QStringLiteral("Authentication failed. Check your Quenvaris sign-in or API key in Settings → AI Assistant."));
    // The client's own 401 already carries the server's reason, so that text is kept.
    const auto own = std::make_exception_ptr(NimbAIClientError::httpError(401, QStringLiteral("bad key")));
    QCOMPARE(NimbAgentChatEngine::friendlyErrorMessage(own, NimbLanguage::en), QStringLiteral("HTTP 401: bad key"));
    // An error with no friendlier wording comes through unchanged, capitals included.
    const auto other = std::make_exception_ptr(NimbNetworkError(QNetworkReply::TimeoutError, QStringLiteral("The request TIMED out.")));
    QCOMPARE(NimbAgentChatEngine::friendlyErrorMessage(other, NimbLanguage::en), QStringLiteral("The request TIMED out."));
}

void TestAgentChatEngine::summaries_data()
{
    QTest::addColumn<V::Object>("arguments");
    QTest::addColumn<QString>("summary");
    QTest::newRow("no arguments") << V::Object{} << "fill";
    // Arguments are sorted by key and cut to two, so of password, ref and text the last is left
    // out. Secrets are masked by key, since the summary is shown to people.
    QTest::newRow("first two by key, password masked")
        << V::Object{{QStringLiteral("ref"), V::string(QStringLiteral("e7"))}, {QStringLiteral("password"), V::string(QStringLiteral("hunter2"))},
                     {QStringLiteral("text"), V::string(QStringLiteral("y"))}}
        << "fill(password=••••, ref=e7)";
    // A number under a secret key is masked like text, and "token" is enough as part of a longer
    // key.
    QTest::newRow("api token") << V::Object{{QStringLiteral("api_token"), V::number(5)}} << "fill(api_token=••••)";
    QTest::newRow("other secrets") << V::Object{{QStringLiteral("Cookie"), V::string(QStringLiteral("c"))}, {QStringLiteral("otp"), V::string(QStringLiteral("1"))}}
                                   << "fill(Cookie=••••, otp=••••)";
    QTest::newRow("session and pin") << V::Object{{QStringLiteral("pin"), V::string(QStringLiteral("1234"))}, {QStringLiteral("sessionId"), V::string(QStringLiteral("x"))}}
                                     << "fill(pin=••••, sessionId=••••)";
    // 40 characters are cut to 36 and an ellipsis is added.
    QTest::newRow("long value") << V::Object{{QStringLiteral("value"), V::string(QString(40, QLatin1Char('v')))}}
                                << "fill(value=" + QString(36, QLatin1Char('v')) + "…)";
    // A list is shown as an ellipsis only, even when it is empty.
    QTest::newRow("list and number") << V::Object{{QStringLiteral("a"), V::array({})}, {QStringLiteral("b"), V::number(2.5)}}
                                     << "fill(a=…, b=2.5)";
}

void TestAgentChatEngine::summaries()
{
    QFETCH(V::Object, arguments);
    QTEST(NimbAgentChatEngine::summarizeCall({QStringLiteral("x"), QStringLiteral("fill"), arguments}), "summary");
}

void TestAgentChatEngine::cancelEndsTheTurn()
{
    Response slow = choice(QStringLiteral("late"));
    // Far longer than the 200 ms until the cancel, so the request is certainly still open when it
    // comes.
    slow.delayMs = 2000;
    script({slow});
    NimbCancelHandle cancel = NimbCancellation::make();
    // The handle is captured by copy and still refers to the same cancellation. The timer can fire
    // during the turn because nimbAwait() keeps the event loop running.
    QTimer::singleShot(200, [cancel] { cancel->cancel(); });
    const Turn turn = runTurn(openAI(), QStringLiteral("sk"), 5, {NimbAgentToolResult{true, QString(), false}}, {}, cancel);
    QVERIFY(turn.error);
    // The type matters: a cancelled turn must be distinguishable from a failed request, so
    // anything other than NimbTaskCancelled fails the test.
    try {
        std::rethrow_exception(turn.error);
    } catch (const NimbTaskCancelled &) {
    } catch (...) {
        QFAIL("not the cancellation error");
    }
}

NIMB_TEST_GUI_MAIN(TestAgentChatEngine)
#include "tst_agent_chat_engine.moc"
