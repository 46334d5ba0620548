// The in-window menu bar, rendered from the shell's menu model (a list of
// top-level menu nodes). Empty and hidden when there is no model.
import QtQuick
import QtQuick.Controls.Basic
import NimbTV

MenuBar {
    id: bar
    property var menuNodes: []
    property string language: ""

    visible: menuNodes.length > 0
    height: visible ? implicitHeight : 0

    background: Rectangle {
        implicitHeight: 26
        color: Qt.rgba(0.05, 0.07, 0.14, 1)
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: NimbTheme.borderSubtle
        }
    }
    delegate: MenuBarItem {
        id: barItem
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
        contentItem: Text {
            text: barItem.text
            textFormat: Text.PlainText
            color: NimbTheme.textPrimary
            font.pixelSize: 13
        }
        background: Rectangle {
            radius: 4
            color: barItem.highlighted ? NimbTheme.withOpacity(NimbTheme.accent, 0.35) : "transparent"
        }
    }

    Instantiator {
        model: bar.menuNodes
        delegate: NimbMenuNodeMenu {
            required property var modelData
            node: modelData
        }
        onObjectAdded: (index, object) => bar.insertMenu(index, object)
        onObjectRemoved: (index, object) => bar.removeMenu(object)
    }
}
