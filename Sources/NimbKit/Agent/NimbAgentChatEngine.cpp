/*
 * Answers a chat message by alternating between a language model and the caller's tools. The loop
 * writes system prompt, recent history and user message as JSON members, sends them with a
 * single-turn request, and reads tool calls from the reply's native field or from JSON in its
 * text. The caller's executor runs them, and their clipped output joins the message list for the
 * next request. A reply without a call, a tool that needs a person, or the step limit ends the
 * loop. The growing conversation lives in the loop's local variables, not in the engine.
 */
#include "NimbAgentChatEngine.h"

#include "NimbAIClient.h"
#include "NimbAIClientError.h"
#include "NimbCreditsAccountManager.h"
#include "NimbCreditsAccountStore.h"
#include "NimbGraphemes.h"
#include "NimbHttpExchange.h"
#include "NimbJson.h"
#include "NimbText.h"
#include "NimbWebPageAgentBridge.h"

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUuid>

namespace {

const QString kTruncationMarker = QStringLiteral("\n…[truncated]");

QString newCallId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QJsonObject message(const QString &role, const QString &content)
{
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

// Appends one value to the members of a JSON array being written.
void appendMember(QByteArray &members, const QJsonObject &value)
{
    // The list is kept without its brackets, which sendSingleTurn adds, so a new message costs one
    // append and an empty array is simply an empty QByteArray. Two members read {...},{...}.
    if (!members.isEmpty())
        members += ',';
    members += QJsonDocument(value).toJson(QJsonDocument::Compact);
}

// The call as the model wrote it, rebuilt from what was parsed: its arguments
// in the form the model used (JSON text or an object).
QJsonObject serializedCall(const NimbAgentToolCall &call, bool argumentsAsText)
{
    // Arguments that could not be parsed are empty here, so they go back as {} rather than as the
    // model's malformed text.
    const QJsonObject arguments = AnySendableValue::objectToFoundation(call.arguments);
    const QJsonValue argumentValue = argumentsAsText
        ? QJsonValue(QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)))
        : QJsonValue(arguments);
    return QJsonObject{
        {QStringLiteral("id"), call.id},
        {QStringLiteral("type"), QStringLiteral("function")},
        {QStringLiteral("function"),
         QJsonObject{{QStringLiteral("name"), call.name}, {QStringLiteral("arguments"), argumentValue}}}};
}

// Matches anywhere in the lower-cased name, so "apiKey" is caught by "key" and "sessionId" by
// "sess". Such values are masked in step summaries; the tool itself still gets the real ones.
bool isSecretKey(const QString &key)
{
    static const QStringList kSecretParts{QStringLiteral("password"), QStringLiteral("secret"),
                                          QStringLiteral("token"),    QStringLiteral("key"),
                                          QStringLiteral("auth"),     QStringLiteral("credential"),
                                          QStringLiteral("pass"),     QStringLiteral("pin"),
                                          QStringLiteral("otp"),      QStringLiteral("cookie"),
                                          QStringLiteral("sess")};
    const QString lower = key.toLower();
    for (const QString &part : kSecretParts) {
        if (lower.contains(part))
            return true;
    }
    return false;
}

std::optional<QString> usableKey(const std::optional<QString> &apiKey)
{
    if (apiKey && !apiKey->trimmed().isEmpty())
        return apiKey->trimmed();
    return std::nullopt;
}

// A missing port is filled in from the scheme, so an https address without a port matches the same
// host with port 443, while http and https on one host differ.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const int defaultA = a.scheme() == QLatin1String("https") ? 443 : 80;
    const int defaultB = b.scheme() == QLatin1String("https") ? 443 : 80;
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultA) == b.port(defaultB);
}

// Content may be plain text or a list of parts. Parts without text are skipped: the texts "a" and
// "b" with an image part between them give "a", a newline, "b". Other types give an empty string.
QString replyText(const QJsonValue &content)
{
    if (content.isString())
        return content.toString();
    if (content.isArray()) {
        QStringList parts;
        for (const QJsonValue &part : content.toArray()) {
            const QJsonValue text = part.toObject().value(QStringLiteral("text"));
            if (part.isObject() && text.isString())
                parts << text.toString();
        }
        return parts.join(QLatin1Char('\n'));
    }
    return QString();
}

} // namespace

NimbAgentChatEngine::NimbAgentChatEngine(QNetworkAccessManager *session, NimbCreditsAccountManager *accountManager,
                                         NimbCreditsAccountStore *billingStore)
    : m_session(session)
    , m_accountManager(accountManager)
    , m_billingStore(billingStore)
{
}

QString NimbAgentChatEngine::clippedToolOutput(const QString &output)
{
    // size() counts UTF-16 units and is at least the number of graphemes, so short output is
    // accepted without the costlier count. Cutting by graphemes keeps an emoji or accented letter
    // whole.
    if (output.size() <= toolOutputCharacters || nimbGraphemeCount(output) <= toolOutputCharacters)
        return output;
    return nimbGraphemePrefix(output, toolOutputCharacters) + kTruncationMarker;
}

// Keeps two views of the list: raw holds the entries as received, calls those with a function
// object and a text name. calls and argumentsWereText grow together and share indices; raw may be
// longer, so its indices need not match theirs.
NimbAgentChatEngine::NativeToolCalls NimbAgentChatEngine::parseNativeToolCalls(const QJsonObject &message)
{
    NativeToolCalls out;
    const QJsonValue list = message.value(QStringLiteral("tool_calls"));
    if (!list.isArray())
        return out;
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isObject())
            return NativeToolCalls{}; // a list that is not all objects counts as none
    }
    out.raw = list.toArray();
    for (const QJsonValue &entryValue : out.raw) {
        const QJsonObject entry = entryValue.toObject();
        const QJsonValue function = entry.value(QStringLiteral("function"));
        if (!function.isObject() || !function.toObject().value(QStringLiteral("name")).isString())
            continue;
        const QJsonObject functionObject = function.toObject();
        NimbAgentToolCall call;
        const QJsonValue id = entry.value(QStringLiteral("id"));
        // The tool result refers to the call by this id, so a call that came without one gets a
        // fresh UUID.
        call.id = id.isString() ? id.toString() : newCallId();
        call.name = functionObject.value(QStringLiteral("name")).toString();
        const QJsonValue arguments = functionObject.value(QStringLiteral("arguments"));
        bool asText = true;
        if (arguments.isString()) {
            if (const auto object = NimbJson::parseObject(arguments.toString().toUtf8()))
                call.arguments = AnySendableValue::objectFromFoundation(*object);
        } else if (arguments.isObject()) {
            call.arguments = AnySendableValue::objectFromFoundation(arguments.toObject());
            asText = false;
        }
        out.calls.append(call);
        out.argumentsWereText.append(asText);
    }
    return out;
}

// Picks up a tool call that the model wrote as text. A fenced json block may sit among other
// prose; without a complete fence the whole trimmed text must be one object. Returns nothing when
// the tool name is missing or blank, and the loop then takes the text as the final answer.
std::optional<NimbAgentToolCall> NimbAgentChatEngine::parseFallbackJSONToolCall(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.contains(QLatin1String("\"tool\"")))
        return std::nullopt;
    const QString openFence = QStringLiteral("```json");
    const QString closeFence = QStringLiteral("```");
    QString candidate;
    const qsizetype open = trimmed.indexOf(openFence);
    // The closing fence is searched for behind the opening one, as both begin with three
    // backticks. For an opening fence, newline, {"tool":"x"}, newline and closing fence, open is 0
    // and close is 21; the 14 characters from index 7 trim to the 12 of the object.
    const qsizetype close = open < 0 ? -1 : trimmed.indexOf(closeFence, open + openFence.size());
    if (open >= 0 && close >= 0)
        candidate = trimmed.mid(open + openFence.size(), close - open - openFence.size()).trimmed();
    else if (trimmed.startsWith(QLatin1Char('{')) && trimmed.endsWith(QLatin1Char('}')))
        candidate = trimmed;
    else
        return std::nullopt;
    const auto object = NimbJson::parseObject(candidate.toUtf8());
    if (!object)
        return std::nullopt;
    const QJsonValue tool = object->value(QStringLiteral("tool"));
    if (!tool.isString() || tool.toString().trimmed().isEmpty())
        return std::nullopt;
    NimbAgentToolCall call;
    call.id = newCallId();
    call.name = tool.toString().trimmed();
    const QJsonValue arguments = object->value(QStringLiteral("arguments"));
    if (arguments.isObject())
        call.arguments = AnySendableValue::objectFromFoundation(arguments.toObject());
    return call;
}

// Shows at most two arguments, in key order since the argument map is sorted, not in the model's
// order. A call "open" with url, token and zoom becomes open(token=••••, url=...), without zoom. A
// list, map or null shows as an ellipsis, and text is cut after 36 graphemes.
QString NimbAgentChatEngine::summarizeCall(const NimbAgentToolCall &call)
{
    if (call.arguments.isEmpty())
        return call.name;
    QStringList rendered;
    for (auto it = call.arguments.begin(); it != call.arguments.end() && rendered.size() < 2; ++it) {
        QString value;
        if (isSecretKey(it.key())) {
            value = QStringLiteral("••••");
        } else {
            value = it.value().stringValue().value_or(QStringLiteral("…"));
            if (value.size() > 36 && nimbGraphemeCount(value) > 36)
                value = nimbGraphemePrefix(value, 36) + QStringLiteral("…");
        }
        rendered << it.key() + QLatin1Char('=') + value;
    }
    return call.name + QLatin1Char('(') + rendered.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Rethrowing is the way to reach the type behind an exception_ptr, which must therefore not be
// null. NimbAIClientError returns its localized text at once; other errors become a description
// that is searched for known words and returned unchanged when none matches. Connection words are
// tested before authentication words, so a description with both is reported as an unreachable
// server.
QString NimbAgentChatEngine::friendlyErrorMessage(const std::exception_ptr &error, NimbLanguage language)
{
    QString description;
    try {
        std::rethrow_exception(error);
    } catch (const NimbAIClientError &e) {
        return e.localizedDescription(language);
    } catch (const NimbNetworkError &e) {
        description = e.description();
    } catch (const std::exception &e) {
        description = QString::fromUtf8(e.what());
    } catch (...) {
        description = QStringLiteral("Unknown error");
    }
    const QString lower = description.toLower();
    for (const char *word : {"11434", "1234", "could not connect", "connection refused"}) {
        if (lower.contains(QLatin1String(word)))
            return nimbText(QStringLiteral("Could not reach your local AI server (Ollama / LM Studio). Start it or "
                                           "switch to Quenvaris Credits in AI Settings."),
                            QStringLiteral("Yerel AI motoruna (Ollama / LM Studio) ulaşılamadı. Uygulamanın açık "
                                           "olduğundan emin olun veya AI Ayarları'ndan Quenvaris Kredisi seçin."),
                            language);
    }
    for (const char *word : {"401", "unauthorized", "invalid_api_key"}) {
        if (lower.contains(QLatin1String(word)))
            return nimbText(QStringLiteral("Authentication failed. Check your Quenvaris sign-in or API key in "
                                           "Settings → AI Assistant."),
                            QStringLiteral("Kimlik doğrulama başarısız. Ayarlar → AI Asistan bölümünden Quenvaris "
                                           "oturumunuzu veya API anahtarınızı kontrol edin."),
                            language);
    }
    return description;
}

// The reference parameters are not copied into the coroutine frame, so the caller must keep them
// alive until the task ends; the loop does so by awaiting the task in place with its own locals.
QCoro::Task<NimbAgentChatEngine::SingleTurnResult>
NimbAgentChatEngine::sendSingleTurn(const QByteArray &messages, const QByteArray &tools, const NimbAIConfig &config,
                                    const std::optional<QString> &apiKey, bool allowTools,
                                    const NimbCancelHandle &cancel) const
{
    const QUrl endpoint(config.endpointURL, QUrl::StrictMode);
    if (!endpoint.isValid() || endpoint.isRelative() || endpoint.host().isEmpty()
        || (endpoint.scheme() != QLatin1String("http") && endpoint.scheme() != QLatin1String("https")))
        throw NimbAIClientError::invalidEndpoint();

    const NimbAIProvider provider = config.provider;
    const std::optional<QString> ownKey = usableKey(apiKey);
    std::optional<QString> bearer;
    bool sendAppHeader = false;
    bool sendToolChoice = false;
    // Decides which credential goes with the request. Credits use the caller's key if there is
    // one, else the saved account token, which is further tied to the gateway's origin. OpenAI
    // requires the caller's key. Other providers get no Authorization header, even if a key was
    // passed.
    if (provider == NimbAIProvider::quenvarisCredits) {
        sendAppHeader = true;
        sendToolChoice = true;
        if (ownKey) {
            if (!nimbIsHttpsOrLoopbackHttp(endpoint))
                throw NimbAIClientError::invalidEndpoint();
            bearer = ownKey;
        } else {
            // (Not a conditional expression: GCC 12 loses a reference when a
            // co_await sits in one.)
            std::optional<QString> saved;
            if (m_accountManager)
                saved = co_await m_accountManager->savedToken();
            if (!saved || saved->isEmpty())
                throw NimbAIClientError::missingAPIKey();
            // The account token belongs to the gateway: its own origin, never in the clear.
            const QUrl gateway(NimbCreditsAccountManager::resolvedGatewayURL(
                m_accountManager ? m_accountManager->gatewayURLOverride() : std::nullopt));
            if (!nimbIsHttpsOrLoopbackHttp(endpoint) || !sameOrigin(endpoint, gateway))
                throw NimbAIClientError::invalidEndpoint();
            bearer = saved;
        }
    } else if (provider == NimbAIProvider::openAI) {
        if (!ownKey)
            throw NimbAIClientError::missingAPIKey();
        if (!nimbIsHttpsOrLoopbackHttp(endpoint))
            throw NimbAIClientError::invalidEndpoint();
        bearer = ownKey;
        sendToolChoice = true;
    }

    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (bearer)
        request.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());
    if (sendAppHeader)
        request.setRawHeader("X-Quenvar-App", NimbCreditsAccountManager::currentAppHeader().toUtf8());

    const bool offerTools = allowTools && !tools.isEmpty();
    // Spliced by hand because messages and tools are already serialized; the model name still
    // needs quoting and escaping. With tools the result has the shape
    // {"model":"m","messages":[...],"stream":false,"tools":[...],"tool_choice":"auto"}, where
    // tool_choice depends on the provider.
    QByteArray body = "{\"model\":" + NimbWebPageAgentBridge::jsonStringLiteral(config.model).toUtf8() + ",\"messages\":["
        + messages + "],\"stream\":false";
    if (offerTools) {
        body += ",\"tools\":[" + tools + ']';
        if (sendToolChoice)
            body += ",\"tool_choice\":\"auto\"";
    }
    body += '}';

    NimbHttpCall call;
    call.method = "POST";
    call.body = body;
    call.timeout = std::chrono::seconds(90);
    call.cancel = cancel;
    const NimbHttpReply reply = co_await nimbHttpSend(m_session, request, call);

    if (!reply.isSuccess()) {
        // A 400 whose text mentions tools is taken to mean that the local model does not accept
        // them. The same conversation is sent once more without tools; passing allowTools as false
        // keeps the retry from triggering another. The model can still ask for a tool as JSON in
        // its text.
        if (provider == NimbAIProvider::ollamaLocal && allowTools && reply.status == 400) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            if (QString(decoder.decode(reply.body)).toLower().contains(QLatin1String("tool")))
                co_return co_await sendSingleTurn(messages, QByteArray(), config, apiKey, false, cancel);
        }
        throw NimbAIClient::parseHTTPError(reply.status, reply.body);
    }

    const std::optional<QJsonObject> object = NimbJson::parseObject(reply.body);
    if (!object)
        throw NimbAIClientError::emptyResponse();

    // Done before the answer is examined, so a reply that carries a balance updates the store even
    // if it is then rejected as empty.
    if (sendAppHeader) {
        const NimbBillingBalance balance = NimbAIClient::extractBillingBalance(&reply, object);
        if (!balance.isEmpty()) {
            NimbCreditsAccountStore *store = m_billingStore ? m_billingStore.data() : NimbCreditsAccountStore::shared();
            store->applyLiveBillingBalance(balance.availableUSD, balance.creditsAvailable);
        }
    }

    SingleTurnResult result;
    // Three reply shapes are tried in order: choices with a message in the first entry, a
    // top-level message, and a top-level response text. An unusable choices value falls through to
    // the next shape. The last shape carries no native calls, and a reply that fits none is an
    // error.
    const QJsonValue choices = object->value(QStringLiteral("choices"));
    const QJsonArray choiceList = choices.toArray();
    const QJsonValue firstMessage = choiceList.isEmpty() ? QJsonValue() : choiceList.first().toObject().value(QStringLiteral("message"));
    if (choices.isArray() && !choiceList.isEmpty() && choiceList.first().isObject() && firstMessage.isObject()) {
        result.text = replyText(firstMessage.toObject().value(QStringLiteral("content")));
        result.native = parseNativeToolCalls(firstMessage.toObject());
    } else if (object->value(QStringLiteral("message")).isObject()) {
        const QJsonObject local = object->value(QStringLiteral("message")).toObject();
        const QJsonValue content = local.value(QStringLiteral("content"));
        result.text = content.isString() ? content.toString() : QString();
        result.native = parseNativeToolCalls(local);
    } else if (object->value(QStringLiteral("response")).isString()) {
        result.text = object->value(QStringLiteral("response")).toString();
    } else {
        throw NimbAIClientError::emptyResponse();
    }
    co_return result;
}

// Parameters are taken by value so that they live in the coroutine frame across suspensions. The
// task does not keep the engine alive, so the engine must outlive it. An exception from the
// request, the executor or the step callback ends the task without an answer.
QCoro::Task<QString> NimbAgentChatEngine::runAgentLoop(QString systemPrompt, QList<NimbAgentChatMessage> history,
                                                       QString userMessage, QList<NimbAgentToolDefinition> tools,
                                                       NimbAIConfig config, std::optional<QString> apiKey,
                                                       int maxSteps, StepCallback onToolStep, ToolExecutor executeTool,
                                                       NimbCancelHandle cancel) const
{
    QByteArray messages;
    appendMember(messages, message(QStringLiteral("system"), systemPrompt));
    // Takes the newest historyWindow entries: with 5 entries and a window of 3 it would start at
    // index 2, with 2 entries at 0. Error and blank entries are skipped afterwards and still use
    // up their place in the window.
    const qsizetype first = std::max<qsizetype>(0, history.size() - historyWindow);
    for (qsizetype i = first; i < history.size(); ++i) {
        const NimbAgentChatMessage &entry = history.at(i);
        if (entry.isError || entry.text.trimmed().isEmpty())
            continue;
        const QString role = entry.role == NimbAgentChatMessage::Role::assistant ? QStringLiteral("assistant")
                                                                                 : QStringLiteral("user");
        appendMember(messages, message(role, nimbGraphemePrefix(entry.text, historyCharacters)));
    }
    appendMember(messages, message(QStringLiteral("user"), userMessage));

    QByteArray toolList;
    for (const NimbAgentToolDefinition &tool : tools)
        appendMember(toolList, tool.toOpenAIDictionary());

    // At least one step is granted, so a maxSteps of 0 or below still sends a request.
    const int limit = std::clamp(maxSteps, 1, maxStepLimit);
    int stepsDone = 0;
    for (;;) {
        nimbCheckCancelled(cancel);
        const SingleTurnResult turn = co_await sendSingleTurn(messages, toolList, config, apiKey, true, cancel);

        QList<NimbAgentToolCall> calls = turn.native.calls;
        const bool native = !calls.isEmpty();
        if (!native) {
            const std::optional<NimbAgentToolCall> fallback = parseFallbackJSONToolCall(turn.text);
            if (!fallback) {
                const QString answer = turn.text.trimmed();
                co_return answer.isEmpty() ? nimbText(QStringLiteral("Done."), QStringLiteral("Tamamlandı.")) : answer;
            }
            calls = {*fallback};
        }

        if (native) {
            // Only the calls that were parsed go back, each answered below.
            QJsonArray echoed;
            for (qsizetype i = 0; i < calls.size(); ++i)
                echoed.append(serializedCall(calls.at(i), turn.native.argumentsWereText.value(i, true)));
            // This entry has to precede the tool results, whose tool_call_id values refer to the
            // ids listed in it.
            QJsonObject assistant{{QStringLiteral("role"), QStringLiteral("assistant")},
                                  {QStringLiteral("tool_calls"), echoed}};
            if (!turn.text.isEmpty())
                assistant.insert(QStringLiteral("content"), turn.text);
            appendMember(messages, assistant);
        } else {
            // A call found in the text was not announced with an id, so the exchange is told in
            // ordinary messages: the model's text as it stood, then the result as a user message.
            appendMember(messages, message(QStringLiteral("assistant"), turn.text));
        }

        std::optional<QString> humanAction;
        // The calls run one after another, in the model's order, and the step callback is awaited
        // before the next one starts. A call that needs a person does not stop the rest; if
        // several do, the unclipped output of the last is returned.
        for (const NimbAgentToolCall &call : calls) {
            nimbCheckCancelled(cancel);
            const NimbAgentToolResult result = co_await executeTool(call);
            const NimbAgentStepRecord step{QUuid::createUuid(), call.name, summarizeCall(call), result.ok,
                                           QDateTime::currentDateTimeUtc()};
            if (onToolStep)
                co_await onToolStep(step);
            const QString clipped = clippedToolOutput(result.output);
            if (native) {
                appendMember(messages, QJsonObject{{QStringLiteral("role"), QStringLiteral("tool")},
                                                   {QStringLiteral("tool_call_id"), call.id},
                                                   {QStringLiteral("name"), call.name},
                                                   {QStringLiteral("content"), clipped}});
            } else {
                appendMember(messages, message(QStringLiteral("user"), QStringLiteral("[Tool result for ") + call.name
                                                                           + QStringLiteral("]:\n") + clipped));
            }
            if (result.requiresHumanAction)
                humanAction = result.output;
        }
        if (humanAction)
            co_return *humanAction;

        // Counts model turns, not calls: a turn with three calls is one step. With a limit of 2,
        // the second turn's tools still run, but their results are not sent to the model; the
        // fixed text is returned instead.
        ++stepsDone;
        if (stepsDone >= limit)
            co_return nimbText(QStringLiteral("Reached maximum tool steps for this turn. Ask a follow-up to continue."),
                               QStringLiteral("Bu tur için maksimum araç adımına ulaşıldı. Devam etmek için yeni bir "
                                              "talimat verebilirsiniz."));
    }
}
