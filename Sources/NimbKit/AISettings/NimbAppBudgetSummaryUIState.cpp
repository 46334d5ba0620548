/*
 * Turns an app name, an optional budget and a language into the title, badge, fallback sentence
 * and two spend rows of a summary block. The setters store an input and emit one shared signal
 * when the value differs. The getters cache nothing and build their result from those inputs on
 * each call, leaving cap and ratio rules to NimbBudgetSpendRow::make.
 */
#include "NimbAppBudgetSummaryUIState.h"

#include "NimbText.h"
#include "NimbViewBinding.h"

// Takes the language current at construction and follows no later change of it; the owner has to
// pass a new one in.
NimbAppBudgetSummaryUIState::NimbAppBudgetSummaryUIState(QObject *parent)
    : QObject(parent)
    , m_language(NimbLanguage::current())
{
}

void NimbAppBudgetSummaryUIState::setAppName(const QString &name)
{
    if (m_appName == name)
        return;
    m_appName = name;
    emit summaryChanged();
}

void NimbAppBudgetSummaryUIState::setBudget(std::optional<NimbAppBudgetStatus> budget)
{
    if (m_budget == budget)
        return;
    m_budget = std::move(budget);
    emit summaryChanged();
}

QVariant NimbAppBudgetSummaryUIState::budgetVariant() const
{
    return m_budget ? QVariant::fromValue(*m_budget) : QVariant();
}

void NimbAppBudgetSummaryUIState::setBudgetVariant(const QVariant &value)
{
    // The variant's type must match exactly: an invalid variant or one of another type clears the
    // budget and is not converted.
    if (value.metaType() == QMetaType::fromType<NimbAppBudgetStatus>())
        setBudget(value.value<NimbAppBudgetStatus>());
    else
        setBudget(std::nullopt);
}

void NimbAppBudgetSummaryUIState::setLanguage(NimbLanguage language)
{
    if (m_language == language)
        return;
    m_language = language;
    emit summaryChanged();
}

void NimbAppBudgetSummaryUIState::setLanguageCode(const QString &code)
{
    setLanguage(NimbViewBinding::languageOrCurrent(code));
}

QString NimbAppBudgetSummaryUIState::title() const
{
    return nimbText(m_appName + QStringLiteral(" Spending"), m_appName + QStringLiteral(" Harcaması"), m_language);
}

QString NimbAppBudgetSummaryUIState::badgeText() const
{
    if (!m_budget)
        return QString();
    // Tested before nearLimit, so a budget with both flags set reads "Cap Reached". badgeTone
    // tests in the same order; change both together, or text and colour disagree.
    if (m_budget->exceeded)
        return nimbText(QStringLiteral("Cap Reached"), QStringLiteral("Limit Doldu"), m_language);
    if (m_budget->nearLimit)
        return nimbText(QStringLiteral("Near Cap"), QStringLiteral("Limite Yakın"), m_language);
    return QString();
}

QString NimbAppBudgetSummaryUIState::badgeTone() const
{
    if (!m_budget)
        return QString();
    if (m_budget->exceeded)
        return QStringLiteral("danger");
    if (m_budget->nearLimit)
        return QStringLiteral("warning");
    return QString();
}

QString NimbAppBudgetSummaryUIState::noBudgetText() const
{
    // The name sits at a different place in each language, so each sentence is assembled whole.
    return nimbText(QStringLiteral("No spending cap configured for ") + m_appName + QStringLiteral(" yet."),
                    m_appName + QStringLiteral(" için henüz harcama limiti tanımlanmadı."), m_language);
}

NimbBudgetSpendRow NimbAppBudgetSummaryUIState::today() const
{
    // Without a budget the row is default-built: empty texts, not capped, ratio 0.
    if (!m_budget)
        return {};
    return NimbBudgetSpendRow::make(nimbText(QStringLiteral("Today"), QStringLiteral("Bugün"), m_language),
                                    m_budget->spentTodayCredits, m_budget->dailyLimitCredits, m_budget->dailyRatio,
                                    m_language);
}

NimbBudgetSpendRow NimbAppBudgetSummaryUIState::month() const
{
    if (!m_budget)
        return {};
    return NimbBudgetSpendRow::make(nimbText(QStringLiteral("This Month"), QStringLiteral("Bu Ay"), m_language),
                                    m_budget->spentMonthCredits, m_budget->monthlyLimitCredits,
                                    m_budget->monthlyRatio, m_language);
}
