// The recording, performance and comfort settings: each change is stored in
// the settings the library file holds, saved and (but for the opacity and the
// picture reset) announced in a toast. Clearing the logo cache is here too.

#include "TVServicesController.h"

#include "NimbText.h"
#include "TVImageCache.h"
#include "TVSlotPlayer.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Recording and performance settings

void TVServicesController::setRecordingFormat(TVRecordingFormat format)
{
    // A false result from storeSetting ends the call here, before the toast; the other setters
    // that test it work the same way.
    if (!storeSetting(&TVComfortSettings::recordingFormat, format))
        return;
    const QString f = rawValue(format).toUpper();
    showToast(nimbText(QStringLiteral("Recording format: ") + f, QStringLiteral("Kayıt formatı: ") + f, m_language));
}

void TVServicesController::setRecordingQuality(TVRecordingQuality quality)
{
    if (!storeSetting(&TVComfortSettings::recordingQuality, quality))
        return;
    const QString detail = localizedTitle(quality, m_language) + QStringLiteral(" (")
        + localizedEstimate(quality, m_language) + QStringLiteral(")");
    showToast(nimbText(
        QStringLiteral("Recording quality: ") + detail, QStringLiteral("Kayıt kalitesi: ") + detail, m_language));
}

void TVServicesController::setPerformanceProfile(TVPerformanceProfile profile)
{
    if (!storeSetting(&TVComfortSettings::performanceProfile, profile))
        return;
    // The new profile reaches the players that already exist, the primary one first and then each
    // secondary slot, so it does not wait for the next tune.
    m_primarySlot->applyPerformanceProfile(profile);
    for (TVSlotPlayer *slot : secondarySlots())
        slot->applyPerformanceProfile(profile);
    // shared() can give null; the memory limit is then left alone and the rest of the change still
    // goes through.
    if (TVImageCache *cache = TVImageCache::shared())
        cache->updateMemoryLimit(imageCacheLimitBytes(profile));
    // A restart is asked for only while the primary slot plays a live stream directly. During
    // timeshift playback it is left out, so the viewer is not pulled out of the recorded part.
    // Without a current stream URL nothing is emitted, and the toast still follows.
    if (settings().timeshiftEnabled && m_primarySlot->isLiveStream() && !m_primarySlot->isTimeshiftPlayback()) {
        if (const auto url = m_primarySlot->currentStreamURL())
            emit timeshiftRestartRequested(*url, m_primarySlot->currentHTTPHeaders());
    }
    const QString title = localizedTitle(profile, m_language);
    showToast(nimbText(
        QStringLiteral("Performance mode: ") + title, QStringLiteral("Performans profili: ") + title, m_language));
}

void TVServicesController::setPauseVideoWhenMinimized(bool enabled)
{
    if (!storeSetting(&TVComfortSettings::pauseVideoWhenMinimized, enabled))
        return;
    showToast(enabled ? t(QStringLiteral("Will pause video when minimized (saves CPU/battery)"),
                  QStringLiteral("Pencere küçültülünce yayın duraklatılacak (CPU/pil tasarrufu)"))
                      : t(QStringLiteral("Video keeps playing when minimized"),
                          QStringLiteral("Pencere küçültülünce yayın devam edecek")));
}

void TVServicesController::clearLogoImageCache()
{
    if (TVImageCache *cache = TVImageCache::shared())
        cache->clearAll();
    showToast(t(QStringLiteral("Channel logo & thumbnail RAM cache cleared."),
        QStringLiteral("Kanal logosu ve görsel RAM önbelleği temizlendi.")));
}

// ---------------------------------------------------------------------------
// Comfort settings

bool TVServicesController::toggleSetting(bool TVComfortSettings::*field, const QString &onText, const QString &offText)
{
    // The field is chosen by member pointer, so one body serves every on/off setting. The toast
    // and the returned value follow the flipped value and do not depend on what storeSetting
    // returns.
    const bool on = !(m_settings.*field);
    storeSetting(field, on);
    showToast(on ? onText : offText);
    return on;
}

void TVServicesController::toggleSubtitles()
{
    const bool on = toggleSetting(&TVComfortSettings::subtitlesEnabled,
        t(QStringLiteral("Subtitles ON"), QStringLiteral("Altyazı Açık")),
        t(QStringLiteral("Subtitles OFF"), QStringLiteral("Altyazı Kapalı")));
    // Only switching off is signalled; switching on ends with the stored setting and its toast.
    if (!on)
        emit subtitlesSwitchedOff();
}

void TVServicesController::toggleRadioMode()
{
    // Read before the setting changes, so the reload below is decided by what was on stage when
    // the user toggled.
    const std::optional<WorldIPTVChannel> stageWorld = stageWorldChannel();
    toggleSetting(&TVComfortSettings::radioModeGlobal,
        t(QStringLiteral("Radio Mode ON (Audio-only, low GPU)"),
            QStringLiteral("Radyo Modu Açık (Sadece Ses, düşük GPU)")),
        t(QStringLiteral("Video Broadcast Mode"), QStringLiteral("Video Yayın Modu")));

    // What plays is loaded again under the new setting: the world channel on
    // the mirror in use, else the profile's channel.
    if (stageWorld) {
        // Without a stageWorldStreamIndex callback the first mirror, index 0, is used. The return
        // keeps the profile's channel from being loaded as well.
        emit worldChannelReloadRequested(*stageWorld, m_in.stageWorldStreamIndex ? m_in.stageWorldStreamIndex() : 0);
        return;
    }
    const TVProfile profile = activeProfile();
    if (!profile.activeChannelID)
        return;
    // Stays empty when the active id matches no channel of the profile; the reload is still
    // requested, just without a programme index.
    std::optional<int> programIndex;
    for (const TVChannel &channel : profile.channels) {
        if (channel.id == *profile.activeChannelID) {
            programIndex = int(channel.currentProgramIndex);
            break;
        }
    }
    emit channelReloadRequested(*profile.activeChannelID, programIndex);
}

void TVServicesController::togglePinOnTop()
{
    const bool on = toggleSetting(&TVComfortSettings::isPinnedOnTop,
        t(QStringLiteral("Pinned on Top ON"), QStringLiteral("Üstte Sabitle Açık")),
        t(QStringLiteral("Pinned on Top OFF"), QStringLiteral("Üstte Sabitle Kapalı")));
    // Carries the new state returned by the toggle, so a receiver need not read the settings
    // again.
    emit pinnedOnTopChanged(on);
}

void TVServicesController::updateWindowOpacity(double value)
{
    TVComfortSettings next = settings();
    // NaN is caught first because every comparison with it is false and std::clamp would hand it
    // straight back. Other values are held to 0.4 through 1.0: 0.1 becomes 0.4 and 1.7 becomes
    // 1.0, so the window cannot be made fully transparent.
    next.windowOpacity = std::isnan(value) ? 1.0 : std::clamp(value, 0.4, 1.0);
    setSettings(next);
    // Sends the limited value, not the argument, so the window and the stored setting agree.
    emit windowOpacityChanged(next.windowOpacity);
    emit librarySaveRequested();
}

void TVServicesController::resetVideoComfort()
{
    // One write per field, as the comfort sliders each observe their own.
    TVComfortSettings next = settings();
    // The same copy is carried through all four writes, so each one keeps the resets made before
    // it. Neutral is 0 for tint and brightness but 1 for contrast and saturation. The save is
    // requested once, after the last write.
    next.warmTint = 0;
    setSettings(next);
    next.brightness = 0;
    setSettings(next);
    next.contrast = 1;
    setSettings(next);
    next.saturation = 1;
    setSettings(next);
    emit librarySaveRequested();
}
