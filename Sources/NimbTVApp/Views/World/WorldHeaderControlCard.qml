// The world tab's top card: title, catalog counts and version, the sources
// button, the atlas's 3D and Atlas buttons, the update and verify buttons, the
// search field, the five quick filters and the random-channel button. Every
// control is one view-model call.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

NimbGlassCard {
    id: card
    objectName: "worldHeaderCard"
    property WorldIPTVSidebarTabViewBase tab
    readonly property MainNimbTVViewBase view: tab.view
    readonly property WorldTabUIState world: tab.world
    function t(en, tr) { return tab.t(en, tr) }

    padding: 11

    Column {
        width: parent.width
        spacing: 8

        // Title block.
        RowLayout {
            width: parent.width
            spacing: 6
            NimbSymbol { name: "globe.europe.africa.fill"; size: 13; color: card.tab.cyan }
            Text {
                text: card.t("Quenvaris TV", "Quenvaris TV")
                font.pixelSize: 13
                font.bold: true
                color: "white"
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
            NimbGlassButton {
                objectName: "worldSourcesButton"
                symbol: card.tab.ui.isSourcesPanelExpanded ? "server.rack" : "antenna.radiowaves.left.and.right"
                symbolSize: 11
                symbolColor: card.tab.ui.isSourcesPanelExpanded ? card.tab.cyan : Qt.rgba(1, 1, 1, 0.85)
                leftPadding: 8
                rightPadding: 8
                topPadding: 4
                bottomPadding: 4
                help: card.t("Quenvaris Server & Dynamic Sources", "Quenvaris Sunucu & Dinamik Kaynaklar")
                onClicked: card.tab.ui.isSourcesPanelExpanded = !card.tab.ui.isSourcesPanelExpanded
            }
            // The atlas on its globe (offered once the globe is plugged in) and on its list.
            NimbGlassButton {
                objectName: "worldGlobeAtlasButton"
                visible: card.view.worldAtlasComponent !== null
                enabled: card.view.worldGlobeComponent !== null
                symbol: "globe.americas.fill"
                symbolSize: 10
                fontSize: 10
                font.weight: Font.Bold
                leftPadding: 7
                rightPadding: 7
                topPadding: 4
                bottomPadding: 4
                text: "3D"
                help: card.t("Open Interactive 3D World Globe", "Etkileşimli 3D Dünya Küresini Aç")
                onClicked: {
                    card.view.viewModel.isWorldAtlas3DMode = true
                    card.view.chrome.worldAtlasVisible = true
                }
            }
            NimbPrimaryButton {
                objectName: "worldListAtlasButton"
                visible: card.view.worldAtlasComponent !== null
                symbol: "square.grid.2x2"
                font.pixelSize: 10
                font.weight: Font.Bold
                leftPadding: 8
                rightPadding: 8
                topPadding: 4
                bottomPadding: 4
                text: "Atlas"
                ToolTip.visible: hovered
                ToolTip.text: card.t("Open Full-Stage World TV Atlas (W)", "Tam Ekran Dünya TV Atlası (W)")
                ToolTip.delay: 500
                onClicked: {
                    card.view.viewModel.isWorldAtlas3DMode = false
                    card.view.chrome.worldAtlasVisible = true
                }
            }
        }
        RowLayout {
            width: parent.width
            spacing: 6
            Text {
                objectName: "worldCatalogCounts"
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: !card.world.hasCatalog
                      ? card.t("Centralized Dynamic TV Directory", "Merkezi Dinamik TV Rehberi")
                      : card.t(card.world.catalogChannelCount + " channels · " + card.world.catalogCountryCount + " countries",
                               card.world.catalogCountryCount + " ülke · " + card.world.catalogChannelCount + " canlı kanal")
                font.pixelSize: Math.round(card.world.hasCatalog ? 10 : 11)
                font.weight: card.world.hasCatalog ? Font.Medium : Font.Normal
                color: card.world.hasCatalog ? Qt.rgba(card.tab.cyan.r, card.tab.cyan.g, card.tab.cyan.b, 0.88)
                                             : NimbTheme.textSecondary
            }
            Rectangle {
                objectName: "worldCatalogVersion"
                visible: card.world.hasCatalog && card.world.catalogVersion !== ""
                implicitWidth: versionText.implicitWidth + 12
                implicitHeight: versionText.implicitHeight + 3
                radius: height / 2
                color: Qt.rgba(card.tab.cyan.r, card.tab.cyan.g, card.tab.cyan.b, 0.16)
                Text {
                    id: versionText
                    anchors.centerIn: parent
                    text: "v" + card.world.catalogVersion
                    font.pixelSize: 9
                    font.bold: true
                    font.family: "monospace"
                    color: card.tab.cyan
                }
            }
        }

        // Action row.
        RowLayout {
            width: parent.width
            spacing: 6
            NimbGlassButton {
                objectName: "worldUpdateButton"
                Layout.fillWidth: true
                symbol: "arrow.triangle.2.circlepath.circle.fill"
                symbolSize: 11
                fontSize: 10.5
                font.weight: Font.Bold
                busy: card.tab.catalog.isLoadingWorldCatalog
                enabled: !busy
                text: card.t("Update All from Quenvaris", "Quenvaris'dan Tek Tıkla Güncelle")
                onClicked: card.tab.catalog.syncAllChannelsFromQuenvaris(true, false)
            }
            NimbGlassButton {
                objectName: "worldVerifyButton"
                symbol: "waveform.path.ecg"
                symbolSize: 10.5
                busy: card.tab.catalog.isCheckingVisibleWorldHealth
                enabled: !busy && card.world.filteredCount > 0
                help: card.t("Live-verify visible channels and hide dead streams",
                             "Görünen kanalları canlı doğrula ve çalışmayanları işaretle")
                onClicked: card.tab.catalog.verifyVisibleWorldChannelsHealth(36)
            }
        }

        // Search field.
        Rectangle {
            width: parent.width
            implicitHeight: searchRow.implicitHeight + 12
            radius: 8
            color: Qt.rgba(0, 0, 0, 0.32)
            border.width: 0.8
            border.color: Qt.rgba(1, 1, 1, 0.12)
            RowLayout {
                id: searchRow
                anchors.fill: parent
                anchors.leftMargin: 9
                anchors.rightMargin: 9
                spacing: 6
                NimbSymbol { name: "magnifyingglass"; size: 11; color: Qt.rgba(1, 1, 1, 0.55) }
                TextField {
                    id: searchField
                    objectName: "worldSearchField"
                    Layout.fillWidth: true
                    background: null
                    padding: 0
                    font.pixelSize: 12
                    color: "white"
                    placeholderText: card.t("Search TRT, Show, CNN, Sports...", "Kanal, ülke, haber, spor ara...")
                    placeholderTextColor: Qt.rgba(1, 1, 1, 0.4)
                    text: card.world.query
                    // Every keystroke writes the whole text; the view model ignores an unchanged filter.
                    onTextEdited: card.tab.catalog.setWorldSearchQuery(text)
                }
                AbstractButton {
                    objectName: "worldSearchClearButton"
                    visible: card.world.query !== ""
                    focusPolicy: Qt.NoFocus
                    implicitWidth: 14
                    implicitHeight: 14
                    contentItem: NimbSymbol { name: "xmark.circle.fill"; size: 11; color: Qt.rgba(1, 1, 1, 0.5) }
                    onClicked: card.tab.catalog.setWorldSearchQuery("")
                }
            }
        }

        // Quick filters and the random channel.
        RowLayout {
            width: parent.width
            spacing: 5
            Flickable {
                Layout.fillWidth: true
                implicitHeight: pills.implicitHeight
                contentWidth: pills.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Row {
                    id: pills
                    spacing: 4
                    WorldFilterPill {
                        objectName: "worldFavoritesPill"
                        text: "♥ " + card.world.favoritesCount
                        active: card.world.favoritesOnly
                        tint: "#FF6B8A"
                        onClicked: card.tab.catalog.setWorldFilterSwitch("favoritesOnly", !card.world.favoritesOnly)
                    }
                    WorldFilterPill {
                        objectName: "worldStarsPill"
                        text: "★ 4+"
                        active: card.world.minimumStars >= 4
                        tint: "#FFC233"
                        onClicked: card.tab.catalog.setWorldMinimumStars(card.world.minimumStars < 4 ? 4 : 0)
                    }
                    WorldFilterPill {
                        objectName: "worldVerifiedPill"
                        text: card.t("Verified", "Sağlam")
                        active: card.world.healthyOnly
                        tint: NimbTheme.success
                        onClicked: card.tab.catalog.setWorldFilterSwitch("healthyOnly", !card.world.healthyOnly)
                    }
                    WorldFilterPill {
                        objectName: "worldHDPill"
                        text: "HD"
                        active: card.world.hdOnly
                        tint: card.tab.cyan
                        onClicked: card.tab.catalog.setWorldFilterSwitch("hdOnly", !card.world.hdOnly)
                    }
                    WorldFilterPill {
                        objectName: "worldOpenPill"
                        text: card.t("Open", "Engelsiz")
                        active: card.world.hideGeoBlocked
                        tint: card.tab.accent
                        onClicked: card.tab.catalog.setWorldFilterSwitch("hideGeoBlocked", !card.world.hideGeoBlocked)
                    }
                }
            }
            NimbGlassButton {
                objectName: "worldRandomButton"
                symbol: "dice.fill"
                symbolSize: 10.5
                leftPadding: 8
                rightPadding: 8
                topPadding: 4
                bottomPadding: 4
                help: card.t("Tune Random World Channel", "Rastgele Dünya Kanalı Aç")
                onClicked: card.view.viewModel.stage.surfRandomWorldChannel()
            }
        }
    }
}
