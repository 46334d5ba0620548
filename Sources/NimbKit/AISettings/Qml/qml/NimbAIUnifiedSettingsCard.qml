// The kit's AI settings surface for a host application's settings: the credits
// account, quick model choices, the model browser, the back end with an own
// key, and the catalog and manual endpoint. It edits the host's configuration
// through `host` and keeps its own state (search, filter, open sections) in
// its NimbAIUnifiedSettingsUIState. Shown, it refreshes the credits when stale
// and the model catalog with local discovery.
import QtQuick
import QtQuick.Layouts
import NimbKit
import NimbAISettings

ColumnLayout {
    id: root
    property NimbAISettingsHost host
    property NimbCreditsAccountStore creditsStore
    property NimbAIModelCatalogStore catalogStore
    property color accentColor: NimbTheme.accent
    // A language code; empty follows the application's language.
    property string language: ""
    readonly property alias uiState: cardState

    spacing: 12

    NimbAIUnifiedSettingsUIState {
        id: cardState
        host: root.host
        creditsStore: root.creditsStore
        catalogStore: root.catalogStore
        languageOverride: root.language
    }
    Component.onCompleted: cardState.appeared()
    Component.onDestruction: cardState.disappeared()

    NimbAIAccountSection {
        objectName: "accountSection"
        Layout.fillWidth: true
        card: cardState
        store: root.creditsStore
        accentColor: root.accentColor
    }
    NimbAIQuickPicksCard {
        objectName: "quickPicksSection"
        Layout.fillWidth: true
        card: cardState
        accentColor: root.accentColor
    }
    NimbAIModelBrowser {
        objectName: "modelBrowserSection"
        Layout.fillWidth: true
        card: cardState
        accentColor: root.accentColor
    }
    NimbAIOwnKeySection {
        objectName: "ownKeySection"
        Layout.fillWidth: true
        card: cardState
        host: root.host
        store: root.creditsStore
        accentColor: root.accentColor
    }
    NimbAIAdvancedSection {
        objectName: "advancedSection"
        Layout.fillWidth: true
        card: cardState
        catalogStore: root.catalogStore
    }
}
