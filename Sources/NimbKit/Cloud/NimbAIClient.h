#pragma once
// The AI client: one chat prompt (a system text and a user text) to the back end
// a NimbAIConfig names, the answer whole (complete) or piece by piece
// (completeStreaming), and the live credit balance the credits gateway reports
// with it, handed to onBillingUpdate or else to the shared credits store.
//
// Credentials: the saved credits token goes only to the resolved gateway's own
// origin, over https or to this machine; an own key only over https or to this
// machine. Redirects are not followed, so neither leaves that origin.
//
// Errors: NimbAIClientError for what the back end answered or what the request
// lacked; NimbNetworkError, unchanged, for the transport.
//
// Threading: the client holds no state of its own between calls; each call runs
// on the calling thread's event loop, whose network access manager is `session`.
// The static readers (shared with the agent engine) run on any thread.

#include "NimbAIClientError.h"
#include "NimbAIConfig.h"
#include "NimbHttpExchange.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class NimbAIStream;
class NimbCreditsAccountManager;
class QNetworkAccessManager;

// The spendable balance a reply reported; both parts absent when none.
struct NimbBillingBalance
{
    std::optional<double> availableUSD;
    std::optional<double> creditsAvailable;

    bool isEmpty() const { return !availableUSD && !creditsAvailable; }
    friend bool operator==(const NimbBillingBalance &, const NimbBillingBalance &) = default;
};

class NimbAIClient
{
public:
    // Receives the live balance; awaited before the answer is returned.
    using BillingCallback = std::function<QCoro::Task<void>(std::optional<double> availableUSD,
                                                            std::optional<double> creditsAvailable)>;

    // Reply bodies larger than this fail like a transport error.
    static constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;
    // A failed stream's body is read only this far.
    static constexpr qint64 kMaxStreamErrorBytes = 8192;

    NimbAIClient(QNetworkAccessManager *session, NimbCreditsAccountManager *accountManager,
                 BillingCallback onBillingUpdate);

    // The answer, trimmed. Throws NimbAIClientError or NimbNetworkError.
    QCoro::Task<QString> complete(QString systemPrompt, QString userPrompt, NimbAIConfig config,
                                  std::optional<QString> apiKey);
    // Starts the request at once; never fails itself (see NimbAIStream).
    NimbAIStream completeStreaming(QString systemPrompt, QString userPrompt, NimbAIConfig config,
                                   std::optional<QString> apiKey);

    // 402: appBudgetExceeded when the error code or the body names
    // "app_budget_exceeded", else insufficientCredits; any other status:
    // httpError with the first 300 characters of the message, else the code,
    // else the trimmed body.
    static NimbAIClientError parseHTTPError(int statusCode, const QByteArray &data);

    // The "quenvaris_billing" object of the reply first, then the balance headers
    // "X-Quenvar-Available-Usd" and "X-Quenvar-Credits-Available", each part on
    // its own. Infinite and NaN values count as absent.
    static NimbBillingBalance extractBillingBalance(const NimbHttpReply *http, const std::optional<QJsonObject> &jsonObject);

    // A JSON number, or a text that reads in full as a C-locale number, when finite.
    static std::optional<double> parseFiniteDouble(const QJsonValue &value);

private:
    // A whole reply's answer: the first choice's message content (text parts
    // joined by line feeds), else Ollama's "message", else "response"; trimmed.
    static std::optional<QString> extractNonStreamingContent(const QJsonObject &object);

    // The request of one prompt, ready to send, or the error that stops it.
    struct Prepared
    {
        QNetworkRequest request;
        QByteArray body;
    };
    static QCoro::Task<Prepared> buildRequest(QPointer<NimbCreditsAccountManager> accountManager, QString systemPrompt,
                                              QString userPrompt, NimbAIConfig config, std::optional<QString> apiKey,
                                              bool stream);
    // To the callback when there is one, else to the shared credits store on its
    // own thread; awaited either way.
    static QCoro::Task<void> notifyBillingUpdate(BillingCallback callback, NimbBillingBalance balance);
    // notifyBillingUpdate, with whatever it throws dropped.
    static QCoro::Task<void> reportBalance(BillingCallback callback, NimbBillingBalance balance);
    // The producing task of one stream.
    static QCoro::Task<void> produceStream(std::shared_ptr<class NimbAIStreamState> state,
                                           QPointer<QNetworkAccessManager> session,
                                           QPointer<NimbCreditsAccountManager> accountManager, BillingCallback onBillingUpdate,
                                           QString systemPrompt, QString userPrompt, NimbAIConfig config,
                                           std::optional<QString> apiKey);

    QPointer<QNetworkAccessManager> m_session;
    QPointer<NimbCreditsAccountManager> m_accountManager;
    BillingCallback m_onBillingUpdate;
};
