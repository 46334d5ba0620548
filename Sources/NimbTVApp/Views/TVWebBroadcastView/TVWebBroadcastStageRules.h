#pragma once
// TVWebBroadcastStageRules: what the official web player stage's control bar
// computes, so its QML only binds: the ad shield button's title, and handing
// the page to the user's browser.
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
//
// Threading: GUI thread (a QML singleton of the views' engine).

#include <QObject>
#include <QString>
#include <QUrl>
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
    // The address handed to the browser: `url` without its user information;
    // empty when it is not handed over at all.
    static QUrl browserAddress(const QUrl &url);
};
