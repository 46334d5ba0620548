// A quick-filter pill of the world header: bold white text on a capsule of
// the tint while active, dim text on a faint capsule otherwise.
import QtQuick
import QtQuick.Controls.Basic

AbstractButton {
    id: pill
    property bool active: false
    property color tint: "white"

    focusPolicy: Qt.NoFocus
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    contentItem: Text {
        text: pill.text
        font.pixelSize: 10
        font.weight: pill.active ? Font.Bold : Font.Medium
        color: pill.active ? "white" : Qt.rgba(1, 1, 1, 0.68)
    }
    background: Rectangle {
        radius: height / 2
        color: pill.active ? Qt.rgba(pill.tint.r, pill.tint.g, pill.tint.b, 0.36) : Qt.rgba(1, 1, 1, 0.07)
        border.width: 0.7
        border.color: pill.active ? Qt.rgba(pill.tint.r, pill.tint.g, pill.tint.b, 0.75) : Qt.rgba(1, 1, 1, 0.10)
    }
}
