// The application's menu bar: the File entries, Edit's Undo and the TV menu.
// Every title is computed late in the view model's language; every action
// forwards to one view-model operation or to the window controller.
//
// Edit > Undo takes back the newest deletion, as the TV menu's undo item does,
// whenever there is one; while a text field is edited it undoes the typing.
//
// The TV menu is titled "TV" in every language: the in-window menu bar shows
// the application menu's title ("NimbTV") beside it as plain text, so the two
// must not share a name.
#include "NimbTVAppDelegate.h"

#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "NimbTVWindowController.h"
#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVDeletionUndoStack.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"
#include "TVServicesController.h"
#include "TVRecorderService.h"

#include <QQuickWindow>

// Builds the menu bar as data: titles and actions are closures that the menu controller calls
// later, and no menu action runs while this method does. main() calls it before the event loop
// starts, when no window controller exists yet, so each closure looks up the view model or window
// at the moment it is called instead of capturing it here. The small lambdas at the top make these
// closures, the File and TV lists are put together from them, and the finished description is
// returned by value.
NimbMenuDescription NimbTVAppDelegate::menuDescription()
{
    // A QPointer turns null when the delegate is destroyed. The closures keep copies of it, so one
    // that is called after that finds null and does nothing, or falls back, where a captured this
    // would dangle.
    QPointer<NimbTVAppDelegate> self(this);
    // Takes the English and the Turkish text and returns a title closure that picks one of them on
    // each call. The inner parameter tr is the Turkish string and hides the lambda's own name.
    // Without a delegate or view model the choice falls back to NimbLanguage::current(), so the
    // title is never empty for lack of a view model.
    auto tr = [self](const QString &en, const QString &tr) {
        return [self, en, tr] {
            return nimbText(
                en, tr, self && self->m_viewModel ? self->m_viewModel->language() : NimbLanguage::current());
        };
    };
    // Runs `body` with the view model when the delegate still exists.
    auto withVM = [self](std::function<void(NimbTVViewModel *)> body) {
        // The test runs at each call, not when the menu is built. Bodies passed in may therefore
        // use the view model, and self if they captured it, without testing again. With either one
        // gone the entry silently does nothing.
        return [self, body] {
            if (self && self->m_viewModel)
                body(self->m_viewModel);
        };
    };
    // The title is a function, not a string, so an entry can take either the result of tr() or one
    // of the state-dependent lambdas further down, such as undoTitle.
    auto item = [](NimbMenuElement::TextFn title, const QString &key, Qt::KeyboardModifiers mods,
                    NimbMenuElement::ActionFn action) {
        return NimbMenuElement::item(std::move(title), key, mods, std::move(action));
    };

    NimbMenuDescription d;
    d.appName = QStringLiteral("NimbTV");
    // Uses the same choice and fallback as tr(), so text that the controller picks by this
    // language agrees with the titles given here.
    d.language = [self] { return self && self->m_viewModel ? self->m_viewModel->language() : NimbLanguage::current(); };
    d.closeWindowKeyEquivalent = QStringLiteral("w");
    d.closeWindowModifiers = Qt::ControlModifier;
    // Goes through requestQuit() and not straight to QCoreApplication::quit(), because only the
    // former waits for a running recording to be finalised.
    d.onQuit = [self] {
        if (self)
            self->requestQuit();
    };
    // Controller and window are tested separately: the controller appears when launching finishes,
    // and its window is created only when it is first brought forward. Until then the entry has no
    // effect.
    d.onMinimize = [self] {
        if (self && self->m_windowController && self->m_windowController->window())
            self->m_windowController->window()->showMinimized();
    };
    // QWindow::close() sends the window a close event, so this entry takes the same path as the
    // title bar's close button, and whether the process then quits or keeps running is decided
    // there.
    d.onCloseWindow = [self] {
        if (self && self->m_windowController && self->m_windowController->window())
            self->m_windowController->window()->close();
    };
    d.onBringAllToFront = [self] {
        if (self)
            self->bringMainWindowForward();
    };
    // Settings… opens the sidebar's settings tab.
    d.onOpenSettings = withVM([self](NimbTVViewModel *vm) {
        // The tab is selected before the sidebar is shown, so a hidden sidebar appears on the
        // right page at once. Visibility is set to true, not toggled: choosing Settings again
        // leaves it open.
        vm->setSelectedSidebarTab(TVSidebarTab::comfort);
        vm->chrome()->setSidebarVisible(true);
        self->bringMainWindowForward();
    });

    NimbEditMenuOverrides edit;
    edit.undo = withVM([](NimbTVViewModel *vm) { vm->undoLastDeletion(); });
    // Asked afresh on each call, so the answer follows the undo records as they come and go;
    // without a view model it is false. The TV menu's undo item has no such test and calls
    // undoLastDeletion() even when there is no record.
    edit.canUndo = [self] { return self && self->m_viewModel && self->m_viewModel->hasUndoRecord(); };
    d.editOverrides = edit;

    d.fileMenuItems = {
        item(tr(QStringLiteral("Import IPTV / M3U Playlist..."), QStringLiteral("IPTV / M3U Listesi İçe Aktar...")),
            QStringLiteral("o"), Qt::ControlModifier, withVM([self](NimbTVViewModel *vm) {
                // The window may be hidden or minimised when a File entry is chosen, so it is
                // brought forward before the panel is requested. The other panel entries in this
                // list keep the same order.
                self->bringMainWindowForward();
                vm->library()->presentImportM3UPanel();
            })),
        item(tr(QStringLiteral("Add Personal Local Folder Channel..."),
                 QStringLiteral("Yerel Klasörden TV Kanalı Ekle...")),
            QString(), Qt::ControlModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->library()->presentAddLocalFolderChannelPanel();
            })),
        item(tr(QStringLiteral("Load XMLTV EPG File..."), QStringLiteral("XMLTV EPG Dosyası Yükle...")), QString(),
            Qt::ControlModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->library()->presentImportXMLTVFilePanel();
            })),
        item(tr(QStringLiteral("Import YouTube subscriptions.csv..."),
                 QStringLiteral("YouTube Aboneliklerini İçe Aktar (.csv)...")),
            QString(), Qt::NoModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->library()->presentImportYouTubeSubscriptionsCSVPanel();
            })),
        item(tr(QStringLiteral("Choose Sync Folder..."), QStringLiteral("Senkron Klasörü Seç...")), QString(),
            Qt::NoModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->library()->presentSelectSyncFolderPanel();
            })),
        item(tr(QStringLiteral("Export Channel Pack (.nimbtv)..."),
                 QStringLiteral("Kanal Paketini Dışa Aktar (.nimbtv)...")),
            QString(), Qt::ControlModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->library()->presentExportNimbTVBundlePanel();
            })),
        item(tr(QStringLiteral("Import Channel Pack (.nimbtv)..."),
                 QStringLiteral("Kanal Paketi İçe Aktar (.nimbtv)...")),
            QString(), Qt::ControlModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->library()->presentImportNimbTVBundlePanel();
            })),
        NimbMenuElement::divider(),
        item(tr(QStringLiteral("Check for Updates..."), QStringLiteral("Güncellemeleri Denetle...")), QString(),
            Qt::NoModifier, withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                vm->setSelectedSidebarTab(TVSidebarTab::comfort);
                vm->chrome()->setSidebarVisible(true);
                // Started last, so the sidebar already shows the same tab as Settings when the
                // check begins.
                vm->services()->checkForUpdatesNow();
            })),
        item(tr(QStringLiteral("Version & Logs"), QStringLiteral("Sürüm & Loglar")), QString(), Qt::NoModifier,
            withVM([self](NimbTVViewModel *vm) {
                self->bringMainWindowForward();
                // Sets the sheet visible instead of toggling it, so choosing the entry twice does
                // not close it.
                vm->chrome()->setVersionSheetVisible(true);
            })),
    };

    // Has three outcomes: an empty title without a view model, a general one when nothing can be
    // undone, and otherwise one that names the newest deletion. A record with the English summary
    // "Channel A" gives "Undo Delete: Channel A (Ctrl+Z)".
    auto undoTitle = [self] {
        if (!self || !self->m_viewModel)
            return QString();
        NimbTVViewModel *vm = self->m_viewModel;
        const std::optional<TVUndoRecord> latest = vm->latestUndoRecord();
        if (!latest)
            return nimbText(QStringLiteral("Undo Last Deletion (Ctrl+Z)"),
                QStringLiteral("Son Silmeyi Geri Al (Ctrl+Z)"), vm->language());
        // The record carries its summary in both languages. It is resolved first, with the same
        // language as the words around it, so the title does not mix the two.
        const QString summary = nimbText(latest->summaryEN, latest->summaryTR, vm->language());
        // The "(Ctrl+Z)" is plain title text; the TV menu item itself is given an empty key.
        return nimbText(QStringLiteral("Undo Delete: ") + summary + QStringLiteral(" (Ctrl+Z)"),
            QStringLiteral("Silmeyi Geri Al: ") + summary + QStringLiteral(" (Ctrl+Z)"), vm->language());
    };
    auto fullScreenTitle = [self] {
        if (!self || !self->m_viewModel)
            return QString();
        // The title names what the next choice will do, so it offers to exit while full screen is
        // on. It reads the view model's flag, but the entry's action calls the window controller:
        // the wording is right only as long as that flag follows the window.
        return self->m_viewModel->isFullScreen() ? nimbText(QStringLiteral("Exit Full Screen"),
                   QStringLiteral("Tam Ekrandan Çık"), self->m_viewModel->language())
                                                 : nimbText(QStringLiteral("Enter Full Screen"),
                                                     QStringLiteral("Tam Ekran Yap"), self->m_viewModel->language());
    };

    auto recordingTitle = [self] {
        if (!self || !self->m_viewModel)
            return QString();
        NimbTVViewModel *vm = self->m_viewModel;
        // Asks the recorder itself, so the title also follows a recording that was started or
        // stopped by something other than this menu entry.
        return vm->recorder()->isRecording()
            ? nimbText(QStringLiteral("Stop Recording (⏹)"), QStringLiteral("Yayın Kaydını Durdur (⏹)"), vm->language())
            : nimbText(QStringLiteral("Record Broadcast (● REC)"), QStringLiteral("Yayını Kaydet (● REC)"),
                  vm->language());
    };
    auto replayTitle = [self] {
        if (!self || !self->m_viewModel)
            return QString();
        // Read from the settings at each call, so a changed buffer length shows up without
        // rebuilding the menu: 5 gives "Save Last 5 Minutes (Replay)". The number is only text
        // here, as the entry's action passes std::nullopt and not this value.
        const QString minutes = QString::number(self->m_viewModel->services()->settings().timeshiftBufferMinutes);
        return nimbText(QStringLiteral("Save Last ") + minutes + QStringLiteral(" Minutes (Replay)"),
            QStringLiteral("Son ") + minutes + QStringLiteral(" Dakikayı Kaydet (Anlık Tekrar)"),
            self->m_viewModel->language());
    };
    // Brings the window forward, then runs `body` with the view model.
    auto forwardThen = [self](std::function<void(NimbTVViewModel *)> body) {
        // Makes the same test as withVM, but raises the window before the body runs. It is for
        // entries whose result appears inside the main window, such as the atlas or a sidebar tab.
        return [self, body] {
            if (!self || !self->m_viewModel)
                return;
            self->bringMainWindowForward();
            body(self->m_viewModel);
        };
    };

    // The entries appear in the order listed, with dividers between groups. Undo, recording,
    // replay and full screen pass their own title lambdas instead of tr(), because their wording
    // depends on state as well as language.
    d.customMenus = { NimbCustomMenu::fixed(QStringLiteral("TV"),
        {
            item(
                undoTitle, QString(), Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->undoLastDeletion(); })),
            item(tr(QStringLiteral("Quick Jump Search..."), QStringLiteral("Hızlı Kanal Atlayıcı...")),
                QStringLiteral("k"), Qt::ControlModifier,
                withVM([](NimbTVViewModel *vm) { vm->chrome()->setQuickJumpVisible(!vm->chrome()->isQuickJumpVisible()); })),
            NimbMenuElement::divider(),
            item(tr(QStringLiteral("Channel Up (CH+)"), QStringLiteral("Sonraki Kanal (CH+)")), QString(),
                Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->stage()->zapChannel(1); })),
            item(tr(QStringLiteral("Channel Down (CH−)"), QStringLiteral("Önceki Kanal (CH−)")), QString(),
                Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->stage()->zapChannel(-1); })),
            item(tr(QStringLiteral("Previous Channel (LAST)"), QStringLiteral("Önceki Kanala Dön (LAST)")), QString(),
                Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->stage()->switchToLastChannel(); })),
            NimbMenuElement::divider(),
            item(tr(QStringLiteral("World IPTV Atlas (W)"), QStringLiteral("Dünya IPTV Kanal Atlası (W)")), QString(),
                Qt::NoModifier, forwardThen([](NimbTVViewModel *vm) {
                    // Reads the current state when chosen and sets the opposite, so a second
                    // choice closes the atlas. The window is brought forward in both cases.
                    vm->chrome()->setWorldAtlasVisible(!vm->chrome()->isWorldAtlasVisible());
                })),
            item(tr(QStringLiteral("EPG Broadcast Guide (G)"), QStringLiteral("EPG Yayın Rehberi (G)")), QString(),
                Qt::NoModifier,
                withVM([](NimbTVViewModel *vm) { vm->chrome()->setGuideVisible(!vm->chrome()->isGuideVisible()); })),
            item(tr(QStringLiteral("Smart TV Remote (T)"), QStringLiteral("TV Kumandası (T)")), QStringLiteral("t"),
                Qt::ControlModifier | Qt::ShiftModifier,
                withVM([](NimbTVViewModel *vm) { vm->chrome()->setRemoteVisible(!vm->chrome()->isRemoteVisible()); })),
            item(tr(QStringLiteral("Switch Multiview (1×1 / 2×1 / 2×2)"),
                     QStringLiteral("Multiview Değiştir (1×1 / 2×1 / 2×2)")),
                QString(), Qt::NoModifier, withVM([](NimbTVViewModel *vm) { vm->multiview()->cycleMultiviewLayout(); })),
            item(tr(QStringLiteral("Phone Wi-Fi Remote (QR)"), QStringLiteral("Telefon Wi-Fi Kumandası (QR)")),
                QString(), Qt::NoModifier, forwardThen([](NimbTVViewModel *vm) {
                    // Unlike the atlas entry this does not toggle: it selects the tab, then makes
                    // sure the sidebar is visible, so repeating it changes nothing.
                    vm->setSelectedSidebarTab(TVSidebarTab::phone);
                    vm->chrome()->setSidebarVisible(true);
                })),
            NimbMenuElement::divider(),
            item(tr(QStringLiteral("Toggle Subtitles (S)"), QStringLiteral("Altyazıyı Aç/Kapat (S)")), QString(),
                Qt::NoModifier, withVM([](NimbTVViewModel *vm) { vm->services()->toggleSubtitles(); })),
            item(tr(QStringLiteral("Toggle Radio Mode (R)"), QStringLiteral("Radyo Modu (R)")), QString(),
                Qt::NoModifier, withVM([](NimbTVViewModel *vm) { vm->services()->toggleRadioMode(); })),
            item(tr(QStringLiteral("Cycle Sleep Timer"), QStringLiteral("Uyku Zamanlayıcı")), QString(),
                Qt::NoModifier, withVM([](NimbTVViewModel *vm) { vm->chrome()->cycleSleepTimer(); })),
            item(tr(QStringLiteral("Second Screen / TV Throw"), QStringLiteral("İkinci Ekran / TV Kumanda Modu")),
                QString(), Qt::NoModifier, withVM([](NimbTVViewModel *vm) {
                    // Set once launching has finished; nothing before.
                    vm->requestSecondScreenToggle();
                })),
            item(tr(QStringLiteral("Cycle Auto-Zap Ambience"), QStringLiteral("Oto-Sörf Ambiyans Değiştir")), QString(),
                Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->chrome()->cycleAutoZap(); })),
            item(recordingTitle, QStringLiteral("r"), Qt::ControlModifier | Qt::ShiftModifier,
                withVM([](NimbTVViewModel *vm) { vm->services()->toggleDVRRecording(0); })),
            item(replayTitle, QStringLiteral("b"), Qt::ControlModifier | Qt::ShiftModifier,
                withVM([](NimbTVViewModel *vm) { vm->stage()->saveReplayClip(std::nullopt); })),
            item(tr(QStringLiteral("Rewind Broadcast 15 Seconds"), QStringLiteral("Yayını 15 Saniye Geri Sar")),
                QString(), Qt::NoModifier, withVM([](NimbTVViewModel *vm) { vm->stage()->rewindBroadcast(15); })),
            item(tr(QStringLiteral("My Recordings..."), QStringLiteral("Kayıtlı Yayınlarım...")), QString(),
                Qt::NoModifier, forwardThen([](NimbTVViewModel *vm) { vm->services()->openRecordingsSidebar(); })),
            item(tr(QStringLiteral("Open Recordings Folder"), QStringLiteral("Kayıt Klasörünü Aç")), QString(),
                Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->services()->revealRecordingsFolderInFileManager(); })),
            item(tr(QStringLiteral("Capture Frame PNG (C)"), QStringLiteral("Ekran Görüntüsü Al (C)")), QString(),
                Qt::NoModifier, withVM([](NimbTVViewModel *vm) { vm->stage()->captureCurrentFramePNG(); })),
            item(tr(QStringLiteral("Save Subtitle / Moment Note (B)"), QStringLiteral("Altyazı / An Notu Kaydet (B)")),
                QString(), Qt::NoModifier, withVM([](NimbTVViewModel *vm) { vm->library()->saveCurrentPhraseNote(QString()); })),
            item(tr(QStringLiteral("What Did I Miss? Digest"), QStringLiteral("Neyi Kaçırdım? Hızlı Özet")), QString(),
                Qt::NoModifier, withVM([](NimbTVViewModel *vm) { vm->library()->showCatchUpDigest(); })),
            item(tr(QStringLiteral("Broadcast Stats for Nerds"), QStringLiteral("Yayın Telemetrisi (Stats)")),
                QStringLiteral("d"), Qt::ControlModifier | Qt::ShiftModifier,
                withVM([](NimbTVViewModel *vm) { vm->chrome()->setStatsVisible(!vm->chrome()->isStatsVisible()); })),
            item(tr(QStringLiteral("Check IPTV Health"), QStringLiteral("IPTV Sağlık Kontrolü")), QString(),
                Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->services()->runIPTVHealthCheck(); })),
            // Full screen is F11 on Linux desktops.
            item(fullScreenTitle, QStringLiteral("F11"), Qt::NoModifier,
                [self] {
                    // Needs the window controller and not the view model, so it is written out
                    // instead of using withVM. Before launching has finished there is no
                    // controller and F11 does nothing.
                    if (self && self->m_windowController)
                        self->m_windowController->toggleFullScreen();
                }),
            item(tr(QStringLiteral("Compact Mini TV"), QStringLiteral("Mini TV Köşe Modu")), QString(), Qt::NoModifier,
                withVM([](NimbTVViewModel *vm) { vm->toggleCompactMiniTV(); })),
        }) };
    // The closures hold copies of self, the strings and the bodies, and no references to the
    // locals above, so the description stays valid after this method returns.
    return d;
}
