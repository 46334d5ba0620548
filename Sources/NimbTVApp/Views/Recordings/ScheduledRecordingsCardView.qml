// The scheduled recordings card: record a channel of the active profile every
// day at a time for a length. Three pickers and the channel picker compose
// the recording in the card's own ScheduledDVRUIState; "Schedule" hands it to
// the view model, which confirms in its toast. Below, every scheduled
// recording (of any profile) with its switch and trash button; nothing is
// drawn for an empty list. Without channels only a hint replaces the pickers.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

NimbGlassCard {
    id: card
    objectName: "scheduledRecordingsCard"
    property NimbTVViewModel viewModel
    readonly property ScheduledDVRUIState ui: ScheduledDVRUIState { viewModel: card.viewModel }
    readonly property string lang: viewModel ? viewModel.language : ""
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }
    readonly property color pink: Qt.rgba(1, 107 / 255, 138 / 255, 1)

    width: 348 // the sidebar's column; a host that sizes the card overrides it
    padding: 12
    cornerRadius: 12

    Column {
        width: parent.width
        spacing: 8

        SidebarCardTitle {
            symbol: "record.circle.fill"
            text: card.t("Scheduled DVR Recordings", "Zamanlanmış DVR Kayıtları")
            color: card.pink
        }

        RowLayout {
            visible: card.ui.hasChannels
            spacing: 5
            SidebarPicker {
                objectName: "scheduledHourPicker"
                Layout.preferredWidth: 52
                font.pixelSize: 11
                model: card.ui.hourChoices
                currentIndex: card.ui.hour
                onActivated: index => card.ui.chooseHourAt(index)
            }
            Text {
                text: ":"
                font.pixelSize: 12
                font.bold: true
                color: "white"
            }
            SidebarPicker {
                objectName: "scheduledMinutePicker"
                Layout.preferredWidth: 52
                font.pixelSize: 11
                model: card.ui.minuteChoices
                currentIndex: card.ui.minuteChoiceIndex
                onActivated: index => card.ui.chooseMinuteAt(index)
            }
            SidebarPicker {
                objectName: "scheduledLengthPicker"
                Layout.preferredWidth: 62
                font.pixelSize: 11
                model: card.ui.lengthChoices
                currentIndex: card.ui.lengthChoiceIndex
                onActivated: index => card.ui.chooseLengthAt(index)
            }
        }

        RowLayout {
            visible: card.ui.hasChannels
            width: parent.width
            spacing: 6
            SidebarPicker {
                objectName: "scheduledChannelPicker"
                Layout.fillWidth: true
                Layout.minimumWidth: 60
                font.pixelSize: 11
                model: card.ui.channelChoices
                textRole: "title"
                currentIndex: card.ui.channelChoiceIndex
                onActivated: index => card.ui.chooseChannelAt(index)
            }
            NimbPrimaryButton {
                objectName: "scheduledAddButton"
                text: card.t("Schedule", "Planla")
                font.pixelSize: 11
                topPadding: 5
                bottomPadding: 5
                leftPadding: 11
                rightPadding: 11
                onClicked: card.ui.schedule()
            }
        }

        Text {
            objectName: "scheduledNoChannelsHint"
            visible: !card.ui.hasChannels
            width: parent.width
            wrapMode: Text.Wrap
            text: card.t("Add channels first to schedule automatic DVR recordings.",
                         "Otomatik DVR kaydı planlamak için önce kanal ekleyin.")
            font.pixelSize: 11
            color: NimbTheme.textSecondary
        }

        Column {
            visible: card.ui.rules.count > 0
            width: parent.width
            spacing: 5
            Repeater {
                model: card.ui.rules
                Rectangle {
                    id: ruleRow
                    required property var ruleID
                    required property string timeText
                    required property string title
                    required property bool isEnabled
                    objectName: "scheduledRuleRow"
                    width: parent ? parent.width : 0
                    implicitHeight: ruleLayout.implicitHeight + 14
                    radius: 8
                    color: Qt.rgba(1, 1, 1, 0.05)
                    RowLayout {
                        id: ruleLayout
                        anchors.fill: parent
                        anchors.margins: 7
                        spacing: 6
                        Text {
                            objectName: "scheduledRuleTime"
                            text: ruleRow.timeText
                            font.pixelSize: 11
                            font.weight: Font.Black
                            font.family: "monospace"
                            color: card.pink
                        }
                        Text {
                            objectName: "scheduledRuleTitle"
                            Layout.fillWidth: true
                            text: ruleRow.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: "white"
                        }
                        CardMiniSwitch {
                            objectName: "scheduledRuleSwitch"
                            shown: ruleRow.isEnabled
                            // Either way the view model flips the rule.
                            onFlipRequested: card.viewModel.library.toggleScheduledDVR(ruleRow.ruleID)
                        }
                        AbstractButton {
                            objectName: "scheduledRuleDelete"
                            focusPolicy: Qt.NoFocus
                            onClicked: card.viewModel.library.deleteScheduledDVR(ruleRow.ruleID)
                            contentItem: NimbSymbol {
                                name: "trash"
                                size: 11
                                color: NimbTheme.withOpacity(NimbTheme.danger, 0.8)
                            }
                        }
                    }
                }
            }
        }
    }
}
