// The failover ladder of a secondary slot (its channel's other addresses,
// plain http, the official web page), retrying a tile, expanding one to the
// single layout, and choosing among a tile's stream sources.

#include "TVMultiviewController.h"

#include "TVMultiviewTileRules.h"

using namespace TVMultiviewTileRules;

// ---------------------------------------------------------------------------
// Failover, retry and expand

void TVMultiviewController::handleSecondarySlotStreamIssue(int slotIndex)
{
    // Slot 0 never enters the ladder: its pointer stays null and the call ends, as it does for an
    // index that has no player.
    TVSlotPlayer *slot = slotIndex > 0 ? slotPlayer(slotIndex) : nullptr;
    if (!slot)
        return;
    // A slot with no entry counts as playing address 0. The set of tried addresses is a local copy
    // which the lambda below reads by reference, so each rung that adds to it must also write it
    // back to the member map, or the next failure would not know of it.
    const int mirror = m_multiviewMirrorIndices.value(slotIndex, 0);
    QSet<QString> tried = m_multiviewTriedHTTPFallbacks.value(slotIndex);
    const auto unavailable = [&] {
        slot->setIsBuffering(false);
        slot->setErrorMessage(t(QStringLiteral("Stream unavailable"), QStringLiteral("Yayın bağlanamadı")));
    };
    // Plain http once per https address, after a certificate failure, and only
    // for addresses that carry no credentials.
    const auto mayTryPlainHTTP = [&](const QString &address, const QMap<QString, QString> &headers) {
        return isSecure(address) && slot->lastErrorWasSSL() && !tried.contains(address)
               && m_in.mayFallBackToPlainHTTP && m_in.mayFallBackToPlainHTTP(QUrl(address), headers);
    };

    // A world channel in the tile decides before the player's channel id is looked at. With two
    // streams and a failure at index 0 that is no certificate error, the ladder moves to index 1.
    // A failure there finds 2 < 2 false and goes on to the official page, and without a usable
    // page to the error text.
    if (m_multiviewWorldChannels.contains(slotIndex)) {
        const WorldIPTVChannel channel = m_multiviewWorldChannels.value(slotIndex);
        if (const auto stream = channel.stream(mirror); stream && mayTryPlainHTTP(stream->url, stream->httpHeaders())) {
            // The address is recorded before the slot is assigned again, so a second failure of
            // the same address skips this rung instead of looping on it. The index stays the same,
            // because only the scheme is to change.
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
            // The player is stopped and its buffering and error state cleared, since the page now
            // stands for the tile. The world channel entry stays in its map, which lets
            // displayTitle still name the tile and expandSlotToSingle still find the channel.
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
    // The index is checked by hand because QStringList::at needs one in range; the list can be
    // shorter than the remembered index, for instance after the channel was edited.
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
        // The id is set after stopAndClear, so the tile still belongs to this channel while it
        // shows the page: its title, its number and the duplicate check in fillMultiviewTiles all
        // read the id from the player.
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

void TVMultiviewController::retryMultiviewSlot(int slotIndex)
{
    // A page is reloaded by taking it out of the map and putting it back. Both steps must go
    // through the setter: it stays silent when the map is unchanged, so inserting the same page
    // alone would notify nobody.
    if (m_multiviewWebURLs.contains(slotIndex)) {
        const QUrl page = m_multiviewWebURLs.value(slotIndex);
        auto urls = m_multiviewWebURLs;
        urls.remove(slotIndex);
        setMultiviewWebURLs(urls);
        urls.insert(slotIndex, page);
        setMultiviewWebURLs(urls);
        return;
    }
    // The stage is retried by signal, not by assigning a slot. A world channel on the stage comes
    // first, then the main player's own channel, then the profile's active one; with none of them
    // nothing happens.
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
    // A retry starts again at address 0, whichever address had been reached when the tile failed.
    if (m_multiviewWorldChannels.contains(slotIndex)) {
        assignWorldChannel(m_multiviewWorldChannels.value(slotIndex), slotIndex, 0, false);
        return;
    }
    if (const TVSlotPlayer *slot = slotPlayer(slotIndex); slot && slot->channelID())
        assignChannel(*slot->channelID(), slotIndex, 0, false);
}

void TVMultiviewController::expandSlotToSingle(int slotIndex)
{
    if (m_multiviewLayout == MultiviewLayout::single)
        return;
    // The stage tile needs no copying of state, because setMultiviewLayout itself hands a page of
    // slot 0 over to the stage.
    if (slotIndex == 0) {
        setMultiviewLayout(MultiviewLayout::single);
        return;
    }
    // Everything known about the tile is copied before the layout changes. Going to single empties
    // the maps, tears the secondary players down and schedules their deletion, so neither the maps
    // nor the slot pointer may be used after that call. The title is worked out here for the same
    // reason, as displayTitle reads both.
    const std::optional<QUrl> page
        = m_multiviewWebURLs.contains(slotIndex) ? std::optional(m_multiviewWebURLs.value(slotIndex)) : std::nullopt;
    const std::optional<WorldIPTVChannel> world = m_multiviewWorldChannels.contains(slotIndex)
                                                      ? std::optional(m_multiviewWorldChannels.value(slotIndex))
                                                      : std::nullopt;
    const TVSlotPlayer *slot = slotIndex > 0 ? slotPlayer(slotIndex) : nullptr;
    const std::optional<QUuid> channelID = slot ? slot->channelID() : std::nullopt;
    const std::optional<QString> title = slot ? std::optional(displayTitle(slot)) : std::nullopt;

    // The pages are dropped before the layout changes. Otherwise setMultiviewLayout would find a
    // page of slot 0 and send it to the stage, although another tile is the one being expanded.
    setMultiviewWebURLs({});
    setMultiviewLayout(MultiviewLayout::single);
    if (!page) {
        if (world)
            emit worldTuneRequested(*world, 0, false);
        else if (channelID)
            emit channelTuneRequested(*channelID, true);
        return;
    }
    // For a page the main player is silenced first, then the stage gets the tile's world channel,
    // which may be none, and last the page with its title.
    m_primarySlot->stopAndClear();
    emit stageWorldChannelRequested(world);
    emit stageWebPageRequested(page, title ? *title : world ? world->name : QStringLiteral("Live TV"));
}

// ---------------------------------------------------------------------------
// Stream sources of a tile

std::optional<WorldIPTVChannel> TVMultiviewController::slotWorldChannel(int slotIndex) const
{
    // The world channel of slot 0 is not kept in the map of tiles but comes from the stage input.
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
    // A world channel with several streams takes the choice and ends the call even when the index
    // is too high, so that index is never applied to a profile channel instead. With three
    // streams, 2 is accepted and 3 ignored. A world channel with one stream or none falls through
    // to the profile channel.
    if (const auto world = slotWorldChannel(slotIndex); world && world->streams.size() > 1) {
        if (index < world->streams.size())
            assignWorldChannel(*world, slotIndex, index, false);
        return;
    }
    // Index 0 is the main address and the backups follow from 1, hence the <= in the test: with
    // two backups, 0, 1 and 2 are valid.
    if (const auto channel = findChannel(activeProfile().channels, slot->channelID());
        channel && index <= channel->backupStreamURLStrings.size())
        assignChannel(channel->id, slotIndex, index, false);
}
