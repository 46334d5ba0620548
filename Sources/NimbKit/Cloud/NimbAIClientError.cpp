/*
 * Builds the errors of AI requests and words them in English or Turkish. Each named constructor
 * goes through the private one, fills the fields its kind uses and then renders the English text
 * into m_what, so that what() only hands out bytes that are already there. That rendering runs
 * through localizedDescription, which reads the same fields, so it has to be the last step.
 * Callers who want the user's language ask errorDescription instead, which words the error afresh.
 */
#include "NimbAIClientError.h"

#include "NimbCreditsRecords.h"
#include "NimbText.h"

// Sets the kind alone; m_what stays empty here, so an error not finished by one of the named
// constructors would report an empty what().
NimbAIClientError::NimbAIClientError(Kind kind)
    : m_kind(kind)
{
}


NimbAIClientError NimbAIClientError::appBudgetExceeded(std::optional<QString> app, std::optional<QString> detail)
{
    NimbAIClientError e(Kind::appBudgetExceeded);
    e.m_app = std::move(app);
    e.m_detail = std::move(detail);
    // Rendered after app and detail are set, since the text contains both: app "Notes" with detail
    // "5 USD" starts with "Notes reached its" and ends in " (5 USD)".
    e.m_what = e.localizedDescription(NimbLanguage::en).toUtf8();
    return e;
}

NimbAIClientError NimbAIClientError::insufficientCredits(std::optional<QString> detail)
{
    NimbAIClientError e(Kind::insufficientCredits);
    e.m_detail = std::move(detail);
    e.m_what = e.localizedDescription(NimbLanguage::en).toUtf8();
    return e;
}

NimbAIClientError NimbAIClientError::httpError(int statusCode, QString message)
{
    NimbAIClientError e(Kind::httpError);
    e.m_statusCode = statusCode;
    e.m_message = std::move(message);
    // Status 503 with the message "busy" gives "HTTP 503: busy".
    e.m_what = e.localizedDescription(NimbLanguage::en).toUtf8();
    return e;
}

NimbAIClientError NimbAIClientError::invalidEndpoint()
{
    NimbAIClientError e(Kind::invalidEndpoint);
    e.m_what = e.localizedDescription(NimbLanguage::en).toUtf8();
    return e;
}

NimbAIClientError NimbAIClientError::missingAPIKey()
{
    NimbAIClientError e(Kind::missingAPIKey);
    e.m_what = e.localizedDescription(NimbLanguage::en).toUtf8();
    return e;
}

NimbAIClientError NimbAIClientError::emptyResponse()
{
    NimbAIClientError e(Kind::emptyResponse);
    e.m_what = e.localizedDescription(NimbLanguage::en).toUtf8();
    return e;
}

QString NimbAIClientError::localizedDescription(NimbLanguage language) const
{
    // Asked for on each call, while m_what keeps the host as it was when the error was built.
    const QString host = NimbCreditsDefaults::portalHost();
    auto withDetail = [this](QString text) {
        // An absent or blank detail adds nothing, which keeps an empty pair of brackets out of the
        // text.
        const QString trimmed = m_detail ? m_detail->trimmed() : QString();
        if (!trimmed.isEmpty())
            text += QStringLiteral(" (") + trimmed + QLatin1Char(')');
        return text;
    };
    switch (m_kind) {
    case Kind::invalidEndpoint:
        return nimbText(QStringLiteral("Invalid AI endpoint URL."), QStringLiteral("Geçersiz AI uç noktası adresi."),
                        language);
    case Kind::missingAPIKey:
        return nimbText(QStringLiteral("API key or Quenvaris credit token is required for this provider."),
                        QStringLiteral("Bu sağlayıcı için API anahtarı veya Quenvaris kredi jetonu gereklidir."),
                        language);
    case Kind::emptyResponse:
        return nimbText(QStringLiteral("Provider returned an empty response."),
                        QStringLiteral("Sağlayıcı boş yanıt döndürdü."), language);
    case Kind::httpError:
        // The same in both languages: the message is passed on as it was given.
        return QStringLiteral("HTTP ") + QString::number(m_statusCode) + QStringLiteral(": ") + m_message;
    case Kind::insufficientCredits:
        return withDetail(nimbText(
            QStringLiteral("Insufficient Quenvaris Credits. Top up at ") + host
                + QStringLiteral("/en/credits or switch to your own API key / local Ollama."),
            QStringLiteral("Quenvaris Krediniz yetersiz. ") + host
                + QStringLiteral("/kredi üzerinden kredi yükleyebilir veya kendi API anahtarınıza / yerel Ollama'ya "
                                 "geçebilirsiniz."),
            language));
    case Kind::appBudgetExceeded: {
        const QString english = QStringLiteral(" reached its Quenvaris credit spending limit. Increase or remove the "
                                               "limit from the Credits menu or ")
            + host + QStringLiteral("/en/usage, or switch to your own API key / local Ollama.");
        const QString turkish = QStringLiteral(" için belirlediğiniz Quenvaris kredi harcama limitine ulaşıldı. Üst "
                                               "çubuktaki Kredi menüsünden veya ")
            + host
            + QStringLiteral("/kullanim sayfasından limiti artırabilir ya da kendi API anahtarınıza / yerel "
                             "Ollama'ya geçebilirsiniz.");
        // A missing or blank app name takes the "This app" wording, so the sentence still has a
        // subject.
        const QString name = m_app ? m_app->trimmed() : QString();
        if (name.isEmpty())
            return withDetail(
                nimbText(QStringLiteral("This app") + english, QStringLiteral("Bu uygulama") + turkish, language));
        return withDetail(nimbText(name + english, name + turkish, language));
    }
    }
    // Not reached for the six kinds; the switch has no default, so a compiler that warns about
    // unhandled enumerators points here when a kind is added.
    return QString();
}

QString NimbAIClientError::errorDescription() const
{
    // Follows a language change made after the error was built, unlike what(), which stays
    // English.
    return localizedDescription(NimbLanguage::current());
}
