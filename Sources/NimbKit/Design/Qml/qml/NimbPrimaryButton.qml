// The primary button: one line of 13-point semibold near-black text on a white
// rounded rectangle of radius 9 (0.96 opacity, 0.82 while pressed); it
// shrinks to 0.98 while pressed, easing out over 0.12 s.
import QtQuick
import QtQuick.Controls.Basic

AbstractButton {
    id: root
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
    contentItem: Text {
        text: root.text
        font: root.font
        color: Qt.rgba(0, 0, 0, 0.9)
        maximumLineCount: 1
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
