// A key of the remote's function grid and action row: a symbol on a rounded
// tile, lit in its highlight colour while its feature is on.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

AbstractButton {
    id: key
    property string symbol: ""
    property bool active: false
    property color highlight: "white"
    property string help: ""

    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    implicitHeight: 28
    opacity: pressed ? 0.7 : 1
    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 500

    background: Rectangle {
        radius: 9
        color: key.active ? Qt.rgba(key.highlight.r, key.highlight.g, key.highlight.b, 0.42) : Qt.rgba(1, 1, 1, 0.08)
        border.width: 0.8
        border.color: key.active ? Qt.rgba(key.highlight.r, key.highlight.g, key.highlight.b, 0.85)
                                 : Qt.rgba(1, 1, 1, 0.12)
    }
    contentItem: Item {
        NimbSymbol {
            anchors.centerIn: parent
            name: key.symbol
            size: 11
            color: key.active ? "white" : Qt.rgba(1, 1, 1, 0.8)
        }
    }
}
