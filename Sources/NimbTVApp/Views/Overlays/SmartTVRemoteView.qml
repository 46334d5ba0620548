// The on-screen remote over the stage: a now-playing screen, the direction
// ring, the channel rocker and function keys, an action row, the record bar,
// the replay keys and a keypad for the first nine channels. Every key calls
// one operation through SmartTVRemoteUIState; the remote keeps only where it
// has been dragged to (RemoteDragUIState, dragged by its header and never
// past the point where the header would leave the stage).
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Item {
    id: root
    objectName: "smartTVRemote"
    property NimbTVViewModel viewModel: null

    readonly property SmartTVRemoteUIState remote: SmartTVRemoteUIState { viewModel: root.viewModel }
    // The stage the remote lies on: the layer that holds the remote's loader.
    readonly property Item stageItem: parent && parent.parent ? parent.parent : null
    readonly property RemoteDragUIState drag: RemoteDragUIState {
        homeRect: Qt.rect((root.parent ? root.parent.x : 0) + root.x, (root.parent ? root.parent.y : 0) + root.y,
                          root.width, root.height)
        stageSize: Qt.size(root.stageItem ? root.stageItem.width : 0, root.stageItem ? root.stageItem.height : 0)
        headerHeight: header.height + 13
    }

    readonly property color accent: remote.accent
    readonly property color cyan: Qt.rgba(56 / 255, 232 / 255, 1, 1)
    readonly property color recRed: Qt.rgba(1, 77 / 255, 109 / 255, 1)
    readonly property color muteRed: Qt.rgba(1, 100 / 255, 124 / 255, 1)
    readonly property color phoneGreen: Qt.rgba(62 / 255, 230 / 255, 168 / 255, 1)
    readonly property color sleepOrange: Qt.rgba(1, 169 / 255, 92 / 255, 1)
    function t(en, tr) { return NimbQmlText.t(en, tr, remote.languageCode) }
    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    implicitWidth: 210
    implicitHeight: column.implicitHeight + 26
    transform: Translate {
        x: root.drag.totalOffset.x
        y: root.drag.totalOffset.y
    }

    // Swallows clicks between the keys so they never reach the picture.
    MouseArea { anchors.fill: parent }

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 12
        anchors.bottomMargin: -12
        radius: 28
        color: Qt.rgba(0, 0, 0, 0.35)
    }
    Rectangle {
        anchors.fill: parent
        radius: 26
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.2)
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(22 / 255, 29 / 255, 66 / 255, 0.92) }
            GradientStop { position: 1; color: Qt.rgba(10 / 255, 14 / 255, 34 / 255, 0.96) }
        }
    }

    ColumnLayout {
        id: column
        x: 13
        y: 13
        width: root.width - 26
        spacing: 10

        // 1. Header: the drag handle.
        Item {
            id: header
            objectName: "remoteHeader"
            Layout.fillWidth: true
            implicitHeight: 20

            MouseArea {
                id: dragArea
                objectName: "remoteHeaderDragArea"
                anchors.fill: parent
                cursorShape: dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                property point pressScene
                property point translation
                property bool dragging: false
                function sceneTranslation(mouse) {
                    const p = mapToItem(null, mouse.x, mouse.y)
                    return Qt.point(p.x - pressScene.x, p.y - pressScene.y)
                }
                onPressed: mouse => {
                    pressScene = mapToItem(null, mouse.x, mouse.y)
                    dragging = false
                }
                onPositionChanged: mouse => {
                    translation = sceneTranslation(mouse)
                    // A move under 10 points is a click, not a drag.
                    if (!dragging && Math.hypot(translation.x, translation.y) >= 10)
                        dragging = true
                    if (dragging)
                        root.drag.dragChanged(translation)
                }
                onReleased: {
                    if (dragging)
                        root.drag.dragEnded(translation)
                    dragging = false
                }
                onCanceled: {
                    if (dragging)
                        root.drag.dragEnded(translation)
                    dragging = false
                }
            }
            RowLayout {
                anchors.fill: parent
                spacing: 6
                NimbBrandMark {
                    size: 13
                    Layout.alignment: Qt.AlignVCenter
                }
                Text {
                    text: "NIMBTV"
                    color: Qt.rgba(1, 1, 1, 0.75)
                    font.family: "monospace"
                    font.pixelSize: 10
                    font.weight: Font.Black
                    Layout.alignment: Qt.AlignVCenter
                }
                Item { Layout.fillWidth: true }
                AbstractButton {
                    id: phoneKey
                    objectName: "remoteKey_phone"
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    implicitWidth: 20
                    implicitHeight: 20
                    Layout.alignment: Qt.AlignVCenter
                    ToolTip.visible: hovered
                    ToolTip.text: root.t("Phone Wi-Fi Remote (QR)", "Telefon Wi-Fi Kumandası (QR)")
                    ToolTip.delay: 500
                    onClicked: root.remote.openPhoneRemote()
                    background: Item {}
                    contentItem: Item {
                        NimbSymbol {
                            anchors.centerIn: parent
                            name: "qrcode"
                            size: 10.5
                            color: root.remote.isPhoneRemoteRunning ? root.phoneGreen : Qt.rgba(1, 1, 1, 0.65)
                        }
                    }
                }
                AbstractButton {
                    objectName: "remoteKey_close"
                    focusPolicy: Qt.NoFocus
                    implicitWidth: 20
                    implicitHeight: 20
                    Layout.alignment: Qt.AlignVCenter
                    onClicked: root.remote.close()
                    background: Rectangle {
                        radius: width / 2
                        color: Qt.rgba(1, 1, 1, 0.08)
                    }
                    contentItem: Item {
                        NimbSymbol {
                            anchors.centerIn: parent
                            name: "xmark"
                            size: 9.5
                            color: Qt.rgba(1, 1, 1, 0.62)
                        }
                    }
                }
            }
        }

        // 2. Now-playing screen.
        Rectangle {
            objectName: "remoteScreen"
            Layout.fillWidth: true
            implicitHeight: screenColumn.implicitHeight + 14
            radius: 10
            color: Qt.rgba(0, 0, 0, 0.45)
            border.width: 0.8
            border.color: root.withAlpha(root.accent, 0.35)
            ColumnLayout {
                id: screenColumn
                x: 10
                y: 7
                width: parent.width - 20
                spacing: 2
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 5
                    Text {
                        objectName: "remoteChannelLabel"
                        text: root.remote.channelLabel
                        textFormat: Text.PlainText
                        color: root.remote.channelLabelIsWorld ? root.cyan : root.accent
                        font.family: "monospace"
                        font.pixelSize: 11
                        font.weight: Font.Black
                    }
                    Rectangle {
                        objectName: "remoteLiveDot"
                        visible: root.remote.showsLiveDot
                        implicitWidth: 6
                        implicitHeight: 6
                        radius: 3
                        color: root.recRed
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "remoteLayoutBadge"
                        text: root.remote.layoutBadge
                        color: Qt.rgba(1, 1, 1, 0.55)
                        font.family: "monospace"
                        font.pixelSize: 9
                        font.bold: true
                    }
                }
                Text {
                    objectName: "remoteTitle"
                    Layout.fillWidth: true
                    text: root.remote.title
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 12
                    font.bold: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }

        // 3. Direction ring.
        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 112
            implicitHeight: 112
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Qt.rgba(1, 1, 1, 0.07)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.14)
            }
            RemoteRingKey {
                objectName: "remoteKey_volumeUp"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 3
                symbol: "speaker.plus.fill"
                help: "Vol +"
                onClicked: root.remote.volumeUp()
            }
            RemoteRingKey {
                objectName: "remoteKey_volumeDown"
                anchors.horizontalCenter: parent.horizontalCenter
                y: parent.height - 3 - height
                symbol: "speaker.minus.fill"
                help: "Vol −"
                onClicked: root.remote.volumeDown()
            }
            RemoteRingKey {
                objectName: "remoteKey_previousProgram"
                anchors.verticalCenter: parent.verticalCenter
                x: 3
                symbol: "backward.end.fill"
                help: root.t("Prev Program", "Önceki Program")
                onClicked: root.remote.previousProgram()
            }
            RemoteRingKey {
                objectName: "remoteKey_nextProgram"
                anchors.verticalCenter: parent.verticalCenter
                x: parent.width - 3 - width
                symbol: "forward.end.fill"
                help: root.t("Next Program", "Sonraki Program")
                onClicked: root.remote.nextProgram()
            }
            AbstractButton {
                objectName: "remoteKey_playPause"
                anchors.centerIn: parent
                focusPolicy: Qt.NoFocus
                implicitWidth: 44
                implicitHeight: 44
                opacity: pressed ? 0.75 : 1
                onClicked: root.remote.togglePlayPause()
                background: Rectangle {
                    radius: width / 2
                    color: root.withAlpha(root.accent, 0.48)
                    border.width: 1.2
                    border.color: root.withAlpha(root.accent, 0.9)
                }
                contentItem: Item {
                    NimbSymbol {
                        objectName: "remotePlayPauseSymbol"
                        anchors.centerIn: parent
                        name: root.remote.isPlaying ? "pause.fill" : "play.fill"
                        size: 15
                        color: "white"
                    }
                }
            }
        }

        // 4. Channel rocker and function grid.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                implicitWidth: 64
                implicitHeight: rocker.implicitHeight
                radius: 14
                color: Qt.rgba(1, 1, 1, 0.09)
                border.width: 0.9
                border.color: Qt.rgba(1, 1, 1, 0.14)
                Column {
                    id: rocker
                    width: parent.width
                    spacing: 2
                    Repeater {
                        model: [{ name: "remoteKey_channelUp", symbol: "chevron.up", delta: 1 },
                                { name: "remoteKey_channelDown", symbol: "chevron.down", delta: -1 }]
                        delegate: Column {
                            id: rockerPart
                            required property var modelData
                            width: rocker.width
                            Text {
                                visible: rockerPart.modelData.delta < 0
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "CH"
                                color: Qt.rgba(1, 1, 1, 0.5)
                                font.family: "monospace"
                                font.pixelSize: 9
                                font.weight: Font.Black
                            }
                            AbstractButton {
                                objectName: rockerPart.modelData.name
                                width: parent.width
                                implicitHeight: 28
                                focusPolicy: Qt.NoFocus
                                opacity: pressed ? 0.6 : 1
                                onClicked: rockerPart.modelData.delta > 0 ? root.remote.channelUp()
                                                                          : root.remote.channelDown()
                                background: Item {}
                                contentItem: Item {
                                    NimbSymbol {
                                        anchors.centerIn: parent
                                        name: rockerPart.modelData.symbol
                                        size: 12
                                        color: "white"
                                        lineWidth: 2.6
                                    }
                                }
                            }
                        }
                    }
                }
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 3
                columnSpacing: 6
                rowSpacing: 6
                RemoteCapsuleKey {
                    objectName: "remoteKey_lastChannel"
                    Layout.fillWidth: true
                    symbol: "arrow.uturn.backward"
                    help: "LAST (0)"
                    onClicked: root.remote.lastChannel()
                }
                RemoteCapsuleKey {
                    objectName: "remoteKey_guide"
                    Layout.fillWidth: true
                    symbol: "list.bullet.rectangle"
                    active: root.remote.isGuideVisible
                    highlight: root.accent
                    help: "EPG (G)"
                    onClicked: root.remote.toggleGuide()
                }
                RemoteCapsuleKey {
                    objectName: "remoteKey_multiview"
                    Layout.fillWidth: true
                    symbol: "square.grid.2x2"
                    active: root.remote.isMultiview
                    highlight: root.accent
                    help: "Multiview (M)"
                    onClicked: root.remote.nextMultiviewLayout()
                }
                RemoteCapsuleKey {
                    objectName: "remoteKey_subtitles"
                    Layout.fillWidth: true
                    symbol: "captions.bubble"
                    active: root.remote.subtitlesEnabled
                    highlight: root.accent
                    help: "CC (S)"
                    onClicked: root.remote.toggleSubtitles()
                }
                RemoteCapsuleKey {
                    objectName: "remoteKey_radio"
                    Layout.fillWidth: true
                    symbol: "radio"
                    active: root.remote.radioModeEnabled
                    highlight: root.accent
                    help: root.t("Radio Mode", "Radyo Modu")
                    onClicked: root.remote.toggleRadioMode()
                }
                RemoteCapsuleKey {
                    objectName: "remoteKey_sleep"
                    Layout.fillWidth: true
                    symbol: "moon.zzz.fill"
                    active: root.remote.sleepTimerOn
                    highlight: root.sleepOrange
                    help: root.t("Sleep Timer", "Uyku Zamanlayıcı")
                    onClicked: root.remote.cycleSleepTimer()
                }
            }
        }

        // 5. Action row.
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            RemoteCapsuleKey {
                objectName: "remoteKey_favorite"
                Layout.fillWidth: true
                symbol: "hand.thumbsup.fill"
                help: root.t("Favorite", "Favori")
                onClicked: root.remote.likeProgram()
            }
            RemoteCapsuleKey {
                objectName: "remoteKey_random"
                Layout.fillWidth: true
                symbol: "dice.fill"
                help: root.t("Random Surf", "Rastgele Sörf")
                onClicked: root.remote.surfRandom()
            }
            RemoteCapsuleKey {
                objectName: "remoteKey_mute"
                Layout.fillWidth: true
                symbol: root.remote.isMuted ? "speaker.slash.fill" : "speaker.wave.2.fill"
                active: root.remote.isMuted
                highlight: root.muteRed
                help: root.t("Mute", "Sessiz")
                onClicked: root.remote.toggleMute()
            }
            RemoteCapsuleKey {
                objectName: "remoteKey_skip"
                Layout.fillWidth: true
                symbol: "hand.thumbsdown.fill"
                help: root.t("Skip & Hide", "Geç")
                onClicked: root.remote.skipAndHide()
            }
        }

        // 6. Record bar.
        AbstractButton {
            objectName: "remoteKey_record"
            Layout.fillWidth: true
            implicitHeight: 27
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            opacity: pressed ? 0.75 : 1
            ToolTip.visible: hovered
            ToolTip.text: root.t("Record / Stop Broadcast (Ctrl+Shift+R)", "Yayını Kaydet / Durdur (Ctrl+Shift+R)")
            ToolTip.delay: 500
            onClicked: root.remote.toggleRecording()
            background: Rectangle {
                radius: 9
                color: root.withAlpha(root.recRed, root.remote.isRecording ? 0.65 : 0.18)
                border.width: 0.9
                border.color: root.withAlpha(root.recRed, root.remote.isRecording ? 0.95 : 0.45)
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    NimbSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.remote.isRecording ? "stop.circle.fill" : "record.circle.fill"
                        size: 11
                        color: root.remote.isRecording ? "white" : root.recRed
                    }
                    Text {
                        objectName: "remoteRecordText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.remote.recordText
                        color: "white"
                        font.pixelSize: 11
                        font.bold: true
                    }
                }
            }
        }

        // 7. Replay keys.
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: [{ name: "remoteKey_rewind", symbol: "gobackward.15", cyan: false },
                        { name: "remoteKey_clip", symbol: "clock.arrow.circlepath", cyan: true }]
                delegate: AbstractButton {
                    id: replayKey
                    required property var modelData
                    readonly property color tint: modelData.cyan ? root.cyan : "white"
                    objectName: modelData.name
                    Layout.fillWidth: true
                    implicitHeight: 25
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    opacity: pressed ? 0.75 : 1
                    ToolTip.visible: hovered
                    ToolTip.text: modelData.cyan ? root.remote.clipHelp
                                                 : root.t("Rewind 15 Seconds", "15 Saniye Geri Sar")
                    ToolTip.delay: 500
                    onClicked: modelData.cyan ? root.remote.saveClip() : root.remote.rewind15()
                    background: Rectangle {
                        radius: 8
                        color: replayKey.modelData.cyan ? root.withAlpha(root.cyan, 0.14) : Qt.rgba(1, 1, 1, 0.08)
                        border.width: 0.8
                        border.color: replayKey.modelData.cyan ? root.withAlpha(root.cyan, 0.38)
                                                               : Qt.rgba(1, 1, 1, 0.14)
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 4
                            NimbSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: replayKey.modelData.symbol
                                size: 11
                                color: replayKey.modelData.cyan ? root.cyan : Qt.rgba(1, 1, 1, 0.9)
                            }
                            Text {
                                objectName: replayKey.modelData.name + "Text"
                                anchors.verticalCenter: parent.verticalCenter
                                text: replayKey.modelData.cyan ? root.remote.clipText : "-15s"
                                color: replayKey.modelData.cyan ? root.cyan : Qt.rgba(1, 1, 1, 0.9)
                                font.pixelSize: 10
                                font.bold: true
                            }
                        }
                    }
                }
            }
        }

        // 8. Keypad: the first nine channels of the profile.
        GridLayout {
            Layout.fillWidth: true
            columns: 3
            columnSpacing: 6
            rowSpacing: 6
            Repeater {
                model: root.remote.keypad
                delegate: RemoteKeypadKey {
                    id: keypadKey
                    objectName: "remoteKeypadKey"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 10
                    onClicked: root.remote.tuneNumber(keypadKey.number)
                }
            }
        }
    }
}
