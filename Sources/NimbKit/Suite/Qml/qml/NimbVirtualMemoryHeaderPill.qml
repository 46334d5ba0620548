// The virtual-memory pill for a window header: a dot, a symbol and the one-line
// summary in the pill's tint on a capsule of the tint at 0.2 with a border at
// 0.45, and a tooltip. A click runs the host's action or opens the memory
// application (the state object decides).
import QtQuick
import QtQuick.Controls.Basic
import NimbKit
import NimbSuite

AbstractButton {
    id: root
    required property NimbVirtualMemoryHeaderPillUIState uiState
    readonly property color tint: NimbSuiteStyle.tone(uiState.tint, NimbTheme.accent)

    hoverEnabled: true
    leftPadding: 9
    rightPadding: 9
    topPadding: 4
    bottomPadding: 4
    opacity: pressed ? 0.78 : 1

    ToolTip.visible: hovered
    ToolTip.text: uiState.tooltip
    ToolTip.delay: 400

    background: Rectangle {
        radius: height / 2
        color: NimbSuiteStyle.withOpacity(root.tint, 0.2)
        border.width: 1
        border.color: NimbSuiteStyle.withOpacity(root.tint, 0.45)
    }
    contentItem: Row {
        spacing: 5
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: root.tint
        }
        NimbSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: root.uiState.symbol
            size: 10
            color: root.tint
            lineWidth: 2.2
        }
        Text {
            objectName: "pillTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: root.uiState.title
            textFormat: Text.PlainText
            color: root.tint
            font.family: "monospace"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            maximumLineCount: 1
        }
    }

    onClicked: uiState.click()
}
