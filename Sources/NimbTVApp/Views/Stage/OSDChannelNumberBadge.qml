// The channel number on the banner: heavy white digits on a rounded tile
// tinted with the channel's accent.
import QtQuick

Rectangle {
    id: badge
    property string text: ""
    property color accent: "white"

    implicitWidth: Math.max(38, label.implicitWidth + 12)
    implicitHeight: 44
    radius: 10
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.22)
    border.width: 1
    border.color: Qt.rgba(accent.r, accent.g, accent.b, 0.55)

    Text {
        id: label
        objectName: "bannerBadge"
        anchors.centerIn: parent
        text: badge.text
        textFormat: Text.PlainText
        color: "white"
        font.family: "monospace"
        font.pixelSize: 20
        font.weight: Font.Black
    }
}
