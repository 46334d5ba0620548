// The state half of the atlas's 3-D body: the root view, the body's own state
// (switches, hover, focus and zoom requests, the drawer's length), the
// globe's projected country labels, the
// drawer's rows and the body's colours. WorldGlobe3DAtlasView lays the stage
// and the drawer out on it; its parts take the body as this type, a type that
// does not name them.
import QtQuick
import NimbKit
import NimbTV

Item {
    id: globeAtlas
    // The root view (MainNimbTVViewBase): values and operations of the view model.
    property MainNimbTVViewBase view
    readonly property color cyan: NimbTheme.stageCyan
    readonly property color gold: "#FFC233"
    readonly property color accent: NimbTheme.accent
    function t(en, tr) { return view.t(en, tr) }

    // The world catalog, filter and favourites.
    readonly property TVWorldController catalog: view.viewModel.world
    readonly property WorldGlobe3DUIState ui: WorldGlobe3DUIState { viewModel: globeAtlas.view.viewModel }
    // The country labels the globe projects and the name layer draws.
    readonly property GlobeLabelState labelState: GlobeLabelState {}
    readonly property WorldChannelResultsModel results: WorldChannelResultsModel {
        viewModel: globeAtlas.view.viewModel
        displayLimit: globeAtlas.ui.displayLimit
    }
    // The globe is on screen: the atlas shows and is in 3-D mode.
    readonly property bool globeOnScreen: !!view.chrome && view.chrome.worldAtlasVisible
                                          && view.viewModel.isWorldAtlas3DMode
}
