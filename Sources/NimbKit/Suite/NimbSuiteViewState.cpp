/*
 * Resolves the language of a view's texts and carries the outcome of a command back to the host. A
 * new language code and a change of the application's language both end in refresh(), which the
 * subclass supplies. An action goes from executeAndReport() into a coroutine that holds copies of
 * what it needs and a guarded pointer to the state, and ends in report().
 */
#include "NimbSuiteViewState.h"

#include "NimbSuiteCommandBus.h"
#include "NimbText.h"

#include <algorithm>
#include <cmath>

NimbSuiteViewState::NimbSuiteViewState(QObject *parent)
    : QObject(parent)
    , m_appLanguage(NimbLanguage::current())
{
    // The stored preference is read from disk: once here, not for every text.
    connect(NimbLanguageNotifier::instance(), &NimbLanguageNotifier::languageDidChange, this,
            [this](NimbLanguage language) {
                // A view with a recognised code keeps its texts, but the new language is still
                // stored for when that code is cleared.
                const bool followed = !NimbLanguage::fromRawValue(m_languageCode);
                m_appLanguage = language;
                if (followed)
                    refresh();
            });
}

void NimbSuiteViewState::setLanguageCode(const QString &code)
{
    if (code == m_languageCode)
        return;
    // Stored before the signal and refresh(), as language() reads it.
    m_languageCode = code;
    emit languageChanged();
    refresh();
}

NimbLanguage NimbSuiteViewState::language() const
{
    return NimbLanguage::fromRawValue(m_languageCode).value_or(m_appLanguage);
}

QString NimbSuiteViewState::t(const QString &en, const QString &tr) const
{
    return nimbText(en, tr, language());
}

void NimbSuiteViewState::report(const QPointer<NimbSuiteViewState> &state, const Feedback &callback,
                                const QString &message)
{
    // The callback may delete the state, so the pointer is tested after it.
    if (callback)
        callback(message);
    if (state)
        emit state->feedback(message);
}

void NimbSuiteViewState::executeAndReport(const NimbSuiteCommandRequest &request,
                                          std::function<QString(const NimbSuiteCommandResult &)> message)
{
    // Not awaited: the task runs to its end on its own, also when the view goes.
    executeTask(QPointer<NimbSuiteViewState>(this), m_feedback, request, std::move(message));
}

QCoro::Task<void> NimbSuiteViewState::executeTask(QPointer<NimbSuiteViewState> state, Feedback callback,
                                                  NimbSuiteCommandRequest request,
                                                  std::function<QString(const NimbSuiteCommandResult &)> message)
{
    const NimbSuiteCommandResult result = co_await NimbSuiteCommandBus::shared().execute(request, {}, 45);
    report(state, callback, message(result));
}

double NimbSuiteViewState::filledWidth(double fraction, double width, double minimum)
{
    // The negated tests also catch NaN. With a minimum of 4, 0.01 of 100 gives 4.
    if (!(fraction > 0) || !(width > 0))
        return 0;
    return std::min(width, std::max(minimum, std::min(fraction, 1.0) * width));
}

int NimbSuiteViewState::columnsFitting(double width, double columnWidth, double gap)
{
    // n columns need n - 1 gaps, hence the added gap: floor((320 + 10) / (100 + 10)) = 3.
    return std::max(1, int(std::floor((width + gap) / (columnWidth + gap))));
}
