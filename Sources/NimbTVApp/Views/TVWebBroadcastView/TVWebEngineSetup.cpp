#include "TVWebEngineSetup.h"

#include <QRegularExpression>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace TVWebEngineSetup {

void initializeBeforeApplication()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QtWebEngineQuick::initialize();
}

QString desktopUserAgent(const QString &engineDefaultAgent)
{
    static const QRegularExpression token(QStringLiteral("\\s*\\bQtWebEngine/\\S*"));
    QString agent = engineDefaultAgent;
    agent.replace(token, QString());
    return agent.simplified();
}

} // namespace TVWebEngineSetup
