// Connects the application to the credits account in three ways (browser,
// device code, pasted connection code) and shows the running sign-in; signed
// in, it shrinks to a "Switch Account" disclosure that offers the same ways.
// Every control calls one store operation; errors show in the parent view.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbAISettings

ColumnLayout {
    id: root
    property NimbCreditsAccountStore store
    property color accentColor: NimbTheme.accent
    property string language: ""
    readonly property alias auth: auth

    spacing: 8

    NimbCreditsAuthUIState {
        id: auth
        store: root.store
        language: root.language
    }

    NimbChevronToggle {
        objectName: "switchAccountToggle"
        Layout.fillWidth: true
        visible: root.store ? root.store.isSignedIn : false
        expanded: auth.showReconnectOptions
        text: NimbQmlText.t("Switch Account", "Hesap Değiştir", root.language)
        onClicked: auth.showReconnectOptions = !auth.showReconnectOptions
    }

    ColumnLayout {
        objectName: "signInArea"
        Layout.fillWidth: true
        visible: auth.showsSignInArea
        spacing: 8

        RowLayout {
            spacing: 6
            NimbPrimaryButton {
                objectName: "browserSignInButton"
                symbol: auth.browserSignInRunning ? "" : "safari"
                text: NimbQmlText.t("Sign In via Browser ↗", "Tarayıcı Üzerinden Giriş Yap ↗", root.language)
                enabled: !(root.store && root.store.isSigningIn)
                opacity: enabled ? 1 : 0.45
                onClicked: auth.startBrowserSignIn()
            }
            NimbMiniSpinner {
                objectName: "browserSignInSpinner"
                visible: auth.browserSignInRunning
            }
        }

        RowLayout {
            objectName: "waitingRow"
            Layout.fillWidth: true
            visible: root.store ? root.store.isSigningIn : false
            spacing: 8
            NimbMiniSpinner {}
            Text {
                objectName: "waitingText"
                Layout.fillWidth: true
                text: auth.waitingText
                wrapMode: Text.Wrap
                color: NimbTheme.textSecondary
                font.pixelSize: 11
            }
            NimbGlassButton {
                objectName: "openBrowserButton"
                visible: auth.showsOpenBrowser
                text: NimbQmlText.t("Open Browser ↗", "Tarayıcıda Aç ↗", root.language)
                onClicked: auth.openConnectPage()
            }
            NimbGlassButton {
                objectName: "cancelSignInButton"
                text: NimbQmlText.t("Cancel", "İptal", root.language)
                onClicked: auth.cancelSignIn()
            }
        }

        RowLayout {
            objectName: "deviceCodeRow"
            visible: auth.deviceUserCode !== ""
            spacing: 8
            Rectangle {
                implicitWidth: codeText.implicitWidth + 20
                implicitHeight: codeText.implicitHeight + 10
                radius: 8
                color: NimbTheme.surface2
                Text {
                    id: codeText
                    objectName: "deviceUserCode"
                    anchors.centerIn: parent
                    text: auth.deviceUserCode
                    textFormat: Text.PlainText
                    color: root.accentColor
                    font.pixelSize: 14
                    font.bold: true
                    font.family: "monospace"
                }
            }
            NimbGlassButton {
                objectName: "copyCodeButton"
                text: auth.copiedCode ? NimbQmlText.t("Copied", "Kopyalandı", root.language)
                                      : NimbQmlText.t("Copy", "Kopyala", root.language)
                onClicked: auth.copyUserCode()
            }
            NimbGlassButton {
                objectName: "openVerificationButton"
                visible: String(auth.deviceVerificationURL) !== ""
                text: NimbQmlText.t("Open ↗", "Aç ↗", root.language)
                onClicked: auth.openVerificationPage()
            }
        }

        NimbChevronToggle {
            objectName: "otherOptionsToggle"
            Layout.fillWidth: true
            expanded: auth.showOtherOptions
            chevronSize: 9.5
            chevronColor: NimbTheme.textMuted
            gap: 5
            text: NimbQmlText.t("Other sign-in options (Device Code, Connection Code)",
                                "Diğer giriş yöntemleri (Cihaz Kodu, Bağlantı Kodu)", root.language)
            onClicked: auth.showOtherOptions = !auth.showOtherOptions
        }

        NimbFlowLayout {
            objectName: "otherOptions"
            Layout.fillWidth: true
            visible: auth.showOtherOptions
            spacing: 7
            lineSpacing: 7
            NimbGlassButton {
                objectName: "deviceCodeButton"
                symbol: "qrcode"
                text: NimbQmlText.t("Device Code", "Cihaz Koduyla Bağlan", root.language)
                enabled: !(root.store && root.store.isSigningIn)
                onClicked: auth.startDeviceSignIn()
            }
            NimbGlassButton {
                objectName: "connectionCodeButton"
                symbol: "key.fill"
                isActive: auth.showManualToken
                text: NimbQmlText.t("Connection Code", "Bağlantı Kodu Gir", root.language)
                onClicked: auth.showManualToken = !auth.showManualToken
            }
        }

        RowLayout {
            objectName: "connectionCodeRow"
            Layout.fillWidth: true
            visible: auth.showOtherOptions && auth.showManualToken
            spacing: 6
            NimbGlassTextField {
                objectName: "connectionCodeField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                cornerRadius: 8
                horizontalPadding: 8
                verticalPadding: 6
                placeholderText: auth.tokenPlaceholder
                text: auth.manualTokenInput
                onTextEdited: auth.manualTokenInput = text
            }
            NimbPrimaryButton {
                objectName: "saveConnectionCodeButton"
                text: NimbQmlText.t("Save", "Kaydet", root.language)
                enabled: auth.canSaveToken
                opacity: enabled ? 1 : 0.45
                onClicked: auth.saveToken()
            }
        }
    }
}
