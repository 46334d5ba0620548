// One card of the atlas grid: logo, name with the live badge and health dot,
// flag · country · category, popularity stars; then quality, mirror count and
// the heart, pin, multiview and Watch buttons. A click anywhere but on the
// three small buttons plays the channel (the view model closes the atlas);
// those three act on the channel and leave the atlas open.
//
// The grid refills its cards on every keystroke of the search, so a card is
// kept light: fixed metrics placed by anchors (no layouts to solve), plain
// texts, the flag as a cached picture (a colour-emoji text would be laid out
// afresh each time), and texts that do not depend on the channel worked out
// once per card.
import QtQuick
import QtQuick.Controls.Basic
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
    required property string flagImage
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
    readonly property string mirrorsWord: t("mirrors", "kaynak")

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

    // Upper row: the logo beside three lines, centred in the room above the action row.
    Item {
        id: upper
        x: 10
        y: Math.max(10, (actions.y - 8 - height) / 2 + 4)
        width: card.width - 20
        height: 49

        CachedTVThumbnailView {
            y: (parent.height - height) / 2
            width: 58
            height: 38
            urlString: card.logoURL
            fallbackSymbol: card.symbolName
            accent: card.isPlaying ? card.cyan : card.accent
            cornerRadius: 9
            fitMode: "fitLogo"
            // A logo that failed is not asked for again while the atlas is open.
            onLoadFailed: address => { if (card.atlas) card.atlas.results.markLogoFailed(address) }
        }

        Item {
            id: lines
            x: 68
            width: parent.width - 68
            height: parent.height

            Text {
                objectName: "worldAtlasCardName"
                width: parent.width - (badge.visible ? badge.width + 6 : dot.visible ? dot.width + 6 : 0)
                height: 16
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: card.name
                font.pixelSize: 13
                font.bold: true
                color: "white"
            }
            // Health as the view model judges it (a verified dead stream is not healthy).
            Rectangle {
                id: dot
                objectName: "worldAtlasCardHealthDot"
                readonly property string kind: card.health === "dead" ? "dead"
                                             : card.health === "healthy" ? "healthy" : ""
                visible: kind !== "" && !card.isPlaying
                x: parent.width - width
                y: 5
                width: 6
                height: 6
                radius: 3
                color: kind === "dead" ? NimbTheme.danger : NimbTheme.success
            }
            Rectangle {
                id: badge
                objectName: "worldAtlasCardLiveBadge"
                visible: card.isPlaying
                x: parent.width - width
                y: 2
                width: 30
                height: 12
                radius: height / 2
                color: card.liveRed
                Text {
                    anchors.centerIn: parent
                    text: "LIVE"
                    font.pixelSize: 8
                    font.weight: Font.Black
                    font.family: "monospace"
                    color: "white"
                }
            }

            Item {
                objectName: "worldAtlasCardCountryLine"
                y: 19
                width: parent.width
                height: 13
                Image {
                    id: flag
                    y: (parent.height - height) / 2
                    height: 12
                    width: implicitWidth > 0 ? implicitWidth * height / implicitHeight : 0
                    sourceSize.height: 12
                    source: card.flagImage
                    asynchronous: true
                    cache: true
                    smooth: true
                }
                Text {
                    x: flag.width > 0 ? flag.width + 3 : 0
                    width: parent.width - x
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: card.countryName + " · " + card.categoryName
                    font.pixelSize: 10
                    color: Qt.rgba(1, 1, 1, 0.6)
                }
            }

            WorldPopularityStarsView {
                y: 35
                stars: card.stars
                size: 10
                showPill: true
                showNumeric: true
                // The tooltip's text is made only while it shows.
                ToolTip.visible: starsHover.hovered
                ToolTip.text: starsHover.hovered
                              ? card.t("Popularity: " + card.stars + "/5 stars", "Popülerlik: " + card.stars + "/5 yıldız")
                              : ""
                HoverHandler { id: starsHover }
            }
        }
    }

    // Action row: quality and mirrors on the left, the four buttons on the right.
    Item {
        id: actions
        x: 10
        y: card.height - 10 - height - 2
        width: card.width - 20
        height: 19

        Rectangle {
            id: quality
            objectName: "worldAtlasCardQuality"
            // Shown or not by its width and colour, not by `visible`: cards are
            // refilled on every keystroke, and a visibility that flips from one
            // channel to the next costs the software renderer far more than a
            // changed size (about a quarter of the render in the atlas benchmark).
            readonly property bool shown: card.qualityLabel !== ""
            y: (parent.height - height) / 2
            width: shown ? qualityText.implicitWidth + 12 : 0
            height: 15
            radius: height / 2
            color: shown ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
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
            // Empty rather than hidden, as the quality pill.
            x: quality.shown ? quality.width + 6 : 0
            anchors.verticalCenter: parent.verticalCenter
            text: card.streamCount >= 2 ? card.streamCount + " " + card.mirrorsWord : ""
            font.pixelSize: 9
            font.weight: Font.DemiBold
            font.family: "monospace"
            color: NimbTheme.success
        }

        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            WorldRowIconButton {
                objectName: "worldAtlasCardFavoriteButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: card.isFavorite ? "heart.fill" : "heart"
                size: 11
                color: card.isFavorite ? "#FF6B8A" : Qt.rgba(1, 1, 1, 0.5)
                help: card.t("Favorite", "Favori")
                onClicked: card.atlas.catalog.toggleWorldFavoriteID(card.channelID)
            }
            WorldRowIconButton {
                objectName: "worldAtlasCardPinButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: card.isPinned ? "checkmark.circle.fill" : "plus.circle"
                size: 11.5
                color: card.isPinned ? NimbTheme.success : Qt.rgba(1, 1, 1, 0.58)
                help: card.t("Pin to Active Profile", "Aktif Profile Ekle")
                onClicked: card.atlas.catalog.pinWorldChannelIDToActiveProfile(card.channelID)
            }
            WorldRowIconButton {
                objectName: "worldAtlasCardMultiviewButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "square.grid.2x2"
                size: 10.5
                color: Qt.rgba(1, 1, 1, 0.58)
                help: card.t("Open in Multiview", "Multiview'a Gönder")
                onClicked: card.view.viewModel.sendWorldChannelIDToMultiview(card.channelID)
            }
            AbstractButton {
                objectName: "worldAtlasCardWatchButton"
                anchors.verticalCenter: parent.verticalCenter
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
