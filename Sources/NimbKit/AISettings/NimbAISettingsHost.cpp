/*
 * Holds the configuration and key flag the card shows, and runs the actions the application has
 * installed. Setters compare first and signal only on a real change. Key requests pass through
 * settle, which awaits the action's task and turns an exception from it into outcome text, so the
 * card handles it like any reported failure.
 */
#include "NimbAISettingsHost.h"

#include "NimbText.h"

#include <exception>

namespace {

QString failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // The message is trimmed, and a blank one falls through to the general sentence at the
        // end, so the result is not empty.
        const QString what = QString::fromUtf8(e.what()).trimmed();
        if (!what.isEmpty())
            return what;
    } catch (...) {
    }
    return nimbText(QStringLiteral("Something went wrong."), QStringLiteral("Bir şeyler ters gitti."));
}

// Runs a key action; what it throws becomes its outcome.
QCoro::Task<NimbAISettingsHost::KeyOutcome> settle(QCoro::Task<NimbAISettingsHost::KeyOutcome> action)
{
    // Declared outside the try block so the captured exception outlives the handler and can be
    // turned into text after it.
    std::exception_ptr failure;
    try {
        co_return co_await std::move(action);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return failureText(failure);
}

} // namespace

NimbAISettingsHost::NimbAISettingsHost(NimbAIConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
}

void NimbAISettingsHost::setConfig(NimbAIConfig config)
{
    if (m_config == config)
        return;
    // Stored before the signal, so a slot that reads config() gets the new value.
    m_config = std::move(config);
    emit configChanged();
}

void NimbAISettingsHost::setHasSavedAPIKey(bool saved)
{
    if (m_hasSavedAPIKey == saved)
        return;
    m_hasSavedAPIKey = saved;
    emit hasSavedAPIKeyChanged();
}

void NimbAISettingsHost::setSaveAPIKeyAction(SaveKeyAction action)
{
    m_saveAction = std::move(action);
}

void NimbAISettingsHost::setClearAPIKeyAction(ClearKeyAction action)
{
    // Only the step between empty and set matters: swapping one working action for another emits
    // nothing.
    const bool had = canClearAPIKey();
    m_clearAction = std::move(action);
    if (had != canClearAPIKey())
        emit actionsChanged();
}

void NimbAISettingsHost::setConnectNimbMindAction(std::function<void()> action)
{
    const bool had = canConnectNimbMind();
    m_connectAction = std::move(action);
    if (had != canConnectNimbMind())
        emit actionsChanged();
}

QCoro::Task<NimbAISettingsHost::KeyOutcome> NimbAISettingsHost::saveAPIKey(QString key)
{
    if (!m_saveAction)
        co_return nimbText(QStringLiteral("This application cannot store an API key."),
                           QStringLiteral("Bu uygulama API anahtarı saklayamıyor."));
    // A copy: the action may be replaced while it runs.
    const SaveKeyAction action = m_saveAction;
    co_return co_await settle(action(std::move(key)));
}

QCoro::Task<NimbAISettingsHost::KeyOutcome> NimbAISettingsHost::clearAPIKey()
{
    if (!m_clearAction)
        co_return nimbText(QStringLiteral("This application cannot remove its API key."),
                           QStringLiteral("Bu uygulama API anahtarını silemiyor."));
    // The copy lives in the coroutine frame until the await ends, so a lambda's captures survive a
    // replacement of the member.
    const ClearKeyAction action = m_clearAction;
    co_return co_await settle(action());
}

void NimbAISettingsHost::connectNimbMind()
{
    if (m_connectAction)
        m_connectAction();
}
