// One side of the atlas's List / 3D Globe switch: symbol and title, white on a
// cyan-to-indigo capsule while selected, dim and bare otherwise.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit
import NimbTV

AbstractButton {
    id: segment
    property WorldIPTVAtlasOverlayViewBase atlas
    property string symbol: ""
    property bool selected: false

    // Tab reaches it and Return presses it (Space plays and pauses everywhere);
    // a click leaves the keyboard where it was.
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: segment.clicked()
    Keys.onEnterPressed: segment.clicked()
    leftPadding: 9
    rightPadding: 9
    topPadding: 4
    bottomPadding: 4
    opacity: enabled ? 1 : 0.4
    readonly property color ink: selected ? "white" : Qt.rgba(1, 1, 1, 0.68)
    contentItem: Row {
        spacing: 4
        NimbSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: segment.symbol
            size: 10.5
            lineWidth: 2.2
            color: segment.ink
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: segment.text
            font.pixelSize: 11
            font.bold: true
            color: segment.ink
        }
    }
    background: Rectangle {
        radius: height / 2
        border.width: segment.visualFocus ? 1.5 : 0
        border.color: segment.atlas.cyan
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: segment.selected ? Qt.rgba(segment.atlas.cyan.r, segment.atlas.cyan.g, segment.atlas.cyan.b, 0.85)
                                        : "transparent"
            }
            GradientStop {
                position: 1
                color: segment.selected ? Qt.rgba(segment.atlas.accent.r, segment.atlas.accent.g, segment.atlas.accent.b, 0.85)
                                        : "transparent"
            }
        }
    }
}
