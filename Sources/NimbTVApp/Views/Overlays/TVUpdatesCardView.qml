// The updates card of the settings tab: the running version and the loaded
// channel catalog, the two launch switches, the check and logs buttons, the
// check's step or summary (emerald, or orange while a newer release is on
// offer, with its install button) and the interface language. The card holds
// nothing; the check, download, verification and install are the view model's.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

NimbGlassCard {
    id: card
    objectName: "updatesCard"
    property NimbTVViewModel viewModel
    readonly property FeatureCardsUIState cardsState: FeatureCardsUIState { viewModel: card.viewModel }
    readonly property string lang: viewModel ? viewModel.language : ""
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }
    readonly property color cyan: Qt.rgba(56 / 255, 232 / 255, 255 / 255, 1)
    readonly property color emerald: NimbTheme.success
    readonly property color orange: Qt.rgba(255 / 255, 169 / 255, 92 / 255, 1)

    width: 348 // the sidebar's column; a host that sizes the card overrides it
    padding: 12
    cornerRadius: 12

    Column {
        width: parent.width
        spacing: 9

        RowLayout {
            width: parent.width
            spacing: 6
            SidebarCardTitle {
                symbol: "arrow.triangle.2.circlepath.circle.fill"
                text: card.t("App & Channel Updates", "Sürüm & Kanal Güncellemeleri")
                color: card.cyan
            }
            Item { Layout.fillWidth: true }
            NimbVersionBadge {
                objectName: "updatesVersionBadge"
                shortVersion: card.cardsState.runningShortVersion
                buildNumber: card.cardsState.runningBuildNumber
                showBuild: true
            }
        }

        RowLayout {
            objectName: "updatesCatalogLine"
            visible: card.cardsState.catalogText !== ""
            width: parent.width
            spacing: 6
            Text {
                text: card.t("Catalog:", "Kanal Kataloğu:")
                font.pixelSize: 10
                color: NimbTheme.textSecondary
            }
            Text {
                objectName: "updatesCatalogText"
                text: card.cardsState.catalogText
                font.pixelSize: 10
                font.family: "monospace"
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.9)
            }
            Item { Layout.fillWidth: true }
        }

        FeatureCardSwitch {
            objectName: "updatesLaunchCheckSwitch"
            accent: card.cyan
            text: card.t("Check app & channels on launch", "Program açılışında sürüm & kanal kontrolü")
            on: card.cardsState.autoCheckUpdatesOnLaunch
            onFlipped: (value) => card.cardsState.setAutoCheckUpdatesOnLaunch(value)
        }
        FeatureCardSwitch {
            objectName: "updatesAutoCatalogSwitch"
            visible: card.cardsState.autoCheckUpdatesOnLaunch
            font.pixelSize: 10
            accent: card.cyan
            textColor: Qt.rgba(1, 1, 1, 0.85)
            text: card.t("Auto-apply new channel list", "Yeni kanal listesini otomatik güncelle")
            on: card.cardsState.autoUpdateChannelCatalogOnLaunch
            onFlipped: (value) => card.cardsState.setAutoUpdateChannelCatalogOnLaunch(value)
        }

        RowLayout {
            width: parent.width
            spacing: 6
            NimbGlassButton {
                objectName: "updatesCheckButton"
                Layout.fillWidth: true
                symbol: "arrow.clockwise"
                busy: card.cardsState.isCheckingUpdates
                text: card.cardsState.checkButtonText
                fontSize: 11
                font.weight: Font.DemiBold
                enabled: !card.cardsState.isCheckingUpdates
                onClicked: card.viewModel.services.checkForUpdatesNow()
            }
            NimbGlassButton {
                objectName: "updatesLogsButton"
                symbol: "doc.text.magnifyingglass"
                text: card.t("Logs", "Log")
                fontSize: 11
                onClicked: card.viewModel.chrome.versionSheetVisible = true
            }
        }

        // The step of a running check or install.
        RowLayout {
            objectName: "updatesStepRow"
            visible: card.cardsState.statusStepText !== ""
            width: parent.width
            spacing: 6
            BusyIndicator {
                running: parent.visible
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                padding: 0
            }
            Text {
                objectName: "updatesStepText"
                Layout.fillWidth: true
                Layout.topMargin: 3
                Layout.bottomMargin: 3
                text: card.cardsState.statusStepText
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: card.cyan
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        // The outcome of the last check.
        Rectangle {
            objectName: "updatesSummaryBox"
            visible: card.cardsState.summaryText !== ""
            width: parent.width
            implicitHeight: summaryRow.implicitHeight + 14
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.05)
            RowLayout {
                id: summaryRow
                x: 7
                y: 7
                width: parent.width - 14
                spacing: 6
                Text {
                    objectName: "updatesSummaryText"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    text: card.cardsState.summaryText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 10
                    color: card.cardsState.summaryOffersUpdate ? card.orange : card.emerald
                }
                Item { Layout.minimumWidth: 4 }
                Text {
                    objectName: "updatesCheckedAtText"
                    Layout.alignment: Qt.AlignTop
                    visible: text !== ""
                    text: card.cardsState.lastCheckedText
                    font.pixelSize: 10
                    font.family: "monospace"
                    color: NimbTheme.textMuted
                }
            }
        }

        NimbPrimaryButton {
            id: installButton
            objectName: "updatesInstallButton"
            visible: card.cardsState.showsInstallButton
            width: parent.width
            text: card.cardsState.installButtonText
            font.pixelSize: 11
            font.bold: true
            enabled: !card.cardsState.isInstallingUpdate
            opacity: enabled ? 1 : 0.6
            onClicked: card.viewModel.services.installOrOpenAvailableAppUpdate()
            contentItem: Item {
                implicitWidth: installRow.implicitWidth
                implicitHeight: installRow.implicitHeight
                Row {
                    id: installRow
                    anchors.centerIn: parent
                    spacing: 6
                    BusyIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: card.cardsState.isInstallingUpdate
                        running: visible
                        width: 14
                        height: 14
                        padding: 0
                    }
                    NimbSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !card.cardsState.isInstallingUpdate
                        name: "arrow.down.to.line"
                        size: 12
                        color: Qt.rgba(0, 0, 0, 0.85)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: installButton.text
                        font: installButton.font
                        color: Qt.rgba(0, 0, 0, 0.9)
                    }
                }
            }
        }

        Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.14) }

        NimbLanguagePicker {
            objectName: "updatesLanguagePicker"
            width: parent.width
            showTitle: false
            language: card.lang
            onSelected: (code) => card.viewModel.setLanguageCode(code)
        }
    }
}
