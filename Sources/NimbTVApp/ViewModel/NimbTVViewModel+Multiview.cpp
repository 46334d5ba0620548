// Multiview: the single, dual and quad layouts and their secondary slot
// players, filling free tiles, focus and sound, assigning and zapping one
// slot, the failover ladder of a secondary slot, retry and expand, and the
// titles and badges the tiles show.
//
// Slot 0 is the main stage (primarySlot); slots 1 to 3 are the players in
// m_multiviewSlots, whose id is their index. Only setMultiviewLayout creates or
// removes them while the application runs. Failures of a secondary slot are
// shown inside its tile (the player's errorMessage), never as a toast.
//
// A web-page step (the official web player in a tile) needs the web tile of
// the stage; until the stage has one (mayShowWebPageInTile), such steps count
// as unavailable and the ladder goes on.

#include "NimbTVViewModel.h"

#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVGuideHelper.h"
#include "TVSlotPlayer.h"
#include "TVWorldController.h"
#include "WorldIPTVConversion.h"
#include "WorldIPTVCountry.h"
#include "YouTubeDiscoveryService.h"

#include <QLocale>

namespace {

// Gives back a copy of the matching channel, so the result stays valid when the profile's list
// changes. An absent id and an id that is not in the list both end in nullopt, which callers
// handle as "no channel".
std::optional<TVChannel> findProfileChannel(const QList<TVChannel> &channels, const std::optional<QUuid> &id)
{
    if (!id)
        return std::nullopt;
    for (const TVChannel &channel : channels) {
        if (channel.id == *id)
            return channel;
    }
    return std::nullopt;
}

QString profileChannelTitle(const TVChannel &channel)
{
    return QStringLiteral("CH ") + channel.formattedNumber() + QStringLiteral(" · ") + channel.name;
}

QString worldChannelTitle(const WorldIPTVChannel &channel)
{
    return WorldIPTVCountryHelper::flag(channel.countryCode) + u' ' + channel.name;
}

// The position in this list is the mirror index used for profile channels: 0 is queryOrURL, 1 the
// first backup, and so on. The list has at least one entry, so clamping against size() - 1 stays
// valid.
QStringList addressesOf(const TVChannel &channel)
{
    return QStringList{channel.queryOrURL} + channel.backupStreamURLStrings;
}

bool isSecure(const QString &address)
{
    return address.toLower().startsWith(QLatin1String("https://"));
}

} // namespace

// Callers dereference the page straight after a true result, so an implementation that returns
// true must first make sure that the optional holds a value.
bool NimbTVViewModel::mayShowWebPageInTile(const std::optional<QUrl> &page) const
{
    // The stage has no web tile yet.
    Q_UNUSED(page);
    return false;
}

// ---------------------------------------------------------------------------
// Layouts

void NimbTVViewModel::setMultiviewLayout(const QString &raw)
{
    // A name that matches no layout is ignored and the present layout stays.
    if (const auto layout = multiviewLayoutFromRaw(raw))
        setMultiviewLayout(*layout);
}

// Switches between layouts by creating or dropping secondary players at the end of the list, then
// fills the empty tiles and renews focus and mute. Going to single tears all secondary players
// down. The page of a stage that shows one is held in m_activeWebBroadcastURL in single and in
// entry 0 of m_multiviewWebURLs otherwise, and this method moves it between the two.
void NimbTVViewModel::setMultiviewLayout(MultiviewLayout layout)
{
    if (layout == MultiviewLayout::single) {
        // The stage page is copied first because the map that holds it is emptied a few lines
        // below.
        const std::optional<QUrl> stagePage
            = m_multiviewWebURLs.contains(0) ? std::optional(m_multiviewWebURLs.value(0)) : std::nullopt;
        storeMultiviewLayout(MultiviewLayout::single);
        tearDownSecondarySlots();
        setMultiviewWebURLs({});
        setFocusedSlotIndex(0);
        if (!stagePage) {
            // Focus on another tile had muted the stage. With the other tiles gone it is the one
            // source of sound, so it must be unmuted here.
            m_primarySlot->setMuted(false);
            return;
        }
        // The player is stopped before the page takes over the stage, so that the stream does not
        // go on playing behind it.
        m_primarySlot->stopAndClear();
        setActiveWebBroadcastURL(stagePage);
        setActiveWebBroadcastTitle(displayTitle(m_primarySlot));
        return;
    }

    // One world channel with a stream is enough to pass, otherwise the profile needs two channels.
    // With an empty world list and one profile channel the toast appears and the layout, the
    // players and the stage stay untouched. The single branch above comes before this test, so
    // going back to single cannot be refused.
    const WorldIPTVChannelSelection worldSource = worldZapList();
    const bool worldHasStreams = std::any_of(worldSource.begin(), worldSource.end(),
                                             [](const WorldIPTVChannel &c) { return !c.streams.isEmpty(); });
    if (!worldHasStreams && activeProfile().channels.size() < 2) {
        showToast(t(QStringLiteral("Add at least 2 channels or sync World Catalog to use Multiview."),
                    QStringLiteral("Multiview için en az 2 kanal ekleyin veya Dünya Kataloğunu yükleyin.")));
        return;
    }

    // The page is remembered before the single-stage fields are cleared, then put into the tile
    // map as entry 0. An entry 0 that is already there wins, which is the case when changing from
    // one multiview layout to another.
    const std::optional<QUrl> stagePage = m_activeWebBroadcastURL;
    setActiveWebBroadcastURL(std::nullopt);
    setActiveWebBroadcastTitle(std::nullopt);
    m_chrome->setWorldAtlasVisible(false);
    m_chrome->setGuideVisible(false);
    m_chrome->setQuickJumpVisible(false);
    storeMultiviewLayout(layout);
    if (stagePage && !m_multiviewWebURLs.contains(0)) {
        auto urls = m_multiviewWebURLs;
        urls.insert(0, *stagePage);
        setMultiviewWebURLs(urls);
    }

    // The stage takes one of the layout's places and is not in m_multiviewSlots, hence the minus
    // one: a layout with four places needs three secondary players.
    const qsizetype secondaryCount = maxSlots(layout) - 1;
    QList<TVSlotPlayer *> players = m_multiviewSlots;
    while (players.size() < secondaryCount) {
        // Ids follow the list position: the player at position 0 has id 1, the next id 2. Growing
        // and shrinking only at the end keeps this true, and visibleMultiviewSlots depends on it
        // when it cuts the list by count.
        const int index = int(players.size()) + 1;
        TVPlaybackBackend::SinkFactory sinks;
        // The factory is copied into the lambda together with the slot's index, so each player
        // asks for the video sink of its own tile. Without a factory the player gets an empty one.
        if (m_secondaryVideoSinkFactory)
            sinks = [factory = m_secondaryVideoSinkFactory, index] { return factory(index); };
        auto *slot = new TVSlotPlayer(index, std::move(sinks), {}, this);
        slot->applyPerformanceProfile(m_settings.performanceProfile);
        // A new player starts silent; focusMultiviewSlot at the end of the switch decides which
        // tile is heard.
        slot->setMuted(true);
        wireSecondarySlotCallbacks(slot);
        players.append(slot);
    }
    QList<TVSlotPlayer *> removed;
    // Players leave from the back, so the remaining ids stay without gaps. Going from three
    // secondary players to one removes id 3, then id 2, and keeps id 1 playing undisturbed.
    while (players.size() > secondaryCount)
        removed.append(players.takeLast());
    // The shorter list is published before the removed players are torn down, so that readers of
    // the list no longer find them by then.
    if (players != m_multiviewSlots)
        setMultiviewSlots(players);
    for (TVSlotPlayer *slot : std::as_const(removed)) {
        const int index = slot->id();
        // All state kept under this index has to go with the player. A later layout creates a new
        // player with the same id, which would otherwise inherit the old world channel, page,
        // mirror and list of tried addresses, or receive the result of the old task.
        if (const auto task = multiviewTasks.value(index))
            cancelTask(task);
        multiviewTasks.remove(index);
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
        // deleteLater postpones the deletion to the event loop, so a callback of this player that
        // is still on the stack can return first.
        slot->deleteLater();
    }

    // Filling comes first, and focusing afterwards sets the mute state of each player again, old
    // and new. The focus is clamped to the new layout: with slot 3 focused, a change to two places
    // moves it to slot 1.
    fillMultiviewTiles();
    focusMultiviewSlot(std::min(m_focusedSlotIndex, maxSlots(layout) - 1));
    const QString label = badgeLabel(layout);
    showToast(t(QStringLiteral("Multiview ") + label
                    + QStringLiteral(" active — select any screen to switch its channel & audio"),
                QStringLiteral("Multiview ") + label
                    + QStringLiteral(" açık — seçtiğiniz ekranın kanalını ve sesini değiştirebilirsiniz")));
}

void NimbTVViewModel::cycleMultiviewLayout()
{
    setMultiviewLayout(nextLayout(m_multiviewLayout));
}

// Gives a channel to each tile that has neither a channel nor a page, and leaves occupied tiles
// alone. Profile channels are used up first, then world channels. The two id sets collect what is
// already on screen so that the planner can leave those channels out.
void NimbTVViewModel::fillMultiviewTiles()
{
    QSet<QUuid> profileIDs;
    QSet<QString> worldIDs;
    // The anchor is the profile channel from which the candidate order is built. It is a lambda
    // because tuning an empty stage below can change it, so it has to be read again for the tiles.
    const auto anchor = [this] {
        return m_primarySlot->channelID() ? m_primarySlot->channelID() : activeProfile().activeChannelID;
    };
    // While the stage shows a world channel, the anchor is not what the viewer sees there, so it
    // is not marked as used and may still appear in a tile.
    if (const auto first = anchor(); first && !m_activeWorldChannel)
        profileIDs.insert(*first);
    if (m_activeWorldChannel)
        worldIDs.insert(m_activeWorldChannel->id);
    for (TVSlotPlayer *slot : std::as_const(m_multiviewSlots)) {
        if (const auto id = slot->channelID())
            profileIDs.insert(*id);
        if (m_multiviewWorldChannels.contains(slot->id()))
            worldIDs.insert(m_multiviewWorldChannels.value(slot->id()).id);
    }
    const QString preferredCountry = dominantProfileCountryCode();
    const QList<WorldIPTVChannel> worldSource = worldZapList().toList();
    const QHash<QString, TVChannelHealthStatus> overrides(m_world->worldLocalHealthOverrides().cbegin(),
                                                          m_world->worldLocalHealthOverrides().cend());
    // The planner's score callback also hands over a health status; the score here rests on
    // popularity alone.
    const auto score = [this](const WorldIPTVChannel &channel, std::optional<TVChannelHealthStatus>) {
        return m_world->popularityScore(channel);
    };

    // The stage counts as empty only if it has no page, no channel, no program and no world
    // channel. A profile's active channel that is not loaded in the player does not count as
    // content.
    const bool stageEmpty = !m_multiviewWebURLs.contains(0) && !m_primarySlot->channelID()
                            && !m_primarySlot->program() && !m_activeWorldChannel;
    if (stageEmpty) {
        const QList<TVChannel> forStage
            = MultiviewSlotPlanner::orderedPlayableProfileChannels(activeProfile().channels, std::nullopt, profileIDs);
        if (!forStage.isEmpty()) {
            // The id is marked as used before tuning, so the candidate list built below for the
            // tiles does not offer the same channel a second time.
            profileIDs.insert(forStage.first().id);
            tuneChannel(forStage.first().id, std::nullopt, false, 0);
        } else {
            const QList<WorldIPTVChannel> worldForStage = MultiviewSlotPlanner::nextPlayableWorldChannels(
                worldSource, preferredCountry, worldIDs, overrides, 1, score);
            if (!worldForStage.isEmpty()) {
                worldIDs.insert(worldForStage.first().id);
                tuneWorldChannel(worldForStage.first(), 0, false, 0);
            }
        }
    }

    const QList<TVChannel> profileCandidates
        = MultiviewSlotPlanner::orderedPlayableProfileChannels(activeProfile().channels, anchor(), profileIDs);
    // A tile that failed still has its channel id or world channel and so is not free. Filling
    // does not replace it; that is left to retry, zapping or a new assignment.
    const auto isFree = [this](const TVSlotPlayer *slot) {
        return !slot->channelID() && !m_multiviewWorldChannels.contains(slot->id())
               && !m_multiviewWebURLs.contains(slot->id());
    };
    const int freeCount = int(std::count_if(m_multiviewSlots.cbegin(), m_multiviewSlots.cend(), isFree));
    // A few more are requested than there are free tiles: three free tiles ask for five, one free
    // tile for four.
    const QList<WorldIPTVChannel> worldCandidates = MultiviewSlotPlanner::nextPlayableWorldChannels(
        worldSource, preferredCountry, worldIDs, overrides, std::max(freeCount + 2, 4), score);

    qsizetype nextProfile = 0, nextWorld = 0;
    // The loop walks a copy of the list, because the assignments publish changes and whatever
    // reacts to them must not disturb the iteration.
    const QList<TVSlotPlayer *> players = m_multiviewSlots;
    for (TVSlotPlayer *slot : players) {
        if (!isFree(slot))
            continue;
        // With three free tiles, one profile candidate and two world candidates, the first tile
        // gets the profile channel and the other two the world channels. When both lists run out,
        // the remaining tiles stay empty.
        if (nextProfile < profileCandidates.size())
            assignChannel(profileCandidates.at(nextProfile++).id, slot->id(), 0, false);
        else if (nextWorld < worldCandidates.size())
            assignWorldChannel(worldCandidates.at(nextWorld++), slot->id(), 0, false);
    }
}

// Drops all secondary players and everything stored under their indices. The page of slot 0
// survives, since it belongs to the stage; callers that want it gone clear the map themselves.
void NimbTVViewModel::tearDownSecondarySlots()
{
    // Tasks are cancelled before the players go, so a resolution that finishes later sees its
    // cancelled token and does not touch a tile.
    for (const TVTaskHandle &task : std::as_const(multiviewTasks))
        cancelTask(task);
    multiviewTasks.clear();
    setMultiviewWorldChannels({});
    TVSlotURLMap urls;
    if (m_multiviewWebURLs.contains(0))
        urls.insert(0, m_multiviewWebURLs.value(0));
    setMultiviewWebURLs(urls);
    m_multiviewMirrorIndices.clear();
    m_multiviewTriedHTTPFallbacks.clear();
    // The copy keeps the pointers reachable after the empty list is published. The order is tear
    // down, publish, then delete, so the published list does not hold a player that is waiting for
    // deletion.
    const QList<TVSlotPlayer *> players = m_multiviewSlots;
    for (TVSlotPlayer *slot : players)
        slot->tearDown();
    setMultiviewSlots({});
    for (TVSlotPlayer *slot : players)
        slot->deleteLater();
}

void NimbTVViewModel::wireSecondarySlotCallbacks(TVSlotPlayer *slot)
{
    // The callback is stored in the player, so it holds a guarded pointer and does nothing once
    // the view model is gone. The message text is dropped because the handler reads what it needs
    // from the slot and the maps.
    slot->onStreamIssue = [self = QPointer<NimbTVViewModel>(this)](int slotIndex, const std::optional<QString> &) {
        if (self)
            self->handleSecondarySlotStreamIssue(slotIndex);
    };
}

// Finds the country that most profile channels carry, to rank world channels by. Codes are counted
// in upper case, and codes that are not two characters long are left out.
QString NimbTVViewModel::dominantProfileCountryCode() const
{
    QMap<QString, int> counts;
    for (const TVChannel &channel : activeProfile().channels) {
        if (!channel.countryCode)
            continue;
        const QString code = channel.countryCode->toUpper();
        if (code.size() == 2)
            ++counts[code];
    }
    QString best;
    int bestCount = 0;
    // The map is walked in alphabetical order and only a higher count replaces the best one, so a
    // tie goes to the earlier code: with DE 3 and TR 3 the result is DE.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    // If no channel has a usable code, the country comes from the app language and the system
    // locale.
    return bestCount > 0 ? best : WorldIPTVCountryHelper::primaryCountryCode(m_language, QLocale());
}

// ---------------------------------------------------------------------------
// Focus and the slots on screen

void NimbTVViewModel::focusMultiviewSlot(int slotIndex)
{
    // An index outside the layout is clamped rather than refused, so 3 in a layout of two places
    // focuses slot 1. Afterwards exactly the focused player is unmuted; code that changes the
    // focus should go through here, or sound and focus drift apart.
    const int index = std::clamp(slotIndex, 0, maxSlots(m_multiviewLayout) - 1);
    setFocusedSlotIndex(index);
    m_primarySlot->setMuted(index != 0);
    for (TVSlotPlayer *slot : std::as_const(m_multiviewSlots))
        slot->setMuted(slot->id() != index);
}

void NimbTVViewModel::cycleFocusedMultiviewSlot()
{
    if (m_multiviewLayout == MultiviewLayout::single)
        return;
    // The modulo leads from the last tile back to the stage: in a layout of two places the focus
    // goes 0, 1, 0.
    focusMultiviewSlot((m_focusedSlotIndex + 1) % maxSlots(m_multiviewLayout));
}

// Looks a player up by id. It returns nullptr for a negative index and for a slot the present
// layout does not have, and the coroutines use that to notice that their tile was removed.
TVSlotPlayer *NimbTVViewModel::slotPlayer(int slotIndex) const
{
    if (slotIndex == 0)
        return m_primarySlot;
    for (TVSlotPlayer *slot : m_multiviewSlots) {
        if (slot->id() == slotIndex)
            return slot;
    }
    return nullptr;
}

// The stage comes first and the secondary players follow in id order, so a position in the result
// equals the slot index.
QList<TVSlotPlayer *> NimbTVViewModel::visibleMultiviewSlots() const
{
    QList<TVSlotPlayer *> players{m_primarySlot};
    players += m_multiviewSlots.mid(0, maxSlots(m_multiviewLayout) - 1);
    return players;
}

// The same players in the same order, as plain QObject pointers, a list type that QML can read.
QList<QObject *> NimbTVViewModel::visibleMultiviewSlotsQml() const
{
    const QList<TVSlotPlayer *> players = visibleMultiviewSlots();
    return QList<QObject *>(players.cbegin(), players.cend());
}

// If no player has the focused index, the stage is returned instead, so unlike slotPlayer a stale
// focus does not lead to nullptr.
TVSlotPlayer *NimbTVViewModel::focusedPlayerSlot() const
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

void NimbTVViewModel::loadSecondarySlot(TVSlotPlayer *slot, const ResolvedBroadcastStream &stream,
                                        const std::optional<QUuid> &channelID, const TVProgram &program)
{
    // The mute flag is worked out at load time, so a stream that resolves after the focus has
    // moved starts with the right sound state. The volume is taken from the stage, which keeps all
    // tiles at one level.
    slot->load(stream, channelID, program, std::nullopt, currentAudioDSPConfig(), m_focusedSlotIndex != slot->id(),
               m_primarySlot->volume());
}

void NimbTVViewModel::assignChannelID(const QString &channelID, int toSlotIndex, int mirrorIndex)
{
    // QUuid turns malformed text into a null id, and such a request is dropped here.
    const QUuid id(channelID);
    if (!id.isNull())
        assignChannel(id, toSlotIndex, mirrorIndex, false);
}

// Puts a profile channel into a tile. An IPTV channel with a usable address is loaded at once;
// other channels go through the asynchronous resolution. mirrorIndex selects the entry of
// addressesOf, and useHTTPFallback asks for that entry over plain http. Slot 0 is handed to
// tuneChannel.
void NimbTVViewModel::assignChannel(const QUuid &channelID, int toSlotIndex, int mirrorIndex, bool useHTTPFallback)
{
    if (toSlotIndex == 0) {
        tuneChannel(channelID, std::nullopt, false, 0);
        return;
    }
    TVSlotPlayer *slot = toSlotIndex > 0 ? slotPlayer(toSlotIndex) : nullptr;
    const auto channel = findProfileChannel(activeProfile().channels, channelID);
    // Both lookups come before any change, so a request for an unknown slot or channel leaves the
    // tile playing what it had.
    if (!slot || !channel)
        return;

    // An earlier resolution for this tile must not deliver any more, or its late result would
    // replace the channel chosen now.
    if (const auto task = multiviewTasks.value(toSlotIndex))
        cancelTask(task);
    // The world entry has to go because titles, retry and failover look at that map before the
    // player's channel id. Left in place, the tile would carry the old world title and retry the
    // wrong channel.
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
    // handleSecondarySlotStreamIssue reads this index to know which address has just failed and
    // which comes next.
    m_multiviewMirrorIndices.insert(toSlotIndex, mirrorIndex);

    if (mirrorIndex == 0) {
        // A fresh start forgets which addresses were tried over plain http. The http attempt
        // itself also arrives with mirror 0 and must keep the record, otherwise the same address
        // would be tried again after each failure and the ladder would not move on.
        if (!useHTTPFallback)
            m_multiviewTriedHTTPFallbacks.insert(toSlotIndex, {});
        const auto linked = linkedWorldChannel(*channel);
        if (linked && prefersWebPlayer(*linked) && mayShowWebPageInTile(linked->officialWebURL())) {
            slot->stopAndClear();
            // The id is set after the player was cleared, so that titles and retry can still find
            // the channel behind the page.
            slot->setChannelID(channelID);
            slot->setIsBuffering(false);
            slot->setErrorMessage(std::nullopt);
            auto urls = m_multiviewWebURLs;
            urls.insert(toSlotIndex, *linked->officialWebURL());
            setMultiviewWebURLs(urls);
            return;
        }
    }

    // The id is set before anything is loaded, so the tile can show the channel's title while it
    // is buffering.
    slot->setChannelID(channelID);
    slot->setIsBuffering(true);
    slot->setErrorMessage(std::nullopt);

    if (channel->sourceKind == TVChannelSourceKind::iptvStream) {
        const QStringList addresses = addressesOf(*channel);
        // An index beyond the end selects the last address: 5 with three addresses gives entry 2.
        QString address = addresses.at(std::clamp<qsizetype>(mirrorIndex, 0, addresses.size() - 1));
        if (useHTTPFallback && isSecure(address))
            address = QStringLiteral("http://") + address.mid(8);
        // Text without a scheme, such as a search phrase, is not a playable address. It drops out
        // of this branch and is handled by the resolution task below.
        const QUrl url(address, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty()) {
            const TVProgram program = channel->currentProgram().value_or(TVProgram::make({
                .id = QStringLiteral("iptv_") + channel->id.toString(QUuid::WithoutBraces).toUpper(),
                .title = channel->name,
                .creator = channel->categoryGroup.isEmpty() ? QStringLiteral("IPTV") : channel->categoryGroup,
                .durationSeconds = 0,
                .isLive = true,
                .thumbnailURLString = channel->logoURLString,
                .directStreamURLString = address,
                .sourceKind = TVChannelSourceKind::iptvStream,
                .httpHeaders = channel->httpHeaders,
            }));
            ResolvedBroadcastStream stream;
            stream.programID = program.id;
            stream.streamURL = url;
            stream.title = channel->name;
            stream.creator = program.creator;
            stream.durationSeconds = 0;
            stream.isLive = true;
            stream.isHLSAdaptive = address.toLower().contains(QStringLiteral(".m3u8"));
            stream.isAudioOnly = m_settings.radioModeGlobal;
            stream.httpHeaders = channel->httpHeaders;
            stream.resolvedAt = now();
            loadSecondarySlot(slot, stream, channelID, program);
            return;
        }
    }

    // The token is stored before the coroutine starts, because the coroutine runs right away up to
    // its first suspension. From then on a newer assignment or a teardown can cancel it through
    // the map.
    TVTaskHandle token = makeTaskHandle();
    multiviewTasks.insert(toSlotIndex, token);
    runSlotChannelResolution(token, toSlotIndex, channelID);
}

// Fetches the channel's program if needed, resolves it to a stream and loads that into the tile.
// The parameters are passed by value because they must outlive the caller while the coroutine is
// suspended.
QCoro::Task<void> NimbTVViewModel::runSlotChannelResolution(TVTaskHandle token, int slotIndex, QUuid channelID)
{
    QPointer<NimbTVViewModel> self(this);
    // Must be asked after every co_await and before any member is used. The guarded pointer is
    // tested first, for the view model itself may have been destroyed during the wait; the token
    // covers a tile that was reassigned or removed.
    const auto gone = [&] { return !self || token->isCancelled(); };

    auto populate = populateChannelIfNeeded(channelID, false);
    const bool populated = co_await populate;
    if (gone())
        co_return;
    // The player is looked up after the wait instead of being kept across it, since a layout
    // change in between may have deleted it.
    TVSlotPlayer *slot = slotPlayer(slotIndex);
    if (!slot)
        co_return;
    // The channel is read again because filling it may have added the program, and the profile may
    // have changed meanwhile. A channel that has vanished is reported like one without a program.
    const auto channel = findProfileChannel(activeProfile().channels, channelID);
    const std::optional<TVProgram> program = channel ? channel->currentProgram() : std::nullopt;
    if (!populated || !program) {
        slot->setIsBuffering(false);
        slot->setErrorMessage(t(QStringLiteral("Stream unavailable — try another channel"),
                                QStringLiteral("Yayın alınamadı — başka kanal seçin")));
        co_return;
    }
    // A tile never asks for more than 720 lines.
    TVQualityPreference quality = channel->filter.quality;
    if (quality == TVQualityPreference::hd1080)
        quality = TVQualityPreference::hd720;

    std::optional<ResolvedBroadcastStream> stream;
    // The exception is kept and turned into text only after gone() has been checked, because both
    // the text and the tile need a living view model.
    std::exception_ptr error;
    try {
        auto resolve = m_discovery->resolveStream(*program, quality);
        stream = co_await resolve;
    } catch (...) {
        error = std::current_exception();
    }
    if (gone())
        co_return;
    slot = slotPlayer(slotIndex);
    if (!slot)
        co_return;
    if (stream) {
        loadSecondarySlot(slot, *stream, channelID, *program);
        co_return;
    }
    slot->setIsBuffering(false);
    slot->setErrorMessage(discoveryFailureText(error));
}

// Puts a world channel into a tile, trying in this order: the stream at streamIndex, a YouTube
// search if the channel allows it, the official page, and finally an error text in the tile. The
// same method serves as the next rung when the failover ladder moves on.
void NimbTVViewModel::assignWorldChannel(const WorldIPTVChannel &requested, int toSlotIndex, int streamIndex,
                                         bool useHTTPFallback)
{
    // A copy: callers pass entries of the published map this call replaces.
    const WorldIPTVChannel channel = requested;
    // The stage has its own tuning path; stream index and http choice are passed on to it.
    if (toSlotIndex == 0) {
        tuneWorldChannel(channel, streamIndex, useHTTPFallback, 0);
        return;
    }
    TVSlotPlayer *slot = toSlotIndex > 0 ? slotPlayer(toSlotIndex) : nullptr;
    if (!slot)
        return;

    if (const auto task = multiviewTasks.value(toSlotIndex))
        cancelTask(task);
    // The channel is stored before its stream is known to work, because the failover handler,
    // retry and the title all read it from this map, also after a failure.
    auto worlds = m_multiviewWorldChannels;
    worlds.insert(toSlotIndex, channel);
    setMultiviewWorldChannels(worlds);
    if (m_multiviewWebURLs.contains(toSlotIndex)) {
        auto urls = m_multiviewWebURLs;
        urls.remove(toSlotIndex);
        setMultiviewWebURLs(urls);
    }
    m_multiviewMirrorIndices.insert(toSlotIndex, streamIndex);
    // Only a start at the first stream over its normal address clears the record. Attempts made by
    // the ladder keep it, so each address gets at most one plain http attempt per round.
    if (streamIndex == 0 && !useHTTPFallback)
        m_multiviewTriedHTTPFallbacks.insert(toSlotIndex, {});

    // The player is stopped before the page is published, so the two are not heard together. The
    // lambda captures by reference and is therefore usable only within this call.
    const auto showPage = [&](const QUrl &page) {
        slot->stopAndClear();
        auto urls = m_multiviewWebURLs;
        urls.insert(toSlotIndex, page);
        setMultiviewWebURLs(urls);
    };
    // The preference for the web player counts only at the first stream; a later index comes from
    // failover or from a chosen source and asks for that very stream.
    if (streamIndex == 0 && prefersWebPlayer(channel) && mayShowWebPageInTile(channel.officialWebURL())) {
        showPage(*channel.officialWebURL());
        slot->setChannelID(std::nullopt);
        slot->setIsBuffering(false);
        slot->setErrorMessage(std::nullopt);
        return;
    }

    // A world channel has no profile id. Clearing the old one keeps zapping and filling from
    // treating the previous profile channel as still on screen.
    slot->setChannelID(std::nullopt);
    slot->setIsBuffering(true);
    slot->setErrorMessage(std::nullopt);

    const auto stream = channel.stream(streamIndex);
    const auto program = stream ? WorldIPTVConversion::toTVProgram(channel, streamIndex, m_language) : std::nullopt;
    std::optional<QUrl> address;
    if (stream) {
        // If the stream has no plain http form, the fallback request uses its normal address.
        QUrl url = useHTTPFallback ? stream->httpFallbackURL().value_or(QUrl(stream->url, QUrl::StrictMode))
                                   : QUrl(stream->url, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            address = url;
    }
    // Stream, program and address are all needed. If one is missing, the tile goes on to the
    // YouTube search or the page instead of loading a half-filled stream.
    if (stream && program && address) {
        ResolvedBroadcastStream resolved;
        resolved.programID = program->id;
        resolved.streamURL = *address;
        resolved.title = channel.name;
        resolved.creator = program->creator;
        resolved.durationSeconds = 0;
        resolved.isLive = true;
        resolved.isHLSAdaptive = stream->url.toLower().contains(QStringLiteral(".m3u8"));
        resolved.isAudioOnly = m_settings.radioModeGlobal;
        resolved.httpHeaders = stream->httpHeaders();
        resolved.resolvedAt = now();
        loadSecondarySlot(slot, resolved, std::nullopt, *program);
        return;
    }

    if (channel.hasYouTubeFallback() && m_discovery->isAvailable()) {
        // As with profile channels, the token is in the map before the coroutine starts, so the
        // next assignment can cancel the search.
        TVTaskHandle token = makeTaskHandle();
        multiviewTasks.insert(toSlotIndex, token);
        runSlotYouTubeSearch(token, toSlotIndex, channel);
        return;
    }

    slot->setIsBuffering(false);
    if (mayShowWebPageInTile(channel.officialWebURL())) {
        showPage(*channel.officialWebURL());
        return;
    }
    slot->setErrorMessage(t(QStringLiteral("No playable stream available"),
                            QStringLiteral("Oynatılabilir yayın bulunamadı")));
}

// Searches YouTube for a live program that matches the channel name, resolves the best match and
// loads it into the tile. The channel is a copy, since the map entry it came from can change
// during the waits.
QCoro::Task<void> NimbTVViewModel::runSlotYouTubeSearch(TVTaskHandle token, int slotIndex, WorldIPTVChannel channel)
{
    QPointer<NimbTVViewModel> self(this);
    const auto gone = [&] { return !self || token->isCancelled(); };
    const TVChannel search = youtubeLiveDiscoveryChannel(channel);
    // Radio mode asks for sound only, otherwise the tile is limited to 720 lines as in
    // runSlotChannelResolution.
    const TVQualityPreference quality
        = m_settings.radioModeGlobal ? TVQualityPreference::audioOnly : TVQualityPreference::hd720;

    // Uses members of the view model, so it may be called only after gone() has answered false.
    // The player is looked up on each call and a removed tile is passed over.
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
        if (!program) {
            failed(t(QStringLiteral("No live stream available"), QStringLiteral("Canlı yayın bulunamadı")));
            co_return;
        }
        auto resolve = m_discovery->resolveStream(*program, quality);
        stream = co_await resolve;
    } catch (...) {
        // An exception can also arrive after the view model was destroyed or the tile reassigned.
        // Then the text is not shown, as it would belong to a channel no longer in the tile.
        if (!gone())
            failed(discoveryFailureText(std::current_exception()));
        co_return;
    }
    // Reaching this point means that a program matched and neither request threw, but the last
    // wait still needs its own check.
    if (gone())
        co_return;
    if (TVSlotPlayer *slot = slotPlayer(slotIndex))
        loadSecondarySlot(slot, *stream, std::nullopt, *program);
}

// Shows an official page in place of a stream. In the single layout it always goes to the stage,
// whatever slot was named; otherwise it is stored under the slot's index in the tile map.
void NimbTVViewModel::assignOfficialWebBroadcast(const QUrl &url, int toSlotIndex)
{
    if (m_multiviewLayout == MultiviewLayout::single) {
        m_primarySlot->stopAndClear();
        setActiveWebBroadcastURL(url);
        setActiveWebBroadcastTitle(currentBroadcastDisplayName());
        return;
    }
    auto urls = m_multiviewWebURLs;
    if (toSlotIndex == 0) {
        m_primarySlot->stopAndClear();
    } else {
        TVSlotPlayer *slot = toSlotIndex > 0 ? slotPlayer(toSlotIndex) : nullptr;
        if (!slot)
            return;
        // A pending resolution would load its stream behind the page when it finishes, so it is
        // cancelled first.
        if (const auto task = multiviewTasks.value(toSlotIndex))
            cancelTask(task);
        slot->stopAndClear();
        slot->setIsBuffering(false);
        slot->setErrorMessage(std::nullopt);
    }
    urls.insert(toSlotIndex, url);
    setMultiviewWebURLs(urls);
}

// Moves one tile by delta to another channel, passing over channels shown in the other tiles.
// Profile channels have priority; the world list is used only if the profile is empty or the
// planner finds no free channel in it.
void NimbTVViewModel::zapMultiviewSlot(int slotIndex, int delta)
{
    const int index = std::clamp(slotIndex, 0, maxSlots(m_multiviewLayout) - 1);
    QSet<QUuid> profileIDs;
    QSet<QString> worldIDs;
    for (TVSlotPlayer *slot : visibleMultiviewSlots()) {
        // The tile's own channel is not marked as used, because it has to stay among the
        // candidates to serve as the starting point of the step.
        if (slot->id() == index)
            continue;
        if (const auto id = slot->channelID())
            profileIDs.insert(*id);
        if (slot->id() == 0 && m_activeWorldChannel)
            worldIDs.insert(m_activeWorldChannel->id);
        if (m_multiviewWorldChannels.contains(slot->id()))
            worldIDs.insert(m_multiviewWorldChannels.value(slot->id()).id);
    }

    const TVProfile profile = activeProfile();
    if (!profile.channels.isEmpty()) {
        // The stage falls back to the profile's active channel as its starting point. A secondary
        // tile has no such fallback: if it is empty or shows a world channel, the planner gets no
        // current channel.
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
    // Channels without streams, those marked dead and those in other tiles are removed before
    // counting, so a step of one lands on the next usable channel and not on a gap.
    for (const WorldIPTVChannel &channel : list) {
        if (!channel.streams.isEmpty() && channel.healthStatus != QStringLiteral("dead")
            && !worldIDs.contains(channel.id))
            candidates.append(channel);
    }
    if (candidates.isEmpty())
        return;
    const std::optional<WorldIPTVChannel> current
        = index == 0 ? m_activeWorldChannel
                     : (m_multiviewWorldChannels.contains(index) ? std::optional(m_multiviewWorldChannels.value(index))
                                                                  : std::nullopt);
    // The position stays empty if the tile shows no world channel or if its channel was filtered
    // out above, for example because it is now marked dead. zappedIndex then chooses without a
    // starting point.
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

void NimbTVViewModel::handleSecondarySlotStreamIssue(int slotIndex)
{
    // Failures of slot 0 are not handled here, and a report from a player that has already been
    // removed is ignored.
    TVSlotPlayer *slot = slotIndex > 0 ? slotPlayer(slotIndex) : nullptr;
    if (!slot)
        return;
    // The index recorded by the last assignment tells which address failed. Without a record the
    // first one is assumed.
    const int mirror = m_multiviewMirrorIndices.value(slotIndex, 0);
    QSet<QString> tried = m_multiviewTriedHTTPFallbacks.value(slotIndex);
    const auto unavailable = [&] {
        slot->setIsBuffering(false);
        slot->setErrorMessage(t(QStringLiteral("Stream unavailable"), QStringLiteral("Yayın bağlanamadı")));
    };
    // Plain http once per https address, after a certificate failure, and only
    // for addresses that carry no credentials.
    const auto mayTryPlainHTTP = [&](const QString &address, const QMap<QString, QString> &headers) {
        // lastErrorWasSSL describes the failure that has just happened, so this has to be
        // evaluated before a new assignment starts the player again.
        return isSecure(address) && slot->lastErrorWasSSL() && !tried.contains(address)
               && mayFallBackToPlainHTTP(QUrl(address), headers);
    };

    // With two streams and a certificate failure on the first, the ladder runs like this: stream 0
    // over plain http, then stream 1, then the error text. After the http attempt fails, the
    // address is found in tried, so the code goes on to mirror + 1 = 1; after that, 2 is no longer
    // below the stream count.
    if (m_multiviewWorldChannels.contains(slotIndex)) {
        const WorldIPTVChannel channel = m_multiviewWorldChannels.value(slotIndex);
        if (const auto stream = channel.stream(mirror); stream && mayTryPlainHTTP(stream->url, stream->httpHeaders())) {
            // The address is recorded before the new attempt starts. A failure of that attempt
            // comes back to this method and must already find it.
            tried.insert(stream->url);
            m_multiviewTriedHTTPFallbacks.insert(slotIndex, tried);
            assignWorldChannel(channel, slotIndex, mirror, true);
            return;
        }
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
    const auto channel = findProfileChannel(activeProfile().channels, channelID);
    if (!channel || channel->sourceKind != TVChannelSourceKind::iptvStream)
        return; // the slot keeps the player's own error
    const QStringList addresses = addressesOf(*channel);
    // The range is tested before at(), which does not accept an index outside the list.
    // assignChannel clamps the index it loads but stores it unclamped.
    if (mirror >= 0 && mirror < addresses.size() && mayTryPlainHTTP(addresses.at(mirror), channel->httpHeaders)) {
        tried.insert(addresses.at(mirror));
        m_multiviewTriedHTTPFallbacks.insert(slotIndex, tried);
        assignChannel(channel->id, slotIndex, mirror, true);
        return;
    }
    // The next address starts with its own scheme again; a plain http attempt applies to one
    // address and is not carried over.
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

// Starts the tile's content again from the top: a page is shown anew, a channel begins with its
// first address and so gets the whole failover ladder once more.
void NimbTVViewModel::retryMultiviewSlot(int slotIndex)
{
    if (m_multiviewWebURLs.contains(slotIndex)) {
        const QUrl page = m_multiviewWebURLs.value(slotIndex);
        // The map is published once without the page and once with it. Publishing an equal map
        // would be no change to the tile, while this makes the page disappear and return.
        auto urls = m_multiviewWebURLs;
        urls.remove(slotIndex);
        setMultiviewWebURLs(urls);
        urls.insert(slotIndex, page);
        setMultiviewWebURLs(urls);
        return;
    }
    if (slotIndex == 0) {
        // A world channel on the stage goes before the profile id, because the profile can still
        // have an active channel that is not the one on screen.
        if (m_activeWorldChannel) {
            tuneWorldChannel(*m_activeWorldChannel, 0, false, 0);
            return;
        }
        const auto id = m_primarySlot->channelID() ? m_primarySlot->channelID() : activeProfile().activeChannelID;
        if (id)
            tuneChannel(*id, std::nullopt, false, 0);
        return;
    }
    if (m_multiviewWorldChannels.contains(slotIndex)) {
        assignWorldChannel(m_multiviewWorldChannels.value(slotIndex), slotIndex, 0, false);
        return;
    }
    if (const TVSlotPlayer *slot = slotPlayer(slotIndex); slot && slot->channelID())
        assignChannel(*slot->channelID(), slotIndex, 0, false);
}

// Takes the content of one tile to the stage and closes the others. A page moves over as a page; a
// channel is tuned afresh on the stage, since the tile's player is deleted.
void NimbTVViewModel::expandSlotToSingle(int slotIndex)
{
    if (m_multiviewLayout == MultiviewLayout::single)
        return;
    // The stage already holds its own content, so changing the layout is enough, and a page on it
    // is carried over there.
    if (slotIndex == 0) {
        setMultiviewLayout(MultiviewLayout::single);
        return;
    }
    // Page, world channel, id and title are copied before the layout changes, because that change
    // empties the maps and deletes the player.
    const std::optional<QUrl> page
        = m_multiviewWebURLs.contains(slotIndex) ? std::optional(m_multiviewWebURLs.value(slotIndex)) : std::nullopt;
    const std::optional<WorldIPTVChannel> world = m_multiviewWorldChannels.contains(slotIndex)
                                                      ? std::optional(m_multiviewWorldChannels.value(slotIndex))
                                                      : std::nullopt;
    const TVSlotPlayer *slot = slotIndex > 0 ? slotPlayer(slotIndex) : nullptr;
    const std::optional<QUuid> channelID = slot ? slot->channelID() : std::nullopt;
    const std::optional<QString> title = slot ? std::optional(displayTitle(slot)) : std::nullopt;

    // Emptied first, since setMultiviewLayout would otherwise find the stage's old page in entry 0
    // and put it back on the stage.
    setMultiviewWebURLs({});
    setMultiviewLayout(MultiviewLayout::single);
    // The world channel is asked first, as in the other methods. An empty tile has neither, and
    // the stage then keeps what it was playing.
    if (!page) {
        if (world)
            tuneWorldChannel(*world, 0, false, 0);
        else if (channelID)
            tuneChannel(*channelID, std::nullopt, false, 0);
        return;
    }
    m_primarySlot->stopAndClear();
    setActiveWorldChannel(world);
    setActiveWebBroadcastURL(page);
    // The tile's title comes first, then the world channel's name; the fixed text remains for a
    // slot that has neither player nor world channel.
    setActiveWebBroadcastTitle(title ? *title : world ? world->name : QStringLiteral("Live TV"));
}

// ---------------------------------------------------------------------------
// Titles and badges

std::optional<int> NimbTVViewModel::multiviewSlotNumber(const QUuid &channelID) const
{
    // The number is counted from 1 for display, so the stage is 1 and slot 2 is 3. World channels
    // in secondary tiles have no profile id and therefore do not match, and if a channel is in two
    // tiles the first one counts.
    if (m_multiviewLayout == MultiviewLayout::single)
        return std::nullopt;
    for (const TVSlotPlayer *slot : visibleMultiviewSlots()) {
        if (slot->channelID() == channelID)
            return slot->id() + 1;
    }
    return std::nullopt;
}

// Prefers the world channel, then the profile channel, and ends with a numbered screen name, so a
// title is not left blank: an empty slot 2 is called "Screen 3".
QString NimbTVViewModel::displayTitle(const TVSlotPlayer *slot) const
{
    const int index = slot->id();
    const TVProfile profile = activeProfile();
    if (index == 0) {
        if (m_activeWorldChannel)
            return worldChannelTitle(*m_activeWorldChannel);
        // Only the stage falls back to the profile's active channel. A secondary tile without a
        // channel must not borrow that title.
        const auto id = slot->channelID() ? slot->channelID() : profile.activeChannelID;
        if (const auto channel = findProfileChannel(profile.channels, id))
            return profileChannelTitle(*channel);
    } else {
        if (m_multiviewWorldChannels.contains(index))
            return worldChannelTitle(m_multiviewWorldChannels.value(index));
        if (const auto channel = findProfileChannel(profile.channels, slot->channelID()))
            return profileChannelTitle(*channel);
    }
    const QString number = QString::number(index + 1);
    return t(QStringLiteral("Screen ") + number, QStringLiteral("Ekran ") + number);
}

// The player's own finding is enough, but it may not be there yet while a stream loads. World
// channels therefore count as live at once, and a profile channel is asked whether it is a live
// one.
bool NimbTVViewModel::isSlotShowingLiveBadge(const TVSlotPlayer *slot) const
{
    if (slot->isLiveStream())
        return true;
    if (slot->id() == 0 && m_activeWorldChannel)
        return true;
    if (m_multiviewWorldChannels.contains(slot->id()))
        return true;
    const auto channel = findProfileChannel(activeProfile().channels, slot->channelID());
    return channel && channel->isLiveChannel();
}

QString NimbTVViewModel::displayTitleForSlot(int slotIndex) const
{
    // A slot without a player yields an empty text here, because displayTitle itself needs a valid
    // pointer.
    const TVSlotPlayer *slot = slotPlayer(slotIndex);
    return slot ? displayTitle(slot) : QString();
}

bool NimbTVViewModel::isSlotShowingLiveBadgeForSlot(int slotIndex) const
{
    const TVSlotPlayer *slot = slotPlayer(slotIndex);
    return slot && isSlotShowingLiveBadge(slot);
}

// ---------------------------------------------------------------------------
// Stream sources of a tile

namespace {

// The world channel of a slot: the main stage's for slot 0.
std::optional<WorldIPTVChannel> slotWorldChannel(const NimbTVViewModel &vm, int slotIndex)
{
    if (slotIndex == 0)
        return vm.activeWorldChannel();
    if (vm.multiviewWorldChannels().contains(slotIndex))
        return vm.multiviewWorldChannels().value(slotIndex);
    return std::nullopt;
}

} // namespace

// Lists the selectable sources of a tile. The position in the list is the index that
// chooseMultiviewSlotSource expects, so both methods must use the same order and the same
// conditions. With a single source the list is empty, as there is nothing to choose.
QStringList NimbTVViewModel::multiviewSlotSourceTitles(int slotIndex) const
{
    const TVSlotPlayer *slot = slotPlayer(slotIndex);
    if (!slot)
        return {};
    const QString source = t(QStringLiteral("Source"), QStringLiteral("Kaynak"));
    QStringList titles;
    if (const auto world = slotWorldChannel(*this, slotIndex); world && world->streams.size() > 1) {
        for (qsizetype i = 0; i < world->streams.size(); ++i) {
            // A stream without a stated quality is labelled HLS: two streams, the second at 720p,
            // give "Source 1 · HLS" and "Source 2 · 720p".
            const QString quality = world->streams.at(i).quality.value_or(QString());
            titles << source + u' ' + QString::number(i + 1) + QStringLiteral(" · ")
                          + (quality.isEmpty() ? QStringLiteral("HLS") : quality);
        }
        return titles;
    }
    const auto channel = findProfileChannel(activeProfile().channels, slot->channelID());
    if (!channel || channel->backupStreamURLStrings.isEmpty())
        return {};
    const QStringList addresses = addressesOf(*channel);
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QUrl url(addresses.at(i), QUrl::StrictMode);
        // Only the host is shown, which tells mirrors apart without displaying the whole address.
        // Text that does not parse strictly, or has no host, gets the HLS label.
        const QString host = url.isValid() ? url.host() : QString();
        titles << source + u' ' + QString::number(i + 1) + QStringLiteral(" · ")
                      + (host.isEmpty() ? QStringLiteral("HLS") : host);
    }
    return titles;
}

void NimbTVViewModel::chooseMultiviewSlotSource(int slotIndex, int index)
{
    const TVSlotPlayer *slot = slotPlayer(slotIndex);
    if (!slot || index < 0)
        return;
    // The same test as in multiviewSlotSourceTitles, so the index refers to the list the viewer
    // saw. An index that is too large ends here and is not applied to a profile channel.
    if (const auto world = slotWorldChannel(*this, slotIndex); world && world->streams.size() > 1) {
        if (index < world->streams.size())
            assignWorldChannel(*world, slotIndex, index, false);
        return;
    }
    // Equality is allowed because the main address stands before the backups: with two backups the
    // valid indices are 0 to 2.
    if (const auto channel = findProfileChannel(activeProfile().channels, slot->channelID());
        channel && index <= channel->backupStreamURLStrings.size())
        assignChannel(channel->id, slotIndex, index, false);
}
