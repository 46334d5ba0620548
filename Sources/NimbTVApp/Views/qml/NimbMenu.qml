// A popup menu in the window's dark glass look.
import QtQuick
import QtQuick.Controls.Basic
import NimbTV

Menu {
    id: menu
    padding: 5
    background: Rectangle {
        implicitWidth: 220
        radius: 10
        color: Qt.rgba(0.06, 0.08, 0.16, 0.97)
        border.width: 1
        border.color: NimbTheme.borderStrong
    }
    delegate: NimbMenuItem {}
}
