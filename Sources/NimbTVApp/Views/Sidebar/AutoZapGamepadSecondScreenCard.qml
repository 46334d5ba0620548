// Three small cards of the settings tab: auto-zap (a channel change every few
// minutes or after each programme, with the countdown badge), the second
// screen and the audio output picker, and the game controller's status with
// its button legend. The card holds nothing; every action is the view
// model's. The second-screen button shows once a second-screen handler is
// installed, the output button once the host hands over its picker.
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
    id: card
    objectName: "autoZapGamepadSecondScreenCard"
    property NimbTVViewModel viewModel
    // The host's audio output picker (absent: no output button).
    property Component outputPickerComponent: null
    readonly property SidebarCardsUIState cards: SidebarCardsUIState { viewModel: card.viewModel }
    readonly property string lang: viewModel ? viewModel.language : ""
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }
    readonly property color mint: Qt.rgba(71 / 255, 230 / 255, 193 / 255, 1)
    readonly property bool isOutputPickerActive: !!viewModel && !!viewModel.isAudioOutputPickerActive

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

    NimbGlassCard {
        objectName: "autoZapCard"
        width: parent.width
        padding: 12
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 8
            RowLayout {
                width: parent.width
                CardTitle {
                    symbol: "sparkles"
                    text: card.t("Auto-Zap Ambience Cruise", "Oto-Sörf / Ambiyans Modu")
                    color: card.mint
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "autoZapBadge"
                    visible: text !== ""
                    text: card.cards.autoZapBadgeText
                    font.pixelSize: 10
                    font.bold: true
                    font.family: "monospace"
                    color: card.mint
                }
            }
            RowLayout {
                width: parent.width
                spacing: 4
                Repeater {
                    model: card.cards.autoZapPills
                    AbstractButton {
                        id: pill
                        required property int preset
                        required property string label
                        required property bool isSelected
                        objectName: "autoZapPill"
                        text: label
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        focusPolicy: Qt.NoFocus
                        topPadding: 5
                        bottomPadding: 5
                        onClicked: card.cards.setAutoZap(preset) // qmllint disable unqualified
                        background: Rectangle {
                            radius: 7
                            color: pill.isSelected ? NimbTheme.withOpacity(card.mint, 0.42) : Qt.rgba(1, 1, 1, 0.06) // qmllint disable unqualified
                        }
                        contentItem: Text {
                            text: pill.label
                            horizontalAlignment: Text.AlignHCenter
                            font.pixelSize: 10
                            font.weight: pill.isSelected ? Font.Bold : Font.Medium
                            color: pill.isSelected ? "white" : Qt.rgba(1, 1, 1, 0.7)
                        }
                    }
                }
            }
        }
    }

    NimbGlassCard {
        objectName: "secondScreenCard"
        visible: card.cards.canToggleSecondScreen || card.outputPickerComponent !== null
        width: parent.width
        padding: 12
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 8
            CardTitle {
                symbol: "tv.and.mediabox"
                text: card.t("Second Screen & AirPlay 2", "İkinci Ekran & AirPlay 2")
                color: NimbTheme.accent
            }
            RowLayout {
                width: parent.width
                spacing: 8
                NimbGlassButton {
                    objectName: "secondScreenToggleButton"
                    visible: card.cards.canToggleSecondScreen
                    Layout.fillWidth: true
                    symbol: card.cards.secondScreenSymbol
                    text: card.cards.secondScreenButtonText
                    fontSize: 11.5
                    onClicked: card.cards.toggleSecondScreen()
                }
                Item { visible: !card.cards.canToggleSecondScreen; Layout.fillWidth: true }
                NimbGlassButton {
                    objectName: "outputPickerButton"
                    visible: card.outputPickerComponent !== null && !card.isOutputPickerActive
                    symbol: "airplayvideo"
                    text: "AirPlay"
                    fontSize: 11.5
                    onClicked: card.cards.toggleAudioOutputPicker()
                }
                Loader {
                    objectName: "outputPickerHolder"
                    active: card.outputPickerComponent !== null && card.isOutputPickerActive
                    visible: active
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 24
                    sourceComponent: card.outputPickerComponent
                }
            }
        }
    }

    NimbGlassCard {
        objectName: "gamepadCard"
        width: parent.width
        padding: 11
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 5
            RowLayout {
                width: parent.width
                spacing: 6
                NimbSymbol {
                    name: "gamecontroller.fill"
                    size: 12
                    color: card.cards.isGamepadConnected ? NimbTheme.success : Qt.rgba(1, 1, 1, 0.5)
                }
                Text {
                    objectName: "gamepadStatus"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: card.cards.gamepadStatusText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: "white"
                }
            }
            Text {
                objectName: "gamepadLegend"
                width: parent.width
                wrapMode: Text.Wrap
                text: card.t("L1/R1 CH\u2212/+ \u00B7 D-Pad Vol/Prog \u00B7 A Play \u00B7 B Last \u00B7 Y EPG \u00B7 X Multiview \u00B7 L2 Mute \u00B7 R2 Surf",
                             "L1/R1 Kanal \u00B7 D-Pad Ses/Prog \u00B7 A Oynat \u00B7 B Önceki \u00B7 Y EPG \u00B7 X Multiview \u00B7 L2 Sessiz \u00B7 R2 Sörf")
                font.pixelSize: 10
                font.family: "monospace"
                color: Qt.rgba(1, 1, 1, 0.52)
            }
        }
    }
}
