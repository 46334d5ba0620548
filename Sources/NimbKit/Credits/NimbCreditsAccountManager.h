#pragma once
// The credits account's only keeper of the bearer token and only caller of the
// maker's gateway: token per gateway address, the gateway address itself, the
// application header, the account's REST calls and the three sign-in flows.
//
// The token lives in the desktop keyring (service "com.quenvaris.credits",
// account "account-token " + gateway address), shared by every suite
// application of the user. When no keyring answers, a saved token is kept in
// this process's memory for the run only (tokenKeptInMemory), never in a file.
// The token is sent only to the gateway, and only when the gateway is https or
// loopback; it never reaches a log.
//
// Threading: a GUI-thread QObject. Every operation is a QCoro task that starts
// when called; while one waits for the network, the keyring or the browser,
// others run. The class-level functions run on any thread.
// Lifetime: the manager may be destroyed while its tasks wait; each such task
// ends with NimbTaskCancelled when its wait ends and goes no further: it never
// touches the gone manager, sends no further request, saves or removes no token.

#include "NimbCancellation.h"
#include "NimbCreditsError.h"
#include "NimbCreditsRecords.h"
#include "NimbHttpExchange.h"
#include "NimbLanguage.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

class NimbCreditsAccountManager : public QObject
{
    Q_OBJECT
public:
    // A null session makes one of the manager's own.
    explicit NimbCreditsAccountManager(std::optional<QString> gatewayURLOverride = std::nullopt,
                                       QNetworkAccessManager *session = nullptr, QObject *parent = nullptr);
    ~NimbCreditsAccountManager() override;

    // The process-wide manager, made on first use on the GUI thread.
    static NimbCreditsAccountManager *shared();

    static QString defaultGatewayURL();
    static QString defaultPortalURL();
    // "com.quenvaris.creditsGatewayURL".
    static QString gatewayURLDefaultsKey();
    // "com.quenvaris.credits".
    static QString keychainService();

    // The override, else $QUENVARIS_API_URL, else the user default, the first
    // that is not blank, trimmed and stripped of "/" at both ends; else the
    // default gateway.
    static QString resolvedGatewayURL(const std::optional<QString> &override = std::nullopt);
    // "<app name>/<short version> Linux".
    static QString currentAppHeader();
    // The running application's name (fallback "Quenvaris").
    static QString currentAppName();
    // The portal's top-up and usage pages ("/kredi", "/kullanim" in Turkish,
    // else "/en/credits", "/en/usage"); nothing when the text is no URL.
    static std::optional<QUrl> topUpURL(const QString &portalBase, NimbLanguage language);
    static std::optional<QUrl> budgetsURL(const QString &portalBase, NimbLanguage language);
    // Opens an https address in the default browser; anything else is refused.
    static bool openInDefaultBrowser(const QUrl &url);

    std::optional<QString> gatewayURLOverride() const { return m_gatewayURLOverride; }
    // "account-token " + the resolved gateway address, computed anew each time.
    QString tokenAccount() const;
    // The token of the current gateway is held in memory only (no keyring).
    bool tokenKeptInMemory() const;

    QCoro::Task<std::optional<QString>> savedToken();
    // Trimmed; a blank token changes nothing.
    QCoro::Task<void> saveToken(QString token);
    QCoro::Task<void> clearLocalToken();

    QCoro::Task<NimbCreditAccountProfile> fetchProfile(std::optional<QString> tokenOverride = std::nullopt);
    QCoro::Task<NimbGatewayAIModelsResponse> fetchAvailableAIProviders(std::optional<QString> tokenOverride = std::nullopt);
    QCoro::Task<std::optional<NimbAppBudgetStatus>>
    saveAppBudget(QString app, std::optional<double> dailyLimitCredits, std::optional<double> monthlyLimitCredits,
                  std::optional<double> lowBalanceThresholdCredits, std::optional<QString> tokenOverride = std::nullopt);
    QCoro::Task<void> deleteAppBudget(QString app, std::optional<QString> tokenOverride = std::nullopt);
    // Logs out at the gateway (failures ignored), then clears the local token.
    QCoro::Task<void> signOut();

    // Browser sign-in with PKCE and a loopback callback; returns the token, which
    // is saved. `cancel` ends the wait for the browser at once.
    QCoro::Task<QString> startOneClickSignIn(QString portalBase, double timeoutSeconds, bool openBrowser,
                                             bool syncSharedStore, std::function<void(const QUrl &)> onConnectURLReady,
                                             NimbCancelHandle cancel = {});
    QCoro::Task<NimbDeviceSignInStart> startDeviceSignIn(QString clientName, NimbCancelHandle cancel = {});
    QCoro::Task<NimbDevicePollResult> pollDeviceSignIn(QString deviceCode, NimbCancelHandle cancel = {});
    QCoro::Task<QString> redeemConnectCode(QString code, QString codeVerifier, NimbCancelHandle cancel = {});

signals:
    // tokenKeptInMemory() may have changed.
    void tokenStorageChanged();

private:
    // The gateway's address with the path; invalidGatewayURL when it is no URL,
    // or (for an authorised request) when it is neither https nor loopback.
    QUrl gatewayURL(const QString &path, bool carriesToken) const;
    // A token adds Authorization and the application header. (Separate
    // arguments: GCC 12 mishandles a braced aggregate passed to a coroutine.)
    QCoro::Task<NimbHttpReply> send(QByteArray method, QString path, std::chrono::milliseconds timeout,
                                    std::optional<QJsonObject> body, std::optional<QString> token,
                                    NimbCancelHandle cancel);
    // The token override, else the saved token; notSignedIn when neither.
    QCoro::Task<QString> requireToken(std::optional<QString> tokenOverride);
    // 401 unauthorized, other non-2xx serverError.
    static void classify(const NimbHttpReply &reply);
    // Called after each wait of a task: NimbTaskCancelled when the manager is gone.
    static void throwIfGone(const QPointer<NimbCreditsAccountManager> &self);

    std::optional<QString> m_gatewayURLOverride;
    QNetworkAccessManager *m_session = nullptr;
    QHash<QString, QString> m_memoryTokens; // account -> token, when no keyring took it
};
