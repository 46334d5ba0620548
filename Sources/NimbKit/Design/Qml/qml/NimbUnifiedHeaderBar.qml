// A header band across the top of a window: its content keeps clear of the
// window's buttons (`metrics.leadingClearance`), empty parts of it move the
// window like a titlebar (NimbWindowDragArea), and it draws above its siblings.
import QtQuick
import NimbKit

Item {
    id: root

    // The window's titlebar metrics; none: no clearance.
    property NimbTitlebarMetricsWatcher metrics: null
    property real minHeight: 52
    property real trailingPadding: 12
    property real verticalPadding: 8
    property color backgroundColor: "transparent"
    default property alias content: holder.data

    readonly property real leadingPadding: metrics ? metrics.leadingClearance : 0

    z: 1
    implicitWidth: leadingPadding + holder.childrenRect.width + trailingPadding
    implicitHeight: Math.max(minHeight, holder.childrenRect.height + 2 * verticalPadding)

    Rectangle {
        anchors.fill: parent
        color: root.backgroundColor
    }
    NimbWindowDragArea {
        anchors.fill: parent
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.leftMargin: root.leadingPadding
        anchors.rightMargin: root.trailingPadding
        anchors.topMargin: root.verticalPadding
        anchors.bottomMargin: root.verticalPadding
    }
}
