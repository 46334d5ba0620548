// A small plain symbol button of a world channel row, with its help text.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit
import NimbTV

AbstractButton {
    id: button
    property string symbol: ""
    property real size: 10
    property color color: "white"
    property string help: ""

    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    implicitWidth: size + 4
    implicitHeight: size + 4
    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 500
    contentItem: NimbSymbol { name: button.symbol; size: button.size; color: button.color }
}
