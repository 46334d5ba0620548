// The state objects of the AI and credits views over the real credits store
// (fake gateway on loopback, a private D-Bus bus without a keyring) and the real
// catalog store (loopback catalog, Ollama and LM Studio servers): the language
// revision, the pill's label, tooltip and colours, the wallet's texts, the
// budget editor's typed caps and requests, and the settings card's
// configuration writes, rows and key feedback.

#include "AISettingsTestKit.h"
#include "CreditsTestKit.h"
#include "NimbAIUnifiedSettingsUIState.h"
#include "NimbAppBudgetSummaryUIState.h"
#include "NimbBudgetEditorUIState.h"
#include "NimbCreditsAccountManager.h"
#include "NimbCreditsAuthUIState.h"
#include "NimbCreditsHeaderPillUIState.h"
#include "NimbCreditsWalletPopoverUIState.h"
#include "NimbQuickPick.h"
#include "NimbTestMain.h"
#include "NimbUrlRecorder.h"

#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QJsonArray>
#include <QSignalSpy>

using namespace AISettingsTestKit;

namespace {

// The gateway is told to accept this token and the store is given the same one, so the two sides
// of signIn cannot drift apart.
const QString kToken = QStringLiteral("qv-state-token");

// Starts from a healthy profile of 12,500,000 micros at 1,000 micros a credit, that is 12,500
// credits, and lays `extra` over it. A null value removes the key, while an empty string stays:
// {"email", null} leaves no e-mail field, {"email", ""} leaves an empty one.
QJsonObject profileWith(const QJsonObject &extra)
{
    QJsonObject profile{{QStringLiteral("user_id"), QStringLiteral("u-1")},
                        {QStringLiteral("email"), QStringLiteral("viewer@example.org")},
                        {QStringLiteral("available_micros"), 12500000},
                        {QStringLiteral("credit_unit_micros"), 1000}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it.value().isNull())
            profile.remove(it.key());
        else
            profile.insert(it.key(), it.value());
    }
    return profile;
}

// The kind is fixed, since the tests vary only severity and message. The severity is passed on as
// written, which lets a row send "CRITICAL" in capitals.
QJsonObject warning(const char *severity, const char *message)
{
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("budget")},
                       {QStringLiteral("severity"), QString::fromUtf8(severity)},
                       {QStringLiteral("message"), QString::fromUtf8(message)}};
}

// Keeps the order of the rows, so comparing two results checks the order as well as the contents.
QStringList rowIds(const QList<NimbUnifiedModelRowItem> &rows)
{
    QStringList ids;
    for (const NimbUnifiedModelRowItem &row : rows)
        ids << row.id;
    return ids;
}

} // namespace

// The bus and the link recorder live for the whole class, while init and cleanup give each test
// row its own gateway, account manager and store. A test therefore starts signed out and in
// English, and calls signIn when it needs a profile. Functions ending in _data supply the rows for
// the test of the same name.
class TestAISettingsStates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void languageRevisionFollowsTheApplication();
    void pill_data();
    void pill();
    void pillRefreshesOnlyWhenStale();
    void wallet_data();
    void wallet();
    void summary_data();
    void summary();
    void editorOpensWithTheCurrentCaps();
    void typedCaps_data();
    void typedCaps();
    void clearRemovesTheCaps();
    void failedSaveShowsNothingInTheBlock();
    void deviceAddressesOpenOnlyOverHttps_data();
    void deviceAddressesOpenOnlyOverHttps();
    void cardRowsFromTheCatalogAndLocalServers();
    void cardChoicesWriteTheConfiguration();
    void cardFilterKeepsTheListModelConsistent();
    void cardManualFieldsAreStoredAsTyped();
    void cardKeyActionsReportTheKeyringOutcome();
    void cardAccountSection();

private:
    void signIn(const QJsonObject &profile);

    NimbPrivateSessionBus m_bus;
    // The store is built on the manager's raw pointer, so the manager has to live longer than the
    // store. cleanup resets the three in the opposite order for that reason.
    std::unique_ptr<FakeCreditsGateway> m_gateway;
    std::unique_ptr<NimbCreditsAccountManager> m_manager;
    std::unique_ptr<NimbCreditsAccountStore> m_store;
    // Registered with QDesktopServices by address, so it has to stay alive until cleanupTestCase
    // removes the handler.
    NimbUrlRecorder m_browser;
};

// The bus is started before any account manager exists, so keyring calls reach the private bus and
// not the desktop's own. The budget tests expect the application name set here, "NimbTV", in
// request bodies and paths.
void TestAISettingsStates::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("NimbTV"));
    QString why;
    // A failure in initTestCase makes Qt Test skip all the test functions, so none of them runs
    // without the private bus.
    if (!m_bus.start(&why))
        QFAIL(qPrintable(why));
    // Links with https now go to the recorder's open slot and no real browser starts. Other
    // schemes are not redirected.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
    NimbLanguage::setCurrent(NimbLanguage::en);
}

// The handler goes first, while the recorder it points to still exists.
void TestAISettingsStates::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    m_bus.stop();
}

// Runs before each data row too, not only before each function. The token is cleared before the
// store is built, so a token left by an earlier test cannot sign the new store in.
void TestAISettingsStates::init()
{
    m_gateway = std::make_unique<FakeCreditsGateway>();
    m_manager = std::make_unique<NimbCreditsAccountManager>();
    nimbRun(m_manager->clearLocalToken());
    m_store = std::make_unique<NimbCreditsAccountStore>(m_manager.get());
    m_browser.urls.clear();
}

// Language announcements arrive on a later turn of the event loop. They are delivered here, while
// the store is still alive, so none spills over into the next test.
void TestAISettingsStates::cleanup()
{
    NimbLanguage::setCurrent(NimbLanguage::en);
    QCoreApplication::processEvents();
    m_store.reset();
    m_manager.reset();
    m_gateway.reset();
}

// Can be called again in the same test to replace the profile, as the budget and account tests do.
// QVERIFY returns only from this helper: after a failure here the calling test goes on and may
// report further errors.
void TestAISettingsStates::signIn(const QJsonObject &profile)
{
    m_gateway->acceptToken(kToken, profile);
    QVERIFY(nimbRun(m_store->saveManualToken(kToken)));
    QVERIFY(m_store->profile());
}

// Compares an object that follows the application with one that has its own language. `following`
// is checked at once and later, because the revision must not move inside setCurrent itself.
void TestAISettingsStates::languageRevisionFollowsTheApplication()
{
    NimbLanguageAwareUIState following;
    NimbLanguageAwareUIState turkish;
    turkish.setLanguageOverride(NimbLanguage::tr);
    QSignalSpy changed(&following, &NimbLanguageAwareUIState::languageChanged);
    NimbLanguage::setCurrent(NimbLanguage::de);
    // Raised after the announcement, on the next turn of the event loop.
    QCOMPARE(following.languageRevision(), 0);
    NimbLanguage::setCurrent(NimbLanguage::tr);
    // Both changes, to de and to tr, were made before the event loop ran. They are still counted
    // one by one, 2 and not 1, and each raised its signal.
    QTRY_COMPARE(following.languageRevision(), 2);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(following.languageCode(), QStringLiteral("tr"));
    // An empty Turkish text falls back to the English one, so an untranslated label never shows
    // blank.
    QCOMPARE(following.t(QStringLiteral("Refresh"), QString()), QStringLiteral("Refresh"));

    NimbLanguage::setCurrent(NimbLanguage::en);
    // An override does not stop the revision from rising with the application's language; only the
    // texts stay Turkish.
    QTRY_COMPARE(turkish.languageRevision(), 3);
    QCOMPARE(turkish.languageCode(), QStringLiteral("tr"));
    QCOMPARE(turkish.t(QStringLiteral("Refresh"), QStringLiteral("Yenile")), QStringLiteral("Yenile"));
    QCOMPARE(following.t(QStringLiteral("Refresh"), QStringLiteral("Yenile")), QStringLiteral("Refresh"));
    turkish.setLanguageOverrideCode(QStringLiteral("nonsense"));
    // An unknown code does not leave the old override in place: tr is gone and the object reports
    // en, which is also the application's language at this point.
    QCOMPARE(turkish.languageCode(), QStringLiteral("en"));
}

// `profile` holds only what differs from the profileWith default and is ignored in the signed-out
// rows. An empty `language` means no override, so those rows use the application's English.
void TestAISettingsStates::pill_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QJsonObject>("profile");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("dot");
    QTest::addColumn<QString>("symbol"); // empty: no warning symbol
    const QJsonObject none;
    QTest::newRow("signed out") << false << none << "" << "Credits" << "Connect your quenvaris.com shared credits wallet"
                                << "textMuted" << "";
    QTest::newRow("signed out, Turkish") << false << none << "tr" << "Kredi"
                                         << "quenvaris.com ortak kredi cüzdanınızı bağlayın" << "textMuted" << "";
    QTest::newRow("healthy") << true << none << "" << "12,500 cr" << "12,500 cr · viewer@example.org" << "success" << "";
    // The language changes the grouping as well as the unit: 12,500 cr becomes 12.500 kr.
    QTest::newRow("healthy, Turkish") << true << none << "tr" << "12.500 kr" << "12.500 kr · viewer@example.org"
                                      << "success" << "";
    // Null removes the field from the profile, and the site name takes the place of the address in
    // the tooltip.
    QTest::newRow("no e-mail") << true << QJsonObject{{"email", QJsonValue::Null}} << "" << "12,500 cr"
                               << "12,500 cr · quenvaris.com" << "success" << "";
    // A unit of 0 would be a division by zero. It counts as 1 instead, so 2,500 micros show as
    // 2,500 credits.
    QTest::newRow("unit 0 divides by 1") << true << QJsonObject{{"credit_unit_micros", 0}, {"available_micros", 2500}}
                                         << "" << "2,500 cr" << "2,500 cr · viewer@example.org" << "success" << "";
    // An empty wallet is enough for the danger tone; the profile carries no warning and no
    // low_balance mark.
    QTest::newRow("nothing available") << true << QJsonObject{{"available_micros", 0}} << "" << "0 cr"
                                       << "0 cr · viewer@example.org" << "danger" << "danger";
    // The low_balance mark changes only the tones. Label and tooltip stay those of the healthy
    // row.
    QTest::newRow("low balance") << true << QJsonObject{{"low_balance", true}} << "" << "12,500 cr"
                                 << "12,500 cr · viewer@example.org" << "warning" << "warning";
    // Only the first warning reaches the tooltip, so "Second" must not appear anywhere.
    QTest::newRow("two warnings") << true
                                  << QJsonObject{{"budget_warnings", QJsonArray{warning("warning", "Near the daily cap"),
                                                                                warning("info", "Second")}}}
                                  << "" << "12,500 cr" << "12,500 cr · viewer@example.org — Near the daily cap"
                                  << "warning" << "warning";
    // The severity is compared without regard to case: "CRITICAL" has to give the same danger tone
    // as "critical".
    QTest::newRow("critical warning") << true
                                      << QJsonObject{{"budget_warnings", QJsonArray{warning("CRITICAL", "Cap reached")}}}
                                      << "" << "12,500 cr" << "12,500 cr · viewer@example.org — Cap reached" << "danger"
                                      << "danger";
}

// Each row is checked twice: once for what the pill shows from the store it is given, then again
// after a sign-out.
void TestAISettingsStates::pill()
{
    QFETCH(bool, signedIn);
    QFETCH(QJsonObject, profile);
    QFETCH(QString, language);
    QFETCH(QString, label);
    QFETCH(QString, tooltip);
    QFETCH(QString, dot);
    QFETCH(QString, symbol);
    // The sign-in comes before setStore, so the pill has to read a profile that is already there.
    // No change signal from the store helps it.
    if (signedIn)
        signIn(profileWith(profile));
    NimbCreditsHeaderPillUIState pill;
    pill.setLanguageOverrideCode(language);
    pill.setStore(m_store.get());
    QCOMPARE(pill.pillLabel(), label);
    QCOMPARE(pill.tooltipText(), tooltip);
    QCOMPARE(pill.statusTone(), dot);
    // The symbol's tone is checked only when a symbol is expected; the data has no value for it
    // otherwise.
    QCOMPARE(pill.showsWarningSymbol(), !symbol.isEmpty());
    if (!symbol.isEmpty())
        QCOMPARE(pill.symbolTone(), symbol);
    // The border takes over only the two alarming tones. With a dot of success or textMuted it
    // stays at borderSubtle.
    QCOMPARE(pill.borderTone(), dot == "warning" || dot == "danger" ? dot : QStringLiteral("borderSubtle"));

    // A store change redraws the pill at once; so does a sign-out.
    QSignalSpy changed(&pill, &NimbCreditsHeaderPillUIState::pillChanged);
    nimbRun(m_store->signOut());
    // In the signed-out rows the sign-out changes nothing, so no signal may come. In the others at
    // least one has to.
    QCOMPARE(changed.isEmpty(), !signedIn);
    QCOMPARE(pill.pillLabel(), language == "tr" ? QStringLiteral("Kredi") : QStringLiteral("Credits"));
}

// Uses the number of profile requests at the gateway to tell whether a view that appears asks
// again or is content with what the store has.
void TestAISettingsStates::pillRefreshesOnlyWhenStale()
{
    signIn(profileWith({}));
    // Taken after signIn, because signing in loads the profile too. Only requests beyond this
    // number come from the views.
    const int before = m_gateway->server.requestCount(QStringLiteral("/v1/me"));
    {
        NimbCreditsHeaderPillUIState pill;
        pill.setStore(m_store.get());
        pill.appeared();
        // A request that should not happen cannot be waited for, so the test allows 200 ms in
        // which a wrong one would reach the gateway.
        QTest::qWait(200);
    }
    NimbCreditsWalletPopoverUIState wallet;
    wallet.setStore(m_store.get());
    wallet.appeared();
    QTest::qWait(200);
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/me")), before);

    // Five minutes later the next appearance asks again.
    NimbCreditsClock late = NimbCreditsClock::system();
    // 301 seconds is one second past the five minutes, so the stored profile counts as old. The
    // function reads the real time at each call, so the moved clock keeps running.
    late.now = [] { return QDateTime::currentDateTimeUtc().addSecs(301); };
    m_store->setClock(late);
    NimbCreditsHeaderPillUIState pill;
    pill.setStore(m_store.get());
    pill.appeared();
    // The request is sent in the background, hence the repeated comparison. Exactly one more is
    // expected.
    QTRY_COMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/me")), before + 1);
}

// The default 12,500,000 micros give two figures: divided by the unit of 1,000 they are 12,500
// credits, divided by 1,000,000 they are 12.50 dollars.
void TestAISettingsStates::wallet_data()
{
    QTest::addColumn<QJsonObject>("profile");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("dollars");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("email");
    QTest::newRow("English") << QJsonObject{} << "en" << "12,500 cr" << "≈ $12.50" << "" << "viewer@example.org";
    // Credits follow the language's grouping, but the dollar amount keeps its point in Turkish as
    // well.
    QTest::newRow("Turkish keeps a dollar point") << QJsonObject{} << "tr" << "12.500 kr" << "≈ $12.50" << ""
                                                  << "viewer@example.org";
    // One micro is less than a credit and shows as 0. The line still appears, because it depends
    // on the held amount being above 0 and not on the rounded number.
    QTest::newRow("one micro held") << QJsonObject{{"held_micros", 1}} << "en" << "12,500 cr" << "≈ $12.50"
                                    << "· Held: 0" << "viewer@example.org";
    // 2,500,000 held micros at 1,000 a credit are 2,500 credits, written 2.500 in Turkish. The
    // empty e-mail stays empty here, unlike in the pill's tooltip, where the site name steps in.
    QTest::newRow("held, no e-mail") << QJsonObject{{"held_micros", 2500000}, {"email", ""}} << "tr" << "12.500 kr"
                                     << "≈ $12.50" << "· Bloke: 2.500" << "";
    // A debt is shown as 0 in both figures, never with a minus sign.
    QTest::newRow("negative balance") << QJsonObject{{"available_micros", -4000000}} << "en" << "0 cr" << "≈ $0.00"
                                      << "" << "viewer@example.org";
}

// Unlike in pill(), the store is set while signed out and the sign-in follows, so the wallet has
// to notice the store's change by itself.
void TestAISettingsStates::wallet()
{
    QFETCH(QJsonObject, profile);
    QFETCH(QString, language);
    QFETCH(QString, balance);
    QFETCH(QString, dollars);
    QFETCH(QString, held);
    QFETCH(QString, email);
    NimbCreditsWalletPopoverUIState wallet;
    wallet.setLanguageOverrideCode(language);
    wallet.setStore(m_store.get());
    QVERIFY(!wallet.showsWallet());
    QVERIFY(wallet.introText().contains(QStringLiteral("quenvaris.com")));
    signIn(profileWith(profile));
    QVERIFY(wallet.showsWallet());
    QCOMPARE(wallet.balanceText(), balance);
    QCOMPARE(wallet.dollarText(), dollars);
    QCOMPARE(wallet.heldText(), held);
    QCOMPARE(wallet.email(), email);
    // The portal pages open in the wallet's language.
    wallet.openTopUpPage();
    // init emptied the recorder, so this one address comes from openTopUpPage.
    QCOMPARE(m_browser.urls.size(), 1);
    QCOMPARE(m_browser.urls.first().path(), language == "tr" ? QStringLiteral("/kredi") : QStringLiteral("/en/credits"));
}

// Limits and spending are given in credits here, not in micros. `todayTint` does double duty: an
// empty value also means that the day counts as uncapped.
void TestAISettingsStates::summary_data()
{
    QTest::addColumn<QJsonObject>("budget"); // empty: none
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("today");
    QTest::addColumn<QString>("todayTint"); // empty: no bar
    QTest::addColumn<QString>("month");
    QTest::newRow("no budget") << QJsonObject{} << "en" << "" << "" << "" << "";
    // A limit of 0 means no cap, so there is nothing to compare with: the ratio of 0.7 gives
    // neither a percentage nor a bar.
    QTest::newRow("no daily cap, ratio ignored")
        << QJsonObject{{"daily_limit_credits", 0}, {"daily_ratio", 0.7}, {"spent_today_credits", 3.5}} << "en" << ""
        << "3.5 cr · No cap" << "" << "0 cr · No cap";
    // Without a ratio from the gateway it is worked out: 8 / 10 gives 80%, which is already in the
    // warning tone although near_limit is not set.
    QTest::newRow("spent / limit") << QJsonObject{{"daily_limit_credits", 10}, {"spent_today_credits", 8}} << "en" << ""
                                   << "8 / 10 cr (80%)" << "warning" << "0 cr · No cap";
    // 9 of 10 would be 90%, but the 0.5 that was sent wins, for the tint as well. The month has no
    // ratio, so 12.5 / 50 is worked out as 25%.
    QTest::newRow("the gateway's ratio wins")
        << QJsonObject{{"daily_limit_credits", 10}, {"spent_today_credits", 9}, {"daily_ratio", 0.5},
                       {"monthly_limit_credits", 50}, {"spent_month_credits", 12.5}}
        << "en" << "" << "9 / 10 cr (50%)" << "success" << "12.5 / 50 cr (25%)";
    // 12.345 would be about 1235%; the text stops at 999%. With both marks set, the badge for the
    // reached cap goes before the one for being near it.
    QTest::newRow("way over") << QJsonObject{{"daily_limit_credits", 1}, {"daily_ratio", 12.345}, {"exceeded", true},
                                             {"near_limit", true}}
                              << "en" << "Cap Reached" << "0 / 1 cr (999%)" << "danger" << "0 cr · No cap";
    // 0.625 is exactly 62.5%, which becomes 63%. Rounding halves to the even number would give
    // 62%.
    QTest::newRow("halves away from zero") << QJsonObject{{"daily_limit_credits", 8}, {"daily_ratio", 0.625}} << "en"
                                           << "" << "0 / 8 cr (63%)" << "success" << "0 cr · No cap";
    // 99.9% is written as 100%, yet the tone stays at warning. The rounded text must not turn a
    // cap that is not reached into a danger state.
    QTest::newRow("just under one") << QJsonObject{{"daily_limit_credits", 8}, {"daily_ratio", 0.999}, {"near_limit", true}}
                                    << "tr" << "Limite Yakın" << "0 / 8 kr (100%)" << "warning" << "0 kr · Limitsiz";
}

// An empty budget object stands for no budget at all: the setter is then not called, and hasBudget
// has to be false.
void TestAISettingsStates::summary()
{
    QFETCH(QJsonObject, budget);
    QFETCH(QString, language);
    QFETCH(QString, badge);
    QFETCH(QString, today);
    QFETCH(QString, todayTint);
    QFETCH(QString, month);
    NimbAppBudgetSummaryUIState summary;
    summary.setAppName(QStringLiteral("NimbTV"));
    summary.setLanguageCode(language);
    if (!budget.isEmpty()) {
        // The rows leave the app name out, and it is added here before parsing. The parsed value
        // is dereferenced without a test, so each row has to be a budget that fromJson accepts.
        budget.insert(QStringLiteral("app"), QStringLiteral("NimbTV"));
        summary.setBudgetVariant(QVariant::fromValue(*NimbAppBudgetStatus::fromJson(budget)));
    }
    QCOMPARE(summary.hasBudget(), !budget.isEmpty());
    QCOMPARE(summary.badgeText(), badge);
    QCOMPARE(summary.title(), language == "tr" ? QStringLiteral("NimbTV Harcaması") : QStringLiteral("NimbTV Spending"));
    // Without a budget only the replacement text is checked; the day and month figures have no
    // expected values in that row.
    if (budget.isEmpty()) {
        QCOMPARE(summary.noBudgetText(), QStringLiteral("No spending cap configured for NimbTV yet."));
        return;
    }
    QCOMPARE(summary.today().amountText, today);
    QCOMPARE(summary.today().capped, !todayTint.isEmpty());
    QCOMPARE(summary.today().tint, todayTint);
    QCOMPARE(summary.month().amountText, month);
}

// The fields are filled when the editor opens, not when the store changes. Closing and opening
// again is what brings in the caps of the new profile.
void TestAISettingsStates::editorOpensWithTheCurrentCaps()
{
    NimbBudgetEditorUIState editor;
    editor.setStore(m_store.get());
    // Opened while signed out: there are no caps to read, so the field is blank and there is
    // nothing to clear.
    editor.toggle();
    QVERIFY(editor.isExpanded());
    QCOMPARE(editor.dailyLimitText(), QString());
    QVERIFY(!editor.showsClear());
    editor.toggle();

    signIn(profileWith({{"current_app_budget", QJsonObject{{"app", "NimbTV"}, {"daily_limit_credits", 25},
                                                            {"monthly_limit_credits", 12.5}}}}));
    QVERIFY(editor.showsClear());
    // Text set while the editor is closed is replaced on opening, so a leftover draft cannot hide
    // the real cap.
    editor.setDailyLimitText(QStringLiteral("typed before"));
    editor.toggle();
    // A whole cap is written without decimals, 25, and any other with two, so 12.5 becomes 12.50.
    QCOMPARE(editor.dailyLimitText(), QStringLiteral("25"));
    QCOMPARE(editor.monthlyLimitText(), QStringLiteral("12.50"));
    // A budget record without a cap above 0 offers no Clear.
    signIn(profileWith({{"current_app_budget", QJsonObject{{"app", "NimbTV"}, {"daily_limit_credits", 0}}}}));
    QVERIFY(!editor.showsClear());
}

// Null and undefined differ here: null is sent as JSON null and means no cap, while undefined
// means the input is refused and no request leaves. A refusal concerns the whole form, so both
// columns are undefined together.
void TestAISettingsStates::typedCaps_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("daily");
    QTest::addColumn<QString>("monthly");
    QTest::addColumn<QJsonValue>("sentDaily"); // undefined: nothing sent
    QTest::addColumn<QJsonValue>("sentMonthly");
    const QJsonValue null(QJsonValue::Null);
    const QJsonValue nothing(QJsonValue::Undefined);
    // A single digit after the comma cannot be a group of thousands, so "7,5" is read as 7.5 even
    // in English.
    QTest::newRow("space grouping, decimal comma") << "en" << "1 000" << "7,5" << QJsonValue(1000.0) << QJsonValue(7.5);
    // Three digits after an English comma are a group, so this is 1000 and not 1.
    QTest::newRow("English thousands") << "en" << "1,000" << "" << QJsonValue(1000.0) << null;
    QTest::newRow("Turkish thousands") << "tr" << "1.000" << "12,5" << QJsonValue(1000.0) << QJsonValue(12.5);
    // In Turkish the point separates thousands, but "12.5" has only one digit after it and is read
    // as a decimal. The month holds only spaces, which counts as blank.
    QTest::newRow("Turkish decimal point") << "tr" << "12.5" << "  " << QJsonValue(12.5) << null;
    QTest::newRow("both blank") << "en" << "" << "" << null << null;
    // A typed 0 is sent as null, the same as a blank field, and not as a cap of 0 credits.
    QTest::newRow("zero is no cap") << "en" << "0" << "30" << null << QJsonValue(30.0);
    // "1.000" may mean 1 to an English reader and 1000 to a Turkish one. It is refused, since a
    // wrong guess would change the cap a thousandfold.
    QTest::newRow("English reads two ways") << "en" << "1.000" << "" << nothing << nothing;
    // The mirror case of the row above. The daily 5 is fine on its own, but one unclear field
    // holds back the whole save.
    QTest::newRow("Turkish reads two ways") << "tr" << "5" << "2,500" << nothing << nothing;
    QTest::newRow("negative") << "en" << "-5" << "10" << nothing << nothing;
    QTest::newRow("a word") << "tr" << "on" << "" << nothing << nothing;
    QTest::newRow("infinity") << "en" << "" << "inf" << nothing << nothing;
    // Two points cannot both be decimal points, and English does not group with them. The text is
    // refused and not read as a million.
    QTest::newRow("English, two decimal points") << "en"
                                                 << "1.000.000"
                                                 << "" << nothing << nothing;
    QTest::newRow("Turkish, two decimal commas") << "tr"
                                                 << ""
                                                 << "1,000,000" << nothing << nothing;
    // The same text as in the English row above, accepted here because the point is the Turkish
    // thousands separator.
    QTest::newRow("Turkish millions") << "tr"
                                      << "1.000.000"
                                      << "" << QJsonValue(1000000.0) << null;
    QTest::newRow("English millions") << "en"
                                      << ""
                                      << "1,000,000" << null << QJsonValue(1000000.0);
}

// Types the two fields, saves, and compares the request that reached the gateway with the row's
// expected values.
void TestAISettingsStates::typedCaps()
{
    QFETCH(QString, language);
    QFETCH(QString, daily);
    QFETCH(QString, monthly);
    QFETCH(QJsonValue, sentDaily);
    QFETCH(QJsonValue, sentMonthly);
    signIn(profileWith({}));
    m_gateway->server.route(QStringLiteral("/v1/app-budgets"), FakeCreditsGateway::json(200, QJsonObject{}));
    NimbBudgetEditorUIState editor;
    editor.setStore(m_store.get());
    editor.setLanguageCode(language);
    // Opening fills the fields from the profile, so it has to come before the typing, which it
    // would otherwise overwrite.
    editor.toggle();
    editor.setDailyLimitText(daily);
    editor.setMonthlyLimitText(monthly);
    // Drops the sign-in traffic from the log, so the requests read below start with the save.
    m_gateway->server.clearLog();
    nimbRun(editor.saveCapsTask());

    const QList<NimbLoopbackHttpServer::Request> puts = m_gateway->server.requests();
    // In the data both columns are undefined or neither is, so testing one of them is enough.
    if (sentDaily.isUndefined()) {
        QCOMPARE(editor.validationErrorText(),
                 language == "tr" ? QStringLiteral("Geçerli, negatif olmayan sayılar girin (limitsiz için boş bırakın).")
                                  : QStringLiteral("Enter valid non-negative numbers (or leave blank for unlimited)."));
        QVERIFY(!editor.savedNotice());
        QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/app-budgets")), 0);
        return;
    }
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/app-budgets")), 1);
    QJsonObject body;
    // The save may be followed by other requests, so the body is picked by its path and not by its
    // position.
    for (const auto &request : puts) {
        if (request.path == QStringLiteral("/v1/app-budgets")) {
            QCOMPARE(request.method, QByteArray("PUT"));
            body = QJsonDocument::fromJson(request.body).object();
        }
    }
    // The whole object is compared. A cap that is not set has to be present as null; leaving the
    // key out would fail here.
    QCOMPARE(body, (QJsonObject{{"app", "NimbTV"}, {"daily_limit_credits", sentDaily}, {"monthly_limit_credits", sentMonthly}}));
    QCOMPARE(editor.savedNoticeText(),
             language == "tr" ? QStringLiteral("Uygulama limitleri güncellendi.") : QStringLiteral("App limits updated."));
    QVERIFY(!editor.validationError());
    // The fields keep what was typed.
    QCOMPARE(editor.dailyLimitText(), daily);
}

// A monthly cap alone is enough for clearing. The app's name is part of the path, unlike in a
// save, where it travels in the body.
void TestAISettingsStates::clearRemovesTheCaps()
{
    signIn(profileWith({{"current_app_budget", QJsonObject{{"app", "NimbTV"}, {"monthly_limit_credits", 40}}}}));
    m_gateway->server.route(QStringLiteral("/v1/app-budgets/NimbTV"), FakeCreditsGateway::json(200, QJsonObject{}));
    NimbBudgetEditorUIState editor;
    editor.setStore(m_store.get());
    editor.setLanguageCode(QStringLiteral("tr"));
    editor.toggle();
    QCOMPARE(editor.monthlyLimitText(), QStringLiteral("40"));
    nimbRun(editor.clearCapsTask());
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/app-budgets/NimbTV")), 1);
    // The field is emptied by the clearing itself; the editor is not opened again in between.
    QCOMPARE(editor.monthlyLimitText(), QString());
    QCOMPARE(editor.savedNoticeText(), QStringLiteral("Limitler kaldırıldı."));
}

// A refusal by the gateway is not a typing error, so the editor shows neither its notice nor its
// validation text. The reason is left in the store's lastError, and the typed cap stays for
// another attempt.
void TestAISettingsStates::failedSaveShowsNothingInTheBlock()
{
    signIn(profileWith({}));
    m_gateway->server.route(QStringLiteral("/v1/app-budgets"), FakeCreditsGateway::text(500, "budget service down"));
    NimbBudgetEditorUIState editor;
    editor.setStore(m_store.get());
    editor.toggle();
    editor.setDailyLimitText(QStringLiteral("10"));
    nimbRun(editor.saveCapsTask());
    QVERIFY(!editor.savedNotice());
    QVERIFY(!editor.validationError());
    QCOMPARE(editor.dailyLimitText(), QStringLiteral("10"));
    // lastError is optional, so it is tested before it is read. It has to carry the text of the
    // gateway's reply.
    QVERIFY(m_store->lastError() && m_store->lastError()->contains(QStringLiteral("budget service down")));
}

// An empty `opened` covers two checks in the test: no address is offered, and asking to open it
// does nothing.
void TestAISettingsStates::deviceAddressesOpenOnlyOverHttps_data()
{
    QTest::addColumn<QString>("complete");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("opened"); // empty: no "Open" button
    // The complete address already holds the code, so it is preferred to the plain one.
    QTest::newRow("complete address") << "https://quenvaris.com/d?c=1" << "https://quenvaris.com/d" << "https://quenvaris.com/d?c=1";
    // An empty complete address counts as missing and the plain one is used.
    QTest::newRow("empty complete, plain") << "" << "https://quenvaris.com/d" << "https://quenvaris.com/d";
    // Both addresses are well formed, but neither uses https, so none is offered.
    QTest::newRow("plain http") << "http://quenvaris.example/d?c=1" << "http://quenvaris.example/d" << "";
    QTest::newRow("script and file") << "javascript:alert(1)" << "file:///etc/passwd" << "";
}

// Runs a device sign-in up to the point where it waits for approval, then cancels it.
void TestAISettingsStates::deviceAddressesOpenOnlyOverHttps()
{
    QFETCH(QString, complete);
    QFETCH(QString, plain);
    QFETCH(QString, opened);
    // The interval of 600 seconds is far longer than the test runs, so polling for the approval
    // does not disturb the waiting state checked below.
    m_gateway->server.route(QStringLiteral("/v1/device/code"),
                            FakeCreditsGateway::json(200, QJsonObject{{"device_code", "dc"}, {"user_code", "AB12-CD34"},
                                                                      {"verification_uri", plain},
                                                                      {"verification_uri_complete", complete},
                                                                      {"expires_in", 600}, {"interval", 600}}));
    NimbCreditsAuthUIState auth;
    auth.setStore(m_store.get());
    auth.startDeviceSignIn();
    QTRY_COMPARE(auth.deviceUserCode(), QStringLiteral("AB12-CD34"));
    QCOMPARE(auth.waitingText(), QStringLiteral("Waiting for device approval in browser…"));
    QVERIFY(!auth.browserSignInRunning());
    // For the refused rows this compares with QUrl of an empty string, which equals an empty QUrl.
    QCOMPARE(auth.deviceVerificationURLValue(), QUrl(opened));
    // Forgets whatever starting the sign-in may have opened, so only the explicit request below is
    // counted.
    m_browser.urls.clear();
    auth.openVerificationPage();
    QCOMPARE(m_browser.urls.size(), opened.isEmpty() ? 0 : 1);
    auth.cancelSignIn();
    // Cancelling takes effect on a later turn of the event loop. Waiting for it keeps cleanup from
    // destroying the store with a sign-in still running.
    QTRY_VERIFY(!m_store->isSigningIn());
    QCOMPARE(auth.deviceUserCode(), QString());
}

// Follows the first appearance of the card, from an empty store to a full list, and then a
// language change.
void TestAISettingsStates::cardRowsFromTheCatalogAndLocalServers()
{
    CatalogRig rig;
    NimbAISettingsHost host;
    NimbAIUnifiedSettingsUIState card;
    // Attached before there are rows, so Qt's tester checks each insert, removal and change the
    // list announces during the load.
    QAbstractItemModelTester tester(card.models(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    card.setHost(&host);
    card.setCreditsStore(m_store.get());
    card.setCatalogStore(rig.store.get());
    QSignalSpy rowsChanged(&card, &NimbAIUnifiedSettingsUIState::rowsChanged);
    nimbRun(card.appearedTask());
    QVERIFY(rowsChanged.size() >= 2);
    // Three Quenvaris rows that sampleCatalog does not contain come first, then the two discovered
    // models without a catalog record. The five catalog models follow: llama3.2, which is
    // installed, before the cloud models in their sort order, and gemma3:12b, which is not
    // installed, at the end.
    QCOMPARE(rowIds(card.allRows()),
             (QStringList{"quenvaris/quenvaris-auto", "quenvaris/quenvaris-agent-pro", "quenvaris/quenvaris-doc-fast",
                          "ollama/qwen2.5-coder:7b", "lmstudio/phi-4-mini", "ollama/llama3.2", "openai/gpt-5-mini",
                          "anthropic/claude-sonnet-4-5", "google/gemini-2.5-flash", "ollama/gemma3:12b"}));
    QCOMPARE(card.rowCount(), 10);
    QCOMPARE(card.browserTitle(), QStringLiteral("Browse & search all models (10 models)"));
    // The three local models are qwen2.5-coder:7b, phi-4-mini and llama3.2; gemma3:12b is local
    // but not installed and does not count.
    QCOMPARE(card.catalogStatusText(), QStringLiteral("2026.12.9-test · 10 models · 3 local installed"));
    const NimbUnifiedModelRowItem &llama = card.allRows()[5];
    QVERIFY(llama.isInstalledLocally);
    // The size can only come from Ollama's reply, since the catalog record has none. It shows that
    // the catalog record and the discovered model became one row.
    QCOMPARE(llama.localSizeBytes, std::optional<qint64>(2019393189));

    // The credits refresh came first (signed out: no profile call), then the catalog.
    QCOMPARE(rig.catalog.requestCount(QStringLiteral("/models.json")), 1);
    QCOMPARE(rig.ollama.requestCount(QStringLiteral("/api/tags")), 1);
    QCOMPARE(rig.lmStudio.requestCount(QStringLiteral("/v1/models")), 1);

    // A language change rebuilds the rows in the new language.
    card.setLanguageOverride(NimbLanguage::tr);
    QCOMPARE(card.allRows()[0].displayName, QStringLiteral("Quenvaris Auto (Akıllı Maliyet Yönlendirici)"));
    QCOMPARE(card.browserTitle(), QStringLiteral("Tüm modelleri gör ve ara (10 model)"));
}

// Walks one card through the choices in sequence. Each step starts from the configuration the step
// before left in the host, so the order matters.
void TestAISettingsStates::cardChoicesWriteTheConfiguration()
{
    CatalogRig rig;
    // The catalog is loaded before the card gets the store, so the quick picks can be read
    // straight away.
    nimbRun(rig.store->refresh(false, true));
    NimbAISettingsHost host(NimbAIConfig::make(NimbAIProvider::quenvarisCredits));
    NimbAIUnifiedSettingsUIState card;
    card.setHost(&host);
    card.setCatalogStore(rig.store.get());
    // Reads the list afresh at each call, since the selection marks change with every choice.
    const auto picks = [&] { return card.quickPicks()->items<NimbQuickPick>(); };
    QStringList kinds;
    for (const NimbQuickPick &pick : picks())
        kinds << pick.kind + "=" + pick.rowId;
    // The local pick is an installed model that the catalog does not know, placed ahead of
    // llama3.2, just as in the row order.
    QCOMPARE(kinds, (QStringList{"auto=quenvaris/quenvaris-auto", "fast=openai/gpt-5-mini",
                                 "capable=anthropic/claude-sonnet-4-5", "local=ollama/qwen2.5-coder:7b"}));
    QVERIFY(picks()[0].isSelected);
    QCOMPARE(card.activeModelText(), QStringLiteral("Quenvaris Auto (Smart Cost Router)"));

    // Credits mode: a cloud row stays on the gateway under its catalog id.
    QSignalSpy selection(&card, &NimbAIUnifiedSettingsUIState::selectionChanged);
    card.chooseRow(QStringLiteral("anthropic/claude-sonnet-4-5"));
    // The gateway is the fake one the environment names.
    QCOMPARE(host.config(), (NimbAIConfig{NimbAIProvider::quenvarisCredits,
                                          m_gateway->address() + QStringLiteral("/v1/ai/chat/completions"),
                                          QStringLiteral("anthropic/claude-sonnet-4-5")}));
    QVERIFY(!selection.isEmpty());
    // The mark has to move: the old pick loses it and the chosen one gains it.
    QVERIFY(picks()[2].isSelected && !picks()[0].isSelected);
    QCOMPARE(card.activeModelText(), QStringLiteral("Claude Sonnet 4.5"));

    // The own-key back end: defaults, the cloud filter, no feedback.
    card.setSelectedCategoryRaw(QStringLiteral("vision"));
    card.selectProvider(QStringLiteral("openAI"));
    QCOMPARE(host.config(), (NimbAIConfig{NimbAIProvider::openAI, QStringLiteral("https://api.openai.com/v1/chat/completions"),
                                          QStringLiteral("gpt-4o-mini")}));
    QCOMPARE(card.selectedCategoryRaw(), QStringLiteral("cloud"));
    // Own-key mode: the same row goes to its provider's address (OpenAI's for a
    // provider that does not speak its format) under its model id.
    card.chooseRow(QStringLiteral("anthropic/claude-sonnet-4-5"));
    // With an own key the gateway's prefix is dropped: "anthropic/claude-sonnet-4-5" is sent as
    // "claude-sonnet-4-5", the record's apiModelId.
    QCOMPARE(host.config().model, QStringLiteral("claude-sonnet-4-5"));
    QCOMPARE(host.config().endpointURL, QStringLiteral("https://api.openai.com/v1/chat/completions"));
    card.chooseRow(QStringLiteral("openai/gpt-5-mini"));
    QCOMPARE(host.config().model, QStringLiteral("gpt-5-mini"));

    // Local rows: Ollama by its tag, LM Studio through its catalog base.
    card.chooseRow(QStringLiteral("ollama/llama3.2"));
    // Address and port come from the catalog's provider record, base plus /api/chat, and not from
    // the loopback server the rig used to list the models.
    QCOMPARE(host.config(), (NimbAIConfig{NimbAIProvider::ollamaLocal, QStringLiteral("http://127.0.0.1:11434/api/chat"),
                                          QStringLiteral("llama3.2")}));
    card.chooseRow(QStringLiteral("lmstudio/phi-4-mini"));
    // LM Studio has no provider value of its own here: it speaks OpenAI's format, so the choice is
    // openAI with a local address.
    QCOMPARE(host.config(), (NimbAIConfig{NimbAIProvider::openAI, QStringLiteral("http://127.0.0.1:1234/v1/chat/completions"),
                                          QStringLiteral("phi-4-mini")}));
    // Choosing Ollama with local models discovered points the browser at them.
    card.selectProvider(QStringLiteral("ollamaLocal"));
    QCOMPARE(card.selectedCategoryRaw(), QStringLiteral("installed"));
    // The model before this was phi-4-mini, so llama3.2 was put there by the change of provider.
    QCOMPARE(host.config().model, QStringLiteral("llama3.2"));
    // The host may replace the configuration too: the card follows.
    host.setConfig({NimbAIProvider::openAI, QStringLiteral("https://x.example/v1"), QStringLiteral("GPT-5-MINI ")});
    // Capitals and the space at the end do not hide the catalog record: "GPT-5-MINI " still finds
    // the name of gpt-5-mini.
    QCOMPARE(card.activeModelText(), QStringLiteral("GPT-5 mini"));
    QCOMPARE(card.endpointURL(), QStringLiteral("https://x.example/v1"));
}

// Moves the filter through a chain of states. After each step the visible rows have to equal a
// list worked out from scratch, while the tester checks the signals that led there.
void TestAISettingsStates::cardFilterKeepsTheListModelConsistent()
{
    CatalogRig rig;
    nimbRun(rig.store->refresh(false, true));
    NimbAIUnifiedSettingsUIState card;
    QAbstractItemModelTester tester(card.models(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    NimbAISettingsHost host;
    card.setHost(&host);
    card.setCatalogStore(rig.store.get());
    QCOMPARE(card.models()->count(), 10);
    const auto shown = [&] { return rowIds(card.models()->visibleRows()); };
    // Applies each row's own matches() to all rows in order, without the list model's incremental
    // work, so it serves as the reference.
    const auto expected = [&] {
        QStringList ids;
        for (const NimbUnifiedModelRowItem &row : card.allRows()) {
            if (row.matches(card.selectedCategory(), card.searchQuery()))
                ids << row.id;
        }
        return ids;
    };
    // The steps narrow the list, widen it, swap it for another category and empty it with "zzz"
    // before filling it again. Each starts from the rows the one before left, which is where a
    // wrong insert or removal would show.
    const QList<std::pair<QString, QString>> steps{
        {"local", ""}, {"local", "q"}, {"all", "q"}, {"all", "qw"}, {"vision", ""}, {"cloud", "gem"},
        {"installed", ""}, {"all", "zzz"}, {"all", ""}, {"reasoning", "claude"}, {"quenvaris", ""}};
    for (const auto &[category, query] : steps) {
        // Category and query are set one after the other, so the list also passes through the
        // mixed state between them.
        card.setSelectedCategoryRaw(category);
        card.setSearchQuery(query);
        QCOMPARE(shown(), expected());
    }
    QCOMPARE(shown(), (QStringList{"quenvaris/quenvaris-auto", "quenvaris/quenvaris-agent-pro",
                                   "quenvaris/quenvaris-doc-fast"}));
    // Only the rows whose mark changed are reported.
    QSignalSpy dataChanged(card.models(), &QAbstractItemModel::dataChanged);
    card.chooseRow(QStringLiteral("quenvaris/quenvaris-doc-fast"));
    // One report for the row that gains the mark and one for the row that loses it. Both are
    // visible, because the last step left the Quenvaris category selected.
    QCOMPARE(dataChanged.size(), 2);
    const QModelIndex doc = card.models()->index(2);
    QVERIFY(card.models()->data(doc, NimbUnifiedModelListModel::IsSelectedRole).toBool());
    QVERIFY(!card.models()->data(card.models()->index(0), NimbUnifiedModelListModel::IsSelectedRole).toBool());
}

// The host gets the typed text unchanged, spaces and line break included. Only what the card
// derives from it, such as the address the key goes to, ignores them.
void TestAISettingsStates::cardManualFieldsAreStoredAsTyped()
{
    NimbAISettingsHost host(NimbAIConfig::make(NimbAIProvider::openAI));
    NimbAIUnifiedSettingsUIState card;
    card.setHost(&host);
    QSignalSpy configChanged(&card, &NimbAIUnifiedSettingsUIState::configChanged);
    card.setEndpointText(QStringLiteral(" http://my-llm.lan:8080/v1/chat "));
    card.setModelText(QStringLiteral("My Model\n"));
    QCOMPARE(host.config(), (NimbAIConfig{NimbAIProvider::openAI, QStringLiteral(" http://my-llm.lan:8080/v1/chat "),
                                          QStringLiteral("My Model\n")}));
    // One signal for each of the two fields.
    QCOMPARE(configChanged.size(), 2);
    // Reduced to host and port: the space in front and the path are left out, but 8080 stays,
    // since it is part of where the key goes.
    QCOMPARE(card.keyDestinationText(), QStringLiteral("Your key is sent only to my-llm.lan:8080."));
    QSignalSpy destination(&card, &NimbAIUnifiedSettingsUIState::keyDestinationChanged);
    card.setLanguageOverride(NimbLanguage::tr);
    // The address is the same, but the sentence around it is translated, so the text has to be
    // announced again.
    QCOMPARE(destination.size(), 1);
    QCOMPARE(card.keyDestinationText(), QStringLiteral("Anahtarınız yalnızca my-llm.lan:8080 adresine gönderilir."));
    // Without an override the card goes back to the application's English, which the texts below
    // expect.
    card.setLanguageOverride(std::nullopt);
    card.setEndpointText(QString());
    // An emptied field is stored as empty. The provider's default appears only as a placeholder
    // and is not written into the configuration.
    QCOMPARE(host.config().endpointURL, QString());
    QCOMPARE(card.endpointPlaceholder(), QStringLiteral("https://api.openai.com/v1/chat/completions"));
    QCOMPARE(card.modelPlaceholder(), QStringLiteral("gpt-4o-mini"));
    QCOMPARE(card.keyDestinationText(), QStringLiteral("The endpoint is not a valid address; no key is sent."));
}

// Uses one host and card with three outcomes in turn: a save that fails, a save that works and a
// removal that throws.
void TestAISettingsStates::cardKeyActionsReportTheKeyringOutcome()
{
    // This bus has no keyring: the host's save fails and the card says so.
    NimbAISettingsHost host(NimbAIConfig::make(NimbAIProvider::openAI));
    keepKeysInTheKeyring(host, QStringLiteral("com.example.ai-key"), QStringLiteral("openai"));
    NimbAIUnifiedSettingsUIState card;
    card.setHost(&host);
    card.setLanguageOverride(NimbLanguage::tr);
    card.setApiKeyInput(QStringLiteral("  sk-test-123 \n"));
    QVERIFY(card.canSaveAPIKey());
    nimbRun(card.saveAPIKeyTask());
    QVERIFY(card.apiKeyFeedbackIsError());
    QVERIFY2(card.apiKeyFeedbackText().startsWith(QStringLiteral("API anahtarı kaydedilemedi: keyring: ")),
             qPrintable(card.apiKeyFeedbackText()));
    // A failed save leaves the input exactly as typed, spaces and line break too, so that nothing
    // has to be entered again.
    QCOMPARE(card.apiKeyInput(), QStringLiteral("  sk-test-123 \n"));
    // The card must not claim a stored key after a failure.
    QVERIFY(!host.hasSavedAPIKey());

    // A host that stores the key: the trimmed key reaches it, the field empties.
    QString received;
    // Replaces the keyring action. `received` is captured by reference and is declared in the
    // test, so it outlives the save run below.
    host.setSaveAPIKeyAction([&received](QString key) -> QCoro::Task<NimbAISettingsHost::KeyOutcome> {
        received = key;
        co_return std::nullopt;
    });
    card.setLanguageOverride(NimbLanguage::en);
    // Sends the text that is still in the field from the failed attempt. It arrives trimmed as
    // "sk-test-123", while the field itself was never trimmed.
    nimbRun(card.saveAPIKeyTask());
    QCOMPARE(received, QStringLiteral("sk-test-123"));
    QCOMPARE(card.apiKeyInput(), QString());
    QCOMPARE(card.apiKeyFeedbackText(), QStringLiteral("API key saved."));
    QVERIFY(!card.apiKeyFeedbackIsError());
    card.setApiKeyInput(QStringLiteral("   "));
    // Only spaces count as no key, so there is nothing to save.
    QVERIFY(!card.canSaveAPIKey());
    // A provider choice clears the feedback and keeps the typed key.
    card.setApiKeyInput(QStringLiteral("sk-next"));
    // The host already uses openAI. Choosing the same provider again still clears the feedback.
    card.selectProvider(QStringLiteral("openAI"));
    QVERIFY(!card.apiKeyFeedback());
    QCOMPARE(card.apiKeyInput(), QStringLiteral("sk-next"));
    // A host action that throws reports its error.
    host.setClearAPIKeyAction([]() -> QCoro::Task<NimbAISettingsHost::KeyOutcome> {
        throw std::runtime_error("locked");
        // Never reached, but the co_return makes this lambda a coroutine. Without it the exception
        // would be thrown at the call and not through the task.
        co_return std::nullopt;
    });
    nimbRun(card.clearAPIKeyTask());
    QCOMPARE(card.apiKeyFeedbackText(), QStringLiteral("The API key was not removed: locked"));
    // The removal concerns the stored key, so the one being typed stays.
    QCOMPARE(card.apiKeyInput(), QStringLiteral("sk-next"));
}

// Covers the part of the card that depends only on the credits store; no host and no catalog store
// are set.
void TestAISettingsStates::cardAccountSection()
{
    NimbAIUnifiedSettingsUIState card;
    card.setCreditsStore(m_store.get());
    QVERIFY(!card.showsSignedInBody());
    QCOMPARE(card.statusTone(), QStringLiteral("textMuted"));
    signIn(profileWith({{"available_micros", 2500000}, {"email", ""}}));
    QVERIFY(card.showsSignedInBody());
    // 2,500,000 micros at 1,000 a credit are 2,500 credits, and at a million a dollar they are
    // $2.50.
    QCOMPARE(card.balanceText(), QStringLiteral("2,500 cr"));
    QCOMPARE(card.dollarText(), QStringLiteral("≈ $2.50"));
    QCOMPARE(card.email(), QString());
    QVERIFY(!card.showsBudgetSummary());
    signIn(profileWith({{"budget_warnings", QJsonArray{warning("warning", "Low")}}}));
    // The profile still has no budget record. A budget warning alone is enough to show the summary
    // and to set the tone.
    QVERIFY(card.showsBudgetSummary());
    QCOMPARE(card.statusTone(), QStringLiteral("warning"));
}

// The class with Q_OBJECT is declared in a .cpp, so moc's output has to be included at the end,
// after the class is complete.
NIMB_TEST_GUI_MAIN(TestAISettingsStates)
#include "tst_ai_settings_states.moc"
