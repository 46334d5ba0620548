#include "TVWebBroadcastStageRules.h"

#include "NimbAppLogger.h"
#include "NimbWebBroadcastCoordinator.h"

#include <QDesktopServices>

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

bool TVWebBroadcastStageRules::openInBrowser(const QUrl &url)
{
    if (!NimbWebBroadcastCoordinator::isLoadableAddress(url)) {
        NimbAppLogger::shared(QStringLiteral("NimbTV"))
            .warn(QStringLiteral("web player stage refused to hand an address that is not http or https to the "
                                 "browser (scheme \"%1\")")
                      .arg(url.scheme()),
                  QStringLiteral("web"));
        return false;
    }
    QDesktopServices::openUrl(url);
    return true;
}
