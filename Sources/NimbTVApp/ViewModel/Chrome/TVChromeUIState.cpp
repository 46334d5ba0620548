/*
 * Turns setter calls into change signals and runs two independent one-second countdowns. A preset
 * setter cancels the token of the earlier run, keeps a fresh one in a member and hands the same
 * token to a coroutine, so a later call can stop that loop. The seconds left live in the members
 * rather than in the coroutines, so a change made from outside takes effect at the next tick.
 * Slots may stop a timer or delete the object, which is why the loops look at both again after a
 * wait.
 */
#include "TVChromeUIState.h"

#include "NimbText.h"

#include <QPointer>
#include <QTimer>

namespace {

// Gives 0 for the presets that run no countdown; cancelSleepTimer uses that to tell a counting
// preset from the others.
int sleepMinutes(SleepTimerPreset preset)
{
    switch (preset) {
    case SleepTimerPreset::minutes15:
        return 15;
    case SleepTimerPreset::minutes30:
        return 30;
    case SleepTimerPreset::minutes60:
        return 60;
    case SleepTimerPreset::off:
    case SleepTimerPreset::endOfProgram:
        break;
    }
    return 0;
}

int autoZapMinutes(AutoZapPreset preset)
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

// "mm:ss"
QString clockText(int seconds)
{
    // Minutes are not folded into hours, so 3600 gives "60:00" and 299 gives "04:59".
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Stores `value` and emits `changed` only when it differs.
template <typename T>
void assign(TVChromeUIState *self, T &member, const T &value, void (TVChromeUIState::*changed)())
{
    if (member == value)
        return;
    // Stored before the signal goes out, so a slot that reads the property back gets the new
    // value.
    member = value;
    emit(self->*changed)();
}

} // namespace

TVChromeUIState::TVChromeUIState(QObject *parent)
    : QObject(parent)
    , m_timers(TVTimerSource::system())
{
}

TVChromeUIState::~TVChromeUIState()
{
    tearDown();
}

void TVChromeUIState::setTimerSource(std::shared_ptr<TVTimerSource> timers)
{
    // A null source is ignored and the current one stays. A running countdown moves to the new
    // source at its next wait, because waitFor reads m_timers each time.
    if (timers)
        m_timers = std::move(timers);
}

void TVChromeUIState::tearDown()
{
    // Only the tokens are cancelled; presets and remaining seconds are not reset here.
    for (const TVTaskHandle &task : {m_osdHideTask, m_sleepTask, m_autoZapTask})
        cancelTask(task);
}

QString TVChromeUIState::t(const QString &en, const QString &tr) const
{
    return nimbText(en, tr, m_language);
}

TVTimerWait TVChromeUIState::waitFor(int milliseconds, TVTaskHandle token) const
{
    return TVTimerWait{m_timers, milliseconds, std::move(token)};
}

// ---------------------------------------------------------------------------
// Panels and overlays

void TVChromeUIState::setSidebarVisible(bool value)
{
    assign(this, m_sidebarVisible, value, &TVChromeUIState::sidebarVisibleChanged);
}

void TVChromeUIState::setWorldAtlasVisible(bool value)
{
    assign(this, m_worldAtlasVisible, value, &TVChromeUIState::worldAtlasVisibleChanged);
}

void TVChromeUIState::setGuideVisible(bool value)
{
    assign(this, m_guideVisible, value, &TVChromeUIState::guideVisibleChanged);
}

void TVChromeUIState::setQuickJumpVisible(bool value)
{
    assign(this, m_quickJumpVisible, value, &TVChromeUIState::quickJumpVisibleChanged);
}

void TVChromeUIState::setRemoteVisible(bool value)
{
    assign(this, m_remoteVisible, value, &TVChromeUIState::remoteVisibleChanged);
}

void TVChromeUIState::setStatsVisible(bool value)
{
    assign(this, m_statsVisible, value, &TVChromeUIState::statsVisibleChanged);
}

void TVChromeUIState::setVersionSheetVisible(bool value)
{
    assign(this, m_versionSheetVisible, value, &TVChromeUIState::versionSheetVisibleChanged);
}

void TVChromeUIState::setOSDVisible(bool value)
{
    assign(this, m_osdVisible, value, &TVChromeUIState::osdVisibleChanged);
}

void TVChromeUIState::showOSD(bool keepUntilReady)
{
    // Drops the hide planned by an earlier call, which would otherwise cut this one short: with
    // calls at 0 and 3000 ms the banner goes at 7500 ms, not at 4500.
    cancelTask(m_osdHideTask);
    setOSDVisible(true);
    if (keepUntilReady)
        return;
    TVTaskHandle token = makeTaskHandle();
    // The shot itself is not stopped by a cancel; it still fires and then finds its token
    // cancelled. With this as context, Qt drops it if the object is destroyed first.
    QTimer::singleShot(osdHideMs, this, [this, token] {
        if (!token->isCancelled())
            setOSDVisible(false);
    });
    m_osdHideTask = token;
}

// ---------------------------------------------------------------------------
// Sleep timer

void TVChromeUIState::setSleepPreset(SleepTimerPreset value)
{
    assign(this, m_sleepPreset, value, &TVChromeUIState::sleepPresetChanged);
}

void TVChromeUIState::setSleepRemainingSeconds(int value)
{
    assign(this, m_sleepRemainingSeconds, value, &TVChromeUIState::sleepRemainingSecondsChanged);
}

void TVChromeUIState::cancelSleepTimer()
{
    // A timer stopped while fading gives the sound back first.
    const bool fading = m_sleepTask && !m_sleepTask->isCancelled() && sleepMinutes(m_sleepPreset) > 0
        && m_sleepRemainingSeconds >= 1 && m_sleepRemainingSeconds <= fadeSeconds;
    // Whether a fade is running was worked out above because it reads the token, preset and
    // seconds that are cleared from here on. With 15 to 1 seconds left the sound may already be
    // lowered; at 16 no step has gone out yet.
    cancelTask(m_sleepTask);
    m_sleepTask.reset();
    if (fading)
        emit sleepFadeEnded();
    setSleepPreset(SleepTimerPreset::off);
    setSleepRemainingSeconds(0);
}

void TVChromeUIState::setSleepTimer(int rawPreset)
{
    if (const auto preset = sleepTimerPresetFromRaw(rawPreset))
        setSleepTimer(*preset);
}

void TVChromeUIState::setSleepTimer(SleepTimerPreset preset)
{
    // Must come first: it ends a running fade, so sleepFadeEnded restores the sound before
    // sleepCountdownStarted marks the level the new fade starts from. In the other order the new
    // fade would begin from a lowered level.
    cancelSleepTimer();
    setSleepPreset(preset);
    if (preset == SleepTimerPreset::off) {
        emit toastRequested(t(QStringLiteral("Sleep timer off"), QStringLiteral("Uyku zamanlayıcısı kapatıldı")));
        return;
    }
    // No coroutine runs for this preset and the seconds stay at 0; sleepsAtProgramEnd() answers
    // from the preset alone.
    if (preset == SleepTimerPreset::endOfProgram) {
        emit toastRequested(t(QStringLiteral("Will pause when current program ends"),
                              QStringLiteral("Bu program bitince durdurulacak")));
        return;
    }
    const int minutes = sleepMinutes(preset);
    // Set before the coroutine starts, since its loop runs only while seconds are left: 15 minutes
    // become 900, while a 0 here would make the timer elapse at once.
    setSleepRemainingSeconds(minutes * 60);
    emit sleepCountdownStarted();
    const QString n = QString::number(minutes);
    emit toastRequested(t(QStringLiteral("Sleep timer set for ") + n + QStringLiteral(" min"),
                          QStringLiteral("Uyku zamanlayıcısı ") + n + QStringLiteral(" dk olarak ayarlandı")));
    TVTaskHandle token = makeTaskHandle();
    // Stored before the call below because a QCoro task runs at once up to its first wait; it also
    // goes on after the returned task object is dropped.
    m_sleepTask = token;
    runSleepCountdown(token);
}

void TVChromeUIState::cycleSleepTimer()
{
    setSleepTimer(nextSleepTimerPreset(m_sleepPreset));
}

QCoro::Task<void> TVChromeUIState::runSleepCountdown(TVTaskHandle token)
{
    // The object can be deleted while the coroutine is suspended, so members are reached through
    // this guarded pointer after a wait.
    QPointer<TVChromeUIState> self(this);
    while (!token->isCancelled() && self && self->m_sleepRemainingSeconds > 0) {
        co_await self->waitFor(1000, token);
        if (!self || token->isCancelled())
            co_return;
        // Read afresh after the wait, so a value set meanwhile through setSleepRemainingSeconds is
        // the one counted down.
        const int remaining = self->m_sleepRemainingSeconds - 1;
        self->setSleepRemainingSeconds(remaining);
        // Steps go out for 15 down to 1, so the first asks for 15/15 of the sound and the last for
        // 1/15. At zero there is no step; the elapsed signal follows instead.
        if (remaining >= 1 && remaining <= fadeSeconds)
            emit self->sleepFadeStepped(remaining);
    }
    // The loop also ends when a slot of the signals above cancelled the timer or deleted the
    // object; neither may count as elapsed.
    if (!self || token->isCancelled())
        co_return;
    // Pausing is requested before the sound is given back, otherwise playback would return to full
    // volume just before it stops.
    emit self->sleepTimerElapsed();
    if (!self)
        co_return;
    emit self->sleepFadeEnded();
    self->m_sleepTask.reset();
    self->setSleepPreset(SleepTimerPreset::off);
    self->setSleepRemainingSeconds(0);
    emit self->toastRequested(
        self->t(QStringLiteral("Good night — NimbTV paused."), QStringLiteral("İyi geceler — NimbTV durduruldu.")));
}

std::optional<QString> TVChromeUIState::sleepBadge() const
{
    if (m_sleepPreset == SleepTimerPreset::off)
        return std::nullopt;
    if (m_sleepPreset == SleepTimerPreset::endOfProgram)
        return t(QStringLiteral("End"), QStringLiteral("Son"));
    // setSleepTimer stores the preset before the seconds, so a slot of sleepPresetChanged can get
    // here with 0 left and gets no badge.
    if (m_sleepRemainingSeconds < 1)
        return std::nullopt;
    return clockText(m_sleepRemainingSeconds);
}

// ---------------------------------------------------------------------------
// Auto-zap

void TVChromeUIState::setAutoZapPreset(AutoZapPreset value)
{
    assign(this, m_autoZapPreset, value, &TVChromeUIState::autoZapPresetChanged);
}

void TVChromeUIState::setAutoZapRemainingSeconds(int value)
{
    assign(this, m_autoZapRemainingSeconds, value, &TVChromeUIState::autoZapRemainingSecondsChanged);
}

void TVChromeUIState::setAutoZap(int rawPreset)
{
    if (const auto preset = autoZapPresetFromRaw(rawPreset))
        setAutoZap(*preset);
}

void TVChromeUIState::setAutoZap(AutoZapPreset preset)
{
    cancelTask(m_autoZapTask);
    m_autoZapTask.reset();
    // Stored ahead of the channel check; when that check fails the preset goes back to off, so
    // listeners may see both changes.
    setAutoZapPreset(preset);

    if (preset == AutoZapPreset::off) {
        setAutoZapRemainingSeconds(0);
        emit toastRequested(t(QStringLiteral("Auto-Zap Ambience OFF"), QStringLiteral("Oto-Sörf Ambiyans Kapalı")));
        return;
    }
    // An empty std::function would throw when called, so a missing counter is taken as 0 channels
    // and auto-zap is refused.
    if ((m_zappableChannelCount ? m_zappableChannelCount() : 0) < 2) {
        setAutoZapPreset(AutoZapPreset::off);
        setAutoZapRemainingSeconds(0);
        emit toastRequested(t(QStringLiteral("Add at least 2 channels for Auto-Zap."),
                              QStringLiteral("Oto-Sörf için en az 2 kanal ekleyin.")));
        return;
    }
    if (preset == AutoZapPreset::endOfProgram) {
        // Clears what an earlier minute preset left behind, as no countdown runs in this mode.
        setAutoZapRemainingSeconds(0);
        emit toastRequested(t(QStringLiteral("Auto-Zap: switching channel after each program"),
                              QStringLiteral("Oto-Sörf: her program bitince sonraki kanala geçilecek")));
        return;
    }
    const int minutes = autoZapMinutes(preset);
    const int total = minutes * 60;
    setAutoZapRemainingSeconds(total);
    emit toastRequested(nimbText(QStringLiteral("Auto-Zap Ambience every %1 min").arg(minutes),
                                 QStringLiteral("Oto-Sörf Ambiyans: her %1 dk'da otomatik kanal değişimi").arg(minutes),
                                 m_language));
    TVTaskHandle token = makeTaskHandle();
    m_autoZapTask = token;
    // The total goes along because the loop refills the counter with it after a step.
    runAutoZapCountdown(token, preset, total);
}

QCoro::Task<void> TVChromeUIState::runAutoZapCountdown(TVTaskHandle token, AutoZapPreset preset, int totalSeconds)
{
    QPointer<TVChromeUIState> self(this);
    // The preset is compared too because setAutoZapPreset changes it without touching the token;
    // the loop then ends at this check.
    while (self && !token->isCancelled() && self->m_autoZapPreset == preset) {
        co_await self->waitFor(1000, token);
        if (!self || token->isCancelled())
            co_return;
        const int remaining = self->m_autoZapRemainingSeconds;
        // The last second is not shown as 0: for 5 minutes, 299 ticks take 300 down to 1 and the
        // 300th refills the counter and zaps, so the interval is exactly 300 seconds.
        if (remaining >= 2) {
            self->setAutoZapRemainingSeconds(remaining - 1);
            continue;
        }
        // Refilled before the signal, so its slots already see the new interval. If one of them
        // deletes the object, the loop condition notices.
        self->setAutoZapRemainingSeconds(totalSeconds);
        emit self->autoZapStepRequested();
    }
}

void TVChromeUIState::cycleAutoZap()
{
    const QList<AutoZapPreset> &all = allAutoZapPresets();
    // indexOf gives -1 for a preset not in the list; it is then treated as position 0. The modulo
    // below leads from the last entry back to the first.
    const qsizetype position = std::max<qsizetype>(all.indexOf(m_autoZapPreset), 0);
    setAutoZap(all.at((position + 1) % all.size()));
}

std::optional<QString> TVChromeUIState::autoZapBadge() const
{
    switch (m_autoZapPreset) {
    case AutoZapPreset::off:
        return std::nullopt;
    case AutoZapPreset::endOfProgram:
        return t(QStringLiteral("Auto · End"), QStringLiteral("Oto · Son"));
    default:
        break;
    }
    if (m_autoZapRemainingSeconds < 1)
        return std::nullopt;
    return QStringLiteral("Auto ") + clockText(m_autoZapRemainingSeconds);
}
