// The performance card of the settings tab: the three profiles with their
// captions, the chosen profile's badge and summary, the pause-when-minimised
// switch, the limits the profile sets (not measurements) and the button that
// empties the logo cache. The card holds nothing; it follows the settings.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

NimbGlassCard {
    id: card
    objectName: "performanceCard"
    property NimbTVViewModel viewModel
    readonly property FeatureCardsUIState cardsState: FeatureCardsUIState { viewModel: card.viewModel }
    readonly property string lang: viewModel ? viewModel.language : ""
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }
    readonly property color cyan: Qt.rgba(56 / 255, 232 / 255, 255 / 255, 1)
    readonly property color mint: Qt.rgba(52 / 255, 211 / 255, 153 / 255, 1)

    width: 348 // the sidebar's column; a host that sizes the card overrides it
    padding: 12
    cornerRadius: 12

    Column {
        width: parent.width
        spacing: 9

        RowLayout {
            width: parent.width
            spacing: 6
            NimbSymbol { name: "waveform.path.ecg"; size: 13.5; color: card.mint }
            Text {
                text: card.t("Performance & Resources", "Performans & Kaynak Yönetimi")
                font.pixelSize: 13
                font.bold: true
                color: "white"
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                implicitWidth: badgeText.implicitWidth + 12
                implicitHeight: badgeText.implicitHeight + 4
                radius: height / 2
                color: NimbTheme.withOpacity(card.mint, 0.16)
                Text {
                    id: badgeText
                    objectName: "performanceBadge"
                    anchors.centerIn: parent
                    text: card.cardsState.performanceTitle
                    font.pixelSize: 9
                    font.weight: Font.Black
                    font.family: "monospace"
                    color: card.mint
                }
            }
        }

        RowLayout {
            width: parent.width
            spacing: 5
            Repeater {
                model: card.cardsState.performanceProfiles
                AbstractButton {
                    id: profileButton
                    required property string profile
                    required property string title
                    required property string caption
                    required property bool isSelected
                    objectName: "performanceProfileButton"
                    text: title
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    focusPolicy: Qt.NoFocus
                    topPadding: 6
                    bottomPadding: 6
                    leftPadding: 4
                    rightPadding: 4
                    onClicked: card.cardsState.choosePerformanceProfile(profile)
                    background: Rectangle {
                        radius: 8
                        color: profileButton.isSelected ? NimbTheme.withOpacity(card.mint, 0.24) : Qt.rgba(1, 1, 1, 0.06)
                        border.width: profileButton.isSelected ? 0.9 : 0
                        border.color: NimbTheme.withOpacity(card.mint, 0.82)
                    }
                    contentItem: Column {
                        spacing: 2
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: profileButton.title
                            font.pixelSize: 10
                            font.weight: profileButton.isSelected ? Font.Black : Font.DemiBold
                            color: profileButton.isSelected ? "white" : Qt.rgba(1, 1, 1, 0.72)
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: profileButton.caption
                            font.pixelSize: 9
                            font.weight: Font.Medium
                            font.family: "monospace"
                            color: profileButton.isSelected ? card.mint : Qt.rgba(1, 1, 1, 0.48)
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }

        Text {
            objectName: "performanceSummary"
            width: parent.width
            wrapMode: Text.Wrap
            text: card.cardsState.performanceSummary
            font.pixelSize: 10
            color: NimbTheme.textSecondary
        }

        FeatureCardSwitch {
            objectName: "performancePauseSwitch"
            accent: card.mint
            text: card.t("Pause playback when window is minimized", "Pencere küçültülünce yayını duraklat (Pil/CPU)")
            on: card.cardsState.pauseVideoWhenMinimized
            onFlipped: (value) => card.viewModel.services.setPauseVideoWhenMinimized(value)
        }

        Rectangle {
            width: parent.width
            implicitHeight: memoryRow.implicitHeight + 10
            radius: 7
            color: Qt.rgba(0, 0, 0, 0.24)
            RowLayout {
                id: memoryRow
                x: 8
                y: 5
                width: parent.width - 16
                spacing: 6
                NimbSymbol { name: "server.rack"; size: 10; color: NimbTheme.withOpacity(card.cyan, 0.88) }
                Text {
                    objectName: "performanceMemoryLine"
                    Layout.fillWidth: true
                    text: card.cardsState.memoryLineText
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    font.family: "monospace"
                    color: Qt.rgba(1, 1, 1, 0.72)
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
        }

        NimbGlassButton {
            objectName: "performanceClearCacheButton"
            width: parent.width
            symbol: "sparkles"
            text: card.t("Clear Logo Cache", "Logo Önbelleğini Temizle")
            fontSize: 10.5
            font.weight: Font.DemiBold
            onClicked: card.viewModel.services.clearLogoImageCache()
        }
    }
}
