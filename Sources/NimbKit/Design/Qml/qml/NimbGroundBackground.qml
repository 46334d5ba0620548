// The glass look's painted ground: the palette's three ground colours as a
// diagonal gradient (top leading to bottom trailing) with a soft white glow in
// the top leading corner. Takes no clicks.
import QtQuick
import QtQuick.Shapes
import NimbKit

Item {
    id: root
    // A NimbProductPalette name ("deepIndigo" ...).
    property string paletteName: "deepIndigo"
    readonly property var stops: NimbTheme.groundStopsOf(paletteName)
    readonly property bool mirrored: LayoutMirroring.enabled
    enabled: false

    Shape {
        anchors.fill: parent
        visible: root.stops.length === 3
        ShapePath {
            strokeColor: "transparent"
            startX: 0; startY: 0
            fillGradient: LinearGradient {
                x1: root.mirrored ? root.width : 0; y1: 0
                x2: root.mirrored ? 0 : root.width; y2: root.height
                GradientStop { position: 0; color: root.stops.length === 3 ? root.stops[0] : "black" }
                GradientStop { position: 0.5; color: root.stops.length === 3 ? root.stops[1] : "black" }
                GradientStop { position: 1; color: root.stops.length === 3 ? root.stops[2] : "black" }
            }
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
        ShapePath {
            strokeColor: "transparent"
            startX: 0; startY: 0
            fillGradient: RadialGradient {
                centerX: root.mirrored ? root.width : 0; centerY: 0; centerRadius: 520
                focalX: centerX; focalY: 0; focalRadius: 20
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.09) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
            }
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }
}
