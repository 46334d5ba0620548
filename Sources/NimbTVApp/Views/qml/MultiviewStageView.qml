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
        Repeater {
            model: stage.view.visibleMultiviewSlots
            delegate: MultiviewTileView {
                required property var modelData
                view: stage.view
                slot: modelData
                cyan: NimbTheme.stageCyan
                width: (grid.width - stage.gap * (stage.columns - 1)) / stage.columns
                height: (grid.height - stage.gap * (stage.rows - 1)) / stage.rows
            }
        }
    }
}
