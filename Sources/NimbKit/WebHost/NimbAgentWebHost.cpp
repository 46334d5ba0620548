/*
 * Keeps one hidden web page per agent id and lets coroutines load addresses and run scripts in it.
 * The pages share one profile that stores nothing on disk. Opening an address creates the page if
 * needed, waits for the load and returns a snapshot, which is itself a script run through
 * evaluate. Limits apply in three places: the profile's settings, AgentPage's answers to what a
 * page asks for, and the request guard's check of each scheme. A page or the host can disappear
 * while a coroutine waits, so pointers are guarded and tested again after the wait.
 */
#include "NimbAgentWebHost.h"

#include "NimbAgentBrowserBridge.h"
#include "NimbWebPageAgentBridge.h"

#include <qcoro/qcorosignal.h>

#include <QAuthenticator>
#include <QCoreApplication>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// The size of the hidden view, and so the window size that pages lay themselves out for.
const QSize kViewport(1280, 900);

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A page that answers every request for more than a web page with no.
class AgentPage : public QWebEnginePage
{
    Q_OBJECT
public:
    AgentPage(QWebEngineProfile *profile, NimbAgentWebHost *host)
        : QWebEnginePage(profile, host)
        , m_host(host)
    {
        // Each of these requests is answered inside its handler, so none is left waiting for a
        // user who cannot see the page.
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        // The signal expects its answer in the authenticator before the handler returns. A
        // default-constructed one is null, which cancels the login.
        connect(this, &QWebEnginePage::authenticationRequired, this,
                [](const QUrl &, QAuthenticator *authenticator) { *authenticator = QAuthenticator(); });
        connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
                [](const QUrl &, QAuthenticator *authenticator, const QString &) { *authenticator = QAuthenticator(); });
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        // Stricter than the request guard: a page may load data: and blob: parts but not navigate
        // to them. The main-frame flag is ignored, so frames follow the same rule. about:blank is
        // the one address allowed without a web scheme.
        if (isWebScheme(url.scheme()) || url == QUrl(QStringLiteral("about:blank")))
            return true;
        if (m_host)
            emit m_host->navigationRefused(url);
        return false;
    }
    // Null tells the engine that there is no window, so window.open and links with a new-window
    // target open nothing.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override { return {}; }
    // The base class would show dialogs for these three. Here an alert returns at once, and
    // confirm and prompt act as if cancelled.
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    QPointer<NimbAgentWebHost> m_host;
};

// Carries one script result back to the waiting coroutine.
class ScriptRelay : public QObject
{
    Q_OBJECT
signals:
    void finished(const QVariant &result);
};

} // namespace

// Blocks every request of the agents' profile that is not a web address (file:,
// ftp:, custom schemes); data: and blob: stay, as pages build parts of themselves
// from them. Runs on the web engine's IO thread.
class NimbAgentWebRequestGuard : public QWebEngineUrlRequestInterceptor
{
public:
    explicit NimbAgentWebRequestGuard(NimbAgentWebHost *host)
        : QWebEngineUrlRequestInterceptor(host)
        , m_host(host)
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (isWebScheme(scheme) || scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
            return;
        info.block(true);
        // The address is copied because info is valid only during this call, while the signal is
        // sent later.
        const QUrl url = info.requestUrl();
        QPointer<NimbAgentWebHost> host = m_host;
        // The queued call makes the signal fire on the host's thread, not on the one that
        // intercepts. The host can be destroyed before the call is delivered, hence the second
        // check inside.
        QMetaObject::invokeMethod(
            host.data(), [host, url] {
                if (host)
                    emit host->requestRefused(url);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<NimbAgentWebHost> m_host;
};

NimbAgentWebHost::NimbAgentWebHost(QObject *parent)
    : QObject(parent)
    , m_profile(new QWebEngineProfile(this)) // no storage name: off the record
    , m_guard(new NimbAgentWebRequestGuard(this))
{
    m_profile->setUrlRequestInterceptor(m_guard);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // A profile's settings are the defaults of every page created on it, so this one block covers
    // all agents.
    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // Without the engine's own error page, a failed load leaves no substitute document that could
    // be read as the site's content.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // The address is read before cancelling and then reported, so a listener learns what was
    // refused.
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest *download) {
        const QUrl url = download->url();
        download->cancel();
        emit downloadRefused(url);
    });
}

NimbAgentWebHost::~NimbAgentWebHost()
{
    // Pages go before their profile.
    const QStringList ids = m_agents.keys();
    for (const QString &id : ids)
        release(id);
}

NimbAgentWebHost *NimbAgentWebHost::shared()
{
    // The static is initialized once even when several threads call at the same time, and the host
    // is not deleted at exit. If the first caller is on another thread, the host moves to the
    // application's thread and its children, the profile and the guard, go with it.
    static NimbAgentWebHost *instance = [] {
        auto *host = new NimbAgentWebHost();
        if (QCoreApplication::instance() && host->thread() != QCoreApplication::instance()->thread())
            host->moveToThread(QCoreApplication::instance()->thread());
        return host;
    }();
    return instance;
}

bool NimbAgentWebHost::isOpenableAddress(const QUrl &url)
{
    return url.isValid() && isWebScheme(url.scheme()) && !url.host().isEmpty();
}

QWebEnginePage *NimbAgentWebHost::pageFor(const QString &agentId)
{
    auto it = m_agents.find(agentId);
    if (it != m_agents.end())
        return it->page;
    Agent agent;
    agent.page = new AgentPage(m_profile, this);
    // The view has no parent, so release has to delete it.
    agent.view = new QWebEngineView();
    // Must be set before show(). The view then counts as visible and gives the page a size, but no
    // window appears.
    agent.view->setAttribute(Qt::WA_DontShowOnScreen);
    agent.view->setPage(agent.page);
    agent.view->resize(kViewport);
    agent.view->show();
    m_agents.insert(agentId, agent);
    return agent.page;
}

QWebEnginePage *NimbAgentWebHost::page(const QString &agentId) const
{
    // value() adds no entry, so asking for a page does not create one, unlike pageFor.
    return m_agents.value(agentId).page;
}

bool NimbAgentWebHost::isOpen(const QString &agentId) const
{
    return m_agents.contains(agentId);
}

QStringList NimbAgentWebHost::agentIds() const
{
    return m_agents.keys();
}

void NimbAgentWebHost::release(const QString &agentId)
{
    // The entry leaves the map before anything is deleted, so no lookup can return a dying page.
    // The view goes before the page it shows. The page needs its own delete because its parent is
    // the host, not the view. Deleting it also clears the guarded pointers that open and evaluate
    // hold.
    const Agent agent = m_agents.take(agentId);
    delete agent.view;
    delete agent.page;
}

// The arguments are taken by value because the coroutine can outlive the caller's variables while
// it is suspended.
QCoro::Task<QString> NimbAgentWebHost::open(QString agentId, QUrl url, std::chrono::milliseconds timeout)
{
    if (!isOpenableAddress(url))
        throw NimbAgentBrowserError(400, QStringLiteral("Only http and https addresses can be opened."));
    QPointer<NimbAgentWebHost> self(this);
    QPointer<QWebEnginePage> page(pageFor(agentId));
    page->load(url);
    const auto loaded = co_await qCoro(page.data(), &QWebEnginePage::loadFinished, timeout);
    // Has to come before any use of page or self, as either may have been deleted during the wait.
    if (!self || !page)
        throw NimbAgentBrowserError(410, QStringLiteral("The page was closed while it loaded."));
    // The wait has three outcomes: no value means the timeout passed, false means the load failed,
    // true means it finished. After a timeout the load is stopped, so it does not go on in a page
    // whose caller has already received an error.
    if (!loaded) {
        page->triggerAction(QWebEnginePage::Stop);
        throw NimbAgentBrowserError(504, QStringLiteral("The page did not load within %1 seconds.")
                                             .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
    }
    if (!*loaded)
        throw NimbAgentBrowserError(502, QStringLiteral("The page could not be loaded: %1").arg(url.toDisplayString()));
    co_return co_await self->snapshot(agentId);
}

QCoro::Task<QString> NimbAgentWebHost::snapshot(QString agentId)
{
    // evaluate accepts only string results, so the snapshot script has to return its JSON as text.
    // That text is then shortened into the form the caller receives.
    const QString json = co_await evaluate(agentId, NimbWebPageAgentBridge::snapshotScript(200, 16000, QStringLiteral("all"), false));
    co_return NimbWebPageAgentBridge::formatCompactSnapshot(json);
}

QCoro::Task<QString> NimbAgentWebHost::evaluate(QString agentId, QString program)
{
    QPointer<QWebEnginePage> page(m_agents.value(agentId).page);
    if (!page)
        throw NimbAgentBrowserError(404, QStringLiteral("No page is open for this agent."));
    // The relay lives in the coroutine's frame and is gone once evaluate ends. A script that
    // answers after the timeout finds relayGuard null, and its result is dropped.
    ScriptRelay relay;
    QPointer<ScriptRelay> relayGuard(&relay);
    // ApplicationWorld shares the page's document but not its JavaScript variables, so the page's
    // own scripts cannot replace functions that the program uses.
    page->runJavaScript(program, QWebEngineScript::ApplicationWorld, [relayGuard](const QVariant &result) {
        if (relayGuard)
            emit relayGuard->finished(result);
    });
    const auto result = co_await qCoro(&relay, &ScriptRelay::finished, scriptTimeout);
    // Covers the timeout and any result that is not text. A program that ends in a number or in
    // undefined fails here too, so it has to convert its result to a string.
    if (!result || result->typeId() != QMetaType::QString)
        throw NimbAgentBrowserError(500, QStringLiteral("The page program failed."));
    co_return result->toString();
}

#include "NimbAgentWebHost.moc"
