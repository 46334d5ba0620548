/*
 * Decides for each request of one profile whether it may go out: the scheme test runs first,
 * whatever the shield says, and only what passes it is put to the ad matcher, so a request lands
 * in at most one of the two counts.
 */
#include "TVWebAdShieldInterceptor.h"

#include "TVWebAdShieldMatcher.h"

TVWebAdShieldInterceptor::TVWebAdShieldInterceptor(bool blocksAds, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), m_blocksAds(blocksAds)
{
    // Compiled here, once per process, rather than on the first request.
    if (blocksAds)
        TVWebAdShieldMatcher::shared();
}

bool TVWebAdShieldInterceptor::isOpenWebScheme(const QString &scheme)
{
    static const QStringList open{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ws"),
                                  QStringLiteral("wss"),  QStringLiteral("data"),  QStringLiteral("blob"),
                                  QStringLiteral("about")};
    // Lower-cased first, so "HTTPS" passes like "https"; an empty scheme matches nothing and is
    // refused.
    return open.contains(scheme.toLower());
}

void TVWebAdShieldInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    if (!isOpenWebScheme(url.scheme())) {
        info.block(true);
        ++m_refusedInternal;
        emit internalRequestRefused(url);
        return;
    }
    if (!m_blocksAds || !TVWebAdShieldMatcher::shared().blocks(url))
        return;
    info.block(true);
    ++m_blocked;
    emit requestBlocked(url);
}
