// A disclosure row: a chevron (down while expanded, right while collapsed),
// a text and optional text at the trailing end; the whole row is the button.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

AbstractButton {
    id: root
    property bool expanded: false
    property string trailingText: ""
    property real fontSize: 11
    property int fontWeight: Font.Medium
    property real chevronSize: 10
    property color textColor: NimbTheme.textSecondary
    property color chevronColor: NimbTheme.textSecondary
    property real gap: 6

    padding: 0
    hoverEnabled: true
    implicitWidth: row.implicitWidth + (trailing.visible ? trailing.implicitWidth + 8 : 0)
    implicitHeight: Math.max(row.implicitHeight, trailing.implicitHeight, 16)
    background: Item {}
    contentItem: Item {
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            spacing: root.gap
            NimbSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: root.expanded ? "chevron.down" : "chevron.right"
                size: root.chevronSize
                color: root.chevronColor
                lineWidth: 2.4
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                color: root.textColor
                font.pixelSize: Math.round(root.fontSize)
                font.weight: root.fontWeight
            }
        }
        Text {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: root.trailingText !== ""
            text: root.trailingText
            color: NimbTheme.textSecondary
            font.pixelSize: 11
            font.weight: Font.Medium
        }
    }
}
