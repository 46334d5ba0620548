#pragma once
// The unified AI settings card: its own state (search, filter chip, typed key,
// key feedback, the open sections) and everything it shows and does over the
// host's configuration (NimbAISettingsHost), the credits store and the model
// catalog store: the model rows (built when the catalog, the local models or the
// language change), the browser list, the quick picks, the model in use, the
// account section, the back-end choice, the key actions and the manual fields.
//
// Which event changes which properties:
//   catalog document, local models, language -> rowsChanged, the models list
//       (reset), the quick picks, selectionChanged (and accountChanged and
//       keyDestinationChanged for the language)
//   host configuration -> configChanged, keyDestinationChanged,
//       selectionChanged, the models list's selection marks, the quick picks
//   search text, filter chip -> the models list (rows leave and join)
//   credits store account -> accountChanged
//
// The card writes the configuration only through the host, whole, and never
// stores a key: "Save Key" hands it to the host and reports the host's outcome.
//
// Threading: GUI thread. Ownership: the card that shows it; the host and the
// stores are held by QPointer.

#include "NimbAISettingsHost.h"
#include "NimbAIModelCatalogStore.h"
#include "NimbAIModelFilterCategory.h"
#include "NimbCreditsAccountStore.h"
#include "NimbGadgetListModel.h"
#include "NimbLanguageAwareUIState.h"
#include "NimbUnifiedModelListModel.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QVariantList>

class NimbAIUnifiedSettingsUIState : public NimbLanguageAwareUIState
{
    Q_OBJECT
    Q_PROPERTY(NimbAISettingsHost *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(NimbCreditsAccountStore *creditsStore READ creditsStore WRITE setCreditsStore NOTIFY creditsStoreChanged)
    Q_PROPERTY(NimbAIModelCatalogStore *catalogStore READ catalogStore WRITE setCatalogStore NOTIFY catalogStoreChanged)

    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    // A category's raw value ("all", "quenvaris", ...).
    Q_PROPERTY(QString selectedCategory READ selectedCategoryRaw WRITE setSelectedCategoryRaw NOTIFY
                   selectedCategoryChanged)
    Q_PROPERTY(QString apiKeyInput READ apiKeyInput WRITE setApiKeyInput NOTIFY apiKeyInputChanged)
    Q_PROPERTY(QString apiKeyFeedback READ apiKeyFeedbackText NOTIFY apiKeyFeedbackChanged)
    Q_PROPERTY(bool apiKeyFeedbackIsError READ apiKeyFeedbackIsError NOTIFY apiKeyFeedbackChanged)
    Q_PROPERTY(bool showBudgetEditor READ showBudgetEditor WRITE setShowBudgetEditor NOTIFY showBudgetEditorChanged)
    Q_PROPERTY(bool showAllModels READ showAllModels WRITE setShowAllModels NOTIFY showAllModelsChanged)
    Q_PROPERTY(bool showOwnKeySection READ showOwnKeySection WRITE setShowOwnKeySection NOTIFY showOwnKeySectionChanged)
    Q_PROPERTY(bool showAdvancedSettings READ showAdvancedSettings WRITE setShowAdvancedSettings NOTIFY
                   showAdvancedSettingsChanged)

    // The filter chips in order: maps of "raw" (the category's raw value) and "title".
    Q_PROPERTY(QVariantList filterChips READ filterChips NOTIFY languageChanged)
    Q_PROPERTY(NimbUnifiedModelListModel *models READ models CONSTANT)
    Q_PROPERTY(NimbGadgetListModel *quickPicks READ quickPicks CONSTANT)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowsChanged)
    Q_PROPERTY(QString browserTitle READ browserTitle NOTIFY rowsChanged)
    Q_PROPERTY(QString catalogStatusText READ catalogStatusText NOTIFY rowsChanged)
    Q_PROPERTY(QString activeModelText READ activeModelText NOTIFY selectionChanged)

    Q_PROPERTY(QString provider READ providerRaw NOTIFY configChanged)
    Q_PROPERTY(QString endpointURL READ endpointURL NOTIFY configChanged)
    Q_PROPERTY(QString model READ model NOTIFY configChanged)
    Q_PROPERTY(QString endpointPlaceholder READ endpointPlaceholder NOTIFY configChanged)
    Q_PROPERTY(QString modelPlaceholder READ modelPlaceholder NOTIFY configChanged)
    // "Key is sent to <host>".
    Q_PROPERTY(QString keyDestinationText READ keyDestinationText NOTIFY keyDestinationChanged)
    Q_PROPERTY(bool canSaveAPIKey READ canSaveAPIKey NOTIFY apiKeyInputChanged)
    Q_PROPERTY(bool isSavingAPIKey READ isSavingAPIKey NOTIFY isSavingAPIKeyChanged)

    // The account portal's host name, the credits back end's subtitle.
    Q_PROPERTY(QString portalHost READ portalHost CONSTANT)
    Q_PROPERTY(bool showsSignedInBody READ showsSignedInBody NOTIFY accountChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY accountChanged)
    Q_PROPERTY(QString dollarText READ dollarText NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)
    Q_PROPERTY(bool showsBudgetSummary READ showsBudgetSummary NOTIFY accountChanged)
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY accountChanged)
public:
    static constexpr double staleAfterSeconds = 300;

    explicit NimbAIUnifiedSettingsUIState(QObject *parent = nullptr);
    ~NimbAIUnifiedSettingsUIState() override;

    NimbAISettingsHost *host() const { return m_host; }
    void setHost(NimbAISettingsHost *host);
    NimbCreditsAccountStore *creditsStore() const { return m_creditsStore; }
    void setCreditsStore(NimbCreditsAccountStore *store);
    NimbAIModelCatalogStore *catalogStore() const { return m_catalogStore; }
    void setCatalogStore(NimbAIModelCatalogStore *store);

    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    NimbAIModelFilterCategory selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(NimbAIModelFilterCategory category);
    QString selectedCategoryRaw() const;
    // An unknown raw value changes nothing.
    void setSelectedCategoryRaw(const QString &raw);
    QString apiKeyInput() const { return m_apiKeyInput; }
    void setApiKeyInput(const QString &text);
    const std::optional<QString> &apiKeyFeedback() const { return m_apiKeyFeedback; }
    QString apiKeyFeedbackText() const { return m_apiKeyFeedback.value_or(QString()); }
    bool apiKeyFeedbackIsError() const { return m_apiKeyFeedbackIsError; }
    bool showBudgetEditor() const { return m_showBudgetEditor; }
    void setShowBudgetEditor(bool show);
    bool showAllModels() const { return m_showAllModels; }
    void setShowAllModels(bool show);
    bool showOwnKeySection() const { return m_showOwnKeySection; }
    void setShowOwnKeySection(bool show);
    bool showAdvancedSettings() const { return m_showAdvancedSettings; }
    void setShowAdvancedSettings(bool show);

    QVariantList filterChips() const;
    NimbUnifiedModelListModel *models() const { return m_models; }
    NimbGadgetListModel *quickPicks() const { return m_quickPicks; }
    // Every row the card built, in the builder's order.
    const QList<NimbUnifiedModelRowItem> &allRows() const { return m_models->allRows(); }
    int rowCount() const { return int(allRows().size()); }
    QString browserTitle() const;
    // "<catalog version> · N models · M local installed".
    QString catalogStatusText() const;
    QString activeModelText() const;

    NimbAIConfig config() const;
    QString providerRaw() const { return config().provider.rawValue(); }
    QString endpointURL() const { return config().endpointURL; }
    QString model() const { return config().model; }
    QString endpointPlaceholder() const { return config().provider.defaultEndpoint(); }
    QString modelPlaceholder() const { return config().provider.defaultModel(); }
    QString keyDestinationText() const;
    bool canSaveAPIKey() const { return !m_apiKeyInput.trimmed().isEmpty() && !m_isSavingAPIKey; }
    bool isSavingAPIKey() const { return m_isSavingAPIKey; }

    QString portalHost() const;
    bool showsSignedInBody() const;
    QString balanceText() const;
    QString dollarText() const;
    QString email() const;
    bool showsBudgetSummary() const;
    QString statusTone() const;

    bool isRowSelected(const NimbUnifiedModelRowItem &row) const;
    // Writes the configuration the row stands for through the host.
    void applyModelSelection(const NimbUnifiedModelRowItem &row);

    // The card came on screen / left it: the credits refresh when stale, then the
    // catalog refresh with local discovery (skipped once the card has left).
    Q_INVOKABLE void appeared() { appearedTask(); }
    QCoro::Task<void> appearedTask();
    Q_INVOKABLE void disappeared() { ++m_appearance; }
    // A row of the browser or a quick pick, by the row's id.
    Q_INVOKABLE void chooseRow(const QString &rowId);
    // A back end by its raw value: its default endpoint and model, no feedback,
    // and the matching browser filter.
    Q_INVOKABLE void selectProvider(const QString &providerRaw);
    Q_INVOKABLE void setEndpointText(const QString &text);
    Q_INVOKABLE void setModelText(const QString &text);
    Q_INVOKABLE void saveAPIKey() { saveAPIKeyTask(); }
    QCoro::Task<void> saveAPIKeyTask();
    Q_INVOKABLE void clearAPIKey() { clearAPIKeyTask(); }
    QCoro::Task<void> clearAPIKeyTask();
    Q_INVOKABLE void connectNimbMind();
    Q_INVOKABLE void updateModelList();
    Q_INVOKABLE void refreshCredits();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void openTopUpPage();
    Q_INVOKABLE void openSpendingPage();

signals:
    void hostChanged();
    void creditsStoreChanged();
    void catalogStoreChanged();
    void searchQueryChanged();
    void selectedCategoryChanged();
    void apiKeyInputChanged();
    void apiKeyFeedbackChanged();
    void showBudgetEditorChanged();
    void showAllModelsChanged();
    void showOwnKeySectionChanged();
    void showAdvancedSettingsChanged();
    void rowsChanged();
    void selectionChanged();
    void configChanged();
    void keyDestinationChanged();
    void isSavingAPIKeyChanged();
    void accountChanged();

private:
    void rebuildRows();
    void onConfigChanged();
    void setApiKeyFeedback(std::optional<QString> text, bool isError);
    void setSavingAPIKey(bool saving);
    void writeConfig(NimbAIConfig config);

    QPointer<NimbAISettingsHost> m_host;
    QPointer<NimbCreditsAccountStore> m_creditsStore;
    QPointer<NimbAIModelCatalogStore> m_catalogStore;
    QString m_searchQuery;
    NimbAIModelFilterCategory m_selectedCategory = NimbAIModelFilterCategory::all;
    QString m_apiKeyInput;
    std::optional<QString> m_apiKeyFeedback;
    bool m_apiKeyFeedbackIsError = false;
    bool m_showBudgetEditor = false;
    bool m_showAllModels = false;
    bool m_showOwnKeySection = false;
    bool m_showAdvancedSettings = false;
    bool m_isSavingAPIKey = false;
    quint64 m_appearance = 0;
    NimbUnifiedModelListModel *m_models;
    NimbGadgetListModel *m_quickPicks;
};
