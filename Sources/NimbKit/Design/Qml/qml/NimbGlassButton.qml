// The glass button: one line of 12.5-point medium text (and an optional
// symbol) on a rounded rectangle of radius 8, surface3 with a strong border
// when active, else surface2 with a subtle one; 0.78 opacity while pressed,
// without animation.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

AbstractButton {
    id: root
    property bool isActive: false
    property string symbol: ""
    property string help: ""
    property real fontSize: 12.5

    hoverEnabled: true
    leftPadding: 11
    rightPadding: 11
    topPadding: 6
    bottomPadding: 6
    opacity: pressed ? 0.78 : 1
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
    contentItem: Row {
        spacing: 5
        layoutDirection: root.mirrored ? Qt.RightToLeft : Qt.LeftToRight
        NimbSymbol {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.symbol !== ""
            name: root.symbol
            size: root.fontSize
            color: NimbTheme.textPrimary
            lineWidth: 1.6
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.text !== ""
            text: root.text
            font: root.font
            color: NimbTheme.textPrimary
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
