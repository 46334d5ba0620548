#pragma once
// The AI client's shared reading of gateway replies: a failed reply turned into
// NimbAIClientError, and the live credit balance a reply carries. The agent
// engine uses both on its own requests. Stateless; any thread.

#include "NimbAIClientError.h"
#include "NimbHttpExchange.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// The spendable balance a reply reported; both parts absent when none.
struct NimbBillingBalance
{
    std::optional<double> availableUSD;
    std::optional<double> creditsAvailable;

    bool isEmpty() const { return !availableUSD && !creditsAvailable; }
    friend bool operator==(const NimbBillingBalance &, const NimbBillingBalance &) = default;
};

struct NimbAIClient
{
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
};
