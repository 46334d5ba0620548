// What stands in for the picture while a slot plays sound only: a dark
// gradient card with a round emblem (a waveform while sound plays, a radio
// while it is paused), the channel's number and name, and the programme's
// title and creator. It has no actions and keeps nothing.
import QtQuick
import QtQuick.Shapes
import NimbKit
import NimbTV

Item {
    id: card
    objectName: "radioStageCard"
    // The root view whose primary slot the card stands in for; without one the
    // values below are set by the caller.
    property MainNimbTVViewBase view: null
    readonly property bool showsProfileChannel: !!view && view.activeWorldChannel === null
    readonly property var viewChannel: showsProfileChannel ? view.activeChannel : null

    // Empty name and number: no channel badge. Empty title: no programme.
    property string channelNumber: showsProfileChannel ? String(view.viewModel.stage.activeChannelNumberText || "") : ""
    property string channelName: showsProfileChannel ? String(view.viewModel.stage.activeChannelName || "") : ""
    property string programTitle: showsProfileChannel ? String(view.viewModel.stage.activeProgramTitle || "") : ""
    property string programCreator: showsProfileChannel ? String(view.viewModel.stage.activeProgramCreator || "") : ""
    property bool hasChannel: channelName !== "" || channelNumber !== ""
    property bool hasProgram: programTitle !== ""
    property bool isPlaying: !!view && !!view.primarySlot && view.primarySlot.isPlaying
    property color accent: viewChannel && viewChannel.accentHex ? NimbTheme.fromHexString(viewChannel.accentHex)
                                                               : NimbTheme.stageCyan
    // "en" or "tr"; empty: the application's language.
    property string language: view ? view.lang : ""

    readonly property bool mirrored: LayoutMirroring.enabled
    function tint(opacity) { return NimbTheme.withOpacity(card.accent, opacity) }

    Shape {
        anchors.fill: parent
        enabled: false
        ShapePath {
            strokeColor: "transparent"
            startX: 0; startY: 0
            fillGradient: LinearGradient {
                x1: card.mirrored ? card.width : 0; y1: 0
                x2: card.mirrored ? 0 : card.width; y2: card.height
                GradientStop { position: 0; color: Qt.rgba(17 / 255, 25 / 255, 56 / 255, 1) }
                GradientStop { position: 0.5; color: card.tint(0.28) }
                GradientStop { position: 1; color: Qt.rgba(9 / 255, 13 / 255, 30 / 255, 1) }
            }
            PathLine { x: card.width; y: 0 }
            PathLine { x: card.width; y: card.height }
            PathLine { x: 0; y: card.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Column {
        objectName: "radioCardColumn"
        anchors.centerIn: parent
        width: Math.max(0, Math.min(implicitWidth, parent.width - 48))
        spacing: 14

        Item {
            objectName: "radioCardEmblem"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: card.tint(0.18)
                border.width: 1.5
                border.color: card.tint(0.65)
            }
            NimbSymbol {
                objectName: "radioCardSymbol"
                anchors.centerIn: parent
                name: card.isPlaying ? "waveform" : "radio.fill"
                size: 34
                lineWidth: 2.2
                color: card.accent
            }
        }

        Rectangle {
            objectName: "radioCardBadge"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: card.hasChannel
            width: Math.min(badgeText.implicitWidth + 20, card.width - 48)
            height: badgeText.implicitHeight + 8
            radius: height / 2
            color: card.tint(0.16)
            Text {
                id: badgeText
                objectName: "radioCardBadgeText"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 20)
                text: "CH " + card.channelNumber + " · " + card.channelName
                color: card.accent
                font.pixelSize: 12
                font.bold: true
                font.family: "DejaVu Sans Mono"
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        Text {
            objectName: "radioCardTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, 440, card.width - 48)
            text: card.hasProgram ? card.programTitle
                                  : NimbQmlText.t("Radio Broadcast", "Radyo Yayını", card.language)
            color: Qt.rgba(1, 1, 1, 0.94)
            font.pixelSize: 16
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        Text {
            objectName: "radioCardCreator"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: card.hasProgram && card.programCreator !== ""
            width: Math.min(implicitWidth, card.width - 48)
            text: card.programCreator
            color: Qt.rgba(1, 1, 1, 0.62)
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
