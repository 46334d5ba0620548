/*
 * Builds a profile the first time a shield state is asked for and hands the same one out
 * afterwards. A request for a profile goes through make(), which sets the user agent, attaches the
 * request filter and installs the scripts from userScripts(). The report script and the cleaner
 * work as a pair: the first puts an object into the page's isolated world, the second posts its
 * counts to it, and a web channel carries them to the application. Filters and profiles are
 * children of this object and so go with the engine.
 */
#include "TVWebBroadcastProfiles.h"

#include "NimbAppLogger.h"
#include "TVWebAdShieldInterceptor.h"
#include "TVWebBroadcastAdShield.h"
#include "TVWebEngineSetup.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickWebEngineProfile>
#include <QWebEngineScript>

namespace Shield = TVWebBroadcastAdShield;

namespace {

QString webChannelLibrary()
{
    // Qt's own resource. When it cannot be opened the result is empty: the prelude after it still
    // runs, but its QWebChannel constructor throws, the catch swallows that, and counts stay
    // pending.
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Defines window.<name>.postMessage in the isolated world. Counts that come
// before the channel is up wait (only the largest is kept: the cleaner's count
// only grows).
QString reportPrelude(const QString &name)
{
    // The name goes in as a JSON string, so it arrives quoted and escaped as a JavaScript literal.
    // If 3 and then 7 are posted before the channel answers, only 7 is delivered once it does; 2.9
    // is sent as 2, -4 as 0, and a non-number is dropped. A connection that throws at document
    // creation is tried once more at DOMContentLoaded.
    return QStringLiteral(R"JS(
(function () {
    var NAME = %1;
    if (window[NAME]) return;
    var target = null;
    var pending = -1;
    function deliver(n) {
        if (target) { try { target.reportHiddenCount(n); } catch (e) {} }
        else if (n > pending) pending = n;
    }
    window[NAME] = {
        postMessage: function (message) {
            try {
                var n = message && message.hiddenCount;
                if (typeof n !== "number" || !isFinite(n)) return;
                deliver(Math.max(0, Math.min(1000000, Math.floor(n))));
            } catch (e) {}
        }
    };
    function connect() {
        try {
            new QWebChannel(qt.webChannelTransport, function (channel) {
                target = channel.objects[NAME] || null;
                if (target && pending >= 0) { var n = pending; pending = -1; deliver(n); }
            });
            return true;
        } catch (e) { return false; }
    }
    if (!connect())
        document.addEventListener("DOMContentLoaded", connect, { once: true });
})();
)JS")
        .arg(Shield::encodeJSONString(name));
}

QWebEngineScript script(const QString &name, const QString &source, QWebEngineScript::InjectionPoint point,
                        bool subframes)
{
    QWebEngineScript s;
    s.setName(name);
    s.setSourceCode(source);
    s.setInjectionPoint(point);
    // Globals are shared only between scripts of the same world, so the report object and the
    // scripts that use it must all be installed in this one.
    s.setWorldId(QWebEngineScript::ApplicationWorld);
    s.setRunsOnSubFrames(subframes);
    return s;
}

} // namespace

TVWebBroadcastProfiles::TVWebBroadcastProfiles(QQmlEngine *engine) : QObject(engine) {}

TVWebBroadcastProfiles *TVWebBroadcastProfiles::forEngine(QQmlEngine *engine)
{
    if (!engine)
        return nullptr;
    // Looking among the engine's direct children makes the engine itself the registry: no static
    // map is needed, and a destroyed engine leaves no stale entry.
    if (auto *existing = engine->findChild<TVWebBroadcastProfiles *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new TVWebBroadcastProfiles(engine);
}

QString TVWebBroadcastProfiles::reportChannelObjectName()
{
    return Shield::scriptMessageHandlerName;
}

QList<QWebEngineScript> TVWebBroadcastProfiles::userScripts(bool adShieldEnabled)
{
    QList<QWebEngineScript> scripts;
    if (adShieldEnabled) {
        // Library and prelude form one source in this order because the prelude uses QWebChannel
        // at once. Document creation comes before document ready, so the report object exists when
        // the cleaner starts.
        scripts << script(QStringLiteral("nimbtv-ad-shield-report"),
                          webChannelLibrary() + reportPrelude(reportChannelObjectName()),
                          QWebEngineScript::DocumentCreation, false);
        scripts << script(QStringLiteral("nimbtv-ad-shield-cleaner"), Shield::cosmeticCleanerUserScriptSource(),
                          QWebEngineScript::DocumentReady, false);
    }
    // Installed whatever the shield state, and the only script here that also runs in subframes.
    scripts << script(QStringLiteral("nimbtv-subframe-autoplay"), Shield::subframeAutoPlayUserScriptSource(),
                      QWebEngineScript::DocumentReady, true);
    return scripts;
}

QQuickWebEngineProfile *TVWebBroadcastProfiles::profile(bool adShieldEnabled)
{
    // A reference, so the new profile is stored in the member itself. The QPointer turns null if
    // the profile is destroyed elsewhere, and the next call then makes another.
    QPointer<QQuickWebEngineProfile> &slot = adShieldEnabled ? m_shielded : m_open;
    if (!slot)
        slot = make(adShieldEnabled);
    return slot;
}

void TVWebBroadcastProfiles::logRefusedScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // Pages choose the schemes they ask for, so the set is capped: after 32 different ones a new
    // scheme is neither remembered nor logged, which bounds both memory and log.
    if (m_loggedSchemes.contains(scheme) || m_loggedSchemes.size() >= 32)
        return;
    m_loggedSchemes.insert(scheme);
    NimbAppLogger::shared(QStringLiteral("NimbTV"))
        .warn(QStringLiteral("web player refused a page's request to the internal scheme \"%1\"").arg(scheme.left(40)),
              QStringLiteral("web"));
}

QQuickWebEngineProfile *TVWebBroadcastProfiles::make(bool adShieldEnabled)
{
    auto *profile = new QQuickWebEngineProfile(this);
    profile->setOffTheRecord(true);
    profile->setHttpUserAgent(TVWebEngineSetup::desktopUserAgent(profile->httpUserAgent()));
    // Also a reference to the member: a profile made again for the same state reuses its filter,
    // which keeps the counts and avoids a second connection to the log.
    TVWebAdShieldInterceptor *&filter = adShieldEnabled ? m_interceptor : m_openInterceptor;
    if (!filter) {
        filter = new TVWebAdShieldInterceptor(adShieldEnabled, this);
        // With this object as receiver, a signal emitted on another thread is queued to this
        // object's thread, so m_loggedSchemes is touched there alone and needs no lock.
        connect(filter, &TVWebAdShieldInterceptor::internalRequestRefused, this,
                &TVWebBroadcastProfiles::logRefusedScheme);
    }
    profile->setUrlRequestInterceptor(filter);
    // The collection's class is not public; its invokable insert() is.
    auto *collection = profile->property("userScripts").value<QObject *>();
    for (const QWebEngineScript &script : userScripts(adShieldEnabled)) {
        // The call goes by name and is checked only at run time, returning false when no such
        // method matches. A failure is logged for each script, and the profile is still returned
        // without it.
        if (!collection || !QMetaObject::invokeMethod(collection, "insert", Q_ARG(QWebEngineScript, script)))
            NimbAppLogger::shared(QStringLiteral("NimbTV"))
                .error(QStringLiteral("web player could not install the page script ") + script.name(),
                       QStringLiteral("web"));
    }
    return profile;
}
