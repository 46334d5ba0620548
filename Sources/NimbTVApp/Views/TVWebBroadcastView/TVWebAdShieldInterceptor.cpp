#include "TVWebAdShieldInterceptor.h"

#include "TVWebAdShieldMatcher.h"

TVWebAdShieldInterceptor::TVWebAdShieldInterceptor(QObject *parent) : QWebEngineUrlRequestInterceptor(parent)
{
    // Compiled here, once per process, rather than on the first request.
    TVWebAdShieldMatcher::shared();
}

void TVWebAdShieldInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    if (!TVWebAdShieldMatcher::shared().blocks(url))
        return;
    info.block(true);
    ++m_blocked;
    emit requestBlocked(url);
}
