// The sidebar's phone tab: switches the phone remote's web server on and
// off; while it listens, its address as a QR code on white (sharp modules),
// the PIN the address carries, the address itself (elided in the middle) and
// a button that copies it. Failures are the view model's toasts.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

NimbGlassCard {
    id: tab
    objectName: "sidebarPhoneContent"
    property TVSidebarViewBase sidebar
    readonly property MainNimbTVViewBase view: sidebar.view
    readonly property SidebarUIState ui: sidebar.ui
    readonly property bool running: view.services.isPhoneRemoteRunning
    readonly property string address: String(view.services.phoneRemoteURL || "")
    readonly property bool showsCode: running && ui.phoneRemoteQRSource !== "" && address !== ""
    function t(en, tr) { return sidebar.t(en, tr) }

    padding: 14
    cornerRadius: 14

    Column {
        width: parent.width
        spacing: 12
        RowLayout {
            width: parent.width
            SidebarCardTitle {
                symbol: "iphone.radiowaves.left.and.right"
                text: tab.t("Phone Wi-Fi Remote", "Telefon Wi-Fi Kumandası")
                color: tab.sidebar.cyan
                bold: true
            }
            Item { Layout.fillWidth: true }
            // Shows the server's state; flipping it starts or stops the server.
            Switch {
                id: remoteSwitch
                objectName: "sidebarPhoneSwitch"
                padding: 0
                checked: tab.running
                onToggled: {
                    checked = Qt.binding(() => tab.running)
                    tab.view.services.togglePhoneRemote()
                }
                indicator: Rectangle {
                    implicitWidth: 30
                    implicitHeight: 17
                    radius: height / 2
                    color: remoteSwitch.checked ? tab.sidebar.cyan : Qt.rgba(1, 1, 1, 0.16)
                    Rectangle {
                        x: remoteSwitch.checked ? parent.width - width - 2 : 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: 13
                        height: 13
                        radius: 6.5
                        color: "white"
                    }
                }
            }
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: tab.t("Control NimbTV from your iPhone or Android browser with zero apps installed. Stays completely off (0% CPU) until enabled.",
                        "Ek uygulama kurmadan telefon tarayıcısından koltuktan kanal değiştirin, ses ayarlayın veya yeni ilgi alanı ekleyin. Kapalıyken %0 CPU harcar.")
            font.pixelSize: 12
            color: NimbTheme.textSecondary
        }
        NimbPrimaryButton {
            id: startButton
            objectName: "sidebarPhoneStartButton"
            visible: !tab.showsCode
            width: parent.width
            text: tab.t("Turn On & Show QR Code", "Başlat ve QR Kodu Göster")
            onClicked: tab.view.services.startPhoneRemote()
            contentItem: Item {
                implicitWidth: startRow.implicitWidth
                implicitHeight: startRow.implicitHeight
                Row {
                    id: startRow
                    anchors.centerIn: parent
                    spacing: 6
                    NimbSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "qrcode"
                        size: 13
                        color: Qt.rgba(0, 0, 0, 0.9)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: startButton.text
                        font: startButton.font
                        color: Qt.rgba(0, 0, 0, 0.9)
                    }
                }
            }
        }
        Column {
            objectName: "sidebarPhoneCodeBlock"
            visible: tab.showsCode
            width: parent.width
            spacing: 10
            Rectangle {
                objectName: "sidebarPhoneQRFrame"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 196
                height: 196
                radius: 14
                color: "white"
                Image {
                    objectName: "sidebarPhoneQR"
                    x: 10
                    y: 10
                    width: 176
                    height: 176
                    source: tab.ui.phoneRemoteQRSource
                    sourceSize.width: 176
                    sourceSize.height: 176
                    fillMode: Image.PreserveAspectFit
                    smooth: false
                    mipmap: false
                    cache: false
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "PIN:"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, 0.6)
                }
                Text {
                    objectName: "sidebarPhonePIN"
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(tab.view.services.phoneRemotePIN || "")
                    font.pixelSize: 13
                    font.weight: Font.Black
                    font.family: "monospace"
                    color: NimbTheme.success
                }
            }
            Text {
                objectName: "sidebarPhoneAddress"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: tab.address
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.family: "monospace"
                color: Qt.rgba(1, 1, 1, 0.75)
                maximumLineCount: 1
                elide: Text.ElideMiddle
            }
            NimbGlassButton {
                objectName: "sidebarPhoneCopyButton"
                width: parent.width
                symbol: "doc.on.doc"
                text: tab.t("Copy Remote Link", "Kumanda Linkini Kopyala")
                fontSize: 12
                onClicked: tab.ui.copyRemoteLink()
            }
        }
    }
}
