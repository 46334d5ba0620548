/*
 * Backs the AI settings card by combining three optional sources: the host's configuration, the
 * credits account and the model catalog. Edits do not change a local configuration; they build a
 * new one and hand it to the host, whose configChanged signal brings the result back through
 * onConfigChanged. Catalog and language changes go through rebuildRows instead, which renews the
 * rows, filter and quick picks. Account texts are read from the store on request. The key and
 * appearance tasks can suspend, so they check that this object still exists before using it again.
 */
#include "NimbAIUnifiedSettingsUIState.h"

#include "NimbCreditsUIFormatter.h"
#include "NimbModelSelectionRules.h"
#include "NimbQuickPick.h"
#include "NimbText.h"
#include "NimbUnifiedCatalogBuilder.h"
#include "NimbViewBinding.h"

NimbAIUnifiedSettingsUIState::NimbAIUnifiedSettingsUIState(QObject *parent)
    : NimbLanguageAwareUIState(parent)
    , m_models(new NimbUnifiedModelListModel(this))
    , m_quickPicks(new NimbGadgetListModel(NimbQuickPick::staticMetaObject, this))
{
    // Rows and quick picks are built with the language baked in, so they must be rebuilt; the
    // account and key destination texts are computed when read and only need their signals.
    connect(this, &NimbLanguageAwareUIState::languageChanged, this, [this] {
        rebuildRows();
        emit accountChanged();
        emit keyDestinationChanged();
    });
    // No host is set yet, so this passes the default configuration that config() falls back to.
    m_models->setConfig(config());
    rebuildRows();
}

NimbAIUnifiedSettingsUIState::~NimbAIUnifiedSettingsUIState() = default;

// ---- inputs ----

void NimbAIUnifiedSettingsUIState::setHost(NimbAISettingsHost *host)
{
    // The lambda wires up the new host. When rebind reports no change, the method ends without
    // emitting anything.
    const bool changed = NimbViewBinding::rebind(m_host, host, this, [this](NimbAISettingsHost *next) {
        connect(next, &NimbAISettingsHost::configChanged, this, &NimbAIUnifiedSettingsUIState::onConfigChanged);
    });
    if (!changed)
        return;
    emit hostChanged();
    // Called by hand because a newly attached host brings its own configuration without emitting
    // configChanged. It also covers a null host, where config() returns the default.
    onConfigChanged();
}

void NimbAIUnifiedSettingsUIState::setCreditsStore(NimbCreditsAccountStore *store)
{
    const bool changed = NimbViewBinding::rebind(m_creditsStore, store, this, [this](NimbCreditsAccountStore *next) {
        // Signal is chained to signal: nothing from the account is cached here, so listeners only
        // need to read the getters again.
        connect(next, &NimbCreditsAccountStore::accountChanged, this, &NimbAIUnifiedSettingsUIState::accountChanged);
    });
    if (!changed)
        return;
    emit creditsStoreChanged();
    emit accountChanged();
}

void NimbAIUnifiedSettingsUIState::setCatalogStore(NimbAIModelCatalogStore *store)
{
    const bool changed = NimbViewBinding::rebind(m_catalogStore, store, this, [this](NimbAIModelCatalogStore *next) {
        // Both signals lead to the full rebuild because the rows are built from the document and
        // the discovered local models together.
        connect(next, &NimbAIModelCatalogStore::documentChanged, this, &NimbAIUnifiedSettingsUIState::rebuildRows);
        connect(next, &NimbAIModelCatalogStore::discoveredLocalModelsChanged, this,
                &NimbAIUnifiedSettingsUIState::rebuildRows);
    });
    if (!changed)
        return;
    emit catalogStoreChanged();
    rebuildRows();
}

// ---- the card's own state ----

void NimbAIUnifiedSettingsUIState::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    // The model takes category and query as a pair, so each setter passes the other's current
    // value along and neither filter is lost.
    m_models->setFilter(m_selectedCategory, m_searchQuery);
    emit searchQueryChanged();
}

void NimbAIUnifiedSettingsUIState::setSelectedCategory(NimbAIModelFilterCategory category)
{
    if (m_selectedCategory == category)
        return;
    m_selectedCategory = category;
    m_models->setFilter(m_selectedCategory, m_searchQuery);
    emit selectedCategoryChanged();
}

QString NimbAIUnifiedSettingsUIState::selectedCategoryRaw() const
{
    return NimbAIModelFilterCategories::rawValue(m_selectedCategory);
}

void NimbAIUnifiedSettingsUIState::setSelectedCategoryRaw(const QString &raw)
{
    // An unknown raw value leaves the current category as it is.
    if (const auto category = NimbAIModelFilterCategories::fromRawValue(raw))
        setSelectedCategory(*category);
}

void NimbAIUnifiedSettingsUIState::setApiKeyInput(const QString &text)
{
    if (m_apiKeyInput == text)
        return;
    m_apiKeyInput = text;
    emit apiKeyInputChanged();
}

void NimbAIUnifiedSettingsUIState::setApiKeyFeedback(std::optional<QString> text, bool isError)
{
    // Text and error flag are compared together, so the same text still notifies when it turns
    // from a success into an error.
    if (m_apiKeyFeedback == text && m_apiKeyFeedbackIsError == isError)
        return;
    m_apiKeyFeedback = std::move(text);
    m_apiKeyFeedbackIsError = isError;
    emit apiKeyFeedbackChanged();
}

void NimbAIUnifiedSettingsUIState::setSavingAPIKey(bool saving)
{
    if (m_isSavingAPIKey == saving)
        return;
    m_isSavingAPIKey = saving;
    emit isSavingAPIKeyChanged();
    emit apiKeyInputChanged(); // canSaveAPIKey
}

void NimbAIUnifiedSettingsUIState::setShowBudgetEditor(bool show)
{
    if (m_showBudgetEditor == show)
        return;
    m_showBudgetEditor = show;
    emit showBudgetEditorChanged();
}

void NimbAIUnifiedSettingsUIState::setShowAllModels(bool show)
{
    if (m_showAllModels == show)
        return;
    m_showAllModels = show;
    emit showAllModelsChanged();
}

void NimbAIUnifiedSettingsUIState::setShowOwnKeySection(bool show)
{
    if (m_showOwnKeySection == show)
        return;
    m_showOwnKeySection = show;
    emit showOwnKeySectionChanged();
}

void NimbAIUnifiedSettingsUIState::setShowAdvancedSettings(bool show)
{
    if (m_showAdvancedSettings == show)
        return;
    m_showAdvancedSettings = show;
    emit showAdvancedSettingsChanged();
}

// ---- rows and selection ----

QVariantList NimbAIUnifiedSettingsUIState::filterChips() const
{
    QVariantList chips;
    // Each chip carries the raw value, which setSelectedCategoryRaw accepts back, next to a title
    // that depends on the language.
    for (NimbAIModelFilterCategory category : NimbAIModelFilterCategories::allCases())
        chips.append(QVariantMap{{QStringLiteral("raw"), NimbAIModelFilterCategories::rawValue(category)},
                                 {QStringLiteral("title"), NimbAIModelFilterCategories::title(category, language())}});
    return chips;
}

void NimbAIUnifiedSettingsUIState::rebuildRows()
{
    // Without a catalog store the builder gets an empty document and an empty local list, so the
    // same path also clears out rows of a store that was detached.
    const NimbAIModelCatalogDocument document = m_catalogStore ? m_catalogStore->document() : NimbAIModelCatalogDocument();
    const QList<NimbAIDiscoveredLocalModel> local
        = m_catalogStore ? m_catalogStore->discoveredLocalModels() : QList<NimbAIDiscoveredLocalModel>();
    // The order matters: new rows first, then the filter again, then the quick picks, and the
    // signals last, so listeners find all of them up to date.
    m_models->setRows(NimbUnifiedCatalogBuilder::buildRows(document, local, language()), language());
    m_models->setFilter(m_selectedCategory, m_searchQuery);
    m_quickPicks->setItems(NimbModelSelectionRules::quickPicks(allRows(), config(), language()));
    emit rowsChanged();
    emit selectionChanged();
}

void NimbAIUnifiedSettingsUIState::onConfigChanged()
{
    // The rows themselves are not rebuilt, since buildRows does not take the configuration; only
    // the list model's copy and the quick picks depend on it.
    m_models->setConfig(config());
    m_quickPicks->setItems(NimbModelSelectionRules::quickPicks(allRows(), config(), language()));
    emit configChanged();
    // The destination text is derived from the endpoint URL, which is part of the configuration.
    emit keyDestinationChanged();
    emit selectionChanged();
}

QString NimbAIUnifiedSettingsUIState::browserTitle() const
{
    const QString count = QString::number(rowCount());
    return t(QStringLiteral("Browse & search all models (") + count + QStringLiteral(" models)"),
             QStringLiteral("Tüm modelleri gör ve ara (") + count + QStringLiteral(" model)"));
}

QString NimbAIUnifiedSettingsUIState::catalogStatusText() const
{
    const QString version = m_catalogStore ? m_catalogStore->document().catalogVersion : QString();
    // Counts the discovered models, not rows. With version "v7", 42 rows and 3 discovered models
    // the English text is "v7 · 42 models · 3 local installed".
    const qsizetype local = m_catalogStore ? m_catalogStore->discoveredLocalModels().size() : 0;
    return version + QStringLiteral(" · ") + QString::number(rowCount()) + QLatin1Char(' ')
           + t(QStringLiteral("models"), QStringLiteral("model")) + QStringLiteral(" · ") + QString::number(local)
           + QLatin1Char(' ') + t(QStringLiteral("local installed"), QStringLiteral("yerel yüklü"));
}

QString NimbAIUnifiedSettingsUIState::activeModelText() const
{
    return NimbModelSelectionRules::activeModelText(allRows(), config());
}

NimbAIConfig NimbAIUnifiedSettingsUIState::config() const
{
    // Returned by value, so callers can alter their copy freely and pass it to writeConfig; the
    // host's own value stays untouched until then.
    return m_host ? m_host->config() : NimbAIConfig::make(NimbAIProvider::quenvarisCredits);
}

QString NimbAIUnifiedSettingsUIState::keyDestinationText() const
{
    // An empty host name is taken to mean that the endpoint cannot be used, and selects the
    // warning text.
    const QString host = NimbModelSelectionRules::endpointHost(config().endpointURL);
    if (host.isEmpty())
        return t(QStringLiteral("The endpoint is not a valid address; no key is sent."),
                 QStringLiteral("Uç nokta geçerli bir adres değil; anahtar gönderilmez."));
    return t(QStringLiteral("Your key is sent only to ") + host + QLatin1Char('.'),
             QStringLiteral("Anahtarınız yalnızca ") + host + QStringLiteral(" adresine gönderilir."));
}

bool NimbAIUnifiedSettingsUIState::isRowSelected(const NimbUnifiedModelRowItem &row) const
{
    // Selection is not stored anywhere; it follows from the configuration, so it also moves when
    // the host replaces that.
    return NimbModelSelectionRules::isRowSelected(row, config());
}

void NimbAIUnifiedSettingsUIState::writeConfig(NimbAIConfig config)
{
    // Without a host the edit is dropped. With one, nothing is refreshed here: the host's signal
    // does that, and a configuration equal to the current one causes no signal at all.
    if (m_host)
        m_host->setConfig(std::move(config));
}

void NimbAIUnifiedSettingsUIState::applyModelSelection(const NimbUnifiedModelRowItem &row)
{
    const NimbAIModelCatalogDocument document = m_catalogStore ? m_catalogStore->document() : NimbAIModelCatalogDocument();
    writeConfig(NimbModelSelectionRules::applyModelSelection(row, config(), document));
}

void NimbAIUnifiedSettingsUIState::chooseRow(const QString &rowId)
{
    // The first row with this id wins and the loop ends right after applying it; an unknown id
    // changes nothing.
    for (const NimbUnifiedModelRowItem &row : allRows()) {
        if (row.id == rowId) {
            applyModelSelection(row);
            return;
        }
    }
}

void NimbAIUnifiedSettingsUIState::selectProvider(const QString &providerRaw)
{
    const std::optional<NimbAIProvider> provider = NimbAIProvider::fromRawValue(providerRaw);
    if (!provider)
        return;
    // Whether any local model was discovered is passed to the rules, which return both the
    // configuration and the category to show.
    const bool hasLocal = m_catalogStore && !m_catalogStore->discoveredLocalModels().isEmpty();
    const NimbModelSelectionRules::ProviderChoice choice = NimbModelSelectionRules::selectProvider(*provider, hasLocal);
    writeConfig(choice.config);
    // Removes the message of an earlier key action, so it does not stay on view beside the newly
    // chosen provider.
    setApiKeyFeedback(std::nullopt, false);
    setSelectedCategory(choice.category);
}

void NimbAIUnifiedSettingsUIState::setEndpointText(const QString &text)
{
    // Starts from the current configuration so that only the endpoint differs; the host swaps the
    // whole value, and a blank start would wipe the other fields.
    NimbAIConfig next = config();
    next.endpointURL = text;
    writeConfig(std::move(next));
}

void NimbAIUnifiedSettingsUIState::setModelText(const QString &text)
{
    NimbAIConfig next = config();
    next.model = text;
    writeConfig(std::move(next));
}

// ---- the key ----

QCoro::Task<void> NimbAIUnifiedSettingsUIState::saveAPIKeyTask()
{
    // Surrounding white space, common in pasted keys, is removed; a key made only of spaces counts
    // as empty and ends the task.
    const QString key = m_apiKeyInput.trimmed();
    QPointer<NimbAISettingsHost> host = m_host;
    if (key.isEmpty() || m_isSavingAPIKey || !host)
        co_return;
    // This object may be destroyed while the host works, so after the await members are reached
    // only through this guarded pointer.
    QPointer<NimbAIUnifiedSettingsUIState> self(this);
    // Taken before the await, so the feedback uses the language in which the action was started
    // even if it changes meanwhile.
    const NimbLanguage language = this->language();
    // Set before suspending: saving and clearing both test this flag, so neither can start while
    // the other is running.
    setSavingAPIKey(true);
    const NimbAISettingsHost::KeyOutcome failure = co_await host->saveAPIKey(key);
    if (!self)
        co_return;
    // Reset before the outcome is examined, so the failure path and the success path both free the
    // card for another try.
    self->setSavingAPIKey(false);
    if (failure) {
        // The typed key stays in the field on failure, so the user can try again without entering
        // it anew.
        self->setApiKeyFeedback(nimbText(QStringLiteral("The API key was not saved: ") + *failure,
                                         QStringLiteral("API anahtarı kaydedilemedi: ") + *failure, language),
                                true);
        co_return;
    }
    self->setApiKeyInput(QString());
    self->setApiKeyFeedback(nimbText(QStringLiteral("API key saved."), QStringLiteral("API anahtarı kaydedildi."), language),
                            false);
}

QCoro::Task<void> NimbAIUnifiedSettingsUIState::clearAPIKeyTask()
{
    QPointer<NimbAISettingsHost> host = m_host;
    // Shares the busy flag with saving, and needs a host that has a clear action installed.
    if (!host || !host->canClearAPIKey() || m_isSavingAPIKey)
        co_return;
    QPointer<NimbAIUnifiedSettingsUIState> self(this);
    const NimbLanguage language = this->language();
    setSavingAPIKey(true);
    const NimbAISettingsHost::KeyOutcome failure = co_await host->clearAPIKey();
    if (!self)
        co_return;
    self->setSavingAPIKey(false);
    if (failure) {
        self->setApiKeyFeedback(nimbText(QStringLiteral("The API key was not removed: ") + *failure,
                                         QStringLiteral("API anahtarı silinemedi: ") + *failure, language),
                                true);
        co_return;
    }
    // Also discards a key that was typed but not saved.
    self->setApiKeyInput(QString());
    self->setApiKeyFeedback(nimbText(QStringLiteral("API key removed."), QStringLiteral("API anahtarı silindi."), language),
                            false);
}

void NimbAIUnifiedSettingsUIState::connectNimbMind()
{
    if (m_host)
        m_host->connectNimbMind();
}

// ---- catalog and account ----

QCoro::Task<void> NimbAIUnifiedSettingsUIState::appearedTask()
{
    // Remembers the current value so that the check after the first await can tell whether
    // m_appearance has changed in the meantime.
    const quint64 appearance = m_appearance;
    QPointer<NimbAIUnifiedSettingsUIState> self(this);
    // The stores are picked now; if one is replaced during the await this run keeps using the
    // earlier one, and if it is destroyed the pointer becomes null.
    QPointer<NimbCreditsAccountStore> credits = m_creditsStore;
    QPointer<NimbAIModelCatalogStore> catalog = m_catalogStore;
    if (credits)
        co_await credits->refreshIfStale(staleAfterSeconds);
    // self must be tested first, because the next condition reads a member through it. A changed
    // m_appearance drops the catalog refresh.
    if (!self || self->m_appearance != appearance || !catalog)
        co_return;
    co_await catalog->refresh(false, true);
}

void NimbAIUnifiedSettingsUIState::updateModelList()
{
    // A request made during a running sync is ignored. The call is not awaited; new rows arrive
    // through the store's signals.
    if (m_catalogStore && !m_catalogStore->isSyncing())
        m_catalogStore->refresh(true, true);
}

void NimbAIUnifiedSettingsUIState::refreshCredits()
{
    if (m_creditsStore)
        m_creditsStore->refresh();
}

void NimbAIUnifiedSettingsUIState::signOut()
{
    if (m_creditsStore)
        m_creditsStore->signOut();
}

void NimbAIUnifiedSettingsUIState::openTopUpPage()
{
    if (m_creditsStore)
        m_creditsStore->openTopUpPage(language());
}

void NimbAIUnifiedSettingsUIState::openSpendingPage()
{
    if (m_creditsStore)
        m_creditsStore->openBudgetsPage(language());
}

QString NimbAIUnifiedSettingsUIState::portalHost() const
{
    return NimbCreditsDefaults::portalHost();
}

bool NimbAIUnifiedSettingsUIState::showsSignedInBody() const
{
    // Being signed in is not enough, as the profile may still be absent. The balance, dollar and
    // email getters rely on this check before they dereference it.
    return m_creditsStore && m_creditsStore->isSignedIn() && m_creditsStore->profile();
}

QString NimbAIUnifiedSettingsUIState::balanceText() const
{
    if (!showsSignedInBody())
        return QString();
    return NimbCreditsUIFormatter::creditsWithUnit(m_creditsStore->profile()->creditsAvailable(), language());
}

QString NimbAIUnifiedSettingsUIState::dollarText() const
{
    if (!showsSignedInBody())
        return QString();
    return QStringLiteral("≈ ") + NimbCreditsUIFormatter::dollarsText(m_creditsStore->profile()->availableMicros);
}

QString NimbAIUnifiedSettingsUIState::email() const
{
    return showsSignedInBody() ? m_creditsStore->profile()->emailText() : QString();
}

bool NimbAIUnifiedSettingsUIState::showsBudgetSummary() const
{
    // Either a warning or a budget for the current app is enough; this does not ask for a profile,
    // unlike the balance texts.
    return m_creditsStore && (!m_creditsStore->budgetWarnings().isEmpty() || m_creditsStore->currentAppBudget());
}

QString NimbAIUnifiedSettingsUIState::statusTone() const
{
    // A missing store is shown with the same tone as a disconnected account.
    return NimbCreditsUIFormatter::healthTone(m_creditsStore ? m_creditsStore->healthStatus()
                                                             : NimbCreditsHealth::disconnected);
}
