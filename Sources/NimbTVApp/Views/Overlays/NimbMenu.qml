// A popup menu in the window's dark glass look, as wide as its widest visible
// entry (titles and shortcuts are never cut).
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

Menu {
    id: menu
    padding: 5
    // Kept inside the window: a menu taller than the window scrolls.
    margins: 0
    contentWidth: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry && entry.visible)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return widest
    }
    background: Rectangle {
        implicitWidth: 220
        radius: 10
        color: Qt.rgba(0.06, 0.08, 0.16, 0.97)
        border.width: 1
        border.color: NimbTheme.borderStrong
    }
    delegate: NimbMenuItem {}
}
