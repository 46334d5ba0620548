// Shown when the world catalog could not be loaded and none is on screen:
// the failure's text and a retry.
import QtQuick
import NimbKit
import NimbTV

NimbGlassCard {
    id: card
    objectName: "worldErrorCard"
    property WorldIPTVSidebarTabViewBase tab
    property string message: ""
    padding: 12

    Column {
        width: parent.width
        spacing: 8
        Row {
            spacing: 5
            NimbSymbol { name: "wifi.exclamationmark"; size: 11; color: NimbTheme.warning; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: card.tab.t("Catalog Unavailable", "Kataloğa Ulaşılamadı")
                font.pixelSize: 10
                font.bold: true
                color: NimbTheme.warning
            }
        }
        Text {
            objectName: "worldErrorMessage"
            width: parent.width
            wrapMode: Text.WordWrap
            text: card.message
            font.pixelSize: 10
            color: NimbTheme.textSecondary
        }
        NimbPrimaryButton {
            objectName: "worldRetryButton"
            font.pixelSize: 11
            leftPadding: 12
            rightPadding: 12
            topPadding: 5
            bottomPadding: 5
            text: card.tab.t("Retry Connection", "Tekrar Dene")
            onClicked: card.tab.catalog.syncAllChannelsFromQuenvaris(true, false)
        }
    }
}
