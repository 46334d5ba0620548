// The live rewind scrubber row of the control bar: back 30 and 15 s, how far
// back the buffer reaches, a scrubber across that reach (only the release
// seeks), how far behind live the picture is, forward 15 s, Save Clip and the
// buffer menu. Its drag state and derived values live in
// TimeshiftScrubUIState; the bar (`host`) gives the objects it reads.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

Item {
    id: row
    required property TVBottomControlBarBase host
    readonly property MainNimbTVViewBase view: host.view
    readonly property TVTimeshiftService timeshift: host.timeshift
    readonly property bool canRewind: !!(timeshift && timeshift.canRewind)
    readonly property color rose: Qt.rgba(1, 107 / 255, 138 / 255, 1)

    implicitHeight: 22

    TimeshiftScrubUIState {
        id: scrub
        bufferedSeconds: row.timeshift ? row.timeshift.bufferedSeconds : 0
        seekableDuration: row.host.clock ? row.host.clock.seekableDuration : 0
        behindLiveSeconds: row.host.clock ? row.host.clock.behindLiveSeconds : 0
        isTimeshiftPlayback: row.host.isTimeshiftPlayback
    }

    Row {
        id: leading
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        TVBarIconButton {
            objectName: "rewind30Button"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "gobackward.30"
            symbolSize: 15
            tint: row.canRewind ? Qt.rgba(1, 1, 1, 0.9) : Qt.rgba(1, 1, 1, 0.38)
            help: row.host.t("Rewind 30 Seconds", "30 Saniye Geri Sar")
            onClicked: row.view.viewModel.stage.rewindBroadcast(30)
        }
        TVBarIconButton {
            objectName: "rewind15Button"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "gobackward.15"
            symbolSize: 15
            tint: row.canRewind ? Qt.rgba(1, 1, 1, 0.9) : Qt.rgba(1, 1, 1, 0.38)
            help: row.host.t("Rewind 15 Seconds (←)", "15 Saniye Geri Sar (←)")
            onClicked: row.view.viewModel.stage.rewindBroadcast(15)
        }
        Text {
            objectName: "bufferLengthLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            horizontalAlignment: Text.AlignRight
            // How far back the scrubber reaches, not the playlist's length:
            // the rewind player stays short of the playlist's newest segments.
            text: row.canRewind ? "-" + TVBottomBarRules.formatTime(scrub.reach) : "00:00"
            font.pixelSize: 10
            font.weight: Font.DemiBold
            font.family: "monospace"
            color: Qt.rgba(1, 1, 1, 0.65)
        }
    }

    TVBarSlider {
        id: slider
        objectName: "timeshiftScrubber"
        anchors.left: leading.right
        anchors.right: trailing.left
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        enabled: row.canRewind
        from: 0
        to: scrub.window
        value: scrub.sliderValue
        tint: row.host.cyan
        onMoved: scrub.draftPosition = value
        onPressedChanged: {
            if (pressed) {
                scrub.beginDrag()
            } else {
                const behind = scrub.endDrag()
                value = Qt.binding(() => scrub.sliderValue)
                row.view.viewModel.stage.scrubLiveTimeshift(behind)
            }
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            objectName: "behindLiveLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: 46
            text: scrub.behindLabelShowsTime ? "-" + TVBottomBarRules.formatTime(scrub.shownBehind)
                                             : row.host.t("LIVE", "CANLI")
            font.pixelSize: scrub.behindLabelShowsTime ? 11 : 10
            font.weight: Font.Black
            font.family: "monospace"
            color: scrub.behindLabelShowsTime ? row.host.rewindOrange : row.rose
        }
        TVBarIconButton {
            objectName: "forward15Button"
            visible: TVBottomBarRules.showsForwardButton(row.host.isTimeshiftPlayback, row.host.isBehindLive)
            anchors.verticalCenter: parent.verticalCenter
            symbol: "goforward.15"
            symbolSize: 15
            tint: Qt.rgba(1, 1, 1, 0.9)
            help: row.host.t("Forward 15 Seconds (→)", "15 Saniye İleri Sar (→)")
            onClicked: row.view.viewModel.stage.forwardBroadcast(15)
        }
        TVBarChip {
            objectName: "saveClipButton"
            anchors.verticalCenter: parent.verticalCenter
            enabled: !(row.timeshift && row.timeshift.isExportingClip)
            busy: !!(row.timeshift && row.timeshift.isExportingClip)
            symbol: "arrow.down.to.line"
            symbolSize: 9.5
            text: row.host.t("Save Clip", "Klip Kaydet")
            help: row.host.t("Save Last " + row.host.bufferMinutes + " Min Permanently as Clip (Ctrl+Shift+B)",
                            "Tampondaki Son " + row.host.bufferMinutes + " Dakikayı Kalıcı Klip Kaydet (Ctrl+Shift+B)")
            tint: row.canRewind ? row.host.cyan : Qt.rgba(1, 1, 1, 0.45)
            fillOpacity: row.canRewind ? 0.16 : 0.07
            onClicked: row.view.viewModel.stage.saveReplayClip()
        }
        AbstractButton {
            id: bufferMenuButton
            objectName: "bufferMenuButton"
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            implicitWidth: bufferLabel.implicitWidth + 12
            implicitHeight: bufferLabel.implicitHeight + 6
            ToolTip.visible: hovered
            ToolTip.text: row.host.t("Rewind Buffer Duration & Settings", "Geri Sarma Süresi & Ayarları")
            ToolTip.delay: 500
            background: Rectangle { radius: height / 2; color: Qt.rgba(1, 1, 1, 0.1) }
            contentItem: Text {
                id: bufferLabel
                text: row.host.bufferMinutes + "m"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 10
                font.bold: true
                font.family: "monospace"
                color: Qt.rgba(1, 1, 1, 0.75)
            }
            onClicked: bufferMenu.popup(bufferMenuButton, 0, -bufferMenu.implicitHeight - 4)
        }
    }

    NimbMenu {
        id: bufferMenu
        objectName: "bufferMenu"
        Instantiator {
            model: TVBottomBarRules.bufferMenuMinutes
            delegate: NimbMenuItem {
                required property var modelData
                text: TVBottomBarRules.bufferMenuMark(modelData, row.host.bufferMinutes) + modelData + " "
                      + row.host.t("min buffer", "dk tampon")
                onTriggered: row.view.viewModel.stage.setTimeshiftBufferMinutes(modelData)
            }
            onObjectAdded: (index, object) => bufferMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => bufferMenu.removeItem(object)
        }
        MenuSeparator {
            contentItem: Rectangle { implicitHeight: 1; color: NimbTheme.borderSubtle }
        }
        NimbMenuItem {
            text: row.host.t("Open Buffer Settings (Ctrl+,)...", "Tampon Ayarlarını Aç (Ctrl+,)...")
            onTriggered: row.view.openSidebarTab("comfort")
        }
        NimbMenuItem {
            text: row.host.t("Clear Temp Cache Now", "Geçici Önbelleği Temizle")
            onTriggered: row.view.viewModel.stage.clearTimeshiftCache()
        }
        NimbMenuItem {
            text: row.host.t("Turn Off Rewind Buffer", "Geri Sarma Tamponunu Kapat")
            onTriggered: row.view.viewModel.stage.setTimeshiftEnabled(false)
        }
    }
}
