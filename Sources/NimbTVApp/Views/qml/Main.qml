// The main window: the root view in an ApplicationWindow with the in-window
// menu bar. The host gives the window its view model as the initial property
// `viewModel` and sets the context property `nimbMenus` (optional) before
// loading, shows the window and binds the video sink to the item named
// "primaryVideoItem".
import QtQuick
import QtQuick.Controls.Basic
import NimbTV

ApplicationWindow {
    id: window
    visible: false
    width: 1180
    height: 720
    minimumWidth: 640
    minimumHeight: 400
    color: "black"
    title: "NimbTV"

    required property NimbTVViewModel viewModel

    // The root view, for hosts that plug in the later pieces (sidebar, overlays ...).
    readonly property alias rootView: rootView

    // Picture in picture: the window shows the picture alone (the
    // picture-in-picture controller sets this and reshapes the window).
    property bool pictureInPicture: false
    // The user asked, from the picture-in-picture window, for the full window back.
    signal pictureInPictureRestoreRequested()

    // Full screen, picture in picture and the mini-TV corner show the picture
    // alone: the bar leaves with the window's other chrome (the menus'
    // shortcuts still work, the window's key handling runs them).
    menuBar: NimbMenuBarView {
        objectName: "windowMenuBar"
        // nimbMenus, nimbAudioOutputs and nimbSlotVideoSinks are the host's
        // context properties, each optional.
        menuNodes: typeof nimbMenus !== "undefined" && nimbMenus ? nimbMenus.menus : [] // qmllint disable unqualified
        language: rootView.lang
        visible: menuNodes.length > 0 && !window.pictureInPicture && !rootView.windowFullScreen
                 && !rootView.isCompactMiniTV
    }

    MainNimbTVView {
        id: rootView
        anchors.fill: parent
        viewModel: window.viewModel
        audioOutputs: typeof nimbAudioOutputs !== "undefined" ? nimbAudioOutputs : null // qmllint disable unqualified
        slotVideoSinks: typeof nimbSlotVideoSinks !== "undefined" ? nimbSlotVideoSinks : null // qmllint disable unqualified
        pictureInPicture: window.pictureInPicture
        onPictureInPictureRestoreRequested: window.pictureInPictureRestoreRequested()
    }
}
