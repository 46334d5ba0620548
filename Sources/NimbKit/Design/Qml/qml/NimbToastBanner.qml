// A toast: a warning triangle (error) or a check mark (success) and the
// message in white, in a dark capsule with a subtle border and a soft shadow.
// Clicks pass through; the host places, shows and hides it.
import QtQuick
import NimbKit

Item {
    id: root
    property string message: ""
    property bool isError: false
    enabled: false
    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 20

    Rectangle {
        // The shadow: black, four points down.
        y: 4
        width: parent.width
        height: parent.height
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.3)
    }
    Rectangle {
        id: capsule
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.84)
        border.width: 1
        border.color: NimbTheme.borderSubtle
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        NimbSymbol {
            objectName: "toastSymbol"
            anchors.verticalCenter: parent.verticalCenter
            name: root.isError ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
            color: root.isError ? NimbTheme.warning : NimbTheme.success
            size: 15
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.message
            color: "white"
            font.pixelSize: 14
            font.weight: Font.Medium
        }
    }
}
