// The floating panel of player controls over the stage's lower edge: the
// chapter strip of an on-demand programme, the live line (live or
// behind-live badge, title, source picker, world favourite and pin) with the
// live rewind scrubber row, or the on-demand progress line, and the control
// row. It keeps no state beyond the scrubber's drag (TimeshiftScrubUIState);
// every rule it shows comes from TVBottomBarRules and every action calls one
// view-model or primary-slot operation through the root view (`view`).
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbTV
import NimbKit

TVBottomControlBarBase {
    id: bar

    implicitHeight: panel.implicitHeight
    implicitWidth: panel.implicitWidth

    Rectangle {
        id: panel
        anchors.fill: parent
        implicitHeight: rows.implicitHeight + 20
        implicitWidth: rows.implicitWidth + 28
        radius: 16
        color: Qt.rgba(0.08, 0.09, 0.12, 0.78)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)

        Column {
            id: rows
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 10
            spacing: 8

            // 1. Chapter strip.
            Flickable {
                objectName: "chapterStrip"
                visible: TVBottomBarRules.showsChapterStrip(bar.chapters.length, bar.isLive)
                width: parent.width
                height: visible ? chapterRow.implicitHeight : 0
                contentWidth: chapterRow.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Row {
                    id: chapterRow
                    spacing: 5
                    Repeater {
                        model: bar.chapters.slice(0, TVBottomBarRules.maxChapters)
                        delegate: AbstractButton {
                            id: chapterButton
                            required property var modelData
                            readonly property bool isCurrent: !!bar.currentChapter // qmllint disable unqualified
                                                              && String(bar.currentChapter.id) === String(modelData.id)
                            objectName: "chapterButton"
                            focusPolicy: Qt.NoFocus
                            implicitWidth: chapterTitle.implicitWidth + 16
                            implicitHeight: chapterTitle.implicitHeight + 6
                            background: Rectangle {
                                radius: height / 2
                                color: chapterButton.isCurrent ? Qt.rgba(124 / 255, 164 / 255, 1, 0.45) : Qt.rgba(1, 1, 1, 0.08)
                            }
                            contentItem: Text {
                                id: chapterTitle
                                text: String(chapterButton.modelData.title || "")
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font.pixelSize: 10
                                font.weight: chapterButton.isCurrent ? Font.Bold : Font.Medium
                                color: chapterButton.isCurrent ? "white" : Qt.rgba(1, 1, 1, 0.72)
                            }
                            onClicked: bar.slot.seek(Number(chapterButton.modelData.startTime) || 0) // qmllint disable unqualified
                        }
                    }
                }
            }

            // 2a. Live section: the live line and the scrubber row.
            Column {
                objectName: "liveSection"
                visible: bar.secondRow === "live"
                width: parent.width
                spacing: 6

                RowLayout {
                    id: liveLine
                    width: parent.width
                    spacing: 8

                    // Behind-live badge and back-to-live, or the live badge.
                    Rectangle {
                        objectName: "behindLiveBadge"
                        visible: TVBottomBarRules.showsBehindLivePair(bar.isTimeshiftPlayback, bar.isBehindLive)
                        implicitWidth: behindRow.implicitWidth + 16
                        implicitHeight: behindRow.implicitHeight + 6
                        radius: height / 2
                        color: Qt.rgba(1, 169 / 255, 92 / 255, 0.20)
                        Row {
                            id: behindRow
                            anchors.centerIn: parent
                            spacing: 5
                            NimbSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "gobackward"
                                size: 10
                                color: bar.rewindOrange
                            }
                            Text {
                                objectName: "behindLiveText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: "-" + TVBottomBarRules.formatTime(bar.clock ? bar.clock.behindLiveSeconds : 0)
                                font.pixelSize: 11
                                font.weight: Font.Black
                                font.family: "monospace"
                                color: bar.rewindOrange
                            }
                        }
                    }
                    AbstractButton {
                        objectName: "backToLiveButton"
                        visible: TVBottomBarRules.showsBehindLivePair(bar.isTimeshiftPlayback, bar.isBehindLive)
                        focusPolicy: Qt.NoFocus
                        implicitWidth: backRow.implicitWidth + 16
                        implicitHeight: backRow.implicitHeight + 6
                        background: Rectangle { radius: height / 2; color: bar.liveRed }
                        contentItem: Item {
                            Row {
                                id: backRow
                                anchors.centerIn: parent
                                spacing: 4
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 6; height: 6; radius: 3; color: "white"
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: bar.t("BACK TO LIVE", "CANLIYA DÖN")
                                    font.pixelSize: 10
                                    font.weight: Font.Black
                                    font.family: "monospace"
                                    color: "white"
                                }
                            }
                        }
                        onClicked: bar.view.viewModel.stage.returnToLiveEdge()
                    }
                    Rectangle {
                        objectName: "liveBadge"
                        visible: !TVBottomBarRules.showsBehindLivePair(bar.isTimeshiftPlayback, bar.isBehindLive)
                        implicitWidth: liveRow.implicitWidth + 16
                        implicitHeight: liveRow.implicitHeight + 6
                        radius: height / 2
                        color: Qt.rgba(1, 77 / 255, 109 / 255, 0.18)
                        Row {
                            id: liveRow
                            anchors.centerIn: parent
                            spacing: 5
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 7; height: 7; radius: 3.5; color: bar.liveRed
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: bar.t("LIVE BROADCAST", "CANLI YAYIN")
                                font.pixelSize: 11
                                font.weight: Font.Black
                                font.family: "monospace"
                                color: bar.livePink
                            }
                        }
                    }
                    Text {
                        objectName: "broadcastTitle"
                        Layout.fillWidth: true
                        text: bar.view.viewModel.stage.liveBroadcastTitle || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Qt.rgba(1, 1, 1, 0.86)
                    }
                    Loader {
                        active: bar.view.activeBroadcastSources.count > 1 && bar.view.sourcePickerComponent !== null
                        visible: active
                        sourceComponent: bar.view.sourcePickerComponent
                        onLoaded: {
                            if (item && "compact" in item)
                                item.compact = false
                        }
                    }
                    AbstractButton {
                        id: favoriteButton
                        objectName: "worldFavoriteButton"
                        readonly property bool isFavorite: !!bar.view.activeWorldChannel
                            && (bar.view.viewModel.world.worldFavoriteChannelIDs || []).indexOf(String(bar.view.activeWorldChannel.id)) >= 0
                        visible: !!bar.view.activeWorldChannel
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: true
                        implicitWidth: 18
                        implicitHeight: 18
                        ToolTip.visible: hovered
                        ToolTip.text: bar.t("World Favorite", "Dünya Favorilerine Ekle")
                        background: null
                        contentItem: Item {
                            NimbSymbol {
                                anchors.centerIn: parent
                                name: favoriteButton.isFavorite ? "star.fill" : "star"
                                size: 13
                                color: favoriteButton.isFavorite ? bar.gold : Qt.rgba(1, 1, 1, 0.75)
                            }
                        }
                        onClicked: bar.view.viewModel.world.toggleWorldFavoriteID(String(bar.view.activeWorldChannel.id))
                    }
                    AbstractButton {
                        id: pinButton
                        objectName: "worldPinButton"
                        readonly property bool isPinned: !!bar.view.viewModel.stage.isActiveWorldChannelPinned
                        visible: !!bar.view.activeWorldChannel
                        focusPolicy: Qt.NoFocus
                        leftPadding: 7
                        rightPadding: 7
                        topPadding: 3
                        bottomPadding: 3
                        background: Rectangle { radius: height / 2; color: Qt.rgba(1, 1, 1, 0.10) }
                        contentItem: Row {
                            spacing: 4
                            NimbSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: pinButton.isPinned ? "checkmark.circle.fill" : "plus.circle"
                                size: 10
                                color: pinButton.isPinned ? NimbTheme.success : Qt.rgba(1, 1, 1, 0.88)
                            }
                            Text {
                                objectName: "worldPinButtonText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: pinButton.isPinned ? bar.t("Pinned", "Profilde") : bar.t("Pin", "Profile Ekle")
                                font.pixelSize: 10
                                font.bold: true
                                color: pinButton.isPinned ? NimbTheme.success : Qt.rgba(1, 1, 1, 0.88)
                            }
                        }
                        onClicked: bar.view.viewModel.world.pinWorldChannelIDToActiveProfile(String(bar.view.activeWorldChannel.id))
                    }
                }

                Loader {
                    objectName: "scrubberRowLoader"
                    width: parent.width
                    active: TVBottomBarRules.showsScrubberRow(bar.isLive, !!bar.view.settings.timeshiftEnabled,
                                                              !!bar.timeshift && bar.timeshift.isAvailable)
                    visible: active
                    sourceComponent: TVTimeshiftScrubberRow { host: bar } // qmllint disable unqualified
                }
            }

            // 2b. On-demand progress line.
            Row {
                objectName: "onDemandLine"
                visible: bar.secondRow === "onDemand"
                width: parent.width
                spacing: 10
                Text {
                    objectName: "elapsedTime"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 52
                    horizontalAlignment: Text.AlignRight
                    text: TVBottomBarRules.formatTime(bar.currentTime)
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.family: "monospace"
                    color: Qt.rgba(1, 1, 1, 0.78)
                }
                TVBarSlider {
                    objectName: "seekSlider"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 52 * 2 - parent.spacing * (saveLast.visible ? 3 : 2)
                           - (saveLast.visible ? saveLast.width : 0)
                    from: 0
                    to: Math.max(bar.duration, 1)
                    value: Math.min(bar.currentTime, bar.duration)
                    tint: bar.chapterBlue
                    onMoved: bar.slot.seek(value)
                    onPressedChanged: if (!pressed) value = Qt.binding(() => Math.min(bar.currentTime, bar.duration))
                }
                Text {
                    objectName: "durationTime"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 52
                    text: TVBottomBarRules.formatTime(bar.duration)
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.family: "monospace"
                    color: Qt.rgba(1, 1, 1, 0.62)
                }
                TVBarChip {
                    id: saveLast
                    objectName: "saveLastButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: TVBottomBarRules.showsSaveLastButton(bar.currentTime)
                    enabled: !(bar.timeshift && bar.timeshift.isExportingClip)
                    busy: !!(bar.timeshift && bar.timeshift.isExportingClip)
                    symbol: "clock.arrow.circlepath"
                    text: bar.t("Save Last " + bar.bufferMinutes + "m", "Son " + bar.bufferMinutes + " dk Kaydet")
                    help: bar.t("Save Last " + bar.bufferMinutes + " Minutes (Ctrl+Shift+B)",
                                "Son " + bar.bufferMinutes + " Dakikayı Kaydet (Ctrl+Shift+B)")
                    tint: bar.cyan
                    fillOpacity: 0.16
                    onClicked: bar.view.viewModel.stage.saveReplayClip()
                }
            }

            // 3. Control row.
            TVBottomBarControlRow {
                width: parent.width
                host: bar
            }
        }
    }
}
