// IPTV playlists' helpers: one chip per category group of the active profile
// (narrowing the channel list to that group, "All" for none) and a row that
// probes the profile's IPTV channels and cleans out the dead ones. Absent when
// the profile has neither groups nor IPTV channels.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

NimbGlassCard {
    id: card
    objectName: "iptvHealthCard"
    property NimbTVViewModel viewModel
    property color cyan: NimbTheme.stageCyan
    readonly property SidebarCardsUIState cards: SidebarCardsUIState { viewModel: card.viewModel }
    readonly property string lang: viewModel ? viewModel.language : ""
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }

    visible: cards.showsHealthCard
    implicitWidth: 348
    padding: 10
    cornerRadius: 12

    Column {
        width: parent.width
        spacing: 8

        Flickable {
            visible: card.cards.showsGroupChips
            width: parent.width
            height: chipRow.implicitHeight
            contentWidth: chipRow.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: chipRow
                spacing: 5
                Repeater {
                    model: card.cards.groupChips
                    AbstractButton {
                        id: chip
                        required property string title
                        required property string group
                        required property bool isSelected
                        objectName: "iptvGroupChip"
                        text: title
                        focusPolicy: Qt.NoFocus
                        leftPadding: 9
                        rightPadding: 9
                        topPadding: 4
                        bottomPadding: 4
                        onClicked: card.cards.selectGroup(group)
                        background: Rectangle {
                            radius: height / 2
                            color: chip.isSelected ? NimbTheme.withOpacity(card.cyan, 0.35) : Qt.rgba(1, 1, 1, 0.07)
                            border.width: 0.8
                            border.color: chip.isSelected ? NimbTheme.withOpacity(card.cyan, 0.75) : Qt.rgba(1, 1, 1, 0.10)
                        }
                        contentItem: Text {
                            text: chip.title
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            font.weight: chip.isSelected ? Font.Bold : Font.Medium
                            color: chip.isSelected ? "white" : Qt.rgba(1, 1, 1, 0.72)
                        }
                    }
                }
            }
        }

        RowLayout {
            visible: card.cards.showsHealthRow
            width: parent.width
            spacing: 6
            NimbGlassButton {
                objectName: "iptvHealthCheckButton"
                Layout.fillWidth: true
                symbol: "waveform.path.ecg"
                busy: card.cards.isCheckingHealth
                enabled: !card.cards.isCheckingHealth
                text: card.t("Check IPTV Health", "IPTV Sağlık Tara")
                fontSize: 11
                font.weight: Font.DemiBold
                topPadding: 4
                bottomPadding: 4
                onClicked: card.viewModel.services.runIPTVHealthCheck()
            }
            AbstractButton {
                id: cleanButton
                objectName: "iptvCleanButton"
                visible: card.cards.cleanButtonText !== ""
                text: card.cards.cleanButtonText
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                leftPadding: 11
                rightPadding: 11
                topPadding: 4
                bottomPadding: 4
                opacity: pressed ? 0.78 : 1
                onClicked: card.viewModel.services.purgeDeadIPTVChannels()
                background: Rectangle {
                    radius: 8
                    color: NimbTheme.surface2
                    border.width: 1
                    border.color: NimbTheme.borderSubtle
                }
                contentItem: Row {
                    spacing: 5
                    NimbSymbol { anchors.verticalCenter: parent.verticalCenter; name: "trash"; size: 11; color: NimbTheme.danger }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: cleanButton.text
                        font.pixelSize: 11
                        font.bold: true
                        color: NimbTheme.danger
                    }
                }
            }
        }
    }
}
