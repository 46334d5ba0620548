// The credits account store over a real manager and a fake gateway: refresh,
// live balances, health, budgets, sign-out and the three sign-ins. The bus has
// no keyring here, so saved tokens live in the manager's memory; time for the
// device sign-in comes from a clock the test drives (one run uses the real one).

#include "CreditsTestKit.h"
#include "NimbAwait.h"
#include "NimbCreditsAccountManager.h"
#include "NimbCreditsAccountStore.h"
#include "NimbTestMain.h"
#include "NimbUrlRecorder.h"

#include <qcoro/qcorotimer.h>

#include <QDesktopServices>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTimer>
#include <QUrlQuery>


namespace {

using Request = NimbLoopbackHttpServer::Request;
using Response = NimbLoopbackHttpServer::Response;

// A clock whose sleeps end at once and move its time forward; it logs them.
struct VirtualClock
{
    // A fixed start in UTC gives the same times on each run, whatever the local zone.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    // One entry per sleep, in whole seconds. The device sign-in tests compare this list to see
    // which waits the store asked for.
    QList<qint64> sleptSeconds;

    // Both functions hold a pointer to this object, not a copy of its time. Changes to now reach
    // the store directly, and the object must stay at its address for as long as the store may
    // ask.
    NimbCreditsClock clock()
    {
        return {[this] { return now; },
                [this](std::chrono::milliseconds duration, NimbCancelHandle cancel) -> QCoro::Task<void> {
                    // The members are used before the first co_await only. A lambda coroutine's
                    // captures live in the lambda object, not in the coroutine frame, so later use
                    // would need that object to be still there. The cancel handle is a parameter
                    // and is kept in the frame.
                    sleptSeconds.append(duration.count() / 1000);
                    now = now.addMSecs(duration.count());
                    // A timer of 0 ms hands control to the event loop once. Without it a polling
                    // loop would run through its sleeps without a break, and the test could not
                    // observe or cancel it in between.
                    QTimer yield;
                    yield.setSingleShot(true);
                    yield.start(0);
                    co_await yield;
                    // Checked after the yield, so a cancel that arrives during the sleep is
                    // noticed before the caller goes on.
                    nimbCheckCancelled(cancel);
                }};
    }
};

// Text that does not parse gives an empty object, which the gateway would then send as a profile
// without keys.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Both addresses are built from the one argument, so a row that passes an unusable one leaves the
// store no better address to fall back on.
Response deviceStart(qint64 interval, qint64 expiresIn, const QString &uri = QStringLiteral("https://portal.example/device"))
{
    return FakeCreditsGateway::json(200, QJsonObject{{QStringLiteral("device_code"), QStringLiteral("dc-1")},
                                                     {QStringLiteral("user_code"), QStringLiteral("WXYZ-1234")},
                                                     {QStringLiteral("verification_uri"), uri},
                                                     {QStringLiteral("verification_uri_complete"), uri + QStringLiteral("?code=WXYZ-1234")},
                                                     {QStringLiteral("expires_in"), expiresIn},
                                                     {QStringLiteral("interval"), interval}});
}

// Answers the device polls in order; the last answer repeats.
void scriptPolls(NimbLoopbackHttpServer &server, QList<QByteArray> errors, const QString &token = QStringLiteral("dev-token"))
{
    // The route handler is called once per poll and must remember how far it got. Captured values
    // are const inside the lambda, so the list is held through a shared pointer, which copies of
    // the handler share as well.
    auto queue = std::make_shared<QList<QByteArray>>(std::move(errors));
    server.route(QStringLiteral("/v1/device/token"), [queue, token](const Request &) {
        // Entries are taken while more than one is left, and the last is only read. With
        // {"slow_down", "access_denied"} the first poll gets the former and each later one the
        // latter. The list must not be empty.
        const QByteArray next = queue->size() > 1 ? queue->takeFirst() : queue->first();
        // "approved" is this helper's own marker for success. Other words are sent as the error
        // code of a 400 answer, the way a device sign-in reports that it is still waiting.
        if (next == "approved")
            return FakeCreditsGateway::json(200, QJsonObject{{QStringLiteral("access_token"), token}});
        return FakeCreditsGateway::json(400, QJsonObject{{QStringLiteral("error"), QString::fromUtf8(next)}});
    });
}

} // namespace

// Each test and each data row gets its own gateway, manager and store from init(). The bus and the
// URL recorder serve the whole run, so what they collect has to be cleared between tests.
class TestCreditsStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void newStoreIsSignedOut();
    void refreshOutcomes_data();
    void refreshOutcomes();
    void rejectedTokenStaysSavedAndIsTriedAgain();
    void secondRefreshReturnsAtOnce();
    void refreshIfStale_data();
    void refreshIfStale();
    void liveBalance_data();
    void liveBalance();
    void health_data();
    void health();
    void currentBudgetMatchesTheAppIgnoringCase();
    void budgetChanges();
    void budgetChangeFailureKeepsTheProfile();
    void portalPagesOpenOnlyHttps();
    void signOutClearsAndCountsAsSync();
    void refreshBeforeSignOutIsDropped();
    void pastedTokens_data();
    void pastedTokens();
    void blankPasteLeavesDeviceSignInRunning();
    void deviceSignInApproved();
    void deviceSignInIntervals_data();
    void deviceSignInIntervals();
    void deviceSignInEndings_data();
    void deviceSignInEndings();
    void deviceSignInRealClock();
    void browserSignInViaTheStore();
    void newSignInCancelsTheRunningOneSilently();

private:
    NimbPrivateSessionBus m_bus;
    std::unique_ptr<FakeCreditsGateway> m_gateway;
    std::unique_ptr<NimbCreditsAccountManager> m_manager;
    std::unique_ptr<NimbCreditsAccountStore> m_store;
    // The store's clock points to this member, so the store must be gone before it. cleanup() sees
    // to that, since by declaration order alone this member would be destroyed first.
    VirtualClock m_clock;
    NimbUrlRecorder m_browser;
};

void TestCreditsStore::initTestCase()
{
    // The store takes the name of the current app from here. The budget tests rely on it when they
    // leave the app name blank.
    QCoreApplication::setApplicationName(QStringLiteral("NimbTV"));
    QString why;
    // A failure in initTestCase() makes Qt Test skip the tests, so none of them runs without the
    // private bus.
    if (!m_bus.start(&why))
        QFAIL(qPrintable(why));
    // Pages are handed to the recorder and no real browser opens. Plain http is caught too,
    // otherwise a page wrongly opened in the clear would go unnoticed.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
}

void TestCreditsStore::cleanupTestCase()
{
    // The handlers refer to m_browser, which goes away with this object, so they are removed while
    // it still exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    m_bus.stop();
}

void TestCreditsStore::init()
{
    m_gateway = std::make_unique<FakeCreditsGateway>();
    m_manager = std::make_unique<NimbCreditsAccountManager>();
    // Tests set their own token, so none may be left over from before.
    nimbRun(m_manager->clearLocalToken());
    m_store = std::make_unique<NimbCreditsAccountStore>(m_manager.get());
    // Assigning in place resets the time and the list of sleeps while the address stays the same,
    // which the functions handed out by clock() depend on.
    m_clock = VirtualClock();
    m_store->setClock(m_clock.clock());
    // The recorder outlives a single test, and several tests compare the whole list.
    m_browser.urls.clear();
}

void TestCreditsStore::cleanup()
{
    // The store works with a plain pointer to the manager, so it goes first. The gateway stays up
    // until nothing is left that could send to it.
    m_store.reset();
    m_manager.reset();
    m_gateway.reset();
}

void TestCreditsStore::newStoreIsSignedOut()
{
    // The token is saved before the store is made, to show that construction neither looks for it
    // nor signs in. That takes a refresh.
    nimbRun(m_manager->saveToken(QStringLiteral("tok")));
    NimbCreditsAccountStore store(m_manager.get());
    QVERIFY(!store.isSignedIn());
    QVERIFY(!store.profile());
    QVERIFY(!store.lastSyncedAt());
    QCOMPARE(store.healthStatus(), NimbCreditsHealth::disconnected);
    // Creating the store sends nothing to the gateway.
    QCOMPARE(m_gateway->server.requests().size(), 0);
}

// Each row describes the second refresh, which starts from a signed-in store with two providers.
// An empty first column means that no token is saved, and synced tells whether the sync time
// moved.
void TestCreditsStore::refreshOutcomes_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<int>("profileStatus");
    QTest::addColumn<int>("modelsStatus");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("hasProfile");
    QTest::addColumn<int>("providers");
    QTest::addColumn<bool>("synced");
    QTest::addColumn<QString>("error");
    const QString unauthorized = NimbCreditsError::unauthorized().errorDescription();
    // Finding no token is a complete answer: the store signs out, drops its providers and counts
    // this as a sync without an error.
    QTest::newRow("no token") << "" << 200 << 200 << false << false << 0 << true << "";
    QTest::newRow("profile and providers") << "tok" << 200 << 200 << true << true << 1 << true << "";
    // The provider list is secondary. If it cannot be fetched, the two old providers stay and the
    // refresh still succeeds with no error text.
    QTest::newRow("providers fail quietly") << "tok" << 200 << 500 << true << true << 2 << true << "";
    // A 401 signs the store out and removes the profile, but the providers and the old sync time
    // stay as they were.
    QTest::newRow("rejected token") << "tok" << 401 << 200 << false << false << 2 << false << unauthorized;
    // A 503 says nothing about the token, so the user remains signed in with the old profile and
    // sees only the error text.
    QTest::newRow("other failure keeps the state") << "tok" << 503 << 200 << true << true << 2 << false
                                                   << "HTTP 503: busy";
}

void TestCreditsStore::refreshOutcomes()
{
    QFETCH(QString, saved);
    QFETCH(int, profileStatus);
    QFETCH(int, modelsStatus);
    // A signed-in state with two providers and a known sync time to start from.
    QJsonObject twoProviders = FakeCreditsGateway::models();
    // Qt's JSON values are copies, so changing the list does not change the object it came from.
    // It has to be inserted again below.
    QJsonArray list = twoProviders.value(QStringLiteral("providers")).toArray();
    QJsonObject second = list.first().toObject();
    second.insert(QStringLiteral("id"), QStringLiteral("p2"));
    list.append(second);
    twoProviders.insert(QStringLiteral("providers"), list);
    nimbRun(m_manager->saveToken(QStringLiteral("first")));
    m_gateway->server.route(QStringLiteral("/v1/me"), FakeCreditsGateway::json(200, FakeCreditsGateway::profile()));
    m_gateway->server.route(QStringLiteral("/v1/ai/models"), FakeCreditsGateway::json(200, twoProviders));
    nimbRun(m_store->refresh());
    QVERIFY(m_store->isSignedIn());
    QCOMPARE(m_store->activeAIProviders().size(), 2);
    const QDateTime firstSync = *m_store->lastSyncedAt();
    // Without this step a new sync would carry the same time as the first and could not be told
    // from no sync.
    m_clock.now = m_clock.now.addSecs(60);
    m_store->setClock(m_clock.clock());

    nimbRun(m_manager->clearLocalToken());
    if (!saved.isEmpty())
        nimbRun(m_manager->saveToken(saved));
    // The routes are replaced for the second refresh only, after the signed-in state has been
    // built with good answers.
    m_gateway->server.route(QStringLiteral("/v1/me"),
                            profileStatus == 200 ? FakeCreditsGateway::json(200, FakeCreditsGateway::profile(42))
                                                 : FakeCreditsGateway::text(profileStatus, "busy"));
    m_gateway->server.route(QStringLiteral("/v1/ai/models"), modelsStatus == 200
                                ? FakeCreditsGateway::json(200, FakeCreditsGateway::models())
                                : FakeCreditsGateway::text(modelsStatus, "down"));
    nimbRun(m_store->refresh());
    QTEST(m_store->isSignedIn(), "signedIn");
    QTEST(m_store->profile().has_value(), "hasProfile");
    QTEST(int(m_store->activeAIProviders().size()), "providers");
    // Any new sync time counts here; the old one means that the refresh did not complete as a
    // sync.
    QTEST(*m_store->lastSyncedAt() != firstSync, "synced");
    QTEST(m_store->lastErrorText(), "error");
    QVERIFY(!m_store->isRefreshing());
    // None of the outcomes deletes the token, not even the 401.
    if (!saved.isEmpty())
        QCOMPARE(nimbRun(m_manager->savedToken()), std::optional<QString>(saved));
}

void TestCreditsStore::rejectedTokenStaysSavedAndIsTriedAgain()
{
    nimbRun(m_manager->saveToken(QStringLiteral("rejected")));
    m_gateway->server.route(QStringLiteral("/v1/me"), FakeCreditsGateway::text(401, "no"));
    nimbRun(m_store->refresh());
    QVERIFY(!m_store->isSignedIn());
    // Fresh as the sync may be, a saved token with a signed-out store is tried again.
    nimbRun(m_store->refreshIfStale(300));
    // One request comes from refresh() and one from refreshIfStale(), although the clock has not
    // moved between them.
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/me")), 2);
}

void TestCreditsStore::secondRefreshReturnsAtOnce()
{
    nimbRun(m_manager->saveToken(QStringLiteral("tok")));
    Response slow = FakeCreditsGateway::json(200, FakeCreditsGateway::profile());
    // The delay holds the first refresh open long enough for the second call to meet it.
    slow.delayMs = 300;
    m_gateway->server.route(QStringLiteral("/v1/me"), slow);
    m_gateway->server.route(QStringLiteral("/v1/ai/models"), FakeCreditsGateway::json(200, FakeCreditsGateway::models()));
    // The task starts running when it is called, not when it is awaited, so the flag below is
    // already set. It is kept in a variable because the test awaits it later.
    auto first = m_store->refresh();
    QVERIFY(m_store->isRefreshing());
    nimbRun(m_store->refresh()); // returns at once
    // The second call must not clear the flag, which belongs to the refresh that is still waiting.
    QVERIFY(m_store->isRefreshing());
    nimbRun(std::move(first));
    QVERIFY(!m_store->isRefreshing());
    // Only the first call asked for the profile.
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/me")), 1);
}

void TestCreditsStore::refreshIfStale_data()
{
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("tokenSavedMeanwhile");
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("fresh, nothing changed") << 10 << false << false;
    QTest::newRow("fresh, token saved meanwhile") << 10 << true << true;
    // An age equal to the limit already counts as stale: 300 seconds against a limit of 300.
    QTest::newRow("stale") << 300 << false << true;
}

void TestCreditsStore::refreshIfStale()
{
    QFETCH(int, ageSeconds);
    QFETCH(bool, tokenSavedMeanwhile);
    nimbRun(m_store->refresh()); // no token: signed out, synced
    QVERIFY(m_store->lastSyncedAt());
    // The gateway would accept this token from now on, but the store can use it only in the row
    // where it is also saved.
    m_gateway->acceptToken(QStringLiteral("tok"));
    if (tokenSavedMeanwhile)
        nimbRun(m_manager->saveToken(QStringLiteral("tok")));
    m_clock.now = m_clock.now.addSecs(ageSeconds);
    m_store->setClock(m_clock.clock());
    nimbRun(m_store->refreshIfStale(300));
    // A refresh leaves the moved clock time as its sync time, while without one the earlier time
    // remains. In the stale row there is still no token, and the refresh counts as a sync all the
    // same.
    QTEST(m_store->lastSyncedAt() == std::optional<QDateTime>(m_clock.now), "refreshed");
    QCOMPARE(m_store->isSignedIn(), tokenSavedMeanwhile);
}

// Unless a row asks for a profile, the store starts empty and the balance has to create one. The
// available column is in micros.
void TestCreditsStore::liveBalance_data()
{
    QTest::addColumn<bool>("withProfile");
    QTest::addColumn<QVariant>("usd");
    QTest::addColumn<QVariant>("credits");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<bool>("low");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 12.5 credits times the default unit of 1000 are 12500 micros, far below the 2000 credits at
    // which a balance stops being low.
    QTest::newRow("credits") << false << QVariant() << QVariant(12.5) << true << 12500LL << true;
    QTest::newRow("three dollars") << false << QVariant(3.0) << QVariant() << true << 3000000LL << false;
    // 1999999.4 micros round to 1999999, which is 1999.999 credits. The limit of 2000 is compared
    // without rounding up to it.
    QTest::newRow("just below two dollars") << false << QVariant(1.9999994) << QVariant() << true << 1999999LL << true;
    QTest::newRow("negative") << false << QVariant(-5.0) << QVariant() << true << 0LL << true;
    QTest::newRow("dollars win") << false << QVariant(3.0) << QVariant(1.0) << true << 3000000LL << false;
    // No amount is usable, so nothing happens: no profile is made up and the store stays signed
    // out.
    QTest::newRow("not a number") << false << QVariant(nan) << QVariant() << false << 0LL << false;
    // The infinite dollars are passed over and the credits count: 5000 * 1000 = 5000000.
    QTest::newRow("infinite, credits used") << false << QVariant(inf) << QVariant(5000.0) << true << 5000000LL << false;
    QTest::newRow("profile updated") << true << QVariant() << QVariant(2.0) << true << 2000LL << true;
}

void TestCreditsStore::liveBalance()
{
    QFETCH(bool, withProfile);
    QFETCH(QVariant, usd);
    QFETCH(QVariant, credits);
    QFETCH(bool, changes);
    QFETCH(qint64, available);
    QFETCH(bool, low);
    // Builds the state a running app may be in: a good profile from the first refresh, then an
    // error from the second that leaves the profile alone.
    if (withProfile) {
        nimbRun(m_manager->saveToken(QStringLiteral("tok")));
        m_gateway->acceptToken(QStringLiteral("tok"), parse(R"({"email":"e@x","available_micros":900000,"held_micros":7})"));
        nimbRun(m_store->refresh());
        // A failed refresh leaves an error text, which a live balance keeps.
        m_gateway->server.route(QStringLiteral("/v1/me"), FakeCreditsGateway::text(503, "busy"));
        nimbRun(m_store->refresh());
        QVERIFY(m_store->lastError());
    }
    // Empty when there was no profile and the 503 text otherwise, so one comparison below covers
    // both cases.
    const std::optional<QString> errorBefore = m_store->lastError();
    auto optional = [](const QVariant &v) { return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt; };
    m_store->applyLiveBillingBalance(optional(usd), optional(credits));
    // A usable balance signs the store in by itself, even where no token was ever saved.
    QCOMPARE(m_store->isSignedIn(), changes || withProfile);
    if (!changes) {
        QVERIFY(!m_store->profile());
        QVERIFY(!m_store->lastSyncedAt());
        return;
    }
    QCOMPARE(m_store->profile()->availableMicros, available);
    QCOMPARE(m_store->profile()->lowBalance, low);
    // A live balance counts as a sync and takes its time from the store's clock.
    QCOMPARE(m_store->lastSyncedAt(), std::optional<QDateTime>(m_clock.now));
    QCOMPARE(m_store->lastError(), errorBefore);
    if (withProfile) {
        QCOMPARE(m_store->profile()->email, std::optional<QString>(QStringLiteral("e@x")));
        // The 7 held micros survive the update, so 2000 available give a balance of 2007.
        QCOMPARE(m_store->profile()->balanceMicros, available + 7);
    } else {
        // A profile made from a balance alone gets the defaults, and with nothing held its balance
        // equals the available amount.
        QCOMPARE(m_store->profile()->creditUnitMicros, 1000);
        QCOMPARE(m_store->profile()->portalUrl, NimbCreditsAccountManager::defaultPortalURL());
        QCOMPARE(m_store->profile()->balanceMicros, available);
    }
}

void TestCreditsStore::health_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<int>("status");
    // The enum values are stored as int to fit the int column, and the result is cast in the same
    // way for the comparison.
    const int healthy = NimbCreditsHealth::healthy;
    const int warning = NimbCreditsHealth::warning;
    const int critical = NimbCreditsHealth::critical;
    QTest::newRow("healthy") << QByteArray(R"({"available_micros":5000000})") << healthy;
    // Available is 0 and no budget is sent, which is critical. The other rows use at least 5
    // micros so that an empty wallet does not decide them.
    QTest::newRow("empty wallet, no budget") << QByteArray(R"({"available_micros":0})") << critical;
    QTest::newRow("budget exceeded")
        << QByteArray(R"({"available_micros":5,"current_app_budget":{"app":"NimbTV","exceeded":true}})") << critical;
    // The severity is matched in any case, and one critical warning is enough although no budget
    // was sent.
    QTest::newRow("critical warning in capitals")
        << QByteArray(R"({"available_micros":5,"budget_warnings":[{"kind":"k","severity":"CRITICAL","message":"m"}]})")
        << critical;
    // The limit is inclusive: exactly 0.8 is already a warning.
    QTest::newRow("daily ratio at 0.8")
        << QByteArray(R"({"available_micros":5,"current_app_budget":{"app":"NimbTV","daily_ratio":0.8}})") << warning;
    // With no ratio sent it is worked out as 8 / 10 = 0.8 and reaches the same limit.
    QTest::newRow("8 of 10 spent")
        << QByteArray(R"({"available_micros":5,"current_app_budget":{"app":"NimbTV","daily_limit_credits":10,"spent_today_credits":8}})")
        << warning;
    // A cap of 0 gives no ratio and so no pressure. It also shows that 5 micros alone are not
    // taken as a low balance; the gateway's flag is needed for that.
    QTest::newRow("daily limit 0 is ignored")
        << QByteArray(R"({"available_micros":5,"current_app_budget":{"app":"NimbTV","daily_limit_credits":0,"spent_today_credits":8}})")
        << healthy;
    // The month is watched as well as the day: 95 / 100 = 0.95.
    QTest::newRow("monthly pressure")
        << QByteArray(R"({"available_micros":5,"current_app_budget":{"app":"NimbTV","monthly_limit_credits":100,"spent_month_credits":95}})")
        << warning;
    QTest::newRow("near limit") << QByteArray(R"({"available_micros":5,"current_app_budget":{"app":"NimbTV","near_limit":true}})")
                                << warning;
    QTest::newRow("low balance, no budget") << QByteArray(R"({"available_micros":5,"low_balance":true})") << warning;
    // Even a warning of severity info moves the status away from healthy.
    QTest::newRow("one plain warning")
        << QByteArray(R"({"available_micros":5,"budget_warnings":[{"kind":"k","severity":"info","message":"m"}]})")
        << warning;
}

void TestCreditsStore::health()
{
    QFETCH(QByteArray, profile);
    QFETCH(int, status);
    QCOMPARE(m_store->healthStatus(), NimbCreditsHealth::disconnected);
    nimbRun(m_manager->saveToken(QStringLiteral("tok")));
    m_gateway->acceptToken(QStringLiteral("tok"), QJsonDocument::fromJson(profile).object());
    // Set up before the refresh, or the signals it emits would be missed. Only their presence is
    // checked, as the number may differ with the profile.
    QSignalSpy changed(m_store.get(), &NimbCreditsAccountStore::accountChanged);
    nimbRun(m_store->refresh());
    QVERIFY(changed.count() > 0);
    QCOMPARE(int(m_store->healthStatus()), status);
    // Both other states that a signed-in row can reach, warning and critical, count as an alert.
    QCOMPARE(m_store->hasWarningOrAlert(), status != NimbCreditsHealth::healthy);
    // Signed out, every profile reads as disconnected.
    nimbRun(m_store->signOut());
    QCOMPARE(m_store->healthStatus(), NimbCreditsHealth::disconnected);
}

void TestCreditsStore::currentBudgetMatchesTheAppIgnoringCase()
{
    nimbRun(m_manager->saveToken(QStringLiteral("tok")));
    // No current_app_budget is sent, so the store has to search the list for its own name. Two
    // entries match NimbTV when case is ignored, and the first in the list wins, hence the limit
    // of 2 and not 3.
    m_gateway->acceptToken(QStringLiteral("tok"), parse(R"({"available_micros":5,"app_budgets":[
        {"app":"Other","daily_limit_credits":1},{"app":"nimbtv","daily_limit_credits":2},{"app":"NIMBTV","daily_limit_credits":3}]})"));
    nimbRun(m_store->refresh());
    QVERIFY(m_store->currentAppBudget());
    QCOMPARE(m_store->currentAppBudget()->dailyLimitCredits, std::optional<double>(2));
    QCOMPARE(m_store->currentAppName(), QStringLiteral("NimbTV"));
    QCOMPARE(m_store->budgetWarningsModel()->rowCount(), 0);
}

void TestCreditsStore::budgetChanges()
{
    nimbRun(m_manager->saveToken(QStringLiteral("tok")));
    m_gateway->acceptToken(QStringLiteral("tok"));
    Response slow = FakeCreditsGateway::text(200, "{}");
    // Keeps the save open while the delete below is tried.
    slow.delayMs = 300;
    m_gateway->server.route(QStringLiteral("/v1/app-budgets"), slow);
    // A blank app name stands for the current app, which the request body is checked for further
    // down.
    auto save = m_store->saveAppBudget(QStringLiteral("   "), 10.0, std::nullopt, std::nullopt);
    QVERIFY(m_store->isSavingBudget());
    // A delete while the save runs returns false and sends nothing.
    QCOMPARE(nimbRun(m_store->deleteAppBudget(QStringLiteral("NimbTV"))), false);
    // Only now is the save awaited. Its own result is still true, so the refused delete did not
    // disturb it.
    QCOMPARE(nimbAwait(std::move(save)).take(), true);
    QVERIFY(!m_store->isSavingBudget());
    const QList<Request> requests = m_gateway->server.requests();
    int puts = 0;
    for (const Request &r : requests) {
        // A refused delete must not reach the gateway, neither at once nor after the save.
        QVERIFY(r.method != "DELETE");
        if (r.method == "PUT") {
            ++puts;
            QCOMPARE(QJsonDocument::fromJson(r.body).object().value(QStringLiteral("app")).toString(), QStringLiteral("NimbTV"));
        }
    }
    QCOMPARE(puts, 1);
    // The save ends with a refresh.
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/me")), 1);
    QVERIFY(m_store->isSignedIn());
}

void TestCreditsStore::budgetChangeFailureKeepsTheProfile()
{
    nimbRun(m_manager->saveToken(QStringLiteral("tok")));
    m_gateway->acceptToken(QStringLiteral("tok"));
    nimbRun(m_store->refresh());
    const auto before = m_store->profile();
    // The app name is part of the path, so this route is met only if std::nullopt was replaced by
    // the current app's name.
    m_gateway->server.route(QStringLiteral("/v1/app-budgets/NimbTV"), FakeCreditsGateway::text(500, "nope"));
    QCOMPARE(nimbRun(m_store->deleteAppBudget(std::nullopt)), false);
    QCOMPARE(m_store->lastErrorText(), QStringLiteral("HTTP 500: nope"));
    // Neither the failed call nor its error may change what is shown: the whole profile is
    // compared with the one from before.
    QCOMPARE(m_store->profile(), before);
    QVERIFY(!m_store->isSavingBudget());
}

void TestCreditsStore::portalPagesOpenOnlyHttps()
{
    // Nobody is signed in yet, so the default portal is used. The Turkish page has no language
    // prefix, while the English ones below start with /en.
    m_store->openTopUpPage(NimbLanguage::tr);
    nimbRun(m_manager->saveToken(QStringLiteral("tok")));
    // A portal address the gateway sends in the clear is not used.
    m_gateway->acceptToken(QStringLiteral("tok"), parse(R"({"available_micros":5,"portal_url":"http://portal.example/"})"));
    nimbRun(m_store->refresh());
    m_store->openBudgetsPage(NimbLanguage::en);
    // An https address from the profile replaces the default portal.
    m_gateway->acceptToken(QStringLiteral("tok"), parse(R"({"available_micros":5,"portal_url":"https://my.portal.example/"})"));
    nimbRun(m_store->refresh());
    m_store->openBudgetsPage(NimbLanguage::en);
    const QString portal = NimbCreditsAccountManager::defaultPortalURL();
    // The second entry shows the fallback to the default after the http address. The third shows
    // that the trailing slash of the sent address is not doubled when the path is added.
    QCOMPARE(m_browser.urls, (QList<QUrl>{QUrl(portal + QStringLiteral("/kredi")), QUrl(portal + QStringLiteral("/en/usage")),
                                          QUrl(QStringLiteral("https://my.portal.example/en/usage"))}));
}

void TestCreditsStore::signOutClearsAndCountsAsSync()
{
    nimbRun(m_manager->saveToken(QStringLiteral("tok")));
    m_gateway->acceptToken(QStringLiteral("tok"));
    nimbRun(m_store->refresh());
    QVERIFY(m_store->isSignedIn());
    // Moves the clock well away from the refresh, so the sync time checked below can come only
    // from the sign-out.
    m_clock.now = m_clock.now.addSecs(1000);
    m_store->setClock(m_clock.clock());
    nimbRun(m_store->signOut());
    QVERIFY(!m_store->isSignedIn());
    QVERIFY(!m_store->profile());
    QCOMPARE(m_store->activeAIProviders().size(), 0);
    QCOMPARE(m_store->lastSyncedAt(), std::optional<QDateTime>(m_clock.now));
    // The gateway is told as well, exactly once; forgetting the token locally would not be enough.
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/logout")), 1);
    QCOMPARE(nimbRun(m_manager->savedToken()), std::nullopt);
    // Fresh and with no token, the store has nothing to ask.
    const qsizetype requests = m_gateway->server.requests().size();
    // The sync time is that of the sign-out just now, so this is neither stale nor is there a
    // token that would call for another try.
    nimbRun(m_store->refreshIfStale(300));
    QCOMPARE(m_gateway->server.requests().size(), requests);
}

void TestCreditsStore::refreshBeforeSignOutIsDropped()
{
    nimbRun(m_manager->saveToken(QStringLiteral("tok")));
    m_gateway->acceptToken(QStringLiteral("tok"));
    Response slow = FakeCreditsGateway::json(200, FakeCreditsGateway::profile());
    // Long enough for the sign-out to finish while the profile is still on its way.
    slow.delayMs = 400;
    m_gateway->server.route(QStringLiteral("/v1/me"), slow);
    auto refresh = m_store->refresh();
    nimbRun(m_store->signOut());
    // The old refresh is run to its end, because its late answer is the very thing that must not
    // sign the store in again.
    nimbRun(std::move(refresh));
    // The profile that arrived after the sign-out is not shown.
    QVERIFY(!m_store->isSignedIn());
    QVERIFY(!m_store->profile());
    // Dropping the result must still end the refresh properly, or later ones would return at once.
    QVERIFY(!m_store->isRefreshing());
}

void TestCreditsStore::pastedTokens_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("error");
    // The blanks around the text are cut off, the token itself is not changed.
    QTest::newRow("accepted, as written") << "  qv_conn_good  " << true << "qv_conn_good" << "";
    // A refused token stays saved, just as in a refresh that ends with a 401.
    QTest::newRow("rejected stays saved") << "wrong" << false << "wrong" << NimbCreditsError::unauthorized().errorDescription();
    // Text that is blank after trimming is turned down before anything is saved.
    QTest::newRow("blank") << " \n " << false << "" << "Please paste a valid Quenvaris token.";
}

void TestCreditsStore::pastedTokens()
{
    QFETCH(QString, pasted);
    m_gateway->acceptToken(QStringLiteral("qv_conn_good"));
    // The returned value and the store's state must agree, so both are compared with the same
    // column.
    QTEST(nimbRun(m_store->saveManualToken(pasted)), "signedIn");
    QTEST(m_store->isSignedIn(), "signedIn");
    // No saved token and an empty one look the same here, which fits the blank row.
    QTEST(nimbRun(m_manager->savedToken()).value_or(QString()), "saved");
    QTEST(m_store->lastErrorText(), "error");
    // Nothing is exchanged at the gateway: the text is the token.
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/connect/token")), 0);
}

void TestCreditsStore::blankPasteLeavesDeviceSignInRunning()
{
    m_gateway->server.route(QStringLiteral("/v1/device/code"), deviceStart(5, 600));
    // The last answer repeats, so this sign-in stays pending until it is cancelled.
    scriptPolls(m_gateway->server, {"authorization_pending"});
    m_store->startDeviceSignIn();
    // Waits for the code from the gateway; before that there would be no pending sign-in to
    // protect.
    QTRY_VERIFY(m_store->pendingDeviceSignIn());
    QCOMPARE(nimbRun(m_store->saveManualToken(QStringLiteral("   "))), false);
    QVERIFY(m_store->isSigningIn());
    QVERIFY(m_store->activeSignInTask());
    // The checks below do not run the event loop, so cancelling must clear the fields before it
    // returns and not leave that to the ending task.
    m_store->cancelPendingSignIn();
    QVERIFY(!m_store->isSigningIn());
    QVERIFY(!m_store->pendingDeviceSignIn());
    QVERIFY(!m_store->activeSignInTask());
}

void TestCreditsStore::deviceSignInApproved()
{
    m_gateway->server.route(QStringLiteral("/v1/device/code"), deviceStart(1, 600));
    // Three answers mean three polls, with a sleep before each of them.
    scriptPolls(m_gateway->server, {"authorization_pending", "slow_down", "approved"});
    // After the approval the store uses the new token to fetch the profile, so the gateway must
    // know it too.
    m_gateway->acceptToken(QStringLiteral("dev-token"));
    QSignalSpy pending(m_store.get(), &NimbCreditsAccountStore::pendingDeviceSignInChanged);
    m_store->startDeviceSignIn();
    QVERIFY(m_store->isSigningIn());
    QTRY_VERIFY(!m_store->isSigningIn());
    // An interval of 1 polls every 3 seconds; after "slow down" every 6.
    QCOMPARE(m_clock.sleptSeconds, (QList<qint64>{3, 3, 6}));
    QVERIFY(m_store->isSignedIn());
    QVERIFY(!m_store->pendingDeviceSignIn());
    QVERIFY(pending.count() >= 2); // published, then cleared
    QVERIFY(!m_store->lastError());
    // The page that opens is the complete address with the code in it, so the user has nothing to
    // type.
    QCOMPARE(m_browser.urls, (QList<QUrl>{QUrl(QStringLiteral("https://portal.example/device?code=WXYZ-1234"))}));
    QCOMPARE(nimbRun(m_manager->savedToken()), std::optional<QString>(QStringLiteral("dev-token")));
}

void TestCreditsStore::deviceSignInIntervals_data()
{
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<QList<qint64>>("sleeps");
    // "Slow down" adds 3 seconds: 5 + 3 = 8.
    QTest::newRow("5 slows to 8") << 5LL << QList<qint64>{5, 8};
    // 18 + 3 would be 21, but a slowed interval stops at 20.
    QTest::newRow("18 slows to 20") << 18LL << QList<qint64>{18, 20};
    // The cap applies only when slowing down. The first wait uses 25 as sent, then 25 + 3 is cut
    // to 20, so the second wait is shorter than the first.
    QTest::newRow("25 falls to 20") << 25LL << QList<qint64>{25, 20};
}

void TestCreditsStore::deviceSignInIntervals()
{
    QFETCH(qint64, interval);
    m_gateway->server.route(QStringLiteral("/v1/device/code"), deviceStart(interval, 600));
    // One slow-down and then an ending answer give exactly two sleeps, the one before and the one
    // after the change.
    scriptPolls(m_gateway->server, {"slow_down", "access_denied"});
    m_store->startDeviceSignIn();
    QTRY_VERIFY(!m_store->isSigningIn());
    QTEST(m_clock.sleptSeconds, "sleeps");
}

void TestCreditsStore::deviceSignInEndings_data()
{
    QTest::addColumn<qint64>("expiresIn");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QByteArray>("poll");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("polls");
    QTest::addColumn<bool>("opened");
    const QString https = QStringLiteral("https://portal.example/device");
    // An error that ends the sign-in does so at the first poll, and it is shown as a sentence, not
    // as the gateway's code.
    QTest::newRow("denied") << 600LL << https << QByteArray("access_denied") << "Device connection was denied." << 1 << true;
    QTest::newRow("expired") << 600LL << https << QByteArray("expired_token") << "Device approval code expired." << 1
                             << true;
    // 30 seconds count as 60: polls at 5, 10, ... 60, the last after the deadline passed while waiting.
    QTest::newRow("deadline") << 30LL << https << QByteArray("authorization_pending") << "Device approval code expired."
                              << 12 << true;
    // The page is not opened, but polling goes on, since the code can be entered in a browser by
    // other means.
    QTest::newRow("page in the clear is not opened") << 600LL << "http://portal.example/device"
                                                     << QByteArray("access_denied") << "Device connection was denied."
                                                     << 1 << false;
    // An address that cannot be used does not stop the sign-in either; the denial comes from the
    // poll.
    QTest::newRow("no address at all") << 600LL << "::" << QByteArray("access_denied") << "Device connection was denied."
                                       << 1 << false;
    // The codes are matched exactly. With other capitals the answer is not a slow-down but an
    // ordinary server error, shown with status and body, and the polling ends.
    QTest::newRow("poll failure") << 600LL << https << QByteArray("Slow_Down") << "HTTP 400: {\"error\":\"Slow_Down\"}"
                                  << 1 << true;
}

void TestCreditsStore::deviceSignInEndings()
{
    QFETCH(qint64, expiresIn);
    QFETCH(QString, uri);
    QFETCH(QByteArray, poll);
    QFETCH(int, polls);
    QFETCH(bool, opened);
    m_gateway->server.route(QStringLiteral("/v1/device/code"), deviceStart(5, expiresIn, uri));
    // A single answer repeats for as long as the store polls, so the number of polls depends on
    // the store alone.
    scriptPolls(m_gateway->server, {poll});
    m_store->startDeviceSignIn();
    QTRY_VERIFY(!m_store->isSigningIn());
    QTEST(m_store->lastErrorText(), "error");
    // Each ending clears the pending code and the task, or the next sign-in would start from old
    // fields.
    QVERIFY(!m_store->pendingDeviceSignIn());
    QVERIFY(!m_store->activeSignInTask());
    QVERIFY(!m_store->isSignedIn());
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/device/token")), polls);
    QCOMPARE(!m_browser.urls.isEmpty(), opened);
}

void TestCreditsStore::deviceSignInRealClock()
{
    // Replaces the test's clock, so this run really waits and shows that the system clock's sleeps
    // last as long as asked.
    m_store->setClock(NimbCreditsClock::system());
    m_gateway->server.route(QStringLiteral("/v1/device/code"), deviceStart(3, 600));
    scriptPolls(m_gateway->server, {"authorization_pending", "slow_down", "approved"});
    m_gateway->acceptToken(QStringLiteral("dev-token"));
    QList<QDateTime> pollTimes;
    // Notes when a poll reaches the server, which measures the real gaps and not the ones the
    // store meant to keep.
    connect(&m_gateway->server, &NimbLoopbackHttpServer::requestReceived, this, [&pollTimes](const QString &path) {
        if (path == QLatin1String("/v1/device/token"))
            pollTimes << QDateTime::currentDateTimeUtc();
    });
    const QDateTime started = QDateTime::currentDateTimeUtc();
    m_store->startDeviceSignIn();
    // The waits add up to 3 + 3 + 6 = 12 seconds, more than the 5 seconds QTRY_VERIFY allows by
    // default.
    QTRY_VERIFY_WITH_TIMEOUT(!m_store->isSigningIn(), 40000);
    QVERIFY(m_store->isSignedIn());
    QCOMPARE(pollTimes.size(), 3);
    // Lower bounds only: each wait lasted at least its interval.
    QVERIFY(started.msecsTo(pollTimes[0]) >= 2900);
    // The bounds lie 100 ms below the nominal 3 and 6 seconds, so that small timer inaccuracies do
    // not fail the test.
    QVERIFY(pollTimes[0].msecsTo(pollTimes[1]) >= 2900);
    QVERIFY(pollTimes[1].msecsTo(pollTimes[2]) >= 5900);
}

void TestCreditsStore::browserSignInViaTheStore()
{
    // The gateway's side of the exchange: the code from the browser is traded for this token.
    m_gateway->server.route(QStringLiteral("/v1/connect/token"),
                            FakeCreditsGateway::json(200, QJsonObject{{QStringLiteral("access_token"), QStringLiteral("web-token")}}));
    m_gateway->acceptToken(QStringLiteral("web-token"));
    m_store->startOneClickSignIn();
    QVERIFY(m_store->isSigningIn());
    // The address appears only after the sign-in has made some progress in the event loop, so it
    // is waited for.
    QTRY_VERIFY(m_store->pendingConnectURL());
    QTRY_COMPARE(m_browser.urls.size(), 1);
    const QUrl portal = m_browser.urls.first();
    // The address offered to the user is the same one that was opened, so either leads to the same
    // sign-in.
    QCOMPARE(*m_store->pendingConnectURL(), portal);
    QVERIFY(portal.toString().startsWith(NimbCreditsAccountManager::defaultPortalURL() + QStringLiteral("/baglan?")));
    const QUrlQuery query(portal);
    // The address the portal would send the browser back to. Its port belongs to the sign-in that
    // is running, so it is read from the query and not assumed.
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri")));
    // Plays the browser coming back from the portal. The state is returned as received, since it
    // ties the answer to this sign-in.
    auto browser = loopbackExchange(quint16(redirect.port()),
                                    loopbackGet("/?code=c1&state=" + query.queryItemValue(QStringLiteral("state")).toUtf8()));
    // Runs the event loop until the redirect has been handled and the code exchanged. The
    // browser's answer is read only after that.
    QTRY_VERIFY(!m_store->isSigningIn());
    QVERIFY(browser.get().contains("Quenvaris Account Connected"));
    QVERIFY(m_store->isSignedIn());
    QVERIFY(!m_store->pendingConnectURL());
    QVERIFY(!m_store->lastError());
}

void TestCreditsStore::newSignInCancelsTheRunningOneSilently()
{
    // The device start answers late, so that sign-in is still running.
    Response slowStart = deviceStart(5, 600);
    // Keeps the device sign-in waiting for its first answer when the next one begins.
    slowStart.delayMs = 300;
    m_gateway->server.route(QStringLiteral("/v1/device/code"), slowStart);
    m_store->startDeviceSignIn();
    // Taken before the second start, which puts a new handle in its place.
    const NimbCancelHandle first = m_store->activeSignInTask();
    m_store->startOneClickSignIn();
    // The old task is cancelled within the call that starts the new one, so two sign-ins never
    // count as active together.
    QVERIFY(first->isCancelled());
    QVERIFY(!m_store->pendingDeviceSignIn());
    QTRY_VERIFY(m_store->pendingConnectURL());
    // Long after the replaced device task ended, the browser sign-in's fields stand.
    QTest::qWait(600);
    QVERIFY(m_store->isSigningIn());
    QVERIFY(m_store->pendingConnectURL());
    // The old task ended in the meantime. Had it cleared the fields without checking that they
    // were still its own, the handle would be empty here.
    QVERIFY(m_store->activeSignInTask() && m_store->activeSignInTask() != first);
    QVERIFY(!m_store->lastError());
    m_store->cancelPendingSignIn();
    QTRY_VERIFY(!m_store->isSigningIn());
    // Being replaced or cancelled is the user's own choice and leaves no error text.
    QVERIFY(!m_store->lastError());
}

// QDesktopServices belongs to Qt GUI, which is why this test uses the GUI variant, unlike the test
// of the records.
NIMB_TEST_GUI_MAIN(TestCreditsStore)
#include "tst_credits_store.moc"
