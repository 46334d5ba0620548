// The atlas's header bar. First row: the globe icon, the title over the
// catalog's counts, the List / 3D Globe switch, Save as Profile and Update
// (full labels when they fit, icons only otherwise, never mixed) and the close
// button. Second row: the search over the whole catalog, the sort menu and the
// four quick filters. Every control writes the shared world filter or calls a
// view-model operation; the bar keeps nothing.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

ColumnLayout {
    id: bar
    objectName: "worldAtlasHeader"
    property WorldIPTVAtlasOverlayViewBase atlas
    readonly property WorldTabUIState world: atlas.world
    readonly property color amber: "#FFB830"
    readonly property color gold: "#FFC233"
    function t(en, tr) { return atlas.t(en, tr) }
    function setMode(threeD) { atlas.view.viewModel.isWorldAtlas3DMode = threeD }

    spacing: 10

    // The room the first row leaves for the action group: full labels when they fit.
    readonly property real actionRoom: firstRow.width - globeIcon.width - title.implicitWidth - modeSwitch.width
                                       - closeButton.width - titleGap.Layout.minimumWidth - 5 * firstRow.spacing
    readonly property bool compactActions: fullActions.implicitWidth > actionRoom

    Item { Layout.preferredHeight: 2 }

    RowLayout {
        id: firstRow
        objectName: "worldAtlasHeaderFirstRow"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 10

        NimbSymbol {
            id: globeIcon
            name: "globe.europe.africa.fill"
            size: 18
            lineWidth: 2.2
            color: bar.atlas.cyan
        }
        // The title keeps its width; the count line gives way when the row is short.
        ColumnLayout {
            Layout.fillWidth: false
            Layout.minimumWidth: title.implicitWidth
            spacing: 2
            Text {
                id: title
                objectName: "worldAtlasTitle"
                text: bar.t("World IPTV Atlas", "Dünya IPTV Kanal Atlası")
                font.pixelSize: 15
                font.bold: true
                color: "white"
            }
            Text {
                objectName: "worldAtlasCountLine"
                visible: text !== ""
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: bar.atlas.ui.countLine
                font.pixelSize: 11
                color: Qt.rgba(bar.atlas.cyan.r, bar.atlas.cyan.g, bar.atlas.cyan.b, 0.84)
            }
        }

        // Pushes the controls to the right edge. The row's one stretching
        // item: the title block's count line is hidden while no catalog is
        // loaded, and a row with nothing to stretch shrinks to its content.
        Item {
            id: titleGap
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }

        // List / 3D Globe.
        Rectangle {
            id: modeSwitch
            objectName: "worldAtlasModeSwitch"
            implicitWidth: modeRow.implicitWidth + 6
            implicitHeight: modeRow.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.08)
            border.width: 0.8
            border.color: Qt.rgba(1, 1, 1, 0.14)
            Row {
                id: modeRow
                anchors.centerIn: parent
                spacing: 3
                WorldAtlasModeButton {
                    objectName: "worldAtlasListMode"
                    atlas: bar.atlas
                    text: bar.t("List", "Liste")
                    symbol: "list.bullet"
                    selected: !bar.atlas.is3DMode
                    onClicked: bar.setMode(false)
                }
                WorldAtlasModeButton {
                    objectName: "worldAtlasGlobeMode"
                    atlas: bar.atlas
                    text: bar.t("3D Globe", "3D Küre")
                    symbol: "globe.americas.fill"
                    selected: bar.atlas.is3DMode
                    enabled: bar.atlas.hasGlobe
                    onClicked: bar.setMode(true)
                }
            }
        }

        // Save as Profile and Update: full labels, or icons only when they do not fit.
        Item {
            Layout.preferredWidth: bar.compactActions ? compactActions.implicitWidth : fullActions.implicitWidth
            Layout.preferredHeight: Math.max(fullActions.implicitHeight, compactActions.implicitHeight)
            Row {
                id: fullActions
                anchors.verticalCenter: parent.verticalCenter
                visible: !bar.compactActions
                spacing: 8
                NimbGlassButton {
                    objectName: "worldAtlasSaveProfileButton"
                    symbol: "folder.badge.plus"
                    fontSize: 11
                    font.weight: Font.DemiBold
                    text: bar.t("Save as Profile", "Profil Yap")
                    enabled: bar.world.filteredCount > 0
                    help: bar.t("Save current channels as a TV profile", "Mevcut kanallardan TV profili oluştur")
                    onClicked: bar.atlas.catalog.createProfileFromCurrentWorldFilter()
                }
                NimbGlassButton {
                    objectName: "worldAtlasUpdateButton"
                    symbol: "arrow.triangle.2.circlepath"
                    fontSize: 11
                    font.weight: Font.DemiBold
                    busy: bar.atlas.catalog.isLoadingWorldCatalog
                    enabled: !busy
                    text: busy ? "" : bar.t("Update", "Güncelle")
                    help: bar.t("Update channels from Quenvaris", "Kanalları Quenvaris'dan Güncelle")
                    onClicked: bar.atlas.catalog.syncAllChannelsFromQuenvaris(true, false)
                }
            }
            Row {
                id: compactActions
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.compactActions
                spacing: 6
                NimbGlassButton {
                    objectName: "worldAtlasSaveProfileIcon"
                    symbol: "folder.badge.plus"
                    symbolSize: 11
                    enabled: bar.world.filteredCount > 0
                    help: bar.t("Save current channels as a TV profile", "Mevcut kanallardan TV profili oluştur")
                    onClicked: bar.atlas.catalog.createProfileFromCurrentWorldFilter()
                }
                NimbGlassButton {
                    objectName: "worldAtlasUpdateIcon"
                    symbol: "arrow.triangle.2.circlepath"
                    symbolSize: 11
                    busy: bar.atlas.catalog.isLoadingWorldCatalog
                    enabled: !busy
                    help: bar.t("Update channels from Quenvaris", "Kanalları Quenvaris'dan Güncelle")
                    onClicked: bar.atlas.catalog.syncAllChannelsFromQuenvaris(true, false)
                }
            }
        }

        AbstractButton {
            id: closeButton
            objectName: "worldAtlasCloseButton"
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            implicitWidth: 28
            implicitHeight: 28
            ToolTip.visible: hovered
            ToolTip.text: "Esc / W"
            ToolTip.delay: 500
            background: Rectangle { radius: width / 2; color: Qt.rgba(1, 1, 1, 0.12) }
            contentItem: Item {
                NimbSymbol {
                    anchors.centerIn: parent
                    name: "xmark"
                    size: 12
                    lineWidth: 2.2
                    color: Qt.rgba(1, 1, 1, 0.8)
                }
            }
            onClicked: bar.atlas.close()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 8

        // Search over the whole catalog: every keystroke writes the query.
        Rectangle {
            Layout.fillWidth: true
            Layout.minimumWidth: 160
            implicitHeight: searchRow.implicitHeight + 12
            radius: 9
            color: Qt.rgba(0, 0, 0, 0.36)
            border.width: 0.8
            border.color: Qt.rgba(1, 1, 1, 0.14)
            RowLayout {
                id: searchRow
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 6
                NimbSymbol { name: "magnifyingglass"; size: 11.5; color: Qt.rgba(1, 1, 1, 0.55) }
                TextField {
                    objectName: "worldAtlasSearchField"
                    Layout.fillWidth: true
                    background: null
                    padding: 0
                    font.pixelSize: 12
                    color: "white"
                    placeholderText: bar.t("Search any channel on Earth...", "Dünyadaki herhangi bir kanalı ara...")
                    placeholderTextColor: Qt.rgba(1, 1, 1, 0.4)
                    text: bar.world.query
                    // The view model ignores a text that leaves the filter as it is.
                    onTextEdited: bar.atlas.catalog.editWorldSearchQuery(text)
                }
                AbstractButton {
                    objectName: "worldAtlasSearchClearButton"
                    visible: bar.world.query !== ""
                    focusPolicy: Qt.NoFocus
                    implicitWidth: 14
                    implicitHeight: 14
                    contentItem: NimbSymbol { name: "xmark.circle.fill"; size: 11; color: Qt.rgba(1, 1, 1, 0.5) }
                    onClicked: bar.atlas.catalog.setWorldSearchQuery("")
                }
            }
        }

        // The sort menu and the four quick filters.
        // Full width when the row has room; scrolled sideways when the search takes it.
        Flickable {
            Layout.preferredWidth: chips.implicitWidth
            Layout.minimumWidth: 0
            implicitHeight: chips.implicitHeight
            contentWidth: chips.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: chips
                spacing: 7
                AbstractButton {
                    objectName: "worldAtlasSortButton"
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: bar.t("Sort Channels", "Kanalları Sırala")
                    ToolTip.delay: 500
                    leftPadding: 9
                    rightPadding: 9
                    topPadding: 5
                    bottomPadding: 5
                    background: Rectangle {
                        radius: height / 2
                        color: Qt.rgba(bar.amber.r, bar.amber.g, bar.amber.b, 0.16)
                        border.width: 0.8
                        border.color: Qt.rgba(bar.amber.r, bar.amber.g, bar.amber.b, 0.45)
                    }
                    contentItem: Row {
                        spacing: 4
                        NimbSymbol {
                            name: "arrow.up.arrow.down"
                            size: 9
                            lineWidth: 2.2
                            color: bar.amber
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            objectName: "worldAtlasSortLabel"
                            text: bar.world.sortOrderLabel
                            font.pixelSize: 11
                            font.bold: true
                            color: bar.amber
                        }
                    }
                    onClicked: sortMenu.popup()
                    NimbMenu {
                        id: sortMenu
                        objectName: "worldAtlasSortMenu"
                        Instantiator {
                            model: bar.world.sortOrders
                            delegate: NimbMenuItem {
                                required property string raw
                                required property string label
                                text: label
                                onTriggered: bar.atlas.catalog.selectWorldSortOrderRaw(raw)
                            }
                            onObjectAdded: (index, object) => sortMenu.insertItem(index, object)
                            onObjectRemoved: (index, object) => sortMenu.removeItem(object)
                        }
                    }
                }
                WorldAtlasPill {
                    objectName: "worldAtlasStarsPill"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "★ 4+"
                    active: bar.world.minimumStars >= 4
                    tint: bar.gold
                    onClicked: bar.atlas.catalog.setWorldMinimumStars(bar.world.minimumStars < 4 ? 4 : 0)
                }
                WorldAtlasPill {
                    objectName: "worldAtlasVerifiedPill"
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.t("Verified", "Sağlam")
                    active: bar.world.healthyOnly
                    tint: NimbTheme.success
                    onClicked: bar.atlas.catalog.setWorldFilterSwitch("healthyOnly", !bar.world.healthyOnly)
                }
                WorldAtlasPill {
                    objectName: "worldAtlasHDPill"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "HD"
                    active: bar.world.hdOnly
                    tint: bar.atlas.cyan
                    onClicked: bar.atlas.catalog.setWorldFilterSwitch("hdOnly", !bar.world.hdOnly)
                }
                WorldAtlasPill {
                    objectName: "worldAtlasOpenPill"
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.t("Open", "Engelsiz")
                    active: bar.world.hideGeoBlocked
                    tint: bar.atlas.accent
                    onClicked: bar.atlas.catalog.setWorldFilterSwitch("hideGeoBlocked", !bar.world.hideGeoBlocked)
                }
            }
        }
    }

    Item { Layout.preferredHeight: 2 }
}
