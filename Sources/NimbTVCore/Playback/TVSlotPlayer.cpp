/*
 * Drives one playback slot: it loads a stream into a TVPlaybackBackend, through a TVHeaderRelay
 * where needed, and turns the backend's item events into published state and owner callbacks.
 * m_item holds the number of the load being observed; item handlers drop events with another
 * number, and zero means nothing is observed. m_itemIsTimeshift sends the same handlers down a
 * separate path while the rewind buffer plays. For rewind, the reachable end is where the player
 * can seek, while the clock's seekable end is an estimate of live that may lie beyond it. A timer
 * on slot 0 refreshes both during playback.
 */
#include "TVSlotPlayer.h"

#include "NimbText.h"
#include "TVGStreamer.h"
#include "TVHeaderRelay.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <gst/gst.h>

#include <chrono>
#include <cmath>

// The threshold is warning, so this file's info and debug lines show only when logging rules
// enable them.
Q_LOGGING_CATEGORY(lcSlot, "nimbtv.playback", QtWarningMsg)

const QString TVSlotPlayer::defaultBrowserUserAgent = QStringLiteral(
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.6 "
    "Safari/605.1.15");
// These four texts double as keys: they travel as issue reasons and issueDescription() matches
// them by equality to translate them. Changing the wording in one place only would turn a known
// reason into the generic text with a suffix.
const QString TVSlotPlayer::failedToLoadText = QStringLiteral("Stream failed to load");
const QString TVSlotPlayer::stalledText = QStringLiteral("Playback stalled");
const QString TVSlotPlayer::failedToPlayToEndText = QStringLiteral("Failed to play to end");
const QString TVSlotPlayer::timedOutText = QStringLiteral("Stream connection timed out");

// Maps a reported reason to a text in the wanted language. A null, blank or generic reason gives
// the plain load failure; an unknown reason is appended untranslated, so "404" reads "Stream
// failed to load: 404" in English.
QString TVSlotPlayer::issueDescription(const std::optional<QString> &reason, NimbLanguage language)
{
    const QString text = reason.value_or(QString()).trimmed();
    if (text.isEmpty() || text == failedToLoadText)
        return nimbText(failedToLoadText, QStringLiteral("Yayın yüklenemedi"), language);
    if (text == stalledText)
        return nimbText(stalledText, QStringLiteral("Yayın takıldı"), language);
    if (text == failedToPlayToEndText)
        return nimbText(failedToPlayToEndText, QStringLiteral("Yayın sonuna kadar oynatılamadı"), language);
    if (text == timedOutText)
        return nimbText(timedOutText, QStringLiteral("Yayın bağlantısı zaman aşımına uğradı"), language);
    return nimbText(failedToLoadText + QStringLiteral(": ") + text, QStringLiteral("Yayın yüklenemedi: ") + text,
                    language);
}

namespace {
constexpr double kTimeshiftSeekTolerance = 0.1;
constexpr double kSeekTolerance = 0.25;
// How far behind the front of a sliding rewind window a seek may land at most.
// The front segment leaves the playlist as the window slides; GStreamer 1.22's
// HLS demuxer aborts the process when its position ends up before the first
// segment (a negative stream time), so a seek keeps two segments of the
// rewind buffer (or half of a shorter window) between itself and the front.
constexpr double kTimeshiftFrontGuardSeconds = 8.0;
// How many segments before a live playlist's end GStreamer 1.22's HLS
// demuxers end its seekable range, as HLS clients keep their distance from
// the newest segment: hlsdemux (the rewind buffer's) three, hlsdemux2 (live
// channels') two.
constexpr int kBufferEdgeHoldSegments = 3;
constexpr int kLiveSourceEdgeHoldSegments = 2;
// A step of a live seekable end longer than this is not one segment.
constexpr double kLongestSegmentSeconds = 30;
// How far behind the source's newest moment a live player is believed at most.
constexpr double kLongestLiveLagSeconds = 120;
// A faster speed falls back to 1.0 this close to the furthest point the
// rewind player can reach (after a seek, at a tick).
constexpr double kFastSeekFallbackSeconds = 2.5;
constexpr double kFastTickFallbackSeconds = 2.0;

// The guard is 8 s once the window reaches 16 s and half the window below that: 60 s gives 8, 10 s
// gives 5. Being at most half, it never passes the window's end, which the clamp in seek() relies
// on.
double timeshiftFrontGuard(double seekableSeconds)
{
    return std::min(kTimeshiftFrontGuardSeconds, seekableSeconds / 2.0);
}
// Together these bound the waiting in captureFramePNGAsync(): 14 tries with 25 ms after each empty
// one, about 350 ms in all.
constexpr int kCaptureTries = 14;
constexpr auto kCaptureWait = std::chrono::milliseconds(25);

TVPlaybackBackend::ItemError noVideoError()
{
    return {nimbText(QStringLiteral("The stream has no video"), QStringLiteral("Yayında görüntü yok")),
            QStringLiteral("nimbtv-playback"), 1, {}, std::nullopt};
}
} // namespace

TVSlotPlayer::TVSlotPlayer(int slotIndex, GstElement *videoSink, GstElement *audioSink, QObject *parent)
    : TVSlotPlayer(slotIndex, TVPlaybackBackend::sinkFactoryFor(videoSink), TVPlaybackBackend::sinkFactoryFor(audioSink),
                   parent)
{
}

TVSlotPlayer::TVSlotPlayer(int slotIndex, TVPlaybackBackend::SinkFactory videoSinks,
                           TVPlaybackBackend::SinkFactory audioSinks, QObject *parent)
    : QObject(parent)
    , m_id(slotIndex)
    , m_backend(new TVPlaybackBackend(std::move(videoSinks), std::move(audioSinks), this))
    , m_clock(new TVPlaybackClock(this))
    , m_audioDSP(std::make_shared<TVAudioDSPState>(TVAudioDSPConfig::make(true, false, 1.0f)))
{
    m_backend->setVolume(m_volume);
    connect(m_backend, &TVPlaybackBackend::itemReady, this, &TVSlotPlayer::onItemReady);
    connect(m_backend, &TVPlaybackBackend::itemFailed, this, &TVSlotPlayer::onItemFailed);
    connect(m_backend, &TVPlaybackBackend::itemEnded, this, &TVSlotPlayer::onItemEnded);
    connect(m_backend, &TVPlaybackBackend::itemStalled, this, &TVSlotPlayer::onItemStalled);
    connect(m_backend, &TVPlaybackBackend::itemFailedToPlayToEnd, this, &TVSlotPlayer::onItemFailedToPlayToEnd);
    connect(m_backend, &TVPlaybackBackend::timeControlChanged, this, &TVSlotPlayer::onTimeControlChanged);

    // Rewind and live edge estimates are timed with this elapsed timer rather than the wall clock,
    // so a change of the system time can't shift them.
    m_monotonic.start();
    m_watchdog.setSingleShot(true);
    m_watchdog.setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early
    m_watchdog.setInterval(int(liveStartupTimeoutSeconds * 1000));
    connect(&m_watchdog, &QTimer::timeout, this, &TVSlotPlayer::onWatchdogFired);

    // Only the primary slot advances its clock and reports ticks.
    if (m_id == 0) {
        m_tick.setInterval(tickIntervalMs);
        connect(&m_tick, &QTimer::timeout, this, &TVSlotPlayer::onTick);
        m_tick.start();
    }
}

TVSlotPlayer::~TVSlotPlayer()
{
    // The relay must be handed over here, while m_backend still exists: as a child object it is
    // deleted only after this body, in the QObject destructor.
    m_tick.stop();
    m_watchdog.stop();
    retireRelay();
}

void TVSlotPlayer::retireRelay()
{
    // m_relay is cleared before the handover, so a second call does nothing and a new relay can
    // take its place at once. The backend holds what keepServing() returns, because a pipeline
    // that is still stopping may go on reading from the old local address.
    if (TVHeaderRelay *relay = std::exchange(m_relay, nullptr))
        m_backend->keepUntilStopped(TVHeaderRelay::keepServing(relay));
}

// ---------------------------------------------------------------------------
// Loading

void TVSlotPlayer::load(const ResolvedBroadcastStream &stream, const std::optional<QUuid> &channelID,
                        const std::optional<TVProgram> &program, std::optional<double> seekTo,
                        const TVAudioDSPConfig &dspConfig, bool muted, float volume)
{
    // Must come first: with m_item at zero, item events of the previous stream arriving during the
    // steps below can't touch the new state.
    clearItemObservers();

    setChannelID(channelID);
    m_program = program;
    emit programChanged();
    m_currentStreamURL = stream.streamURL;
    emit currentStreamURLChanged();
    m_currentHTTPHeaders = stream.httpHeaders;
    emit currentHTTPHeadersChanged();
    setIsLiveStream(stream.isLive);
    setIsTimeshiftPlayback(false);
    setIsAudioOnly(stream.isAudioOnly);
    if (stream.isLive)
        publishPlaybackRate(1.0f);
    setIsBuffering(true);
    setErrorMessage(std::nullopt);
    setLastErrorWasSSL(false);
    // Both flags count per load: one issue report and one live-ready callback for each stream
    // loaded here, so a retry through load() may report again.
    m_hasReportedIssueForCurrentItem = false;
    m_hasNotifiedLiveReadyForCurrentItem = false;
    // A resume point is kept only for streams that are not live and only beyond 2 s; a saved 1.5 s
    // simply starts from the beginning. It waits for onItemReady(), since nothing is loaded yet to
    // seek in.
    m_pendingSeekOffset = (!stream.isLive && seekTo && *seekTo > 2.0) ? seekTo : std::nullopt;
    m_pendingSeekBehindLive.reset();
    m_clock->reset();
    m_clock->setDuration(stream.durationSeconds);
    if (!stream.isLive && onLiveStreamCleared)
        onLiveStreamCleared();
    m_audioDSP->update(dspConfig);
    setVolume(volume);
    setMuted(muted);

    // From here the published headers include the default User-Agent if the stream brought none.
    // Relay, pipeline and the live-ready callback all use this merged set.
    m_currentHTTPHeaders = mergedHTTPHeaders(stream.streamURL, stream.httpHeaders);
    emit currentHTTPHeadersChanged();

    // Headers beyond the User-Agent reach HLS playlists and segments only through
    // the relay; the pipeline then sends just the User-Agent to the relay. A
    // live stream goes through it too where its segments are shared with an
    // ffmpeg (live rewind, recording) of the same channel.
    m_playedURL = stream.streamURL;
    QMap<QString, QString> pipelineHeaders = m_currentHTTPHeaders;
    if (TVHeaderRelay::needsRelay(stream.streamURL, m_currentHTTPHeaders, stream.isHLSAdaptive)
        || (m_relaysLiveHLS && stream.isLive && TVHeaderRelay::isHTTPHLS(stream.streamURL, stream.isHLSAdaptive))) {
        // A relay per pipeline: the one before goes on serving the pipeline
        // being stopped until it is gone.
        retireRelay();
        m_relay = new TVHeaderRelay(this);
        const QUrl local = m_relay->start(stream.streamURL, m_currentHTTPHeaders);
        // If the relay yields no valid address, m_playedURL and pipelineHeaders keep their direct
        // values, and the source is opened without it using the full header set.
        if (local.isValid()) {
            m_playedURL = local;
            pipelineHeaders.clear();
            for (auto it = m_currentHTTPHeaders.cbegin(); it != m_currentHTTPHeaders.cend(); ++it)
                if (it.key().compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
                    pipelineHeaders.insert(it.key(), it.value());
        }
    } else {
        // A direct stream needs no relay, but one from the previous stream may still be set and
        // has to be handed over before the backend loads the next item.
        retireRelay();
    }

    // Rewind and live edge measurements belong to the item they were taken from. Zero means "not
    // measured yet" to the functions that read them, so stale values here would be taken for
    // evidence about the new stream.
    m_itemIsTimeshift = false;
    m_timeshiftReachableEnd = 0;
    m_liveSourceEdge = 0;
    m_liveSourceSegmentSeconds = 0;
    const TVPlaybackBackend::Limits limits = performanceLimits(m_performanceProfile, m_id, stream.isLive);
    // Only live streams from a non-local address are watched for a start-up timeout; files and
    // on-demand streams may take as long as they need.
    const bool watchStartup = stream.isLive && !stream.streamURL.isLocalFile();
    // Non-empty only when a relay is in use. It tells the backend the real source, as the played
    // address is then just the local one.
    const QUrl relayedFrom = m_playedURL != stream.streamURL ? stream.streamURL : QUrl();
    const QString scheme = stream.streamURL.scheme().toLower();
    // The kind is chosen from the original address, not the relay's: http or https that is not HLS
    // counts as a single stream, and HLS or another scheme such as file is standard.
    const auto kind = (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            && !TVHeaderRelay::isHTTPHLS(stream.streamURL, stream.isHLSAdaptive)
        ? TVPlaybackBackend::PipelineKind::singleStream
        : TVPlaybackBackend::PipelineKind::standard;
    if (!TVGStreamer::isInitializationPending()) {
        m_item = m_backend->load(m_playedURL, pipelineHeaders, limits, makeAudioFilter(),
                                 kind, relayedFrom);
        if (watchStartup)
            startLiveStartupWatchdog();
        return;
    }
    // GStreamer is still starting (the window shows meanwhile). The item
    // waits without its audio filter, which needs GStreamer, and is loaded
    // again with it once GStreamer has started (this call comes before the
    // backend's own start of the waiting item), unless another load or a stop
    // has come by then; the start-up watchdog counts from there.
    auto waiting = std::make_shared<quint64>(0);
    // The item number is shared through a pointer because the callback is registered before the
    // load at the end gives the number. Zero means that load has not returned yet, and a mismatch
    // with m_item means another load or a stop came in between; both cases leave the callback
    // without effect.
    TVGStreamer::whenInitialized(this, [this, waiting, url = m_playedURL, pipelineHeaders, limits, watchStartup,
                                        kind, relayedFrom] {
        if (*waiting == 0 || *waiting != m_item)
            return;
        m_item = m_backend->load(url, pipelineHeaders, limits, makeAudioFilter(),
                                 kind, relayedFrom);
        if (watchStartup)
            startLiveStartupWatchdog();
    });
    m_item = *waiting = m_backend->load(m_playedURL, pipelineHeaders, limits, nullptr,
                                        kind, relayedFrom);
}

GstElement *TVSlotPlayer::makeAudioFilter() const
{
    // The processing bin also holds scaletempo, which keeps the pitch at other
    // speeds; while the configuration is neutral its probe leaves samples alone.
    if (GstElement *bin = TVAudioMixBuilder::makeAudioFilterBin(m_audioDSP))
        return bin;
    // Without the processing bin, scaletempo alone still keeps the pitch at speeds other than 1.0;
    // only the sound processing is lost.
    return gst_element_factory_make("scaletempo", nullptr);
}

void TVSlotPlayer::clearItemObservers()
{
    m_watchdog.stop();
    m_item = 0; // late events of the previous item are no longer observed
}

void TVSlotPlayer::startLiveStartupWatchdog()
{
    m_watchdog.stop();
    m_watchdog.start();
}

void TVSlotPlayer::onWatchdogFired()
{
    // A timeout counts only if the observed item is still the backend's current one and is not
    // playing. The checks cover a timer event that was already due when the item changed or began
    // to play.
    if (m_item == 0 || m_item != m_backend->currentItem() || m_isPlaying)
        return;
    setIsBuffering(false);
    setErrorMessage(timedOutText);
    reportIssue(timedOutText);
}

void TVSlotPlayer::reportIssue(const QString &reason)
{
    // The first issue of a load wins. A live stall followed by a failure therefore calls
    // onStreamIssue once, with the stall as its reason.
    if (m_hasReportedIssueForCurrentItem)
        return;
    m_hasReportedIssueForCurrentItem = true;
    qCInfo(lcSlot) << "slot" << m_id << "issue:" << reason;
    if (onStreamIssue)
        onStreamIssue(m_id, reason);
}

void TVSlotPlayer::onItemReady(quint64 item)
{
    if (item != m_item)
        return;
    // For the rewind buffer the range is read and the pending seek applied before playing, so
    // playback doesn't first run from the pipeline's initial position. None of the live-ready or
    // duration handling below applies to it.
    if (m_itemIsTimeshift) {
        setIsBuffering(false);
        updateSeekableRangeAndApplyPendingTimeshift();
        playImmediately(m_playbackRate);
        return;
    }
    // A picture stream that turned out to carry no video is bad input, not a
    // silent black slot.
    if (!m_isAudioOnly && !m_backend->hasVideo()) {
        // Paused first so that sound doesn't go on behind an error. Going through onItemFailed()
        // gives this case the same state changes and single report as a failure from the backend.
        m_backend->pause();
        onItemFailed(item, noVideoError());
        return;
    }
    m_watchdog.stop();
    setIsBuffering(false);
    setReconnecting(false);
    setErrorMessage(std::nullopt);
    setLastErrorWasSSL(false);
    // An unknown, infinite or zero duration leaves the one load() took from the stream description
    // in the clock.
    if (const auto duration = m_backend->duration(); duration && std::isfinite(*duration) && *duration > 0)
        m_clock->setDuration(*duration);
    if (m_pendingSeekOffset) {
        // Copied and cleared before seeking, so a later ready event of the same item doesn't jump
        // back to the resume point.
        const double target = *m_pendingSeekOffset;
        m_pendingSeekOffset.reset();
        seek(target);
    }
    playImmediately(m_isLiveStream ? 1.0 : m_playbackRate);
    // Reports the source address with its merged headers, not the relay's local address, since
    // that one lasts only as long as this slot's relay. The flag keeps a repeated ready event from
    // announcing the stream twice.
    if (m_isLiveStream && !m_isTimeshiftPlayback && !m_hasNotifiedLiveReadyForCurrentItem && m_currentStreamURL) {
        m_hasNotifiedLiveReadyForCurrentItem = true;
        if (onLiveStreamReady)
            onLiveStreamReady(*m_currentStreamURL, m_currentHTTPHeaders);
    }
}

static TVSlotPlayer::PlatformError platformErrorOf(const TVPlaybackBackend::ItemError &error)
{
    return {error.code, error.domain, error.description, std::nullopt};
}

void TVSlotPlayer::onItemFailed(quint64 item, const TVPlaybackBackend::ItemError &error)
{
    if (item != m_item)
        return;
    // A failing rewind buffer isn't reported as a stream issue. The slot only leaves rewind, and
    // the owner learns of it from the change signal; the live flag and the current stream address
    // stay set.
    if (m_itemIsTimeshift) {
        setIsBuffering(false);
        setIsTimeshiftPlayback(false);
        return;
    }
    m_watchdog.stop();
    setIsBuffering(false);
    setIsPlaying(false);
    // The debug text goes to isSSLError() as well, because the description shown to the user may
    // not mention the TLS cause.
    const std::optional<QString> comment = error.debug.isEmpty() ? std::nullopt : std::optional(error.debug);
    setLastErrorWasSSL(isSSLError(platformErrorOf(error), comment, error.httpStatus));
    const QString message = error.description.isEmpty() ? failedToLoadText : error.description;
    setErrorMessage(message);
    reportIssue(message);
}

void TVSlotPlayer::onItemEnded(quint64 item)
{
    // The end of the rewind buffer is not the end of the programme, so onPlaybackEnded is not
    // called for it.
    if (item != m_item || m_itemIsTimeshift)
        return;
    setIsPlaying(false);
    if (onPlaybackEnded)
        onPlaybackEnded(m_id);
}

void TVSlotPlayer::onItemStalled(quint64 item)
{
    if (item != m_item || m_itemIsTimeshift)
        return;
    setIsBuffering(true);
    // Only a live stall is an issue for the owner; an on-demand stream just shows that it is
    // buffering until it plays again.
    if (m_isLiveStream)
        reportIssue(stalledText);
}

void TVSlotPlayer::onItemFailedToPlayToEnd(quint64 item, const TVPlaybackBackend::ItemError &error)
{
    if (item != m_item)
        return;
    if (m_itemIsTimeshift) {
        setIsBuffering(false);
        setIsTimeshiftPlayback(false);
        return;
    }
    m_watchdog.stop();
    const std::optional<QString> message =
        error.description.isEmpty() ? std::nullopt : std::optional(error.description);
    setLastErrorWasSSL(isSSLError(platformErrorOf(error), message, std::nullopt));
    // Unlike onItemFailed(), this leaves the published error message alone and passes the reason
    // to the owner only, with a fixed text when the backend gives none.
    reportIssue(message.value_or(failedToPlayToEndText));
}

void TVSlotPlayer::onTimeControlChanged(TVPlaybackBackend::TimeControl status)
{
    // Every state other than playing counts as not playing, including waiting for data. Reaching
    // playing is also what disarms the start-up watchdog if the ready event hasn't done so.
    const bool playing = status == TVPlaybackBackend::TimeControl::playing;
    setIsPlaying(playing);
    if (playing) {
        m_watchdog.stop();
        setIsBuffering(false);
    }
}

void TVSlotPlayer::stopAndClear()
{
    // Order matters: item events are cut off first, then the relay is handed to the backend, and
    // only then is the pipeline cleared. Clearing first would stop a pipeline whose relay was not
    // yet tied to it.
    clearItemObservers();
    retireRelay();
    m_backend->clear();
    m_itemIsTimeshift = false;
    m_timeshiftReachableEnd = 0;
    m_liveSourceEdge = 0;
    m_liveSourceSegmentSeconds = 0;
    m_playedURL = QUrl();
    setChannelID(std::nullopt);
    if (m_program) {
        m_program.reset();
        emit programChanged();
    }
    if (m_currentStreamURL) {
        m_currentStreamURL.reset();
        emit currentStreamURLChanged();
    }
    if (!m_currentHTTPHeaders.isEmpty()) {
        m_currentHTTPHeaders.clear();
        emit currentHTTPHeadersChanged();
    }
    setIsPlaying(false);
    setIsBuffering(false);
    setIsLiveStream(false);
    setIsTimeshiftPlayback(false);
    setIsAudioOnly(false);
    m_pendingSeekOffset.reset();
    m_pendingSeekBehindLive.reset();
    m_hasNotifiedLiveReadyForCurrentItem = false;
    setErrorMessage(std::nullopt);
    m_clock->reset();
    if (onLiveStreamCleared)
        onLiveStreamCleared();
}

void TVSlotPlayer::tearDown()
{
    stopAndClear();
    m_tick.stop();
}

TVPlaybackBackend::Limits TVSlotPlayer::performanceLimits(TVPerformanceProfile profile, int slotIndex, bool isLive)
{
    TVPlaybackBackend::Limits limits;
    // The forward buffer follows the real profile while only the bit rate uses the capped one:
    // slot 2 on balanced gets balanced buffering but the eco peak rate.
    limits.forwardBufferSeconds = isLive ? liveForwardBufferSeconds(profile) : vodForwardBufferSeconds(profile);
    // Multiview tiles are held to the eco caps unless the profile is high.
    const TVPerformanceProfile capProfile =
        (slotIndex >= 1 && profile == TVPerformanceProfile::balanced) ? TVPerformanceProfile::eco : profile;
    limits.peakBitRate = qint64(preferredPeakBitRate(capProfile));
    return limits;
}

void TVSlotPlayer::applyPerformanceProfile(TVPerformanceProfile profile)
{
    m_performanceProfile = profile;
    // With nothing loaded the profile is only stored; the next load reads it from
    // m_performanceProfile.
    if (m_backend->hasItem())
        m_backend->setLimits(performanceLimits(profile, m_id, m_isLiveStream));
}

void TVSlotPlayer::setExternalPlaybackEnabled(bool enabled)
{
    if (m_isExternalPlaybackEnabled == enabled)
        return;
    m_isExternalPlaybackEnabled = enabled;
    emit isExternalPlaybackEnabledChanged();
}

void TVSlotPlayer::setPictureInPictureActive(bool active)
{
    if (m_isPictureInPictureActive == active)
        return;
    m_isPictureInPictureActive = active;
    emit isPictureInPictureActiveChanged();
}

void TVSlotPlayer::updateDSPConfig(const TVAudioDSPConfig &config)
{
    // The processing bin reads the state at every buffer; nothing to rebuild.
    m_audioDSP->update(config);
}

QMap<QString, QString> TVSlotPlayer::mergedHTTPHeaders(const QUrl &url, const QMap<QString, QString> &custom)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return custom;
    // The name is compared without regard to case because the map's keys are case-sensitive: with
    // a custom "user-agent", a plain insert would leave two User-Agent headers in the set.
    for (auto it = custom.cbegin(); it != custom.cend(); ++it)
        if (it.key().compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
            return custom;
    QMap<QString, QString> merged = custom;
    merged.insert(QStringLiteral("User-Agent"), defaultBrowserUserAgent);
    return merged;
}

bool TVSlotPlayer::isSSLError(const std::optional<PlatformError> &error, const std::optional<QString> &errorComment,
                              std::optional<int> statusCode)
{
    // The range includes both ends. It is tried on the error code, the underlying code and the
    // status code before the text search.
    const auto inRange = [](int code) { return code >= -1206 && code <= -1200; };
    if (error) {
        if (inRange(error->code))
            return true;
        if (error->underlyingCode && inRange(*error->underlyingCode))
            return true;
        // GIO reports certificate and handshake failures in its TLS error domain.
        if (error->domain == QLatin1String("g-tls-error-quark"))
            return true;
    }
    if (statusCode && inRange(*statusCode))
        return true;
    // Last resort when no code matches: description and comment are searched together in lower
    // case. "sertifik" catches Turkish messages as "certific" does English ones.
    const QString text =
        ((error ? error->description : QString()) + QLatin1Char(' ') + errorComment.value_or(QString())).toLower();
    return text.contains(QLatin1String("ssl")) || text.contains(QLatin1String("certific"))
        || text.contains(QLatin1String("sertifik")) || text.contains(QLatin1String("tls"));
}

// ---------------------------------------------------------------------------
// Transport

void TVSlotPlayer::playImmediately(double rate) { m_backend->play(rate); }

void TVSlotPlayer::play()
{
    // Live always plays at 1.0, as there is nothing ahead to speed into. On-demand and rewind
    // playback resume at the speed chosen last.
    playImmediately((m_isLiveStream && !m_isTimeshiftPlayback) ? 1.0 : m_playbackRate);
}

void TVSlotPlayer::pause() { m_backend->pause(); }

void TVSlotPlayer::togglePlayPause()
{
    // Tests for "not paused" rather than m_isPlaying, so a press while the player is still waiting
    // for data pauses it instead of asking it to play again.
    if (m_backend->timeControl() != TVPlaybackBackend::TimeControl::paused)
        pause();
    else
        play();
}

void TVSlotPlayer::setVolume(float volume)
{
    // NaN is handled apart because std::clamp would return it unchanged; it becomes full volume.
    const float clamped = std::isnan(volume) ? 1.0f : std::clamp(volume, 0.0f, 1.0f);
    m_volume = clamped;
    emit volumeChanged();
    m_backend->setVolume(clamped);
}

void TVSlotPlayer::setMuted(bool muted)
{
    m_isMuted = muted;
    emit isMutedChanged();
    m_backend->setMuted(muted);
}

void TVSlotPlayer::publishPlaybackRate(float rate)
{
    // Only stores and announces the speed. The backend gets it from a separate setRate() or
    // play(), so callers must follow up with one when the change has to be heard now.
    m_playbackRate = rate;
    emit playbackRateChanged();
}

void TVSlotPlayer::setPlaybackRate(float rate)
{
    // Speed is free on demand, and in rewind only more than 3 s behind live; elsewhere it is
    // forced to 1.0. Free values are limited to 0.5 to 2.5, so 4.0 becomes 2.5, as does NaN.
    const bool isFree = !m_isLiveStream || (m_isTimeshiftPlayback && m_clock->behindLiveSeconds() > 3);
    const float chosen = isFree ? (std::isnan(rate) ? 2.5f : std::clamp(rate, 0.5f, 2.5f)) : 1.0f;
    publishPlaybackRate(chosen);
    // A paused player only remembers the speed; play() passes it on later.
    if (m_isPlaying || m_backend->timeControl() != TVPlaybackBackend::TimeControl::paused)
        m_backend->setRate(chosen);
}

void TVSlotPlayer::seek(double seconds)
{
    if (m_isLiveStream && !m_isTimeshiftPlayback)
        return;
    double target = 0;
    const double start = m_clock->seekableStart();
    const double reachable = m_timeshiftReachableEnd;
    // In rewind the target stays between the guarded front and the reachable end. With a window
    // from 100 to 160 the front is 108: a request for 100 lands on 108 and one for 170 on 160. An
    // empty window falls through to the plain rule below.
    if (m_isTimeshiftPlayback && start < reachable) {
        const double front = start + timeshiftFrontGuard(reachable - start);
        target = std::isnan(seconds) ? front : std::clamp(seconds, front, reachable);
    }
    else
        target = (std::isnan(seconds) || seconds < 0) ? 0 : seconds;
    m_backend->seek(target, m_isTimeshiftPlayback ? kTimeshiftSeekTolerance : kSeekTolerance);
    // The clock moves at once without waiting for the pipeline, so repeated seekBy() calls add up
    // from the last target.
    m_clock->setCurrentTime(target);
    if (m_isTimeshiftPlayback && m_clock->seekableEnd() > 0) {
        // Distance is measured from the clock's end, the estimated live front, while the speed
        // check uses the reachable end, because that is where fast playback would run dry.
        m_clock->setBehindLiveSeconds(std::max(0.0, m_clock->seekableEnd() - target));
        if (reachable - target <= kFastSeekFallbackSeconds && m_playbackRate > 1.01f)
            setPlaybackRate(1.0f);
    }
}

double TVSlotPlayer::timeshiftReachSeconds(double windowSeconds)
{
    // Written as a negated comparison so that NaN gives 0 as well. A 60 s window offers 52 s of
    // rewind, a 10 s window 5 s.
    if (!(windowSeconds > 0))
        return 0;
    return windowSeconds - timeshiftFrontGuard(windowSeconds);
}

void TVSlotPlayer::seekBy(double seconds) { seek(m_clock->currentTime() + seconds); }

void TVSlotPlayer::refreshSeekableBounds()
{
    const auto range = m_backend->seekableRange();
    // Without a usable range the clock keeps its previous bounds instead of dropping to zero.
    if (!range)
        return;
    const double start = range->first;
    const double duration = range->second - range->first;
    if (!std::isfinite(start) || !std::isfinite(duration) || duration <= 0)
        return;
    const double reachable = start + duration;
    // The new end has to be noted before timeshiftLiveFront() is asked below, as the live front is
    // worked out from it.
    if (m_itemIsTimeshift)
        noteTimeshiftReachableEnd(reachable);
    m_clock->setSeekableStartIfMoved(start);
    m_clock->setSeekableEndIfMoved(m_itemIsTimeshift ? timeshiftLiveFront() : reachable);
}

void TVSlotPlayer::noteTimeshiftReachableEnd(double reachable)
{
    // The buffer's newest moment as this end shows it. The demuxer reads
    // the playlist only now and then, so a new segment shows late, and
    // sometimes two at once: the newest moment keeps moving with the clock
    // from the newest evidence, and only a newer end moves it on further. A
    // first end (or one of a buffer that started over) is taken as half a
    // segment old.
    const double held = reachable + kBufferEdgeHoldSegments * m_timeshiftSegmentSeconds;
    // Example with 4 s segments and a first end of 100: held is 112, stamped 2 s in the past, so
    // the newest moment reads 114 at once. If the end shows 104 after 2.5 s, held is 116 but the
    // moment has already reached 116.5, so nothing changes and the estimate doesn't jump back.
    const qint64 now = m_monotonic.elapsed();
    const bool startedOver = reachable < m_timeshiftReachableEnd - m_timeshiftSegmentSeconds - 0.01;
    if (!(m_timeshiftReachableEnd > 0) || startedOver) {
        m_timeshiftNewest = held;
        m_timeshiftNewestAtMs = now - qint64(m_timeshiftSegmentSeconds * 500);
    } else if (held > timeshiftNewestMoment()) {
        m_timeshiftNewest = held;
        m_timeshiftNewestAtMs = now;
    }
    // Stored last, because the checks above compare with the previous end, and
    // timeshiftNewestMoment() uses it for its upper limit.
    m_timeshiftReachableEnd = reachable;
}

double TVSlotPlayer::timeshiftNewestMoment() const
{
    if (!(m_timeshiftReachableEnd > 0))
        return 0;
    // Two segments past the newest end seen the buffer has stopped growing.
    const double moved = std::max(0.0, (m_monotonic.elapsed() - m_timeshiftNewestAtMs) / 1000.0);
    // With 4 s segments and an end of 100 the estimate stops at 120. Without that limit, live
    // would keep running away from a buffer that is no longer being written.
    return std::min(m_timeshiftNewest + moved,
                    m_timeshiftReachableEnd + (kBufferEdgeHoldSegments + 2) * m_timeshiftSegmentSeconds);
}

double TVSlotPlayer::timeshiftLiveFront() const
{
    if (!(m_timeshiftReachableEnd > 0))
        return 0;
    // This may lie past what the player can reach. Newest moment 114 and a lag of 10 put live at
    // 104, so playing at a reachable end of 100 is shown as 4 s behind live.
    return timeshiftNewestMoment() - m_timeshiftLiveLag;
}

void TVSlotPlayer::noteLiveSourceEdge()
{
    const auto range = m_backend->seekableRange();
    if (!range || !std::isfinite(range->second) || range->second <= 0)
        return;
    const double edge = range->second;
    // The first end seen only sets the reference; a segment length needs a second, later one.
    const bool first = !(m_liveSourceEdge > 0);
    // Only a drop of more than 30 s counts as a restart. A smaller one returns below without
    // touching the stored edge.
    if (!first && (edge < m_liveSourceEdge - kLongestSegmentSeconds)) {
        m_liveSourceSegmentSeconds = 0; // the stream started over
    } else if (!first && edge > m_liveSourceEdge + 0.05) {
        // Example: ends of 100, 112 and 118 give steps of 12 and 6, and the smaller one, 6, is
        // kept. A step over 30 s moves the edge but says nothing about the segment length.
        const double step = edge - m_liveSourceEdge;
        // A refresh may bring two segments at once: the shortest step is one.
        if (step <= kLongestSegmentSeconds)
            m_liveSourceSegmentSeconds
                = m_liveSourceSegmentSeconds > 0 ? std::min(m_liveSourceSegmentSeconds, step) : step;
    } else if (!first) {
        // Returning here leaves the time stamp alone, so it tells when the end last moved forward,
        // not when it was last looked at. liveSourceLag() depends on that.
        return;
    }
    m_liveSourceEdge = edge;
    m_liveSourceEdgeAtMs = m_monotonic.elapsed();
}

double TVSlotPlayer::liveSourceLag() const
{
    const auto position = m_backend->position();
    const double segment = m_liveSourceSegmentSeconds;
    // Zero until a segment length has been measured, which takes two different ends, and also when
    // the position is unknown.
    if (!(segment > 0) || !position || !std::isfinite(*position))
        return 0;
    // The source's newest moment: the demuxer's seekable end, the segments
    // it holds back, and the time since that end last moved (the segment
    // being written meanwhile).
    const double since = std::clamp((m_monotonic.elapsed() - m_liveSourceEdgeAtMs) / 1000.0, 0.0, segment);
    // Example: end 118, segments of 6 s, 2 s since the end moved and position 110 give 118 + 12 +
    // 2 - 110 = 22 s.
    return std::clamp(m_liveSourceEdge + kLiveSourceEdgeHoldSegments * segment + since - *position, 0.0,
                      kLongestLiveLagSeconds);
}

void TVSlotPlayer::updateSeekableRangeAndApplyPendingTimeshift()
{
    refreshSeekableBounds();
    if (!m_pendingSeekBehindLive)
        return;
    // Until more than a second is reachable the wish stays pending, and each tick tries again as
    // the buffer grows.
    if (!(m_timeshiftReachableEnd > m_clock->seekableStart() + 1.0))
        return;
    const double behind = *m_pendingSeekBehindLive;
    // Cleared before seeking so it is applied once; otherwise every tick would pull playback back
    // to the same distance. seek() limits a target that lies too near the front or beyond the
    // reachable end.
    m_pendingSeekBehindLive.reset();
    seek(std::max(m_clock->seekableStart(), m_clock->seekableEnd() - behind));
}

void TVSlotPlayer::seekBehindLive(double seconds)
{
    if (!m_isTimeshiftPlayback)
        return;
    if (m_backend->hasItem())
        refreshSeekableBounds();
    const double start = m_clock->seekableStart();
    const double live = m_clock->seekableEnd();
    // With live at 104 and a start of 40, 30 s behind means 74. Negative or NaN means live itself.
    // A window of half a second or less is too short to aim in, so the distance is stored for the
    // next tick or ready event.
    if (m_timeshiftReachableEnd > start + 0.5) {
        const double target = (std::isnan(seconds) || seconds < 0) ? live : std::max(start, live - seconds);
        seek(target);
    } else {
        m_pendingSeekBehindLive = (std::isnan(seconds) || seconds < 0) ? 0.0 : seconds;
    }
}

void TVSlotPlayer::seekToLiveEdge()
{
    if (!m_isTimeshiftPlayback)
        return;
    if (m_backend->hasItem())
        refreshSeekableBounds();
    // Speed goes back to 1.0 even when nothing is reachable yet and the function returns below.
    // Being set before the seek, it also keeps seek() from running its own fallback.
    publishPlaybackRate(1.0f);
    const double start = m_clock->seekableStart();
    const double reachable = m_timeshiftReachableEnd;
    if (!(reachable > start))
        return;
    // The newest moment the player can reach: still behind live by the
    // segments its demuxer holds back, which the clock says (the owner
    // loads the live source itself to be live).
    seek(std::max(start, reachable - 1.0));
    playImmediately(1.0);
}

void TVSlotPlayer::enterTimeshiftPlayback(const QUrl &localPlaylistURL, double seekBehindLiveSeconds,
                                          const TVAudioDSPConfig &dspConfig, double bufferSegmentSeconds)
{
    // Live, in the buffer, is where the live source plays: as far behind
    // the buffer's newest moment as the live player was behind the source's,
    // less the half segment the buffer's reader takes on average to see a
    // new segment (it reads the playlist again about once a segment).
    // Entered again from the buffer, that distance stays as it was.
    if (!m_isTimeshiftPlayback) {
        // Must be measured before the load below replaces the live item, because liveSourceLag()
        // reads the position from the backend. A lag of 22 s with 6 s segments gives 19.
        m_timeshiftLiveLag
            = m_isLiveStream ? std::max(0.0, liveSourceLag() - m_liveSourceSegmentSeconds / 2) : 0.0;
        qCDebug(lcSlot) << "slot" << m_id << "rewinds; live lies" << m_timeshiftLiveLag
                        << "s behind the buffer's newest moment (source segments of" << m_liveSourceSegmentSeconds
                        << "s)";
    }
    clearItemObservers();
    // An unknown or negative length becomes 0. The estimates then add nothing for held back
    // segments.
    m_timeshiftSegmentSeconds = std::isfinite(bufferSegmentSeconds) ? std::max(bufferSegmentSeconds, 0.0) : 0.0;
    // Zero makes noteTimeshiftReachableEnd() treat the next end as a first one, instead of
    // comparing it with that of an earlier buffer.
    m_timeshiftReachableEnd = 0;
    setIsLiveStream(true);
    setIsTimeshiftPlayback(true);
    setIsBuffering(true);
    setErrorMessage(std::nullopt);
    m_pendingSeekOffset.reset();
    // Only stored here; it is applied once the buffer is ready and its range is known.
    m_pendingSeekBehindLive =
        (std::isnan(seekBehindLiveSeconds) || seekBehindLiveSeconds < 0) ? 0.0 : seekBehindLiveSeconds;
    m_audioDSP->update(dspConfig);
    // The buffer's playlist is played directly with no headers, so the relay serves only the live
    // pipeline being replaced. Channel, programme and stream address stay as they were, so the
    // slot still describes the same channel.
    retireRelay();
    m_itemIsTimeshift = true;
    m_playedURL = localPlaylistURL;
    m_item = m_backend->load(localPlaylistURL, {}, performanceLimits(m_performanceProfile, m_id, true),
                             makeAudioFilter(), TVPlaybackBackend::PipelineKind::slidingWindowSeeking);
}

void TVSlotPlayer::onTick()
{
    // Nothing is refreshed while paused, so the clock keeps its last distance behind live until
    // playback goes on and the next tick corrects it.
    if (!m_backend->hasItem() || !m_isPlaying)
        return;
    const auto position = m_backend->position();
    if (!position || !std::isfinite(*position) || *position < 0)
        return;
    const double time = *position;
    m_clock->setCurrentTimeIfMoved(time);
    if (m_isLiveStream && !m_isTimeshiftPlayback)
        noteLiveSourceEdge();
    if (m_isTimeshiftPlayback) {
        // Run before the distance is worked out: it moves the live front and may carry out a
        // pending seek.
        updateSeekableRangeAndApplyPendingTimeshift();
        if (m_clock->seekableEnd() > m_clock->seekableStart()) {
            m_clock->setBehindLiveSecondsIfMoved(std::max(0.0, m_clock->seekableEnd() - time));
            // Example: at speed 1.5 with a reachable end of 100, passing 98 brings the speed back
            // to 1.0 before playback runs into the end.
            if (m_timeshiftReachableEnd - time <= kFastTickFallbackSeconds && m_playbackRate > 1.01f)
                setPlaybackRate(1.0f);
        }
    }
    if (onTimeTick)
        onTimeTick(m_id, time);
}

// ---------------------------------------------------------------------------
// Published state setters

void TVSlotPlayer::setChannelID(const std::optional<QUuid> &id)
{
    // Announces on every call, even for an equal value, as do the next two setters; the macro
    // setters further down stay silent unless the value changes.
    m_channelID = id;
    emit channelIDChanged();
}

void TVSlotPlayer::setReconnecting(bool value)
{
    m_isReconnecting = value;
    emit isReconnectingChanged();
}

void TVSlotPlayer::setErrorMessage(const std::optional<QString> &message)
{
    m_errorMessage = message;
    emit errorMessageChanged();
}

// The comparison comes before the signal, so handlers may set the same state repeatedly without
// waking listeners. The macro is undefined after use to keep it out of the rest of the file.
#define NIMB_SLOT_SETTER(Name, member, signal) \
    void TVSlotPlayer::Name(bool v)            \
    {                                          \
        if (member == v)                       \
            return;                            \
        member = v;                            \
        emit signal();                         \
    }
NIMB_SLOT_SETTER(setIsPlaying, m_isPlaying, isPlayingChanged)
NIMB_SLOT_SETTER(setIsBuffering, m_isBuffering, isBufferingChanged)
NIMB_SLOT_SETTER(setIsLiveStream, m_isLiveStream, isLiveStreamChanged)
NIMB_SLOT_SETTER(setIsTimeshiftPlayback, m_isTimeshiftPlayback, isTimeshiftPlaybackChanged)
NIMB_SLOT_SETTER(setIsAudioOnly, m_isAudioOnly, isAudioOnlyChanged)
NIMB_SLOT_SETTER(setLastErrorWasSSL, m_lastErrorWasSSL, lastErrorWasSSLChanged)
#undef NIMB_SLOT_SETTER

// ---------------------------------------------------------------------------
// Telemetry and capture

QString TVSlotPlayer::streamKindLabel(const std::optional<TVProgram> &program, bool isLive, bool isAudioOnly)
{
    // The programme's source kind outranks the live and audio flags: a live audio-only channel of
    // the IPTV kind is labelled "IPTV HLS". The flags decide only for other kinds or with no
    // programme, live before audio.
    if (program && program->sourceKind == TVChannelSourceKind::localFolder)
        return QStringLiteral("Local File");
    if (program && program->sourceKind == TVChannelSourceKind::iptvStream)
        return QStringLiteral("IPTV HLS");
    if (isLive)
        return QStringLiteral("Live HLS");
    if (isAudioOnly)
        return QStringLiteral("Radio M4A");
    return QStringLiteral("Adaptive HLS");
}

TVStreamTelemetrySnapshot TVSlotPlayer::readTelemetrySnapshot() const
{
    TVStreamTelemetrySnapshot snapshot;
    if (!m_backend->hasItem())
        return snapshot;
    const TVPlaybackBackend::Stats stats = m_backend->stats();
    // Rates and times the backend can't tell, given as NaN or a negative number, are shown as 0.
    const auto nonNegative = [](double v) { return (std::isnan(v) || v < 0) ? 0.0 : v; };
    // Until both dimensions are known the resolution is a dash rather than "0×0".
    snapshot.resolution = (stats.width > 0 && stats.height > 0)
        ? QStringLiteral("%1\u00D7%2").arg(stats.width).arg(stats.height)
        : QStringLiteral("\u2014");
    snapshot.fps = nonNegative(stats.fps);
    snapshot.observedBitrateMbps = nonNegative(stats.bandwidthBitsPerSecond / 1'000'000.0);
    snapshot.indicatedBitrateMbps = nonNegative(stats.indicatedBitsPerSecond / 1'000'000.0);
    snapshot.bufferAheadSeconds = nonNegative(stats.bufferAheadSeconds);
    // Limited before the cast, as a 64-bit count beyond the int range would not survive the
    // conversion.
    snapshot.droppedFrames = int(std::min<quint64>(stats.dropped, quint64(std::numeric_limits<int>::max())));
    snapshot.playbackRate = m_playbackRate;
    snapshot.streamKind = streamKindLabel(m_program, m_isLiveStream, m_isAudioOnly);
    snapshot.isAudioOnly = m_isAudioOnly;
    return snapshot;
}

QString TVSlotPlayer::captureFileStem(const QString &label)
{
    QString stem;
    // Walks whole code points, so letters outside the basic plane are judged as one character and
    // not as two surrogates.
    for (const char32_t scalar : label.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        // The comparisons rely on the order of Qt's category enum, where marks and numbers form
        // one run and letters another. Other signs become underscores: "News 1/HD" gives "News
        // 1_HD", which also keeps path separators out of the file name.
        const bool allowed = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other)
            || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other) || scalar == U'-'
            || scalar == U'_' || scalar == U' ';
        if (allowed)
            stem += QString::fromUcs4(&scalar, 1);
        else
            stem += QLatin1Char('_');
    }
    stem = stem.trimmed();
    // Only an empty or blank label gets the fallback name; "***" is kept as three underscores.
    if (stem.isEmpty())
        return QStringLiteral("NimbTV");
    const QList<uint> scalars = stem.toUcs4();
    if (scalars.size() <= 40)
        return stem;
    // The cut counts code points, so it can't split a surrogate pair.
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(scalars.constData()), 40);
}

QString TVSlotPlayer::capturesDirectory()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return pictures + QStringLiteral("/NimbTV Captures");
}

QCoro::Task<std::optional<QUrl>> TVSlotPlayer::captureFramePNGAsync(QString channelLabel)
{
    // The slot may be deleted while the coroutine sleeps; the guarded pointer turns null then and
    // is tested before any member is used again.
    QPointer<TVSlotPlayer> self(this);
    if (!m_backend->hasItem())
        co_return std::nullopt;
    const quint64 item = m_backend->currentItem();
    QImage frame;
    for (int attempt = 0; attempt < kCaptureTries; ++attempt) {
        // Also gives up when another item was loaded during the wait, so a picture of the new
        // channel isn't saved under the old channel's label.
        if (!self || m_backend->currentItem() != item)
            co_return std::nullopt;
        frame = m_backend->currentFrame();
        if (!frame.isNull())
            break;
        co_await QCoro::sleepFor(kCaptureWait);
    }
    if (frame.isNull())
        co_return std::nullopt;
    const QString folder = capturesDirectory();
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + captureFileStem(channelLabel) + QLatin1Char('-')
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".png");
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed encoding
    // or a full disk leaves no half-written picture under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !frame.save(&file, "PNG") || !file.commit())
        co_return std::nullopt;
    co_return QUrl::fromLocalFile(path);
}

bool TVSlotPlayer::mayRetryOverPlainHTTP(const QUrl &url, const QMap<QString, QString> &headers)
{
    // Falling back to plain HTTP would send everything unencrypted, so a user name or password in
    // the address rules it out.
    if (!url.userInfo().isEmpty())
        return false;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QString &name = it.key();
        // Only User-Agent and Referer are accepted. Any other header, such as Authorization or
        // Cookie, might carry access data and blocks the retry; an empty header set allows it.
        if (name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) != 0
            && name.compare(QLatin1String("Referer"), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}
