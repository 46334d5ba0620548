/*
 * Opens the feedback form in the browser from plain QML strings: an unknown kind stops the call,
 * an unknown language code falls back to the current language, and an empty address is passed as
 * no address.
 */
#include "NimbFeedbackLauncher.h"

#include "NimbFeedbackService.h"
#include "NimbLanguage.h"

void NimbFeedbackLauncher::open(const QString &appName, const QString &shortVersion, const QString &buildNumber,
    const QString &kind, const QString &languageCode, const QString &baseURL) const
{
    const auto feedbackKind = NimbFeedbackKind::fromRawValue(kind);
    if (!feedbackKind)
        return;
    const NimbLanguage language = NimbLanguage::fromRawValue(languageCode).value_or(NimbLanguage::current());
    NimbFeedbackService::openInBrowser(appName, NimbAppVersion { shortVersion, buildNumber }, *feedbackKind, language,
        baseURL.isEmpty() ? std::nullopt : std::optional<QString>(baseURL));
}
