// The application's mark: a small screen on the product's indigo ground with
// the stage cyan as its light.
import QtQuick
import NimbTV

Item {
    id: root
    property real size: 22
    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: root.size * 0.26
        gradient: Gradient {
            GradientStop { position: 0.0; color: NimbTheme.groundStopsOf("deepIndigo")[0] }
            GradientStop { position: 1.0; color: NimbTheme.groundStopsOf("deepIndigo")[2] }
        }
        border.width: 1
        border.color: NimbTheme.borderStrong
    }
    Rectangle {
        // The screen.
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.size * 0.24
        width: root.size * 0.62
        height: root.size * 0.42
        radius: root.size * 0.08
        color: "transparent"
        border.width: Math.max(1, root.size * 0.07)
        border.color: NimbTheme.stageCyan
    }
    Rectangle {
        // The stand.
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.size * 0.74
        width: root.size * 0.3
        height: Math.max(1, root.size * 0.07)
        radius: height / 2
        color: NimbTheme.accent
    }
}
