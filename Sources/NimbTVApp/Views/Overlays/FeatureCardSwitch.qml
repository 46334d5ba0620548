// An on-off switch with its text on the left, for the feature cards: the
// switch shows `on` and hands a change to `flipped`; it never keeps a value
// of its own, so it always follows what its owner reads.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

Switch {
    id: root
    property bool on: false
    property color accent: NimbTheme.accent
    property color textColor: "white"
    signal flipped(bool value)

    width: parent ? parent.width : implicitWidth
    padding: 0
    font.pixelSize: 11
    focusPolicy: Qt.NoFocus
    checked: on
    onToggled: {
        const value = checked
        checked = Qt.binding(() => root.on)
        root.flipped(value)
    }
    indicator: Rectangle {
        x: root.width - width
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 30
        implicitHeight: 17
        radius: height / 2
        color: root.checked ? root.accent : Qt.rgba(1, 1, 1, 0.16)
        Rectangle {
            x: root.checked ? parent.width - width - 2 : 2
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            radius: 6.5
            color: "white"
        }
    }
    contentItem: Text {
        rightPadding: root.indicator.width + 8
        text: root.text
        font: root.font
        color: root.textColor
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
    }
}
