// Where the world catalog comes from: the catalog address with Apply and the
// gateway shortcut, the loaded catalog's upstream feeds, and the user's own
// M3U / JSON sources (switch, delete, add). A plain-http address on another
// machine is taken only after the user confirms the warning.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

NimbGlassCard {
    id: card
    objectName: "worldSourcesCard"
    property WorldIPTVSidebarTabViewBase tab
    readonly property MainNimbTVViewBase view: tab.view
    readonly property WorldTabUIState world: tab.world
    readonly property WorldTabInput ui: tab.ui
    function t(en, tr) { return tab.t(en, tr) }

    padding: 10

    // Runs `apply(confirmed)` at once, or after the user confirms a plain-http address.
    function guarded(address, apply) {
        if (tab.catalog.needsPlainHTTPConfirmation(address)) {
            confirm.pending = apply
            confirm.open()
        } else {
            apply(false)
        }
    }
    function applyAddress() {
        const draft = ui.serverURLDraft
        guarded(draft, (confirmed) => tab.catalog.setQuenvarisCatalogURLText(draft, confirmed))
    }
    function addSource() {
        const name = ui.customSourceName
        const address = ui.customSourceURL
        const country = ui.customSourceCountry
        // The fields empty once the address is sent (the view model may still
        // refuse it); a plain-http address the user does not confirm stays typed.
        guarded(address, (confirmed) => {
            ui.customSourceName = ""
            ui.customSourceURL = ""
            tab.catalog.addCustomDynamicSourceText(name, address, country, confirmed)
        })
    }

    readonly property real labelSize: 9.5

    Column {
        width: parent.width
        spacing: 8

        RowLayout {
            width: parent.width
            NimbSymbol { name: "server.rack"; size: 11; color: card.tab.cyan }
            Text {
                Layout.fillWidth: true
                text: card.t("Quenvaris Server & Dynamic Feeds", "Quenvaris Sunucu & Dinamik Kaynaklar")
                font.pixelSize: 10
                font.bold: true
                color: card.tab.cyan
            }
            WorldRowIconButton {
                objectName: "worldSourcesCloseButton"
                symbol: "xmark.circle.fill"
                size: 11
                color: Qt.rgba(1, 1, 1, 0.5)
                onClicked: card.ui.isSourcesPanelExpanded = false
            }
        }

        Column {
            width: parent.width
            spacing: 4
            Text {
                text: card.t("Quenvaris Catalog API URL", "Quenvaris Katalog API Adresi")
                font.pixelSize: Math.round(card.labelSize)
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.65)
            }
            RowLayout {
                width: parent.width
                spacing: 5
                TextField {
                    objectName: "worldCatalogAddressField"
                    Layout.fillWidth: true
                    font.pixelSize: 11
                    font.family: "monospace"
                    color: "white"
                    placeholderText: card.world.defaultCatalogURL
                    placeholderTextColor: Qt.rgba(1, 1, 1, 0.35)
                    text: card.ui.serverURLDraft
                    onTextEdited: card.ui.serverURLDraft = text
                    background: Rectangle { radius: 5; color: Qt.rgba(0, 0, 0, 0.3); border.width: 1; border.color: NimbTheme.borderSubtle }
                }
                NimbPrimaryButton {
                    objectName: "worldCatalogApplyButton"
                    font.pixelSize: 11
                    leftPadding: 9
                    rightPadding: 9
                    topPadding: 4
                    bottomPadding: 4
                    text: card.t("Apply", "Bağlan")
                    onClicked: card.applyAddress()
                }
            }
            NimbGlassButton {
                objectName: "worldGatewayShortcut"
                fontSize: 10
                leftPadding: 8
                rightPadding: 8
                topPadding: 3
                bottomPadding: 3
                text: card.world.defaultCatalogHost
                onClicked: {
                    card.ui.serverURLDraft = card.world.defaultCatalogURL
                    card.tab.catalog.setQuenvarisCatalogURLText("")
                }
            }
        }

        Column {
            objectName: "worldUpstreamFeeds"
            visible: card.world.upstreamFeeds.count > 0
            width: parent.width
            spacing: 3
            Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.14) }
            Text {
                topPadding: 4
                text: card.t("Quenvaris Upstream Feeds (" + card.world.upstreamFeeds.count + ")",
                             "Quenvaris Merkezi Kaynakları (" + card.world.upstreamFeeds.count + ")")
                font.pixelSize: Math.round(card.labelSize)
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.65)
            }
            Repeater {
                model: card.world.upstreamFeeds
                delegate: RowLayout {
                    id: feedRow
                    required property string name
                    required property var channelCount
                    width: card.width - 2 * card.padding
                    spacing: 6
                    Rectangle { implicitWidth: 5; implicitHeight: 5; radius: 2.5; color: NimbTheme.success }
                    Text { Layout.fillWidth: true; text: feedRow.name; elide: Text.ElideRight; font.pixelSize: 10; color: Qt.rgba(1, 1, 1, 0.84) }
                    Text {
                        text: String(feedRow.channelCount)
                        font.pixelSize: 10
                        font.family: "monospace"
                        color: Qt.rgba(card.tab.cyan.r, card.tab.cyan.g, card.tab.cyan.b, 0.8)
                    }
                }
            }
        }

        Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.14) }
        Text {
            text: card.t("Extra Personal Dynamic M3U / JSON URLs", "Kişisel Ek Dinamik M3U / JSON Kaynakları")
            font.pixelSize: Math.round(card.labelSize)
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.65)
        }
        Repeater {
            model: card.world.customSources
            delegate: RowLayout {
                id: sourceRow
                required property var sourceID
                required property string name
                required property bool isEnabled
                objectName: "worldCustomSourceRow"
                width: card.width - 2 * card.padding
                spacing: 6
                WorldRowIconButton {
                    objectName: "worldCustomSourceToggle"
                    symbol: sourceRow.isEnabled ? "checkmark.circle.fill" : "circle"
                    size: 11
                    color: sourceRow.isEnabled ? NimbTheme.success : Qt.rgba(1, 1, 1, 0.4)
                    onClicked: card.tab.catalog.toggleCustomDynamicSource(sourceRow.sourceID)
                }
                Text { Layout.fillWidth: true; text: sourceRow.name; elide: Text.ElideRight; font.pixelSize: 11; font.weight: Font.Medium; color: "white" }
                WorldRowIconButton {
                    objectName: "worldCustomSourceRemove"
                    symbol: "trash"
                    size: 10
                    color: Qt.rgba(NimbTheme.danger.r, NimbTheme.danger.g, NimbTheme.danger.b, 0.8)
                    onClicked: card.tab.catalog.removeCustomDynamicSource(sourceRow.sourceID)
                }
            }
        }
        RowLayout {
            width: parent.width
            spacing: 5
            TextField {
                objectName: "worldCustomSourceName"
                Layout.preferredWidth: 78
                font.pixelSize: 11
                color: "white"
                placeholderText: card.t("Name", "Ad")
                placeholderTextColor: Qt.rgba(1, 1, 1, 0.35)
                text: card.ui.customSourceName
                onTextEdited: card.ui.customSourceName = text
                background: Rectangle { radius: 5; color: Qt.rgba(0, 0, 0, 0.3); border.width: 1; border.color: NimbTheme.borderSubtle }
            }
            TextField {
                objectName: "worldCustomSourceURL"
                Layout.fillWidth: true
                font.pixelSize: 11
                font.family: "monospace"
                color: "white"
                placeholderText: "https://.../list.m3u8"
                placeholderTextColor: Qt.rgba(1, 1, 1, 0.35)
                text: card.ui.customSourceURL
                onTextEdited: card.ui.customSourceURL = text
                background: Rectangle { radius: 5; color: Qt.rgba(0, 0, 0, 0.3); border.width: 1; border.color: NimbTheme.borderSubtle }
            }
            NimbGlassButton {
                objectName: "worldCustomSourceAdd"
                symbol: "plus.circle.fill"
                symbolSize: 12
                leftPadding: 7
                rightPadding: 7
                topPadding: 4
                bottomPadding: 4
                enabled: card.ui.customSourceURL.trim() !== ""
                onClicked: card.addSource()
            }
        }

        ConfirmDialog {
            id: confirm
            objectName: "worldPlainHTTPConfirm"
            property var pending: null
            title: card.t("Unencrypted Address", "Şifresiz Adres")
            message: card.tab.catalog.plainHTTPWarningText || ""
            confirmText: card.t("Continue", "Devam Et")
            cancelText: card.t("Cancel", "Vazgeç")
            onConfirmed: {
                const resume = pending
                if (resume)
                    resume(true)
                pending = null
            }
            onCancelled: pending = null
        }
    }
}
