// The state half of the main window's root view: the view model, what the
// window's components read from it (one place), the window-wide actions and
// the seams where pieces plug in. MainNimbTVView lays the window out on it.
// The components take the root view as this type: a type that does not name
// them, so no component depends on a file that builds it.
//
// A seam left null is a piece that is not plugged in: nothing shows.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import NimbTV
import NimbKit

Item {
    id: root

    required property NimbTVViewModel viewModel

    // Picture in picture: only the picture shows, with a small restore button;
    // a double click on the picture also asks for the full window back.
    property bool pictureInPicture: false
    signal pictureInPictureRestoreRequested()

    // --- seams for pieces (null = not plugged in; nothing shows) ---
    // The sidebar (built in; a host may replace it or leave it out with null).
    property Component sidebarComponent: null
    property Component worldAtlasComponent: null
    // The atlas's 3-D globe (null: the atlas offers its list only).
    property Component worldGlobeComponent: null
    property Component guideComponent: null
    property Component quickJumpComponent: null
    property Component versionSheetComponent: null
    property Component multiviewStageComponent: null
    property Component webStageComponent: null
    // The empty stage's welcome page (built in; a host may replace it).
    property Component onboardingComponent: null
    property Component directorConsoleComponent: null
    property Component radioCardComponent: null
    property Component subtitleOverlayComponent: null
    property Component statsComponent: null
    property Component bottomBarComponent: null
    // The PIN prompt exists only while the view model holds one.
    readonly property PINEntryUIState pinEntry: PINEntryUIState { viewModel: root.viewModel }
    property Component pinPromptComponent: pinEntry.isPending ? pinPromptView : null
    Component {
        id: pinPromptView
        PINUnlockOverlayView { ui: root.pinEntry } // qmllint disable unqualified
    }
    property Component catchUpDigestComponent: null
    property Component remoteComponent: null
    property Component miniTVHoverBarComponent: null
    property Component updateBannerComponent: null
    property Component sourcePickerComponent: null
    // Multiview: a tile's official web player (absent: web tiles stay black),
    // the video sinks of the tiles (absent: tiles draw no picture), and the
    // tile that hosts the primary picture in the grid (set by that tile).
    property Component webTileComponent: null
    property TVSlotVideoSinks slotVideoSinks: null
    property Item primaryVideoHost: null
    property Component recordButtonComponent: null
    // The sound server's outputs for the primary slot (absent: no picker).
    property TVAudioOutputPicker audioOutputs: null
    property Component audioOutputPickerComponent: null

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
    // view model's chrome.
    readonly property TVChromeUIState chrome: viewModel.chrome
    // The areas the components read and call: the multiview walls, the
    // library, the services (the world catalog is read by the world tab).
    readonly property TVMultiviewController multiview: viewModel.multiview
    readonly property TVLibraryController library: viewModel.library
    readonly property TVServicesController services: viewModel.services

    // --- view-model reading (one place) ---
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }

    readonly property string lang: viewModel.language

    readonly property bool isCompactMiniTV: viewModel.isCompactMiniTV
    readonly property bool isFullScreen: viewModel.isFullScreen
    readonly property bool isSecondScreenModeActive: viewModel.isSecondScreenModeActive
    readonly property bool isAudioOutputPickerActive: viewModel.isAudioOutputPickerActive
    readonly property bool isPhoneRemoteRunning: services.isPhoneRemoteRunning
    readonly property bool isUpdateBannerDismissed: services.isUpdateBannerDismissed
    readonly property bool isTuning: viewModel.stage.isTuning
    readonly property bool isStageLive: viewModel.isStageLive

    readonly property string toastMessage: viewModel.toastMessage
    readonly property bool toastIsError: viewModel.toastIsError
    readonly property bool toastCanUndo: viewModel.toastCanUndo
    readonly property bool hasUndoRecord: viewModel.hasUndoRecord

    readonly property string connectedGamepadName: viewModel.connectedGamepadName
    readonly property string multiviewLayout: multiview.multiviewLayout.length > 0 ? multiview.multiviewLayout : "single"
    // The slot lists are QList<QObject *>, a sequence Qt 6.4's qmllint does not know.
    readonly property var visibleMultiviewSlots: multiview.visibleMultiviewSlots || [] // qmllint disable type
    readonly property var settings: services.settings || ({})
    readonly property var activeProfile: library.activeProfile || null
    readonly property var profiles: library.profiles || []
    readonly property var activeChannel: viewModel.stage.activeChannel || null
    readonly property var activeProgram: viewModel.stage.activeProgram || null
    readonly property var activeWorldChannel: viewModel.stage.activeWorldChannel || null
    readonly property string activeWebBroadcastURL: String(viewModel.stage.activeWebBroadcastURL)
    readonly property string activeWebBroadcastTitle: viewModel.stage.activeWebBroadcastTitle
    // The sources of what plays (rows, count, badge, choose), for the source picker.
    readonly property TVBroadcastSourceListModel activeBroadcastSources: TVBroadcastSourceListModel {
        viewModel: root.viewModel
    }
    readonly property bool hasAvailableAppUpdate: {
        const u = services.availableAppUpdate
        return u !== undefined && u !== null && u !== false
    }
    readonly property var activePrimaryCue: viewModel.stage.activePrimaryCue || null
    readonly property var activeSecondaryCue: viewModel.stage.activeSecondaryCue || null
    readonly property TVSlotPlayer primarySlot: viewModel.stage.primarySlot
    readonly property TVTimeshiftService timeshift: viewModel.timeshift

    readonly property int profileChannelCount: library.channelCount
    readonly property bool primaryHasProgram: activeProgram !== null
                                              || (!!primarySlot && String(primarySlot.currentStreamURL || "") !== "")
    readonly property bool windowFullScreen: isFullScreen || titlebarIsFullScreen

    // --- actions ---
    function requestFullscreenToggle() { viewModel.requestFullscreenToggle() }
    function requestSecondScreenToggle() { viewModel.requestSecondScreenToggle() }
    function openSidebarTab(tab) {
        viewModel.selectedSidebarTab = tab
        chrome.sidebarVisible = true
    }
}
