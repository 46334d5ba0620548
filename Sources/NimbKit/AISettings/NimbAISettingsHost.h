#pragma once
// The host application's side of the AI settings card: the AI configuration the
// host owns and the card edits (a two-way binding: the card replaces it whole
// through setConfig, the host may replace it at any time), whether the host
// keeps an API key, and the host's actions for storing and forgetting a key and
// for connecting NimbMind. The card never stores a key itself.
//
// A key action reports its outcome: nothing on success, else the text to show
// (already in the user's language). An action that throws reports the error's
// text; a missing save action reports that the application cannot store keys.
//
// Threading: GUI thread. Ownership: the host; it must outlive the cards that
// show it (they hold it by QPointer and ignore it once gone).

#include "NimbAIConfig.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class NimbAISettingsHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasSavedAPIKey READ hasSavedAPIKey WRITE setHasSavedAPIKey NOTIFY hasSavedAPIKeyChanged)
    Q_PROPERTY(bool canClearAPIKey READ canClearAPIKey NOTIFY actionsChanged)
    Q_PROPERTY(bool canConnectNimbMind READ canConnectNimbMind NOTIFY actionsChanged)
public:
    using KeyOutcome = std::optional<QString>;
    using SaveKeyAction = std::function<QCoro::Task<KeyOutcome>(QString key)>;
    using ClearKeyAction = std::function<QCoro::Task<KeyOutcome>()>;

    explicit NimbAISettingsHost(NimbAIConfig config = NimbAIConfig::make(NimbAIProvider::quenvarisCredits),
                                QObject *parent = nullptr);

    const NimbAIConfig &config() const { return m_config; }
    // Notifies configChanged only when the value differs.
    void setConfig(NimbAIConfig config);

    bool hasSavedAPIKey() const { return m_hasSavedAPIKey; }
    void setHasSavedAPIKey(bool saved);

    void setSaveAPIKeyAction(SaveKeyAction action);
    // An empty action: the card offers no "Clear".
    void setClearAPIKeyAction(ClearKeyAction action);
    // An empty action: the card offers no "Connect NimbMind".
    void setConnectNimbMindAction(std::function<void()> action);
    bool canClearAPIKey() const { return bool(m_clearAction); }
    bool canConnectNimbMind() const { return bool(m_connectAction); }

    QCoro::Task<KeyOutcome> saveAPIKey(QString key);
    QCoro::Task<KeyOutcome> clearAPIKey();
    void connectNimbMind();

signals:
    void configChanged();
    void hasSavedAPIKeyChanged();
    void actionsChanged();

private:
    NimbAIConfig m_config;
    bool m_hasSavedAPIKey = false;
    SaveKeyAction m_saveAction;
    ClearKeyAction m_clearAction;
    std::function<void()> m_connectAction;
};
