// A small line symbol drawn from a path on a 24-point grid, named like the
// symbols the window's design uses. An unknown name draws nothing. The kit
// draws each look once (NimbSymbolImageProvider); every symbol on screen is a
// plain image that batches with the others.
import QtQuick
import NimbKit

Item {
    id: root
    property string name: ""
    property real size: 12
    property color color: "white"
    property real lineWidth: 2
    // Whether the name has a drawing.
    readonly property bool known: NimbSymbols.has(name)

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Image {
        anchors.fill: parent
        // Drawn at the window's pixel density: Qt Quick scales sourceSize by it.
        sourceSize.width: Math.max(1, Math.ceil(root.size))
        sourceSize.height: Math.max(1, Math.ceil(root.size))
        source: NimbSymbols.source(root.name, root.color, root.size, root.lineWidth)
        cache: true
        smooth: true
    }
}
