#pragma once
// One agent turn: sends the conversation with the caller's tools to a chat
// completion endpoint (the OpenAI-compatible form, for every back end), runs
// each tool call the model asks for through the caller's executor, feeds the
// results back, and repeats until the model answers without a call, a tool
// needs the user, or the step limit (1..14) is reached.
//
// Credentials: the saved credits token goes only to the gateway's own origin,
// and only when that is https or loopback; an own key only over https or to
// loopback. Tool calls are untrusted input: they reach the executor as parsed
// values, and only parsed calls are echoed back to the model.
//
// Threading: a plain value; runAgentLoop runs on the calling thread's event loop
// (the GUI thread, where the account manager and store live), one request and
// one tool call at a time.

#include "AnySendableValue.h"
#include "NimbAIConfig.h"
#include "NimbAgentRecords.h"
#include "NimbCancellation.h"
#include "NimbLanguage.h"

#include <qcoro/qcorotask.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class NimbCreditsAccountManager;
class NimbCreditsAccountStore;

class NimbAgentChatEngine
{
public:
    using StepCallback = std::function<QCoro::Task<void>(NimbAgentStepRecord)>;
    using ToolExecutor = std::function<QCoro::Task<NimbAgentToolResult>(NimbAgentToolCall)>;

    static constexpr int maxStepLimit = 14;
    static constexpr int historyWindow = 10;
    static constexpr qsizetype historyCharacters = 2400;
    static constexpr qsizetype toolOutputCharacters = 6000;

    // A null store means NimbCreditsAccountStore::shared(), where live balances go.
    NimbAgentChatEngine(QNetworkAccessManager *session, NimbCreditsAccountManager *accountManager,
                        NimbCreditsAccountStore *billingStore = nullptr);

    // From inside a coroutine, pass the callbacks as named objects: GCC 12
    // destroys a lambda made within a co_await expression twice.
    QCoro::Task<QString> runAgentLoop(QString systemPrompt, QList<NimbAgentChatMessage> history, QString userMessage,
                                      QList<NimbAgentToolDefinition> tools, NimbAIConfig config,
                                      std::optional<QString> apiKey, int maxSteps, StepCallback onToolStep,
                                      ToolExecutor executeTool, NimbCancelHandle cancel = {}) const;

    struct NativeToolCalls
    {
        QList<NimbAgentToolCall> calls;
        QJsonArray raw;                // the message's list, unchanged
        QList<bool> argumentsWereText; // per parsed call: the model sent its arguments as JSON text
    };
    static NativeToolCalls parseNativeToolCalls(const QJsonObject &message);
    static std::optional<NimbAgentToolCall> parseFallbackJSONToolCall(const QString &text);
    // "name(key=value, key=value)" of the first two arguments by key, secrets masked.
    static QString summarizeCall(const NimbAgentToolCall &call);
    // The text to show the user for any failure of a turn.
    static QString friendlyErrorMessage(const std::exception_ptr &error, NimbLanguage language);
    // The output as it goes to the model: at most 6000 characters, then a line
    // break and "…[truncated]".
    static QString clippedToolOutput(const QString &output);

private:
    struct SingleTurnResult
    {
        QString text;
        NativeToolCalls native;
    };
    // The outgoing messages and the tools as compact JSON array members (the
    // list grows by appending, so each step writes only its new messages).
    QCoro::Task<SingleTurnResult> sendSingleTurn(const QByteArray &messages, const QByteArray &tools,
                                                 const NimbAIConfig &config, const std::optional<QString> &apiKey,
                                                 bool allowTools, const NimbCancelHandle &cancel) const;

    QNetworkAccessManager *m_session;
    QPointer<NimbCreditsAccountManager> m_accountManager;
    QPointer<NimbCreditsAccountStore> m_billingStore;
};
