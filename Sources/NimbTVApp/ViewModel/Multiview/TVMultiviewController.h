#pragma once
// TVMultiviewController: the single, dual and quad walls. It owns the
// secondary slot players (slots 1 to 3, whose id is their index), the layout,
// which slot has focus and sound, what each tile shows besides a profile
// channel (a world channel, a web page), each tile's failover bookkeeping and
// pending resolution, and the saved mosaic walls with their list model.
//
// Slot 0 is the main stage: its player (the primary slot) and what it tunes
// belong to the stage. The controller reads the stage, the library and the
// world catalog through the Inputs the view model installs, and asks them for
// changes through signals the view model connects in one place: tune the
// stage, show a web page or a world channel on the stage, close the overlays
// a wall covers, save the library, record a deleted wall for undo, toasts.
// Failures of a secondary slot are shown inside its tile (the player's
// errorMessage), never as a toast.
//
// Every setter compares before it emits; each property has its own notify.
//
// Threading: GUI thread only. A tile's stream resolution is a QCoro coroutine
// on the GUI thread holding the object through a QPointer and its own
// TVTaskHandle; after every wait it ends without effect when either is gone or
// cancelled.
// Ownership: owned by the view model (a child QObject); owns the secondary slot
// players and the mosaic list model; the primary slot and the discovery
// service are the view model's.
// Error contract: nothing throws; an unknown slot, channel or preset is ignored.

#include "NimbLanguage.h"
#include "NimbTVViewModelTypes.h"
#include "TVComfortSettings.h"
#include "TVLibraryCardListModels.h"
#include "TVProfile.h"
#include "TVScheduleRules.h"
#include "TVSlotPlayer.h"
#include "WorldIPTVChannelSelection.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QVariant>

#include <exception>
#include <functional>
#include <optional>

class YouTubeDiscoveryService;

class TVMultiviewController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject *> multiviewSlots READ multiviewSlotsQml NOTIFY multiviewSlotsChanged)
    Q_PROPERTY(QString multiviewLayout READ multiviewLayoutQml WRITE setMultiviewLayoutQml NOTIFY multiviewLayoutChanged)
    Q_PROPERTY(QString multiviewLayoutLabel READ multiviewLayoutLabel NOTIFY multiviewLayoutChanged)
    Q_PROPERTY(QVariantList layoutChoices READ layoutChoices CONSTANT)
    Q_PROPERTY(int focusedSlotIndex READ focusedSlotIndex WRITE focusMultiviewSlot NOTIFY focusedSlotIndexChanged)
    Q_PROPERTY(QList<QObject *> visibleMultiviewSlots READ visibleMultiviewSlotsQml NOTIFY visibleMultiviewSlotsChanged)
    Q_PROPERTY(TVSlotPlayer *focusedPlayerSlot READ focusedPlayerSlot NOTIFY focusedPlayerSlotChanged)
    Q_PROPERTY(QVariant multiviewWorldChannels READ multiviewWorldChannelsQml NOTIFY multiviewWorldChannelsChanged)
    Q_PROPERTY(QVariant multiviewWebURLs READ multiviewWebURLsQml NOTIFY multiviewWebURLsChanged)
    // The saved mosaic walls as the sidebar's card lists them.
    Q_PROPERTY(TVMosaicPresetListModel *mosaicPresetsModel READ mosaicPresetsModel CONSTANT)

public:
    // What the controller reads from the other areas. The view model installs
    // them once; an input left empty reads as nothing (no channels, no world
    // channel, no page).
    struct Inputs
    {
        // The library.
        std::function<TVProfile()> activeProfile;
        std::function<QList<TVProfile>()> profiles;
        // Runs `action` after switching to another profile (asking for its PIN first).
        std::function<void(const QUuid &profileID, std::function<void()> action)> switchProfileThen;
        // Fills a channel's programmes when it has none; false when that failed.
        std::function<QCoro::Task<bool>(QUuid channelID)> populateChannel;
        // The world catalog.
        std::function<WorldIPTVChannelSelection()> worldZapList;
        std::function<TVWorldHealthOverrideMap()> worldHealthOverrides;
        std::function<int(const WorldIPTVChannel &)> popularityScore;
        std::function<std::optional<WorldIPTVChannel>(const TVChannel &)> linkedWorldChannel;
        std::function<bool(const WorldIPTVChannel &)> prefersWebPlayer;
        // The search that finds a world channel's live broadcast on the discovery service.
        std::function<TVChannel(const WorldIPTVChannel &)> liveSearchChannel;
        // Whether an https address may be retried over plain http.
        std::function<bool(const QUrl &, const QMap<QString, QString> &headers)> mayFallBackToPlainHTTP;
        // The stage.
        std::function<std::optional<WorldIPTVChannel>()> stageWorldChannel;
        std::function<std::optional<QUrl>()> stageWebPage;
        std::function<QString()> stageDisplayName;
        // The services.
        std::function<TVComfortSettings()> settings;
        std::function<TVAudioDSPConfig()> audioDSPConfig;
        std::function<QDateTime()> now;
        std::function<QString(const std::exception_ptr &)> discoveryFailureText;
    };
    // Makes the video sink of a new secondary slot player (the app's draws into
    // its tile); none leaves the player's own sink.
    using VideoSinkFactory = std::function<GstElement *(int slotIndex)>;

    explicit TVMultiviewController(QObject *parent = nullptr);
    ~TVMultiviewController() override;

    // ---- What the other areas hand in ----
    void setInputs(Inputs inputs) { m_in = std::move(inputs); }
    void setPrimarySlot(TVSlotPlayer *slot) { m_primarySlot = slot; }
    void setDiscovery(YouTubeDiscoveryService *discovery) { m_discovery = discovery; }
    void setLanguage(NimbLanguage language) { m_language = language; }
    void setSecondaryVideoSinkFactory(VideoSinkFactory factory) { m_secondaryVideoSinkFactory = std::move(factory); }
    // Cancels every tile's resolution and stops the secondary players for good
    // (the application is closing).
    void tearDown();

    // ---- Layouts ----
    MultiviewLayout multiviewLayout() const { return m_multiviewLayout; }
    QString multiviewLayoutQml() const { return rawValue(m_multiviewLayout); }
    void setMultiviewLayoutQml(const QString &raw) { setMultiviewLayout(raw); }
    // Single, dual or quad: creates or removes the secondary players, fills the
    // free tiles and keeps focus on a tile that still exists. A wall needs two
    // profile channels or a world catalog with streams.
    void setMultiviewLayout(MultiviewLayout layout);
    Q_INVOKABLE void setMultiviewLayout(const QString &raw);
    Q_INVOKABLE void cycleMultiviewLayout();
    // The layout's label ("1×1", "2×1", "2×2"), and every layout as {raw, title}
    // in cycle order for the layout switcher.
    QString multiviewLayoutLabel() const { return layoutLabel(m_multiviewLayout); }
    static QVariantList layoutChoices();

    // ---- Focus and the slots on screen ----
    const QList<TVSlotPlayer *> &multiviewSlots() const { return m_multiviewSlots; }
    QList<QObject *> multiviewSlotsQml() const { return {m_multiviewSlots.cbegin(), m_multiviewSlots.cend()}; }
    int focusedSlotIndex() const { return m_focusedSlotIndex; }
    // Focus and sound go to one tile; the others are muted.
    Q_INVOKABLE void focusMultiviewSlot(int slotIndex);
    Q_INVOKABLE void cycleFocusedMultiviewSlot();
    // The primary slot, then the first 1 (dual) or 3 (quad) secondary slots.
    QList<TVSlotPlayer *> visibleMultiviewSlots() const;
    QList<QObject *> visibleMultiviewSlotsQml() const;
    TVSlotPlayer *focusedPlayerSlot() const;
    // The player of a slot: 0 the primary slot, 1...3 the secondary ones; nullptr
    // for any other index.
    TVSlotPlayer *slotPlayer(int slotIndex) const;
    // Whether a secondary tile is focused in a wall (a plain tune goes there).
    bool isSecondarySlotFocused() const
    {
        return m_multiviewLayout != MultiviewLayout::single && m_focusedSlotIndex >= 1;
    }
    // Whether the main stage's sound is muted because another tile has focus.
    bool isStageMutedByFocus() const
    {
        return m_multiviewLayout != MultiviewLayout::single && m_focusedSlotIndex != 0;
    }

    // ---- What the tiles show besides a profile channel ----
    const TVSlotWorldChannelMap &multiviewWorldChannels() const { return m_multiviewWorldChannels; }
    QVariant multiviewWorldChannelsQml() const { return QVariant::fromValue(m_multiviewWorldChannels); }
    const TVSlotURLMap &multiviewWebURLs() const { return m_multiviewWebURLs; }
    QVariant multiviewWebURLsQml() const { return QVariant::fromValue(m_multiviewWebURLs); }
    Q_INVOKABLE QUrl multiviewWebURLForSlot(int slotIndex) const { return m_multiviewWebURLs.value(slotIndex); }
    // The main stage's tile shows this page in a wall; none takes it away.
    void setStageTileWebPage(const std::optional<QUrl> &page);
    // The mirror each tile plays and the https addresses already retried over
    // plain http, by slot.
    const TVSlotIntMap &multiviewMirrorIndices() const { return m_multiviewMirrorIndices; }
    const TVSlotStringSetMap &multiviewTriedHTTPFallbacks() const { return m_multiviewTriedHTTPFallbacks; }

    // ---- Assignment and zapping (+Assignment.cpp; retry and expand: +Failover.cpp) ----
    // A profile channel in a slot; slot 0 tunes the main stage.
    void assignChannel(const QUuid &channelID, int toSlotIndex, int mirrorIndex = 0, bool useHTTPFallback = false);
    Q_INVOKABLE void assignChannelID(const QString &channelID, int toSlotIndex, int mirrorIndex = 0);
    // A world channel in a slot; slot 0 is the main stage's world tune.
    void assignWorldChannel(const WorldIPTVChannel &channel, int toSlotIndex, int streamIndex = 0,
                            bool useHTTPFallback = false);
    // An official web page in a slot (on the stage when there is no wall); an
    // address that is not http or https changes nothing.
    void assignOfficialWebBroadcast(const QUrl &url, int toSlotIndex);
    // The next or previous channel no other tile shows.
    Q_INVOKABLE void zapMultiviewSlot(int slotIndex, int delta);
    Q_INVOKABLE void retryMultiviewSlot(int slotIndex);
    // Leaves the wall with this tile's channel or page on the stage.
    Q_INVOKABLE void expandSlotToSingle(int slotIndex);

    // ---- Titles, badges and sources of a tile (sources: +Failover.cpp) ----
    // The slot number (1-based) showing a channel in a wall.
    std::optional<int> multiviewSlotNumber(const QUuid &channelID) const;
    QString displayTitle(const TVSlotPlayer *slot) const;
    bool isSlotShowingLiveBadge(const TVSlotPlayer *slot) const;
    Q_INVOKABLE QString displayTitleForSlot(int slotIndex) const;
    Q_INVOKABLE bool isSlotShowingLiveBadgeForSlot(int slotIndex) const;
    // "Source 1 · host" per address of a tile's channel; empty with one address.
    Q_INVOKABLE QStringList multiviewSlotSourceTitles(int slotIndex) const;
    // Plays one of those sources in the tile.
    Q_INVOKABLE void chooseMultiviewSlotSource(int slotIndex, int index);

    // ---- Mosaic presets (+Mosaics.cpp) ----
    const QList<MultiviewMosaicPreset> &mosaicPresets() const { return m_mosaicPresets; }
    // The whole list (the library loaded, merged or restored); saves nothing.
    void setMosaicPresets(const QList<MultiviewMosaicPreset> &value);
    TVMosaicPresetListModel *mosaicPresetsModel() const { return m_mosaicPresetsModel; }
    // The wall on screen (or the profile's first channels) under a name.
    Q_INVOKABLE void saveCurrentMultiviewAsPreset(const QString &name);
    void launchMosaicPreset(const MultiviewMosaicPreset &preset);
    Q_INVOKABLE void launchMosaicPresetID(const QUuid &id);
    // Removes a preset; the deletion can be undone.
    Q_INVOKABLE void deleteMosaicPreset(const QUuid &id);

    // ---- Raw state, for restoring a wall and for fixtures ----
    // These only store and announce; the operations above keep the players,
    // focus and bookkeeping consistent.
    void setMultiviewSlots(const QList<TVSlotPlayer *> &value);
    void storeMultiviewLayout(MultiviewLayout value);
    void setFocusedSlotIndex(int value);
    void setMultiviewWorldChannels(const TVSlotWorldChannelMap &value);

Q_SIGNALS:
    void multiviewSlotsChanged();
    void multiviewLayoutChanged();
    void visibleMultiviewSlotsChanged();
    void focusedSlotIndexChanged();
    void focusedPlayerSlotChanged();
    void multiviewWorldChannelsChanged();
    void multiviewWebURLsChanged();
    void mosaicPresetsChanged();

    // ---- Requests to the other areas ----
    void toastRequested(const QString &message, bool isError);
    // Tune a profile channel: on the main stage itself, or as a plain tune
    // (which a focused tile takes).
    void channelTuneRequested(const QUuid &channelID, bool onStage);
    // Tune a world channel on the main stage.
    void worldTuneRequested(const WorldIPTVChannel &channel, int streamIndex, bool useHTTPFallback);
    // The main stage shows this page under this title (none: no page).
    void stageWebPageRequested(const std::optional<QUrl> &page, const std::optional<QString> &title);
    // The main stage's world channel becomes this one (a tile expanded with its page).
    void stageWorldChannelRequested(const std::optional<WorldIPTVChannel> &channel);
    // A wall opened: the overlays it would sit under close.
    void overlaysDismissRequested();
    // The presets changed by the user's hand: the library is to be saved.
    void mosaicPresetsEdited();
    // A preset was deleted from this index (for undo).
    void mosaicPresetDeleted(qsizetype index, const MultiviewMosaicPreset &preset);

private:
    QString t(const QString &en, const QString &tr) const;
    TVProfile activeProfile() const;
    WorldIPTVChannelSelection worldZapList() const;
    std::optional<WorldIPTVChannel> stageWorldChannel() const;
    std::optional<WorldIPTVChannel> linkedWorldChannel(const TVChannel &channel) const;
    bool prefersWebPlayer(const WorldIPTVChannel &channel) const;
    TVComfortSettings settings() const;
    bool radioMode() const;
    TVAudioDSPConfig audioDSPConfig() const;
    QDateTime now() const;
    QString failureText(const std::exception_ptr &error) const;
    // The world channel of a slot: the main stage's for slot 0.
    std::optional<WorldIPTVChannel> slotWorldChannel(int slotIndex) const;
    // A web-page step runs only for an http or https page: a tile's web view
    // loads nothing else.
    static bool mayShowWebPageInTile(const std::optional<QUrl> &page);

    void setMultiviewWebURLs(const TVSlotURLMap &value);
    // The tile no longer shows a world channel (unless kept) or a web page;
    // each list is written, and announced, only when it held the tile.
    void clearTileWorldChannelAndPage(int slotIndex, bool keepWorldChannel = false);

    void tearDownSecondarySlots();
    void wireSecondarySlotCallbacks(TVSlotPlayer *slot);
    QString dominantProfileCountryCode() const;
    void fillMultiviewTiles();
    void handleSecondarySlotStreamIssue(int slotIndex);
    void loadSecondarySlot(TVSlotPlayer *slot, const ResolvedBroadcastStream &stream,
                           const std::optional<QUuid> &channelID, const TVProgram &program);
    QCoro::Task<void> runSlotChannelResolution(TVTaskHandle token, int slotIndex, QUuid channelID);
    QCoro::Task<void> runSlotYouTubeSearch(TVTaskHandle token, int slotIndex, WorldIPTVChannel channel);

    Inputs m_in;
    TVSlotPlayer *m_primarySlot = nullptr;
    YouTubeDiscoveryService *m_discovery = nullptr;
    NimbLanguage m_language = NimbLanguage::en;
    VideoSinkFactory m_secondaryVideoSinkFactory;

    QList<TVSlotPlayer *> m_multiviewSlots;
    MultiviewLayout m_multiviewLayout = MultiviewLayout::single;
    int m_focusedSlotIndex = 0;
    TVSlotWorldChannelMap m_multiviewWorldChannels;
    TVSlotURLMap m_multiviewWebURLs;
    TVSlotIntMap m_multiviewMirrorIndices;
    TVSlotStringSetMap m_multiviewTriedHTTPFallbacks;
    QMap<int, TVTaskHandle> m_slotTasks;

    QList<MultiviewMosaicPreset> m_mosaicPresets;
    TVMosaicPresetListModel *m_mosaicPresetsModel = nullptr;
};
