// The store's three ways to sign in: the browser with a loopback callback, the
// device code with polling, and a pasted token. At most one runs; each cancels
// the one before it.

#include "NimbCreditsAccountStore.h"

#include "NimbCreditsAccountManager.h"
#include "NimbCreditsError.h"
#include "NimbText.h"

#include <algorithm>

namespace {

// Floor in seconds between two polls: a gateway interval of 0 or 1 becomes 3, so the loop cannot
// run without a pause.
constexpr qint64 kMinimumPollSeconds = 3;
constexpr qint64 kSlowDownStepSeconds = 3;
// Ceiling for the slow-down steps alone. An interval of 5 grows by 3 at a time, through 8, 11, 14
// and 17, and then stays at 20.
constexpr qint64 kMaximumSlowedPollSeconds = 20;
// A gateway interval or lifetime past these is taken as these.
constexpr qint64 kLongestPollSeconds = 600;
constexpr qint64 kLongestLifetimeSeconds = 24 * 3600;

// Shared by two endings of the device flow, the store's own deadline and the gateway's expired
// answer, so the user reads the same text for both.
QString expiredText()
{
    return nimbText(QStringLiteral("Device approval code expired."), QStringLiteral("Onay kodunun süresi doldu."));
}

QString deniedText()
{
    return nimbText(QStringLiteral("Device connection was denied."), QStringLiteral("Cihaz bağlantısı reddedildi."));
}

// An https address the gateway sent, else none.
std::optional<QUrl> httpsAddress(const QString &text)
{
    // StrictMode turns malformed text into an invalid URL instead of repairing it. The scheme and
    // host tests matter because the result goes straight to the browser.
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        return url;
    return std::nullopt;
}

// Tells a deliberate stop from a failure. Both forms count: the task exception, also thrown when
// the manager is gone, and the credits error of kind signInCancelled. Callers show no error text
// for either. The pointer must not be null, as it is rethrown to learn its type.
bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NimbTaskCancelled &) {
        return true;
    } catch (const NimbCreditsError &e) {
        return e.kind() == NimbCreditsError::Kind::signInCancelled;
    } catch (...) {
    }
    return false;
}

} // namespace

// Makes the new sign-in the owner of the shared fields. The old one must be cancelled first,
// because cancelPendingSignIn also clears the handle and the signing-in flag and would wipe what
// is set here. The raised generation keeps a refresh still under way from publishing over the new
// sign-in.
NimbCancelHandle NimbCreditsAccountStore::beginSignIn()
{
    cancelPendingSignIn();
    bumpGeneration();
    setSigningIn(true);
    setLastError(std::nullopt);
    m_activeSignInTask = NimbCancellation::make();
    return m_activeSignInTask;
}

// Common end of the browser and device flows. Each flow clears just the pending field it filled,
// and the handle goes last because the ownership test above depends on it.
void NimbCreditsAccountStore::finishSignIn(const NimbCancelHandle &handle, bool clearConnectURL,
                                           bool clearDeviceSignIn)
{
    // A task that a newer sign-in replaced leaves that sign-in's fields alone.
    if (!owns(handle))
        return;
    setSigningIn(false);
    if (clearConnectURL)
        setPendingConnectURL(std::nullopt);
    if (clearDeviceSignIn)
        setPendingDeviceSignIn(std::nullopt);
    m_activeSignInTask.reset();
}

// The task is not waited for: its outcome shows in the published fields. The flow gets a QPointer
// and its own copy of the handle, so it can outlive the store.
void NimbCreditsAccountStore::startOneClickSignIn()
{
    const NimbCancelHandle handle = beginSignIn();
    runBrowserSignIn(QPointer<NimbCreditsAccountStore>(this), handle);
}

void NimbCreditsAccountStore::startDeviceSignIn()
{
    const NimbCancelHandle handle = beginSignIn();
    runDeviceSignIn(QPointer<NimbCreditsAccountStore>(this), handle);
}

// Waits for the manager's browser flow, then loads the account with refresh(). The signing-in flag
// stays up until that refresh has ended, because finishSignIn comes after it.
QCoro::Task<void> NimbCreditsAccountStore::runBrowserSignIn(QPointer<NimbCreditsAccountStore> self,
                                                            NimbCancelHandle handle)
{
    if (!self || !self->m_manager)
        co_return;
    QPointer<NimbCreditsAccountManager> manager(self->m_manager);
    const QString portal = self->portalBase();
    // The address arrives on the manager's side; it is published on the GUI thread
    // while this sign-in is still the running one.
    const std::function<void(const QUrl &)> publish = [self, handle](const QUrl &url) {
        if (!self)
            return;
        // The store is the context object, so Qt drops the queued call if the store is destroyed
        // first. Ownership is tested when the call runs, not when it is queued, since another
        // sign-in may start in between.
        QMetaObject::invokeMethod(
            self.data(),
            [self, handle, url] {
                if (self && self->owns(handle))
                    self->setPendingConnectURL(url);
            },
            Qt::QueuedConnection);
    };
    std::exception_ptr failure;
    try {
        // Allows 180 seconds, opens the browser and leaves syncSharedStore off.
        co_await manager->startOneClickSignIn(portal, 180, true, false, publish, handle);
    } catch (...) {
        // Kept for later because C++ allows no co_await inside a catch handler, and the store must
        // be tested before any of its fields is touched.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        co_await self->refresh();
    } else if (!isCancellation(failure) && self->owns(handle)) {
        self->setLastError(nimbCreditsErrorText(failure));
    }
    if (self)
        self->finishSignIn(handle, true, false);
}

// Gets a device code, shows it, then polls until approval, denial, expiry, cancellation or an
// error. Endings worth telling the user go into one text that is published at the bottom; a
// cancellation leaves it empty.
QCoro::Task<void> NimbCreditsAccountStore::runDeviceSignIn(QPointer<NimbCreditsAccountStore> self,
                                                           NimbCancelHandle handle)
{
    if (!self || !self->m_manager)
        co_return;
    QPointer<NimbCreditsAccountManager> manager(self->m_manager);
    // A copy, so the loop does not reach into a store that may be gone after a wait.
    const NimbCreditsClock clock = self->m_clock;
    std::optional<QString> ending; // the text the flow ends with, when any
    try {
        const NimbDeviceSignInStart start
            = co_await manager->startDeviceSignIn(NimbCreditsAccountManager::currentAppName(), handle);
        if (!self || !manager)
            co_return;
        handle->throwIfCancelled();
        self->setPendingDeviceSignIn(start);
        // The complete address is tried first, the plain one only when the first is not usable
        // https. With neither, no page opens, but the code is already published and polling goes
        // on.
        if (const auto page = httpsAddress(start.verificationURIComplete))
            NimbCreditsAccountManager::openInDefaultBrowser(*page);
        else if (const auto fallback = httpsAddress(start.verificationURI))
            NimbCreditsAccountManager::openInDefaultBrowser(*fallback);

        // Keeps the lifetime between one minute and one day: 0 becomes 60, 900 stays, 200000
        // becomes 86400.
        const qint64 lifetime = std::clamp<qint64>(start.expiresIn, 60, kLongestLifetimeSeconds);
        const QDateTime deadline = clock.now().addSecs(lifetime);
        qint64 interval = std::clamp<qint64>(start.interval, kMinimumPollSeconds, kLongestPollSeconds);
        for (;;) {
            // Tested at the start of each round, before the wait, and reaching the deadline
            // exactly already counts as expired.
            if (!(clock.now() < deadline)) {
                ending = expiredText();
                break;
            }
            handle->throwIfCancelled();
            // The wait comes before the poll, so the first question is asked one interval after
            // the code was shown. Cancellation is tested again afterwards, so no poll is sent for
            // a sign-in that ended during the sleep.
            co_await clock.sleep(std::chrono::seconds(interval), handle);
            handle->throwIfCancelled();
            if (!self || !manager)
                co_return;
            const NimbDevicePollResult result = co_await manager->pollDeviceSignIn(start.deviceCode, handle);
            if (!self)
                co_return;
            if (result.kind == NimbDevicePollResult::Kind::pending)
                continue;
            if (result.kind == NimbDevicePollResult::Kind::slowDown) {
                interval = std::min(interval + kSlowDownStepSeconds, kMaximumSlowedPollSeconds);
                continue;
            }
            if (result.kind == NimbDevicePollResult::Kind::denied) {
                ending = deniedText();
                break;
            }
            if (result.kind == NimbDevicePollResult::Kind::expired) {
                ending = expiredText();
                break;
            }
            // Approved: the manager has saved the token.
            if (self->owns(handle))
                self->setPendingDeviceSignIn(std::nullopt);
            co_await self->refresh();
            break;
        }
    } catch (...) {
        if (!isCancellation(std::current_exception()))
            ending = nimbCreditsErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    // A flow that has been replaced must not put its error over the newer sign-in.
    if (ending && self->owns(handle))
        self->setLastError(*ending);
    self->finishSignIn(handle, false, true);
}

QCoro::Task<bool> NimbCreditsAccountStore::saveManualToken(QString text)
{
    // Blank text is refused before anything is cancelled, so a sign-in that is running survives an
    // empty paste.
    const QString token = text.trimmed();
    if (token.isEmpty()) {
        setLastError(nimbText(QStringLiteral("Please paste a valid Quenvaris token."),
                              QStringLiteral("Lütfen geçerli bir Quenvaris jetonu yapıştırın.")));
        co_return false;
    }
    // The pasted token replaces any sign-in under way, and the new generation stops an older
    // refresh from publishing what it fetched with the previous token.
    cancelPendingSignIn();
    bumpGeneration();
    if (!m_manager)
        co_return false;
    QPointer<NimbCreditsAccountStore> self(this);
    // Stored as written: no prefix or form is checked, nothing is exchanged.
    co_await m_manager->saveToken(token);
    if (!self)
        co_return false;
    co_await refresh();
    // The refresh decides the answer: a token the gateway rejects as unauthorized gives false.
    co_return self && self->m_isSignedIn;
}
