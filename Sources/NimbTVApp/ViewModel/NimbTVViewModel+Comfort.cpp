// Comfort, audio and window toggles: subtitles, radio mode, mini TV, pin on
// top, window opacity, the picture reset, mute and volume of the slot with the
// audio focus, and the audio processing settings of every player.

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"

#include "NimbText.h"
#include "TVChromeUIState.h"

#include <cmath>

// Handles the comfort, window and sound controls. A settings change copies m_settings, edits the
// copy, stores it through setSettings and then asks the library to save, with window callbacks
// called where one is set. Play and mute act on the focused slot, while volume and audio
// processing go to the primary slot and to the multiview slots as well. Radio mode also tunes
// again, so what is playing takes on the new setting.
void NimbTVViewModel::toggleSubtitles()
{
    TVComfortSettings next = m_settings;
    next.subtitlesEnabled = !next.subtitlesEnabled;
    setSettings(next);
    // Cues already set are cleared here, so a line shown at the moment of switching off does not
    // stay.
    if (!next.subtitlesEnabled) {
        setActivePrimaryCue(std::nullopt);
        setActiveSecondaryCue(std::nullopt);
    }
    m_library->persistLibrary(0.25);
    showToast(next.subtitlesEnabled ? t(QStringLiteral("Subtitles ON"), QStringLiteral("Altyazı Açık"))
                                    : t(QStringLiteral("Subtitles OFF"), QStringLiteral("Altyazı Kapalı")));
}

void NimbTVViewModel::toggleRadioMode()
{
    TVComfortSettings next = m_settings;
    next.radioModeGlobal = !next.radioModeGlobal;
    setSettings(next);
    m_library->persistLibrary(0.25);
    showToast(next.radioModeGlobal ? t(QStringLiteral("Radio Mode ON (Audio-only, low GPU)"),
                  QStringLiteral("Radyo Modu Açık (Sadece Ses, düşük GPU)"))
                                   : t(QStringLiteral("Video Broadcast Mode"), QStringLiteral("Video Yayın Modu")));

    // What plays is loaded again under the new setting: the world channel on
    // the mirror in use, else the profile's channel.
    if (m_activeWorldChannel) {
        tuneWorldChannel(*m_activeWorldChannel, m_activeWorldStreamIndex, false, std::nullopt);
        return;
    }
    const TVProfile profile = m_library->activeProfile();
    if (!profile.activeChannelID)
        return;
    // Stays empty if the active id is not among the profile's channels, and the tune then gets no
    // programme index.
    std::optional<int> programIndex;
    for (const TVChannel &channel : profile.channels) {
        if (channel.id == *profile.activeChannelID) {
            programIndex = int(channel.currentProgramIndex);
            break;
        }
    }
    tuneChannel(*profile.activeChannelID, programIndex, false, std::nullopt);
}

void NimbTVViewModel::toggleCompactMiniTV()
{
    const bool compact = !m_isCompactMiniTV;
    setIsCompactMiniTV(compact);
    if (compact) {
        // Read before the sidebar is hidden, or it would be remembered as closed. On the way back
        // the sidebar opens only if it was open before, and the exchange clears the memory. The
        // remote and the guide stay closed.
        m_wasSidebarVisibleBeforeMiniTV = m_chrome->isSidebarVisible();
        m_chrome->setSidebarVisible(false);
        m_chrome->setRemoteVisible(false);
        m_chrome->setGuideVisible(false);
    } else if (std::exchange(m_wasSidebarVisibleBeforeMiniTV, false)) {
        m_chrome->setSidebarVisible(true);
    }
    if (onCompactMiniTVChanged)
        onCompactMiniTVChanged(compact);
}

void NimbTVViewModel::togglePinOnTop()
{
    TVComfortSettings next = m_settings;
    next.isPinnedOnTop = !next.isPinnedOnTop;
    setSettings(next);
    m_library->persistLibrary(0.25);
    if (onPinnedChanged)
        onPinnedChanged(next.isPinnedOnTop);
    showToast(next.isPinnedOnTop ? t(QStringLiteral("Pinned on Top ON"), QStringLiteral("Üstte Sabitle Açık"))
                                 : t(QStringLiteral("Pinned on Top OFF"), QStringLiteral("Üstte Sabitle Kapalı")));
}

void NimbTVViewModel::updateWindowOpacity(double value)
{
    TVComfortSettings next = m_settings;
    // NaN is caught first because std::clamp would pass it through. Otherwise 0.2 becomes 0.4 and
    // 1.5 becomes 1.0, so the window cannot become fully transparent.
    next.windowOpacity = std::isnan(value) ? 1.0 : std::clamp(value, 0.4, 1.0);
    setSettings(next);
    if (onWindowOpacityChanged)
        onWindowOpacityChanged(next.windowOpacity);
    m_library->persistLibrary(0.25);
}

void NimbTVViewModel::resetVideoComfort()
{
    // One write per field, as the comfort sliders each observe their own.
    TVComfortSettings next = m_settings;
    // The same copy is carried through the four writes, so each one keeps the fields already
    // reset: the second stores a warm tint and a brightness of 0.
    next.warmTint = 0;
    setSettings(next);
    next.brightness = 0;
    setSettings(next);
    next.contrast = 1;
    setSettings(next);
    next.saturation = 1;
    setSettings(next);
    m_library->persistLibrary(0.25);
}

void NimbTVViewModel::toggleMute()
{
    TVSlotPlayer *slot = m_multiview->focusedPlayerSlot();
    slot->setMuted(!slot->isMuted());
}

void NimbTVViewModel::togglePlayPause()
{
    TVSlotPlayer *slot = m_multiview->focusedPlayerSlot();
    // The stage counts as idle only if the primary slot has the focus, has no stream, and no tune,
    // world channel or web broadcast is under way. Play then tunes the marked channel, as the slot
    // itself has nothing to resume.
    const bool stageIdle = slot == m_primarySlot && !slot->currentStreamURL() && !m_isTuning
        && !m_activeWorldChannel && !m_activeWebBroadcastURL;
    if (stageIdle) {
        if (const std::optional<QUuid> marked = activeChannelID()) {
            tuneChannel(*marked);
            return;
        }
    }
    slot->togglePlayPause();
}

void NimbTVViewModel::adjustVolume(double step)
{
    // A NaN step counts as no change, which keeps NaN out of the volume.
    const float stepF = std::isnan(step) ? 0.0f : float(step);
    // The step starts from the primary slot's volume even when another tile has the focus, and the
    // result is given to all slots. At 0.95 a step of 0.1 stops at 1.0.
    const float volume = std::max(0.0f, std::min(1.0f, m_primarySlot->volume() + stepF));
    m_primarySlot->setVolume(volume);
    for (TVSlotPlayer *slot : m_multiview->multiviewSlots())
        slot->setVolume(volume);
    TVSlotPlayer *focused = m_multiview->focusedPlayerSlot();
    // A volume above zero unmutes the focused slot, also after a step down. At zero its mute state
    // stays as it is.
    if (volume > 0 && focused->isMuted())
        focused->setMuted(false);
}

void NimbTVViewModel::syncAudioDSPToPlayers()
{
    // Read once, so the primary slot and the tiles get the same configuration.
    const TVAudioDSPConfig config = currentAudioDSPConfig();
    m_primarySlot->updateDSPConfig(config);
    for (TVSlotPlayer *slot : m_multiview->multiviewSlots())
        slot->updateDSPConfig(config);
    m_library->persistLibrary(0.25);
}
