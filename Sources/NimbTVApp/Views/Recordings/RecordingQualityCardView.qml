// The recording quality card: how recordings, scheduled recordings and replay
// clips are made. The header's badge names the stored container; below, the
// quality row and one button per container (MP4, MKV, TS in every language,
// their tooltips translated). Every press goes to the view model, which
// stores the choice and says so in its toast.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

NimbGlassCard {
    id: card
    objectName: "recordingQualityCard"
    property NimbTVViewModel viewModel
    readonly property RecordingQualityCardUIState cardState: RecordingQualityCardUIState { viewModel: card.viewModel }
    readonly property string lang: viewModel ? viewModel.language : ""
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }
    readonly property color recRed: Qt.rgba(1, 77 / 255, 109 / 255, 1)
    readonly property color cyan: Qt.rgba(56 / 255, 232 / 255, 1, 1)

    width: 348 // the sidebar's column; a host that sizes the card overrides it
    padding: 12
    cornerRadius: 12

    Column {
        width: parent.width
        spacing: 9

        RowLayout {
            width: parent.width
            spacing: 6
            NimbSymbol { name: "record.circle.fill"; size: 13.5; color: card.recRed }
            Text {
                Layout.fillWidth: true
                text: card.t("Recording Quality & Size", "Kayıt Kalitesi & Dosya Boyutu")
                elide: Text.ElideRight
                font.pixelSize: 13
                font.bold: true
                color: "white"
            }
            Rectangle {
                implicitWidth: badge.implicitWidth + 12
                implicitHeight: badge.implicitHeight + 4
                radius: height / 2
                color: Qt.rgba(card.cyan.r, card.cyan.g, card.cyan.b, 0.16)
                Text {
                    id: badge
                    objectName: "recordingFormatBadge"
                    anchors.centerIn: parent
                    text: card.cardState.formatBadge
                    font.pixelSize: 9
                    font.weight: Font.Black
                    font.family: "monospace"
                    color: card.cyan
                }
            }
        }

        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: card.t("Applies to live recordings, scheduled DVR, and instant replay clips. Normal uses H.264 (~4× smaller than raw broadcast).",
                         "Canlı kayıtlar, zamanlı DVR ve son birkaç dakikalık klipler için geçerlidir. Normal şablon H.264 ile ham yayına göre ~4× daha az yer kaplar.")
            font.pixelSize: 11
            color: NimbTheme.textSecondary
        }

        TVRecordingQualityPickerRow {
            width: parent.width
            viewModel: card.viewModel
            accent: card.cyan
        }

        RowLayout {
            width: parent.width
            spacing: 5
            Repeater {
                model: card.cardState.formats
                CardChipButton {
                    required property string raw
                    required property string title
                    required property string tooltip
                    required isSelected
                    objectName: "recordingFormatButton"
                    text: title
                    help: tooltip
                    accent: card.cyan
                    selectedFill: 0.28
                    selectedBorder: 0.78
                    onClicked: card.cardState.chooseFormat(raw)
                }
            }
        }
    }
}
