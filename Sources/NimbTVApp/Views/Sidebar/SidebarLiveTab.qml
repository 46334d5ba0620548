// The sidebar's live tab: live searches by text or by one of eight
// categories, each pinned as a channel of the active profile, IPTV
// playlists imported by address or from a file, then the Xtream, XMLTV and
// local folder cards when the window has them. Every failure is the view
// model's toast.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Column {
    id: tab
    objectName: "sidebarLiveContent"
    property TVSidebarViewBase sidebar
    readonly property MainNimbTVViewBase view: sidebar.view
    readonly property SidebarUIState ui: sidebar.ui
    readonly property color liveRed: sidebar.liveRed
    function t(en, tr) { return sidebar.t(en, tr) }

    spacing: 12

    NimbGlassCard {
        objectName: "sidebarLiveDiscoveryCard"
        width: parent.width
        padding: 12
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 9
            SidebarCardTitle {
                symbol: "dot.radiowaves.left.and.right"
                text: tab.t("Discover Real 24/7 Live TV", "Gerçek 7/24 Canlı Yayın Bul")
                color: Qt.rgba(255 / 255, 107 / 255, 138 / 255, 1)
                bold: true
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: tab.t("Search active live broadcasts right now on YouTube Live and pin them as permanent numbered channels.",
                            "Şu an canlı olan gerçek yayınları bulup numaralı TV kanalınız olarak ekleyin.")
                font.pixelSize: 11
                color: NimbTheme.textSecondary
            }
            RowLayout {
                width: parent.width
                spacing: 6
                NimbGlassTextField {
                    objectName: "sidebarLiveField"
                    Layout.fillWidth: true
                    font.pixelSize: 12
                    verticalPadding: 4
                    placeholderText: tab.t("e.g. news, space, jazz, Istanbul", "ör. haber, uzay, jazz, İstanbul")
                    text: tab.ui.liveInput
                    onTextEdited: tab.ui.liveInput = text
                    onAccepted: tab.ui.submitLiveInput()
                }
                NimbPrimaryButton {
                    objectName: "sidebarLiveButton"
                    text: "LIVE"
                    enabled: tab.ui.liveInput.trim() !== ""
                    opacity: enabled ? 1 : 0.45
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 6
                    bottomPadding: 6
                    font.pixelSize: 11
                    font.weight: Font.Black
                    font.family: "monospace"
                    onClicked: tab.ui.submitLiveInput()
                }
            }
            Text {
                text: tab.t("One-Click Live Categories", "Tek Tık Canlı Yayın Kategorileri")
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.5)
            }
            Flow {
                width: parent.width
                spacing: 6
                Repeater {
                    model: tab.ui.liveCategories
                    AbstractButton {
                        id: chip
                        required property var modelData
                        objectName: "sidebarLiveCategory"
                        text: modelData.label
                        focusPolicy: Qt.NoFocus
                        leftPadding: 9
                        rightPadding: 9
                        topPadding: 5
                        bottomPadding: 5
                        onClicked: tab.ui.addLiveCategory(modelData.query) // qmllint disable unqualified
                        background: Rectangle {
                            radius: height / 2
                            color: NimbTheme.withOpacity(tab.liveRed, 0.16) // qmllint disable unqualified
                            border.width: 0.8
                            border.color: NimbTheme.withOpacity(tab.liveRed, 0.42) // qmllint disable unqualified
                        }
                        contentItem: Row {
                            spacing: 4
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 6
                                height: 6
                                radius: 3
                                color: tab.liveRed // qmllint disable unqualified
                            }
                            Text {
                                text: chip.text
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: Qt.rgba(1, 1, 1, 0.9)
                            }
                        }
                    }
                }
            }
        }
    }

    NimbGlassCard {
        objectName: "sidebarPlaylistCard"
        width: parent.width
        padding: 12
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 8
            SidebarCardTitle {
                symbol: "antenna.radiowaves.left.and.right"
                text: tab.t("IPTV / M3U Live Broadcasts", "IPTV / M3U Canlı Kanal Ekle")
                color: tab.sidebar.cyan
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: tab.t("Load a local .m3u/.m3u8 playlist or paste an M3U playlist URL to merge IPTV channels into your remote.",
                            "Yerel .m3u/.m3u8 dosyası seçin veya M3U URL yapıştırın — tüm IPTV kanalları aynı kumandaya eklenir.")
                font.pixelSize: 11
                color: NimbTheme.textSecondary
            }
            RowLayout {
                width: parent.width
                spacing: 6
                NimbGlassTextField {
                    id: addressField
                    objectName: "sidebarM3UField"
                    Layout.fillWidth: true
                    font.pixelSize: 12
                    verticalPadding: 4
                    placeholderText: "https://.../playlist.m3u"
                    text: tab.ui.m3uURLInput
                    onTextEdited: tab.ui.m3uURLInput = text
                    onAccepted: tab.ui.submitM3UURL()
                }
                NimbGlassButton {
                    objectName: "sidebarM3ULoadButton"
                    text: tab.t("Load", "Yükle")
                    fontSize: 12
                    enabled: tab.ui.m3uURLInput.trim() !== ""
                    onClicked: tab.ui.submitM3UURL()
                }
            }
            NimbGlassButton {
                objectName: "sidebarM3UFileButton"
                width: parent.width
                symbol: "folder"
                text: tab.t("Choose .m3u / .m3u8 File...", ".m3u / .m3u8 Dosyası Seç...")
                fontSize: 12
                onClicked: tab.view.library.presentImportM3UPanel()
            }
        }
    }

    // The Xtream, XMLTV and local folder cards, once the window has them.
    Loader {
        objectName: "sidebarSourceCards"
        active: tab.sidebar.sourceCardsComponent !== null
        visible: active
        width: parent.width
        sourceComponent: tab.sidebar.sourceCardsComponent
    }
}
