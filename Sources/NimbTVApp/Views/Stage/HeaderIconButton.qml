// A round 28-point icon button of the top bar: cyan symbol on an accent disc
// when active, a light symbol on a dark disc otherwise; the help text (with
// the keyboard shortcut) is its tooltip.
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

AbstractButton {
    id: root
    property string symbol: ""
    property bool active: false
    property string help: ""

    implicitWidth: 28
    implicitHeight: 28
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 500

    background: Rectangle {
        radius: width / 2
        color: root.active ? NimbTheme.withOpacity(NimbTheme.accent, 0.32) : Qt.rgba(0, 0, 0, 0.42)
        border.width: root.hovered ? 1 : 0
        border.color: NimbTheme.borderSubtle
    }
    contentItem: Item {
        NimbSymbol {
            anchors.centerIn: parent
            name: root.symbol
            size: 14
            color: root.active ? NimbTheme.stageCyan : Qt.rgba(1, 1, 1, 0.85)
        }
    }
}
