/*
 * Converts the gateway's JSON into account records and back, and does the money arithmetic on
 * them. Each fromJson reads its keys through one NimbJson::Reader, which gathers failures while
 * placeholders fill the gaps; finish() then yields either the record or the error text. Nested
 * records go through readList and readRecord, which put the outer key in front of the inner error.
 * Amounts stay in integer micros and become credits or dollars only on request. Between profile
 * calls, updatingBalance derives a new profile from a live balance and leaves the old one
 * untouched.
 */
#include "NimbCreditsRecords.h"

#include "NimbJson.h"

#include <QJsonArray>
#include <QUrl>

#include <cmath>
#include <limits>

namespace NimbCreditsDefaults {

QString gatewayURL()
{
    return QStringLiteral("https://api.quenvaris.com");
}

QString portalURL()
{
    return QStringLiteral("https://quenvaris.com");
}

QString portalHost()
{
    return QUrl(portalURL()).host();
}

} // namespace NimbCreditsDefaults

namespace {

// A list of records under `key`; a failing element fails the reader.
template <typename T>
std::optional<QList<T>> readList(NimbJson::Reader &reader, const QString &key)
{
    const auto array = reader.optional<QJsonArray>(key);
    // An absent list stays apart from an empty one: no key gives nullopt, "[]" gives an empty
    // list. A failure also returns nullopt, but it is recorded in the reader, so callers learn of
    // it from finish().
    if (!array)
        return std::nullopt;
    QList<T> out;
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        if (!element.isObject()) {
            reader.fail(QStringLiteral("key '%1[%2]': expected object").arg(key).arg(i));
            return std::nullopt;
        }
        QString nested;
        auto record = T::fromJson(element.toObject(), &nested);
        if (!record) {
            // The index leads to the bad element: a fault in the third budget reads "key
            // 'app_budgets[2]': " followed by that element's own error. One bad element rejects
            // the whole list, so no shortened list gets through.
            reader.fail(QStringLiteral("key '%1[%2]': %3").arg(key).arg(i).arg(nested));
            return std::nullopt;
        }
        out.append(*record);
    }
    return out;
}

// Reads one nested record. A missing key is fine and gives nullopt; an object that is present but
// does not decode fails the outer reader too.
template <typename T>
std::optional<T> readRecord(NimbJson::Reader &reader, const QString &key)
{
    const auto object = reader.optional<QJsonObject>(key);
    if (!object)
        return std::nullopt;
    QString nested;
    auto record = T::fromJson(*object, &nested);
    if (!record)
        reader.fail(QStringLiteral("key '%1': %2").arg(key, nested));
    return record;
}

// Leaves the key out instead of writing null. Reading treats a missing key as absent, so an empty
// optional survives a round trip.
template <typename T>
void putOptional(QJsonObject &object, const QString &key, const std::optional<T> &value)
{
    if (value)
        object.insert(key, *value);
}

template <typename T>
QJsonArray arrayOf(const QList<T> &records)
{
    QJsonArray out;
    for (const T &record : records)
        out.append(record.toJson());
    return out;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // Two numbers overflow only when they have the same sign, so the sign of b alone tells which
    // end of the range to return.
    if (__builtin_add_overflow(a, b, &sum))
        return (b > 0) ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// The gateway's own ratio wins even when no limit is set. Otherwise 150 credits spent of 600 give
// 0.25, and 750 of 500 give 1.5, since nothing is capped at 1. The test for a limit above 0
// prevents a division by zero.
std::optional<double> ratioOf(std::optional<double> ratio, std::optional<double> limit, double spent)
{
    if (ratio)
        return ratio;
    if (limit && *limit > 0)
        return spent / *limit;
    return std::nullopt;
}

// An empty optional becomes an invalid QVariant, which QML sees as undefined, so a view can tell
// "no limit" from a limit of 0.
QVariant variantOf(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant();
}

std::optional<double> finiteOrNone(std::optional<double> value)
{
    if (value && std::isfinite(*value))
        return value;
    return std::nullopt;
}

} // namespace

qint64 nimbMicrosFromAmount(double amount)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends here.
    if (!(amount > 0))
        return 0;
    const double rounded = std::round(amount); // halves away from zero
    // The constant is 2^63, one above the largest qint64. Converting a double of that size or more
    // to qint64 is undefined, so it must be caught before the cast; infinity ends here too.
    if (rounded >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    return qint64(rounded);
}

// ---- NimbDeviceSignInStart ----

std::optional<NimbDeviceSignInStart> NimbDeviceSignInStart::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbDeviceSignInStart s;
    // The value_or fallbacks only let the reads run on after a failure. A record filled with them
    // is not returned, because finish() reports the failure instead.
    s.deviceCode = r.required<QString>(QStringLiteral("device_code")).value_or(QString());
    s.userCode = r.required<QString>(QStringLiteral("user_code")).value_or(QString());
    s.verificationURI = r.required<QString>(QStringLiteral("verification_uri")).value_or(QString());
    s.verificationURIComplete = r.required<QString>(QStringLiteral("verification_uri_complete")).value_or(QString());
    s.expiresIn = r.required<qint64>(QStringLiteral("expires_in")).value_or(0);
    s.interval = r.required<qint64>(QStringLiteral("interval")).value_or(0);
    return r.finish(s, error);
}

QJsonObject NimbDeviceSignInStart::toJson() const
{
    return QJsonObject{{QStringLiteral("device_code"), deviceCode},
                       {QStringLiteral("user_code"), userCode},
                       {QStringLiteral("verification_uri"), verificationURI},
                       {QStringLiteral("verification_uri_complete"), verificationURIComplete},
                       {QStringLiteral("expires_in"), expiresIn},
                       {QStringLiteral("interval"), interval}};
}

// ---- NimbAppBudgetStatus ----

std::optional<double> NimbAppBudgetStatus::effectiveDailyRatio() const
{
    return ratioOf(dailyRatio, dailyLimitCredits, spentTodayCredits);
}

std::optional<double> NimbAppBudgetStatus::effectiveMonthlyRatio() const
{
    return ratioOf(monthlyRatio, monthlyLimitCredits, spentMonthCredits);
}

bool NimbAppBudgetStatus::hasAnyLimit() const
{
    // A limit of 0 counts as no limit, in line with ratioOf, which computes no ratio for it.
    return (dailyLimitCredits && *dailyLimitCredits > 0) || (monthlyLimitCredits && *monthlyLimitCredits > 0);
}

QVariant NimbAppBudgetStatus::dailyLimitVariant() const
{
    return variantOf(dailyLimitCredits);
}

QVariant NimbAppBudgetStatus::monthlyLimitVariant() const
{
    return variantOf(monthlyLimitCredits);
}

std::optional<NimbAppBudgetStatus> NimbAppBudgetStatus::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbAppBudgetStatus b;
    // Only the application name is required. Spending falls back to 0 and the flags to false, so a
    // reply without them describes an untouched budget.
    b.app = r.required<QString>(QStringLiteral("app")).value_or(QString());
    b.dailyLimitCredits = r.optional<double>(QStringLiteral("daily_limit_credits"));
    b.monthlyLimitCredits = r.optional<double>(QStringLiteral("monthly_limit_credits"));
    b.spentTodayCredits = r.value<double>(QStringLiteral("spent_today_credits"), 0);
    b.spentMonthCredits = r.value<double>(QStringLiteral("spent_month_credits"), 0);
    b.dailyRatio = r.optional<double>(QStringLiteral("daily_ratio"));
    b.monthlyRatio = r.optional<double>(QStringLiteral("monthly_ratio"));
    // Both flags are taken as the gateway sends them and are not recomputed from spending and
    // limits.
    b.nearLimit = r.value<bool>(QStringLiteral("near_limit"), false);
    b.exceeded = r.value<bool>(QStringLiteral("exceeded"), false);
    b.lowBalanceThresholdCredits = r.optional<double>(QStringLiteral("low_balance_threshold_credits"));
    return r.finish(b, error);
}

QJsonObject NimbAppBudgetStatus::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("app"), app);
    putOptional(o, QStringLiteral("daily_limit_credits"), dailyLimitCredits);
    putOptional(o, QStringLiteral("monthly_limit_credits"), monthlyLimitCredits);
    o.insert(QStringLiteral("spent_today_credits"), spentTodayCredits);
    o.insert(QStringLiteral("spent_month_credits"), spentMonthCredits);
    // Writes the gateway's ratios, not the effective ones, so a ratio computed here does not later
    // pass for one the gateway sent.
    putOptional(o, QStringLiteral("daily_ratio"), dailyRatio);
    putOptional(o, QStringLiteral("monthly_ratio"), monthlyRatio);
    o.insert(QStringLiteral("near_limit"), nearLimit);
    o.insert(QStringLiteral("exceeded"), exceeded);
    putOptional(o, QStringLiteral("low_balance_threshold_credits"), lowBalanceThresholdCredits);
    return o;
}

// ---- NimbBudgetWarning ----

QString NimbBudgetWarning::identity() const
{
    // An absent app and an empty one give the same text, as in "daily|critical||message". Warnings
    // that agree in all four parts share one identity.
    return kind + QLatin1Char('|') + severity + QLatin1Char('|') + app.value_or(QString()) + QLatin1Char('|') + message;
}

bool NimbBudgetWarning::isCritical() const
{
    return severity.toLower() == QLatin1String("critical");
}

std::optional<NimbBudgetWarning> NimbBudgetWarning::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbBudgetWarning w;
    w.kind = r.required<QString>(QStringLiteral("kind")).value_or(QString());
    w.severity = r.required<QString>(QStringLiteral("severity")).value_or(QString());
    w.app = r.optional<QString>(QStringLiteral("app"));
    w.message = r.required<QString>(QStringLiteral("message")).value_or(QString());
    return r.finish(w, error);
}

QJsonObject NimbBudgetWarning::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("severity"), severity);
    putOptional(o, QStringLiteral("app"), app);
    o.insert(QStringLiteral("message"), message);
    return o;
}

// ---- NimbCreditAccountProfile ----

qint64 NimbCreditAccountProfile::unitDivisor() const
{
    // The field is public and can hold anything, so each division goes through this guard: 0 and
    // negative units count as 1.
    return creditUnitMicros > 1 ? creditUnitMicros : 1;
}

double NimbCreditAccountProfile::creditsAvailable() const
{
    // With 2500000 micros and a unit of 1000 this gives 2500 credits.
    return double(availableMicros) / double(unitDivisor());
}

double NimbCreditAccountProfile::creditsHeld() const
{
    return double(heldMicros) / double(unitDivisor());
}

double NimbCreditAccountProfile::availableUSD() const
{
    // A dollar is a million micros whatever the credit unit is, so the divisor plays no part here.
    return double(availableMicros) / 1000000.0;
}

NimbCreditAccountProfile NimbCreditAccountProfile::updatingBalance(std::optional<double> usd,
                                                                   std::optional<double> credits) const
{
    const qint64 divisor = unitDivisor();
    // Non-finite amounts are dropped before the choice below, so a NaN dollar amount falls back to
    // credits.
    usd = finiteOrNone(usd);
    credits = finiteOrNone(credits);
    qint64 available = 0;
    // Dollars win whenever they are finite, even if negative: -3 gives 0 and the credits are not
    // consulted. 1.5 dollars give 1500000 micros, as do 1500 credits at a unit of 1000.
    if (usd)
        available = nimbMicrosFromAmount(*usd * 1000000.0);
    else if (credits)
        available = nimbMicrosFromAmount(*credits * double(divisor));
    else
        return *this;

    NimbCreditAccountProfile p = *this;
    p.availableMicros = available;
    // The held amount is kept from the old profile, as a live balance does not carry one. With
    // 200000 held and 1500000 available the balance becomes 1700000; the sum saturates, since
    // available may already be at the maximum.
    p.balanceMicros = saturatingAdd(available, heldMicros);
    // Stores the unit the conversion really used, so creditsAvailable() on the new profile agrees
    // with the flag below.
    p.creditUnitMicros = divisor;
    const double availableCredits = double(available) / double(divisor);
    // Without a threshold of its own the profile uses 2000 credits: 1500 is low, exactly 2000 is
    // not. The separate test for 0 keeps an empty account low even when the threshold is 0.
    p.lowBalance = available == 0 || availableCredits < lowBalanceThresholdCredits.value_or(2000.0);
    return p;
}

std::optional<NimbCreditAccountProfile> NimbCreditAccountProfile::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbCreditAccountProfile p;
    p.userId = r.optional<QString>(QStringLiteral("user_id"));
    p.email = r.optional<QString>(QStringLiteral("email"));
    p.name = r.optional<QString>(QStringLiteral("name"));
    p.availableMicros = r.value<qint64>(QStringLiteral("available_micros"), 0);
    p.heldMicros = r.value<qint64>(QStringLiteral("held_micros"), 0);
    // Must come after the two reads above, since its default is their sum. A balance the gateway
    // does send is kept as is, even if it differs from that sum.
    p.balanceMicros = r.value<qint64>(QStringLiteral("balance_micros"), saturatingAdd(p.heldMicros, p.availableMicros));
    const qint64 unit = r.value<qint64>(QStringLiteral("credit_unit_micros"), 1000);
    // The same rule as unitDivisor(), applied on reading, so a decoded profile holds a unit of at
    // least 1.
    p.creditUnitMicros = unit < 2 ? 1 : unit;
    p.lowBalance = r.value<bool>(QStringLiteral("low_balance"), false);
    p.portalUrl = r.value<QString>(QStringLiteral("portal_url"), NimbCreditsDefaults::portalURL());
    p.lowBalanceThresholdCredits = r.optional<double>(QStringLiteral("low_balance_threshold_credits"));
    p.appBudgets = readList<NimbAppBudgetStatus>(r, QStringLiteral("app_budgets"));
    p.currentAppBudget = readRecord<NimbAppBudgetStatus>(r, QStringLiteral("current_app_budget"));
    p.budgetWarnings = readList<NimbBudgetWarning>(r, QStringLiteral("budget_warnings"));
    return r.finish(p, error);
}

QJsonObject NimbCreditAccountProfile::toJson() const
{
    QJsonObject o;
    putOptional(o, QStringLiteral("user_id"), userId);
    putOptional(o, QStringLiteral("email"), email);
    putOptional(o, QStringLiteral("name"), name);
    o.insert(QStringLiteral("balance_micros"), balanceMicros);
    o.insert(QStringLiteral("held_micros"), heldMicros);
    o.insert(QStringLiteral("available_micros"), availableMicros);
    o.insert(QStringLiteral("credit_unit_micros"), creditUnitMicros);
    o.insert(QStringLiteral("low_balance"), lowBalance);
    o.insert(QStringLiteral("portal_url"), portalUrl);
    putOptional(o, QStringLiteral("low_balance_threshold_credits"), lowBalanceThresholdCredits);
    // Tests for presence, not for content: an empty list is written as "[]" and reads back as an
    // empty list.
    if (appBudgets)
        o.insert(QStringLiteral("app_budgets"), arrayOf(*appBudgets));
    if (currentAppBudget)
        o.insert(QStringLiteral("current_app_budget"), currentAppBudget->toJson());
    if (budgetWarnings)
        o.insert(QStringLiteral("budget_warnings"), arrayOf(*budgetWarnings));
    return o;
}

// ---- NimbGatewayAIProvider ----

std::optional<NimbGatewayAIProvider> NimbGatewayAIProvider::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbGatewayAIProvider p;
    // Every provider field is required, so one incomplete provider makes the whole models response
    // fail through readList.
    p.id = r.required<QString>(QStringLiteral("id")).value_or(QString());
    p.name = r.required<QString>(QStringLiteral("name")).value_or(QString());
    p.description = r.required<QString>(QStringLiteral("description")).value_or(QString());
    p.status = r.required<QString>(QStringLiteral("status")).value_or(QString());
    p.priceMultiplier = r.required<double>(QStringLiteral("price_multiplier")).value_or(0);
    p.holdUSD = r.required<double>(QStringLiteral("hold_usd")).value_or(0);
    p.models = r.required<QStringList>(QStringLiteral("models")).value_or(QStringList());
    return r.finish(p, error);
}

QJsonObject NimbGatewayAIProvider::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("price_multiplier"), priceMultiplier},
                       {QStringLiteral("hold_usd"), holdUSD},
                       {QStringLiteral("models"), QJsonArray::fromStringList(models)}};
}

// ---- NimbGatewayAIModelsResponse ----

std::optional<NimbGatewayAIModelsResponse> NimbGatewayAIModelsResponse::fromJson(const QJsonObject &object,
                                                                                 QString *error)
{
    NimbJson::Reader r(object);
    NimbGatewayAIModelsResponse m;
    // Kept as sent, without the lower bound that the profile puts on its unit.
    m.creditUnitMicros = r.required<qint64>(QStringLiteral("credit_unit_micros")).value_or(0);
    // readList accepts a missing key, so the required list needs its own check. It is skipped once
    // an earlier read has failed.
    if (r.ok() && r.isMissing(QStringLiteral("providers")))
        r.fail(QStringLiteral("missing key 'providers'"));
    m.providers = readList<NimbGatewayAIProvider>(r, QStringLiteral("providers")).value_or(QList<NimbGatewayAIProvider>());
    m.aliases = r.required<QStringList>(QStringLiteral("aliases")).value_or(QStringList());
    return r.finish(m, error);
}

QJsonObject NimbGatewayAIModelsResponse::toJson() const
{
    return QJsonObject{{QStringLiteral("credit_unit_micros"), creditUnitMicros},
                       {QStringLiteral("providers"), arrayOf(providers)},
                       {QStringLiteral("aliases"), QJsonArray::fromStringList(aliases)}};
}
