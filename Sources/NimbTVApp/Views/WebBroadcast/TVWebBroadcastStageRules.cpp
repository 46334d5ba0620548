/*
 * Works out what the stage's control bar shows and hands a page's address to the system's browser.
 * The functions are static and keep no state, so each answer depends on its arguments alone, apart
 * from the process that openInBrowser() starts. That function takes its address from
 * browserAddress(), whose empty answer stands for a refusal.
 */
#include "TVWebBroadcastStageRules.h"

#include "NimbAppLogger.h"
#include "NimbWebBroadcastCoordinator.h"

#include <QProcess>

#include <algorithm>

QString TVWebBroadcastStageRules::adShieldButtonTitle(const QString &baseTitle, bool adShieldEnabled,
                                                      qint64 blockedCosmeticCount, qint64 blockedNavigationCount)
{
    if (!adShieldEnabled)
        return baseTitle;
    // With 3 cosmetic and 2 navigation blocks, the number after the dot is 5.
    const qint64 blocked = blockedCosmeticCount + blockedNavigationCount;
    if (blocked <= 0)
        return baseTitle;
    return baseTitle + QStringLiteral(" \u00B7 ") + QString::number(blocked);
}

QVariantMap TVWebBroadcastStageRules::fitControlBar(qreal room, qreal statusWidth, qreal badgeWidth,
                                                     qreal titleWidth, const QList<qreal> &stepAsideWidths,
                                                     qreal keptWidth, qreal moreWidth, qreal spacing)
{
    // Width of the controls once the first `moved` have stepped aside; the menu button is counted
    // from the first one on.
    const auto controlsWidth = [&](qsizetype moved) {
        qreal total = keptWidth;
        for (qsizetype i = moved; i < stepAsideWidths.size(); ++i)
            total += stepAsideWidths.at(i) + spacing;
        if (moved > 0)
            total += moreWidth + spacing;
        return total;
    };
    const qreal titleClaim = std::min(std::max<qreal>(titleWidth, 0), titleClaimLimit);
    const qsizetype all = stepAsideWidths.size();
    // Example: room 400, status 20, badge 60, title 200 (claims 160), step-aside widths 50 and 40,
    // kept 80, menu button 30, spacing 10. The sums are 430 with none moved, 410 with one and 360
    // with both, so both move, the badge stays and titleRoom is 200.
    qsizetype moved = 0;
    while (moved < all && statusWidth + badgeWidth + titleClaim + controlsWidth(moved) > room)
        ++moved;
    // False only when every control has moved and the sum is still too wide, since the loop
    // otherwise ends on a fit.
    const bool badge = statusWidth + badgeWidth + titleClaim + controlsWidth(moved) <= room;
    const qreal titleRoom = room - statusWidth - (badge ? badgeWidth : 0) - controlsWidth(moved);
    return {{QStringLiteral("moved"), int(moved)},
            {QStringLiteral("badge"), badge},
            {QStringLiteral("titleRoom"), std::max<qreal>(titleRoom, 0)}};
}

QUrl TVWebBroadcastStageRules::browserAddress(const QUrl &url)
{
    if (!NimbWebBroadcastCoordinator::isLoadableAddress(url))
        return {};
    QUrl address = url;
    // A null string removes user name and password together.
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
    // The encoded form is plain ASCII, so Latin-1 loses nothing, and as a separate argument it
    // needs no quoting.
    opener.setArguments({QString::fromLatin1(address.toEncoded())});
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.setStandardOutputFile(QProcess::nullDevice());
    opener.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so the opener outlives the local QProcess; the program, argument and redirections
    // must be set before this call.
    if (!opener.startDetached()) {
        NimbAppLogger::shared(QStringLiteral("NimbTV"))
            .warn(QStringLiteral("web player stage could not start the system's browser opener (xdg-open)"),
                  QStringLiteral("web"));
        return false;
    }
    return true;
}
