// The control bar's last row: channel down and up, play and pause, last
// channel, programme stepping, like and dislike, mute and volume, speed,
// record, and the notebook, digest, capture, stats, subtitles, picture in
// picture and full-screen buttons. Play, pause and mute act on the focused
// player; volume goes to every player. An element whose piece is not plugged
// into the root view (the record button, the stats overlay) is left out. When
// the bar is too narrow, the programme group, then the volume slider, then the
// tool buttons one by one move into the "more" menu, then the channel buttons
// drop their labels and last the subtitles button moves too, so every control
// stays reachable and none overlaps another.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

Item {
    id: row
    required property TVBottomControlBarBase host
    readonly property MainNimbTVViewBase view: host.view
    readonly property TVSlotPlayer focusedPlayer: view.multiview.focusedPlayerSlot || host.slot
    readonly property TVPiPBridge pip: view.viewModel.pipBridge
    readonly property color likeGreen: Qt.rgba(62 / 255, 230 / 255, 168 / 255, 1)
    readonly property color mutedRed: Qt.rgba(1, 100 / 255, 124 / 255, 1)

    implicitHeight: 28

    // When the bar is too narrow for every control, the programme group
    // (LAST, programme stepping, like and dislike) moves into the "more" menu
    // first, then the volume slider (mute stays), then the tool buttons in
    // `toolOverflowOrder`, the least used first, then the channel buttons show
    // their chevrons only, then the subtitles button moves. Play, the channel
    // buttons, mute, speed, Record and full screen always stay. Widths come
    // from what each control offers, not from what is shown (the channel
    // buttons' from unshown twins), so hiding one never feeds back into the choice.
    function offeredWidth(controls) {
        let total = 0
        let count = 0
        for (let i = 0; i < controls.children.length; ++i) {
            const c = controls.children[i]
            const offered = c.available !== undefined ? c.available : c.visible
            if (offered) {
                total += c.offeredWidth !== undefined ? c.offeredWidth : c.width
                ++count
            }
        }
        return total + Math.max(0, count - 1) * controls.spacing
    }
    function groupWidth(controls) {
        let total = 0
        for (let i = 0; i < controls.children.length; ++i) {
            const c = controls.children[i]
            if (c.available === true && c.objectName !== "volumeSlider")
                total += c.width + controls.spacing
        }
        return total
    }
    readonly property real fullWidth: offeredWidth(leadingControls) + offeredWidth(trailingControls) + 24
    readonly property bool hidesProgramGroup: fullWidth > width
    readonly property real withoutGroupWidth: fullWidth - groupWidth(leadingControls) + moreButton.width
                                              + leadingControls.spacing
    readonly property bool hidesVolumeSlider: withoutGroupWidth > width
    readonly property var toolOverflowOrder: [digestButton, statsButton, pipButton, notebookButton, captureButton,
        ccButton]
    readonly property var offeredTools: toolOverflowOrder.filter(button => button.available)
    // How many offered tools, from the first, stand in the menu instead of on
    // the bar, and whether the channel buttons drop their labels (before the
    // subtitles button, the last tool, moves).
    readonly property var fit: {
        if (!hidesVolumeSlider)
            return { moved: 0, compactChannels: false }
        let needed = withoutGroupWidth - volumeSlider.width - trailingControls.spacing
        let moved = 0
        let compact = false
        while (needed > width) {
            if (moved < offeredTools.length - 1 || (compact && moved < offeredTools.length)) {
                needed -= offeredTools[moved].width + trailingControls.spacing
                ++moved
            } else if (!compact) {
                needed -= 2 * (fullChannelDown.implicitWidth - compactChannelButton.implicitWidth)
                compact = true
            } else {
                break
            }
        }
        return { moved: moved, compactChannels: compact }
    }
    readonly property var movedTools: offeredTools.slice(0, fit.moved)
    function toolOnBar(button) {
        return button.available && movedTools.indexOf(button) < 0
    }

    // Unshown twins of the channel buttons: their widths with and without labels.
    Item {
        opacity: 0
        enabled: false
        NimbGlassButton { id: fullChannelDown; text: "CH\u2212"; symbol: "chevron.down"; fontSize: 11 }
        NimbGlassButton { id: fullChannelUp; text: "CH+"; symbol: "chevron.up"; fontSize: 11 }
        NimbGlassButton { id: compactChannelButton; symbol: "chevron.up"; fontSize: 11 }
    }
    readonly property bool isLiked: view.viewModel.stage.isActiveProgramFavorite
    readonly property real primaryVolume: (host.slot && host.slot.volume) || 0

    // One volume for every player; the focused slot's mute stays its own.
    function setVolume(value) {
        host.slot.volume = value
        // A QList<QObject *>, a sequence Qt 6.4's qmllint does not know.
        const slots = view.multiview.multiviewSlots || [] // qmllint disable type
        for (let i = 0; i < slots.length; ++i)
            slots[i].volume = value
    }

    Row {
        id: leadingControls
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        NimbGlassButton {
            objectName: "channelDownButton"
            readonly property real offeredWidth: fullChannelDown.implicitWidth
            anchors.verticalCenter: parent.verticalCenter
            text: row.fit.compactChannels ? "" : "CH\u2212"
            symbol: "chevron.down"
            fontSize: 11
            help: "CH\u2212 (Shift+↓)"
            focusPolicy: Qt.NoFocus
            onClicked: row.view.viewModel.stage.zapChannel(-1)
        }
        NimbPrimaryButton {
            objectName: "playPauseButton"
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            leftPadding: 8
            rightPadding: 8
            topPadding: 4
            bottomPadding: 4
            contentItem: Item {
                implicitWidth: 24
                implicitHeight: 18
                NimbSymbol {
                    anchors.centerIn: parent
                    name: row.focusedPlayer && row.focusedPlayer.isPlaying ? "pause.fill" : "play.fill"
                    size: 14
                    color: "#111318"
                }
            }
            onClicked: row.view.viewModel.togglePlayPause()
        }
        NimbGlassButton {
            objectName: "channelUpButton"
            readonly property real offeredWidth: fullChannelUp.implicitWidth
            anchors.verticalCenter: parent.verticalCenter
            text: row.fit.compactChannels ? "" : "CH+"
            symbol: "chevron.up"
            fontSize: 11
            help: "CH+ (Shift+↑)"
            focusPolicy: Qt.NoFocus
            onClicked: row.view.viewModel.stage.zapChannel(1)
        }
        NimbGlassButton {
            objectName: "lastChannelButton"
            readonly property bool available: true
            visible: available && !row.hidesProgramGroup
            anchors.verticalCenter: parent.verticalCenter
            text: "LAST"
            fontSize: 10
            font.family: "monospace"
            font.weight: Font.Black
            help: row.host.t("Previous Channel (0)", "Önceki Kanal (0)")
            focusPolicy: Qt.NoFocus
            onClicked: row.view.viewModel.stage.switchToLastChannel()
        }
        Rectangle {
            readonly property bool available: true
            visible: !row.hidesProgramGroup
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 16
            color: Qt.rgba(1, 1, 1, 0.25)
        }
        TVBarIconButton {
            objectName: "previousProgramButton"
            readonly property bool available: true
            visible: available && !row.hidesProgramGroup
            anchors.verticalCenter: parent.verticalCenter
            symbol: "backward.end.fill"
            symbolSize: 11
            help: row.host.t("Previous Program (Shift+←)", "Önceki Program (Shift+←)")
            onClicked: row.view.viewModel.stage.previousProgram()
        }
        TVBarIconButton {
            objectName: "nextProgramButton"
            readonly property bool available: true
            visible: available && !row.hidesProgramGroup
            anchors.verticalCenter: parent.verticalCenter
            symbol: "forward.end.fill"
            symbolSize: 11
            help: row.host.t("Next Program (Shift+→)", "Sonraki Program (Shift+→)")
            onClicked: row.view.viewModel.stage.nextProgram()
        }
        TVBarIconButton {
            objectName: "likeButton"
            readonly property bool liked: row.isLiked
            readonly property bool available: true
            visible: available && !row.hidesProgramGroup
            anchors.verticalCenter: parent.verticalCenter
            symbol: liked ? "hand.thumbsup.fill" : "hand.thumbsup"
            symbolSize: 12
            tint: liked ? row.likeGreen : Qt.rgba(1, 1, 1, 0.75)
            help: row.host.t("Save Favorite", "Favoriye Kaydet")
            onClicked: row.view.services.likeCurrentProgram()
        }
        TVBarIconButton {
            objectName: "dislikeButton"
            readonly property bool available: true
            visible: available && !row.hidesProgramGroup
            anchors.verticalCenter: parent.verticalCenter
            symbol: "hand.thumbsdown"
            symbolSize: 12
            tint: Qt.rgba(1, 1, 1, 0.75)
            help: row.host.t("Skip & Hide Video", "Geç ve Bir Daha Gösterme")
            onClicked: row.view.services.dislikeAndSkipCurrentProgram()
        }
        // What does not fit, behind one button; it shows only once
        // something has moved into it.
        TVBarIconButton {
            id: moreButton
            objectName: "moreControlsButton"
            readonly property bool available: false // not part of the width choice
            visible: row.hidesProgramGroup
            anchors.verticalCenter: parent.verticalCenter
            symbol: "ellipsis"
            symbolSize: 13
            help: row.host.t("More Controls", "Diğer Kontroller")
            // Above the button, by the menu's laid-out height (its rows
            // come and go with what is offered).
            onClicked: {
                moreMenu.parent = moreButton
                moreMenu.x = 0
                moreMenu.y = Qt.binding(() => -moreMenu.height - 4)
                moreMenu.open()
            }
        }
    }

    Row {
        id: trailingControls
        objectName: "controlRowTrailing"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        TVBarIconButton {
            objectName: "muteButton"
            readonly property bool muted: !!(row.focusedPlayer && row.focusedPlayer.isMuted)
            anchors.verticalCenter: parent.verticalCenter
            symbol: muted ? "speaker.slash.fill" : "speaker.wave.2.fill"
            symbolSize: 13
            tint: muted ? row.mutedRed : Qt.rgba(1, 1, 1, 0.86)
            onClicked: if (row.focusedPlayer) row.focusedPlayer.isMuted = !row.focusedPlayer.isMuted
        }
        TVBarSlider {
            id: volumeSlider
            objectName: "volumeSlider"
            readonly property bool available: true
            visible: !row.hidesVolumeSlider
            anchors.verticalCenter: parent.verticalCenter
            width: 78
            from: 0
            to: 1
            value: row.primaryVolume
            tint: row.host.cyan
            onPressedChanged: if (!pressed) value = Qt.binding(() => row.primaryVolume)
            onMoved: row.setVolume(value)
        }
        AbstractButton {
            id: speedButton
            objectName: "speedMenuButton"
            readonly property real rate: (row.host.slot && row.host.slot.playbackRate) || 1
            visible: TVBottomBarRules.showsSpeedMenu(row.host.isLive, row.host.isTimeshiftPlayback, row.host.isBehindLive)
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            implicitWidth: speedText.implicitWidth + 12
            implicitHeight: speedText.implicitHeight + 6
            ToolTip.visible: hovered
            ToolTip.text: row.host.t("Playback Speed ([ / ])", "Oynatma Hızı ([ / ])")
            ToolTip.delay: 500
            background: Rectangle { radius: 5; color: Qt.rgba(1, 1, 1, 0.10) }
            contentItem: Text {
                id: speedText
                text: TVBottomBarRules.speedLabel(speedButton.rate)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 10
                font.weight: Font.Black
                font.family: "monospace"
                color: Math.abs(speedButton.rate - 1) > 0.001 ? row.host.cyan : Qt.rgba(1, 1, 1, 0.75)
            }
            onClicked: speedMenu.popup(speedButton, 0, -speedMenu.implicitHeight - 4)
        }
        Loader {
            anchors.verticalCenter: parent.verticalCenter
            active: row.view.recordButtonComponent !== null
            visible: active
            sourceComponent: row.view.recordButtonComponent
        }
        TVBarIconButton {
            id: notebookButton
            objectName: "notebookButton"
            readonly property bool available: true
            readonly property bool marked: false
            visible: row.toolOnBar(notebookButton)
            anchors.verticalCenter: parent.verticalCenter
            symbol: "bookmark.fill"
            symbolSize: 11
            tint: row.host.gold
            help: row.host.t("Save Subtitle / Moment to Notebook (B)", "Altyazıyı / Anı Not Defterine Kaydet (B)")
            onClicked: row.view.library.saveCurrentPhraseNote("")
        }
        TVBarIconButton {
            id: digestButton
            objectName: "digestButton"
            readonly property bool available: true
            readonly property bool marked: false
            visible: row.toolOnBar(digestButton)
            anchors.verticalCenter: parent.verticalCenter
            symbol: "text.quote"
            symbolSize: 11
            help: row.host.t("What Did I Miss? Quick Digest", "Neyi Kaçırdım? Hızlı Yayın Özeti")
            onClicked: row.view.library.showCatchUpDigest()
        }
        TVBarIconButton {
            id: captureButton
            objectName: "captureButton"
            readonly property bool available: true
            readonly property bool marked: false
            visible: row.toolOnBar(captureButton)
            anchors.verticalCenter: parent.verticalCenter
            symbol: "camera.fill"
            symbolSize: 12
            help: row.host.t("Capture Frame PNG (C)", "Ekran Görüntüsü Al (C)")
            onClicked: row.view.viewModel.stage.captureCurrentFramePNG()
        }
        TVBarIconButton {
            id: statsButton
            objectName: "statsButton"
            readonly property bool available: row.view.statsComponent !== null
            readonly property bool marked: !!row.view.chrome && row.view.chrome.statsVisible
            visible: row.toolOnBar(statsButton)
            anchors.verticalCenter: parent.verticalCenter
            symbol: "waveform.path.ecg"
            symbolSize: 12
            tint: marked ? row.host.cyan : Qt.rgba(1, 1, 1, 0.82)
            help: row.host.t("Broadcast Stats (Ctrl+Shift+D)", "Yayın Telemetrisi (Ctrl+Shift+D)")
            onClicked: row.view.chrome.statsVisible = !row.view.chrome.statsVisible
        }
        AbstractButton {
            id: ccButton
            objectName: "subtitlesButton"
            readonly property bool on: !!row.view.settings.subtitlesEnabled
            readonly property bool available: true
            readonly property bool marked: on
            readonly property string help: row.host.t("Toggle Subtitles (S)", "Altyazıyı Aç/Kapat (S)")
            visible: row.toolOnBar(ccButton)
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            implicitWidth: ccText.implicitWidth + 12
            implicitHeight: ccText.implicitHeight + 6
            ToolTip.visible: hovered
            ToolTip.text: help
            ToolTip.delay: 500
            background: Rectangle {
                radius: 5
                color: "transparent"
                border.width: 1
                border.color: ccButton.on ? row.host.cyan : Qt.rgba(1, 1, 1, 0.25)
            }
            contentItem: Text {
                id: ccText
                text: "CC"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 11
                font.weight: Font.Black
                font.family: "monospace"
                color: ccButton.on ? row.host.cyan : Qt.rgba(1, 1, 1, 0.55)
            }
            onClicked: row.view.services.toggleSubtitles()
        }
        TVBarIconButton {
            id: pipButton
            objectName: "pipButton"
            readonly property bool available: !!row.pip && row.pip.isSupported
            readonly property bool marked: !!row.pip && row.pip.isActive
            visible: row.toolOnBar(pipButton)
            anchors.verticalCenter: parent.verticalCenter
            symbol: marked ? "pip.exit" : "pip.enter"
            symbolSize: 13
            tint: Qt.rgba(1, 1, 1, 0.86)
            help: "Picture-in-Picture (Ctrl+Shift+P)"
            onClicked: row.pip.toggle()
        }
        TVBarIconButton {
            objectName: "fullscreenButton"
            anchors.verticalCenter: parent.verticalCenter
            symbol: row.view.isFullScreen ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right"
            symbolSize: 13
            tint: Qt.rgba(1, 1, 1, 0.86)
            help: row.host.t("Fullscreen (F)", "Tam Ekran (F)")
            onClicked: row.view.requestFullscreenToggle()
        }
    }

    // The controls the bar has no room for, in the bar's order.
    NimbMenu {
        id: moreMenu
        objectName: "moreControlsMenu"
        NimbMenuItem {
            objectName: "moreLastChannel"
            text: row.host.t("Previous Channel", "Önceki Kanal")
            shortcutText: "0"
            onTriggered: row.view.viewModel.stage.switchToLastChannel()
        }
        NimbMenuItem {
            objectName: "morePreviousProgram"
            text: row.host.t("Previous Program", "Önceki Program")
            shortcutText: "Shift+←"
            onTriggered: row.view.viewModel.stage.previousProgram()
        }
        NimbMenuItem {
            objectName: "moreNextProgram"
            text: row.host.t("Next Program", "Sonraki Program")
            shortcutText: "Shift+→"
            onTriggered: row.view.viewModel.stage.nextProgram()
        }
        NimbMenuItem {
            objectName: "moreLike"
            hasMarkColumn: true
            isMarked: row.isLiked
            text: row.host.t("Save Favorite", "Favoriye Kaydet")
            onTriggered: row.view.services.likeCurrentProgram()
        }
        NimbMenuItem {
            objectName: "moreDislike"
            text: row.host.t("Skip & Hide Video", "Geç ve Bir Daha Gösterme")
            onTriggered: row.view.services.dislikeAndSkipCurrentProgram()
        }
        Item {
            objectName: "moreVolumeRow"
            visible: row.hidesVolumeSlider
            implicitWidth: 170
            implicitHeight: visible ? 28 : 0
            NimbSymbol {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                name: "speaker.wave.2.fill"
                size: 12
                color: Qt.rgba(1, 1, 1, 0.86)
            }
            TVBarSlider {
                objectName: "moreVolumeSlider"
                x: 34
                width: parent.width - 46
                anchors.verticalCenter: parent.verticalCenter
                from: 0
                to: 1
                value: row.primaryVolume
                tint: row.host.cyan
                onPressedChanged: if (!pressed) value = Qt.binding(() => row.primaryVolume)
                onMoved: row.setVolume(value)
            }
        }
        // The tool buttons that stepped aside, each acting as its button.
        Instantiator {
            model: row.movedTools
            delegate: NimbMenuItem {
                required property var modelData
                objectName: "moreTool_" + modelData.objectName
                text: modelData.help
                hasMarkColumn: true
                isMarked: modelData.marked
                onTriggered: modelData.clicked()
            }
            onObjectAdded: (index, object) => moreMenu.addItem(object)
            onObjectRemoved: (index, object) => moreMenu.removeItem(object)
        }
    }

    NimbMenu {
        id: speedMenu
        objectName: "speedMenu"
        Instantiator {
            model: TVBottomBarRules.speedRates
            delegate: NimbMenuItem {
                required property var modelData
                text: TVBottomBarRules.speedLabel(modelData)
                onTriggered: row.view.viewModel.stage.setPlaybackRate(modelData) // qmllint disable unqualified
            }
            onObjectAdded: (index, object) => speedMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => speedMenu.removeItem(object)
        }
    }
}
