#pragma once
// The owner of everything that lives for the whole process: it builds the ten
// engine services and the view model (in this order: library store, yt-dlp
// discovery, SponsorBlock, phone remote, IPTV health, Xtream/XMLTV, world
// catalog, updates, recorder and rewind buffer with the located ffmpeg), then,
// when launching has finished, the main window controller; it answers
// documents and links opened with the application, keeps quitting from
// cutting a recording short, and tears everything down in a fixed order.
//
// Documents and links: ".m3u"/".m3u8" files import their channels; a
// ".nimbtv" pack and a "nimbtv:" link come from outside, so each asks the user
// (setConfirmationPresenter) before it adds or merges anything; whatever the
// user answers, nothing else happens. A pack is checked first (off the GUI
// thread): one that cannot be imported is refused at once with the reason,
// without a question. Other files and URLs only bring the window forward.
//
// Quitting: requestQuit() is the one quit path (menu, Ctrl+Q, closing the
// window while nothing keeps the process alive, a second SIGTERM is absorbed).
// While recording it first waits for the recording to be finalised, with no
// time limit and whatever the outcome. SIGTERM/SIGINT/SIGHUP and the session's
// end finish a recording synchronously and flush the library before the
// process exits. applicationWillTerminate() runs once (connect it to
// QCoreApplication::aboutToQuit): view model teardown (writes the library
// synchronously), then the window controller.
//
// Threading: GUI thread only. Ownership: owns the services, the view model,
// the video surface and the window controller (Qt parent chain).

#include "NimbMenuModel.h"
#include "NimbTVViewModelTypes.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

typedef struct _GstElement GstElement;
class ExternalDisplayController;
class GamepadRemoteController;
class IPTVHealthService;
class TVTrayController;
class NimbTVUpdateService;
class NimbTVViewModel;
class NimbTVWindowController;
class PhoneRemoteServer;
class SponsorBlockService;
class TVProfileStore;
class TVRecorderService;
class TVTimeshiftService;
class TVAudioOutputPicker;
class TVSlotVideoSinks;
class TVVideoSurface;
class WorldIPTVCatalogService;
class XtreamAndXMLTVService;
class YouTubeDiscoveryService;

class NimbTVAppDelegate : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // Library file; absent = the store's default location.
        std::optional<QString> libraryPath;
        // The Qt Quick video sink for the primary slot (off in headless tests).
        bool createVideoSurface = true;
        // Without the surface: the sink handed to the primary slot (tests pass
        // a fake sink; nullptr lets the player choose).
        GstElement *primaryVideoSink = nullptr;
    };

    // Asks the user a yes/no question about outside content; `reply` must be
    // called once (later is fine). The default shows a dialog.
    using ConfirmationPresenter =
        std::function<void(const QString &title, const QString &message, std::function<void(bool)> reply)>;

    explicit NimbTVAppDelegate(Options options, QObject *parent = nullptr);
    explicit NimbTVAppDelegate(QObject *parent = nullptr) : NimbTVAppDelegate(Options{}, parent) {}
    ~NimbTVAppDelegate() override;

    NimbTVViewModel *viewModel() const { return m_viewModel; }
    NimbTVWindowController *windowController() const { return m_windowController; }
    // The tray item; absent without a tray host.
    TVTrayController *trayController() const { return m_trayController; }
    GamepadRemoteController *gamepadController() const { return m_gamepadController; }
    // Second-screen mode (the view model's second-screen request points here).
    ExternalDisplayController *externalDisplay() const { return m_externalDisplay; }
    // The primary slot's audio output choice (isAvailable() false without a sound server).
    TVAudioOutputPicker *audioOutputs() const { return m_audioOutputs; }
    NimbAppMenuController *menuController() const { return m_menuController; }
    TVVideoSurface *videoSurface() const { return m_videoSurface; }

    // The menu bar of the application (built once; titles evaluated late).
    NimbMenuDescription menuDescription();
    // The controller built from menuDescription(); its titles are re-read
    // whenever the view model's language changes.
    void setMenuController(NimbAppMenuController *controller);

    void setConfirmationPresenter(ConfirmationPresenter presenter) { m_confirm = std::move(presenter); }
    // Shows an open panel for the view model's import request; `chosen` is
    // called with the picked file, or not at all. The default is a file dialog.
    using OpenPanelPresenter = std::function<void(const QString &title, const QStringList &nameFilters,
                                                  std::function<void(const QUrl &)> chosen)>;
    void setOpenPanelPresenter(OpenPanelPresenter presenter) { m_openPanel = std::move(presenter); }
    // Shows the view model's file and folder choosers and save panels
    // (filePanelRequested). The default is a file dialog.
    using FilePanelPresenter = std::function<void(const TVFilePanelRequest &)>;
    void setFilePanelPresenter(FilePanelPresenter presenter) { m_filePanel = std::move(presenter); }
    // Merges an opened ".nimbtv" pack into the library once the user agreed;
    // the view model's pack import by default. The question names what the
    // pack would add.
    void setPackImporter(std::function<void(const QUrl &)> importer) { m_packImporter = std::move(importer); }
    // Whether closing the main window leaves the process running (set when the
    // tray item is created, so it can bring the window back; else closing quits).
    void setKeepsRunningWhenWindowClosed(bool keep) { m_keepRunningWhenClosed = keep; }

    // Launch finished: logs the launch, creates the window controller and
    // brings the main window forward (which creates the window).
    void applicationDidFinishLaunching();
    // Shows, raises and activates the main window; nothing before launching finished.
    void bringMainWindowForward();
    // A second launch without documents, or a reopen request.
    void reopen() { bringMainWindowForward(); }

    void openUrls(const QList<QUrl> &urls);
    void handleDeepLink(const QUrl &url);
    // A deep link's topics and live flag; nullopt when it carries no usable topics.
    struct DeepLink
    {
        QString topics;
        bool forceLive = false;
        bool operator==(const DeepLink &) const = default;
    };
    static std::optional<DeepLink> parseDeepLink(const QUrl &url);

    // The quit guard: quits now, or after the running recording is finalised.
    void requestQuit();
    bool isQuitting() const { return m_quitting; }
    // SIGTERM / session end: finishes a recording and tears down synchronously, then quits.
    void terminateNow(const QString &reason);
    // Session manager asks to save state: the library is written and a
    // recording finalised, synchronously.
    void commitSessionData();
    // Teardown in its fixed order; runs once.
    void applicationWillTerminate();

signals:
    // Emitted when requestQuit() has decided to quit (after any recording stop).
    void quitApproved();

private slots:
    void quitAfterRecording();

private:
    void confirmThen(const QString &title, const QString &message, std::function<void()> onAccept);
    // Checks the pack, then asks before importing it, or says why it cannot be.
    QCoro::Task<void> askToImportPack(QUrl url);
    void finishQuit();

    Options m_options;
    TVProfileStore *m_store = nullptr;
    YouTubeDiscoveryService *m_discovery = nullptr;
    SponsorBlockService *m_sponsorBlock = nullptr;
    PhoneRemoteServer *m_phoneServer = nullptr;
    IPTVHealthService *m_healthService = nullptr;
    XtreamAndXMLTVService *m_xtreamService = nullptr;
    WorldIPTVCatalogService *m_worldCatalog = nullptr;
    NimbTVUpdateService *m_updateService = nullptr;
    TVRecorderService *m_recorder = nullptr;
    TVTimeshiftService *m_timeshift = nullptr;
    TVVideoSurface *m_videoSurface = nullptr;
    TVSlotVideoSinks *m_slotVideoSinks = nullptr; // with the video surface only
    NimbTVViewModel *m_viewModel = nullptr;
    NimbTVWindowController *m_windowController = nullptr;
    TVTrayController *m_trayController = nullptr;
    GamepadRemoteController *m_gamepadController = nullptr;
    ExternalDisplayController *m_externalDisplay = nullptr;
    TVAudioOutputPicker *m_audioOutputs = nullptr;
    QPointer<NimbAppMenuController> m_menuController;
    ConfirmationPresenter m_confirm;
    OpenPanelPresenter m_openPanel;
    std::function<void(const QUrl &)> m_packImporter;
    FilePanelPresenter m_filePanel;
    bool m_keepRunningWhenClosed = false;
    bool m_quitting = false;
    bool m_terminated = false;
};
