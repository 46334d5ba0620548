/*
 * Turns the account store's sign-in progress into what a sign-in block displays, and passes the
 * block's actions back to the store. The derived getters hold no copy of store data: they read the
 * store at each call, so a view reads them again when signInChanged fires, after a store signal, a
 * store swap, a language change or a change of the reconnect flag. The disclosure flags and the
 * typed code live here until a successful saveTokenTask resets them. Without a store, the actions
 * do nothing.
 */
#include "NimbCreditsAuthUIState.h"

#include "NimbCreditsAccountManager.h"
#include "NimbText.h"
#include "NimbViewBinding.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// QUrl keeps the scheme in lower case, so the exact comparison also accepts an address typed with
// HTTPS. The host test refuses one that has only a scheme and a path.
bool isHttps(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

std::optional<QUrl> httpsAddress(const QString &text)
{
    // Strict mode makes malformed text invalid instead of repairing it, so only the surrounding
    // white space is forgiven.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return isHttps(url) ? std::optional<QUrl>(url) : std::nullopt;
}

} // namespace

NimbCreditsAuthUIState::NimbCreditsAuthUIState(QObject *parent)
    : QObject(parent)
    , m_language(NimbLanguage::current())
{
}

QString NimbCreditsAuthUIState::connectionCodePrefix()
{
    return QStringLiteral("qv-");
}

void NimbCreditsAuthUIState::setStore(NimbCreditsAccountStore *store)
{
    const bool changed = NimbViewBinding::rebind(m_store, store, this, [this](NimbCreditsAccountStore *next) {
        // One list can hold the four signals because they share a signature; a signal with other
        // parameters needs its own connect.
        for (auto signal : {&NimbCreditsAccountStore::isSignedInChanged, &NimbCreditsAccountStore::isSigningInChanged,
                            &NimbCreditsAccountStore::pendingDeviceSignInChanged,
                            &NimbCreditsAccountStore::pendingConnectURLChanged})
            connect(next, signal, this, &NimbCreditsAuthUIState::signInChanged);
    });
    if (!changed)
        return;
    emit storeChanged();
    emit signInChanged();
}

void NimbCreditsAuthUIState::setLanguage(NimbLanguage language)
{
    if (m_language == language)
        return;
    m_language = language;
    emit languageChanged();
    // waitingText is translated but notifies through signInChanged, so languageChanged alone would
    // leave the old wording on screen.
    emit signInChanged();
}

void NimbCreditsAuthUIState::setLanguageCode(const QString &code)
{
    setLanguage(NimbViewBinding::languageOrCurrent(code));
}

void NimbCreditsAuthUIState::setShowOtherOptions(bool show)
{
    if (m_showOtherOptions == show)
        return;
    m_showOtherOptions = show;
    emit showOtherOptionsChanged();
}

void NimbCreditsAuthUIState::setShowManualToken(bool show)
{
    if (m_showManualToken == show)
        return;
    m_showManualToken = show;
    emit showManualTokenChanged();
}

void NimbCreditsAuthUIState::setManualTokenInput(const QString &text)
{
    if (m_manualTokenInput == text)
        return;
    m_manualTokenInput = text;
    emit manualTokenInputChanged();
}

void NimbCreditsAuthUIState::setShowReconnectOptions(bool show)
{
    if (m_showReconnectOptions == show)
        return;
    m_showReconnectOptions = show;
    emit showReconnectOptionsChanged();
    // showsSignInArea depends on this flag and notifies through signInChanged.
    emit signInChanged();
}

bool NimbCreditsAuthUIState::showsSignInArea() const
{
    // No store counts as signed out, so the area hides only when an account is signed in and the
    // reconnect flag is off.
    return !(m_store && m_store->isSignedIn()) || m_showReconnectOptions;
}

bool NimbCreditsAuthUIState::browserSignInRunning() const
{
    // The pending device start is all that tells the two kinds apart: a running sign-in without
    // one counts as a browser sign-in.
    return m_store && m_store->isSigningIn() && !m_store->pendingDeviceSignIn();
}

QString NimbCreditsAuthUIState::waitingText() const
{
    if (!m_store || !m_store->isSigningIn())
        return QString();
    if (m_store->pendingDeviceSignIn())
        return nimbText(QStringLiteral("Waiting for device approval in browser…"),
                        QStringLiteral("Tarayıcıda cihaz onayı bekleniyor…"), m_language);
    return nimbText(QStringLiteral("Complete sign-in in your browser…"),
                    QStringLiteral("Tarayıcıda oturum açmayı tamamlayın…"), m_language);
}

bool NimbCreditsAuthUIState::showsOpenBrowser() const
{
    // openConnectPage relies on this whole chain before it dereferences the store and its pending
    // address, so dropping a test here removes a guard there.
    return m_store && m_store->isSigningIn() && !m_store->pendingDeviceSignIn() && m_store->pendingConnectURL()
           && isHttps(*m_store->pendingConnectURL());
}

QString NimbCreditsAuthUIState::deviceUserCode() const
{
    return m_store && m_store->pendingDeviceSignIn() ? m_store->pendingDeviceSignIn()->userCode : QString();
}

std::optional<QUrl> NimbCreditsAuthUIState::deviceVerificationURL() const
{
    if (!m_store || !m_store->pendingDeviceSignIn())
        return std::nullopt;
    const NimbDeviceSignInStart &start = *m_store->pendingDeviceSignIn();
    // The plain address is tried both when the complete one is empty and when it is present but
    // not https.
    if (const auto complete = httpsAddress(start.verificationURIComplete))
        return complete;
    return httpsAddress(start.verificationURI);
}

QString NimbCreditsAuthUIState::tokenPlaceholder() const
{
    const QString host = NimbCreditsDefaults::portalHost();
    const QString prefix = connectionCodePrefix();
    return nimbText(QStringLiteral("Paste ") + host + QStringLiteral(" connection code (") + prefix
                        + QStringLiteral("…)…"),
                    host + QStringLiteral(" bağlantı kodunu yapıştırın (") + prefix + QStringLiteral("…)…"), m_language);
}

void NimbCreditsAuthUIState::startBrowserSignIn()
{
    if (m_store)
        m_store->startOneClickSignIn();
}

void NimbCreditsAuthUIState::cancelSignIn()
{
    if (m_store)
        m_store->cancelPendingSignIn();
}

void NimbCreditsAuthUIState::startDeviceSignIn()
{
    if (m_store)
        m_store->startDeviceSignIn();
}

void NimbCreditsAuthUIState::copyUserCode()
{
    const QString code = deviceUserCode();
    // The clipboard belongs to QGuiApplication, so a process running only a QCoreApplication must
    // leave before asking for it.
    if (code.isEmpty() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(code);
    // Copying again replaces the clipboard text but sends no second signal, since the flag is
    // already set.
    if (!m_copiedCode) {
        m_copiedCode = true;
        emit copiedCodeChanged();
    }
}

void NimbCreditsAuthUIState::openConnectPage()
{
    if (showsOpenBrowser())
        NimbCreditsAccountManager::openInDefaultBrowser(*m_store->pendingConnectURL());
}

void NimbCreditsAuthUIState::openVerificationPage()
{
    if (const auto url = deviceVerificationURL())
        NimbCreditsAccountManager::openInDefaultBrowser(*url);
}

QCoro::Task<bool> NimbCreditsAuthUIState::saveTokenTask()
{
    QPointer<NimbCreditsAccountStore> store = m_store;
    // The check ignores surrounding spaces, so a field of blanks is refused here, yet the text is
    // handed over below untrimmed.
    if (!store || !canSaveToken())
        co_return false;
    // This object may be deleted while the save is awaited. The guarded pointer is then null, so
    // after the await members are reached only through it.
    QPointer<NimbCreditsAuthUIState> self(this);
    const bool saved = co_await store->saveManualToken(m_manualTokenInput);
    // A failed save keeps the typed code and the open fields for another try. If the object is
    // gone, the caller still gets the store's result.
    if (!self || !saved)
        co_return saved;
    // Going through the setters sends each change signal; the last one also fires signInChanged,
    // which lets the sign-in area close.
    self->setManualTokenInput(QString());
    self->setShowManualToken(false);
    self->setShowOtherOptions(false);
    self->setShowReconnectOptions(false);
    co_return true;
}
