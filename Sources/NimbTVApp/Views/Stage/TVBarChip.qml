// A capsule chip of the control bar: a symbol (or a small spinner while
// `busy`) and one line of bold text in the tint colour, on a capsule of the
// tint at `fillOpacity`; the help text is its tooltip.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

AbstractButton {
    id: root
    property string symbol: ""
    property string help: ""
    property bool busy: false
    property color tint: "white"
    property real fillOpacity: 0.16
    property real symbolSize: 10

    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 6

    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 500

    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, root.fillOpacity)
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.busy
                running: visible
                width: 12
                height: 12
                padding: 0
            }
            NimbSymbol {
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.busy && root.symbol !== ""
                name: root.symbol
                size: root.symbolSize
                color: root.tint
                lineWidth: 2.2
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                font.pixelSize: 10
                font.bold: true
                color: root.tint
            }
        }
    }
}
