#pragma once
// TVWebAdShieldInterceptor: the request filter of a shield-on web profile.
// Every request the profile's pages make (documents, frames, scripts, media,
// beacons) is refused when TVWebAdShieldMatcher::shared() blocks its address.
// Refused requests are counted here and announced; they are resource loads,
// not navigations, so they never reach a placement's blocked navigation count.
//
// Threading: the engine may call interceptRequest() off the GUI thread; the
// count is atomic and requestBlocked is then delivered queued to receivers
// on the GUI thread.

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <atomic>

class TVWebAdShieldInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit TVWebAdShieldInterceptor(QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    qint64 blockedCount() const { return m_blocked.load(); }

signals:
    void requestBlocked(const QUrl &url);

private:
    std::atomic<qint64> m_blocked{0};
};
