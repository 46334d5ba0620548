// The source cards: an Xtream Codes login (a closed disclosure until opened),
// an XMLTV guide by address, by one of the public feeds or from a file, and a
// personal channel from a folder of videos. The typed input lives in `ui`;
// every action is a view-model operation whose outcome is its toast. One
// guide load at a time: the load button, the file button and the chips wait
// while one runs.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Column {
    id: cards
    objectName: "xtreamXMLTVLocalCards"
    property NimbTVViewModel viewModel
    readonly property XtreamCardUIState ui: XtreamCardUIState { viewModel: cards.viewModel }
    readonly property string lang: viewModel ? viewModel.language : ""
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }
    readonly property color cyan: Qt.rgba(56 / 255, 232 / 255, 255 / 255, 1)
    readonly property color amber: Qt.rgba(255 / 255, 169 / 255, 92 / 255, 1)
    readonly property color mint: Qt.rgba(71 / 255, 230 / 255, 193 / 255, 1)

    width: 348 // the sidebar's column; a host that sizes the cards overrides it
    spacing: 12
    Component.onCompleted: ui.fillSavedGuideAddress()

    component CardField: NimbGlassTextField {
        font.pixelSize: 12
        verticalPadding: 4
    }

    NimbGlassCard {
        objectName: "xtreamCard"
        width: parent.width
        padding: 12
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 0
            AbstractButton {
                id: disclosure
                objectName: "xtreamDisclosure"
                property bool expanded: false
                width: parent.width
                focusPolicy: Qt.NoFocus
                padding: 0
                onClicked: expanded = !expanded
                contentItem: Row {
                    spacing: 6
                    NimbSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: disclosure.expanded ? "chevron.down" : "chevron.right"
                        size: 10
                        color: Qt.rgba(1, 1, 1, 0.6)
                    }
                    SidebarCardTitle {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "server.rack"
                        text: cards.t("Xtream Codes IPTV Login", "Xtream Codes API Girişi")
                        color: cards.cyan
                    }
                }
            }
            Column {
                objectName: "xtreamFields"
                visible: disclosure.expanded
                width: parent.width
                topPadding: 8
                spacing: 7
                CardField {
                    objectName: "xtreamServerField"
                    width: parent.width
                    placeholderText: "http://server:port"
                    text: cards.ui.serverURL
                    onTextEdited: cards.ui.serverURL = text
                }
                CardField {
                    objectName: "xtreamUsernameField"
                    width: parent.width
                    placeholderText: cards.t("Username", "Kullanıcı Adı")
                    text: cards.ui.username
                    onTextEdited: cards.ui.username = text
                }
                CardField {
                    objectName: "xtreamPasswordField"
                    width: parent.width
                    echoMode: TextInput.Password
                    placeholderText: cards.t("Password", "Şifre")
                    text: cards.ui.password
                    onTextEdited: cards.ui.password = text
                }
                FeatureCardSwitch {
                    objectName: "xtreamAutoLoadSwitch"
                    font.pixelSize: 10
                    accent: cards.cyan
                    text: cards.t("Auto-load XMLTV EPG guide", "XMLTV saatlik EPG'yi otomatik yükle")
                    on: cards.ui.autoLoadXMLTV
                    onFlipped: (value) => cards.ui.autoLoadXMLTV = value
                }
                NimbPrimaryButton {
                    id: connectButton
                    objectName: "xtreamConnectButton"
                    width: parent.width
                    text: cards.t("Connect Xtream Server", "Xtream Sunucusuna Bağlan")
                    font.pixelSize: 12
                    enabled: cards.ui.canConnect
                    opacity: enabled ? 1 : 0.45
                    onClicked: cards.ui.connectServer()
                    contentItem: Row {
                        spacing: 6
                        BusyIndicator {
                            objectName: "xtreamConnectSpinner"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: cards.ui.isLoadingXtream
                            running: visible
                            width: 14
                            height: 14
                            padding: 0
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: connectButton.text
                            font: connectButton.font
                            color: Qt.rgba(0, 0, 0, 0.9)
                        }
                    }
                }
            }
        }
    }

    NimbGlassCard {
        objectName: "xmltvCard"
        width: parent.width
        padding: 12
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 8
            RowLayout {
                width: parent.width
                SidebarCardTitle {
                    symbol: "clock.arrow.circlepath"
                    text: cards.t("XMLTV Real Hourly EPG", "XMLTV Gerçek Saatlik EPG")
                    color: cards.amber
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "xmltvCountText"
                    visible: text !== ""
                    text: cards.ui.guideCountText
                    font.pixelSize: 10
                    font.bold: true
                    font.family: "monospace"
                    color: NimbTheme.success
                }
            }
            RowLayout {
                width: parent.width
                spacing: 6
                CardField {
                    objectName: "xmltvURLField"
                    Layout.fillWidth: true
                    placeholderText: "https://.../epg.xml.gz"
                    text: cards.ui.xmltvURL
                    onTextEdited: cards.ui.xmltvURL = text
                    onAccepted: cards.ui.loadGuide()
                }
                NimbGlassButton {
                    objectName: "xmltvLoadButton"
                    text: cards.ui.isLoadingXMLTV ? "" : cards.t("Load", "Yükle")
                    busy: cards.ui.isLoadingXMLTV
                    fontSize: 12
                    enabled: cards.ui.canLoadGuide
                    onClicked: cards.ui.loadGuide()
                }
            }
            NimbGlassButton {
                objectName: "xmltvFileButton"
                width: parent.width
                symbol: "folder"
                text: cards.t("Open Local .xml / .xml.gz EPG...", "Yerel .xml / .xml.gz EPG Seç...")
                fontSize: 12
                enabled: cards.ui.canStartGuideLoad
                onClicked: cards.ui.openGuideFile()
            }
            Text {
                text: cards.t("1-Click Public EPG Feeds", "Tek Tık Ücretsiz Yayın Akışı (EPG)")
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.55)
            }
            Flickable {
                width: parent.width
                height: presetRow.implicitHeight
                contentWidth: presetRow.implicitWidth
                clip: true
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                Row {
                    id: presetRow
                    spacing: 5
                    Repeater {
                        model: cards.ui.presets
                        AbstractButton {
                            id: chip
                            required property int index
                            required property string label
                            objectName: "xmltvPresetChip"
                            text: label
                            enabled: cards.ui.canStartGuideLoad
                            opacity: enabled ? 1 : 0.45
                            focusPolicy: Qt.NoFocus
                            leftPadding: 8
                            rightPadding: 8
                            topPadding: 4
                            bottomPadding: 4
                            onClicked: cards.ui.loadPreset(index)
                            background: Rectangle {
                                radius: height / 2
                                color: NimbTheme.withOpacity(cards.amber, 0.18)
                                border.width: 0.7
                                border.color: NimbTheme.withOpacity(cards.amber, 0.45)
                            }
                            contentItem: Text {
                                text: chip.text
                                font.pixelSize: 10
                                font.weight: Font.DemiBold
                                color: Qt.rgba(1, 1, 1, 0.9)
                            }
                        }
                    }
                }
            }
        }
    }

    NimbGlassCard {
        objectName: "localFolderCard"
        width: parent.width
        padding: 12
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 8
            SidebarCardTitle {
                symbol: "folder.fill.badge.play"
                text: cards.t("Personal Local Folder TV (24/7)", "Yerel Klasörden Kişisel TV Kanalı")
                color: cards.mint
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: cards.t("Turn any folder of movies, series, or documentaries on your computer into a 24/7 numbered TV channel. You can also paste Twitch or Kick URLs in the Guide tab.",
                              "Bilgisayarındaki film, dizi veya belgesel klasörünü 7/24 çalışan numaralı kişisel TV kanalına dönüştür. Rehber sekmesine Twitch/Kick linki de yapıştırabilirsin.")
                font.pixelSize: 10
                color: NimbTheme.textSecondary
            }
            NimbGlassButton {
                objectName: "localFolderButton"
                width: parent.width
                symbol: "folder.badge.plus"
                text: cards.t("Choose Video Folder...", "Video Klasörü Seç...")
                fontSize: 12
                onClicked: cards.ui.chooseVideoFolder()
            }
        }
    }
}
