// The sidebar's recordings tab: the live recorder card (the missing ffmpeg
// banner, the idle panel with its duration chips and start button, or the
// running recording with its stop button), the live rewind card, the
// recording settings (quality row, container chips, folder), the saved
// recordings and the scheduled recordings card. The sidebar makes it anew
// each time the tab is chosen, so the duration starts at "Manual" and the
// folder is scanned again. Everything goes through RecordingsTabUIState.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Column {
    id: tab
    objectName: "sidebarRecordingsContent"
    property TVSidebarViewBase sidebar
    readonly property MainNimbTVViewBase view: sidebar.view
    readonly property RecordingsTabUIState ui: RecordingsTabUIState { viewModel: tab.view.viewModel }
    readonly property color recRed: Qt.rgba(255 / 255, 77 / 255, 109 / 255, 1)
    readonly property color cyan: Qt.rgba(56 / 255, 232 / 255, 255 / 255, 1)
    function t(en, tr) { return sidebar.t(en, tr) }
    function faded(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    spacing: 12

    component Card: NimbGlassCard {
        id: card
        default property alias items: cardColumn.data
        property real spacing: 8
        width: tab.width // qmllint disable unqualified
        padding: 11
        cornerRadius: 12
        Column {
            id: cardColumn
            width: parent.width
            spacing: card.spacing
        }
    }

    component Badge: Rectangle {
        property alias text: badgeText.text
        property color textColor: "white"
        property bool mono: false
        property int fontSize: 9
        width: badgeText.implicitWidth + 12
        height: badgeText.implicitHeight + 4
        radius: height / 2
        Text {
            id: badgeText
            anchors.centerIn: parent
            color: parent.textColor
            font.pixelSize: parent.fontSize
            font.weight: parent.mono ? Font.Black : Font.Bold
            font.family: parent.mono ? "monospace" : font.family
        }
    }

    // A chip of an equal-width row: selected chips are filled and outlined.
    component Chip: AbstractButton {
        id: chip
        property color tint: tab.recRed // qmllint disable unqualified
        property bool selected: false
        property bool mono: false
        property int fontSize: 10
        property string help: ""
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        topPadding: 5
        bottomPadding: 5
        ToolTip.visible: hovered && help !== ""
        ToolTip.text: help
        ToolTip.delay: 500
        background: Rectangle {
            radius: 7
            color: chip.selected ? tab.faded(chip.tint, chip.mono ? 0.32 : 0.38) // qmllint disable unqualified
                                 : Qt.rgba(1, 1, 1, chip.mono ? 0.06 : 0.07)
            border.width: chip.selected ? 0.8 : 0
            border.color: tab.faded(chip.tint, 0.8) // qmllint disable unqualified
        }
        contentItem: Text {
            text: chip.text
            horizontalAlignment: Text.AlignHCenter
            color: chip.selected ? "white" : Qt.rgba(1, 1, 1, chip.mono ? 0.68 : 0.7)
            font.pixelSize: chip.fontSize
            font.weight: chip.selected ? (chip.mono ? Font.Black : Font.Bold) : (chip.mono ? Font.DemiBold : Font.Medium)
            font.family: chip.mono ? "monospace" : font.family
        }
    }

    // A wide plain button with a rounded fill.
    component WideButton: AbstractButton {
        id: wide
        property color fill: tab.recRed // qmllint disable unqualified
        property string help: ""
        property Component leading: null
        width: parent ? parent.width : implicitWidth
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        topPadding: 7
        bottomPadding: 7
        ToolTip.visible: hovered && help !== ""
        ToolTip.text: help
        ToolTip.delay: 500
        background: Rectangle { radius: 9; color: wide.fill; opacity: wide.pressed ? 0.8 : 1 }
        contentItem: Item {
            implicitHeight: wideRow.implicitHeight
            Row {
                id: wideRow
                anchors.centerIn: parent
                spacing: 6
                Loader { anchors.verticalCenter: parent.verticalCenter; sourceComponent: wide.leading }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: wide.text
                    color: "white"
                    font.pixelSize: 12
                    font.bold: true
                }
            }
        }
    }

    // --- live recorder card ---
    Card {
        objectName: "recordingsLiveRecorderCard"
        padding: 12
        spacing: 10
        RowLayout {
            width: parent.width
            spacing: 6
            NimbSymbol {
                name: tab.ui.isRecording ? "record.circle.fill" : "record.circle"
                size: 14
                lineWidth: 2.4
                color: tab.recRed
            }
            Text {
                text: tab.t("Record Broadcast", "Yayını Kaydet")
                font.pixelSize: 13
                font.bold: true
                color: "white"
            }
            Item { Layout.fillWidth: true }
            Badge {
                objectName: "recordingsQualityBadge"
                text: tab.ui.qualityBadge
                textColor: Qt.rgba(1, 1, 1, 0.86)
                color: Qt.rgba(1, 1, 1, 0.12)
            }
            Badge {
                objectName: "recordingsFormatBadge"
                text: tab.ui.formatBadge
                mono: true
                textColor: tab.cyan
                color: tab.faded(tab.cyan, 0.16)
            }
        }

        // Missing ffmpeg: no start or stop control, only how to install it.
        Column {
            objectName: "recordingsMissingFFmpeg"
            visible: tab.ui.panel === "missingFFmpeg"
            width: parent.width
            spacing: 6
            Row {
                spacing: 5
                NimbSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "exclamationmark.triangle.fill"
                    size: 12
                    color: NimbTheme.warning
                }
                Text {
                    text: tab.t("ffmpeg Not Found", "ffmpeg Bulunamadı")
                    font.pixelSize: 12
                    font.bold: true
                    color: NimbTheme.warning
                }
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: tab.t("Install ffmpeg once (`sudo apt install ffmpeg`) to record live streams.",
                            "Canlı yayınları kaydetmek için Terminal'de bir kez `sudo apt install ffmpeg` kurun.")
                font.pixelSize: 11
                color: NimbTheme.textSecondary
            }
            NimbGlassButton {
                objectName: "recordingsCopyInstallCommand"
                text: tab.t("Copy `sudo apt install ffmpeg`", "`sudo apt install ffmpeg` Kopyala")
                fontSize: 11
                onClicked: tab.ui.copyInstallCommand()
            }
        }

        // Idle: what would be recorded, the duration and the start button.
        Column {
            objectName: "recordingsIdlePanel"
            visible: tab.ui.panel === "idle"
            width: parent.width
            spacing: 8
            Row {
                visible: tab.ui.hasRecordableBroadcast
                spacing: 6
                width: parent.width
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: NimbTheme.success
                }
                Text {
                    objectName: "recordingsBroadcastName"
                    width: parent.width - 12
                    text: tab.ui.broadcastName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, 0.9)
                }
            }
            Text {
                objectName: "recordingsTuneHint"
                visible: !tab.ui.hasRecordableBroadcast
                width: parent.width
                wrapMode: Text.Wrap
                text: tab.t("Tune any live TV or video channel to record it directly to disk.",
                            "Kaydetmek için herhangi bir canlı TV veya video kanalı açın.")
                font.pixelSize: 11
                color: NimbTheme.textSecondary
            }
            RowLayout {
                width: parent.width
                spacing: 4
                Repeater {
                    model: tab.ui.durationChips
                    delegate: Chip {
                        required property var modelData
                        objectName: "recordingsDurationChip"
                        text: modelData.label
                        selected: modelData.selected
                        onClicked: tab.ui.selectedDurationMinutes = modelData.minutes // qmllint disable unqualified
                    }
                }
            }
            WideButton {
                objectName: "recordingsStartButton"
                text: tab.ui.recordButtonLabel
                fill: tab.ui.hasRecordableBroadcast ? tab.faded(tab.recRed, 0.88) : Qt.rgba(1, 1, 1, 0.14)
                help: tab.t("Start Broadcast Recording (Ctrl+Shift+R)", "Yayın Kaydını Başlat (Ctrl+Shift+R)")
                leading: Component { Rectangle { width: 7; height: 7; radius: 3.5; color: "white" } }
                onClicked: tab.ui.start()
            }
            Row {
                objectName: "recordingsLastError"
                visible: tab.ui.lastErrorMessage !== ""
                width: parent.width
                spacing: 5
                NimbSymbol {
                    name: "exclamationmark.triangle.fill"
                    size: 10
                    color: NimbTheme.warning
                }
                Text {
                    width: parent.width - 15
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: tab.ui.lastErrorMessage
                    font.pixelSize: 11
                    color: NimbTheme.warning
                }
            }
        }

        // Recording: channel, summary, elapsed and remaining time, size; stop.
        Column {
            objectName: "recordingsActivePanel"
            visible: tab.ui.panel === "recording"
            width: parent.width
            spacing: 9
            Rectangle {
                width: parent.width
                height: status.implicitHeight + 18
                radius: 10
                color: tab.faded(tab.recRed, 0.18)
                border.width: 1
                border.color: tab.faded(tab.recRed, 0.65)
                Column {
                    id: status
                    x: 9
                    y: 9
                    width: parent.width - 18
                    spacing: 5
                    RowLayout {
                        width: parent.width
                        spacing: 6
                        Rectangle { width: 8; height: 8; radius: 4; color: tab.recRed }
                        Text {
                            objectName: "recordingsChannelName"
                            Layout.fillWidth: true
                            text: tab.ui.recordingChannelName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            font.bold: true
                            color: "white"
                        }
                        Text {
                            objectName: "recordingsActiveSummary"
                            text: tab.ui.activeSummary
                            font.pixelSize: 9
                            font.weight: Font.Black
                            font.family: "monospace"
                            color: tab.recRed
                        }
                    }
                    RowLayout {
                        width: parent.width
                        spacing: 10
                        Row {
                            spacing: 4
                            NimbSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "clock.arrow.circlepath"
                                size: 11
                                color: "white"
                            }
                            Text {
                                objectName: "recordingsElapsed"
                                text: tab.ui.elapsedText
                                font.pixelSize: 12
                                font.weight: Font.Black
                                font.family: "monospace"
                                color: "white"
                            }
                        }
                        Text {
                            objectName: "recordingsRemaining"
                            visible: text !== ""
                            text: tab.ui.remainingText
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            font.family: "monospace"
                            color: Qt.rgba(1, 1, 1, 0.72)
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            objectName: "recordingsSize"
                            text: tab.ui.recordedSizeText
                            font.pixelSize: 11
                            font.bold: true
                            font.family: "monospace"
                            color: tab.cyan
                        }
                    }
                }
            }
            WideButton {
                objectName: "recordingsStopButton"
                text: tab.t("Stop & Save Recording", "Kaydı Durdur ve Kaydet")
                leading: Component { Rectangle { width: 8; height: 8; radius: 1.5; color: "white" } }
                onClicked: tab.ui.stop()
            }
        }
    }

    // --- live rewind card, once the window has it ---
    Loader {
        objectName: "recordingsLiveRewindCard"
        active: tab.sidebar.liveRewindCardComponent !== null
        visible: active
        width: parent.width
        sourceComponent: tab.sidebar.liveRewindCardComponent
    }

    // --- recording settings ---
    Card {
        objectName: "recordingsSettingsCard"
        SidebarCardTitle {
            symbol: "gearshape.fill"
            text: tab.t("Quality, Format & Folder", "Kalite, Format & Klasör")
            color: tab.cyan
            bold: true
        }
        Loader {
            objectName: "recordingsQualityCard"
            active: tab.sidebar.recordingQualityCardComponent !== null
            visible: active
            width: parent.width
            sourceComponent: tab.sidebar.recordingQualityCardComponent
        }
        RowLayout {
            width: parent.width
            spacing: 5
            Repeater {
                model: tab.ui.formatChips
                delegate: Chip {
                    required property var modelData
                    objectName: "recordingsFormatChip"
                    text: modelData.label
                    selected: modelData.selected
                    help: modelData.tooltip
                    tint: tab.cyan // qmllint disable unqualified
                    mono: true
                    fontSize: 10
                    onClicked: tab.ui.chooseFormat(modelData.raw) // qmllint disable unqualified
                }
            }
        }
        Text {
            objectName: "recordingsFormatDescription"
            text: tab.ui.formatDescription
            font.pixelSize: 10
            color: Qt.rgba(1, 1, 1, 0.58)
        }
        Rectangle {
            width: parent.width
            height: folderRow.implicitHeight + 10
            radius: 7
            color: Qt.rgba(0, 0, 0, 0.28)
            Row {
                id: folderRow
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 16
                spacing: 6
                NimbSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "folder"
                    size: 10
                    color: tab.faded(tab.cyan, 0.85)
                }
                Text {
                    objectName: "recordingsFolderText"
                    width: parent.width - 16
                    text: tab.ui.folderText
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.pixelSize: 10
                    font.family: "monospace"
                    color: Qt.rgba(1, 1, 1, 0.82)
                }
            }
        }
        RowLayout {
            width: parent.width
            spacing: 6
            NimbGlassButton {
                objectName: "recordingsChangeFolder"
                Layout.fillWidth: true
                symbol: "folder.badge.plus"
                text: tab.t("Change Folder...", "Klasör Seç...")
                fontSize: 11
                onClicked: tab.ui.chooseFolder()
            }
            NimbGlassButton {
                objectName: "recordingsOpenFolder"
                symbol: "folder"
                text: tab.t("File Manager", "Dosya Yöneticisi")
                fontSize: 11
                onClicked: tab.ui.openFolder()
            }
            NimbGlassButton {
                objectName: "recordingsResetFolder"
                visible: tab.ui.showsResetFolder
                symbol: "arrow.uturn.backward"
                symbolSize: 10
                help: tab.t("Reset to Default Folder", "Varsayılan Klasöre Sıfırla")
                onClicked: tab.ui.resetFolder()
            }
        }
    }

    // --- saved recordings ---
    Card {
        objectName: "recordingsSavedCard"
        RowLayout {
            width: parent.width
            SidebarCardTitle {
                objectName: "recordingsSavedTitle"
                symbol: "folder.fill.badge.play"
                text: tab.ui.savedTitle
                color: "white"
                bold: true
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "recordingsRefreshButton"
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                implicitWidth: 18
                implicitHeight: 18
                ToolTip.visible: hovered
                ToolTip.text: tab.t("Refresh Recordings List", "Kayıt Listesini Yenile")
                ToolTip.delay: 500
                onClicked: tab.ui.refresh()
                contentItem: Item {
                    BusyIndicator {
                        anchors.fill: parent
                        visible: tab.ui.isRefreshing
                        running: visible
                    }
                    NimbSymbol {
                        anchors.centerIn: parent
                        visible: !tab.ui.isRefreshing
                        name: "arrow.clockwise"
                        size: 10.5
                        lineWidth: 2.4
                        color: Qt.rgba(1, 1, 1, 0.72)
                    }
                }
            }
        }
        Column {
            objectName: "recordingsEmptyState"
            visible: tab.ui.savedCount === 0
            width: parent.width
            topPadding: 12
            bottomPadding: 12
            spacing: 6
            NimbSymbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "waveform"
                size: 22
                color: Qt.rgba(1, 1, 1, 0.32)
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                text: tab.t("No saved broadcasts yet. Click Record while watching any channel to save it here.",
                            "Henüz kayıtlı yayın yok. Herhangi bir kanalı izlerken \"Yayını Kaydet\" düğmesine bastığınızda kayıtlarınız burada listelenir.")
                font.pixelSize: 11
                color: NimbTheme.textSecondary
            }
        }
        Column {
            visible: tab.ui.savedCount > 0
            width: parent.width
            spacing: 6
            Repeater {
                model: tab.ui.files
                delegate: Rectangle {
                    id: fileRow
                    required property int index
                    required property string displayTitle
                    required property string fileExtension
                    required property string detailText
                    objectName: "recordingsFileRow"
                    width: parent.width
                    height: rowLayout.implicitHeight + 12
                    radius: 8
                    color: Qt.rgba(1, 1, 1, 0.05)
                    RowLayout {
                        id: rowLayout
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 16
                        spacing: 7
                        AbstractButton {
                            objectName: "recordingsPlayButton"
                            Layout.fillWidth: true
                            focusPolicy: Qt.NoFocus
                            hoverEnabled: true
                            ToolTip.visible: hovered
                            ToolTip.text: tab.t("Play in NimbTV", "NimbTV'de Oynat") // qmllint disable unqualified
                            ToolTip.delay: 500
                            onClicked: tab.ui.play(fileRow.index) // qmllint disable unqualified
                            background: Item {}
                            contentItem: RowLayout {
                                spacing: 8
                                NimbSymbol {
                                    name: "play.fill"
                                    size: 16
                                    color: tab.cyan // qmllint disable unqualified
                                }
                                Column {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Row {
                                        width: parent.width
                                        spacing: 5
                                        Text {
                                            objectName: "recordingsFileTitle"
                                            width: Math.min(implicitWidth, parent.width - extBadge.width - 5)
                                            text: fileRow.displayTitle
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            font.pixelSize: 12
                                            font.weight: Font.DemiBold
                                            color: "white"
                                        }
                                        Badge {
                                            id: extBadge
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: fileRow.fileExtension
                                            mono: true
                                            fontSize: 8
                                            textColor: tab.cyan // qmllint disable unqualified
                                            color: tab.faded(tab.cyan, 0.16) // qmllint disable unqualified
                                        }
                                    }
                                    Text {
                                        objectName: "recordingsFileDetail"
                                        width: parent.width
                                        text: fileRow.detailText
                                        elide: Text.ElideRight
                                        font.pixelSize: 10
                                        font.family: "monospace"
                                        color: Qt.rgba(1, 1, 1, 0.55)
                                    }
                                }
                            }
                        }
                        TVBarIconButton {
                            objectName: "recordingsRevealButton"
                            symbol: "folder"
                            symbolSize: 10.5
                            tint: Qt.rgba(1, 1, 1, 0.7)
                            help: tab.t("Show in File Manager", "Dosya Yöneticisinde Göster") // qmllint disable unqualified
                            onClicked: tab.ui.reveal(fileRow.index) // qmllint disable unqualified
                        }
                        TVBarIconButton {
                            objectName: "recordingsTrashButton"
                            symbol: "trash"
                            symbolSize: 10
                            tint: tab.faded(NimbTheme.danger, 0.82) // qmllint disable unqualified
                            help: tab.t("Move to Trash", "Çöp Sepetine Taşı") // qmllint disable unqualified
                            onClicked: tab.ui.trash(fileRow.index) // qmllint disable unqualified
                        }
                    }
                }
            }
        }
    }

    // --- scheduled recordings, once the window has the card ---
    Loader {
        objectName: "recordingsScheduledCard"
        active: tab.sidebar.scheduledRecordingsCardComponent !== null
        visible: active
        width: parent.width
        sourceComponent: tab.sidebar.scheduledRecordingsCardComponent
    }
}
