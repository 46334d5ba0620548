// The sleep timer: pause after 15, 30 or 60 minutes with the sound fading out
// over the last 15 seconds, or at the end of the programme (handled by the
// playback-ended callback). Nothing of it is saved; it starts off.

#include "NimbTVViewModel.h"

#include "NimbText.h"

#include <QCoroTimer>

namespace {

// The fade has 15 steps, one a second: at 15 seconds left the volume is still full (15/15), at 1
// second left it is 1/15.
constexpr int kFadeSeconds = 15;

// Gives 0 for the presets without a countdown, off and endOfProgram; cancelSleepTimer relies on
// that to rule them out as fading.
int minutesOf(SleepTimerPreset preset)
{
    switch (preset) {
    case SleepTimerPreset::minutes15:
        return 15;
    case SleepTimerPreset::minutes30:
        return 30;
    case SleepTimerPreset::minutes60:
        return 60;
    default:
        return 0;
    }
}

} // namespace

void NimbTVViewModel::cancelSleepTimer()
{
    // A timer stopped while fading gives the sound back first.
    const bool fading = sleepTimerTask && !sleepTimerTask->isCancelled() && minutesOf(m_sleepPreset) > 0
        && m_sleepRemainingSeconds >= 1 && m_sleepRemainingSeconds <= kFadeSeconds;
    cancelTask(sleepTimerTask);
    sleepTimerTask.reset();
    if (fading)
        m_primarySlot->setVolume(originalVolumeBeforeFade);
    // Preset and seconds are cleared last because the fading test above reads both.
    setSleepPreset(SleepTimerPreset::off);
    setSleepRemainingSeconds(0);
}

void NimbTVViewModel::setSleepTimer(int rawPreset)
{
    // A raw value that names no preset is ignored, and a running timer goes on.
    if (const auto preset = sleepTimerPresetFromRaw(rawPreset))
        setSleepTimer(*preset);
}

void NimbTVViewModel::setSleepTimer(SleepTimerPreset preset)
{
    // Comes before the volume is read below: a timer replaced in mid-fade first puts the full
    // volume back, so the new one does not take a faded level as its original.
    cancelSleepTimer();
    setSleepPreset(preset);
    if (preset == SleepTimerPreset::off) {
        showToast(t(QStringLiteral("Sleep timer off"), QStringLiteral("Uyku zamanlayıcısı kapatıldı")));
        return;
    }
    if (preset == SleepTimerPreset::endOfProgram) {
        showToast(t(
            QStringLiteral("Will pause when current program ends"), QStringLiteral("Bu program bitince durdurulacak")));
        return;
    }
    const int minutes = minutesOf(preset);
    setSleepRemainingSeconds(minutes * 60);
    // Every fade step is computed from this value rather than from the current volume, so the
    // steps do not compound.
    originalVolumeBeforeFade = m_primarySlot->volume();
    const QString n = QString::number(minutes);
    showToast(t(QStringLiteral("Sleep timer set for ") + n + QStringLiteral(" min"),
        QStringLiteral("Uyku zamanlayıcısı ") + n + QStringLiteral(" dk olarak ayarlandı")));
    TVTaskHandle token = makeTaskHandle();
    sleepTimerTask = token;
    runSleepCountdown(token);
}

void NimbTVViewModel::cycleSleepTimer()
{
    setSleepTimer(nextSleepTimerPreset(m_sleepPreset));
}

QCoro::Task<void> NimbTVViewModel::runSleepCountdown(TVTaskHandle token)
{
    // The view model can be destroyed while the coroutine waits, hence a guarded pointer that is
    // tested after each wait.
    QPointer<NimbTVViewModel> self(this);
    while (!token->isCancelled() && self && self->m_sleepRemainingSeconds > 0) {
        co_await self->waitFor(1000, token);
        if (!self || token->isCancelled())
            co_return;
        const int remaining = self->m_sleepRemainingSeconds - 1;
        self->setSleepRemainingSeconds(remaining);
        // With 6 seconds left the volume is 6/15, or 0.4 of the original. At 0 no step is made;
        // the loop ends and the players are paused.
        if (remaining >= 1 && remaining <= kFadeSeconds)
            self->m_primarySlot->setVolume(self->originalVolumeBeforeFade * float(remaining) / float(kFadeSeconds));
    }
    if (!self || token->isCancelled())
        co_return;
    self->m_primarySlot->pause();
    for (TVSlotPlayer *slot : std::as_const(self->m_multiviewSlots))
        slot->pause();
    // Restored after the pauses, or the sound would jump to full just before stopping. The next
    // playback then starts at the usual volume.
    self->m_primarySlot->setVolume(self->originalVolumeBeforeFade);
    self->sleepTimerTask.reset();
    self->setSleepPreset(SleepTimerPreset::off);
    self->setSleepRemainingSeconds(0);
    self->showToast(
        self->t(QStringLiteral("Good night — NimbTV paused."), QStringLiteral("İyi geceler — NimbTV durduruldu.")));
}

std::optional<QString> NimbTVViewModel::formattedSleepBadge() const
{
    if (m_sleepPreset == SleepTimerPreset::off)
        return std::nullopt;
    if (m_sleepPreset == SleepTimerPreset::endOfProgram)
        return t(QStringLiteral("End"), QStringLiteral("Son"));
    if (m_sleepRemainingSeconds < 1)
        return std::nullopt;
    // Minutes are not split into hours: 3600 seconds show as 60:00, and 65 as 01:05.
    return QStringLiteral("%1:%2")
        .arg(m_sleepRemainingSeconds / 60, 2, 10, QLatin1Char('0'))
        .arg(m_sleepRemainingSeconds % 60, 2, 10, QLatin1Char('0'));
}
