// The state half of the world tab: the root view, the tab's transient input,
// the world catalog's state and result rows, and which card the catalog's
// state shows. WorldIPTVSidebarTabView lays the cards out on it. The cards take
// the tab as this type: a type that does not name them, so no card depends on
// the file that builds it.
//
// A loaded catalog always wins; without one, loading wins over an error.
import QtQuick
import NimbKit
import NimbTV

Column {
    id: tab
    // The root view (MainNimbTVViewBase): values and operations of the view model.
    property MainNimbTVViewBase view
    readonly property color cyan: NimbTheme.stageCyan
    readonly property color accent: NimbTheme.accent
    function t(en, tr) { return view.t(en, tr) }

    readonly property WorldTabInput ui: WorldTabInput {}
    // The world catalog, filter and favourites.
    readonly property TVWorldController catalog: view.viewModel.world
    readonly property WorldTabUIState world: WorldTabUIState { viewModel: tab.view.viewModel }
    readonly property WorldChannelResultsModel results: WorldChannelResultsModel {
        viewModel: tab.view.viewModel
        displayLimit: tab.ui.displayLimit
    }

    readonly property bool isLoading: catalog.isLoadingWorldCatalog
    readonly property string catalogError: {
        const e = catalog.worldCatalogError
        return e === undefined || e === null ? "" : String(e)
    }
    readonly property bool hasCatalogError: catalogError !== ""
    readonly property string slot: world.hasCatalog ? "catalog"
                                 : isLoading ? "loading"
                                 : hasCatalogError ? "error" : "none"
}
