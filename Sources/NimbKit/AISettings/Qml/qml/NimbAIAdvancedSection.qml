// The fifth section of the AI settings card: the catalog's version and counts
// with a forced re-sync, and the endpoint and model id typed by hand (stored
// exactly as typed).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbAISettings

NimbDisclosureCard {
    id: root
    property NimbAIUnifiedSettingsUIState card
    property NimbAIModelCatalogStore catalogStore
    readonly property string lang: card ? card.language : ""

    title: NimbQmlText.t("Advanced settings (Catalog sync & manual endpoint)",
                         "Gelişmiş ayarlar (Katalog güncelleme ve özel uç nokta)", lang)
    expanded: card ? card.showAdvancedSettings : false
    onToggled: card.showAdvancedSettings = !card.showAdvancedSettings

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            objectName: "catalogStatus"
            Layout.fillWidth: true
            text: root.card ? root.card.catalogStatusText : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: NimbTheme.textSecondary
            font.pixelSize: 11
        }
        NimbGlassButton {
            objectName: "updateModelList"
            readonly property bool syncing: root.catalogStore ? root.catalogStore.isSyncing : false
            symbol: "arrow.triangle.2.circlepath"
            busy: syncing
            enabled: !syncing
            text: NimbQmlText.t("Update Model List", "Model Listesini Güncelle", root.lang)
            onClicked: root.card.updateModelList()
        }
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: NimbTheme.borderSubtle }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            text: NimbQmlText.t("Manual Endpoint & Model Override", "Manuel Uç Nokta & Model Ayarı", root.lang)
            color: NimbTheme.textSecondary
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Text {
                Layout.preferredWidth: 72
                text: NimbQmlText.t("Endpoint", "Uç Nokta", root.lang)
                elide: Text.ElideRight
                color: NimbTheme.textSecondary
                font.pixelSize: 12
                font.weight: Font.Medium
            }
            NimbGlassTextField {
                objectName: "endpointField"
                Layout.fillWidth: true
                cornerRadius: 8
                horizontalPadding: 9
                verticalPadding: 6
                font.family: "monospace"
                font.pixelSize: 12
                placeholderText: root.card ? root.card.endpointPlaceholder : ""
                text: root.card ? root.card.endpointURL : ""
                onTextEdited: root.card.setEndpointText(text)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Text {
                Layout.preferredWidth: 72
                text: NimbQmlText.t("Model ID", "Model Kimliği", root.lang)
                elide: Text.ElideRight
                color: NimbTheme.textSecondary
                font.pixelSize: 12
                font.weight: Font.Medium
            }
            NimbGlassTextField {
                objectName: "modelField"
                Layout.fillWidth: true
                cornerRadius: 8
                horizontalPadding: 9
                verticalPadding: 6
                font.family: "monospace"
                font.pixelSize: 12
                placeholderText: root.card ? root.card.modelPlaceholder : ""
                text: root.card ? root.card.model : ""
                onTextEdited: root.card.setModelText(text)
            }
        }
    }
}
