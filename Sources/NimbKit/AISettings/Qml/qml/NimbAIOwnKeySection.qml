// The fourth section of the AI settings card: the back end (credits, own key,
// local Ollama) and, for the own key, the key handed to the host to keep in the
// system keyring, with the host it will be sent to.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbAISettings

NimbDisclosureCard {
    id: root
    property NimbAIUnifiedSettingsUIState card
    property NimbAISettingsHost host
    property NimbCreditsAccountStore store
    property color accentColor: NimbTheme.accent
    readonly property string lang: card ? card.language : ""
    readonly property string provider: card ? card.provider : ""
    readonly property bool keySaved: host ? host.hasSavedAPIKey : false

    title: NimbQmlText.t("Use my own API key / provider (Optional)",
                         "Kendi API anahtarımı kullanmak istiyorum (İsteğe bağlı)", lang)
    expanded: card ? card.showOwnKeySection : false
    onToggled: card.showOwnKeySection = !card.showOwnKeySection

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            Layout.fillWidth: true
            text: NimbQmlText.t("Choose whether to use Quenvaris Credits, your own API key, or local Ollama.",
                                "Quenvaris kredisi yerine kendi API anahtarınızı veya yerel Ollama motorunu seçebilirsiniz.",
                                root.lang)
            wrapMode: Text.Wrap
            color: NimbTheme.textSecondary
            font.pixelSize: 12
        }
        NimbGlassButton {
            objectName: "connectNimbMind"
            visible: root.host ? root.host.canConnectNimbMind : false
            symbol: "bolt.fill"
            fontSize: 11.5
            text: NimbQmlText.t("Connect NimbMind", "NimbMind Bağla", root.lang)
            onClicked: root.card.connectNimbMind()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        NimbAIProviderTile {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            card: root.card
            accentColor: root.accentColor
            provider: "quenvarisCredits"
            symbolName: "sparkles"
            title: NimbQmlText.t("Quenvaris Credits", "Quenvaris Kredisi", root.lang)
            subtitle: root.card ? root.card.portalHost : ""
        }
        NimbAIProviderTile {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            card: root.card
            accentColor: root.accentColor
            provider: "openAI"
            symbolName: "key.fill"
            title: NimbQmlText.t("Own API Key", "Kendi Anahtarım", root.lang)
            subtitle: NimbQmlText.t("OpenAI / Compatible", "OpenAI / Uyumlu", root.lang)
        }
        NimbAIProviderTile {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            card: root.card
            accentColor: root.accentColor
            provider: "ollamaLocal"
            symbolName: "desktopcomputer"
            title: NimbQmlText.t("Local Ollama", "Yerel Ollama", root.lang)
            subtitle: NimbQmlText.t("Free · Offline", "Ücretsiz · Çevrimdışı", root.lang)
        }
    }

    RowLayout {
        objectName: "creditsHint"
        Layout.fillWidth: true
        visible: root.provider === "quenvarisCredits"
        spacing: 6
        readonly property bool signedIn: root.store ? root.store.isSignedIn : false
        NimbSymbol {
            objectName: "creditsHintSymbol"
            name: parent.signedIn ? "checkmark.seal.fill" : "info.circle"
            size: 12
            color: parent.signedIn ? NimbTheme.success : root.accentColor
        }
        Text {
            objectName: "creditsHintText"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: parent.signedIn
                  ? NimbQmlText.t("Connected automatically with your Quenvaris account.",
                                  "Quenvaris hesabınızla otomatik olarak çalışır.", root.lang)
                  : NimbQmlText.t("Sign in to Quenvaris above — no separate API key needed.",
                                  "Yukarıdan Quenvaris hesabınıza giriş yapın — ayrıca API anahtarı gerekmez.", root.lang)
            color: NimbTheme.textSecondary
            font.pixelSize: 12
        }
    }

    Rectangle {
        Layout.fillWidth: true
        visible: root.provider === "openAI"
        implicitHeight: 1
        color: NimbTheme.borderSubtle
    }
    ColumnLayout {
        objectName: "keyBlock"
        Layout.fillWidth: true
        visible: root.provider === "openAI"
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: NimbQmlText.t("API Key (system keyring)", "API Anahtarı (sistem anahtarlığı)", root.lang)
                color: NimbTheme.textSecondary
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            Row {
                objectName: "savedMark"
                visible: root.keySaved
                spacing: 4
                NimbSymbol { name: "checkmark.shield.fill"; size: 11; color: NimbTheme.success }
                Text {
                    text: NimbQmlText.t("Saved securely", "Güvenle kayıtlı", root.lang)
                    color: NimbTheme.success
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            NimbGlassTextField {
                objectName: "apiKeyField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                cornerRadius: 9
                horizontalPadding: 10
                verticalPadding: 7
                placeholderText: root.keySaved
                                 ? NimbQmlText.t("Saved in the system keyring — enter a new key to replace…",
                                                 "Sistem anahtarlığında kayıtlı — değiştirmek için yeni anahtar girin…", root.lang)
                                 : "sk-…"
                text: root.card ? root.card.apiKeyInput : ""
                onTextEdited: root.card.apiKeyInput = text
            }
            NimbPrimaryButton {
                objectName: "saveKeyButton"
                text: NimbQmlText.t("Save Key", "Kaydet", root.lang)
                enabled: root.card ? root.card.canSaveAPIKey : false
                opacity: enabled ? 1 : 0.45
                onClicked: root.card.saveAPIKey()
            }
            NimbGlassButton {
                objectName: "clearKeyButton"
                visible: root.keySaved && root.host !== null && root.host.canClearAPIKey
                text: NimbQmlText.t("Clear", "Temizle", root.lang)
                onClicked: root.card.clearAPIKey()
            }
        }
        Text {
            objectName: "keyDestination"
            Layout.fillWidth: true
            text: root.card ? root.card.keyDestinationText : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: NimbTheme.textMuted
            font.pixelSize: 11
        }
        Text {
            objectName: "keyFeedback"
            Layout.fillWidth: true
            visible: text !== ""
            text: root.card ? root.card.apiKeyFeedback : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.card && root.card.apiKeyFeedbackIsError ? NimbTheme.danger : NimbTheme.success
            font.pixelSize: 11
        }
    }
}
