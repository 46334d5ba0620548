// Daily schedule rules and the schedule loop: at a set time of day the TV
// switches to a profile (optionally in radio mode). One loop, every 30 s on the
// timer source, fires every due rule and scheduled recording once per local
// calendar day; it runs only while something is enabled.

#include "NimbTVViewModel.h"

#include "NimbText.h"
#include "TVServicesController.h"

namespace {

const QString kScheduleLog = QStringLiteral("schedule");

} // namespace

// The rule, id included, is built up front and captured by value, because the change may run only
// after a PIN prompt, when the arguments are gone. The list is copied inside the callback, so
// edits made while the prompt was open are kept. If the callback never runs, nothing is stored and
// no toast appears.
void NimbTVViewModel::addScheduleRule(int hour, int minute, const QUuid &targetProfileID, bool enableRadioMode)
{
    const TVScheduleRule rule
        = TVScheduleRule::make(QUuid::createUuid(), hour, minute, targetProfileID, std::nullopt, enableRadioMode, true);
    guardScheduleChange([rule](NimbTVViewModel &vm) {
        auto rules = vm.m_scheduleRules;
        rules.append(rule);
        // A stable sort puts the new rule after existing ones of the same minute, which fixes
        // their firing order in a pass.
        std::stable_sort(rules.begin(), rules.end(),
            [](const TVScheduleRule &a, const TVScheduleRule &b) { return a.minuteOfDay() < b.minuteOfDay(); });
        vm.setScheduleRules(rules);
        vm.persistLibrary(0.25);
        vm.refreshScheduleLoop();
        const QString time = rule.formattedTime();
        vm.showToast(nimbText(QStringLiteral("Scheduled ") + time + QStringLiteral(" profile switch"),
            time + QStringLiteral(" için günlük yayın planı eklendi"), vm.m_language));
    });
}

void NimbTVViewModel::toggleScheduleRule(const QUuid &id)
{
    const auto found = std::find_if(
        m_scheduleRules.cbegin(), m_scheduleRules.cend(), [&](const TVScheduleRule &r) { return r.id == id; });
    if (found == m_scheduleRules.cend())
        return;
    // Captures the id and searches again when it runs: the list may have changed during the PIN
    // prompt, leaving an iterator or index stale. If the rule has gone by then, no flag is
    // flipped.
    const auto flip = [id](NimbTVViewModel &vm) {
        auto rules = vm.m_scheduleRules;
        for (TVScheduleRule &rule : rules) {
            if (rule.id == id) {
                rule.isEnabled = !rule.isEnabled;
                break;
            }
        }
        vm.setScheduleRules(rules);
        vm.persistLibrary(0.25);
        vm.refreshScheduleLoop();
    };
    // Switching a rule off never needs the PIN; switching one on does.
    if (found->isEnabled)
        flip(*this);
    else
        guardScheduleChange(flip);
}

void NimbTVViewModel::deleteScheduleRule(const QUuid &id)
{
    const auto found = std::find_if(
        m_scheduleRules.cbegin(), m_scheduleRules.cend(), [&](const TVScheduleRule &r) { return r.id == id; });
    if (found == m_scheduleRules.cend())
        return;
    // Position and contents are taken before the list is replaced, since `found` points into the
    // old one and the deletion record needs both.
    const qint64 index = found - m_scheduleRules.cbegin();
    const TVScheduleRule rule = *found;
    auto rules = m_scheduleRules;
    rules.removeAt(index);
    setScheduleRules(rules);
    persistLibrary(0.25);
    refreshScheduleLoop();
    const QString time = rule.formattedTime();
    recordDeletion(TVDeletedItem { TVDeleted::ScheduleRule { index, rule } }, QStringLiteral("Schedule ") + time,
        time + QStringLiteral(" zamanlaması"));
}

void NimbTVViewModel::guardScheduleChange(std::function<void(NimbTVViewModel &)> change)
{
    // A rule can later switch the TV away from this profile on its own: setting
    // one up is the profile owner's call.
    QPointer<NimbTVViewModel> self(this);
    // The callback may outlive the view model, so it holds a QPointer, which turns null on
    // destruction, and hands `change` a live reference.
    runAfterPINs({ m_activeProfileID }, QStringLiteral("change its daily schedule"),
        QStringLiteral("günlük yayın planını değiştirmek"), [self, change] {
            if (self)
                change(*self);
        });
}

bool NimbTVViewModel::hasEnabledScheduleEntries() const
{
    return std::any_of(m_scheduleRules.cbegin(), m_scheduleRules.cend(), [](const auto &r) { return r.isEnabled; })
        || std::any_of(
            m_scheduledRecordings.cbegin(), m_scheduledRecordings.cend(), [](const auto &r) { return r.isEnabled; });
}

// Call after a change to either list. The old loop is cancelled first so that two never run side
// by side.
void NimbTVViewModel::refreshScheduleLoop()
{
    cancelTask(scheduleLoopTask);
    scheduleLoopTask.reset();
    if (!hasEnabledScheduleEntries())
        return;
    TVTaskHandle token = makeTaskHandle();
    // Stored before the loop starts, because its first pass runs inside the call below; a refresh
    // reached from that pass must find this token to cancel it.
    scheduleLoopTask = token;
    runScheduleLoop(token);
}

void NimbTVViewModel::runSchedulePass()
{
    // One timestamp serves the whole pass, so entries are judged alike even if the minute turns
    // over meanwhile. Both kinds of entry share one key set, and each inserted key is also what
    // lets these loops end.
    const QDateTime at = now();
    // Every entry due this minute fires in this pass, in list order; its key
    // is recorded first so it fires once per day whatever the action does.
    while (const auto due = TVScheduleEvaluator::dueRule(m_scheduleRules, at, triggeredScheduleKeys)) {
        triggeredScheduleKeys.insert(due->triggerKey);
        applyScheduledRule(due->rule);
    }
    while (const auto due = ScheduledDVREvaluator::dueRecording(m_scheduledRecordings, at, triggeredScheduleKeys)) {
        triggeredScheduleKeys.insert(due->triggerKey);
        executeScheduledDVRRule(due->rule);
    }
}

QCoro::Task<void> NimbTVViewModel::runScheduleLoop(TVTaskHandle token)
{
    QPointer<NimbTVViewModel> self(this);
    while (self && !token->isCancelled()) {
        self->runSchedulePass();
        // An action in the pass may have destroyed the view model or replaced this loop, so both
        // are checked again before members are touched.
        if (!self || token->isCancelled())
            co_return;
        co_await self->waitFor(scheduleLoopPeriodMs, token);
    }
}

// A rule whose profile no longer exists does nothing, and its key is already recorded, so it is
// not tried again that day.
void NimbTVViewModel::applyScheduledRule(const TVScheduleRule &rule)
{
    const auto target = std::find_if(
        m_profiles.cbegin(), m_profiles.cend(), [&](const TVProfile &p) { return p.id == rule.targetProfileID; });
    if (target == m_profiles.cend())
        return;
    const TVProfile profile = *target;
    // The flag works both ways: a rule without radio mode switches it off if it was on.
    if (m_services->settings().radioModeGlobal != rule.enableRadioMode) {
        TVComfortSettings settings = m_services->settings();
        settings.radioModeGlobal = rule.enableRadioMode;
        m_services->setSettings(settings);
        persistLibrary(0.25);
    }
    const QString time = rule.formattedTime();
    // Takes the view model as a parameter and copies its texts, as it may run after this method
    // has returned and `rule` is no longer valid.
    const auto announce = [time, name = profile.name](NimbTVViewModel &vm) {
        vm.showToast(nimbText(QStringLiteral("Daily Schedule (") + time + QStringLiteral("): ") + name,
            QStringLiteral("Günlük Yayın Akışı (") + time + QStringLiteral("): ") + name, vm.m_language));
    };
    // With the target already active there is no profile to leave: its first channel is tuned, or
    // with no channels the rule is only announced.
    if (profile.id == m_activeProfileID) {
        if (!profile.channels.isEmpty())
            tuneChannel(profile.channels.first().id);
        announce(*this);
        return;
    }
    const TVProfile leaving = activeProfile();
    // This only logs the wait; the guarded leave below decides when the switch runs.
    if (leaving.isPINProtected()) {
        logger().info(QStringLiteral("Daily schedule %1: waiting for the PIN of \"%2\" to switch to \"%3\"")
                          .arg(time, leaving.name, profile.name),
            kScheduleLog);
    }
    QPointer<NimbTVViewModel> self(this);
    const QUuid id = profile.id;
    leaveActiveProfileGuarded([self, id, announce] {
        if (!self)
            return;
        self->switchProfile(id);
        announce(*self);
    });
}
