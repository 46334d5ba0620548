// One figure tile of the virtual-memory card: label, value (bold, in the
// tile's tint, shrinking to 0.8 of its size before it is cut) and an optional
// detail line cut in the middle, on a surface1 rounded rectangle.
import QtQuick
import NimbKit
import NimbSuite

Rectangle {
    id: root
    // A NimbVirtualMemoryTile.
    required property var tile

    radius: 8
    color: NimbTheme.surface1
    implicitHeight: column.implicitHeight + 14

    Column {
        id: column
        x: 9
        y: 7
        width: root.width - 18
        spacing: 2
        Text {
            width: parent.width
            text: root.tile.label
            textFormat: Text.PlainText
            color: NimbTheme.textMuted
            font.pixelSize: 10
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "tileValue"
            width: parent.width
            text: root.tile.value
            textFormat: Text.PlainText
            color: NimbSuiteStyle.tone(root.tile.tint, NimbTheme.accent)
            font.family: "monospace"
            font.pixelSize: 11
            font.weight: Font.Bold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            visible: text !== ""
            width: parent.width
            text: root.tile.detail
            textFormat: Text.PlainText
            color: NimbTheme.textSecondary
            font.family: "monospace"
            font.pixelSize: 9
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
    }
}
