// One channel of the active profile in the sidebar's list: number, picture,
// multiview slot, flag, name, LIVE, REC and health marks, a second line, and
// the move, filter, expand and delete buttons; beneath it the smart filter
// editor and the first programmes while they are open. A click tunes the
// channel (outside the header only while nothing is open); a secondary click
// offers watching and recording.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Rectangle {
    id: row
    objectName: "sidebarChannelRow"
    // The tab can be gone before the row: a list still making rows off-screen
    // when its sidebar closes finishes or drops them after the tab is deleted.
    property SidebarChannelsTabBase tab
    readonly property MainNimbTVViewBase view: tab ? tab.view : null
    readonly property SidebarUIState ui: tab ? tab.ui : null
    function t(en, tr) { return tab ? tab.t(en, tr) : en }

    // The channel list model's roles of this row.
    required property var channelID
    required property string channelIDText
    required property string numberText
    required property string name
    required property string sourceKind
    required property bool isIPTV
    required property string flag
    required property bool isLive
    required property bool isRecording
    required property bool isActive
    required property int slotNumber
    required property bool isSlotFocused
    required property string healthStatus
    required property string secondLine
    required property string accentHex
    required property string symbolName
    required property string thumbnailURL
    required property string thumbnailFit
    required property var programs
    required property string filterDuration
    required property string filterFreshness
    required property string filterLanguage
    required property string filterQuality
    required property bool sponsorBlockEnabled

    readonly property color accent: accentHex !== "" ? (accentHex.startsWith("#") ? accentHex : "#" + accentHex)
                                                     : tab ? tab.accent : "transparent"
    // A row whose roles are not set yet has an empty identifier, as "nothing
    // open" has: it is neither being edited nor expanded.
    readonly property bool isEditing: ui !== null && channelIDText !== ""
                                      && ui.editingFilterChannelID === channelIDText
    readonly property bool isExpanded: ui !== null && channelIDText !== ""
                                       && ui.expandedChannelID === channelIDText
    readonly property color cyan: tab ? tab.cyan : "transparent"

    function tune() { view.viewModel.stage.tuneChannelID(channelID) }

    implicitHeight: card.implicitHeight + 16
    // Lay the header out now rather than at the next frame, so the row has its full height from
    // the start: the list places the rows after it by that height.
    Component.onCompleted: {
        for (const item of [marks, firstLine, nameColumn, labelRow, stripButtons, header, card])
            item.ensurePolished()
    }
    radius: 10
    color: isActive ? NimbTheme.withOpacity(accent, 0.14) : Qt.rgba(1, 1, 1, 0.045)
    border.width: 0.8
    border.color: isActive ? NimbTheme.withOpacity(accent, 0.55) : Qt.rgba(1, 1, 1, 0.07)

    // Taps the inner controls do not take: tune while nothing is open; the menu on a secondary click.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                const menu = menuComponent.createObject(row)
                menu.closed.connect(menu.destroy)
                menu.popup()
            } else if (!row.isEditing && !row.isExpanded) {
                row.tune()
            }
        }
    }

    component StripButton: AbstractButton {
        id: strip
        property string symbol
        property real symbolSize: 10
        property color symbolColor: Qt.rgba(1, 1, 1, 0.55)
        property string help: ""
        focusPolicy: Qt.NoFocus
        padding: 3
        hoverEnabled: true
        ToolTip.visible: hovered && help !== ""
        ToolTip.text: help
        contentItem: NimbSymbol { name: strip.symbol; size: strip.symbolSize; color: strip.symbolColor }
    }

    component Capsule: Rectangle {
        property alias text: label.text
        property color textColor: "white"
        implicitWidth: label.implicitWidth + 8
        implicitHeight: label.implicitHeight + 2
        radius: height / 2
        Text {
            id: label
            anchors.centerIn: parent
            font.pixelSize: 8
            font.weight: Font.Black
            font.family: "monospace"
            color: parent.textColor
        }
    }

    Column {
        id: card
        x: 8
        y: 8
        width: row.width - 16
        spacing: 6

        RowLayout {
            id: header
            objectName: "sidebarChannelHeader"
            width: parent.width
            spacing: 7

            // The header tunes wherever it is clicked outside its buttons.
            MouseArea {
                Layout.fillWidth: true
                Layout.preferredHeight: labelRow.implicitHeight
                onClicked: row.tune()
                RowLayout {
                    id: labelRow
                    anchors.fill: parent
                    spacing: 7
                    Rectangle {
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: numberText.implicitHeight + 6
                        radius: 6
                        color: row.isActive ? row.accent : NimbTheme.withOpacity(row.accent, 0.18)
                        Text {
                            id: numberText
                            objectName: "sidebarRowNumber"
                            anchors.centerIn: parent
                            text: row.numberText
                            font.pixelSize: 10
                            font.weight: Font.Black
                            font.family: "monospace"
                            color: row.isActive ? "white" : row.accent
                        }
                    }
                    CachedTVThumbnailView {
                        Layout.preferredWidth: 38
                        Layout.preferredHeight: 24
                        urlString: row.thumbnailURL
                        fallbackSymbol: row.symbolName
                        accent: row.accent
                        cornerRadius: 6
                        fitMode: row.thumbnailFit
                    }
                    Column {
                        id: nameColumn
                        Layout.fillWidth: true
                        spacing: 1
                        Row {
                            id: firstLine
                            width: parent.width
                            spacing: 4
                            Capsule {
                                objectName: "sidebarRowSlotBadge"
                                visible: row.slotNumber > 0
                                anchors.verticalCenter: parent.verticalCenter
                                text: "E" + row.slotNumber
                                textColor: row.isSlotFocused ? "black" : row.cyan
                                color: row.isSlotFocused ? row.cyan : NimbTheme.withOpacity(row.cyan, 0.2)
                            }
                            Text {
                                objectName: "sidebarRowFlag"
                                visible: row.flag !== ""
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.flag
                                font.pixelSize: 10
                            }
                            Text {
                                objectName: "sidebarRowName"
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, Math.max(0, firstLine.width - marks.width - x - 4))
                                text: row.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: "white"
                            }
                            Row {
                                id: marks
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 4
                                Capsule {
                                    objectName: "sidebarRowLive"
                                    visible: row.isLive
                                    text: "LIVE"
                                    color: Qt.rgba(255 / 255, 77 / 255, 109 / 255, 1)
                                }
                                Capsule {
                                    objectName: "sidebarRowRecording"
                                    visible: row.isRecording
                                    text: "● REC"
                                    color: Qt.rgba(255 / 255, 45 / 255, 85 / 255, 1)
                                }
                                Rectangle {
                                    objectName: "sidebarRowHealthDot"
                                    visible: row.isIPTV && row.healthStatus !== "unknown"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 6
                                    height: 6
                                    radius: 3
                                    color: row.healthStatus === "dead" ? NimbTheme.danger
                                         : row.healthStatus === "healthy" ? NimbTheme.success : NimbTheme.warning
                                }
                            }
                        }
                        Text {
                            objectName: "sidebarRowSecondLine"
                            width: parent.width
                            text: row.secondLine
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 10
                            color: Qt.rgba(1, 1, 1, 0.55)
                        }
                    }
                }
            }
            Row {
                id: stripButtons
                spacing: 2
                StripButton {
                    objectName: "sidebarRowUp"
                    symbol: "arrow.up"
                    symbolSize: 9.5
                    symbolColor: Qt.rgba(1, 1, 1, 0.45)
                    onClicked: row.view.library.moveChannel(row.channelID, -1)
                }
                StripButton {
                    objectName: "sidebarRowDown"
                    symbol: "arrow.down"
                    symbolSize: 9.5
                    symbolColor: Qt.rgba(1, 1, 1, 0.45)
                    onClicked: row.view.library.moveChannel(row.channelID, 1)
                }
                StripButton {
                    objectName: "sidebarRowFilterButton"
                    visible: !row.isIPTV
                    symbol: "line.3.horizontal.decrease.circle"
                    symbolSize: 11
                    padding: 2
                    symbolColor: row.isEditing ? row.cyan : Qt.rgba(1, 1, 1, 0.6)
                    help: row.t("Smart Channel Filter", "Akıllı Kanal Filtresi")
                    onClicked: row.ui.toggleFilterEditor(row.channelIDText)
                }
                StripButton {
                    objectName: "sidebarRowExpand"
                    symbol: row.isExpanded ? "chevron.up" : "chevron.down"
                    onClicked: row.ui.toggleExpanded(row.channelIDText)
                }
                StripButton {
                    objectName: "sidebarRowDelete"
                    symbol: "trash"
                    symbolColor: NimbTheme.danger
                    onClicked: row.view.library.removeChannel(row.channelID)
                }
            }
        }

        Loader {
            objectName: "sidebarRowFilterEditorLoader"
            active: row.isEditing
            visible: active
            width: parent.width
            sourceComponent: Component {
                SidebarChannelFilterEditor {
                    view: row.view // qmllint disable unqualified
                    channelID: row.channelID // qmllint disable unqualified
                    filterDuration: row.filterDuration // qmllint disable unqualified
                    filterFreshness: row.filterFreshness // qmllint disable unqualified
                    filterLanguage: row.filterLanguage // qmllint disable unqualified
                    filterQuality: row.filterQuality // qmllint disable unqualified
                    sponsorBlockEnabled: row.sponsorBlockEnabled // qmllint disable unqualified
                }
            }
        }

        // The first programmes; a click starts one from its beginning.
        Column {
            objectName: "sidebarRowPrograms"
            visible: row.isExpanded && row.programs.length > 0
            x: 10
            topPadding: 2
            width: parent.width - 10
            spacing: 4
            Repeater {
                model: row.isExpanded ? row.programs : []
                AbstractButton {
                    id: programButton
                    required property var modelData
                    objectName: "sidebarProgramRow"
                    width: parent ? parent.width : 0
                    focusPolicy: Qt.NoFocus
                    topPadding: 2
                    bottomPadding: 2
                    onClicked: row.view.viewModel.stage.tuneChannelProgram(row.channelID, modelData.offset) // qmllint disable unqualified
                    contentItem: RowLayout {
                        spacing: 6
                        Item {
                            Layout.preferredWidth: 8
                            Layout.preferredHeight: 8
                            readonly property bool playing: row.isActive && programButton.modelData.isCurrent // qmllint disable unqualified
                            NimbSymbol {
                                anchors.centerIn: parent
                                visible: parent.playing
                                name: "play.fill"
                                size: 8
                                color: row.accent // qmllint disable unqualified
                            }
                            Rectangle {
                                anchors.centerIn: parent
                                visible: !parent.playing
                                width: 4
                                height: 4
                                radius: 2
                                color: row.accent // qmllint disable unqualified
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: programButton.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 10
                            color: Qt.rgba(1, 1, 1, 0.84)
                        }
                        Text {
                            text: programButton.modelData.duration
                            font.pixelSize: 10
                            font.family: "monospace"
                            color: Qt.rgba(1, 1, 1, 0.45)
                        }
                    }
                }
            }
            NimbGlassButton {
                objectName: "sidebarRowRefresh"
                symbol: "arrow.clockwise"
                text: row.t("Refresh Broadcast Lineup", "Yayın Akışını Yenile")
                fontSize: 10.5
                topPadding: 3
                bottomPadding: 3
                leftPadding: 8
                rightPadding: 8
                onClicked: row.view.library.refreshChannel(row.channelID, row.isActive)
            }
        }
    }

    Component {
        id: menuComponent
        NimbMenu {
            NimbMenuItem {
                text: row.t("Watch Now", "Şimdi İzle") // qmllint disable unqualified
                onTriggered: row.tune() // qmllint disable unqualified
            }
            MenuSeparator { contentItem: Rectangle { implicitHeight: 1; color: NimbTheme.borderSubtle } }
            NimbMenuItem {
                visible: row.isRecording // qmllint disable unqualified
                text: row.t("Stop Recording", "Kaydı Durdur") // qmllint disable unqualified
                onTriggered: row.view.services.toggleDVRRecording(0) // qmllint disable unqualified
            }
            NimbMenuItem {
                visible: !row.isRecording // qmllint disable unqualified
                text: row.t("Record Broadcast", "Yayını Kaydet") // qmllint disable unqualified
                onTriggered: row.view.services.startRecordingProfileChannelID(row.channelID, 0) // qmllint disable unqualified
            }
            NimbMenuItem {
                visible: !row.isRecording // qmllint disable unqualified
                text: row.t("Record 30 Minutes", "30 Dakika Kaydet") // qmllint disable unqualified
                onTriggered: row.view.services.startRecordingProfileChannelID(row.channelID, 30) // qmllint disable unqualified
            }
            NimbMenuItem {
                visible: !row.isRecording // qmllint disable unqualified
                text: row.t("Record 60 Minutes", "60 Dakika Kaydet") // qmllint disable unqualified
                onTriggered: row.view.services.startRecordingProfileChannelID(row.channelID, 60) // qmllint disable unqualified
            }
        }
    }
}
