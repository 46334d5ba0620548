// The round "more" button of a bar whose controls do not all fit: a menu with
// one entry per control that stepped aside, in the order given, each acting
// as that control does on the bar. It shows only while some control stepped
// aside.
//
// `controls`: the controls that stepped aside; an entry's objectName is
// `entryPrefix` followed by its control's. How an entry reads and acts comes
// from the bar: `titleOf(control)` gives its text, `markOf(control)` whether
// it carries a check mark (a switch that is on), `trigger(control)` acts; by
// default the control's help text, its `active` state and its click. They
// are read in bindings, so a title or a mark that changes on the bar changes
// in the open menu. `opensUpward`: the menu opens above the button (a bar at
// the bottom of the window), else below it.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

HeaderIconButton {
    id: more
    property var controls: []
    property string entryPrefix: ""
    property string menuObjectName: ""
    property bool opensUpward: false
    property var titleOf: control => control.help
    property var markOf: control => control.active === true
    property var trigger: control => control.clicked()

    visible: controls.length > 0
    symbol: "ellipsis"
    onClicked: moreMenu.popup(more, 0, opensUpward ? -moreMenu.implicitHeight - 4 : more.height + 4)

    NimbMenu {
        id: moreMenu
        objectName: more.menuObjectName
        Instantiator {
            model: more.controls
            delegate: NimbMenuItem {
                required property var modelData
                objectName: more.entryPrefix + modelData.objectName
                // The three are functions the bar hands in (called through `call`:
                // Qt 6.4's qmllint cannot tell a function in a var property).
                text: more.titleOf.call(more, modelData)
                hasMarkColumn: true
                isMarked: more.markOf.call(more, modelData)
                onTriggered: more.trigger.call(more, modelData)
            }
            onObjectAdded: (index, object) => moreMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => moreMenu.removeItem(object)
        }
    }
}
