#pragma once
// The credits wallet popover: what it shows of the store (the wallet when signed
// in with a profile: balance, dollar value, e-mail, held amount; else the
// introduction) and its actions (refresh, top up, portal, sign out). Showing it
// asks the store for a refresh older than five minutes.
//
// Threading: GUI thread. Ownership: the popover that shows it.

#include "NimbCreditsAccountStore.h"
#include "NimbLanguageAwareUIState.h"

#include <QPointer>

class NimbCreditsWalletPopoverUIState : public NimbLanguageAwareUIState
{
    Q_OBJECT
    Q_PROPERTY(NimbCreditsAccountStore *store READ store WRITE setStore NOTIFY storeChanged)
    // walletChanged: a store change or a language change.
    Q_PROPERTY(bool showsWallet READ showsWallet NOTIFY walletChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY walletChanged)
    Q_PROPERTY(QString dollarText READ dollarText NOTIFY walletChanged)
    Q_PROPERTY(QString email READ email NOTIFY walletChanged)
    // "· Held: N" when at least one micro is held, else empty.
    Q_PROPERTY(QString heldText READ heldText NOTIFY walletChanged)
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY walletChanged)
    Q_PROPERTY(QString introText READ introText NOTIFY walletChanged)
public:
    explicit NimbCreditsWalletPopoverUIState(QObject *parent = nullptr);

    NimbCreditsAccountStore *store() const { return m_store; }
    void setStore(NimbCreditsAccountStore *store);

    // Signed in and a profile is published.
    bool showsWallet() const;
    QString balanceText() const;
    // "≈ $12.50".
    QString dollarText() const;
    QString email() const;
    QString heldText() const;
    QString statusTone() const;
    QString introText() const;

    Q_INVOKABLE void appeared();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void openTopUpPage();
    Q_INVOKABLE void openBudgetsPage();

signals:
    void storeChanged();
    void walletChanged();

private:
    QPointer<NimbCreditsAccountStore> m_store;
};
