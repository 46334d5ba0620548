// Programme overlays of the main stage: chapters, subtitle tracks and their
// cues, SponsorBlock segments. Reset at every tune, filled after a stream is
// loaded, and followed along the primary slot's clock.

#include "TVStageController.h"

#include "SponsorBlockService.h"
#include "TVSlotPlayer.h"
#include "TVSubtitleParser.h"
#include "YouTubeDiscoveryService.h"

void TVStageController::clearProgramOverlays()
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
    m_lastSkippedSponsorID.reset();
}

void TVStageController::loadPreferredSubtitles(const QList<TVSubtitleTrackInfo> &tracks)
{
    if (tracks.isEmpty())
        return;
    const auto primaryIt = std::find_if(tracks.cbegin(), tracks.cend(), [this](const TVSubtitleTrackInfo &track) {
        return track.languageCode == settings().preferredPrimarySubLang;
    });
    const TVSubtitleTrackInfo primary = primaryIt != tracks.cend() ? *primaryIt : tracks.first();
    const auto secondaryIt = std::find_if(tracks.cbegin(), tracks.cend(), [this, &primary](const TVSubtitleTrackInfo &track) {
        return track.languageCode == settings().preferredSecondarySubLang && track.id != primary.id;
    });

    selectPrimarySubtitle(primary.id);
    if (settings().dualSubtitlesEnabled && secondaryIt != tracks.cend())
        selectSecondarySubtitle(secondaryIt->id);
}

namespace {

template <typename T>
bool sameCueOrChapter(const std::optional<T> &a, const std::optional<T> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || a->id == b->id;
}

// The offered track with this id; nullptr when the stream offers none.
const TVSubtitleTrackInfo *availableTrack(const QList<TVSubtitleTrackInfo> &tracks, const QString &id)
{
    const auto track = std::find_if(tracks.cbegin(), tracks.cend(), [&id](const TVSubtitleTrackInfo &t) { return t.id == id; });
    return track == tracks.cend() ? nullptr : &*track;
}

} // namespace

void TVStageController::selectPrimarySubtitle(const std::optional<QString> &trackID)
{
    const quint64 request = ++m_primaryCueRequest;
    setPrimarySubtitleID(trackID);
    setPrimarySubtitleCues({});
    setActivePrimaryCue(std::nullopt);
    if (!trackID)
        return;
    if (const TVSubtitleTrackInfo *track = availableTrack(m_availableSubtitles, *trackID))
        runSubtitleCueFetch(true, request, *track);
}

void TVStageController::selectSecondarySubtitle(const std::optional<QString> &trackID)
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

QCoro::Task<void> TVStageController::runSubtitleCueFetch(bool primaryLine, quint64 request, TVSubtitleTrackInfo track)
{
    QPointer<TVStageController> self(this);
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

void TVStageController::loadSponsorSegmentsIfNeeded(const TVProgram &program, const TVChannel &channel)
{
    if (!settings().sponsorBlockEnabled || !channel.filter.sponsorBlockEnabled)
        return;
    if (program.isLive || program.sourceKind == TVChannelSourceKind::iptvStream)
        return;
    runSponsorSegmentFetch(program);
}

QCoro::Task<void> TVStageController::runSponsorSegmentFetch(TVProgram program)
{
    QPointer<TVStageController> self(this);
    QPointer<SponsorBlockService> service(m_sponsorBlock);
    if (!service)
        co_return;
    auto fetch = service->fetchSegments(program.id);
    QList<SponsorSegment> segments = co_await fetch;
    if (!self)
        co_return;
    const std::optional<TVProgram> loaded = m_primarySlot ? m_primarySlot->program() : std::nullopt;
    if (!loaded || loaded->id != program.id)
        co_return;
    setSponsorSegments(segments);
}

// The cue lines, the chapter and the segment skip follow the primary slot's clock.
void TVStageController::handlePrimaryPlaybackTick(double seconds)
{
    // Subtitle cues: written only when the shown cue's identity changes.
    if (settings().subtitlesEnabled) {
        const auto primary = TVSubtitleParser::activeCue(m_primarySubtitleCues, seconds);
        if (!sameCueOrChapter(primary, m_activePrimaryCue))
            setActivePrimaryCue(primary);
        if (settings().dualSubtitlesEnabled) {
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
    if (!settings().sponsorBlockEnabled)
        return;
    if (const auto channel = activeChannel(); channel && !channel->filter.sponsorBlockEnabled)
        return;
    if (m_primarySlot->isLiveStream() || m_sponsorSegments.isEmpty())
        return;
    for (const SponsorSegment &segment : std::as_const(m_sponsorSegments)) {
        if (segment.startTime <= seconds && seconds < segment.endTime - 0.8 && m_lastSkippedSponsorID != segment.id) {
            m_lastSkippedSponsorID = segment.id;
            m_primarySlot->seek(segment.endTime);
            const QString name = segment.localizedCategoryName(m_language);
            toast(t(QStringLiteral("Skipped ") + name + QStringLiteral(" segment"),
                name + QStringLiteral(" bölümü atlandı")));
            return;
        }
    }
}
