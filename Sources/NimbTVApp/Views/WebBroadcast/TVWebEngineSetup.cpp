/*
 * Starts the web engine at most once per process, tells whether Chromium can run under the current
 * user, and cleans the agent string that pages see.
 */
#include "TVWebEngineSetup.h"

#include <QRegularExpression>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

namespace TVWebEngineSetup {

void initializeBeforeApplication()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QtWebEngineQuick::initialize();
}

bool engineCanStart()
{
    if (geteuid() != 0)
        return true;
    return qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").split(QLatin1Char(' ')).contains(QStringLiteral("--no-sandbox"));
}

QString desktopUserAgent(const QString &engineDefaultAgent)
{
    // The leading \s* takes the gap before the token too, so "A QtWebEngine/6 B" becomes "A B".
    static const QRegularExpression token(QStringLiteral("\\s*\\bQtWebEngine/\\S*"));
    QString agent = engineDefaultAgent;
    agent.replace(token, QString());
    return agent.simplified();
}

} // namespace TVWebEngineSetup
