// The channels tab's own list: the mosaic walls and IPTV groups and health
// cards, then the card with the profile's name and listed
// count, the multiview switch and focus strip, the filter field and the rows
// (with the world catalog's matches above or below them), or the empty state,
// then the favourite programmes and the notebook of saved phrases.
//
// Lines marked "qmllint disable type" call Qt.callLater, which the qmllint of
// Qt 6.4 takes for a property.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Column {
    id: content
    objectName: "sidebarMyList"
    property SidebarChannelsTabBase tab
    readonly property MainNimbTVViewBase view: tab.view
    readonly property SidebarUIState ui: tab.ui
    readonly property color cyan: tab.cyan
    function t(en, tr) { return tab.t(en, tr) }

    readonly property string layout: view.multiviewLayout
    readonly property int slotCount: layout === "quad" ? 4 : layout === "dual" ? 2 : 1
    readonly property int focusedSlot: Number(view.multiview.focusedSlotIndex || 0)
    readonly property TVSidebarSearchController sidebarSearch: view.library.sidebarSearch
    readonly property string searchText: String(sidebarSearch.sidebarChannelSearch || "")

    spacing: 12

    MosaicPresetsCardView {
        viewModel: content.view.viewModel
        cyan: content.cyan
        width: parent.width
    }
    IPTVGroupAndHealthCardView {
        viewModel: content.view.viewModel
        cyan: content.cyan
        width: parent.width
    }

    NimbGlassCard {
        objectName: "sidebarChannelListCard"
        width: parent.width
        padding: 11
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 8

            RowLayout {
                width: parent.width
                Text {
                    objectName: "sidebarListHeader"
                    Layout.fillWidth: true
                    text: content.ui.listHeaderText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    font.bold: true
                    color: Qt.rgba(1, 1, 1, 0.88)
                }
                NimbGlassButton {
                    objectName: "sidebarMultiviewSwitch"
                    visible: content.ui.profileChannelCount >= 2
                    symbol: "square.grid.2x2"
                    text: content.view.multiview.multiviewLayoutLabel
                    fontSize: 10.5
                    topPadding: 3
                    bottomPadding: 3
                    leftPadding: 7
                    rightPadding: 7
                    onClicked: content.view.multiview.multiviewLayout = content.layout === "single" ? "dual"
                                                                   : content.layout === "dual" ? "quad" : "single"
                }
            }

            // Which screen the list's actions reach in multiview.
            Rectangle {
                objectName: "sidebarFocusStrip"
                visible: content.layout !== "single"
                width: parent.width
                implicitHeight: stripRow.implicitHeight + 10
                radius: 8
                color: NimbTheme.withOpacity(content.cyan, 0.12)
                border.width: 0.7
                border.color: NimbTheme.withOpacity(content.cyan, 0.32)
                RowLayout {
                    id: stripRow
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 5
                    NimbSymbol { name: "square.grid.2x2"; size: 10; color: content.cyan }
                    Text {
                        objectName: "sidebarFocusText"
                        Layout.fillWidth: true
                        text: content.t("Screen ", "Ekran ") + (content.focusedSlot + 1)
                              + content.t(" active", " seçili")
                        font.pixelSize: 10
                        font.bold: true
                        color: "white"
                        elide: Text.ElideRight
                    }
                    Repeater {
                        model: content.slotCount
                        AbstractButton {
                            id: slotButton
                            required property int index
                            objectName: "sidebarSlotButton"
                            focusPolicy: Qt.NoFocus
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 18
                            onClicked: content.view.multiview.focusMultiviewSlot(index)
                            background: Rectangle {
                                radius: 5
                                color: slotButton.index === content.focusedSlot ? content.cyan : Qt.rgba(1, 1, 1, 0.10)
                            }
                            contentItem: Text {
                                text: String(slotButton.index + 1)
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font.pixelSize: 10
                                font.weight: Font.Black
                                font.family: "monospace"
                                color: slotButton.index === content.focusedSlot ? "black" : Qt.rgba(1, 1, 1, 0.8)
                            }
                        }
                    }
                }
            }

            // The filter: every keystroke narrows the list at once.
            Rectangle {
                visible: content.ui.showsFilterField
                width: parent.width
                implicitHeight: filterRow.implicitHeight + 10
                radius: 8
                color: Qt.rgba(0, 0, 0, 0.26)
                RowLayout {
                    id: filterRow
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 6
                    NimbSymbol { name: "magnifyingglass"; size: 11; color: Qt.rgba(1, 1, 1, 0.5) }
                    TextField {
                        id: filterField
                        objectName: "sidebarFilterField"
                        Layout.fillWidth: true
                        padding: 0
                        font.pixelSize: 12
                        color: "white"
                        placeholderText: content.t("Filter channels...", "Kanallarda ara...")
                        placeholderTextColor: Qt.rgba(1, 1, 1, 0.4)
                        selectByMouse: true
                        background: null
                        text: content.searchText
                        onTextEdited: content.sidebarSearch.sidebarChannelSearch = text
                    }
                    AbstractButton {
                        objectName: "sidebarFilterClear"
                        visible: content.searchText !== ""
                        focusPolicy: Qt.NoFocus
                        onClicked: content.sidebarSearch.sidebarChannelSearch = ""
                        contentItem: NimbSymbol { name: "xmark.circle.fill"; size: 11; color: Qt.rgba(1, 1, 1, 0.45) }
                    }
                }
            }

            // Nothing to list.
            Column {
                objectName: "sidebarEmptyState"
                visible: content.ui.isResultEmpty
                width: parent.width
                topPadding: 6
                bottomPadding: 6
                spacing: 8
                Text {
                    objectName: "sidebarEmptyText"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: content.ui.hasQuery
                          ? content.t("No matching channels found in this profile or World Catalog.",
                                      "Bu profilde veya Dünya Kataloğunda eşleşen kanal bulunamadı.")
                          : content.t("No channels yet in this profile. Browse World Catalog or tap + above to add.",
                                      "Bu profilde henüz kanal yok. Dünya Kataloğundan seçebilir veya yukarıdaki + düğmesiyle ekleyebilirsiniz.")
                    font.pixelSize: 12
                    color: NimbTheme.textSecondary
                }
                NimbPrimaryButton {
                    objectName: "sidebarBrowseWorldButton"
                    visible: !content.ui.hasQuery
                    text: "\u{1F310}  " + content.t("Browse World Catalog", "Dünya Kataloğunu Aç")
                    font.pixelSize: 12
                    onClicked: content.view.viewModel.channelsViewScope = "world"
                }
            }

            // The list: catalog matches first when they lead, the profile's rows, else after them.
            Column {
                id: listColumn
                visible: !content.ui.isResultEmpty
                width: parent.width
                spacing: 6
                SidebarCatalogSection {
                    visible: content.ui.catalogLeads && content.ui.catalogResults.count > 0
                    width: parent.width
                    tab: content.tab
                    isPrimaryHighlight: true
                }
                Row {
                    objectName: "sidebarFallbackNotice"
                    visible: content.ui.fallbackNoticeText !== ""
                    topPadding: content.ui.catalogLeads ? 4 : 0
                    spacing: 5
                    NimbSymbol { anchors.verticalCenter: parent.verticalCenter; name: "sparkles"; size: 9.5; color: content.cyan }
                    Text {
                        text: content.ui.fallbackNoticeText
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: Qt.rgba(1, 1, 1, 0.68)
                    }
                }
                // The profile's rows, of which only those near the sidebar's view exist: the frame
                // is as tall as the whole list, and a list view one view tall slides inside it under
                // the sidebar's view, making the rows it shows and a view more on either side. So
                // the list costs what is shown, whatever its length; rows not made yet count at
                // the average height of those made.
                Item {
                    id: rowsFrame
                    objectName: "sidebarChannelRows"
                    visible: rowsList.count > 0
                    width: parent.width
                    height: rowsList.contentHeight
                    readonly property Flickable scrollArea: content.tab.sidebar ? content.tab.sidebar.scrollArea : null
                    // Where this frame starts in the sidebar's content; measured again a turn of the
                    // event loop after anything above it or the content's height changed (the rows
                    // made change that height, so measuring at once would chase itself).
                    property real topInScroll: 0
                    function measure() {
                        if (scrollArea)
                            topInScroll = mapToItem(scrollArea.contentItem, 0, 0).y
                    }
                    onYChanged: Qt.callLater(measure) // qmllint disable type
                    Component.onCompleted: measure()
                    // Hidden (the world scope, a closed sidebar), the list stays where it was while
                    // the sidebar scrolls other content; shown again, it catches up.
                    onVisibleChanged: {
                        if (visible) {
                            measure()
                            rowsList.place()
                        }
                    }
                    Connections {
                        target: rowsFrame.scrollArea
                        function onContentHeightChanged() { Qt.callLater(rowsFrame.measure) } // qmllint disable type
                    }
                    Connections {
                        target: listColumn
                        function onYChanged() { Qt.callLater(rowsFrame.measure) } // qmllint disable type
                    }
                    ListView {
                        id: rowsList
                        objectName: "sidebarChannelRowsList"
                        width: parent.width
                        height: 1
                        interactive: false
                        spacing: 6
                        cacheBuffer: Math.max(1, Math.ceil(rowsFrame.scrollArea ? rowsFrame.scrollArea.height : 1000))
                        // No current row: a list view keeps its current delegate wherever it is.
                        currentIndex: -1
                        model: content.view.viewModel.channelsModel || null
                        delegate: SidebarChannelRow {
                            tab: content.tab
                            width: ListView.view.width
                        }
                        // Under the sidebar's view, one view tall, within the frame, its own scroll
                        // showing the rows of that place. Placed by hand on every change of either
                        // side: the rows made change the list's height, which places it again (a
                        // turn of the event loop later when that happens while placing).
                        property bool placing: false
                        function place() {
                            if (!rowsFrame.visible && count > 0)
                                return
                            if (placing) {
                                Qt.callLater(place) // qmllint disable type
                                return
                            }
                            placing = true
                            const area = rowsFrame.scrollArea
                            const tall = Math.max(1, Math.min(contentHeight, area ? area.height : contentHeight))
                            const top = area ? area.contentY - rowsFrame.topInScroll : 0
                            const at = Math.max(0, Math.min(top, contentHeight - tall))
                            height = tall
                            y = at
                            contentY = originY + at
                            placing = false
                        }
                        onContentHeightChanged: place()
                        onOriginYChanged: place()
                        onContentYChanged: place()
                        onCountChanged: place()
                        Component.onCompleted: place()
                        Connections {
                            target: rowsFrame.scrollArea
                            function onContentYChanged() { rowsList.place() }
                            function onHeightChanged() { rowsList.place() }
                        }
                        Connections {
                            target: rowsFrame
                            function onTopInScrollChanged() { rowsList.place() }
                        }
                    }
                }
                SidebarCatalogSection {
                    visible: !content.ui.catalogLeads && content.ui.catalogResults.count > 0
                    width: parent.width
                    tab: content.tab
                    isPrimaryHighlight: false
                }
            }
        }
    }

    // Favourite programmes: a collapsed list of the first ten, counting all.
    NimbGlassCard {
        id: favoritesCard
        objectName: "sidebarFavoritesCard"
        visible: content.ui.favoriteProgramCount > 0
        width: parent.width
        padding: 11
        cornerRadius: 12
        property bool expanded: false
        Column {
            width: parent.width
            spacing: 6
            AbstractButton {
                objectName: "sidebarFavoritesToggle"
                width: parent.width
                focusPolicy: Qt.NoFocus
                onClicked: favoritesCard.expanded = !favoritesCard.expanded
                contentItem: RowLayout {
                    spacing: 6
                    NimbSymbol {
                        name: favoritesCard.expanded ? "chevron.down" : "chevron.up"
                        rotation: favoritesCard.expanded ? 0 : 90
                        size: 10
                        color: NimbTheme.success
                    }
                    Text {
                        objectName: "sidebarFavoritesTitle"
                        Layout.fillWidth: true
                        text: content.t("Favorite Programs", "Favori Programlar") + " (" + content.ui.favoriteProgramCount + ")"
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: NimbTheme.success
                    }
                }
            }
            Repeater {
                model: favoritesCard.expanded ? content.ui.favoritePrograms : null
                RowLayout {
                    required property string title
                    required property string duration
                    objectName: "sidebarFavoriteRow"
                    width: parent ? parent.width : 0
                    spacing: 6
                    Text {
                        Layout.fillWidth: true
                        text: parent.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        color: Qt.rgba(1, 1, 1, 0.86)
                    }
                    Text {
                        text: parent.duration
                        font.pixelSize: 10
                        font.family: "monospace"
                        color: Qt.rgba(1, 1, 1, 0.5)
                    }
                }
            }
        }
    }

    // The notebook of saved phrases and moments.
    PhraseNotebookCardView {
        viewModel: content.view.viewModel
        width: parent.width
    }
}
