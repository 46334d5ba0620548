// The globe as the 3-D atlas embeds it: the interactive globe view, fed by
// the scene bridge with the catalog's countries, the language, the selected
// country, the atlas's switches and its focus and zoom requests. A click on a
// country selects it; the country under the pointer goes to the atlas's state.
import QtQuick
import NimbTV

Item {
    id: scene
    objectName: "worldGlobeScene"
    property WorldGlobe3DUIState ui
    property GlobeLabelState labelState
    // The globe is on screen (the atlas shows, in 3-D mode).
    property bool globeVisible: false
    readonly property InteractiveGlobeController controller: globeView.controller

    InteractiveGlobeView {
        id: globeView
        anchors.fill: parent
    }

    WorldGlobeSceneBridge {
        controller: globeView.controller
        ui: scene.ui
        labelState: scene.labelState
        globeVisible: scene.globeVisible
    }
}
