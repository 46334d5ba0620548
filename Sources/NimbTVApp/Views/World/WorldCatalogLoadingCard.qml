// Shown while the first world catalog is on its way.
import QtQuick
import QtQuick.Controls.Basic
import NimbKit
import NimbTV

NimbGlassCard {
    id: card
    objectName: "worldLoadingCard"
    property WorldIPTVSidebarTabViewBase tab
    padding: 16

    Column {
        width: parent.width
        Column {
            width: parent.width
            topPadding: 12
            bottomPadding: 12
            spacing: 10
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: card.visible
                width: 28
                height: 28
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: card.tab.t("Loading global live TV directory (180+ countries, 10,000+ channels)...",
                                 "Küresel canlı TV kataloğu indiriliyor (180+ ülke, 10.000+ kanal)...")
                font.pixelSize: 10
                color: Qt.rgba(1, 1, 1, 0.78)
            }
        }
    }
}
