// The state half of the full-stage world atlas: the root view, the atlas's
// own state (country search, display limit, rail rows, category chips, which
// body shows), the world filter's fields, the grid's rows and the atlas's two
// colours. WorldIPTVAtlasOverlayView lays the card out on it; its parts take
// the atlas as this type, a type that does not name them.
import QtQuick
import NimbKit
import NimbTV

Item {
    id: atlas
    // The root view (MainNimbTVViewBase): values and operations of the view model.
    property MainNimbTVViewBase view
    readonly property color cyan: NimbTheme.stageCyan
    readonly property color accent: NimbTheme.accent
    function t(en, tr) { return view.t(en, tr) }
    // Codes and ids compare ignoring case: the view model stores them normalised.
    function same(a, b) { return String(a).toLowerCase() === String(b).toLowerCase() }

    // The world catalog, filter and favourites.
    readonly property TVWorldController catalog: view.viewModel.world
    readonly property WorldAtlasUIState ui: WorldAtlasUIState { viewModel: atlas.view.viewModel }
    readonly property WorldTabUIState world: WorldTabUIState { viewModel: atlas.view.viewModel }
    readonly property WorldChannelResultsModel results: WorldChannelResultsModel {
        viewModel: atlas.view.viewModel
        displayLimit: atlas.ui.displayLimit
    }
    readonly property bool is3DMode: view.viewModel.isWorldAtlas3DMode
    // The 3-D globe plugs in here; until it does its switch side stays off.
    readonly property bool hasGlobe: view.worldGlobeComponent !== null

    function close() { view.chrome.worldAtlasVisible = false }
}
