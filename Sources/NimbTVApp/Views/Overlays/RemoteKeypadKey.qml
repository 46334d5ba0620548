// One key of the remote's keypad: the number, lit in its channel's accent
// while that channel plays, dimmed and disabled without a channel.
import QtQuick
import QtQuick.Controls.Basic

AbstractButton {
    id: key
    // The roles of the remote's keypad model.
    required property int number
    required property bool hasChannel
    required property bool isCurrent
    required property color tint
    required property string help

    enabled: hasChannel
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    implicitHeight: 25
    opacity: pressed ? 0.7 : 1
    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 500

    background: Rectangle {
        radius: 7
        color: key.isCurrent ? Qt.rgba(key.tint.r, key.tint.g, key.tint.b, 0.5)
             : key.hasChannel ? Qt.rgba(1, 1, 1, 0.09) : Qt.rgba(1, 1, 1, 0.03)
        border.width: 0.9
        border.color: key.isCurrent ? Qt.rgba(key.tint.r, key.tint.g, key.tint.b, 0.85)
                    : key.hasChannel ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(1, 1, 1, 0.05)
    }
    contentItem: Text {
        text: String(key.number)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: key.isCurrent ? "white" : key.hasChannel ? Qt.rgba(1, 1, 1, 0.88) : Qt.rgba(1, 1, 1, 0.24)
        font.family: "monospace"
        font.pixelSize: 12
        font.weight: key.isCurrent ? Font.Black : Font.DemiBold
    }
}
