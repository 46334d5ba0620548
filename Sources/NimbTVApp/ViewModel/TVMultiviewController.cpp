// The multiview walls: layouts and their secondary slot players, filling free
// tiles, focus and sound, assigning and zapping one slot, the failover ladder
// of a secondary slot, retry and expand, the titles and badges the tiles show,
// and the saved mosaic walls.
//
// Only setMultiviewLayout creates or removes the secondary players while the
// application runs.
//
// A web-page step (the official web player in a tile) needs the web tile of
// the stage; until the stage has one (mayShowWebPageInTile), such steps count
// as unavailable and the ladder goes on.

#include "TVMultiviewController.h"

#include "TVMultiviewTileRules.h"

#include "MultiviewSlotPlanner.h"
#include "NimbText.h"
#include "TVGuideHelper.h"
#include "WorldIPTVCountry.h"
#include "YouTubeDiscoveryService.h"

#include <QLocale>
#include <QPointer>

using namespace TVMultiviewTileRules;

// ---------------------------------------------------------------------------
// Construction, inputs and state

TVMultiviewController::TVMultiviewController(QObject *parent)
    : QObject(parent)
    , m_mosaicPresetsModel(new TVMosaicPresetListModel(this))
{
    // The focused player follows the focus and the players.
    for (auto signal : {&TVMultiviewController::focusedSlotIndexChanged, &TVMultiviewController::multiviewSlotsChanged})
        connect(this, signal, this, &TVMultiviewController::focusedPlayerSlotChanged);
}

TVMultiviewController::~TVMultiviewController() = default;

// Cancels the pending lookups first, so a coroutine that resumes later sees its cancelled token
// and leaves the players alone. The players are only torn down here, not deleted. They were
// created with this controller as their parent.
void TVMultiviewController::tearDown()
{
    for (const TVTaskHandle &task : std::as_const(m_slotTasks))
        cancelTask(task);
    m_slotTasks.clear();
    for (TVSlotPlayer *slot : std::as_const(m_multiviewSlots))
        slot->tearDown();
    // Publishing the empty list comes after the teardown loop because that loop walks the same
    // member list.
    setMultiviewSlots({});
    setMultiviewWebURLs({});
}

QString TVMultiviewController::t(const QString &en, const QString &tr) const
{
    return nimbText(en, tr, m_language);
}

// Every hook in m_in may be unset. Here that yields an empty profile, so lookups by channel id
// find nothing and callers need no null check of their own.
TVProfile TVMultiviewController::activeProfile() const
{
    return m_in.activeProfile ? m_in.activeProfile() : TVProfile();
}

WorldIPTVChannelSelection TVMultiviewController::worldZapList() const
{
    return m_in.worldZapList ? m_in.worldZapList() : WorldIPTVChannelSelection();
}

std::optional<WorldIPTVChannel> TVMultiviewController::stageWorldChannel() const
{
    return m_in.stageWorldChannel ? m_in.stageWorldChannel() : std::nullopt;
}

std::optional<WorldIPTVChannel> TVMultiviewController::linkedWorldChannel(const TVChannel &channel) const
{
    return m_in.linkedWorldChannel ? m_in.linkedWorldChannel(channel) : std::nullopt;
}

// A missing hook counts as no preference, so the direct stream is tried first.
bool TVMultiviewController::prefersWebPlayer(const WorldIPTVChannel &channel) const
{
    return m_in.prefersWebPlayer && m_in.prefersWebPlayer(channel);
}

TVComfortSettings TVMultiviewController::settings() const
{
    return m_in.settings ? m_in.settings() : TVComfortSettings();
}

bool TVMultiviewController::radioMode() const
{
    return settings().radioModeGlobal;
}

TVAudioDSPConfig TVMultiviewController::audioDSPConfig() const
{
    return m_in.audioDSPConfig ? m_in.audioDSPConfig() : TVAudioDSPConfig();
}

QDateTime TVMultiviewController::now() const
{
    return m_in.now ? m_in.now() : QDateTime::currentDateTimeUtc();
}

// The hook turns the caught exception into text for the tile. Without it the error is ignored and
// the same general sentence is shown for every failure.
QString TVMultiviewController::failureText(const std::exception_ptr &error) const
{
    if (m_in.discoveryFailureText)
        return m_in.discoveryFailureText(error);
    return t(QStringLiteral("The stream could not be opened."), QStringLiteral("Yayın açılamadı."));
}

// The visible list is cut from this list, so both signals go out together. The constructor also
// ties multiviewSlotsChanged to focusedPlayerSlotChanged, because a new list can change which
// player the focus resolves to.
void TVMultiviewController::setMultiviewSlots(const QList<TVSlotPlayer *> &value)
{
    if (m_multiviewSlots == value)
        return;
    m_multiviewSlots = value;
    emit multiviewSlotsChanged();
    emit visibleMultiviewSlotsChanged();
}

// Stores and announces the value, nothing more. Players are created and removed in
// setMultiviewLayout. The visible list is announced too, since the layout caps its length.
void TVMultiviewController::storeMultiviewLayout(MultiviewLayout value)
{
    if (m_multiviewLayout == value)
        return;
    m_multiviewLayout = value;
    emit multiviewLayoutChanged();
    emit visibleMultiviewSlotsChanged();
}

// No range check happens here. focusMultiviewSlot clamps before calling, and the return to a
// single layout passes 0.
void TVMultiviewController::setFocusedSlotIndex(int value)
{
    if (m_focusedSlotIndex == value)
        return;
    m_focusedSlotIndex = value;
    emit focusedSlotIndexChanged();
}

// Callers copy the map, edit the copy and hand it back whole. An edit that changes nothing ends at
// the comparison and sends no signal.
void TVMultiviewController::setMultiviewWorldChannels(const TVSlotWorldChannelMap &value)
{
    if (m_multiviewWorldChannels == value)
        return;
    m_multiviewWorldChannels = value;
    emit multiviewWorldChannelsChanged();
}

void TVMultiviewController::setMultiviewWebURLs(const TVSlotURLMap &value)
{
    if (m_multiviewWebURLs == value)
        return;
    m_multiviewWebURLs = value;
    emit multiviewWebURLsChanged();
}

// The list model is filled before the signal goes out, so a handler that reads the model already
// finds the new presets.
void TVMultiviewController::setMosaicPresets(const QList<MultiviewMosaicPreset> &value)
{
    if (m_mosaicPresets == value)
        return;
    m_mosaicPresets = value;
    m_mosaicPresetsModel->setPresets(m_mosaicPresets);
    emit mosaicPresetsChanged();
}

// Key 0 is the stage tile, while secondary tiles use their player's id. No page removes the entry
// instead of storing an empty address, because other methods test with contains(0).
void TVMultiviewController::setStageTileWebPage(const std::optional<QUrl> &page)
{
    auto urls = m_multiviewWebURLs;
    if (page)
        urls.insert(0, *page);
    else
        urls.remove(0);
    setMultiviewWebURLs(urls);
}

bool TVMultiviewController::mayShowWebPageInTile(const std::optional<QUrl> &page) const
{
    // The stage has no web tile yet.
    Q_UNUSED(page);
    // Callers dereference the page right after a true answer, without testing the optional again.
    // Whatever replaces this constant must therefore answer false when page is empty.
    return false;
}

// ---------------------------------------------------------------------------
// Layouts

void TVMultiviewController::setMultiviewLayout(const QString &raw)
{
    // Text that names no layout is ignored and the current wall stays as it is.
    if (const auto layout = multiviewLayoutFromRaw(raw))
        setMultiviewLayout(*layout);
}

// Going to single dismantles the wall and hands a page in the stage tile back to the full stage.
// Any other layout checks that there is enough to show, moves the stage's page into tile 0,
// matches the number of players to the layout, fills free tiles and finally settles focus and
// sound.
void TVMultiviewController::setMultiviewLayout(MultiviewLayout layout)
{
    if (layout == MultiviewLayout::single) {
        // Copied now because the page map is emptied a few steps below, before the page is handed
        // over.
        const std::optional<QUrl> stagePage
            = m_multiviewWebURLs.contains(0) ? std::optional(m_multiviewWebURLs.value(0)) : std::nullopt;
        // The layout is stored before the players go, so handlers woken by the teardown already
        // see a single layout.
        storeMultiviewLayout(MultiviewLayout::single);
        tearDownSecondarySlots();
        setMultiviewWebURLs({});
        setFocusedSlotIndex(0);
        if (!stagePage) {
            // Focus may have been on a secondary tile, which left the primary player muted. With
            // the other players gone it has to get its sound back.
            m_primarySlot->setMuted(false);
            return;
        }
        // The web page takes over the stage, so the primary stream must stop or both would run at
        // once.
        m_primarySlot->stopAndClear();
        emit stageWebPageRequested(stagePage, displayTitle(m_primarySlot));
        return;
    }

    const WorldIPTVChannelSelection worldSource = worldZapList();
    const bool worldHasStreams = std::any_of(worldSource.begin(), worldSource.end(),
                                             [](const WorldIPTVChannel &c) { return !c.streams.isEmpty(); });
    // One world channel with a stream is enough, otherwise the profile needs two channels. With
    // one profile channel and no world streams the request ends here, before any state has
    // changed.
    if (!worldHasStreams && activeProfile().channels.size() < 2) {
        emit toastRequested(t(QStringLiteral("Add at least 2 channels or sync World Catalog to use Multiview."),
                              QStringLiteral("Multiview için en az 2 kanal ekleyin veya Dünya Kataloğunu yükleyin.")),
                            false);
        return;
    }

    // Read before the next signal asks the stage to drop its page, otherwise there might be
    // nothing left to move into tile 0.
    const std::optional<QUrl> stagePage = m_in.stageWebPage ? m_in.stageWebPage() : std::nullopt;
    emit stageWebPageRequested(std::nullopt, std::nullopt);
    emit overlaysDismissRequested();
    storeMultiviewLayout(layout);
    // A page already in tile 0 wins over the stage's. The entry must exist before
    // fillMultiviewTiles runs, because that method treats a stage without page, channel or program
    // as empty and tunes something into it.
    if (stagePage && !m_multiviewWebURLs.contains(0)) {
        auto urls = m_multiviewWebURLs;
        urls.insert(0, *stagePage);
        setMultiviewWebURLs(urls);
    }

    // The stage is one of the tiles, so a layout with four slots needs three secondary players.
    const qsizetype secondaryCount = maxSlots(layout) - 1;
    QList<TVSlotPlayer *> players = m_multiviewSlots;
    while (players.size() < secondaryCount) {
        // Ids continue from 1, as 0 belongs to the primary player. Growing from one player to
        // three creates ids 2 and 3 and leaves player 1 running.
        const int index = int(players.size()) + 1;
        TVPlaybackBackend::SinkFactory sinks;
        // The factory and the index are copied into the lambda, so each player asks for the sink
        // of its own tile even if the member is replaced later. With no factory set, the player
        // gets an empty function.
        if (m_secondaryVideoSinkFactory)
            sinks = [factory = m_secondaryVideoSinkFactory, index] { return factory(index); };
        auto *slot = new TVSlotPlayer(index, std::move(sinks), {}, this);
        slot->applyPerformanceProfile(settings().performanceProfile);
        // New players start silent. The focus call at the end decides which one is heard.
        slot->setMuted(true);
        wireSecondarySlotCallbacks(slot);
        players.append(slot);
    }
    QList<TVSlotPlayer *> removed;
    // Taking from the end keeps id equal to list position plus one, which visibleMultiviewSlots
    // relies on when it cuts the list by count.
    while (players.size() > secondaryCount)
        removed.append(players.takeLast());
    // The shorter list is published before the removed players are torn down, so code reacting to
    // the signal no longer finds them in it.
    if (players != m_multiviewSlots)
        setMultiviewSlots(players);
    for (TVSlotPlayer *slot : std::as_const(removed)) {
        const int index = slot->id();
        // value() gives an empty handle for a tile that has no lookup, hence the test.
        if (const auto task = m_slotTasks.value(index))
            cancelTask(task);
        m_slotTasks.remove(index);
        // Everything keyed by this id has to go. A later, larger layout reuses the same id, and a
        // leftover entry would make the new tile look occupied or give it an old title.
        if (m_multiviewWorldChannels.contains(index)) {
            auto worlds = m_multiviewWorldChannels;
            worlds.remove(index);
            setMultiviewWorldChannels(worlds);
        }
        if (m_multiviewWebURLs.contains(index)) {
            auto urls = m_multiviewWebURLs;
            urls.remove(index);
            setMultiviewWebURLs(urls);
        }
        m_multiviewMirrorIndices.remove(index);
        m_multiviewTriedHTTPFallbacks.remove(index);
        slot->tearDown();
        // Deletion waits for the event loop, so a callback of this player that is still on the
        // call stack can finish.
        slot->deleteLater();
    }

    // Runs after the player list is final, because assigning a channel looks its player up by id
    // in that list.
    fillMultiviewTiles();
    // Focus on tile 3 with a new layout of two slots gives min(3, 1) = 1. The call is needed even
    // when the index stays the same, since it also sets the mute state of the new players.
    focusMultiviewSlot(std::min(m_focusedSlotIndex, maxSlots(layout) - 1));
    const QString label = badgeLabel(layout);
    emit toastRequested(t(QStringLiteral("Multiview ") + label
                              + QStringLiteral(" active — select any screen to switch its channel & audio"),
                          QStringLiteral("Multiview ") + label
                              + QStringLiteral(" açık — seçtiğiniz ekranın kanalını ve sesini değiştirebilirsiniz")),
                        false);
}

void TVMultiviewController::cycleMultiviewLayout()
{
    // Goes through the full layout change, so a step to a larger wall is refused just like a
    // direct request when there are too few channels.
    setMultiviewLayout(nextLayout(m_multiviewLayout));
}

// Collects what is already on screen, gives an empty stage a channel, then hands out the rest to
// free tiles: profile channels first, world channels after them. The two id sets grow along the
// way so that one channel is not chosen twice.
void TVMultiviewController::fillMultiviewTiles()
{
    QSet<QUuid> profileIDs;
    QSet<QString> worldIDs;
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    // A lambda because it is evaluated twice. Tuning the stage in between can change the primary
    // player's channel, and the candidate order further down should start from the current one.
    const auto anchor = [this] {
        return m_primarySlot->channelID() ? m_primarySlot->channelID() : activeProfile().activeChannelID;
    };
    // When the stage shows a world channel, the profile's active channel is not reserved and may
    // still be offered to a tile.
    if (const auto first = anchor(); first && !stageWorld)
        profileIDs.insert(*first);
    if (stageWorld)
        worldIDs.insert(stageWorld->id);
    // Tiles that survived a layout change keep playing, so their channels count as taken.
    for (TVSlotPlayer *slot : std::as_const(m_multiviewSlots)) {
        if (const auto id = slot->channelID())
            profileIDs.insert(*id);
        if (m_multiviewWorldChannels.contains(slot->id()))
            worldIDs.insert(m_multiviewWorldChannels.value(slot->id()).id);
    }
    const QString preferredCountry = dominantProfileCountryCode();
    const QList<WorldIPTVChannel> worldSource = worldZapList().toList();
    const TVWorldHealthOverrideMap overrideMap
        = m_in.worldHealthOverrides ? m_in.worldHealthOverrides() : TVWorldHealthOverrideMap();
    const QHash<QString, TVChannelHealthStatus> overrides(overrideMap.cbegin(), overrideMap.cend());
    // The planner passes a health status too, but the score ignores it. Without the hook all
    // channels score 0 and popularity does not separate them.
    const auto score = [this](const WorldIPTVChannel &channel, std::optional<TVChannelHealthStatus>) {
        return m_in.popularityScore ? m_in.popularityScore(channel) : 0;
    };

    // All the ways a stage can be in use are tested: a web page, a profile channel, a loaded
    // program without a channel id, and a world channel.
    const bool stageEmpty = !m_multiviewWebURLs.contains(0) && !m_primarySlot->channelID()
                            && !m_primarySlot->program() && !stageWorld;
    if (stageEmpty) {
        const QList<TVChannel> forStage
            = MultiviewSlotPlanner::orderedPlayableProfileChannels(activeProfile().channels, std::nullopt, profileIDs);
        if (!forStage.isEmpty()) {
            // Marked as taken before the tuning request, so the candidates built below leave it
            // out and no tile repeats the stage.
            profileIDs.insert(forStage.first().id);
            emit channelTuneRequested(forStage.first().id, true);
        } else {
            const QList<WorldIPTVChannel> worldForStage = MultiviewSlotPlanner::nextPlayableWorldChannels(
                worldSource, preferredCountry, worldIDs, overrides, 1, score);
            if (!worldForStage.isEmpty()) {
                worldIDs.insert(worldForStage.first().id);
                emit worldTuneRequested(worldForStage.first(), 0, false);
            }
        }
    }

    // Built only now, after the stage has taken its channel, so that profileIDs is complete.
    const QList<TVChannel> profileCandidates
        = MultiviewSlotPlanner::orderedPlayableProfileChannels(activeProfile().channels, anchor(), profileIDs);
    // A tile with a world channel or a web page can have no channel id, so the id alone does not
    // tell whether it is free. Both maps have to be asked.
    const auto isFree = [this](const TVSlotPlayer *slot) {
        return !slot->channelID() && !m_multiviewWorldChannels.contains(slot->id())
               && !m_multiviewWebURLs.contains(slot->id());
    };
    const int freeCount = int(std::count_if(m_multiviewSlots.cbegin(), m_multiviewSlots.cend(), isFree));
    // Asks for a few more than needed, and at least four: three free tiles give max(5, 4) = 5, one
    // free tile gives max(3, 4) = 4.
    const QList<WorldIPTVChannel> worldCandidates = MultiviewSlotPlanner::nextPlayableWorldChannels(
        worldSource, preferredCountry, worldIDs, overrides, std::max(freeCount + 2, 4), score);

    qsizetype nextProfile = 0, nextWorld = 0;
    // The loop walks a local copy, because assigning emits signals and a handler might change the
    // member list meanwhile.
    const QList<TVSlotPlayer *> players = m_multiviewSlots;
    for (TVSlotPlayer *slot : players) {
        if (!isFree(slot))
            continue;
        // Two cursors move forward independently. With three free tiles and two profile
        // candidates, the first two tiles take those and the third takes the first world
        // candidate. When both lists run out, the tile stays empty.
        if (nextProfile < profileCandidates.size())
            assignChannel(profileCandidates.at(nextProfile++).id, slot->id(), 0, false);
        else if (nextWorld < worldCandidates.size())
            assignWorldChannel(worldCandidates.at(nextWorld++), slot->id(), 0, false);
    }
}

// Removes all that belongs to secondary tiles but keeps the page at key 0, which belongs to the
// stage. The caller decides what becomes of that page.
void TVMultiviewController::tearDownSecondarySlots()
{
    for (const TVTaskHandle &task : std::as_const(m_slotTasks))
        cancelTask(task);
    m_slotTasks.clear();
    setMultiviewWorldChannels({});
    TVSlotURLMap urls;
    if (m_multiviewWebURLs.contains(0))
        urls.insert(0, m_multiviewWebURLs.value(0));
    setMultiviewWebURLs(urls);
    m_multiviewMirrorIndices.clear();
    m_multiviewTriedHTTPFallbacks.clear();
    // The copy keeps the pointers reachable for deleteLater after setMultiviewSlots has emptied
    // the member.
    const QList<TVSlotPlayer *> players = m_multiviewSlots;
    for (TVSlotPlayer *slot : players)
        slot->tearDown();
    setMultiviewSlots({});
    for (TVSlotPlayer *slot : players)
        slot->deleteLater();
}

void TVMultiviewController::wireSecondarySlotCallbacks(TVSlotPlayer *slot)
{
    // The weak pointer covers a report that arrives once the controller is gone. The error text is
    // dropped, since the failover reads what it needs from the player itself.
    slot->onStreamIssue = [self = QPointer<TVMultiviewController>(this)](int slotIndex, const std::optional<QString> &) {
        if (self)
            self->handleSecondarySlotStreamIssue(slotIndex);
    };
}

// With no country to be derived from the profile's channels, the interface language and the system
// locale decide.
QString TVMultiviewController::dominantProfileCountryCode() const
{
    return TVMultiviewTileRules::dominantCountryCode(activeProfile().channels)
        .value_or(WorldIPTVCountryHelper::primaryCountryCode(m_language, QLocale()));
}

// ---------------------------------------------------------------------------
// Focus and the slots on screen

void TVMultiviewController::focusMultiviewSlot(int slotIndex)
{
    // An index beyond the wall lands on the last tile: 5 in a layout of four slots becomes 3. The
    // layout must therefore be stored before the focus is set.
    const int index = std::clamp(slotIndex, 0, maxSlots(m_multiviewLayout) - 1);
    setFocusedSlotIndex(index);
    // Sound follows the focus, so at most one player is audible. These lines run even if the index
    // did not change, because players may have been added since.
    m_primarySlot->setMuted(index != 0);
    for (TVSlotPlayer *slot : std::as_const(m_multiviewSlots))
        slot->setMuted(slot->id() != index);
}

void TVMultiviewController::cycleFocusedMultiviewSlot()
{
    if (m_multiviewLayout == MultiviewLayout::single)
        return;
    // Wraps around to the stage: in a wall of four, tile 3 is followed by (3 + 1) % 4 = 0.
    focusMultiviewSlot((m_focusedSlotIndex + 1) % maxSlots(m_multiviewLayout));
}

// Searches by id and returns null for a tile that no longer exists. Coroutines call it anew after
// each wait instead of holding a pointer, as a layout change may have deleted the player.
TVSlotPlayer *TVMultiviewController::slotPlayer(int slotIndex) const
{
    if (slotIndex == 0)
        return m_primarySlot;
    for (TVSlotPlayer *slot : m_multiviewSlots) {
        if (slot->id() == slotIndex)
            return slot;
    }
    return nullptr;
}

QList<TVSlotPlayer *> TVMultiviewController::visibleMultiviewSlots() const
{
    QList<TVSlotPlayer *> players{m_primarySlot};
    // mid() accepts a list shorter than the layout asks for and returns what is there, so this
    // also works while players are still being created.
    players += m_multiviewSlots.mid(0, maxSlots(m_multiviewLayout) - 1);
    return players;
}

QList<QObject *> TVMultiviewController::visibleMultiviewSlotsQml() const
{
    const QList<TVSlotPlayer *> players = visibleMultiviewSlots();
    return QList<QObject *>(players.cbegin(), players.cend());
}

// Unlike slotPlayer, this falls back to the primary player. That matters during a switch to a
// smaller wall, where the shorter player list is published before the focus index is clamped.
TVSlotPlayer *TVMultiviewController::focusedPlayerSlot() const
{
    if (m_focusedSlotIndex == 0)
        return m_primarySlot;
    for (TVSlotPlayer *slot : m_multiviewSlots) {
        if (slot->id() == m_focusedSlotIndex)
            return slot;
    }
    return m_primarySlot;
}

// ---------------------------------------------------------------------------
// Assignment and zapping

void TVMultiviewController::loadSecondarySlot(TVSlotPlayer *slot, const ResolvedBroadcastStream &stream,
                                        const std::optional<QUuid> &channelID, const TVProgram &program)
{
    // The mute state is computed at load time, since the focus may have moved while the stream was
    // being resolved. The volume is taken from the primary player so that tiles sound equally
    // loud.
    slot->load(stream, channelID, program, std::nullopt, audioDSPConfig(), m_focusedSlotIndex != slot->id(),
               m_primarySlot->volume());
}

void TVMultiviewController::assignChannelID(const QString &channelID, int toSlotIndex, int mirrorIndex)
{
    // QUuid turns malformed text into a null id, which is dropped here before it can reach the
    // lookup.
    const QUuid id(channelID);
    if (!id.isNull())
        assignChannel(id, toSlotIndex, mirrorIndex, false);
}

// Puts a profile channel into a tile. The stage is only asked by signal. For a secondary tile the
// previous source is cleared, a stream with a direct address loads at once, and everything else
// goes through runSlotChannelResolution. The failover calls this again with the next mirror or
// with the plain http flag.
void TVMultiviewController::assignChannel(const QUuid &channelID, int toSlotIndex, int mirrorIndex, bool useHTTPFallback)
{
    if (toSlotIndex == 0) {
        emit channelTuneRequested(channelID, true);
        return;
    }
    // Player and channel are both checked before anything is touched, so a call with an unknown id
    // leaves the tile playing.
    TVSlotPlayer *slot = toSlotIndex > 0 ? slotPlayer(toSlotIndex) : nullptr;
    const auto channel = findChannel(activeProfile().channels, channelID);
    if (!slot || !channel)
        return;

    // An older lookup for this tile may still be waiting. If it finished later it would replace
    // the new channel.
    if (const auto task = m_slotTasks.value(toSlotIndex))
        cancelTask(task);
    // The world entry takes precedence in titles, badges and failover, so it must be gone before
    // the tile counts as a profile channel.
    if (m_multiviewWorldChannels.contains(toSlotIndex)) {
        auto worlds = m_multiviewWorldChannels;
        worlds.remove(toSlotIndex);
        setMultiviewWorldChannels(worlds);
    }
    if (m_multiviewWebURLs.contains(toSlotIndex)) {
        auto urls = m_multiviewWebURLs;
        urls.remove(toSlotIndex);
        setMultiviewWebURLs(urls);
    }
    // Remembered for handleSecondarySlotStreamIssue, which continues the ladder from this
    // position.
    m_multiviewMirrorIndices.insert(toSlotIndex, mirrorIndex);

    if (mirrorIndex == 0) {
        // Only a fresh start at mirror 0 forgets the addresses already tried over plain http. The
        // http retry of mirror 0 keeps the list, otherwise the same failing address would qualify
        // again and the tile would loop.
        if (!useHTTPFallback)
            m_multiviewTriedHTTPFallbacks.insert(toSlotIndex, {});
        const auto linked = linkedWorldChannel(*channel);
        // The web player is considered at mirror 0 only, so failover to a later mirror does not
        // jump back to the page.
        if (linked && prefersWebPlayer(*linked) && mayShowWebPageInTile(linked->officialWebURL())) {
            slot->stopAndClear();
            slot->setChannelID(channelID);
            slot->setIsBuffering(false);
            slot->setErrorMessage(std::nullopt);
            auto urls = m_multiviewWebURLs;
            urls.insert(toSlotIndex, *linked->officialWebURL());
            setMultiviewWebURLs(urls);
            return;
        }
    }

    slot->setChannelID(channelID);
    slot->setIsBuffering(true);
    slot->setErrorMessage(std::nullopt);

    if (channel->sourceKind == TVChannelSourceKind::iptvStream) {
        // No stream for this mirror means falling through to the resolution below, not an error.
        if (const auto tile = profileStream(*channel, mirrorIndex, useHTTPFallback, radioMode(), now())) {
            loadSecondarySlot(slot, tile->stream, channelID, tile->program);
            return;
        }
    }

    TVTaskHandle token = makeTaskHandle();
    // The token is stored before the coroutine is called, because a QCoro task starts running at
    // the call. Cancelling the tile's entry then works from the first moment.
    m_slotTasks.insert(toSlotIndex, token);
    runSlotChannelResolution(token, toSlotIndex, channelID);
}

// Fills the channel with programs, picks the current one, resolves its stream and loads it. The
// arguments are taken by value, since references could dangle once the coroutine has been
// suspended.
QCoro::Task<void> TVMultiviewController::runSlotChannelResolution(TVTaskHandle token, int slotIndex, QUuid channelID)
{
    QPointer<TVMultiviewController> self(this);
    // Asked after every wait, before any member is used. Either the controller was destroyed or a
    // newer assignment took over the tile.
    const auto gone = [&] { return !self || token->isCancelled(); };

    bool populated = false;
    if (m_in.populateChannel) {
        auto populate = m_in.populateChannel(channelID);
        populated = co_await populate;
    }
    if (gone())
        co_return;
    TVSlotPlayer *slot = slotPlayer(slotIndex);
    if (!slot)
        co_return;
    // Read afresh because activeProfile returns a copy. Programs that were added during the wait
    // would not show up in a copy made earlier.
    const auto channel = findChannel(activeProfile().channels, channelID);
    const std::optional<TVProgram> program = channel ? channel->currentProgram() : std::nullopt;
    // A missing channel leaves program empty and ends here as well, which is why the code below
    // may dereference channel without another test.
    if (!populated || !program) {
        slot->setIsBuffering(false);
        slot->setErrorMessage(t(QStringLiteral("Stream unavailable — try another channel"),
                                QStringLiteral("Yayın alınamadı — başka kanal seçin")));
        co_return;
    }
    // A tile never asks for more than 720 lines.
    TVQualityPreference quality = channel->filter.quality;
    // Only the 1080 preference is lowered. Any other choice, such as audio only, passes through
    // unchanged.
    if (quality == TVQualityPreference::hd1080)
        quality = TVQualityPreference::hd720;

    std::optional<ResolvedBroadcastStream> stream;
    std::exception_ptr error;
    try {
        auto resolve = m_discovery->resolveStream(*program, quality);
        stream = co_await resolve;
    } catch (...) {
        // Keeping the exception lets success and failure share the same checks for a vanished
        // controller or tile below.
        error = std::current_exception();
    }
    if (gone())
        co_return;
    // Looked up a second time, as the wall may have changed during the second wait.
    slot = slotPlayer(slotIndex);
    if (!slot)
        co_return;
    if (stream) {
        loadSecondarySlot(slot, *stream, channelID, *program);
        co_return;
    }
    slot->setIsBuffering(false);
    slot->setErrorMessage(failureText(error));
}

// Puts a world channel into a tile, trying in turn the stream at streamIndex, a live search on
// YouTube, the official page and finally an error message. The stage is served by signal and
// receives the index and the http flag unchanged.
void TVMultiviewController::assignWorldChannel(const WorldIPTVChannel &requested, int toSlotIndex, int streamIndex,
                                         bool useHTTPFallback)
{
    // A copy: callers pass entries of the published map this call replaces.
    const WorldIPTVChannel channel = requested;
    if (toSlotIndex == 0) {
        emit worldTuneRequested(channel, streamIndex, useHTTPFallback);
        return;
    }
    TVSlotPlayer *slot = toSlotIndex > 0 ? slotPlayer(toSlotIndex) : nullptr;
    if (!slot)
        return;

    if (const auto task = m_slotTasks.value(toSlotIndex))
        cancelTask(task);
    // Replaces the tile's entry before any source is tried, so the title shows the new channel
    // while it is still loading.
    auto worlds = m_multiviewWorldChannels;
    worlds.insert(toSlotIndex, channel);
    setMultiviewWorldChannels(worlds);
    if (m_multiviewWebURLs.contains(toSlotIndex)) {
        auto urls = m_multiviewWebURLs;
        urls.remove(toSlotIndex);
        setMultiviewWebURLs(urls);
    }
    m_multiviewMirrorIndices.insert(toSlotIndex, streamIndex);
    // Same rule as for profile channels: a retry or a later stream keeps the record of http
    // attempts.
    if (streamIndex == 0 && !useHTTPFallback)
        m_multiviewTriedHTTPFallbacks.insert(toSlotIndex, {});

    const auto showPage = [&](const QUrl &page) {
        slot->stopAndClear();
        auto urls = m_multiviewWebURLs;
        urls.insert(toSlotIndex, page);
        setMultiviewWebURLs(urls);
    };
    if (streamIndex == 0 && prefersWebPlayer(channel) && mayShowWebPageInTile(channel.officialWebURL())) {
        showPage(*channel.officialWebURL());
        slot->setChannelID(std::nullopt);
        slot->setIsBuffering(false);
        slot->setErrorMessage(std::nullopt);
        return;
    }

    // World tiles carry no profile channel id. As a result multiviewSlotNumber does not find them
    // and saved mosaics leave them out.
    slot->setChannelID(std::nullopt);
    slot->setIsBuffering(true);
    slot->setErrorMessage(std::nullopt);

    if (const auto tile = worldStream(channel, streamIndex, useHTTPFallback, radioMode(), m_language, now())) {
        loadSecondarySlot(slot, tile->stream, std::nullopt, tile->program);
        return;
    }

    // Reached only when worldStream has nothing for this index. A stream that loads and then fails
    // is handled by the failover instead.
    if (channel.hasYouTubeFallback() && m_discovery && m_discovery->isAvailable()) {
        TVTaskHandle token = makeTaskHandle();
        m_slotTasks.insert(toSlotIndex, token);
        runSlotYouTubeSearch(token, toSlotIndex, channel);
        return;
    }

    // Buffering was switched on above in the hope of a stream. With no source left, the tile would
    // otherwise seem to load forever.
    slot->setIsBuffering(false);
    if (mayShowWebPageInTile(channel.officialWebURL())) {
        showPage(*channel.officialWebURL());
        return;
    }
    slot->setErrorMessage(t(QStringLiteral("No playable stream available"),
                            QStringLiteral("Oynatılabilir yayın bulunamadı")));
}

// Searches for a live broadcast that matches the channel's name and plays it in the tile. The
// channel is a copy owned by the coroutine, because the entry in the map can be replaced while it
// waits.
QCoro::Task<void> TVMultiviewController::runSlotYouTubeSearch(TVTaskHandle token, int slotIndex, WorldIPTVChannel channel)
{
    QPointer<TVMultiviewController> self(this);
    const auto gone = [&] { return !self || token->isCancelled(); };
    const TVChannel search = m_in.liveSearchChannel ? m_in.liveSearchChannel(channel) : TVChannel();
    // Radio mode needs sound only. Otherwise a tile asks for 720 lines, the same ceiling as for
    // profile channels.
    const TVQualityPreference quality
        = radioMode() ? TVQualityPreference::audioOnly : TVQualityPreference::hd720;

    // Finds the player itself and does nothing if the tile has vanished. It uses the controller,
    // so gone() must have answered false before it is called.
    const auto failed = [&](const QString &text) {
        if (TVSlotPlayer *slot = slotPlayer(slotIndex)) {
            slot->setIsBuffering(false);
            slot->setErrorMessage(text);
        }
    };
    std::optional<TVProgram> program;
    std::optional<ResolvedBroadcastStream> stream;
    try {
        auto fetch = m_discovery->fetchPrograms(search, {}, {}, 6);
        const QList<TVProgram> programs = co_await fetch;
        if (gone())
            co_return;
        program = YouTubeDiscoveryService::bestMatchingLiveProgram(channel.name, programs);
        // A search that succeeds without a match is not an exception, so it gets its own message
        // in place of the failure text.
        if (!program) {
            failed(t(QStringLiteral("No live stream available"), QStringLiteral("Canlı yayın bulunamadı")));
            co_return;
        }
        auto resolve = m_discovery->resolveStream(*program, quality);
        stream = co_await resolve;
    } catch (...) {
        // Both waits end up here when they throw. The check comes first, because the controller
        // may have been destroyed before the exception arrived.
        if (!gone())
            failed(failureText(std::current_exception()));
        co_return;
    }
    if (gone())
        co_return;
    // stream and program are both set at this point, as each path that leaves one of them empty
    // has already returned.
    if (TVSlotPlayer *slot = slotPlayer(slotIndex))
        loadSecondarySlot(slot, *stream, std::nullopt, *program);
}

// Shows an official page on request. In a single layout the tile number is ignored and the page
// goes to the stage by signal. In a wall it goes into the page map, while the tile's world channel
// entry is kept, so displayTitle still finds its name.
void TVMultiviewController::assignOfficialWebBroadcast(const QUrl &url, int toSlotIndex)
{
    if (m_multiviewLayout == MultiviewLayout::single) {
        m_primarySlot->stopAndClear();
        emit stageWebPageRequested(url, m_in.stageDisplayName ? m_in.stageDisplayName() : QString());
        return;
    }
    auto urls = m_multiviewWebURLs;
    if (toSlotIndex == 0) {
        m_primarySlot->stopAndClear();
    } else {
        TVSlotPlayer *slot = toSlotIndex > 0 ? slotPlayer(toSlotIndex) : nullptr;
        // Leaves before the edited map is published, so an unknown tile changes nothing.
        if (!slot)
            return;
        // A lookup that finished later would start a stream underneath the page.
        if (const auto task = m_slotTasks.value(toSlotIndex))
            cancelTask(task);
        slot->stopAndClear();
        slot->setIsBuffering(false);
        slot->setErrorMessage(std::nullopt);
    }
    urls.insert(toSlotIndex, url);
    setMultiviewWebURLs(urls);
}

// Steps one tile to another channel and skips what the other visible tiles show. The profile's
// channels are tried first, and the world list is used when the profile is empty or offers no next
// channel.
void TVMultiviewController::zapMultiviewSlot(int slotIndex, int delta)
{
    const int index = std::clamp(slotIndex, 0, maxSlots(m_multiviewLayout) - 1);
    QSet<QUuid> profileIDs;
    QSet<QString> worldIDs;
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    for (TVSlotPlayer *slot : visibleMultiviewSlots()) {
        // The tile's own channel stays out of the sets, because the step is counted from its
        // position.
        if (slot->id() == index)
            continue;
        if (const auto id = slot->channelID())
            profileIDs.insert(*id);
        // The stage's world channel comes from a hook and is not read from the per-tile map, so it
        // needs a case of its own.
        if (slot->id() == 0 && stageWorld)
            worldIDs.insert(stageWorld->id);
        if (m_multiviewWorldChannels.contains(slot->id()))
            worldIDs.insert(m_multiviewWorldChannels.value(slot->id()).id);
    }

    const TVProfile profile = activeProfile();
    if (!profile.channels.isEmpty()) {
        // For a secondary tile that shows a world channel this stays empty, and the planner
        // chooses without a starting point.
        std::optional<QUuid> current;
        if (index == 0)
            current = m_primarySlot->channelID() ? m_primarySlot->channelID() : profile.activeChannelID;
        else if (const TVSlotPlayer *slot = slotPlayer(index))
            current = slot->channelID();
        if (const auto next = MultiviewSlotPlanner::nextChannelForSlot(profile.channels, current, delta, profileIDs)) {
            assignChannel(next->id, index, 0, false);
            return;
        }
    }

    const WorldIPTVChannelSelection list = worldZapList();
    QList<WorldIPTVChannel> candidates;
    for (const WorldIPTVChannel &channel : list) {
        // Drops channels without streams, those marked dead and those on other tiles. Positions
        // below refer to this filtered list, not to the full one.
        if (!channel.streams.isEmpty() && channel.healthStatus != QStringLiteral("dead")
            && !worldIDs.contains(channel.id))
            candidates.append(channel);
    }
    if (candidates.isEmpty())
        return;
    const std::optional<WorldIPTVChannel> current
        = index == 0 ? stageWorld
                     : (m_multiviewWorldChannels.contains(index) ? std::optional(m_multiviewWorldChannels.value(index))
                                                                  : std::nullopt);
    // Stays empty if the current channel was filtered out or is not in the list. zappedIndex takes
    // the missing position into account when choosing.
    std::optional<qint64> position;
    if (current) {
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            if (candidates.at(i).id == current->id) {
                position = i;
                break;
            }
        }
    }
    if (const auto chosen = TVGuideHelper::zappedIndex(position, delta, candidates.size()))
        assignWorldChannel(candidates.at(*chosen), index, 0, false);
}

// ---------------------------------------------------------------------------
// Failover, retry and expand

void TVMultiviewController::handleSecondarySlotStreamIssue(int slotIndex)
{
    // One step down the ladder per failure. Take stream A over https, then B: a certificate error
    // on A repeats A over plain http where that is allowed. If it fails again, A is already in
    // tried, so B is loaded. If B fails, 1 + 1 < 2 is false, and the page or the error text
    // remains.
    TVSlotPlayer *slot = slotIndex > 0 ? slotPlayer(slotIndex) : nullptr;
    if (!slot)
        return;
    const int mirror = m_multiviewMirrorIndices.value(slotIndex, 0);
    QSet<QString> tried = m_multiviewTriedHTTPFallbacks.value(slotIndex);
    const auto unavailable = [&] {
        slot->setIsBuffering(false);
        slot->setErrorMessage(t(QStringLiteral("Stream unavailable"), QStringLiteral("Yayın bağlanamadı")));
    };
    // Plain http once per https address, after a certificate failure, and only
    // for addresses that carry no credentials.
    const auto mayTryPlainHTTP = [&](const QString &address, const QMap<QString, QString> &headers) {
        // The checks run from left to right and all must hold. Without the hook the answer is no,
        // so plain http is never used by default.
        return isSecure(address) && slot->lastErrorWasSSL() && !tried.contains(address)
               && m_in.mayFallBackToPlainHTTP && m_in.mayFallBackToPlainHTTP(QUrl(address), headers);
    };

    if (m_multiviewWorldChannels.contains(slotIndex)) {
        const WorldIPTVChannel channel = m_multiviewWorldChannels.value(slotIndex);
        if (const auto stream = channel.stream(mirror); stream && mayTryPlainHTTP(stream->url, stream->httpHeaders())) {
            // The original https address is recorded, since that is what the next check compares.
            // It must be stored before reassigning, as that call restarts the player and can lead
            // to the next report.
            tried.insert(stream->url);
            m_multiviewTriedHTTPFallbacks.insert(slotIndex, tried);
            assignWorldChannel(channel, slotIndex, mirror, true);
            return;
        }
        // The index moves on only here. The http attempt kept the same index, so no stream is
        // skipped.
        if (mirror + 1 < channel.streams.size()) {
            assignWorldChannel(channel, slotIndex, mirror + 1, false);
            return;
        }
        if (const auto page = channel.officialWebURL(); mayShowWebPageInTile(page)) {
            slot->stopAndClear();
            slot->setIsBuffering(false);
            slot->setErrorMessage(std::nullopt);
            auto urls = m_multiviewWebURLs;
            urls.insert(slotIndex, *page);
            setMultiviewWebURLs(urls);
            return;
        }
        unavailable();
        return;
    }

    const std::optional<QUuid> channelID = slot->channelID();
    const auto channel = findChannel(activeProfile().channels, channelID);
    if (!channel || channel->sourceKind != TVChannelSourceKind::iptvStream)
        return; // the slot keeps the player's own error
    const QStringList addresses = addressesOf(*channel);
    // The index comes from whoever assigned the channel and was not checked there, so it is tested
    // before being used on the list.
    if (mirror >= 0 && mirror < addresses.size() && mayTryPlainHTTP(addresses.at(mirror), channel->httpHeaders)) {
        tried.insert(addresses.at(mirror));
        m_multiviewTriedHTTPFallbacks.insert(slotIndex, tried);
        assignChannel(channel->id, slotIndex, mirror, true);
        return;
    }
    if (mirror + 1 < addresses.size()) {
        assignChannel(channel->id, slotIndex, mirror + 1, false);
        return;
    }
    if (const auto linked = linkedWorldChannel(*channel); linked && mayShowWebPageInTile(linked->officialWebURL())) {
        slot->stopAndClear();
        slot->setChannelID(channel->id);
        slot->setIsBuffering(false);
        slot->setErrorMessage(std::nullopt);
        auto urls = m_multiviewWebURLs;
        urls.insert(slotIndex, *linked->officialWebURL());
        setMultiviewWebURLs(urls);
        return;
    }
    unavailable();
}

// Restarts what the tile shows, from its first source. A fresh assignment at index 0 also clears
// the record of http attempts, so the whole ladder is available again.
void TVMultiviewController::retryMultiviewSlot(int slotIndex)
{
    if (m_multiviewWebURLs.contains(slotIndex)) {
        const QUrl page = m_multiviewWebURLs.value(slotIndex);
        auto urls = m_multiviewWebURLs;
        // The page is removed and put back in two published steps. Setting the same map once would
        // end at the equality check and nothing would reload.
        urls.remove(slotIndex);
        setMultiviewWebURLs(urls);
        urls.insert(slotIndex, page);
        setMultiviewWebURLs(urls);
        return;
    }
    if (slotIndex == 0) {
        if (const auto stageWorld = stageWorldChannel()) {
            emit worldTuneRequested(*stageWorld, 0, false);
            return;
        }
        const auto id = m_primarySlot->channelID() ? m_primarySlot->channelID() : activeProfile().activeChannelID;
        if (id)
            emit channelTuneRequested(*id, true);
        return;
    }
    if (m_multiviewWorldChannels.contains(slotIndex)) {
        assignWorldChannel(m_multiviewWorldChannels.value(slotIndex), slotIndex, 0, false);
        return;
    }
    if (const TVSlotPlayer *slot = slotPlayer(slotIndex); slot && slot->channelID())
        assignChannel(*slot->channelID(), slotIndex, 0, false);
}

// Makes one tile the only picture. What it shows is copied first, then the wall is dismantled,
// then the stage is asked to show the copy.
void TVMultiviewController::expandSlotToSingle(int slotIndex)
{
    if (m_multiviewLayout == MultiviewLayout::single)
        return;
    // The stage tile needs no handover, as the switch to single already keeps its stream or moves
    // its page.
    if (slotIndex == 0) {
        setMultiviewLayout(MultiviewLayout::single);
        return;
    }
    const std::optional<QUrl> page
        = m_multiviewWebURLs.contains(slotIndex) ? std::optional(m_multiviewWebURLs.value(slotIndex)) : std::nullopt;
    const std::optional<WorldIPTVChannel> world = m_multiviewWorldChannels.contains(slotIndex)
                                                      ? std::optional(m_multiviewWorldChannels.value(slotIndex))
                                                      : std::nullopt;
    const TVSlotPlayer *slot = slotIndex > 0 ? slotPlayer(slotIndex) : nullptr;
    const std::optional<QUuid> channelID = slot ? slot->channelID() : std::nullopt;
    // The title has to be read before the wall goes, because it depends on the tile's map entry
    // and player.
    const std::optional<QString> title = slot ? std::optional(displayTitle(slot)) : std::nullopt;

    // Emptying the pages first hides a page in tile 0 from setMultiviewLayout. Otherwise that
    // method would send it to the stage, although another tile was chosen.
    setMultiviewWebURLs({});
    setMultiviewLayout(MultiviewLayout::single);
    if (!page) {
        if (world)
            emit worldTuneRequested(*world, 0, false);
        else if (channelID)
            emit channelTuneRequested(*channelID, true);
        return;
    }
    m_primarySlot->stopAndClear();
    // Sent even when world is empty, so the stage is also told that no world channel belongs to
    // the page.
    emit stageWorldChannelRequested(world);
    emit stageWebPageRequested(page, title ? *title : world ? world->name : QStringLiteral("Live TV"));
}

// ---------------------------------------------------------------------------
// Titles and badges

std::optional<int> TVMultiviewController::multiviewSlotNumber(const QUuid &channelID) const
{
    // Viewers count from 1, so the stage is number 1 and player id 2 is number 3. A tile without a
    // profile channel never matches, because an empty optional does not equal an id.
    if (m_multiviewLayout == MultiviewLayout::single)
        return std::nullopt;
    for (const TVSlotPlayer *slot : visibleMultiviewSlots()) {
        if (slot->channelID() == channelID)
            return slot->id() + 1;
    }
    return std::nullopt;
}

QString TVMultiviewController::displayTitle(const TVSlotPlayer *slot) const
{
    // A world channel comes before a profile channel, and a numbered text is the last resort: an
    // empty tile with index 2 is called Screen 3. For the stage, the profile's active channel
    // stands in when the player has no channel id.
    const int index = slot->id();
    const TVProfile profile = activeProfile();
    if (index == 0) {
        if (const auto stageWorld = stageWorldChannel())
            return worldChannelTitle(*stageWorld);
        const auto id = slot->channelID() ? slot->channelID() : profile.activeChannelID;
        if (const auto channel = findChannel(profile.channels, id))
            return profileChannelTitle(*channel);
    } else {
        if (m_multiviewWorldChannels.contains(index))
            return worldChannelTitle(m_multiviewWorldChannels.value(index));
        if (const auto channel = findChannel(profile.channels, slot->channelID()))
            return profileChannelTitle(*channel);
    }
    const QString number = QString::number(index + 1);
    return t(QStringLiteral("Screen ") + number, QStringLiteral("Ekran ") + number);
}

// Any one sign is enough: the player reports a live stream, the tile holds a world channel, or its
// profile channel is a live one. The cheap tests come before the profile is fetched.
bool TVMultiviewController::isSlotShowingLiveBadge(const TVSlotPlayer *slot) const
{
    if (slot->isLiveStream())
        return true;
    if (slot->id() == 0 && stageWorldChannel())
        return true;
    if (m_multiviewWorldChannels.contains(slot->id()))
        return true;
    const auto channel = findChannel(activeProfile().channels, slot->channelID());
    return channel && channel->isLiveChannel();
}

// The index form for callers that hold no player pointer. A tile that does not exist gives an
// empty string.
QString TVMultiviewController::displayTitleForSlot(int slotIndex) const
{
    const TVSlotPlayer *slot = slotPlayer(slotIndex);
    return slot ? displayTitle(slot) : QString();
}

bool TVMultiviewController::isSlotShowingLiveBadgeForSlot(int slotIndex) const
{
    const TVSlotPlayer *slot = slotPlayer(slotIndex);
    return slot && isSlotShowingLiveBadge(slot);
}

// ---------------------------------------------------------------------------
// Stream sources of a tile

std::optional<WorldIPTVChannel> TVMultiviewController::slotWorldChannel(int slotIndex) const
{
    // The stage's world channel lives outside the map, so index 0 takes a different route from the
    // other tiles.
    if (slotIndex == 0)
        return stageWorldChannel();
    if (m_multiviewWorldChannels.contains(slotIndex))
        return m_multiviewWorldChannels.value(slotIndex);
    return std::nullopt;
}

QStringList TVMultiviewController::multiviewSlotSourceTitles(int slotIndex) const
{
    const TVSlotPlayer *slot = slotPlayer(slotIndex);
    if (!slot)
        return {};
    return sourceTitles(slotWorldChannel(slotIndex), findChannel(activeProfile().channels, slot->channelID()),
                        t(QStringLiteral("Source"), QStringLiteral("Kaynak")));
}

void TVMultiviewController::chooseMultiviewSlotSource(int slotIndex, int index)
{
    const TVSlotPlayer *slot = slotPlayer(slotIndex);
    if (!slot || index < 0)
        return;
    // Once a world channel with several streams is found, the choice ends here even if the index
    // is too high, so it cannot select a backup of a profile channel.
    if (const auto world = slotWorldChannel(slotIndex); world && world->streams.size() > 1) {
        if (index < world->streams.size())
            assignWorldChannel(*world, slotIndex, index, false);
        return;
    }
    // Index 0 is the main address and backups start at 1, hence the <=. With two backups, 0, 1 and
    // 2 are accepted.
    if (const auto channel = findChannel(activeProfile().channels, slot->channelID());
        channel && index <= channel->backupStreamURLStrings.size())
        assignChannel(channel->id, slotIndex, index, false);
}

// ---------------------------------------------------------------------------
// Mosaic presets

QString TVMultiviewController::layoutLabel(MultiviewLayout layout)
{
    return badgeLabel(layout);
}

// Saves the profile channels on the wall under a name. The name is trimmed, and a blank one is
// ignored without a message.
void TVMultiviewController::saveCurrentMultiviewAsPreset(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    QList<QUuid> ids;
    if (m_multiviewLayout != MultiviewLayout::single) {
        for (TVSlotPlayer *slot : visibleMultiviewSlots()) {
            // Tiles with world channels have no id and add nothing. A channel shown twice is
            // stored once.
            if (const auto id = slot->channelID(); id && !ids.contains(*id))
                ids.append(*id);
        }
    }
    // With fewer than two ids the collected ones are discarded, not topped up, and the first
    // channels of the profile are used up to the preset's maximum.
    if (ids.size() < 2) {
        ids.clear();
        for (const TVChannel &channel : activeProfile().channels.mid(0, MultiviewMosaicPreset::maximumChannels))
            ids.append(channel.id);
    }
    if (ids.size() < 2) {
        emit toastRequested(t(QStringLiteral("Add at least 2 channels to save a Multiview Mosaic preset."),
                              QStringLiteral("Mozaik preset kaydetmek için en az 2 kanal ekleyin.")),
                            true);
        return;
    }
    // A wall keeps its own layout. From single, the number of ids decides: four or more give quad,
    // two or three give dual.
    const MultiviewLayout layout = m_multiviewLayout != MultiviewLayout::single ? m_multiviewLayout
        : ids.size() >= 4                                                       ? MultiviewLayout::quad
                                                                                : MultiviewLayout::dual;
    const QString accent = TVGuideHelper::accentHex(m_mosaicPresets.size() + 2);
    auto presets = m_mosaicPresets;
    presets.append(MultiviewMosaicPreset::make(QUuid::createUuid(), trimmed, layout, ids, accent));
    setMosaicPresets(presets);
    // setMosaicPresets does not send this signal itself. Saving and deleting do, which sets an
    // edit apart from a list that was merely handed in.
    emit mosaicPresetsEdited();
    const QString label = layoutLabel(layout);
    emit toastRequested(nimbText(QStringLiteral("Saved Mosaic \"%1\" (%2)").arg(trimmed, label),
                                 QStringLiteral("\"%1\" Mozaiği kaydedildi (%2)").arg(trimmed, label), m_language),
                        false);
}

void TVMultiviewController::launchMosaicPreset(const MultiviewMosaicPreset &preset)
{
    // Keeps the preset's order, which decides the tile of each channel, and drops ids the profile
    // no longer has.
    const auto presentIn = [&](const TVProfile &profile) {
        QList<QUuid> found;
        for (const QUuid &id : preset.channelIDs) {
            if (std::any_of(
                    profile.channels.cbegin(), profile.channels.cend(), [&](const TVChannel &c) { return c.id == id; }))
                found.append(id);
        }
        return found;
    };
    QList<QUuid> ids = presentIn(activeProfile());
    // Another profile is considered only if none of the channels is here. A single match keeps the
    // launch in this profile, where it then fails the check for two channels.
    if (ids.isEmpty()) {
        // The preset's channels live in another profile: it becomes the active one.
        const QList<TVProfile> profiles = m_in.profiles ? m_in.profiles() : QList<TVProfile>();
        for (const TVProfile &profile : profiles) {
            const QList<QUuid> found = presentIn(profile);
            if (!found.isEmpty()) {
                // Leaving a locked profile asks for its PIN first.
                QPointer<TVMultiviewController> self(this);
                // The launch continues inside the callback once the switch is done. The preset is
                // captured by value, since the caller's reference may not last that long.
                if (m_in.switchProfileThen)
                    m_in.switchProfileThen(profile.id, [self, preset] {
                        if (self)
                            self->launchMosaicPreset(preset);
                    });
                return;
            }
        }
    }
    if (ids.size() < 2) {
        emit toastRequested(
            nimbText(QStringLiteral("Channels for \"%1\" are no longer in this profile.").arg(preset.name),
                     QStringLiteral("\"%1\" mozaiğindeki kanallar artık bu profilde değil.").arg(preset.name),
                     m_language),
            true);
        return;
    }
    // The first channel belongs to the stage and is requested before the wall opens. The remaining
    // ones follow into the secondary tiles.
    emit channelTuneRequested(ids.first(), false);
    // A quad preset with only two channels left opens as dual, so no half of the wall has to be
    // filled with other channels.
    const bool quad = preset.layout == MultiviewLayout::quad && ids.size() > 2;
    const MultiviewLayout layout = quad ? MultiviewLayout::quad : MultiviewLayout::dual;
    setMultiviewLayout(layout);
    // Quad with three ids gives min(2, 3) = 2, so tiles 1 and 2 are assigned and tile 3 keeps what
    // fillMultiviewTiles chose. Dual with four ids gives min(3, 1) = 1.
    const qsizetype extra = std::min<qsizetype>(ids.size() - 1, quad ? 3 : 1);
    for (qsizetype i = 0; i < extra; ++i)
        assignChannel(ids.at(i + 1), int(i + 1), 0, false);
    // Changing the layout preserves an earlier focus where it can. A launched mosaic starts with
    // the sound on its first channel instead.
    focusMultiviewSlot(0);
    const QString label = layoutLabel(layout);
    emit toastRequested(nimbText(QStringLiteral("Mosaic Wall: %1 (%2)").arg(preset.name, label),
                                 QStringLiteral("Mozaik Duvar: %1 (%2)").arg(preset.name, label), m_language),
                        false);
}

void TVMultiviewController::launchMosaicPresetID(const QUuid &id)
{
    for (const MultiviewMosaicPreset &preset : std::as_const(m_mosaicPresets)) {
        if (preset.id == id) {
            launchMosaicPreset(preset);
            return;
        }
    }
}

void TVMultiviewController::deleteMosaicPreset(const QUuid &id)
{
    const auto found = std::find_if(
        m_mosaicPresets.cbegin(), m_mosaicPresets.cend(), [&](const MultiviewMosaicPreset &p) { return p.id == id; });
    if (found == m_mosaicPresets.cend())
        return;
    // Position and copy are taken while the iterator is still valid, as setMosaicPresets replaces
    // the list it points into. Both travel with the last signal, so a receiver has what it needs
    // to put the preset back in its place.
    const qint64 index = found - m_mosaicPresets.cbegin();
    const MultiviewMosaicPreset preset = *found;
    auto presets = m_mosaicPresets;
    presets.removeAt(index);
    setMosaicPresets(presets);
    emit mosaicPresetsEdited();
    emit mosaicPresetDeleted(index, preset);
}
