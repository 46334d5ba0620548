// The slim bar that stands in for the top bar in the mini-TV corner: channel
// down and up around the broadcast title, record, mute for the focused slot,
// and the way back to the full window. The title is cut to one line so the
// buttons keep their places.
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

Rectangle {
    id: bar
    objectName: "miniTVHoverBar"
    required property MainNimbTVViewBase view

    // The player that commands act on: the primary slot, or the focused
    // multiview slot.
    readonly property TVSlotPlayer focusedPlayer: {
        const index = view.multiview.focusedSlotIndex || 0
        if (index === 0)
            return view.primarySlot
        const slots = view.multiview.multiviewSlots || []
        for (let i = 0; i < slots.length; ++i)
            if (slots[i] && slots[i].id === index)
                return slots[i]
        return null
    }
    readonly property bool isMuted: !!focusedPlayer && !!focusedPlayer.isMuted

    implicitHeight: row.implicitHeight + 16
    color: Qt.rgba(0, 0, 0, 0.75)

    component BarButton: MouseArea {
        property string symbol: ""
        property real lineWidth: 2.4
        property string help: ""
        width: 22
        height: 22
        cursorShape: Qt.PointingHandCursor
        hoverEnabled: help !== ""
        ToolTip.visible: containsMouse && help !== ""
        ToolTip.text: help
        ToolTip.delay: 500
        NimbSymbol {
            anchors.centerIn: parent
            name: parent.symbol
            size: 12
            lineWidth: parent.lineWidth
            color: "white"
        }
    }

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        // The window keeps its own decorations: no room for window buttons
        // inside the bar (the leading clearance is 0 on Linux).
        anchors.leftMargin: 10 + bar.view.titlebarLeadingClearance
        anchors.rightMargin: 10
        spacing: 8

        BarButton {
            objectName: "miniTVChannelDown"
            symbol: "chevron.down"
            onClicked: bar.view.viewModel.stage.zapChannel(-1)
        }
        Text {
            objectName: "miniTVTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, row.width - 4 * 22 - 4 * row.spacing
                                - (miniRecord.visible ? miniRecord.width + row.spacing : 0))
            text: String(bar.view.viewModel.stage.currentBroadcastDisplayName || "")
            color: "white"
            font.pixelSize: 11
            font.bold: true
            font.family: "DejaVu Sans Mono"
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        BarButton {
            objectName: "miniTVChannelUp"
            symbol: "chevron.up"
            onClicked: bar.view.viewModel.stage.zapChannel(1)
        }
        // The record control in its compact look, once the window has it.
        Loader {
            id: miniRecord
            objectName: "miniTVRecord"
            anchors.verticalCenter: parent.verticalCenter
            active: !!bar.view.recordButtonComponent
            visible: active
            sourceComponent: bar.view.recordButtonComponent
        }
        BarButton {
            objectName: "miniTVMute"
            symbol: bar.isMuted ? "speaker.slash.fill" : "speaker.wave.2.fill"
            lineWidth: 2
            onClicked: {
                if (bar.focusedPlayer)
                    bar.focusedPlayer.isMuted = !bar.focusedPlayer.isMuted
            }
        }
        BarButton {
            objectName: "miniTVExit"
            symbol: "arrow.up.left.and.arrow.down.right"
            help: bar.view.t("Exit Mini TV", "Mini TV'den Çık")
            onClicked: bar.view.viewModel.toggleCompactMiniTV()
        }
    }
}
