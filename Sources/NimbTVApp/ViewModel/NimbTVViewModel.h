#pragma once
// NimbTVViewModel: the one application-state object of NimbTV.
//
// It holds the ten engine services it is given, the primary slot player (the
// main stage), the progress flags, toast and undo, the handles of its
// background tasks and a few bookkeeping values. What shows over the stage
// (panels, overlays, the channel banner, sleep timer and auto-zap) is its
// chrome (TVChromeUIState, the `chrome` property); the multiview walls and
// mosaic presets are its multiview controller (TVMultiviewController, the
// `multiview` property); the world catalog, its filter, favourites and sources
// are its world (TVWorldController, the `world` property); the user's library
// (profiles, imports, PIN locks, notes, schedules and the library file) is its
// library (TVLibraryController, the `library` property); updates, the phone
// remote, the IPTV health check, recordings, comfort settings and programme
// feedback are its services (TVServicesController, the `services` property);
// the primary slot with what it tunes and plays over it is its stage
// (TVStageController, the `stage` property); all are wired to the rest in
// wireAreas(). Every view,
// key, menu item, remote and phone command reaches the engine through its
// operations and published state.
//
// Published state: one Q_PROPERTY per member, each with a NOTIFY signal of
// its own, sent only when the value changed (a toast is announced every time
// it is shown, a repeated message too). QML-friendly types are read (and,
// where views bind them two-way, written) directly, records are offered as
// QVariant. What the stage shows is the stage's (TVStageController), what the
// views read of the active profile the library's (TVLibraryController).
//
// The operations live in NimbTVViewModel.cpp (construction, the wiring of the
// areas, the published setters) and NimbTVViewModel+Toast.cpp (toast and
// undo), +Persistence.cpp (the library file's troubles and teardown) and
// +ChannelList.cpp (the channel list's rows and quick jump).
//
// Threading: GUI thread only, for every member, operation, callback and task.
// Tasks are QCoro coroutines on the GUI thread; each holds the object through a
// QPointer and its own TVTaskHandle, and after every suspension ends without
// effect when the object is gone or the task was cancelled.
// Ownership: the application delegate owns the services and the view model;
// the view model stores the service pointers (non-owning, never replaced) and
// owns the area controllers, the bridge and the list model.
// Error contract: no operation throws; failures reach the user as toasts.

#include "NimbTVViewModelTypes.h"
#include "TVTimerSource.h"

#include "NimbAtomicFile.h"
#include "NimbLanguage.h"
#include "SearchIndexSlot.h"
#include "TVDeletionUndoStack.h"
#include "TVPlaybackBackend.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

typedef struct _GstElement GstElement;

class QTimer;

class NimbAppLogger;
class QuickJumpSearchIndex;
class TVChannelListModel;
class TVPiPBridge;
class TVRecorderService;
class TVTimeshiftService;
struct QuickJumpSearchItem;
struct ScheduledDVRRule;
struct TVAudioDSPConfig;
struct TVLibrarySnapshot;
struct TVProfile;

class TVChromeUIState;
class TVMultiviewController;
class TVWorldController;
class TVServicesController;
class TVLibraryController;
class TVStageController;

class TVProfileStore;
class YouTubeDiscoveryService;
class SponsorBlockService;
class PhoneRemoteServer;
class IPTVHealthService;
class XtreamAndXMLTVService;
class WorldIPTVCatalogService;
class NimbTVUpdateService;

class NimbTVViewModel : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("TVChromeUIState.h")
    Q_MOC_INCLUDE("TVMultiviewController.h")
    Q_MOC_INCLUDE("TVWorldController.h")
    Q_MOC_INCLUDE("TVServicesController.h")
    Q_MOC_INCLUDE("TVLibraryController.h")
    Q_MOC_INCLUDE("TVStageController.h")
    Q_MOC_INCLUDE("TVPiPBridge.h")
    Q_MOC_INCLUDE("TVChannelListModel.h")
    Q_MOC_INCLUDE("TVRecorderService.h")
    Q_MOC_INCLUDE("TVTimeshiftService.h")
    // What shows over the stage: panels, overlays, the sleep timer and auto-zap.
    Q_PROPERTY(TVChromeUIState *chrome READ chrome CONSTANT)
    // The multiview walls: secondary slots, layout, focus and the mosaic presets.
    Q_PROPERTY(TVMultiviewController *multiview READ multiview CONSTANT)
    // The world catalog, its filter and list, favourites and catalog sources.
    Q_PROPERTY(TVWorldController *world READ world CONSTANT)
    // Updates, the phone remote, the IPTV health check, recordings, comfort
    // settings and programme feedback.
    Q_PROPERTY(TVServicesController *services READ services CONSTANT)
    // The library: profiles, imports, PIN locks, notes, schedules, persistence.
    Q_PROPERTY(TVLibraryController *library READ library CONSTANT)
    // The main stage: the primary slot, what it tunes, its overlays, rewind and failover.
    Q_PROPERTY(TVStageController *stage READ stage CONSTANT)
    Q_PROPERTY(TVPiPBridge *pipBridge READ pipBridge CONSTANT)
    Q_PROPERTY(TVChannelListModel *channelsModel READ channelsModel CONSTANT)
    Q_PROPERTY(QString language READ languageQml WRITE setLanguageQml NOTIFY languageChanged)
    Q_PROPERTY(bool isWorldAtlas3DMode READ isWorldAtlas3DMode WRITE setIsWorldAtlas3DMode NOTIFY isWorldAtlas3DModeChanged)
    Q_PROPERTY(QString selectedSidebarTab READ selectedSidebarTabQml WRITE setSelectedSidebarTabQml NOTIFY selectedSidebarTabChanged)
    Q_PROPERTY(QString channelsViewScope READ channelsViewScopeQml WRITE setChannelsViewScopeQml NOTIFY channelsViewScopeChanged)
    Q_PROPERTY(QString selectedCategoryGroup READ selectedCategoryGroupQml WRITE setSelectedCategoryGroupQml NOTIFY selectedCategoryGroupChanged)
    Q_PROPERTY(bool isRefreshingGuide READ isRefreshingGuide WRITE setIsRefreshingGuide NOTIFY isRefreshingGuideChanged)
    Q_PROPERTY(bool isCompactMiniTV READ isCompactMiniTV WRITE setIsCompactMiniTV NOTIFY isCompactMiniTVChanged)
    Q_PROPERTY(bool isFullScreen READ isFullScreen WRITE setIsFullScreen NOTIFY isFullScreenChanged)
    Q_PROPERTY(bool isSecondScreenModeActive READ isSecondScreenModeActive WRITE setIsSecondScreenModeActive NOTIFY isSecondScreenModeActiveChanged)
    Q_PROPERTY(QString secondScreenName READ secondScreenName WRITE setSecondScreenName NOTIFY secondScreenNameChanged)
    Q_PROPERTY(bool isAudioOutputPickerActive READ isAudioOutputPickerActive WRITE setIsAudioOutputPickerActive NOTIFY isAudioOutputPickerActiveChanged)
    Q_PROPERTY(QString connectedGamepadName READ connectedGamepadNameQml WRITE setConnectedGamepadNameQml NOTIFY connectedGamepadNameChanged)
    Q_PROPERTY(QString toastMessage READ toastMessageQml WRITE setToastMessageQml NOTIFY toastMessageChanged)
    Q_PROPERTY(bool toastIsError READ toastIsError WRITE setToastIsError NOTIFY toastIsErrorChanged)
    Q_PROPERTY(bool toastCanUndo READ toastCanUndo WRITE setToastCanUndo NOTIFY toastCanUndoChanged)
    Q_PROPERTY(int deletionUndoCount READ deletionUndoCount NOTIFY deletionUndoStackChanged)
    Q_PROPERTY(bool isUndoBannerDismissed READ isUndoBannerDismissed WRITE setIsUndoBannerDismissed NOTIFY isUndoBannerDismissedChanged)
    // The latest removal that Undo puts back, in the view model's language.
    Q_PROPERTY(QString latestUndoSummary READ latestUndoSummary NOTIFY latestUndoSummaryChanged)
    Q_PROPERTY(bool hasUndoRecord READ hasUndoRecord NOTIFY hasUndoRecordChanged)
    // "REC" while a recording runs (the window's recording badge); empty otherwise.
    Q_PROPERTY(QString recordingBadgeLabel READ recordingBadgeLabel NOTIFY recordingBadgeLabelChanged)
    // The main stage plays, without error, a live stream of the broadcast the
    // banner names (the active profile channel, or a world channel): what the
    // "LIVE" mark stands for.
    Q_PROPERTY(bool isStageLive READ isStageLive NOTIFY isStageLiveChanged)
    Q_PROPERTY(TVTimeshiftService *timeshift READ timeshift CONSTANT)
    Q_PROPERTY(TVRecorderService *recorder READ recorder CONSTANT)

public:
    // The ten services, in this order, are stored for the life of the object
    // (non-owning; none may be null). `primaryVideoSinks` makes the video sink
    // of each pipeline of the primary slot: the app passes its Qt Quick
    // surface's factory, tests fake sinks; none lets playbin3 choose.
    NimbTVViewModel(TVProfileStore *store, YouTubeDiscoveryService *discovery, SponsorBlockService *sponsorBlock,
                    PhoneRemoteServer *phoneServer, IPTVHealthService *healthService,
                    XtreamAndXMLTVService *xtreamService, WorldIPTVCatalogService *worldCatalogService,
                    NimbTVUpdateService *updateService, TVRecorderService *recorder, TVTimeshiftService *timeshift,
                    TVPlaybackBackend::SinkFactory primaryVideoSinks = {}, QObject *parent = nullptr);
    ~NimbTVViewModel() override;

    // ---- Services and owned objects (positions 0 to 12) ----
    TVProfileStore *store() const { return m_store; }
    YouTubeDiscoveryService *discovery() const { return m_discovery; }
    SponsorBlockService *sponsorBlock() const { return m_sponsorBlock; }
    PhoneRemoteServer *phoneServer() const { return m_phoneServer; }
    IPTVHealthService *healthService() const { return m_healthService; }
    XtreamAndXMLTVService *xtreamService() const { return m_xtreamService; }
    WorldIPTVCatalogService *worldCatalogService() const { return m_worldCatalogService; }
    NimbTVUpdateService *updateService() const { return m_updateService; }
    TVRecorderService *recorder() const { return m_recorder; }
    TVTimeshiftService *timeshift() const { return m_timeshift; }
    TVPiPBridge *pipBridge() const { return m_pipBridge; }
    NimbAppLogger &logger() const { return *m_logger; }
    TVChannelListModel *channelsModel() const { return m_channelsModel; }

    // ---- Published state (positions 13 to 112) ----
    NimbLanguage language() const { return m_language; }
    void storeLanguage(NimbLanguage value);
    QString languageQml() const;
    void setLanguageQml(const QString &raw);
    bool isWorldAtlas3DMode() const { return m_isWorldAtlas3DMode; }
    void setIsWorldAtlas3DMode(bool value);
    TVSidebarTab selectedSidebarTab() const { return m_selectedSidebarTab; }
    void setSelectedSidebarTab(TVSidebarTab value);
    QString selectedSidebarTabQml() const;
    void setSelectedSidebarTabQml(const QString &raw);
    TVChannelsViewScope channelsViewScope() const { return m_channelsViewScope; }
    void setChannelsViewScope(TVChannelsViewScope value);
    QString channelsViewScopeQml() const;
    void setChannelsViewScopeQml(const QString &raw);
    const std::optional<QString> &selectedCategoryGroup() const { return m_selectedCategoryGroup; }
    void setSelectedCategoryGroup(const std::optional<QString> &value);
    QString selectedCategoryGroupQml() const { return m_selectedCategoryGroup.value_or(QString()); }
    void setSelectedCategoryGroupQml(const QString &value) { setSelectedCategoryGroup(value.isEmpty() ? std::nullopt : std::optional<QString>(value)); }
    bool isRefreshingGuide() const { return m_isRefreshingGuide; }
    void setIsRefreshingGuide(bool value);
    bool isCompactMiniTV() const { return m_isCompactMiniTV; }
    void setIsCompactMiniTV(bool value);
    bool isFullScreen() const { return m_isFullScreen; }
    void setIsFullScreen(bool value);
    bool isSecondScreenModeActive() const { return m_isSecondScreenModeActive; }
    void setIsSecondScreenModeActive(bool value);
    const QString &secondScreenName() const { return m_secondScreenName; }
    void setSecondScreenName(const QString &value);
    bool isAudioOutputPickerActive() const { return m_isAudioOutputPickerActive; }
    void setIsAudioOutputPickerActive(bool value);
    const std::optional<QString> &connectedGamepadName() const { return m_connectedGamepadName; }
    void setConnectedGamepadName(const std::optional<QString> &value);
    QString connectedGamepadNameQml() const { return m_connectedGamepadName.value_or(QString()); }
    void setConnectedGamepadNameQml(const QString &value) { setConnectedGamepadName(value.isEmpty() ? std::nullopt : std::optional<QString>(value)); }
    const std::optional<QString> &toastMessage() const { return m_toastMessage; }
    void setToastMessage(const std::optional<QString> &value);
    QString toastMessageQml() const { return m_toastMessage.value_or(QString()); }
    void setToastMessageQml(const QString &value) { setToastMessage(value.isEmpty() ? std::nullopt : std::optional<QString>(value)); }
    bool toastIsError() const { return m_toastIsError; }
    void setToastIsError(bool value);
    bool toastCanUndo() const { return m_toastCanUndo; }
    void setToastCanUndo(bool value);
    const TVDeletionUndoStack &deletionUndoStack() const { return m_deletionUndoStack; }
    int deletionUndoCount() const { return int(m_deletionUndoStack.count()); }
    bool isUndoBannerDismissed() const { return m_isUndoBannerDismissed; }
    void setIsUndoBannerDismissed(bool value);

    // Window and player toggles.
    // Entering the mini-TV corner hides the sidebar, remote and guide;
    // leaving it shows the sidebar again when it was shown before.
    Q_INVOKABLE void toggleCompactMiniTV();
    Q_INVOKABLE void toggleMute();
    // Plays or pauses the focused slot. With nothing loaded on the main stage
    // (after a relaunch, the marked channel has not been tuned yet) it tunes
    // the active profile's marked channel instead.
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void adjustVolume(double step);
    Q_INVOKABLE void syncAudioDSPToPlayers();

    // ---- Window callbacks (positions 113 to 117), set by the shell ----
    std::function<void(bool)> onPinnedChanged;
    std::function<void(double)> onWindowOpacityChanged;
    std::function<void()> onToggleFullscreenRequested;
    std::function<void(bool)> onCompactMiniTVChanged;
    // QML entries for the two callbacks views invoke.
    Q_INVOKABLE void requestFullscreenToggle();
    Q_INVOKABLE void requestSecondScreenToggle();
    // Whether the shell installed the second-screen handler (it does so before
    // any window loads); controls that throw to the second screen show only then.
    Q_PROPERTY(bool canToggleSecondScreen READ canToggleSecondScreen NOTIFY canToggleSecondScreenChanged)
    bool canToggleSecondScreen() const { return bool(m_secondScreenToggleHandler); }
    const std::function<void()> &secondScreenToggleHandler() const { return m_secondScreenToggleHandler; }
    void setSecondScreenToggleHandler(std::function<void()> handler);

    // ---- Task slots (positions 118 to 129) ----
    TVTaskHandle toastHideTask;

    // ---- Bookkeeping (positions 130 to 140; `cancellables` are the Qt
    // connections owned by this object) ----
    float originalVolumeBeforeFade = 0.85f;

    // ---- Language ----
    // Stores the language, makes it the kit's current language (which announces
    // the change) and brings the default world country in line.
    void setLanguage(NimbLanguage language);
    Q_INVOKABLE void setLanguageCode(const QString &code);

    // ---- Derived state (recomputed on every read) ----
    std::optional<TVUndoRecord> latestUndoRecord() const;
    TVAudioDSPConfig currentAudioDSPConfig() const;
    // nimbText of the two literals in the view model's language.
    Q_INVOKABLE QString t(const QString &en, const QString &tr) const;
    void openChannelsSidebar(TVChannelsViewScope scope);
    Q_INVOKABLE void openChannelsSidebarScope(const QString &rawScope);

    QString latestUndoSummary() const { return m_latestUndoSummary; }
    bool hasUndoRecord() const { return !m_deletionUndoStack.isEmpty(); }
    // The active profile's channels as the multiview tile's menu lists them
    // (id, channelNumber, name, accentHex); built only when asked.
    Q_INVOKABLE QVariantList profileChannelMenuQml() const;
    // One channel of the active profile in the same form; empty when none has the id.
    Q_INVOKABLE QVariantMap profileChannelQml(const QString &id) const;
    bool isStageLive() const { return m_isStageLive; }

    // ---- The multiview walls (TVMultiviewController) ----
    TVMultiviewController *multiview() const { return m_multiview; }

    // ---- The chrome (TVChromeUIState) ----
    TVChromeUIState *chrome() const { return m_chrome; }
    // Forwarded to the chrome for the library's request to show the remote.
    void setIsRemoteOverlayVisible(bool value);
    void showOSD(bool keepUntilReady = false);

    // ---- Toast and deletion undo ----
    // `hideMs` above 0 replaces the usual hide delay below.
    Q_INVOKABLE void showToast(const QString &message, bool isError = false, bool allowUndo = false, int hideMs = 0);
    // Records a removal the caller has already carried out and saved.
    void recordDeletion(const TVDeletedItem &item, const QString &en, const QString &tr);
    Q_INVOKABLE void undoLastDeletion();
    Q_INVOKABLE void dismissUndoBanner();

    // Hide delays of the toast (plain, with Undo), in ms.
    static constexpr int toastHideMs = 2800;
    static constexpr int toastUndoHideMs = 6500;
    // A notice about the library file at start-up: long enough to read a file
    // name once the window has come up.
    static constexpr int libraryNoticeHideMs = 10000;

    // ---- Persistence and teardown ----
    // Stops tasks, services and players and writes the library synchronously.
    void tearDown();

    // Replaces the clock that dates refreshes, live-like positions and the
    // schedule loop (UTC now by default) and, when given, the source of every
    // timed wait (auto-zap and sleep ticks, reconnect pauses, the schedule
    // loop; the system's timers by default). A running schedule loop restarts
    // on the new ones. For tests, which step both by hand.
    void setClock(std::function<QDateTime()> clock, std::shared_ptr<TVTimerSource> timers = {});
    QDateTime now() const;
    // A wait of `milliseconds` on the timer source; ends early when `token` is
    // cancelled. co_await it inside a task, then check the task is still wanted.
    TVTimerWait waitFor(int milliseconds, TVTaskHandle token) const { return TVTimerWait{m_timers, milliseconds, token}; }

    // After an import brought channels into the active profile: a channels tab
    // left on the world catalog (where a first launch opens it) lists them.
    void showImportedChannels();


    // ---- The world controller (TVWorldController) ----
    TVWorldController *world() const { return m_world; }
    // Pins the world channel (and the stage's world channel) into the active
    // profile and plays it in a multiview tile, opening a layout when needed.
    void sendWorldChannelToMultiview(const WorldIPTVChannel &channel);
    // QML entries by catalog channel id (see TVWorldController::worldChannelForEntry);
    // an unknown id does nothing.
    Q_INVOKABLE void sendWorldChannelIDToMultiview(const QString &worldChannelID);

    // ---- The services (TVServicesController) ----
    TVServicesController *services() const { return m_services; }

    // ---- The library (TVLibraryController) ----
    TVLibraryController *library() const { return m_library; }

    // ---- The stage (TVStageController) ----
    TVStageController *stage() const { return m_stage; }


    // ---- Library and feature operations used across the files above ----
    // The label "REC" of the window's recording badge; empty when none is shown.
    QString recordingBadgeLabel() const { return m_recordingBadgeLabel; }

    // ---- Requests the shell answers (panels, alerts, the file manager) ----
Q_SIGNALS:
    // A file or folder chooser or a save panel; the request's `chosen` is called
    // with the location picked, or never when the user cancels.
    void filePanelRequested(const TVFilePanelRequest &request);
    // A modal alert; its `answered` is called with the button chosen.
    void alertRequested(const TVAlertRequest &request);
    // Show `location` in the desktop's file manager: the item selected in its
    // folder, or the folder itself opened.
    void revealInFileManagerRequested(const QUrl &location, bool selectItem);

public:
public:

private:

public:
    // ---- Quick jump ----
    // Closes the palette and acts on the result; results of another profile
    // switch to it first, after the PIN when the active profile is locked.
    void executeQuickJump(const QuickJumpSearchItem &item);
    // The palette's search index over every profile, the mosaic presets and the
    // world catalog, built on a worker a moment after any of them changed and
    // kept between openings; null until the first is built.
    std::shared_ptr<const QuickJumpSearchIndex> quickJumpSearchIndex() const { return m_quickJumpIndexSlot.current(); }
    Q_INVOKABLE void toggleAudioOutputPicker();

public:
private:
    QCoro::Task<void> runScheduledRecordingStart(ScheduledDVRRule rule, TVChannel channel);

signals:
    void latestUndoSummaryChanged();
    void hasUndoRecordChanged();
    void canToggleSecondScreenChanged();
    void recordingBadgeLabelChanged();
    void isStageLiveChanged();
    void languageChanged();
    // A new palette search index is in place.
    void quickJumpSearchIndexChanged();
    void isWorldAtlas3DModeChanged();
    void selectedSidebarTabChanged();
    void channelsViewScopeChanged();
    void selectedCategoryGroupChanged();
    void isRefreshingGuideChanged();
    void isCompactMiniTVChanged();
    void isFullScreenChanged();
    void isSecondScreenModeActiveChanged();
    void secondScreenNameChanged();
    void isAudioOutputPickerActiveChanged();
    void connectedGamepadNameChanged();
    void toastMessageChanged();
    void toastIsErrorChanged();
    void toastCanUndoChanged();
    void deletionUndoStackChanged();
    void isUndoBannerDismissedChanged();

private:
    void wirePrimarySlotCallbacks();
    void wireLanguageObserver();
    // The library file's troubles reach the user: a file moved aside at start
    // (an error toast naming the kept file) and a failed save (an error toast
    // that stays, coming back after other toasts, until a save succeeds).
    void wireLibraryStoreReports();
    void showLibraryWriteFailure();
    void handlePlaybackEnded();
    void setRecordingBadgeLabel(const QString &label);
    void refreshStageLive();
    // The undo stack changed (or the language): the summary and the flag follow.
    void announceUndoStack(bool hadRecord);
    void startStartupTasks(const TVLibrarySnapshot &snapshot);

    TVProfileStore *m_store = nullptr;
    std::optional<NimbFileWriteError> m_libraryWriteFailure{}; // until a save succeeds
    YouTubeDiscoveryService *m_discovery = nullptr;
    SponsorBlockService *m_sponsorBlock = nullptr;
    PhoneRemoteServer *m_phoneServer = nullptr;
    IPTVHealthService *m_healthService = nullptr;
    XtreamAndXMLTVService *m_xtreamService = nullptr;
    WorldIPTVCatalogService *m_worldCatalogService = nullptr;
    TVWorldController *m_world = nullptr;
    NimbTVUpdateService *m_updateService = nullptr;
    TVRecorderService *m_recorder = nullptr;
    TVTimeshiftService *m_timeshift = nullptr;
    TVPiPBridge *m_pipBridge = nullptr;
    TVChromeUIState *m_chrome = nullptr;
    TVMultiviewController *m_multiview = nullptr;
    TVServicesController *m_services = nullptr;
    TVLibraryController *m_library = nullptr;
    TVStageController *m_stage = nullptr;
    // Every rule that crosses areas: what the chrome asks of the stage and the
    // library, and what they tell it. Connected once, at construction.
    void wireAreas();
    void wireMultiview();
    void wireServices();
    void wireLibrary();
    void wireStage();
    NimbAppLogger *m_logger = nullptr;
    TVChannelListModel *m_channelsModel = nullptr;
    SearchIndexSlot<QuickJumpSearchIndex> m_quickJumpIndexSlot;
    QTimer *m_quickJumpIndexTimer = nullptr;
    void rebuildQuickJumpSearchIndex();
    void refreshChannelRows();
    // The rows are drawn again when the guide's earliest listed programme
    // ends (or, where none is on, the next one starts); `turn` invalid: never.
    void armChannelRowsGuideTurn(const QDateTime &turn);
    TVTaskHandle m_channelRowsGuideTurnTask;
    QDateTime m_channelRowsGuideTurnAt;

    NimbLanguage m_language{};
    bool m_isWorldAtlas3DMode{false};
    TVSidebarTab m_selectedSidebarTab{TVSidebarTab::channels};
    TVChannelsViewScope m_channelsViewScope{TVChannelsViewScope::myList};
    std::optional<QString> m_selectedCategoryGroup{};
    bool m_isRefreshingGuide{false};
    bool m_isCompactMiniTV{false};
    bool m_wasSidebarVisibleBeforeMiniTV{false};
    bool m_isFullScreen{false};
    bool m_isSecondScreenModeActive{false};
    QString m_secondScreenName{};
    bool m_isAudioOutputPickerActive{false};
    std::optional<QString> m_connectedGamepadName{};
    std::optional<QString> m_toastMessage{};
    bool m_toastIsError{false};
    bool m_toastCanUndo{false};
    TVDeletionUndoStack m_deletionUndoStack{30};
    bool m_isUndoBannerDismissed{false};

    // A profile made from the world list joins the library and, unless the
    // active profile is PIN-locked, becomes the active one with its first channel tuned.
    void addProfileFromWorldList(const TVProfile &profile);

    std::function<QDateTime()> m_clock;
    std::shared_ptr<TVTimerSource> m_timers;
    QString m_recordingBadgeLabel;
    QString m_latestUndoSummary;
    std::function<void()> m_secondScreenToggleHandler;
    bool m_isStageLive = false;
    bool m_didTearDown = false;
};
