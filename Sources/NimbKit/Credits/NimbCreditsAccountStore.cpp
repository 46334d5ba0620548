/*
 * Holds the credits account state that the interface shows and keeps it in step with what the
 * account manager stores and fetches. The centre is refresh(), which reads the saved token, then
 * the profile, then the providers, and hands them to setters that compare before they notify.
 * Budget changes and sign-ins end in that same refresh, while sign-out empties the fields itself.
 * Sign-in and sign-out raise a generation number, by which a task that was waiting learns that its
 * result is out of date. Health, warnings and the current app's budget are worked out from the
 * profile on request. Because the store may be destroyed during a wait, its coroutines test a
 * QPointer before they touch members again.
 */
#include "NimbCreditsAccountStore.h"

#include "NimbCreditsAccountManager.h"
#include "NimbCreditsError.h"
#include "NimbHttpExchange.h"
#include "NimbText.h"

#include <QCoreApplication>

#include <cmath>

// The store takes its time from this pair of functions, so sync times, ages and sign-in deadlines
// share one source. The sleep gets the cancel handle, which lets a waiting sign-in be ended.
NimbCreditsClock NimbCreditsClock::system()
{
    return {[] { return QDateTime::currentDateTimeUtc(); },
            [](std::chrono::milliseconds duration, NimbCancelHandle cancel) { return nimbSleep(duration, cancel); }};
}

// Rethrows the stored exception to find its type. Handlers are tried in order, so the types with a
// text of their own stand before the general std::exception. The pointer must not be null:
// std::rethrow_exception has no defined result for that.
QString nimbCreditsErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NimbCreditsError &e) {
        return e.errorDescription();
    } catch (const NimbNetworkError &e) {
        return e.description();
    } catch (const NimbCreditsDecodingError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return nimbText(QStringLiteral("Something went wrong."), QStringLiteral("Bir şeyler ters gitti."));
}

// Takes a null manager too, and the operations test for it. No refresh starts here, so a caller
// has to ask for the first one.
NimbCreditsAccountStore::NimbCreditsAccountStore(NimbCreditsAccountManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_clock(NimbCreditsClock::system())
    , m_providers(new NimbGadgetListModel(NimbGatewayAIProvider::staticMetaObject, this))
    , m_warnings(new NimbGadgetListModel(NimbBudgetWarning::staticMetaObject, this))
{
    if (manager)
        connect(manager, &NimbCreditsAccountManager::tokenStorageChanged, this,
                &NimbCreditsAccountStore::keyringNoteChanged);
    // Whatever depends on both the profile and the sign-in state can listen to accountChanged
    // alone. One refresh that changes both emits it twice.
    connect(this, &NimbCreditsAccountStore::profileChanged, this, &NimbCreditsAccountStore::accountChanged);
    connect(this, &NimbCreditsAccountStore::isSignedInChanged, this, &NimbCreditsAccountStore::accountChanged);
}

NimbCreditsAccountStore::~NimbCreditsAccountStore() = default;

// The static initialiser runs once, even with several threads calling. The first call may come
// from a thread other than the manager's, so the new store moves there and its child models move
// with it. That works because it has no parent and is moved by the thread that created it.
NimbCreditsAccountStore *NimbCreditsAccountStore::shared()
{
    static NimbCreditsAccountStore *instance = [] {
        NimbCreditsAccountManager *manager = NimbCreditsAccountManager::shared();
        auto *store = new NimbCreditsAccountStore(manager);
        if (store->thread() != manager->thread())
            store->moveToThread(manager->thread());
        return store;
    }();
    return instance;
}

// Out of line: the header only declares the manager's class.
NimbCreditsAccountManager *NimbCreditsAccountStore::manager() const
{
    return m_manager;
}

// ---- setters: each notifies only on a change ----

void NimbCreditsAccountStore::setSignedIn(bool value)
{
    if (m_isSignedIn == value)
        return;
    m_isSignedIn = value;
    emit isSignedInChanged();
}

void NimbCreditsAccountStore::setProfile(std::optional<NimbCreditAccountProfile> profile)
{
    if (m_profile == profile)
        return;
    m_profile = std::move(profile);
    // The warnings are read from m_profile, so this must follow the assignment, and it precedes
    // the signal so that listeners find the model already up to date.
    m_warnings->setItems(budgetWarnings());
    emit profileChanged();
}

void NimbCreditsAccountStore::setProviders(const QList<NimbGatewayAIProvider> &providers)
{
    // The model itself holds the list, so the comparison reads it back from there. An equal list
    // leaves the model untouched.
    if (activeAIProviders() != providers)
        m_providers->setItems(providers);
}

void NimbCreditsAccountStore::setRefreshing(bool value)
{
    if (m_isRefreshing == value)
        return;
    m_isRefreshing = value;
    emit isRefreshingChanged();
}

void NimbCreditsAccountStore::setSigningIn(bool value)
{
    if (m_isSigningIn == value)
        return;
    m_isSigningIn = value;
    emit isSigningInChanged();
}

void NimbCreditsAccountStore::setSavingBudget(bool value)
{
    if (m_isSavingBudget == value)
        return;
    m_isSavingBudget = value;
    emit isSavingBudgetChanged();
}

void NimbCreditsAccountStore::setPendingConnectURL(std::optional<QUrl> url)
{
    if (m_pendingConnectURL == url)
        return;
    m_pendingConnectURL = std::move(url);
    emit pendingConnectURLChanged();
}

void NimbCreditsAccountStore::setPendingDeviceSignIn(std::optional<NimbDeviceSignInStart> start)
{
    if (m_pendingDeviceSignIn == start)
        return;
    m_pendingDeviceSignIn = std::move(start);
    emit pendingDeviceSignInChanged();
}

void NimbCreditsAccountStore::setLastSyncedAt(std::optional<QDateTime> date)
{
    // No comparison here: every call notifies, even with the same time.
    m_lastSyncedAt = std::move(date);
    emit lastSyncedAtChanged();
}

void NimbCreditsAccountStore::setLastError(std::optional<QString> text)
{
    if (m_lastError == text)
        return;
    m_lastError = std::move(text);
    emit lastErrorChanged();
}

// ---- published state ----

QList<NimbGatewayAIProvider> NimbCreditsAccountStore::activeAIProviders() const
{
    return m_providers->items<NimbGatewayAIProvider>();
}

// Empty without a manager, and while the token is not held in memory only. The constructor ties
// its change signal to the manager's tokenStorageChanged.
QString NimbCreditsAccountStore::keyringNote() const
{
    if (!m_manager || !m_manager->tokenKeptInMemory())
        return QString();
    return nimbText(QStringLiteral("No system keyring is available: you will be signed out when NimbTV quits. Install "
                                   "one (sudo apt install gnome-keyring) to stay signed in."),
                    QStringLiteral("Sistem anahtarlığı yok: NimbTV kapanınca oturumunuz kapanır. Bağlı kalmak için bir "
                                   "tane kurun (sudo apt install gnome-keyring)."));
}

// With no profile the result is an invalid QVariant, which readers can tell from a profile whose
// values are zero.
QVariant NimbCreditsAccountStore::profileVariant() const
{
    return m_profile ? QVariant::fromValue(*m_profile) : QVariant();
}

QVariant NimbCreditsAccountStore::pendingDeviceSignInVariant() const
{
    return m_pendingDeviceSignIn ? QVariant::fromValue(*m_pendingDeviceSignIn) : QVariant();
}

QVariant NimbCreditsAccountStore::currentAppBudgetVariant() const
{
    const auto budget = currentAppBudget();
    return budget ? QVariant::fromValue(*budget) : QVariant();
}

// The profile's address comes from the gateway, so it is used only when it is valid https with a
// host. It feeds the browser sign-in and the budget and top-up pages, which otherwise use the
// default portal.
QString NimbCreditsAccountStore::portalBase() const
{
    if (m_profile) {
        const QUrl portal(m_profile->portalUrl, QUrl::StrictMode);
        if (portal.isValid() && portal.scheme() == QLatin1String("https") && !portal.host().isEmpty())
            return m_profile->portalUrl;
    }
    return NimbCreditsAccountManager::defaultPortalURL();
}

// ---- derived ----

QString NimbCreditsAccountStore::currentAppName() const
{
    // The name in the gateway's budget entry goes first, so a budget change without a name reaches
    // the entry that is on show.
    if (m_profile && m_profile->currentAppBudget && !m_profile->currentAppBudget->app.isEmpty())
        return m_profile->currentAppBudget->app;
    return NimbCreditsAccountManager::currentAppName();
}

// Prefers the entry the gateway marked as the current app's. Otherwise it searches the full list
// by the running application's name, ignoring case, and the first match wins.
std::optional<NimbAppBudgetStatus> NimbCreditsAccountStore::currentAppBudget() const
{
    if (!m_profile)
        return std::nullopt;
    if (m_profile->currentAppBudget)
        return m_profile->currentAppBudget;
    if (!m_profile->appBudgets)
        return std::nullopt;
    const QString name = NimbCreditsAccountManager::currentAppName();
    for (const NimbAppBudgetStatus &budget : *m_profile->appBudgets) {
        if (budget.app.compare(name, Qt::CaseInsensitive) == 0)
            return budget;
    }
    return std::nullopt;
}

QList<NimbBudgetWarning> NimbCreditsAccountStore::budgetWarnings() const
{
    if (!m_profile || !m_profile->budgetWarnings)
        return {};
    return *m_profile->budgetWarnings;
}

namespace {

// A ratio from the gateway decides alone, even when a limit is present. Without one it is
// computed: 8 spent of 10 gives 0.8 and counts, 7.9 does not. The test for a limit above zero also
// prevents a division by zero.
bool underPressure(std::optional<double> ratio, std::optional<double> limit, double spent)
{
    if (ratio)
        return *ratio >= 0.8;
    if (limit && *limit > 0)
        return spent / *limit >= 0.8;
    return false;
}

} // namespace

// The tests run from worst to mildest and the first hit decides, so every critical cause must stay
// above the warning ones. Signed out or without a profile, the balance is not looked at.
NimbCreditsHealthStatus NimbCreditsAccountStore::healthStatus() const
{
    if (!m_isSignedIn || !m_profile)
        return NimbCreditsHealth::disconnected;
    if (m_profile->availableMicros <= 0)
        return NimbCreditsHealth::critical;
    const std::optional<NimbAppBudgetStatus> budget = currentAppBudget();
    if (budget && budget->exceeded)
        return NimbCreditsHealth::critical;
    const QList<NimbBudgetWarning> warnings = budgetWarnings();
    // The whole list is searched for a critical entry first. Entries that are not critical count
    // only at the end, where a list with anything in it gives a warning.
    for (const NimbBudgetWarning &warning : warnings) {
        if (warning.isCritical())
            return NimbCreditsHealth::critical;
    }
    // A low balance gives a warning in both branches; only the spending tests need a budget.
    if (budget) {
        if (underPressure(budget->dailyRatio, budget->dailyLimitCredits, budget->spentTodayCredits)
            || budget->nearLimit || m_profile->lowBalance
            || underPressure(budget->monthlyRatio, budget->monthlyLimitCredits, budget->spentMonthCredits))
            return NimbCreditsHealth::warning;
    } else if (m_profile->lowBalance) {
        return NimbCreditsHealth::warning;
    }
    if (!warnings.isEmpty())
        return NimbCreditsHealth::warning;
    return NimbCreditsHealth::healthy;
}

// Disconnected counts as neither, so being signed out raises no alert.
bool NimbCreditsAccountStore::hasWarningOrAlert() const
{
    const NimbCreditsHealthStatus status = healthStatus();
    return status == NimbCreditsHealth::warning || status == NimbCreditsHealth::critical;
}

// ---- account operations ----

bool NimbCreditsAccountStore::refreshRunsForCurrentGeneration() const
{
    // A refresh begun before the latest sign-in or sign-out does not count, since its result will
    // be dropped. A new one may therefore start while the old one still waits.
    return m_isRefreshing && m_refreshGeneration == m_generation;
}

// Does nothing while a refresh of the same generation runs, so repeated calls cost no extra
// requests; such a call returns at once and does not wait for the running one. After each wait the
// generation is compared again before anything is published.
QCoro::Task<void> NimbCreditsAccountStore::refresh()
{
    if (refreshRunsForCurrentGeneration() || !m_manager)
        co_return;
    QPointer<NimbCreditsAccountStore> self(this);
    QPointer<NimbCreditsAccountManager> manager(m_manager);
    const quint64 generation = m_generation;
    m_refreshGeneration = generation;
    setRefreshing(true);
    // Publishes only while no sign-out or sign-in began after this refresh.
    auto current = [&] { return self && self->m_generation == generation; };
    // Lowers the flag only for the refresh that raised it last. If a newer generation has started
    // its own, m_refreshGeneration differs and the flag stays up for that one. It also tests the
    // store, so it can be called after the store is gone.
    auto done = [&] {
        if (self && self->m_refreshGeneration == generation)
            self->setRefreshing(false);
    };

    const std::optional<QString> token = co_await manager->savedToken();
    if (!current() || !manager) {
        done();
        co_return;
    }
    // Having no token is a normal result, not an error: the fields are emptied, the sync time is
    // set and an old error is cleared.
    if (!token) {
        setSignedIn(false);
        setProfile(std::nullopt);
        setProviders({});
        setLastSyncedAt(m_clock.now());
        setLastError(std::nullopt);
        done();
        co_return;
    }

    std::exception_ptr failure;
    std::optional<NimbCreditAccountProfile> profile;
    try {
        profile = co_await manager->fetchProfile();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current() || !manager) {
        done();
        co_return;
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const NimbCreditsError &error) {
            // Only an unauthorized answer signs the user out on screen. After other failures, such
            // as a lost network, the last profile stays visible beside the error text.
            if (error.kind() == NimbCreditsError::Kind::unauthorized) {
                setSignedIn(false);
                setProfile(std::nullopt);
            }
        } catch (...) {
        }
        setLastError(nimbCreditsErrorText(failure));
        done();
        co_return;
    }

    // The profile is set before the flag, so a listener to isSignedInChanged already finds it.
    setProfile(profile);
    setSignedIn(true);
    setLastSyncedAt(m_clock.now());
    setLastError(std::nullopt);
    // The optional separates a failed request from an empty list: a failure keeps the providers
    // shown before, an empty list replaces them.
    std::optional<QList<NimbGatewayAIProvider>> providers;
    try {
        providers = (co_await manager->fetchAvailableAIProviders()).providers;
    } catch (...) {
        // The providers are a detail of the profile just shown; their failure is dropped.
    }
    if (current() && providers)
        setProviders(*providers);
    done();
}

// Refreshes when nothing has been synced yet or the last sync is old enough, and otherwise only
// compares the saved token with the state on show.
QCoro::Task<void> NimbCreditsAccountStore::refreshIfStale(double maxAgeSeconds)
{
    if (refreshRunsForCurrentGeneration() || !m_manager)
        co_return;
    if (!m_lastSyncedAt) {
        co_await refresh();
        co_return;
    }
    // Milliseconds are turned into seconds with the fraction kept: 59,500 ms is 59.5, which is
    // still fresh for a limit of 60, while exactly 60 is stale.
    const double age = double(m_lastSyncedAt->msecsTo(m_clock.now())) / 1000.0;
    if (age >= maxAgeSeconds) {
        co_await refresh();
        co_return;
    }
    QPointer<NimbCreditsAccountStore> self(this);
    // The keyring is shared with the user's other suite applications, so a token can appear or
    // vanish without this store taking part. A mismatch with the signed-in flag forces a refresh
    // even when the data is recent.
    const bool hasToken = (co_await m_manager->savedToken()).has_value();
    if (self && hasToken != self->m_isSignedIn)
        co_await self->refresh();
}

// Takes a balance that arrived outside refresh(). NaN and infinite amounts are dropped first, and
// if nothing is left the state stays as it was.
void NimbCreditsAccountStore::applyLiveBillingBalance(std::optional<double> availableUSD,
                                                      std::optional<double> creditsAvailable)
{
    if (availableUSD && !std::isfinite(*availableUSD))
        availableUSD.reset();
    if (creditsAvailable && !std::isfinite(*creditsAvailable))
        creditsAvailable.reset();
    if (!availableUSD && !creditsAvailable)
        return;
    if (m_profile) {
        setProfile(m_profile->updatingBalance(availableUSD, creditsAvailable));
    } else {
        // Both units lead to micros: 2.5 USD times 1,000,000 and 2500 credits times 1000 both give
        // 2,500,000. The dollar amount wins when both are present, and the test above ensures that
        // at least one is.
        const qint64 micros
            = availableUSD ? nimbMicrosFromAmount(*availableUSD * 1000000.0) : nimbMicrosFromAmount(*creditsAvailable * 1000.0);
        // A minimal profile until a refresh brings the full one. Nothing is held, so balance and
        // available are equal, and low starts below 2,000,000 micros, which is 2 USD or 2000
        // credits.
        NimbCreditAccountProfile made;
        made.balanceMicros = micros;
        made.availableMicros = micros;
        made.heldMicros = 0;
        made.creditUnitMicros = 1000;
        made.lowBalance = micros < 2000000;
        made.portalUrl = NimbCreditsAccountManager::defaultPortalURL();
        setProfile(made);
    }
    setSignedIn(true);
    // Counts as a sync, so refreshIfStale measures its age from here.
    setLastSyncedAt(m_clock.now());
}

// Shared frame for saving and deleting a budget. It lets one change through at a time: a second
// call gets false at once and leaves the error text alone. The flag stays up through the closing
// refresh.
QCoro::Task<bool> NimbCreditsAccountStore::changeBudget(std::function<QCoro::Task<void>(QString)> change,
                                                        std::optional<QString> app)
{
    if (m_isSavingBudget || !m_manager)
        co_return false;
    QPointer<NimbCreditsAccountStore> self(this);
    setSavingBudget(true);
    QString name = app ? app->trimmed() : QString();
    // A missing or blank name means the current application.
    if (name.isEmpty())
        name = currentAppName();
    std::exception_ptr failure;
    try {
        co_await change(name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        setLastError(nimbCreditsErrorText(failure));
        setSavingBudget(false);
        co_return false;
    }
    setLastError(std::nullopt);
    co_await refresh();
    if (self)
        self->setSavingBudget(false);
    // True says that the change itself went through. How the refresh fared shows in the error
    // text, not here.
    co_return true;
}

// The change is a named object: GCC 12 destroys a lambda made inside a co_await
// expression twice.
QCoro::Task<bool> NimbCreditsAccountStore::saveAppBudget(std::optional<QString> app, std::optional<double> daily,
                                                         std::optional<double> monthly,
                                                         std::optional<double> threshold)
{
    // The lambda is itself a coroutine and reads its captures after it has started, so its object
    // must live until it ends. The copy that changeBudget takes as a parameter ensures that.
    // changeBudget also tests the manager before it calls the lambda, with no wait in between.
    QPointer<NimbCreditsAccountManager> manager(m_manager);
    std::function<QCoro::Task<void>(QString)> change = [manager, daily, monthly, threshold](QString name) -> QCoro::Task<void> {
        co_await manager->saveAppBudget(name, daily, monthly, threshold);
    };
    co_return co_await changeBudget(change, app);
}

QCoro::Task<bool> NimbCreditsAccountStore::deleteAppBudget(std::optional<QString> app)
{
    // The same pattern as in saveAppBudget: the named function is copied into changeBudget, which
    // keeps the captured manager pointer alive for the whole request.
    QPointer<NimbCreditsAccountManager> manager(m_manager);
    std::function<QCoro::Task<void>(QString)> change = [manager](QString name) -> QCoro::Task<void> {
        co_await manager->deleteAppBudget(name);
    };
    co_return co_await changeBudget(change, app);
}

// The handle is cancelled before it is dropped, as nothing here could reach the task afterwards.
// The fields are cleared at once instead of waiting for the task to end. It is harmless when no
// sign-in runs.
void NimbCreditsAccountStore::cancelPendingSignIn()
{
    if (m_activeSignInTask)
        m_activeSignInTask->cancel();
    m_activeSignInTask.reset();
    setSigningIn(false);
    setPendingConnectURL(std::nullopt);
    setPendingDeviceSignIn(std::nullopt);
}

// Does nothing when the portal text yields no URL.
void NimbCreditsAccountStore::openBudgetsPage(NimbLanguage language)
{
    if (const auto url = NimbCreditsAccountManager::budgetsURL(portalBase(), language))
        NimbCreditsAccountManager::openInDefaultBrowser(*url);
}

void NimbCreditsAccountStore::openTopUpPage(NimbLanguage language)
{
    if (const auto url = NimbCreditsAccountManager::topUpURL(portalBase(), language))
        NimbCreditsAccountManager::openInDefaultBrowser(*url);
}

// Stops a running sign-in first, so that it cannot save a new token behind the sign-out. The new
// generation makes refreshes under way drop their results.
QCoro::Task<void> NimbCreditsAccountStore::signOut()
{
    cancelPendingSignIn();
    bumpGeneration();
    const quint64 generation = m_generation;
    QPointer<NimbCreditsAccountStore> self(this);
    if (m_manager)
        co_await m_manager->signOut();
    // A sign-in or another sign-out may have begun during the wait. It has raised the generation
    // and owns the fields now, so they are not emptied here.
    if (!self || self->m_generation != generation)
        co_return;
    setSignedIn(false);
    setProfile(std::nullopt);
    setProviders({});
    setLastSyncedAt(m_clock.now());
    setLastError(std::nullopt);
}
