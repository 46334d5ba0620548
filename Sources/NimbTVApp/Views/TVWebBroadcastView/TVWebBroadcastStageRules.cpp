#include "TVWebBroadcastStageRules.h"

#include "NimbAppLogger.h"
#include "NimbWebBroadcastCoordinator.h"

#include <QProcess>

QString TVWebBroadcastStageRules::adShieldButtonTitle(const QString &baseTitle, bool adShieldEnabled,
                                                      qint64 blockedCosmeticCount, qint64 blockedNavigationCount)
{
    if (!adShieldEnabled)
        return baseTitle;
    const qint64 blocked = blockedCosmeticCount + blockedNavigationCount;
    if (blocked <= 0)
        return baseTitle;
    return baseTitle + QStringLiteral(" \u00B7 ") + QString::number(blocked);
}

QUrl TVWebBroadcastStageRules::browserAddress(const QUrl &url)
{
    if (!NimbWebBroadcastCoordinator::isLoadableAddress(url))
        return {};
    QUrl address = url;
    address.setUserInfo(QString());
    return address;
}

bool TVWebBroadcastStageRules::openInBrowser(const QUrl &url)
{
    const QUrl address = browserAddress(url);
    if (address.isEmpty()) {
        NimbAppLogger::shared(QStringLiteral("NimbTV"))
            .warn(QStringLiteral("web player stage refused to hand an address to the browser: not http or https "
                                 "(scheme \"%1\"), without a host, or %2 characters long")
                      .arg(url.scheme().left(32))
                      .arg(url.toEncoded().size()),
                  QStringLiteral("web"));
        return false;
    }
    // The system's opener, started directly (no shell) with its output
    // dropped: neither it nor the browser it starts writes the address where
    // other programs' messages are read.
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({QString::fromLatin1(address.toEncoded())});
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.setStandardOutputFile(QProcess::nullDevice());
    opener.setStandardErrorFile(QProcess::nullDevice());
    if (!opener.startDetached()) {
        NimbAppLogger::shared(QStringLiteral("NimbTV"))
            .warn(QStringLiteral("web player stage could not start the system's browser opener (xdg-open)"),
                  QStringLiteral("web"));
        return false;
    }
    return true;
}
