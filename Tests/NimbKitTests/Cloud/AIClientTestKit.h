#pragma once
// What the AI client tests share: a private D-Bus bus without a keyring (so a
// saved credits token lives in memory only), a loopback fake of the three back
// ends whose credits gateway is the one QUENVARIS_API_URL names, a recorder
// for balances, and a consumer that drains a stream.

#include "NimbAIClient.h"
#include "NimbAIStream.h"
#include "NimbAwait.h"
#include "NimbCreditsAccountManager.h"
#include "NimbLoopbackHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <functional>

inline const QString kGatewayPath = QStringLiteral("/v1/ai/chat/completions");
inline const QString kOpenAIPath = QStringLiteral("/v1/chat/completions");
inline const QString kOllamaPath = QStringLiteral("/api/chat");

inline QString pathOf(NimbAIProvider provider)
{
    switch (provider.code()) {
    case NimbAIProvider::ollamaLocal: return kOllamaPath;
    case NimbAIProvider::openAI: return kOpenAIPath;
    case NimbAIProvider::quenvarisCredits: return kGatewayPath;
    }
    return {};
}

// Every balance handed to the callback, in order.
struct BalanceLog
{
    QList<NimbBillingBalance> reports;
    NimbAIClient::BillingCallback callback()
    {
        return [this](std::optional<double> usd, std::optional<double> credits) -> QCoro::Task<void> {
            reports.append({usd, credits});
            co_return;
        };
    }
};

// One back end of each kind on one loopback server: the credits gateway is
// this server (QUENVARIS_API_URL), so a saved token may go to it.
struct AIBackends
{
    NimbLoopbackHttpServer server;
    QNetworkAccessManager session;
    BalanceLog balances;

    AIBackends()
    {
        if (server.listen())
            qputenv("QUENVARIS_API_URL", server.url(QString()).toString().toUtf8());
    }
    ~AIBackends() { qunsetenv("QUENVARIS_API_URL"); }

    NimbAIConfig config(NimbAIProvider provider) const
    {
        return NimbAIConfig::make(provider, server.url(pathOf(provider)).toString(), QStringLiteral("test-model"));
    }
    NimbAIClient client(NimbCreditsAccountManager *manager, bool withCallback = true)
    {
        return NimbAIClient(&session, manager, withCallback ? balances.callback() : NimbAIClient::BillingCallback());
    }
};

// Saves a credits token for the manager's gateway (in memory: the test's bus
// has no keyring).
inline void saveToken(NimbCreditsAccountManager &manager, const QString &token)
{
    nimbAwait([](NimbCreditsAccountManager *m, QString t) -> QCoro::Task<int> {
        co_await m->saveToken(t);
        co_return 0;
    }(&manager, token));
}

inline QByteArray jsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// What a stream yielded and how it ended.
struct StreamOutcome
{
    QStringList pieces;
    std::exception_ptr error;

    template <typename E>
    std::optional<E> errorAs() const
    {
        return NimbSettled<int>{std::nullopt, error}.template errorAs<E>();
    }
};

// Drains the stream; `afterPiece` runs after each piece with the count so far
// and may cancel; returning false stops iterating and drops both the generator
// and the handle.
inline QCoro::Task<StreamOutcome> drainStream(NimbAIStream stream,
                                              std::function<bool(int, NimbAIStream &)> afterPiece = {})
{
    StreamOutcome outcome;
    try {
        std::optional<NimbAIStream> held(std::move(stream));
        auto pieces = held->pieces();
        for (auto it = co_await pieces.begin(); it != pieces.end(); co_await ++it) {
            outcome.pieces << *it;
            if (afterPiece && !afterPiece(int(outcome.pieces.size()), *held))
                break;
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}
