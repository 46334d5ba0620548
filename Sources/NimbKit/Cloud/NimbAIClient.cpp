#include "NimbAIClient.h"

#include "NimbGraphemes.h"
#include "NimbJson.h"

#include <QLocale>
#include <QStringDecoder>

#include <cmath>

namespace {

std::optional<QString> stringAt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<double> finiteText(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> NimbAIClient::parseFiniteDouble(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (value.isString())
        return finiteText(value.toString());
    return std::nullopt;
}

NimbAIClientError NimbAIClient::parseHTTPError(int statusCode, const QByteArray &data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString bodyText = decoder.decode(data);
    bodyText = decoder.hasError() ? QString() : bodyText.trimmed();

    const QJsonObject root = NimbJson::parseObject(data).value_or(QJsonObject());
    const QJsonValue errorValue = root.value(QStringLiteral("error"));
    const QJsonObject errorObject = errorValue.isObject() ? errorValue.toObject() : QJsonObject();

    std::optional<QString> code = errorValue.isString() ? std::optional<QString>(errorValue.toString()) : std::nullopt;
    if (!code)
        code = stringAt(errorObject, QStringLiteral("code"));
    if (!code)
        code = stringAt(errorObject, QStringLiteral("type"));
    if (!code)
        code = stringAt(root, QStringLiteral("code"));
    std::optional<QString> message = stringAt(root, QStringLiteral("message"));
    if (!message)
        message = stringAt(errorObject, QStringLiteral("message"));
    std::optional<QString> app = stringAt(root, QStringLiteral("app"));
    if (!app)
        app = stringAt(errorObject, QStringLiteral("app"));

    if (statusCode == 402) {
        const QLatin1String budget("app_budget_exceeded");
        if ((code && code->toLower() == budget) || bodyText.toLower().contains(budget))
            return NimbAIClientError::appBudgetExceeded(app, message);
        return NimbAIClientError::insufficientCredits(message);
    }
    QString text = bodyText;
    if (message && !message->isEmpty())
        text = *message;
    else if (code && !code->isEmpty())
        text = *code;
    return NimbAIClientError::httpError(statusCode, nimbGraphemePrefix(text, 300));
}

NimbBillingBalance NimbAIClient::extractBillingBalance(const NimbHttpReply *http,
                                                       const std::optional<QJsonObject> &jsonObject)
{
    NimbBillingBalance balance;
    if (jsonObject) {
        const QJsonValue billing = jsonObject->value(QStringLiteral("quenvaris_billing"));
        if (billing.isObject()) {
            const QJsonObject object = billing.toObject();
            balance.availableUSD = parseFiniteDouble(object.value(QStringLiteral("available_usd")));
            if (!balance.availableUSD) {
                if (const auto micros = parseFiniteDouble(object.value(QStringLiteral("available_micros"))))
                    balance.availableUSD = *micros / 1000000.0;
            }
            balance.creditsAvailable = parseFiniteDouble(object.value(QStringLiteral("credits_available")));
        }
    }
    if (http) {
        if (!balance.availableUSD) {
            if (const auto header = http->header("X-Quenvar-Available-Usd"))
                balance.availableUSD = finiteText(QString::fromUtf8(*header));
        }
        if (!balance.creditsAvailable) {
            if (const auto header = http->header("X-Quenvar-Credits-Available"))
                balance.creditsAvailable = finiteText(QString::fromUtf8(*header));
        }
    }
    return balance;
}
