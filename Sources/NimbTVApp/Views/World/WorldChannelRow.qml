// One world catalog channel: dial number, logo, flag and name with the playing,
// health and recording marks, the favourite, pin and multiview buttons, and a
// second line of stars, quality, mirror count, category and the official web
// player and YouTube Live shortcuts. A click plays it; a secondary click opens its menu: watch,
// record (or stop the recording of this channel), pin, multiview.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Rectangle {
    id: row
    property WorldIPTVSidebarTabViewBase tab
    readonly property MainNimbTVViewBase view: tab.view
    function t(en, tr) { return tab.t(en, tr) }

    // The results model's roles of this row.
    required property string channelID
    required property string name
    required property string flag
    required property string logoURL
    required property string symbolName
    required property int dialNumber
    required property bool isPlaying
    required property bool isFavorite
    required property bool isPinned
    required property string health
    required property int stars
    required property string qualityLabel
    required property bool isHD
    required property int streamCount
    required property string categoryName
    required property bool showsWebPlayerShortcut
    required property bool showsYouTubeShortcut
    required property bool isRecording

    readonly property color cyan: tab.cyan
    readonly property color liveRed: "#FF4D6D"

    objectName: "worldChannelRow"
    implicitHeight: content.implicitHeight + 14
    radius: 9
    color: isPlaying ? Qt.rgba(cyan.r, cyan.g, cyan.b, 0.18) : Qt.rgba(1, 1, 1, 0.045)
    border.width: 0.8
    border.color: isPlaying ? Qt.rgba(cyan.r, cyan.g, cyan.b, 0.65) : Qt.rgba(1, 1, 1, 0.06)

    function watch() { view.viewModel.stage.tuneWorldChannelID(channelID, 0) }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                // Made when asked for: a list of rows keeps no menus around.
                const menu = menuComponent.createObject(row)
                menu.closed.connect(menu.destroy)
                menu.popup(mouse.x, mouse.y)
            }
            else
                row.watch()
        }
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 7

        Text {
            objectName: "worldRowDialNumber"
            visible: row.dialNumber > 0
            Layout.preferredWidth: 19
            horizontalAlignment: Text.AlignRight
            text: row.dialNumber < 10 ? "0" + row.dialNumber : String(row.dialNumber)
            font.pixelSize: 10
            font.bold: true
            font.family: "monospace"
            color: row.isPlaying ? row.cyan : Qt.rgba(1, 1, 1, 0.45)
        }
        CachedTVThumbnailView {
            Layout.preferredWidth: 42
            Layout.preferredHeight: 28
            urlString: row.logoURL
            fallbackSymbol: row.symbolName
            accent: row.isPlaying ? row.cyan : row.tab.accent
            cornerRadius: 7
            fitMode: "fitLogo"
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                spacing: 5
                Text { text: row.flag; font.pixelSize: 11 }
                // The name takes what the buttons leave, less its marks: it
                // elides only when it does not fit, and the marks follow it.
                Item {
                    id: nameLine
                    Layout.fillWidth: true
                    implicitHeight: nameText.implicitHeight
                    Text {
                        id: nameText
                        objectName: "worldRowName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, Math.min(implicitWidth,
                                                    nameLine.width - (marks.width > 0 ? marks.width + 5 : 0)))
                        text: row.name
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                    Row {
                        id: marks
                        x: nameText.width + 5
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 5
                        Rectangle {
                            objectName: "worldRowStatusDot"
                            readonly property string kind: row.isPlaying ? "live"
                                                         : row.health === "dead" ? "dead"
                                                         : row.health === "healthy" ? "healthy" : ""
                            anchors.verticalCenter: parent.verticalCenter
                            visible: kind !== ""
                            width: kind === "live" ? 6 : 5.5
                            height: width
                            radius: width / 2
                            color: kind === "live" ? row.liveRed : kind === "dead" ? NimbTheme.danger : NimbTheme.success
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.isRecording
                            width: recText.implicitWidth + 8
                            height: recText.implicitHeight + 2
                            radius: height / 2
                            color: row.liveRed
                            Text {
                                id: recText
                                anchors.centerIn: parent
                                text: "● REC"
                                font.pixelSize: 8
                                font.weight: Font.Black
                                font.family: "monospace"
                                color: "white"
                            }
                        }
                    }
                }
                RowLayout {
                    spacing: 6
                    WorldRowIconButton {
                        objectName: "worldRowFavoriteButton"
                        symbol: row.isFavorite ? "heart.fill" : "heart"
                        size: 10.5
                        color: row.isFavorite ? "#FF6B8A" : Qt.rgba(1, 1, 1, 0.42)
                        help: row.t("World Favorite", "Dünya Favorilerine Ekle")
                        onClicked: row.tab.catalog.toggleWorldFavoriteID(row.channelID)
                    }
                    WorldRowIconButton {
                        objectName: "worldRowPinButton"
                        symbol: row.isPinned ? "checkmark.circle.fill" : "plus.circle"
                        size: 11
                        color: row.isPinned ? NimbTheme.success : Qt.rgba(1, 1, 1, 0.52)
                        help: row.t("Pin to Active TV Profile", "Aktif TV Profiline Sabitle")
                        onClicked: row.tab.catalog.pinWorldChannelIDToActiveProfile(row.channelID)
                    }
                    WorldRowIconButton {
                        objectName: "worldRowMultiviewButton"
                        symbol: "square.grid.2x2"
                        size: 10
                        color: Qt.rgba(1, 1, 1, 0.52)
                        help: row.t("Open in Multiview Split Screen", "Multiview Çoklu Ekrana Gönder")
                        onClicked: row.view.viewModel.sendWorldChannelIDToMultiview(row.channelID)
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 5
                WorldPopularityStarsView {
                    stars: row.stars
                    size: 8.5
                    showPill: true
                    ToolTip.visible: starsHover.hovered
                    ToolTip.text: row.t("Popularity: " + row.stars + "/5 stars", "Popülerlik: " + row.stars + "/5 yıldız")
                    HoverHandler { id: starsHover }
                }
                Rectangle {
                    objectName: "worldRowQuality"
                    visible: row.qualityLabel !== ""
                    implicitWidth: qualityText.implicitWidth + 10
                    implicitHeight: qualityText.implicitHeight + 3
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.08)
                    Text {
                        id: qualityText
                        anchors.centerIn: parent
                        text: row.qualityLabel
                        font.pixelSize: 9
                        font.bold: true
                        font.family: "monospace"
                        color: row.isHD ? row.cyan : Qt.rgba(1, 1, 1, 0.58)
                    }
                }
                Text {
                    objectName: "worldRowMirrors"
                    visible: row.streamCount >= 2
                    text: row.streamCount + "×"
                    font.pixelSize: 9
                    font.bold: true
                    font.family: "monospace"
                    color: NimbTheme.success
                }
                Text {
                    Layout.fillWidth: true
                    text: row.categoryName
                    elide: Text.ElideRight
                    font.pixelSize: 10
                    color: Qt.rgba(1, 1, 1, 0.54)
                }
                WorldRowIconButton {
                    objectName: "worldRowWebPlayerButton"
                    visible: row.showsWebPlayerShortcut
                    symbol: "safari.fill"
                    size: 10
                    color: row.cyan
                    help: row.t("Open Official Web Live Player", "Resmi Web Oynatıcıda Aç")
                    onClicked: row.view.viewModel.stage.openOfficialWebBroadcastID(row.channelID)
                }
                WorldRowIconButton {
                    objectName: "worldRowYouTubeButton"
                    visible: row.showsYouTubeShortcut
                    symbol: "play.rectangle.fill"
                    size: 10
                    color: "#FF6B81"
                    help: row.t("Watch Official YouTube Live", "YouTube Canlı Yayınında Aç")
                    onClicked: row.view.viewModel.stage.tuneWorldChannelIDViaYouTubeLive(row.channelID)
                }
            }
        }
    }

    Component {
        id: menuComponent
        NimbMenu {
            objectName: "worldRowMenu"
            NimbMenuItem {
                text: row.t("Watch Now", "Şimdi İzle")
                onTriggered: row.watch()
            }
            MenuSeparator { contentItem: Rectangle { implicitHeight: 1; color: NimbTheme.borderSubtle } }
            // While this channel records, the only recording entry stops it.
            NimbMenuItem {
                visible: row.isRecording
                text: row.t("Stop Recording", "Kaydı Durdur")
                onTriggered: row.view.services.toggleDVRRecording(0)
            }
            NimbMenuItem {
                visible: !row.isRecording
                text: row.t("Record Broadcast", "Yayını Kaydet")
                onTriggered: row.view.services.startRecordingWorldChannelID(row.channelID, 0)
            }
            NimbMenuItem {
                visible: !row.isRecording
                text: row.t("Record 30 Minutes", "30 Dakika Kaydet")
                onTriggered: row.view.services.startRecordingWorldChannelID(row.channelID, 30)
            }
            NimbMenuItem {
                visible: !row.isRecording
                text: row.t("Record 60 Minutes", "60 Dakika Kaydet")
                onTriggered: row.view.services.startRecordingWorldChannelID(row.channelID, 60)
            }
            MenuSeparator { contentItem: Rectangle { implicitHeight: 1; color: NimbTheme.borderSubtle } }
            NimbMenuItem {
                text: row.t("Pin to Active Profile", "Aktif Profile Ekle")
                onTriggered: row.tab.catalog.pinWorldChannelIDToActiveProfile(row.channelID)
            }
            NimbMenuItem {
                text: row.t("Open in Multiview", "Multiview'da Aç")
                onTriggered: row.view.viewModel.sendWorldChannelIDToMultiview(row.channelID)
            }
        }
    }
}
