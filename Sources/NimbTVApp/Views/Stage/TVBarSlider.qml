// A thin slider of the control bar: a track filled up to the thumb in the
// tint colour and a small white thumb; dims while disabled.
import QtQuick
import QtQuick.Controls.Basic

Slider {
    id: root
    property color tint: "white"

    implicitHeight: 18
    focusPolicy: Qt.NoFocus
    opacity: enabled ? 1 : 0.45
    padding: 0

    background: Rectangle {
        x: root.leftPadding
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: root.availableWidth
        height: 4
        radius: 2
        color: Qt.rgba(1, 1, 1, 0.18)
        Rectangle {
            width: root.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: root.tint
        }
    }
    handle: Rectangle {
        x: root.leftPadding + root.visualPosition * (root.availableWidth - width)
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: 12
        height: 12
        radius: 6
        color: root.pressed ? Qt.rgba(0.9, 0.9, 0.9, 1) : "white"
    }
}
