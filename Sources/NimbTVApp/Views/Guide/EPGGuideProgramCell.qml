// One programme cell of a guide row: an XMLTV entry (time range, title and,
// in the now column, a progress bar) or a programme of the channel's own list
// (title, then "● LIVE" or the duration and the creator), or a placeholder.
// The on-air cell is drawn in the row's accent. A click asks the owner to tune.
import QtQuick
import NimbKit
import NimbTV

Rectangle {
    id: cell
    property string kind: "placeholder" // "xmltv", "program", "placeholder"
    property string title: ""
    property string timeRange: ""
    property string detail: ""
    property bool detailIsLive: false
    property string creator: ""
    property bool isOnAir: false
    property bool showsProgress: false
    property real progress: 0
    property color accent: NimbTheme.stageCyan
    signal clicked()

    readonly property bool isXMLTV: kind === "xmltv"

    implicitHeight: Math.max(54, content.implicitHeight + 16)
    radius: 11
    color: isOnAir ? Qt.rgba(accent.r, accent.g, accent.b, isXMLTV ? 0.2 : 0.18)
                   : Qt.rgba(1, 1, 1, isXMLTV ? 0.05 : 0.045)
    border.width: 0.8
    border.color: isOnAir ? Qt.rgba(accent.r, accent.g, accent.b, 0.55) : Qt.rgba(1, 1, 1, 0.07)

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: cell.clicked()
    }

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 8
        spacing: cell.isXMLTV ? 4 : 3

        Text {
            visible: cell.isXMLTV
            text: cell.timeRange
            textFormat: Text.PlainText
            color: NimbTheme.stageCyan
            font.pixelSize: 9
            font.weight: Font.ExtraBold
            font.family: "monospace"
        }
        Text {
            objectName: "guideCellTitle"
            width: parent.width
            text: cell.title
            textFormat: Text.PlainText
            color: cell.kind === "placeholder" ? Qt.rgba(1, 1, 1, 0.38)
                 : cell.isOnAir ? Qt.rgba(1, 1, 1, 0.98)
                 : Qt.rgba(1, 1, 1, cell.isXMLTV ? 0.86 : 0.84)
            font.pixelSize: 12
            font.weight: cell.isOnAir ? Font.Bold : Font.Medium
            elide: Text.ElideRight
            wrapMode: cell.isXMLTV ? Text.NoWrap : Text.Wrap
            maximumLineCount: cell.isXMLTV ? 1 : 2
        }
        // The entry's progress: a mini bar tinted with the accent.
        Rectangle {
            objectName: "guideProgress"
            readonly property real value: cell.progress
            visible: cell.isXMLTV && cell.showsProgress
            width: parent.width
            height: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.14)
            Rectangle {
                width: parent.width * Math.max(0, Math.min(1, cell.progress))
                height: parent.height
                radius: 2
                color: cell.accent
            }
        }
        Row {
            visible: cell.kind === "program"
            width: parent.width
            spacing: 5
            Text {
                objectName: "guideCellDetail"
                text: cell.detail
                textFormat: Text.PlainText
                color: cell.detailIsLive ? Qt.rgba(1, 107 / 255, 138 / 255, 1) : Qt.rgba(1, 1, 1, 0.5)
                font.pixelSize: cell.detailIsLive ? 9 : 10
                font.weight: cell.detailIsLive ? Font.ExtraBold : Font.DemiBold
                font.family: "monospace"
            }
            Text {
                visible: cell.creator !== ""
                width: Math.max(0, parent.width - x)
                text: cell.creator
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.5)
                font.pixelSize: 10
                elide: Text.ElideRight
            }
        }
    }
}
