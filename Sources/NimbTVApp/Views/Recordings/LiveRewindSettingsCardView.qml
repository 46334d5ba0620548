// The live rewind card: the buffer's switch, its length (stepper and preset
// chips) and the status strip with the cache's Clear button; with
// `showPlaybackControls`, also the fill bar and the rewind row while the
// buffer runs, the save-buffer button and the quick clip buttons. It keeps
// nothing: the texts come from TimeshiftCardUIState, the buffer's live values
// from the view model's timeshift service, and every action is a view-model
// operation whose outcome the view model reports in its toast.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

NimbGlassCard {
    id: card
    objectName: "liveRewindCard"
    property NimbTVViewModel viewModel
    property bool showPlaybackControls: true
    readonly property TimeshiftCardUIState cardState: TimeshiftCardUIState { viewModel: card.viewModel }
    readonly property TVTimeshiftService timeshift: viewModel ? viewModel.timeshift : null
    readonly property bool isBuffering: !!timeshift && timeshift.isBuffering
    readonly property bool isExporting: !!timeshift && timeshift.isExportingClip
    readonly property string lang: viewModel ? viewModel.language : ""
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }
    readonly property color cyan: Qt.rgba(56 / 255, 232 / 255, 1, 1)

    width: 348 // the sidebar's column; a host that sizes the card overrides it
    padding: 12
    cornerRadius: 12

    component StepButton: AbstractButton {
        id: step
        property bool isPlus: false
        focusPolicy: Qt.NoFocus
        implicitWidth: 20
        implicitHeight: 18
        opacity: enabled ? 1 : 0.35
        background: Rectangle { radius: 5; color: Qt.rgba(1, 1, 1, 0.1) }
        contentItem: Item {
            Rectangle { anchors.centerIn: parent; width: 8; height: 2; color: "white" }
            Rectangle { anchors.centerIn: parent; width: 2; height: 8; color: "white"; visible: step.isPlus }
        }
    }

    Column {
        width: parent.width
        spacing: 9

        RowLayout {
            width: parent.width
            spacing: 6
            NimbSymbol { name: "clock.arrow.circlepath"; size: 13.5; color: card.cyan }
            Text {
                Layout.fillWidth: true
                text: card.t("Live Rewind Buffer (Timeshift)", "Canlı Geri Sarma Tamponu")
                elide: Text.ElideRight
                font.pixelSize: 13
                font.bold: true
                color: "white"
            }
            CardMiniSwitch {
                objectName: "liveRewindSwitch"
                shown: card.cardState.isEnabled
                onFlipRequested: wanted => card.viewModel.stage.setTimeshiftEnabled(wanted)
            }
        }

        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: card.t("Runs automatically by default on live channels so you can rewind anytime without clicking first. Temporary cache is wiped automatically on channel switch, window close, and app exit.",
                         "Canlı yayın açıldığında varsayılan olarak otomatik başlar — tıklama gerekmeden istediğin an geri sarabilirsin. Kanal değişince, pencere veya uygulama kapanınca geçici önbellek otomatik silinir.")
            font.pixelSize: 11
            color: NimbTheme.textSecondary
        }

        Column {
            width: parent.width
            spacing: 5
            RowLayout {
                width: parent.width
                Text {
                    Layout.fillWidth: true
                    text: card.t("Buffer Duration", "Geri Sarma Süresi")
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, 0.74)
                }
                Row {
                    spacing: 4
                    StepButton {
                        objectName: "liveRewindMinus"
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: card.cardState.canDecrease
                        onClicked: card.viewModel.stage.setTimeshiftBufferMinutes(card.cardState.bufferMinutes - 1)
                    }
                    Text {
                        objectName: "liveRewindMinutes"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(44, implicitWidth)
                        horizontalAlignment: Text.AlignHCenter
                        text: card.cardState.stepperText
                        font.pixelSize: 11
                        font.weight: Font.Black
                        font.family: "monospace"
                        color: card.cyan
                    }
                    StepButton {
                        objectName: "liveRewindPlus"
                        anchors.verticalCenter: parent.verticalCenter
                        isPlus: true
                        enabled: card.cardState.canIncrease
                        onClicked: card.viewModel.stage.setTimeshiftBufferMinutes(card.cardState.bufferMinutes + 1)
                    }
                }
            }
            RowLayout {
                width: parent.width
                spacing: 4
                Repeater {
                    model: card.cardState.presetChips
                    CardChipButton {
                        required property int minutes
                        required property string title
                        required isSelected
                        objectName: "liveRewindPreset"
                        text: title
                        accent: card.cyan
                        // Pressing the selected chip asks again; the view model ignores an unchanged length.
                        onClicked: card.viewModel.stage.setTimeshiftBufferMinutes(minutes)
                    }
                }
            }
        }

        Rectangle {
            width: parent.width
            implicitHeight: statusRow.implicitHeight + 10
            radius: 7
            color: Qt.rgba(0, 0, 0, 0.24)
            RowLayout {
                id: statusRow
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.topMargin: 5
                anchors.bottomMargin: 5
                spacing: 6
                NimbSymbol { name: "server.rack"; size: 10; color: NimbTheme.success }
                Text {
                    objectName: "liveRewindStatus"
                    Layout.fillWidth: true
                    text: card.cardState.statusText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    font.family: "monospace"
                    color: Qt.rgba(1, 1, 1, 0.76)
                }
                AbstractButton {
                    id: clearButton
                    objectName: "liveRewindClear"
                    visible: card.cardState.showsClearButton
                    focusPolicy: Qt.NoFocus
                    text: card.t("Clear", "Temizle")
                    onClicked: card.viewModel.stage.clearTimeshiftCache()
                    contentItem: Text {
                        text: clearButton.text
                        font.pixelSize: 10
                        font.bold: true
                        color: card.cyan
                    }
                }
            }
        }

        // The fill bar and the rewind row, while the buffer runs.
        Item {
            objectName: "liveRewindFillBar"
            visible: card.showPlaybackControls && card.isBuffering
            width: parent.width
            height: 5
            Rectangle { anchors.fill: parent; radius: 2.5; color: Qt.rgba(1, 1, 1, 0.1) }
            Rectangle {
                objectName: "liveRewindFill"
                height: parent.height
                width: card.cardState.fillBarWidth(parent.width, card.timeshift ? card.timeshift.fillProgress : 0)
                radius: 2.5
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: card.cyan }
                    GradientStop { position: 1; color: Qt.rgba(124 / 255, 164 / 255, 1, 1) }
                }
            }
        }
        RowLayout {
            objectName: "liveRewindRow"
            visible: card.showPlaybackControls && card.isBuffering
            width: parent.width
            spacing: 5
            NimbGlassButton {
                objectName: "liveRewindBack30"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                symbol: "gobackward.30"
                text: "-30s"
                fontSize: 10
                enabled: !!card.timeshift && card.timeshift.canRewind
                onClicked: card.viewModel.stage.rewindBroadcast(30)
            }
            NimbGlassButton {
                objectName: "liveRewindBack15"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                symbol: "gobackward.15"
                text: "-15s"
                fontSize: 10
                enabled: !!card.timeshift && card.timeshift.canRewind
                onClicked: card.viewModel.stage.rewindBroadcast(15)
            }
            NimbPrimaryButton {
                objectName: "liveRewindLive"
                visible: !!card.viewModel && !!card.viewModel.stage.primarySlot && card.viewModel.stage.primarySlot.isTimeshiftPlayback
                text: card.t("Live", "Canlı")
                font.pixelSize: 10
                font.bold: true
                topPadding: 5
                bottomPadding: 5
                leftPadding: 10
                rightPadding: 10
                onClicked: card.viewModel.stage.returnToLiveEdge()
            }
        }

        // Saving the buffer as a clip.
        AbstractButton {
            id: saveButton
            objectName: "liveRewindSaveBuffer"
            visible: card.showPlaybackControls
            width: parent.width
            focusPolicy: Qt.NoFocus
            enabled: !card.isExporting
            text: card.cardState.saveBufferTitle
            topPadding: 7
            bottomPadding: 7
            onClicked: card.cardState.saveClip(0)
            background: Rectangle {
                radius: 9
                color: Qt.rgba(card.cyan.r, card.cyan.g, card.cyan.b, 0.32)
                border.width: 0.9
                border.color: Qt.rgba(card.cyan.r, card.cyan.g, card.cyan.b, 0.7)
            }
            contentItem: Item {
                implicitHeight: saveRow.implicitHeight
                Row {
                    id: saveRow
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width)
                    spacing: 6
                    BusyIndicator {
                        objectName: "liveRewindSaveSpinner"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: card.isExporting
                        running: visible
                        width: 14
                        height: 14
                        padding: 0
                    }
                    NimbSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !card.isExporting
                        name: "arrow.down.to.line"
                        size: 12
                        color: "white"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, saveButton.availableWidth - 20)
                        text: saveButton.text
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        font.bold: true
                        color: "white"
                    }
                }
            }
        }
        RowLayout {
            visible: card.showPlaybackControls
            width: parent.width
            spacing: 4
            Repeater {
                model: card.cardState.quickClips
                CardChipButton {
                    required property int seconds
                    required property string title
                    objectName: "liveRewindQuickClip"
                    text: title
                    monospaced: false
                    idleFill: 0.07
                    idleTextColor: Qt.rgba(1, 1, 1, 0.82)
                    enabled: !card.isExporting
                    onClicked: card.cardState.saveClip(seconds)
                }
            }
        }
    }
}
