// A thin bar showing a share: a 5-point capsule track in surface2 and, laid
// over it from the leading edge, a capsule in `tint` as wide as the share
// (clamped to 0 ... 1) and at least 4 points while the share is above 0.
import QtQuick
import NimbKit

Item {
    id: root
    property real ratio: 0
    property color tint: NimbTheme.success
    readonly property real clampedRatio: !(ratio > 0) ? 0 : ratio > 1 ? 1 : ratio

    implicitWidth: 120
    implicitHeight: 5

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: NimbTheme.surface2
    }
    Rectangle {
        objectName: "progressFill"
        x: root.mirrored ? root.width - width : 0
        height: root.height
        radius: height / 2
        color: root.tint
        width: root.clampedRatio > 0 ? Math.max(root.clampedRatio * root.width, 4) : 0
        visible: width > 0
    }
    readonly property bool mirrored: LayoutMirroring.enabled
}
