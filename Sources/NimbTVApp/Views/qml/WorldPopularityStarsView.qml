// A channel's popularity as five stars (the rating shown clamped to 1 ... 5),
// optionally followed by "n/5" and set on a gold capsule. Stateless.
import QtQuick

Item {
    id: stars
    property int stars: 1
    property real size: 10
    property bool showPill: false
    property bool showNumeric: false
    property color gold: Qt.rgba(1, 194 / 255, 0.2, 1)

    readonly property int shown: Math.max(1, Math.min(5, stars))
    readonly property real hPad: showPill ? 5 : 0
    readonly property real vPad: showPill ? 1.5 : 0

    implicitWidth: row.implicitWidth + 2 * hPad
    implicitHeight: row.implicitHeight + 2 * vPad
    Accessible.name: shown + " / 5"

    Rectangle {
        visible: stars.showPill
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(stars.gold.r, stars.gold.g, stars.gold.b, 0.13)
    }
    Row {
        id: row
        x: stars.hPad
        y: stars.vPad
        spacing: 1.5
        Repeater {
            model: 5
            Text {
                required property int index
                objectName: "popularityStar"
                text: index < stars.shown ? "★" : "☆"
                font.pixelSize: Math.round(stars.size)
                font.bold: true
                color: index < stars.shown ? stars.gold : Qt.rgba(1, 1, 1, 0.24)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            objectName: "popularityNumber"
            visible: stars.showNumeric
            leftPadding: 2
            text: stars.shown + "/5"
            font.pixelSize: Math.round(Math.max(stars.size - 1, 8.5))
            font.weight: Font.Black
            font.family: "monospace"
            color: Qt.rgba(stars.gold.r, stars.gold.g, stars.gold.b, 0.92)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
