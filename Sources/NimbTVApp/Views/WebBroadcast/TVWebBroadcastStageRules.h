#pragma once
// TVWebBroadcastStageRules: what the official web player stage's control bar
// computes, so its QML only binds: the ad shield button's title, and handing
// the page to the user's browser, and how the bar fits its width.
//
// - adShieldButtonTitle: the base title, followed by " · " and the sum of the
//   two blocked counts while the shield is on and that sum is above 0.
// - openInBrowser: only addresses the web player itself would load
//   (NimbWebBroadcastCoordinator::isLoadableAddress: http or https, a host, not
//   over-long) go to the system's browser, without any user name or password
//   they carry (browserAddress); anything else is refused and logged without
//   the address. The browser is reached through xdg-open, started directly
//   with its output dropped. The answer says whether the opener started, not
//   whether a browser opened the page.
// - fitControlBar: which controls step into the bar's "more" menu, whether
//   the badge stays and how much room the title has (see below).
//
// Threading: GUI thread (a QML singleton of the views' engine).

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class TVWebBroadcastStageRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit TVWebBroadcastStageRules(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static QString adShieldButtonTitle(const QString &baseTitle, bool adShieldEnabled,
                                                   qint64 blockedCosmeticCount, qint64 blockedNavigationCount);
    Q_INVOKABLE static bool openInBrowser(const QUrl &url);
    // How the control bar fits `room`, its width inside its insets less the
    // least gap between the status group and the controls. The status group
    // takes `statusWidth` (the indicator and its spacing), `badgeWidth` (the
    // badge with its spacing) while the badge stays, and the title. The
    // controls take `keptWidth` (those that always stay), each of
    // `stepAsideWidths` still on the bar plus `spacing`, and `moreWidth` plus
    // `spacing` once any stepped aside. The title claims its whole width up to
    // titleClaimLimit while the controls find their places: a longer title is
    // cut rather than push them aside. As room shrinks, the controls step
    // aside in the order given, then the badge. Answer: "moved" (int, how many
    // of `stepAsideWidths` stepped aside, from the first), "badge" (bool) and
    // "titleRoom" (real, what is left for the title; never below 0).
    static constexpr qreal titleClaimLimit = 160;
    Q_INVOKABLE static QVariantMap fitControlBar(qreal room, qreal statusWidth, qreal badgeWidth, qreal titleWidth,
                                                 const QList<qreal> &stepAsideWidths, qreal keptWidth,
                                                 qreal moreWidth, qreal spacing);
    // The address handed to the browser: `url` without its user information;
    // empty when it is not handed over at all.
    static QUrl browserAddress(const QUrl &url);
};
