// Auto-zap: the next channel every 5, 10, 15 or 30 minutes, counted down in
// one-second ticks on the view model's timer source, or after each programme
// (the playback-ended handler does that zap).

#include "NimbTVViewModel.h"

#include "NimbText.h"

namespace {

// Moves to the next channel on a timer and supplies the text of the countdown badge. Each way of
// choosing a preset ends in setAutoZap, which stops the countdown in progress and starts a new one
// only for a preset with an interval. That countdown is a coroutine which shares the preset and
// the remaining seconds with the badge and is stopped through its token. Off and endOfProgram keep
// the remaining seconds at 0 and start no coroutine.
int intervalMinutes(AutoZapPreset preset)
{
    switch (preset) {
    case AutoZapPreset::minutes5:
        return 5;
    case AutoZapPreset::minutes10:
        return 10;
    case AutoZapPreset::minutes15:
        return 15;
    case AutoZapPreset::minutes30:
        return 30;
    case AutoZapPreset::off:
    case AutoZapPreset::endOfProgram:
        break;
    }
    return 0;
}

} // namespace

void NimbTVViewModel::setAutoZap(AutoZapPreset preset)
{
    // Cancelled before anything else, as choosing the same preset again would pass the loop's
    // preset test and leave two coroutines counting down one number.
    cancelTask(autoZapTask);
    autoZapTask.reset();
    setAutoZapPreset(preset);

    if (preset == AutoZapPreset::off) {
        setAutoZapRemainingSeconds(0);
        showToast(t(QStringLiteral("Auto-Zap Ambience OFF"), QStringLiteral("Oto-Sörf Ambiyans Kapalı")));
        return;
    }
    // The preset was already stored above, so it has to be put back to off here.
    if (activeProfile().channels.size() < 2) {
        setAutoZapPreset(AutoZapPreset::off);
        setAutoZapRemainingSeconds(0);
        showToast(t(QStringLiteral("Add at least 2 channels for Auto-Zap."),
            QStringLiteral("Oto-Sörf için en az 2 kanal ekleyin.")));
        return;
    }
    if (preset == AutoZapPreset::endOfProgram) {
        setAutoZapRemainingSeconds(0);
        showToast(t(QStringLiteral("Auto-Zap: switching channel after each program"),
            QStringLiteral("Oto-Sörf: her program bitince sonraki kanala geçilecek")));
        return;
    }
    const int minutes = intervalMinutes(preset);
    const int total = minutes * 60;
    setAutoZapRemainingSeconds(total);
    showToast(nimbText(QStringLiteral("Auto-Zap Ambience every %1 min").arg(minutes),
        QStringLiteral("Oto-Sörf Ambiyans: her %1 dk'da otomatik kanal değişimi").arg(minutes), m_language));
    TVTaskHandle token = makeTaskHandle();
    autoZapTask = token;
    runAutoZapCountdown(token, preset, total);
}

QCoro::Task<void> NimbTVViewModel::runAutoZapCountdown(TVTaskHandle token, AutoZapPreset preset, int totalSeconds)
{
    QPointer<NimbTVViewModel> self(this);
    while (self && !token->isCancelled() && self->m_autoZapPreset == preset) {
        co_await self->waitFor(1000, token);
        // The view model may have been destroyed or the token cancelled during the wait, so both
        // are tested again before any member is touched.
        if (!self || token->isCancelled())
            co_return;
        const int remaining = self->m_autoZapRemainingSeconds;
        // With minutes5 the count starts at 300 and reaches 1 after 299 ticks. The 300th tick
        // refills it and zaps, so the badge goes from 00:01 straight to 05:00.
        if (remaining >= 2) {
            self->setAutoZapRemainingSeconds(remaining - 1);
            continue;
        }
        self->setAutoZapRemainingSeconds(totalSeconds);
        const TVProfile profile
            = self->m_profiles.isEmpty() ? TVLibrarySnapshot::cleanDefault().profiles.first() : self->activeProfile();
        // With fewer than two channels left the countdown goes on, but no zap happens.
        if (profile.channels.size() > 1)
            self->zapChannel(1);
    }
}

void NimbTVViewModel::setAutoZapRaw(int raw)
{
    if (const auto preset = autoZapPresetFromRaw(raw))
        setAutoZap(*preset);
}

void NimbTVViewModel::cycleAutoZap()
{
    const QList<AutoZapPreset> &all = allAutoZapPresets();
    // A preset missing from the list gives -1, which counts as position 0. The remainder takes the
    // last preset back to the first.
    const qsizetype position = std::max<qsizetype>(all.indexOf(m_autoZapPreset), 0);
    setAutoZap(all.at((position + 1) % all.size()));
}

std::optional<QString> NimbTVViewModel::formattedAutoZapBadge() const
{
    switch (m_autoZapPreset) {
    case AutoZapPreset::off:
        return std::nullopt;
    case AutoZapPreset::endOfProgram:
        return t(QStringLiteral("Auto · End"), QStringLiteral("Oto · Son"));
    default:
        break;
    }
    // 299 seconds give "Auto 04:59".
    const int r = m_autoZapRemainingSeconds;
    if (r < 1)
        return std::nullopt;
    return QStringLiteral("Auto %1:%2").arg(r / 60, 2, 10, QLatin1Char('0')).arg(r % 60, 2, 10, QLatin1Char('0'));
}
