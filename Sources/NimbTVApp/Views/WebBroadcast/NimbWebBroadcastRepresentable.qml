// The official web player page of one placement (the stage or a multiview
// tile): a WebEngineView kept in step with the placement's view state by its
// coordinator (NimbWebBroadcastCoordinator), which decides everything; this
// file only carries the view's requests to it and its requests to the view.
// The view itself is muted while `isMuted` holds (the engine's audioMuted):
// every frame, WebAudio and media made by the page's scripts fall silent, not
// only the elements the mute script reaches. A new profile gives the view a
// new page, which forgets that state, so it is applied again on each load.
// A page's own full screen (a player's full screen button) fills this view;
// the coordinator hears of it and may ask the view to leave it (Esc).
// Without a size from its placement it asks for 960 × 540. Where the engine
// cannot start (root with the sandbox on) no engine view is made and the
// coordinator's loadErrorText says why.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtWebEngine
import NimbTV

Item {
    id: root
    required property url url
    required property TVWebBroadcastUIState uiState
    property bool isMuted: false
    // The language of the refusal text (a language code; empty: the stored preference).
    property string language: ""
    readonly property alias coordinator: coordinator
    readonly property string loadErrorText: coordinator.loadErrorText
    // The engine's view; none where the engine cannot start (as root with its sandbox on).
    readonly property WebEngineView web: webLoader.item as WebEngineView

    implicitWidth: 960
    implicitHeight: 540

    // (Qt 6.4's qmlcachegen crashes on a typed local holding the view here.)
    function applyAudioMute() {
        if (root.web)
            root.web.audioMuted = coordinator.isMuted
    }

    NimbWebBroadcastCoordinator {
        id: coordinator
        url: root.url
        uiState: root.uiState
        isMuted: root.isMuted
        language: root.language

        // A new profile gives the view a new page, which reloads the address
        // it shows; it is loaded once more only when that is not the address.
        onLoadRequested: (address, profile) => {
            const web = root.web
            if (!web)
                return
            const shown = web.url.toString()
            if (web.profile !== profile) {
                web.profile = profile
                root.applyAudioMute()
                if (shown !== "" && shown === address.toString())
                    return
            }
            root.applyAudioMute()
            web.url = address
        }
        onIsMutedChanged: root.applyAudioMute()
        onEvaluationRequested: (id, source) => {
            if (!root.web)
                return
            root.web.runJavaScript(source, coordinator.scriptWorld, result => {
                if (coordinator)
                    coordinator.finishEvaluation(id, result)
            })
        }
        onPageFullScreenExitRequested: {
            if (root.web)
                root.web.fullScreenCancelled()
        }
    }

    Loader {
        id: webLoader
        anchors.fill: parent
        active: coordinator.engineAvailable
        sourceComponent: WebEngineView {
            id: web
            objectName: "webBroadcastWebView"
            backgroundColor: "black"
            // Qt 6.4's qmllint has no type for this unsigned property.
            webChannelWorld: coordinator.scriptWorld // qmllint disable type unqualified
            settings.playbackRequiresUserGesture: false
            settings.fullScreenSupportEnabled: true

            onNavigationRequested: request => coordinator.decideNavigation(request, web.url) // qmllint disable unqualified
            // Not opened anywhere: a request left unanswered opens no window.
            onNewWindowRequested: request => coordinator.refuseNewWindow(request.requestedUrl) // qmllint disable unqualified
            onFullScreenRequested: request => request.accept()
            onIsFullScreenChanged: coordinator.reportPageFullScreen(web.isFullScreen) // qmllint disable unqualified
            onLoadingChanged: info => coordinator.reportLoading(info.status, info.errorCode, info.errorDomain) // qmllint disable unqualified
            onRenderProcessTerminated: (terminationStatus, exitCode) => coordinator.reportRenderProcessEnded(terminationStatus) // qmllint disable unqualified
            // The page's console belongs to the broadcaster's scripts: none of it
            // reaches the application's log.
            onJavaScriptConsoleMessage: (level, message, lineNumber, sourceID) => {}
        }
        onLoaded: {
            root.applyAudioMute()
            coordinator.attach(root.web ? root.web.webChannel : null)
        }
    }

    Component.onCompleted: if (!coordinator.engineAvailable) coordinator.attach(null)
}
