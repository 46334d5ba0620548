// A quick-filter pill of the world header: bold white text on a capsule of
// the tint while active, dim text on a faint capsule otherwise. The atlas's
// larger pills set the size and opacities.
import QtQuick
import QtQuick.Controls.Basic

AbstractButton {
    id: pill
    property bool active: false
    property color tint: "white"
    property real fontSize: 10
    property real idleText: 0.68
    property real idleFill: 0.07
    property real idleStroke: 0.10
    property real strokeOpacity: 0.75
    property real strokeWidth: 0.7

    focusPolicy: Qt.NoFocus
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    contentItem: Text {
        text: pill.text
        font.pixelSize: pill.fontSize
        font.weight: pill.active ? Font.Bold : Font.Medium
        color: pill.active ? "white" : Qt.rgba(1, 1, 1, pill.idleText)
    }
    background: Rectangle {
        radius: height / 2
        color: pill.active ? Qt.rgba(pill.tint.r, pill.tint.g, pill.tint.b, 0.36) : Qt.rgba(1, 1, 1, pill.idleFill)
        border.width: pill.strokeWidth
        border.color: pill.active ? Qt.rgba(pill.tint.r, pill.tint.g, pill.tint.b, pill.strokeOpacity)
                                  : Qt.rgba(1, 1, 1, pill.idleStroke)
    }
}
