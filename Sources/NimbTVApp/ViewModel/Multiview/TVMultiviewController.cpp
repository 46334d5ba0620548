// The multiview walls: construction and the inputs, the published state's
// setters, layouts and their secondary slot players, filling free tiles, focus
// and sound, and the titles and badges the tiles show. Assigning and zapping
// one slot are in +Assignment.cpp, the failover ladder of a secondary slot,
// retry, expand and a tile's stream sources in +Failover.cpp, the saved mosaic
// walls in +Mosaics.cpp.
//
// Only setMultiviewLayout creates or removes the secondary players while the
// application runs.

#include "TVMultiviewController.h"

#include "TVMultiviewTileRules.h"

#include "MultiviewSlotPlanner.h"
#include "NimbText.h"
#include "WorldIPTVCountry.h"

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

// Tasks are cancelled before the players they work for are torn down, and the players are torn
// down before the list drops them. They are not deleted here: as children of this controller they
// go when it does. The layout and the main player are left alone.
void TVMultiviewController::tearDown()
{
    for (const TVTaskHandle &task : std::as_const(m_slotTasks))
        cancelTask(task);
    m_slotTasks.clear();
    for (TVSlotPlayer *slot : std::as_const(m_multiviewSlots))
        slot->tearDown();
    setMultiviewSlots({});
    setMultiviewWebURLs({});
}

QString TVMultiviewController::t(const QString &en, const QString &tr) const
{
    return nimbText(en, tr, m_language);
}

// The inputs in m_in are callables that may be unset. This accessor and those below then answer
// with a neutral value, so the callers need no check. Values are asked for anew at each call, so
// two calls in one method can differ if something changed in between; a method that needs one
// consistent value must hold on to it.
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

QString TVMultiviewController::failureText(const std::exception_ptr &error) const
{
    // The fixed sentence is used only while no input supplies a text for the error.
    if (m_in.discoveryFailureText)
        return m_in.discoveryFailureText(error);
    return t(QStringLiteral("The stream could not be opened."), QStringLiteral("Yayın açılamadı."));
}

// Compares the pointers and replaces the list as a whole. Players that fall out of it are neither
// stopped nor deleted here; the caller must keep its own pointers to do so. The visible slots are
// derived from this list, hence the second signal.
void TVMultiviewController::setMultiviewSlots(const QList<TVSlotPlayer *> &value)
{
    if (m_multiviewSlots == value)
        return;
    m_multiviewSlots = value;
    emit multiviewSlotsChanged();
    emit visibleMultiviewSlotsChanged();
}

// Only stores the value and notifies; creating, removing and filling players is the work of
// setMultiviewLayout. Listeners may run while the player list still fits the old layout.
void TVMultiviewController::storeMultiviewLayout(MultiviewLayout value)
{
    if (m_multiviewLayout == value)
        return;
    m_multiviewLayout = value;
    emit multiviewLayoutChanged();
    emit visibleMultiviewSlotsChanged();
}

// Moves the index only. The sound follows in focusMultiviewSlot, so a caller that uses this setter
// directly has to see to the muting itself.
void TVMultiviewController::setFocusedSlotIndex(int value)
{
    if (m_focusedSlotIndex == value)
        return;
    m_focusedSlotIndex = value;
    emit focusedSlotIndexChanged();
}

void TVMultiviewController::setMultiviewWorldChannels(const TVSlotWorldChannelMap &value)
{
    if (m_multiviewWorldChannels == value)
        return;
    m_multiviewWorldChannels = value;
    emit multiviewWorldChannelsChanged();
}

// Takes a whole map. Callers copy the member, change the copy and pass it in, so that the
// comparison here can tell whether anything changed. Changing the member in place would send no
// signal.
void TVMultiviewController::setMultiviewWebURLs(const TVSlotURLMap &value)
{
    if (m_multiviewWebURLs == value)
        return;
    m_multiviewWebURLs = value;
    emit multiviewWebURLsChanged();
}

void TVMultiviewController::setMosaicPresets(const QList<MultiviewMosaicPreset> &value)
{
    if (m_mosaicPresets == value)
        return;
    m_mosaicPresets = value;
    // The model is updated before the signal, so a listener that reads the model finds the new
    // presets there.
    m_mosaicPresetsModel->setPresets(m_mosaicPresets);
    emit mosaicPresetsChanged();
}

// Removes the tile's page in either case, but its world channel only if it is not to be kept. A
// slot without entries causes no signal.
void TVMultiviewController::clearTileWorldChannelAndPage(int slotIndex, bool keepWorldChannel)
{
    if (!keepWorldChannel && m_multiviewWorldChannels.contains(slotIndex)) {
        auto worlds = m_multiviewWorldChannels;
        worlds.remove(slotIndex);
        setMultiviewWorldChannels(worlds);
    }
    if (m_multiviewWebURLs.contains(slotIndex)) {
        auto urls = m_multiviewWebURLs;
        urls.remove(slotIndex);
        setMultiviewWebURLs(urls);
    }
}

// The stage's page is stored under key 0 of the same map as the tiles' pages. No page removes the
// key, and the setter stays silent if there was none.
void TVMultiviewController::setStageTileWebPage(const std::optional<QUrl> &page)
{
    auto urls = m_multiviewWebURLs;
    if (page)
        urls.insert(0, *page);
    else
        urls.remove(0);
    setMultiviewWebURLs(urls);
}

// Only valid http and https addresses count, whatever the case of the scheme; a missing page, or
// one with a scheme such as file or data, is refused.
bool TVMultiviewController::mayShowWebPageInTile(const std::optional<QUrl> &page)
{
    if (!page || !page->isValid())
        return false;
    const QString scheme = page->scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// ---------------------------------------------------------------------------
// Layouts

void TVMultiviewController::setMultiviewLayout(const QString &raw)
{
    // A text that names no layout is ignored and the current layout stays.
    if (const auto layout = multiviewLayoutFromRaw(raw))
        setMultiviewLayout(*layout);
}

void TVMultiviewController::setMultiviewLayout(MultiviewLayout layout)
{
    if (layout == MultiviewLayout::single) {
        // Read first, because the map is emptied further down and the page would be lost.
        const std::optional<QUrl> stagePage
            = m_multiviewWebURLs.contains(0) ? std::optional(m_multiviewWebURLs.value(0)) : std::nullopt;
        storeMultiviewLayout(MultiviewLayout::single);
        tearDownSecondarySlots();
        setMultiviewWebURLs({});
        setFocusedSlotIndex(0);
        // Without a page the main player gets the sound back, which it lacks if another tile had
        // the focus. With a page the player is stopped instead and the page goes to the stage with
        // the title of slot 0.
        if (!stagePage) {
            m_primarySlot->setMuted(false);
            return;
        }
        m_primarySlot->stopAndClear();
        emit stageWebPageRequested(stagePage, displayTitle(m_primarySlot));
        return;
    }

    // A wall is refused only if no world channel has a stream and the profile has fewer than two
    // channels; one profile channel next to a usable world list is enough. The check comes before
    // any change, so a refusal leaves the current layout as it was.
    const WorldIPTVChannelSelection worldSource = worldZapList();
    const bool worldHasStreams = std::any_of(worldSource.begin(), worldSource.end(),
                                             [](const WorldIPTVChannel &c) { return !c.streams.isEmpty(); });
    if (!worldHasStreams && activeProfile().channels.size() < 2) {
        emit toastRequested(t(QStringLiteral("Add at least 2 channels or sync World Catalog to use Multiview."),
                              QStringLiteral("Multiview için en az 2 kanal ekleyin veya Dünya Kataloğunu yükleyin.")),
                            false);
        return;
    }

    // The page has to be read before the next line asks the stage to give it up. It then moves
    // into tile 0, unless that tile already has a page, as when one wall layout changes to
    // another.
    const std::optional<QUrl> stagePage = m_in.stageWebPage ? m_in.stageWebPage() : std::nullopt;
    emit stageWebPageRequested(std::nullopt, std::nullopt);
    emit overlaysDismissRequested();
    storeMultiviewLayout(layout);
    if (stagePage && !m_multiviewWebURLs.contains(0)) {
        auto urls = m_multiviewWebURLs;
        urls.insert(0, *stagePage);
        setMultiviewWebURLs(urls);
    }

    // maxSlots includes the main player, which is not in this list. Players already there are kept
    // with what they play, and new ones are numbered on from the end. Going from one secondary
    // player to three adds ids 2 and 3.
    const qsizetype secondaryCount = maxSlots(layout) - 1;
    QList<TVSlotPlayer *> players = m_multiviewSlots;
    while (players.size() < secondaryCount) {
        const int index = int(players.size()) + 1;
        TVPlaybackBackend::SinkFactory sinks;
        // The lambda holds copies of the factory and of this player's index, so it depends neither
        // on the member nor on the loop.
        if (m_secondaryVideoSinkFactory)
            sinks = [factory = m_secondaryVideoSinkFactory, index] { return factory(index); };
        auto *slot = new TVSlotPlayer(index, std::move(sinks), {}, this);
        slot->applyPerformanceProfile(settings().performanceProfile);
        // New players start muted, so none is heard before focusMultiviewSlot below picks the one
        // with sound.
        slot->setMuted(true);
        wireSecondarySlotCallbacks(slot);
        players.append(slot);
    }
    // Taken from the end, so the remaining ids still run from 1 without a gap, which the numbering
    // of new players above relies on.
    QList<TVSlotPlayer *> removed;
    while (players.size() > secondaryCount)
        removed.append(players.takeLast());
    // The shorter list is published before the removed players are torn down, so that what is
    // shown on screen lets go of them first.
    if (players != m_multiviewSlots)
        setMultiviewSlots(players);
    // Everything kept under the slot's id goes with the player. A later, larger layout creates a
    // player with the same id, which would otherwise inherit the old page, world channel, address
    // index and tried addresses.
    for (TVSlotPlayer *slot : std::as_const(removed)) {
        const int index = slot->id();
        if (const auto task = m_slotTasks.value(index))
            cancelTask(task);
        m_slotTasks.remove(index);
        clearTileWorldChannelAndPage(index);
        m_multiviewMirrorIndices.remove(index);
        m_multiviewTriedHTTPFallbacks.remove(index);
        slot->tearDown();
        // deleteLater leaves the object in place until control is back in the event loop, so code
        // still running with this player can finish.
        slot->deleteLater();
    }

    fillMultiviewTiles();
    // Filling comes first, then the focus is brought into range and the muting set for each
    // player. A focus on slot 3 in a layout of four becomes slot 1 in one of two.
    focusMultiviewSlot(std::min(m_focusedSlotIndex, maxSlots(layout) - 1));
    const QString label = layoutLabel(layout);
    emit toastRequested(t(QStringLiteral("Multiview ") + label
                              + QStringLiteral(" active — select any screen to switch its channel & audio"),
                          QStringLiteral("Multiview ") + label
                              + QStringLiteral(" açık — seçtiğiniz ekranın kanalını ve sesini değiştirebilirsiniz")),
                        false);
}

QVariantList TVMultiviewController::layoutChoices()
{
    QVariantList choices;
    for (const MultiviewLayout layout : allMultiviewLayouts())
        choices.append(
            QVariantMap{{QStringLiteral("raw"), rawValue(layout)}, {QStringLiteral("title"), layoutLabel(layout)}});
    return choices;
}

void TVMultiviewController::cycleMultiviewLayout()
{
    setMultiviewLayout(nextLayout(m_multiviewLayout));
}

void TVMultiviewController::fillMultiviewTiles()
{
    // These two sets hold what the wall already shows. The planner gets them so that it does not
    // offer the same channel for a second tile.
    QSet<QUuid> profileIDs;
    QSet<QString> worldIDs;
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    // A lambda and not a value, because the tune request further down may change the main player's
    // channel, and the anchor is then needed again.
    const auto anchor = [this] {
        return m_primarySlot->channelID() ? m_primarySlot->channelID() : activeProfile().activeChannelID;
    };
    // While a world channel is on the stage, the profile's active channel is not playing there and
    // may be given to a tile.
    if (const auto first = anchor(); first && !stageWorld)
        profileIDs.insert(*first);
    if (stageWorld)
        worldIDs.insert(stageWorld->id);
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
    // The health status handed in by the planner is not used, and without an input each channel
    // scores 0.
    const auto score = [this](const WorldIPTVChannel &channel, std::optional<TVChannelHealthStatus>) {
        return m_in.popularityScore ? m_in.popularityScore(channel) : 0;
    };

    // The stage counts as empty only if it has no page, no channel, no program and no world
    // channel.
    const bool stageEmpty = !m_multiviewWebURLs.contains(0) && !m_primarySlot->channelID()
                            && !m_primarySlot->program() && !stageWorld;
    if (stageEmpty) {
        const QList<TVChannel> forStage
            = MultiviewSlotPlanner::orderedPlayableProfileChannels(activeProfile().channels, std::nullopt, profileIDs);
        if (!forStage.isEmpty()) {
            // The id is noted as soon as it is chosen, so the candidates gathered below leave it
            // out. A world channel is taken for the stage only if the profile offers none.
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

    const QList<TVChannel> profileCandidates
        = MultiviewSlotPlanner::orderedPlayableProfileChannels(activeProfile().channels, anchor(), profileIDs);
    const auto isFree = [this](const TVSlotPlayer *slot) {
        return !slot->channelID() && !m_multiviewWorldChannels.contains(slot->id())
               && !m_multiviewWebURLs.contains(slot->id());
    };
    // The planner is asked for a few spare channels: three free tiles ask for five, one free tile
    // asks for four.
    const int freeCount = int(std::count_if(m_multiviewSlots.cbegin(), m_multiviewSlots.cend(), isFree));
    const QList<WorldIPTVChannel> worldCandidates = MultiviewSlotPlanner::nextPlayableWorldChannels(
        worldSource, preferredCountry, worldIDs, overrides, std::max(freeCount + 2, 4), score);

    // Profile channels are used up before world channels. With three free tiles, two profile
    // candidates and two world candidates, the first two tiles get profile channels and the third
    // the first world channel. Tiles stay free once both lists have run out.
    qsizetype nextProfile = 0, nextWorld = 0;
    // Works on a copy of the list, since assigning a channel sends signals and the member might
    // change under the loop.
    const QList<TVSlotPlayer *> players = m_multiviewSlots;
    for (TVSlotPlayer *slot : players) {
        if (!isFree(slot))
            continue;
        if (nextProfile < profileCandidates.size())
            assignChannel(profileCandidates.at(nextProfile++).id, slot->id(), 0, false);
        else if (nextWorld < worldCandidates.size())
            assignWorldChannel(worldCandidates.at(nextWorld++), slot->id(), 0, false);
    }
}

void TVMultiviewController::tearDownSecondarySlots()
{
    // Pending work is cancelled before the maps and players it belongs to are cleared.
    for (const TVTaskHandle &task : std::as_const(m_slotTasks))
        cancelTask(task);
    m_slotTasks.clear();
    setMultiviewWorldChannels({});
    // The page of slot 0 is kept, because it belongs to the stage and not to a secondary player;
    // the caller decides what becomes of it.
    TVSlotURLMap urls;
    if (m_multiviewWebURLs.contains(0))
        urls.insert(0, m_multiviewWebURLs.value(0));
    setMultiviewWebURLs(urls);
    m_multiviewMirrorIndices.clear();
    m_multiviewTriedHTTPFallbacks.clear();
    // The copy is needed for the last loop: the member list is emptied before the players are
    // scheduled for deletion, so nobody can pick up a player from it that is about to go.
    const QList<TVSlotPlayer *> players = m_multiviewSlots;
    for (TVSlotPlayer *slot : players)
        slot->tearDown();
    setMultiviewSlots({});
    for (TVSlotPlayer *slot : players)
        slot->deleteLater();
}

void TVMultiviewController::wireSecondarySlotCallbacks(TVSlotPlayer *slot)
{
    // The guarded pointer turns a late report into nothing once the controller is gone. The error
    // text is dropped; the ladder asks the player itself whether the failure concerned the
    // certificate.
    slot->onStreamIssue = [self = QPointer<TVMultiviewController>(this)](int slotIndex, const std::optional<QString> &) {
        if (self)
            self->handleSecondarySlotStreamIssue(slotIndex);
    };
}

QString TVMultiviewController::dominantProfileCountryCode() const
{
    // If the profile's channels give no country, the interface language and the default locale
    // decide.
    return TVMultiviewTileRules::dominantCountryCode(activeProfile().channels)
        .value_or(WorldIPTVCountryHelper::primaryCountryCode(m_language, QLocale()));
}

// ---------------------------------------------------------------------------
// Focus and the slots on screen

void TVMultiviewController::focusMultiviewSlot(int slotIndex)
{
    // Out-of-range requests are pulled to the nearest slot: in a layout of four, 7 becomes 3 and
    // -1 becomes 0.
    const int index = std::clamp(slotIndex, 0, maxSlots(m_multiviewLayout) - 1);
    setFocusedSlotIndex(index);
    // Muting is set on each player at every call, also when the index has not changed, because
    // players added since the last call need it too. The player with the focused id is the one
    // left with sound.
    m_primarySlot->setMuted(index != 0);
    for (TVSlotPlayer *slot : std::as_const(m_multiviewSlots))
        slot->setMuted(slot->id() != index);
}

void TVMultiviewController::cycleFocusedMultiviewSlot()
{
    if (m_multiviewLayout == MultiviewLayout::single)
        return;
    // The modulo leads from the last slot back to the stage: in a layout of four, 3 + 1 gives 0.
    focusMultiviewSlot((m_focusedSlotIndex + 1) % maxSlots(m_multiviewLayout));
}

TVSlotPlayer *TVMultiviewController::slotPlayer(int slotIndex) const
{
    if (slotIndex == 0)
        return m_primarySlot;
    // Looks for the id, not the position in the list. Callers must expect null for an index that
    // has no player in the current layout.
    for (TVSlotPlayer *slot : m_multiviewSlots) {
        if (slot->id() == slotIndex)
            return slot;
    }
    return nullptr;
}

QList<TVSlotPlayer *> TVMultiviewController::visibleMultiviewSlots() const
{
    QList<TVSlotPlayer *> players{m_primarySlot};
    // The main player is first whatever the layout. mid cuts at the end of the list, so a list
    // still shorter than the layout gives fewer players and no error.
    players += m_multiviewSlots.mid(0, maxSlots(m_multiviewLayout) - 1);
    return players;
}

QList<QObject *> TVMultiviewController::visibleMultiviewSlotsQml() const
{
    const QList<TVSlotPlayer *> players = visibleMultiviewSlots();
    return QList<QObject *>(players.cbegin(), players.cend());
}

TVSlotPlayer *TVMultiviewController::focusedPlayerSlot() const
{
    if (m_focusedSlotIndex == 0)
        return m_primarySlot;
    // Unlike slotPlayer, this falls back to the main player if the focused index has no player at
    // the moment, for example while a layout is changing.
    for (TVSlotPlayer *slot : m_multiviewSlots) {
        if (slot->id() == m_focusedSlotIndex)
            return slot;
    }
    return m_primarySlot;
}

// ---------------------------------------------------------------------------
// Titles and badges

std::optional<int> TVMultiviewController::multiviewSlotNumber(const QUuid &channelID) const
{
    if (m_multiviewLayout == MultiviewLayout::single)
        return std::nullopt;
    for (const TVSlotPlayer *slot : visibleMultiviewSlots()) {
        // A player without a channel id matches nothing, as an empty optional never equals an id.
        // Numbers are counted from 1, so slot 0 is reported as 1.
        if (slot->channelID() == channelID)
            return slot->id() + 1;
    }
    return std::nullopt;
}

QString TVMultiviewController::displayTitle(const TVSlotPlayer *slot) const
{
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
    // Reached when no channel is found, also when the id belongs to one no longer in the profile.
    // Slot 2 is then called Screen 3.
    const QString number = QString::number(index + 1);
    return t(QStringLiteral("Screen ") + number, QStringLiteral("Ekran ") + number);
}

bool TVMultiviewController::isSlotShowingLiveBadge(const TVSlotPlayer *slot) const
{
    // The player's own finding comes first, then any world channel counts as live. Only after that
    // is the profile channel looked up, and a tile without one shows no badge.
    if (slot->isLiveStream())
        return true;
    if (slot->id() == 0 && stageWorldChannel())
        return true;
    if (m_multiviewWorldChannels.contains(slot->id()))
        return true;
    const auto channel = findChannel(activeProfile().channels, slot->channelID());
    return channel && channel->isLiveChannel();
}

QString TVMultiviewController::displayTitleForSlot(int slotIndex) const
{
    const TVSlotPlayer *slot = slotPlayer(slotIndex);
    // An index without a player gives an empty title, and no badge in the method below, because
    // the slot pointer must not be null in the methods they call.
    return slot ? displayTitle(slot) : QString();
}

bool TVMultiviewController::isSlotShowingLiveBadgeForSlot(int slotIndex) const
{
    const TVSlotPlayer *slot = slotPlayer(slotIndex);
    return slot && isSlotShowingLiveBadge(slot);
}
