// The full-stage world atlas: a dark glass card, at most 1360 × 780 and
// centred in the space the window gives it, holding the header bar over one of
// four bodies: connecting while the first catalog loads, unavailable when that
// load failed, the 3-D globe while 3-D mode is on, otherwise the country rail
// beside the channel grid. Each time it comes on screen it asks for the
// catalog (loaded only when missing or stale), and once its first frame is
// drawn, for the globe's textures (built only when missing); it keeps nothing
// when it goes.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

WorldIPTVAtlasOverlayViewBase {
    id: atlas
    objectName: "worldAtlas"

    Component.onCompleted: ui.appeared()
    Connections {
        id: firstFrame
        target: atlas.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            atlas.ui.firstFrameShown()
        }
    }

    Rectangle {
        id: card
        objectName: "worldAtlasPanel"
        anchors.centerIn: parent
        width: Math.min(parent.width, 1360)
        height: Math.min(parent.height, 780)
        radius: 20
        // Two layers: a dark frosted base (the stage must not show through
        // the text) under the atlas's navy at 94 %.
        color: Qt.rgba(6 / 255, 9 / 255, 20 / 255, 0.86)
        border.width: 1
        border.color: Qt.rgba(atlas.cyan.r, atlas.cyan.g, atlas.cyan.b, 0.32)
        clip: true

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Qt.rgba(10 / 255, 16 / 255, 38 / 255, 0.94)
        }

        // A click on the card stays on the card (the dim layer around it closes the atlas).
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 1
            spacing: 0

            WorldAtlasHeaderBar {
                id: atlasHeaderBar
                atlas: atlas
                Layout.fillWidth: true
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Qt.rgba(1, 1, 1, 0.16)
            }

            // Connecting: the first catalog is on its way.
            ColumnLayout {
                objectName: "worldAtlasConnecting"
                visible: atlas.ui.body === "connecting"
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 14
                Item { Layout.fillHeight: true }
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: parent.visible
                }
                // The text stretches across the card (a column with nothing
                // to stretch shrinks to its content at the card's left).
                Text {
                    objectName: "worldAtlasConnectingText"
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    text: atlas.t("Connecting to Global Free-to-Air IPTV Directory (180+ countries)...",
                                  "Küresel Açık IPTV Kataloğuna bağlanılıyor (180+ ülke, 10.000+ canlı kanal)...")
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, 0.88)
                }
                Item { Layout.fillHeight: true }
            }

            // Unavailable: loading failed and nothing is loaded.
            ColumnLayout {
                objectName: "worldAtlasUnavailable"
                visible: atlas.ui.body === "unavailable"
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 12
                Item { Layout.fillHeight: true }
                NimbSymbol {
                    Layout.alignment: Qt.AlignHCenter
                    name: "wifi.exclamationmark"
                    size: 36
                    color: NimbTheme.warning
                }
                Text {
                    objectName: "worldAtlasErrorText"
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: atlas.ui.errorText
                    font.pixelSize: 13
                    color: Qt.rgba(1, 1, 1, 0.75)
                }
                NimbPrimaryButton {
                    objectName: "worldAtlasRetryButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: atlas.t("Retry", "Tekrar Dene")
                    onClicked: atlas.catalog.syncAllChannelsFromQuenvaris(true, false)
                }
                Item { Layout.fillHeight: true }
            }

            // The 3-D atlas (the main view plugs it in).
            Loader {
                objectName: "worldAtlasGlobe"
                visible: atlas.ui.body === "globe"
                active: visible
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: atlas.view.worldGlobeComponent
            }

            // The list: the country rail, a thin line and the channel grid.
            RowLayout {
                objectName: "worldAtlasList"
                visible: atlas.ui.body === "list"
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                WorldAtlasCountryRail {
                    id: countryDirectoryRail
                    atlas: atlas
                    Layout.preferredWidth: 224
                    Layout.fillHeight: true
                }
                Rectangle {
                    Layout.preferredWidth: 1
                    Layout.fillHeight: true
                    color: Qt.rgba(1, 1, 1, 0.10)
                }
                WorldAtlasChannelGrid {
                    id: mainChannelGridPane
                    atlas: atlas
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }
            }
        }
    }
}
