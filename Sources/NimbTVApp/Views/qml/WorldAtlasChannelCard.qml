// One card of the atlas grid: logo, name with the live badge and health dot,
// flag · country · category, popularity stars; then quality, mirror count and
// the heart, pin, multiview and Watch buttons. A click anywhere but on the
// three small buttons plays the channel (the view model closes the atlas);
// those three act on the channel and leave the atlas open.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Rectangle {
    id: card
    objectName: "worldAtlasCard"
    property WorldIPTVAtlasOverlayViewBase atlas
    // A card outlives its atlas by a moment when the atlas goes: every read of it is guarded.
    readonly property MainNimbTVViewBase view: atlas ? atlas.view : null
    function t(en, tr) { return atlas ? atlas.t(en, tr) : "" }

    // The results model's roles of this card.
    required property string channelID
    required property string name
    required property string flag
    required property string logoURL
    required property string symbolName
    required property bool isPlaying
    required property bool isFavorite
    required property bool isPinned
    required property string health
    required property int stars
    required property string qualityLabel
    required property bool isHD
    required property int streamCount
    required property string categoryName
    required property string countryName

    readonly property color cyan: atlas ? atlas.cyan : "transparent"
    readonly property color accent: atlas ? atlas.accent : "transparent"
    readonly property color liveRed: "#FF4D6D"

    radius: 12
    color: isPlaying ? Qt.rgba(cyan.r, cyan.g, cyan.b, 0.16) : Qt.rgba(1, 1, 1, 0.055)
    border.width: 0.9
    border.color: isPlaying ? Qt.rgba(cyan.r, cyan.g, cyan.b, 0.75) : Qt.rgba(1, 1, 1, 0.09)

    function watch() { view.viewModel.stage.tuneWorldChannelID(channelID, 0) }

    MouseArea {
        objectName: "worldAtlasCardTapArea"
        anchors.fill: parent
        onClicked: card.watch()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            CachedTVThumbnailView {
                Layout.preferredWidth: 58
                Layout.preferredHeight: 38
                urlString: card.logoURL
                fallbackSymbol: card.symbolName
                accent: card.isPlaying ? card.cyan : card.accent
                cornerRadius: 9
                fitMode: "fitLogo"
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        objectName: "worldAtlasCardName"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: card.name
                        font.pixelSize: 13
                        font.bold: true
                        color: "white"
                    }
                    // Health as the view model judges it (a verified dead stream is not healthy).
                    Rectangle {
                        objectName: "worldAtlasCardHealthDot"
                        readonly property string kind: card.health === "dead" ? "dead"
                                                     : card.health === "healthy" ? "healthy" : ""
                        visible: kind !== "" && !card.isPlaying
                        width: 6
                        height: 6
                        radius: 3
                        color: kind === "dead" ? NimbTheme.danger : NimbTheme.success
                    }
                    Rectangle {
                        objectName: "worldAtlasCardLiveBadge"
                        visible: card.isPlaying
                        implicitWidth: liveText.implicitWidth + 10
                        implicitHeight: liveText.implicitHeight + 4
                        radius: height / 2
                        color: card.liveRed
                        Text {
                            id: liveText
                            anchors.centerIn: parent
                            text: "LIVE"
                            font.pixelSize: 8
                            font.weight: Font.Black
                            font.family: "monospace"
                            color: "white"
                        }
                    }
                }
                Text {
                    objectName: "worldAtlasCardCountryLine"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: card.flag + " " + card.countryName + " · " + card.categoryName
                    font.pixelSize: 10
                    color: Qt.rgba(1, 1, 1, 0.6)
                }
                WorldPopularityStarsView {
                    stars: card.stars
                    size: 10
                    showPill: true
                    showNumeric: true
                    ToolTip.visible: starsHover.hovered
                    ToolTip.text: card.t("Popularity: " + card.stars + "/5 stars", "Popülerlik: " + card.stars + "/5 yıldız")
                    HoverHandler { id: starsHover }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Rectangle {
                objectName: "worldAtlasCardQuality"
                visible: card.qualityLabel !== ""
                implicitWidth: qualityText.implicitWidth + 12
                implicitHeight: qualityText.implicitHeight + 4
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.08)
                Text {
                    id: qualityText
                    anchors.centerIn: parent
                    text: card.qualityLabel
                    font.pixelSize: 9
                    font.bold: true
                    font.family: "monospace"
                    color: card.isHD ? card.cyan : Qt.rgba(1, 1, 1, 0.65)
                }
            }
            Text {
                objectName: "worldAtlasCardMirrors"
                visible: card.streamCount >= 2
                text: card.streamCount + " " + card.t("mirrors", "kaynak")
                font.pixelSize: 9
                font.weight: Font.DemiBold
                font.family: "monospace"
                color: NimbTheme.success
            }
            Item { Layout.fillWidth: true }
            WorldRowIconButton {
                objectName: "worldAtlasCardFavoriteButton"
                symbol: card.isFavorite ? "heart.fill" : "heart"
                size: 11
                color: card.isFavorite ? "#FF6B8A" : Qt.rgba(1, 1, 1, 0.5)
                help: card.t("Favorite", "Favori")
                onClicked: card.atlas.catalog.toggleWorldFavoriteID(card.channelID)
            }
            WorldRowIconButton {
                objectName: "worldAtlasCardPinButton"
                symbol: card.isPinned ? "checkmark.circle.fill" : "plus.circle"
                size: 11.5
                color: card.isPinned ? NimbTheme.success : Qt.rgba(1, 1, 1, 0.58)
                help: card.t("Pin to Active Profile", "Aktif Profile Ekle")
                onClicked: card.atlas.catalog.pinWorldChannelIDToActiveProfile(card.channelID)
            }
            WorldRowIconButton {
                objectName: "worldAtlasCardMultiviewButton"
                symbol: "square.grid.2x2"
                size: 10.5
                color: Qt.rgba(1, 1, 1, 0.58)
                help: card.t("Open in Multiview", "Multiview'a Gönder")
                onClicked: card.view.viewModel.sendWorldChannelIDToMultiview(card.channelID)
            }
            AbstractButton {
                objectName: "worldAtlasCardWatchButton"
                focusPolicy: Qt.NoFocus
                leftPadding: 8
                rightPadding: 8
                topPadding: 3
                bottomPadding: 3
                background: Rectangle {
                    radius: height / 2
                    color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.55)
                }
                contentItem: Row {
                    spacing: 4
                    NimbSymbol { name: "play.fill"; size: 9; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: card.t("Watch", "İzle")
                        font.pixelSize: 10
                        font.bold: true
                        color: "white"
                    }
                }
                onClicked: card.watch()
            }
        }
    }
}
