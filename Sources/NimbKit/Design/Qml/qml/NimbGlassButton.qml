// The glass button: one line of 12.5-point medium text (and an optional
// symbol) on a rounded rectangle of radius 8, surface3 with a strong border
// when active, else surface2 with a subtle one; 0.78 opacity while pressed,
// without animation, 0.45 while disabled. `busy` shows a small spinner in the
// symbol's place; a button wider than its content centres it.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

AbstractButton {
    id: root
    property bool isActive: false
    property string symbol: ""
    property string help: ""
    property real fontSize: 12.5
    property real symbolSize: fontSize
    property color symbolColor: NimbTheme.textPrimary
    property color textColor: NimbTheme.textPrimary
    property bool busy: false

    hoverEnabled: true
    leftPadding: 11
    rightPadding: 11
    topPadding: 6
    bottomPadding: 6
    opacity: !enabled ? 0.45 : pressed ? 0.78 : 1
    font.pixelSize: Math.round(fontSize)
    font.weight: Font.Medium

    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 500

    background: Rectangle {
        radius: 8
        color: root.isActive ? NimbTheme.surface3 : NimbTheme.surface2
        border.width: 1
        border.color: root.isActive ? NimbTheme.borderStrong : NimbTheme.borderSubtle
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 5
            layoutDirection: root.mirrored ? Qt.RightToLeft : Qt.LeftToRight
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.busy
                running: visible
                width: root.symbolSize + 2
                height: width
                padding: 0
            }
            NimbSymbol {
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.busy && root.symbol !== ""
                name: root.symbol
                size: root.symbolSize
                color: root.symbolColor
                lineWidth: 1.6
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.text !== ""
                text: root.text
                font: root.font
                color: root.textColor
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
