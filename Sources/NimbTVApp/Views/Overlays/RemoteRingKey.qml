// A key of the remote's direction ring: one symbol and its tooltip.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

AbstractButton {
    id: key
    property string symbol: ""
    property string help: ""

    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    implicitWidth: 28
    implicitHeight: 28
    opacity: pressed ? 0.6 : 1
    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 500

    background: Item {}
    contentItem: Item {
        NimbSymbol {
            anchors.centerIn: parent
            name: key.symbol
            size: 11.5
            color: Qt.rgba(1, 1, 1, 0.85)
        }
    }
}
