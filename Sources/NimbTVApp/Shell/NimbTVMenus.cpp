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
            return nimbText(en, tr, self && self->m_viewModel ? self->m_viewModel->language() : NimbLanguage::current());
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
            return nimbText(QStringLiteral("Undo Last Deletion (Ctrl+Z)"), QStringLiteral("Son Silmeyi Geri Al (Ctrl+Z)"),
                            vm->language());
        const QString summary = nimbText(latest->summaryEN, latest->summaryTR, vm->language());
        return nimbText(QStringLiteral("Undo Delete: ") + summary + QStringLiteral(" (Ctrl+Z)"),
                        QStringLiteral("Silmeyi Geri Al: ") + summary + QStringLiteral(" (Ctrl+Z)"), vm->language());
    };
    auto fullScreenTitle = [self] {
        if (!self || !self->m_viewModel)
            return QString();
        return self->m_viewModel->isFullScreen()
            ? nimbText(QStringLiteral("Exit Full Screen"), QStringLiteral("Tam Ekrandan Çık"), self->m_viewModel->language())
            : nimbText(QStringLiteral("Enter Full Screen"), QStringLiteral("Tam Ekran Yap"), self->m_viewModel->language());
    };

    d.customMenus = {NimbCustomMenu::fixed(
        QStringLiteral("TV"),
        {
            item(undoTitle, QString(), Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->undoLastDeletion(); })),
            NimbMenuElement::divider(),
            item(tr(QStringLiteral("Channel Up (CH+)"), QStringLiteral("Sonraki Kanal (CH+)")), QString(),
                 Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->zapChannel(1); })),
            item(tr(QStringLiteral("Channel Down (CH−)"), QStringLiteral("Önceki Kanal (CH−)")), QString(),
                 Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->zapChannel(-1); })),
            item(tr(QStringLiteral("Previous Channel (LAST)"), QStringLiteral("Önceki Kanala Dön (LAST)")), QString(),
                 Qt::ControlModifier, withVM([](NimbTVViewModel *vm) { vm->switchToLastChannel(); })),
            NimbMenuElement::divider(),
            // Full screen is F11 on Linux desktops.
            item(fullScreenTitle, QStringLiteral("F11"), Qt::NoModifier,
                 [self] {
                     if (self && self->m_windowController)
                         self->m_windowController->toggleFullScreen();
                 }),
        })};
    return d;
}
