// The versions-and-logs sheet of the main window: the kit's panel for
// "NimbTV" in the window's language and palette, without its own header,
// framed as a sheet over the window (at least 560 × 460). Escape or the
// close button hides it through the chrome (versionSheetVisible); clicks beside the sheet
// do nothing.
import QtQuick
import NimbTV
import NimbKit

Item {
    id: sheet
    required property MainNimbTVViewBase view

    function close() { view.chrome.versionSheetVisible = false }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }
    }
    Rectangle {
        id: frame
        objectName: "versionSheet"
        anchors.centerIn: parent
        width: Math.max(560, Math.min(parent.width - 80, 880))
        height: Math.max(460, Math.min(parent.height - 80, 720))
        radius: 12
        clip: true
        color: "black"
        border.width: 1
        border.color: NimbTheme.borderSubtle

        NimbGroundBackground { anchors.fill: parent; paletteName: NimbTheme.paletteName }
        NimbVersionAndLogsView {
            objectName: "versionSheetView"
            anchors.fill: parent
            anchors.topMargin: 30
            appName: "NimbTV"
            language: sheet.view.lang
            paletteName: NimbTheme.paletteName
            showsChrome: false
        }
        NimbGlassButton {
            objectName: "versionSheetDone"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            fontSize: 11
            text: sheet.view.t("Close", "Kapat")
            onClicked: sheet.close()
        }
    }
    Shortcut {
        // StandardKey is QKeySequence's enum, which Qt 6.4's qmllint does not know.
        sequence: StandardKey.Cancel // qmllint disable unqualified
        onActivated: sheet.close()
    }
}
