// A menu entry in the dark glass look: an optional column for a check mark
// (the current choice of a list), the title, and the shortcut text in a column
// on the right (display only: the window's key handling runs the shortcut).
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

MenuItem {
    id: item
    property string shortcutText: ""
    // A column for the mark, and whether this entry carries it.
    property bool hasMarkColumn: false
    property bool isMarked: false

    implicitHeight: visible ? 24 : 0
    leftPadding: 12
    rightPadding: 12
    indicator: null
    contentItem: Item {
        implicitWidth: mark.width + title.implicitWidth + (shortcut.text !== "" ? shortcut.implicitWidth + 28 : 0)
        implicitHeight: title.implicitHeight
        Text {
            id: mark
            objectName: "menuItemCheckMark"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: item.hasMarkColumn ? 18 : 0
            visible: item.hasMarkColumn && item.isMarked
            text: "\u2713"
            color: NimbTheme.stageCyan
            font.pixelSize: 13
            font.bold: true
        }
        Text {
            id: title
            anchors.left: mark.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: shortcut.left
            anchors.rightMargin: shortcut.text !== "" ? 28 : 0
            text: item.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: item.enabled ? NimbTheme.textPrimary : NimbTheme.textMuted
            font.pixelSize: 13
        }
        Text {
            id: shortcut
            objectName: "menuItemShortcut"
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
