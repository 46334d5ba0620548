// Library and feature operations that construction, the playback callbacks and
// persistence call: the schedule loop, the sleep timer, start-up update checks,
// the XMLTV guide, the sync folder, recordings and live rewind. Their features
// arrive with later work; until then each keeps only what is stated below.

#include "NimbTVViewModel.h"

void NimbTVViewModel::handleStreamIssue(int slotIndex, const std::optional<QString> &reason)
{
    // The main stage first tries its next mirror; the reconnect policy arrives
    // with the library features. What failover cannot mend is told to the user.
    if (slotIndex != 0)
        return;
    logger().warn(QStringLiteral("Primary stream issue: %1").arg(reason.value_or(QStringLiteral("(no reason)"))),
                  QStringLiteral("playback"));
    if (tryNextStreamMirrorOnFailure())
        return;
    showToast(TVSlotPlayer::issueDescription(reason, m_language), true, false);
}

void NimbTVViewModel::refreshScheduleLoop()
{
    // The schedule loop itself arrives with the schedule features: only the
    // replaced loop is cancelled here.
    cancelTask(scheduleLoopTask);
    scheduleLoopTask.reset();
}

void NimbTVViewModel::cancelSleepTimer()
{
    cancelTask(sleepTimerTask);
    sleepTimerTask.reset();
    setSleepPreset(SleepTimerPreset::off);
    setSleepRemainingSeconds(0);
}

QCoro::Task<void> NimbTVViewModel::performStartupUpdateChecksIfEnabled()
{
    hasRunStartupUpdateCheck = true;
    co_return;
}

QCoro::Task<void> NimbTVViewModel::loadXMLTV(QString, bool)
{
    co_return;
}

void NimbTVViewModel::syncWithFolder(bool) {}

void NimbTVViewModel::writeSyncFolderBundleIfConfigured() {}

void NimbTVViewModel::refreshRecordedFiles() {}

void NimbTVViewModel::startTimeshiftForActiveLiveStreamIfEnabled(const QUrl &, const QMap<QString, QString> &) {}
