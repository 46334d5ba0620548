// The stage's construction, the primary slot's callbacks, its published
// state, the channel and programme it is on, and teardown.

#include "TVStageController.h"

#include "NimbAppLogger.h"
#include "NimbText.h"
#include "TVTimeshiftService.h"

// Owns the primary slot and connects it to the stage: player callbacks come in through
// wirePrimarySlot, and pictures go out through loadOnStage. What the stage shows is held in
// members that change through setters, each sending its signal only for a new value, and signals
// wired here refresh the display and withdraw old messages. Settings, clock, profile and sound
// come from the functions in m_in, which are filled in after construction; several readers fall
// back to a default while one is not set. tearDown cancels waiting tasks before it closes the
// slot.
TVStageController::TVStageController(YouTubeDiscoveryService *discovery, SponsorBlockService *sponsorBlock,
                                     TVTimeshiftService *timeshift, NimbAppLogger &logger,
                                     TVPlaybackBackend::SinkFactory primaryVideoSinks, QObject *parent)
    : QObject(parent)
    , m_discovery(discovery)
    , m_sponsorBlock(sponsorBlock)
    , m_timeshift(timeshift)
    , m_logger(&logger)
    , m_language(NimbLanguage::current())
    , m_timers(TVTimerSource::system())
{
    m_primarySlot = new TVSlotPlayer(0, std::move(primaryVideoSinks), {}, this);
    // The main picture's channel is the one live rewind buffers and the user
    // records most: one download of each segment feeds them all.
    m_primarySlot->setRelaysLiveHLS(true);
    wirePrimarySlot();
    // What the stage shows follows its world channel and the slot's programme.
    connect(this, &TVStageController::activeWorldChannelChanged, this, &TVStageController::refreshNowShowing);
    connect(m_primarySlot, &TVSlotPlayer::programChanged, this, &TVStageController::refreshNowShowing);
    // Leaving a world channel (for another, a profile channel or nothing) ends its messages.
    connect(
        this, &TVStageController::activeWorldChannelChanged, this, &TVStageController::withdrawMessagesOfLeftChannel);
}

TVStageController::~TVStageController() = default;

// The callbacks are plain function members that Qt does not disconnect when the stage dies, so
// each tests a QPointer before using it.
void TVStageController::wirePrimarySlot()
{
    QPointer<TVStageController> self(this);
    m_primarySlot->onPlaybackEnded = [self](int) {
        if (self)
            emit self->playbackEnded();
    };
    m_primarySlot->onStreamIssue = [self](int slotIndex, const std::optional<QString> &reason) {
        if (self)
            self->handleStreamIssue(slotIndex, reason);
    };
    m_primarySlot->onTimeTick = [self](int, double seconds) {
        if (self)
            self->handlePrimaryPlaybackTick(seconds);
    };
    m_primarySlot->onLiveStreamReady = [self](const QUrl &url, const QMap<QString, QString> &headers) {
        if (!self)
            return;
        self->noteLiveStreamReady();
        self->startTimeshiftForActiveLiveStreamIfEnabled(url, headers);
        // The pointer is tested again because the calls above may have led to the stage's
        // destruction. Index 0 is the first stream and needs no report; from 1 on, a mirror has
        // proved to work.
        if (self && self->m_activeWorldChannel && self->m_activeWorldStreamIndex >= 1)
            emit self->worldMirrorWorked(self->m_activeWorldChannel->id, self->m_activeWorldStreamIndex);
    };
    m_primarySlot->onLiveStreamCleared = [self] {
        if (self && self->m_timeshift)
            self->m_timeshift->stopAndClean();
    };

    // A live stream that starts or resumes playing while no buffer runs starts
    // live rewind (the settings are read once the inputs are in).
    connect(m_primarySlot, &TVSlotPlayer::isPlayingChanged, this, [this] {
        TVSlotPlayer *slot = m_primarySlot;
        // A buffer already running is left alone, so pausing and resuming does not start it
        // afresh. Timeshift playback is excluded because there the slot plays the buffer itself
        // rather than the live stream.
        if (slot->isPlaying() && m_in.settings && settings().timeshiftEnabled && slot->isLiveStream()
            && !slot->isTimeshiftPlayback() && m_timeshift && !m_timeshift->isBuffering() && slot->currentStreamURL()) {
            startTimeshiftForActiveLiveStreamIfEnabled(*slot->currentStreamURL(), slot->currentHTTPHeaders());
        }
    });
}

void TVStageController::tearDown()
{
    // Cancelled before the slot is torn down, so a search that resumes later sees its cancelled
    // handle and does not load into a closed slot.
    for (const TVTaskHandle &task : {m_tuneTask, m_reconnectTask, m_reconnectCounterResetTask})
        cancelTask(task);
    m_tuneTask.reset();
    m_primarySlot->tearDown();
}

QString TVStageController::t(const QString &en, const QString &tr) const
{
    return nimbText(en, tr, m_language);
}

// An injected clock takes precedence; otherwise the current time in UTC is used.
QDateTime TVStageController::now() const
{
    return m_in.now ? m_in.now() : QDateTime::currentDateTimeUtc();
}

const TVComfortSettings &TVStageController::settings() const
{
    // Static because the method returns a reference, which must stay valid after the call while no
    // settings input is set.
    static const TVComfortSettings defaults{};
    return m_in.settings ? m_in.settings() : defaults;
}

// The single way from the stage into the primary slot. Missing inputs mean not muted and a default
// sound configuration, and the slot's own volume is passed back in so that a channel change keeps
// it.
void TVStageController::loadOnStage(const ResolvedBroadcastStream &stream, std::optional<QUuid> channelID,
                                    const TVProgram &program, std::optional<double> seekTo)
{
    const bool muted = m_in.stageMutedByFocus && m_in.stageMutedByFocus();
    const TVAudioDSPConfig dsp = m_in.audioDSPConfig ? m_in.audioDSPConfig() : TVAudioDSPConfig{};
    m_primarySlot->load(stream, channelID, program, seekTo, dsp, muted, m_primarySlot->volume());
}

// ---------------------------------------------------------------------------
// The stage's channel and programme

std::optional<QUuid> TVStageController::activeChannelID() const
{
    return m_in.stageChannelID ? m_in.stageChannelID() : std::nullopt;
}

// The position of the profile's active channel in its channel list. Empty when there is no profile
// input, no active id, or an id that is no longer in the list.
std::optional<int> TVStageController::activeChannelIndex() const
{
    if (!m_in.activeProfile)
        return std::nullopt;
    const TVProfile profile = m_in.activeProfile();
    if (!profile.activeChannelID)
        return std::nullopt;
    for (qsizetype i = 0; i < profile.channels.size(); ++i) {
        if (profile.channels.at(i).id == *profile.activeChannelID)
            return int(i);
    }
    return std::nullopt;
}

std::optional<TVChannel> TVStageController::activeChannel() const
{
    const auto index = activeChannelIndex();
    if (!index)
        return std::nullopt;
    // An index implies that the profile input is set, so it is called without a test. The profile
    // is read a second time here, so both reads must give the same channel list.
    return m_in.activeProfile().channels.at(*index);
}

// What the slot has loaded comes first; the profile channel's current programme serves only while
// the slot has none.
std::optional<TVProgram> TVStageController::activeProgram() const
{
    if (auto program = m_primarySlot->program())
        return program;
    if (const auto channel = activeChannel())
        return channel->currentProgram();
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Published state: each setter stores and notifies only a changed value

QVariant TVStageController::activeWorldChannelQml() const
{
    // An invalid QVariant, which QML sees as undefined, stands for no channel.
    return m_activeWorldChannel ? QVariant(m_activeWorldChannel->toJson().toVariantMap()) : QVariant();
}

QVariant TVStageController::lastWorldChannelQml() const
{
    return m_lastWorldChannel ? QVariant(m_lastWorldChannel->toJson().toVariantMap()) : QVariant();
}

QVariantList TVStageController::activeChaptersQml() const
{
    QVariantList list;
    for (const auto &item : m_activeChapters)
        list.append(item.toJson().toVariantMap());
    return list;
}

QVariant TVStageController::currentChapterQml() const
{
    return m_currentChapter ? QVariant(m_currentChapter->toJson().toVariantMap()) : QVariant();
}

QVariantList TVStageController::availableSubtitlesQml() const
{
    QVariantList list;
    for (const auto &item : m_availableSubtitles)
        list.append(item.toJson().toVariantMap());
    return list;
}

namespace {

// Stores `value` in `member` and sends `changed` when they differ.
template <typename T, typename Signal>
void assign(TVStageController *stage, T &member, const T &value, Signal changed)
{
    // An equal value ends here, so setting the same value twice sends one signal. This also stops
    // a loop in which a slot writes back the value it was just told of.
    if (member == value)
        return;
    // Stored before the signal, because directly connected slots run inside the emit and must read
    // the new value.
    member = value;
    emit(stage->*changed)();
}

} // namespace

void TVStageController::setIsTuning(bool value)
{
    assign(this, m_isTuning, value, &TVStageController::isTuningChanged);
}

// The whole record is compared, not just the id. A corrected record that differs from the stored
// one therefore notifies too, and both slots wired to this signal in the constructor run again.
void TVStageController::setActiveWorldChannel(const std::optional<WorldIPTVChannel> &value)
{
    assign(this, m_activeWorldChannel, value, &TVStageController::activeWorldChannelChanged);
}

void TVStageController::setActiveWorldStreamIndex(int value)
{
    assign(this, m_activeWorldStreamIndex, value, &TVStageController::activeWorldStreamIndexChanged);
}

void TVStageController::setLastWorldChannel(const std::optional<WorldIPTVChannel> &value)
{
    assign(this, m_lastWorldChannel, value, &TVStageController::lastWorldChannelChanged);
}

// Changes the published address only; cancelling a waiting tune or clearing the stage is up to the
// caller.
void TVStageController::setActiveWebBroadcastURL(const std::optional<QUrl> &value)
{
    assign(this, m_activeWebBroadcastURL, value, &TVStageController::activeWebBroadcastURLChanged);
}

void TVStageController::setActiveWebBroadcastTitle(const std::optional<QString> &value)
{
    assign(this, m_activeWebBroadcastTitle, value, &TVStageController::activeWebBroadcastTitleChanged);
}

void TVStageController::setActiveChapters(const QList<TVChapter> &value)
{
    assign(this, m_activeChapters, value, &TVStageController::activeChaptersChanged);
}

void TVStageController::setCurrentChapter(const std::optional<TVChapter> &value)
{
    assign(this, m_currentChapter, value, &TVStageController::currentChapterChanged);
}

void TVStageController::setAvailableSubtitles(const QList<TVSubtitleTrackInfo> &value)
{
    assign(this, m_availableSubtitles, value, &TVStageController::availableSubtitlesChanged);
}

// Records which track is chosen and nothing more; the cue list and the active cue have setters of
// their own.
void TVStageController::setPrimarySubtitleID(const std::optional<QString> &value)
{
    assign(this, m_primarySubtitleID, value, &TVStageController::primarySubtitleIDChanged);
}

void TVStageController::setSecondarySubtitleID(const std::optional<QString> &value)
{
    assign(this, m_secondarySubtitleID, value, &TVStageController::secondarySubtitleIDChanged);
}

void TVStageController::setPrimarySubtitleCues(const QList<TVSubtitleCue> &value)
{
    assign(this, m_primarySubtitleCues, value, &TVStageController::primarySubtitleCuesChanged);
}

void TVStageController::setSecondarySubtitleCues(const QList<TVSubtitleCue> &value)
{
    assign(this, m_secondarySubtitleCues, value, &TVStageController::secondarySubtitleCuesChanged);
}

// The same cue passed again sends nothing, so a caller can hand over the current cue repeatedly
// without redrawing it.
void TVStageController::setActivePrimaryCue(const std::optional<TVSubtitleCue> &value)
{
    assign(this, m_activePrimaryCue, value, &TVStageController::activePrimaryCueChanged);
}

void TVStageController::setActiveSecondaryCue(const std::optional<TVSubtitleCue> &value)
{
    assign(this, m_activeSecondaryCue, value, &TVStageController::activeSecondaryCueChanged);
}

void TVStageController::setSponsorSegments(const QList<SponsorSegment> &value)
{
    assign(this, m_sponsorSegments, value, &TVStageController::sponsorSegmentsChanged);
}

// ---------------------------------------------------------------------------
// What the other areas ask of the stage

void TVStageController::showWebPageFromWall(const std::optional<QUrl> &page, const std::optional<QString> &title)
{
    // A page expanded from a tile replaces the stage's channel as the user's
    // own open does: a tune or reconnect still waiting must not take it back.
    if (page)
        clearMainStageForWebPage();
    // Without a page this just clears the address and leaves the stage's channel alone. The
    // address is published before the title, so between the two signals a listener sees the new
    // page with the old title.
    setActiveWebBroadcastURL(page);
    setActiveWebBroadcastTitle(title);
}

// Takes over the record alone: no stream is loaded, and the stream index and last channel stay as
// they were.
void TVStageController::takeWorldChannelFromWall(const std::optional<WorldIPTVChannel> &channel)
{
    setActiveWorldChannel(channel);
}

void TVStageController::clearForRecordingPlayback()
{
    // Comes first so that a waiting tune or reconnect cannot put its channel back over the
    // recording. The last world channel is kept, so switching back to it still works afterwards.
    cancelPendingMainStageTunes();
    setActiveWebBroadcastURL(std::nullopt);
    setActiveWebBroadcastTitle(std::nullopt);
    setActiveWorldChannel(std::nullopt);
    clearProgramOverlays();
}

// Stops the picture and clears what belonged to its programme. The world channel and the web page
// are not touched here.
void TVStageController::clearForNoChannel()
{
    m_primarySlot->stopAndClear();
    clearProgramOverlays();
}

// Removes the lines on display, while the chosen tracks and their cue lists stay in place.
void TVStageController::clearActiveCues()
{
    setActivePrimaryCue(std::nullopt);
    setActiveSecondaryCue(std::nullopt);
}
