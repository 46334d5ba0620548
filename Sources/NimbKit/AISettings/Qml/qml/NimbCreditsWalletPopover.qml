// The credits wallet: balance and dollar value, e-mail and held amount, the
// application's budget summary and editor, top-up, portal, refresh, sign-out
// and account switching; signed out, the introduction and the sign-in block.
// It keeps no state of its own beyond its language.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbAISettings

Rectangle {
    id: root
    property NimbCreditsAccountStore store
    property color accentColor: NimbTheme.accent
    // A language code; empty follows the application's language.
    property string language: ""
    readonly property alias uiState: wallet
    readonly property string lang: wallet.language

    implicitWidth: 352
    implicitHeight: content.implicitHeight + 28
    color: Qt.rgba(18 / 255, 21 / 255, 40 / 255, 0.97)

    NimbCreditsWalletPopoverUIState {
        id: wallet
        store: root.store
        languageOverride: root.language
    }
    Component.onCompleted: wallet.appeared()

    ColumnLayout {
        id: content
        x: 14
        y: 14
        width: root.width - 28
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                objectName: "walletStatusDot"
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: NimbAISettingsStyle.tone(wallet.statusTone, root.accentColor)
            }
            Text {
                text: NimbQmlText.t("Quenvaris Credits", "Quenvaris Kredisi", root.lang)
                color: NimbTheme.textPrimary
                font.pixelSize: 14
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            NimbGlassButton {
                objectName: "walletHeaderRefresh"
                symbol: "arrow.clockwise"
                symbolColor: NimbTheme.textSecondary
                busy: root.store ? root.store.isRefreshing : false
                help: NimbQmlText.t("Refresh", "Yenile", root.lang)
                enabled: !(root.store && root.store.isRefreshing)
                background: Item {}
                onClicked: wallet.refresh()
            }
        }

        // Signed in with a profile.
        ColumnLayout {
            objectName: "walletContent"
            Layout.fillWidth: true
            visible: wallet.showsWallet
            spacing: 12

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: balanceCard.implicitHeight + 20
                radius: 10
                color: NimbTheme.surface1
                border.width: 1
                border.color: NimbTheme.borderSubtle
                ColumnLayout {
                    id: balanceCard
                    x: 10
                    y: 10
                    width: parent.width - 20
                    spacing: 4
                    RowLayout {
                        spacing: 8
                        Text {
                            objectName: "walletBalance"
                            text: wallet.balanceText
                            color: NimbTheme.textPrimary
                            font.pixelSize: 22
                            font.bold: true
                        }
                        Text {
                            objectName: "walletDollars"
                            Layout.alignment: Qt.AlignBaseline
                            text: wallet.dollarText
                            color: NimbTheme.textSecondary
                            font.pixelSize: 12
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Text {
                            objectName: "walletEmail"
                            Layout.fillWidth: wallet.heldText === ""
                            visible: wallet.email !== ""
                            text: wallet.email
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            color: NimbTheme.textSecondary
                            font.pixelSize: 12
                        }
                        Text {
                            objectName: "walletHeld"
                            visible: wallet.heldText !== ""
                            text: wallet.heldText
                            color: NimbTheme.textMuted
                            font.pixelSize: 11
                        }
                    }
                }
            }

            NimbAppBudgetSummaryBlock {
                objectName: "walletSummary"
                Layout.fillWidth: true
                appName: root.store ? root.store.currentAppName : ""
                budget: root.store ? root.store.currentAppBudget : undefined
                warnings: root.store ? root.store.budgetWarnings : null
                language: root.lang
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: NimbTheme.borderSubtle }
            NimbAppBudgetEditorBlock {
                objectName: "walletBudgetEditor"
                Layout.fillWidth: true
                store: root.store
                language: root.lang
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: NimbTheme.borderSubtle }
            NimbFlowLayout {
                Layout.fillWidth: true
                spacing: 7
                lineSpacing: 7
                NimbPrimaryButton {
                    objectName: "walletTopUp"
                    text: NimbQmlText.t("Top Up ↗", "Kredi Yükle ↗", root.lang)
                    onClicked: wallet.openTopUpPage()
                }
                NimbGlassButton {
                    objectName: "walletPortal"
                    text: NimbQmlText.t("Manage in Portal ↗", "Portalda Yönet ↗", root.lang)
                    onClicked: wallet.openBudgetsPage()
                }
                NimbGlassButton {
                    objectName: "walletRefresh"
                    text: NimbQmlText.t("Refresh", "Yenile", root.lang)
                    enabled: !(root.store && root.store.isRefreshing)
                    onClicked: wallet.refresh()
                }
                NimbGlassButton {
                    objectName: "walletSignOut"
                    text: NimbQmlText.t("Sign Out", "Çıkış", root.lang)
                    onClicked: wallet.signOut()
                }
            }
        }

        // Signed out, or signed in before the profile arrives.
        Text {
            objectName: "walletIntro"
            Layout.fillWidth: true
            visible: !wallet.showsWallet
            text: wallet.introText
            wrapMode: Text.Wrap
            color: NimbTheme.textSecondary
            font.pixelSize: 12
        }

        NimbCreditsAuthBlock {
            objectName: "walletAuth"
            Layout.fillWidth: true
            store: root.store
            accentColor: root.accentColor
            language: root.lang
        }

        Rectangle {
            Layout.fillWidth: true
            visible: !wallet.showsWallet
            implicitHeight: 1
            color: NimbTheme.borderSubtle
        }
        NimbFlowLayout {
            Layout.fillWidth: true
            visible: !wallet.showsWallet
            spacing: 7
            lineSpacing: 7
            NimbGlassButton {
                objectName: "walletTopUpSignedOut"
                text: NimbQmlText.t("Top Up ↗", "Kredi Yükle ↗", root.lang)
                onClicked: wallet.openTopUpPage()
            }
            NimbGlassButton {
                objectName: "walletPortalSignedOut"
                text: NimbQmlText.t("Manage in Portal ↗", "Portalda Yönet ↗", root.lang)
                onClicked: wallet.openBudgetsPage()
            }
        }

        NimbCreditsErrorRow {
            objectName: "walletError"
            Layout.fillWidth: true
            text: root.store ? root.store.lastError : ""
        }
    }
}
