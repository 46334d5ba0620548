#pragma once
// TVStageController: the main stage. It owns the primary slot player (slot 0),
// the tune of a profile channel or a world channel on it (the tune task, the
// zap burst's timing), the stage's world channel, its web page, the stream
// issue policy (failover, reconnects and their bookkeeping), live rewind and
// replay clips, frame capture and the playback rate, the broadcast sources,
// and the programme overlays: chapters, subtitle tracks and cues, sponsor
// segments.
//
// What it reads of the other areas (the active profile and the stage's channel
// in it, the walls, the world catalog, the comfort settings, the clock) comes
// in through the Inputs the view model installs once (wireStage()); what it
// asks of them (record the channel tuned, write a profile's programmes, close
// the guide, show the banner, put a channel in a tile, toasts, ...) goes out
// as signals the view model connects in the same place. It never reaches the
// view model itself. A zap copies no profile: the library is told which
// channel the stage is on (stageChannelTuned), nothing else.
//
// Every setter compares before it emits; each property has its own notify.
//
// Threading: GUI thread only. The tune, the YouTube Live search, reconnect
// pauses, cue and segment downloads and clip exports are QCoro coroutines on
// the GUI thread holding the object through a QPointer (and a TVTaskHandle
// where a newer run replaces an older); after every wait they end without
// effect when either is gone or cancelled.
// Ownership: a child QObject of the view model; owns the primary slot player.
// The discovery, SponsorBlock and rewind-buffer services and the logger are
// the application's (non-owning, never replaced).
// Error contract: nothing throws; failures reach the user as toastRequested.

#include "NimbLanguage.h"
#include "NimbTVViewModelTypes.h"
#include "TVBroadcastSourceResolver.h"
#include "TVComfortSettings.h"
#include "TVPlaybackRecords.h"
#include "TVProfile.h"
#include "TVSlotPlayer.h"
#include "TVStageChannel.h"
#include "TVStageFailoverMemory.h"
#include "TVStageInputs.h"
#include "TVStageNowShowing.h"
#include "TVTimerSource.h"
#include "WorldIPTVChannelSelection.h"
#include "XMLTVGuide.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class NimbAppLogger;
class SponsorBlockService;
class TVTimeshiftService;
class YouTubeDiscoveryService;
struct TVRecordingOutcome;

class TVStageController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TVSlotPlayer *primarySlot READ primarySlot CONSTANT)
    Q_PROPERTY(bool isTuning READ isTuning NOTIFY isTuningChanged)
    Q_PROPERTY(QVariant activeWorldChannel READ activeWorldChannelQml NOTIFY activeWorldChannelChanged)
    Q_PROPERTY(int activeWorldStreamIndex READ activeWorldStreamIndex NOTIFY activeWorldStreamIndexChanged)
    Q_PROPERTY(QVariant lastWorldChannel READ lastWorldChannelQml NOTIFY lastWorldChannelChanged)
    Q_PROPERTY(QUrl activeWebBroadcastURL READ activeWebBroadcastURLQml NOTIFY activeWebBroadcastURLChanged)
    Q_PROPERTY(QString activeWebBroadcastTitle READ activeWebBroadcastTitleQml NOTIFY activeWebBroadcastTitleChanged)
    Q_PROPERTY(QVariantList activeChapters READ activeChaptersQml NOTIFY activeChaptersChanged)
    Q_PROPERTY(QVariant currentChapter READ currentChapterQml NOTIFY currentChapterChanged)
    Q_PROPERTY(QVariantList availableSubtitles READ availableSubtitlesQml NOTIFY availableSubtitlesChanged)
    Q_PROPERTY(QString primarySubtitleID READ primarySubtitleIDQml NOTIFY primarySubtitleIDChanged)
    Q_PROPERTY(QString secondarySubtitleID READ secondarySubtitleIDQml NOTIFY secondarySubtitleIDChanged)
    Q_PROPERTY(QVariant activePrimaryCue READ activePrimaryCueQml NOTIFY activePrimaryCueChanged)
    Q_PROPERTY(QVariant activeSecondaryCue READ activeSecondaryCueQml NOTIFY activeSecondaryCueChanged)
    Q_PROPERTY(QVariant sponsorSegments READ sponsorSegmentsQml NOTIFY sponsorSegmentsChanged)
    // What the stage shows (refreshNowShowing()); -1 and empty texts when nothing.
    Q_PROPERTY(int activeChannelIndex READ activeChannelIndexQml NOTIFY activeChannelIndexChanged)
    Q_PROPERTY(QVariant activeChannel READ activeChannelQml NOTIFY activeChannelChanged)
    Q_PROPERTY(QVariant activeProgram READ activeProgramQml NOTIFY activeProgramChanged)
    Q_PROPERTY(QString activeChannelName READ activeChannelName NOTIFY activeChannelNameChanged)
    Q_PROPERTY(QString activeChannelNumberText READ activeChannelNumberText NOTIFY activeChannelNumberTextChanged)
    Q_PROPERTY(QString activeProgramTitle READ activeProgramTitle NOTIFY activeProgramTitleChanged)
    Q_PROPERTY(QString activeProgramCreator READ activeProgramCreator NOTIFY activeProgramCreatorChanged)
    Q_PROPERTY(QString currentBroadcastDisplayName READ currentBroadcastDisplayName
                   NOTIFY currentBroadcastDisplayNameChanged)
    Q_PROPERTY(QString liveBroadcastTitle READ liveBroadcastTitle NOTIFY liveBroadcastTitleChanged)
    Q_PROPERTY(bool isActiveProgramFavorite READ isActiveProgramFavorite NOTIFY isActiveProgramFavoriteChanged)
    Q_PROPERTY(bool isActiveWorldChannelPinned READ isActiveWorldChannelPinned
                   NOTIFY isActiveWorldChannelPinnedChanged)

public:
    // What the stage reads from the other areas (TVStageInputs.h).
    using Inputs = TVStageInputs;

    // `primaryVideoSinks` makes the video sink of each pipeline of the primary
    // slot (none lets playbin3 choose).
    TVStageController(YouTubeDiscoveryService *discovery, SponsorBlockService *sponsorBlock,
                      TVTimeshiftService *timeshift, NimbAppLogger &logger,
                      TVPlaybackBackend::SinkFactory primaryVideoSinks = {}, QObject *parent = nullptr);
    ~TVStageController() override;

    // ---- What the other areas hand in ----
    // Installing the inputs works out what the stage shows.
    void setInputs(Inputs inputs);
    void setLanguage(NimbLanguage language) { m_language = language; }
    // The source of reconnect pauses and of the counter's reset (tests step it).
    void setTimerSource(std::shared_ptr<TVTimerSource> timers) { m_timers = std::move(timers); }
    // Cancels every task and stops the primary slot for good; lets go of the tune task.
    void tearDown();
    bool holdsTuneTask() const { return m_tuneTask != nullptr; }

    TVSlotPlayer *primarySlot() const { return m_primarySlot; }

    // ---- The stage's channel and programme (read through the library) ----
    std::optional<QUuid> activeChannelID() const;
    std::optional<int> activeChannelIndex() const;
    std::optional<TVChannel> activeChannel() const;
    // The primary slot's programme, else the active channel's current one.
    std::optional<TVProgram> activeProgram() const;
    // The guide's schedule of the world channel, else the profile channel, on the stage.
    std::optional<XMLTVChannelSchedule> xmltvScheduleForActiveBroadcast() const;

    // ---- What the stage shows, as published (+NowShowing.cpp) ----
    // Works it out again and announces each property whose value changed. The
    // stage calls it when its world channel or the slot's programme changes;
    // the view model when the library's side of it does (wireStage()).
    void refreshNowShowing();
    int activeChannelIndexQml() const { return m_nowShowing.channelIndex.value_or(-1); }
    QVariant activeChannelQml() const;
    QVariant activeProgramQml() const;
    QString activeChannelName() const;
    QString activeChannelNumberText() const;
    QString activeProgramTitle() const;
    QString activeProgramCreator() const;
    QString currentBroadcastDisplayName() const { return m_nowShowing.broadcastDisplayName; }
    QString liveBroadcastTitle() const { return m_nowShowing.liveBroadcastTitle; }
    // The like button: the programme is a favourite; the pin button: the world
    // channel is already a channel of the active profile.
    bool isActiveProgramFavorite() const { return m_nowShowing.isProgramFavorite; }
    bool isActiveWorldChannelPinned() const { return m_nowShowing.isWorldChannelPinned; }

    // ---- Published state ----
    bool isTuning() const { return m_isTuning; }
    const std::optional<WorldIPTVChannel> &activeWorldChannel() const { return m_activeWorldChannel; }
    QVariant activeWorldChannelQml() const;
    int activeWorldStreamIndex() const { return m_activeWorldStreamIndex; }
    const std::optional<WorldIPTVChannel> &lastWorldChannel() const { return m_lastWorldChannel; }
    QVariant lastWorldChannelQml() const;
    const std::optional<QUrl> &activeWebBroadcastURL() const { return m_activeWebBroadcastURL; }
    QUrl activeWebBroadcastURLQml() const { return m_activeWebBroadcastURL.value_or(QUrl()); }
    const std::optional<QString> &activeWebBroadcastTitle() const { return m_activeWebBroadcastTitle; }
    QString activeWebBroadcastTitleQml() const { return m_activeWebBroadcastTitle.value_or(QString()); }
    const QList<TVChapter> &activeChapters() const { return m_activeChapters; }
    QVariantList activeChaptersQml() const;
    const std::optional<TVChapter> &currentChapter() const { return m_currentChapter; }
    QVariant currentChapterQml() const;
    const QList<TVSubtitleTrackInfo> &availableSubtitles() const { return m_availableSubtitles; }
    QVariantList availableSubtitlesQml() const;
    const std::optional<QString> &primarySubtitleID() const { return m_primarySubtitleID; }
    QString primarySubtitleIDQml() const { return m_primarySubtitleID.value_or(QString()); }
    const std::optional<QString> &secondarySubtitleID() const { return m_secondarySubtitleID; }
    QString secondarySubtitleIDQml() const { return m_secondarySubtitleID.value_or(QString()); }
    const QList<TVSubtitleCue> &primarySubtitleCues() const { return m_primarySubtitleCues; }
    const QList<TVSubtitleCue> &secondarySubtitleCues() const { return m_secondarySubtitleCues; }
    const std::optional<TVSubtitleCue> &activePrimaryCue() const { return m_activePrimaryCue; }
    QVariant activePrimaryCueQml() const { return QVariant::fromValue(m_activePrimaryCue); }
    const std::optional<TVSubtitleCue> &activeSecondaryCue() const { return m_activeSecondaryCue; }
    QVariant activeSecondaryCueQml() const { return QVariant::fromValue(m_activeSecondaryCue); }
    const QList<SponsorSegment> &sponsorSegments() const { return m_sponsorSegments; }
    QVariant sponsorSegmentsQml() const { return QVariant::fromValue(m_sponsorSegments); }
    // Each stores and notifies only a changed value.
    void setIsTuning(bool value);
    void setActiveWorldChannel(const std::optional<WorldIPTVChannel> &value);
    void setActiveWorldStreamIndex(int value);
    void setLastWorldChannel(const std::optional<WorldIPTVChannel> &value);
    void setActiveWebBroadcastURL(const std::optional<QUrl> &value);
    void setActiveWebBroadcastTitle(const std::optional<QString> &value);
    void setActiveChapters(const QList<TVChapter> &value);
    void setCurrentChapter(const std::optional<TVChapter> &value);
    void setAvailableSubtitles(const QList<TVSubtitleTrackInfo> &value);
    void setPrimarySubtitleID(const std::optional<QString> &value);
    void setSecondarySubtitleID(const std::optional<QString> &value);
    void setPrimarySubtitleCues(const QList<TVSubtitleCue> &value);
    void setSecondarySubtitleCues(const QList<TVSubtitleCue> &value);
    void setActivePrimaryCue(const std::optional<TVSubtitleCue> &value);
    void setActiveSecondaryCue(const std::optional<TVSubtitleCue> &value);
    void setSponsorSegments(const QList<SponsorSegment> &value);

    // ---- Tuning, zapping and programme stepping (+Channels.cpp) ----
    // Without a slot index a focused secondary tile takes a plain tune; any
    // index keeps it on the main stage. A channel whose catalog twin prefers
    // its web player shows that page instead.
    void tuneChannel(const QUuid &id, std::optional<int> programIndex = std::nullopt,
                     bool forceStartFromBeginning = false, std::optional<int> targetSlotIndex = std::nullopt);
    Q_INVOKABLE void tuneChannelID(const QUuid &id) { tuneChannel(id); }
    // One programme of a channel, from its beginning.
    Q_INVOKABLE void tuneChannelProgram(const QUuid &id, int programIndex) { tuneChannel(id, programIndex, true); }
    // True when the channel is in the active profile and its programme list was
    // kept or freshly stored; false when it is missing or the fetch failed.
    QCoro::Task<bool> populateChannelIfNeeded(QUuid channelID, bool forceRefresh);
    void prefetchNeighborStreams();
    Q_INVOKABLE void zapChannel(int delta);
    // The held zap key was let go: the channel where the keys came to rest
    // loads now, without the quiet time that otherwise tells the end of a burst
    // (remotes that send no release still wait for it).
    Q_INVOKABLE void zapKeysReleased() { m_zapKeysReleased = true; }
    // The quiet time after which zaps that follow one another faster than it
    // count as one burst that has come to rest (tests lengthen it).
    void setZapQuietTimeMs(int ms) { m_zapQuietMs = std::max(1, ms); }
    Q_INVOKABLE void switchToLastChannel();
    Q_INVOKABLE void surfRandomChannel();
    Q_INVOKABLE void tuneChannelNumber(int number);
    Q_INVOKABLE void previousProgram();
    Q_INVOKABLE void nextProgram();
    static constexpr int programFetchLimit = 16;
    static constexpr double liveProgramListStaleSeconds = 7200;
    // What a discovery or stream-resolution call threw, for a toast; the tool's
    // own words go to the log.
    QString discoveryFailureText(const std::exception_ptr &error) const;

    // ---- The stage's web page ----
    // A new tune replaces the one still resolving and any reconnect waiting.
    void cancelPendingMainStageTunes();
    // The stage stops showing a web page (its own or the walls' tile 0).
    void leaveMainStageWebMode();
    // A wall's request: the stage shows this page (or none), or this world channel.
    void showWebPageFromWall(const std::optional<QUrl> &page, const std::optional<QString> &title);
    void takeWorldChannelFromWall(const std::optional<WorldIPTVChannel> &channel);
    // A new profile became the active one: its channels come next, no world channel.
    void forgetWorldChannel() { setActiveWorldChannel(std::nullopt); }
    // A recording takes the stage: no pending tune, page, world channel or overlay.
    void clearForRecordingPlayback();
    // The stage has no channel left to play: the slot stopped, overlays cleared.
    void clearForNoChannel();

    // ---- World channels on the stage (+World.cpp) ----
    // Plays one stream of a world channel on the main stage (without a slot index
    // a focused tile takes it). At stream 0 one without a usable stream (none, all
    // dead, degraded) opens its web player; without either, a YouTube Live search.
    void tuneWorldChannel(const WorldIPTVChannel &channel, int streamIndex = 0, bool useHTTPFallback = false,
                          std::optional<int> targetSlotIndex = std::nullopt);
    Q_INVOKABLE void tuneWorldChannelID(const QString &worldChannelID, int streamIndex = 0);
    void zapWorldChannel(int delta);
    void switchToLastWorldChannel();
    Q_INVOKABLE void surfRandomWorldChannel();
    // Re-tunes the playing world channel on another of its streams, with a
    // toast; nothing without one or for an index outside its streams.
    Q_INVOKABLE void switchActiveWorldStreamMirror(int streamIndex);
    // Searches YouTube for the channel's live broadcast (as the tune task) and plays it.
    void tuneWorldChannelViaYouTubeLive(const WorldIPTVChannel &channel);
    Q_INVOKABLE void tuneWorldChannelIDViaYouTubeLive(const QString &worldChannelID);
    // The channel's web player as the stage's world channel (without one, an error toast).
    void openOfficialWebBroadcast(const WorldIPTVChannel &channel);
    Q_INVOKABLE void openOfficialWebBroadcastID(const QString &worldChannelID);
    Q_INVOKABLE void closeOfficialWebBroadcast() { leaveMainStageWebMode(); }
    // Whether the channel has a web player the stage can show (an http(s) page).
    bool isOfficialWebPlayerAvailable(const WorldIPTVChannel &channel) const;
    // The catalog twin of a profile channel: guide id, then stream address, then
    // name key (within the channel's country when it has one).
    std::optional<WorldIPTVChannel> linkedWorldChannel(const TVChannel &channel) const;
    // What zapping and surfing walk: the filtered list, else the whole catalog.
    WorldIPTVChannelSelection worldZapList() const;
    // The stage's world channel takes its corrected catalog record, if among them.
    void takeCorrectedWorldChannels(const QHash<QString, WorldIPTVChannel> &corrected);
    // YouTube Live channels of the active profile not looked up for two hours
    // are looked up again, one after the other.
    void refreshStaleYouTubeLiveChannelsInBackground();

    // ---- Broadcast sources (+BroadcastSources.cpp): worked out on every read ----
    QList<TVBroadcastSourceOption> activeBroadcastSources() const;
    std::optional<QString> activeBroadcastSourceID() const;
    QString activeBroadcastSourceBadge() const;
    Q_INVOKABLE void cycleToNextBroadcastSource();
    void switchActiveBroadcastSource(const TVBroadcastSourceOption &option);
    Q_INVOKABLE void switchActiveBroadcastSourceID(const QString &id);
    // The name of what the stage shows: its world channel, profile channel, web page.
    QString stageDisplayName() const;

    // ---- Stream issues and reconnects (+Reconnect.cpp, +Failover.cpp) ----
    // Slot 0's policy: failover first; then the next programme of an on-demand
    // channel, or a reconnect of a live one after 2, 4 and 8 s (world channels
    // 2 and 4 s); at give-up an IPTV channel of the profile is marked dead.
    // Every issue not answered so is an error toast. The counter returns to 0
    // after 30 s of play since the live stream became ready. An issue of a
    // channel the stage has left (its pipeline still in the slot while the
    // next channel's load waits) is only logged, and the messages of a
    // channel are withdrawn (toastWithdrawn) when the stage leaves it.
    void handleStreamIssue(int slotIndex, const std::optional<QString> &reason);
    // Starts the next alternative for the primary slot's failed stream; false
    // when none is left (the reconnect policy takes over).
    bool tryNextStreamMirrorOnFailure();
    static constexpr int profileReconnectAttempts = 3;
    static constexpr int worldReconnectAttempts = 2;
    static constexpr int reconnectCounterResetMs = 30000;
    // What the failover has tried and the reconnects counted (tests set them).
    using FailoverMemory = TVStageFailoverMemory;
    const FailoverMemory &failoverMemory() const { return m_failover; }
    void setFailoverMemory(FailoverMemory memory) { m_failover = std::move(memory); }

    // ---- Live rewind and replay clips (+Timeshift.cpp); primary slot only ----
    int timeshiftBufferMinutes() const;
    // Starts the buffer for that live http(s) source while live rewind is on and
    // ffmpeg exists; a buffer already running for the same address and limits is kept.
    void startTimeshiftForActiveLiveStreamIfEnabled(const QUrl &streamURL, const QMap<QString, QString> &httpHeaders);
    Q_INVOKABLE void setTimeshiftEnabled(bool enabled);
    // Clamped to 1...30 minutes.
    Q_INVOKABLE void setTimeshiftBufferMinutes(int minutes);
    // Back to the live source, the cache emptied, buffering restarted when the
    // slot was playing live.
    Q_INVOKABLE void clearTimeshiftCache();
    // Steps shorter than 1 s count as 1 s.
    Q_INVOKABLE void rewindBroadcast(double seconds);
    Q_INVOKABLE void forwardBroadcast(double seconds);
    // 2.5 s behind live or less means the live edge.
    Q_INVOKABLE void scrubLiveTimeshift(double behindLiveSeconds);
    // Back to live plays the live source again (the rewind player cannot come
    // that near); the buffer keeps running.
    Q_INVOKABLE void returnToLiveEdge();
    // The last `seconds` (at least 10; none: the buffer length) as a clip in
    // the recordings folder; the outcome goes out as recordingFinished.
    Q_INVOKABLE void saveReplayClip() { saveReplayClip(std::nullopt); }
    void saveReplayClip(std::optional<int> seconds);

    // ---- Frame capture and playback rate (+Capture.cpp) ----
    Q_INVOKABLE void captureCurrentFramePNG();
    Q_INVOKABLE void setPlaybackRate(double rate);
    Q_INVOKABLE void stepPlaybackRate(double delta);
    Q_INVOKABLE void cyclePlaybackRate();
    QString formattedPlaybackSpeed() const;
    // World channel, profile channel, programme title, else "NimbTV".
    QString captureLabel() const;

    // ---- Programme overlays (+Overlays.cpp) ----
    // Cue and segment downloads apply their result only while the same track is
    // selected on the same programme (cues) or the same programme is loaded
    // (segments): a late answer never lands on newer state.
    Q_INVOKABLE void clearProgramOverlays();
    // The primary track by the preferred language (else the first) and, with
    // dual subtitles, a different secondary one. Nothing for an empty list.
    void loadPreferredSubtitles(const QList<TVSubtitleTrackInfo> &tracks);
    // None switches that line off.
    void selectPrimarySubtitle(const std::optional<QString> &trackID);
    void selectSecondarySubtitle(const std::optional<QString> &trackID);
    // Segments for an on-demand, non-IPTV programme when both switches are on.
    void loadSponsorSegmentsIfNeeded(const TVProgram &program, const TVChannel &channel);
    // Subtitles were switched off: no cue stays on screen.
    void clearActiveCues();
    // The segment skipped last (never skipped twice in a row); tests set it.
    const std::optional<QString> &lastSkippedSponsorID() const { return m_lastSkippedSponsorID; }
    void setLastSkippedSponsorID(const std::optional<QString> &id) { m_lastSkippedSponsorID = id; }

signals:
    void isTuningChanged();
    void activeWorldChannelChanged();
    void activeWorldStreamIndexChanged();
    void lastWorldChannelChanged();
    void activeWebBroadcastURLChanged();
    void activeWebBroadcastTitleChanged();
    // The web page on the stage was chosen again: a page that failed loads again.
    void webStageReloadRequested();
    void activeChaptersChanged();
    void currentChapterChanged();
    void availableSubtitlesChanged();
    void primarySubtitleIDChanged();
    void secondarySubtitleIDChanged();
    void primarySubtitleCuesChanged();
    void secondarySubtitleCuesChanged();
    void activePrimaryCueChanged();
    void activeSecondaryCueChanged();
    void sponsorSegmentsChanged();
    void activeChannelIndexChanged();
    void activeChannelChanged();
    void activeProgramChanged();
    void activeChannelNameChanged();
    void activeChannelNumberTextChanged();
    void activeProgramTitleChanged();
    void activeProgramCreatorChanged();
    void currentBroadcastDisplayNameChanged();
    void liveBroadcastTitleChanged();
    void isActiveProgramFavoriteChanged();
    void isActiveWorldChannelPinnedChanged();

    // ---- What it asks of the other areas ----
    void toastRequested(const QString &message, bool isError, bool allowUndo);
    // A toast about the channel the stage has just left: hide it if it still shows.
    void toastWithdrawn(const QString &message);
    // The stage moved to this channel of the active profile (the library
    // records it as the stage's channel, the last one before it).
    void stageChannelTuned(const QUuid &id);
    // A programme started playing (the watch history).
    void programWatched(const QString &programID);
    // The chrome: the world atlas, the guide, everything over the stage, the banner.
    void worldAtlasHideRequested();
    void guideHideRequested();
    void overlaysDismissRequested();
    void bannerRequested(bool keepUntilReady);
    // The walls: a channel or world channel for a tile, a tile's zap, the
    // page tile 0 shows.
    void slotChannelRequested(const QUuid &id, int slotIndex);
    void slotWorldChannelRequested(const WorldIPTVChannel &channel, int slotIndex, int streamIndex,
                                   bool useHTTPFallback);
    void slotZapRequested(int slotIndex, int delta);
    void stageTileWebPageRequested(const std::optional<QUrl> &page);
    // The world catalog learned how a channel fares, or which mirror works.
    void worldChannelHealthLearned(const QString &worldChannelID, TVChannelHealthStatus status);
    void worldMirrorWorked(const QString &worldChannelID, int streamIndex);
    // The services: a changed rewind setting (saved), ffmpeg missing, a clip's outcome.
    void settingsChangeRequested(const TVComfortSettings &settings);
    void missingFFmpegAlertRequested();
    void recordingFinished(const TVRecordingOutcome &outcome, const QString &channelName);
    // The primary slot's programme played to its end.
    void playbackEnded();

private:
    QString t(const QString &en, const QString &tr) const;
    QDateTime now() const;
    const TVComfortSettings &settings() const;
    void toast(const QString &message, bool isError = false, bool allowUndo = false)
    {
        emit toastRequested(message, isError, allowUndo);
    }
    TVTimerWait waitFor(int milliseconds, TVTaskHandle token) const { return TVTimerWait{m_timers, milliseconds, token}; }
    void wirePrimarySlot();
    void loadOnStage(const ResolvedBroadcastStream &stream, std::optional<QUuid> channelID, const TVProgram &program,
                     std::optional<double> seekTo);
    TVQualityPreference resolutionQuality(const TVChannel &channel) const;
    bool previousChannelChanged(const QUuid &to) const;
    void clearMainStageForWebPage();
    void showMainStageWebPage(const QUrl &address, const QString &title);
    QCoro::Task<void> runTuneTask(TVTaskHandle token, QUuid id, std::optional<int> programIndex,
                                  bool forceStartFromBeginning, bool waitForKeysToRest);
    // The stage's world channels before a YouTube Live search: a search that
    // fails gives them back, since the stage still plays what it played.
    struct WorldStageBefore
    {
        std::optional<WorldIPTVChannel> active;
        int streamIndex = 0;
        std::optional<WorldIPTVChannel> last;
        // The web page the stage showed, put back when the search fails.
        std::optional<QUrl> webURL;
        std::optional<QString> webTitle;
    };
    QCoro::Task<void> runYouTubeLiveTune(TVTaskHandle token, WorldIPTVChannel channel, TVChannel discovery,
                                         TVQualityPreference quality, WorldStageBefore before);
    // Reconnects.
    void markChannelHealth(const QUuid &id, TVChannelHealthStatus status);
    void noteLiveStreamReady();
    void scheduleReconnect(int pauseMs, std::function<void(TVStageController &)> retune);
    void showStreamIssueToast(const std::optional<QString> &reason);
    // What the stage is on: "world:" and the world channel's id, else the
    // profile channel's id; empty for nothing.
    QString stageOwnerKey() const;
    // The slot still plays a channel the stage has left.
    bool isIssueOfLeftChannel() const;
    // A toast about the stage's channel, withdrawn when the stage leaves it.
    void channelToast(const QString &message, bool isError);
    void withdrawMessagesOfLeftChannel();
    static bool isStall(const std::optional<QString> &reason);
    QString issueHeadline(const std::optional<QString> &reason) const;
    void takeStageOffAir(const QString &why);
    // Live rewind: in timeshift playback, reload the live source; false when
    // the slot has none to reload (no address or programme).
    bool leaveTimeshiftForLiveSource();
    // Overlays.
    void handlePrimaryPlaybackTick(double seconds);
    QCoro::Task<void> runSubtitleCueFetch(bool primaryLine, quint64 request, TVSubtitleTrackInfo track);
    QCoro::Task<void> runSponsorSegmentFetch(TVProgram program);

    Inputs m_in;
    struct ChannelMessage
    {
        QString text;
        QString owner; // stageOwnerKey() when it was shown
    } m_channelMessage;
    YouTubeDiscoveryService *m_discovery = nullptr;
    SponsorBlockService *m_sponsorBlock = nullptr;
    TVTimeshiftService *m_timeshift = nullptr;
    NimbAppLogger *m_logger = nullptr;
    TVSlotPlayer *m_primarySlot = nullptr;
    NimbLanguage m_language{};
    std::shared_ptr<TVTimerSource> m_timers;

    bool m_isTuning = false;
    std::optional<WorldIPTVChannel> m_activeWorldChannel;
    int m_activeWorldStreamIndex = 0;
    std::optional<WorldIPTVChannel> m_lastWorldChannel;
    std::optional<QUrl> m_activeWebBroadcastURL;
    std::optional<QString> m_activeWebBroadcastTitle;
    QList<TVChapter> m_activeChapters;
    std::optional<TVChapter> m_currentChapter;
    QList<TVSubtitleTrackInfo> m_availableSubtitles;
    std::optional<QString> m_primarySubtitleID;
    std::optional<QString> m_secondarySubtitleID;
    QList<TVSubtitleCue> m_primarySubtitleCues;
    QList<TVSubtitleCue> m_secondarySubtitleCues;
    std::optional<TVSubtitleCue> m_activePrimaryCue;
    std::optional<TVSubtitleCue> m_activeSecondaryCue;
    QList<SponsorSegment> m_sponsorSegments;
    TVStageNowShowing m_nowShowing;

    TVTaskHandle m_tuneTask;
    TVTaskHandle m_reconnectTask;
    TVTaskHandle m_reconnectCounterResetTask;
    FailoverMemory m_failover;
    std::optional<QString> m_lastSkippedSponsorID;
    // Since the last tune of the stage: tunes that follow one another faster
    // than a key repeats load only where the keys come to rest.
    QElapsedTimer m_sinceMainStageTune;
    bool m_zapKeysReleased = false;
    int m_zapQuietMs = 100;
    // Bumped by every selection of a line and by clearProgramOverlays(); a cue
    // download applies its result only while its number is still current.
    quint64 m_primaryCueRequest = 0;
    quint64 m_secondaryCueRequest = 0;
};
