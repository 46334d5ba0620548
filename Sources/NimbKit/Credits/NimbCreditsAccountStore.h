#pragma once
// The one place the rest of the system sees the credits account: whether it is
// signed in, the profile with balances, budgets and warnings, the gateway's AI
// providers, progress flags, the pending browser or device sign-in, the last
// sync time and the last error text; derived from them the current
// application's name, budget, warnings and a four-step health status.
//
// The store keeps nothing on disk and talks to no server: every token, profile
// and budget goes through its NimbCreditsAccountManager. No operation throws;
// failures land in lastError (bilingual, current language). Busy flags keep a
// second refresh or budget change out. Sign-out and every sign-in start a new
// generation: a refresh begun before them publishes nothing.
//
// Threading: GUI thread only; a Q_PROPERTY per published field. Sign-in tasks
// hold the store by QPointer and end without effect once it is gone.

#include "NimbCancellation.h"
#include "NimbCreditsRecords.h"
#include "NimbGadgetListModel.h"
#include "NimbLanguage.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class NimbCreditsAccountManager;

// The account's health, one colour each in the views.
struct NimbCreditsHealth
{
    Q_GADGET
public:
    enum Status { disconnected, healthy, warning, critical };
    Q_ENUM(Status)
};
using NimbCreditsHealthStatus = NimbCreditsHealth::Status;

// Time for the device sign-in's deadline and poll waits; tests replace it.
struct NimbCreditsClock
{
    std::function<QDateTime()> now;
    std::function<QCoro::Task<void>(std::chrono::milliseconds, NimbCancelHandle)> sleep;
    static NimbCreditsClock system();
};

class NimbCreditsAccountStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(QVariant profile READ profileVariant NOTIFY profileChanged)
    Q_PROPERTY(NimbGadgetListModel *activeAIProviders READ activeAIProvidersModel CONSTANT)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(bool isSigningIn READ isSigningIn NOTIFY isSigningInChanged)
    Q_PROPERTY(bool isSavingBudget READ isSavingBudget NOTIFY isSavingBudgetChanged)
    Q_PROPERTY(QUrl pendingConnectURL READ pendingConnectURLValue NOTIFY pendingConnectURLChanged)
    Q_PROPERTY(QVariant pendingDeviceSignIn READ pendingDeviceSignInVariant NOTIFY pendingDeviceSignInChanged)
    Q_PROPERTY(QDateTime lastSyncedAt READ lastSyncedAtValue NOTIFY lastSyncedAtChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(QString keyringNote READ keyringNote NOTIFY keyringNoteChanged)
    Q_PROPERTY(QString currentAppName READ currentAppName NOTIFY accountChanged)
    Q_PROPERTY(QVariant currentAppBudget READ currentAppBudgetVariant NOTIFY accountChanged)
    Q_PROPERTY(NimbGadgetListModel *budgetWarnings READ budgetWarningsModel CONSTANT)
    Q_PROPERTY(NimbCreditsHealth::Status healthStatus READ healthStatus NOTIFY accountChanged)
    Q_PROPERTY(bool hasWarningOrAlert READ hasWarningOrAlert NOTIFY accountChanged)
public:
    explicit NimbCreditsAccountStore(NimbCreditsAccountManager *manager, QObject *parent = nullptr);
    ~NimbCreditsAccountStore() override;

    // The process-wide store over the shared manager, made on first use.
    static NimbCreditsAccountStore *shared();

    NimbCreditsAccountManager *manager() const;
    void setClock(NimbCreditsClock clock) { m_clock = std::move(clock); }

    // ---- published state ----
    bool isSignedIn() const { return m_isSignedIn; }
    const std::optional<NimbCreditAccountProfile> &profile() const { return m_profile; }
    QList<NimbGatewayAIProvider> activeAIProviders() const;
    bool isRefreshing() const { return m_isRefreshing; }
    bool isSigningIn() const { return m_isSigningIn; }
    bool isSavingBudget() const { return m_isSavingBudget; }
    const std::optional<QUrl> &pendingConnectURL() const { return m_pendingConnectURL; }
    const std::optional<NimbDeviceSignInStart> &pendingDeviceSignIn() const { return m_pendingDeviceSignIn; }
    const std::optional<QDateTime> &lastSyncedAt() const { return m_lastSyncedAt; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    // The running sign-in's cancel handle; none when idle.
    NimbCancelHandle activeSignInTask() const { return m_activeSignInTask; }
    // The note shown while the token lives in memory only; empty otherwise.
    QString keyringNote() const;

    // ---- derived ----
    QString currentAppName() const;
    std::optional<NimbAppBudgetStatus> currentAppBudget() const;
    QList<NimbBudgetWarning> budgetWarnings() const;
    NimbCreditsHealthStatus healthStatus() const;
    bool hasWarningOrAlert() const;

    // ---- account operations ----
    QCoro::Task<void> refresh();
    QCoro::Task<void> refreshIfStale(double maxAgeSeconds);
    void applyLiveBillingBalance(std::optional<double> availableUSD, std::optional<double> creditsAvailable);
    QCoro::Task<bool> saveAppBudget(std::optional<QString> app, std::optional<double> dailyLimitCredits,
                                    std::optional<double> monthlyLimitCredits,
                                    std::optional<double> lowBalanceThresholdCredits);
    QCoro::Task<bool> deleteAppBudget(std::optional<QString> app);
    Q_INVOKABLE void cancelPendingSignIn();
    Q_INVOKABLE void openBudgetsPage(NimbLanguage language);
    Q_INVOKABLE void openTopUpPage(NimbLanguage language);
    QCoro::Task<void> signOut();

    // ---- sign-in operations ----
    Q_INVOKABLE void startOneClickSignIn();
    Q_INVOKABLE void startDeviceSignIn();
    QCoro::Task<bool> saveManualToken(QString text);

    // The portal address: the profile's when it is https, else the default.
    QString portalBase() const;

    // For QML.
    QVariant profileVariant() const;
    NimbGadgetListModel *activeAIProvidersModel() const { return m_providers; }
    QUrl pendingConnectURLValue() const { return m_pendingConnectURL.value_or(QUrl()); }
    QVariant pendingDeviceSignInVariant() const;
    QDateTime lastSyncedAtValue() const { return m_lastSyncedAt.value_or(QDateTime()); }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    QVariant currentAppBudgetVariant() const;
    NimbGadgetListModel *budgetWarningsModel() const { return m_warnings; }

signals:
    void isSignedInChanged();
    void profileChanged();
    void isRefreshingChanged();
    void isSigningInChanged();
    void isSavingBudgetChanged();
    void pendingConnectURLChanged();
    void pendingDeviceSignInChanged();
    void lastSyncedAtChanged();
    void lastErrorChanged();
    void keyringNoteChanged();
    // One of the derived values may have changed.
    void accountChanged();

private:
    void setSignedIn(bool value);
    void setProfile(std::optional<NimbCreditAccountProfile> profile);
    void setProviders(const QList<NimbGatewayAIProvider> &providers);
    void setRefreshing(bool value);
    void setSigningIn(bool value);
    void setSavingBudget(bool value);
    void setPendingConnectURL(std::optional<QUrl> url);
    void setPendingDeviceSignIn(std::optional<NimbDeviceSignInStart> start);
    void setLastSyncedAt(std::optional<QDateTime> date);
    void setLastError(std::optional<QString> text);
    // A new generation; results of older refreshes are dropped.
    void bumpGeneration() { ++m_generation; }
    bool refreshRunsForCurrentGeneration() const;
    QCoro::Task<bool> changeBudget(std::function<QCoro::Task<void>(QString)> change, std::optional<QString> app);
    // Starts a sign-in task over a fresh cancel handle.
    NimbCancelHandle beginSignIn();
    // The completion step: resets the sign-in fields while `handle` still owns them.
    void finishSignIn(const NimbCancelHandle &handle, bool clearConnectURL, bool clearDeviceSignIn);
    bool owns(const NimbCancelHandle &handle) const { return handle && m_activeSignInTask == handle; }
    static QCoro::Task<void> runBrowserSignIn(QPointer<NimbCreditsAccountStore> self, NimbCancelHandle handle);
    static QCoro::Task<void> runDeviceSignIn(QPointer<NimbCreditsAccountStore> self, NimbCancelHandle handle);

    QPointer<NimbCreditsAccountManager> m_manager;
    NimbCreditsClock m_clock;
    bool m_isSignedIn = false;
    std::optional<NimbCreditAccountProfile> m_profile;
    NimbGadgetListModel *m_providers = nullptr;
    NimbGadgetListModel *m_warnings = nullptr;
    bool m_isRefreshing = false;
    bool m_isSigningIn = false;
    bool m_isSavingBudget = false;
    std::optional<QUrl> m_pendingConnectURL;
    std::optional<NimbDeviceSignInStart> m_pendingDeviceSignIn;
    std::optional<QDateTime> m_lastSyncedAt;
    std::optional<QString> m_lastError;
    NimbCancelHandle m_activeSignInTask;
    quint64 m_generation = 0;
    quint64 m_refreshGeneration = 0;
};

// The text a failed manager call publishes: the error's localized description.
QString nimbCreditsErrorText(const std::exception_ptr &error);
