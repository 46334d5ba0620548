// The 3-D atlas's channel drawer: a header naming the selected country (or
// the whole world) and counting the filter's channels, a strip of category
// chips (All and the catalog's first twelve), then either the first channels
// of the view model's filtered list (80, and 80 more per Show More; rows are
// built only as they scroll into view) or the empty state, whose Reset Filters
// keeps the selected country. It filters and sorts nothing itself.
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
    id: drawer
    objectName: "worldGlobeDrawer"
    property WorldGlobe3DAtlasViewBase globeAtlas
    readonly property WorldGlobe3DUIState ui: globeAtlas.ui
    readonly property WorldChannelResultsModel results: globeAtlas.results
    function t(en, tr) { return globeAtlas.t(en, tr) }

    color: Qt.rgba(0, 0, 0, 0.18)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "worldGlobeDrawerHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 8
            Text {
                objectName: "worldGlobeDrawerFlag"
                text: drawer.ui.headerFlag
                font.pixelSize: drawer.ui.selectedCountryCode !== "" ? 18 : 17
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Text {
                    objectName: "worldGlobeDrawerTitle"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    text: drawer.ui.headerTitle
                    font.pixelSize: 14
                    font.bold: true
                    color: "white"
                }
                Text {
                    objectName: "worldGlobeDrawerCount"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: drawer.ui.headerCountLine
                    font.pixelSize: 11
                    color: drawer.globeAtlas.cyan
                }
            }
        }

        Flickable {
            objectName: "worldGlobeDrawerChips"
            Layout.fillWidth: true
            implicitHeight: chipRow.implicitHeight + 8
            contentWidth: chipRow.implicitWidth + 28
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: chipRow
                x: 14
                spacing: 6
                Repeater {
                    model: drawer.ui.categoryChips
                    delegate: WorldChip {
                        required property string categoryID
                        required property string title
                        required symbol
                        required property bool selected
                        objectName: "worldGlobeCategoryChip_" + (categoryID === "" ? "all" : categoryID)
                        text: title
                        active: selected
                        tint: drawer.globeAtlas ? drawer.globeAtlas.accent : "transparent" // qmllint disable unqualified
                        fontSize: 10
                        symbolSize: 9
                        leftPadding: 9
                        rightPadding: 9
                        topPadding: 4.5
                        bottomPadding: 4.5
                        fillOpacity: 0.5
                        strokeOpacity: 0.85
                        strokeWidth: 0.8
                        idleFill: 0.07
                        idleText: 0.76
                        idleStroke: 0.10
                        onClicked: drawer.ui.selectCategory(categoryID) // qmllint disable unqualified
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Qt.rgba(1, 1, 1, 0.12)
        }

        ListView {
            id: list
            objectName: "worldGlobeDrawerList"
            visible: drawer.results.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            topMargin: 12
            bottomMargin: 12
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: drawer.results
            delegate: WorldGlobeDrawerRow {
                globeAtlas: drawer.globeAtlas // qmllint disable unqualified
                x: 12
                width: list.width - 24 // qmllint disable unqualified
            }
            footer: Item {
                width: list.width // qmllint disable unqualified
                height: showMore.visible ? showMore.implicitHeight + 16 + 8 : 0
                NimbGlassButton {
                    id: showMore
                    objectName: "worldGlobeShowMoreButton"
                    visible: drawer.results.remainingCount > 0 // qmllint disable unqualified
                    anchors.centerIn: parent
                    symbol: "plus.circle"
                    fontSize: 11
                    font.weight: Font.DemiBold
                    text: drawer.t("Show More (", "Daha Fazla Göster (") + drawer.results.remainingCount + ")" // qmllint disable unqualified
                    onClicked: drawer.ui.showMore() // qmllint disable unqualified
                }
            }
            // A new filter lists from the top.
            Connections {
                target: drawer.globeAtlas.catalog
                function onWorldFilterChanged() { list.positionViewAtBeginning() } // qmllint disable unqualified
            }
        }

        ColumnLayout {
            objectName: "worldGlobeDrawerEmpty"
            visible: drawer.results.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10
            Item { Layout.fillHeight: true }
            NimbSymbol {
                Layout.alignment: Qt.AlignHCenter
                name: "tv.slash"
                size: 28
                color: Qt.rgba(1, 1, 1, 0.32)
            }
            Text {
                objectName: "worldGlobeDrawerEmptyText"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: drawer.width - 28
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: drawer.t("No channels match your filters.", "Filtrelerle eşleşen canlı kanal yok.")
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.68)
            }
            NimbGlassButton {
                objectName: "worldGlobeResetFiltersButton"
                Layout.alignment: Qt.AlignHCenter
                fontSize: 11
                text: drawer.t("Reset Filters", "Filtreleri Sıfırla")
                onClicked: drawer.ui.resetFiltersKeepingCountry()
            }
            Item { Layout.fillHeight: true }
        }
    }
}
