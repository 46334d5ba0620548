// The subtitle lines over the picture: the second-language line (warm yellow)
// above the primary line (white), each on its own dark rounded backdrop and
// centred line by line. A click saves the phrase on screen to the notebook.
import QtQuick
import QtQuick.Controls.Basic
import NimbTV

Item {
    id: overlay
    required property MainNimbTVViewBase view

    TVSubtitleCueTexts {
        id: cues
        viewModel: overlay.view.viewModel
    }
    readonly property string primaryText: cues.primaryText
    readonly property string secondaryText: cues.secondaryText
    readonly property real primarySize: view.settings.subtitleFontSize > 0 ? view.settings.subtitleFontSize : 22
    // Four points smaller than the primary line, never below 13.
    readonly property real secondarySize: Math.max(primarySize - 4, 13)

    implicitHeight: lines.implicitHeight
    height: implicitHeight

    Column {
        id: lines
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width
        spacing: 5
        layer.enabled: overlay.primaryText !== "" || overlay.secondaryText !== ""

        Item {
            objectName: "secondaryCueLine"
            visible: overlay.secondaryText !== ""
            width: parent.width
            height: visible ? secondaryLabel.contentHeight + 8 : 0
            Rectangle {
                anchors.centerIn: secondaryLabel
                width: secondaryLabel.contentWidth + 24
                height: secondaryLabel.contentHeight + 8
                radius: 8
                color: Qt.rgba(0, 0, 0, 0.68)
            }
            Text {
                id: secondaryLabel
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 24)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: overlay.secondaryText
                color: Qt.rgba(1, 227 / 255, 138 / 255, 1)
                font.pixelSize: Math.round(overlay.secondarySize)
                font.weight: Font.Medium
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.8)
            }
        }
        Item {
            objectName: "primaryCueLine"
            visible: overlay.primaryText !== ""
            width: parent.width
            height: visible ? primaryLabel.contentHeight + 12 : 0
            Rectangle {
                anchors.centerIn: primaryLabel
                width: primaryLabel.contentWidth + 28
                height: primaryLabel.contentHeight + 12
                radius: 9
                color: Qt.rgba(0, 0, 0, 0.76)
            }
            Text {
                id: primaryLabel
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 28)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: overlay.primaryText
                color: "white"
                font.pixelSize: Math.round(overlay.primarySize)
                font.weight: Font.DemiBold
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.8)
            }
        }
    }

    MouseArea {
        id: clickArea
        objectName: "subtitleClickArea"
        anchors.fill: lines
        hoverEnabled: true
        enabled: overlay.primaryText !== "" || overlay.secondaryText !== ""
        cursorShape: Qt.PointingHandCursor
        ToolTip.visible: containsMouse
        ToolTip.text: overlay.view.t("Click subtitle to save phrase to Notebook (B)",
                                     "Altyazıya tıklayarak İfade Defterine kaydet (B)")
        ToolTip.delay: 600
        onClicked: {
            if (cues.hasCue)
                overlay.view.library.saveCurrentPhraseNote("")
        }
    }
}
