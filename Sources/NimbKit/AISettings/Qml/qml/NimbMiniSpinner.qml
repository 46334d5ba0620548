// A small turning arrow that shows work in progress on the dark glass ground
// (the Basic style's spinner is drawn in a dark colour). It turns only while
// visible.
import QtQuick
import NimbKit

NimbSymbol {
    id: root
    name: "arrow.clockwise"
    size: 12
    color: NimbTheme.textSecondary
    lineWidth: 2.2

    RotationAnimator on rotation {
        running: root.visible
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
    }
}
