// Two cards of the packs tab: folder sync (a folder of the user's choice
// into which the library is mirrored and from which the copies of other
// computers are merged) and the YouTube subscriptions import with the reset
// of the watched and skipped lists. The cards hold nothing; every outcome is
// the view model's toast.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import NimbKit
import NimbTV

Column {
    id: cards
    objectName: "syncAndYouTubeCSVCards"
    property NimbTVViewModel viewModel
    readonly property FeatureCardsUIState cardsState: FeatureCardsUIState { viewModel: cards.viewModel }
    readonly property string lang: viewModel ? viewModel.language : ""
    function t(en, tr) { return NimbQmlText.t(en, tr, lang) }

    width: 348 // the sidebar's column; a host that sizes the cards overrides it
    spacing: 12

    NimbGlassCard {
        objectName: "syncFolderCard"
        width: parent.width
        padding: 12
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 8
            SidebarCardTitle {
                symbol: "arrow.triangle.2.circlepath"
                text: cards.t("Sync Folder Auto-Sync", "Senkron Klasörü ile Otomatik Eşitleme")
                color: Qt.rgba(71 / 255, 230 / 255, 193 / 255, 1)
            }
            Text {
                objectName: "syncFolderName"
                visible: cards.cardsState.hasSyncFolder
                width: parent.width
                text: cards.cardsState.syncFolderName
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.bold: true
                font.family: "monospace"
                color: NimbTheme.success
                maximumLineCount: 1
                elide: Text.ElideMiddle
            }
            RowLayout {
                visible: cards.cardsState.hasSyncFolder
                spacing: 6
                NimbGlassButton {
                    objectName: "syncNowButton"
                    text: cards.t("Sync Now", "Şimdi Eşitle")
                    fontSize: 11
                    onClicked: cards.viewModel.library.syncNow()
                }
                NimbGlassButton {
                    objectName: "syncDisableButton"
                    text: cards.t("Disable", "Kapat")
                    fontSize: 11
                    onClicked: cards.viewModel.library.clearSyncFolder()
                }
            }
            Text {
                objectName: "syncHint"
                visible: !cards.cardsState.hasSyncFolder
                width: parent.width
                wrapMode: Text.Wrap
                text: cards.t("Pick a cloud-synced or shared folder to auto-sync your profiles & channels across computers for free.",
                              "Bulutla eşitlenen veya ortak bir klasör seç — profillerin ve kanalların bilgisayarlar arasında ücretsiz otomatik eşitlensin.")
                font.pixelSize: 10
                color: NimbTheme.textSecondary
            }
            NimbGlassButton {
                objectName: "syncChooseButton"
                visible: !cards.cardsState.hasSyncFolder
                width: parent.width
                symbol: "folder"
                text: cards.t("Choose Sync Folder...", "Senkron Klasörü Seç...")
                fontSize: 11
                onClicked: cards.viewModel.library.presentSelectSyncFolderPanel()
            }
        }
    }

    NimbGlassCard {
        objectName: "youTubeCSVCard"
        width: parent.width
        padding: 12
        cornerRadius: 12
        Column {
            width: parent.width
            spacing: 8
            SidebarCardTitle {
                symbol: "arrow.down.to.line"
                text: cards.t("YouTube Subscriptions & History", "YouTube Abonelikleri & Geçmiş")
                color: Qt.rgba(124 / 255, 164 / 255, 255 / 255, 1)
            }
            NimbGlassButton {
                objectName: "youTubeCSVImportButton"
                width: parent.width
                symbol: "person.2.fill"
                text: cards.t("Import subscriptions.csv (Google Takeout)", "subscriptions.csv İçe Aktar (YouTube)")
                fontSize: 11
                onClicked: cards.viewModel.library.presentImportYouTubeSubscriptionsCSVPanel()
            }
            NimbGlassButton {
                objectName: "historyClearButton"
                width: parent.width
                symbol: "arrow.uturn.backward"
                text: cards.cardsState.clearHistoryText
                fontSize: 11
                enabled: cards.cardsState.canClearHistory
                onClicked: cards.viewModel.library.clearWatchAndDislikeHistory()
            }
        }
    }
}
