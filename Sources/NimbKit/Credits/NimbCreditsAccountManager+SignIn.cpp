// The browser sign-in of the credits account manager: PKCE values, the loopback
// listener, the portal page in the browser, the code redeemed at the gateway and
// the result page written back to the browser.

#include "NimbCreditsAccountManager.h"

#include "NimbCreditsAccountStore.h"
#include "NimbLoopbackSignIn.h"
#include "NimbText.h"


#include <unistd.h>

namespace {

// Closes the listening socket and the cancel pipe exactly once, on every path.
class ListenerLease
{
public:
    ListenerLease(int fd, std::shared_ptr<NimbLoopbackCancelSignal> signal)
        : m_fd(fd)
        , m_signal(std::move(signal))
    {
    }
    // Runs when the coroutine frame unwinds, so a timeout, a cancel or a bad portal address also
    // ends here. A negative descriptor is skipped.
    ~ListenerLease()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_signal->closePipe();
    }
    // A copy would close the same descriptor twice, and by then its number could belong to another
    // open file.
    ListenerLease(const ListenerLease &) = delete;
    ListenerLease &operator=(const ListenerLease &) = delete;

private:
    int m_fd;
    std::shared_ptr<NimbLoopbackCancelSignal> m_signal;
};

QByteArray successPage(NimbLanguage language)
{
    return NimbLoopbackHTTP::resultPageResponse(
        200, QStringLiteral("OK"),
        nimbText(QStringLiteral("✓ Quenvaris Account Connected"), QStringLiteral("✓ Quenvaris Hesabı Bağlandı"),
                 language),
        nimbText(QStringLiteral("Your shared credits are ready across all Quenvaris apps. You can close this browser "
                                "tab."),
                 QStringLiteral("Ortak kredileriniz tüm Quenvaris uygulamalarında kullanıma hazır. Bu tarayıcı "
                                "sekmesini kapatabilirsiniz."),
                 language),
        QStringLiteral("#3ee6a8"));
}

QByteArray failurePage(NimbLanguage language)
{
    return NimbLoopbackHTTP::resultPageResponse(
        400, QStringLiteral("Bad Request"),
        nimbText(QStringLiteral("Connection code expired or invalid"),
                 QStringLiteral("Bağlantı kodu geçersiz veya süresi doldu"), language),
        nimbText(QStringLiteral("Please return to your Quenvaris app and click Connect again."),
                 QStringLiteral("Lütfen Quenvaris uygulamanıza dönüp yeniden Bağlan düğmesine tıklayın."), language),
        QStringLiteral("#ff647c"));
}

std::optional<QUrl> connectPageURL(const QString &portalBase, quint16 port, const QString &challenge,
                                   const QString &state)
{
    QString base = portalBase.trimmed();
    while (base.startsWith(QLatin1Char('/')))
        base.remove(0, 1);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + QStringLiteral("/baglan"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    // Values percent-encoded the standard way (a blank becomes %20), ":" and "/"
    // of the redirect address left as they are.
    const QList<QPair<QString, QString>> items{
        {QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:%1").arg(port)},
        {QStringLiteral("code_challenge"), challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("state"), state},
        {QStringLiteral("client"), NimbCreditsAccountManager::currentAppHeader()}};
    QStringList pairs;
    // Encoding each value on its own keeps an "&" or "=" inside it from being read as a separator
    // between pairs.
    for (const auto &[name, value] : items)
        pairs << name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value, "/:"));
    url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

// The verifier stays in this coroutine until the code is redeemed; the browser only gets its hash,
// the challenge. The state goes out in the address and is passed to awaitCallback along with the
// listener.
QCoro::Task<QString> NimbCreditsAccountManager::startOneClickSignIn(
    QString portalBase, double timeoutSeconds, bool openBrowser, bool syncSharedStore,
    std::function<void(const QUrl &)> onConnectURLReady, NimbCancelHandle cancel)
{
    const QString verifier = NimbPKCECrypto::randomBase64URL(32);
    const QString challenge = NimbPKCECrypto::sha256Base64URL(verifier);
    const QString state = NimbPKCECrypto::randomBase64URL(16);
    const QPointer<NimbCreditsAccountManager> self(this);

    // Bound before the address is built, because the redirect address must name the port the
    // system picked.
    const NimbLoopbackHTTP::BoundListener listener = NimbLoopbackHTTP::bindEphemeralLoopback();
    auto signal = std::make_shared<NimbLoopbackCancelSignal>();
    ListenerLease lease(listener.fd, signal);

    const std::optional<QUrl> connectURL = connectPageURL(portalBase, listener.port, challenge, state);
    if (!connectURL)
        throw NimbCreditsError::invalidGatewayURL();
    if (onConnectURLReady)
        onConnectURLReady(*connectURL);
    // The result is ignored: if no browser opens, the wait still goes on, and the page can be
    // opened from the address given to onConnectURLReady.
    if (openBrowser)
        openInDefaultBrowser(*connectURL);

    const NimbLoopbackCallbackHit hit
        = co_await NimbLoopbackHTTP::awaitCallback(listener.fd, state, timeoutSeconds, signal, cancel);

    // From here the operation runs to its end: the browser gets its page whatever
    // happens to the redemption.
    const NimbLanguage language = NimbLanguage::current();
    QString token;
    try {
        // Inside the try on purpose: if the manager went away during the wait, the browser still
        // gets the failure page before the exception leaves. The redemption gets no cancel handle,
        // so a cancel no longer stops it.
        throwIfGone(self);
        token = co_await redeemConnectCode(hit.code, verifier);
    } catch (...) {
        NimbLoopbackHTTP::writeRawResponse(hit.clientFD, failurePage(language));
        ::close(hit.clientFD);
        throw;
    }
    // Written before the store refresh, so the person at the browser does not wait for that second
    // round trip.
    NimbLoopbackHTTP::writeRawResponse(hit.clientFD, successPage(language));
    if (syncSharedStore) {
        // A throwing refresh would skip the close below, so the browser's connection is closed
        // here before the exception goes on.
        try {
            co_await NimbCreditsAccountStore::shared()->refresh();
        } catch (...) {
            ::close(hit.clientFD);
            throw;
        }
    }
    ::close(hit.clientFD);
    co_return token;
}
