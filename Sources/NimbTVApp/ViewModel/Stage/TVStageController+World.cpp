// World channels on the main stage: their tune, zapping, the last
// and random world channel, the catalog twin of a profile channel, the
// official web player and the YouTube Live fallback. Nothing here saves the library: which world channel
// plays is not kept.

#include "TVStageController.h"
#include "TVStageRules.h"

#include "ChannelSearchMatcher.h"
#include "NimbText.h"
#include "TVGuideHelper.h"
#include "TVSlotPlayer.h"
#include "WorldIPTVConversion.h"
#include "WorldIPTVCountry.h"
#include "YouTubeDiscoveryService.h"

#include <QRandomGenerator>

namespace {

// Puts a world channel on the main stage by one of three routes: one of its own streams, its
// official web page, or a YouTube live programme found by a search. tuneWorldChannel picks the
// route; zapping, the last channel and random surfing choose a channel and hand it over. The
// stream route and the search end in loadOnStage, the web route in showMainStageWebPage. They
// share the active channel, last channel, stream index and failover memory, and the stream route
// and the search cancel pending tunes before changing these. The search is a coroutine that keeps
// a snapshot of the stage and puts it back when it fails.
constexpr double youTubeLiveStaleSeconds = 7200;

} // namespace

bool TVStageController::isOfficialWebPlayerAvailable(const WorldIPTVChannel &channel) const
{
    // Only an http or https page counts: the web stage loads nothing else.
    return channel.hasOfficialWebPlayer();
}

void TVStageController::tuneWorldChannelID(const QString &worldChannelID, int streamIndex)
{
    if (const auto channel = m_in.worldChannelForEntry(worldChannelID))
        tuneWorldChannel(*channel, streamIndex);
}

// Retunes the active channel at another of its streams. Without an active channel, or with an
// index outside the list, nothing happens and no message is shown.
void TVStageController::switchActiveWorldStreamMirror(int streamIndex)
{
    if (!m_activeWorldChannel || streamIndex < 0 || streamIndex >= m_activeWorldChannel->streams.size())
        return;
    // The copy is still needed for the message after the tune, which replaces the member.
    const WorldIPTVChannel channel = *m_activeWorldChannel;
    // A retune of the same channel id keeps the failover memory, so the count has to be reset here
    // for the chosen mirror to start from zero.
    m_failover.reconnectAttemptCount = 0;
    // The mirror menu belongs to the main stage's channel: it stays there even
    // while a multiview tile has the focus.
    tuneWorldChannel(channel, streamIndex, false, 0);
    const QString quality = channel.streams.at(streamIndex).quality.value_or(QString());
    const QString label = quality.trimmed().isEmpty() ? QStringLiteral("HLS") : quality;
    // The index is shown counting from one: index 1 of 3 streams with no quality given reads "2/3
    // (HLS)".
    const QString tail = QString::number(streamIndex + 1) + u'/' + QString::number(channel.streams.size())
        + QStringLiteral(" (") + label + u')';
    toast(t(channel.name + QStringLiteral(" — Stream ") + tail, channel.name + QStringLiteral(" — Yayın ") + tail));
}

void TVStageController::tuneWorldChannel(
    const WorldIPTVChannel &requested, int streamIndex, bool useHTTPFallback, std::optional<int> targetSlotIndex)
{
    // A copy: callers pass published members (lastWorldChannel) that this tune replaces.
    const WorldIPTVChannel channel = requested;
    // Only the presence of a target matters: any value, such as the 0 a mirror switch passes,
    // keeps the tune on the main stage. Without one, a focused multiview tile receives the request
    // and the stage stays as it is.
    if (!targetSlotIndex && m_in.secondarySlotFocused()) {
        emit slotWorldChannelRequested(channel, m_in.focusedSlotIndex(), streamIndex, useHTTPFallback);
        return;
    }
    const QString noStream = nimbText(QStringLiteral("No playable stream available for ") + channel.name + u'.',
        channel.name + QStringLiteral(" için oynatılabilir yayın bulunamadı."), m_language);
    // At stream 0 the official web player comes first for a channel without
    // streams and for one marked degraded or whose streams are all dead; any
    // other stream index tries that stream.
    if (streamIndex == 0 && isOfficialWebPlayerAvailable(channel) && TVStageRules::prefersWebPlayer(channel)) {
        openOfficialWebBroadcast(channel);
        return;
    }
    // A channel without streams that reaches this point was not sent to its web page, so the
    // YouTube search is the last way left to play it.
    if (channel.streams.isEmpty()) {
        if (channel.hasYouTubeFallback())
            tuneWorldChannelViaYouTubeLive(channel);
        else
            toast(noStream, true);
        return;
    }

    leaveMainStageWebMode();

    const auto stream = channel.stream(streamIndex);
    const auto program = stream ? WorldIPTVConversion::toTVProgram(channel, streamIndex, m_language) : std::nullopt;
    if (!stream || !program) {
        toast(noStream, true);
        return;
    }
    QUrl address;
    if (useHTTPFallback)
        address = stream->httpFallbackURL().value_or(QUrl(stream->url, QUrl::StrictMode));
    else
        address = QUrl(stream->url, QUrl::StrictMode);
    // A relative address such as "live/a.m3u8" is a valid QUrl, so the missing scheme has to be
    // tested separately.
    if (!address.isValid() || address.scheme().isEmpty()) {
        toast(nimbText(QStringLiteral("Invalid stream URL for ") + channel.name + u'.',
                  channel.name + QStringLiteral(" için geçersiz yayın adresi."), m_language),
            true);
        return;
    }

    // This comes after the stream and address checks, so a tune refused by them does not reach the
    // cancel.
    cancelPendingMainStageTunes();

    // Taken before setActiveWorldChannel overwrites the member; it decides both the last channel
    // and whether the failover memory starts afresh.
    const std::optional<WorldIPTVChannel> previous = m_activeWorldChannel;
    // The memory is cleared on arrival from another world channel or from none. A retune of the
    // same channel keeps it, so its attempt count and the fallbacks already tried survive from one
    // try to the next.
    const auto resetFailoverMemory = [&] {
        m_failover.reconnectAttemptCount = 0;
        m_failover.triedHTTPFallbackURLs.clear();
        m_failover.triedYouTubeFallbackChannelIDs.remove(channel.id);
    };
    if (previous && previous->id != channel.id) {
        setLastWorldChannel(previous);
        resetFailoverMemory();
    } else if (!previous) {
        resetFailoverMemory();
    }

    // The channel is set before the index, so a slot connected directly to its signal still reads
    // the previous stream index.
    setActiveWorldChannel(channel);
    // The empty list was handled above, so the upper bound is at least 0, as std::clamp requires.
    // With 3 streams the result lies between 0 and 2.
    setActiveWorldStreamIndex(std::clamp(streamIndex, 0, int(channel.streams.size()) - 1));
    if (!m_failover.retuning)
        emit overlaysDismissRequested();
    // A cancelled YouTube search returns without touching the tuning flag, so the tune that
    // replaces it has to clear it.
    setIsTuning(false);
    clearProgramOverlays();

    ResolvedBroadcastStream resolved;
    resolved.programID = program->id;
    resolved.streamURL = address;
    resolved.title = channel.name;
    resolved.creator = program->creator;
    resolved.durationSeconds = 0;
    resolved.isLive = true;
    // Judged by the stream's own address rather than the one chosen above, so the HTTP fallback
    // does not change the answer. Lower-casing lets ".M3U8" count too.
    resolved.isHLSAdaptive = stream->url.toLower().contains(QStringLiteral(".m3u8"));
    resolved.isAudioOnly = settings().radioModeGlobal;
    resolved.httpHeaders = stream->httpHeaders();
    resolved.resolvedAt = now();

    // No profile channel id and no seek position are passed: a world channel is played live and is
    // not an entry of the profile.
    loadOnStage(resolved, std::nullopt, *program, std::nullopt);
    emit bannerRequested(false);
}

// The filtered list wins while it has entries. A filter that matches nothing therefore falls back
// to the whole catalog, and without a catalog the result is empty.
WorldIPTVChannelSelection TVStageController::worldZapList() const
{
    if (!m_in.worldFilteredList().isEmpty())
        return m_in.worldFilteredList();
    return m_in.worldCatalog() ? WorldIPTVChannelSelection(m_in.worldCatalog()->channels) : WorldIPTVChannelSelection();
}

void TVStageController::zapWorldChannel(int delta)
{
    const WorldIPTVChannelSelection list = worldZapList();
    if (list.isEmpty()) {
        toast(t(QStringLiteral("Open World IPTV to browse global channels."),
            QStringLiteral("Küresel kanallar için Dünya IPTV sekmesini açın.")));
        return;
    }
    // Stays empty when no world channel is active or the active one is not in the list, for
    // instance after the filter changed; zappedIndex then picks the target without a starting
    // point.
    std::optional<qint64> current;
    if (m_activeWorldChannel) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i).id == m_activeWorldChannel->id) {
                current = i;
                break;
            }
        }
    }
    const auto target = TVGuideHelper::zappedIndex(current, delta, list.size());
    if (target)
        tuneWorldChannel(list.at(*target), 0, false, std::nullopt);
}

// When the stage takes the tune, the channel just left becomes the last one, so repeated calls
// swap two channels: with A active and B last, the call leaves B active and A last.
void TVStageController::switchToLastWorldChannel()
{
    if (m_lastWorldChannel)
        tuneWorldChannel(*m_lastWorldChannel, 0, false, std::nullopt);
    else
        toast(t(QStringLiteral("No previous world channel yet."),
            QStringLiteral("Henüz önceki dünya kanalı geçmişi yok.")));
}

void TVStageController::surfRandomWorldChannel()
{
    const WorldIPTVChannelSelection list = worldZapList();
    if (list.isEmpty())
        return;
    // Holds addresses of entries, so the list must stay alive and unchanged until the pick has
    // been handed on.
    std::vector<const WorldIPTVChannel *> candidates;
    for (const WorldIPTVChannel &channel : list) {
        if (m_activeWorldChannel && channel.id == m_activeWorldChannel->id)
            continue;
        if (channel.isGeoBlockedOnly() || m_in.worldChannelHealth(channel) == TVChannelHealthStatus::dead)
            continue;
        candidates.push_back(&channel);
    }
    // When the filters leave nobody, the pick comes from the whole list and may be the active
    // channel again. bounded(n) gives 0 to n-1 and needs n above 0, which the empty check above
    // ensures for the list.
    const WorldIPTVChannel &pick = candidates.empty()
        ? list.at(QRandomGenerator::global()->bounded(qint64(list.size())))
        : *candidates.at(size_t(QRandomGenerator::global()->bounded(qint64(candidates.size()))));
    tuneWorldChannel(pick, 0, false, std::nullopt);
}

// Looks for the catalog twin in three passes, from the strongest evidence to the weakest: guide
// id, stream address, then name. A pass without a match falls through to the next, and within a
// pass the first hit in catalog order wins.
std::optional<WorldIPTVChannel> TVStageController::linkedWorldChannel(const TVChannel &channel) const
{
    if (!m_in.worldCatalog())
        return std::nullopt;
    const QList<WorldIPTVChannel> &catalog = m_in.worldCatalog()->channels;
    if (channel.epgChannelID && !channel.epgChannelID->isEmpty()) {
        for (const WorldIPTVChannel &world : catalog) {
            if (world.id.compare(*channel.epgChannelID, Qt::CaseInsensitive) == 0)
                return world;
        }
    }
    // The whole address has to match apart from letter case; a different query string or scheme
    // makes it another stream.
    const QString address = channel.queryOrURL.toLower();
    if (!address.isEmpty()) {
        for (const WorldIPTVChannel &world : catalog) {
            for (const WorldIPTVStream &stream : world.streams) {
                if (stream.url.toLower() == address)
                    return world;
            }
        }
    }
    const QString key = ChannelSearchMatcher::compactKey(channel.name);
    if (!key.isEmpty()) {
        // A known country narrows the name match, so "tr" accepts only entries of "TR". Without a
        // country code, a channel of the same name from any country is taken.
        const std::optional<QString> country
            = channel.countryCode ? std::optional<QString>(channel.countryCode->toUpper()) : std::nullopt;
        for (const WorldIPTVChannel &world : catalog) {
            if (country && world.countryCode.toUpper() != *country)
                continue;
            if (ChannelSearchMatcher::compactKey(world.name) == key)
                return world;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Official web player

void TVStageController::openOfficialWebBroadcastID(const QString &worldChannelID)
{
    if (const auto channel = m_in.worldChannelForEntry(worldChannelID))
        openOfficialWebBroadcast(*channel);
}

void TVStageController::openOfficialWebBroadcast(const WorldIPTVChannel &requested)
{
    // Copied because the caller may pass a member that the setters below replace.
    const WorldIPTVChannel channel = requested;
    const std::optional<QUrl> address = channel.officialWebURL();
    // Checked before the stage is cleared, so a channel without a page leaves the current picture
    // alone.
    if (!address) {
        toast(t(QStringLiteral("No official web player available for ") + channel.name + u'.',
                  channel.name + QStringLiteral(" için resmi web oynatıcı bulunamadı.")),
            true);
        return;
    }
    clearMainStageForWebPage();
    // Reopening the page of the channel already on stage must not make that channel its own
    // predecessor.
    if (m_activeWorldChannel && m_activeWorldChannel->id != channel.id)
        setLastWorldChannel(m_activeWorldChannel);
    setActiveWorldChannel(channel);
    showMainStageWebPage(*address, WorldIPTVCountryHelper::flag(channel.countryCode) + u' ' + channel.name);
    toast(t(channel.name + QStringLiteral(" · playing in Official Web Player"),
        channel.name + QStringLiteral(" · Resmi Web Oynatıcıda açılıyor")));
}

// ---------------------------------------------------------------------------
// YouTube Live fallback

void TVStageController::tuneWorldChannelViaYouTubeLive(const WorldIPTVChannel &requested)
{
    const WorldIPTVChannel channel = requested;
    if (!m_discovery->isAvailable()) {
        toast(NimbTVError::ytDlpUnavailable().description(m_language), true);
        return;
    }
    cancelPendingMainStageTunes();
    // The snapshot has to be taken before web mode is left and before the setters run, since it is
    // what a failed search restores.
    WorldStageBefore before { m_activeWorldChannel, m_activeWorldStreamIndex, m_lastWorldChannel,
        m_activeWebBroadcastURL, m_activeWebBroadcastTitle };
    leaveMainStageWebMode();
    if (m_activeWorldChannel && m_activeWorldChannel->id != channel.id)
        setLastWorldChannel(m_activeWorldChannel);
    setActiveWorldChannel(channel);
    // One past the last stream, so no listed stream counts as playing: with 3 streams the index is
    // 3, with none it is 0.
    setActiveWorldStreamIndex(int(channel.streams.size()));
    // The mark stays until tuneWorldChannel tunes this channel on arrival from another world
    // channel or from none.
    m_failover.triedYouTubeFallbackChannelIDs.insert(channel.id);
    if (!m_failover.retuning)
        emit overlaysDismissRequested();
    setIsTuning(true);
    clearProgramOverlays();
    emit bannerRequested(true);
    toast(t(QStringLiteral("Finding official YouTube Live for ") + channel.name + QStringLiteral("..."),
        channel.name + QStringLiteral(" için YouTube Canlı yayını bulunuyor...")));

    const TVChannel discovery = TVStageRules::youtubeLiveDiscoveryChannel(channel);
    const TVQualityPreference quality
        = settings().radioModeGlobal ? TVQualityPreference::audioOnly : TVQualityPreference::hd1080;

    // The handle is stored before the coroutine starts, because the coroutine runs at once up to
    // its first suspension. Cancelling the stored handle is what the coroutine later sees through
    // its own copy.
    TVTaskHandle token = makeTaskHandle();
    m_tuneTask = token;
    runYouTubeLiveTune(token, channel, discovery, quality, std::move(before));
}

// Searches for a live programme, resolves its stream and loads it. The parameters are taken by
// value because they must live in the coroutine's frame after the caller has returned.
QCoro::Task<void> TVStageController::runYouTubeLiveTune(TVTaskHandle token, WorldIPTVChannel channel,
    TVChannel discovery, TVQualityPreference quality, WorldStageBefore before)
{
    QPointer<TVStageController> self(this);
    // Has to be asked after each co_await before a member is touched: meanwhile the stage may have
    // been destroyed or another tune may have cancelled this one.
    const auto gone = [&] { return !self || token->isCancelled(); };
    // Puts the stage's published state back as it was before the search. It may run only while
    // this search is still current, or it would overwrite the channel of a newer tune.
    const auto giveBack = [&] {
        setIsTuning(false);
        emit bannerRequested(false);
        setActiveWorldChannel(before.active);
        setActiveWorldStreamIndex(before.streamIndex);
        setLastWorldChannel(before.last);
        // A web page the search replaced comes back rather than a black stage.
        if (before.webURL && m_in.multiviewLayout() == MultiviewLayout::single) {
            setActiveWebBroadcastURL(before.webURL);
            setActiveWebBroadcastTitle(before.webTitle);
        }
    };
    const auto failed = [&](const std::exception_ptr &error) {
        giveBack();
        toast(discoveryFailureText(error), true);
    };

    // One handler for both tool calls: the search and the stream resolution.
    std::optional<TVProgram> program;
    ResolvedBroadcastStream stream;
    try {
        auto fetch = m_discovery->fetchPrograms(discovery, {}, {}, 8);
        const QList<TVProgram> programs = co_await fetch;
        if (gone())
            co_return;
        program = YouTubeDiscoveryService::bestMatchingLiveProgram(channel.name, programs);
        // With no live programme found, the web page is the next choice. The snapshot is not
        // restored, since the requested channel stays active and the last channel was already set
        // when the search began.
        if (!program && isOfficialWebPlayerAvailable(channel)) {
            setIsTuning(false);
            emit bannerRequested(false);
            openOfficialWebBroadcast(channel);
            co_return;
        }
        if (!program) {
            giveBack();
            toast(nimbText(channel.name
                          + QStringLiteral(" has no open live stream available right now (broadcaster "
                                           "CDN/geo restriction)."),
                      channel.name
                          + QStringLiteral(" için şu an açık canlı yayın alınamıyor (yayıncı CDN veya bölge "
                                           "kısıtlaması)."),
                      m_language),
                true);
            co_return;
        }
        auto resolve = m_discovery->resolveStream(*program, quality);
        stream = co_await resolve;
    } catch (...) {
        // An error that arrives after cancellation is dropped silently, because the stage now
        // belongs to someone else.
        if (!gone())
            failed(std::current_exception());
        co_return;
    }
    if (gone())
        co_return;
    setIsTuning(false);
    // Reported only after the stream was resolved; finding a programme alone does not mark the
    // channel healthy.
    emit worldChannelHealthLearned(channel.id, TVChannelHealthStatus::healthy);
    loadOnStage(stream, std::nullopt, *program, std::nullopt);
    emit bannerRequested(false);
    toast(t(channel.name + QStringLiteral(" · playing via YouTube Live"),
        channel.name + QStringLiteral(" · YouTube Canlı üzerinden açıldı")));
}


// ---------------------------------------------------------------------------
// World channels by catalog entry, corrected records, stale live channels

void TVStageController::tuneWorldChannelIDViaYouTubeLive(const QString &worldChannelID)
{
    if (const auto channel = m_in.worldChannelForEntry(worldChannelID))
        tuneWorldChannelViaYouTubeLive(*channel);
}

void TVStageController::takeCorrectedWorldChannels(const QHash<QString, WorldIPTVChannel> &corrected)
{
    // Only the active channel's record is replaced; corrections for other channels do not concern
    // the stage.
    if (!m_activeWorldChannel || !corrected.contains(m_activeWorldChannel->id))
        return;
    const WorldIPTVChannel channel = corrected.value(m_activeWorldChannel->id);
    setActiveWorldChannel(channel);
    // A stream that worked moved to the front: the stage plays that one.
    if (!channel.streams.isEmpty() && channel.streams.first().healthStatus == QStringLiteral("healthy"))
        setActiveWorldStreamIndex(0);
}

// YouTube live channels of the active profile not looked up for two hours are
// looked up again, one after the other, after a forced catalog sync.
void TVStageController::refreshStaleYouTubeLiveChannelsInBackground()
{
    if (!m_discovery->isAvailable())
        return;
    // The offset is -7,200,000 ms, so at 12:00 the cutoff is 10:00. A channel refreshed exactly
    // then is not yet stale, and one without a refresh time counts as stale.
    const QDateTime cutoff = now().addMSecs(qint64(-youTubeLiveStaleSeconds * 1000));
    QList<QUuid> stale;
    for (const TVChannel &channel : m_in.activeProfile().channels) {
        if (channel.sourceKind == TVChannelSourceKind::youtubeLive
            && (!channel.lastRefreshedAt || *channel.lastRefreshedAt < cutoff))
            stale.append(channel.id);
    }
    if (stale.isEmpty())
        return;
    // The lambda captures nothing: its state travels as parameters, which are copied into the
    // coroutine's frame and outlive the lambda itself. It carries ids rather than channels because
    // the profile may change between lookups.
    auto refresh = [](QPointer<TVStageController> self, QList<QUuid> ids) -> QCoro::Task<void> {
        for (const QUuid &id : ids) {
            // Checked again before each lookup, as the stage may be destroyed while the previous
            // one is awaited.
            if (!self)
                co_return;
            auto populate = self->populateChannelIfNeeded(id, true);
            co_await populate;
        }
    };
    // The returned task is dropped on purpose of not waiting: a QCoro task keeps running after its
    // handle is gone.
    refresh(QPointer<TVStageController>(this), stale);
}
