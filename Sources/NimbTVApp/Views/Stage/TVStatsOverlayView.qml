// The "Broadcast Telemetry" panel over the stage: eight live figures of the
// player that commands act on, read at once and then once a second while the
// panel is on screen (StatsOverlayUIState); the close button hides it.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import NimbKit
import NimbTV

Rectangle {
    id: panel
    objectName: "statsOverlay"
    property NimbTVViewModel viewModel: null
    readonly property StatsOverlayUIState ui: StatsOverlayUIState { viewModel: panel.viewModel; active: panel.visible }
    readonly property color cyan: Qt.rgba(56 / 255, 232 / 255, 255 / 255, 1)

    width: 268
    implicitHeight: content.implicitHeight + 24
    height: implicitHeight
    radius: 14
    color: Qt.rgba(0, 0, 0, 0.76)
    border.width: 1
    border.color: Qt.rgba(cyan.r, cyan.g, cyan.b, 0.32)

    Column {
        id: content
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 6

        Row {
            width: parent.width
            spacing: 6
            NimbSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "waveform.path.ecg"
                size: 11
                lineWidth: 2.4
                color: panel.cyan
            }
            Text {
                objectName: "statsTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 11 - closeButton.width - 12
                text: panel.ui.title
                color: "white"
                font.pixelSize: 11
                font.weight: Font.Black
                font.family: "monospace"
            }
            TVBarIconButton {
                id: closeButton
                objectName: "statsCloseButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "xmark"
                symbolSize: 9
                tint: Qt.rgba(1, 1, 1, 0.65)
                onClicked: panel.ui.close()
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Qt.rgba(1, 1, 1, 0.18)
        }
        Repeater {
            model: panel.ui.rows
            delegate: Item {
                id: statsRow
                required property var modelData
                objectName: "statsRow"
                readonly property string label: modelData.label
                readonly property string value: modelData.value
                width: content.width
                height: Math.max(labelText.implicitHeight, valueText.implicitHeight)
                Text {
                    id: labelText
                    text: statsRow.modelData.label
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Qt.rgba(1, 1, 1, 0.6)
                }
                Text {
                    id: valueText
                    anchors.right: parent.right
                    text: statsRow.modelData.value
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.bold: true
                    font.family: "monospace"
                    color: Qt.rgba(1, 1, 1, 0.95)
                }
            }
        }
    }
}
