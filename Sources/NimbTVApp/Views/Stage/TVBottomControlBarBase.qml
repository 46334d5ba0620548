// The state half of the floating player controls: the root view, the colours
// and what the rows read from the primary slot (live or on demand, behind
// live, the clock, the rewind buffer, chapters). TVBottomControlBar lays the
// panel out on it. The rows take the bar as this type (`host`): a type that
// does not name them, so no row depends on the file that builds it.
import QtQuick
import NimbTV
import NimbKit

Item {
    id: bar
    required property MainNimbTVViewBase view

    readonly property color cyan: NimbTheme.stageCyan
    readonly property color chapterBlue: Qt.rgba(124 / 255, 164 / 255, 1, 1)
    readonly property color liveRed: Qt.rgba(1, 77 / 255, 109 / 255, 1)
    readonly property color livePink: Qt.rgba(1, 138 / 255, 160 / 255, 1)
    readonly property color rewindOrange: Qt.rgba(1, 169 / 255, 92 / 255, 1)
    readonly property color gold: Qt.rgba(1, 227 / 255, 138 / 255, 1)

    readonly property TVSlotPlayer slot: view.primarySlot
    // The slot's TVPlaybackClock: a final engine type, which no QML module can
    // register (registration derives from it), so it is read untyped.
    readonly property var clock: slot ? slot.clock : null // qmllint disable type
    readonly property TVTimeshiftService timeshift: view.timeshift
    readonly property bool isLive: !!(slot && slot.isLiveStream)
    readonly property bool isTimeshiftPlayback: !!(slot && slot.isTimeshiftPlayback)
    readonly property bool isBehindLive: !!(clock && clock.isBehindLive)
    readonly property real currentTime: clock ? clock.currentTime : 0
    readonly property real duration: clock ? clock.duration : 0
    readonly property int bufferMinutes: view.settings.timeshiftBufferMinutes !== undefined
                                         ? view.settings.timeshiftBufferMinutes : 5
    readonly property var chapters: view.viewModel.stage.activeChapters || []
    readonly property var currentChapter: view.viewModel.stage.currentChapter || null
    readonly property string secondRow: TVBottomBarRules.secondRow(isLive, duration)

    function t(en, tr) { return view.t(en, tr) }
}
