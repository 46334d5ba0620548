// One row of the 3-D atlas's channel drawer: logo, name (with the LIVE badge
// while it plays on the main stage), popularity stars, quality and a green dot
// while the view model judges the channel healthy; then the heart, the
// multiview button and Watch. A click on the row's main area or on Watch plays
// the channel (the view model closes the atlas); the heart and multiview act
// on the channel.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Rectangle {
    id: row
    objectName: "worldGlobeDrawerRow"
    property WorldGlobe3DAtlasViewBase globeAtlas
    // A row outlives its atlas by a moment when the atlas goes: every read of it is guarded.
    readonly property MainNimbTVViewBase view: globeAtlas ? globeAtlas.view : null
    function t(en, tr) { return globeAtlas ? globeAtlas.t(en, tr) : "" }

    // The results model's roles of this row.
    required property string channelID
    required property string name
    required property string logoURL
    required property string symbolName
    required property bool isPlaying
    required property bool isFavorite
    required property string health
    required property int stars
    required property string qualityLabel
    required property bool isHD

    readonly property color cyan: globeAtlas ? globeAtlas.cyan : "transparent"
    readonly property color accent: globeAtlas ? globeAtlas.accent : "transparent"

    implicitHeight: content.implicitHeight + 16
    radius: 11
    color: isPlaying ? Qt.rgba(cyan.r, cyan.g, cyan.b, 0.15) : Qt.rgba(1, 1, 1, 0.05)
    border.width: 0.8
    border.color: isPlaying ? Qt.rgba(cyan.r, cyan.g, cyan.b, 0.75) : Qt.rgba(1, 1, 1, 0.08)

    function watch() { if (view) view.viewModel.stage.tuneWorldChannelID(channelID, 0) }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        // The main area: the whole of it, gaps included, plays the channel.
        Item {
            Layout.fillWidth: true
            implicitHeight: mainRow.implicitHeight
            RowLayout {
                id: mainRow
                anchors.fill: parent
                spacing: 10
                CachedTVThumbnailView {
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 32
                    urlString: row.logoURL
                    fallbackSymbol: row.symbolName
                    accent: row.isPlaying ? row.cyan : row.accent
                    cornerRadius: 8
                    fitMode: "fitLogo"
                    onLoadFailed: address => { if (row.globeAtlas) row.globeAtlas.results.markLogoFailed(address) }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 2
                    spacing: 2
                    RowLayout {
                        spacing: 4
                        Text {
                            objectName: "worldGlobeDrawerRowName"
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                            text: row.name
                            font.pixelSize: 12
                            font.bold: true
                            color: "white"
                        }
                        Rectangle {
                            objectName: "worldGlobeDrawerRowLiveBadge"
                            visible: row.isPlaying
                            implicitWidth: liveText.implicitWidth + 8
                            implicitHeight: liveText.implicitHeight + 2
                            radius: height / 2
                            color: "#FF4D6D"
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
                    RowLayout {
                        spacing: 5
                        WorldPopularityStarsView {
                            stars: row.stars
                            size: 8.5
                            gold: "#FFC233"
                        }
                        Text {
                            objectName: "worldGlobeDrawerRowQuality"
                            visible: row.qualityLabel !== ""
                            text: row.qualityLabel
                            font.pixelSize: 9
                            font.bold: true
                            font.family: "monospace"
                            color: row.isHD ? row.cyan : Qt.rgba(1, 1, 1, 0.65)
                        }
                        // Health as the view model judges it (a channel found dead here is not healthy).
                        Rectangle {
                            objectName: "worldGlobeDrawerRowHealthDot"
                            visible: row.health === "healthy"
                            implicitWidth: 5
                            implicitHeight: 5
                            radius: 2.5
                            color: NimbTheme.success
                        }
                    }
                }
            }
            MouseArea {
                objectName: "worldGlobeDrawerRowTapArea"
                anchors.fill: parent
                onClicked: row.watch()
            }
        }

        WorldRowIconButton {
            objectName: "worldGlobeDrawerRowFavoriteButton"
            symbol: row.isFavorite ? "heart.fill" : "heart"
            size: 10.5
            color: row.isFavorite ? "#FF6B8A" : Qt.rgba(1, 1, 1, 0.45)
            onClicked: if (row.globeAtlas) row.globeAtlas.catalog.toggleWorldFavoriteID(row.channelID)
        }
        WorldRowIconButton {
            objectName: "worldGlobeDrawerRowMultiviewButton"
            symbol: "square.grid.2x2"
            size: 10
            color: Qt.rgba(1, 1, 1, 0.5)
            help: row.t("Open in Multiview", "Multiview'a Gönder")
            onClicked: if (row.view) row.view.viewModel.sendWorldChannelIDToMultiview(row.channelID)
        }
        AbstractButton {
            id: watchButton
            objectName: "worldGlobeDrawerRowWatchButton"
            text: row.t("Watch", "İzle")
            focusPolicy: Qt.NoFocus
            leftPadding: 8
            rightPadding: 8
            topPadding: 3
            bottomPadding: 3
            background: Rectangle {
                radius: 6
                color: Qt.rgba(1, 1, 1, watchButton.pressed ? 0.82 : 0.96)
            }
            contentItem: Text {
                text: watchButton.text
                font.pixelSize: 10
                font.bold: true
                color: "#111318"
            }
            onClicked: row.watch()
        }
    }
}
