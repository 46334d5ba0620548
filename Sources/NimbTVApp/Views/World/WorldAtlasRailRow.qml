// One entry of the atlas's country rail: a row (flag, name, channel count;
// tinted while selected, the favourites row in pink) or a thin divider.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbTV

Item {
    id: entry
    property WorldIPTVAtlasOverlayViewBase atlas

    // The rail model's roles.
    required property string kind
    required property string target
    required property string code
    required property string flag
    required property string flagImage
    required property string title
    required property int count
    required property bool selected
    required property string tint

    readonly property bool isRow: kind === "row"
    // A row outlives its atlas by a moment when the atlas goes: its reads are guarded.
    readonly property color rowColor: tint === "favorite" ? "#FF6B8A" : atlas ? atlas.cyan : "transparent"

    objectName: isRow ? "worldAtlasRailRow" : "worldAtlasRailDivider"
    implicitHeight: isRow ? button.implicitHeight : 9

    Rectangle {
        visible: !entry.isRow
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.14)
    }

    AbstractButton {
        id: button
        visible: entry.isRow
        width: parent.width
        focusPolicy: Qt.NoFocus
        leftPadding: 9
        rightPadding: 9
        topPadding: 6
        bottomPadding: 6
        background: Rectangle {
            radius: 8
            color: entry.selected ? Qt.rgba(entry.rowColor.r, entry.rowColor.g, entry.rowColor.b, 0.26) : "transparent"
            border.width: 0.8
            border.color: entry.selected ? Qt.rgba(entry.rowColor.r, entry.rowColor.g, entry.rowColor.b, 0.60) : "transparent"
        }
        contentItem: RowLayout {
            spacing: 7
            // The flag as a cached picture drawn at the text's size; a
            // tinted mark (no picture) as text in the row's colour.
            Image {
                objectName: "worldAtlasRailFlag"
                visible: entry.flagImage !== ""
                Layout.preferredWidth: 20
                fillMode: Image.Pad
                horizontalAlignment: Image.AlignHCenter
                sourceSize.height: 13
                source: entry.flagImage
                asynchronous: true
                cache: true
            }
            Text {
                visible: entry.flagImage === ""
                Layout.preferredWidth: 20
                horizontalAlignment: Text.AlignHCenter
                text: entry.flag
                font.pixelSize: 13
                color: entry.tint === "favorite" ? entry.rowColor : "white"
            }
            Text {
                objectName: "worldAtlasRailTitle"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: entry.title
                font.pixelSize: 12
                font.weight: entry.selected ? Font.Bold : Font.Medium
                color: entry.selected ? "white" : Qt.rgba(1, 1, 1, 0.82)
            }
            Text {
                Layout.leftMargin: 4
                text: String(entry.count)
                font.pixelSize: 10
                font.weight: Font.DemiBold
                font.family: "monospace"
                color: entry.selected ? "white" : Qt.rgba(1, 1, 1, 0.45)
            }
        }
        onClicked: entry.atlas.ui.selectRailTarget(entry.target)
    }
}
