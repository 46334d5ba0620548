#pragma once
// The records of the prepaid AI credits account: what the gateway answers about
// the account, its per-application budgets and warnings, the AI providers it
// offers, and the two device sign-in records.
//
// Money is held in micros (millionths of a US dollar, signed 64-bit); budgets,
// spending and thresholds in credits (doubles). One credit is a profile's
// creditUnitMicros micros.
//
// JSON keys are the gateway's snake-case names. Reading is strict: a required key
// that is missing or null fails, and any key of the wrong type fails (the error
// names the key); optional keys that are missing or null take their default.
// Writing emits every key in field order, absent optionals left out.
//
// Plain values (Q_GADGETs so views can read them); any thread.

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <variant>

// The maker's gateway and account portal, the defaults of every address the
// credits account uses.
namespace NimbCreditsDefaults {
// "https://api.quenvaris.com" (no trailing slash).
QString gatewayURL();
// "https://quenvaris.com" (no trailing slash).
QString portalURL();
// The portal's host name, as the error texts name it.
QString portalHost();
} // namespace NimbCreditsDefaults

// The gateway's answer to the start of a device-code sign-in.
struct NimbDeviceSignInStart
{
    Q_GADGET
    Q_PROPERTY(QString deviceCode MEMBER deviceCode)
    Q_PROPERTY(QString userCode MEMBER userCode)
    Q_PROPERTY(QString verificationURI MEMBER verificationURI)
    Q_PROPERTY(QString verificationURIComplete MEMBER verificationURIComplete)
    Q_PROPERTY(qint64 expiresIn MEMBER expiresIn)
    Q_PROPERTY(qint64 interval MEMBER interval)
public:
    QString deviceCode;
    QString userCode;
    QString verificationURI;
    QString verificationURIComplete;
    qint64 expiresIn = 0;
    qint64 interval = 0;

    static std::optional<NimbDeviceSignInStart> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbDeviceSignInStart &, const NimbDeviceSignInStart &) = default;
};

// The outcome of one poll of a device-code sign-in.
struct NimbDevicePollResult
{
    enum class Kind { approved, pending, slowDown, denied, expired };
    Kind kind = Kind::pending;
    QString token; // approved only

    static NimbDevicePollResult approved(QString token) { return {Kind::approved, std::move(token)}; }
    static NimbDevicePollResult pending() { return {Kind::pending, {}}; }
    static NimbDevicePollResult slowDown() { return {Kind::slowDown, {}}; }
    static NimbDevicePollResult denied() { return {Kind::denied, {}}; }
    static NimbDevicePollResult expired() { return {Kind::expired, {}}; }
    friend bool operator==(const NimbDevicePollResult &, const NimbDevicePollResult &) = default;
};

// The spending caps and spending of one application of the suite.
struct NimbAppBudgetStatus
{
    Q_GADGET
    Q_PROPERTY(QString app MEMBER app)
    Q_PROPERTY(QVariant dailyLimitCredits READ dailyLimitVariant)
    Q_PROPERTY(QVariant monthlyLimitCredits READ monthlyLimitVariant)
    Q_PROPERTY(double spentTodayCredits MEMBER spentTodayCredits)
    Q_PROPERTY(double spentMonthCredits MEMBER spentMonthCredits)
    Q_PROPERTY(bool nearLimit MEMBER nearLimit)
    Q_PROPERTY(bool exceeded MEMBER exceeded)
    Q_PROPERTY(bool hasAnyLimit READ hasAnyLimit)
public:
    QString app;
    std::optional<double> dailyLimitCredits;
    std::optional<double> monthlyLimitCredits;
    double spentTodayCredits = 0;
    double spentMonthCredits = 0;
    std::optional<double> dailyRatio;
    std::optional<double> monthlyRatio;
    bool nearLimit = false;
    bool exceeded = false;
    std::optional<double> lowBalanceThresholdCredits;

    // The gateway's ratio, else spending / limit when the limit is above 0.
    std::optional<double> effectiveDailyRatio() const;
    std::optional<double> effectiveMonthlyRatio() const;
    // A daily or monthly limit above 0.
    bool hasAnyLimit() const;

    QVariant dailyLimitVariant() const;
    QVariant monthlyLimitVariant() const;

    static std::optional<NimbAppBudgetStatus> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbAppBudgetStatus &, const NimbAppBudgetStatus &) = default;
};

// One warning the gateway attaches to a profile.
struct NimbBudgetWarning
{
    Q_GADGET
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString severity MEMBER severity)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(bool isCritical READ isCritical)
public:
    QString kind;
    QString severity;
    std::optional<QString> app;
    QString message;

    // kind|severity|app (empty when absent)|message.
    QString identity() const;
    // The severity, lower-cased, is "critical".
    bool isCritical() const;

    static std::optional<NimbBudgetWarning> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbBudgetWarning &, const NimbBudgetWarning &) = default;
};

// The signed-in account as the gateway's profile call returns it.
struct NimbCreditAccountProfile
{
    Q_GADGET
    Q_PROPERTY(QString email READ emailText)
    Q_PROPERTY(QString name READ nameText)
    Q_PROPERTY(qint64 availableMicros MEMBER availableMicros)
    Q_PROPERTY(qint64 heldMicros MEMBER heldMicros)
    Q_PROPERTY(qint64 balanceMicros MEMBER balanceMicros)
    Q_PROPERTY(qint64 creditUnitMicros MEMBER creditUnitMicros)
    Q_PROPERTY(bool lowBalance MEMBER lowBalance)
    Q_PROPERTY(QString portalUrl MEMBER portalUrl)
    Q_PROPERTY(double creditsAvailable READ creditsAvailable)
    Q_PROPERTY(double creditsHeld READ creditsHeld)
    Q_PROPERTY(double availableUSD READ availableUSD)
public:
    std::optional<QString> userId;
    std::optional<QString> email;
    std::optional<QString> name;
    qint64 balanceMicros = 0;
    qint64 heldMicros = 0;
    qint64 availableMicros = 0;
    qint64 creditUnitMicros = 1000;
    bool lowBalance = false;
    QString portalUrl;
    std::optional<double> lowBalanceThresholdCredits;
    std::optional<QList<NimbAppBudgetStatus>> appBudgets;
    std::optional<NimbAppBudgetStatus> currentAppBudget;
    std::optional<QList<NimbBudgetWarning>> budgetWarnings;

    // creditUnitMicros when above 1, else 1.
    qint64 unitDivisor() const;
    double creditsAvailable() const;
    double creditsHeld() const;
    double availableUSD() const;

    // The profile with its available balance replaced by a live balance: the
    // dollar amount when finite, else the credits amount when finite (rounded
    // half away from zero, negative counts as 0); unchanged when neither is.
    // Balance, unit and the low-balance flag follow.
    NimbCreditAccountProfile updatingBalance(std::optional<double> availableUSD,
                                             std::optional<double> creditsAvailable) const;

    QString emailText() const { return email.value_or(QString()); }
    QString nameText() const { return name.value_or(QString()); }

    // Missing keys take their defaults in this order: available 0, held 0,
    // balance held + available, unit 1000 (below 2 counts as 1), portal the
    // default portal address.
    static std::optional<NimbCreditAccountProfile> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbCreditAccountProfile &, const NimbCreditAccountProfile &) = default;
};

// One AI provider the gateway offers.
struct NimbGatewayAIProvider
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(double priceMultiplier MEMBER priceMultiplier)
    Q_PROPERTY(double holdUSD MEMBER holdUSD)
    Q_PROPERTY(QStringList models MEMBER models)
public:
    QString id;
    QString name;
    QString description;
    QString status;
    double priceMultiplier = 0;
    double holdUSD = 0;
    QStringList models;

    static std::optional<NimbGatewayAIProvider> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbGatewayAIProvider &, const NimbGatewayAIProvider &) = default;
};

// The gateway's answer to the AI models call.
struct NimbGatewayAIModelsResponse
{
    qint64 creditUnitMicros = 0;
    QList<NimbGatewayAIProvider> providers;
    QStringList aliases;

    static std::optional<NimbGatewayAIModelsResponse> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbGatewayAIModelsResponse &, const NimbGatewayAIModelsResponse &) = default;
};

// Rounds half away from zero into micros; negative and NaN give 0, values past
// the 64-bit range saturate.
qint64 nimbMicrosFromAmount(double amount);

Q_DECLARE_METATYPE(NimbDeviceSignInStart)
Q_DECLARE_METATYPE(NimbAppBudgetStatus)
Q_DECLARE_METATYPE(NimbBudgetWarning)
Q_DECLARE_METATYPE(NimbCreditAccountProfile)
Q_DECLARE_METATYPE(NimbGatewayAIProvider)
