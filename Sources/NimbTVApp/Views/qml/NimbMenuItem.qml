// A menu entry in the dark glass look, with an optional shortcut text on the
// right (display only: the window's key handling runs the shortcut).
import QtQuick
import QtQuick.Controls.Basic
import NimbTV

MenuItem {
    id: item
    property string shortcutText: ""

    implicitHeight: visible ? 28 : 0
    leftPadding: 12
    rightPadding: 12
    contentItem: Item {
        implicitWidth: title.implicitWidth + (shortcut.text !== "" ? shortcut.implicitWidth + 28 : 0)
        Text {
            id: title
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: shortcut.left
            anchors.rightMargin: 12
            text: item.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: item.enabled ? NimbTheme.textPrimary : NimbTheme.textMuted
            font.pixelSize: 13
        }
        Text {
            id: shortcut
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: item.shortcutText
            color: NimbTheme.textMuted
            font.pixelSize: 12
        }
    }
    background: Rectangle {
        radius: 6
        color: item.highlighted && item.enabled ? NimbTheme.withOpacity(NimbTheme.accent, 0.45) : "transparent"
    }
}
