#pragma once
// NimbWebBroadcastCoordinator: the logic behind one official web player view
// (NimbWebBroadcastRepresentable.qml, which wraps a WebEngineView and hands
// this object the view's requests). One coordinator and one web view live per
// placement (stage or tile).
//
// Keeping the view in step: after attach() the first page loads; from then on
// a change of `url`, or of the view state's reloadGeneration, loads the page
// again (configureAndLoad: jobs cancelled, counts zeroed, the profile of the
// current shield state chosen); otherwise a changed `isMuted` runs the mute
// script (the view mutes the whole page in the engine as well) and a changed
// video focus switch applies or removes video focus in place. A shield change
// takes effect only through reloadGeneration.
//
// Chromium refuses to run as root with its sandbox on (TVWebEngineSetup::
// engineCanStart): there the view makes no web engine view (engineAvailable
// is false), nothing loads and loadErrorText says why (en/tr).
//
// The page: only http and https addresses with a host, no longer than
// NimbOutsideText::maxAddressLength, load; anything else is refused, logged
// (never in full), leaves a blank page in place of the one before and sets
// loadErrorText (en/tr). A page that fails to load (the host cannot be
// reached, the connection drops) or whose render process ends sets
// loadErrorText too, and `canRetry`: retry() loads the address again. From such
// a failure until the next load starts the cleaner's reports are not counted
// (they would come from the engine's error page). Each shield
// state has its own off-the-record profile (TVWebBroadcastProfiles): with the
// shield on, requests to ad addresses are refused by the profile's filter and
// the cleaner reports its count through WeakAdShieldMessageHandler.
// Navigations (every frame) are tested with the shield's navigation test
// while the shield is on; a refusal counts once in blockedNavigationCount.
// Whatever the shield state, navigations to schemes other than http, https,
// about, data and blob are refused and logged. New windows are never opened;
// with the shield on each one counts as a refused navigation.
//
// Jobs: when a navigation finishes, the mute script runs, video focus (when
// on) runs at 0, 0.5, 1.4, 2.8 and 4.6 s, and autoplay is tried after waits of
// 0.25, 0.75, 1.5, 2.6, 4.2 and 6.2 s until the page reports a video playing.
// The waits are timers of this object and every evaluation answer is checked
// against the job's generation: nothing runs after a job was cancelled or the
// coordinator is gone. Scripts are evaluated in the isolated application world
// of the main frame through evaluationRequested / finishEvaluation.
//
// A page may show one of its elements in full screen (a player's own full
// screen button): the view grants it inside its own bounds and reports it
// (reportPageFullScreen). The window's Esc asks every such page to leave it
// (leaveEveryPageFullScreen); the coordinators in that state are counted
// process-wide, each until it leaves the state or is destroyed.
//
// Threading: GUI thread only.

#include "TVWebBroadcastProfiles.h"
#include "TVWebBroadcastUIState.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlWebChannel>
#include <QQuickWebEngineProfile>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineNavigationRequest>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>

class WeakAdShieldMessageHandler;

class NimbWebBroadcastCoordinator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(TVWebBroadcastUIState *uiState READ uiState WRITE setUIState NOTIFY uiStateChanged)
    Q_PROPERTY(bool isMuted READ isMuted WRITE setMuted NOTIFY isMutedChanged)
    // Empty while the address can be shown; a bilingual reason when it was
    // refused, in `language` (a language code; empty: the stored preference).
    Q_PROPERTY(QString loadErrorText READ loadErrorText NOTIFY loadErrorTextChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    // The isolated script world of the page scripts and the report channel.
    Q_PROPERTY(int scriptWorld READ scriptWorld CONSTANT)
    // Whether a web engine view may be made in this process (read once).
    Q_PROPERTY(bool engineAvailable READ engineAvailable CONSTANT)
    // The page failed to load or its process ended: retry() may bring it back.
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY loadErrorTextChanged)
    // The page shows one of its elements in full screen.
    Q_PROPERTY(bool pageFullScreen READ isPageFullScreen NOTIFY pageFullScreenChanged)

public:
    static constexpr std::array<int, 5> videoFocusWaitsMs{0, 500, 1400, 2800, 4600};
    static constexpr std::array<int, 6> autoPlayWaitsMs{250, 750, 1500, 2600, 4200, 6200};

    explicit NimbWebBroadcastCoordinator(QObject *parent = nullptr);
    ~NimbWebBroadcastCoordinator() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url);
    TVWebBroadcastUIState *uiState() const { return m_uiState; }
    void setUIState(TVWebBroadcastUIState *state);
    bool isMuted() const { return m_isMuted; }
    void setMuted(bool muted);
    QString loadErrorText() const { return m_loadErrorText; }
    bool engineAvailable() const { return m_engineAvailable; }
    bool canRetry() const { return m_problem == PageProblem::loadFailed || m_problem == PageProblem::processEnded; }
    QString language() const { return m_language; }
    void setLanguage(const QString &code);
    static int scriptWorld();
    bool isPageFullScreen() const { return m_pageFullScreen; }

    // Whether the page of any placement shows an element in full screen.
    static bool isAnyPageFullScreen();
    // Asks each page that shows an element in full screen to leave it.
    static void leaveEveryPageFullScreen();

    // Called by the view once it exists: registers the report channel's object
    // on the view's web channel and loads the first page.
    Q_INVOKABLE void attach(QQmlWebChannel *channel);
    // The view's requests, answered here.
    Q_INVOKABLE void decideNavigation(QWebEngineNavigationRequest *request, const QUrl &currentURL);
    Q_INVOKABLE void refuseNewWindow(const QUrl &requestedURL);
    // A QWebEngineLoadingInfo::LoadStatus of the main frame, with the error
    // code and QWebEngineLoadingInfo::ErrorDomain of a failed load.
    Q_INVOKABLE void reportLoading(int status, int errorCode = 0, int errorDomain = 0);
    // The page's render process ended (a QWebEngineView RenderProcessTerminationStatus).
    Q_INVOKABLE void reportRenderProcessEnded(int terminationStatus);
    // Loads the address again after a failure (see canRetry); false when there
    // was nothing to retry.
    Q_INVOKABLE bool retry();
    Q_INVOKABLE void finishEvaluation(int id, const QVariant &result);
    // The view entered or left the page's own full screen.
    Q_INVOKABLE void reportPageFullScreen(bool fullScreen);

    // True when the navigation may go on; counts and logs a refusal.
    bool allowsNavigation(const QUrl &target, const QUrl &currentURL);
    // Evaluates `source` in the page's isolated world; `done` gets the result
    // (invalid on a script error) unless the coordinator is gone first.
    void evaluate(const QString &source, std::function<void(const QVariant &)> done = {});
    void applyVideoFocus(bool enabled);
    void triggerAutoPlay();
    void handleAdShieldMessage(int hiddenCount);
    void cancelPendingTasks();
    // A video focus or autoplay wait is running.
    bool hasPendingRetry() const;

    // The shield state of the page now shown.
    bool adShieldEnabled() const { return m_adShieldEnabled; }
    TVWebBroadcastProfiles *profiles() const { return m_profiles; }

    // http and https addresses with a host, no longer than
    // NimbOutsideText::maxAddressLength once encoded.
    static bool isLoadableAddress(const QUrl &url);

signals:
    void urlChanged();
    void uiStateChanged();
    void isMutedChanged();
    void loadErrorTextChanged();
    void languageChanged();
    // The view shows `url` with `profile` (a profile change reloads the page).
    void loadRequested(const QUrl &url, QQuickWebEngineProfile *profile);
    // The view runs `source` in the isolated world and answers finishEvaluation(id, result).
    void evaluationRequested(int id, const QString &source);
    // Each autoplay attempt's answer ("playing", "attempted", ...; empty when
    // the page gave none).
    void autoPlayAttempted(const QString &result);
    void pageFullScreenChanged();
    // The view is to leave the page's full screen (WebEngineView::fullScreenCancelled).
    void pageFullScreenExitRequested();

private:
    void update();
    void configureAndLoad(const QUrl &url, bool adShieldEnabled, bool videoFocusEnabled);
    void navigationFinished();
    void runVideoFocusStep();
    void runAutoPlayStep();
    void cancelVideoFocus();
    void cancelAutoPlay();
    enum class PageProblem { none, engineRefused, addressRefused, addressTooLong, loadFailed, processEnded };
    void setProblem(PageProblem problem);
    void pageFailed(PageProblem problem);
    void setLoadErrorText(const QString &text);
    QString problemText() const;
    void countRefusedNavigation();

    QUrl m_url;
    QPointer<TVWebBroadcastUIState> m_uiState;
    QMetaObject::Connection m_reloadWatch;
    QMetaObject::Connection m_focusWatch;
    bool m_isMuted = false;
    QString m_loadErrorText;
    QString m_language;

    bool m_attached = false;
    QPointer<TVWebBroadcastProfiles> m_profiles;
    WeakAdShieldMessageHandler *m_messageHandler = nullptr;

    // What the page now shown was loaded and last brought in step with.
    std::optional<QUrl> m_lastLoadedURL;
    qint64 m_lastReloadGeneration = -1;
    bool m_lastVideoFocusApplied = false;
    bool m_lastMutedApplied = false;
    bool m_adShieldEnabled = true;
    bool m_videoFocusEnabled = false;
    bool m_pageRefused = false;
    bool m_pageFullScreen = false;
    PageProblem m_problem = PageProblem::none;
    int m_failureCode = 0;
    const bool m_engineAvailable;

    QTimer m_focusTimer;
    int m_focusStep = 0;
    quint64 m_focusGeneration = 0;
    QTimer m_autoPlayTimer;
    int m_autoPlayStep = 0;
    quint64 m_autoPlayGeneration = 0;

    int m_nextEvaluationID = 1;
    QHash<int, std::function<void(const QVariant &)>> m_pendingEvaluations;
};
