#include "NimbWebBroadcastCoordinator.h"

#include "NimbAppLogger.h"
#include "NimbLanguage.h"
#include "NimbOutsideText.h"
#include "NimbText.h"
#include "TVWebBroadcastAdShield.h"
#include "TVWebBroadcastProfiles.h"
#include "TVWebEngineSetup.h"
#include "WeakAdShieldMessageHandler.h"

#include <QQmlEngine>
#include <QQmlWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineScript>

#include <algorithm>

namespace Shield = TVWebBroadcastAdShield;

namespace {

NimbAppLogger &logger()
{
    return NimbAppLogger::shared(QStringLiteral("NimbTV"));
}

const QString kLogCategory = QStringLiteral("web");

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Schemes a page may navigate to without leaving the web: an in-page frame
// (about:blank), inline data and blob documents.
bool isInertScheme(const QString &scheme)
{
    return scheme.isEmpty() || scheme == QLatin1String("about") || scheme == QLatin1String("data")
        || scheme == QLatin1String("blob");
}

// A short form of an address for the log (a script address can be long).
QString logForm(const QUrl &url)
{
    QString text = url.toString(QUrl::RemoveUserInfo);
    if (text.size() > 160)
        text = text.left(160) + QStringLiteral("…");
    return text;
}

// The engine's "the load was cancelled" (net::ERR_ABORTED): a navigation the
// page or this player stopped, not a failure of the site.
constexpr int kLoadAborted = -3;

// WebEngineView.NormalTerminationStatus: the process was ended on purpose.
constexpr int kNormalTermination = 0;

// The coordinators whose page shows an element in full screen (GUI thread).
QList<NimbWebBroadcastCoordinator *> &pagesInFullScreen()
{
    static QList<NimbWebBroadcastCoordinator *> pages;
    return pages;
}

} // namespace

NimbWebBroadcastCoordinator::NimbWebBroadcastCoordinator(QObject *parent)
    : QObject(parent), m_messageHandler(new WeakAdShieldMessageHandler(this, this)),
      m_engineAvailable(TVWebEngineSetup::engineCanStart())
{
    m_focusTimer.setSingleShot(true);
    m_autoPlayTimer.setSingleShot(true);
    connect(&m_focusTimer, &QTimer::timeout, this, &NimbWebBroadcastCoordinator::runVideoFocusStep);
    connect(&m_autoPlayTimer, &QTimer::timeout, this, &NimbWebBroadcastCoordinator::runAutoPlayStep);
}

NimbWebBroadcastCoordinator::~NimbWebBroadcastCoordinator()
{
    pagesInFullScreen().removeAll(this);
    cancelPendingTasks();
}

bool NimbWebBroadcastCoordinator::isAnyPageFullScreen()
{
    return !pagesInFullScreen().isEmpty();
}

void NimbWebBroadcastCoordinator::leaveEveryPageFullScreen()
{
    // Guarded copies: a view may answer at once and so change the list.
    QList<QPointer<NimbWebBroadcastCoordinator>> pages;
    for (NimbWebBroadcastCoordinator *page : std::as_const(pagesInFullScreen()))
        pages.append(page);
    for (const QPointer<NimbWebBroadcastCoordinator> &page : std::as_const(pages))
        if (page)
            emit page->pageFullScreenExitRequested();
}

void NimbWebBroadcastCoordinator::reportPageFullScreen(bool fullScreen)
{
    if (fullScreen == m_pageFullScreen)
        return;
    m_pageFullScreen = fullScreen;
    if (fullScreen)
        pagesInFullScreen().append(this);
    else
        pagesInFullScreen().removeAll(this);
    emit pageFullScreenChanged();
}

void NimbWebBroadcastCoordinator::setUrl(const QUrl &url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
    update();
}

void NimbWebBroadcastCoordinator::setUIState(TVWebBroadcastUIState *state)
{
    if (state == m_uiState)
        return;
    disconnect(m_reloadWatch);
    disconnect(m_focusWatch);
    m_uiState = state;
    if (state) {
        m_reloadWatch = connect(state, &TVWebBroadcastUIState::reloadGenerationChanged, this,
                                &NimbWebBroadcastCoordinator::update);
        m_focusWatch = connect(state, &TVWebBroadcastUIState::isVideoFocusEnabledChanged, this,
                               &NimbWebBroadcastCoordinator::update);
    }
    emit uiStateChanged();
    update();
}

void NimbWebBroadcastCoordinator::setMuted(bool muted)
{
    if (muted == m_isMuted)
        return;
    m_isMuted = muted;
    emit isMutedChanged();
    update();
}

void NimbWebBroadcastCoordinator::attach(QQmlWebChannel *channel)
{
    if (m_attached)
        return;
    m_attached = true;
    if (!m_engineAvailable) {
        logger().error(QStringLiteral("web player not started: the browser engine does not run as root with its "
                                      "sandbox on"),
                       kLogCategory);
        setProblem(PageProblem::engineRefused);
        if (m_uiState)
            m_uiState->setLoading(false);
        return;
    }
    if (channel)
        channel->registerObject(TVWebBroadcastProfiles::reportChannelObjectName(), m_messageHandler);
    m_profiles = TVWebBroadcastProfiles::forEngine(qmlEngine(this));
    if (!m_profiles)
        logger().error(QStringLiteral("web player has no QML engine; no page is loaded"), kLogCategory);
    m_lastMutedApplied = m_isMuted;
    m_lastReloadGeneration = m_uiState ? m_uiState->reloadGeneration() : 0;
    if (!m_url.isEmpty())
        configureAndLoad(m_url, m_uiState ? m_uiState->isAdShieldEnabled() : true,
                         m_uiState && m_uiState->isVideoFocusEnabled());
}

void NimbWebBroadcastCoordinator::update()
{
    if (!m_attached || !m_engineAvailable || m_url.isEmpty())
        return;
    const qint64 generation = m_uiState ? m_uiState->reloadGeneration() : m_lastReloadGeneration;
    if (!m_lastLoadedURL || *m_lastLoadedURL != m_url || generation != m_lastReloadGeneration) {
        m_lastReloadGeneration = generation;
        m_lastMutedApplied = m_isMuted;
        configureAndLoad(m_url, m_uiState ? m_uiState->isAdShieldEnabled() : m_adShieldEnabled,
                         m_uiState ? m_uiState->isVideoFocusEnabled() : m_videoFocusEnabled);
        return;
    }
    if (m_isMuted != m_lastMutedApplied) {
        m_lastMutedApplied = m_isMuted;
        if (!m_pageRefused)
            evaluate(Shield::setMediaMutedScriptSource(m_isMuted));
    }
    if (m_uiState && m_lastVideoFocusApplied != m_uiState->isVideoFocusEnabled())
        applyVideoFocus(m_uiState->isVideoFocusEnabled());
}

void NimbWebBroadcastCoordinator::configureAndLoad(const QUrl &url, bool adShieldEnabled, bool videoFocusEnabled)
{
    cancelPendingTasks();
    // Answers still owed by the page before are of no use to the new one.
    m_pendingEvaluations.clear();
    m_lastLoadedURL = url;
    m_adShieldEnabled = adShieldEnabled;
    m_videoFocusEnabled = videoFocusEnabled;
    m_lastVideoFocusApplied = videoFocusEnabled;
    if (m_uiState) {
        m_uiState->setLoading(true);
        m_uiState->setBlockedCosmeticCount(0);
        m_uiState->setBlockedNavigationCount(0);
        // The shield's rules are compiled once per process, before the first
        // shield-on page: a load never waits for them.
        m_uiState->setShieldCompiling(false);
    }
    QQuickWebEngineProfile *profile = m_profiles ? m_profiles->profile(adShieldEnabled) : nullptr;
    if (!profile)
        return;

    m_pageRefused = !isLoadableAddress(url);
    if (m_pageRefused) {
        const qsizetype length = url.toEncoded().size();
        const bool tooLong = length > NimbOutsideText::maxAddressLength;
        if (tooLong)
            logger().warn(QStringLiteral("web player refused an address of %1 characters (at most %2 are loaded): %3")
                              .arg(length)
                              .arg(NimbOutsideText::maxAddressLength)
                              .arg(logForm(url)),
                          kLogCategory);
        else
            logger().warn(
                QStringLiteral("web player refused an address that is not http or https (scheme \"%1\"): %2")
                    .arg(url.scheme().left(32), logForm(url)),
                kLogCategory);
        setProblem(tooLong ? PageProblem::addressTooLong : PageProblem::addressRefused);
        if (m_uiState)
            m_uiState->setLoading(false);
        // The page before goes: nothing of it stays on screen or audible.
        emit loadRequested(QUrl(QStringLiteral("about:blank")), profile);
        return;
    }
    setProblem(PageProblem::none);
    emit loadRequested(url, profile);
}

int NimbWebBroadcastCoordinator::scriptWorld()
{
    return QWebEngineScript::ApplicationWorld;
}

bool NimbWebBroadcastCoordinator::isLoadableAddress(const QUrl &url)
{
    return url.isValid() && isWebScheme(url.scheme().toLower()) && !url.host().isEmpty()
        && url.toEncoded().size() <= NimbOutsideText::maxAddressLength;
}

void NimbWebBroadcastCoordinator::decideNavigation(QWebEngineNavigationRequest *request, const QUrl &currentURL)
{
    if (request && !allowsNavigation(request->url(), currentURL))
        request->reject();
}

bool NimbWebBroadcastCoordinator::allowsNavigation(const QUrl &target, const QUrl &currentURL)
{
    if (target.isEmpty())
        return true;
    const QString scheme = target.scheme().toLower();
    const bool leavesTheWeb = !isWebScheme(scheme) && !isInertScheme(scheme);
    if (leavesTheWeb)
        logger().warn(QStringLiteral("web player refused a navigation to scheme \"%1\": %2")
                          .arg(scheme, logForm(target)),
                      kLogCategory);
    if (!m_adShieldEnabled)
        return !leavesTheWeb;
    const std::optional<QUrl> from = currentURL.isEmpty() ? std::nullopt : std::optional<QUrl>(currentURL);
    if (!leavesTheWeb && !Shield::shouldBlockNavigation(target, from))
        return true;
    countRefusedNavigation();
    return false;
}

void NimbWebBroadcastCoordinator::refuseNewWindow(const QUrl &requestedURL)
{
    Q_UNUSED(requestedURL);
    if (m_adShieldEnabled)
        countRefusedNavigation();
}

void NimbWebBroadcastCoordinator::countRefusedNavigation()
{
    if (m_uiState)
        m_uiState->setBlockedNavigationCount(m_uiState->blockedNavigationCount() + 1);
}

void NimbWebBroadcastCoordinator::reportLoading(int status, int errorCode, int errorDomain)
{
    switch (status) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        if (m_uiState && !m_pageRefused && !canRetry())
            m_uiState->setLoading(true);
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (m_uiState)
            m_uiState->setLoading(false);
        if (!m_pageRefused && !canRetry())
            navigationFinished();
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (m_uiState)
            m_uiState->setLoading(false);
        // A stopped navigation, or a page the server sent with an error status
        // (it shows the server's own page), is no failure of the site.
        if (m_pageRefused || errorCode == kLoadAborted
            || errorDomain == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            break;
        logger().warn(QStringLiteral("web player page failed to load (error %1, domain %2): %3")
                          .arg(errorCode)
                          .arg(errorDomain)
                          .arg(m_lastLoadedURL ? logForm(*m_lastLoadedURL) : QString()),
                      kLogCategory);
        m_failureCode = errorCode;
        pageFailed(PageProblem::loadFailed);
        break;
    default: // stopped
        if (m_uiState)
            m_uiState->setLoading(false);
        break;
    }
}

void NimbWebBroadcastCoordinator::reportRenderProcessEnded(int terminationStatus)
{
    if (terminationStatus == kNormalTermination || m_pageRefused)
        return;
    logger().warn(QStringLiteral("web player page's render process ended (status %1): %2")
                      .arg(terminationStatus)
                      .arg(m_lastLoadedURL ? logForm(*m_lastLoadedURL) : QString()),
                  kLogCategory);
    if (m_uiState)
        m_uiState->setLoading(false);
    pageFailed(PageProblem::processEnded);
}

void NimbWebBroadcastCoordinator::pageFailed(PageProblem problem)
{
    cancelPendingTasks();
    m_pendingEvaluations.clear();
    // What the cleaner hid belonged to the engine's error page, not to the
    // broadcaster's: the shield blocked none of it.
    if (m_uiState)
        m_uiState->setBlockedCosmeticCount(0);
    setProblem(problem);
}

bool NimbWebBroadcastCoordinator::retry()
{
    if (!canRetry() || !m_attached || !m_lastLoadedURL)
        return false;
    configureAndLoad(*m_lastLoadedURL, m_uiState ? m_uiState->isAdShieldEnabled() : m_adShieldEnabled,
                     m_uiState ? m_uiState->isVideoFocusEnabled() : m_videoFocusEnabled);
    return true;
}

void NimbWebBroadcastCoordinator::navigationFinished()
{
    m_lastMutedApplied = m_isMuted;
    evaluate(Shield::setMediaMutedScriptSource(m_isMuted));
    if (m_videoFocusEnabled)
        applyVideoFocus(true);
    triggerAutoPlay();
}

void NimbWebBroadcastCoordinator::evaluate(const QString &source, std::function<void(const QVariant &)> done)
{
    const int id = m_nextEvaluationID++;
    if (done)
        m_pendingEvaluations.insert(id, std::move(done));
    emit evaluationRequested(id, source);
}

void NimbWebBroadcastCoordinator::finishEvaluation(int id, const QVariant &result)
{
    const auto done = m_pendingEvaluations.take(id);
    if (done)
        done(result);
}

void NimbWebBroadcastCoordinator::applyVideoFocus(bool enabled)
{
    cancelVideoFocus();
    m_videoFocusEnabled = enabled;
    m_lastVideoFocusApplied = enabled;
    if (!enabled) {
        evaluate(Shield::videoFocusScriptSource(false));
        return;
    }
    m_focusStep = 0;
    // The first run needs no wait.
    runVideoFocusStep();
}

void NimbWebBroadcastCoordinator::runVideoFocusStep()
{
    if (!m_videoFocusEnabled)
        return;
    const quint64 generation = m_focusGeneration;
    QPointer<NimbWebBroadcastCoordinator> self(this);
    // Each run undoes the one before; its answer is not looked at.
    evaluate(Shield::videoFocusScriptSource(true), [self, generation](const QVariant &) {
        if (!self || generation != self->m_focusGeneration)
            return;
        if (++self->m_focusStep < int(videoFocusWaitsMs.size()))
            self->m_focusTimer.start(videoFocusWaitsMs[size_t(self->m_focusStep)]);
    });
}

void NimbWebBroadcastCoordinator::triggerAutoPlay()
{
    cancelAutoPlay();
    m_autoPlayStep = 0;
    m_autoPlayTimer.start(autoPlayWaitsMs[0]);
}

void NimbWebBroadcastCoordinator::runAutoPlayStep()
{
    const quint64 generation = m_autoPlayGeneration;
    QPointer<NimbWebBroadcastCoordinator> self(this);
    const auto current = [self, generation] { return self && generation == self->m_autoPlayGeneration; };
    evaluate(Shield::setMediaMutedScriptSource(m_isMuted), [self, current](const QVariant &) {
        if (!current())
            return;
        self->evaluate(Shield::autoPlayLiveStreamScriptSource(), [self, current](const QVariant &result) {
            if (!current())
                return;
            const QString answer = result.typeId() == QMetaType::QString ? result.toString() : QString();
            emit self->autoPlayAttempted(answer);
            if (answer == QLatin1String("playing") || answer == QLatin1String("already_playing")) {
                self->evaluate(Shield::setMediaMutedScriptSource(self->m_isMuted));
                return;
            }
            if (++self->m_autoPlayStep < int(autoPlayWaitsMs.size()))
                self->m_autoPlayTimer.start(autoPlayWaitsMs[size_t(self->m_autoPlayStep)]);
        });
    });
}

void NimbWebBroadcastCoordinator::handleAdShieldMessage(int hiddenCount)
{
    if (canRetry())
        return;
    if (m_uiState)
        m_uiState->setBlockedCosmeticCount(std::max<qint64>(m_uiState->blockedCosmeticCount(), hiddenCount));
}

void NimbWebBroadcastCoordinator::cancelVideoFocus()
{
    ++m_focusGeneration;
    m_focusTimer.stop();
}

void NimbWebBroadcastCoordinator::cancelAutoPlay()
{
    ++m_autoPlayGeneration;
    m_autoPlayTimer.stop();
}

void NimbWebBroadcastCoordinator::cancelPendingTasks()
{
    cancelVideoFocus();
    cancelAutoPlay();
}

bool NimbWebBroadcastCoordinator::hasPendingRetry() const
{
    return m_focusTimer.isActive() || m_autoPlayTimer.isActive();
}

void NimbWebBroadcastCoordinator::setLanguage(const QString &code)
{
    if (code == m_language)
        return;
    m_language = code;
    emit languageChanged();
    setLoadErrorText(problemText());
}

void NimbWebBroadcastCoordinator::setProblem(PageProblem problem)
{
    m_problem = problem;
    setLoadErrorText(problemText());
}

QString NimbWebBroadcastCoordinator::problemText() const
{
    const auto chosen = NimbLanguage::fromRawValue(m_language);
    const NimbLanguage language = chosen ? *chosen : NimbLanguage::current();
    switch (m_problem) {
    case PageProblem::none:
        return {};
    case PageProblem::engineRefused:
        return nimbText(QStringLiteral("The web player cannot run as the root user: its browser engine refuses to. "
                                       "Open the page in your browser instead."),
                        QStringLiteral("Web oynatıcı root kullanıcısıyla çalışamaz: tarayıcı motoru buna izin "
                                       "vermiyor. Sayfayı tarayıcınızda açın."),
                        language);
    case PageProblem::addressRefused:
        return nimbText(
            QStringLiteral("This address cannot be opened in the web player: only http and https pages are shown."),
            QStringLiteral("Bu adres web oynatıcıda açılamaz: yalnızca http ve https sayfaları gösterilir."),
            language);
    case PageProblem::addressTooLong:
        return nimbText(QStringLiteral("This address is too long to be a web page; the web player did not open it."),
                        QStringLiteral("Bu adres bir web sayfası olamayacak kadar uzun; web oynatıcı onu açmadı."),
                        language);
    case PageProblem::loadFailed:
        return nimbText(QStringLiteral("The page could not be loaded: its site did not answer or dropped the "
                                       "connection (error %1).")
                            .arg(m_failureCode),
                        QStringLiteral("Sayfa yüklenemedi: sitesi yanıt vermedi ya da bağlantıyı kesti (hata %1).")
                            .arg(m_failureCode),
                        language);
    case PageProblem::processEnded:
        return nimbText(QStringLiteral("The page stopped working: its browser process ended. Retry, or choose the "
                                       "channel again, to load it anew."),
                        QStringLiteral("Sayfa çalışmayı durdurdu: tarayıcı işlemi sona erdi. Yeniden yüklemek için "
                                       "tekrar deneyin ya da kanalı yeniden seçin."),
                        language);
    }
    return {};
}

void NimbWebBroadcastCoordinator::setLoadErrorText(const QString &text)
{
    if (text == m_loadErrorText)
        return;
    m_loadErrorText = text;
    emit loadErrorTextChanged();
}
