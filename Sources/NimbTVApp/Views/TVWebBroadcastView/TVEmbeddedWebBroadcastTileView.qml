// The official web player inside one multiview tile: the page and nothing
// else, always with video focus (its view state forces it) and the ad shield
// as last stored. Its sound follows `isMuted`, which the tile sets from the
// wall's focus; a change mutes or unmutes the loaded page without a reload.
//
// Properties in: the page address (`url`) and `isMuted` (on until the tile
// says otherwise). The web view is made once an address is set, so a tile
// that sets its properties after creation never loads an empty page.
pragma ComponentBehavior: Bound
import QtQuick
import NimbTV

Rectangle {
    id: root
    objectName: "webBroadcastTile"
    property url url
    property bool isMuted: true
    readonly property TVWebBroadcastUIState uiState: TVWebBroadcastUIState { forceVideoFocus: true }

    color: "black"

    // The page, never smaller than 160 × 100: a smaller tile shows part of it.
    Loader {
        id: pageLoader
        x: 0
        y: 0
        width: Math.max(root.width, 160)
        height: Math.max(root.height, 100)
        active: String(root.url) !== ""
        sourceComponent: NimbWebBroadcastRepresentable {
            objectName: "webTilePage"
            url: root.url
            uiState: root.uiState
            isMuted: root.isMuted
        }
    }
}
