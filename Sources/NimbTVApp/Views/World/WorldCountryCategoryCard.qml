// Narrowing the world list: the country menu (every catalog country), Pack
// (a numbered profile from the filtered list), up to 16 quick country chips
// and up to 20 category chips. Each choice is one view-model call.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

NimbGlassCard {
    id: card
    objectName: "worldCountryCard"
    property WorldIPTVSidebarTabViewBase tab
    readonly property MainNimbTVViewBase view: tab.view
    readonly property WorldTabUIState world: tab.world
    function t(en, tr) { return tab.t(en, tr) }
    // Codes and ids compare ignoring case: the view model stores them normalised.
    function same(a, b) { return String(a).toLowerCase() === String(b).toLowerCase() }

    padding: 10

    Column {
        width: parent.width
        spacing: 8

        RowLayout {
            width: parent.width
            spacing: 6
            AbstractButton {
                objectName: "worldCountryMenuButton"
                Layout.fillWidth: true
                focusPolicy: Qt.NoFocus
                leftPadding: 9
                rightPadding: 9
                topPadding: 5
                bottomPadding: 5
                background: Rectangle { radius: 8; color: Qt.rgba(1, 1, 1, 0.09) }
                contentItem: RowLayout {
                    spacing: 5
                    Text {
                        objectName: "worldCountryMenuLabel"
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: card.world.currentCountryLabel
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                    NimbSymbol { name: "chevron.up.chevron.down"; size: 9; color: Qt.rgba(1, 1, 1, 0.6) }
                }
                onClicked: countryMenu.popup()
                NimbMenu {
                    id: countryMenu
                    NimbMenuItem {
                        text: "\u{1F30D} " + card.t("All World", "Tüm Dünya") + " (" + card.world.catalogChannelCount + ")"
                        onTriggered: card.tab.catalog.selectWorldCountryCode("")
                    }
                    MenuSeparator { contentItem: Rectangle { implicitHeight: 1; color: NimbTheme.borderSubtle } }
                    Instantiator {
                        model: card.world.menuCountries
                        delegate: NimbMenuItem {
                            required property string code
                            required property string label
                            text: label
                            onTriggered: card.tab.catalog.selectWorldCountryCode(code)
                        }
                        onObjectAdded: (index, object) => countryMenu.insertItem(index + 2, object)
                        onObjectRemoved: (index, object) => countryMenu.removeItem(object)
                    }
                }
            }
            NimbGlassButton {
                objectName: "worldPackButton"
                symbol: "folder.badge.plus"
                fontSize: 10
                font.weight: Font.Bold
                enabled: card.world.filteredCount > 0
                text: card.t("Pack", "Profil Yap")
                help: card.t("Create a numbered TV profile from the current filtered channels",
                             "Mevcut ülke/kategori kanallarından numaralı TV profili oluştur")
                onClicked: card.tab.catalog.createProfileFromCurrentWorldFilter()
            }
        }

        Flickable {
            width: parent.width
            height: countryChips.implicitHeight
            contentWidth: countryChips.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: countryChips
                objectName: "worldCountryChips"
                spacing: 5
                WorldChip {
                    flag: "\u{1F30D}"
                    text: card.t("All", "Tümü")
                    active: !card.world.favoritesOnly && card.world.countryCode === ""
                    onClicked: card.tab.catalog.selectWorldCountryCode("")
                }
                Repeater {
                    model: card.world.quickCountries
                    delegate: WorldChip {
                        required property string code
                        required flag
                        objectName: "worldCountryChip_" + code
                        text: code
                        active: !card.world.favoritesOnly && card.same(card.world.countryCode, code)
                        onClicked: card.tab.catalog.selectWorldCountryCode(code)
                    }
                }
            }
        }

        Flickable {
            width: parent.width
            height: categoryChips.implicitHeight
            contentWidth: categoryChips.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: categoryChips
                objectName: "worldCategoryChips"
                spacing: 5
                WorldChip {
                    symbol: "sparkles"
                    text: card.t("All", "Tümü")
                    tint: card.tab.accent
                    fillOpacity: 0.45
                    strokeOpacity: 0.8
                    idleFill: 0.06
                    idleText: 0.72
                    active: card.world.categoryID === ""
                    onClicked: card.tab.catalog.selectWorldCategoryID("")
                }
                Repeater {
                    model: card.world.categories
                    delegate: WorldChip {
                        required property string categoryID
                        required property string title
                        required symbol
                        objectName: "worldCategoryChip_" + categoryID
                        text: title
                        tint: card.tab.accent
                        fillOpacity: 0.45
                        strokeOpacity: 0.8
                        idleFill: 0.06
                        idleText: 0.72
                        active: card.same(card.world.categoryID, categoryID)
                        onClicked: card.tab.catalog.selectWorldCategoryID(categoryID)
                    }
                }
            }
        }
    }
}
