// One capsule button of the quick-actions strip: its symbol and title in the
// chip's tint (white when emphasized) on the tint at 0.14 (0.30) with a border
// at 0.32 (0.65); the help text as tooltip. Smaller type and padding when compact.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit
import NimbSuite

AbstractButton {
    id: root
    // A NimbSuiteActionChip.
    required property var chip
    property bool compact: false
    readonly property color tint: NimbSuiteStyle.tone(chip.tint, NimbTheme.accent)
    readonly property color ink: chip.emphasized ? "white" : tint

    hoverEnabled: true
    leftPadding: compact ? 8 : 10
    rightPadding: compact ? 8 : 10
    topPadding: compact ? 4 : 5
    bottomPadding: compact ? 4 : 5
    opacity: pressed ? 0.78 : 1

    ToolTip.visible: hovered && chip.help !== ""
    ToolTip.text: chip.help
    ToolTip.delay: 500

    background: Rectangle {
        radius: height / 2
        color: NimbSuiteStyle.withOpacity(root.tint, root.chip.emphasized ? 0.30 : 0.14)
        border.width: 1
        border.color: NimbSuiteStyle.withOpacity(root.tint, root.chip.emphasized ? 0.65 : 0.32)
    }
    contentItem: Row {
        spacing: 5
        NimbSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: root.chip.symbol
            size: root.compact ? 9.5 : 10.5
            color: root.ink
            lineWidth: 2.2
        }
        Text {
            objectName: "chipTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: root.chip.title
            textFormat: Text.PlainText
            color: root.ink
            font.pixelSize: root.compact ? 10 : 11
            font.weight: Font.DemiBold
            maximumLineCount: 1
        }
    }
}
