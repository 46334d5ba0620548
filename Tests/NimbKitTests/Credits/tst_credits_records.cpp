// The credits account's records: decoding defaults and failures, derived values,
// the live balance update, and the error texts in both languages.

#include "NimbCreditsError.h"
#include "NimbCreditsRecords.h"
#include "NimbTestMain.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {

// Malformed text or a top-level array yields an empty object here, not an error, so a typo in a
// literal shows up later as missing keys in the decoder under test.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot with a companion ending in _data
// runs once per row that the companion adds, with init-style state held in locals, so no row can
// influence the next.
class TestCreditsRecords : public QObject
{
    Q_OBJECT
private slots:
    void profileDecoding_data();
    void profileDecoding();
    void profileRejects_data();
    void profileRejects();
    void profileSurvivesWritingAndReading();
    void budgetStatus_data();
    void budgetStatus();
    void warnings_data();
    void warnings();
    void updatingBalance_data();
    void updatingBalance();
    void modelsResponseNeedsEveryProviderKey();
    void deviceStartNeedsEveryKey();
    void errorTexts_data();
    void errorTexts();
};

// Values are streamed in the order of the columns, and Qt Test checks each against its column's
// type. That is why the micros carry LL: a plain int would not match a qint64 column.
void TestCreditsRecords::profileDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<qint64>("held");
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<qint64>("unit");
    QTest::addColumn<double>("credits");
    QTest::addColumn<bool>("hasUserId");

    // With only the available amount sent, held counts as 0 and the unit as 1000, so the balance
    // is 0 + 5000 and the credits are 5000 / 1000 = 5.
    QTest::newRow("only available") << QByteArray(R"({"available_micros":5000})") << 5000LL << 0LL << 5000LL
                                    << 1000LL << 5.0 << false;
    // No balance is sent, so it is the sum 300 + 700 = 1000. The credits come from the available
    // part alone: 700 / 1000 = 0.7.
    QTest::newRow("balance from held and available")
        << QByteArray(R"({"held_micros":300,"available_micros":700})") << 700LL << 300LL << 1000LL << 1000LL << 0.7
        << false;
    // A balance that is sent is taken over even when it disagrees with the sum: 50 stays 50
    // although held and available make 1000.
    QTest::newRow("balance as sent") << QByteArray(R"({"held_micros":300,"available_micros":700,"balance_micros":50})")
                                     << 700LL << 300LL << 50LL << 1000LL << 0.7 << false;
    // The unit is a divisor, so 0 must not get through. It is raised to 1 and the credits become
    // 5000 / 1 = 5000.
    QTest::newRow("unit 0 counts as 1") << QByteArray(R"({"available_micros":5000,"credit_unit_micros":0})") << 5000LL
                                        << 0LL << 5000LL << 1LL << 5000.0 << false;
    QTest::newRow("unit 1 stays 1") << QByteArray(R"({"available_micros":5000,"credit_unit_micros":1})") << 5000LL
                                    << 0LL << 5000LL << 1LL << 5000.0 << false;
    // A unit other than the default shows that the credits really use it: 5000 / 2500 = 2.
    QTest::newRow("unit 2500") << QByteArray(R"({"available_micros":5000,"credit_unit_micros":2500})") << 5000LL << 0LL
                               << 5000LL << 2500LL << 2.0 << false;
    // An explicit null is read like a missing key and not rejected as a wrong type. A single micro
    // is 1 / 1000 = 0.001 credits.
    QTest::newRow("null user id") << QByteArray(R"({"user_id":null,"available_micros":1})") << 1LL << 0LL << 1LL
                                  << 1000LL << 0.001 << false;
    // No amount is required either: without any, available, held and balance all decode as 0.
    QTest::newRow("user id") << QByteArray(R"({"user_id":"u1"})") << 0LL << 0LL << 0LL << 1000LL << 0.0 << true;
    // The sum would be 1.8e19, beyond the qint64 maximum of about 9.22e18, and signed overflow is
    // undefined in C++. The balance must therefore stop at the maximum, while both parts keep
    // their own values.
    QTest::newRow("held and available past the range saturate")
        << QByteArray(R"({"held_micros":9000000000000000000,"available_micros":9000000000000000000})")
        << 9000000000000000000LL << 9000000000000000000LL << std::numeric_limits<qint64>::max() << 1000LL << 9e15
        << false;
}

void TestCreditsRecords::profileDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, available);
    QFETCH(qint64, held);
    QFETCH(qint64, balance);
    QFETCH(qint64, unit);
    QFETCH(double, credits);
    QFETCH(bool, hasUserId);
    QString error;
    const auto profile = NimbCreditAccountProfile::fromJson(QJsonDocument::fromJson(json).object(), &error);
    // On failure this leaves the slot at once and prints the decoder's reason, so the dereferences
    // below run only with a profile present.
    QVERIFY2(profile, qPrintable(error));
    QCOMPARE(profile->availableMicros, available);
    QCOMPARE(profile->heldMicros, held);
    QCOMPARE(profile->balanceMicros, balance);
    QCOMPARE(profile->creditUnitMicros, unit);
    // For doubles QCOMPARE allows a tiny relative difference, so results such as 0.7 need not
    // match to the last bit.
    QCOMPARE(profile->creditsAvailable(), credits);
    QCOMPARE(profile->userId.has_value(), hasUserId);
    // Defaults of everything not sent.
    QCOMPARE(profile->lowBalance, false);
    // None of the rows sends a portal address, so the shared default has to be filled in.
    QCOMPARE(profile->portalUrl, NimbCreditsDefaults::portalURL());
    // Lists and budgets that were not sent stay unset, which lets callers tell "not sent" from a
    // value that was.
    QVERIFY(!profile->appBudgets && !profile->currentAppBudget && !profile->budgetWarnings);
    QVERIFY(!profile->lowBalanceThresholdCredits);
}

// Each row breaks one thing only, and the second column is the piece of text the error must
// contain to point at it.
void TestCreditsRecords::profileRejects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    // Digits inside a string are not converted to a number.
    QTest::newRow("available as text") << QByteArray(R"({"available_micros":"5000"})") << "available_micros";
    // Micros are whole numbers. A fraction is refused and not rounded to 1 or 2.
    QTest::newRow("fractional micros") << QByteArray(R"({"held_micros":1.5})") << "held_micros";
    // A number does not pass for a boolean, not even 1.
    QTest::newRow("low balance as number") << QByteArray(R"({"low_balance":1})") << "low_balance";
    // The first entry is valid, so the error has to name the second by its zero-based index. One
    // bad entry fails the whole profile and is not skipped.
    QTest::newRow("budget without app")
        << QByteArray(R"({"app_budgets":[{"app":"A"},{"daily_limit_credits":3}]})") << "app_budgets[1]";
    // Kind and severity are given, which leaves the missing message as the only reason to refuse.
    QTest::newRow("warning without message")
        << QByteArray(R"({"budget_warnings":[{"kind":"k","severity":"s"}]})") << "message";
    // An optional key may be absent, but an array where an object belongs is an error and does not
    // count as absent.
    QTest::newRow("current budget of wrong type") << QByteArray(R"({"current_app_budget":[]})") << "current_app_budget";
}

void TestCreditsRecords::profileRejects()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    QString error;
    QVERIFY(!NimbCreditAccountProfile::fromJson(QJsonDocument::fromJson(json).object(), &error));
    // Only the key is looked for, so the wording around it can change without breaking the rows.
    QVERIFY2(error.contains(key), qPrintable(error));
}

// Reads a profile, writes it and reads the result again. A field that is read but not written, or
// written under another key, makes the two profiles differ.
void TestCreditsRecords::profileSurvivesWritingAndReading()
{
    // The values differ from the defaults wherever a lost key would otherwise go unseen, such as
    // low_balance being true. The balance is the exception, as 1200 + 30 would give 1230 again.
    const auto profile = NimbCreditAccountProfile::fromJson(object(R"({
        "user_id":"u","email":"e@x","name":"N","available_micros":1200,"held_micros":30,"balance_micros":1230,
        "credit_unit_micros":1000,"low_balance":true,"portal_url":"https://portal.example","low_balance_threshold_credits":5,
        "app_budgets":[{"app":"NimbTV","daily_limit_credits":10,"spent_today_credits":2,"near_limit":true}],
        "current_app_budget":{"app":"NimbTV","monthly_limit_credits":100,"monthly_ratio":0.5},
        "budget_warnings":[{"kind":"low","severity":"warning","message":"m"}]})"));
    QVERIFY(profile);
    const auto again = NimbCreditAccountProfile::fromJson(profile->toJson());
    QVERIFY(again);
    QCOMPARE(*again, *profile);
    QVERIFY(!profile->toJson().contains(QStringLiteral("dailyRatio")));
}

// An invalid QVariant in a ratio column means that no ratio is expected, which is not the same as
// a ratio of 0.
void TestCreditsRecords::budgetStatus_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariant>("dailyRatio");
    QTest::addColumn<QVariant>("monthlyRatio");
    QTest::addColumn<bool>("hasAnyLimit");
    QTest::newRow("only app") << QByteArray(R"({"app":"A"})") << QVariant() << QVariant() << false;
    // Nothing but the limit and the spending is sent, so the ratio is worked out as 25 / 100 =
    // 0.25.
    QTest::newRow("computed ratio") << QByteArray(R"({"app":"A","daily_limit_credits":100,"spent_today_credits":25})")
                                    << QVariant(0.25) << QVariant() << true;
    // The same figures would give 0.25, but a ratio that is sent takes precedence over the
    // computed one.
    QTest::newRow("gateway ratio wins")
        << QByteArray(R"({"app":"A","daily_limit_credits":100,"spent_today_credits":25,"daily_ratio":0.9})")
        << QVariant(0.9) << QVariant() << true;
    // Dividing 5 by a limit of 0 gives no usable ratio. The limit is treated as absent, so it does
    // not count for hasAnyLimit() either.
    QTest::newRow("zero limit is no cap") << QByteArray(R"({"app":"A","daily_limit_credits":0,"spent_today_credits":5})")
                                          << QVariant() << QVariant() << false;
    // One cap is enough for hasAnyLimit(), and the two periods are independent: 50 / 200 = 0.25
    // for the month, nothing for the day.
    QTest::newRow("monthly cap only")
        << QByteArray(R"({"app":"A","monthly_limit_credits":200,"spent_month_credits":50})") << QVariant() << QVariant(0.25)
        << true;
}

void TestCreditsRecords::budgetStatus()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariant, dailyRatio);
    QFETCH(QVariant, monthlyRatio);
    QFETCH(bool, hasAnyLimit);
    const auto budget = NimbAppBudgetStatus::fromJson(QJsonDocument::fromJson(json).object());
    QVERIFY(budget);
    // Turns an empty optional into an invalid QVariant, so that "no ratio" can be compared with
    // the column in the same way as a number.
    const auto toVariant = [](std::optional<double> v) { return v ? QVariant(*v) : QVariant(); };
    QCOMPARE(toVariant(budget->effectiveDailyRatio()), dailyRatio);
    QCOMPARE(toVariant(budget->effectiveMonthlyRatio()), monthlyRatio);
    QCOMPARE(budget->hasAnyLimit(), hasAnyLimit);
    // The flags come from the gateway alone. Even the row with a ratio of 0.9 leaves them false,
    // because nothing derives them from the ratio.
    QCOMPARE(budget->nearLimit, false);
    QCOMPARE(budget->exceeded, false);
}

void TestCreditsRecords::warnings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("critical");
    QTest::addColumn<QString>("identity");
    // The severity is compared without regard to case, but the identity keeps the spelling that
    // was received. Its parts are joined in the order kind, severity, app, message.
    QTest::newRow("capital critical") << QByteArray(R"({"kind":"k","severity":"CRITICAL","message":"m","app":"A"})")
                                      << true << "k|CRITICAL|A|m";
    // A missing app leaves its place empty between two bars, so the parts keep their positions.
    QTest::newRow("high is not critical") << QByteArray(R"({"kind":"k","severity":"high","message":"m"})") << false
                                          << "k|high||m";
}

void TestCreditsRecords::warnings()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, critical);
    QFETCH(QString, identity);
    const auto warning = NimbBudgetWarning::fromJson(QJsonDocument::fromJson(json).object());
    QVERIFY(warning);
    QCOMPARE(warning->isCritical(), critical);
    QCOMPARE(warning->identity(), identity);
}

// The columns up to credits are the input, the rest is the expected result. An invalid QVariant
// stands for a value that is not passed or not set.
void TestCreditsRecords::updatingBalance_data()
{
    QTest::addColumn<qint64>("unit");
    QTest::addColumn<qint64>("held");
    QTest::addColumn<QVariant>("threshold");
    QTest::addColumn<QVariant>("usd");
    QTest::addColumn<QVariant>("credits");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<qint64>("resultUnit");
    QTest::addColumn<bool>("low");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Dollars are millionths times a million: 1.5 gives 1500000 micros, and the 99 credits are
    // ignored. Held is added for the balance, 1500200. With no threshold set, 2000 credits apply,
    // and 1500000 / 1000 = 1500 lies below.
    QTest::newRow("dollars win, below 2000 credits") << 1000LL << 200LL << QVariant() << QVariant(1.5) << QVariant(99.0)
                                                      << 1500000LL << 1500200LL << 1000LL << true;
    // The same 1500 credits are no longer low once the profile brings its own threshold of 1000.
    QTest::newRow("dollars above the threshold") << 1000LL << 200LL << QVariant(1000.0) << QVariant(1.5) << QVariant()
                                                 << 1500000LL << 1500200LL << 1000LL << false;
    // Credits are multiplied by the unit and rounded to whole micros: 3.0004 * 1000 = 3000.4, so
    // 3000.
    QTest::newRow("credits rounded") << 1000LL << 0LL << QVariant() << QVariant() << QVariant(3.0004) << 3000LL
                                     << 3000LL << 1000LL << true;
    // 0.0000025 dollars are 2.5 micros. Rounding gives 3, where rounding half to even would give
    // 2.
    QTest::newRow("half rounds away from zero") << 1000LL << 0LL << QVariant() << QVariant(0.0000025) << QVariant()
                                                << 3LL << 3LL << 1000LL << true;
    // The available amount never drops below 0, so the balance is just the 10 held. A wallet at 0
    // is low even with a threshold of 0.
    QTest::newRow("negative is zero") << 1000LL << 10LL << QVariant(0.0) << QVariant(-5.0) << QVariant() << 0LL << 10LL
                                      << 1000LL << true;
    // An infinite amount cannot be turned into micros, so the credits are used instead: 2500 *
    // 1000 = 2500000. At 2500 credits the default of 2000 is passed.
    QTest::newRow("infinite dollars fall back to credits")
        << 1000LL << 0LL << QVariant() << QVariant(inf) << QVariant(2500.0) << 2500000LL << 2500000LL << 1000LL << false;
    // The corrected unit is used for the sum, 7 * 1 = 7, and also kept in the result.
    QTest::newRow("unit 0 stored as 1") << 0LL << 0LL << QVariant() << QVariant() << QVariant(7.0) << 7LL << 7LL << 1LL
                                        << true;
    // Neither amount is finite, so the start values stay: 42 available and 42 + 5 = 47 in all. The
    // low flag is not worked out again, otherwise 0.042 credits would turn it on.
    QTest::newRow("nothing usable changes nothing")
        << 1000LL << 5LL << QVariant() << QVariant(nan) << QVariant(inf) << 42LL << 47LL << 1000LL << false;
    QTest::newRow("both absent change nothing") << 1000LL << 5LL << QVariant() << QVariant() << QVariant() << 42LL
                                                << 47LL << 1000LL << false;
}

void TestCreditsRecords::updatingBalance()
{
    QFETCH(qint64, unit);
    QFETCH(qint64, held);
    QFETCH(QVariant, threshold);
    QFETCH(QVariant, usd);
    QFETCH(QVariant, credits);
    NimbCreditAccountProfile profile;
    // An odd start value makes an untouched amount easy to recognise, and the flag starts as false
    // so that a true in the result must come from the update.
    profile.availableMicros = 42;
    profile.heldMicros = held;
    profile.balanceMicros = 42 + held;
    profile.creditUnitMicros = unit;
    profile.lowBalance = false;
    if (threshold.isValid())
        profile.lowBalanceThresholdCredits = threshold.toDouble();
    auto optional = [](const QVariant &v) { return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt; };
    // The result is a new profile, and the checks below read that one and not the one it was built
    // from.
    const NimbCreditAccountProfile updated = profile.updatingBalance(optional(usd), optional(credits));
    // QTEST compares with the current row's value in the named column, which saves fetching it
    // first.
    QTEST(updated.availableMicros, "available");
    QTEST(updated.balanceMicros, "balance");
    QTEST(updated.creditUnitMicros, "resultUnit");
    QTEST(updated.lowBalance, "low");
}

void TestCreditsRecords::modelsResponseNeedsEveryProviderKey()
{
    const char *complete = R"({"credit_unit_micros":1000,"aliases":["auto"],"providers":[
        {"id":"a","name":"A","description":"d","status":"ok","price_multiplier":1,"hold_usd":0.1,"models":["m"]}]})";
    QVERIFY(NimbGatewayAIModelsResponse::fromJson(object(complete)));
    QString error;
    // Only the second provider lacks hold_usd. A decoder that looked at the first entry alone, or
    // dropped the bad one, would accept this.
    const char *missingHold = R"({"credit_unit_micros":1000,"aliases":[],"providers":[
        {"id":"a","name":"A","description":"d","status":"ok","price_multiplier":1,"hold_usd":0.1,"models":[]},
        {"id":"b","name":"B","description":"d","status":"ok","price_multiplier":1,"models":[]}]})";
    QVERIFY(!NimbGatewayAIModelsResponse::fromJson(object(missingHold), &error));
    QVERIFY2(error.contains(QLatin1String("hold_usd")), qPrintable(error));
    // An empty aliases list is fine, as the text above shows, so this is refused for the missing
    // providers key.
    QVERIFY(!NimbGatewayAIModelsResponse::fromJson(object(R"({"credit_unit_micros":1,"aliases":[]})")));
}

void TestCreditsRecords::deviceStartNeedsEveryKey()
{
    QJsonObject start = object(R"({"device_code":"d","user_code":"U-1","verification_uri":"https://p/d",
        "verification_uri_complete":"https://p/d?c=U-1","expires_in":600,"interval":5})");
    const auto decoded = NimbDeviceSignInStart::fromJson(start);
    QVERIFY(decoded);
    QCOMPARE(decoded->interval, 5);
    // Both sides are optionals, so this also fails if the second reading gives nothing.
    QCOMPARE(NimbDeviceSignInStart::fromJson(decoded->toJson()), decoded);
    // The object was accepted a moment ago, so taking out one key leaves that key as the only
    // cause of the refusal.
    start.remove(QStringLiteral("interval"));
    QVERIFY(!NimbDeviceSignInStart::fromJson(start));
}

void TestCreditsRecords::errorTexts_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");
    const QString host = NimbCreditsDefaults::portalHost();
    // The expected texts put the host in the middle of a sentence. It has to be a bare name, with
    // no scheme and no path.
    QVERIFY(!host.isEmpty() && !host.contains(QLatin1Char('/')));
    // The number is an index into the array in errorTexts(), so both lists must keep the same
    // order.
    QTest::newRow("insufficient") << 0
                                  << "Insufficient Quenvaris Credits. Top up at " + host
            + " or switch to your own API key / local Ollama."
                                  << "Quenvaris Krediniz yetersiz. " + host
            + " üzerinden kredi yükleyebilir veya kendi API anahtarınıza / yerel Ollama'ya geçebilirsiniz.";
    // Server text is passed on as received, with the status in front, and is the same in both
    // languages.
    QTest::newRow("server error") << 1 << "HTTP 500: boom" << "HTTP 500: boom";
    // A status of 0 stands for no answer at all and is printed like any other status.
    QTest::newRow("no HTTP answer") << 2 << "HTTP 0: No HTTP response" << "HTTP 0: No HTTP response";
    // The portal's own message is shown alone, with nothing added and nothing translated.
    QTest::newRow("sign-in failed") << 3 << "Portal said no" << "Portal said no";
    QTest::newRow("invalid gateway") << 4 << "Invalid Quenvaris API gateway URL."
                                     << "Geçersiz Quenvaris API geçit adresi.";
    QTest::newRow("not signed in") << 5 << "Connect your " + host + " account first to use Quenvaris Credits."
                                   << "Quenvaris Kredisi kullanmak için önce " + host + " hesabınızı bağlayın.";
    QTest::newRow("unauthorized") << 6 << "Your Quenvaris session expired. Please reconnect your " + host + " account."
                                  << "Quenvaris oturumunuzun süresi doldu. Lütfen " + host
            + " hesabınızı yeniden bağlayın.";
    QTest::newRow("timed out") << 7 << "Browser sign-in timed out. Please try connecting again."
                               << "Tarayıcı bağlantısı zaman aşımına uğradı. Lütfen yeniden bağlanmayı deneyin.";
    QTest::newRow("cancelled") << 8 << "Sign-in was cancelled." << "Hesap bağlantısı iptal edildi.";
}

void TestCreditsRecords::errorTexts()
{
    QFETCH(int, which);
    // New cases belong at the end, or the indexes in the data rows shift. The 12 given to the
    // first error appears in neither of its texts.
    const NimbCreditsError errors[] = {NimbCreditsError::insufficientCredits(12),
                                       NimbCreditsError::serverError(500, QStringLiteral("boom")),
                                       NimbCreditsError::serverError(0, QStringLiteral("No HTTP response")),
                                       NimbCreditsError::signInFailed(QStringLiteral("Portal said no")),
                                       NimbCreditsError::invalidGatewayURL(),
                                       NimbCreditsError::notSignedIn(),
                                       NimbCreditsError::unauthorized(),
                                       NimbCreditsError::signInTimedOut(),
                                       NimbCreditsError::signInCancelled()};
    const NimbCreditsError &error = errors[which];
    // The language is passed explicitly, so the result does not depend on the settings of the
    // machine that runs the test.
    QTEST(error.errorDescription(NimbLanguage::en), "english");
    QTEST(error.errorDescription(NimbLanguage::tr), "turkish");
    // Other languages without a pack fall back to English.
    QTEST(error.errorDescription(NimbLanguage::de), "english");
}

NIMB_TEST_GUILESS_MAIN(TestCreditsRecords)
#include "tst_credits_records.moc"
