#pragma once
// The credits sign-in block's state and actions: its disclosures, the pasted
// connection code and the copied-code mark, what the block shows of the
// store's running sign-in (spinner, waiting text, the addresses to reopen, the
// device code) and the controls, each of which calls one store operation.
//
// The block runs no sign-in itself and shows no error: the store does both
// (its lastError is shown by the parent view). Addresses from the gateway are
// opened only when they are https.
//
// Threading: GUI thread. Ownership: the block that shows it. A save that ends
// after the state object is gone changes nothing.

#include "NimbCreditsAccountStore.h"
#include "NimbLanguage.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class NimbCreditsAuthUIState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(NimbCreditsAccountStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString language READ languageCode WRITE setLanguageCode NOTIFY languageChanged)
    Q_PROPERTY(bool showOtherOptions READ showOtherOptions WRITE setShowOtherOptions NOTIFY showOtherOptionsChanged)
    Q_PROPERTY(bool showManualToken READ showManualToken WRITE setShowManualToken NOTIFY showManualTokenChanged)
    Q_PROPERTY(QString manualTokenInput READ manualTokenInput WRITE setManualTokenInput NOTIFY manualTokenInputChanged)
    Q_PROPERTY(bool showReconnectOptions READ showReconnectOptions WRITE setShowReconnectOptions NOTIFY
                   showReconnectOptionsChanged)
    Q_PROPERTY(bool copiedCode READ copiedCode NOTIFY copiedCodeChanged)
    // Derived from the store (signInChanged) and the flags above.
    Q_PROPERTY(bool showsSignInArea READ showsSignInArea NOTIFY signInChanged)
    Q_PROPERTY(bool browserSignInRunning READ browserSignInRunning NOTIFY signInChanged)
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY signInChanged)
    Q_PROPERTY(bool showsOpenBrowser READ showsOpenBrowser NOTIFY signInChanged)
    Q_PROPERTY(QString deviceUserCode READ deviceUserCode NOTIFY signInChanged)
    Q_PROPERTY(QUrl deviceVerificationURL READ deviceVerificationURLValue NOTIFY signInChanged)
    Q_PROPERTY(bool canSaveToken READ canSaveToken NOTIFY manualTokenInputChanged)
    Q_PROPERTY(QString tokenPlaceholder READ tokenPlaceholder NOTIFY languageChanged)
public:
    explicit NimbCreditsAuthUIState(QObject *parent = nullptr);

    // The portal's connection-code prefix shown in the placeholder.
    static QString connectionCodePrefix(); // "qv-"

    NimbCreditsAccountStore *store() const { return m_store; }
    void setStore(NimbCreditsAccountStore *store);
    NimbLanguage language() const { return m_language; }
    void setLanguage(NimbLanguage language);
    QString languageCode() const { return m_language.rawValue(); }
    // An unknown code means the current language.
    void setLanguageCode(const QString &code);

    bool showOtherOptions() const { return m_showOtherOptions; }
    void setShowOtherOptions(bool show);
    bool showManualToken() const { return m_showManualToken; }
    void setShowManualToken(bool show);
    QString manualTokenInput() const { return m_manualTokenInput; }
    void setManualTokenInput(const QString &text);
    bool showReconnectOptions() const { return m_showReconnectOptions; }
    void setShowReconnectOptions(bool show);
    bool copiedCode() const { return m_copiedCode; }

    // Signed out, or the "Switch Account" disclosure is open.
    bool showsSignInArea() const;
    // A sign-in runs that is not a device sign-in.
    bool browserSignInRunning() const;
    // While a sign-in runs: waiting for the device approval or for the browser.
    QString waitingText() const;
    // A browser sign-in whose portal address is known.
    bool showsOpenBrowser() const;
    // Empty without a device sign-in.
    QString deviceUserCode() const;
    // The complete verification address, else the plain one, when https.
    std::optional<QUrl> deviceVerificationURL() const;
    QUrl deviceVerificationURLValue() const { return deviceVerificationURL().value_or(QUrl()); }
    bool canSaveToken() const { return !m_manualTokenInput.trimmed().isEmpty(); }
    QString tokenPlaceholder() const;

    Q_INVOKABLE void startBrowserSignIn();
    Q_INVOKABLE void cancelSignIn();
    Q_INVOKABLE void startDeviceSignIn();
    // Puts exactly the device user code on the clipboard and marks it copied.
    Q_INVOKABLE void copyUserCode();
    Q_INVOKABLE void openConnectPage();
    Q_INVOKABLE void openVerificationPage();
    // Saves the connection code as typed (the store trims it); on success the
    // field empties and the code field, the options and the disclosure close.
    Q_INVOKABLE void saveToken() { saveTokenTask(); }
    QCoro::Task<bool> saveTokenTask();

signals:
    void storeChanged();
    void languageChanged();
    void showOtherOptionsChanged();
    void showManualTokenChanged();
    void manualTokenInputChanged();
    void showReconnectOptionsChanged();
    void copiedCodeChanged();
    void signInChanged();

private:
    QPointer<NimbCreditsAccountStore> m_store;
    NimbLanguage m_language;
    bool m_showOtherOptions = false;
    bool m_showManualToken = false;
    QString m_manualTokenInput;
    bool m_showReconnectOptions = false;
    bool m_copiedCode = false;
};
