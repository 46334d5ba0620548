// Programme overlays of the view model: chapters, subtitle tracks and their cues,
// SponsorBlock segments. Reset at every tune, filled after a stream is loaded.

#include "NimbTVViewModel.h"

#include "SponsorBlockService.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"
#include "YouTubeDiscoveryService.h"

// Keeps the subtitle and sponsor data of the loaded programme in step with asynchronous downloads.
// Each subtitle line has a request counter; selecting a track raises it, empties that line's cues
// and starts a coroutine that carries the new number. The coroutine stores its cues only if number
// and track id still match when the download ends. Sponsor segments have no counter and are
// checked against the programme in the primary slot instead.
void NimbTVViewModel::clearProgramOverlays()
{
    // Cue downloads still running belong to the programme being left.
    ++m_primaryCueRequest;
    ++m_secondaryCueRequest;
    setActiveChapters({});
    setCurrentChapter(std::nullopt);
    setAvailableSubtitles({});
    setPrimarySubtitleID(std::nullopt);
    setSecondarySubtitleID(std::nullopt);
    setPrimarySubtitleCues({});
    setSecondarySubtitleCues({});
    setActivePrimaryCue(std::nullopt);
    setActiveSecondaryCue(std::nullopt);
    setSponsorSegments({});
    lastSkippedSponsorID.reset();
}

// Expects `tracks` to be in m_availableSubtitles already, since the select calls look the ids up
// there. An empty list leaves both selections as they are.
void NimbTVViewModel::loadPreferredSubtitles(const QList<TVSubtitleTrackInfo> &tracks)
{
    if (tracks.isEmpty())
        return;
    const auto primaryIt = std::find_if(tracks.cbegin(), tracks.cend(), [this](const TVSubtitleTrackInfo &track) {
        return track.languageCode == m_services->settings().preferredPrimarySubLang;
    });
    // Without a track in the preferred language the first offered one is used, so the primary line
    // gets a choice whenever there are tracks. The secondary line has no such fallback.
    const TVSubtitleTrackInfo primary = primaryIt != tracks.cend() ? *primaryIt : tracks.first();
    const auto secondaryIt = std::find_if(tracks.cbegin(), tracks.cend(), [this, &primary](const TVSubtitleTrackInfo &track) {
        // Excluding the primary's id keeps one track off both lines. If both preferences are "en",
        // two English tracks fill both lines, while a single one fills only the primary.
        return track.languageCode == m_services->settings().preferredSecondarySubLang && track.id != primary.id;
    });

    selectPrimarySubtitle(primary.id);
    if (m_services->settings().dualSubtitlesEnabled && secondaryIt != tracks.cend())
        selectSecondarySubtitle(secondaryIt->id);
}

namespace {

// The offered track with this id; nullptr when the stream offers none.
const TVSubtitleTrackInfo *availableTrack(const QList<TVSubtitleTrackInfo> &tracks, const QString &id)
{
    // The returned pointer leads into the caller's list and holds only until that list changes;
    // the fetches therefore take a copy of the track.
    const auto track = std::find_if(tracks.cbegin(), tracks.cend(), [&id](const TVSubtitleTrackInfo &t) { return t.id == id; });
    return track == tracks.cend() ? nullptr : &*track;
}

} // namespace

void NimbTVViewModel::selectPrimarySubtitle(const std::optional<QString> &trackID)
{
    // Raised even when the line is being turned off, so a running download cannot bring cues back.
    // If track A started as request 5 and B as 6, A's late cues find 5 != 6 and are dropped.
    const quint64 request = ++m_primaryCueRequest;
    setPrimarySubtitleID(trackID);
    setPrimarySubtitleCues({});
    setActivePrimaryCue(std::nullopt);
    if (!trackID)
        return;
    if (const TVSubtitleTrackInfo *track = availableTrack(m_availableSubtitles, *trackID))
        runSubtitleCueFetch(true, request, *track);
}

void NimbTVViewModel::selectSecondarySubtitle(const std::optional<QString> &trackID)
{
    const quint64 request = ++m_secondaryCueRequest;
    setSecondarySubtitleID(trackID);
    setSecondarySubtitleCues({});
    setActiveSecondaryCue(std::nullopt);
    if (!trackID)
        return;
    if (const TVSubtitleTrackInfo *track = availableTrack(m_availableSubtitles, *trackID))
        runSubtitleCueFetch(false, request, *track);
}

void NimbTVViewModel::selectPrimarySubtitleTrack(const QString &trackID)
{
    // An empty id turns the line off.
    selectPrimarySubtitle(trackID.isEmpty() ? std::nullopt : std::optional<QString>(trackID));
}

void NimbTVViewModel::selectSecondarySubtitleTrack(const QString &trackID)
{
    selectSecondarySubtitle(trackID.isEmpty() ? std::nullopt : std::optional<QString>(trackID));
}

// Track and number are taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> NimbTVViewModel::runSubtitleCueFetch(bool primaryLine, quint64 request, TVSubtitleTrackInfo track)
{
    // The view model may be destroyed during the wait, so this guard is tested before any member
    // is touched again.
    QPointer<NimbTVViewModel> self(this);
    QPointer<YouTubeDiscoveryService> discovery(m_discovery);
    if (!discovery)
        co_return;
    auto fetch = discovery->fetchSubtitleCues(track);
    QList<TVSubtitleCue> cues = co_await fetch;
    if (!self)
        co_return;
    // The selection number changes with every selection of that line and with
    // every new programme, so cues of an earlier choice (even one with the same
    // track id on another programme) are dropped here.
    if (primaryLine) {
        if (request != m_primaryCueRequest || m_primarySubtitleID != track.id)
            co_return;
        setPrimarySubtitleCues(cues);
    } else {
        if (request != m_secondaryCueRequest || m_secondarySubtitleID != track.id)
            co_return;
        setSecondarySubtitleCues(cues);
    }
}

void NimbTVViewModel::loadSponsorSegmentsIfNeeded(const TVProgram &program, const TVChannel &channel)
{
    // The general setting and the channel's own filter must both allow it.
    if (!m_services->settings().sponsorBlockEnabled || !channel.filter.sponsorBlockEnabled)
        return;
    if (program.isLive || program.sourceKind == TVChannelSourceKind::iptvStream)
        return;
    runSponsorSegmentFetch(program);
}

QCoro::Task<void> NimbTVViewModel::runSponsorSegmentFetch(TVProgram program)
{
    QPointer<NimbTVViewModel> self(this);
    QPointer<SponsorBlockService> service(m_sponsorBlock);
    if (!service)
        co_return;
    auto fetch = service->fetchSegments(program.id);
    QList<SponsorSegment> segments = co_await fetch;
    if (!self)
        co_return;
    // The slot may have moved on during the download: segments fetched for programme A are dropped
    // if B, or nothing, is loaded by now.
    const std::optional<TVProgram> loaded = m_primarySlot ? m_primarySlot->program() : std::nullopt;
    if (!loaded || loaded->id != program.id)
        co_return;
    setSponsorSegments(segments);
}
