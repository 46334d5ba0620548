// Two cards of the packs tab: the daily auto-schedule (a time, a profile and
// radio mode make a rule that switches to that profile every day; rules can
// be switched off and deleted) and the channel pack (export all profiles,
// walls and rules as one .nimbtv file, or import one). The rule being
// composed lives in the view's own ScheduleCardUIState.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Column {
    id: cards
    objectName: "scheduleAndBundleCards"
    property NimbTVViewModel viewModel
    readonly property ScheduleCardUIState ui: ScheduleCardUIState { viewModel: cards.viewModel }
    readonly property string lang: viewModel ? viewModel.language : ""
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }
    readonly property color warm: Qt.rgba(255 / 255, 169 / 255, 92 / 255, 1)

    width: 348 // the sidebar's column; a host that sizes the card overrides it
    spacing: 12

    component CardTitle: Row {
        property string symbol
        property string text
        property color color
        spacing: 6
        NimbSymbol { anchors.verticalCenter: parent.verticalCenter; name: parent.symbol; size: 13; color: parent.color }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: parent.text
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: parent.color
        }
    }

    component CardNote: Text {
        width: parent.width
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: NimbTheme.textSecondary
    }

    component SmallPicker: SidebarPicker {}

    // A small switch: a capsule track with a round knob.
    component MiniSwitch: Switch {
        id: toggle
        focusPolicy: Qt.NoFocus
        padding: 0
        spacing: 6
        implicitWidth: text !== "" ? contentItem.implicitWidth : indicator.implicitWidth
        implicitHeight: Math.max(indicator.implicitHeight, contentItem.implicitHeight)
        indicator: Rectangle {
            x: toggle.leftPadding
            y: (toggle.height - height) / 2
            implicitWidth: 28
            implicitHeight: 16
            radius: height / 2
            color: toggle.checked ? NimbTheme.success : Qt.rgba(1, 1, 1, 0.18)
            Rectangle {
                x: toggle.checked ? parent.width - width - 2 : 2
                y: 2
                width: parent.height - 4
                height: width
                radius: width / 2
                color: "white"
            }
        }
        contentItem: Text {
            leftPadding: toggle.text !== "" ? toggle.indicator.width + toggle.spacing : 0
            verticalAlignment: Text.AlignVCenter
            text: toggle.text
            font: toggle.font
            color: "white"
        }
    }

    NimbGlassCard {
        objectName: "scheduleCard"
        width: parent.width
        padding: 12
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 8

            CardTitle {
                symbol: "clock.arrow.circlepath"
                text: cards.t("Daily Auto-Schedule", "Zamanlanmış Günlük Akış")
                color: cards.warm
            }
            CardNote {
                text: cards.t("Automatically switch TV profiles at specific times of day (e.g. 08:30 News, 10:00 Focus Radio, 21:00 Documentary).",
                              "Günün belirli saatlerinde profil ve Radyo modunu otomatik değiştirin (ör. 08:30 Haber, 10:00 Odak Radyo, 21:00 Belgesel).")
            }

            RowLayout {
                width: parent.width
                spacing: 6
                SmallPicker {
                    objectName: "scheduleHourPicker"
                    Layout.preferredWidth: 56
                    model: cards.ui.hourChoices
                    currentIndex: cards.ui.hour
                    onActivated: index => cards.ui.hour = index
                }
                Text {
                    text: ":"
                    font.pixelSize: 12
                    font.bold: true
                    color: "white"
                }
                SmallPicker {
                    objectName: "scheduleMinutePicker"
                    Layout.preferredWidth: 56
                    model: cards.ui.minuteChoices
                    currentIndex: cards.ui.minuteChoiceIndex
                    onActivated: index => cards.ui.chooseMinuteAt(index)
                }
                SmallPicker {
                    objectName: "scheduleProfilePicker"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 60
                    model: cards.ui.profileChoices
                    textRole: "name"
                    currentIndex: cards.ui.profileChoiceIndex
                    onActivated: index => cards.ui.chooseProfileAt(index)
                }
            }

            RowLayout {
                width: parent.width
                MiniSwitch {
                    objectName: "scheduleRadioSwitch"
                    text: cards.t("Radio Mode", "Radyo Modu")
                    checked: cards.ui.enableRadio
                    onToggled: cards.ui.enableRadio = checked
                    font.pixelSize: 11
                }
                Item { Layout.fillWidth: true }
                NimbPrimaryButton {
                    objectName: "scheduleAddRuleButton"
                    text: cards.t("Add Rule", "Kural Ekle")
                    font.pixelSize: 12
                    topPadding: 5
                    bottomPadding: 5
                    onClicked: cards.ui.addRule()
                }
            }

            Column {
                visible: !!cards.ui.rules && cards.ui.rules.count > 0
                width: parent.width
                spacing: 5
                Repeater {
                    model: cards.ui.rules
                    Rectangle {
                        id: ruleRow
                        required property var ruleID
                        required property string timeText
                        required property string profileName
                        required property bool enableRadioMode
                        required property bool isEnabled
                        objectName: "scheduleRuleRow"
                        width: parent ? parent.width : 0
                        implicitHeight: ruleLayout.implicitHeight + 14
                        radius: 8
                        color: Qt.rgba(1, 1, 1, 0.05)
                        RowLayout {
                            id: ruleLayout
                            anchors.fill: parent
                            anchors.margins: 7
                            spacing: 7
                            Text {
                                objectName: "scheduleRuleTime"
                                text: ruleRow.timeText
                                font.pixelSize: 11
                                font.weight: Font.Black
                                font.family: "monospace"
                                color: cards.warm
                            }
                            Text {
                                objectName: "scheduleRuleProfile"
                                Layout.fillWidth: true
                                text: ruleRow.profileName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: "white"
                            }
                            NimbSymbol {
                                objectName: "scheduleRuleRadio"
                                visible: ruleRow.enableRadioMode
                                name: "antenna.radiowaves.left.and.right"
                                size: 11
                                color: NimbTheme.stageCyan
                            }
                            MiniSwitch {
                                objectName: "scheduleRuleSwitch"
                                // The view model flips the rule; the switch only shows it.
                                checked: ruleRow.isEnabled
                                onToggled: {
                                    checked = Qt.binding(() => ruleRow.isEnabled)
                                    cards.viewModel.library.toggleScheduleRule(ruleRow.ruleID)
                                }
                            }
                            AbstractButton {
                                objectName: "scheduleRuleDelete"
                                focusPolicy: Qt.NoFocus
                                onClicked: cards.viewModel.library.deleteScheduleRule(ruleRow.ruleID)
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

    NimbGlassCard {
        objectName: "bundleCard"
        width: parent.width
        padding: 12
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 8
            CardTitle {
                symbol: "doc.on.doc"
                text: cards.t("Share / Backup Pack (.nimbtv)", "Profil & Kanal Paketi (.nimbtv)")
                color: NimbTheme.stageCyan
            }
            CardNote {
                text: cards.t("Export all profiles, hybrid channels, filters, mosaics, and schedules as one .nimbtv file.",
                              "Tüm profillerini, kanallarını, mozaiklerini ve günlük akışlarını tek .nimbtv dosyasıyla yedekle veya paylaş.")
            }
            RowLayout {
                width: parent.width
                spacing: 8
                NimbGlassButton {
                    objectName: "bundleExportButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    symbol: "arrow.up"
                    text: cards.t("Export .nimbtv", "Dışa Aktar")
                    fontSize: 11.5
                    onClicked: cards.viewModel.library.presentExportNimbTVBundlePanel()
                }
                NimbGlassButton {
                    objectName: "bundleImportButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    symbol: "arrow.down"
                    text: cards.t("Import .nimbtv", "İçe Aktar")
                    fontSize: 11.5
                    onClicked: cards.viewModel.library.presentImportNimbTVBundlePanel()
                }
            }
        }
    }
}
