// The atlas's channel grid: a strip of category chips, a thin line, then
// either the grid of channel cards (the first `displayLimit` channels of the
// view model's filtered list, built lazily as they scroll into view) under the
// approximate-match notice and over Load More, or the empty state. Columns are
// at least 230 and at most 290 wide, 10 apart, as many as fit, centred.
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

ColumnLayout {
    id: pane
    objectName: "worldAtlasGridPane"
    property WorldIPTVAtlasOverlayViewBase atlas
    readonly property WorldChannelResultsModel results: atlas.results
    readonly property color amber: "#FFB830"
    function t(en, tr) { return atlas.t(en, tr) }

    // The cards' height; the grid adds 10 between rows.
    readonly property real cardHeight: 112

    spacing: 0

    Flickable {
        objectName: "worldAtlasCategoryStrip"
        Layout.fillWidth: true
        implicitHeight: categoryRow.implicitHeight + 18
        contentWidth: categoryRow.implicitWidth + 28
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Row {
            id: categoryRow
            x: 14
            y: 9
            spacing: 6
            Repeater {
                model: pane.atlas.ui.categoryChips
                delegate: WorldChip {
                    required property string categoryID
                    required property string title
                    required symbol
                    required property bool selected
                    objectName: "worldAtlasCategoryChip_" + (categoryID === "" ? "all" : categoryID)
                    text: title
                    active: selected
                    tint: pane.atlas ? pane.atlas.accent : "transparent" // qmllint disable unqualified
                    fontSize: 10.5
                    symbolSize: 9.5
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 5
                    bottomPadding: 5
                    fillOpacity: 0.5
                    strokeOpacity: 0.85
                    strokeWidth: 0.8
                    idleFill: 0.07
                    idleText: 0.76
                    idleStroke: 0.10
                    onClicked: pane.atlas.catalog.selectWorldCategoryID(categoryID) // qmllint disable unqualified
                }
            }
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Qt.rgba(1, 1, 1, 0.12)
    }

    Item {
        id: area
        Layout.fillWidth: true
        Layout.fillHeight: true

        readonly property real usable: Math.max(0, width - 28)
        readonly property int columns: pane.atlas.ui.gridColumnCount(usable)
        readonly property real columnWidth: pane.atlas.ui.gridColumnWidth(usable)
        readonly property real gridWidth: columns * columnWidth + (columns - 1) * 10

        // A new filter starts the grid at its top (its cards are kept and refilled).
        Connections {
            target: pane.atlas.catalog
            function onWorldFilterChanged() { grid.positionViewAtBeginning() }
        }
        GridView {
            id: grid
            objectName: "worldAtlasGrid"
            visible: pane.results.count > 0
            x: Math.max(14, (area.width - area.gridWidth) / 2)
            width: area.gridWidth + 10
            height: area.height
            clip: true
            cellWidth: area.columnWidth + 10
            cellHeight: pane.cardHeight + 10
            boundsBehavior: Flickable.StopAtBounds
            // Cards exist only where they are seen: a keystroke refills no card
            // outside the view, and none is left half made by a background build.
            cacheBuffer: 0
            // Cards a shorter list drops wait in a pool for the next longer
            // one: a keystroke fills them again instead of making new ones.
            reuseItems: true
            ScrollBar.vertical: ScrollBar {}
            model: pane.results
            header: Item {
                width: area.gridWidth // qmllint disable unqualified
                height: notice.visible ? notice.height + 12 + 14 : 14
                Rectangle {
                    id: notice
                    objectName: "worldAtlasFallbackNotice"
                    visible: pane.atlas.catalog.worldSearchUsedIntuitiveFallback // qmllint disable unqualified
                    y: 12
                    width: parent.width
                    height: noticeRow.implicitHeight + 14
                    radius: 9
                    color: Qt.rgba(1, 184 / 255, 48 / 255, 0.12)
                    border.width: 0.8
                    border.color: Qt.rgba(1, 184 / 255, 48 / 255, 0.32)
                    RowLayout {
                        id: noticeRow
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 7
                        NimbSymbol { name: "sparkles"; size: 11; lineWidth: 2.2; color: pane.amber } // qmllint disable unqualified
                        Text {
                            objectName: "worldAtlasFallbackText"
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: pane.atlas.catalog.worldSearchRelaxedScope // qmllint disable unqualified
                                  ? pane.t("No exact match in the selected filter — showing intuitive matches across all countries & categories", // qmllint disable unqualified
                                           "Seçili filtrede tam eşleşme yok — tüm ülke ve kategorilerden sezgisel sonuçlar gösteriliyor")
                                  : pane.t("No exact match — showing intuitive similar channels", // qmllint disable unqualified
                                           "Tam eşleşme bulunamadı — sezgisel benzer kanallar gösteriliyor")
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: Qt.rgba(1, 1, 1, 0.86)
                        }
                    }
                }
            }
            footer: Item {
                width: area.gridWidth // qmllint disable unqualified
                height: loadMore.visible ? loadMore.implicitHeight + 16 + 4 : 4
                NimbGlassButton {
                    id: loadMore
                    objectName: "worldAtlasLoadMoreButton"
                    visible: pane.results.remainingCount > 0 // qmllint disable unqualified
                    anchors.horizontalCenter: parent.horizontalCenter
                    symbol: "plus.circle"
                    fontSize: 11
                    font.weight: Font.DemiBold
                    text: pane.t("Load More Channels (" + pane.results.remainingCount + " more)", // qmllint disable unqualified
                                 "Daha Fazla Kanal Göster (" + pane.results.remainingCount + " kanal daha)") // qmllint disable unqualified
                    onClicked: pane.atlas.ui.loadMore() // qmllint disable unqualified
                }
            }
            delegate: WorldAtlasChannelCard {
                atlas: pane.atlas // qmllint disable unqualified
                width: area.columnWidth // qmllint disable unqualified
                height: pane.cardHeight // qmllint disable unqualified
            }
        }

        ColumnLayout {
            objectName: "worldAtlasEmpty"
            visible: pane.results.count === 0
            anchors.centerIn: parent
            width: Math.min(parent.width - 28, 420)
            spacing: 10
            NimbSymbol {
                Layout.alignment: Qt.AlignHCenter
                name: "tv.slash"
                size: 32
                color: Qt.rgba(1, 1, 1, 0.32)
            }
            Text {
                objectName: "worldAtlasEmptyText"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: pane.t("No channels match your filters.", "Filtrelerle eşleşen canlı kanal yok.")
                font.pixelSize: 13
                color: Qt.rgba(1, 1, 1, 0.68)
            }
            NimbGlassButton {
                objectName: "worldAtlasShowAllButton"
                Layout.alignment: Qt.AlignHCenter
                text: pane.t("Show All World Channels", "Tüm Dünya Kanallarını Göster")
                onClicked: pane.atlas.catalog.resetWorldFilter()
            }
        }
    }
}
