// The second section of the AI settings card: the model now in use and up to
// four ready-made choices in a grid of two columns.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import NimbKit
import NimbAISettings

NimbGlassCard {
    id: root
    property NimbAIUnifiedSettingsUIState card
    property color accentColor: NimbTheme.accent
    readonly property string lang: card ? card.language : ""

    padding: 16
    cornerRadius: 14

    ColumnLayout {
        width: parent.width
        spacing: 11

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 2
                Text {
                    text: NimbQmlText.t("2. Quick Model Selection", "2. Hızlı Model Seçimi", root.lang)
                    color: NimbTheme.textPrimary
                    font.pixelSize: 14
                    font.bold: true
                }
                Text {
                    Layout.fillWidth: true
                    text: NimbQmlText.t("Not sure which to pick? Auto selects the best model for each task.",
                                        "Emin değilseniz Otomatik seçeneği sizin için en uygun modeli seçer.", root.lang)
                    wrapMode: Text.Wrap
                    color: NimbTheme.textSecondary
                    font.pixelSize: 12
                }
            }
            Item { implicitWidth: 6 }
            NimbCapsuleBadge {
                objectName: "activeModelPill"
                Layout.alignment: Qt.AlignTop
                Layout.maximumWidth: root.width * 0.45
                text: NimbQmlText.t("Active", "Aktif", root.lang) + ": " + (root.card ? root.card.activeModelText : "")
                tint: root.accentColor
                fillOpacity: 0.14
                fontSize: 11
                horizontalInset: 9
                verticalInset: 4
                border.width: 1
                border.color: Qt.rgba(root.accentColor.r, root.accentColor.g, root.accentColor.b, 0.35)
                clip: true
            }
        }

        GridLayout {
            objectName: "quickPickGrid"
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 8
            rowSpacing: 8
            Repeater {
                model: root.card ? root.card.quickPicks : null
                delegate: NimbAIQuickPickTile {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 10
                    card: root.card
                    accentColor: root.accentColor
                }
            }
        }
    }
}
