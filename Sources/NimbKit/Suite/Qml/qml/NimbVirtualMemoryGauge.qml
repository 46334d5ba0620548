// One gauge of the virtual-memory card: the title and the value on one line
// over a 6-point bar whose fill runs from the tint to the tint at 0.55; any
// fraction above 0 shows at least a 4-point stub.
import QtQuick
import NimbKit
import NimbSuite

Column {
    id: root
    required property NimbVirtualMemoryGaugeUIState uiState
    property string title
    property string valueText
    property real fraction
    property color tint

    spacing: 5

    Item {
        width: root.width
        implicitHeight: Math.max(titleText.implicitHeight, value.implicitHeight)
        Text {
            id: titleText
            anchors.left: parent.left
            anchors.right: value.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            color: NimbTheme.textSecondary
            font.pixelSize: 11
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
        Text {
            id: value
            objectName: "gaugeValue"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: root.valueText
            color: NimbTheme.textPrimary
            font.family: "monospace"
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
    }
    Item {
        id: bar
        width: root.width
        height: 6
        Rectangle {
            anchors.fill: parent
            radius: 3
            color: Qt.rgba(1, 1, 1, 0.08)
        }
        Rectangle {
            objectName: "gaugeFill"
            height: parent.height
            width: root.uiState.barFillWidth(root.fraction, bar.width)
            radius: 3
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: root.tint }
                GradientStop { position: 1; color: NimbSuiteStyle.withOpacity(root.tint, 0.55) }
            }
        }
    }
}
