// The application's menu bar: the File entries and the TV menu. Every title is
// computed late in the view model's language; every action forwards to one
// view-model operation or to the window controller. Commands of features that
// are not in the application yet are not listed.
//
// The TV menu is titled "TV" in every language: the in-window menu bar shows
// the application menu's title ("NimbTV") beside it as plain text, so the two
// must not share a name.
#include "NimbTVAppDelegate.h"

#include "NimbTVViewModel.h"
#include "NimbTVWindowController.h"
#include "NimbText.h"
#include "TVDeletionUndoStack.h"

#include <QQuickWindow>

NimbMenuDescription NimbTVAppDelegate::menuDescription()
{
    QPointer<NimbTVAppDelegate> self(this);
    auto tr = [self](const QString &en, const QString &tr) {
        return [self, en, tr] {
            return nimbText(
                en, tr, self && self->m_viewModel ? self->m_viewModel->language() : NimbLanguage::current());
        };
    };
    // Runs `body` with the view model when the delegate still exists.
    auto withVM = [self](std::function<void(NimbTVViewModel *)> body) {
        return [self, body] {
            if (self && self->m_viewModel)
                body(self->m_viewModel);
        };
    };
    auto item = [](NimbMenuElement::TextFn title, const QString &key, Qt::KeyboardModifiers mods,
                    NimbMenuElement::ActionFn action) {
        return NimbMenuElement::item(std::move(title), key, mods, std::move(action));
    };

    NimbMenuDescription d;
    d.appName = QStringLiteral("NimbTV");
    d.language = [self] { return self && self->m_viewModel ? self->m_viewModel->language() : NimbLanguage::current(); };
    d.closeWindowKeyEquivalent = QStringLiteral("w");
    d.closeWindowModifiers = Qt::ControlModifier;
    d.onQuit = [self] {
        if (self)
            self->requestQuit();
    };
    d.onMinimize = [self] {
        if (self && self->m_windowController && self->m_windowController->window())
            self->m_windowController->window()->showMinimized();
    };
    d.onCloseWindow = [self] {
        if (self && self->m_windowController && self->m_windowController->window())
            self->m_windowController->window()->close();
    };
    d.onBringAllToFront = [self] {
        if (self)
            self->bringMainWindowForward();
    };

    d.fileMenuItems = {
        item(tr(QStringLiteral("Import IPTV / M3U Playlist..."), QStringLiteral("IPTV / M3U Listesi İçe Aktar...")),
            QStringLiteral("o"), Qt::ControlModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->presentImportM3UPanel();
            })),
        item(tr(QStringLiteral("Add Personal Local Folder Channel..."),
                 QStringLiteral("Kişisel Yerel Klasör Kanalı Ekle...")),
            QString(), Qt::ControlModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->presentAddLocalFolderChannelPanel();
            })),
        item(tr(QStringLiteral("Load XMLTV EPG File..."), QStringLiteral("XMLTV EPG Dosyası Yükle...")), QString(),
            Qt::ControlModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->presentImportXMLTVFilePanel();
            })),
        item(tr(QStringLiteral("Import YouTube subscriptions.csv..."),
                 QStringLiteral("YouTube Aboneliklerini İçe Aktar (.csv)...")),
            QString(), Qt::NoModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->presentImportYouTubeSubscriptionsCSVPanel();
            })),
        item(tr(QStringLiteral("Choose Sync Folder..."), QStringLiteral("Senkron Klasörü Seç...")), QString(),
            Qt::NoModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->presentSelectSyncFolderPanel();
            })),
        item(tr(QStringLiteral("Export Channel Pack (.nimbtv)..."),
                 QStringLiteral("Kanal Paketini Dışa Aktar (.nimbtv)...")),
            QString(), Qt::ControlModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->presentExportNimbTVBundlePanel();
            })),
        item(tr(QStringLiteral("Import Channel Pack (.nimbtv)..."),
                 QStringLiteral("Kanal Paketi İçe Aktar (.nimbtv)...")),
            QString(), Qt::ControlModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->presentImportNimbTVBundlePanel();
            })),
        NimbMenuElement::divider(),
        item(tr(QStringLiteral("Check for Updates..."), QStringLiteral("Güncellemeleri Denetle...")), QString(),
            Qt::NoModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->setSelectedSidebarTab(TVSidebarTab::comfort);
                vm->setIsSidebarVisible(true);
                vm->checkForUpdatesNow();
            })),
        item(tr(QStringLiteral("Version & Logs"), QStringLiteral("Sürüm & Loglar")), QString(), Qt::NoModifier,
            withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->setIsVersionSheetVisible(true);
            })),
    };

    auto undoTitle = [self] {
        if (!self || !self->m_viewModel)
            return QString();
        NimbTVViewModel *vm = self->m_viewModel;
        const std::optional<TVUndoRecord> latest = vm->latestUndoRecord();
        if (!latest)
            return nimbText(QStringLiteral("Undo Last Deletion (Ctrl+Z)"),
                QStringLiteral("Son Silmeyi Geri Al (Ctrl+Z)"), vm->language());
        const QString summary = nimbText(latest->summaryEN, latest->summaryTR, vm->language());
        return nimbText(QStringLiteral("Undo Delete: ") + summary + QStringLiteral(" (Ctrl+Z)"),
            QStringLiteral("Silmeyi Geri Al: ") + summary + QStringLiteral(" (Ctrl+Z)"), vm->language());
    };
    auto fullScreenTitle = [self] {
        if (!self || !self->m_viewModel)
            return QString();
        return self->m_viewModel->isFullScreen() ? nimbText(QStringLiteral("Exit Full Screen"),
                   QStringLiteral("Tam Ekrandan Çık"), self->m_viewModel->language())
                                                 : nimbText(QStringLiteral("Enter Full Screen"),
                                                     QStringLiteral("Tam Ekran Yap"), self->m_viewModel->language());
    };

    d.customMenus = { NimbCustomMenu::fixed(QStringLiteral("TV"),
        {
            item(
                undoTitle, QString(), Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->undoLastDeletion(); })),
            NimbMenuElement::divider(),
            item(tr(QStringLiteral("Channel Up (CH+)"), QStringLiteral("Sonraki Kanal (CH+)")), QString(),
                Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->zapChannel(1); })),
            item(tr(QStringLiteral("Channel Down (CH−)"), QStringLiteral("Önceki Kanal (CH−)")), QString(),
                Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->zapChannel(-1); })),
            item(tr(QStringLiteral("Previous Channel (LAST)"), QStringLiteral("Önceki Kanala Dön (LAST)")), QString(),
                Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->switchToLastChannel(); })),
            NimbMenuElement::divider(),
            item(tr(QStringLiteral("EPG Broadcast Guide (G)"), QStringLiteral("EPG Yayın Rehberi (G)")), QString(),
                Qt::NoModifier,
                withVM([](NimbTVViewModel *vm) { vm->setIsEPGGuideVisible(!vm->isEPGGuideVisible()); })),
            NimbMenuElement::divider(),
            item(tr(QStringLiteral("Toggle Subtitles (S)"), QStringLiteral("Altyazıyı Aç/Kapat (S)")), QString(),
                Qt::NoModifier, withVM([](NimbTVViewModel *vm) { vm->toggleSubtitles(); })),
            item(tr(QStringLiteral("Toggle Radio Mode (R)"), QStringLiteral("Radyo Modu (R)")), QString(),
                Qt::NoModifier, withVM([](NimbTVViewModel *vm) { vm->toggleRadioMode(); })),
            item(tr(QStringLiteral("Cycle Sleep Timer"), QStringLiteral("Uyku Zamanlayıcı")), QString(),
                Qt::NoModifier, withVM([](NimbTVViewModel *vm) { vm->cycleSleepTimer(); })),
            item(tr(QStringLiteral("Cycle Auto-Zap Ambience"), QStringLiteral("Oto-Sörf Ambiyans Değiştir")), QString(),
                Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->cycleAutoZap(); })),
            item(
                [self] {
                    if (!self || !self->m_viewModel)
                        return QString();
                    NimbTVViewModel *vm = self->m_viewModel;
                    return vm->recorder()->isRecording()
                        ? nimbText(QStringLiteral("Stop Recording"), QStringLiteral("Kaydı Durdur"), vm->language())
                        : nimbText(QStringLiteral("Record Broadcast"), QStringLiteral("Yayını Kaydet"), vm->language());
                },
                QStringLiteral("r"), Qt::ControlModifier | Qt::ShiftModifier,
                withVM([](NimbTVViewModel *vm) { vm->toggleDVRRecording(0); })),
            item(tr(QStringLiteral("Open Recordings Folder"), QStringLiteral("Kayıt Klasörünü Aç")), QString(),
                Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->revealLastRecordingInFileManager(); })),
            item(tr(QStringLiteral("Capture Frame PNG (C)"), QStringLiteral("Ekran Görüntüsü Al (C)")), QString(),
                Qt::NoModifier, withVM([](NimbTVViewModel *vm) { vm->captureCurrentFramePNG(); })),
            item(tr(QStringLiteral("Save Subtitle / Moment Note (B)"), QStringLiteral("Altyazı / An Notu Kaydet (B)")),
                QString(), Qt::NoModifier, withVM([](NimbTVViewModel *vm) { vm->saveCurrentPhraseNote(QString()); })),
            item(tr(QStringLiteral("Check IPTV Health"), QStringLiteral("IPTV Sağlık Kontrolü")), QString(),
                Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->runIPTVHealthCheck(); })),
            NimbMenuElement::divider(),
            // Full screen is F11 on Linux desktops.
            item(fullScreenTitle, QStringLiteral("F11"), Qt::NoModifier,
                [self] {
                    if (self && self->m_windowController)
                        self->m_windowController->toggleFullScreen();
                }),
            item(tr(QStringLiteral("Compact Mini TV"), QStringLiteral("Mini TV Köşe Modu")), QString(), Qt::NoModifier,
                withVM([](NimbTVViewModel *vm) { vm->toggleCompactMiniTV(); })),
        }) };
    return d;
}
