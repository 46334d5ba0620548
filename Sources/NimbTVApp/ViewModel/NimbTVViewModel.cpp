// Construction and start-up, the primary slot's callbacks and playback tick,
// derived state, toast, banner and deletion undo, library persistence and
// teardown.

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"

#include "IPTVHealthService.h"
#include "NimbJson.h"
#include "NimbText.h"
#include "SponsorBlockService.h"
#include "SubtitleAndM3UParser.h"
#include "TVChromeUIState.h"
#include "TVGuideHelper.h"
#include "TVMultiviewController.h"
#include "TVImageCache.h"
#include "TVPhoneRemoteServer.h"
#include "TVProfileStore.h"
#include "TVRecorderError.h"
#include "TVServicesController.h"
#include "TVPipelineReaper.h"
#include "TVSlotPlayer.h"
#include "TVUpdateService.h"
#include "TVWorldController.h"
#include "WorldIPTVCountry.h"
#include "XtreamAndXMLTVService.h"
#include "YouTubeDiscoveryService.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// How long teardown waits for the stops of the players' last pipelines.
constexpr int kPipelineStopWaitMs = 3000;

template <typename T>
bool sameCueOrChapter(const std::optional<T> &a, const std::optional<T> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || a->id == b->id;
}

} // namespace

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
    m_pipBridge = new TVPiPBridge(this);
    m_chrome = new TVChromeUIState(this);
    m_multiview = new TVMultiviewController(this);
    m_world = new TVWorldController(worldCatalogService, healthService, this);
    m_logger = &NimbAppLogger::shared(QStringLiteral("NimbTV"));
    m_primarySlot = new TVSlotPlayer(0, std::move(primaryVideoSinks), {}, this);
    m_channelsModel = new TVChannelListModel(this);
    m_language = NimbLanguage::current();
    m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_timers = TVTimerSource::system();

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
    m_services->setSettings(snapshot.settings);
    m_multiview->setMosaicPresets(snapshot.mosaicPresets);
    m_world->setWorldFavoriteChannelIDs(
        QSet<QString>(snapshot.worldFavoriteChannelIDs.cbegin(), snapshot.worldFavoriteChannelIDs.cend()));
    m_world->setQuenvarisCatalogURL(snapshot.quenvarisCatalogURL);
    m_world->setCustomCatalogSources(snapshot.customCatalogSources);

    m_primarySlot->applyPerformanceProfile(m_services->settings().performanceProfile);
    if (TVImageCache *cache = TVImageCache::shared())
        cache->updateMemoryLimit(imageCacheLimitBytes(m_services->settings().performanceProfile));

    // The start-up profile only picks the channel list's scope; the active id is
    // left as stored.
    const TVProfile *startupProfile = nullptr;
    for (const TVProfile &profile : std::as_const(snapshot.profiles)) {
        if (profile.id == snapshot.activeProfileID) {
            startupProfile = &profile;
            break;
        }
    }
    if (!startupProfile && !snapshot.profiles.isEmpty())
        startupProfile = &snapshot.profiles.first();
    m_selectedSidebarTab = TVSidebarTab::channels;
    m_channelsViewScope = (!startupProfile || startupProfile->channels.isEmpty()) ? TVChannelsViewScope::world
                                                                                  : TVChannelsViewScope::myList;

    // Derived state follows the library and the primary slot's programme.
    m_sidebarSearchIndexPrebuildTimer = new QTimer(this);
    m_sidebarSearchIndexPrebuildTimer->setSingleShot(true);
    m_sidebarSearchIndexPrebuildTimer->setInterval(400);
    connect(m_sidebarSearchIndexPrebuildTimer, &QTimer::timeout, this, &NimbTVViewModel::prebuildSidebarSearchIndex);
    const auto refreshDerived = [this] {
        dropSidebarSearchIndex();
        refreshShownSidebarSearch();
        emit derivedStateChanged();
    };
    connect(m_library, &TVLibraryController::profilesChanged, this, refreshDerived);
    connect(m_library, &TVLibraryController::activeProfileIDChanged, this, refreshDerived);
    // The sidebar's search follows its text, group, the catalog and the
    // language; the rows' marks follow the recorder, probes and multiview.
    for (auto signal : {&TVWorldController::worldCatalogChanged, &TVWorldController::worldCountriesByCodeChanged})
        connect(m_world, signal, this, [this] {
            dropSidebarSearchIndex();
            refreshShownSidebarSearch();
        });
    for (auto signal : {&NimbTVViewModel::sidebarChannelSearchChanged, &NimbTVViewModel::selectedCategoryGroupChanged,
                        &NimbTVViewModel::languageChanged})
        connect(this, signal, this, &NimbTVViewModel::refreshShownSidebarSearch);
    connect(m_world, &TVWorldController::worldLocalHealthOverridesChanged, this,
            &NimbTVViewModel::refreshShownSidebarSearch);
    connect(m_services, &TVServicesController::iptvLatenciesMsChanged, this, &NimbTVViewModel::refreshChannelRows);
    for (auto signal : {&TVMultiviewController::multiviewLayoutChanged, &TVMultiviewController::focusedSlotIndexChanged,
                        &TVMultiviewController::multiviewSlotsChanged})
        connect(m_multiview, signal, this, &NimbTVViewModel::refreshChannelRows);
    connect(m_primarySlot, &TVSlotPlayer::channelIDChanged, this, &NimbTVViewModel::refreshChannelRows);
    if (m_recorder) {
        connect(m_recorder, &TVRecorderService::isRecordingChanged, this, &NimbTVViewModel::refreshChannelRows);
        connect(m_recorder, &TVRecorderService::recordingChannelKeyChanged, this, &NimbTVViewModel::refreshChannelRows);
    }
    connect(this, &NimbTVViewModel::deletionUndoStackChanged, this, &NimbTVViewModel::derivedStateChanged);
    // The stage's channel: what the derived properties name, and the list's mark.
    connect(this, &NimbTVViewModel::activeChannelChanged, this, &NimbTVViewModel::derivedStateChanged);
    connect(this, &NimbTVViewModel::activeChannelChanged, this, &NimbTVViewModel::refreshChannelRows);
    connect(this, &NimbTVViewModel::activeWorldChannelChanged, this, &NimbTVViewModel::derivedStateChanged);
    connect(this, &NimbTVViewModel::languageChanged, this, &NimbTVViewModel::derivedStateChanged);
    connect(m_primarySlot, &TVSlotPlayer::programChanged, this, &NimbTVViewModel::derivedStateChanged);
    connect(m_library, &TVLibraryController::favoriteProgramsChanged, this, &NimbTVViewModel::derivedStateChanged);
    refreshShownSidebarSearch();
    m_sidebarSearchIndexPrebuildTimer->start(); // the line-up the library opened with
    // The palette's index follows everything it searches, a moment after the last change.
    m_quickJumpIndexTimer = new QTimer(this);
    m_quickJumpIndexTimer->setSingleShot(true);
    m_quickJumpIndexTimer->setInterval(400);
    connect(m_quickJumpIndexTimer, &QTimer::timeout, this, &NimbTVViewModel::rebuildQuickJumpSearchIndex);
    connect(m_library, &TVLibraryController::profilesChanged, m_quickJumpIndexTimer, qOverload<>(&QTimer::start));
    connect(m_multiview, &TVMultiviewController::mosaicPresetsChanged, m_quickJumpIndexTimer,
            qOverload<>(&QTimer::start));
    for (auto signal : {&TVWorldController::worldCatalogChanged, &TVWorldController::worldCountriesByCodeChanged})
        connect(m_world, signal, m_quickJumpIndexTimer, qOverload<>(&QTimer::start));
    m_quickJumpIndexTimer->start();
    wirePrimarySlotCallbacks();
    wireLanguageObserver();
    wireLibraryStoreReports();
    wireAreas();

    m_library->refreshScheduleLoop();
    startStartupTasks(snapshot);
}

NimbTVViewModel::~NimbTVViewModel() = default;

void NimbTVViewModel::startStartupTasks(const TVLibrarySnapshot &snapshot)
{
    // None of these is kept: nothing cancels them, and each ends without effect
    // once the view model is gone.
    QPointer<NimbTVViewModel> self(this);
    auto catalogThenUpdates = [](QPointer<NimbTVViewModel> self) -> QCoro::Task<void> {
        try {
            auto load = self->m_world->loadCachedWorldCatalogSilently();
            co_await load;
            if (!self)
                co_return;
            auto checks = self->m_services->performStartupUpdateChecksIfEnabled();
            co_await checks;
        } catch (...) {
        }
    };
    catalogThenUpdates(self);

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
            [this] { originalVolumeBeforeFade = m_primarySlot->volume(); });
    connect(m_chrome, &TVChromeUIState::sleepFadeStepped, this, [this](int secondsLeft) {
        m_primarySlot->setVolume(originalVolumeBeforeFade * float(secondsLeft) / float(TVChromeUIState::fadeSeconds));
    });
    connect(m_chrome, &TVChromeUIState::sleepFadeEnded, this,
            [this] { m_primarySlot->setVolume(originalVolumeBeforeFade); });
    connect(m_chrome, &TVChromeUIState::sleepTimerElapsed, this, [this] {
        m_primarySlot->pause();
        for (TVSlotPlayer *slot : m_multiview->multiviewSlots())
            slot->pause();
    });

    // Auto-zap steps through the active profile's channels.
    m_chrome->setZappableChannelCount([this] { return m_library->activeProfile().channels.size(); });
    connect(m_chrome, &TVChromeUIState::autoZapStepRequested, this, [this] {
        const TVProfile profile = m_library->profiles().isEmpty() ? TVLibrarySnapshot::cleanDefault().profiles.first()
                                                                  : m_library->activeProfile();
        if (profile.channels.size() > 1)
            zapChannel(1);
    });

    // The world controller speaks the view model's language, keeps its clock,
    // reads and writes the active profile and knows the stage's world channel.
    m_world->setLanguage(m_language);
    connect(this, &NimbTVViewModel::languageChanged, m_world, [this] { m_world->setLanguage(m_language); });
    m_world->setClock([this] { return now(); });
    m_world->setActiveProfileReader([this] { return m_library->activeProfile(); });
    m_world->setActiveProfileWriter([this](const std::function<void(TVProfile &)> &change) {
        if (m_library->profiles().isEmpty())
            return false;
        m_library->writeBackActiveProfile(change);
        return true;
    });
    m_world->setStageWorldChannelReader([this] { return m_activeWorldChannel; });
    m_world->setSavedChannelHealer(
        [this](const WorldIPTVCatalogSnapshot &snapshot) { return m_library->healAllProfilesWithCatalog(snapshot); });
    // What it asks of the other areas.
    connect(m_world, &TVWorldController::toastRequested, this,
            [this](const QString &message, bool isError) { showToast(message, isError); });
    connect(m_world, &TVWorldController::librarySaveRequested, this, [this] { m_library->persistLibrary(0.25); });
    connect(m_world, &TVWorldController::staleLiveChannelsRefreshRequested, this,
            &NimbTVViewModel::refreshStaleYouTubeLiveChannelsInBackground);
    connect(m_world, &TVWorldController::catalogChannelsCorrected, this,
            &NimbTVViewModel::takeCorrectedWorldChannels);
    connect(m_world, &TVWorldController::channelTuneRequested, this, [this](const QUuid &id) { tuneChannel(id); });
    connect(m_world, &TVWorldController::profileCreationRequested, this, &NimbTVViewModel::addProfileFromWorldList);
    connect(m_world, &TVWorldController::deletionRecorded, this, &NimbTVViewModel::recordDeletion);
    // Its notifies, re-sent for the views that still read the facade.
    connect(m_world, &TVWorldController::worldCatalogChanged, this, &NimbTVViewModel::worldCatalogChanged);
    connect(m_world, &TVWorldController::worldCountriesByCodeChanged, this,
            &NimbTVViewModel::worldCountriesByCodeChanged);
    connect(m_world, &TVWorldController::isLoadingWorldCatalogChanged, this,
            &NimbTVViewModel::isLoadingWorldCatalogChanged);
    connect(m_world, &TVWorldController::worldCatalogErrorChanged, this, &NimbTVViewModel::worldCatalogErrorChanged);
    connect(m_world, &TVWorldController::worldFilterChanged, this, &NimbTVViewModel::worldFilterChanged);
    connect(m_world, &TVWorldController::worldFavoriteChannelIDsChanged, this,
            &NimbTVViewModel::worldFavoriteChannelIDsChanged);
    connect(m_world, &TVWorldController::worldFilteredCacheChanged, this, &NimbTVViewModel::worldFilteredCacheChanged);
    connect(m_world, &TVWorldController::worldSearchUsedIntuitiveFallbackChanged, this,
            &NimbTVViewModel::worldSearchUsedIntuitiveFallbackChanged);
    connect(m_world, &TVWorldController::worldSearchRelaxedScopeChanged, this,
            &NimbTVViewModel::worldSearchRelaxedScopeChanged);
    connect(m_world, &TVWorldController::worldLocalHealthOverridesChanged, this,
            &NimbTVViewModel::worldLocalHealthOverridesChanged);
    connect(m_world, &TVWorldController::isCheckingVisibleWorldHealthChanged, this,
            &NimbTVViewModel::isCheckingVisibleWorldHealthChanged);
    connect(m_world, &TVWorldController::customCatalogSourcesChanged, this,
            &NimbTVViewModel::customCatalogSourcesChanged);
    connect(m_world, &TVWorldController::languageChanged, this, &NimbTVViewModel::plainHTTPWarningTextChanged);

    // The multiview walls read the library, the world catalog and the stage;
    // what they ask of them comes back here.
    wireMultiview();
    // The library reads the stage and the other areas' parts of the file; what
    // it asks of them comes back here.
    wireLibrary();
    // So do the services.
    wireServices();
}

void NimbTVViewModel::wireMultiview()
{
    m_multiview->setPrimarySlot(m_primarySlot);
    m_multiview->setDiscovery(m_discovery);
    m_multiview->setLanguage(m_language);
    connect(this, &NimbTVViewModel::languageChanged, m_multiview, [this] { m_multiview->setLanguage(m_language); });
    TVMultiviewController::Inputs in;
    in.activeProfile = [this] { return m_library->activeProfile(); };
    in.profiles = [this] { return m_library->profiles(); };
    in.switchProfileThen = [this](const QUuid &profileID, std::function<void()> action) {
        m_library->performCrossProfileGuarded(profileID, std::move(action));
    };
    in.populateChannel = [this](QUuid channelID) { return populateChannelIfNeeded(channelID, false); };
    in.worldZapList = [this] { return worldZapList(); };
    in.worldHealthOverrides = [this] { return m_world->worldLocalHealthOverrides(); };
    in.popularityScore = [this](const WorldIPTVChannel &channel) { return m_world->popularityScore(channel); };
    in.linkedWorldChannel = [this](const TVChannel &channel) { return linkedWorldChannel(channel); };
    in.prefersWebPlayer = &NimbTVViewModel::prefersWebPlayer;
    in.liveSearchChannel = &NimbTVViewModel::youtubeLiveDiscoveryChannel;
    in.mayFallBackToPlainHTTP = &NimbTVViewModel::mayFallBackToPlainHTTP;
    in.stageWorldChannel = [this] { return m_activeWorldChannel; };
    in.stageWebPage = [this] { return m_activeWebBroadcastURL; };
    in.stageDisplayName = [this] { return currentBroadcastDisplayName(); };
    in.settings = [this] { return m_services->settings(); };
    in.audioDSPConfig = [this] { return currentAudioDSPConfig(); };
    in.now = [this] { return now(); };
    in.discoveryFailureText = [this](const std::exception_ptr &error) { return discoveryFailureText(error); };
    m_multiview->setInputs(std::move(in));

    using MV = TVMultiviewController;
    connect(m_multiview, &MV::toastRequested, this,
            [this](const QString &message, bool isError) { showToast(message, isError, false); });
    connect(m_multiview, &MV::channelTuneRequested, this, [this](const QUuid &id, bool onStage) {
        if (onStage)
            tuneChannel(id, std::nullopt, false, 0);
        else
            tuneChannel(id);
    });
    connect(m_multiview, &MV::worldTuneRequested, this,
            [this](const WorldIPTVChannel &channel, int streamIndex, bool useHTTPFallback) {
                tuneWorldChannel(channel, streamIndex, useHTTPFallback, 0);
            });
    connect(m_multiview, &MV::stageWebPageRequested, this,
            [this](const std::optional<QUrl> &page, const std::optional<QString> &title) {
                setActiveWebBroadcastURL(page);
                setActiveWebBroadcastTitle(title);
            });
    connect(m_multiview, &MV::stageWorldChannelRequested, this,
            [this](const std::optional<WorldIPTVChannel> &channel) { setActiveWorldChannel(channel); });
    // A wall covers the world atlas, the guide and quick jump.
    connect(m_multiview, &MV::overlaysDismissRequested, this, [this] {
        m_chrome->setWorldAtlasVisible(false);
        m_chrome->setGuideVisible(false);
        m_chrome->setQuickJumpVisible(false);
    });
    connect(m_multiview, &MV::mosaicPresetsEdited, this, [this] { m_library->persistLibrary(0.25); });
    connect(m_multiview, &MV::mosaicPresetDeleted, this, [this](qsizetype index, const MultiviewMosaicPreset &preset) {
        recordDeletion(TVDeletedItem{TVDeleted::MosaicPreset{index, preset}}, preset.name, preset.name);
    });

    // The facade's own notifies of the forwarded properties.
    connect(m_multiview, &MV::multiviewSlotsChanged, this, &NimbTVViewModel::multiviewSlotsChanged);
    connect(m_multiview, &MV::multiviewLayoutChanged, this, &NimbTVViewModel::multiviewLayoutChanged);
    connect(m_multiview, &MV::visibleMultiviewSlotsChanged, this, &NimbTVViewModel::visibleMultiviewSlotsChanged);
    connect(m_multiview, &MV::focusedSlotIndexChanged, this, &NimbTVViewModel::focusedSlotIndexChanged);
    connect(m_multiview, &MV::focusedPlayerSlotChanged, this, &NimbTVViewModel::focusedPlayerSlotChanged);
    connect(m_multiview, &MV::multiviewWorldChannelsChanged, this, &NimbTVViewModel::multiviewWorldChannelsChanged);
    connect(m_multiview, &MV::multiviewWebURLsChanged, this, &NimbTVViewModel::multiviewWebURLsChanged);
    connect(m_multiview, &MV::mosaicPresetsChanged, this, &NimbTVViewModel::mosaicPresetsChanged);
}

void NimbTVViewModel::wireServices()
{
    m_services->setPrimarySlot(m_primarySlot);
    m_services->setLanguage(m_language);
    connect(this, &NimbTVViewModel::languageChanged, m_services, [this] { m_services->setLanguage(m_language); });
    TVServicesController::Inputs in;
    // The library.
    in.profiles = [this] { return m_library->profiles(); };
    in.activeProfileID = [this] { return m_library->activeProfileID(); };
    in.activeProfile = [this] { return m_library->activeProfile(); };
    in.activeChannel = [this] { return activeChannel(); };
    in.activeProgram = [this] { return activeProgram(); };
    in.favoritePrograms = [this] { return m_library->favoritePrograms(); };
    in.writeBackActiveProfile = [this](const TVServicesController::ProfileChange &change) {
        m_library->writeBackActiveProfile(change);
    };
    in.replaceProfiles = [this](const QList<TVProfile> &profiles) { m_library->setProfiles(profiles); };
    in.storeFavoritePrograms
        = [this](const QList<TVProgram> &favorites) { m_library->setFavoritePrograms(favorites); };
    in.recordDislikedVideoID = [this](const QString &id) { m_library->recordDislikedVideoID(id); };
    // The stage, the walls and the chrome.
    in.stageWorldChannel = [this] { return m_activeWorldChannel; };
    in.stageWorldStreamIndex = [this] { return m_activeWorldStreamIndex; };
    in.stageWebPage = [this] { return m_activeWebBroadcastURL; };
    in.playbackSpeedText = [this] { return formattedPlaybackSpeed(); };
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
    in.discoveryFailureText = [this](const std::exception_ptr &error) { return discoveryFailureText(error); };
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
    connect(m_services, &SC::subtitlesSwitchedOff, this, [this] {
        setActivePrimaryCue(std::nullopt);
        setActiveSecondaryCue(std::nullopt);
    });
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
                tuneWorldChannel(channel, streamIndex, false, std::nullopt);
            });
    connect(m_services, &SC::channelReloadRequested, this, [this](const QUuid &id, std::optional<int> programIndex) {
        tuneChannel(id, programIndex, false, std::nullopt);
    });
    // A recording plays on the main stage, which first gives up what it shows.
    connect(m_services, &SC::stageClearRequested, this, [this] {
        cancelPendingMainStageTunes();
        setActiveWebBroadcastURL(std::nullopt);
        setActiveWebBroadcastTitle(std::nullopt);
        setActiveWorldChannel(std::nullopt);
        clearProgramOverlays();
    });
    connect(m_services, &SC::timeshiftRestartRequested, this,
            &NimbTVViewModel::startTimeshiftForActiveLiveStreamIfEnabled);
    connect(m_services, &SC::recordingsSidebarRequested, this, [this] {
        setSelectedSidebarTab(TVSidebarTab::recordings);
        m_chrome->setSidebarVisible(true);
    });
    // The phone remote's commands run the operations the keys run.
    connect(m_services, &SC::zapRequested, this, &NimbTVViewModel::zapChannel);
    connect(m_services, &SC::channelNumberRequested, this, &NimbTVViewModel::tuneChannelNumber);
    connect(m_services, &SC::lastChannelRequested, this, &NimbTVViewModel::switchToLastChannel);
    connect(m_services, &SC::surfRequested, this, &NimbTVViewModel::surfRandomChannel);
    connect(m_services, &SC::previousProgramRequested, this, &NimbTVViewModel::previousProgram);
    connect(m_services, &SC::nextProgramRequested, this, &NimbTVViewModel::nextProgram);
    connect(m_services, &SC::playPauseRequested, this, &NimbTVViewModel::togglePlayPause);
    connect(m_services, &SC::volumeStepRequested, this, &NimbTVViewModel::adjustVolume);
    connect(m_services, &SC::muteToggleRequested, this, &NimbTVViewModel::toggleMute);
    connect(m_services, &SC::multiviewCycleRequested, m_multiview, &TVMultiviewController::cycleMultiviewLayout);
    connect(m_services, &SC::sleepTimerCycleRequested, m_chrome, &TVChromeUIState::cycleSleepTimer);
    connect(m_services, &SC::autoZapCycleRequested, m_chrome, &TVChromeUIState::cycleAutoZap);
    connect(m_services, &SC::playbackRateCycleRequested, this, &NimbTVViewModel::cyclePlaybackRate);
    connect(m_services, &SC::frameCaptureRequested, this, &NimbTVViewModel::captureCurrentFramePNG);
    connect(m_services, &SC::profileSwitchRequested, m_library, &TVLibraryController::requestSwitchProfile);
    connect(m_services, &SC::channelsAddRequested, this,
            [this](const QString &text, bool forceLive) { m_library->addChannels(text, forceLive, true); });
    connect(m_services, &SC::mosaicPresetLaunchRequested, m_multiview, &TVMultiviewController::launchMosaicPreset);

    // The facade's own notifies of the forwarded properties.
    connect(m_services, &SC::isPhoneRemoteRunningChanged, this, &NimbTVViewModel::isPhoneRemoteRunningChanged);
    connect(m_services, &SC::phoneRemoteURLChanged, this, &NimbTVViewModel::phoneRemoteURLChanged);
    connect(m_services, &SC::phoneRemotePINChanged, this, &NimbTVViewModel::phoneRemotePINChanged);
    connect(m_services, &SC::isUpdateBannerDismissedChanged, this, &NimbTVViewModel::isUpdateBannerDismissedChanged);
    connect(m_services, &SC::availableAppUpdateChanged, this, &NimbTVViewModel::availableAppUpdateChanged);
    connect(m_services, &SC::settingsChanged, this, &NimbTVViewModel::settingsChanged);
    connect(m_services, &SC::isCheckingUpdatesChanged, this, &NimbTVViewModel::isCheckingUpdatesChanged);
}

void NimbTVViewModel::wireLibraryStoreReports()
{
    // Writes report from the store's writer thread: these arrive queued.
    connect(m_store, &TVProfileStore::writeFailed, this, [this](const NimbFileWriteError &error) {
        const bool known = m_libraryWriteFailure == error;
        m_libraryWriteFailure = error;
        // The same failure again waits behind a toast on screen; it comes back
        // when that one hides.
        if (!known || !m_toastMessage)
            showLibraryWriteFailure();
    });
    connect(m_store, &TVProfileStore::writeSucceeded, this, [this] {
        if (!m_libraryWriteFailure)
            return;
        const QString shown = m_libraryWriteFailure->description(m_language);
        m_libraryWriteFailure.reset();
        if (m_toastMessage == shown) {
            setToastMessage(std::nullopt);
            setToastIsError(false);
        }
    });

    // What the store found at start shows once the event loop runs, with the
    // window.
    m_libraryWriteFailure = m_store->lastWriteError(); // a store that can never write
    const std::optional<QString> kept = m_store->recoveredUnreadableFile();
    if (!kept && !m_libraryWriteFailure)
        return;
    QTimer::singleShot(0, this, [this, kept] {
        if (m_libraryWriteFailure) {
            showLibraryWriteFailure();
            return;
        }
        // "library.json.unreadable-…" beside the library; elsewhere (a linked
        // library's folder) with its whole path.
        const QString original = kept->left(kept->lastIndexOf(QStringLiteral(".unreadable-")));
        const QString name = QFileInfo(original).fileName();
        const QString keptName = QFileInfo(*kept).absolutePath() == QFileInfo(m_store->storagePath()).absolutePath()
            ? QFileInfo(*kept).fileName()
            : *kept;
        showToast(nimbText(QStringLiteral("%1 could not be read and was kept as %2; NimbTV started with an empty "
                                          "library.").arg(name, keptName),
                           QStringLiteral("%1 okunamadı ve %2 olarak saklandı; NimbTV boş bir kütüphaneyle açıldı.")
                               .arg(name, keptName),
                           m_language),
                  true, false, libraryNoticeHideMs);
    });
}

void NimbTVViewModel::showLibraryWriteFailure()
{
    if (!m_libraryWriteFailure)
        return;
    cancelTask(toastHideTask); // no hide timer: it stays until a save succeeds
    setToastMessage(m_libraryWriteFailure->description(m_language));
    setToastIsError(true);
    setToastCanUndo(false);
}

void NimbTVViewModel::setLanguage(NimbLanguage language)
{
    storeLanguage(language);
    NimbLanguage::setCurrent(language);
    m_world->syncDefaultWorldCountryForLanguageChange(language);
}

void NimbTVViewModel::setLanguageCode(const QString &code)
{
    if (const auto language = NimbLanguage::fromRawValue(code))
        setLanguage(*language);
}

void NimbTVViewModel::setClock(std::function<QDateTime()> clock, std::shared_ptr<TVTimerSource> timers)
{
    m_clock = clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); };
    if (timers)
        m_timers = std::move(timers);
    m_chrome->setTimerSource(m_timers);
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
    if (onToggleSecondScreenRequested)
        onToggleSecondScreenRequested();
}

// ---------------------------------------------------------------------------
// Window and player toggles: mini TV, mute and volume of the slot with the
// audio focus, play and pause, and the audio processing of every player

void NimbTVViewModel::toggleCompactMiniTV()
{
    const bool compact = !m_isCompactMiniTV;
    setIsCompactMiniTV(compact);
    if (compact) {
        m_wasSidebarVisibleBeforeMiniTV = m_chrome->isSidebarVisible();
        m_chrome->setSidebarVisible(false);
        m_chrome->setRemoteVisible(false);
        m_chrome->setGuideVisible(false);
    } else if (std::exchange(m_wasSidebarVisibleBeforeMiniTV, false)) {
        m_chrome->setSidebarVisible(true);
    }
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
    const bool stageIdle = slot == m_primarySlot && !slot->currentStreamURL() && !m_isTuning
        && !m_activeWorldChannel && !m_activeWebBroadcastURL;
    if (stageIdle) {
        if (const std::optional<QUuid> marked = activeChannelID()) {
            tuneChannel(*marked);
            return;
        }
    }
    slot->togglePlayPause();
}

void NimbTVViewModel::adjustVolume(double step)
{
    const float stepF = std::isnan(step) ? 0.0f : float(step);
    const float volume = std::max(0.0f, std::min(1.0f, m_primarySlot->volume() + stepF));
    m_primarySlot->setVolume(volume);
    for (TVSlotPlayer *slot : m_multiview->multiviewSlots())
        slot->setVolume(volume);
    TVSlotPlayer *focused = m_multiview->focusedPlayerSlot();
    if (volume > 0 && focused->isMuted())
        focused->setMuted(false);
}

void NimbTVViewModel::syncAudioDSPToPlayers()
{
    const TVAudioDSPConfig config = currentAudioDSPConfig();
    m_primarySlot->updateDSPConfig(config);
    for (TVSlotPlayer *slot : m_multiview->multiviewSlots())
        slot->updateDSPConfig(config);
    m_library->persistLibrary(0.25);
}

// ---------------------------------------------------------------------------
// Primary slot callbacks and the playback tick

void NimbTVViewModel::wirePrimarySlotCallbacks()
{
    QPointer<NimbTVViewModel> self(this);
    m_primarySlot->onPlaybackEnded = [self](int) {
        if (self)
            self->handlePlaybackEnded();
    };
    m_primarySlot->onStreamIssue = [self](int slotIndex, const std::optional<QString> &reason) {
        if (self)
            self->handleStreamIssue(slotIndex, reason);
    };
    m_primarySlot->onTimeTick = [self](int, double seconds) {
        if (self)
            self->handlePrimaryPlaybackTick(seconds);
    };
    m_primarySlot->onLiveStreamReady = [self](const QUrl &url, const QMap<QString, QString> &headers) {
        if (!self)
            return;
        self->noteLiveStreamReady();
        self->startTimeshiftForActiveLiveStreamIfEnabled(url, headers);
        if (self && self->m_activeWorldChannel && self->m_activeWorldStreamIndex >= 1)
            self->m_world->promoteWorkingWorldStreamMirror(self->m_activeWorldChannel->id,
                                                           self->m_activeWorldStreamIndex, {});
    };
    m_primarySlot->onLiveStreamCleared = [self] {
        if (self && self->m_timeshift)
            self->m_timeshift->stopAndClean();
    };

    // Sinks: a live stream that starts or resumes playing while no buffer runs
    // starts live rewind; every change redraws the views.
    const auto onPlaying = [this] {
        TVSlotPlayer *slot = m_primarySlot;
        if (slot->isPlaying() && m_services->settings().timeshiftEnabled && slot->isLiveStream() && !slot->isTimeshiftPlayback()
            && m_timeshift && !m_timeshift->isBuffering() && slot->currentStreamURL()) {
            startTimeshiftForActiveLiveStreamIfEnabled(*slot->currentStreamURL(), slot->currentHTTPHeaders());
        }
        emit objectWillChange();
    };
    connect(m_primarySlot, &TVSlotPlayer::isPlayingChanged, this, onPlaying);
    onPlaying(); // the value current at subscription
    for (auto signal : {&TVSlotPlayer::isTimeshiftPlaybackChanged, &TVSlotPlayer::isBufferingChanged,
                        &TVSlotPlayer::isMutedChanged, &TVSlotPlayer::volumeChanged,
                        &TVSlotPlayer::playbackRateChanged})
        connect(m_primarySlot, signal, this, &NimbTVViewModel::objectWillChange);

    // The banner's live mark follows what the stage really plays.
    for (auto signal : {&TVSlotPlayer::isPlayingChanged, &TVSlotPlayer::isLiveStreamChanged,
                        &TVSlotPlayer::errorMessageChanged, &TVSlotPlayer::channelIDChanged})
        connect(m_primarySlot, signal, this, &NimbTVViewModel::refreshStageLive);
    connect(this, &NimbTVViewModel::derivedStateChanged, this, &NimbTVViewModel::refreshStageLive);

    // The recorder's current value is skipped: only changes move the badge.
    if (m_recorder) {
        connect(m_recorder, &TVRecorderService::isRecordingChanged, this, [this](bool isRecording) {
            setRecordingBadgeLabel(isRecording ? QStringLiteral("REC") : QString());
            emit objectWillChange();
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
    const TVSlotPlayer *slot = m_primarySlot;
    bool showsBroadcast = m_activeWorldChannel.has_value();
    if (!showsBroadcast) {
        const std::optional<QUuid> active = activeChannelID();
        showsBroadcast = active && slot->channelID() == active;
    }
    const bool live = showsBroadcast && slot->isPlaying() && slot->isLiveStream() && !slot->errorMessage();
    if (live == m_isStageLive)
        return;
    m_isStageLive = live;
    emit isStageLiveChanged();
}

void NimbTVViewModel::handlePlaybackEnded()
{
    if (m_chrome->sleepsAtProgramEnd()) {
        m_chrome->cancelSleepTimer();
        showToast(t(QStringLiteral("Sleep timer finished after program."),
                    QStringLiteral("Program bitti — uyku zamanlayıcısı yayını durdurdu.")));
        return;
    }
    if (const auto program = m_primarySlot->program()) {
        m_library->recordWatchedVideoID(program->id);
        m_library->persistLibrary(0.25);
    }
    if (m_chrome->zapsAtProgramEnd() && m_library->activeProfile().channels.size() >= 2)
        zapChannel(1);
    else
        nextProgram();
}

void NimbTVViewModel::handlePrimaryPlaybackTick(double seconds)
{
    // Subtitle cues: written only when the shown cue's identity changes.
    if (m_services->settings().subtitlesEnabled) {
        const auto primary = TVSubtitleParser::activeCue(m_primarySubtitleCues, seconds);
        if (!sameCueOrChapter(primary, m_activePrimaryCue))
            setActivePrimaryCue(primary);
        if (m_services->settings().dualSubtitlesEnabled) {
            const auto secondary = TVSubtitleParser::activeCue(m_secondarySubtitleCues, seconds);
            if (!sameCueOrChapter(secondary, m_activeSecondaryCue))
                setActiveSecondaryCue(secondary);
        } else if (m_activeSecondaryCue) {
            setActiveSecondaryCue(std::nullopt);
        }
    } else {
        if (m_activePrimaryCue)
            setActivePrimaryCue(std::nullopt);
        if (m_activeSecondaryCue)
            setActiveSecondaryCue(std::nullopt);
    }

    // Chapter: the last chapter containing t, with half a second of grace at its end.
    if (!m_activeChapters.isEmpty()) {
        std::optional<TVChapter> found;
        for (const TVChapter &chapter : std::as_const(m_activeChapters)) {
            if (chapter.startTime <= seconds && seconds <= chapter.endTime + 0.5)
                found = chapter;
        }
        if (!sameCueOrChapter(found, m_currentChapter))
            setCurrentChapter(found);
    }

    // SponsorBlock: at most one skip per tick, never the segment skipped last.
    if (!m_services->settings().sponsorBlockEnabled)
        return;
    if (const auto channel = activeChannel(); channel && !channel->filter.sponsorBlockEnabled)
        return;
    if (m_primarySlot->isLiveStream() || m_sponsorSegments.isEmpty())
        return;
    for (const SponsorSegment &segment : std::as_const(m_sponsorSegments)) {
        if (segment.startTime <= seconds && seconds < segment.endTime - 0.8 && lastSkippedSponsorID != segment.id) {
            lastSkippedSponsorID = segment.id;
            m_primarySlot->seek(segment.endTime);
            const QString name = segment.localizedCategoryName(m_language);
            showToast(t(QStringLiteral("Skipped ") + name + QStringLiteral(" segment"),
                        name + QStringLiteral(" bölümü atlandı")));
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Derived state

std::optional<QUuid> NimbTVViewModel::activeChannelID() const
{
    return m_library->stageChannel().activeChannelID;
}

std::optional<int> NimbTVViewModel::activeChannelIndex() const
{
    const TVProfile profile = m_library->activeProfile();
    if (!profile.activeChannelID)
        return std::nullopt;
    for (qsizetype i = 0; i < profile.channels.size(); ++i) {
        if (profile.channels.at(i).id == *profile.activeChannelID)
            return int(i);
    }
    return std::nullopt;
}

std::optional<TVChannel> NimbTVViewModel::activeChannel() const
{
    const auto index = activeChannelIndex();
    if (!index)
        return std::nullopt;
    return m_library->activeProfile().channels.at(*index);
}

std::optional<TVProgram> NimbTVViewModel::activeProgram() const
{
    if (auto program = m_primarySlot->program())
        return program;
    if (const auto channel = activeChannel())
        return channel->currentProgram();
    return std::nullopt;
}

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
    if (const auto scope = channelsViewScopeFromRaw(rawScope))
        openChannelsSidebar(*scope);
}

QString NimbTVViewModel::activeChannelName() const
{
    const auto channel = activeChannel();
    return channel ? channel->name : QString();
}

QString NimbTVViewModel::activeChannelNumberText() const
{
    const auto channel = activeChannel();
    return channel ? channel->formattedNumber() : QString();
}

QString NimbTVViewModel::activeProgramTitle() const
{
    const auto program = activeProgram();
    return program ? program->title : QString();
}

QString NimbTVViewModel::activeProgramCreator() const
{
    const auto program = activeProgram();
    return program ? program->creator : QString();
}

int NimbTVViewModel::channelCount() const
{
    return int(m_library->activeProfile().channels.size());
}

QString NimbTVViewModel::latestUndoSummary() const
{
    const auto record = latestUndoRecord();
    return record ? nimbText(record->summaryEN, record->summaryTR, m_language) : QString();
}

QVariantMap NimbTVViewModel::activeProfileQml() const
{
    return TVLibraryController::profileSummaryQml(m_library->activeProfile());
}

namespace {

QVariantMap channelMenuEntry(const TVChannel &channel)
{
    return {
        {QStringLiteral("id"), NimbJson::uuidText(channel.id)},
        {QStringLiteral("channelNumber"), channel.channelNumber},
        {QStringLiteral("name"), channel.name},
        {QStringLiteral("accentHex"), channel.accentHex},
    };
}

} // namespace

QVariantList NimbTVViewModel::profileChannelMenuQml() const
{
    const TVProfile profile = m_library->activeProfile();
    QVariantList list;
    list.reserve(profile.channels.size());
    for (const TVChannel &channel : profile.channels)
        list.append(channelMenuEntry(channel));
    return list;
}

QVariantMap NimbTVViewModel::profileChannelQml(const QString &id) const
{
    const QUuid wanted(id);
    if (wanted.isNull())
        return {};
    const TVProfile profile = m_library->activeProfile();
    for (const TVChannel &channel : profile.channels) {
        if (channel.id == wanted)
            return channelMenuEntry(channel);
    }
    return {};
}

QVariant NimbTVViewModel::activeChannelQml() const
{
    const auto channel = activeChannel();
    return channel ? QVariant(channel->toJson().toVariantMap()) : QVariant();
}

QVariant NimbTVViewModel::activeProgramQml() const
{
    const auto program = activeProgram();
    return program ? QVariant(program->toJson().toVariantMap()) : QVariant();
}

QString NimbTVViewModel::currentBroadcastDisplayName() const
{
    if (m_activeWorldChannel) {
        const QString flag = WorldIPTVCountryHelper::flag(m_activeWorldChannel->countryCode);
        return flag + QLatin1Char(' ') + m_activeWorldChannel->name;
    }
    if (const auto channel = activeChannel()) {
        // A channel with a country (a pinned world channel has its catalog's) shows its flag.
        const QString code = channel->countryCode.value_or(QString());
        const QString flag = code.size() == 2 ? WorldIPTVCountryHelper::flag(code) + QLatin1Char(' ') : QString();
        return QStringLiteral("CH ") + channel->formattedNumber() + QStringLiteral(" · ") + flag + channel->name;
    }
    if (const auto program = activeProgram(); program && !program->title.isEmpty())
        return program->title;
    return QStringLiteral("NimbTV");
}

// ---------------------------------------------------------------------------
// Toast, banner and deletion undo

void NimbTVViewModel::showToast(const QString &message, bool isError, bool allowUndo, int hideMs)
{
    cancelTask(toastHideTask);
    setToastMessage(message);
    setToastIsError(isError);
    setToastCanUndo(allowUndo && !m_deletionUndoStack.isEmpty());

    // Each toast lives its full time from its own call; a replaced timer is
    // cancelled and can never hide a newer toast.
    TVTaskHandle token = makeTaskHandle();
    toastHideTask = token;
    QTimer::singleShot(hideMs > 0 ? hideMs : m_toastCanUndo ? toastUndoHideMs : toastHideMs, this, [this, token] {
        if (token->isCancelled())
            return;
        if (m_libraryWriteFailure) { // a failed save stays on screen
            showLibraryWriteFailure();
            return;
        }
        setToastMessage(std::nullopt);
        setToastCanUndo(false);
    });
}

void NimbTVViewModel::showOSD(bool keepUntilReady)
{
    m_chrome->showOSD(keepUntilReady);
}

void NimbTVViewModel::setIsWorldAtlasVisible(bool value)
{
    m_chrome->setWorldAtlasVisible(value);
}

void NimbTVViewModel::setIsEPGGuideVisible(bool value)
{
    m_chrome->setGuideVisible(value);
}

void NimbTVViewModel::setIsQuickJumpVisible(bool value)
{
    m_chrome->setQuickJumpVisible(value);
}

void NimbTVViewModel::setIsRemoteOverlayVisible(bool value)
{
    m_chrome->setRemoteVisible(value);
}

void NimbTVViewModel::recordDeletion(const TVDeletedItem &item, const QString &en, const QString &tr)
{
    TVUndoRecord record;
    record.id = QUuid::createUuid();
    record.item = item;
    record.summaryEN = en;
    record.summaryTR = tr;
    record.deletedAt = now();
    emit objectWillChange();
    m_deletionUndoStack.push(record);
    emit deletionUndoStackChanged();
    setIsUndoBannerDismissed(false);
    showToast(nimbText(QStringLiteral("Deleted: ") + en, QStringLiteral("Silindi: ") + tr, m_language), false, true);
}

void NimbTVViewModel::dismissUndoBanner()
{
    setIsUndoBannerDismissed(true);
}

namespace {

// Inserts `element` at its old position unless an element with its id is back.
template <typename T>
bool restoreElement(QList<T> &list, qint64 index, const T &element)
{
    for (const T &existing : std::as_const(list)) {
        if (existing.id == element.id)
            return false;
    }
    list.insert(TVDeletedItem::clampedPosition(index, list.size()), element);
    return true;
}

} // namespace

void NimbTVViewModel::undoLastDeletion()
{
    emit objectWillChange();
    const auto record = m_deletionUndoStack.pop();
    emit deletionUndoStackChanged();
    if (!record) {
        showToast(t(QStringLiteral("Nothing to undo."), QStringLiteral("Geri alınacak silme işlemi yok.")));
        return;
    }
    const QString summary = nimbText(record->summaryEN, record->summaryTR, m_language);
    setToastCanUndo(false);

    const auto &payload = record->item.payload;
    if (m_library->restoreDeletion(record->item)) {
        // A removal of the library's, put back and saved.
    } else if (const auto *preset = std::get_if<TVDeleted::MosaicPreset>(&payload)) {
        auto presets = m_multiview->mosaicPresets();
        if (restoreElement(presets, preset->index, preset->preset)) {
            m_multiview->setMosaicPresets(presets);
            m_library->persistLibrary(0.25);
        }
    } else if (const auto *source = std::get_if<TVDeleted::CustomSource>(&payload)) {
        auto sources = m_world->customCatalogSources();
        if (restoreElement(sources, source->index, source->source)) {
            m_world->setCustomCatalogSources(sources);
            m_library->persistLibrary(0.25);
            m_world->syncAllChannelsFromQuenvaris(true, false);
        }
    } else if (const auto *trashed = std::get_if<TVDeleted::TrashedRecording>(&payload)) {
        try {
            TVRecorderService::restoreRecordingFromTrash(trashed->trashURL, trashed->originalURL);
        } catch (const TVRecordingSystemError &error) {
            const QString reason = error.description(m_language);
            showToast(nimbText(QStringLiteral("Could not restore from Trash: ") + reason,
                               QStringLiteral("Çöp Sepetinden geri yüklenemedi: ") + reason, m_language),
                      true, false);
            return;
        } catch (const std::exception &error) {
            const QString reason = QString::fromUtf8(error.what());
            showToast(nimbText(QStringLiteral("Could not restore from Trash: ") + reason,
                               QStringLiteral("Çöp Sepetinden geri yüklenemedi: ") + reason, m_language),
                      true, false);
            return;
        }
        m_services->refreshRecordedFiles();
    }

    if (m_deletionUndoStack.isEmpty())
        setIsUndoBannerDismissed(false);
    showToast(nimbText(QStringLiteral("✓ Restored: ") + summary, QStringLiteral("✓ Geri alındı: ") + summary,
                       m_language));
}

// ---------------------------------------------------------------------------
// Persistence and teardown

void NimbTVViewModel::tearDown()
{
    if (m_didTearDown)
        return;
    m_didTearDown = true;

    cancelTask(tuneTask);
    tuneTask.reset();
    m_library->tearDown(); // the flush below writes the stage's channel
    m_chrome->tearDown();
    m_world->tearDown();
    for (const TVTaskHandle &task : { toastHideTask, reconnectTask, m_reconnectCounterResetTask })
        cancelTask(task);
    // Puts back the verdicts of a check still running and stops the phone server.
    m_services->tearDown();

    setRecordingBadgeLabel(QString());
    if (m_timeshift)
        m_timeshift->tearDownSync();
    m_pipBridge->detach();
    m_primarySlot->tearDown();
    m_multiview->tearDown();

    m_store->flushSync(m_library->makeLibrarySnapshot());
    // The players' last pipelines stop on worker threads; let them finish
    // before the process goes on to quit, but never wait on a stop that hangs.
    TVPipelineReaper::waitForIdle(kPipelineStopWaitMs);
}

void NimbTVViewModel::showImportedChannels()
{
    setChannelsViewScope(TVChannelsViewScope::myList);
}

// ---------------------------------------------------------------------------
// Forwards to the multiview controller, for QML until it reads the controller

QList<QObject *> NimbTVViewModel::multiviewSlotsQml() const { return m_multiview->multiviewSlotsQml(); }
QString NimbTVViewModel::multiviewLayoutQml() const { return m_multiview->multiviewLayoutQml(); }
void NimbTVViewModel::setMultiviewLayoutQml(const QString &raw) { m_multiview->setMultiviewLayoutQml(raw); }
int NimbTVViewModel::focusedSlotIndex() const { return m_multiview->focusedSlotIndex(); }
QList<QObject *> NimbTVViewModel::visibleMultiviewSlotsQml() const { return m_multiview->visibleMultiviewSlotsQml(); }
TVSlotPlayer *NimbTVViewModel::focusedPlayerSlot() const { return m_multiview->focusedPlayerSlot(); }
QVariant NimbTVViewModel::multiviewWorldChannelsQml() const { return m_multiview->multiviewWorldChannelsQml(); }
QVariant NimbTVViewModel::multiviewWebURLsQml() const { return m_multiview->multiviewWebURLsQml(); }
TVMosaicPresetListModel *NimbTVViewModel::mosaicPresetsModel() const { return m_multiview->mosaicPresetsModel(); }
MultiviewLayout NimbTVViewModel::multiviewLayout() const { return m_multiview->multiviewLayout(); }
void NimbTVViewModel::setMultiviewLayout(MultiviewLayout layout) { m_multiview->setMultiviewLayout(layout); }
const QList<MultiviewMosaicPreset> &NimbTVViewModel::mosaicPresets() const { return m_multiview->mosaicPresets(); }
QString NimbTVViewModel::layoutLabel(MultiviewLayout layout) { return TVMultiviewController::layoutLabel(layout); }
void NimbTVViewModel::setMultiviewLayout(const QString &raw) { m_multiview->setMultiviewLayout(raw); }
void NimbTVViewModel::focusMultiviewSlot(int slotIndex) { m_multiview->focusMultiviewSlot(slotIndex); }
void NimbTVViewModel::zapMultiviewSlot(int slotIndex, int delta) { m_multiview->zapMultiviewSlot(slotIndex, delta); }
void NimbTVViewModel::assignChannelID(const QString &channelID, int toSlotIndex, int mirrorIndex)
{
    m_multiview->assignChannelID(channelID, toSlotIndex, mirrorIndex);
}
void NimbTVViewModel::retryMultiviewSlot(int slotIndex) { m_multiview->retryMultiviewSlot(slotIndex); }
void NimbTVViewModel::expandSlotToSingle(int slotIndex) { m_multiview->expandSlotToSingle(slotIndex); }
QString NimbTVViewModel::displayTitleForSlot(int slotIndex) const { return m_multiview->displayTitleForSlot(slotIndex); }
bool NimbTVViewModel::isSlotShowingLiveBadgeForSlot(int slotIndex) const
{
    return m_multiview->isSlotShowingLiveBadgeForSlot(slotIndex);
}
QUrl NimbTVViewModel::multiviewWebURLForSlot(int slotIndex) const
{
    return m_multiview->multiviewWebURLForSlot(slotIndex);
}
QStringList NimbTVViewModel::multiviewSlotSourceTitles(int slotIndex) const
{
    return m_multiview->multiviewSlotSourceTitles(slotIndex);
}
void NimbTVViewModel::chooseMultiviewSlotSource(int slotIndex, int index)
{
    m_multiview->chooseMultiviewSlotSource(slotIndex, index);
}
void NimbTVViewModel::saveCurrentMultiviewAsPreset(const QString &name) { m_multiview->saveCurrentMultiviewAsPreset(name); }
void NimbTVViewModel::launchMosaicPreset(const MultiviewMosaicPreset &preset) { m_multiview->launchMosaicPreset(preset); }
void NimbTVViewModel::launchMosaicPresetID(const QUuid &id) { m_multiview->launchMosaicPresetID(id); }
void NimbTVViewModel::deleteMosaicPreset(const QUuid &id) { m_multiview->deleteMosaicPreset(id); }

// ---- forwards to the world controller, for QML until it reads the controller ----

bool NimbTVViewModel::isLoadingWorldCatalog() const { return m_world->isLoadingWorldCatalog(); }
QString NimbTVViewModel::worldCatalogErrorQml() const { return m_world->worldCatalogErrorQml(); }
QStringList NimbTVViewModel::worldFavoriteChannelIDsQml() const { return m_world->worldFavoriteChannelIDsQml(); }
bool NimbTVViewModel::worldSearchUsedIntuitiveFallback() const { return m_world->worldSearchUsedIntuitiveFallback(); }
bool NimbTVViewModel::worldSearchRelaxedScope() const { return m_world->worldSearchRelaxedScope(); }
bool NimbTVViewModel::isCheckingVisibleWorldHealth() const { return m_world->isCheckingVisibleWorldHealth(); }
QString NimbTVViewModel::plainHTTPWarningText() const { return m_world->plainHTTPWarningText(); }
const std::optional<WorldIPTVCatalogSnapshot> &NimbTVViewModel::worldCatalog() const { return m_world->worldCatalog(); }
const TVWorldCountryMap &NimbTVViewModel::worldCountriesByCode() const { return m_world->worldCountriesByCode(); }
const WorldIPTVFilterState &NimbTVViewModel::worldFilter() const { return m_world->worldFilter(); }
const QSet<QString> &NimbTVViewModel::worldFavoriteChannelIDs() const { return m_world->worldFavoriteChannelIDs(); }
const WorldIPTVChannelSelection &NimbTVViewModel::worldFilteredCache() const { return m_world->worldFilteredCache(); }
const QList<DynamicTVSourceEntry> &NimbTVViewModel::customCatalogSources() const { return m_world->customCatalogSources(); }
QList<WorldIPTVCountry> NimbTVViewModel::worldQuickCountries() const { return m_world->worldQuickCountries(); }
bool NimbTVViewModel::isWorldChannelPinnedInActiveProfile(const WorldIPTVChannel &channel) const { return m_world->isWorldChannelPinnedInActiveProfile(channel); }
TVChannelHealthStatus NimbTVViewModel::effectiveWorldChannelHealth(const WorldIPTVChannel &channel) const { return m_world->effectiveWorldChannelHealth(channel); }
int NimbTVViewModel::popularityStars(const WorldIPTVChannel &channel) const { return m_world->popularityStars(channel); }
void NimbTVViewModel::toggleWorldFavorite(const WorldIPTVChannel &channel) { m_world->toggleWorldFavorite(channel); }
std::optional<QUuid> NimbTVViewModel::pinWorldChannelToActiveProfile(const WorldIPTVChannel &channel, bool autoTune) { return m_world->pinWorldChannelToActiveProfile(channel, autoTune); }
void NimbTVViewModel::loadWorldIPTVCatalogIfNeeded(bool forceRefresh) { m_world->loadWorldIPTVCatalogIfNeeded(forceRefresh); }
void NimbTVViewModel::syncAllChannelsFromQuenvaris(bool forceRefresh, bool silentWhenUnchanged) { m_world->syncAllChannelsFromQuenvaris(forceRefresh, silentWhenUnchanged); }
void NimbTVViewModel::selectWorldCountryCode(const QString &code) { m_world->selectWorldCountryCode(code); }
void NimbTVViewModel::selectWorldCategoryID(const QString &categoryID) { m_world->selectWorldCategoryID(categoryID); }
void NimbTVViewModel::selectWorldSortOrderRaw(const QString &raw) { m_world->selectWorldSortOrderRaw(raw); }
void NimbTVViewModel::setWorldSearchQuery(const QString &query) { m_world->setWorldSearchQuery(query); }
void NimbTVViewModel::setWorldFilterSwitch(const QString &name, bool on) { m_world->setWorldFilterSwitch(name, on); }
void NimbTVViewModel::setWorldMinimumStars(int stars) { m_world->setWorldMinimumStars(stars); }
void NimbTVViewModel::resetWorldFilter() { m_world->resetWorldFilter(); }
void NimbTVViewModel::verifyVisibleWorldChannelsHealth(int limit) { m_world->verifyVisibleWorldChannelsHealth(limit); }
QString NimbTVViewModel::effectiveQuenvarisCatalogURL() const { return m_world->effectiveQuenvarisCatalogURL(); }
bool NimbTVViewModel::needsPlainHTTPConfirmation(const QString &address) { return TVWorldController::needsPlainHTTPConfirmation(address); }
bool NimbTVViewModel::setQuenvarisCatalogURLText(const QString &value, bool plainHTTPConfirmed) { return m_world->setQuenvarisCatalogURLText(value, plainHTTPConfirmed); }
bool NimbTVViewModel::addCustomDynamicSourceText(const QString &name, const QString &urlString, const QString &countryCode, bool plainHTTPConfirmed) { return m_world->addCustomDynamicSourceText(name, urlString, countryCode, plainHTTPConfirmed); }
void NimbTVViewModel::toggleCustomDynamicSource(const QUuid &id) { m_world->toggleCustomDynamicSource(id); }
void NimbTVViewModel::removeCustomDynamicSource(const QUuid &id) { m_world->removeCustomDynamicSource(id); }
void NimbTVViewModel::toggleWorldFavoriteID(const QString &worldChannelID) { m_world->toggleWorldFavoriteID(worldChannelID); }
void NimbTVViewModel::pinWorldChannelIDToActiveProfile(const QString &worldChannelID) { m_world->pinWorldChannelIDToActiveProfile(worldChannelID); }
void NimbTVViewModel::createProfileFromCurrentWorldFilter() { m_world->createProfileFromCurrentWorldFilter(); }

// ---- end of forwards to the world controller ----

// ---- forwards to the services controller ----
bool NimbTVViewModel::isPhoneRemoteRunning() const { return m_services->isPhoneRemoteRunning(); }
QString NimbTVViewModel::phoneRemoteURLQml() const { return m_services->phoneRemoteURLQml(); }
QString NimbTVViewModel::phoneRemotePIN() const { return m_services->phoneRemotePIN(); }
bool NimbTVViewModel::isUpdateBannerDismissed() const { return m_services->isUpdateBannerDismissed(); }
QVariant NimbTVViewModel::availableAppUpdateQml() const { return m_services->availableAppUpdateQml(); }
QVariantMap NimbTVViewModel::settingsQml() const { return m_services->settingsQml(); }
bool NimbTVViewModel::isCheckingUpdates() const { return m_services->isCheckingUpdates(); }
void NimbTVViewModel::togglePhoneRemote() { m_services->togglePhoneRemote(); }
void NimbTVViewModel::startPhoneRemote() { m_services->startPhoneRemote(); }
void NimbTVViewModel::checkForUpdatesNow() { m_services->checkForUpdatesNow(); }
void NimbTVViewModel::installOrOpenAvailableAppUpdate() { m_services->installOrOpenAvailableAppUpdate(); }
void NimbTVViewModel::runIPTVHealthCheck() { m_services->runIPTVHealthCheck(); }
void NimbTVViewModel::purgeDeadIPTVChannels() { m_services->purgeDeadIPTVChannels(); }
void NimbTVViewModel::toggleDVRRecording(int durationMinutes) { m_services->toggleDVRRecording(durationMinutes); }
void NimbTVViewModel::startRecordingWorldChannelID(const QString &worldChannelID, int durationMinutes) { m_services->startRecordingWorldChannelID(worldChannelID, durationMinutes); }
void NimbTVViewModel::startRecordingProfileChannelID(const QUuid &id, int durationMinutes) { m_services->startRecordingProfileChannelID(id, durationMinutes); }
void NimbTVViewModel::setPauseVideoWhenMinimized(bool enabled) { m_services->setPauseVideoWhenMinimized(enabled); }
void NimbTVViewModel::clearLogoImageCache() { m_services->clearLogoImageCache(); }
void NimbTVViewModel::toggleSubtitles() { m_services->toggleSubtitles(); }
void NimbTVViewModel::toggleRadioMode() { m_services->toggleRadioMode(); }
void NimbTVViewModel::togglePinOnTop() { m_services->togglePinOnTop(); }
void NimbTVViewModel::resetVideoComfort() { m_services->resetVideoComfort(); }
void NimbTVViewModel::likeCurrentProgram() { m_services->likeCurrentProgram(); }
void NimbTVViewModel::dislikeAndSkipCurrentProgram() { m_services->dislikeAndSkipCurrentProgram(); }

// ---------------------------------------------------------------------------
// The library controller: what it reads and what it asks of the other areas

void NimbTVViewModel::wireLibrary()
{
    using LC = TVLibraryController;
    m_library->setLanguage(m_language);
    connect(this, &NimbTVViewModel::languageChanged, m_library, [this] { m_library->setLanguage(m_language); });
    m_library->setClock([this] { return now(); }, m_timers);
    LC::Inputs in;
    in.populateChannel
        = [this](QUuid channelID, bool forceRefresh) { return populateChannelIfNeeded(channelID, forceRefresh); };
    in.savedHealthStatus = [this](const TVChannel &channel) { return m_services->savedHealthStatus(channel); };
    in.completeSnapshot = [this](TVLibrarySnapshot &snapshot) {
        snapshot.settings = m_services->settings();
        snapshot.mosaicPresets = m_multiview->mosaicPresets();
        snapshot.worldFavoriteChannelIDs
            = QStringList(m_world->worldFavoriteChannelIDs().cbegin(), m_world->worldFavoriteChannelIDs().cend());
        snapshot.quenvarisCatalogURL = m_world->quenvarisCatalogURL();
        snapshot.customCatalogSources = m_world->customCatalogSources();
    };
    in.mosaicPresets = [this] { return m_multiview->mosaicPresets(); };
    in.setMosaicPresets
        = [this](const QList<MultiviewMosaicPreset> &presets) { m_multiview->setMosaicPresets(presets); };
    in.stageMoment = [this] {
        TVStageMoment moment;
        moment.worldChannel = m_activeWorldChannel;
        moment.program = activeProgram();
        moment.primaryCue = m_activePrimaryCue;
        moment.secondaryCue = m_activeSecondaryCue;
        moment.primaryCues = m_primarySubtitleCues;
        moment.secondaryCues = m_secondarySubtitleCues;
        moment.chapters = m_activeChapters;
        moment.position = m_primarySlot->clock()->currentTime();
        moment.isLive = m_primarySlot->isLiveStream();
        return moment;
    };
    in.recorderRefusal = [this]() -> std::optional<QString> {
        if (m_recorder->isRecording())
            return QStringLiteral("a recording is already running");
        if (!m_recorder->isAvailable())
            return QStringLiteral("ffmpeg was not found");
        return std::nullopt;
    };
    in.radioMode = [this] { return m_services->settings().radioModeGlobal; };
    m_library->setInputs(std::move(in));

    connect(m_library, &LC::toastRequested, this,
        [this](const QString &message, bool isError) { showToast(message, isError, false); });
    connect(m_library, &LC::deletionRecorded, this, &NimbTVViewModel::recordDeletion);
    connect(m_library, &LC::channelTuneRequested, this,
        [this](const QUuid &id, std::optional<int> programIndex, bool fromBeginning) {
            tuneChannel(id, programIndex, fromBeginning);
        });
    connect(m_library, &LC::stageClearRequested, this, [this] {
        m_primarySlot->stopAndClear();
        clearProgramOverlays();
    });
    connect(m_library, &LC::singleLayoutRequested, this, [this] {
        if (m_multiview->multiviewLayout() != MultiviewLayout::single)
            m_multiview->setMultiviewLayout(MultiviewLayout::single);
    });
    connect(m_library, &LC::categoryGroupResetRequested, this, [this] { setSelectedCategoryGroup(std::nullopt); });
    connect(m_library, &LC::importedChannelsShowRequested, this, &NimbTVViewModel::showImportedChannels);
    connect(m_library, &LC::remoteOverlayRequested, this, [this] { setIsRemoteOverlayVisible(true); });
    connect(m_library, &LC::guideRefreshBusyRequested, this, &NimbTVViewModel::setIsRefreshingGuide);
    connect(m_library, &LC::neighborPrefetchRequested, this, &NimbTVViewModel::prefetchNeighborStreams);
    connect(m_library, &LC::radioModeRequested, this, [this](bool on) {
        TVComfortSettings settings = m_services->settings();
        settings.radioModeGlobal = on;
        m_services->setSettings(settings);
        m_library->persistLibrary(0.25);
    });
    connect(m_library, &LC::scheduledRecordingDue, this,
        [this](const ScheduledDVRRule &rule, const TVChannel &channel) { runScheduledRecordingStart(rule, channel); });
    connect(m_library, &LC::filePanelRequested, this, &NimbTVViewModel::filePanelRequested);

    // The stage's channel and the notifies of the forwarded properties.
    connect(m_library, &LC::stageChannelChanged, this, &NimbTVViewModel::activeChannelChanged);
    connect(m_library, &LC::profilesChanged, this, &NimbTVViewModel::profilesChanged);
    connect(m_library, &LC::activeCatchUpDigestChanged, this, &NimbTVViewModel::activeCatchUpDigestChanged);
    connect(m_library, &LC::pendingPINPromptChanged, this, &NimbTVViewModel::pendingPINPromptChanged);
}

void NimbTVViewModel::addProfileFromWorldList(const TVProfile &profile)
{
    const bool active = m_library->addProfile(profile);
    if (active) {
        setSelectedCategoryGroup(std::nullopt);
        setActiveWorldChannel(std::nullopt);
    }
    m_chrome->setWorldAtlasVisible(false);
    setSelectedSidebarTab(TVSidebarTab::channels);
    setChannelsViewScope(TVChannelsViewScope::myList);
    const QString count = QString::number(profile.channels.size());
    showToast(t(QStringLiteral("Created profile \"") + profile.name + QStringLiteral("\" with ") + count
            + QStringLiteral(" live IPTV channels"),
        u'"' + profile.name + QStringLiteral("\" profili ") + count + QStringLiteral(" canlı IPTV kanalıyla oluşturuldu")));
    if (active)
        tuneChannel(profile.channels.first().id);
}

namespace {

const QString kDVRLog = QStringLiteral("dvr");

} // namespace

QCoro::Task<void> NimbTVViewModel::runScheduledRecordingStart(ScheduledDVRRule rule, TVChannel channel)
{
    QPointer<NimbTVViewModel> self(this);
    const auto logFailure = [this, name = channel.name](const QString &description) {
        logger().warn(QStringLiteral("Scheduled DVR failed for ") + name + QStringLiteral(": ") + description, kDVRLog);
    };
    bool failed = false;
    auto resolve = m_services->resolveRecordingStream(channel, [&](const QString &failure) {
        failed = true;
        logFailure(failure);
    });
    const std::optional<ResolvedBroadcastStream> stream = co_await resolve;
    if (!self || failed || !stream)
        co_return; // a failure is logged; no programme today is nothing to record
    try {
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
    const QString minutes = QString::number(rule.durationMinutes);
    showToast(nimbText(QStringLiteral("● Scheduled DVR Started: ") + channel.name + QStringLiteral(" (") + minutes
            + QStringLiteral("m)"),
        QStringLiteral("● Zamanlı Yayın Kaydı Başladı: ") + channel.name + QStringLiteral(" (") + minutes
            + QStringLiteral(" dk)"),
        m_language));
}

// ---------------------------------------------------------------------------
// Forwards to the library controller, for QML until it reads the controller

QVariantList NimbTVViewModel::profilesQml() const
{
    return m_library->profilesQml();
}
QVariant NimbTVViewModel::activeCatchUpDigestQml() const
{
    return m_library->activeCatchUpDigestQml();
}
void NimbTVViewModel::setActiveCatchUpDigestQml(const QVariant &value)
{
    m_library->setActiveCatchUpDigestQml(value);
}
QVariant NimbTVViewModel::pendingPINPromptQml() const
{
    return m_library->pendingPINPromptQml();
}
void NimbTVViewModel::presentImportM3UPanel()
{
    m_library->presentImportM3UPanel();
}
void NimbTVViewModel::addChannels(const QString &text, bool forceLive, bool autoTuneFirst)
{
    m_library->addChannels(text, forceLive, autoTuneFirst);
}
void NimbTVViewModel::moveChannel(const QUuid &id, int direction)
{
    m_library->moveChannel(id, direction);
}
void NimbTVViewModel::updateChannelFilterRaw(const QUuid &id, const QString &duration, const QString &freshness,
    const QString &language, const QString &quality, bool sponsorBlockEnabled, bool refreshImmediately)
{
    m_library->updateChannelFilterRaw(
        id, duration, freshness, language, quality, sponsorBlockEnabled, refreshImmediately);
}
void NimbTVViewModel::refreshChannel(const QUuid &id, bool autoPlay)
{
    m_library->refreshChannel(id, autoPlay);
}
void NimbTVViewModel::removeChannel(const QUuid &id)
{
    m_library->removeChannel(id);
}
void NimbTVViewModel::requestSwitchProfile(const QUuid &id)
{
    m_library->requestSwitchProfile(id);
}
void NimbTVViewModel::saveCurrentPhraseNote(const QString &customComment)
{
    m_library->saveCurrentPhraseNote(customComment);
}
void NimbTVViewModel::showCatchUpDigest()
{
    m_library->showCatchUpDigest();
}
void NimbTVViewModel::deletePhraseNote(const QUuid &id)
{
    m_library->deletePhraseNote(id);
}
void NimbTVViewModel::exportPhraseNotesMarkdown()
{
    m_library->exportPhraseNotesMarkdown();
}
void NimbTVViewModel::exportPhraseNotesJSON()
{
    m_library->exportPhraseNotesJSON();
}
void NimbTVViewModel::presentSelectSyncFolderPanel()
{
    m_library->presentSelectSyncFolderPanel();
}
void NimbTVViewModel::syncNow()
{
    m_library->syncNow();
}
void NimbTVViewModel::clearSyncFolder()
{
    m_library->clearSyncFolder();
}
void NimbTVViewModel::presentImportYouTubeSubscriptionsCSVPanel()
{
    m_library->presentImportYouTubeSubscriptionsCSVPanel();
}
void NimbTVViewModel::clearWatchAndDislikeHistory()
{
    m_library->clearWatchAndDislikeHistory();
}
void NimbTVViewModel::presentExportNimbTVBundlePanel()
{
    m_library->presentExportNimbTVBundlePanel();
}
void NimbTVViewModel::presentImportNimbTVBundlePanel()
{
    m_library->presentImportNimbTVBundlePanel();
}
void NimbTVViewModel::toggleScheduleRule(const QUuid &id)
{
    m_library->toggleScheduleRule(id);
}
void NimbTVViewModel::deleteScheduleRule(const QUuid &id)
{
    m_library->deleteScheduleRule(id);
}
void NimbTVViewModel::toggleScheduledDVR(const QUuid &id)
{
    m_library->toggleScheduledDVR(id);
}
void NimbTVViewModel::deleteScheduledDVR(const QUuid &id)
{
    m_library->deleteScheduledDVR(id);
}
void NimbTVViewModel::presentAddLocalFolderChannelPanel()
{
    m_library->presentAddLocalFolderChannelPanel();
}
