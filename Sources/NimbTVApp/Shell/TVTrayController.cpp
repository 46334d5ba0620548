/*
 * Shows a system tray icon whose menu mirrors the view model and passes clicks on to it. The
 * constructor wires three paths: opening the menu runs rebuildMenu(), a left click calls the
 * open-window callback, and the recorder's change signal swaps the icon. Labels are fixed when the
 * menu is rebuilt, while the actions look up the view model, and for muting the focused player,
 * again when clicked. tearDown() removes the icon; the destructor calls it before deleting the
 * menu.
 */
#include "TVTrayController.h"

#include "NimbEmblemRenderer.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVRecorderService.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"
#include "WorldIPTVCountry.h"
#include "TVMultiviewController.h"

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {
constexpr int titleLimit = 40;

// Looked up anew for each use because the focused slot can change between building the menu and a
// click. The result can be null, so callers test it.
TVSlotPlayer *focusedPlayer(NimbTVViewModel *vm)
{
    return vm ? vm->multiview()->slotPlayer(vm->multiview()->focusedSlotIndex()) : nullptr;
}
} // namespace

// The cast fails for a plain QGuiApplication or when there is no application, and the tray is then
// not queried.
bool TVTrayController::isTrayAvailable()
{
    // The menu is a widget: it needs a QApplication.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable();
}

TVTrayController::TVTrayController(NimbTVViewModel *viewModel, std::function<void()> onOpenWindow,
                                         std::function<void()> onQuit, QObject *parent)
    : QObject(parent), m_viewModel(viewModel), m_onOpenWindow(std::move(onOpenWindow)), m_onQuit(std::move(onQuit))
{
    // A QMenu can only have a widget as parent, and setContextMenu() does not take ownership, so
    // the destructor deletes it.
    m_menu = new QMenu;
    m_tray = new QSystemTrayIcon(this);
    m_tray->setContextMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &TVTrayController::rebuildMenu);
    // A left click opens the window, as the menu's "Open" item does.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_onOpenWindow)
            m_onOpenWindow();
    });
    TVRecorderService *recorder = viewModel ? viewModel->recorder() : nullptr;
    updateStatusIcon(recorder && recorder->isRecording());
    // The lambda can hold the plain recorder pointer: Qt drops the connection when the recorder,
    // its sender, is destroyed.
    if (recorder)
        m_recordingConnection = connect(recorder, &TVRecorderService::isRecordingChanged, this,
                                        [this, recorder] { updateStatusIcon(recorder->isRecording()); });
    // Built once now so the exported menu is complete before the first opening.
    rebuildMenu();
    // Shown last, once the icon and the menu are in place; Qt warns when a tray icon without an
    // image is made visible.
    m_tray->show();
}

TVTrayController::~TVTrayController()
{
    // The tray icon goes first because it still refers to the menu.
    tearDown();
    delete m_menu;
}

void TVTrayController::updateStatusIcon(bool isRecording)
{
    // After tearDown() there is no icon left to update.
    if (!m_tray)
        return;
    m_showsRecordIcon = isRecording;
    if (isRecording) {
        // The symbolic icon is the fallback for themes that have no "media-record".
        m_tray->setIcon(QIcon::fromTheme(QStringLiteral("media-record"),
                                         QIcon::fromTheme(QStringLiteral("media-record-symbolic"))));
        m_tray->setToolTip(QStringLiteral("NimbTV REC"));
    } else {
        const QImage emblem = NimbEmblemRenderer::image(NimbAppIdentity::nimbTV, 16, 2, true);
        QPixmap pixmap = QPixmap::fromImage(emblem);
        // Marks the pixmap as having two pixels per logical unit, so an image 32 pixels wide
        // counts as 16 wide.
        pixmap.setDevicePixelRatio(2);
        m_tray->setIcon(QIcon(pixmap));
        m_tray->setToolTip(QStringLiteral("NimbTV"));
    }
}

QString TVTrayController::nowPlayingLine(const NimbTVViewModel &vm)
{
    // A world channel takes precedence: while one is active, activeChannel() is not consulted.
    if (const std::optional<WorldIPTVChannel> &world = vm.stage()->activeWorldChannel())
        return WorldIPTVCountryHelper::flag(world->countryCode) + QLatin1Char(' ') + world->name
            + QStringLiteral(" — LIVE");
    const std::optional<TVChannel> channel = vm.stage()->activeChannel();
    if (!channel)
        return nimbText(QStringLiteral("NimbTV Ready"), QStringLiteral("NimbTV Hazır"), vm.language());
    const std::optional<TVProgram> program = vm.stage()->activeProgram();
    // Without a current programme the channel's name stands in and appears twice, as in "News —
    // News". Only this last part is shortened: a title of 55 characters is cut to its first 40,
    // with no ellipsis, while the channel name before it keeps its full length.
    const QString title = program ? program->title : channel->name;
    return QStringLiteral("CH ") + channel->formattedNumber() + QStringLiteral(" · ") + channel->name
        + QStringLiteral(" — ") + title.left(titleLimit);
}

void TVTrayController::rebuildMenu()
{
    if (!m_menu)
        return;
    // Clearing also deletes the actions the menu owns, so repeated rebuilds do not pile up items
    // or their connections.
    m_menu->clear();
    NimbTVViewModel *vm = m_viewModel;
    if (!vm)
        return;
    const NimbLanguage language = vm->language();
    auto text = [language](const char16_t *en, const char16_t *tr) {
        return nimbText(QString::fromUtf16(en), QString::fromUtf16(tr), language);
    };
    QPointer<NimbTVViewModel> weak(vm);
    // Wraps an item's action so that it holds the view model weakly: a click that arrives after
    // the model is destroyed does nothing. New items that act on the model should go through this
    // wrapper.
    auto withVM = [weak](std::function<void(NimbTVViewModel *)> body) {
        return [weak, body] {
            if (weak)
                body(weak);
        };
    };

    // Disabled because this line is a heading, not a command.
    m_menu->addAction(nowPlayingLine(*vm))->setEnabled(false);
    m_menu->addSeparator();

    // Used for the labels only; the actions must not capture this pointer, as the player or the
    // focus may have changed by the time of the click.
    TVSlotPlayer *player = focusedPlayer(vm);
    const bool playing = player && player->isPlaying();
    m_menu->addAction(playing ? text(u"Pause", u"Duraklat") : text(u"Play", u"Oynat"),
                      withVM([](NimbTVViewModel *vm) { vm->togglePlayPause(); }));
    m_menu->addAction(QStringLiteral("CH + (") + text(u"Next Channel", u"Sonraki Kanal") + QLatin1Char(')'),
                      withVM([](NimbTVViewModel *vm) { vm->stage()->zapChannel(1); }));
    m_menu->addAction(QStringLiteral("CH − (") + text(u"Prev Channel", u"Önceki Kanal") + QLatin1Char(')'),
                      withVM([](NimbTVViewModel *vm) { vm->stage()->zapChannel(-1); }));
    m_menu->addAction(QStringLiteral("LAST (") + text(u"Previous Channel", u"Önceki Kanala Dön") + QLatin1Char(')'),
                      withVM([](NimbTVViewModel *vm) { vm->stage()->switchToLastChannel(); }));
    m_menu->addSeparator();

    const bool muted = player && player->isMuted();
    m_menu->addAction(muted ? text(u"Unmute", u"Sesi Aç") : text(u"Mute", u"Sessize Al"),
                      withVM([](NimbTVViewModel *vm) {
                          // Flips the state found at the click, which can differ from the one the
                          // label was built from.
                          if (TVSlotPlayer *p = focusedPlayer(vm))
                              p->setMuted(!p->isMuted());
                      }));
    m_menu->addAction(vm->services()->settings().radioModeGlobal ? text(u"Radio Mode: ON", u"Radyo Modu: AÇIK")
                                                     : text(u"Radio Mode: OFF", u"Radyo Modu: KAPALI"),
                      withVM([](NimbTVViewModel *vm) { vm->services()->toggleRadioMode(); }));
    TVRecorderService *recorder = vm->recorder();
    // The elapsed time is a snapshot from this rebuild and does not count on by itself while the
    // menu is open.
    m_menu->addAction(recorder && recorder->isRecording()
                          ? QStringLiteral("⏹ ") + text(u"Stop Recording", u"Yayın Kaydını Durdur")
                              + QStringLiteral(" (") + recorder->formattedElapsed() + QLatin1Char(')')
                          : QStringLiteral("● ") + text(u"Record Broadcast", u"Yayını Kaydet"),
                      withVM([](NimbTVViewModel *vm) { vm->services()->toggleDVRRecording(0); }));
    const QString minutes = QString::number(vm->services()->settings().timeshiftBufferMinutes);
    // The number sits inside the sentence and its place differs by language, so both strings are
    // assembled first: with 30 minutes they read "Save Last 30 Min (Replay)" and "Son 30 Dakikayı
    // Kaydet".
    m_menu->addAction(QStringLiteral("↺ ")
                          + nimbText(QStringLiteral("Save Last ") + minutes + QStringLiteral(" Min (Replay)"),
                              QStringLiteral("Son ") + minutes + QStringLiteral(" Dakikayı Kaydet"), language),
                      withVM([](NimbTVViewModel *vm) { vm->stage()->saveReplayClip(std::nullopt); }));
    m_menu->addAction(text(u"Open Recordings Folder", u"Kayıt Klasörünü Aç"),
                      withVM([](NimbTVViewModel *vm) { vm->services()->revealRecordingsFolderInFileManager(); }));
    // The badge only changes the label; a click cycles the timer either way.
    const std::optional<QString> sleepBadge = vm->chrome()->sleepBadge();
    m_menu->addAction(sleepBadge ? QStringLiteral("🌙 ") + text(u"Sleep Timer", u"Uyku") + QStringLiteral(": ") + *sleepBadge
                                 : QStringLiteral("🌙 ") + text(u"Cycle Sleep Timer", u"Uyku Zamanlayıcı"),
                      withVM([](NimbTVViewModel *vm) { vm->chrome()->cycleSleepTimer(); }));
    m_menu->addSeparator();

    // This item and Quit use the controller's own callbacks, not the view model, so they skip
    // withVM. Passing this as context ends the connection with the controller.
    m_menu->addAction(text(u"Open NimbTV Window", u"NimbTV Penceresini Aç"), this, [this] {
        if (m_onOpenWindow)
            m_onOpenWindow();
    });
    m_menu->addSeparator();
    m_menu->addAction(text(u"Quit NimbTV", u"NimbTV'den Çık"), this, [this] {
        if (m_onQuit)
            m_onQuit();
    });
}

// Can be called more than once: a second call finds the connection already gone and m_tray null.
// The menu is left for the destructor.
void TVTrayController::tearDown()
{
    if (m_recordingConnection)
        disconnect(m_recordingConnection);
    if (m_tray) {
        m_tray->hide();
        // Deleting the icon here also takes it out of this object's children, so it is not deleted
        // a second time with the parent.
        delete m_tray;
        m_tray = nullptr;
    }
}
