// The suite's quick-actions strip: one horizontally scrolling row of capsule
// buttons for the memory, process and system-monitor applications, with a
// "Suite Actions" header on a surface1 band (compact: no header, no band,
// smaller chips). With no button to show it takes no space. Every tap goes to
// the state object, which reports the outcome to the host.
pragma ComponentBehavior: Bound
import QtQuick
import NimbKit
import NimbSuite

Item {
    id: root
    required property NimbSuiteQuickActionsUIState uiState
    readonly property bool compact: uiState.compact

    visible: uiState.isShown
    implicitWidth: visible ? row.implicitWidth : 0
    implicitHeight: visible ? row.implicitHeight : 0

    Rectangle {
        objectName: "stripBackground"
        anchors.fill: parent
        visible: !root.compact
        color: NimbTheme.surface1
    }

    Flickable {
        anchors.fill: parent
        contentWidth: row.implicitWidth
        contentHeight: row.implicitHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: row
            height: Math.max(implicitHeight, root.height)
            spacing: root.compact ? 6 : 8
            leftPadding: root.compact ? 2 : 14
            rightPadding: root.compact ? 2 : 14
            topPadding: root.compact ? 0 : 7
            bottomPadding: root.compact ? 0 : 7

            Row {
                objectName: "stripHeader"
                visible: !root.compact
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                rightPadding: 2
                NimbSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "square.grid.2x2.fill"
                    size: 10
                    color: NimbTheme.textMuted
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.uiState.headerTitle
                    color: NimbTheme.textMuted
                    font.pixelSize: 11
                    font.weight: Font.Bold
                }
            }

            Repeater {
                model: root.uiState.chips
                delegate: NimbSuiteActionChip {
                    required property var modelData
                    objectName: "chip-" + modelData.id
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    chip: modelData
                    compact: root.compact
                    onClicked: root.uiState.trigger(modelData.id)
                }
            }
        }
    }
}
