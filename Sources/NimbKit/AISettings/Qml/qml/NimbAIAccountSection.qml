// The first section of the AI settings card: the credits account's status,
// balance, actions, budget summary and editor when signed in; the sign-in
// block when not; the store's last error under either.
//
// Lines marked "qmllint disable unqualified" read ids of this file from inside a
// Component or delegate. Qt 6.4's qmllint follows such ids only in a file with
// pragma ComponentBehavior: Bound, and in Qt 6.4 a Loader, or a view's header
// and footer, cannot make a bound Component.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbAISettings

NimbGlassCard {
    id: root
    property NimbAIUnifiedSettingsUIState card
    property NimbCreditsAccountStore store
    property color accentColor: NimbTheme.accent
    readonly property string lang: card ? card.language : ""

    padding: 16
    cornerRadius: 14

    ColumnLayout {
        width: parent.width
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                objectName: "accountStatusDot"
                implicitWidth: 9
                implicitHeight: 9
                radius: 4.5
                color: NimbAISettingsStyle.tone(root.card ? root.card.statusTone : "", root.accentColor)
            }
            Text {
                Layout.fillWidth: true
                text: NimbQmlText.t("1. Quenvaris Account (Easiest Way)", "1. Quenvaris Hesabı (En Kolay Yol)", root.lang)
                elide: Text.ElideRight
                color: NimbTheme.textPrimary
                font.pixelSize: 14
                font.bold: true
            }
            NimbGlassButton {
                objectName: "accountRefresh"
                visible: root.store ? root.store.isSignedIn : false
                symbol: "arrow.clockwise"
                busy: root.store ? root.store.isRefreshing : false
                enabled: !(root.store && root.store.isRefreshing)
                text: NimbQmlText.t("Refresh", "Yenile", root.lang)
                onClicked: root.card.refreshCredits()
            }
            NimbCapsuleBadge {
                objectName: "accountNotConnected"
                visible: !(root.store && root.store.isSignedIn)
                text: NimbQmlText.t("Not connected", "Bağlı değil", root.lang)
                tint: NimbTheme.textSecondary
                fillOpacity: 0
                fontSize: 11
                fontWeight: Font.Normal
                horizontalInset: 9
                verticalInset: 3
                color: NimbTheme.surface2
            }
        }

        ColumnLayout {
            objectName: "accountSignedIn"
            Layout.fillWidth: true
            visible: root.card ? root.card.showsSignedInBody : false
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    RowLayout {
                        spacing: 8
                        Text {
                            objectName: "accountBalance"
                            text: root.card ? root.card.balanceText : ""
                            color: NimbTheme.textPrimary
                            font.pixelSize: 24
                            font.bold: true
                        }
                        Text {
                            objectName: "accountDollars"
                            Layout.alignment: Qt.AlignBaseline
                            text: root.card ? root.card.dollarText : ""
                            color: NimbTheme.textSecondary
                            font.pixelSize: 12
                        }
                    }
                    Text {
                        objectName: "accountEmail"
                        visible: text !== ""
                        text: root.card ? root.card.email : ""
                        textFormat: Text.PlainText
                        color: NimbTheme.textSecondary
                        font.pixelSize: 12
                    }
                }
                Row {
                    spacing: 6
                    NimbPrimaryButton {
                        objectName: "accountTopUp"
                        text: NimbQmlText.t("Top Up ↗", "Kredi Yükle ↗", root.lang)
                        onClicked: root.card.openTopUpPage()
                    }
                    NimbGlassButton {
                        objectName: "accountSpending"
                        text: NimbQmlText.t("Spending ↗", "Harcama Özeti ↗", root.lang)
                        onClicked: root.card.openSpendingPage()
                    }
                    NimbGlassButton {
                        objectName: "accountSignOut"
                        text: NimbQmlText.t("Sign Out", "Çıkış", root.lang)
                        onClicked: root.card.signOut()
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                visible: root.card ? root.card.showsBudgetSummary : false
                implicitHeight: 1
                color: NimbTheme.borderSubtle
            }
            NimbAppBudgetSummaryBlock {
                objectName: "accountSummary"
                Layout.fillWidth: true
                visible: root.card ? root.card.showsBudgetSummary : false
                appName: root.store ? root.store.currentAppName : ""
                budget: root.store ? root.store.currentAppBudget : undefined
                warnings: root.store ? root.store.budgetWarnings : null
                language: root.lang
            }
            NimbChevronToggle {
                objectName: "budgetEditorDisclosure"
                Layout.fillWidth: true
                expanded: root.card ? root.card.showBudgetEditor : false
                gap: 5
                chevronColor: NimbTheme.textMuted
                text: NimbQmlText.t("Spending limits & low-balance alerts", "Harcama limiti ve düşük bakiye uyarısı", root.lang)
                onClicked: root.card.showBudgetEditor = !root.card.showBudgetEditor
            }
            Loader {
                Layout.fillWidth: true
                active: root.card ? root.card.showBudgetEditor : false
                visible: active
                sourceComponent: NimbAppBudgetEditorBlock {
                    objectName: "accountBudgetEditor"
                    store: root.store // qmllint disable unqualified
                    language: root.lang // qmllint disable unqualified
                }
            }
        }

        ColumnLayout {
            objectName: "accountSignedOut"
            Layout.fillWidth: true
            visible: !(root.card && root.card.showsSignedInBody)
            spacing: 12
            Text {
                Layout.fillWidth: true
                text: NimbQmlText.t("Use all AI models right away with one account — no API keys or technical setup needed.",
                                    "API anahtarı veya teknik kurulum gerekmeden tek hesapla tüm AI modellerini hemen kullanın.",
                                    root.lang)
                wrapMode: Text.Wrap
                color: NimbTheme.textSecondary
                font.pixelSize: 12
            }
            Loader {
                Layout.fillWidth: true
                active: parent.visible
                visible: active
                sourceComponent: NimbCreditsAuthBlock {
                    objectName: "accountAuth"
                    store: root.store // qmllint disable unqualified
                    accentColor: root.accentColor // qmllint disable unqualified
                    language: root.lang // qmllint disable unqualified
                }
            }
        }

        NimbCreditsErrorRow {
            objectName: "accountError"
            Layout.fillWidth: true
            inset: 9
            text: root.store ? root.store.lastError : ""
        }
    }
}
