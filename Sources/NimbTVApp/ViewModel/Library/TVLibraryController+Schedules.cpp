// Daily schedule rules, scheduled recordings and the schedule loop. At a set
// time of day a rule switches to a profile (optionally in radio mode); a
// scheduled recording records a channel for a set number of minutes, whatever
// plays meanwhile (starting it never tunes or stops the stage). One loop,
// every 30 s on the timer source, fires every due entry once per local
// calendar day; it runs only while something is enabled. A due recording the
// recorder cannot take is skipped for the day and logged.

#include "TVLibraryController.h"

#include "NimbAppLogger.h"
#include "NimbText.h"

namespace {

const QString kScheduleLog = QStringLiteral("schedule");
const QString kDVRLog = QStringLiteral("dvr");

} // namespace

// ---------------------------------------------------------------------------
// Daily rules

void TVLibraryController::addScheduleRule(int hour, int minute, const QUuid &targetProfileID, bool enableRadioMode)
{
    // Built before any PIN is asked and captured by value, so the change applied later is exactly
    // the one requested here.
    const TVScheduleRule rule
        = TVScheduleRule::make(QUuid::createUuid(), hour, minute, targetProfileID, std::nullopt, enableRadioMode, true);
    // The list is read inside the callback, not before it: the callback may run long after this
    // call, and edits made while the prompt was open must not be overwritten.
    guardScheduleChange([rule](TVLibraryController &library) {
        auto rules = library.m_scheduleRules;
        rules.append(rule);
        // Keeps the list in order of time of day. The sort is stable, so a new 07:30 rule lands
        // behind an existing 07:30 rule, and that order counts because due entries fire in list
        // order.
        std::stable_sort(rules.begin(), rules.end(),
            [](const TVScheduleRule &a, const TVScheduleRule &b) { return a.minuteOfDay() < b.minuteOfDay(); });
        library.setScheduleRules(rules);
        library.persistLibrary(0.25);
        library.refreshScheduleLoop();
        const QString time = rule.formattedTime();
        library.toast(library.t(QStringLiteral("Scheduled ") + time + QStringLiteral(" profile switch"),
            time + QStringLiteral(" için günlük yayın planı eklendi")));
    });
}

void TVLibraryController::toggleScheduleRule(const QUuid &id)
{
    const auto found = std::find_if(
        m_scheduleRules.cbegin(), m_scheduleRules.cend(), [&](const TVScheduleRule &r) { return r.id == id; });
    if (found == m_scheduleRules.cend())
        return;
    // Looks the rule up again by id, since an iterator from the outer search would not survive a
    // list change made while the PIN prompt is open. If the rule is gone by then, nothing is
    // flipped.
    const auto flip = [id](TVLibraryController &library) {
        auto rules = library.m_scheduleRules;
        for (TVScheduleRule &rule : rules) {
            if (rule.id == id) {
                rule.isEnabled = !rule.isEnabled;
                break;
            }
        }
        library.setScheduleRules(rules);
        library.persistLibrary(0.25);
        library.refreshScheduleLoop();
    };
    // Switching a rule off never needs the PIN; switching one on does.
    if (found->isEnabled)
        flip(*this);
    else
        guardScheduleChange(flip);
}

void TVLibraryController::deleteScheduleRule(const QUuid &id)
{
    const auto found = std::find_if(
        m_scheduleRules.cbegin(), m_scheduleRules.cend(), [&](const TVScheduleRule &r) { return r.id == id; });
    if (found == m_scheduleRules.cend())
        return;
    // Index and rule are copied out before setScheduleRules, because found points into the list
    // being replaced. Both go into the deletion record, so the rule's former place is known.
    const qint64 index = found - m_scheduleRules.cbegin();
    const TVScheduleRule rule = *found;
    auto rules = m_scheduleRules;
    rules.removeAt(index);
    setScheduleRules(rules);
    persistLibrary(0.25);
    refreshScheduleLoop();
    const QString time = rule.formattedTime();
    emit deletionRecorded(TVDeletedItem { TVDeleted::ScheduleRule { index, rule } },
        QStringLiteral("Schedule ") + time, time + QStringLiteral(" zamanlaması"));
}

void TVLibraryController::guardScheduleChange(std::function<void(TVLibraryController &)> change)
{
    // A rule can later switch the TV away from this profile on its own: setting
    // one up is the profile owner's call.
    QPointer<TVLibraryController> self(this);
    // Without a PIN on the active profile the change runs inside this call; otherwise it runs once
    // the prompt is unlocked. Callers must therefore put follow-up work such as saving inside the
    // change itself.
    runAfterPINs({ m_activeProfileID }, QStringLiteral("change its daily schedule"),
        QStringLiteral("günlük yayın planını değiştirmek"), [self, change] {
            if (self)
                change(*self);
        });
}

// ---------------------------------------------------------------------------
// Scheduled recordings

void TVLibraryController::addScheduledDVR(int hour, int minute, int durationMinutes, const QUuid &channelID)
{
    // Only a channel of the active profile can be scheduled, although executeScheduledDVRRule
    // later searches every profile for it.
    const QList<TVChannel> &channels = activeProfile().channels;
    const auto channel
        = std::find_if(channels.cbegin(), channels.cend(), [&](const TVChannel &c) { return c.id == channelID; });
    if (m_profiles.isEmpty() || channel == channels.cend())
        return;
    // The id is what finds the channel again when the recording is due; the name is a copy for
    // toasts and logs.
    const ScheduledDVRRule rule
        = ScheduledDVRRule::make(QUuid::createUuid(), hour, minute, durationMinutes, channel->id, channel->name, true);
    auto rules = m_scheduledRecordings;
    rules.append(rule);
    std::stable_sort(rules.begin(), rules.end(),
        [](const ScheduledDVRRule &a, const ScheduledDVRRule &b) { return a.minuteOfDay() < b.minuteOfDay(); });
    setScheduledRecordings(rules);
    persistLibrary(0.25);
    refreshScheduleLoop();
    const QString time = rule.formattedTime();
    // Read back from the rule, not from the parameter, so the toast shows the duration that was
    // actually stored.
    const QString minutes = QString::number(rule.durationMinutes);
    toast(t(QStringLiteral("DVR Scheduled: ") + time + QStringLiteral(" · ") + rule.channelName
            + QStringLiteral(" (") + minutes + QStringLiteral("m)"),
        QStringLiteral("DVR Planlandı: ") + time + QStringLiteral(" · ") + rule.channelName + QStringLiteral(" (")
            + minutes + QStringLiteral(" dk)")));
}

void TVLibraryController::toggleScheduledDVR(const QUuid &id)
{
    auto rules = m_scheduledRecordings;
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const ScheduledDVRRule &r) { return r.id == id; });
    if (rule == rules.end())
        return;
    // No PIN is asked in either direction, unlike switching on a daily rule: a recording does not
    // take the TV away from the active profile.
    rule->isEnabled = !rule->isEnabled;
    setScheduledRecordings(rules);
    persistLibrary(0.25);
    refreshScheduleLoop();
}

void TVLibraryController::deleteScheduledDVR(const QUuid &id)
{
    const auto found = std::find_if(m_scheduledRecordings.cbegin(), m_scheduledRecordings.cend(),
        [&](const ScheduledDVRRule &r) { return r.id == id; });
    if (found == m_scheduledRecordings.cend())
        return;
    // As with daily rules, position and entry are saved before the list that found points into is
    // replaced.
    const qint64 index = found - m_scheduledRecordings.cbegin();
    const ScheduledDVRRule rule = *found;
    auto rules = m_scheduledRecordings;
    rules.removeAt(index);
    setScheduledRecordings(rules);
    persistLibrary(0.25);
    refreshScheduleLoop();
    const QString summary
        = QStringLiteral("DVR ") + rule.channelName + QStringLiteral(" (") + rule.formattedTime() + QStringLiteral(")");
    emit deletionRecorded(TVDeletedItem { TVDeleted::ScheduledDVR { index, rule } }, summary, summary);
}

void TVLibraryController::executeScheduledDVRRule(const ScheduledDVRRule &rule)
{
    // Without a recorderRefusal callback the recording goes ahead. The caller has already recorded
    // the trigger key, so a refusal here is not retried on the next pass.
    if (const std::optional<QString> refusal = m_in.recorderRefusal ? m_in.recorderRefusal() : std::nullopt) {
        logger().warn(QStringLiteral("Scheduled DVR skipped for %1 at %2: %3")
                          .arg(rule.channelName, rule.formattedTime(), *refusal),
            kDVRLog);
        return;
    }
    // The channel wherever it lives now: it may have moved to another profile.
    for (const TVProfile &profile : std::as_const(m_profiles)) {
        for (const TVChannel &channel : profile.channels) {
            if (channel.id == rule.channelID) {
                // Returns right after the signal: a slot may change the profiles, and the loops
                // must not continue over them. If no profile holds the channel, no signal is sent.
                emit scheduledRecordingDue(rule, channel);
                return;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The loop

bool TVLibraryController::hasEnabledScheduleEntries() const
{
    return std::any_of(m_scheduleRules.cbegin(), m_scheduleRules.cend(), [](const auto &r) { return r.isEnabled; })
        || std::any_of(
            m_scheduledRecordings.cbegin(), m_scheduledRecordings.cend(), [](const auto &r) { return r.isEnabled; });
}

void TVLibraryController::refreshScheduleLoop()
{
    // The old loop is cancelled even when a new one follows, so two loops never fire from the same
    // lists. It ends at its next check of the token.
    cancelTask(m_scheduleLoopTask);
    m_scheduleLoopTask.reset();
    if (!hasEnabledScheduleEntries())
        return;
    TVTaskHandle token = makeTaskHandle();
    // Stored before the loop starts, because the coroutine runs its first pass inside the call
    // below, up to its first wait. If an action in that pass comes back to this method, it must
    // find this token to cancel. It also means that a rule added at 20:15 for 20:15 is evaluated
    // at once.
    m_scheduleLoopTask = token;
    runScheduleLoop(token);
}

void TVLibraryController::runSchedulePass()
{
    // Taken once, so that rules and recordings are judged against the same moment even if the pass
    // runs over into the next minute.
    const QDateTime at = now();
    // Every entry due this minute fires in this pass, in list order; its key
    // is recorded first so it fires once per day whatever the action does.
    while (const auto due = TVScheduleEvaluator::dueRule(m_scheduleRules, at, m_triggeredScheduleKeys)) {
        // The inserted key is also what ends this while loop: with two rules due at 08:00, the
        // first turn returns one, the second turn the other, and the third finds none. The rules
        // are read afresh on each turn, so an action may change them.
        m_triggeredScheduleKeys.insert(due->triggerKey);
        applyScheduledRule(due->rule);
    }
    while (const auto due = ScheduledDVREvaluator::dueRecording(m_scheduledRecordings, at, m_triggeredScheduleKeys)) {
        // Recordings come after all due rules and share their key set.
        m_triggeredScheduleKeys.insert(due->triggerKey);
        executeScheduledDVRRule(due->rule);
    }
}

QCoro::Task<void> TVLibraryController::runScheduleLoop(TVTaskHandle token)
{
    QPointer<TVLibraryController> self(this);
    while (self && !token->isCancelled()) {
        self->runSchedulePass();
        // The pass may have destroyed the controller or restarted the loop through
        // refreshScheduleLoop, so both are tested again before m_timers is read.
        if (!self || token->isCancelled())
            co_return;
        // A named awaiter: GCC destroys a braced temporary in co_await twice.
        TVTimerWait wait{self->m_timers, scheduleLoopPeriodMs, token};
        // The period is shorter than a minute, so no minute is passed over. With passes at
        // 20:14:50, 20:15:20 and 20:15:50, an entry for 20:15 fires in the second, and its key
        // holds it back in the third. After the wait the loop condition tests controller and token
        // before any member is used.
        co_await wait;
    }
}

void TVLibraryController::applyScheduledRule(const TVScheduleRule &rule)
{
    const auto target = std::find_if(
        m_profiles.cbegin(), m_profiles.cend(), [&](const TVProfile &p) { return p.id == rule.targetProfileID; });
    if (target == m_profiles.cend())
        return;
    // A copy, because the signals and calls below may change m_profiles and leave target dangling.
    const TVProfile profile = *target;
    // Sent only when the mode differs or cannot be read. It precedes the PIN question, so the mode
    // does not wait for the profile switch.
    if (!m_in.radioMode || m_in.radioMode() != rule.enableRadioMode)
        emit radioModeRequested(rule.enableRadioMode); // the settings area saves the library
    const QString time = rule.formattedTime();
    // Holds its texts by value and takes the library as an argument, since it may run long after
    // this method has returned.
    const auto announce = [time, name = profile.name](TVLibraryController &library) {
        library.toast(library.t(QStringLiteral("Daily Schedule (") + time + QStringLiteral("): ") + name,
            QStringLiteral("Günlük Yayın Akışı (") + time + QStringLiteral("): ") + name));
    };
    // switchProfile returns early for the profile that is already active, so this case tunes to
    // the first channel itself. No profile is left, hence no PIN.
    if (profile.id == m_activeProfileID) {
        if (!profile.channels.isEmpty())
            requestTune(profile.channels.first().id);
        announce(*this);
        return;
    }
    const TVProfile leaving = activeProfile();
    // Only writes the log line; the prompt itself is raised by leaveActiveProfileGuarded below.
    if (leaving.isPINProtected()) {
        logger().info(QStringLiteral("Daily schedule %1: waiting for the PIN of \"%2\" to switch to \"%3\"")
                          .arg(time, leaving.name, profile.name),
            kScheduleLog);
    }
    QPointer<TVLibraryController> self(this);
    const QUuid id = profile.id;
    leaveActiveProfileGuarded([self, id, announce] {
        if (!self)
            return;
        // switchProfile shows a toast of its own, so the schedule's announcement follows it.
        self->switchProfile(id);
        announce(*self);
    });
}
