// The third section of the AI settings card: every model row, narrowed by a
// search text and a filter chip; the title counts all rows.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbAISettings

NimbDisclosureCard {
    id: root
    property NimbAIUnifiedSettingsUIState card
    property color accentColor: NimbTheme.accent
    readonly property string lang: card ? card.language : ""

    title: card ? card.browserTitle : ""
    expanded: card ? card.showAllModels : false
    onToggled: card.showAllModels = !card.showAllModels

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: searchRow.implicitHeight + 14
        radius: 9
        color: NimbTheme.surface2
        border.width: 1
        border.color: NimbTheme.borderSubtle
        RowLayout {
            id: searchRow
            x: 10
            y: 7
            width: parent.width - 20
            spacing: 6
            NimbSymbol { name: "magnifyingglass"; size: 12; color: NimbTheme.textMuted }
            TextField {
                objectName: "modelSearchField"
                Layout.fillWidth: true
                padding: 0
                background: Item {}
                color: NimbTheme.textPrimary
                placeholderTextColor: NimbTheme.textMuted
                font.pixelSize: 13
                selectByMouse: true
                placeholderText: NimbQmlText.t("Search models (ChatGPT, Claude, Gemini, free…)",
                                               "Model ara (ChatGPT, Claude, Gemini, ücretsiz…)", root.lang)
                text: root.card ? root.card.searchQuery : ""
                onTextEdited: root.card.searchQuery = text
            }
            AbstractButton {
                objectName: "clearSearchButton"
                visible: root.card ? root.card.searchQuery !== "" : false
                implicitWidth: 14
                implicitHeight: 14
                background: Item {}
                contentItem: NimbSymbol { name: "xmark.circle.fill"; size: 13; color: NimbTheme.textMuted }
                onClicked: root.card.searchQuery = ""
            }
        }
    }

    NimbFlowLayout {
        objectName: "filterChips"
        Layout.fillWidth: true
        spacing: 6
        lineSpacing: 6
        Repeater {
            model: root.card ? root.card.filterChips : []
            delegate: AbstractButton {
                id: chip
                required property var modelData
                readonly property bool selected: root.card && root.card.selectedCategory === modelData.raw
                objectName: "filterChip_" + modelData.raw
                leftPadding: 10
                rightPadding: 10
                topPadding: 4.5
                bottomPadding: 4.5
                text: modelData.title
                background: Rectangle {
                    radius: height / 2
                    color: chip.selected ? root.accentColor : NimbTheme.surface2
                    border.width: chip.selected ? 0 : 1
                    border.color: NimbTheme.borderSubtle
                }
                contentItem: Text {
                    text: chip.text
                    color: chip.selected ? Qt.rgba(0, 0, 0, 0.9) : NimbTheme.textPrimary
                    font.pixelSize: 12
                    font.weight: chip.selected ? Font.DemiBold : Font.Medium
                }
                onClicked: root.card.selectedCategory = modelData.raw
            }
        }
    }

    ListView {
        id: list
        objectName: "modelList"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(260, Math.max(160, contentHeight + 4))
        visible: count > 0
        clip: true
        spacing: 6
        topMargin: 2
        bottomMargin: 2
        boundsBehavior: Flickable.StopAtBounds
        model: root.card ? root.card.models : null
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
        delegate: NimbAIModelRow {
            width: ListView.view.width - 10
            card: root.card
            accentColor: root.accentColor
        }
    }
    Text {
        objectName: "noModelsText"
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        visible: list.count === 0
        text: NimbQmlText.t("No models match this filter.", "Bu filtreyle eşleşen model bulunamadı.", root.lang)
        color: NimbTheme.textMuted
        font.pixelSize: 12
    }
}
