// A small switch for the feature cards: a capsule track with a round knob. It
// only shows `checked`; a flip asks the owner (toggled) and the binding to the
// stored value is put back, so the stored value decides what shows.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit

Switch {
    id: toggle
    property bool shown: false
    signal flipRequested(bool wanted)
    focusPolicy: Qt.NoFocus
    padding: 0
    implicitWidth: indicator.implicitWidth
    implicitHeight: indicator.implicitHeight
    checked: shown
    onToggled: {
        const wanted = checked
        checked = Qt.binding(() => toggle.shown)
        toggle.flipRequested(wanted)
    }
    indicator: Rectangle {
        implicitWidth: 28
        implicitHeight: 16
        radius: height / 2
        color: toggle.checked ? NimbTheme.success : Qt.rgba(1, 1, 1, 0.18)
        Rectangle {
            x: toggle.checked ? parent.width - width - 2 : 2
            y: 2
            width: parent.height - 4
            height: width
            radius: width / 2
            color: "white"
        }
    }
    contentItem: Item {}
}
