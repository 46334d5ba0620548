#pragma once
// The tray item: NimbTV's emblem in the desktop's status area (StatusNotifier
// through QSystemTrayIcon) with a quick-control menu that plays or pauses,
// zaps, mutes, switches radio mode, records, saves a replay clip, opens the
// recordings folder, cycles the sleep timer, brings the window back and
// quits, all without the main window.
// The menu is rebuilt each time it is about to open, so every title reflects
// the state of that moment in the view model's language.
//
// Trays show no text beside the icon: while a recording runs the icon is the
// record symbol and its tooltip reads "NimbTV REC"; otherwise the emblem with
// tooltip "NimbTV". "Quit NimbTV" is the last item and the one global quit
// while the window is closed.
//
// Threading: GUI thread. Ownership: owns the tray icon and its menu; the view
// model is held weakly: once it is gone the menu stays empty and only "Open"
// and "Quit" would act (they are not listed either then).

#include <QObject>
#include <QPointer>

#include <functional>

class NimbTVViewModel;
class QMenu;
class QSystemTrayIcon;

class TVTrayController : public QObject
{
    Q_OBJECT
public:
    // Whether the desktop has a tray host (a StatusNotifier watcher or an
    // XEmbed tray); without one no item is created.
    static bool isTrayAvailable();

    TVTrayController(NimbTVViewModel *viewModel, std::function<void()> onOpenWindow,
                        std::function<void()> onQuit, QObject *parent = nullptr);
    ~TVTrayController() override;

    // The first, greyed line of the menu.
    static QString nowPlayingLine(const NimbTVViewModel &viewModel);

    QSystemTrayIcon *trayIcon() const { return m_tray; }
    QMenu *menu() const { return m_menu; }
    // Clears the menu and adds the items for the current state.
    void rebuildMenu();
    bool isShowingRecordIcon() const { return m_showsRecordIcon; }

    // Removes the item from the tray. Safe to call twice.
    void tearDown();

private:
    void updateStatusIcon(bool isRecording);

    QPointer<NimbTVViewModel> m_viewModel;
    std::function<void()> m_onOpenWindow;
    std::function<void()> m_onQuit;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
    QMetaObject::Connection m_recordingConnection;
    bool m_showsRecordIcon = false;
};
