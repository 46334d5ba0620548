#pragma once
// The app budget editor block's state and actions: whether its panel is open,
// the two typed caps, the validation message and the success notice, and the
// save and remove actions that go through the credits store.
//
// Typed caps are read with the block's language (NimbCreditsUIFormatter::
// parseLimitInput); input that is not valid sends nothing and shows one message
// for both fields. The store does the requests and publishes failures in its
// lastError, which the parent views show; the block then changes nothing.
//
// Threading: GUI thread. Ownership: the block that shows it. A save or remove
// that ends after the state object is gone changes nothing.

#include "NimbCreditsAccountStore.h"
#include "NimbLanguage.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class NimbBudgetEditorUIState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(NimbCreditsAccountStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString language READ languageCode WRITE setLanguageCode NOTIFY languageChanged)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(QString dailyLimitText READ dailyLimitText WRITE setDailyLimitText NOTIFY dailyLimitTextChanged)
    Q_PROPERTY(QString monthlyLimitText READ monthlyLimitText WRITE setMonthlyLimitText NOTIFY monthlyLimitTextChanged)
    // Empty when there is none.
    Q_PROPERTY(QString validationError READ validationErrorText NOTIFY validationErrorChanged)
    Q_PROPERTY(QString savedNotice READ savedNoticeText NOTIFY savedNoticeChanged)
    // The store's current budget has a cap above 0.
    Q_PROPERTY(bool showsClear READ showsClear NOTIFY showsClearChanged)
public:
    explicit NimbBudgetEditorUIState(QObject *parent = nullptr);

    NimbCreditsAccountStore *store() const { return m_store; }
    void setStore(NimbCreditsAccountStore *store);
    NimbLanguage language() const { return m_language; }
    void setLanguage(NimbLanguage language);
    QString languageCode() const { return m_language.rawValue(); }
    // An unknown code means the current language.
    void setLanguageCode(const QString &code);

    bool isExpanded() const { return m_isExpanded; }
    void setExpanded(bool expanded);
    QString dailyLimitText() const { return m_dailyLimitText; }
    void setDailyLimitText(const QString &text);
    QString monthlyLimitText() const { return m_monthlyLimitText; }
    void setMonthlyLimitText(const QString &text);
    const std::optional<QString> &validationError() const { return m_validationError; }
    QString validationErrorText() const { return m_validationError.value_or(QString()); }
    const std::optional<QString> &savedNotice() const { return m_savedNotice; }
    QString savedNoticeText() const { return m_savedNotice.value_or(QString()); }
    bool showsClear() const;

    // Fills both fields from the budget's caps (empty without one) and clears the
    // validation message; the panel and the notice stay.
    void hydrate(const std::optional<NimbAppBudgetStatus> &budget);

    // The header: opening fills the fields from the store and clears the notice.
    Q_INVOKABLE void toggle();
    // Starts the save or the remove; the Task forms finish with them.
    Q_INVOKABLE void saveCaps() { saveCapsTask(); }
    Q_INVOKABLE void clearCaps() { clearCapsTask(); }
    QCoro::Task<void> saveCapsTask();
    QCoro::Task<void> clearCapsTask();

signals:
    void storeChanged();
    void languageChanged();
    void isExpandedChanged();
    void dailyLimitTextChanged();
    void monthlyLimitTextChanged();
    void validationErrorChanged();
    void savedNoticeChanged();
    void showsClearChanged();

private:
    void setValidationError(std::optional<QString> text);
    void setSavedNotice(std::optional<QString> text);

    QPointer<NimbCreditsAccountStore> m_store;
    NimbLanguage m_language;
    bool m_isExpanded = false;
    QString m_dailyLimitText;
    QString m_monthlyLimitText;
    std::optional<QString> m_validationError;
    std::optional<QString> m_savedNotice;
};
