// Assigning a profile channel, a world channel or an official web page to one
// tile of the wall, and zapping one tile to the next channel no other tile
// shows. A tile's stream is resolved by a coroutine of its own, which a newer
// assignment of that tile cancels.

#include "TVMultiviewController.h"

#include "TVMultiviewTileRules.h"

#include "MultiviewSlotPlanner.h"
#include "TVGuideHelper.h"
#include "YouTubeDiscoveryService.h"

#include <QPointer>

using namespace TVMultiviewTileRules;

// ---------------------------------------------------------------------------
// Assignment and zapping

void TVMultiviewController::loadSecondarySlot(TVSlotPlayer *slot, const ResolvedBroadcastStream &stream,
                                        const std::optional<QUuid> &channelID, const TVProgram &program)
{
    // The flag compares the tile with the focused one at the moment of loading: with tile 2
    // focused, tile 1 passes true and tile 2 passes false. The volume comes from the primary slot,
    // not from the tile.
    slot->load(stream, channelID, program, std::nullopt, audioDSPConfig(), m_focusedSlotIndex != slot->id(),
               m_primarySlot->volume());
}

// Text that does not parse as a UUID gives a null id and is dropped here, leaving the tile as it
// was.
void TVMultiviewController::assignChannelID(const QString &channelID, int toSlotIndex, int mirrorIndex)
{
    const QUuid id(channelID);
    if (!id.isNull())
        assignChannel(id, toSlotIndex, mirrorIndex, false);
}

// Tries the cheapest way first: a linked web page, then a direct stream, both settled within this
// call, and last the coroutine that fills the channel and resolves its programme.
void TVMultiviewController::assignChannel(const QUuid &channelID, int toSlotIndex, int mirrorIndex, bool useHTTPFallback)
{
    // Tile 0 is the main stage, which this method does not load itself: the signal passes the
    // request on. A negative index finds no slot and ends at the check below.
    if (toSlotIndex == 0) {
        emit channelTuneRequested(channelID, true);
        return;
    }
    TVSlotPlayer *slot = toSlotIndex > 0 ? slotPlayer(toSlotIndex) : nullptr;
    const auto channel = findChannel(activeProfile().channels, channelID);
    // Checked before anything is cancelled or cleared, so an unknown channel or tile leaves the
    // running assignment untouched.
    if (!slot || !channel)
        return;

    // Must come before the tile gets new content: a resolution still suspended for the old channel
    // would otherwise resume later and load its stream over the new one.
    if (const auto task = m_slotTasks.value(toSlotIndex))
        cancelTask(task);
    clearTileWorldChannelAndPage(toSlotIndex);
    m_multiviewMirrorIndices.insert(toSlotIndex, mirrorIndex);

    // The page is considered only for the first mirror, so a move to mirror 1 goes straight to
    // streams. The record of tried HTTP fallbacks is emptied only by a fresh start (mirror 0, no
    // fallback); a call for mirror 0 with the fallback keeps it.
    if (mirrorIndex == 0) {
        if (!useHTTPFallback)
            m_multiviewTriedHTTPFallbacks.insert(toSlotIndex, {});
        const auto linked = linkedWorldChannel(*channel);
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
        // A direct stream needs no waiting. When none comes back for this mirror, the call falls
        // through to the coroutine below.
        if (const auto tile = profileStream(*channel, mirrorIndex, useHTTPFallback, radioMode(), now())) {
            loadSecondarySlot(slot, tile->stream, channelID, tile->program);
            return;
        }
    }

    TVTaskHandle token = makeTaskHandle();
    m_slotTasks.insert(toSlotIndex, token);
    runSlotChannelResolution(token, toSlotIndex, channelID);
}

// Takes the channel's id rather than a copy, because filling the programmes can change the
// profile; the channel is looked up again afterwards. Each wait is followed by a gone() check and
// a fresh slot lookup before the tile is touched.
QCoro::Task<void> TVMultiviewController::runSlotChannelResolution(TVTaskHandle token, int slotIndex, QUuid channelID)
{
    QPointer<TVMultiviewController> self(this);
    // The controller can be destroyed while this is suspended. The guard and the token live in the
    // coroutine frame, so gone() can be asked without touching members, and it has to be asked
    // before any member is used again.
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
    const auto channel = findChannel(activeProfile().channels, channelID);
    const std::optional<TVProgram> program = channel ? channel->currentProgram() : std::nullopt;
    // Without an installed populateChannel the flag stays false, so the tile shows this message
    // even if the channel already has a current programme.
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
    std::exception_ptr error;
    try {
        auto resolve = m_discovery->resolveStream(*program, quality);
        stream = co_await resolve;
    } catch (...) {
        // The exception is kept rather than shown here, so that the gone() check below runs before
        // the tile or the message text is touched.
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
    slot->setErrorMessage(failureText(error));
}

// Falls through in a fixed order: the official page if the channel prefers it, the requested
// stream, a YouTube live search, the official page as a last resort, and finally an error text.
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
    auto worlds = m_multiviewWorldChannels;
    worlds.insert(toSlotIndex, channel);
    setMultiviewWorldChannels(worlds);
    clearTileWorldChannelAndPage(toSlotIndex, true);
    m_multiviewMirrorIndices.insert(toSlotIndex, streamIndex);
    if (streamIndex == 0 && !useHTTPFallback)
        m_multiviewTriedHTTPFallbacks.insert(toSlotIndex, {});

    const auto showPage = [&](const QUrl &page) {
        slot->stopAndClear();
        auto urls = m_multiviewWebURLs;
        urls.insert(toSlotIndex, page);
        setMultiviewWebURLs(urls);
    };
    // Only stream 0 may be replaced by the preferred page; a call for a later stream skips this
    // and tries that stream.
    if (streamIndex == 0 && prefersWebPlayer(channel) && mayShowWebPageInTile(channel.officialWebURL())) {
        showPage(*channel.officialWebURL());
        slot->setChannelID(std::nullopt);
        slot->setIsBuffering(false);
        slot->setErrorMessage(std::nullopt);
        return;
    }

    slot->setChannelID(std::nullopt);
    slot->setIsBuffering(true);
    slot->setErrorMessage(std::nullopt);

    if (const auto tile = worldStream(channel, streamIndex, useHTTPFallback, radioMode(), m_language, now())) {
        loadSecondarySlot(slot, tile->stream, std::nullopt, tile->program);
        return;
    }

    if (channel.hasYouTubeFallback() && m_discovery && m_discovery->isAvailable()) {
        TVTaskHandle token = makeTaskHandle();
        m_slotTasks.insert(toSlotIndex, token);
        runSlotYouTubeSearch(token, toSlotIndex, channel);
        return;
    }

    // Nothing more will load, so buffering ends here for both outcomes, the page and the error
    // text.
    slot->setIsBuffering(false);
    if (mayShowWebPageInTile(channel.officialWebURL())) {
        showPage(*channel.officialWebURL());
        return;
    }
    slot->setErrorMessage(t(QStringLiteral("No playable stream available"),
                            QStringLiteral("Oynatılabilir yayın bulunamadı")));
}

// Searches live programmes for the channel, picks the best match by name and resolves it. The
// channel is taken by value because the caller's copy is gone once this suspends.
QCoro::Task<void> TVMultiviewController::runSlotYouTubeSearch(TVTaskHandle token, int slotIndex, WorldIPTVChannel channel)
{
    QPointer<TVMultiviewController> self(this);
    const auto gone = [&] { return !self || token->isCancelled(); };
    const TVChannel search = m_in.liveSearchChannel ? m_in.liveSearchChannel(channel) : TVChannel();
    const TVQualityPreference quality
        = radioMode() ? TVQualityPreference::audioOnly : TVQualityPreference::hd720;

    // Looks the slot up at the time of the failure and uses members, so it may be called only
    // after gone() has returned false.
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
        if (!gone())
            failed(failureText(std::current_exception()));
        co_return;
    }
    if (gone())
        co_return;
    // The stream is set here: a resolution that threw has already returned from the catch block.
    if (TVSlotPlayer *slot = slotPlayer(slotIndex))
        loadSecondarySlot(slot, *stream, std::nullopt, *program);
}

void TVMultiviewController::assignOfficialWebBroadcast(const QUrl &url, int toSlotIndex)
{
    if (!mayShowWebPageInTile(url))
        return;
    // With a single tile there is no wall to hold the page, so the stage is asked to show it and
    // the page map stays unchanged.
    if (m_multiviewLayout == MultiviewLayout::single) {
        m_primarySlot->stopAndClear();
        emit stageWebPageRequested(url, m_in.stageDisplayName ? m_in.stageDisplayName() : QString());
        return;
    }
    auto urls = m_multiviewWebURLs;
    // In a wall, tile 0 keeps its page in the same map as the others. It has no entry in the task
    // map to cancel, since the assignments here hand tile 0 on before storing one.
    if (toSlotIndex == 0) {
        m_primarySlot->stopAndClear();
    } else {
        TVSlotPlayer *slot = toSlotIndex > 0 ? slotPlayer(toSlotIndex) : nullptr;
        if (!slot)
            return;
        if (const auto task = m_slotTasks.value(toSlotIndex))
            cancelTask(task);
        slot->stopAndClear();
        slot->setIsBuffering(false);
        slot->setErrorMessage(std::nullopt);
    }
    urls.insert(toSlotIndex, url);
    setMultiviewWebURLs(urls);
}

// Steps through the profile's channels first and turns to the world list only when the profile is
// empty or the planner finds no next channel. Channels on the other visible tiles are left out in
// both lists.
void TVMultiviewController::zapMultiviewSlot(int slotIndex, int delta)
{
    // An index outside the layout moves to the nearest tile: with four slots, 9 becomes 3 and -1
    // becomes 0.
    const int index = std::clamp(slotIndex, 0, maxSlots(m_multiviewLayout) - 1);
    QSet<QUuid> profileIDs;
    QSet<QString> worldIDs;
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    for (TVSlotPlayer *slot : visibleMultiviewSlots()) {
        // The zapped tile's own channel is not excluded, because the step is counted from its
        // place in the list.
        if (slot->id() == index)
            continue;
        if (const auto id = slot->channelID())
            profileIDs.insert(*id);
        // The stage's world channel is read from its own source, not from the tile map, so tile 0
        // needs this extra check.
        if (slot->id() == 0 && stageWorld)
            worldIDs.insert(stageWorld->id);
        if (m_multiviewWorldChannels.contains(slot->id()))
            worldIDs.insert(m_multiviewWorldChannels.value(slot->id()).id);
    }

    const TVProfile profile = activeProfile();
    if (!profile.channels.isEmpty()) {
        std::optional<QUuid> current;
        // A stage without a channel of its own steps from the profile's active channel instead.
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
    // Counted within the filtered candidates: with A, B and C left and B showing, it is 1. It
    // stays empty when the tile shows no world channel or one that the filter removed, such as a
    // dead one.
    std::optional<qint64> position;
    if (current) {
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            if (candidates.at(i).id == current->id) {
                position = i;
                break;
            }
        }
    }
    // For tile 0 this ends in worldTuneRequested rather than a load here; the step starts again at
    // stream 0 without the HTTP fallback.
    if (const auto chosen = TVGuideHelper::zappedIndex(position, delta, candidates.size()))
        assignWorldChannel(candidates.at(*chosen), index, 0, false);
}
