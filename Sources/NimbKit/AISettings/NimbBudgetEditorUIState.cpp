/*
 * Runs an editor for a daily and a monthly cap on top of a credits store. Opening the panel copies
 * the store's caps into two text fields; saving parses both texts and awaits the store, while
 * removing awaits a delete and then empties the fields. Both actions are coroutines that hold
 * guarded pointers across the await, and they report back through the validation message and the
 * saved notice.
 */
#include "NimbBudgetEditorUIState.h"

#include "NimbCreditsUIFormatter.h"
#include "NimbText.h"
#include "NimbViewBinding.h"

NimbBudgetEditorUIState::NimbBudgetEditorUIState(QObject *parent)
    : QObject(parent)
    , m_language(NimbLanguage::current())
{
}

void NimbBudgetEditorUIState::setStore(NimbCreditsAccountStore *store)
{
    // The callback wires the new store's account changes straight to showsClearChanged, because
    // showsClear is computed from the store on each read.
    const bool changed = NimbViewBinding::rebind(m_store, store, this, [this](NimbCreditsAccountStore *next) {
        connect(next, &NimbCreditsAccountStore::accountChanged, this, &NimbBudgetEditorUIState::showsClearChanged);
    });
    if (!changed)
        return;
    emit storeChanged();
    // A different store can change the answer at once, before it reports any account change of its
    // own.
    emit showsClearChanged();
}

void NimbBudgetEditorUIState::setLanguage(NimbLanguage language)
{
    if (m_language == language)
        return;
    m_language = language;
    emit languageChanged();
}

void NimbBudgetEditorUIState::setLanguageCode(const QString &code)
{
    setLanguage(NimbViewBinding::languageOrCurrent(code));
}

void NimbBudgetEditorUIState::setExpanded(bool expanded)
{
    if (m_isExpanded == expanded)
        return;
    m_isExpanded = expanded;
    emit isExpandedChanged();
}

void NimbBudgetEditorUIState::setDailyLimitText(const QString &text)
{
    if (m_dailyLimitText == text)
        return;
    m_dailyLimitText = text;
    emit dailyLimitTextChanged();
}

void NimbBudgetEditorUIState::setMonthlyLimitText(const QString &text)
{
    if (m_monthlyLimitText == text)
        return;
    m_monthlyLimitText = text;
    emit monthlyLimitTextChanged();
}

void NimbBudgetEditorUIState::setValidationError(std::optional<QString> text)
{
    if (m_validationError == text)
        return;
    m_validationError = std::move(text);
    emit validationErrorChanged();
}

void NimbBudgetEditorUIState::setSavedNotice(std::optional<QString> text)
{
    if (m_savedNotice == text)
        return;
    m_savedNotice = std::move(text);
    emit savedNoticeChanged();
}

bool NimbBudgetEditorUIState::showsClear() const
{
    if (!m_store)
        return false;
    const std::optional<NimbAppBudgetStatus> budget = m_store->currentAppBudget();
    return budget && budget->hasAnyLimit();
}

void NimbBudgetEditorUIState::hydrate(const std::optional<NimbAppBudgetStatus> &budget)
{
    setDailyLimitText(NimbCreditsUIFormatter::editableNumberText(budget ? budget->dailyLimitCredits : std::nullopt));
    setMonthlyLimitText(NimbCreditsUIFormatter::editableNumberText(budget ? budget->monthlyLimitCredits : std::nullopt));
    setValidationError(std::nullopt);
}

void NimbBudgetEditorUIState::toggle()
{
    // Refills only on opening, and before isExpanded changes, so listeners to that signal find the
    // store's caps and not text left from an earlier edit. Closing keeps texts and messages.
    if (!m_isExpanded) {
        hydrate(m_store ? m_store->currentAppBudget() : std::nullopt);
        setSavedNotice(std::nullopt);
    }
    setExpanded(!m_isExpanded);
}

QCoro::Task<void> NimbBudgetEditorUIState::saveCapsTask()
{
    // Both messages go first, so an earlier outcome can't stand beside the new one.
    setValidationError(std::nullopt);
    setSavedNotice(std::nullopt);
    // Copied before the await: parsing and the later notice use the same language even if it is
    // switched meanwhile.
    const NimbLanguage language = m_language;
    const NimbLimitInput daily = NimbCreditsUIFormatter::parseLimitInput(m_dailyLimitText, language);
    const NimbLimitInput monthly = NimbCreditsUIFormatter::parseLimitInput(m_monthlyLimitText, language);
    // One unreadable field stops both: a valid daily cap is not sent when the monthly text fails.
    if (!daily.valid || !monthly.valid) {
        setValidationError(nimbText(QStringLiteral("Enter valid non-negative numbers (or leave blank for unlimited)."),
                                    QStringLiteral("Geçerli, negatif olmayan sayılar girin (limitsiz için boş bırakın)."),
                                    language));
        co_return;
    }
    QPointer<NimbCreditsAccountStore> store = m_store;
    if (!store)
        co_return;
    // This object may be destroyed while the request runs, so members are reached only through
    // this pointer after the await.
    QPointer<NimbBudgetEditorUIState> self(this);
    const bool saved = co_await store->saveAppBudget(std::nullopt, daily.value, monthly.value, std::nullopt);
    // On failure the typed texts stay as they are, ready for another try.
    if (self && saved)
        self->setSavedNotice(
            nimbText(QStringLiteral("App limits updated."), QStringLiteral("Uygulama limitleri güncellendi."), language));
}

QCoro::Task<void> NimbBudgetEditorUIState::clearCapsTask()
{
    QPointer<NimbCreditsAccountStore> store = m_store;
    if (!store)
        co_return;
    const NimbLanguage language = m_language;
    QPointer<NimbBudgetEditorUIState> self(this);
    const bool removed = co_await store->deleteAppBudget(std::nullopt);
    // Unlike saving, nothing was cleared beforehand, so a failed removal leaves fields and
    // messages untouched.
    if (!self || !removed)
        co_return;
    // Emptied directly, without reading the store's budget again.
    self->setDailyLimitText(QString());
    self->setMonthlyLimitText(QString());
    self->setValidationError(std::nullopt);
    self->setSavedNotice(nimbText(QStringLiteral("Caps removed."), QStringLiteral("Limitler kaldırıldı."), language));
}
