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
// all are wired to the rest in wireAreas(). Every view,
// key, menu item, remote and phone command reaches the engine through its
// operations and published state.
//
// Published state: one Q_PROPERTY per member, with a NOTIFY signal of its own;
// QML-friendly types are read (and, where views bind them two-way, written)
// directly, records are offered as QVariant. Every assignment of a published
// member first emits objectWillChange(), then stores the value (also when it
// equals the old one), then emits the member's own signal.
//
// The operations live in files by concern: NimbTVViewModel.cpp (construction,
// callbacks, tick, derived state, toast and undo, persistence, teardown),
// NimbTVViewModel+State.cpp (the published properties' setters), +Channels.cpp
// (tune, zap, programme stepping), the world
// channels on the stage (+World.cpp, +WorldFailover.cpp), live rewind and replay clips in
// +Timeshift.cpp, and the sidebar's lists (+ChannelLists.cpp).
//
// Threading: GUI thread only, for every member, operation, callback and task.
// Tasks are QCoro coroutines on the GUI thread; each holds the object through a
// QPointer and its own TVTaskHandle, and after every suspension ends without
// effect when the object is gone or the task was cancelled.
// Ownership: the application delegate owns the services and the view model;
// the view model stores the service pointers (non-owning, never replaced) and
// owns the primary slot, the area controllers, the bridge and the list model.
// Error contract: no operation throws; failures reach the user as toasts.

#include "NimbTVViewModelTypes.h"
#include "TVChannelListModel.h"
#include "TVLibraryCardListModels.h"
#include "TVPiPBridge.h"
#include "TVStageChannel.h"
#include "TVTimerSource.h"

#include "IPTVHealthService.h"
#include "MultiviewSlotPlanner.h"
#include "NimbAppLogger.h"
#include "NimbLanguage.h"
#include "ScheduledDVRRule.h"
#include "SearchIndexSlot.h"
#include "NimbAtomicFile.h"
#include "TVAudioProcessor.h"
#include "TVBroadcastSourceResolver.h"
#include "TVCatchUpDigest.h"
#include "TVChannel.h"
#include "TVComfortSettings.h"
#include "TVDeletionUndoStack.h"
#include "TVPhoneRemotePage.h"
#include "TVPlaybackRecords.h"
#include "TVProfile.h"
#include "TVRecordedFile.h"
#include "TVRecorderService.h"
#include "TVTimeshiftService.h"
#include "TVReleaseFeed.h"
#include "TVSavedPhraseNote.h"
#include "TVSlotPlayer.h"
#include "TVScheduleRules.h"
#include "TVQuickJumpSearch.h"
#include "TVSidebarChannelSearch.h"
#include "WorldIPTVCatalogService.h"
#include "WorldIPTVCatalogSnapshot.h"
#include "WorldIPTVChannelSelection.h"
#include "WorldIPTVFilterState.h"
#include "WorldIPTVSearch.h"
#include "XMLTVGuide.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

typedef struct _GstElement GstElement;

class QTimer;

class TVChromeUIState;
class TVMultiviewController;
class TVWorldController;
class TVServicesController;
class TVLibraryController;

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
    Q_PROPERTY(TVPiPBridge *pipBridge READ pipBridge CONSTANT)
    Q_PROPERTY(TVSlotPlayer *primarySlot READ primarySlot CONSTANT)
    Q_PROPERTY(TVChannelListModel *channelsModel READ channelsModel CONSTANT)
    Q_PROPERTY(QString language READ languageQml WRITE setLanguageQml NOTIFY languageChanged)
    Q_PROPERTY(QString sidebarChannelSearch READ sidebarChannelSearch WRITE setSidebarChannelSearch NOTIFY sidebarChannelSearchChanged)
    Q_PROPERTY(QVariant activeWorldChannel READ activeWorldChannelQml NOTIFY activeWorldChannelChanged)
    Q_PROPERTY(int activeWorldStreamIndex READ activeWorldStreamIndex WRITE setActiveWorldStreamIndex NOTIFY activeWorldStreamIndexChanged)
    Q_PROPERTY(QVariant lastWorldChannel READ lastWorldChannelQml NOTIFY lastWorldChannelChanged)
    Q_PROPERTY(bool isWorldAtlas3DMode READ isWorldAtlas3DMode WRITE setIsWorldAtlas3DMode NOTIFY isWorldAtlas3DModeChanged)
    Q_PROPERTY(QUrl activeWebBroadcastURL READ activeWebBroadcastURLQml NOTIFY activeWebBroadcastURLChanged)
    Q_PROPERTY(QString activeWebBroadcastTitle READ activeWebBroadcastTitleQml WRITE setActiveWebBroadcastTitleQml NOTIFY activeWebBroadcastTitleChanged)
    Q_PROPERTY(QVariantList activeChapters READ activeChaptersQml NOTIFY activeChaptersChanged)
    Q_PROPERTY(QVariant currentChapter READ currentChapterQml NOTIFY currentChapterChanged)
    Q_PROPERTY(QVariantList availableSubtitles READ availableSubtitlesQml NOTIFY availableSubtitlesChanged)
    Q_PROPERTY(QString primarySubtitleID READ primarySubtitleIDQml WRITE setPrimarySubtitleIDQml NOTIFY primarySubtitleIDChanged)
    Q_PROPERTY(QString secondarySubtitleID READ secondarySubtitleIDQml WRITE setSecondarySubtitleIDQml NOTIFY secondarySubtitleIDChanged)
    Q_PROPERTY(QVariant primarySubtitleCues READ primarySubtitleCuesQml NOTIFY primarySubtitleCuesChanged)
    Q_PROPERTY(QVariant secondarySubtitleCues READ secondarySubtitleCuesQml NOTIFY secondarySubtitleCuesChanged)
    Q_PROPERTY(QVariant activePrimaryCue READ activePrimaryCueQml NOTIFY activePrimaryCueChanged)
    Q_PROPERTY(QVariant activeSecondaryCue READ activeSecondaryCueQml NOTIFY activeSecondaryCueChanged)
    Q_PROPERTY(QVariant sponsorSegments READ sponsorSegmentsQml NOTIFY sponsorSegmentsChanged)
    Q_PROPERTY(QString selectedSidebarTab READ selectedSidebarTabQml WRITE setSelectedSidebarTabQml NOTIFY selectedSidebarTabChanged)
    Q_PROPERTY(QString channelsViewScope READ channelsViewScopeQml WRITE setChannelsViewScopeQml NOTIFY channelsViewScopeChanged)
    Q_PROPERTY(QString selectedCategoryGroup READ selectedCategoryGroupQml WRITE setSelectedCategoryGroupQml NOTIFY selectedCategoryGroupChanged)
    Q_PROPERTY(bool isTuning READ isTuning WRITE setIsTuning NOTIFY isTuningChanged)
    Q_PROPERTY(bool isRefreshingGuide READ isRefreshingGuide WRITE setIsRefreshingGuide NOTIFY isRefreshingGuideChanged)
    Q_PROPERTY(bool isCompactMiniTV READ isCompactMiniTV WRITE setIsCompactMiniTV NOTIFY isCompactMiniTVChanged)
    Q_PROPERTY(bool isFullScreen READ isFullScreen WRITE setIsFullScreen NOTIFY isFullScreenChanged)
    Q_PROPERTY(bool isSecondScreenModeActive READ isSecondScreenModeActive WRITE setIsSecondScreenModeActive NOTIFY isSecondScreenModeActiveChanged)
    Q_PROPERTY(QString secondScreenName READ secondScreenName WRITE setSecondScreenName NOTIFY secondScreenNameChanged)
    Q_PROPERTY(bool isAirPlayPickerActive READ isAirPlayPickerActive WRITE setIsAirPlayPickerActive NOTIFY isAirPlayPickerActiveChanged)
    Q_PROPERTY(QString connectedGamepadName READ connectedGamepadNameQml WRITE setConnectedGamepadNameQml NOTIFY connectedGamepadNameChanged)
    Q_PROPERTY(QString toastMessage READ toastMessageQml WRITE setToastMessageQml NOTIFY toastMessageChanged)
    Q_PROPERTY(bool toastIsError READ toastIsError WRITE setToastIsError NOTIFY toastIsErrorChanged)
    Q_PROPERTY(bool toastCanUndo READ toastCanUndo WRITE setToastCanUndo NOTIFY toastCanUndoChanged)
    Q_PROPERTY(int deletionUndoCount READ deletionUndoCount NOTIFY deletionUndoStackChanged)
    Q_PROPERTY(bool isUndoBannerDismissed READ isUndoBannerDismissed WRITE setIsUndoBannerDismissed NOTIFY isUndoBannerDismissedChanged)
    // Derived state for the views (recomputed on every read; NOTIFY on any
    // change of the library, the active profile or the primary slot's programme).
    Q_PROPERTY(int activeChannelIndex READ activeChannelIndexQml NOTIFY derivedStateChanged)
    Q_PROPERTY(QString activeChannelName READ activeChannelName NOTIFY derivedStateChanged)
    Q_PROPERTY(QString activeChannelNumberText READ activeChannelNumberText NOTIFY derivedStateChanged)
    Q_PROPERTY(QString activeProgramTitle READ activeProgramTitle NOTIFY derivedStateChanged)
    Q_PROPERTY(QString activeProgramCreator READ activeProgramCreator NOTIFY derivedStateChanged)
    Q_PROPERTY(QString currentBroadcastDisplayName READ currentBroadcastDisplayName NOTIFY derivedStateChanged)
    // The control bar's live title: the guide's programme on now with its times,
    // else the programme's title, else a world channel's flag and name.
    Q_PROPERTY(QString liveBroadcastTitle READ liveBroadcastTitle NOTIFY derivedStateChanged)
    // The active programme is among the favourite programmes (the like button).
    Q_PROPERTY(bool isActiveProgramFavorite READ isActiveProgramFavorite NOTIFY derivedStateChanged)
    // The world channel on the main stage is already a channel of the active profile (the bar's pin button).
    Q_PROPERTY(bool isActiveWorldChannelPinned READ isActiveWorldChannelPinned NOTIFY derivedStateChanged)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY derivedStateChanged)
    Q_PROPERTY(QString latestUndoSummary READ latestUndoSummary NOTIFY derivedStateChanged)
    Q_PROPERTY(bool hasUndoRecord READ hasUndoRecord NOTIFY derivedStateChanged)
    // "REC" while a recording runs (the window's recording badge); empty otherwise.
    Q_PROPERTY(QString recordingBadgeLabel READ recordingBadgeLabel NOTIFY recordingBadgeLabelChanged)
    Q_PROPERTY(QVariantMap activeProfile READ activeProfileQml NOTIFY derivedStateChanged)
    Q_PROPERTY(QVariant activeChannel READ activeChannelQml NOTIFY derivedStateChanged)
    Q_PROPERTY(QVariant activeProgram READ activeProgramQml NOTIFY derivedStateChanged)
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
    TVSlotPlayer *primarySlot() const { return m_primarySlot; }
    TVChannelListModel *channelsModel() const { return m_channelsModel; }

    // ---- Published state (positions 13 to 112) ----
    NimbLanguage language() const { return m_language; }
    void storeLanguage(NimbLanguage value);
    QString languageQml() const;
    void setLanguageQml(const QString &raw);
    const QString &sidebarChannelSearch() const { return m_sidebarChannelSearch; }
    void setSidebarChannelSearch(const QString &value);
    const std::optional<WorldIPTVChannel> &activeWorldChannel() const { return m_activeWorldChannel; }
    void setActiveWorldChannel(const std::optional<WorldIPTVChannel> &value);
    QVariant activeWorldChannelQml() const { return m_activeWorldChannel ? QVariant(m_activeWorldChannel->toJson().toVariantMap()) : QVariant(); }
    int activeWorldStreamIndex() const { return m_activeWorldStreamIndex; }
    void setActiveWorldStreamIndex(int value);
    const std::optional<WorldIPTVChannel> &lastWorldChannel() const { return m_lastWorldChannel; }
    void setLastWorldChannel(const std::optional<WorldIPTVChannel> &value);
    QVariant lastWorldChannelQml() const { return m_lastWorldChannel ? QVariant(m_lastWorldChannel->toJson().toVariantMap()) : QVariant(); }
    bool isWorldAtlas3DMode() const { return m_isWorldAtlas3DMode; }
    void setIsWorldAtlas3DMode(bool value);
    const std::optional<QUrl> &activeWebBroadcastURL() const { return m_activeWebBroadcastURL; }
    void setActiveWebBroadcastURL(const std::optional<QUrl> &value);
    QUrl activeWebBroadcastURLQml() const { return m_activeWebBroadcastURL.value_or(QUrl()); }
    const std::optional<QString> &activeWebBroadcastTitle() const { return m_activeWebBroadcastTitle; }
    void setActiveWebBroadcastTitle(const std::optional<QString> &value);
    QString activeWebBroadcastTitleQml() const { return m_activeWebBroadcastTitle.value_or(QString()); }
    void setActiveWebBroadcastTitleQml(const QString &value) { setActiveWebBroadcastTitle(value.isEmpty() ? std::nullopt : std::optional<QString>(value)); }
    const QList<TVChapter> &activeChapters() const { return m_activeChapters; }
    void setActiveChapters(const QList<TVChapter> &value);
    QVariantList activeChaptersQml() const { QVariantList list; for (const auto &item : m_activeChapters) list.append(item.toJson().toVariantMap()); return list; }
    const std::optional<TVChapter> &currentChapter() const { return m_currentChapter; }
    void setCurrentChapter(const std::optional<TVChapter> &value);
    QVariant currentChapterQml() const { return m_currentChapter ? QVariant(m_currentChapter->toJson().toVariantMap()) : QVariant(); }
    const QList<TVSubtitleTrackInfo> &availableSubtitles() const { return m_availableSubtitles; }
    void setAvailableSubtitles(const QList<TVSubtitleTrackInfo> &value);
    QVariantList availableSubtitlesQml() const { QVariantList list; for (const auto &item : m_availableSubtitles) list.append(item.toJson().toVariantMap()); return list; }
    const std::optional<QString> &primarySubtitleID() const { return m_primarySubtitleID; }
    void setPrimarySubtitleID(const std::optional<QString> &value);
    QString primarySubtitleIDQml() const { return m_primarySubtitleID.value_or(QString()); }
    void setPrimarySubtitleIDQml(const QString &value) { setPrimarySubtitleID(value.isEmpty() ? std::nullopt : std::optional<QString>(value)); }
    const std::optional<QString> &secondarySubtitleID() const { return m_secondarySubtitleID; }
    void setSecondarySubtitleID(const std::optional<QString> &value);
    QString secondarySubtitleIDQml() const { return m_secondarySubtitleID.value_or(QString()); }
    void setSecondarySubtitleIDQml(const QString &value) { setSecondarySubtitleID(value.isEmpty() ? std::nullopt : std::optional<QString>(value)); }
    const QList<TVSubtitleCue> &primarySubtitleCues() const { return m_primarySubtitleCues; }
    void setPrimarySubtitleCues(const QList<TVSubtitleCue> &value);
    QVariant primarySubtitleCuesQml() const { return QVariant::fromValue(m_primarySubtitleCues); }
    const QList<TVSubtitleCue> &secondarySubtitleCues() const { return m_secondarySubtitleCues; }
    void setSecondarySubtitleCues(const QList<TVSubtitleCue> &value);
    QVariant secondarySubtitleCuesQml() const { return QVariant::fromValue(m_secondarySubtitleCues); }
    const std::optional<TVSubtitleCue> &activePrimaryCue() const { return m_activePrimaryCue; }
    void setActivePrimaryCue(const std::optional<TVSubtitleCue> &value);
    QVariant activePrimaryCueQml() const { return QVariant::fromValue(m_activePrimaryCue); }
    const std::optional<TVSubtitleCue> &activeSecondaryCue() const { return m_activeSecondaryCue; }
    void setActiveSecondaryCue(const std::optional<TVSubtitleCue> &value);
    QVariant activeSecondaryCueQml() const { return QVariant::fromValue(m_activeSecondaryCue); }
    const QList<SponsorSegment> &sponsorSegments() const { return m_sponsorSegments; }
    void setSponsorSegments(const QList<SponsorSegment> &value);
    QVariant sponsorSegmentsQml() const { return QVariant::fromValue(m_sponsorSegments); }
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
    bool isTuning() const { return m_isTuning; }
    void setIsTuning(bool value);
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
    bool isAirPlayPickerActive() const { return m_isAirPlayPickerActive; }
    void setIsAirPlayPickerActive(bool value);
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

    // ---- Player and comfort operations (+Capture.cpp) ----
    // Frame capture of the focused slot and the primary slot's playback rate.
    Q_INVOKABLE void captureCurrentFramePNG();
    Q_INVOKABLE void setPlaybackRate(double rate);
    Q_INVOKABLE void stepPlaybackRate(double delta);
    Q_INVOKABLE void cyclePlaybackRate();
    QString formattedPlaybackSpeed() const;
    // A rate as the control bar writes it: at most two decimals, no trailing
    // zeros, then "×" (1×, 1.25×, 2.5×).
    static QString formatPlaybackRate(float rate);
    // The label a capture is named after: world channel, profile channel,
    // programme title, else "NimbTV".
    QString captureLabel() const;

    // Window and player toggles (NimbTVViewModel.cpp).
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
    std::function<void()> onToggleSecondScreenRequested;
    // QML entries for the two callbacks views invoke.
    Q_INVOKABLE void requestFullscreenToggle();
    Q_INVOKABLE void requestSecondScreenToggle();
    // Whether the shell installed the second-screen handler (it does so before
    // any window loads); controls that throw to the second screen show only then.
    Q_PROPERTY(bool canToggleSecondScreen READ canToggleSecondScreen NOTIFY derivedStateChanged)
    bool canToggleSecondScreen() const { return bool(onToggleSecondScreenRequested); }

    // ---- Task slots (positions 118 to 129) ----
    TVTaskHandle tuneTask;
    TVTaskHandle toastHideTask;
    TVTaskHandle reconnectTask;

    // ---- Bookkeeping (positions 130 to 140; `cancellables` are the Qt
    // connections owned by this object) ----
    QSet<QString> triedHTTPFallbackURLs;
    QSet<QString> triedYouTubeFallbackChannelIDs;
    int reconnectAttemptCount = 0;
    std::optional<QString> lastSkippedSponsorID;
    float originalVolumeBeforeFade = 0.85f;

    // ---- Language ----
    // Stores the language, makes it the kit's current language (which announces
    // the change) and brings the default world country in line.
    void setLanguage(NimbLanguage language);
    Q_INVOKABLE void setLanguageCode(const QString &code);

    // ---- Derived state (recomputed on every read) ----
    std::optional<QUuid> activeChannelID() const;
    std::optional<int> activeChannelIndex() const;
    std::optional<TVChannel> activeChannel() const;
    std::optional<TVProgram> activeProgram() const;
    std::optional<TVUndoRecord> latestUndoRecord() const;
    TVAudioDSPConfig currentAudioDSPConfig() const;
    // nimbText of the two literals in the view model's language.
    Q_INVOKABLE QString t(const QString &en, const QString &tr) const;
    void openChannelsSidebar(TVChannelsViewScope scope);
    Q_INVOKABLE void openChannelsSidebarScope(const QString &rawScope);

    int activeChannelIndexQml() const { return activeChannelIndex().value_or(-1); }
    QString activeChannelName() const;
    QString activeChannelNumberText() const;
    QString activeProgramTitle() const;
    QString activeProgramCreator() const;
    int channelCount() const;
    QString latestUndoSummary() const;
    bool hasUndoRecord() const { return !m_deletionUndoStack.isEmpty(); }
    // The active profile's summary (see profileSummaryQml).
    QVariantMap activeProfileQml() const;
    // The active profile's channels as the multiview tile's menu lists them
    // (id, channelNumber, name, accentHex); built only when asked.
    Q_INVOKABLE QVariantList profileChannelMenuQml() const;
    // One channel of the active profile in the same form; empty when none has the id.
    Q_INVOKABLE QVariantMap profileChannelQml(const QString &id) const;
    QVariant activeChannelQml() const;
    QVariant activeProgramQml() const;
    bool isStageLive() const { return m_isStageLive; }
    // What the main stage shows: the world channel with its flag, else "CH 07 · "
    // and the profile channel's flag (when it has a two-letter country) and name,
    // else the programme title, else "NimbTV".
    QString currentBroadcastDisplayName() const;

    // ---- The multiview walls (TVMultiviewController) ----
    TVMultiviewController *multiview() const { return m_multiview; }

    // ---- forwards to the multiview controller, for QML until it reads the controller ----
    Q_PROPERTY(QList<QObject *> multiviewSlots READ multiviewSlotsQml NOTIFY multiviewSlotsChanged)
    Q_PROPERTY(QString multiviewLayout READ multiviewLayoutQml WRITE setMultiviewLayoutQml NOTIFY multiviewLayoutChanged)
    Q_PROPERTY(int focusedSlotIndex READ focusedSlotIndex WRITE focusMultiviewSlot NOTIFY focusedSlotIndexChanged)
    Q_PROPERTY(QList<QObject *> visibleMultiviewSlots READ visibleMultiviewSlotsQml NOTIFY visibleMultiviewSlotsChanged)
    Q_PROPERTY(TVSlotPlayer *focusedPlayerSlot READ focusedPlayerSlot NOTIFY focusedPlayerSlotChanged)
    Q_PROPERTY(QVariant multiviewWorldChannels READ multiviewWorldChannelsQml NOTIFY multiviewWorldChannelsChanged)
    Q_PROPERTY(QVariant multiviewWebURLs READ multiviewWebURLsQml NOTIFY multiviewWebURLsChanged)
    Q_PROPERTY(TVMosaicPresetListModel *mosaicPresetsModel READ mosaicPresetsModel CONSTANT)
    QList<QObject *> multiviewSlotsQml() const;
    QString multiviewLayoutQml() const;
    void setMultiviewLayoutQml(const QString &raw);
    int focusedSlotIndex() const;
    QList<QObject *> visibleMultiviewSlotsQml() const;
    TVSlotPlayer *focusedPlayerSlot() const;
    QVariant multiviewWorldChannelsQml() const;
    QVariant multiviewWebURLsQml() const;
    TVMosaicPresetListModel *mosaicPresetsModel() const;
    MultiviewLayout multiviewLayout() const;
    void setMultiviewLayout(MultiviewLayout layout);
    const QList<MultiviewMosaicPreset> &mosaicPresets() const;
    static QString layoutLabel(MultiviewLayout layout);
    void launchMosaicPreset(const MultiviewMosaicPreset &preset);
    Q_INVOKABLE void setMultiviewLayout(const QString &raw);
    Q_INVOKABLE void focusMultiviewSlot(int slotIndex);
    Q_INVOKABLE void zapMultiviewSlot(int slotIndex, int delta);
    Q_INVOKABLE void assignChannelID(const QString &channelID, int toSlotIndex, int mirrorIndex = 0);
    Q_INVOKABLE void retryMultiviewSlot(int slotIndex);
    Q_INVOKABLE void expandSlotToSingle(int slotIndex);
    Q_INVOKABLE QString displayTitleForSlot(int slotIndex) const;
    Q_INVOKABLE bool isSlotShowingLiveBadgeForSlot(int slotIndex) const;
    Q_INVOKABLE QUrl multiviewWebURLForSlot(int slotIndex) const;
    Q_INVOKABLE QStringList multiviewSlotSourceTitles(int slotIndex) const;
    Q_INVOKABLE void chooseMultiviewSlotSource(int slotIndex, int index);
    Q_INVOKABLE void saveCurrentMultiviewAsPreset(const QString &name);
    Q_INVOKABLE void launchMosaicPresetID(const QUuid &id);
    Q_INVOKABLE void deleteMosaicPreset(const QUuid &id);
Q_SIGNALS:
    void multiviewSlotsChanged();
    void multiviewLayoutChanged();
    void visibleMultiviewSlotsChanged();
    void focusedSlotIndexChanged();
    void focusedPlayerSlotChanged();
    void multiviewWorldChannelsChanged();
    void multiviewWebURLsChanged();
    void mosaicPresetsChanged();
public:
    // ---- end of the forwards to the multiview controller ----

    // ---- The chrome (TVChromeUIState) ----
    TVChromeUIState *chrome() const { return m_chrome; }
    // Forwarded to the chrome for the stage's and the library's operation
    // files until they talk to it themselves.
    void setIsWorldAtlasVisible(bool value);
    void setIsEPGGuideVisible(bool value);
    void setIsQuickJumpVisible(bool value);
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

    // ---- Tuning, zapping and programme stepping ----
    void tuneChannel(const QUuid &id, std::optional<int> programIndex = std::nullopt,
                     bool forceStartFromBeginning = false, std::optional<int> targetSlotIndex = std::nullopt);
    Q_INVOKABLE void tuneChannelID(const QUuid &id) { tuneChannel(id); }
    // One programme of a channel, from its beginning.
    Q_INVOKABLE void tuneChannelProgram(const QUuid &id, int programIndex) { tuneChannel(id, programIndex, true); }
    // True when the channel is in the active profile and its programme list was
    // kept or freshly stored; false when it is missing or the fetch failed.
    QCoro::Task<bool> populateChannelIfNeeded(QUuid channelID, bool forceRefresh);
    void prefetchNeighborStreams();
    Q_INVOKABLE void zapChannel(int delta);
    // The held zap key was let go: the channel where the keys came to rest
    // loads now, without the quiet time that otherwise tells the end of a burst
    // (remotes that send no release still wait for it).
    Q_INVOKABLE void zapKeysReleased();
    // The quiet time after which zaps that follow one another faster than it
    // count as one burst that has come to rest (tests lengthen it).
    void setZapQuietTimeMs(int ms) { m_zapQuietMs = std::max(1, ms); }
    Q_INVOKABLE void switchToLastChannel();
    Q_INVOKABLE void surfRandomChannel();
    Q_INVOKABLE void tuneChannelNumber(int number);
    Q_INVOKABLE void previousProgram();
    Q_INVOKABLE void nextProgram();

    // Constants of the tune.
    static constexpr int programFetchLimit = 16;
    static constexpr double liveProgramListStaleSeconds = 7200;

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

    // ---- Channel operations: subtitles, imports, edits (NimbTVViewModel+Imports.cpp, +Edits.cpp, +Overlays.cpp) ----
    // Programme overlays (+Overlays.cpp). Cue and SponsorBlock downloads are
    // one-off tasks; their results are applied only while the same track is
    // selected on the same programme (cues) or the same programme is loaded in
    // the primary slot (segments): a late answer never lands on newer state.
    Q_INVOKABLE void clearProgramOverlays();
    // Selects the primary track by settings.preferredPrimarySubLang (else the
    // first track) and, in dual mode, a different secondary track by
    // preferredSecondarySubLang. Nothing happens for an empty list.
    void loadPreferredSubtitles(const QList<TVSubtitleTrackInfo> &tracks);
    Q_INVOKABLE void reloadPreferredSubtitles() { loadPreferredSubtitles(m_availableSubtitles); }
    // None (or an empty id from QML) switches that line off.
    void selectPrimarySubtitle(const std::optional<QString> &trackID);
    void selectSecondarySubtitle(const std::optional<QString> &trackID);
    Q_INVOKABLE void selectPrimarySubtitleTrack(const QString &trackID);
    Q_INVOKABLE void selectSecondarySubtitleTrack(const QString &trackID);
    // Fetches SponsorBlock segments for an on-demand, non-IPTV programme when
    // both the global and the channel's switch are on.
    void loadSponsorSegmentsIfNeeded(const TVProgram &program, const TVChannel &channel);


private:
    QCoro::Task<void> runSubtitleCueFetch(bool primaryLine, quint64 request, TVSubtitleTrackInfo track);
    QCoro::Task<void> runSponsorSegmentFetch(TVProgram program);
    // What a discovery or stream-resolution call threw, for a toast; the tool's
    // own words go to the log.
    QString discoveryFailureText(const std::exception_ptr &error);

    // Bumped by every selection of a line and by clearProgramOverlays(); a cue
    // download applies its result only while its number is still current.
    quint64 m_primaryCueRequest = 0;
    quint64 m_secondaryCueRequest = 0;

public:
    // ---- end of channel operations ----

    // ---- World channel playback (+World.cpp) ----
    // Plays one stream of a world channel on the main stage (slot 0). Without a
    // slot index a focused secondary multiview slot takes the request; any slot
    // index keeps it on the main stage. Channels without a usable stream go to the
    // official web player (while the web stage exists) or a YouTube Live search.
    void tuneWorldChannel(const WorldIPTVChannel &channel, int streamIndex = 0, bool useHTTPFallback = false,
                          std::optional<int> targetSlotIndex = std::nullopt);
    Q_INVOKABLE void tuneWorldChannelID(const QString &worldChannelID, int streamIndex = 0);
    void zapWorldChannel(int delta);
    void switchToLastWorldChannel();
    Q_INVOKABLE void surfRandomWorldChannel();
    // Re-tunes the playing world channel on another of its streams, with a toast;
    // nothing without a world channel or for an index outside its streams.
    Q_INVOKABLE void switchActiveWorldStreamMirror(int streamIndex);
    // Broadcast sources of the main stage (+BroadcastSources.cpp): worked out on every read.
    QList<TVBroadcastSourceOption> activeBroadcastSources() const;
    std::optional<QString> activeBroadcastSourceID() const;
    QString activeBroadcastSourceBadge() const;
    Q_INVOKABLE void cycleToNextBroadcastSource();
    void switchActiveBroadcastSource(const TVBroadcastSourceOption &option);
    Q_INVOKABLE void switchActiveBroadcastSourceID(const QString &id);
    // The name of what the main stage shows: its world channel, its profile channel, its web page.
    QString stageDisplayName() const;
    // The catalog twin of a profile channel: guide id, then stream address, then
    // name key (within the channel's country when it has one).
    std::optional<WorldIPTVChannel> linkedWorldChannel(const TVChannel &channel) const;
    // Whether the official web player can be shown. The web stage of the main
    // window is not built yet: until it is, web-player steps count as unavailable.
    bool isOfficialWebPlayerAvailable(const WorldIPTVChannel &channel) const;
    // Searches YouTube for the channel's live broadcast (as tuneTask) and plays it.
    void tuneWorldChannelViaYouTubeLive(const WorldIPTVChannel &channel);
    // The broadcaster's web player instead of the video player, for the channel
    // as the main stage's world channel: on the whole stage in the single
    // layout, in the primary slot's tile otherwise. An error toast when the
    // channel has no web address.
    void openOfficialWebBroadcast(const WorldIPTVChannel &channel);
    // Takes the web player away again (stage and tile 0); starts no player.
    Q_INVOKABLE void closeOfficialWebBroadcast();

    // ---- The main stage's web page ----
    // The main stage stops showing a web page (its own or the multiview's tile 0).
    void leaveMainStageWebMode();
    // A new tune of the main stage replaces the one still resolving and any
    // reconnect waiting for its pause.
    void cancelPendingMainStageTunes();
    // Before a web page takes the main stage: no pending tune, the primary
    // slot stopped, no overlay or tuning indicator above the page.
    void clearMainStageForWebPage();
    // A web page on the main stage: the primary slot's tile in a multiview
    // layout (the full stage closed), else the full stage with the title.
    void showMainStageWebPage(const QUrl &address, const QString &title);
    // Whether the folded line-up the sidebar's search needs is ready (tests).
    bool isSidebarSearchIndexReady() const;

    // ---- Stream failover of the main stage (+WorldFailover.cpp) ----
    // Starts the next alternative for the primary slot's failed stream; false
    // when none is left (the reconnect policy takes over).
    bool tryNextStreamMirrorOnFailure();
    // Plain http may replace https only for an address without credentials.
    static bool mayFallBackToPlainHTTP(const QUrl &url, const QMap<QString, QString> &headers);
    // A world channel shown in its official web player rather than a stream: it
    // has a page and no streams, is marked degraded, or every stream is dead.
    static bool prefersWebPlayer(const WorldIPTVChannel &world);

    // ---- The world controller (TVWorldController) ----
    TVWorldController *world() const { return m_world; }
    // World channels the stage shows or hands to multiview (+World.cpp).
    bool isActiveWorldChannelPinned() const;
    // Pins the world channel (and the stage's world channel) into the active
    // profile and plays it in a multiview tile, opening a layout when needed.
    void sendWorldChannelToMultiview(const WorldIPTVChannel &channel);
    // QML entries by catalog channel id (see TVWorldController::worldChannelForEntry);
    // an unknown id does nothing.
    Q_INVOKABLE void sendWorldChannelIDToMultiview(const QString &worldChannelID);
    Q_INVOKABLE void tuneWorldChannelIDViaYouTubeLive(const QString &worldChannelID);
    std::optional<XMLTVChannelSchedule> xmltvScheduleForActiveBroadcast() const;

    // ---- forwards to the world controller, for QML until it reads the controller ----
    Q_PROPERTY(bool isLoadingWorldCatalog READ isLoadingWorldCatalog NOTIFY isLoadingWorldCatalogChanged)
    Q_PROPERTY(QString worldCatalogError READ worldCatalogErrorQml NOTIFY worldCatalogErrorChanged)
    Q_PROPERTY(QStringList worldFavoriteChannelIDs READ worldFavoriteChannelIDsQml NOTIFY worldFavoriteChannelIDsChanged)
    Q_PROPERTY(bool worldSearchUsedIntuitiveFallback READ worldSearchUsedIntuitiveFallback NOTIFY worldSearchUsedIntuitiveFallbackChanged)
    Q_PROPERTY(bool worldSearchRelaxedScope READ worldSearchRelaxedScope NOTIFY worldSearchRelaxedScopeChanged)
    Q_PROPERTY(bool isCheckingVisibleWorldHealth READ isCheckingVisibleWorldHealth NOTIFY isCheckingVisibleWorldHealthChanged)
    Q_PROPERTY(QString plainHTTPWarningText READ plainHTTPWarningText NOTIFY plainHTTPWarningTextChanged)
    bool isLoadingWorldCatalog() const;
    QString worldCatalogErrorQml() const;
    QStringList worldFavoriteChannelIDsQml() const;
    bool worldSearchUsedIntuitiveFallback() const;
    bool worldSearchRelaxedScope() const;
    bool isCheckingVisibleWorldHealth() const;
    QString plainHTTPWarningText() const;
    // What the views' C++ adapters read and call.
    const std::optional<WorldIPTVCatalogSnapshot> &worldCatalog() const;
    const TVWorldCountryMap &worldCountriesByCode() const;
    const WorldIPTVFilterState &worldFilter() const;
    const QSet<QString> &worldFavoriteChannelIDs() const;
    const WorldIPTVChannelSelection &worldFilteredCache() const;
    const QList<DynamicTVSourceEntry> &customCatalogSources() const;
    QList<WorldIPTVCountry> worldQuickCountries() const;
    bool isWorldChannelPinnedInActiveProfile(const WorldIPTVChannel &channel) const;
    TVChannelHealthStatus effectiveWorldChannelHealth(const WorldIPTVChannel &channel) const;
    int popularityStars(const WorldIPTVChannel &channel) const;
    void toggleWorldFavorite(const WorldIPTVChannel &channel);
    std::optional<QUuid> pinWorldChannelToActiveProfile(const WorldIPTVChannel &channel, bool autoTune);
    Q_INVOKABLE void loadWorldIPTVCatalogIfNeeded(bool forceRefresh = false);
    Q_INVOKABLE void syncAllChannelsFromQuenvaris(bool forceRefresh, bool silentWhenUnchanged);
    Q_INVOKABLE void selectWorldCountryCode(const QString &code);
    Q_INVOKABLE void selectWorldCategoryID(const QString &categoryID);
    Q_INVOKABLE void selectWorldSortOrderRaw(const QString &raw);
    Q_INVOKABLE void setWorldSearchQuery(const QString &query);
    Q_INVOKABLE void setWorldFilterSwitch(const QString &name, bool on);
    Q_INVOKABLE void setWorldMinimumStars(int stars);
    Q_INVOKABLE void resetWorldFilter();
    Q_INVOKABLE void verifyVisibleWorldChannelsHealth(int limit = 36);
    Q_INVOKABLE QString effectiveQuenvarisCatalogURL() const;
    Q_INVOKABLE static bool needsPlainHTTPConfirmation(const QString &address);
    Q_INVOKABLE bool setQuenvarisCatalogURLText(const QString &value, bool plainHTTPConfirmed = false);
    Q_INVOKABLE bool addCustomDynamicSourceText(const QString &name, const QString &urlString,
                                                const QString &countryCode, bool plainHTTPConfirmed = false);
    Q_INVOKABLE void toggleCustomDynamicSource(const QUuid &id);
    Q_INVOKABLE void removeCustomDynamicSource(const QUuid &id);
    Q_INVOKABLE void toggleWorldFavoriteID(const QString &worldChannelID);
    Q_INVOKABLE void pinWorldChannelIDToActiveProfile(const QString &worldChannelID);
    Q_INVOKABLE void createProfileFromCurrentWorldFilter();
Q_SIGNALS:
    // Re-sent from the controller's signals of the same names (wireAreas()).
    void worldCatalogChanged();
    void worldCountriesByCodeChanged();
    void isLoadingWorldCatalogChanged();
    void worldCatalogErrorChanged();
    void worldFilterChanged();
    void worldFavoriteChannelIDsChanged();
    void worldFilteredCacheChanged();
    void worldSearchUsedIntuitiveFallbackChanged();
    void worldSearchRelaxedScopeChanged();
    void worldLocalHealthOverridesChanged();
    void isCheckingVisibleWorldHealthChanged();
    void customCatalogSourcesChanged();
    // The controller's language changed: QML re-reads before the controller has
    // followed the view model's languageChanged.
    void plainHTTPWarningTextChanged();
public:
    // ---- end of forwards to the world controller ----

    // ---- The services (TVServicesController) ----
    TVServicesController *services() const { return m_services; }

    // ---- forwards to the services controller, for QML until it reads the controller ----
    Q_PROPERTY(bool isPhoneRemoteRunning READ isPhoneRemoteRunning NOTIFY isPhoneRemoteRunningChanged)
    Q_PROPERTY(QString phoneRemoteURL READ phoneRemoteURLQml NOTIFY phoneRemoteURLChanged)
    Q_PROPERTY(QString phoneRemotePIN READ phoneRemotePIN NOTIFY phoneRemotePINChanged)
    Q_PROPERTY(bool isUpdateBannerDismissed READ isUpdateBannerDismissed NOTIFY isUpdateBannerDismissedChanged)
    Q_PROPERTY(QVariant availableAppUpdate READ availableAppUpdateQml NOTIFY availableAppUpdateChanged)
    Q_PROPERTY(QVariantMap settings READ settingsQml NOTIFY settingsChanged)
    Q_PROPERTY(bool isCheckingUpdates READ isCheckingUpdates NOTIFY isCheckingUpdatesChanged)
    bool isPhoneRemoteRunning() const;
    QString phoneRemoteURLQml() const;
    QString phoneRemotePIN() const;
    bool isUpdateBannerDismissed() const;
    QVariant availableAppUpdateQml() const;
    QVariantMap settingsQml() const;
    bool isCheckingUpdates() const;
    Q_INVOKABLE void togglePhoneRemote();
    Q_INVOKABLE void startPhoneRemote();
    Q_INVOKABLE void checkForUpdatesNow();
    Q_INVOKABLE void installOrOpenAvailableAppUpdate();
    Q_INVOKABLE void runIPTVHealthCheck();
    Q_INVOKABLE void purgeDeadIPTVChannels();
    Q_INVOKABLE void toggleDVRRecording(int durationMinutes = 0);
    Q_INVOKABLE void startRecordingWorldChannelID(const QString &worldChannelID, int durationMinutes);
    Q_INVOKABLE void startRecordingProfileChannelID(const QUuid &id, int durationMinutes);
    Q_INVOKABLE void setPauseVideoWhenMinimized(bool enabled);
    Q_INVOKABLE void clearLogoImageCache();
    Q_INVOKABLE void toggleSubtitles();
    Q_INVOKABLE void toggleRadioMode();
    Q_INVOKABLE void togglePinOnTop();
    Q_INVOKABLE void resetVideoComfort();
    Q_INVOKABLE void likeCurrentProgram();
    Q_INVOKABLE void dislikeAndSkipCurrentProgram();
Q_SIGNALS:
    // Re-sent from the controller's signals of the same names (wireServices()).
    void isPhoneRemoteRunningChanged();
    void phoneRemoteURLChanged();
    void phoneRemotePINChanged();
    void isUpdateBannerDismissedChanged();
    void availableAppUpdateChanged();
    void settingsChanged();
    void isCheckingUpdatesChanged();
public:
    // ---- end of forwards to the services controller ----

    // ---- The library (TVLibraryController) ----
    TVLibraryController *library() const { return m_library; }

    // ---- forwards to the library controller, for QML until it reads the controller ----
    Q_PROPERTY(QVariantList profiles READ profilesQml NOTIFY profilesChanged)
    // The digest as the panel reads it (title, chapterPoints, keySentences), or
    // nothing; views only close it, by writing null.
    Q_PROPERTY(QVariant activeCatchUpDigest READ activeCatchUpDigestQml WRITE setActiveCatchUpDigestQml
                   NOTIFY activeCatchUpDigestChanged)
    Q_PROPERTY(QVariant pendingPINPrompt READ pendingPINPromptQml NOTIFY pendingPINPromptChanged)
    QVariantList profilesQml() const;
    QVariant activeCatchUpDigestQml() const;
    void setActiveCatchUpDigestQml(const QVariant &value);
    QVariant pendingPINPromptQml() const;
    Q_INVOKABLE void presentImportM3UPanel();
    Q_INVOKABLE void addChannels(const QString &text, bool forceLive = false, bool autoTuneFirst = true);
    Q_INVOKABLE void moveChannel(const QUuid &id, int direction);
    Q_INVOKABLE void updateChannelFilterRaw(const QUuid &id, const QString &duration, const QString &freshness,
                                            const QString &language, const QString &quality,
                                            bool sponsorBlockEnabled, bool refreshImmediately);
    Q_INVOKABLE void refreshChannel(const QUuid &id, bool autoPlay = false);
    Q_INVOKABLE void removeChannel(const QUuid &id);
    Q_INVOKABLE void requestSwitchProfile(const QUuid &id);
    Q_INVOKABLE void saveCurrentPhraseNote(const QString &customComment = QString());
    Q_INVOKABLE void showCatchUpDigest();
    Q_INVOKABLE void deletePhraseNote(const QUuid &id);
    Q_INVOKABLE void exportPhraseNotesMarkdown();
    Q_INVOKABLE void exportPhraseNotesJSON();
    Q_INVOKABLE void presentSelectSyncFolderPanel();
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void clearSyncFolder();
    Q_INVOKABLE void presentImportYouTubeSubscriptionsCSVPanel();
    Q_INVOKABLE void clearWatchAndDislikeHistory();
    Q_INVOKABLE void presentExportNimbTVBundlePanel();
    Q_INVOKABLE void presentImportNimbTVBundlePanel();
    Q_INVOKABLE void toggleScheduleRule(const QUuid &id);
    Q_INVOKABLE void deleteScheduleRule(const QUuid &id);
    Q_INVOKABLE void toggleScheduledDVR(const QUuid &id);
    Q_INVOKABLE void deleteScheduledDVR(const QUuid &id);
    Q_INVOKABLE void presentAddLocalFolderChannelPanel();
Q_SIGNALS:
    void profilesChanged();
    void activeCatchUpDigestChanged();
    void pendingPINPromptChanged();
public:
    // ---- end of the forwards to the library controller ----

    // ---- Library and feature operations used across the files above ----
    // The label "REC" of the window's recording badge; empty when none is shown.
    QString recordingBadgeLabel() const { return m_recordingBadgeLabel; }

    // ---- Live rewind and replay clips (+Timeshift.cpp) ----
    // All act on the primary slot only and report through toasts.
    int timeshiftBufferMinutes() const;
    QString liveBroadcastTitle() const;
    bool isActiveProgramFavorite() const;
    // Starts the buffer for that live http(s) source while live rewind is on and
    // ffmpeg exists; a buffer already running for the same address and limits
    // is kept.
    void startTimeshiftForActiveLiveStreamIfEnabled(const QUrl &streamURL, const QMap<QString, QString> &httpHeaders);
    Q_INVOKABLE void setTimeshiftEnabled(bool enabled);
    // Clamped to 1...30 minutes.
    Q_INVOKABLE void setTimeshiftBufferMinutes(int minutes);
    // Back to the live source, the cache folder emptied, buffering restarted
    // when the slot was playing live.
    Q_INVOKABLE void clearTimeshiftCache();
    // Steps shorter than 1 s count as 1 s.
    Q_INVOKABLE void rewindBroadcast(double seconds);
    Q_INVOKABLE void forwardBroadcast(double seconds);
    // 2.5 s behind live or less means the live edge.
    Q_INVOKABLE void scrubLiveTimeshift(double behindLiveSeconds);
    Q_INVOKABLE void returnToLiveEdge();
    // The last `seconds` (at least 10; none: the buffer length) as a clip in
    // the recordings folder; the outcome goes to handleRecordingFinished.
    Q_INVOKABLE void saveReplayClip();
    void saveReplayClip(std::optional<int> seconds);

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
    // ---- Stream issues and reconnects (+Reconnect.cpp) ----
    // The primary slot's stream-issue policy: mirror failover first; then the
    // next programme of an on-demand channel, or a reconnect of a live one after
    // 2, 4 and 8 s (world channels 2 and 4 s) re-tuning slot 0; at give-up an
    // IPTV channel of the profile is marked dead. Every issue the policy does
    // not answer with a reconnect, a failover or the next programme is shown as
    // an error toast. Issues of other slots belong to multiview. The counter
    // returns to 0 after 30 s of play since the live stream became ready.
    void handleStreamIssue(int slotIndex, const std::optional<QString> &reason);
    static constexpr int profileReconnectAttempts = 3;
    static constexpr int worldReconnectAttempts = 2;
    static constexpr int reconnectCounterResetMs = 30000;

private:
    void markChannelHealth(const QUuid &id, TVChannelHealthStatus status);
    void noteLiveStreamReady();
    void scheduleReconnect(int pauseMs, std::function<void(NimbTVViewModel &)> retune);
    void showStreamIssueToast(const std::optional<QString> &reason);
    // What a stream issue means for the user: "Stream stalled" or the slot's
    // worded failure ("Stream failed to load: Connection refused by ...").
    static bool isStall(const std::optional<QString> &reason);
    QString issueHeadline(const std::optional<QString> &reason) const;
    // After giving a channel up: the slot keeps the channel and the reason, nothing else.
    void takeStageOffAir(const QString &why);
    TVTaskHandle m_reconnectCounterResetTask;
    // Since the last tune of the main stage: tunes that follow one another
    // faster than a key repeats load only where the keys come to rest.
    QElapsedTimer m_sinceMainStageTune;
    bool m_zapKeysReleased = false;
    int m_zapQuietMs = 100;

public:
    // ---- The channel counts and the sidebar's lists (+ChannelLists.cpp) ----
    Q_PROPERTY(int iptvChannelCount READ iptvChannelCount NOTIFY derivedStateChanged)
    Q_PROPERTY(int deadIPTVChannelCount READ deadIPTVChannelCount NOTIFY derivedStateChanged)
    Q_PROPERTY(QStringList availableCategoryGroups READ availableCategoryGroups NOTIFY derivedStateChanged)
    int iptvChannelCount() const;
    int deadIPTVChannelCount() const;
    QStringList availableCategoryGroups() const;
    SidebarChannelSearchResult sidebarSearchResult() const;
    QList<TVChannel> filteredChannels() const;
    // The search result the sidebar shows (its profile channels are the rows
    // of channelsModel), kept current with the search text, the category group,
    // the library, the catalog and the language; sidebarSearchShownChanged
    // when it changes. A selected group the active profile no longer has
    // counts as none.
    const SidebarChannelSearchResult &shownSidebarSearch() const { return m_shownSidebarSearch; }

private:

public:
    // ---- Quick jump (+QuickJump.cpp) ----
    // Closes the palette and acts on the result; results of another profile
    // switch to it first, after the PIN when the active profile is locked.
    void executeQuickJump(const QuickJumpSearchItem &item);
    // The palette's search index over every profile, the mosaic presets and the
    // world catalog, built on a worker a moment after any of them changed and
    // kept between openings; null until the first is built.
    std::shared_ptr<const QuickJumpSearchIndex> quickJumpSearchIndex() const { return m_quickJumpIndexSlot.current(); }
    Q_INVOKABLE void toggleAirPlayPicker();

public:
private:
    // Live rewind: in timeshift playback with a programme, reload the live
    // source in the primary slot (timeshift playback keeps its address).
    void leaveTimeshiftForLiveSource();
    QCoro::Task<void> runScheduledRecordingStart(ScheduledDVRRule rule, TVChannel channel);

signals:
    // Sent before every change of a published member, and when the primary
    // slot's or the recorder's published state changes.
    void objectWillChange();
    void derivedStateChanged();
    // The stage moved to another channel of the active profile (or its last
    // channel changed); the profiles themselves did not change.
    void activeChannelChanged();
    void recordingBadgeLabelChanged();
    void isStageLiveChanged();
    void languageChanged();
    void sidebarChannelSearchChanged();
    void sidebarSearchShownChanged();
    // A new palette search index is in place.
    void quickJumpSearchIndexChanged();
    void activeWorldChannelChanged();
    void activeWorldStreamIndexChanged();
    void lastWorldChannelChanged();
    void isWorldAtlas3DModeChanged();
    void activeWebBroadcastURLChanged();
    void activeWebBroadcastTitleChanged();
    void activeChaptersChanged();
    void currentChapterChanged();
    void availableSubtitlesChanged();
    void primarySubtitleIDChanged();
    void secondarySubtitleIDChanged();
    void primarySubtitleCuesChanged();
    void secondarySubtitleCuesChanged();
    void activePrimaryCueChanged();
    void activeSecondaryCueChanged();
    void sponsorSegmentsChanged();
    void selectedSidebarTabChanged();
    void channelsViewScopeChanged();
    void selectedCategoryGroupChanged();
    void isTuningChanged();
    void isRefreshingGuideChanged();
    void isCompactMiniTVChanged();
    void isFullScreenChanged();
    void isSecondScreenModeActiveChanged();
    void secondScreenNameChanged();
    void isAirPlayPickerActiveChanged();
    void connectedGamepadNameChanged();
    void toastMessageChanged();
    void toastIsErrorChanged();
    void toastCanUndoChanged();
    void deletionUndoStackChanged();
    void isUndoBannerDismissedChanged();

private:
    void wirePrimarySlotCallbacks();
    // The throw-away channel that looks up a world channel's official YouTube live broadcast.
    static TVChannel youtubeLiveDiscoveryChannel(const WorldIPTVChannel &channel);
    void wireLanguageObserver();
    // The library file's troubles reach the user: a file moved aside at start
    // (an error toast naming the kept file) and a failed save (an error toast
    // that stays, coming back after other toasts, until a save succeeds).
    void wireLibraryStoreReports();
    void showLibraryWriteFailure();
    void handlePrimaryPlaybackTick(double seconds);
    void handlePlaybackEnded();
    void setRecordingBadgeLabel(const QString &label);
    void refreshStageLive();
    bool previousChannelChanged(const QUuid &to) const;
    // Quality a channel is resolved at: audio only in radio mode, else its own.
    TVQualityPreference resolutionQuality(const TVChannel &channel) const;
    QCoro::Task<void> runTuneTask(TVTaskHandle token, QUuid id, std::optional<int> programIndex,
                                  bool forceStartFromBeginning,
                                  bool waitForKeysToRest);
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
    // Every rule that crosses areas: what the chrome asks of the stage and the
    // library, and what they tell it. Connected once, at construction.
    void wireAreas();
    void wireMultiview();
    void wireServices();
    void wireLibrary();
    NimbAppLogger *m_logger = nullptr;
    TVSlotPlayer *m_primarySlot = nullptr;
    TVChannelListModel *m_channelsModel = nullptr;
    // The sidebar's search: its result as shown, and the folded profile and
    // catalog it searches per keystroke (null until a query needs it, dropped
    // when the profile's channels or the catalog change).
    SidebarChannelSearchResult m_shownSidebarSearch{};
    std::shared_ptr<const SidebarChannelSearchIndex> m_sidebarSearchIndex{};
    // Folding a large line-up takes seconds: once the line-up has been quiet
    // for a moment, a worker folds it ahead of the first keystroke. A build is
    // used only for the line-up it was started from (its generation).
    struct SidebarSearchIndexBuild
    {
        quint64 generation = 0;
        SidebarChannelSearchIndex index;
    };
    SearchIndexSlot<SidebarSearchIndexBuild> m_sidebarSearchIndexSlot;
    quint64 m_sidebarSearchIndexGeneration = 0;
    QTimer *m_sidebarSearchIndexPrebuildTimer = nullptr;
    void dropSidebarSearchIndex();
    void prebuildSidebarSearchIndex();
    SearchIndexSlot<QuickJumpSearchIndex> m_quickJumpIndexSlot;
    QTimer *m_quickJumpIndexTimer = nullptr;
    void rebuildQuickJumpSearchIndex();
    void refreshShownSidebarSearch();
    void refreshChannelRows();

    NimbLanguage m_language{};
    QString m_sidebarChannelSearch{};
    std::optional<WorldIPTVChannel> m_activeWorldChannel{};
    int m_activeWorldStreamIndex{0};
    std::optional<WorldIPTVChannel> m_lastWorldChannel{};
    bool m_isWorldAtlas3DMode{false};
    std::optional<QUrl> m_activeWebBroadcastURL{};
    std::optional<QString> m_activeWebBroadcastTitle{};
    QList<TVChapter> m_activeChapters{};
    std::optional<TVChapter> m_currentChapter{};
    QList<TVSubtitleTrackInfo> m_availableSubtitles{};
    std::optional<QString> m_primarySubtitleID{};
    std::optional<QString> m_secondarySubtitleID{};
    QList<TVSubtitleCue> m_primarySubtitleCues{};
    QList<TVSubtitleCue> m_secondarySubtitleCues{};
    std::optional<TVSubtitleCue> m_activePrimaryCue{};
    std::optional<TVSubtitleCue> m_activeSecondaryCue{};
    QList<SponsorSegment> m_sponsorSegments{};
    TVSidebarTab m_selectedSidebarTab{TVSidebarTab::channels};
    TVChannelsViewScope m_channelsViewScope{TVChannelsViewScope::myList};
    std::optional<QString> m_selectedCategoryGroup{};
    bool m_isTuning{false};
    bool m_isRefreshingGuide{false};
    bool m_isCompactMiniTV{false};
    bool m_wasSidebarVisibleBeforeMiniTV{false};
    bool m_isFullScreen{false};
    bool m_isSecondScreenModeActive{false};
    QString m_secondScreenName{};
    bool m_isAirPlayPickerActive{false};
    std::optional<QString> m_connectedGamepadName{};
    std::optional<QString> m_toastMessage{};
    bool m_toastIsError{false};
    bool m_toastCanUndo{false};
    TVDeletionUndoStack m_deletionUndoStack{30};
    bool m_isUndoBannerDismissed{false};

    // What the world controller asks of the library and the stage (wired in wireAreas()).
    void refreshStaleYouTubeLiveChannelsInBackground();
    // A profile made from the world list joins the library and, unless the
    // active profile is PIN-locked, becomes the active one with its first channel tuned.
    void addProfileFromWorldList(const TVProfile &profile);
    // The stage's world channel takes its corrected catalog record, if among them.
    void takeCorrectedWorldChannels(const QHash<QString, WorldIPTVChannel> &corrected);
    // The main stage's world channels before a YouTube Live search: a search that
    // fails gives them back, since the stage still plays what it played.
    struct WorldStageBefore
    {
        std::optional<WorldIPTVChannel> active;
        int streamIndex = 0;
        std::optional<WorldIPTVChannel> last;
    };
    QCoro::Task<void> runYouTubeLiveTune(TVTaskHandle token, WorldIPTVChannel channel, TVChannel discovery,
                                         TVQualityPreference quality, WorldStageBefore before);
    // What zapping and surfing walk: the filtered list, else the whole catalog.
    WorldIPTVChannelSelection worldZapList() const;

    std::function<QDateTime()> m_clock;
    std::shared_ptr<TVTimerSource> m_timers;
    QString m_recordingBadgeLabel;
    bool m_isStageLive = false;
    bool m_didTearDown = false;
};
