// One menu of the in-window menu bar, built from a menu node of the shell's
// menu model (kind 0 = item, 1 = separator, 2 = submenu). The node refreshes
// its titles and states before the menu opens. The entries are made when the
// menu first opens (a launch makes none of the bar's hundred-odd entries) and
// remade when the node's list changes after that.
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

NimbMenu {
    id: menu
    property NimbMenuNode node: null

    title: node ? node.title : ""
    onAboutToShow: {
        if (node)
            node.aboutToShow()
        if (!built)
            rebuild()
    }

    property var builtItems: []
    // Whether the entries were made (on the first opening).
    property bool built: false

    function rebuild() {
        for (const old of builtItems) {
            if (old.isMenu)
                menu.removeMenu(old.object)
            else
                menu.removeItem(old.object)
            old.object.destroy()
        }
        const made = []
        const entries = node ? node.entries : []
        for (const entry of entries) {
            if (entry.kind === 2) {
                const sub = Qt.createComponent("NimbMenuNodeMenu.qml").createObject(null, { node: entry })
                menu.addMenu(sub)
                made.push({ object: sub, isMenu: true })
            } else {
                const comp = entry.kind === 1 ? separatorComponent : itemComponent
                const obj = comp.createObject(null, { node: entry })
                menu.addItem(obj)
                made.push({ object: obj, isMenu: false })
            }
        }
        builtItems = made
        menu.built = true
    }

    Connections {
        target: menu.node
        function onEntriesChanged() {
            if (menu.built)
                menu.rebuild()
        }
    }

    Component {
        id: itemComponent
        NimbMenuItem {
            property NimbMenuNode node
            text: node ? node.title : ""
            shortcutText: node ? node.shortcut : ""
            enabled: !!node && node.enabled
            visible: !!node && node.visible
            onTriggered: if (node) node.trigger()
        }
    }
    Component {
        id: separatorComponent
        MenuSeparator {
            property NimbMenuNode node
            visible: !!node && node.visible
            height: visible ? implicitHeight : 0
            contentItem: Rectangle { implicitHeight: 1; color: NimbTheme.borderSubtle }
        }
    }
}
