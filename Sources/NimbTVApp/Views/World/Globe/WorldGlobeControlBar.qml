// The globe stage's bottom bar: a strip of chips (auto-spin, country names,
// clouds, home, Global while the catalog has it, All World while a country is
// selected) beside the zoom in and zoom out buttons. The switches are the 3-D
// atlas's own; the country chips write the shared world filter.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

RowLayout {
    id: bar
    objectName: "worldGlobeControlBar"
    property WorldGlobe3DAtlasViewBase globeAtlas
    readonly property WorldGlobe3DUIState ui: globeAtlas.ui
    readonly property color cyan: globeAtlas.cyan
    function t(en, tr) { return globeAtlas.t(en, tr) }

    spacing: 8
    Layout.margins: 12

    Flickable {
        Layout.fillWidth: true
        implicitHeight: chips.implicitHeight
        contentWidth: chips.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: chips
            spacing: 6

            NimbGlassButton {
                objectName: "worldGlobeAutoSpinChip"
                anchors.verticalCenter: parent.verticalCenter
                fontSize: 10.5
                font.weight: Font.DemiBold
                symbol: bar.ui.autoSpin ? "pause.circle.fill" : "play.circle.fill"
                text: bar.ui.autoSpin ? bar.t("Spinning", "Dönüyor") : bar.t("Auto-Spin", "Oto-Döndür")
                onClicked: bar.ui.autoSpin = !bar.ui.autoSpin
            }
            NimbGlassButton {
                objectName: "worldGlobeNamesChip"
                anchors.verticalCenter: parent.verticalCenter
                readonly property color ink: bar.ui.showCountryNames ? bar.cyan : Qt.rgba(1, 1, 1, 0.75)
                fontSize: 10.5
                font.weight: Font.DemiBold
                symbol: bar.ui.showCountryNames ? "tag.fill" : "tag"
                symbolColor: ink
                textColor: ink
                text: bar.t("Labels", "İsimler")
                help: bar.t("Show/Hide Country Names", "Ülke İsimlerini Göster / Gizle")
                onClicked: bar.ui.showCountryNames = !bar.ui.showCountryNames
            }
            NimbGlassButton {
                objectName: "worldGlobeCloudsChip"
                anchors.verticalCenter: parent.verticalCenter
                fontSize: 10.5
                symbol: bar.ui.showClouds ? "cloud.fill" : "cloud"
                symbolColor: bar.ui.showClouds ? bar.cyan : Qt.rgba(1, 1, 1, 0.70)
                help: bar.t("Toggle Cloud Layer", "Bulut Katmanını Aç / Kapat")
                onClicked: bar.ui.showClouds = !bar.ui.showClouds
            }
            NimbGlassButton {
                objectName: "worldGlobeHomeChip"
                anchors.verticalCenter: parent.verticalCenter
                fontSize: 10.5
                font.weight: Font.DemiBold
                symbol: "location.fill"
                text: bar.ui.homeLabel
                onClicked: bar.ui.goHome()
            }
            AbstractButton {
                id: globalChip
                objectName: "worldGlobeGlobalChip"
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.ui.showsGlobalChip
                readonly property bool selected: bar.ui.globalSelected
                focusPolicy: Qt.NoFocus
                leftPadding: 8
                rightPadding: 8
                topPadding: 5
                bottomPadding: 5
                contentItem: Text {
                    text: "🌐 " + bar.t("Global", "Uluslararası")
                    font.pixelSize: 10
                    font.weight: globalChip.selected ? Font.Bold : Font.Medium
                    color: globalChip.selected ? "white" : Qt.rgba(1, 1, 1, 0.80)
                }
                background: Rectangle {
                    radius: height / 2
                    color: globalChip.selected ? Qt.rgba(bar.cyan.r, bar.cyan.g, bar.cyan.b, 0.32) : Qt.rgba(1, 1, 1, 0.08)
                    border.width: 0.8
                    border.color: globalChip.selected ? bar.cyan : Qt.rgba(1, 1, 1, 0.14)
                }
                onClicked: bar.ui.selectGlobal()
            }
            NimbGlassButton {
                objectName: "worldGlobeAllWorldChip"
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.ui.showsAllWorldChip
                fontSize: 10.5
                font.weight: Font.DemiBold
                symbol: "globe"
                text: bar.t("All World", "Tüm Dünya")
                onClicked: bar.ui.selectAllWorld()
            }
        }
    }

    Row {
        spacing: 4
        NimbGlassButton {
            objectName: "worldGlobeZoomInButton"
            symbol: "plus.magnifyingglass"
            symbolSize: 11
            onClicked: bar.ui.zoomIn()
        }
        NimbGlassButton {
            objectName: "worldGlobeZoomOutButton"
            symbol: "minus.magnifyingglass"
            symbolSize: 11
            onClicked: bar.ui.zoomOut()
        }
    }
}
