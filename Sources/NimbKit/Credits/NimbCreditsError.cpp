/*
 * Builds the credits account's errors and turns each kind into user-facing text in English or
 * Turkish. The static factories are the way in from outside: each passes the private constructor
 * just the fields its kind carries. The constructor renders the English text once and keeps it for
 * what(), while errorDescription() builds its text anew on each call.
 */
#include "NimbCreditsError.h"

#include "NimbCreditsRecords.h"
#include "NimbText.h"

NimbCreditsError::NimbCreditsError(Kind kind, int status, QString message, std::optional<qint64> micros)
    : m_kind(kind)
    , m_status(status)
    , m_message(std::move(message))
    , m_availableMicros(micros)
{
    // Runs in the body because errorDescription() reads the kind, status and message set above.
    // The bytes live in the object since what() hands out a bare pointer into them.
    m_what = errorDescription(NimbLanguage::en).toUtf8();
}

// The amount travels as data only: the description does not show it, so callers that want it read
// availableMicros().
NimbCreditsError NimbCreditsError::insufficientCredits(std::optional<qint64> availableMicros)
{
    return NimbCreditsError(Kind::insufficientCredits, 0, {}, availableMicros);
}

NimbCreditsError NimbCreditsError::serverError(int status, QString message)
{
    return NimbCreditsError(Kind::serverError, status, std::move(message));
}

// The message must already be in the user's language, because errorDescription() returns it
// unchanged whatever language is asked for.
NimbCreditsError NimbCreditsError::signInFailed(QString message)
{
    return NimbCreditsError(Kind::signInFailed, 0, std::move(message));
}

NimbCreditsError NimbCreditsError::invalidGatewayURL()
{
    return NimbCreditsError(Kind::invalidGatewayURL);
}

NimbCreditsError NimbCreditsError::notSignedIn()
{
    return NimbCreditsError(Kind::notSignedIn);
}

NimbCreditsError NimbCreditsError::unauthorized()
{
    return NimbCreditsError(Kind::unauthorized);
}

NimbCreditsError NimbCreditsError::signInTimedOut()
{
    return NimbCreditsError(Kind::signInTimedOut);
}

NimbCreditsError NimbCreditsError::signInCancelled()
{
    return NimbCreditsError(Kind::signInCancelled);
}

QString NimbCreditsError::errorDescription(NimbLanguage language) const
{
    const QString host = NimbCreditsDefaults::portalHost();
    switch (m_kind) {
    case Kind::insufficientCredits:
        return nimbText(QStringLiteral("Insufficient Quenvaris Credits. Top up at %1 or switch to your own API key / "
                                       "local Ollama.")
                            .arg(host),
                        QStringLiteral("Quenvaris Krediniz yetersiz. %1 üzerinden kredi yükleyebilir veya kendi API "
                                       "anahtarınıza / yerel Ollama'ya geçebilirsiniz.")
                            .arg(host),
                        language);
    case Kind::serverError:
        // The message goes in last, so a "%1" inside a server's text stays as it is. Status 503
        // with "busy" gives "HTTP 503: busy".
        return QStringLiteral("HTTP %1: %2").arg(m_status).arg(m_message);
    case Kind::signInFailed:
        return m_message;
    case Kind::invalidGatewayURL:
        return nimbText(QStringLiteral("Invalid Quenvaris API gateway URL."),
                        QStringLiteral("Geçersiz Quenvaris API geçit adresi."), language);
    case Kind::notSignedIn:
        return nimbText(QStringLiteral("Connect your %1 account first to use Quenvaris Credits.").arg(host),
                        QStringLiteral("Quenvaris Kredisi kullanmak için önce %1 hesabınızı bağlayın.").arg(host),
                        language);
    case Kind::unauthorized:
        return nimbText(QStringLiteral("Your Quenvaris session expired. Please reconnect your %1 account.").arg(host),
                        QStringLiteral("Quenvaris oturumunuzun süresi doldu. Lütfen %1 hesabınızı yeniden bağlayın.")
                            .arg(host),
                        language);
    case Kind::signInTimedOut:
        return nimbText(QStringLiteral("Browser sign-in timed out. Please try connecting again."),
                        QStringLiteral("Tarayıcı bağlantısı zaman aşımına uğradı. Lütfen yeniden bağlanmayı deneyin."),
                        language);
    case Kind::signInCancelled:
        return nimbText(QStringLiteral("Sign-in was cancelled."), QStringLiteral("Hesap bağlantısı iptal edildi."),
                        language);
    }
    // The switch has no default, so a compiler can warn when a new Kind lacks a text. This return
    // covers values outside the enum.
    return QString();
}

QString NimbCreditsError::errorDescription() const
{
    return errorDescription(NimbLanguage::current());
}
