// The channel banner over the picture: the channel badge and name, the
// programme on air, a live mark and the tuning state. Shown by the stage while
// the view model's banner flag is up. A world channel shows its own name and
// country instead of a profile channel.
import QtQuick
import NimbTV
import NimbKit

Item {
    id: root
    required property Item view

    readonly property var channel: view.activeChannel
    readonly property var worldChannel: view.activeWorldChannel
    readonly property var program: view.activeProgram
    readonly property bool isWorld: worldChannel !== null
    readonly property string channelName: isWorld ? String(worldChannel.name || "")
                                                  : (channel ? String(channel.name || "") : "")
    readonly property string badgeText: {
        if (isWorld)
            return worldChannel.countryCode ? String(worldChannel.countryCode).toUpperCase() : "WORLD"
        if (channel && channel.channelNumber !== undefined)
            return "CH " + TVStageRules.formattedChannelNumber(channel.channelNumber)
        return ""
    }
    readonly property string programTitle: program && program.title ? String(program.title) : ""
    readonly property string programCreator: program && program.creator ? String(program.creator) : ""
    // Only a live broadcast that really plays on the stage is marked live.
    readonly property bool isLive: view.isStageLive

    implicitWidth: 460
    implicitHeight: content.implicitHeight + 24

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(0.04, 0.06, 0.14, 0.82)
        border.width: 1
        border.color: NimbTheme.borderSubtle
    }
    Rectangle {
        // Accent edge.
        x: 0
        width: 4
        height: parent.height - 24
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 8
        radius: 2
        color: NimbTheme.stageCyan
    }

    Column {
        id: content
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 32
        spacing: 6

        Row {
            id: titleRow
            spacing: 8
            Rectangle {
                visible: root.badgeText !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: badge.implicitWidth + 16
                height: badge.implicitHeight + 6
                radius: height / 2
                color: NimbTheme.withOpacity(NimbTheme.stageCyan, 0.16)
                Text {
                    id: badge
                    objectName: "bannerBadge"
                    anchors.centerIn: parent
                    text: root.badgeText
                    textFormat: Text.PlainText
                    color: NimbTheme.stageCyan
                    font.family: "DejaVu Sans Mono"
                    font.pixelSize: 12
                    font.bold: true
                }
            }
            Text {
                objectName: "bannerChannelName"
                anchors.verticalCenter: parent.verticalCenter
                text: root.channelName
                textFormat: Text.PlainText
                color: NimbTheme.textPrimary
                font.pixelSize: 19
                font.bold: true
                elide: Text.ElideRight
                // What the badge and the live mark leave of the row.
                width: Math.min(implicitWidth, content.width - (badge.parent.visible ? badge.parent.width + 8 : 0)
                                              - (liveText.parent.visible ? liveText.parent.width + 8 : 0))
            }
            Rectangle {
                objectName: "bannerLiveMark"
                visible: root.isLive
                anchors.verticalCenter: parent.verticalCenter
                width: liveText.implicitWidth + 12
                height: liveText.implicitHeight + 4
                radius: 4
                color: NimbTheme.recordRed
                Text {
                    id: liveText
                    anchors.centerIn: parent
                    text: "LIVE"
                    color: "white"
                    font.pixelSize: 10
                    font.bold: true
                }
            }
        }
        Text {
            objectName: "bannerProgramTitle"
            visible: text !== ""
            width: content.width
            text: root.view.isTuning ? root.view.t("Tuning…", "Kanal açılıyor…") : root.programTitle
            textFormat: Text.PlainText
            color: NimbTheme.textSecondary
            font.pixelSize: 13
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            visible: text !== "" && !root.view.isTuning
            width: content.width
            text: root.programCreator
            textFormat: Text.PlainText
            color: NimbTheme.textMuted
            font.pixelSize: 11
            elide: Text.ElideRight
        }
    }
}
