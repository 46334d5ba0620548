// The root view of the main window: the broadcast stage beside the optional
// sidebar, and the full-window overlays above dim layers. It is also the one
// adapter between the view model and the window's components: every value the
// components show is read here, every action writes one view-model property or
// calls one view-model operation.
//
// Pieces of later features plug in through the Component properties below; a
// piece that is not plugged in is simply absent (no empty controls).
import QtQuick
import QtQuick.Layouts
import NimbTV
import NimbKit

Item {
    id: root

    property QtObject viewModel: null

    // Picture in picture: only the picture shows, with a small restore button;
    // a double click on the picture also asks for the full window back.
    property bool pictureInPicture: false
    signal pictureInPictureRestoreRequested()

    // --- seams for later pieces (null = not built; nothing shows) ---
    // The sidebar (built in; a host may replace it or leave it out with null).
    property Component sidebarComponent: Component { TVSidebarView { view: root } }
    property Component worldAtlasComponent: null
    property Component guideComponent: Component { EPGGuideOverlayView { viewModel: root.vm } }
    property Component quickJumpComponent: Component { QuickJumpPaletteView { viewModel: root.vm } }
    property Component versionSheetComponent: Component { TVVersionSheet { view: root } }
    property Component multiviewStageComponent: Component { MultiviewStageView { view: root } }
    property Component webStageComponent: null
    // The empty stage's welcome page (built in; a host may replace it).
    property Component onboardingComponent: Component { EmptyStageOnboarding { view: root } }
    property Component directorConsoleComponent: Component { SecondScreenDirectorConsole { view: root } }
    property Component radioCardComponent: Component { TVRadioStageCard { view: root } }
    property Component subtitleOverlayComponent: Component { TVSubtitleOverlayView { view: root } }
    property Component statsComponent: Component { TVStatsOverlayView { viewModel: root.vm } }
    property Component bottomBarComponent: Component { TVBottomControlBar { view: root } }
    // The PIN prompt exists only while the view model holds one.
    readonly property PINEntryUIState pinEntry: PINEntryUIState { viewModel: root.vm }
    property Component pinPromptComponent: pinEntry.isPending ? pinPromptView : null
    Component {
        id: pinPromptView
        PINUnlockOverlayView { ui: root.pinEntry }
    }
    property Component catchUpDigestComponent: Component { CatchUpDigestModalView { viewModel: root.vm } }
    property Component remoteComponent: Component { SmartTVRemoteView { viewModel: root.vm } }
    property Component miniTVHoverBarComponent: Component { MiniTVHoverBar { view: root } }
    property Component updateBannerComponent: Component { TVUpdateBanner { view: root } }
    property Component sourcePickerComponent: Component { TVBroadcastSourcePickerMenu { view: root; compact: true } }
    // Multiview: a tile's official web player (absent: web tiles stay black),
    // the video sinks of the tiles (absent: tiles draw no picture), and the
    // tile that hosts the primary picture in the grid (set by that tile).
    property Component webTileComponent: null
    property QtObject slotVideoSinks: null
    property Item primaryVideoHost: null
    property Component recordButtonComponent: Component { DVRRecordControlButton { viewModel: root.vm; compact: root.isCompactMiniTV } }
    // The sound server's outputs for the primary slot (absent: no picker).
    property QtObject audioOutputs: null
    property Component airPlayPickerComponent: audioOutputs ? audioOutputPickerComponent : null
    Component {
        id: audioOutputPickerComponent
        AudioOutputPicker { view: root; outputs: root.audioOutputs }
    }

    // Titlebar geometry of the window this view is in: Linux windows keep
    // their own decorations, so the top bar needs no clearance for window
    // buttons; full screen leaves the 16 px margin.
    NimbTitlebarMetricsWatcher {
        id: titlebarMetrics
        window: root.Window.window
    }
    readonly property real titlebarLeadingClearance: titlebarMetrics.leadingClearance
    readonly property bool titlebarIsFullScreen: titlebarMetrics.isFullScreen

    // The stage's own hover and quick-start state.
    readonly property StageChromeUIState stageState: StageChromeUIState {}
    // What shows over the stage (panels, overlays, sleep timer, auto-zap): the
    // view model's chrome, read and written by name.
    readonly property TVChromeUIState chrome: !!vm && !!vm.chrome ? vm.chrome : null

    // --- view-model reading (one place) ---
    readonly property QtObject vm: viewModel
    function has(name) { return !!vm && (name in vm) }
    function flag(name) { return !!vm && !!vm[name] }
    function value(name) { return vm ? vm[name] : undefined }
    function canCall(name) { return !!vm && typeof vm[name] === "function" }
    function call(name, args) {
        if (canCall(name))
            return vm[name].apply(vm, args || [])
    }
    function setValue(name, v) {
        if (has(name))
            vm[name] = v
    }
    function toggle(name) { setValue(name, !flag(name)) }
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }

    readonly property string lang: {
        if (!vm)
            return ""
        if (typeof vm.languageCode === "string")
            return vm.languageCode
        return typeof vm.language === "string" ? vm.language : ""
    }

    readonly property bool isCompactMiniTV: flag("isCompactMiniTV")
    readonly property bool isFullScreen: flag("isFullScreen")
    readonly property bool isSecondScreenModeActive: flag("isSecondScreenModeActive")
    readonly property bool isAirPlayPickerActive: flag("isAirPlayPickerActive")
    readonly property bool isPhoneRemoteRunning: flag("isPhoneRemoteRunning")
    readonly property bool isUpdateBannerDismissed: flag("isUpdateBannerDismissed")
    readonly property bool isTuning: flag("isTuning")
    readonly property bool isStageLive: flag("isStageLive")

    readonly property string toastMessage: {
        const m = value("toastMessage")
        return m === undefined || m === null ? "" : String(m)
    }
    readonly property bool toastIsError: flag("toastIsError")
    readonly property bool toastCanUndo: flag("toastCanUndo")
    readonly property bool hasUndoRecord: {
        if (has("hasUndoRecord"))
            return flag("hasUndoRecord")
        const r = value("latestUndoRecord")
        return r !== undefined && r !== null
    }

    readonly property string connectedGamepadName: {
        const n = value("connectedGamepadName")
        return n === undefined || n === null ? "" : String(n)
    }
    readonly property string multiviewLayout: {
        const l = value("multiviewLayout")
        return typeof l === "string" && l.length > 0 ? l : "single"
    }
    readonly property var visibleMultiviewSlots: value("visibleMultiviewSlots") || []
    readonly property var settings: value("settings") || ({})
    readonly property var activeProfile: value("activeProfile") || null
    readonly property var profiles: value("profiles") || []
    readonly property var activeChannel: value("activeChannel") || null
    readonly property var activeProgram: value("activeProgram") || null
    readonly property var activeWorldChannel: value("activeWorldChannel") || null
    readonly property string activeWebBroadcastURL: {
        const u = value("activeWebBroadcastURL")
        return u === undefined || u === null ? "" : String(u)
    }
    readonly property string activeWebBroadcastTitle: {
        const t = value("activeWebBroadcastTitle")
        return t === undefined || t === null ? "" : String(t)
    }
    // The sources of what plays (rows, count, badge, choose), for the source picker.
    readonly property TVBroadcastSourceListModel activeBroadcastSources: TVBroadcastSourceListModel {
        viewModel: root.vm
    }
    readonly property bool hasAvailableAppUpdate: {
        const u = value("availableAppUpdate")
        return u !== undefined && u !== null && u !== false
    }
    readonly property var activePrimaryCue: value("activePrimaryCue") || null
    readonly property var activeSecondaryCue: value("activeSecondaryCue") || null
    readonly property QtObject primarySlot: value("primarySlot") || null
    readonly property QtObject timeshift: value("timeshift") || null

    readonly property int profileChannelCount: {
        if (has("channelCount"))
            return value("channelCount") || 0
        if (has("channels")) {
            const c = value("channels")
            return c && c.length !== undefined ? c.length : 0
        }
        const p = activeProfile
        return p && p.channelCount !== undefined ? Number(p.channelCount) : 0
    }
    readonly property bool primaryHasProgram: {
        if (has("primaryHasProgram"))
            return flag("primaryHasProgram")
        return activeProgram !== null || (!!primarySlot && String(primarySlot.currentStreamURL || "") !== "")
    }
    readonly property bool windowFullScreen: isFullScreen || titlebarIsFullScreen

    // --- actions ---
    function requestFullscreenToggle() { call("requestFullscreenToggle") }
    function requestSecondScreenToggle() { call("requestSecondScreenToggle") }
    function openSidebarTab(tab) {
        setValue("selectedSidebarTab", tab)
        chrome.sidebarVisible = true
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

    // Sees every press on the stage first and lets it through.
    MouseArea {
        objectName: "stageKeyboardTaker"
        x: stage.x
        y: stage.y
        width: stage.width
        height: stage.height
        acceptedButtons: Qt.AllButtons
        onPressed: (mouse) => {
            root.takeKeyboard()
            mouse.accepted = false
        }
    }

    readonly property real overlayTopInset: TVStageRules.overlayTopInset(isFullScreen, titlebarIsFullScreen)

    DimmedOverlay {
        objectName: "worldAtlasLayer"
        anchors.fill: parent
        dimOpacity: 0.56
        content: root.worldAtlasComponent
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
        visible: root.pinPromptComponent !== null && !!root.value("pendingPINPrompt") && !root.pictureInPicture
        content: root.pinPromptComponent
        onDismissRequested: root.setValue("pendingPINPrompt", null)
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
