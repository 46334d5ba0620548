// The atlas's country rail: a country filter field over a lazy list of rows:
// All World, World Favorites, the quick countries (while the filter is empty)
// and the catalog's countries in lineup order, each with its flag, name and
// channel count. A row changes the world filter; it tunes nothing.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Rectangle {
    id: rail
    objectName: "worldAtlasRail"
    property WorldIPTVAtlasOverlayViewBase atlas
    readonly property WorldAtlasUIState ui: atlas.ui
    function t(en, tr) { return atlas.t(en, tr) }

    color: Qt.rgba(0, 0, 0, 0.22)

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 10
            implicitHeight: filterRow.implicitHeight + 10
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.06)
            RowLayout {
                id: filterRow
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 6
                NimbSymbol { name: "globe"; size: 10.5; color: Qt.rgba(1, 1, 1, 0.5) }
                TextField {
                    id: countryField
                    objectName: "worldAtlasCountrySearch"
                    Layout.fillWidth: true
                    background: null
                    padding: 0
                    font.pixelSize: 12
                    color: "white"
                    placeholderText: rail.t("Filter country...", "Ülke ara...")
                    placeholderTextColor: Qt.rgba(1, 1, 1, 0.4)
                    text: rail.ui.countrySearch
                    onTextEdited: rail.ui.countrySearch = text
                }
                AbstractButton {
                    objectName: "worldAtlasCountrySearchClear"
                    visible: rail.ui.countrySearch !== ""
                    focusPolicy: Qt.NoFocus
                    implicitWidth: 13
                    implicitHeight: 13
                    contentItem: NimbSymbol { name: "xmark.circle.fill"; size: 10; color: Qt.rgba(1, 1, 1, 0.45) }
                    onClicked: {
                        countryField.clear()
                        rail.ui.countrySearch = ""
                    }
                }
            }
        }

        ListView {
            id: list
            objectName: "worldAtlasRailList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 3
            leftMargin: 8
            rightMargin: 8
            bottomMargin: 12
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: rail.ui.railRows
            delegate: WorldAtlasRailRow {
                atlas: rail.atlas
                width: list.width - list.leftMargin - list.rightMargin
            }
        }
    }
}
