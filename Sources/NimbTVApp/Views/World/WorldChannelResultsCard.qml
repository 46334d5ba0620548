// The world tab's results: "Live Channels (n)", the sort menu and, while a
// world channel with mirrors plays, its mirror menu; then the empty state with
// Reset Filters, or the approximate-match notice, the rows of the results model
// (its first `displayLimit` channels) and Show More.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

NimbGlassCard {
    id: card
    objectName: "worldResultsCard"
    property WorldIPTVSidebarTabViewBase tab
    readonly property MainNimbTVViewBase view: tab.view
    readonly property WorldTabUIState world: tab.world
    readonly property WorldChannelResultsModel results: tab.results
    readonly property color amber: "#FFB830"
    function t(en, tr) { return tab.t(en, tr) }

    padding: 10

    Column {
        width: parent.width
        spacing: 8

        RowLayout {
            width: parent.width
            spacing: 6
            Text {
                objectName: "worldResultsTitle"
                text: card.t("Live Channels (" + card.results.totalCount + ")", "Canlı Kanallar (" + card.results.totalCount + ")")
                font.pixelSize: 11
                font.bold: true
                color: Qt.rgba(1, 1, 1, 0.88)
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "worldSortMenuButton"
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: card.t("Sort Channels", "Kanalları Sırala")
                ToolTip.delay: 500
                leftPadding: 6
                rightPadding: 6
                topPadding: 2.5
                bottomPadding: 2.5
                background: Rectangle { radius: height / 2; color: Qt.rgba(1, 184 / 255, 48 / 255, 0.14) }
                contentItem: Row {
                    spacing: 3
                    NimbSymbol { name: "arrow.up.arrow.down"; size: 8.5; color: card.amber; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: card.world.sortOrderLabel
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: card.amber
                    }
                }
                onClicked: sortMenu.popup()
                NimbMenu {
                    id: sortMenu
                    Instantiator {
                        model: card.world.sortOrders
                        delegate: NimbMenuItem {
                            required property string raw
                            required property string label
                            text: label
                            onTriggered: card.tab.catalog.selectWorldSortOrderRaw(raw)
                        }
                        onObjectAdded: (index, object) => sortMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => sortMenu.removeItem(object)
                    }
                }
            }
            AbstractButton {
                objectName: "worldMirrorMenuButton"
                visible: card.world.mirrorLabel !== ""
                focusPolicy: Qt.NoFocus
                contentItem: Row {
                    spacing: 3
                    NimbSymbol { name: "arrow.triangle.2.circlepath"; size: 9.5; color: card.tab.cyan; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: card.world.mirrorLabel
                        font.pixelSize: 10
                        font.bold: true
                        font.family: "monospace"
                        color: card.tab.cyan
                    }
                }
                onClicked: mirrorMenu.popup()
                NimbMenu {
                    id: mirrorMenu
                    Instantiator {
                        model: card.world.streams
                        delegate: NimbMenuItem {
                            required property int streamIndex
                            required property string label
                            text: label
                            onTriggered: card.view.viewModel.stage.switchActiveWorldStreamMirror(streamIndex)
                        }
                        onObjectAdded: (index, object) => mirrorMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => mirrorMenu.removeItem(object)
                    }
                }
            }
        }

        // Empty state.
        Column {
            objectName: "worldResultsEmpty"
            visible: card.results.count === 0
            width: parent.width
            topPadding: 12
            bottomPadding: 12
            spacing: 6
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: card.t("No channels match these filters.", "Bu filtrelere uygun kanal bulunamadı.")
                font.pixelSize: 10
                color: NimbTheme.textSecondary
            }
            NimbGlassButton {
                objectName: "worldResetFiltersButton"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: card.world.showsResetFilters
                fontSize: 10.5
                leftPadding: 9
                rightPadding: 9
                topPadding: 4
                bottomPadding: 4
                text: card.t("Reset Filters", "Filtreleri Sıfırla")
                onClicked: card.tab.catalog.resetWorldFilter()
            }
        }

        // Approximate-match notice.
        Rectangle {
            objectName: "worldFallbackNotice"
            visible: card.results.count > 0 && card.tab.catalog.worldSearchUsedIntuitiveFallback
            width: parent.width
            implicitHeight: noticeRow.implicitHeight + 10
            radius: 7
            color: Qt.rgba(1, 184 / 255, 48 / 255, 0.12)
            border.width: 0.7
            border.color: Qt.rgba(1, 184 / 255, 48 / 255, 0.32)
            RowLayout {
                id: noticeRow
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 6
                NimbSymbol { name: "sparkles"; size: 10; color: card.amber }
                Text {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: card.tab.catalog.worldSearchRelaxedScope
                          ? card.t("No exact match here — showing intuitive matches across all filters",
                                   "Tam eşleşme yok — tüm filtrelerden sezgisel sonuçlar gösteriliyor")
                          : card.t("No exact match — showing intuitive similar results",
                                   "Tam eşleşme yok — sezgisel benzer sonuçlar gösteriliyor")
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Qt.rgba(1, 1, 1, 0.84)
                }
            }
        }

        Column {
            objectName: "worldResultRows"
            width: parent.width
            spacing: 6
            Repeater {
                model: card.results
                delegate: WorldChannelRow { tab: card.tab; width: card.width - 2 * card.padding }
            }
        }

        NimbGlassButton {
            objectName: "worldShowMoreButton"
            visible: card.results.remainingCount > 0
            width: parent.width
            fontSize: 10
            font.weight: Font.Bold
            text: card.t("Show More (" + card.results.remainingCount + " remaining)",
                         "Daha Fazla Göster (" + card.results.remainingCount + " kanal daha)")
            onClicked: card.tab.ui.displayLimit += 80
        }
    }
}
