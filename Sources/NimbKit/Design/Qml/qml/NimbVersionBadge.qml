// The version capsule: "v" + short version, with " (build)" when showBuild.
import QtQuick
import NimbKit

Rectangle {
    id: root
    property string shortVersion: ""
    property string buildNumber: ""
    property bool showBuild: false
    readonly property string text: "v" + shortVersion + (showBuild ? " (" + buildNumber + ")" : "")

    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: NimbTheme.surface2
    border.width: 1
    border.color: NimbTheme.borderSubtle

    Text {
        id: label
        objectName: "versionBadgeText"
        anchors.centerIn: parent
        text: root.text
        color: NimbTheme.textSecondary
        font.family: "monospace"
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
}
