#pragma once
// What the app budget summary block shows, from the values its parent hands
// it: the title, the status badge, the sentence shown without a budget and the
// two spend lines. It keeps no state of its own; every input change recomputes
// the lot and notifies summaryChanged.
//
// Threading: GUI thread. Ownership: the block that shows it.

#include "NimbBudgetSpendRow.h"
#include "NimbCreditsRecords.h"
#include "NimbLanguage.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

class NimbAppBudgetSummaryUIState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString appName READ appName WRITE setAppName NOTIFY summaryChanged)
    // A NimbAppBudgetStatus, or nothing.
    Q_PROPERTY(QVariant budget READ budgetVariant WRITE setBudgetVariant NOTIFY summaryChanged)
    Q_PROPERTY(QString language READ languageCode WRITE setLanguageCode NOTIFY summaryChanged)
    Q_PROPERTY(QString title READ title NOTIFY summaryChanged)
    Q_PROPERTY(bool hasBudget READ hasBudget NOTIFY summaryChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY summaryChanged)
    Q_PROPERTY(QString badgeTone READ badgeTone NOTIFY summaryChanged)
    Q_PROPERTY(QString noBudgetText READ noBudgetText NOTIFY summaryChanged)
    Q_PROPERTY(NimbBudgetSpendRow today READ today NOTIFY summaryChanged)
    Q_PROPERTY(NimbBudgetSpendRow month READ month NOTIFY summaryChanged)
public:
    explicit NimbAppBudgetSummaryUIState(QObject *parent = nullptr);

    QString appName() const { return m_appName; }
    void setAppName(const QString &name);
    const std::optional<NimbAppBudgetStatus> &budget() const { return m_budget; }
    void setBudget(std::optional<NimbAppBudgetStatus> budget);
    QVariant budgetVariant() const;
    void setBudgetVariant(const QVariant &value);
    NimbLanguage language() const { return m_language; }
    void setLanguage(NimbLanguage language);
    QString languageCode() const { return m_language.rawValue(); }
    // An unknown code means the current language.
    void setLanguageCode(const QString &code);

    // "<app> Spending".
    QString title() const;
    bool hasBudget() const { return m_budget.has_value(); }
    // "Cap Reached" (danger) when exceeded, else "Near Cap" (warning), else none.
    QString badgeText() const;
    QString badgeTone() const;
    QString noBudgetText() const;
    NimbBudgetSpendRow today() const;
    NimbBudgetSpendRow month() const;

signals:
    void summaryChanged();

private:
    QString m_appName;
    std::optional<NimbAppBudgetStatus> m_budget;
    NimbLanguage m_language;
};
