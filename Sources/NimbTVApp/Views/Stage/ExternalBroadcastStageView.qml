// The second screen's window: the broadcast alone on black. The single layout
// hosts the main window's primary picture here (the stage hands its surface to
// `view.primaryVideoHost`); dual and quad show the same multiview grid, whose
// first tile takes the primary picture. Subtitles (single layout only) sit at
// the bottom centre, the channel banner at the bottom left. No top bar,
// control bar, sidebar, toast or guide: those stay in the main window.
// ExternalDisplayController creates, places and closes this window.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import NimbTV

Window {
    id: window
    objectName: "secondScreenWindow"
    required property MainNimbTVViewBase view
    // Cleared by the controller before the window goes, so the picture goes
    // back to the main window first.
    property bool hostsPicture: true

    visible: false
    color: "black"
    title: "NimbTV Monitor"

    readonly property bool isSingle: view.multiviewLayout === "single"

    Item {
        id: stage
        anchors.fill: parent

        // 1. The picture.
        Item {
            id: pictureHost
            objectName: "secondScreenPictureHost"
            anchors.fill: parent
            visible: window.isSingle
        }
        Binding {
            target: window.view
            property: "primaryVideoHost"
            value: pictureHost
            when: window.hostsPicture && window.isSingle
            restoreMode: Binding.RestoreNone
        }
        Loader {
            objectName: "secondScreenMultiview"
            anchors.fill: parent
            active: window.hostsPicture && !window.isSingle
            sourceComponent: MultiviewStageView {
                view: window.view // qmllint disable unqualified
                topBarClearance: 0
            }
        }

        // 2. Subtitles.
        Loader {
            objectName: "secondScreenSubtitles"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 40
            anchors.rightMargin: 40
            anchors.bottomMargin: 36
            active: window.isSingle && !!window.view.settings.subtitlesEnabled
                    && window.view.subtitleOverlayComponent !== null
            sourceComponent: window.view.subtitleOverlayComponent
        }

        // 3. The channel banner, sliding in from the bottom edge.
        TVBroadcastOSDBanner {
            id: banner
            objectName: "secondScreenBanner"
            view: window.view
            readonly property bool shown: !!window.view.chrome && window.view.chrome.osdVisible && (channelName !== "" || badgeText !== "")
            x: 36
            width: Math.min(implicitWidth, parent.width - 36 - 24)
            y: parent.height - 34 - height + (shown ? 0 : height + 34)
            opacity: shown ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
            Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
        }
    }
}
