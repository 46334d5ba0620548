/*
 * Turns an update error into one sentence for the user, in Turkish or English as nimbText() picks.
 * The kind selects the wording, and the message or the two digests fill in the details. The
 * overload without an argument reads the current language at each call, so one stored error can be
 * described again after a language change.
 */
#include "NimbTVUpdateError.h"

#include "NimbText.h"

QString NimbTVUpdateError::errorDescription() const
{
    return errorDescription(NimbLanguage::current());
}

QString NimbTVUpdateError::errorDescription(NimbLanguage language) const
{
    // Shared frame for the three feed kinds: only the reason in the brackets differs.
    const auto checkFailed = [language](const QString &en, const QString &tr) {
        return nimbText(QStringLiteral("App update check failed (") + en + u')',
            QStringLiteral("Uygulama güncelleme denetimi başarısız (") + tr + u')', language);
    };
    switch (kind) {
    case Kind::downloadFailed:
        return nimbText(
                   QStringLiteral("Update download failed: "), QStringLiteral("Güncelleme indirilemedi: "), language)
            + message;
    case Kind::sha256Mismatch: {
        // Shows the first 12 characters of each digest, actual before expected, to keep the
        // sentence short; a shorter value is shown whole.
        const QString parts = actual.left(12) + QStringLiteral(" != ") + expected.left(12);
        return nimbText(QStringLiteral("SHA-256 verification failed (%1).").arg(parts),
            QStringLiteral("SHA-256 doğrulaması başarısız (%1).").arg(parts), language);
    }
    case Kind::signatureInvalid:
        return nimbText(QStringLiteral("The update's signature is missing or invalid."),
            QStringLiteral("Güncellemenin imzası eksik ya da geçersiz."), language);
    case Kind::notNewer:
        return nimbText(QStringLiteral("The offered update is not newer than this version: "),
                   QStringLiteral("Sunulan güncelleme bu sürümden yeni değil: "), language)
            + message;
    case Kind::insecureAddress:
        return nimbText(QStringLiteral("Refused an update address that is not secure: "),
                   QStringLiteral("Güvenli olmayan güncelleme adresi reddedildi: "), language)
            + message;
    case Kind::feedUnreachable:
        return checkFailed(
            QStringLiteral("update server unreachable"), QStringLiteral("güncelleme sunucusuna ulaşılamadı"));
    case Kind::feedRefused:
        // The message is not translated, so both languages get the same text, as in "App update
        // check failed (HTTP 404)".
        return checkFailed(message, message);
    case Kind::feedUnreadable:
        return checkFailed(QStringLiteral("unreadable release feed"), QStringLiteral("sürüm akışı okunamadı"));
    case Kind::installFailed:
        return nimbText(
                   QStringLiteral("Could not install update: "), QStringLiteral("Güncelleme yüklenemedi: "), language)
            + message;
    }
    // Reached only if kind holds a value outside the enumeration; each listed kind returns above.
    return message;
}
