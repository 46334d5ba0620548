// A plain icon button of the control bar: one symbol in its colour, no
// bezel; the help text (with its shortcut) is the tooltip.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

AbstractButton {
    id: root
    property string symbol: ""
    property string help: ""
    property color tint: Qt.rgba(1, 1, 1, 0.84)
    property real symbolSize: 12

    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    implicitWidth: symbolSize + 8
    implicitHeight: symbolSize + 8
    opacity: pressed ? 0.7 : 1

    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 500

    background: Rectangle {
        radius: 6
        color: root.hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
    }
    contentItem: Item {
        NimbSymbol {
            anchors.centerIn: parent
            name: root.symbol
            size: root.symbolSize
            color: root.tint
            lineWidth: 2
        }
    }
}
