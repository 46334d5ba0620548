// The multiview grid: dual shows two tiles side by side, quad two rows of two,
// 4 pt apart and 4 pt from the edges on black; a row with one tile gives it
// the whole row. The tiles follow the view model's visible slots in order (the
// main stage first); the single layout is not drawn here (the broadcast stage
// shows the primary picture itself).
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import NimbTV
import NimbKit

Rectangle {
    id: stage
    objectName: "multiviewStage"
    required property MainNimbTVViewBase view
    color: "black"

    readonly property bool isQuad: view.multiviewLayout === "quad"
    readonly property int visibleCount: view.visibleMultiviewSlots.length
    readonly property real gap: 4
    // The top bar floats over the stage: the grid starts below it, so the
    // screen badges of the upper tiles stay readable.
    property real topBarClearance: view.isCompactMiniTV ? 0 : 52

    Item {
        id: grid
        objectName: "multiviewGrid"
        anchors.fill: parent
        anchors.margins: stage.gap
        anchors.topMargin: stage.gap + stage.topBarClearance
        // One place per possible tile, so that going from two tiles to four
        // (or back) keeps the tiles that stay: a rebuilt tile would get a new
        // video item, and a sink already playing does not draw into a new one.
        // The tiles of a row share its width: a lone tile fills its row.
        Repeater {
            model: 4
            delegate: Loader {
                id: place
                required property int index
                readonly property TVSlotPlayer slot: index < stage.visibleCount ? stage.view.visibleMultiviewSlots[index] : null // qmllint disable unqualified
                readonly property rect frame: TVStageLayoutRules.multiviewTileRect(stage.isQuad, stage.visibleCount, index, // qmllint disable unqualified
                                                                             grid.width, grid.height, stage.gap)
                active: slot !== null
                visible: active
                x: frame.x
                y: frame.y
                width: frame.width
                height: frame.height
                sourceComponent: MultiviewTileView {
                    view: stage.view // qmllint disable unqualified
                    slot: place.slot // qmllint disable unqualified
                    cyan: NimbTheme.stageCyan
                }
            }
        }
    }
}
