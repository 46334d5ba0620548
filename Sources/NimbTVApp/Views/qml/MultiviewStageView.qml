// The multiview grid: dual shows two tiles side by side, quad two rows of two,
// 4 pt apart and 4 pt from the edges on black. The tiles follow the view
// model's visible slots in order (the main stage first); the single layout is
// not drawn here (the broadcast stage shows the primary picture itself).
import QtQuick
import NimbTV
import NimbKit

Rectangle {
    id: stage
    objectName: "multiviewStage"
    required property Item view
    color: "black"

    readonly property bool isQuad: view.multiviewLayout === "quad"
    readonly property int columns: 2
    readonly property int rows: isQuad ? 2 : 1
    readonly property real gap: 4
    // The top bar floats over the stage: the grid starts below it, so the
    // screen badges of the upper tiles stay readable.
    property real topBarClearance: view.isCompactMiniTV ? 0 : 52

    Grid {
        id: grid
        anchors.fill: parent
        anchors.margins: stage.gap
        anchors.topMargin: stage.gap + stage.topBarClearance
        columns: stage.columns
        spacing: stage.gap
        // One place per possible tile, so that going from two tiles to four
        // (or back) keeps the tiles that stay: a rebuilt tile would get a new
        // video item, and a sink already playing does not draw into a new one.
        Repeater {
            model: 4
            delegate: Loader {
                id: place
                required property int index
                readonly property QtObject slot: index < stage.view.visibleMultiviewSlots.length
                                                 ? stage.view.visibleMultiviewSlots[index] : null
                active: slot !== null
                visible: active
                width: (grid.width - stage.gap * (stage.columns - 1)) / stage.columns
                height: (grid.height - stage.gap * (stage.rows - 1)) / stage.rows
                sourceComponent: MultiviewTileView {
                    view: stage.view
                    slot: place.slot
                    cyan: NimbTheme.stageCyan
                }
            }
        }
    }
}
