// One guide row: the channel cell (number, logo, name with the live dot,
// source badge; a click tunes, a secondary click opens the watch and record
// menu) and the now, next and later cells. Reads one row of the guide's rows
// model; every action is a call on the guide state.
import QtQuick
import QtQuick.Layouts
import NimbKit
import NimbTV

RowLayout {
    id: row
    objectName: "epgGuideRow"
    property TVEpgGuideUIState guide: null
    property Component menuComponent: null

    required property int index
    required property string channelID
    required property string number
    required property string name
    required property string badge
    required property color accent
    required property bool isActive
    required property bool isLive
    required property string logoURL
    required property string symbolName
    required property bool fitsLogo
    required property string nowKind
    required property string nowTitle
    required property string nowTimeRange
    required property string nowDetail
    required property bool nowDetailIsLive
    required property string nowCreator
    required property bool nowIsOnAir
    required property bool nowShowsProgress
    required property real nowProgress
    required property string nextKind
    required property string nextTitle
    required property string nextTimeRange
    required property string nextDetail
    required property bool nextDetailIsLive
    required property string nextCreator
    required property bool nextIsOnAir
    required property string laterKind
    required property string laterTitle
    required property string laterTimeRange
    required property string laterDetail
    required property bool laterDetailIsLive
    required property string laterCreator
    required property bool laterIsOnAir

    spacing: 10

    Rectangle {
        id: channelCell
        objectName: "epgGuideChannelCell"
        Layout.preferredWidth: 196
        Layout.fillHeight: true
        implicitHeight: channelContent.implicitHeight + 16
        radius: 11
        color: row.isActive ? Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.32) : Qt.rgba(1, 1, 1, 0.06)
        border.width: 1
        border.color: row.isActive ? Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.8) : Qt.rgba(1, 1, 1, 0.08)

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: Qt.PointingHandCursor
            onClicked: (mouse) => {
                if (mouse.button === Qt.RightButton) {
                    if (!row.menuComponent)
                        return
                    const menu = row.menuComponent.createObject(channelCell, { row: row.index })
                    menu.closed.connect(menu.destroy)
                    menu.popup()
                } else {
                    row.guide.tuneRow(row.index)
                }
            }
        }

        RowLayout {
            id: channelContent
            anchors.fill: parent
            anchors.leftMargin: 9
            anchors.rightMargin: 9
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 7
            Text {
                Layout.preferredWidth: 24
                horizontalAlignment: Text.AlignHCenter
                text: row.number
                textFormat: Text.PlainText
                color: row.isActive ? "white" : row.accent
                font.pixelSize: 12
                font.weight: Font.ExtraBold
                font.family: "monospace"
            }
            CachedTVThumbnailView {
                Layout.preferredWidth: 38
                Layout.preferredHeight: 24
                urlString: row.logoURL
                fallbackSymbol: row.symbolName
                accent: row.accent
                cornerRadius: 6
                fitMode: row.fitsLogo ? "fitLogo" : "fillCover"
            }
            Column {
                Layout.fillWidth: true
                spacing: 2
                Row {
                    width: parent.width
                    spacing: 4
                    Text {
                        objectName: "epgGuideChannelName"
                        width: Math.min(implicitWidth, parent.width - (liveDot.visible ? 10 : 0))
                        text: row.name
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 12
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        id: liveDot
                        visible: row.isLive
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 6
                        radius: 3
                        color: Qt.rgba(1, 77 / 255, 109 / 255, 1)
                    }
                }
                Text {
                    text: row.badge
                    textFormat: Text.PlainText
                    color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.9)
                    font.pixelSize: 9
                    font.bold: true
                    font.family: "monospace"
                }
            }
        }
    }
    EPGGuideProgramCell {
        objectName: "epgGuideNowCell"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.fillHeight: true
        kind: row.nowKind
        title: row.nowTitle
        timeRange: row.nowTimeRange
        detail: row.nowDetail
        detailIsLive: row.nowDetailIsLive
        creator: row.nowCreator
        isOnAir: row.nowIsOnAir
        showsProgress: row.nowShowsProgress
        progress: row.nowProgress
        accent: row.accent
        onClicked: row.guide.tuneCell(row.index, 0)
    }
    EPGGuideProgramCell {
        objectName: "epgGuideNextCell"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.fillHeight: true
        kind: row.nextKind
        title: row.nextTitle
        timeRange: row.nextTimeRange
        detail: row.nextDetail
        detailIsLive: row.nextDetailIsLive
        creator: row.nextCreator
        isOnAir: row.nextIsOnAir
        accent: row.accent
        onClicked: row.guide.tuneCell(row.index, 1)
    }
    EPGGuideProgramCell {
        objectName: "epgGuideLaterCell"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.fillHeight: true
        kind: row.laterKind
        title: row.laterTitle
        timeRange: row.laterTimeRange
        detail: row.laterDetail
        detailIsLive: row.laterDetailIsLive
        creator: row.laterCreator
        isOnAir: row.laterIsOnAir
        accent: row.accent
        onClicked: row.guide.tuneCell(row.index, 2)
    }
}
