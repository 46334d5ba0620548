// The banner's live mark: heavy white text on a record-red capsule.
import QtQuick

Rectangle {
    id: badge
    property string text: ""

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: Qt.rgba(1, 77 / 255, 109 / 255, 1)

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        textFormat: Text.PlainText
        color: "white"
        font.family: "monospace"
        font.pixelSize: 9
        font.weight: Font.Black
    }
}
