#pragma once
// TVWebBroadcastProfiles: the two off-the-record web profiles every official
// web player page of one QML engine uses, one per ad shield state, made on
// first use and owned by the engine, so they outlive the engine's views.
//
// Both profiles: the desktop user agent (TVWebEngineSetup), a request filter
// of their own (TVWebAdShieldInterceptor) that refuses every request outside
// the open web's schemes, so no page reaches the application's qrc: resources
// or any other internal scheme (each refused scheme is logged once), and, in
// every frame at document end, the subframe autoplay script. The shield-on
// profile's filter also refuses ad requests; that profile adds, in the main frame,
// the cleaner's report channel at document creation and the cosmetic cleaner
// at document end. Every script runs in the isolated application world
// (QWebEngineScript::ApplicationWorld): the page's own scripts see none of
// their globals, and only that world reaches the web channel. The report
// channel is qwebchannel.js plus a prelude that defines the global
// `nimbAdShield` with postMessage(obj): it forwards obj.hiddenCount, clamped to
// 0..1000000, to the channel object registered under that name
// (WeakAdShieldMessageHandler::reportHiddenCount).
//
// Threading: GUI thread only.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

class QQmlEngine;
class QQuickWebEngineProfile;
class QWebEngineScript;
class TVWebAdShieldInterceptor;

class TVWebBroadcastProfiles : public QObject
{
    Q_OBJECT
public:
    // The profiles of this engine (made and parented to it on first call).
    static TVWebBroadcastProfiles *forEngine(QQmlEngine *engine);

    QQuickWebEngineProfile *profile(bool adShieldEnabled);
    // The request filter of a shield state's profile (none before that
    // profile is made).
    TVWebAdShieldInterceptor *interceptor(bool adShieldEnabled = true) const
    {
        return adShieldEnabled ? m_interceptor : m_openInterceptor;
    }

    // The channel object's name on the page side and its one slot.
    static QString reportChannelObjectName();
    // The scripts each profile carries, in the order they are installed.
    static QList<QWebEngineScript> userScripts(bool adShieldEnabled);

private:
    explicit TVWebBroadcastProfiles(QQmlEngine *engine);
    QQuickWebEngineProfile *make(bool adShieldEnabled);

    void logRefusedScheme(const QUrl &url);

    TVWebAdShieldInterceptor *m_interceptor = nullptr;
    TVWebAdShieldInterceptor *m_openInterceptor = nullptr;
    QSet<QString> m_loggedSchemes;
    QPointer<QQuickWebEngineProfile> m_shielded;
    QPointer<QQuickWebEngineProfile> m_open;
};
