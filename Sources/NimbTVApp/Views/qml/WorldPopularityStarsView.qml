// A channel's popularity as five stars (the rating shown clamped to 1 ... 5),
// optionally followed by "n/5" and set on a gold capsule. Stateless.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate: valid QML that Qt 6.4's qmllint cannot follow.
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
    Row {
        id: row
        x: view.hPad
        y: view.vPad
        spacing: 1.5
        Repeater {
            model: 5
            Text {
                required property int index
                objectName: "popularityStar"
                text: index < view.shown ? "★" : "☆" // qmllint disable unqualified
                font.pixelSize: Math.round(view.size) // qmllint disable unqualified
                font.bold: true
                color: index < view.shown ? view.gold : Qt.rgba(1, 1, 1, 0.24) // qmllint disable unqualified
                anchors.verticalCenter: parent.verticalCenter
            }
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
