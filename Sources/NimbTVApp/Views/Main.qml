// The main window: the root view in an ApplicationWindow with the in-window
// menu bar. The host gives the window its view model as the initial property
// `viewModel` and its optional objects (`menus`, `audioOutputs`,
// `slotVideoSinks`) as typed initial properties (NimbTVViews::loadRoot),
// shows the window and binds the video sink to the item named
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
    // The host's objects, each optional (null: none): the in-window menu
    // bar's model, the sound server's outputs for the top bar's picker (set
    // once they are available) and the multiview tiles' video sinks.
    property NimbAppMenuController menus: null
    property TVAudioOutputPicker audioOutputs: null
    property TVSlotVideoSinks slotVideoSinks: null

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
        // The controller's top-level nodes (a QList<QObject *>, which Qt 6.4's QML
        // type checker cannot name).
        menuNodes: window.menus ? window.menus.menus : [] // qmllint disable type
        language: rootView.lang
        visible: menuNodes.length > 0 && !window.pictureInPicture && !rootView.windowFullScreen
                 && !rootView.isCompactMiniTV
    }

    MainNimbTVView {
        id: rootView
        anchors.fill: parent
        viewModel: window.viewModel
        audioOutputs: window.audioOutputs
        slotVideoSinks: window.slotVideoSinks
        pictureInPicture: window.pictureInPicture
        onPictureInPictureRestoreRequested: window.pictureInPictureRestoreRequested()
    }
}
