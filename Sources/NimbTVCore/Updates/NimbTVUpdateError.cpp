#include "NimbTVUpdateError.h"

#include "NimbText.h"

QString NimbTVUpdateError::errorDescription() const
{
    switch (kind) {
    case Kind::downloadFailed:
        return nimbText(QStringLiteral("Update download failed: "), QStringLiteral("Güncelleme indirilemedi: ")) + message;
    case Kind::sha256Mismatch: {
        const QString parts = actual.left(12) + QStringLiteral(" != ") + expected.left(12);
        return nimbText(QStringLiteral("SHA-256 verification failed (%1).").arg(parts),
                        QStringLiteral("SHA-256 doğrulaması başarısız (%1).").arg(parts));
    }
    case Kind::signatureInvalid:
        return nimbText(QStringLiteral("The update's signature is missing or invalid."),
                        QStringLiteral("Güncellemenin imzası eksik ya da geçersiz."));
    case Kind::notNewer:
        return nimbText(QStringLiteral("The offered update is not newer than this version: "),
                        QStringLiteral("Sunulan güncelleme bu sürümden yeni değil: "))
            + message;
    case Kind::insecureAddress:
        return nimbText(QStringLiteral("Refused an update address that is not secure: "),
                        QStringLiteral("Güvenli olmayan güncelleme adresi reddedildi: "))
            + message;
    case Kind::installFailed:
        return nimbText(QStringLiteral("Could not install update: "), QStringLiteral("Güncelleme yüklenemedi: ")) + message;
    }
    return message;
}
