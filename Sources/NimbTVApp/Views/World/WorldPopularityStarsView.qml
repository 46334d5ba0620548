// A channel's popularity as five stars (the rating shown clamped to 1 ... 5),
// optionally followed by "n/5" and set on a gold capsule. Stateless.
import QtQuick

Item {
    id: view
    property int stars: 1
    property real size: 10
    property bool showPill: false
    property bool showNumeric: false
    property color gold: Qt.rgba(1, 194 / 255, 0.2, 1)

    readonly property int shown: Math.max(1, Math.min(5, stars))
    readonly property real hPad: view.showPill ? 5 : 0
    readonly property real vPad: showPill ? 1.5 : 0

    implicitWidth: row.implicitWidth + 2 * hPad
    implicitHeight: row.implicitHeight + 2 * vPad
    Accessible.name: shown + " / 5"

    Rectangle {
        visible: view.showPill
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(view.gold.r, view.gold.g, view.gold.b, 0.13)
    }
    // The filled and the empty stars are one text each (not one item per star):
    // a view of many cards lays out two short texts per card, not five.
    Row {
        id: row
        x: view.hPad
        y: view.vPad
        Text {
            objectName: "popularityStars"
            text: "★".repeat(view.shown)
            font.pixelSize: Math.round(view.size)
            font.bold: true
            font.letterSpacing: 1.5
            color: view.gold
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            visible: view.shown < 5
            text: "☆".repeat(5 - view.shown)
            font.pixelSize: Math.round(view.size)
            font.bold: true
            font.letterSpacing: 1.5
            color: Qt.rgba(1, 1, 1, 0.24)
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "popularityNumber"
            visible: view.showNumeric
            leftPadding: 2
            text: view.shown + "/5"
            font.pixelSize: Math.round(Math.max(view.size - 1, 8.5))
            font.weight: Font.Black
            font.family: "monospace"
            color: Qt.rgba(view.gold.r, view.gold.g, view.gold.b, 0.92)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
