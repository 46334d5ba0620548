// Live rewind and replay clips: the rolling buffer of the primary slot's live
// stream, moving the primary slot between the live source and the buffer's
// loopback playlist, the rewind settings, the cache and replay clips. Only the
// primary slot ever rewinds; the service buffers one live stream at a time.

#include "TVStageController.h"

#include "NimbText.h"
#include "TVRecorderError.h"
#include "TVRecordingOutcome.h"
#include "TVTimeshiftService.h"
#include "TVSlotPlayer.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Disk cap of the buffer for each performance profile, in MB.
int bufferCapMB(TVPerformanceProfile profile)
{
    switch (profile) {
    case TVPerformanceProfile::eco:
        return 300;
    case TVPerformanceProfile::balanced:
        return 600;
    case TVPerformanceProfile::high:
        return 1200;
    }
    return 600;
}

bool isHTTPScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString folderPathOf(const QUrl &folder)
{
    return folder.isLocalFile() ? folder.toLocalFile() : folder.toString();
}

// Steps shorter than a second count as one second.
double stepSeconds(double seconds)
{
    return std::isfinite(seconds) ? std::max(seconds, 1.0) : 1.0;
}

} // namespace

int TVStageController::timeshiftBufferMinutes() const
{
    return int(settings().timeshiftBufferMinutes);
}



void TVStageController::startTimeshiftForActiveLiveStreamIfEnabled(const QUrl &streamURL,
                                                                 const QMap<QString, QString> &httpHeaders)
{
    if (!settings().timeshiftEnabled || !m_timeshift || !m_timeshift->isAvailable() || !isHTTPScheme(streamURL))
        return;
    const int minutes = TVTimeshiftService::clampedBufferMinutes(int(settings().timeshiftBufferMinutes));
    const int capMB = bufferCapMB(settings().performanceProfile);
    // A buffer already running for this address with these limits is kept: the
    // play-state sink and the ready callback both report one tune, and a
    // restart would throw away what ffmpeg has written so far.
    if (m_timeshift->isBuffering() && m_timeshift->activeStreamURL() == streamURL
        && m_timeshift->maxBufferMinutes() == minutes && m_timeshift->maxCacheBytes() == qint64(capMB) * 1024 * 1024)
        return;
    m_timeshift->startBuffering(streamURL, m_in.recordingChannelName(), minutes, capMB, httpHeaders);
}

bool TVStageController::leaveTimeshiftForLiveSource()
{
    TVSlotPlayer *slot = m_primarySlot;
    const auto url = slot->currentStreamURL();
    const auto program = slot->program();
    if (!slot->isTimeshiftPlayback() || !url || !program)
        return false;
    ResolvedBroadcastStream stream;
    stream.programID = program->id;
    stream.title = program->title;
    stream.creator = program->creator;
    stream.streamURL = *url;
    stream.durationSeconds = 0;
    stream.isLive = true;
    stream.isHLSAdaptive = url->toString().toLower().contains(QLatin1String(".m3u8"));
    stream.isAudioOnly = slot->isAudioOnly();
    stream.httpHeaders = slot->currentHTTPHeaders();
    stream.resolvedAt = QDateTime::currentDateTimeUtc();
    slot->load(stream, slot->channelID(), program, std::nullopt, m_in.audioDSPConfig(), slot->isMuted(),
               slot->volume());
    return true;
}

void TVStageController::setTimeshiftEnabled(bool enabled)
{
    if (enabled == settings().timeshiftEnabled)
        return;
    TVComfortSettings changed = settings();
    changed.timeshiftEnabled = enabled;
    emit settingsChangeRequested(changed);
    if (!enabled) {
        leaveTimeshiftForLiveSource();
        m_timeshift->stopAndClean();
        toast(t(QStringLiteral("Live Rewind Buffer turned off (0% CPU / 0 disk)"),
            QStringLiteral("Canlı Geri Sarma Tamponu kapatıldı (%0 CPU / 0 disk)")));
        return;
    }
    if (!m_timeshift->isAvailable()) {
        emit missingFFmpegAlertRequested();
        return;
    }
    TVSlotPlayer *slot = m_primarySlot;
    if (slot->isLiveStream() && !slot->isTimeshiftPlayback())
        if (const auto url = slot->currentStreamURL())
            startTimeshiftForActiveLiveStreamIfEnabled(*url, slot->currentHTTPHeaders());
    const QString n = QString::number(settings().timeshiftBufferMinutes);
    toast(t(QStringLiteral("Live Rewind Buffer enabled (") + n + QStringLiteral(" min)"),
        QStringLiteral("Canlı Geri Sarma Tamponu açıldı (") + n + QStringLiteral(" dk)")));
}

void TVStageController::setTimeshiftBufferMinutes(int minutes)
{
    const int clamped = std::clamp(minutes, 1, 30);
    if (clamped == settings().timeshiftBufferMinutes)
        return;
    TVComfortSettings changed = settings();
    changed.timeshiftBufferMinutes = clamped;
    emit settingsChangeRequested(changed);
    const QString n = QString::number(clamped);
    TVSlotPlayer *slot = m_primarySlot;
    const auto url = slot->currentStreamURL();
    if (settings().timeshiftEnabled && slot->isLiveStream() && url) {
        if (slot->isTimeshiftPlayback()) {
            toast(
                t(QStringLiteral("Buffer duration saved: ") + n + QStringLiteral(" min (applies on next live session)"),
                    QStringLiteral("Tampon süresi kaydedildi: ") + n
                        + QStringLiteral(" dk (sonraki canlı akışta uygulanır)")));
            return;
        }
        startTimeshiftForActiveLiveStreamIfEnabled(*url, slot->currentHTTPHeaders());
        toast(t(QStringLiteral("Live rewind buffer updated to ") + n + QStringLiteral(" min"),
            QStringLiteral("Canlı geri sarma süresi ") + n + QStringLiteral(" dk olarak kaydedildi")));
        return;
    }
    toast(t(QStringLiteral("Rewind & Replay duration saved: ") + n + QStringLiteral(" min"),
        QStringLiteral("Geri sarma ve kayıt süresi ") + n + QStringLiteral(" dk olarak kaydedildi")));
}

void TVStageController::clearTimeshiftCache()
{
    TVSlotPlayer *slot = m_primarySlot;
    const bool wasPlayingLive = slot->isLiveStream() && slot->isPlaying();
    const auto url = slot->currentStreamURL();
    const QMap<QString, QString> headers = slot->currentHTTPHeaders();
    leaveTimeshiftForLiveSource();
    // The service spares every session started after this call, so the
    // restart below keeps its folder while the old ones are removed.
    m_timeshift->clearAllCacheNow();
    if (settings().timeshiftEnabled && wasPlayingLive && url)
        startTimeshiftForActiveLiveStreamIfEnabled(*url, headers);
    toast(t(QStringLiteral("Temporary live rewind cache cleared."),
        QStringLiteral("Geçici canlı geri sarma önbelleği temizlendi.")));
}

void TVStageController::rewindBroadcast(double seconds)
{
    const double s = stepSeconds(seconds);
    TVSlotPlayer *slot = m_primarySlot;
    if (!slot->isLiveStream()) {
        slot->seekBy(-s);
        return;
    }
    if (!settings().timeshiftEnabled) {
        toast(t(QStringLiteral("Enable Live Rewind Buffer in Settings to rewind live TV."),
            QStringLiteral("Canlı TV'yi geri sarmak için Ayarlar sekmesinden Canlı Tamponu açın.")));
        return;
    }
    if (!m_timeshift->isBuffering())
        if (const auto url = slot->currentStreamURL())
            startTimeshiftForActiveLiveStreamIfEnabled(*url, slot->currentHTTPHeaders());
    const auto playlist = m_timeshift->localPlaylistURL();
    if (m_timeshift->canRewind() && playlist) {
        if (slot->isTimeshiftPlayback()) {
            slot->seekBy(-s);
            return;
        }
        const double target = std::min(std::max(m_timeshift->bufferedSeconds() - 1.0, 4.0), s);
        slot->enterTimeshiftPlayback(*playlist, target, m_in.audioDSPConfig(),
                                     TVTimeshiftService::segmentDurationSeconds);
        const QString k = QString::number(qint64(s));
        toast(t(QStringLiteral("↺ Rewound -") + k + QStringLiteral("s (Live Timeshift)"),
            QStringLiteral("↺ -") + k + QStringLiteral(" sn geri sarıldı (Canlı Tampon)")));
        return;
    }
    toast(t(QStringLiteral("Rewind buffer is warming up — try again in a few seconds."),
        QStringLiteral("Geri sarma tamponu hazırlanıyor — birkaç saniye sonra tekrar deneyin.")));
}

void TVStageController::forwardBroadcast(double seconds)
{
    const double s = stepSeconds(seconds);
    TVSlotPlayer *slot = m_primarySlot;
    if (!slot->isLiveStream()) {
        slot->seekBy(s);
        return;
    }
    if (!slot->isTimeshiftPlayback())
        return;
    if (slot->clock()->behindLiveSeconds() <= s + 2.0)
        returnToLiveEdge();
    else
        slot->seekBy(s);
}

void TVStageController::scrubLiveTimeshift(double behindLiveSeconds)
{
    TVSlotPlayer *slot = m_primarySlot;
    if (!slot->isLiveStream())
        return;
    if (behindLiveSeconds <= 2.5) {
        returnToLiveEdge();
        return;
    }
    const auto playlist = m_timeshift->localPlaylistURL();
    if (!m_timeshift->canRewind() || !playlist)
        return;
    if (slot->isTimeshiftPlayback())
        slot->seekBehindLive(behindLiveSeconds);
    else
        slot->enterTimeshiftPlayback(*playlist, behindLiveSeconds, m_in.audioDSPConfig(),
                                     TVTimeshiftService::segmentDurationSeconds);
}

void TVStageController::returnToLiveEdge()
{
    if (!m_primarySlot->isTimeshiftPlayback())
        return;
    // Live is the live source itself: the rewind player cannot come nearer
    // than the segments its demuxer holds back from the buffer's newest
    // moment, well behind what a fresh tune shows. The buffer keeps running
    // (the reload's "ready" finds it buffering this source). Only without a
    // source to reload does the slot go to the newest moment it can reach.
    if (!leaveTimeshiftForLiveSource())
        m_primarySlot->seekToLiveEdge();
    toast(t(QStringLiteral("● Returned to Live Broadcast"), QStringLiteral("● Canlı yayına dönüldü")));
}

void TVStageController::saveReplayClip(std::optional<int> seconds)
{
    if (!m_timeshift->isAvailable()) {
        emit missingFFmpegAlertRequested();
        return;
    }
    if (m_timeshift->isExportingClip()) {
        toast(t(QStringLiteral("Already saving a replay clip..."),
            QStringLiteral("Zaten bir tekrar klibi kaydediliyor...")));
        return;
    }
    const int requested = std::max(seconds.value_or(int(settings().timeshiftBufferMinutes) * 60), 10);
    const QString channelName = m_in.recordingChannelName();
    const TVRecordingFormat format = settings().recordingFormat;
    const TVRecordingQuality quality = settings().recordingQuality;
    const QString folder = folderPathOf(m_in.recordingsFolder());
    const QString qualityTitle = localizedTitle(quality, m_language);
    const auto announce = [&](double available) {
        const QString badge
            = TVTimeshiftService::formatClipDurationBadge(int(std::min(double(requested), std::round(available))));
        toast(nimbText(QStringLiteral("Saving last ") + badge + QStringLiteral(" of ") + channelName
                + QStringLiteral(" (") + qualityTitle + QStringLiteral(")..."),
            channelName + QStringLiteral(" · son ") + badge + QStringLiteral(" kaydediliyor (") + qualityTitle
                + QStringLiteral(")..."),
            m_language));
    };
    TVSlotPlayer *slot = m_primarySlot;
    QPointer<TVStageController> self(this);

    if (slot->isLiveStream()) {
        if (!settings().timeshiftEnabled) {
            const QString m = QString::number(settings().timeshiftBufferMinutes);
            toast(
                t(QStringLiteral("Enable Live Rewind Buffer first to save the last ") + m + QStringLiteral(" minutes."),
                    QStringLiteral("Son ") + m
                        + QStringLiteral(" dakikayı kaydetmek için önce Canlı Geri Sarma Tamponunu açın.")),
                true);
            return;
        }
        if (!m_timeshift->isBuffering() || m_timeshift->bufferedSeconds() < 4.0) {
            const QString held = m_timeshift->formattedBufferedDuration();
            toast(t(QStringLiteral("Buffer is warming up (") + held
                    + QStringLiteral("). Wait a few seconds and try again."),
                QStringLiteral("Tampon henüz doluyor (") + held
                    + QStringLiteral("). Birkaç saniye sonra tekrar deneyin.")));
            return;
        }
        announce(m_timeshift->bufferedSeconds());
        [](QPointer<TVStageController> self, int requested, TVRecordingFormat format, TVRecordingQuality quality,
           QString folder, QString channelName) -> QCoro::Task<void> {
            if (!self)
                co_return;
            const TVRecordingOutcome outcome
                = co_await self->m_timeshift->exportLastClip(requested, format, quality, folder, channelName);
            if (self)
                emit self->recordingFinished(outcome, channelName);
        }(self, requested, format, quality, folder, channelName);
        return;
    }

    const auto url = slot->currentStreamURL();
    if (!url) {
        toast(TVRecorderError::invalidStreamURL().description(m_language), true, false);
        return;
    }
    // A file is cut only for a folder channel's own video: anything else
    // playing from disk (a recording, say) is not a broadcast.
    const auto channel = activeChannel();
    const bool folderVideo
        = !m_activeWorldChannel && channel && channel->sourceKind == TVChannelSourceKind::localFolder;
    if (url->isLocalFile() && !folderVideo) {
        toast(TVRecorderError::unsupportedScheme().description(m_language), true, false);
        return;
    }
    const double position = slot->clock()->currentTime();
    if (position < 3.0) {
        toast(t(QStringLiteral("Play at least a few seconds before saving a replay clip."),
            QStringLiteral("Son bölümü kaydetmek için en az birkaç saniye izleyin.")));
        return;
    }
    announce(position);
    [](QPointer<TVStageController> self, QUrl url, double position, int requested, TVRecordingFormat format,
       TVRecordingQuality quality, QString folder, QString channelName,
       QMap<QString, QString> headers) -> QCoro::Task<void> {
        if (!self)
            co_return;
        const TVRecordingOutcome outcome = co_await self->m_timeshift->exportVODTailClip(
            url, position, requested, format, quality, folder, channelName, headers);
        if (self)
            emit self->recordingFinished(outcome, channelName);
    }(self, *url, position, requested, format, quality, folder, channelName, slot->currentHTTPHeaders());
}
