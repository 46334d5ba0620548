// An empty area that moves its window like a titlebar: a drag hands the move
// to the window manager, a double click maximises the window or restores it.
// The desktop's own decorations stay; this only makes header space draggable.
import QtQuick
import QtQuick.Window

Item {
    id: root

    function toggleMaximized() {
        const window = root.Window.window
        if (!window)
            return
        if (window.visibility === Window.Maximized)
            window.showNormal()
        else
            window.showMaximized()
    }

    DragHandler {
        target: null
        onActiveChanged: if (active && root.Window.window) root.Window.window.startSystemMove()
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onDoubleTapped: root.toggleMaximized()
    }
}
