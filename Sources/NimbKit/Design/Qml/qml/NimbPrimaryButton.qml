// The primary button: one line of 13-point semibold near-black text on a white
// rounded rectangle of radius 9 (0.96 opacity, 0.82 while pressed); it
// shrinks to 0.98 while pressed, easing out over 0.12 s. An optional symbol
// goes before the text, in the text's colour.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

AbstractButton {
    id: root
    property string symbol: ""
    hoverEnabled: true
    leftPadding: 14
    rightPadding: 14
    topPadding: 7
    bottomPadding: 7
    font.pixelSize: 13
    font.weight: Font.DemiBold
    scale: pressed ? 0.98 : 1
    Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }

    background: Rectangle {
        radius: 9
        color: Qt.rgba(1, 1, 1, root.pressed ? 0.82 : 0.96)
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
    // A button wider than its content centres it; a narrower one elides the text.
    contentItem: Item {
        readonly property real symbolRoom: root.symbol !== "" ? symbolItem.width + 6 : 0
        readonly property real startX: Math.max(0, (width - symbolRoom - label.width) / 2)
        implicitWidth: symbolRoom + label.implicitWidth
        implicitHeight: Math.max(label.implicitHeight, symbolItem.height)
        NimbSymbol {
            id: symbolItem
            x: root.mirrored ? parent.width - parent.startX - width : parent.startX
            anchors.verticalCenter: parent.verticalCenter
            visible: root.symbol !== ""
            name: root.symbol
            size: root.font.pixelSize
            lineWidth: 1.8
            color: Qt.rgba(0, 0, 0, 0.9)
        }
        Text {
            id: label
            x: root.mirrored ? parent.width - parent.startX - parent.symbolRoom - width : parent.startX + parent.symbolRoom
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, parent.width - parent.symbolRoom))
            text: root.text
            font: root.font
            color: Qt.rgba(0, 0, 0, 0.9)
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
