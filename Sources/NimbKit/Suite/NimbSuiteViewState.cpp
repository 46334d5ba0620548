#include "NimbSuiteViewState.h"

#include "NimbSuiteCommandBus.h"
#include "NimbText.h"

namespace {

QCoro::Task<void> executeTask(QPointer<NimbSuiteViewState> state, NimbSuiteViewState::Feedback callback,
                              NimbSuiteCommandRequest request,
                              std::function<QString(const NimbSuiteCommandResult &)> message,
                              void (*report)(const QPointer<NimbSuiteViewState> &, const NimbSuiteViewState::Feedback &,
                                             const QString &))
{
    const NimbSuiteCommandResult result = co_await NimbSuiteCommandBus::shared().execute(request, {}, 45);
    report(state, callback, message(result));
}

} // namespace

NimbSuiteViewState::NimbSuiteViewState(QObject *parent)
    : QObject(parent)
{ }

void NimbSuiteViewState::setLanguageCode(const QString &code)
{
    if (code == m_languageCode)
        return;
    m_languageCode = code;
    emit languageChanged();
    refresh();
}

NimbLanguage NimbSuiteViewState::language() const
{
    return NimbLanguage::fromRawValue(m_languageCode).value_or(NimbLanguage::current());
}

QString NimbSuiteViewState::t(const QString &en, const QString &tr) const
{
    return nimbText(en, tr, language());
}

void NimbSuiteViewState::report(const QPointer<NimbSuiteViewState> &state, const Feedback &callback,
                                const QString &message)
{
    if (callback)
        callback(message);
    if (state)
        emit state->feedback(message);
}

void NimbSuiteViewState::executeAndReport(const NimbSuiteCommandRequest &request,
                                          std::function<QString(const NimbSuiteCommandResult &)> message)
{
    // Not awaited: the task runs to its end on its own, also when the view goes.
    executeTask(QPointer<NimbSuiteViewState>(this), m_feedback, request, std::move(message), &report);
}
