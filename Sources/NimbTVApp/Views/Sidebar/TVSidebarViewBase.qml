// The state half of the sidebar: the root view it reads, its colours, the
// transient input of every tab (`ui`), the cards built elsewhere that the tabs
// show, and the selected tab and list scope. TVSidebarView lays the sidebar out
// on it. The tabs take the sidebar as this type: a type that does not name
// them, so no tab depends on the file that builds it.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import NimbKit
import NimbTV

Rectangle {
    id: sidebar
    property MainNimbTVViewBase view
    property color accent: NimbTheme.accent
    property color cyan: NimbTheme.stageCyan
    readonly property SidebarUIState ui: SidebarUIState { viewModel: sidebar.view ? sidebar.view.viewModel : null }
    readonly property color liveRed: Qt.rgba(255 / 255, 77 / 255, 109 / 255, 1)
    property Component scheduleAndBundleCardsComponent: Component { ScheduleAndBundleCardsView { viewModel: sidebar.view.viewModel } } // qmllint disable unqualified
    property Component autoZapCardComponent: Component { AutoZapGamepadSecondScreenCard { viewModel: sidebar.view.viewModel; outputPickerComponent: sidebar.view.audioOutputPickerComponent } } // qmllint disable unqualified
    property Component liveRewindCardComponent: Component { LiveRewindSettingsCardView { viewModel: sidebar.view.viewModel } } // qmllint disable unqualified
    property Component recordingQualityCardComponent: Component { TVRecordingQualityPickerRow { viewModel: sidebar.view.viewModel } } // qmllint disable unqualified
    property Component scheduledRecordingsCardComponent: Component { ScheduledRecordingsCardView { viewModel: sidebar.view.viewModel } } // qmllint disable unqualified
    property Component sourceCardsComponent: Component { XtreamXMLTVLocalCardsView { viewModel: sidebar.view.viewModel } } // qmllint disable unqualified
    property Component performanceCardComponent: Component { TVPerformanceSettingsCardView { viewModel: sidebar.view.viewModel } } // qmllint disable unqualified
    property Component updatesCardComponent: Component { TVUpdatesCardView { viewModel: sidebar.view.viewModel } } // qmllint disable unqualified
    property Component syncCardsComponent: Component { SyncAndYouTubeCSVCardView { viewModel: sidebar.view.viewModel } } // qmllint disable unqualified

    function t(en, tr) { return view.t(en, tr) }
    readonly property string selectedTab: String(view.viewModel.selectedSidebarTab || "channels")
    readonly property string scope: String(view.viewModel.channelsViewScope || "myList")
    // The scrolling area under the tab buttons (set by the layout); long lists
    // draw only what lies near its view.
    property Flickable scrollArea: null
}
