// Construction and start-up, the wiring of the areas, the primary slot's
// notifies, the window and player toggles, derived state and the published
// setters. Toast and undo, persistence and teardown, and the channel list
// with quick jump live in NimbTVViewModel+*.cpp.

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"

#include "IPTVHealthService.h"
#include "NimbJson.h"
#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVGuideHelper.h"
#include "TVMultiviewController.h"
#include "TVImageCache.h"
#include "PhoneRemoteServer.h"
#include "TVProfileStore.h"
#include "TVRecorderError.h"
#include "TVServicesController.h"
#include "TVPipelineReaper.h"
#include "TVSlotPlayer.h"
#include "TVStageController.h"
#include "TVStageRules.h"
#include "NimbTVUpdateService.h"
#include "TVWorldController.h"
#include "XtreamAndXMLTVService.h"
#include "YouTubeDiscoveryService.h"
#include "TVRecorderService.h"
#include "QuickJumpSearchEngine.h"
#include "NimbAppLogger.h"
#include "TVChannelListModel.h"
#include "TVPiPBridge.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

// ---------------------------------------------------------------------------
// Construction

NimbTVViewModel::NimbTVViewModel(TVProfileStore *store, YouTubeDiscoveryService *discovery,
                                 SponsorBlockService *sponsorBlock, PhoneRemoteServer *phoneServer,
                                 IPTVHealthService *healthService, XtreamAndXMLTVService *xtreamService,
                                 WorldIPTVCatalogService *worldCatalogService, NimbTVUpdateService *updateService,
                                 TVRecorderService *recorder, TVTimeshiftService *timeshift,
                                 TVPlaybackBackend::SinkFactory primaryVideoSinks, QObject *parent)
    : QObject(parent)
{
    // The controllers are children of the view model, which deletes them as their QObject parent.
    // The order matters in one place: m_logger must be set before the stage and the services are
    // built, because both take it by dereference.
    m_pipBridge = new TVPiPBridge(this);
    m_chrome = new TVChromeUIState(this);
    m_multiview = new TVMultiviewController(this);
    m_world = new TVWorldController(worldCatalogService, healthService, this);
    m_logger = &NimbAppLogger::shared(QStringLiteral("NimbTV"));
    m_stage = new TVStageController(discovery, sponsorBlock, timeshift, *m_logger, std::move(primaryVideoSinks), this);
    m_channelsModel = new TVChannelListModel(this);
    // Read before the wiring below, which passes m_language to the controllers once and then
    // follows languageChanged for later values.
    m_language = NimbLanguage::current();
    // The default clock gives UTC; setClock can replace it together with the timers.
    m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_timers = TVTimerSource::system();

    // The services handed in are kept as plain pointers and are not given a parent here, so their
    // lifetime is the caller's concern.
    m_store = store;
    m_discovery = discovery;
    m_sponsorBlock = sponsorBlock;
    m_phoneServer = phoneServer;
    m_healthService = healthService;
    m_xtreamService = xtreamService;
    m_worldCatalogService = worldCatalogService;
    m_updateService = updateService;
    m_recorder = recorder;
    m_timeshift = timeshift;
    m_services = new TVServicesController({phoneServer, healthService, updateService, recorder, discovery}, *m_logger, this);

    // The library is read once; from here on the published state is the library.
    const TVLibrarySnapshot snapshot = m_store->currentSnapshot();
    m_library = new TVLibraryController(m_store, m_xtreamService, m_discovery, snapshot, this);
    // Parts of the file owned by other areas are dealt out here, after the library has taken its
    // own snapshot. The settings must be in place before the performance profile is read below.
    m_services->setSettings(snapshot.settings);
    m_multiview->setMosaicPresets(snapshot.mosaicPresets);
    m_world->setWorldFavoriteChannelIDs(
        QSet<QString>(snapshot.worldFavoriteChannelIDs.cbegin(), snapshot.worldFavoriteChannelIDs.cend()));
    m_world->setQuenvarisCatalogURL(snapshot.quenvarisCatalogURL);
    m_world->setCustomCatalogSources(snapshot.customCatalogSources);

    m_stage->primarySlot()->applyPerformanceProfile(m_services->settings().performanceProfile);
    if (TVImageCache *cache = TVImageCache::shared())
        cache->updateMemoryLimit(imageCacheLimitBytes(m_services->settings().performanceProfile));

    // The start-up profile only picks the channel list's scope; the active id is
    // left as stored.
    const TVProfile *startupProfile = nullptr;
    // Looks for the profile with the stored active ID and keeps a pointer into snapshot.profiles.
    // The pointer is valid because the snapshot is const and lives to the end of the constructor.
    for (const TVProfile &profile : std::as_const(snapshot.profiles)) {
        if (profile.id == snapshot.activeProfileID) {
            startupProfile = &profile;
            break;
        }
    }
    // An active ID that matches no profile falls back to the first one; with no profiles the
    // pointer stays null.
    if (!startupProfile && !snapshot.profiles.isEmpty())
        startupProfile = &snapshot.profiles.first();
    // The members are written directly rather than through their setters; nothing is connected
    // yet, so a signal would reach nobody.
    m_selectedSidebarTab = TVSidebarTab::channels;
    // A missing or empty start-up profile opens the world list, a profile with at least one
    // channel opens the user's own list.
    m_channelsViewScope = (!startupProfile || startupProfile->channels.isEmpty()) ? TVChannelsViewScope::world
                                                                                  : TVChannelsViewScope::myList;

    // The channel list's rows follow the library's sidebar search (which follows
    // the profiles by itself), and a write of the profiles or a tune may move
    // their mark.
    TVSidebarSearchController *const sidebarSearch = m_library->sidebarSearch();
    connect(sidebarSearch, &TVSidebarSearchController::sidebarSearchShownChanged, this,
            &NimbTVViewModel::refreshChannelRows);
    // The signals can share one loop because their member pointers have the same type; a signal
    // with other parameters would not fit the list.
    for (auto signal : { &TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged,
             &TVLibraryController::stageChannelChanged, &TVLibraryController::xmltvScheduleIndexChanged })
        connect(m_library, signal, this, &NimbTVViewModel::refreshChannelRows);
    // The sidebar's search follows its group, the catalog and the language (the
    // library and its search take a new language here); the rows' marks follow
    // the recorder, probes and multiview.
    for (auto signal : {&TVWorldController::worldCatalogChanged, &TVWorldController::worldCountriesByCodeChanged})
        connect(m_world, signal, sidebarSearch, &TVSidebarSearchController::refoldSidebarLineUp);
    connect(this, &NimbTVViewModel::selectedCategoryGroupChanged, sidebarSearch,
            &TVSidebarSearchController::refreshSidebarSearch);
    // Two steps in one handler fix the order: the library takes the language first, so the
    // refreshed search already works in the new one.
    connect(this, &NimbTVViewModel::languageChanged, m_library, [this] {
        m_library->setLanguage(m_language);
        m_library->sidebarSearch()->refreshSidebarSearch();
    });
    connect(m_world, &TVWorldController::worldLocalHealthOverridesChanged, sidebarSearch,
            &TVSidebarSearchController::refreshSidebarSearch);
    connect(m_services, &TVServicesController::iptvLatenciesMsChanged, this, &NimbTVViewModel::refreshChannelRows);
    for (auto signal : {&TVMultiviewController::multiviewLayoutChanged, &TVMultiviewController::focusedSlotIndexChanged,
                        &TVMultiviewController::multiviewSlotsChanged})
        connect(m_multiview, signal, this, &NimbTVViewModel::refreshChannelRows);
    // Every player on screen moves the marks when its channel changes: the
    // stage's, and each tile's as the wall makes it (a tile's assignment, zap
    // or clearing changes no property of the wall itself).
    connect(m_stage->primarySlot(), &TVSlotPlayer::channelIDChanged, this, &NimbTVViewModel::refreshChannelRows);
    // Runs again at each change of the wall, possibly with the same tiles. Qt::UniqueConnection
    // refuses a second identical connection, so one channel change leads to one refresh; it needs
    // a member function as the slot, since Qt cannot compare lambdas.
    connect(m_multiview, &TVMultiviewController::multiviewSlotsChanged, this, [this] {
        for (TVSlotPlayer *slot : m_multiview->multiviewSlots())
            connect(slot, &TVSlotPlayer::channelIDChanged, this, &NimbTVViewModel::refreshChannelRows,
                    Qt::UniqueConnection);
    });
    // The recorder is optional here, so its signals are connected only when there is one.
    if (m_recorder) {
        connect(m_recorder, &TVRecorderService::isRecordingChanged, this, &NimbTVViewModel::refreshChannelRows);
        connect(m_recorder, &TVRecorderService::recordingChannelKeyChanged, this, &NimbTVViewModel::refreshChannelRows);
    }
    // The undo summary speaks the view model's language.
    connect(this, &NimbTVViewModel::languageChanged, this, [this] { announceUndoStack(hasUndoRecord()); });
    refreshChannelRows(); // the rows of the library's first search
    // The palette's index follows everything it searches, a moment after the last change.
    m_quickJumpIndexTimer = new QTimer(this);
    // Each start of a running single-shot timer begins its 400 ms anew. Changes at 0, 200 and 350
    // ms therefore lead to one rebuild at 750 ms.
    m_quickJumpIndexTimer->setSingleShot(true);
    m_quickJumpIndexTimer->setInterval(400);
    connect(m_quickJumpIndexTimer, &QTimer::timeout, this, &NimbTVViewModel::rebuildQuickJumpSearchIndex);
    // qOverload<>() picks the start() without arguments; QTimer also has overloads that take an
    // interval, so the bare name would be ambiguous.
    connect(m_library, &TVLibraryController::profilesChanged, m_quickJumpIndexTimer, qOverload<>(&QTimer::start));
    connect(m_multiview, &TVMultiviewController::mosaicPresetsChanged, m_quickJumpIndexTimer,
            qOverload<>(&QTimer::start));
    for (auto signal : {&TVWorldController::worldCatalogChanged, &TVWorldController::worldCountriesByCodeChanged})
        connect(m_world, signal, m_quickJumpIndexTimer, qOverload<>(&QTimer::start));
    // Starts the first build, which is needed even if nothing changes after start-up.
    m_quickJumpIndexTimer->start();
    wirePrimarySlotCallbacks();
    wireLanguageObserver();
    wireLibraryStoreReports();
    wireAreas();

    // Comes after wireAreas, which gives the library its inputs, clock and timers; the start-up
    // tasks follow last, since they call into controllers that must be wired by then.
    m_library->refreshScheduleLoop();
    startStartupTasks(snapshot);
}

NimbTVViewModel::~NimbTVViewModel() = default;

void NimbTVViewModel::startStartupTasks(const TVLibrarySnapshot &snapshot)
{
    // None of these is kept: nothing cancels them, and each ends without effect
    // once the view model is gone.
    QPointer<NimbTVViewModel> self(this);
    // The lambda takes the pointer as a parameter instead of capturing it, so that it is copied
    // into the coroutine's frame; a capture would vanish with the lambda object at the end of this
    // function.
    auto catalogThenUpdates = [](QPointer<NimbTVViewModel> self) -> QCoro::Task<void> {
        // Both steps share one try block: a catalog load that throws also skips the update checks.
        // The exception ends here because nobody awaits the task.
        try {
            auto load = self->m_world->loadCachedWorldCatalogSilently();
            co_await load;
            // The view model may have been deleted while the load was awaited, so the pointer is
            // tested before it is used again.
            if (!self)
                co_return;
            auto checks = self->m_services->performStartupUpdateChecksIfEnabled();
            co_await checks;
        } catch (...) {
        }
    };
    catalogThenUpdates(self);

    // No address and an empty one both mean that no guide is loaded at start-up.
    if (snapshot.xmltvURLString && !snapshot.xmltvURLString->isEmpty()) {
        auto guide = [](QPointer<NimbTVViewModel> self, QString address) -> QCoro::Task<void> {
            try {
                auto load = self->m_library->loadXMLTV(address, true);
                co_await load;
            } catch (...) {
            }
        };
        guide(self, *snapshot.xmltvURLString);
    }
    // A zero timer lets the constructor return and the event loop run before the folder is read.
    // With this as context object, the call is dropped if the view model is deleted first.
    if (snapshot.syncFolderPath.has_value()) {
        QTimer::singleShot(0, this, [this] { m_library->syncWithFolder(true); });
    }
}

void NimbTVViewModel::wireLanguageObserver()
{
    // The kit announces synchronously; the view model takes the news later on the
    // event loop, like any other observer of the main queue.
    connect(NimbLanguageNotifier::instance(), &NimbLanguageNotifier::languageDidChange, this,
            [this](NimbLanguage) {
                // Reads the current language instead of the signal's argument, as the queued call
                // may come late: after a quick change to Turkish and back to English, both calls
                // see English, and storeLanguage ignores it when it is unchanged.
                const NimbLanguage current = NimbLanguage::current();
                storeLanguage(current);
                m_world->syncDefaultWorldCountryForLanguageChange(current);
            },
            Qt::QueuedConnection);
}

void NimbTVViewModel::wireAreas()
{
    // The chrome speaks the view model's language and counts on its timers.
    m_chrome->setLanguage(m_language);
    connect(this, &NimbTVViewModel::languageChanged, m_chrome, [this] { m_chrome->setLanguage(m_language); });
    m_chrome->setTimerSource(m_timers);
    connect(m_chrome, &TVChromeUIState::toastRequested, this, [this](const QString &message) { showToast(message); });

    // The sleep timer fades the main stage from the sound it had when the
    // countdown started, then pauses every slot and gives the sound back.
    connect(m_chrome, &TVChromeUIState::sleepCountdownStarted, this,
            [this] { originalVolumeBeforeFade = m_stage->primarySlot()->volume(); });
    // Each step is worked out from the stored volume, not from the slot's present one, so the fade
    // is linear: from 0.8, with half of fadeSeconds left, the volume is 0.4.
    connect(m_chrome, &TVChromeUIState::sleepFadeStepped, this, [this](int secondsLeft) {
        m_stage->primarySlot()->setVolume(originalVolumeBeforeFade * float(secondsLeft)
                                          / float(TVChromeUIState::fadeSeconds));
    });
    connect(m_chrome, &TVChromeUIState::sleepFadeEnded, this,
            [this] { m_stage->primarySlot()->setVolume(originalVolumeBeforeFade); });
    // Pauses the stage and the tiles alike, since a tile can play on by itself.
    connect(m_chrome, &TVChromeUIState::sleepTimerElapsed, this, [this] {
        m_stage->primarySlot()->pause();
        for (TVSlotPlayer *slot : m_multiview->multiviewSlots())
            slot->pause();
    });

    // Auto-zap steps through the active profile's channels.
    m_chrome->setZappableChannelCount([this] { return m_library->activeProfile().channels.size(); });
    connect(m_chrome, &TVChromeUIState::autoZapStepRequested, this, [this] {
        // With no profiles the count is taken from the default library's first profile. A step is
        // made only with at least two channels, because with one there is nothing to zap to.
        const TVProfile profile = m_library->profiles().isEmpty() ? TVLibrarySnapshot::cleanDefault().profiles.first()
                                                                  : m_library->activeProfile();
        if (profile.channels.size() > 1)
            m_stage->zapChannel(1);
    });

    // The world controller speaks the view model's language, keeps its clock,
    // reads and writes the active profile and knows the stage's world channel.
    m_world->setLanguage(m_language);
    connect(this, &NimbTVViewModel::languageChanged, m_world, [this] { m_world->setLanguage(m_language); });
    // Passes a call to now() instead of m_clock itself, so a clock set later by setClock is used
    // without wiring the controller again.
    m_world->setClock([this] { return now(); });
    m_world->setActiveProfileReader([this] { return m_library->activeProfile(); });
    // The result tells the caller whether the change was applied: with no profiles there is
    // nothing to write to, and the callback is not run.
    m_world->setActiveProfileWriter([this](const std::function<void(TVProfile &)> &change) {
        if (m_library->profiles().isEmpty())
            return false;
        m_library->writeBackActiveProfile(change);
        return true;
    });
    m_world->setStageWorldChannelReader([this] { return m_stage->activeWorldChannel(); });
    m_world->setSavedChannelHealer(
        [this](const WorldIPTVCatalogSnapshot &snapshot) { return m_library->healAllProfilesWithCatalog(snapshot); });
    // What it asks of the other areas.
    connect(m_world, &TVWorldController::toastRequested, this,
            [this](const QString &message, bool isError) { showToast(message, isError); });
    connect(m_world, &TVWorldController::librarySaveRequested, this, [this] { m_library->persistLibrary(0.25); });
    connect(m_world, &TVWorldController::staleLiveChannelsRefreshRequested, m_stage,
            &TVStageController::refreshStaleYouTubeLiveChannelsInBackground);
    connect(m_world, &TVWorldController::catalogChannelsCorrected, m_stage,
            &TVStageController::takeCorrectedWorldChannels);
    // A lambda is needed because tuneChannel has further parameters with defaults, which a direct
    // connection to the member function could not fill in.
    connect(m_world, &TVWorldController::channelTuneRequested, this, [this](const QUuid &id) { m_stage->tuneChannel(id); });
    connect(m_world, &TVWorldController::profileCreationRequested, this, &NimbTVViewModel::addProfileFromWorldList);
    connect(m_world, &TVWorldController::deletionRecorded, this, &NimbTVViewModel::recordDeletion);

    // The stage reads the library, the walls, the catalog and the settings;
    // what it asks of them comes back here.
    wireStage();
    // The multiview walls read the library, the world catalog and the stage;
    // what they ask of them comes back here.
    wireMultiview();
    // The library reads the stage and the other areas' parts of the file; what
    // it asks of them comes back here.
    wireLibrary();
    // So do the services.
    wireServices();
}

// Hands the walls the stage's player, the discovery service and a table of callbacks. The
// callbacks read the other controllers when they are called, so they give the state of that moment
// and not of the wiring; the walls' own requests come back as signals connected below.
void NimbTVViewModel::wireMultiview()
{
    m_multiview->setPrimarySlot(m_stage->primarySlot());
    m_multiview->setDiscovery(m_discovery);
    m_multiview->setLanguage(m_language);
    connect(this, &NimbTVViewModel::languageChanged, m_multiview, [this] { m_multiview->setLanguage(m_language); });
    TVMultiviewController::Inputs in;
    in.activeProfile = [this] { return m_library->activeProfile(); };
    in.profiles = [this] { return m_library->profiles(); };
    // The walls do not change the profile themselves: the wanted action goes to the library, which
    // guards the change.
    in.switchProfileThen = [this](const QUuid &profileID, std::function<void()> action) {
        m_library->performCrossProfileGuarded(profileID, std::move(action));
    };
    // false means no forced refresh; the library's version of this callback passes the flag
    // through.
    in.populateChannel = [this](QUuid channelID) { return m_stage->populateChannelIfNeeded(channelID, false); };
    in.worldZapList = [this] { return m_stage->worldZapList(); };
    in.worldHealthOverrides = [this] { return m_world->worldLocalHealthOverrides(); };
    in.popularityScore = [this](const WorldIPTVChannel &channel) { return m_world->popularityScore(channel); };
    in.linkedWorldChannel = [this](const TVChannel &channel) { return m_stage->linkedWorldChannel(channel); };
    // These rules are plain functions that need no controller, so their addresses are passed
    // without a lambda.
    in.prefersWebPlayer = &TVStageRules::prefersWebPlayer;
    in.liveSearchChannel = &TVStageRules::youtubeLiveDiscoveryChannel;
    in.mayFallBackToPlainHTTP = &TVStageRules::mayFallBackToPlainHTTP;
    in.stageWorldChannel = [this] { return m_stage->activeWorldChannel(); };
    in.stageWebPage = [this] { return m_stage->activeWebBroadcastURL(); };
    in.stageDisplayName = [this] { return m_stage->currentBroadcastDisplayName(); };
    in.settings = [this] { return m_services->settings(); };
    in.audioDSPConfig = [this] { return currentAudioDSPConfig(); };
    in.now = [this] { return now(); };
    in.discoveryFailureText = [this](const std::exception_ptr &error) { return m_stage->discoveryFailureText(error); };
    // The table is handed over when it is complete; moving it avoids copying the callbacks.
    m_multiview->setInputs(std::move(in));

    using MV = TVMultiviewController;
    // The last argument turns the undo offer off for messages from the walls, whereas the services
    // and the stage pass their own choice.
    connect(m_multiview, &MV::toastRequested, this,
            [this](const QString &message, bool isError) { showToast(message, isError, false); });
    // With onStage set, the last argument 0 is given outright; otherwise the stage's defaults
    // apply to everything but the ID.
    connect(m_multiview, &MV::channelTuneRequested, this, [this](const QUuid &id, bool onStage) {
        if (onStage)
            m_stage->tuneChannel(id, std::nullopt, false, 0);
        else
            m_stage->tuneChannel(id);
    });
    connect(m_multiview, &MV::worldTuneRequested, this,
            [this](const WorldIPTVChannel &channel, int streamIndex, bool useHTTPFallback) {
                m_stage->tuneWorldChannel(channel, streamIndex, useHTTPFallback, 0);
            });
    connect(m_multiview, &MV::stageWebPageRequested, m_stage, &TVStageController::showWebPageFromWall);
    connect(m_multiview, &MV::stageWorldChannelRequested, m_stage, &TVStageController::takeWorldChannelFromWall);
    // A wall covers the world atlas, the guide and quick jump.
    connect(m_multiview, &MV::overlaysDismissRequested, this, [this] {
        m_chrome->setWorldAtlasVisible(false);
        m_chrome->setGuideVisible(false);
        m_chrome->setQuickJumpVisible(false);
    });
    connect(m_multiview, &MV::mosaicPresetsEdited, this, [this] { m_library->persistLibrary(0.25); });
    // The index travels with the deleted preset so that the record knows its old place in the
    // list.
    connect(m_multiview, &MV::mosaicPresetDeleted, this, [this](qsizetype index, const MultiviewMosaicPreset &preset) {
        recordDeletion(TVDeletedItem{TVDeleted::MosaicPreset{index, preset}}, preset.name, preset.name);
    });
}

// The services get callbacks for what they read and change elsewhere, and their requests return as
// signals. A new dependency on another area belongs in Inputs or in a connection here, where its
// direction can be seen.
void NimbTVViewModel::wireServices()
{
    m_services->setPrimarySlot(m_stage->primarySlot());
    m_services->setLanguage(m_language);
    connect(this, &NimbTVViewModel::languageChanged, m_services, [this] { m_services->setLanguage(m_language); });
    TVServicesController::Inputs in;
    // The library.
    in.profiles = [this] { return m_library->profiles(); };
    in.activeProfileID = [this] { return m_library->activeProfileID(); };
    in.activeProfile = [this] { return m_library->activeProfile(); };
    in.activeChannel = [this] { return m_stage->activeChannel(); };
    in.activeProgram = [this] { return m_stage->activeProgram(); };
    in.favoritePrograms = [this] { return m_library->favoritePrograms(); };
    in.writeBackActiveProfile = [this](const TVServicesController::ProfileChange &change) {
        m_library->writeBackActiveProfile(change);
    };
    in.replaceProfiles = [this](const QList<TVProfile> &profiles) { m_library->setProfiles(profiles); };
    in.storeFavoritePrograms
        = [this](const QList<TVProgram> &favorites) { m_library->setFavoritePrograms(favorites); };
    in.recordDislikedVideoID = [this](const QString &id) { m_library->recordDislikedVideoID(id); };
    // The stage, the walls and the chrome.
    in.stageWorldChannel = [this] { return m_stage->activeWorldChannel(); };
    in.stageWorldStreamIndex = [this] { return m_stage->activeWorldStreamIndex(); };
    in.stageWebPage = [this] { return m_stage->activeWebBroadcastURL(); };
    in.playbackSpeedText = [this] { return m_stage->formattedPlaybackSpeed(); };
    in.audioDSPConfig = [this] { return currentAudioDSPConfig(); };
    in.focusedSlot = [this] { return m_multiview->focusedPlayerSlot(); };
    in.focusedSlotIndex = [this] { return m_multiview->focusedSlotIndex(); };
    in.secondarySlots = [this] { return m_multiview->multiviewSlots(); };
    in.slotWorldChannels = [this] { return m_multiview->multiviewWorldChannels(); };
    in.multiviewLayout = [this] { return m_multiview->multiviewLayout(); };
    in.mosaicPresets = [this] { return m_multiview->mosaicPresets(); };
    in.sleepBadge = [this] { return m_chrome->sleepBadge(); };
    in.autoZapBadge = [this] { return m_chrome->autoZapBadge(); };
    // The world catalog.
    in.worldCatalog = [this] { return m_world->worldCatalog(); };
    in.catalogURL = [this] { return m_world->quenvarisCatalogURL(); };
    in.syncCatalog = [this](bool forceRefresh, bool silent, TVTaskHandle token, bool userInitiated) {
        return m_world->performCatalogSync(forceRefresh, silent, std::move(token), userInitiated);
    };
    in.worldChannelForEntry = [this](const QString &id) { return m_world->worldChannelForEntry(id); };
    in.now = [this] { return now(); };
    in.discoveryFailureText = [this](const std::exception_ptr &error) { return m_stage->discoveryFailureText(error); };
    m_services->setInputs(std::move(in));

    using SC = TVServicesController;
    connect(m_services, &SC::toastRequested, this,
            [this](const QString &message, bool isError, bool allowUndo) { showToast(message, isError, allowUndo); });
    connect(m_services, &SC::librarySaveRequested, this, [this] { m_library->persistLibrary(0.25); });
    connect(m_services, &SC::deletionRecorded, this, &NimbTVViewModel::recordDeletion);
    connect(m_services, &SC::filePanelRequested, this, &NimbTVViewModel::filePanelRequested);
    connect(m_services, &SC::alertRequested, this, &NimbTVViewModel::alertRequested);
    connect(m_services, &SC::revealInFileManagerRequested, this, &NimbTVViewModel::revealInFileManagerRequested);
    // Comfort settings reach the stage and the window.
    connect(m_services, &SC::subtitlesSwitchedOff, m_stage, &TVStageController::clearActiveCues);
    // The window's callback may be unset, and calling an empty std::function would throw.
    connect(m_services, &SC::pinnedOnTopChanged, this, [this](bool pinned) {
        if (onPinnedChanged)
            onPinnedChanged(pinned);
    });
    connect(m_services, &SC::windowOpacityChanged, this, [this](double opacity) {
        if (onWindowOpacityChanged)
            onWindowOpacityChanged(opacity);
    });
    connect(m_services, &SC::worldChannelReloadRequested, this,
            [this](const WorldIPTVChannel &channel, int streamIndex) {
                m_stage->tuneWorldChannel(channel, streamIndex, false, std::nullopt);
            });
    connect(m_services, &SC::channelReloadRequested, this, [this](const QUuid &id, std::optional<int> programIndex) {
        m_stage->tuneChannel(id, programIndex, false, std::nullopt);
    });
    // A recording plays on the main stage, which first gives up what it shows.
    connect(m_services, &SC::stageClearRequested, m_stage, &TVStageController::clearForRecordingPlayback);
    connect(m_services, &SC::timeshiftRestartRequested, m_stage,
            &TVStageController::startTimeshiftForActiveLiveStreamIfEnabled);
    // The tab is chosen before the sidebar is shown, so it does not open on the tab used before.
    connect(m_services, &SC::recordingsSidebarRequested, this, [this] {
        setSelectedSidebarTab(TVSidebarTab::recordings);
        m_chrome->setSidebarVisible(true);
    });
    // The phone remote's commands run the operations the keys run.
    connect(m_services, &SC::zapRequested, m_stage, &TVStageController::zapChannel);
    connect(m_services, &SC::channelNumberRequested, m_stage, &TVStageController::tuneChannelNumber);
    connect(m_services, &SC::lastChannelRequested, m_stage, &TVStageController::switchToLastChannel);
    connect(m_services, &SC::surfRequested, m_stage, &TVStageController::surfRandomChannel);
    connect(m_services, &SC::previousProgramRequested, m_stage, &TVStageController::previousProgram);
    connect(m_services, &SC::nextProgramRequested, m_stage, &TVStageController::nextProgram);
    // Play, volume and mute go through the view model because they act on the focused slot or on
    // several players at once; the zap and programme commands act on the stage and go to it
    // directly.
    connect(m_services, &SC::playPauseRequested, this, &NimbTVViewModel::togglePlayPause);
    connect(m_services, &SC::volumeStepRequested, this, &NimbTVViewModel::adjustVolume);
    connect(m_services, &SC::muteToggleRequested, this, &NimbTVViewModel::toggleMute);
    connect(m_services, &SC::multiviewCycleRequested, m_multiview, &TVMultiviewController::cycleMultiviewLayout);
    connect(m_services, &SC::sleepTimerCycleRequested, m_chrome, &TVChromeUIState::cycleSleepTimer);
    connect(m_services, &SC::autoZapCycleRequested, m_chrome, &TVChromeUIState::cycleAutoZap);
    connect(m_services, &SC::playbackRateCycleRequested, m_stage, &TVStageController::cyclePlaybackRate);
    connect(m_services, &SC::frameCaptureRequested, m_stage, &TVStageController::captureCurrentFramePNG);
    connect(m_services, &SC::profileSwitchRequested, m_library, &TVLibraryController::requestSwitchProfile);
    connect(m_services, &SC::channelsAddRequested, this,
            [this](const QString &text, bool forceLive) { m_library->addChannels(text, forceLive, true); });
    connect(m_services, &SC::mosaicPresetLaunchRequested, m_multiview, &TVMultiviewController::launchMosaicPreset);
}

// Storing first makes the view model's signal go out before the shared language is announced. The
// queued observer then finds the value unchanged, so languageChanged is not sent a second time.
void NimbTVViewModel::setLanguage(NimbLanguage language)
{
    storeLanguage(language);
    NimbLanguage::setCurrent(language);
    m_world->syncDefaultWorldCountryForLanguageChange(language);
}

void NimbTVViewModel::setLanguageCode(const QString &code)
{
    // An unknown code is ignored and the language stays as it is.
    if (const auto language = NimbLanguage::fromRawValue(code))
        setLanguage(*language);
}

void NimbTVViewModel::setClock(std::function<QDateTime()> clock, std::shared_ptr<TVTimerSource> timers)
{
    // An empty clock brings back the system time in UTC, whereas a null timer source keeps the
    // present one.
    m_clock = clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); };
    if (timers)
        m_timers = std::move(timers);
    // The controllers were given the timer source during wiring, so a new one must be handed to
    // them again. The library also gets a callback to now(); the stage, the walls and the world
    // controller already have theirs.
    m_chrome->setTimerSource(m_timers);
    m_stage->setTimerSource(m_timers);
    m_library->setClock([this] { return now(); }, m_timers);
}

QDateTime NimbTVViewModel::now() const
{
    return m_clock();
}

void NimbTVViewModel::requestFullscreenToggle()
{
    if (onToggleFullscreenRequested)
        onToggleFullscreenRequested();
}

void NimbTVViewModel::requestSecondScreenToggle()
{
    if (m_secondScreenToggleHandler)
        m_secondScreenToggleHandler();
}

void NimbTVViewModel::setSecondScreenToggleHandler(std::function<void()> handler)
{
    // Availability is compared before and after the change, so the signal goes out only when the
    // answer of canToggleSecondScreen differs, not at each new handler.
    const bool could = canToggleSecondScreen();
    m_secondScreenToggleHandler = std::move(handler);
    if (could != canToggleSecondScreen())
        emit canToggleSecondScreenChanged();
}

// ---------------------------------------------------------------------------
// Window and player toggles: mini TV, mute and volume of the slot with the
// audio focus, play and pause, and the audio processing of every player

void NimbTVViewModel::toggleCompactMiniTV()
{
    const bool compact = !m_isCompactMiniTV;
    setIsCompactMiniTV(compact);
    if (compact) {
        // Must be read before the sidebar is hidden in the next step. Leaving mini TV shows the
        // sidebar again only if it was visible here, and clears the flag by std::exchange; the
        // remote and the guide are not brought back.
        m_wasSidebarVisibleBeforeMiniTV = m_chrome->isSidebarVisible();
        m_chrome->setSidebarVisible(false);
        m_chrome->setRemoteVisible(false);
        m_chrome->setGuideVisible(false);
    } else if (std::exchange(m_wasSidebarVisibleBeforeMiniTV, false)) {
        m_chrome->setSidebarVisible(true);
    }
    // The window is told last, after the panels have been set for the new mode.
    if (onCompactMiniTVChanged)
        onCompactMiniTVChanged(compact);
}

void NimbTVViewModel::toggleMute()
{
    TVSlotPlayer *slot = m_multiview->focusedPlayerSlot();
    slot->setMuted(!slot->isMuted());
}

void NimbTVViewModel::togglePlayPause()
{
    TVSlotPlayer *slot = m_multiview->focusedPlayerSlot();
    // The stage is idle when it has no stream address, is not tuning and shows neither a world
    // channel nor a web page. A tile that has the focus does not count as idle in this sense,
    // because the first test fails for it.
    const bool stageIdle = slot == m_stage->primarySlot() && !slot->currentStreamURL() && !m_stage->isTuning()
        && !m_stage->activeWorldChannel() && !m_stage->activeWebBroadcastURL();
    if (stageIdle) {
        // Nothing is loaded that could resume, so the marked channel is tuned instead. Without a
        // marked channel the code goes on to the ordinary toggle.
        if (const std::optional<QUuid> marked = m_stage->activeChannelID()) {
            m_stage->tuneChannel(*marked);
            return;
        }
    }
    slot->togglePlayPause();
}

void NimbTVViewModel::adjustVolume(double step)
{
    // NaN must be caught here: std::min(1.0f, NaN) gives 1.0f, so an undefined step would
    // otherwise set full volume.
    const float stepF = std::isnan(step) ? 0.0f : float(step);
    // Starts from the stage's volume and gives the result to the tiles too, so different tile
    // volumes are evened out. A stage at 0.95 with a step of 0.1 gives 1.05, held at 1.0.
    const float volume = std::max(0.0f, std::min(1.0f, m_stage->primarySlot()->volume() + stepF));
    m_stage->primarySlot()->setVolume(volume);
    for (TVSlotPlayer *slot : m_multiview->multiviewSlots())
        slot->setVolume(volume);
    TVSlotPlayer *focused = m_multiview->focusedPlayerSlot();
    // A volume step unmutes the focused player alone, and only while the result is above zero; at
    // zero a muted player stays muted.
    if (volume > 0 && focused->isMuted())
        focused->setMuted(false);
}

void NimbTVViewModel::syncAudioDSPToPlayers()
{
    // One configuration is built and given to the stage and the tiles, so they process sound
    // alike; the save is here because the settings behind it belong to the library file.
    const TVAudioDSPConfig config = currentAudioDSPConfig();
    m_stage->primarySlot()->updateDSPConfig(config);
    for (TVSlotPlayer *slot : m_multiview->multiviewSlots())
        slot->updateDSPConfig(config);
    m_library->persistLibrary(0.25);
}

// ---------------------------------------------------------------------------
// The primary slot's notifies and the programme's end

void NimbTVViewModel::wirePrimarySlotCallbacks()
{
    // The banner's live mark follows what the stage really plays and which
    // channel the stage is on.
    TVSlotPlayer *primarySlot = m_stage->primarySlot();
    // The live mark depends on several sources, so their signals all lead to the same full
    // recalculation instead of adjusting the mark piece by piece.
    for (auto signal : {&TVSlotPlayer::isPlayingChanged, &TVSlotPlayer::isLiveStreamChanged,
                        &TVSlotPlayer::errorMessageChanged, &TVSlotPlayer::channelIDChanged})
        connect(primarySlot, signal, this, &NimbTVViewModel::refreshStageLive);
    connect(m_stage, &TVStageController::activeWorldChannelChanged, this, &NimbTVViewModel::refreshStageLive);
    for (auto signal : {&TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged,
                        &TVLibraryController::stageChannelChanged})
        connect(m_library, signal, this, &NimbTVViewModel::refreshStageLive);

    // The recorder's current value is skipped: only changes move the badge.
    if (m_recorder) {
        connect(m_recorder, &TVRecorderService::isRecordingChanged, this, [this](bool isRecording) {
            setRecordingBadgeLabel(isRecording ? QStringLiteral("REC") : QString());
        });
    }
}

void NimbTVViewModel::setRecordingBadgeLabel(const QString &label)
{
    if (m_recordingBadgeLabel == label)
        return;
    m_recordingBadgeLabel = label;
    emit recordingBadgeLabelChanged();
}

void NimbTVViewModel::refreshStageLive()
{
    const TVSlotPlayer *slot = m_stage->primarySlot();
    bool showsBroadcast = m_stage->activeWorldChannel().has_value();
    if (!showsBroadcast) {
        // Without a world channel, the slot must hold the very channel marked active; until a tune
        // has reached the player the two differ and the mark stays off. The test of active itself
        // is needed because two empty optionals compare equal.
        const std::optional<QUuid> active = m_stage->activeChannelID();
        showsBroadcast = active && slot->channelID() == active;
    }
    // An error clears the mark even while the player still reports playing and live.
    const bool live = showsBroadcast && slot->isPlaying() && slot->isLiveStream() && !slot->errorMessage();
    if (live == m_isStageLive)
        return;
    m_isStageLive = live;
    emit isStageLiveChanged();
}

void NimbTVViewModel::handlePlaybackEnded()
{
    // The sleep timer takes precedence: returning here keeps both auto-zap and the next programme
    // from starting.
    if (m_chrome->sleepsAtProgramEnd()) {
        m_chrome->cancelSleepTimer();
        showToast(t(QStringLiteral("Sleep timer finished after program."),
                    QStringLiteral("Program bitti — uyku zamanlayıcısı yayını durdurdu.")));
        return;
    }
    // The ended programme is recorded before the stage moves on, as the slot may then hold another
    // one.
    if (const auto program = m_stage->primarySlot()->program()) {
        m_library->recordWatchedVideoID(program->id);
        m_library->persistLibrary(0.25);
    }
    // Auto-zap needs two channels; with one, the stage is asked for the next programme instead.
    if (m_chrome->zapsAtProgramEnd() && m_library->activeProfile().channels.size() >= 2)
        m_stage->zapChannel(1);
    else
        m_stage->nextProgram();
}

// ---------------------------------------------------------------------------
// Derived state

std::optional<TVUndoRecord> NimbTVViewModel::latestUndoRecord() const
{
    return m_deletionUndoStack.latest();
}

TVAudioDSPConfig NimbTVViewModel::currentAudioDSPConfig() const
{
    TVAudioDSPConfig config;
    config.loudnessNormalizer = m_services->settings().loudnessNormalizer;
    config.nightMode = m_services->settings().nightMode;
    const float boost = float(m_services->settings().volumeBoost);
    // The boost is held between 0.5 and 3.0: 5 becomes 3.0 and 0.1 becomes 0.5. NaN is tested
    // apart, since std::min and std::max in this argument order would let it through.
    config.boostGain = std::isnan(boost) ? 3.0f : std::max(std::min(boost, 3.0f), 0.5f);
    return config;
}

QString NimbTVViewModel::t(const QString &en, const QString &tr) const
{
    return nimbText(en, tr, m_language);
}

void NimbTVViewModel::openChannelsSidebar(TVChannelsViewScope scope)
{
    setSelectedSidebarTab(TVSidebarTab::channels);
    setChannelsViewScope(scope);
    m_chrome->setSidebarVisible(true);
}

void NimbTVViewModel::openChannelsSidebarScope(const QString &rawScope)
{
    // An unknown scope name leaves the sidebar as it is, closed or open.
    if (const auto scope = channelsViewScopeFromRaw(rawScope))
        openChannelsSidebar(*scope);
}

// ---------------------------------------------------------------------------
// The library controller: what it reads and what it asks of the other areas

void NimbTVViewModel::wireLibrary()
{
    using LC = TVLibraryController;
    m_library->setLanguage(m_language);
    m_library->setClock([this] { return now(); }, m_timers);
    LC::Inputs in;
    in.populateChannel
        = [this](QUuid channelID, bool forceRefresh) { return m_stage->populateChannelIfNeeded(channelID, forceRefresh); };
    in.savedHealthStatus = [this](const TVChannel &channel) { return m_services->savedHealthStatus(channel); };
    // Called to fill in the parts of the saved file that other controllers own. It is the
    // counterpart of the constructor, which deals the same parts out, so a new saved field of
    // theirs needs a line in both places.
    in.completeSnapshot = [this](TVLibrarySnapshot &snapshot) {
        snapshot.settings = m_services->settings();
        snapshot.mosaicPresets = m_multiview->mosaicPresets();
        // QSet has no fixed order, so the saved list may come out in a different order from one
        // run to the next.
        snapshot.worldFavoriteChannelIDs
            = QStringList(m_world->worldFavoriteChannelIDs().cbegin(), m_world->worldFavoriteChannelIDs().cend());
        snapshot.quenvarisCatalogURL = m_world->quenvarisCatalogURL();
        snapshot.customCatalogSources = m_world->customCatalogSources();
    };
    in.mosaicPresets = [this] { return m_multiview->mosaicPresets(); };
    in.setMosaicPresets
        = [this](const QList<MultiviewMosaicPreset> &presets) { m_multiview->setMosaicPresets(presets); };
    // Collects what the stage shows into one value, so that the library works on a single moment
    // instead of asking for each part at a different time.
    in.stageMoment = [this] {
        TVStageMoment moment;
        moment.worldChannel = m_stage->activeWorldChannel();
        moment.program = m_stage->activeProgram();
        moment.primaryCue = m_stage->activePrimaryCue();
        moment.secondaryCue = m_stage->activeSecondaryCue();
        moment.primaryCues = m_stage->primarySubtitleCues();
        moment.secondaryCues = m_stage->secondarySubtitleCues();
        moment.chapters = m_stage->activeChapters();
        moment.position = m_stage->primarySlot()->clock()->currentTime();
        moment.isLive = m_stage->primarySlot()->isLiveStream();
        return moment;
    };
    // An empty result means that a recording may start. A running recording is tested first, so it
    // is the reason given even if ffmpeg is missing as well.
    in.recorderRefusal = [this]() -> std::optional<QString> {
        if (m_recorder->isRecording())
            return QStringLiteral("a recording is already running");
        if (!m_recorder->isAvailable())
            return QStringLiteral("ffmpeg was not found");
        return std::nullopt;
    };
    in.radioMode = [this] { return m_services->settings().radioModeGlobal; };
    m_library->setInputs(std::move(in));
    TVSidebarSearchController::Inputs search;
    // Before a catalog is loaded the search gets an empty list, so it works without the world
    // channels.
    search.worldChannels = [this] {
        return m_world->worldCatalog() ? m_world->worldCatalog()->channels : QList<WorldIPTVChannel>();
    };
    search.worldCountries = [this] { return m_world->worldCountriesByCode(); };
    search.worldHealthOverrides = [this] { return m_world->worldLocalHealthOverrides(); };
    search.sidebarCategoryGroup = [this] { return m_selectedCategoryGroup; };
    m_library->sidebarSearch()->setInputs(std::move(search));

    connect(m_library, &LC::toastRequested, this,
        [this](const QString &message, bool isError) { showToast(message, isError, false); });
    connect(m_library, &LC::deletionRecorded, this, &NimbTVViewModel::recordDeletion);
    connect(m_library, &LC::channelTuneRequested, this,
        [this](const QUuid &id, std::optional<int> programIndex, bool fromBeginning) {
            m_stage->tuneChannel(id, programIndex, fromBeginning);
        });
    connect(m_library, &LC::stageClearRequested, m_stage, &TVStageController::clearForNoChannel);
    // Skips the call when the layout is already single, so nothing is set anew.
    connect(m_library, &LC::singleLayoutRequested, this, [this] {
        if (m_multiview->multiviewLayout() != MultiviewLayout::single)
            m_multiview->setMultiviewLayout(MultiviewLayout::single);
    });
    connect(m_library, &LC::categoryGroupResetRequested, this, [this] { setSelectedCategoryGroup(std::nullopt); });
    connect(m_library, &LC::importedChannelsShowRequested, this, &NimbTVViewModel::showImportedChannels);
    connect(m_library, &LC::remoteOverlayRequested, this, [this] { setIsRemoteOverlayVisible(true); });
    connect(m_library, &LC::guideRefreshBusyRequested, this, &NimbTVViewModel::setIsRefreshingGuide);
    connect(m_library, &LC::neighborPrefetchRequested, m_stage, &TVStageController::prefetchNeighborStreams);
    connect(m_library, &LC::radioModeRequested, this,
        [this](bool on) { m_services->storeSetting(&TVComfortSettings::radioModeGlobal, on); });
    // Starts a coroutine and drops its task. That works because runScheduledRecordingStart takes
    // the rule and the channel by value, so its copies outlast the references of this signal.
    connect(m_library, &LC::scheduledRecordingDue, this,
        [this](const ScheduledDVRRule &rule, const TVChannel &channel) { runScheduledRecordingStart(rule, channel); });
    connect(m_library, &LC::filePanelRequested, this, &NimbTVViewModel::filePanelRequested);

    // The sidebar's search again, now with the catalog's part.
    m_library->sidebarSearch()->refreshSidebarSearch();
}

void NimbTVViewModel::addProfileFromWorldList(const TVProfile &profile)
{
    // The library decides whether the new profile becomes active. If it does not, the profile is
    // only listed: the category group, the stage's world channel and the tuned channel stay as
    // they are.
    const bool active = m_library->addProfile(profile);
    if (active) {
        setSelectedCategoryGroup(std::nullopt);
        m_stage->forgetWorldChannel();
    }
    m_chrome->setWorldAtlasVisible(false);
    setSelectedSidebarTab(TVSidebarTab::channels);
    setChannelsViewScope(TVChannelsViewScope::myList);
    const QString count = QString::number(profile.channels.size());
    showToast(t(QStringLiteral("Created profile \"") + profile.name + QStringLiteral("\" with ") + count
            + QStringLiteral(" live IPTV channels"),
        u'"' + profile.name + QStringLiteral("\" profili ") + count + QStringLiteral(" canlı IPTV kanalıyla oluşturuldu")));
    // Requires a profile with at least one channel, since first() must not be called on an empty
    // list.
    if (active)
        m_stage->tuneChannel(profile.channels.first().id);
}

namespace {

const QString kDVRLog = QStringLiteral("dvr");

} // namespace

// Resolves the channel's stream, starts the recorder and then shows the toast. The arguments are
// copies because the coroutine goes on after its caller has returned.
QCoro::Task<void> NimbTVViewModel::runScheduledRecordingStart(ScheduledDVRRule rule, TVChannel channel)
{
    QPointer<NimbTVViewModel> self(this);
    const auto logFailure = [this, name = channel.name](const QString &description) {
        logger().warn(QStringLiteral("Scheduled DVR failed for ") + name + QStringLiteral(": ") + description, kDVRLog);
    };
    // Separates an error, already logged by the callback, from an empty result without an error.
    // The callback may refer to it because the variable lives in the coroutine's frame until the
    // coroutine ends.
    bool failed = false;
    auto resolve = m_services->resolveRecordingStream(channel, [&](const QString &failure) {
        failed = true;
        logFailure(failure);
    });
    const std::optional<ResolvedBroadcastStream> stream = co_await resolve;
    // self is tested first, since the view model may be gone after the wait and nothing of it may
    // be touched then.
    if (!self || failed || !stream)
        co_return; // a failure is logged; no programme today is nothing to record
    try {
        // The channel's key is its UUID in capitals without braces, so whoever compares it must
        // use the same form. The request headers are merged for the stream's address before they
        // reach the recorder.
        m_services->startRecorder(stream->streamURL, channel.name, channel.id.toString(QUuid::WithoutBraces).toUpper(),
            int(rule.durationMinutes), TVSlotPlayer::mergedHTTPHeaders(stream->streamURL, stream->httpHeaders));
    } catch (const TVRecorderError &e) {
        // Two rules of one minute: the later start finds the recorder taken.
        logFailure(e.description(NimbLanguage::en));
        co_return;
    } catch (const TVRecordingSystemError &e) {
        logFailure(e.description(NimbLanguage::en));
        co_return;
    }
    // Reached only when startRecorder returned without an exception, so a refused start shows no
    // toast.
    const QString minutes = QString::number(rule.durationMinutes);
    showToast(nimbText(QStringLiteral("● Scheduled DVR Started: ") + channel.name + QStringLiteral(" (") + minutes
            + QStringLiteral("m)"),
        QStringLiteral("● Zamanlı Yayın Kaydı Başladı: ") + channel.name + QStringLiteral(" (") + minutes
            + QStringLiteral(" dk)"),
        m_language));
}

// ---------------------------------------------------------------------------
// The stage controller: what it reads and what it asks of the other areas

void NimbTVViewModel::wireStage()
{
    using ST = TVStageController;
    m_stage->setLanguage(m_language);
    connect(this, &NimbTVViewModel::languageChanged, m_stage, [this] { m_stage->setLanguage(m_language); });
    m_stage->setTimerSource(m_timers);
    ST::Inputs in;
    // The library.
    in.activeProfile = [this] { return m_library->activeProfile(); };
    // Reads the ID from the library's record, the same one that stageChannelTuned updates below,
    // so both sides go by one value.
    in.stageChannelID = [this] { return m_library->stageChannel().activeChannelID; };
    in.watchedVideoIDs = [this] { return m_library->watchedVideoIDs(); };
    in.dislikedVideoIDs = [this] { return m_library->dislikedVideoIDs(); };
    in.writeBackActiveProfile
        = [this](const std::function<void(TVProfile &)> &change) { m_library->writeBackActiveProfile(change); };
    in.isFavoriteProgram = [this](const QString &programID) {
        const QList<TVProgram> &favorites = m_library->favoritePrograms();
        return std::any_of(favorites.cbegin(), favorites.cend(), [&](const TVProgram &p) { return p.id == programID; });
    };
    // An empty index returns at once; otherwise the guide is searched by ID and name for the
    // present time of the view model's clock.
    in.guideSchedule = [this](const std::optional<QString> &guideID,
                              const QString &name) -> std::optional<XMLTVChannelSchedule> {
        if (m_library->xmltvScheduleIndex().isEmpty())
            return std::nullopt;
        return XMLTVParser::schedule(guideID, name, m_library->xmltvScheduleIndex(), now());
    };
    // The walls.
    in.secondarySlotFocused = [this] { return m_multiview->isSecondarySlotFocused(); };
    in.focusedSlotIndex = [this] { return m_multiview->focusedSlotIndex(); };
    in.multiviewLayout = [this] { return m_multiview->multiviewLayout(); };
    in.stageMutedByFocus = [this] { return m_multiview->isStageMutedByFocus(); };
    in.focusedSlot = [this] { return m_multiview->focusedPlayerSlot(); };
    in.slotPlayer = [this](int slotIndex) { return m_multiview->slotPlayer(slotIndex); };
    in.slotWorldChannels = [this] { return m_multiview->multiviewWorldChannels(); };
    // The world catalog.
    in.worldFilteredList = [this] { return m_world->worldFilteredCache(); };
    // The return type is written out because a lambda would otherwise return by value and copy the
    // snapshot at each call. The reference is to the controller's own member, so it should not be
    // kept beyond the moment of use.
    in.worldCatalog = [this]() -> const std::optional<WorldIPTVCatalogSnapshot> & { return m_world->worldCatalog(); };
    in.worldChannelHealth
        = [this](const WorldIPTVChannel &channel) { return m_world->effectiveWorldChannelHealth(channel); };
    in.worldChannelForEntry = [this](const QString &id) { return m_world->worldChannelForEntry(id); };
    in.worldChannelPinned
        = [this](const WorldIPTVChannel &channel) { return m_world->isWorldChannelPinnedInActiveProfile(channel); };
    // The services and the chrome.
    in.settings = [this]() -> const TVComfortSettings & { return m_services->settings(); };
    in.audioDSPConfig = [this] { return currentAudioDSPConfig(); };
    in.recordingChannelName = [this] { return m_services->activeRecordingChannelDisplayName(); };
    in.recordingsFolder = [this] { return m_services->recordingsDirectoryURL(); };
    in.now = [this] { return now(); };
    m_stage->setInputs(std::move(in));
    // What the stage shows follows the library's side of it: the active
    // profile and the stage's channel in it (the channel, its programme, the
    // pin button), the favourite programmes (the like button) and the guide
    // (the live title). The stage follows its own world channel and programme.
    for (auto signal : {&TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged,
                        &TVLibraryController::stageChannelChanged, &TVLibraryController::favoriteProgramsChanged,
                        &TVLibraryController::xmltvScheduleIndexChanged})
        connect(m_library, signal, m_stage, &TVStageController::refreshNowShowing);

    // What a tune and the stage's other operations ask of the other areas.
    connect(m_stage, &ST::toastRequested, this,
            [this](const QString &message, bool isError, bool allowUndo) { showToast(message, isError, allowUndo); });
    // A toast may be withdrawn only while it is still the one shown; a newer message stays. The
    // hide task is cancelled first, so it cannot run later against a toast shown afterwards.
    connect(m_stage, &ST::toastWithdrawn, this, [this](const QString &message) {
        if (m_toastMessage != message)
            return;
        cancelTask(toastHideTask);
        setToastMessage(std::nullopt);
        setToastCanUndo(false);
    });
    // tunedTo builds on the record as it stands, so the present record is read at the moment of
    // the tune.
    connect(m_stage, &ST::stageChannelTuned, this,
            [this](const QUuid &id) { m_library->recordStageChannel(m_library->stageChannel().tunedTo(id)); });
    connect(m_stage, &ST::programWatched, m_library, &TVLibraryController::recordWatchedVideoID);
    connect(m_stage, &ST::worldAtlasHideRequested, this, [this] { m_chrome->setWorldAtlasVisible(false); });
    connect(m_stage, &ST::guideHideRequested, this, [this] { m_chrome->setGuideVisible(false); });
    connect(m_stage, &ST::overlaysDismissRequested, this, [this] {
        m_chrome->setWorldAtlasVisible(false);
        m_chrome->setGuideVisible(false);
        m_chrome->setQuickJumpVisible(false);
    });
    connect(m_stage, &ST::bannerRequested, m_chrome, &TVChromeUIState::showOSD);
    connect(m_stage, &ST::slotChannelRequested, this,
            [this](const QUuid &id, int slotIndex) { m_multiview->assignChannel(id, slotIndex, 0, false); });
    connect(m_stage, &ST::slotWorldChannelRequested, m_multiview, &TVMultiviewController::assignWorldChannel);
    connect(m_stage, &ST::slotZapRequested, m_multiview, &TVMultiviewController::zapMultiviewSlot);
    connect(m_stage, &ST::stageTileWebPageRequested, m_multiview, &TVMultiviewController::setStageTileWebPage);
    connect(m_stage, &ST::worldChannelHealthLearned, m_world, &TVWorldController::setLocalHealth);
    // The empty last argument reports no dead streams: one working stream on the stage proves
    // nothing about the rest.
    connect(m_stage, &ST::worldMirrorWorked, this, [this](const QString &id, int streamIndex) {
        m_world->promoteWorkingWorldStreamMirror(id, streamIndex, {});
    });
    // The settings come as a complete set and replace the stored ones, so the stage must send the
    // fields it did not change as well.
    connect(m_stage, &ST::settingsChangeRequested, this, [this](const TVComfortSettings &settings) {
        m_services->setSettings(settings);
        m_library->persistLibrary(0.25);
    });
    connect(m_stage, &ST::missingFFmpegAlertRequested, m_services, &TVServicesController::presentMissingFFmpegAlert);
    connect(m_stage, &ST::recordingFinished, m_services, &TVServicesController::handleRecordingFinished);
    connect(m_stage, &ST::playbackEnded, this, &NimbTVViewModel::handlePlaybackEnded);
}

// ---------------------------------------------------------------------------
// World channels the stage shows or hands to multiview

void NimbTVViewModel::sendWorldChannelIDToMultiview(const QString &worldChannelID)
{
    // An ID that no longer leads to a channel is ignored without a message.
    if (const auto channel = m_world->worldChannelForEntry(worldChannelID))
        sendWorldChannelToMultiview(*channel);
}

void NimbTVViewModel::sendWorldChannelToMultiview(const WorldIPTVChannel &channel)
{
    // The stage's world channel gets a copy in the profile first, unless it is the one being sent
    // or is already pinned. Pinning is required because assignChannel takes a profile channel's
    // ID.
    const std::optional<WorldIPTVChannel> onStage = m_stage->activeWorldChannel();
    if (onStage && onStage->id != channel.id && !m_world->isWorldChannelPinnedInActiveProfile(*onStage))
        m_world->pinWorldChannelToActiveProfile(*onStage, false);
    // The result is the copy's ID, an older copy's included. It is empty when nothing could be
    // pinned, and the layout is then left alone.
    const auto pinned = m_world->pinWorldChannelToActiveProfile(channel, false);
    if (!pinned)
        return;
    if (m_multiview->multiviewLayout() != MultiviewLayout::single) {
        std::optional<int> target;
        // Tile IDs run from 1: the dual layout has tile 1, a larger one tiles 1 to 3. The loop
        // takes the first visible tile without a channel, so hidden ones do not count as free.
        const int visibleSecondary = m_multiview->multiviewLayout() == MultiviewLayout::dual ? 1 : 3;
        for (TVSlotPlayer *slot : m_multiview->multiviewSlots()) {
            if (slot->id() >= 1 && slot->id() <= visibleSecondary && !slot->channelID()) {
                target = slot->id();
                break;
            }
        }
        if (!target) {
            if (m_multiview->multiviewLayout() == MultiviewLayout::dual) {
                // Tile 1 is occupied, so the layout widens to quad before tile 2 is filled; tile 1
                // keeps its channel.
                m_multiview->setMultiviewLayout(MultiviewLayout::quad);
                target = 2;
            } else {
                // The visible tiles are in use: the focused one gives way, for example tile 3 when
                // the focus is 3, and tile 1 when the focus is 0.
                target = m_multiview->focusedSlotIndex() >= 1 ? m_multiview->focusedSlotIndex() : 1;
            }
        }
        m_multiview->assignChannel(*pinned, *target, 0, false);
        m_multiview->focusMultiviewSlot(*target);
    } else {
        const TVProfile profile = m_library->activeProfile();
        // With no active channel the first channel other than the pinned one is tuned, so the
        // stage is filled beside tile 1. If the pinned copy is the profile's only channel, the
        // loop finds none.
        if (!profile.activeChannelID) {
            for (const TVChannel &c : profile.channels) {
                if (c.id != *pinned) {
                    m_stage->tuneChannel(c.id);
                    break;
                }
            }
        }
        // The layout changes first, so tile 1 is on screen when it gets its channel and the focus.
        m_multiview->setMultiviewLayout(MultiviewLayout::dual);
        m_multiview->assignChannel(*pinned, 1, 0, false);
        m_multiview->focusMultiviewSlot(1);
    }
    m_chrome->setWorldAtlasVisible(false);
}

// ---------------------------------------------------------------------------
// Setters of the published state: each stores a changed value and sends the
// member's own signal; an unchanged value is left alone. The toast's message
// is announced every time, a repeated one too (each is shown anew). Nothing
// else happens here; saving is the caller's business.

void NimbTVViewModel::storeLanguage(NimbLanguage value)
{
    // Both setLanguage and the queued observer end here; this test keeps the second call from
    // sending languageChanged again and running its many followers twice.
    if (m_language == value)
        return;
    m_language = value;
    emit languageChanged();
}

void NimbTVViewModel::setIsWorldAtlas3DMode(bool value)
{
    if (m_isWorldAtlas3DMode == value)
        return;
    m_isWorldAtlas3DMode = value;
    emit isWorldAtlas3DModeChanged();
}

void NimbTVViewModel::setSelectedSidebarTab(TVSidebarTab value)
{
    if (m_selectedSidebarTab == value)
        return;
    m_selectedSidebarTab = value;
    emit selectedSidebarTabChanged();
}

void NimbTVViewModel::setChannelsViewScope(TVChannelsViewScope value)
{
    if (m_channelsViewScope == value)
        return;
    m_channelsViewScope = value;
    emit channelsViewScopeChanged();
}

void NimbTVViewModel::setSelectedCategoryGroup(const std::optional<QString> &value)
{
    // No group and a group with an empty name are different optional values, so going from one to
    // the other is announced.
    if (m_selectedCategoryGroup == value)
        return;
    m_selectedCategoryGroup = value;
    emit selectedCategoryGroupChanged();
}

void NimbTVViewModel::setIsRefreshingGuide(bool value)
{
    if (m_isRefreshingGuide == value)
        return;
    m_isRefreshingGuide = value;
    emit isRefreshingGuideChanged();
}

void NimbTVViewModel::setIsCompactMiniTV(bool value)
{
    if (m_isCompactMiniTV == value)
        return;
    m_isCompactMiniTV = value;
    emit isCompactMiniTVChanged();
}

void NimbTVViewModel::setIsFullScreen(bool value)
{
    if (m_isFullScreen == value)
        return;
    m_isFullScreen = value;
    emit isFullScreenChanged();
}

void NimbTVViewModel::setIsSecondScreenModeActive(bool value)
{
    if (m_isSecondScreenModeActive == value)
        return;
    m_isSecondScreenModeActive = value;
    emit isSecondScreenModeActiveChanged();
}

void NimbTVViewModel::setSecondScreenName(const QString &value)
{
    // QString compares a null and an empty string as equal, so going from one to the other sends
    // no signal.
    if (m_secondScreenName == value)
        return;
    m_secondScreenName = value;
    emit secondScreenNameChanged();
}

void NimbTVViewModel::setIsAudioOutputPickerActive(bool value)
{
    if (m_isAudioOutputPickerActive == value)
        return;
    m_isAudioOutputPickerActive = value;
    emit isAudioOutputPickerActiveChanged();
}

void NimbTVViewModel::setConnectedGamepadName(const std::optional<QString> &value)
{
    if (m_connectedGamepadName == value)
        return;
    m_connectedGamepadName = value;
    emit connectedGamepadNameChanged();
}

void NimbTVViewModel::setToastMessage(const std::optional<QString> &value)
{
    m_toastMessage = value;
    emit toastMessageChanged();
}

void NimbTVViewModel::setToastIsError(bool value)
{
    if (m_toastIsError == value)
        return;
    m_toastIsError = value;
    emit toastIsErrorChanged();
}

void NimbTVViewModel::setToastCanUndo(bool value)
{
    if (m_toastCanUndo == value)
        return;
    m_toastCanUndo = value;
    emit toastCanUndoChanged();
}

void NimbTVViewModel::setIsUndoBannerDismissed(bool value)
{
    if (m_isUndoBannerDismissed == value)
        return;
    m_isUndoBannerDismissed = value;
    emit isUndoBannerDismissedChanged();
}

// ---- QML forms of the enumerated members ----

QString NimbTVViewModel::languageQml() const
{
    return m_language.rawValue();
}

void NimbTVViewModel::setLanguageQml(const QString &raw)
{
    // Goes through storeLanguage alone, whereas setLanguage also sets the shared language and the
    // default world country. A name that is not known leaves the language as it is.
    if (const auto language = NimbLanguage::fromRawValue(raw))
        storeLanguage(*language);
}

QString NimbTVViewModel::selectedSidebarTabQml() const
{
    return rawValue(m_selectedSidebarTab);
}

void NimbTVViewModel::setSelectedSidebarTabQml(const QString &raw)
{
    // An unknown name is dropped without a signal, and the tab stays.
    if (const auto tab = sidebarTabFromRaw(raw))
        setSelectedSidebarTab(*tab);
}

QString NimbTVViewModel::channelsViewScopeQml() const
{
    return rawValue(m_channelsViewScope);
}

void NimbTVViewModel::setChannelsViewScopeQml(const QString &raw)
{
    // As with the tab, an unknown name changes nothing.
    if (const auto scope = channelsViewScopeFromRaw(raw))
        setChannelsViewScope(*scope);
}
