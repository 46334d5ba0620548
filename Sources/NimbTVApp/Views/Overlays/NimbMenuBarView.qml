// The in-window menu bar, rendered from the shell's menu model (a list of
// top-level menu nodes). Empty and hidden when there is no model.
//
// The bar keeps one piece of state, the menu that is open. A press on a title
// opens its menu, or closes it when it is the open one; while a menu is open,
// pointing at another title opens that one instead. A press anywhere else, Esc
// or a chosen entry closes the menu, and the bar is back to rest at once: the
// next press on a title opens its menu, and no title stays highlighted.
// (Controls' own MenuBar keeps its open state when its menu closes by a press
// elsewhere or by Esc, so its next press only ends that state.)
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

Rectangle {
    id: bar
    property var menuNodes: []
    property string language: ""
    // Index of the open menu; -1 when none is open.
    property int openIndex: -1
    readonly property int count: menuNodes.length

    function menuAt(index) { return menus.objectAt(index) }
    // The title of a menu in the bar (an item with `text` and `highlighted`).
    function itemAt(index) { return titles.itemAt(index) }

    function openMenu(index) {
        const menu = menuAt(index)
        const title = itemAt(index)
        if (!menu || !title)
            return
        const previous = openIndex
        openIndex = index
        if (previous >= 0 && previous !== index && menuAt(previous))
            menuAt(previous).close()
        menu.x = title.x
        menu.y = bar.height
        menu.open()
    }
    function pressTitle(index) {
        if (openIndex === index) {
            const menu = menuAt(index)
            openIndex = -1
            if (menu)
                menu.close()
        } else {
            openMenu(index)
        }
    }

    visible: menuNodes.length > 0
    implicitHeight: 26
    height: visible ? implicitHeight : 0
    color: Qt.rgba(0.05, 0.07, 0.14, 1)

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: NimbTheme.borderSubtle
    }

    Row {
        id: titleRow
        height: parent.height
        Repeater {
            id: titles
            model: bar.menuNodes
            delegate: Item {
                id: title
                required property var modelData
                required property int index
                readonly property string text: modelData ? modelData.title : ""
                readonly property bool isOpen: bar.openIndex === index
                readonly property bool highlighted: isOpen || (pointer.hovered && bar.openIndex < 0)
                objectName: "menuBarTitle" + index
                width: label.implicitWidth + 20
                height: titleRow.height

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 2
                    radius: 4
                    color: title.highlighted ? NimbTheme.withOpacity(NimbTheme.accent, 0.35) : "transparent"
                }
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: title.text
                    textFormat: Text.PlainText
                    color: NimbTheme.textPrimary
                    font.pixelSize: 13
                }
                HoverHandler {
                    id: pointer
                    onHoveredChanged: {
                        if (hovered && bar.openIndex >= 0 && bar.openIndex !== title.index)
                            bar.openMenu(title.index)
                    }
                }
                TapHandler {
                    gesturePolicy: TapHandler.DragThreshold
                    onPressedChanged: if (pressed) bar.pressTitle(title.index)
                }
            }
        }
    }

    Instantiator {
        id: menus
        model: bar.menuNodes
        delegate: NimbMenuNodeMenu {
            required property var modelData
            required property int index
            node: modelData
            parent: bar
            // Presses on the bar are the titles' to handle (switch or close);
            // a press anywhere else closes the menu.
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            onClosed: if (bar.openIndex === index) bar.openIndex = -1
        }
    }
}
