// A country or category chip of the world tab: a leading flag or symbol and a
// label, bold white on a tinted capsule while active, dim on a faint one
// otherwise. The atlas's larger category chips set the sizes and opacities.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit
import NimbTV

AbstractButton {
    id: chip
    property string flag: ""      // a country chip's flag text
    property string symbol: ""    // a category chip's symbol
    property bool active: false
    property color tint: NimbTheme.stageCyan
    property real fillOpacity: 0.35
    property real strokeOpacity: 0.75
    property real idleFill: 0.07
    property real idleText: 0.75
    property real idleStroke: 0.08
    property real strokeWidth: 0.7
    property real fontSize: 10
    property real symbolSize: 8.5

    focusPolicy: Qt.NoFocus
    leftPadding: symbol !== "" ? 8 : 7
    rightPadding: leftPadding
    topPadding: 4
    bottomPadding: 4
    contentItem: Row {
        spacing: 3
        Text {
            visible: chip.flag !== ""
            text: chip.flag
            font.pixelSize: 11
            anchors.verticalCenter: parent.verticalCenter
        }
        NimbSymbol {
            visible: chip.symbol !== ""
            name: chip.symbol
            size: chip.symbolSize
            color: chip.active ? "white" : Qt.rgba(1, 1, 1, chip.idleText)
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: chip.text
            font.pixelSize: chip.fontSize
            font.weight: chip.active ? Font.Bold : Font.Medium
            color: chip.active ? "white" : Qt.rgba(1, 1, 1, chip.idleText)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    background: Rectangle {
        radius: height / 2
        color: chip.active ? Qt.rgba(chip.tint.r, chip.tint.g, chip.tint.b, chip.fillOpacity) : Qt.rgba(1, 1, 1, chip.idleFill)
        border.width: chip.strokeWidth
        border.color: chip.active ? Qt.rgba(chip.tint.r, chip.tint.g, chip.tint.b, chip.strokeOpacity)
                                  : Qt.rgba(1, 1, 1, chip.idleStroke)
    }
}
