// The official web player inside one multiview tile: the page and nothing
// else, always with video focus (its view state forces it) and the ad shield
// as last stored. Its sound follows `isMuted`, which the tile sets from the
// wall's focus; a change mutes or unmutes the loaded page without a reload.
//
// Properties in: the page address (`url`) and `isMuted` (on until the tile
// says otherwise). The web view is made once an address is set, so a tile
// that sets its properties after creation never loads an empty page.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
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
            url: root.url // qmllint disable unqualified
            uiState: root.uiState // qmllint disable unqualified
            isMuted: root.isMuted // qmllint disable unqualified
        }
    }
}
