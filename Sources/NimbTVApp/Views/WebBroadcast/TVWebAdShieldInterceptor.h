#pragma once
// TVWebAdShieldInterceptor: the request filter of a web player profile, one
// per profile.
//
// Every profile: a request whose scheme is not one of the open web's (http,
// https, ws, wss, data, blob, about) is refused, whatever the ad shield says.
// Pages then neither load nor probe the application's own resources (qrc:,
// which the web engine otherwise serves to any page, and every other internal
// scheme). Such refusals are logged once per scheme and not counted: they are
// no ad blocks.
//
// Shield-on profile (blocksAds): a request is also refused when
// TVWebAdShieldMatcher::shared() blocks its address. Those refusals are counted
// here and announced; they are resource loads, not navigations, so they never
// reach a placement's blocked navigation count.
//
// Threading: the engine may call interceptRequest() off the GUI thread; the
// counts are atomic and requestBlocked / internalRequestRefused are then
// delivered queued to receivers on the GUI thread.

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <atomic>

class TVWebAdShieldInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit TVWebAdShieldInterceptor(bool blocksAds, QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    bool blocksAds() const { return m_blocksAds; }
    // Requests refused as ads.
    qint64 blockedCount() const { return m_blocked.load(); }
    // Requests refused because their scheme is not the open web's.
    qint64 refusedInternalCount() const { return m_refusedInternal.load(); }

    // Whether a page of a web player may request an address of this scheme.
    static bool isOpenWebScheme(const QString &scheme);

signals:
    void requestBlocked(const QUrl &url);
    void internalRequestRefused(const QUrl &url);

private:
    const bool m_blocksAds;
    std::atomic<qint64> m_blocked{0};
    std::atomic<qint64> m_refusedInternal{0};
};
