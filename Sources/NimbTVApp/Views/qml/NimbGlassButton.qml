// A button of the kit's two styles: glass (a light symbol and text on a
// translucent surface, the default) or primary (dark text on white, for the
// main action of a card). An optional symbol goes before the text; `busy`
// shows a small spinner in the symbol's place.
import QtQuick
import QtQuick.Controls.Basic
import NimbTV

AbstractButton {
    id: button
    property bool primary: false
    property string symbol: ""
    property real fontSize: primary ? 13 : 12.5
    property real symbolSize: fontSize
    property bool bold: primary
    property color symbolColor: primary ? Qt.rgba(0, 0, 0, 0.9) : NimbTheme.textPrimary
    property string help: ""
    property bool busy: false
    property bool fillsWidth: false
    property real horizontalInset: primary ? 14 : 11
    property real verticalInset: primary ? 7 : 6

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    leftPadding: horizontalInset
    rightPadding: horizontalInset
    topPadding: verticalInset
    bottomPadding: verticalInset
    opacity: enabled ? 1 : 0.45

    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 500

    background: Rectangle {
        radius: button.primary ? 9 : 8
        color: button.primary ? Qt.rgba(1, 1, 1, button.pressed ? 0.82 : 0.96)
                              : NimbTheme.surface2
        border.width: button.primary ? 0 : 1
        border.color: NimbTheme.borderSubtle
        opacity: !button.primary && button.pressed ? 0.78 : 1
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: Math.max(row.implicitHeight, 12)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 5
            BusyIndicator {
                visible: button.busy
                running: visible
                width: button.symbolSize + 2
                height: width
                padding: 0
                anchors.verticalCenter: parent.verticalCenter
            }
            NimbSymbol {
                visible: !button.busy && button.symbol !== ""
                name: button.symbol
                size: button.symbolSize
                color: button.symbolColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                visible: button.text !== ""
                text: button.text
                font.pixelSize: Math.round(button.fontSize)
                font.weight: button.bold ? Font.Bold : Font.Medium
                color: button.primary ? Qt.rgba(0, 0, 0, 0.9) : NimbTheme.textPrimary
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
