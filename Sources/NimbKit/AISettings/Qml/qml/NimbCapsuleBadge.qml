// A short text on a capsule of its own colour at low opacity (badges, chips).
import QtQuick
import NimbKit

Rectangle {
    id: root
    property string text: ""
    property color tint: NimbTheme.textSecondary
    property real fontSize: 10
    property int fontWeight: Font.DemiBold
    property real horizontalInset: 6
    property real verticalInset: 2
    property real fillOpacity: 0.16

    implicitWidth: label.implicitWidth + 2 * horizontalInset
    implicitHeight: label.implicitHeight + 2 * verticalInset
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, fillOpacity)

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        color: root.tint
        font.pixelSize: Math.round(root.fontSize)
        font.weight: root.fontWeight
    }
}
