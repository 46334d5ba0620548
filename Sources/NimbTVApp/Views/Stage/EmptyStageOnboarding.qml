// The welcome page the stage shows while nothing can play (a fresh library or
// an empty profile): the ways to get television into the application. The
// user types a topic, a live search, an @channel or a stream address and
// starts channels for it, or imports an IPTV playlist. The world atlas, the
// world catalogue and the phone remote entries show only once their views are
// plugged into the root view (`view`), like the top bar's controls.
//
// The typed topic lives in the root view's stage state, so it survives while
// the page is hidden and shown again; a launch clears it.
import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import NimbTV
import NimbKit

Item {
    id: page
    required property MainNimbTVViewBase view

    function t(en, tr) { return view.t(en, tr) }

    readonly property string trimmedTopic: String(view.stageState.quickStartTopic).trim()

    // Starts channels for the typed topic and tunes the first; an empty or
    // blank topic changes nothing (the blanks stay in the field).
    function launchQuickStart(live) {
        const topic = trimmedTopic
        if (topic === "")
            return
        view.stageState.quickStartTopic = ""
        view.library.addChannels(topic, live, true)
    }

    // The window's palette ground behind the page.
    NimbGroundBackground {
        objectName: "onboardingGround"
        anchors.fill: parent
        paletteName: "deepIndigo"
    }

    // --- the welcome column ---
    Column {
        objectName: "onboardingColumn"
        anchors.centerIn: parent
        spacing: 18

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 56
            // The cyan glow under the mark, shifted down; it shows through
            // the mark's see-through screen as well. A blurred cyan copy of the
            // mark: both effects run shaders built ahead of time (a drop shadow
            // builds its blur shader while the first launch waits).
            ColorOverlay {
                id: brandMarkTint
                anchors.fill: brandMark
                source: brandMark
                color: NimbTheme.stageCyan
                visible: false
            }
            FastBlur {
                objectName: "onboardingBrandMarkGlow"
                x: brandMark.x
                y: brandMark.y + 4
                width: brandMark.width
                height: brandMark.height
                source: brandMarkTint
                radius: 24
                transparentBorder: true
                opacity: 0.28
            }
            NimbBrandMark {
                id: brandMark
                objectName: "onboardingBrandMark"
                anchors.fill: parent
                size: 56
                style: "app"
                app: "nimbtv"
            }
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Text {
                objectName: "onboardingTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.t("Welcome to NimbTV", "NimbTV'ye Hoş Geldin")
                color: "white"
                font.pixelSize: 24
                font.bold: true
            }
            Text {
                objectName: "onboardingSubtitle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(520, page.width - 64)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: page.t("Watch 10,000+ live Free-to-Air TV channels from 180+ countries, or build personal hybrid channels from YouTube, IPTV M3U, and Xtream Codes.",
                             "180+ ülkeden 10.000+ canlı dünya TV kanalını anında izle ya da kendi M3U, Xtream Codes ve YouTube kanallarını tek kumandada birleştir.")
                color: NimbTheme.textSecondary
                font.pixelSize: 13
            }
        }

        NimbPrimaryButton {
            id: atlasButton
            objectName: "onboardingAtlasButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.view.worldAtlasComponent !== null
            focusPolicy: Qt.NoFocus
            text: page.t("Explore World IPTV Channels (180+ Countries)", "Dünya IPTV Kanallarını Aç (180+ Ülke · 10.000+ Kanal)")
            symbol: "globe.europe.africa.fill"
            // The style's padding around the label's own.
            leftPadding: 14 + 12
            rightPadding: 14 + 12
            topPadding: 7 + 4
            bottomPadding: 7 + 4
            font.pixelSize: 13
            font.weight: Font.Bold
            onClicked: page.view.chrome.worldAtlasVisible = true
        }

        Row {
            objectName: "onboardingQuickStartRow"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            TextField {
                id: topicField
                objectName: "onboardingTopicField"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(320, Math.max(160, page.width - 64 - startButton.width - liveButton.width - 16))
                placeholderText: page.t("e.g. space, coding, documentary, lofi", "ör. uzay, yazılım, belgesel, lo-fi")
                placeholderTextColor: NimbTheme.textMuted
                color: "white"
                font.pixelSize: 13
                selectByMouse: true
                leftPadding: 8
                rightPadding: 8
                topPadding: 5
                bottomPadding: 5
                background: Rectangle {
                    radius: 6
                    color: Qt.rgba(0, 0, 0, 0.35)
                    border.width: 1
                    border.color: topicField.activeFocus ? NimbTheme.stageCyan : NimbTheme.borderStrong
                }
                text: page.view.stageState.quickStartTopic
                onTextChanged: if (text !== page.view.stageState.quickStartTopic) page.view.stageState.quickStartTopic = text
                onAccepted: page.launchQuickStart(false)
            }
            NimbGlassButton {
                focusPolicy: Qt.NoFocus
                id: startButton
                objectName: "onboardingStartButton"
                anchors.verticalCenter: parent.verticalCenter
                enabled: page.trimmedTopic !== ""
                text: page.t("Start TV", "TV Başlat")
                onClicked: page.launchQuickStart(false)
            }
            NimbGlassButton {
                focusPolicy: Qt.NoFocus
                id: liveButton
                objectName: "onboardingLiveButton"
                anchors.verticalCenter: parent.verticalCenter
                enabled: page.trimmedTopic !== ""
                text: "LIVE"
                symbol: "dot.radiowaves.left.and.right"
                onClicked: page.launchQuickStart(true)
            }
        }

        Row {
            objectName: "onboardingEntryRow"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            NimbGlassButton {

                focusPolicy: Qt.NoFocus
                objectName: "onboardingWorldCatalogButton"
                visible: page.view.sidebarComponent !== null
                text: page.t("World Catalog", "Dünya Kataloğu")
                symbol: "globe"
                onClicked: page.view.viewModel.openChannelsSidebarScope("world")
            }
            NimbGlassButton {
                focusPolicy: Qt.NoFocus
                objectName: "onboardingImportButton"
                text: page.t("Import IPTV .m3u", "IPTV .m3u Yükle")
                symbol: "antenna.radiowaves.left.and.right"
                onClicked: page.view.library.presentImportM3UPanel()
            }
            NimbGlassButton {
                focusPolicy: Qt.NoFocus
                // The phone tab lives in the sidebar; it pairs only once the
                // view model can start the phone remote.
                objectName: "onboardingPhoneButton"
                visible: page.view.sidebarComponent !== null
                text: page.t("Phone QR Remote", "Telefon QR Kumanda")
                symbol: "qrcode"
                onClicked: {
                    page.view.viewModel.selectedSidebarTab = "phone"
                    page.view.chrome.sidebarVisible = true
                    page.view.services.startPhoneRemote()
                }
            }
        }
    }
}
