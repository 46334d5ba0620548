// The credits account manager against a fake gateway on 127.0.0.1, with its
// token in a real GNOME keyring on the test's own D-Bus bus.

#include "CreditsTestKit.h"
#include "NimbAppVersion.h"
#include "NimbAwait.h"
#include "NimbCreditsAccountManager.h"
#include "NimbDefaults.h"
#include "NimbKeychainStore.h"
#include "NimbLoopbackSignIn.h"
#include "NimbTestMain.h"

#include <QDir>
#include <QJsonArray>
#include <QTimer>
#include <QUrlQuery>


namespace {

using Request = NimbLoopbackHttpServer::Request;

// Runs the task to its end and picks out its NimbCreditsError, so a test can compare kind, status
// or text in one line. The word template before errorAs is required because the type of the
// awaited result depends on T.
template <typename T>
std::optional<NimbCreditsError> creditsErrorOf(QCoro::Task<T> task)
{
    return nimbAwait(std::move(task)).template errorAs<NimbCreditsError>();
}

// Overload for calls that return nothing. It wraps the task in one that yields a bool and hands
// that to the template above; an error thrown inside passes through the co_await and settles the
// wrapper instead.
std::optional<NimbCreditsError> creditsErrorOf(QCoro::Task<void> task)
{
    // The lambda captures nothing and takes the task as a parameter, so the coroutine frame owns
    // it. A capture would live in the temporary lambda object, which is gone before the coroutine
    // resumes.
    return creditsErrorOf([](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

// Parses the body into an object so that tests compare members and not key order or spacing. A
// body that isn't JSON, or isn't an object, gives an empty object.
QJsonObject bodyOf(const Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Counts this process's open descriptors through the Linux /proc directory. Only the difference
// between two counts means anything, because the test process holds descriptors of its own.
int openDescriptorCount()
{
    // Sockets and pipes show up as links without a real file behind them, and QDir lists those
    // only with the System filter. Without it a leaked listener socket would not be counted.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// Plays the browser's redirect to the loopback listener; the page it got back.
std::future<QByteArray> visit(const QUrl &redirect, const QByteArray &query)
{
    // Only the port is taken from the redirect address; the query is appended as given, so the
    // caller must have encoded it. The answer comes through a future whose get() blocks, which is
    // why the tests await the sign-in first and read the page afterwards.
    return loopbackExchange(quint16(redirect.port()), loopbackGet("/?" + query));
}

// What the manager is asked to do while it is destroyed under it.
enum class Operation { profile, providers, budgetSave, budgetDelete, signOut, tokenSave, devicePoll, codeRedeem };

// Starts the operation (the manager's tasks start when called) and ends with it.
QCoro::Task<bool> runOperation(NimbCreditsAccountManager *manager, Operation operation)
{
    // There is no default branch, so compilers that check enum switches can point out an operation
    // added without a case here. The results are dropped, since the caller cares only about how
    // the task ends.
    switch (operation) {
    case Operation::profile:
        co_await manager->fetchProfile();
        break;
    case Operation::providers:
        co_await manager->fetchAvailableAIProviders();
        break;
    case Operation::budgetSave:
        // No token is passed here or in the other account calls, so the manager has to look up the
        // saved one first. That lookup is the wait during which the test destroys it.
        co_await manager->saveAppBudget(QStringLiteral("NimbTV"), 10, 100, std::nullopt);
        break;
    case Operation::budgetDelete:
        co_await manager->deleteAppBudget(QStringLiteral("NimbTV"));
        break;
    case Operation::signOut:
        co_await manager->signOut();
        break;
    case Operation::tokenSave:
        co_await manager->saveToken(QStringLiteral("tok-new"));
        break;
    case Operation::devicePoll:
        co_await manager->pollDeviceSignIn(QStringLiteral("dc-1"));
        break;
    case Operation::codeRedeem:
        co_await manager->redeemConnectCode(QStringLiteral("code-1"), QStringLiteral("verifier-1"));
        break;
    }
    // Reached only if the operation ended without an error. A cancellation thrown by the awaited
    // call leaves this coroutine too and becomes the outcome of the returned task.
    co_return true;
}

} // namespace

// Runs the manager through its public calls and checks both ends: what the fake gateway received
// and what the keyring holds afterwards. The bus and its keyring last for the whole run, while the
// gateway is new for each test function and data row, so request counts start at zero but saved
// tokens must be cleared explicitly.
class TestCreditsManager : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: the first two run once around the whole class, init runs
    // before each test and each data row, and a slot ending in _data fills the table for the test
    // of the same name.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void gatewayAddress_data();
    void gatewayAddress();
    void applicationHeaderNamesTheApp();
    void portalPages_data();
    void portalPages();

    void tokenIsKeptPerGatewayInTheKeyring();
    void blankTokenIsNotSaved();
    void profileCarriesTokenAndApplication();
    void gatewayAnswers_data();
    void gatewayAnswers();
    void nothingIsSentWithoutToken();
    void tokenNeverGoesToAPlainRemoteGateway_data();
    void tokenNeverGoesToAPlainRemoteGateway();
    void budgetBodies_data();
    void budgetBodies();
    void budgetReplies_data();
    void budgetReplies();
    void blankAppIsRefused();
    void deleteEncodesTheAppName();
    void signOutWithoutTokenSendsNothing();
    void signOutLogsOutAndRemovesTheItem();
    void signOutWithoutNetworkStillClears();
    void managerGoneWhileATaskWaits_data();
    void managerGoneWhileATaskWaits();

    void deviceStart();
    void deviceStartRefused();
    void devicePolls_data();
    void devicePolls();
    void redeem_data();
    void redeem();

    void browserSignInAcceptedCode();
    void browserSignInRejectedCode();
    void browserSignInCancelledLeavesNoDescriptor();

private:
    // Shared by all tests, so a token saved by one would be visible to the next without the
    // clearing in init.
    NimbPrivateSessionBus m_bus;
    // Replaced in init. One test resets it early to get a port where nothing listens, so it may be
    // null by the time the next init or the cleanup runs.
    std::unique_ptr<FakeCreditsGateway> m_gateway;
};

void TestCreditsManager::initTestCase()
{
    // The name has to be set before a manager builds its application header, which the tests
    // expect to begin with NimbTV.
    QCoreApplication::setApplicationName(QStringLiteral("NimbTV"));
    QString why;
    // The keyring needs the bus, so it is started only if the bus came up, and the text in why
    // belongs to whichever step failed. A failure here keeps Qt Test from running the test
    // functions.
    if (!m_bus.start(&why) || !m_bus.startKeyring(&why))
        QFAIL(qPrintable(why));
}

void TestCreditsManager::cleanupTestCase()
{
    m_gateway.reset();
    m_bus.stop();
}

void TestCreditsManager::init()
{
    // The new gateway is built before the assignment destroys the previous one, so for a moment
    // both exist.
    m_gateway = std::make_unique<FakeCreditsGateway>();
    NimbCreditsAccountManager manager;
    // Clears only the account of the address a default manager resolves to. A test that saves a
    // token under another address has to remove it itself.
    nimbRun(manager.clearLocalToken());
}

// An invalid QVariant means the source is not set at all, which differs from a source set to
// blanks. Both occur below, and both have to fall through to the next source.
void TestCreditsManager::gatewayAddress_data()
{
    QTest::addColumn<QVariant>("override");
    QTest::addColumn<QVariant>("environment");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("environment trimmed of blanks and slash")
        << QVariant() << QVariant(QStringLiteral("  https://gw.example/  ")) << QVariant() << "https://gw.example";
    QTest::newRow("blank override is passed over")
        << QVariant(QStringLiteral("   ")) << QVariant(QStringLiteral("https://env.example")) << QVariant()
        << "https://env.example";
    // All three sources are set here, so the row fails if either of the others is preferred to the
    // override.
    QTest::newRow("override first") << QVariant(QStringLiteral("https://o.example")) << QVariant(QStringLiteral("https://e"))
                                    << QVariant(QStringLiteral("https://s")) << "https://o.example";
    // All trailing slashes are removed, not just one, so a path such as /v1/me can be appended
    // without doubling them.
    QTest::newRow("user default with three slashes")
        << QVariant() << QVariant() << QVariant(QStringLiteral("https://stored.example///")) << "https://stored.example";
    QTest::newRow("blank environment falls through")
        << QVariant() << QVariant(QStringLiteral(" ")) << QVariant(QStringLiteral("https://s.example")) << "https://s.example";
    QTest::newRow("nothing set") << QVariant() << QVariant() << QVariant() << NimbCreditsAccountManager::defaultGatewayURL();
}

void TestCreditsManager::gatewayAddress()
{
    QFETCH(QVariant, override);
    QFETCH(QVariant, environment);
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);
    // Each row sets or removes both the variable and the stored default, so no value from the row
    // before, or from the environment the test was started in, can decide the result.
    if (environment.isValid())
        qputenv("QUENVARIS_API_URL", environment.toString().toUtf8());
    else
        qunsetenv("QUENVARIS_API_URL");
    if (stored.isValid())
        NimbDefaults::standard()->setValue(NimbCreditsAccountManager::gatewayURLDefaultsKey(), stored);
    else
        NimbDefaults::standard()->remove(NimbCreditsAccountManager::gatewayURLDefaultsKey());
    // A blank override is still passed on as a value. Skipping it is thus left to
    // resolvedGatewayURL and gets tested, instead of being done here.
    const std::optional<QString> overrideText
        = override.isValid() ? std::optional<QString>(override.toString()) : std::nullopt;
    QCOMPARE(NimbCreditsAccountManager::resolvedGatewayURL(overrideText), expected);
    NimbCreditsAccountManager manager(overrideText);
    // The keyring account is built from the cleaned address, so the same gateway written with and
    // without a trailing slash shares one saved token.
    QCOMPARE(manager.tokenAccount(), QStringLiteral("account-token ") + expected);
    // A default left behind could decide the address of managers made by later tests.
    NimbDefaults::standard()->remove(NimbCreditsAccountManager::gatewayURLDefaultsKey());
}

void TestCreditsManager::applicationHeaderNamesTheApp()
{
    // The version is looked up rather than written out, so the expected header follows the
    // application's version.
    const QString version = NimbAppVersion::current(NimbBundle::main(), QStringLiteral("1.0.0"), QStringLiteral("100")).shortVersion;
    QCOMPARE(NimbCreditsAccountManager::currentAppHeader(), QStringLiteral("NimbTV/") + version + QStringLiteral(" Linux"));
}

void TestCreditsManager::portalPages_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("topUp");
    QTest::addColumn<QString>("budgets");
    // The base ends in a slash in this row and not in the Turkish one, and neither result may
    // contain a double or missing slash. English pages sit under /en, while the Turkish ones have
    // no language prefix and use their own path names.
    QTest::newRow("english") << "https://portal.example/" << false << "https://portal.example/en/credits"
                             << "https://portal.example/en/usage";
    QTest::newRow("turkish") << "https://portal.example" << true << "https://portal.example/kredi"
                             << "https://portal.example/kullanim";
    // A base that can't be parsed as an address gives no URL; the empty strings stand for that
    // missing result.
    QTest::newRow("not an address") << "no portal" << false << "" << "";
}

void TestCreditsManager::portalPages()
{
    QFETCH(QString, base);
    QFETCH(bool, turkish);
    const NimbLanguage language = turkish ? NimbLanguage::tr : NimbLanguage::en;
    const auto topUp = NimbCreditsAccountManager::topUpURL(base, language);
    const auto budgets = NimbCreditsAccountManager::budgetsURL(base, language);
    // QTEST compares with the column of the given name in the current row, so topUp and budgets
    // need no QFETCH.
    QTEST(topUp ? topUp->toString() : QString(), "topUp");
    QTEST(budgets ? budgets->toString() : QString(), "budgets");
}

void TestCreditsManager::tokenIsKeptPerGatewayInTheKeyring()
{
    NimbCreditsAccountManager manager;
    // Surrounding blanks and the line break, as pasted text often carries, are cut before saving:
    // "  tok-A  \n" is stored as "tok-A".
    nimbRun(manager.saveToken(QStringLiteral("  tok-A  \n")));
    QCOMPARE(nimbRun(manager.savedToken()), std::optional<QString>(QStringLiteral("tok-A")));
    // Together with the next check this shows that the value read back came from the keyring and
    // not from a copy held in memory.
    QVERIFY(!manager.tokenKeptInMemory());
    QVERIFY(NimbKeychainStore::exists(NimbCreditsAccountManager::keychainService(), manager.tokenAccount()));

    // Another gateway has its own item; the first one stays.
    NimbCreditsAccountManager other(QStringLiteral("https://other.example"));
    // Starts out empty although tok-A is already in the same keyring, because the account name
    // contains the gateway address.
    QCOMPARE(nimbRun(other.savedToken()), std::nullopt);
    nimbRun(other.saveToken(QStringLiteral("tok-B")));
    QCOMPARE(nimbRun(manager.savedToken()), std::optional<QString>(QStringLiteral("tok-A")));
    QCOMPARE(nimbRun(other.savedToken()), std::optional<QString>(QStringLiteral("tok-B")));
    // Clearing must remove only this gateway's item. It also tidies up, since init would not reach
    // a token kept under this address.
    nimbRun(other.clearLocalToken());
    QCOMPARE(nimbRun(other.savedToken()), std::nullopt);
    QCOMPARE(nimbRun(manager.savedToken()), std::optional<QString>(QStringLiteral("tok-A")));
}

void TestCreditsManager::blankTokenIsNotSaved()
{
    NimbCreditsAccountManager manager;
    // A real token is saved first so that the blank one being ignored can be told apart from it
    // erasing what was there.
    nimbRun(manager.saveToken(QStringLiteral("first")));
    nimbRun(manager.saveToken(QStringLiteral(" \n\t ")));
    QCOMPARE(nimbRun(manager.savedToken()), std::optional<QString>(QStringLiteral("first")));
}

void TestCreditsManager::profileCarriesTokenAndApplication()
{
    // The two amounts differ so that the sum below can't be mistaken for either of them.
    m_gateway->acceptToken(QStringLiteral("tok-1"), QJsonObject{{QStringLiteral("available_micros"), 700},
                                                                {QStringLiteral("held_micros"), 300}});
    NimbCreditsAccountManager manager;
    nimbRun(manager.saveToken(QStringLiteral("tok-1")));
    const NimbCreditAccountProfile profile = nimbRun(manager.fetchProfile());
    // The balance is the available amount plus the held one: 700 + 300 = 1000.
    QCOMPARE(profile.balanceMicros, 1000);
    const QList<Request> requests = m_gateway->server.requests();
    // Saving the token sends nothing, so the single request is the profile call.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    QCOMPARE(requests.first().header("Authorization"), QByteArray("Bearer tok-1"));
    QCOMPARE(requests.first().header("X-Quenvar-App"), NimbCreditsAccountManager::currentAppHeader().toUtf8());

    // An override is used as given and not stored.
    const auto override = nimbAwait(manager.fetchProfile(QStringLiteral("tok-other")));
    // The gateway was told to accept tok-1 only, so the refusal confirms that the override went
    // out in place of the saved token.
    QCOMPARE(override.errorAs<NimbCreditsError>()->kind(), NimbCreditsError::Kind::unauthorized);
    QCOMPARE(m_gateway->server.requests().last().header("Authorization"), QByteArray("Bearer tok-other"));
    // Being refused as unauthorized doesn't clear the saved token either.
    QCOMPARE(nimbRun(manager.savedToken()), std::optional<QString>(QStringLiteral("tok-1")));
}

// For gateway errors the description is the full English text, and an empty one means the text
// isn't compared. For decoding errors, marked by -1, it is a fragment the message has to contain.
void TestCreditsManager::gatewayAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind"); // -1: a decoding error
    QTest::addColumn<QString>("description");
    QTest::newRow("401") << 401 << QByteArray("nope") << int(NimbCreditsError::Kind::unauthorized) << "";
    QTest::newRow("403 with the body") << 403 << QByteArray("forbidden here") << int(NimbCreditsError::Kind::serverError)
                                       << "HTTP 403: forbidden here";
    QTest::newRow("402 is no special case") << 402 << QByteArray("pay") << int(NimbCreditsError::Kind::serverError)
                                            << "HTTP 402: pay";
    // The bytes ff fe are not valid UTF-8. The body is then left out of the text, which ends after
    // "HTTP 500: ", instead of showing replacement characters.
    QTest::newRow("500 not utf-8") << 500 << QByteArray("\xff\xfe") << int(NimbCreditsError::Kind::serverError)
                                   << "HTTP 500: ";
    QTest::newRow("redirect is not followed") << 302 << QByteArray() << int(NimbCreditsError::Kind::serverError)
                                              << "HTTP 302: ";
    // The status is fine but the field holds text instead of a number. The message has to name the
    // field, so that a changed reply can be traced.
    QTest::newRow("200 wrong type") << 200 << QByteArray(R"({"available_micros":"lots"})") << -1 << "available_micros";
    QTest::newRow("200 not json") << 200 << QByteArray("<html>") << -1 << "JSON";
}

void TestCreditsManager::gatewayAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    QFETCH(QString, description);
    NimbLoopbackHttpServer::Response response = FakeCreditsGateway::text(status, body);
    // The table has no column for headers, so the target is added here. It points back to this
    // same gateway, which would count a request to /elsewhere if the redirect were followed.
    if (status == 302)
        response.headers = {{"Location", m_gateway->address().toUtf8() + "/elsewhere"}};
    m_gateway->server.route(QStringLiteral("/v1/me"), response);
    NimbCreditsAccountManager manager;
    // The token is given directly, so the test depends on neither the keyring nor a sign-in.
    // nimbAwait keeps the error for inspection.
    auto settled = nimbAwait(manager.fetchProfile(QStringLiteral("t")));
    if (kind < 0) {
        const auto error = settled.errorAs<NimbCreditsDecodingError>();
        QVERIFY(error);
        QVERIFY2(error->message().contains(description), qPrintable(error->message()));
        return;
    }
    const auto error = settled.errorAs<NimbCreditsError>();
    QVERIFY(error);
    QCOMPARE(int(error->kind()), kind);
    if (!description.isEmpty())
        QCOMPARE(error->errorDescription(NimbLanguage::en), description);
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/elsewhere")), 0);
}

void TestCreditsManager::nothingIsSentWithoutToken()
{
    NimbCreditsAccountManager manager;
    // init has cleared the keyring and no call passes a token, so all four operations have to stop
    // before the network. The request count at the end covers them together.
    QCOMPARE(creditsErrorOf(manager.fetchProfile())->kind(), NimbCreditsError::Kind::notSignedIn);
    QCOMPARE(creditsErrorOf(manager.fetchAvailableAIProviders())->kind(), NimbCreditsError::Kind::notSignedIn);
    QCOMPARE(creditsErrorOf(manager.saveAppBudget(QStringLiteral("A"), 1, 2, std::nullopt))->kind(),
             NimbCreditsError::Kind::notSignedIn);
    QCOMPARE(creditsErrorOf(manager.deleteAppBudget(QStringLiteral("A")))->kind(), NimbCreditsError::Kind::notSignedIn);
    QCOMPARE(m_gateway->server.requests().size(), 0);
}

void TestCreditsManager::tokenNeverGoesToAPlainRemoteGateway_data()
{
    QTest::addColumn<QString>("gateway");
    QTest::newRow("plain http elsewhere") << "http://gateway.example";
    QTest::newRow("not an address") << "gateway with spaces";
    QTest::newRow("no scheme") << "gateway.example";
    QTest::newRow("other scheme") << "ftp://gateway.example";
}

void TestCreditsManager::tokenNeverGoesToAPlainRemoteGateway()
{
    QFETCH(QString, gateway);
    NimbCreditsAccountManager manager(gateway);
    // The token is passed in, so the call can't fail earlier for not being signed in; the error
    // has to come from the address.
    QCOMPARE(creditsErrorOf(manager.fetchProfile(QStringLiteral("secret-token")))->kind(),
             NimbCreditsError::Kind::invalidGatewayURL);
}

// The limits and the threshold treat a missing value differently: a missing limit is sent as null,
// while a missing threshold leaves its key out of the body altogether.
void TestCreditsManager::budgetBodies_data()
{
    QTest::addColumn<QVariant>("daily");
    QTest::addColumn<QVariant>("monthly");
    QTest::addColumn<QVariant>("threshold");
    QTest::addColumn<QByteArray>("expected");
    // Daily 0.0 becomes null, monthly 250.0 is sent as 250, and the unset threshold adds no key.
    QTest::newRow("daily 0 is no cap, no threshold key")
        << QVariant(0.0) << QVariant(250.0) << QVariant()
        << QByteArray(R"({"app":"NimbTV","daily_limit_credits":null,"monthly_limit_credits":250})");
    // A threshold that is set but negative is sent as null, so the key is present, unlike in the
    // row above.
    QTest::newRow("negative threshold is null")
        << QVariant(10.0) << QVariant() << QVariant(-5.0)
        << QByteArray(R"({"app":"NimbTV","daily_limit_credits":10,"low_balance_threshold_credits":null,"monthly_limit_credits":null})");
    QTest::newRow("threshold kept") << QVariant() << QVariant() << QVariant(40.5)
                                    << QByteArray(R"({"app":"NimbTV","daily_limit_credits":null,"low_balance_threshold_credits":40.5,"monthly_limit_credits":null})");
}

void TestCreditsManager::budgetBodies()
{
    QFETCH(QVariant, daily);
    QFETCH(QVariant, monthly);
    QFETCH(QVariant, threshold);
    QFETCH(QByteArray, expected);
    // Only an invalid QVariant becomes nullopt. A 0.0 stays a real value, so turning it into null
    // is left to the manager.
    auto optional = [](const QVariant &v) { return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt; };
    m_gateway->server.route(QStringLiteral("/v1/app-budgets"), FakeCreditsGateway::text(200, "{}"));
    NimbCreditsAccountManager manager;
    // The app name is passed with blanks around it, and the expected body holds it trimmed.
    nimbRun(manager.saveAppBudget(QStringLiteral("  NimbTV "), optional(daily), optional(monthly), optional(threshold),
                              QStringLiteral("t")));
    const Request request = m_gateway->server.requests().last();
    QCOMPARE(request.method, QByteArray("PUT"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // Both sides are compared as parsed objects, so key order doesn't matter, but a missing or
    // additional key still fails.
    QCOMPARE(bodyOf(request), QJsonDocument::fromJson(expected).object());
}

// The status may be the reply itself or sit under budget or app_budget. An empty app means that no
// status is returned; the save has succeeded all the same.
void TestCreditsManager::budgetReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("app");
    QTest::newRow("status itself") << QByteArray(R"({"app":"X","exceeded":true})") << "X";
    QTest::newRow("under budget") << QByteArray(R"({"budget":{"app":"Y"}})") << "Y";
    QTest::newRow("under app_budget") << QByteArray(R"({"ok":true,"app_budget":{"app":"Z"}})") << "Z";
    QTest::newRow("empty object") << QByteArray("{}") << "";
    QTest::newRow("not json") << QByteArray("saved") << "";
    // The value 5 under budget ends the search: the usable status under app_budget is not tried
    // when budget is present with the wrong type.
    QTest::newRow("budget of wrong type") << QByteArray(R"({"budget":5,"app_budget":{"app":"Z"}})") << "";
}

void TestCreditsManager::budgetReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, app);
    m_gateway->server.route(QStringLiteral("/v1/app-budgets"), FakeCreditsGateway::text(200, reply));
    NimbCreditsAccountManager manager;
    // nimbRun needs the save to succeed, so replies such as "saved" or {} must not turn into
    // errors.
    const auto status = nimbRun(manager.saveAppBudget(QStringLiteral("NimbTV"), 5, 6, std::nullopt, QStringLiteral("t")));
    QCOMPARE(status ? status->app : QString(), app);
}

void TestCreditsManager::blankAppIsRefused()
{
    NimbCreditsAccountManager manager;
    // The 400 here is produced by the manager itself: the name is blank once trimmed, and the
    // gateway receives no request.
    const auto error = creditsErrorOf(manager.saveAppBudget(QStringLiteral("  "), 1, 1, 1, QStringLiteral("t")));
    QCOMPARE(error->errorDescription(NimbLanguage::en), QStringLiteral("HTTP 400: Missing app identifier."));
    // A null QString is refused in the same way as one made of blanks.
    QCOMPARE(creditsErrorOf(manager.deleteAppBudget(QString(), QStringLiteral("t")))->status(), 400);
    QCOMPARE(m_gateway->server.requests().size(), 0);
}

void TestCreditsManager::deleteEncodesTheAppName()
{
    // The route is written with the plain name, while the target below is compared as it was sent.
    // The empty 204 reply also shows that deleting needs no JSON in the answer.
    m_gateway->server.route(QStringLiteral("/v1/app-budgets/Nimb TV/Beta"), FakeCreditsGateway::text(204, ""));
    NimbCreditsAccountManager manager;
    nimbRun(manager.deleteAppBudget(QStringLiteral("Nimb TV/Beta"), QStringLiteral("t")));
    const Request request = m_gateway->server.requests().last();
    QCOMPARE(request.method, QByteArray("DELETE"));
    // The slash inside the name has to travel as %2F. Left as it is, it would split the name into
    // two path segments and address a different budget.
    QCOMPARE(request.target, QByteArray("/v1/app-budgets/Nimb%20TV%2FBeta"));
}

void TestCreditsManager::signOutWithoutTokenSendsNothing()
{
    NimbCreditsAccountManager manager;
    nimbRun(manager.signOut());
    QCOMPARE(m_gateway->server.requests().size(), 0);
}

void TestCreditsManager::signOutLogsOutAndRemovesTheItem()
{
    NimbCreditsAccountManager manager;
    nimbRun(manager.saveToken(QStringLiteral("tok-out")));
    QVERIFY(NimbKeychainStore::exists(NimbCreditsAccountManager::keychainService(), manager.tokenAccount()));
    // The gateway fails the logout on purpose: the local token has to go even when the server side
    // reports an error.
    m_gateway->server.route(QStringLiteral("/v1/logout"), FakeCreditsGateway::text(500, "down"));
    nimbRun(manager.signOut());
    QCOMPARE(m_gateway->server.requestCount(QStringLiteral("/v1/logout")), 1);
    QCOMPARE(m_gateway->server.requests().last().header("Authorization"), QByteArray("Bearer tok-out"));
    QCOMPARE(nimbRun(manager.savedToken()), std::nullopt);
    // savedToken only shows the manager's view, so the keyring is asked as well.
    QVERIFY(!NimbKeychainStore::exists(NimbCreditsAccountManager::keychainService(), manager.tokenAccount()));
}

void TestCreditsManager::signOutWithoutNetworkStillClears()
{
    // The port has to be read before the gateway is destroyed in the next step.
    const quint16 closed = m_gateway->server.port();
    m_gateway.reset(); // nothing listens there any more
    // The address is given explicitly, so the token gets an account of its own, which init would
    // not clear; the sign-out under test is what removes it.
    NimbCreditsAccountManager manager(QStringLiteral("http://127.0.0.1:%1").arg(closed));
    nimbRun(manager.saveToken(QStringLiteral("tok-offline")));
    nimbRun(manager.signOut());
    QCOMPARE(nimbRun(manager.savedToken()), std::nullopt);
}

void TestCreditsManager::deviceStart()
{
    m_gateway->server.route(QStringLiteral("/v1/device/code"),
                            FakeCreditsGateway::text(200, R"({"device_code":"dc","user_code":"AB-12",
        "verification_uri":"https://p/d","verification_uri_complete":"https://p/d?c=AB-12","expires_in":600,"interval":5})"));
    NimbCreditsAccountManager manager;
    // A token is saved beforehand so that the missing Authorization header checked below means
    // something; without one there would be nothing to send.
    nimbRun(manager.saveToken(QStringLiteral("existing")));
    const NimbDeviceSignInStart start = nimbRun(manager.startDeviceSignIn(QStringLiteral("NimbTV")));
    QCOMPARE(start.userCode, QStringLiteral("AB-12"));
    const Request request = m_gateway->server.requests().last();
    // The client is the given name followed by the platform. The extra parentheses keep the commas
    // inside the braces from being read as separate macro arguments.
    QCOMPARE(bodyOf(request), (QJsonObject{{QStringLiteral("client"), QStringLiteral("NimbTV Linux")}}));
    // The sign-in requests carry neither the token nor the application.
    QVERIFY(request.header("Authorization").isEmpty());
    QVERIFY(request.header("X-Quenvar-App").isEmpty());
}

void TestCreditsManager::deviceStartRefused()
{
    m_gateway->server.route(QStringLiteral("/v1/device/code"), FakeCreditsGateway::text(401, "who are you"));
    NimbCreditsAccountManager manager;
    const auto error = creditsErrorOf(manager.startDeviceSignIn(QStringLiteral("NimbTV")));
    // A 401 counts as unauthorized when fetching the profile, but here no token was sent, so it
    // stays a plain server error with its status and body.
    QCOMPARE(error->kind(), NimbCreditsError::Kind::serverError);
    QCOMPARE(error->status(), 401);
    QCOMPARE(error->message(), QStringLiteral("who are you"));
}

// The error text in the reply decides the result, not the status: authorization_pending means
// pending on 400 and on 200 alike. A reply with neither a known error nor a usable token becomes a
// server error carrying the original status and body.
void TestCreditsManager::devicePolls_data()
{
    using Kind = NimbDevicePollResult::Kind;
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("result"); // -1: serverError with the status and the reply
    QTest::newRow("pending on 400") << 400 << QByteArray(R"({"error":"authorization_pending"})") << int(Kind::pending);
    QTest::newRow("slow down") << 400 << QByteArray(R"({"error":"slow_down"})") << int(Kind::slowDown);
    QTest::newRow("denied") << 403 << QByteArray(R"({"error":"access_denied"})") << int(Kind::denied);
    QTest::newRow("expired") << 400 << QByteArray(R"({"error":"expired_token"})") << int(Kind::expired);
    // Shares its result with expired_token, so the caller handles both in one way.
    QTest::newRow("invalid grant") << 400 << QByteArray(R"({"error":"invalid_grant"})") << int(Kind::expired);
    QTest::newRow("error even on 200") << 200 << QByteArray(R"({"error":"authorization_pending"})") << int(Kind::pending);
    // The error names are matched exactly, so Slow_Down is not taken for slow_down.
    QTest::newRow("other letter case") << 400 << QByteArray(R"({"error":"Slow_Down"})") << -1;
    // An empty token doesn't count as approval even with status 200, and the server error then
    // reports 200.
    QTest::newRow("empty token") << 200 << QByteArray(R"({"access_token":""})") << -1;
    QTest::newRow("error not text") << 400 << QByteArray(R"({"error":7})") << -1;
    QTest::newRow("not json") << 502 << QByteArray("bad gateway") << -1;
    QTest::newRow("token") << 200 << QByteArray(R"({"access_token":"  dev-token  "})") << int(Kind::approved);
}

void TestCreditsManager::devicePolls()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(int, result);
    m_gateway->server.route(QStringLiteral("/v1/device/token"), FakeCreditsGateway::text(status, reply));
    NimbCreditsAccountManager manager;
    auto settled = nimbAwait(manager.pollDeviceSignIn(QStringLiteral("dc-1")));
    QCOMPARE(bodyOf(m_gateway->server.requests().last()), (QJsonObject{{QStringLiteral("device_code"), QStringLiteral("dc-1")}}));
    if (result < 0) {
        const auto error = settled.errorAs<NimbCreditsError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), NimbCreditsError::Kind::serverError);
        QCOMPARE(error->status(), status);
        QCOMPARE(error->message(), QString::fromUtf8(reply));
        // A failed poll must leave the keyring as it was, which is empty after init.
        QCOMPARE(nimbRun(manager.savedToken()), std::nullopt);
        return;
    }
    const NimbDevicePollResult poll = settled.take();
    QCOMPARE(int(poll.kind), result);
    if (poll.kind == NimbDevicePollResult::Kind::approved) {
        // The caller gets the token exactly as the gateway sent it, while the saved copy is
        // trimmed: "  dev-token  " is returned and "dev-token" is stored.
        QCOMPARE(poll.token, QStringLiteral("  dev-token  "));
        QCOMPARE(nimbRun(manager.savedToken()), std::optional<QString>(QStringLiteral("dev-token")));
    } else {
        QCOMPARE(nimbRun(manager.savedToken()), std::nullopt);
    }
}

void TestCreditsManager::managerGoneWhileATaskWaits_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("requests"); // sent before the manager went
    QTest::addColumn<bool>("keyringKept"); // the saved token is still the one before
    // These wait on the keyring for the saved token, then would send.
    QTest::newRow("profile") << int(Operation::profile) << 0 << true;
    QTest::newRow("providers") << int(Operation::providers) << 0 << true;
    QTest::newRow("budget save") << int(Operation::budgetSave) << 0 << true;
    QTest::newRow("budget delete") << int(Operation::budgetDelete) << 0 << true;
    QTest::newRow("sign-out") << int(Operation::signOut) << 0 << true;
    // The keyring write itself ends; the manager's own record is not touched.
    QTest::newRow("token save") << int(Operation::tokenSave) << 0 << false;
    // These wait on the gateway, then would save the token it sent.
    QTest::newRow("device approval") << int(Operation::devicePoll) << 1 << true;
    QTest::newRow("code redeem") << int(Operation::codeRedeem) << 1 << true;
}

// A manager destroyed while one of its tasks waits (the view that started a
// refresh closed, the application quitting): when the wait ends the task ends
// cancelled, and neither sends nor saves with the gone manager.
void TestCreditsManager::managerGoneWhileATaskWaits()
{
    QFETCH(int, operation);
    QFETCH(int, requests);
    QFETCH(bool, keyringKept);
    m_gateway->acceptToken(QStringLiteral("tok-1"));
    // The replies carry tok-new while the keyring holds tok-1, so a save made after the manager
    // has gone would show up in the last check.
    const auto approved = FakeCreditsGateway::json(200, QJsonObject{{QStringLiteral("access_token"), "tok-new"}});
    m_gateway->server.route(QStringLiteral("/v1/device/token"), approved);
    m_gateway->server.route(QStringLiteral("/v1/connect/token"), approved);
    // The temporary manager lives until the end of this statement, and nimbRun waits for the save,
    // so the token is stored before the manager goes.
    nimbRun(NimbCreditsAccountManager().saveToken(QStringLiteral("tok-1")));

    auto manager = std::make_unique<NimbCreditsAccountManager>();
    QCoro::Task<bool> task = runOperation(manager.get(), Operation(operation));
    // If the task had already finished, destroying the manager would test nothing.
    QVERIFY2(!task.isReady(), "the task should be waiting when its manager goes");
    // No event loop has run since the task started, so it is still suspended at its first wait
    // when the manager goes.
    manager.reset();
    const NimbSettled<bool> settled = nimbAwait(std::move(task));
    // The wrapper returns true only on normal completion, so a cancellation shows that nothing
    // after the wait was carried out.
    QVERIFY2(settled.errorAs<NimbTaskCancelled>(), "the task should end cancelled");
    QCOMPARE(m_gateway->server.requests().size(), requests);
    // For the token save the flag is false, and the keyring content is then left unchecked. The
    // other rows read it through a fresh manager, as the first one no longer exists.
    if (keyringKept)
        QCOMPARE(nimbRun(NimbCreditsAccountManager().savedToken()), std::optional<QString>(QStringLiteral("tok-1")));
}

void TestCreditsManager::redeem_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << 200 << QByteArray(R"({"access_token":"redeemed"})") << true;
    QTest::newRow("rejected") << 400 << QByteArray(R"({"error":"invalid_grant"})") << false;
    QTest::newRow("401 is no special case") << 401 << QByteArray("expired code") << false;
    // Success needs a token in the reply, not just the status; without one the error reports
    // status 200 and the body.
    QTest::newRow("200 without token") << 200 << QByteArray(R"({"ok":true})") << false;
}

void TestCreditsManager::redeem()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    m_gateway->server.route(QStringLiteral("/v1/connect/token"), FakeCreditsGateway::text(status, reply));
    NimbCreditsAccountManager manager;
    auto settled = nimbAwait(manager.redeemConnectCode(QStringLiteral("code-1"), QStringLiteral("verifier-1")));
    // The body is compared whole, so the code and its verifier must be the only members sent.
    QCOMPARE(bodyOf(m_gateway->server.requests().last()),
             (QJsonObject{{QStringLiteral("code"), QStringLiteral("code-1")},
                          {QStringLiteral("code_verifier"), QStringLiteral("verifier-1")}}));
    if (accepted) {
        QCOMPARE(settled.take(), QStringLiteral("redeemed"));
        QCOMPARE(nimbRun(manager.savedToken()), std::optional<QString>(QStringLiteral("redeemed")));
    } else {
        const auto error = settled.errorAs<NimbCreditsError>();
        QCOMPARE(error->kind(), NimbCreditsError::Kind::serverError);
        QCOMPARE(error->status(), status);
        QCOMPARE(error->message(), QString::fromUtf8(reply));
        QCOMPARE(nimbRun(manager.savedToken()), std::nullopt);
    }
}

void TestCreditsManager::browserSignInAcceptedCode()
{
    QByteArray verifier;
    // The reply depends on the code received, so the sign-in succeeds only if the code from the
    // browser's redirect reaches the gateway unchanged. The verifier is kept to be compared with
    // the challenge later.
    m_gateway->server.route(QStringLiteral("/v1/connect/token"), [&verifier](const Request &r) {
        verifier = bodyOf(r).value(QStringLiteral("code_verifier")).toString().toUtf8();
        return bodyOf(r).value(QStringLiteral("code")) == QJsonValue(QStringLiteral("good"))
            ? FakeCreditsGateway::text(200, R"({"access_token":"browser-token"})")
            : FakeCreditsGateway::text(400, "bad code");
    });
    NimbCreditsAccountManager manager;
    QUrl portal;
    std::future<QByteArray> browser;
    // The callback stands in for the browser. It takes the redirect address and state from the
    // portal URL and visits the local listener with a code, as the portal would after the user
    // agreed. The state goes back unchanged so that the redirect belongs to this sign-in.
    auto signIn = manager.startOneClickSignIn(QStringLiteral("https://portal.example/"), 60, false, false,
                                              [&](const QUrl &url) {
                                                  portal = url;
                                                  const QUrlQuery query(url);
                                                  browser = visit(QUrl(query.queryItemValue(QStringLiteral("redirect_uri"))),
                                                                  "code=good&state=" + query.queryItemValue(QStringLiteral("state")).toUtf8());
                                              });
    QCOMPARE(nimbAwait(std::move(signIn)).take(), QStringLiteral("browser-token"));
    // The page reports the outcome of the redemption, as the rejected case below shows with its
    // 400. The listener therefore holds the browser's request until the gateway has answered.
    const QByteArray page = browser.get();
    QVERIFY2(page.startsWith("HTTP/1.1 200 OK"), page.constData());
    QVERIFY(page.contains("✓ Quenvaris Account Connected"));
    QVERIFY(page.contains("#3ee6a8"));

    // The portal address was given with a trailing slash, and the path still has only one before
    // baglan. The query is checked separately below.
    QCOMPARE(portal.scheme() + QStringLiteral("://") + portal.host() + portal.path(),
             QStringLiteral("https://portal.example/baglan"));
    const QUrlQuery query(portal);
    QStringList names;
    for (const auto &item : query.queryItems())
        names << item.first;
    // QUrlQuery keeps the items in the order of the URL, so this fixes both the set of parameters
    // and their order.
    QCOMPARE(names, (QStringList{"redirect_uri", "code_challenge", "code_challenge_method", "state", "client"}));
    QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    QVERIFY(query.queryItemValue(QStringLiteral("redirect_uri")).startsWith(QStringLiteral("http://127.0.0.1:")));
    QCOMPARE(query.queryItemValue(QStringLiteral("state")).size(), 22);
    // 43 characters is the shortest verifier PKCE allows.
    QCOMPARE(verifier.size(), 43);
    // Ties the two halves of PKCE together: the portal saw only the SHA-256 hash, and the gateway
    // received the verifier from which that hash can be computed.
    QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge")), NimbPKCECrypto::sha256Base64URL(QString::fromUtf8(verifier)));
    // A slash may appear raw or encoded in a query, so both forms pass. The space before Linux has
    // to be %20.
    QVERIFY(portal.toEncoded().contains("client=NimbTV%2F") || portal.toEncoded().contains("client=NimbTV/"));
    QVERIFY(portal.toEncoded().contains("%20Linux"));
    QCOMPARE(nimbRun(manager.savedToken()), std::optional<QString>(QStringLiteral("browser-token")));
}

void TestCreditsManager::browserSignInRejectedCode()
{
    // The gateway refuses whatever code it gets, so the failure comes from the redemption and not
    // from the redirect, which is valid and carries the right state.
    m_gateway->server.route(QStringLiteral("/v1/connect/token"), FakeCreditsGateway::text(400, "code used"));
    NimbCreditsAccountManager manager;
    std::future<QByteArray> browser;
    auto signIn = manager.startOneClickSignIn(QStringLiteral("https://portal.example"), 60, false, false,
                                              [&](const QUrl &url) {
                                                  const QUrlQuery query(url);
                                                  browser = visit(QUrl(query.queryItemValue(QStringLiteral("redirect_uri"))),
                                                                  "code=stale&state=" + query.queryItemValue(QStringLiteral("state")).toUtf8());
                                              });
    const auto error = nimbAwait(std::move(signIn)).errorAs<NimbCreditsError>();
    QVERIFY(error);
    QCOMPARE(error->status(), 400);
    QCOMPARE(error->message(), QStringLiteral("code used"));
    const QByteArray page = browser.get();
    // The browser gets an error page as well, so the user isn't told of a connection that didn't
    // come about.
    QVERIFY(page.startsWith("HTTP/1.1 400 Bad Request"));
    QVERIFY(page.contains("Connection code expired or invalid"));
    QCOMPARE(nimbRun(manager.savedToken()), std::nullopt);
}

void TestCreditsManager::browserSignInCancelledLeavesNoDescriptor()
{
    NimbCreditsAccountManager manager;
    // The keyring connection and the network stack open their descriptors once.
    nimbRun(manager.savedToken());
    const int before = openDescriptorCount();
    // The handle is shared by the sign-in and the timer below, whose lambda holds its own copy.
    NimbCancelHandle cancel = NimbCancellation::make();
    bool announced = false;
    auto signIn = manager.startOneClickSignIn(QStringLiteral("https://portal.example"), 120, false, false,
                                              [&](const QUrl &) { announced = true; }, cancel);
    // The timer can fire only while nimbAwait runs the event loop, so the cancellation arrives
    // when the sign-in is already waiting for the browser, which here doesn't come.
    QTimer::singleShot(200, [cancel] { cancel->cancel(); });
    const auto error = nimbAwait(std::move(signIn), std::chrono::seconds(60)).errorAs<NimbCreditsError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), NimbCreditsError::Kind::signInCancelled);
    // The portal address contains the listener's port, so having been given it shows that the
    // listener was open before the cancellation. Without that, an unchanged descriptor count would
    // prove nothing.
    QVERIFY(announced);
    QCOMPARE(openDescriptorCount(), before);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it, as the next line does.
NIMB_TEST_GUI_MAIN(TestCreditsManager)
#include "tst_credits_manager.moc"
