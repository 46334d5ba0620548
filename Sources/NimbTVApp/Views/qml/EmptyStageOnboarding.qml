// The welcome page the stage shows while nothing can play (a fresh library or
// an empty profile): the ways to get television into the application. The
// user types a topic, a live search, an @channel or a stream address and
// starts channels for it, or imports an IPTV playlist. The world atlas, the
// world catalogue and the phone remote entries show only once their views are
// plugged into the root view (`view`), like the top bar's controls.
//
// The typed topic lives in the root view's chrome state, so it survives while
// the page is hidden and shown again; a launch clears it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import NimbTV
import NimbKit

Item {
    id: page
    required property Item view

    function t(en, tr) { return view.t(en, tr) }

    readonly property string trimmedTopic: String(view.chrome.quickStartTopic).trim()

    // Starts channels for the typed topic and tunes the first; an empty or
    // blank topic changes nothing (the blanks stay in the field).
    function launchQuickStart(live) {
        const topic = trimmedTopic
        if (topic === "")
            return
        view.chrome.quickStartTopic = ""
        view.call("addChannels", [topic, live, true])
    }

    // --- the ground: the palette's diagonal gradient under a soft glow ---
    Shape {
        anchors.fill: parent
        enabled: false
        ShapePath {
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: page.width; y2: page.height
                GradientStop { position: 0.0; color: NimbTheme.groundStopsOf(NimbTheme.paletteName)[0] }
                GradientStop { position: 0.5; color: NimbTheme.groundStopsOf(NimbTheme.paletteName)[1] }
                GradientStop { position: 1.0; color: NimbTheme.groundStopsOf(NimbTheme.paletteName)[2] }
            }
            startX: 0; startY: 0
            PathLine { x: page.width; y: 0 }
            PathLine { x: page.width; y: page.height }
            PathLine { x: 0; y: page.height }
            PathLine { x: 0; y: 0 }
        }
        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: 0; centerY: 0
                focalX: 0; focalY: 0
                centerRadius: 520
                focalRadius: 20
                GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0.09) }
                GradientStop { position: 1.0; color: Qt.rgba(1, 1, 1, 0) }
            }
            startX: 0; startY: 0
            PathLine { x: page.width; y: 0 }
            PathLine { x: page.width; y: page.height }
            PathLine { x: 0; y: page.height }
            PathLine { x: 0; y: 0 }
        }
    }

    // --- button looks ---
    component OnboardingSymbol: Item {
        id: symbol
        property string name: ""
        property real size: 13
        property color color: "white"
        // Symbols this page adds to the window's set.
        readonly property var extraPaths: ({
            "globe.europe.africa.fill": "M12 3 A9 9 0 1 0 12.01 3 Z M7 6 Q9 8 8 10 Q10 12 9 14 M14 4 Q13 7 15 8 Q18 8 17 11 M14 14 Q16 15 15 19",
            "dot.radiowaves.left.and.right": "M12 10.5 A1.5 1.5 0 1 0 12.01 10.5 Z M8 8 Q6 12 8 16 M16 8 Q18 12 16 16 M5 5 Q1.5 12 5 19 M19 5 Q22.5 12 19 19",
            "antenna.radiowaves.left.and.right": "M12 9 L12 21 M9 21 L15 21 M12 7.5 A1.5 1.5 0 1 0 12.01 7.5 Z M8.5 5 Q7 9 8.5 13 M15.5 5 Q17 9 15.5 13 M5.5 3 Q3 9 5.5 15 M18.5 3 Q21 9 18.5 15",
            "qrcode": "M3 3 L10 3 L10 10 L3 10 Z M14 3 L21 3 L21 10 L14 10 Z M3 14 L10 14 L10 21 L3 21 Z M6 6 L7 6 M17 6 L18 6 M6 17 L7 17 M14 14 L16 14 M19 14 L21 14 M14 17 L14 21 M17 17 L21 17 M17 20 L21 20"
        })
        implicitWidth: size
        implicitHeight: size
        NimbSymbol {
            visible: symbol.extraPaths[symbol.name] === undefined
            name: symbol.name
            size: symbol.size
            color: symbol.color
        }
        Shape {
            visible: symbol.extraPaths[symbol.name] !== undefined
            width: 24
            height: 24
            scale: symbol.size / 24
            transformOrigin: Item.TopLeft
            layer.enabled: true
            layer.samples: 4
            layer.smooth: true
            ShapePath {
                strokeColor: symbol.color
                strokeWidth: 2 * 24 / Math.max(symbol.size, 1) * 0.75
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: symbol.extraPaths[symbol.name] !== undefined ? symbol.extraPaths[symbol.name] : "" }
            }
        }
    }

    // Glass button: light text on a translucent rounded plate.
    component GlassButton: AbstractButton {
        id: glass
        property string symbolName: ""
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        leftPadding: 11
        rightPadding: 11
        topPadding: 6
        bottomPadding: 6
        opacity: !enabled ? 0.45 : (pressed ? 0.78 : 1)
        font.pixelSize: 13
        font.weight: Font.Medium
        background: Rectangle {
            radius: 8
            color: NimbTheme.surface2
            border.width: 1
            border.color: NimbTheme.borderSubtle
        }
        contentItem: Row {
            spacing: 6
            OnboardingSymbol {
                anchors.verticalCenter: parent.verticalCenter
                visible: glass.symbolName !== ""
                name: glass.symbolName
                size: 13
                color: NimbTheme.textPrimary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: glass.text
                font: glass.font
                color: NimbTheme.textPrimary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    // --- the welcome column ---
    Column {
        objectName: "onboardingColumn"
        anchors.centerIn: parent
        spacing: 18

        NimbBrandMark {
            objectName: "onboardingBrandMark"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 56
            style: "app"
            app: "nimbtv"
            // The cyan glow under the mark.
            Rectangle {
                z: -1
                anchors.centerIn: parent
                anchors.verticalCenterOffset: 4
                width: parent.width + 14
                height: parent.height + 14
                radius: width * 0.3
                color: NimbTheme.withOpacity(NimbTheme.stageCyan, 0.14)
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

        AbstractButton {
            id: atlasButton
            objectName: "onboardingAtlasButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.view.worldAtlasComponent !== null
            focusPolicy: Qt.NoFocus
            text: page.t("Explore World IPTV Channels (180+ Countries)", "Dünya IPTV Kanallarını Aç (180+ Ülke · 10.000+ Kanal)")
            leftPadding: 26
            rightPadding: 26
            topPadding: 11
            bottomPadding: 11
            scale: pressed ? 0.98 : 1
            Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
            background: Rectangle {
                radius: 9
                color: Qt.rgba(1, 1, 1, atlasButton.pressed ? 0.82 : 0.96)
            }
            contentItem: Row {
                spacing: 6
                OnboardingSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "globe.europe.africa.fill"
                    size: 14
                    color: Qt.rgba(0, 0, 0, 0.9)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: atlasButton.text
                    color: Qt.rgba(0, 0, 0, 0.9)
                    font.pixelSize: 13
                    font.bold: true
                }
            }
            onClicked: page.view.setValue("isWorldAtlasVisible", true)
        }

        Row {
            objectName: "onboardingQuickStartRow"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            visible: page.view.canCall("addChannels")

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
                text: page.view.chrome.quickStartTopic
                onTextChanged: if (text !== page.view.chrome.quickStartTopic) page.view.chrome.quickStartTopic = text
                onAccepted: page.launchQuickStart(false)
            }
            GlassButton {
                id: startButton
                objectName: "onboardingStartButton"
                anchors.verticalCenter: parent.verticalCenter
                enabled: page.trimmedTopic !== ""
                text: page.t("Start TV", "TV Başlat")
                onClicked: page.launchQuickStart(false)
            }
            GlassButton {
                id: liveButton
                objectName: "onboardingLiveButton"
                anchors.verticalCenter: parent.verticalCenter
                enabled: page.trimmedTopic !== ""
                text: "LIVE"
                symbolName: "dot.radiowaves.left.and.right"
                onClicked: page.launchQuickStart(true)
            }
        }

        Row {
            objectName: "onboardingEntryRow"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            GlassButton {
                objectName: "onboardingWorldCatalogButton"
                visible: page.view.sidebarComponent !== null && page.view.canCall("openChannelsSidebarScope")
                text: page.t("World Catalog", "Dünya Kataloğu")
                symbolName: "globe"
                onClicked: page.view.call("openChannelsSidebarScope", ["world"])
            }
            GlassButton {
                objectName: "onboardingImportButton"
                visible: page.view.canCall("presentImportM3UPanel")
                text: page.t("Import IPTV .m3u", "IPTV .m3u Yükle")
                symbolName: "antenna.radiowaves.left.and.right"
                onClicked: page.view.call("presentImportM3UPanel")
            }
            GlassButton {
                // The phone tab lives in the sidebar; it pairs only once the
                // view model can start the phone remote.
                objectName: "onboardingPhoneButton"
                visible: page.view.sidebarComponent !== null && page.view.canCall("startPhoneRemote")
                text: page.t("Phone QR Remote", "Telefon QR Kumanda")
                symbolName: "qrcode"
                onClicked: {
                    page.view.setValue("selectedSidebarTab", "phone")
                    page.view.setValue("isSidebarVisible", true)
                    page.view.call("startPhoneRemote")
                }
            }
        }
    }
}
