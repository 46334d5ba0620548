// The root view of the main window: the broadcast stage beside the optional
// sidebar, and the full-window overlays above dim layers. It is also the one
// adapter between the view model and the window's components: every value the
// components show is read here, every action writes one view-model property or
// calls one view-model operation (MainNimbTVViewBase.qml holds that state).
//
// The built-in pieces fill the seams below; a host may replace one or leave
// it out with null (no empty controls).
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Layouts
import NimbTV
import NimbKit

MainNimbTVViewBase {
    id: root

    sidebarComponent: Component { TVSidebarView { view: root } } // qmllint disable unqualified
    worldAtlasComponent: Component { WorldIPTVAtlasOverlayView { view: root } } // qmllint disable unqualified
    worldGlobeComponent: Component { WorldGlobe3DAtlasView { view: root } } // qmllint disable unqualified
    guideComponent: Component { EPGGuideOverlayView { viewModel: root.viewModel } } // qmllint disable unqualified
    quickJumpComponent: Component { QuickJumpPaletteView { viewModel: root.viewModel } } // qmllint disable unqualified
    versionSheetComponent: Component { TVVersionSheet { view: root } } // qmllint disable unqualified
    multiviewStageComponent: Component { MultiviewStageView { view: root } } // qmllint disable unqualified
    // The official web player: made only while the stage or a tile shows a page.
    webStageComponent: Component {
        TVWebBroadcastStageView {
            view: root // qmllint disable unqualified
            url: root.activeWebBroadcastURL // qmllint disable unqualified
            title: root.activeWebBroadcastTitle !== "" ? root.activeWebBroadcastTitle : "Live TV" // qmllint disable unqualified
        }
    }
    webTileComponent: Component { TVEmbeddedWebBroadcastTileView {} }
    onboardingComponent: Component { EmptyStageOnboarding { view: root } } // qmllint disable unqualified
    directorConsoleComponent: Component { SecondScreenDirectorConsole { view: root } } // qmllint disable unqualified
    radioCardComponent: Component { TVRadioStageCard { view: root } } // qmllint disable unqualified
    subtitleOverlayComponent: Component { TVSubtitleOverlayView { view: root } } // qmllint disable unqualified
    statsComponent: Component { TVStatsOverlayView { viewModel: root.viewModel } } // qmllint disable unqualified
    bottomBarComponent: Component { TVBottomControlBar { view: root } } // qmllint disable unqualified
    catchUpDigestComponent: Component { CatchUpDigestModalView { viewModel: root.viewModel } } // qmllint disable unqualified
    remoteComponent: Component { SmartTVRemoteView { viewModel: root.viewModel } } // qmllint disable unqualified
    miniTVHoverBarComponent: Component { MiniTVHoverBar { view: root } } // qmllint disable unqualified
    updateBannerComponent: Component { TVUpdateBanner { view: root } } // qmllint disable unqualified
    sourcePickerComponent: Component { TVBroadcastSourcePickerMenu { view: root; compact: true } } // qmllint disable unqualified
    recordButtonComponent: Component { DVRRecordControlButton { viewModel: root.viewModel; compact: root.isCompactMiniTV } } // qmllint disable unqualified
    audioOutputPickerComponent: audioOutputs ? audioOutputPickerTemplate : null
    Component {
        id: audioOutputPickerTemplate
        AudioOutputPicker { view: root; outputs: root.audioOutputs } // qmllint disable unqualified
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    // The keyboard drives the television whenever no text field is edited:
    // Esc and Return in a field (after the field's own handling) and a press
    // on the stage give the keyboard back to this view. Return on a field that
    // holds only blanks submitted nothing: the field keeps the keyboard.
    function takeKeyboard() { root.forceActiveFocus() }
    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Escape && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        const field = root.Window.activeFocusItem
        const blanksOnly = event.key !== Qt.Key_Escape && !!field && typeof field.text === "string"
                           && field.text.length > 0 && field.text.trim().length === 0
        if (!blanksOnly)
            root.takeKeyboard()
        event.accepted = true
    }

    readonly property bool sidebarShown: !!chrome && chrome.sidebarVisible && !isCompactMiniTV && !pictureInPicture
                                         && sidebarComponent !== null

    RowLayout {
        anchors.fill: parent
        spacing: 0

        BroadcastStage {
            id: stage
            objectName: "broadcastStage"
            view: root
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        Rectangle {
            visible: root.sidebarShown
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Qt.rgba(1, 1, 1, 0.1)
        }
        Loader {
            active: root.sidebarShown
            visible: active
            Layout.fillHeight: true
            sourceComponent: root.sidebarComponent
        }
    }

    // Sees every press on the stage first and lets it through. A press on the
    // item that holds the keyboard (a web page being typed into) leaves the
    // keyboard there: taking it away, even for a moment, blurs the page.
    MouseArea {
        id: keyboardTaker
        objectName: "stageKeyboardTaker"
        x: stage.x
        y: stage.y
        width: stage.width
        height: stage.height
        acceptedButtons: Qt.AllButtons
        function pressesKeyboardHolder(x, y) {
            const holder = root.Window.activeFocusItem
            if (!holder || holder === root)
                return false
            const at = keyboardTaker.mapToItem(holder, x, y)
            return at.x >= 0 && at.y >= 0 && at.x < holder.width && at.y < holder.height
        }
        onPressed: (mouse) => {
            if (!pressesKeyboardHolder(mouse.x, mouse.y))
                root.takeKeyboard()
            mouse.accepted = false
        }
    }

    readonly property real overlayTopInset: TVStageLayoutRules.overlayTopInset(isFullScreen, titlebarIsFullScreen)

    DimmedOverlay {
        objectName: "worldAtlasLayer"
        anchors.fill: parent
        dimOpacity: 0.56
        content: root.worldAtlasComponent
        // Each opening starts afresh: no country search, the first 90 cards.
        keepsContent: false
        topPadding: root.overlayTopInset
        sidePadding: 18
        bottomPadding: 18
        visible: opacity > 0
        opacity: !!root.chrome && root.chrome.worldAtlasVisible && root.worldAtlasComponent !== null && !root.pictureInPicture ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.InOutQuad } }
        onDismissRequested: root.chrome.worldAtlasVisible = false
    }
    DimmedOverlay {
        objectName: "guideLayer"
        anchors.fill: parent
        dimOpacity: 0.52
        content: root.guideComponent
        topPadding: root.overlayTopInset
        sidePadding: 18
        bottomPadding: 18
        visible: opacity > 0
        opacity: !!root.chrome && root.chrome.guideVisible && root.guideComponent !== null && !root.pictureInPicture ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.InOutQuad } }
        onDismissRequested: root.chrome.guideVisible = false
    }
    DimmedOverlay {
        objectName: "quickJumpLayer"
        anchors.fill: parent
        dimOpacity: 0.45
        content: root.quickJumpComponent
        visible: !!root.chrome && root.chrome.quickJumpVisible && root.quickJumpComponent !== null && !root.pictureInPicture
        onDismissRequested: root.chrome.quickJumpVisible = false
    }
    // The PIN prompt: its dim layer covers the whole window, the sidebar too;
    // the panel is centred on the stage. A click on the layer drops the prompt.
    DimmedOverlay {
        objectName: "pinPromptLayer"
        anchors.fill: parent
        dimOpacity: 0.55
        trailingPadding: root.width - stage.width
        visible: root.pinPromptComponent !== null && !!root.viewModel.library.pendingPINPrompt && !root.pictureInPicture
        content: root.pinPromptComponent
        onDismissRequested: root.pinEntry.cancel()
    }
    Loader {
        objectName: "versionSheetLayer"
        anchors.fill: parent
        active: !!root.chrome && root.chrome.versionSheetVisible && root.versionSheetComponent !== null && !root.pictureInPicture
        sourceComponent: root.versionSheetComponent
    }

    // Picture in picture: the frameless mini window moves by dragging the
    // picture, and a button in its corner brings the full window back.
    DragHandler {
        enabled: root.pictureInPicture
        target: null
        onActiveChanged: if (active && root.Window.window) root.Window.window.startSystemMove()
    }
    HeaderIconButton {
        objectName: "pipRestoreButton"
        visible: root.pictureInPicture
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        symbol: "arrow.up.left.and.arrow.down.right"
        help: root.t("Back to the Main Window", "Ana Pencereye Dön")
        onClicked: root.pictureInPictureRestoreRequested()
    }
}
