// The world tab of the sidebar's channels tab: the header control card, the
// sources card while it is open, then by the catalog's state the loading
// card, the error card, or the country and category card with the results.
// A loaded catalog always wins; without one, loading wins over an error.
//
// The tab's transient state (`ui`) lives as long as the tab: the result
// length, the sources card's open state and the drafts of its fields.
import QtQuick
import NimbKit
import NimbTV

Column {
    id: tab
    objectName: "worldSidebarTab"
    // The root view (MainNimbTVViewBase): values and operations of the view model.
    property MainNimbTVViewBase view
    readonly property color cyan: NimbTheme.stageCyan
    readonly property color accent: NimbTheme.accent
    function t(en, tr) { return view.t(en, tr) }

    spacing: 10

    readonly property QtObject ui: QtObject {
        property int displayLimit: 80
        property bool isSourcesPanelExpanded: false
        property string serverURLDraft: ""
        property string customSourceName: ""
        property string customSourceURL: ""
        property string customSourceCountry: ""
    }
    readonly property WorldTabState world: WorldTabState { viewModel: tab.view.viewModel }
    readonly property WorldChannelResultsModel results: WorldChannelResultsModel {
        viewModel: tab.view.viewModel
        displayLimit: tab.ui.displayLimit
    }

    readonly property bool isLoading: view.viewModel.isLoadingWorldCatalog
    readonly property string catalogError: {
        const e = view.viewModel.worldCatalogError
        return e === undefined || e === null ? "" : String(e)
    }
    readonly property bool hasCatalogError: catalogError !== ""
    readonly property string slot: world.hasCatalog ? "catalog"
                                 : isLoading ? "loading"
                                 : hasCatalogError ? "error" : "none"

    // Every change of the world filter shows the first 80 rows again.
    Connections {
        target: tab.view.viewModel
        ignoreUnknownSignals: true
        function onWorldFilterChanged() { tab.ui.displayLimit = 80 }
    }

    Component.onCompleted: {
        if (ui.serverURLDraft === "")
            ui.serverURLDraft = view.viewModel.effectiveQuenvarisCatalogURL()
        view.viewModel.loadWorldIPTVCatalogIfNeeded(false)
    }

    WorldHeaderControlCard { tab: tab; width: tab.width }
    WorldCatalogSourcesCard { tab: tab; width: tab.width; visible: tab.ui.isSourcesPanelExpanded }
    WorldCatalogLoadingCard { tab: tab; width: tab.width; visible: tab.slot === "loading" }
    WorldCatalogErrorCard { tab: tab; width: tab.width; visible: tab.slot === "error"; message: tab.catalogError }
    WorldCountryCategoryCard { tab: tab; width: tab.width; visible: tab.slot === "catalog" }
    WorldChannelResultsCard { tab: tab; width: tab.width; visible: tab.slot === "catalog" }
}
