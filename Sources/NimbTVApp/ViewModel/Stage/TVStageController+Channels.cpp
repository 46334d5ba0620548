// Tuning a channel of the active profile, zapping and programme stepping.

#include "TVStageController.h"
#include "TVStageRules.h"

#include "NimbAppLogger.h"
#include "NimbProcessRunner.h"
#include "NimbText.h"
#include "TVGuideHelper.h"
#include "TVSlotPlayer.h"
#include "WorldIPTVCountry.h"
#include "YouTubeDiscoveryService.h"

#include <QCoroTimer>
#include <QRandomGenerator>

#include <chrono>

namespace {

// How often a load waiting for the keys to rest looks whether they were let go.
constexpr int kZapRestPollMs = 4;

// Returns a copy, so the result stays usable after the profile is rewritten or a coroutine
// resumes.
std::optional<TVChannel> findChannel(const QList<TVChannel> &channels, const QUuid &id)
{
    for (const TVChannel &channel : channels) {
        if (channel.id == id)
            return channel;
    }
    return std::nullopt;
}

// Makes `index` the current programme of `channel` (as the active profile
// holds it). Only a programme that changes rewrites the library: a zap to a
// channel that stays on its programme leaves the profiles alone.
void storeProgramIndex(const TVStageController::Inputs &in, const TVChannel &channel, qint64 index)
{
    if (channel.currentProgramIndex == index)
        return;
    in.writeBackActiveProfile([&](TVProfile &profile) {
        for (TVChannel &c : profile.channels) {
            if (c.id == channel.id)
                c.currentProgramIndex = index;
        }
    });
}

} // namespace


// The user-facing text of what a discovery call threw; the tool's own words
// (which the network message leaves out) go to the log.
QString TVStageController::discoveryFailureText(const std::exception_ptr &error) const
{
    // Rethrowing lets the catch clauses sort the error by type. The first matching clause wins, so
    // std::exception has to stay behind the specific types. `error` must hold an exception, since
    // rethrowing a null pointer is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const NimbTVError &e) {
        if (!e.payload().isEmpty())
            m_logger->warn(QStringLiteral("Discovery failed: %1").arg(e.payload()), QStringLiteral("discovery"));
        return e.description(m_language);
    } catch (const NimbProcessStartError &e) {
        return e.errorDescription(m_language);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return nimbText(QStringLiteral("The stream could not be opened."), QStringLiteral("Yayın açılamadı."), m_language);
}

TVQualityPreference TVStageController::resolutionQuality(const TVChannel &channel) const
{
    // Global radio mode overrides the quality set in the channel's own filter.
    return settings().radioModeGlobal ? TVQualityPreference::audioOnly : channel.filter.quality;
}

bool TVStageController::previousChannelChanged(const QUuid &to) const
{
    const auto &current = m_in.stageChannelID();
    // An empty stage counts as a change.
    return !current || *current != to;
}

void TVStageController::cancelPendingMainStageTunes()
{
    // A cancelled tune does not stop on the spot: runTuneTask sees the cancelled token at its next
    // check after a suspension.
    cancelTask(m_tuneTask);
    cancelTask(m_reconnectTask);
    m_reconnectTask.reset();
}

void TVStageController::clearMainStageForWebPage()
{
    cancelPendingMainStageTunes();
    m_primarySlot->stopAndClear();
    // The page takes the stage: a reconnect that was waiting ended with it.
    m_primarySlot->setReconnecting(false);
    clearProgramOverlays();
    // During an automatic failover retune the overlays are left as they are.
    if (!m_failover.retuning)
        emit overlaysDismissRequested();
    setIsTuning(false);
}

void TVStageController::leaveMainStageWebMode()
{
    setActiveWebBroadcastURL(std::nullopt);
    setActiveWebBroadcastTitle(std::nullopt);
    emit stageTileWebPageRequested(std::nullopt);
}

void TVStageController::showMainStageWebPage(const QUrl &address, const QString &title)
{
    // In a multiview layout the page is handed to the stage tile by signal and the stage's own web
    // address is cleared, so the page is held in one place at a time.
    if (m_in.multiviewLayout() != MultiviewLayout::single) {
        setActiveWebBroadcastURL(std::nullopt);
        setActiveWebBroadcastTitle(std::nullopt);
        emit stageTileWebPageRequested(address);
    } else {
        // Compared before the setter runs, because afterwards the two addresses would be equal.
        // Opening the address already shown asks for a reload.
        const bool again = m_activeWebBroadcastURL == address;
        setActiveWebBroadcastURL(address);
        setActiveWebBroadcastTitle(title);
        if (again)
            emit webStageReloadRequested();
    }
}

void TVStageController::tuneChannel(const QUuid &id, std::optional<int> programIndex, bool forceStartFromBeginning,
                                    std::optional<int> targetSlotIndex)
{
    // This is a copy, so the signals emitted below may lead to profile changes without
    // invalidating it.
    const auto channel = findChannel(m_in.activeProfile().channels, id);
    if (!channel)
        return;

    // A focused secondary slot takes a plain tune.
    if (!targetSlotIndex && m_in.secondarySlotFocused()) {
        // Passing targetSlotIndex skips this hand-over, which is how the failover code keeps a
        // retune on the main stage while a tile has the focus.
        emit slotChannelRequested(id, m_in.focusedSlotIndex());
        return;
    }

    // Earlier tunes are cancelled before any stage state changes, so a tune still waiting on the
    // network cannot load its stream over this one.
    cancelPendingMainStageTunes();

    setActiveWorldChannel(std::nullopt);
    setActiveWorldStreamIndex(0);
    leaveMainStageWebMode();
    if (!m_failover.retuning)
        emit worldAtlasHideRequested();

    // A channel whose catalog twin has no usable stream shows the twin's official
    // web player, when it has one the stage can show; otherwise its own stream plays.
    if (!programIndex) {
        // A caller that names a programme wants that stream, so the web player is considered only
        // without a programIndex.
        const auto world = linkedWorldChannel(*channel);
        if (world && isOfficialWebPlayerAvailable(*world) && TVStageRules::prefersWebPlayer(*world)) {
            const QUrl webURL = *world->officialWebURL();
            emit stageChannelTuned(id);
            withdrawMessagesOfLeftChannel();
            m_primarySlot->stopAndClear();
            m_primarySlot->setChannelID(id);
            clearProgramOverlays();
            if (!m_failover.retuning)
                emit guideHideRequested();
            setIsTuning(false);
            const auto code = channel->countryCode;
            // The flag is put before the name only for a two-character country code.
            showMainStageWebPage(webURL, code && code->size() == 2
                                             ? WorldIPTVCountryHelper::flag(*code) + QLatin1Char(' ') + channel->name
                                             : channel->name);
            return;
        }
    }

    // The check reads the stage's current channel, so it comes before the signal announcing the
    // new one. Retuning the same channel, as the backup-mirror step does, keeps the tried
    // addresses, so the same plain-http variant is not tried twice.
    if (previousChannelChanged(id)) {
        m_failover.reconnectAttemptCount = 0;
        m_failover.triedHTTPFallbackURLs.clear();
    }
    emit stageChannelTuned(id);
    withdrawMessagesOfLeftChannel();
    if (programIndex) {
        // The lower bound of 0 keeps the clamp range valid for a channel whose programmes are not
        // loaded yet. With 5 programmes, a requested index of 9 is stored as 4.
        const qint64 last = std::max<qint64>(channel->programs.size() - 1, 0);
        storeProgramIndex(m_in, *channel, std::clamp<qint64>(*programIndex, 0, last));
    }

    setIsTuning(true);
    if (!m_failover.retuning)
        emit guideHideRequested();
    clearProgramOverlays();
    emit bannerRequested(true);

    // The old picture keeps playing until the new stream is loaded.
    const bool keysHeld = m_sinceMainStageTune.isValid() && m_sinceMainStageTune.elapsed() < m_zapQuietMs;
    // Restarted only after keysHeld has read the time since the previous tune; the other way round
    // every tune would look like a held key.
    m_sinceMainStageTune.start();
    m_zapKeysReleased = false;
    // The same handle goes to the member and to the coroutine, so cancelling through m_tuneTask
    // reaches exactly this run.
    TVTaskHandle token = makeTaskHandle();
    m_tuneTask = token;
    runTuneTask(token, id, programIndex, forceStartFromBeginning, keysHeld);
}

// Loads the channel in stages: wait for the keys, fill the programme list, choose a programme,
// resolve its stream, and load it. Arguments are taken by value because they must outlive the
// caller. After each co_await, gone() has to be checked before any member is touched, since the
// controller may be destroyed or a newer tune may have taken over.
QCoro::Task<void> TVStageController::runTuneTask(TVTaskHandle token, QUuid id, std::optional<int> programIndex,
                                                 bool forceStartFromBeginning, bool waitForKeysToRest)
{
    QPointer<TVStageController> self(this);
    const auto gone = [&] { return !self || token->isCancelled(); };

    // While keys are held the number, name and banner follow every press, but
    // only the channel where they come to rest is resolved and loaded: a
    // pipeline started and dropped at every press costs the machine the time
    // the last channel needs, and GStreamer 1.22 does not survive it for long.
    // A newer tune cancels this one, so the wait ends when the keys were let
    // go or no press came for the quiet time.
    if (waitForKeysToRest) {
        while (!m_zapKeysReleased && m_sinceMainStageTune.elapsed() < m_zapQuietMs) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(kZapRestPollMs));
            if (gone())
                co_return;
        }
    }

    auto populate = populateChannelIfNeeded(id, false);
    const bool populated = co_await populate;
    if (gone())
        co_return;
    // Looked up again because populating may have replaced the programme list, and the profile may
    // have changed during the wait.
    const auto found = findChannel(m_in.activeProfile().channels, id);
    if (!populated || !found || found->programs.isEmpty()) {
        // Nothing to play: the banner gets its normal hide timer, so a failed
        // tune never leaves it on screen.
        setIsTuning(false);
        emit bannerRequested(false);
        co_return;
    }
    const TVChannel channel = *found;
    const qint64 count = channel.programs.size();

    qint64 index = programIndex ? *programIndex : channel.currentProgramIndex;
    std::optional<double> offset;
    // Live-like sync joins a non-live channel at the programme and offset its schedule gives for
    // the current time. An explicit programme or a forced start from the beginning turns it off.
    if (!programIndex && !forceStartFromBeginning && settings().liveLikeSyncEnabled && !channel.isLiveChannel()) {
        if (const auto position = TVGuideHelper::liveLikeBroadcastPosition(channel, now())) {
            index = position->programIndex;
            offset = position->offsetSeconds;
        }
    }
    // A stored or requested index can lie outside a list that was just refreshed. The list is
    // known to be non-empty here, so count - 1 is a valid upper bound.
    index = std::clamp<qint64>(index, 0, count - 1);
    storeProgramIndex(m_in, channel, index);

    const TVProgram program = channel.programs.at(index);
    const TVQualityPreference quality = resolutionQuality(channel);

    std::optional<ResolvedBroadcastStream> stream;
    std::exception_ptr firstError;
    try {
        auto resolve = m_discovery->resolveStream(program, quality);
        stream = co_await resolve;
    } catch (...) {
        // The error is kept for later because co_await is not allowed inside a catch block, and
        // the refresh further down needs it.
        firstError = std::current_exception();
    }
    if (gone())
        co_return;

    const auto loadPrimary = [&](const ResolvedBroadcastStream &resolved, const TVProgram &loaded,
                                 std::optional<double> seekTo) { loadOnStage(resolved, id, loaded, seekTo); };
    // Reports the error of the first attempt, also when it is the refresh or the retry that ends
    // the tune.
    const auto fail = [&] {
        setIsTuning(false);
        emit bannerRequested(false);
        toast(discoveryFailureText(firstError), true, false);
    };

    if (stream) {
        setIsTuning(false);
        loadPrimary(*stream, program, offset);
        emit programWatched(program.id);
        setActiveChapters(stream->chapters);
        setAvailableSubtitles(stream->subtitleTracks);
        emit bannerRequested(false);
        loadPreferredSubtitles(stream->subtitleTracks);
        loadSponsorSegmentsIfNeeded(program, channel);
        prefetchNeighborStreams();
        co_return;
    }

    // A live YouTube channel often fails because its broadcast ended: look for
    // the current one once, then try again.
    if (channel.sourceKind != TVChannelSourceKind::youtubeLive || programIndex) {
        // A tune with an explicit programme also ends here, without a refresh.
        fail();
        co_return;
    }
    toast(nimbText(channel.name + QStringLiteral(": refreshing live broadcast..."),
        channel.name + QStringLiteral(": güncel canlı yayın aranıyor..."), m_language));
    auto refresh = populateChannelIfNeeded(id, true);
    const bool refreshed = co_await refresh;
    if (gone())
        co_return;
    const auto again = findChannel(m_in.activeProfile().channels, id);
    if (!refreshed || !again || again->programs.isEmpty()) {
        fail();
        co_return;
    }
    // The programme that failed is retried if the refreshed list still has it; otherwise the first
    // entry is taken.
    TVProgram retryProgram = again->programs.first();
    for (const TVProgram &candidate : again->programs) {
        if (candidate.id == program.id) {
            retryProgram = candidate;
            break;
        }
    }
    try {
        auto resolve = m_discovery->resolveStream(retryProgram, quality);
        stream = co_await resolve;
    } catch (...) {
        // The retry's own error is dropped; the empty stream leads to fail() below.
        stream.reset();
    }
    if (gone())
        co_return;
    if (!stream) {
        fail();
        co_return;
    }
    setIsTuning(false);
    loadPrimary(*stream, retryProgram, std::nullopt);
    emit bannerRequested(false);
}

// Returns false when the channel is unknown, the fetch fails or the controller is gone. True means
// no fetch was needed or one succeeded, but the list may still be empty, so callers check it
// themselves.
QCoro::Task<bool> TVStageController::populateChannelIfNeeded(QUuid channelID, bool forceRefresh)
{
    QPointer<TVStageController> self(this);
    const auto channel = findChannel(m_in.activeProfile().channels, channelID);
    if (!channel)
        co_return false;

    bool fetch = forceRefresh || channel->programs.isEmpty();
    // Besides an empty list or a forced refresh, a live YouTube channel is fetched again when it
    // was never refreshed or its list is older than the stale limit.
    if (channel->sourceKind == TVChannelSourceKind::youtubeLive) {
        fetch = fetch || !channel->lastRefreshedAt
                || channel->lastRefreshedAt->secsTo(now()) > qint64(liveProgramListStaleSeconds);
    }
    if (!fetch)
        co_return true;

    QList<TVProgram> programs;
    std::exception_ptr error;
    try {
        const QStringList watched = m_in.watchedVideoIDs();
        const QStringList disliked = m_in.dislikedVideoIDs();
        auto request = m_discovery->fetchPrograms(*channel, QSet<QString>(watched.cbegin(), watched.cend()),
            QSet<QString>(disliked.cbegin(), disliked.cend()), programFetchLimit);
        programs = co_await request;
    } catch (...) {
        error = std::current_exception();
    }
    // Only the controller's life is checked here, not a tune token, so a list fetched for a tune
    // that was cancelled meanwhile is still stored.
    if (!self)
        co_return false;
    if (error) {
        toast(discoveryFailureText(error), true, false);
        co_return false;
    }
    const QDateTime refreshedAt = now();
    // The channel is matched by id in the profile as it is now. If it was removed during the
    // fetch, nothing is written, and runTuneTask finds that out with its own lookup.
    m_in.writeBackActiveProfile([&](TVProfile &profile) {
        for (TVChannel &c : profile.channels) {
            if (c.id == channelID) {
                c.programs = programs;
                // The old index pointed into the replaced list, so it starts again at the first
                // entry.
                c.currentProgramIndex = 0;
                c.lastRefreshedAt = refreshedAt;
            }
        }
    });
    co_return true;
}

// Asks discovery to prepare the streams a viewer is likely to want next: the active channel's next
// programme and the current programmes of the channels on both sides.
void TVStageController::prefetchNeighborStreams()
{
    const auto index = activeChannelIndex();
    const QList<TVChannel> list = m_in.activeProfile().channels;
    if (!index || list.isEmpty())
        return;
    const TVChannel &active = list.at(*index);
    if (const auto next = active.nextProgram())
        m_discovery->prefetchStream(*next, resolutionQuality(active));
    const qsizetype n = list.size();
    if (n < 2)
        return;
    // Both neighbours wrap around the list. With 5 channels and index 0, next is 1 and previous is
    // (0 - 1 + 5) % 5 = 4; adding n keeps the remainder from going negative.
    const qsizetype nextIndex = (*index + 1) % n;
    const qsizetype previousIndex = (*index - 1 + n) % n;
    if (const auto program = list.at(nextIndex).currentProgram())
        m_discovery->prefetchStream(*program, resolutionQuality(list.at(nextIndex)));
    // With two channels both neighbours are the same one, which is then prefetched once.
    if (previousIndex != nextIndex) {
        if (const auto program = list.at(previousIndex).currentProgram())
            m_discovery->prefetchStream(*program, resolutionQuality(list.at(previousIndex)));
    }
}

// ---------------------------------------------------------------------------
// Zapping and programme stepping

void TVStageController::zapChannel(int delta)
{
    // Multiview layouts send the step to the focused slot; otherwise an active world channel steps
    // through the world list, and the profile's list comes last.
    if (m_in.multiviewLayout() != MultiviewLayout::single) {
        emit slotZapRequested(m_in.focusedSlotIndex(), delta);
        return;
    }
    if (m_activeWorldChannel) {
        zapWorldChannel(delta);
        return;
    }
    const QList<TVChannel> list = m_in.activeProfile().channels;
    if (list.isEmpty()) {
        if (!m_in.worldFilteredList().isEmpty())
            zapWorldChannel(delta);
        else
            toast(t(QStringLiteral("Add channels or open World IPTV to zap."),
                QStringLiteral("Kanal değiştirmek için kanal ekleyin veya Dünya IPTV'yi açın.")));
        return;
    }
    const auto current = activeChannelIndex();
    const auto target = TVGuideHelper::zappedIndex(current ? std::optional<qint64>(*current) : std::nullopt, delta,
                                                   list.size());
    // Without a target index the stage stays as it is.
    if (target)
        tuneChannel(list.at(*target).id);
}

void TVStageController::switchToLastChannel()
{
    // World history wins only while a world channel is on stage. Otherwise the profile's last
    // channel is tried first, provided it still exists and is not the active one, and the last
    // world channel is the fallback.
    if (m_activeWorldChannel && m_lastWorldChannel) {
        switchToLastWorldChannel();
        return;
    }
    const TVProfile profile = m_in.activeProfile();
    if (profile.lastChannelID && findChannel(profile.channels, *profile.lastChannelID)
        && profile.lastChannelID != profile.activeChannelID) {
        tuneChannel(*profile.lastChannelID);
        return;
    }
    if (m_lastWorldChannel) {
        switchToLastWorldChannel();
        return;
    }
    toast(t(QStringLiteral("No previous channel yet."), QStringLiteral("Henüz önceki kanal geçmişi yok.")));
}

void TVStageController::surfRandomChannel()
{
    QRandomGenerator *random = QRandomGenerator::system();
    const TVProfile profile = m_in.activeProfile();

    if (m_in.secondarySlotFocused()) {
        std::optional<QUuid> slotChannel;
        if (TVSlotPlayer *slot = m_in.slotPlayer(m_in.focusedSlotIndex()))
            slotChannel = slot->channelID();
        QList<TVChannel> candidates;
        for (const TVChannel &c : profile.channels) {
            // An empty slotChannel differs from every id, so a slot without a channel excludes
            // none. Channels marked dead are left out.
            if (c.id != slotChannel && c.healthStatus != TVChannelHealthStatus::dead)
                candidates.append(c);
        }
        // When the filter leaves nothing, the whole profile is used, even if that repeats the
        // current channel or picks a dead one.
        if (candidates.isEmpty())
            candidates = profile.channels;
        if (!candidates.isEmpty()) {
            const auto &chosen = candidates.at(random->bounded(int(candidates.size())));
            emit slotChannelRequested(chosen.id, m_in.focusedSlotIndex());
            return;
        }
    }

    if (m_activeWorldChannel) {
        surfRandomWorldChannel();
        return;
    }
    if (profile.channels.isEmpty()) {
        if (!m_in.worldFilteredList().isEmpty())
            surfRandomWorldChannel();
        return;
    }
    QList<TVChannel> candidates;
    for (const TVChannel &c : profile.channels) {
        if (!profile.activeChannelID || c.id != *profile.activeChannelID)
            candidates.append(c);
    }
    // Happens when the active channel is the only one in the profile; it is then tuned again.
    if (candidates.isEmpty())
        candidates = profile.channels;
    const TVChannel chosen = candidates.at(random->bounded(int(candidates.size())));
    const int programCount = int(chosen.programs.size());
    // bounded(n) gives 0 to n - 1. Channels with no programme or just one use index 0.
    const int programIndex = programCount < 2 ? 0 : int(random->bounded(programCount));
    // Since an index is passed, tuneChannel skips the web player and runTuneTask skips the
    // live-like offset.
    tuneChannel(chosen.id, programIndex, false);
}

void TVStageController::tuneChannelNumber(int number)
{
    const QList<TVChannel> list = m_in.activeProfile().channels;
    // Numbers count from 1, so 1 is list index 0; anything outside the list is ignored.
    if (number < 1 || number > list.size())
        return;
    tuneChannel(list.at(number - 1).id);
}

void TVStageController::previousProgram()
{
    const auto channel = activeChannel();
    if (!channel || channel->programs.isEmpty())
        return;
    const qint64 count = channel->programs.size();
    // Adding count before the remainder wraps backwards: at index 0 of 5 programmes, (0 - 1 + 5) %
    // 5 gives 4. The explicit index also keeps tuneChannel from choosing the web player.
    tuneChannel(channel->id, int((channel->currentProgramIndex - 1 + count) % count), true);
}

void TVStageController::nextProgram()
{
    const auto channel = activeChannel();
    if (!channel || channel->programs.isEmpty())
        return;
    const qint64 count = channel->programs.size();
    // Wraps forwards: after index 4 of 5 programmes comes (4 + 1) % 5 = 0.
    tuneChannel(channel->id, int((channel->currentProgramIndex + 1) % count), true);
}
