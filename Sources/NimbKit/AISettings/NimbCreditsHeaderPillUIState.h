#pragma once
// The credits header pill: whether its wallet popover is open, and what it
// shows of the store at every change: the label (balance with its unit, else
// "Credits"), the tooltip (balance · e-mail or the portal's host — first budget
// warning; else the connect text), the warning symbol and the colours of its dot
// and border. Showing it asks the store for a refresh older than five minutes.
//
// Threading: GUI thread. Ownership: the pill that shows it.

#include "NimbCreditsAccountStore.h"
#include "NimbLanguageAwareUIState.h"

#include <QPointer>

class NimbCreditsHeaderPillUIState : public NimbLanguageAwareUIState
{
    Q_OBJECT
    Q_PROPERTY(NimbCreditsAccountStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(bool isPopoverPresented READ isPopoverPresented WRITE setPopoverPresented NOTIFY
                   isPopoverPresentedChanged)
    // pillChanged: a store change or a language change.
    Q_PROPERTY(QString pillLabel READ pillLabel NOTIFY pillChanged)
    Q_PROPERTY(QString tooltipText READ tooltipText NOTIFY pillChanged)
    Q_PROPERTY(bool showsWarningSymbol READ showsWarningSymbol NOTIFY pillChanged)
    // Glass token names: the dot, the symbol, the border and its opacity.
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY pillChanged)
    Q_PROPERTY(QString symbolTone READ symbolTone NOTIFY pillChanged)
    Q_PROPERTY(QString borderTone READ borderTone NOTIFY pillChanged)
    Q_PROPERTY(double borderOpacity READ borderOpacity NOTIFY pillChanged)
public:
    // The store refreshes when its account state is older than this.
    static constexpr double staleAfterSeconds = 300;

    explicit NimbCreditsHeaderPillUIState(QObject *parent = nullptr);

    NimbCreditsAccountStore *store() const { return m_store; }
    void setStore(NimbCreditsAccountStore *store);
    bool isPopoverPresented() const { return m_isPopoverPresented; }
    void setPopoverPresented(bool presented);

    QString pillLabel() const;
    QString tooltipText() const;
    bool showsWarningSymbol() const;
    QString statusTone() const;
    QString symbolTone() const;
    QString borderTone() const;
    double borderOpacity() const;

    Q_INVOKABLE void togglePopover() { setPopoverPresented(!m_isPopoverPresented); }
    // The pill came on screen.
    Q_INVOKABLE void appeared();

signals:
    void storeChanged();
    void isPopoverPresentedChanged();
    void pillChanged();

private:
    // The balance with its unit, when signed in with a profile.
    std::optional<QString> balanceText() const;

    QPointer<NimbCreditsAccountStore> m_store;
    bool m_isPopoverPresented = false;
};
