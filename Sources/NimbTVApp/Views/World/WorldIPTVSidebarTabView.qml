// The world tab of the sidebar's channels tab: the header control card, the
// sources card while it is open, then by the catalog's state the loading
// card, the error card, or the country and category card with the results.
//
// The tab's transient state (`ui`) lives as long as the tab: the result
// length, the sources card's open state and the drafts of its fields.
import QtQuick
import NimbTV

WorldIPTVSidebarTabViewBase {
    id: tab
    objectName: "worldSidebarTab"

    spacing: 10

    // Every change of the world filter shows the first 80 rows again.
    Connections {
        target: tab.catalog
        function onWorldFilterChanged() { tab.ui.displayLimit = 80 }
    }

    Component.onCompleted: {
        if (ui.serverURLDraft === "")
            ui.serverURLDraft = catalog.effectiveQuenvarisCatalogURL()
        catalog.loadWorldIPTVCatalogIfNeeded(false)
    }

    WorldHeaderControlCard { tab: tab; width: tab.width }
    WorldCatalogSourcesCard { tab: tab; width: tab.width; visible: tab.ui.isSourcesPanelExpanded }
    WorldCatalogLoadingCard { tab: tab; width: tab.width; visible: tab.slot === "loading" }
    WorldCatalogErrorCard { tab: tab; width: tab.width; visible: tab.slot === "error"; message: tab.catalogError }
    WorldCountryCategoryCard { tab: tab; width: tab.width; visible: tab.slot === "catalog" }
    WorldChannelResultsCard { tab: tab; width: tab.width; visible: tab.slot === "catalog" }
}
