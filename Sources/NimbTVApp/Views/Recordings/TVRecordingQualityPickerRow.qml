// The row of recording qualities (low, normal, high), each with its title and
// short caption, the stored one in `accent`, and under it the stored
// quality's estimate. A press stores that quality through the view model,
// which ignores the stored one. Shown by the recording quality card and the
// recordings tab; both follow the same setting.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Column {
    id: row
    objectName: "recordingQualityRow"
    property NimbTVViewModel viewModel
    property color accent: Qt.rgba(56 / 255, 232 / 255, 1, 1)
    readonly property RecordingQualityCardUIState cardState: RecordingQualityCardUIState { viewModel: row.viewModel }

    spacing: 6

    RowLayout {
        width: parent.width
        spacing: 5
        Repeater {
            model: row.cardState.qualities
            AbstractButton {
                id: quality
                required property string raw
                required property string title
                required property string caption
                required property string estimate
                required property bool isSelected
                objectName: "recordingQualityButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                topPadding: 6
                bottomPadding: 6
                leftPadding: 4
                rightPadding: 4
                text: title
                ToolTip.visible: hovered
                ToolTip.text: estimate
                ToolTip.delay: 500
                onClicked: row.cardState.chooseQuality(raw)
                background: Rectangle {
                    radius: 8
                    color: quality.isSelected ? Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.28)
                                              : Qt.rgba(1, 1, 1, 0.06)
                    border.width: quality.isSelected ? 0.9 : 0
                    border.color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.85)
                }
                contentItem: Column {
                    spacing: 2
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: quality.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 11
                        font.weight: quality.isSelected ? Font.Black : Font.DemiBold
                        color: quality.isSelected ? "white" : Qt.rgba(1, 1, 1, 0.74)
                    }
                    Text {
                        objectName: "recordingQualityCaption"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: quality.caption
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 9
                        font.weight: Font.Medium
                        font.family: "monospace"
                        color: quality.isSelected ? row.accent : Qt.rgba(1, 1, 1, 0.5)
                    }
                }
            }
        }
    }
    Text {
        objectName: "recordingQualityEstimate"
        width: parent.width
        wrapMode: Text.Wrap
        text: row.cardState.selectedEstimate
        font.pixelSize: 10
        color: Qt.rgba(1, 1, 1, 0.62)
    }
}
