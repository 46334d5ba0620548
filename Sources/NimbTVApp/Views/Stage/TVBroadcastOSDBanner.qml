// The channel banner over the picture: number badge, logo, name, stars, the
// live or restart badge and the programme of what has just been tuned. A
// playing world channel shows its dial number, flag, mirror counter, guide or
// country line and the favourite and pin buttons; a profile channel its sleep
// badge, tuning spinner and the chapter or the next programme. Everything
// comes from BroadcastBannerUIState; the stage shows and hides the banner.
import QtQuick
import QtQuick.Controls.Basic
import NimbTV
import NimbKit

Item {
    id: root
    required property MainNimbTVViewBase view

    readonly property BroadcastBannerUIState banner: BroadcastBannerUIState { viewModel: root.view.viewModel }
    // What the stage asks before showing the banner (nothing to name: no box).
    readonly property string channelName: banner.name
    readonly property string badgeText: banner.numberText

    readonly property bool isWorld: banner.variant === "world"
    readonly property bool isProfile: banner.variant === "profile"
    readonly property color accent: banner.accent
    readonly property color cyan: Qt.rgba(56 / 255, 232 / 255, 1, 1)
    readonly property color gold: Qt.rgba(1, 194 / 255, 51 / 255, 1)
    readonly property real maxWidth: isWorld ? 600 : 560
    // What the column of texts may take of the row.
    readonly property real textRoom: maxWidth - 28 - (numberBadge.visible ? numberBadge.width + 11 : 0)
                                     - logo.width - 11 - (actions.visible ? actions.width + 11 : 0)

    implicitWidth: Math.min(maxWidth, row.implicitWidth + 28)
    implicitHeight: row.implicitHeight + 20

    // Soft shadow below the panel.
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.bottomMargin: -8
        radius: 18
        color: Qt.rgba(0, 0, 0, 0.3)
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(11 / 255, 16 / 255, 38 / 255, root.isWorld ? 0.86 : 0.84)
        border.width: 1
        border.color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.45)
    }

    Row {
        id: row
        x: 14
        y: 10
        spacing: 11

        OSDChannelNumberBadge {
            id: numberBadge
            anchors.verticalCenter: parent.verticalCenter
            visible: root.banner.numberText !== ""
            text: root.banner.numberText
            accent: root.accent
        }

        Item {
            id: logo
            objectName: "bannerLogo"
            anchors.verticalCenter: parent.verticalCenter
            width: 60
            height: 44
            CachedTVThumbnailView {
                objectName: "bannerLogoImage"
                anchors.fill: parent
                urlString: root.banner.logoURL
                fallbackSymbol: root.banner.fallbackSymbol
                accent: root.accent
                cornerRadius: 10
                fitMode: root.banner.fitMode
            }
            Text {
                objectName: "bannerFlag"
                visible: root.isWorld && text !== ""
                x: 2
                y: 2
                padding: 2
                text: root.banner.flag
                textFormat: Text.PlainText
                font.pixelSize: 11
            }
        }

        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Row {
                id: firstLine
                spacing: 6
                // The items after the name, with their gaps: summed from the
                // items themselves, so an elided name does not feed back.
                readonly property real besideName: {
                    let room = 0
                    for (let i = 0; i < children.length; ++i) {
                        const item = children[i]
                        if (item !== nameText && item.visible)
                            room += item.width + spacing
                    }
                    return room
                }

                Text {
                    id: nameText
                    objectName: "bannerChannelName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(40, Math.min(implicitWidth, root.textRoom - firstLine.besideName))
                    text: root.banner.name
                    textFormat: Text.PlainText
                    color: root.accent
                    font.pixelSize: 14
                    font.bold: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                WorldPopularityStarsView {
                    objectName: "bannerStars"
                    anchors.verticalCenter: parent.verticalCenter
                    stars: root.banner.stars
                    size: 10
                    showPill: true
                    showNumeric: false
                    gold: root.gold
                }
                OSDLiveBadge {
                    objectName: "bannerLiveMark"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.banner.showsLive
                    text: root.banner.liveText
                }
                OSDLiveBadge {
                    objectName: "bannerReconnectingMark"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.banner.showsReconnecting
                    text: root.banner.reconnectingText
                    color: NimbTheme.warning
                }
                AbstractButton {
                    id: restartButton
                    objectName: "bannerRestartButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.banner.showsRestart
                    focusPolicy: Qt.NoFocus
                    implicitWidth: restartRow.implicitWidth + 14
                    implicitHeight: restartRow.implicitHeight + 4
                    opacity: pressed ? 0.7 : 1
                    onClicked: root.banner.restart()
                    background: Rectangle {
                        radius: height / 2
                        color: Qt.rgba(1, 1, 1, 0.16)
                    }
                    contentItem: Item {
                        Row {
                            id: restartRow
                            anchors.centerIn: parent
                            spacing: 3
                            NimbSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "arrow.counterclockwise"
                                size: 9.5
                                color: "white"
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.banner.restartText
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: 10
                                font.bold: true
                            }
                        }
                    }
                }
                Rectangle {
                    objectName: "bannerQuality"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.isWorld && root.banner.qualityText !== ""
                    width: qualityText.implicitWidth + 10
                    height: qualityText.implicitHeight + 4
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.16)
                    Text {
                        id: qualityText
                        anchors.centerIn: parent
                        text: root.banner.qualityText
                        textFormat: Text.PlainText
                        color: "white"
                        font.family: "monospace"
                        font.pixelSize: 9
                        font.bold: true
                    }
                }
                Text {
                    objectName: "bannerStreamCounter"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.isWorld && text !== ""
                    text: root.banner.streamCounterText
                    textFormat: Text.PlainText
                    color: NimbTheme.success
                    font.family: "monospace"
                    font.pixelSize: 9
                    font.bold: true
                }
                Row {
                    objectName: "bannerSleepBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.isProfile && root.banner.sleepText !== ""
                    spacing: 3
                    NimbSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "moon.zzz.fill"
                        size: 9.5
                        color: Qt.rgba(1, 169 / 255, 92 / 255, 1)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.banner.sleepText
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 169 / 255, 92 / 255, 1)
                        font.family: "monospace"
                        font.pixelSize: 10
                        font.bold: true
                    }
                }
                // The tuning spinner: a small white arc turning, only while it is seen (a hidden
                // banner's spinner would keep the window drawing frames for nothing).
                NimbSymbol {
                    id: spinner
                    objectName: "bannerSpinner"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.isProfile && root.banner.isTuning
                    name: "arrow.clockwise"
                    size: 12
                    color: "white"
                    RotationAnimator on rotation {
                        running: spinner.visible
                        from: 0
                        to: 360
                        duration: 900
                        loops: Animation.Infinite
                    }
                }
            }

            Text {
                objectName: "bannerProgramTitle"
                width: Math.min(implicitWidth, root.textRoom)
                text: root.banner.detailText
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, root.isWorld && !root.banner.detailIsGuide ? 0.84 : 0.95)
                font.pixelSize: root.isProfile ? 13 : (root.banner.detailIsGuide ? 13 : 12)
                font.weight: root.isWorld && !root.banner.detailIsGuide ? Font.Medium : Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            Row {
                objectName: "bannerChapter"
                visible: root.isProfile && root.banner.chapterText !== ""
                spacing: 4
                NimbSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "bookmark.fill"
                    size: 10.5
                    color: root.cyan
                }
                Text {
                    objectName: "bannerChapterText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, root.textRoom - 15)
                    text: root.banner.chapterText
                    textFormat: Text.PlainText
                    color: root.cyan
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Text {
                objectName: "bannerUpNext"
                visible: root.isProfile && text !== ""
                width: Math.min(implicitWidth, root.textRoom)
                text: root.banner.upNextText
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.58)
                font.pixelSize: 11
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        Row {
            id: actions
            anchors.verticalCenter: parent.verticalCenter
            visible: root.isWorld
            leftPadding: 4
            spacing: 6

            AbstractButton {
                objectName: "bannerFavoriteButton"
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                implicitWidth: 28
                implicitHeight: 28
                opacity: pressed ? 0.7 : 1
                ToolTip.visible: hovered
                ToolTip.text: root.banner.favoriteHelp
                ToolTip.delay: 500
                onClicked: root.banner.toggleFavorite()
                background: Rectangle {
                    radius: width / 2
                    color: Qt.rgba(1, 1, 1, 0.10)
                }
                contentItem: Item {
                    NimbSymbol {
                        objectName: "bannerFavoriteSymbol"
                        anchors.centerIn: parent
                        name: root.banner.isFavorite ? "heart.fill" : "heart"
                        size: 12
                        color: root.banner.isFavorite ? Qt.rgba(1, 107 / 255, 138 / 255, 1) : Qt.rgba(1, 1, 1, 0.75)
                    }
                }
            }
            AbstractButton {
                id: pinButton
                objectName: "bannerPinButton"
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.NoFocus
                implicitWidth: pinRow.implicitWidth + 16
                implicitHeight: pinRow.implicitHeight + 10
                opacity: pressed ? 0.7 : 1
                readonly property color tint: root.banner.isPinned ? NimbTheme.success : "white"
                onClicked: root.banner.pin()
                background: Rectangle {
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.12)
                }
                contentItem: Item {
                    Row {
                        id: pinRow
                        anchors.centerIn: parent
                        spacing: 4
                        NimbSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: root.banner.isPinned ? "checkmark.circle.fill" : "plus.circle"
                            size: 10.5
                            color: pinButton.tint
                        }
                        Text {
                            objectName: "bannerPinText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.banner.pinText
                            textFormat: Text.PlainText
                            color: pinButton.tint
                            font.pixelSize: 11
                            font.bold: true
                        }
                    }
                }
            }
        }
    }
}
