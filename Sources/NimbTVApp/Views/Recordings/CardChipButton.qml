// A flat chip of the feature cards: one centred line (monospaced unless told
// otherwise) on a small rounded rectangle, filled and outlined in `accent`
// while selected. Chips in a row share its width.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

AbstractButton {
    id: chip
    property bool isSelected: false
    property color accent: "white"
    property real selectedFill: 0.32
    property real idleFill: 0.06
    property real selectedBorder: 0.8
    property real fontSize: 9.5
    property bool monospaced: true
    property color idleTextColor: Qt.rgba(1, 1, 1, 0.68)
    property string help: ""
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    topPadding: 4
    bottomPadding: 4
    leftPadding: 2
    rightPadding: 2
    opacity: enabled ? 1 : 0.45
    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 500
    background: Rectangle {
        radius: 6
        color: chip.isSelected ? Qt.rgba(chip.accent.r, chip.accent.g, chip.accent.b, chip.selectedFill)
                               : Qt.rgba(1, 1, 1, chip.idleFill)
        border.width: chip.isSelected ? 0.8 : 0
        border.color: Qt.rgba(chip.accent.r, chip.accent.g, chip.accent.b, chip.selectedBorder)
    }
    contentItem: Text {
        text: chip.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: Math.round(chip.fontSize)
        // Qt.application is a QQuickApplication (with its font) at run time; Qt
        // 6.4's qmllint knows it only as QQmlApplication.
        font.family: chip.monospaced ? "monospace" : Qt.application.font.family // qmllint disable type
        font.weight: chip.isSelected ? Font.Black : Font.DemiBold
        color: chip.isSelected ? "white" : chip.idleTextColor
    }
}
