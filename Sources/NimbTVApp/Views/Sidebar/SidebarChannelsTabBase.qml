// The state half of the sidebar's channels tab: the sidebar it sits in and
// what its lists read from it (the root view, the tabs' transient input, the
// colours). SidebarChannelsTab lays the tab out on it. The lists and rows take
// the tab as this type: a type that does not name them, so none depends on the
// file that builds it.
import QtQuick
import NimbTV

Column {
    id: tab
    property TVSidebarViewBase sidebar
    readonly property MainNimbTVViewBase view: sidebar.view
    readonly property SidebarUIState ui: sidebar.ui
    readonly property color cyan: sidebar.cyan
    readonly property color accent: sidebar.accent
    function t(en, tr) { return sidebar.t(en, tr) }
}
