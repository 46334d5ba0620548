// A sidebar tab that is built the first time it is chosen and kept from then
// on (its scroll position and half-typed fields survive switching tabs, as a
// tab built at start would), so the window's first frame does not wait for
// tabs nobody has opened yet.
import QtQuick
import NimbTV

Loader {
    id: tab
    // Inside the tab's component "sidebar" names the tab's own property: the
    // sidebar is handed over through this one.
    property TVSidebarViewBase sidebarView: null
    property bool selected: false
    property bool built: false
    onSelectedChanged: if (selected) built = true
    active: selected || built
    visible: selected
}
