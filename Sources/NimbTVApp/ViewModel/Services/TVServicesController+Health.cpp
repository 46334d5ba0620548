// The IPTV health check of the active profile and the purge of the channels
// it found dead.

#include "TVServicesController.h"

#include "IPTVHealthService.h"
#include "NimbAppLogger.h"
#include "NimbText.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

const QString kHealthLog = QStringLiteral("health");

bool isIPTV(const TVChannel &channel)
{
    return channel.sourceKind == TVChannelSourceKind::iptvStream;
}

} // namespace

void TVServicesController::runIPTVHealthCheck()
{
    QList<TVChannel> snapshot;
    for (const TVChannel &channel : activeProfile().channels) {
        if (isIPTV(channel))
            snapshot.append(channel);
    }
    if (snapshot.isEmpty()) {
        showToast(t(QStringLiteral("No IPTV channels in this profile to check."),
            QStringLiteral("Bu profilde taranacak IPTV kanalı yok.")));
        return;
    }

    // A running check stops here; what it delivered is kept.
    cancelTask(m_healthCheckTask);
    // Has to come before the channels are marked as checking. Results still queued from the old
    // check would otherwise be written later, over the marks of the new one.
    flushHealthResults();
    setIsCheckingIPTVHealth(true);

    for (const TVChannel &channel : std::as_const(snapshot)) {
        // A channel still under an interrupted check keeps the verdict it had
        // before that one.
        if (channel.healthStatus != TVChannelHealthStatus::checking)
            m_healthVerdictsBeforeCheck.insert(channel.id, channel.healthStatus);
    }
    // Every IPTV channel of the profile shows as checking until its own result arrives; other
    // kinds of channel keep their status.
    writeBackActiveProfile([](TVProfile &profile) {
        for (TVChannel &channel : profile.channels) {
            if (isIPTV(channel))
                channel.healthStatus = TVChannelHealthStatus::checking;
        }
    });

    // Created on the first check and reused by later ones. Being single-shot, it fires once per
    // batch and rests until another result starts it.
    if (!m_healthFlushTimer) {
        m_healthFlushTimer = new QTimer(this);
        m_healthFlushTimer->setSingleShot(true);
        m_healthFlushTimer->setInterval(healthResultBatchMs);
        connect(m_healthFlushTimer, &QTimer::timeout, this, &TVServicesController::flushHealthResults);
    }
    // A QCoro task runs at once up to its first suspension, so the token is stored before the call
    // and the check can be cancelled from the start. Dropping the returned task does not stop the
    // coroutine; only the token does.
    TVTaskHandle token = makeTaskHandle();
    m_healthCheckTask = token;
    runHealthCheckTask(token, snapshot);
}

// Both parameters are taken by value because the coroutine outlives the call; references would
// dangle once runIPTVHealthCheck returns.
QCoro::Task<void> TVServicesController::runHealthCheckTask(TVTaskHandle token, QList<TVChannel> snapshot)
{
    // Becomes null when the controller is destroyed, which can happen while probes are still under
    // way.
    QPointer<TVServicesController> self(this);
    auto probing = m_services.healthService->probeAll(
        snapshot, healthCheckConcurrency, [self, token](const IPTVHealthProbeResult &result) {
            if (!self || token->isCancelled())
                return;
            self->m_pendingHealthResults.append(result);
            // A running timer is not restarted. A steady stream of results would otherwise keep
            // pushing the flush back; this way a batch waits no longer than one interval after its
            // first result.
            if (!self->m_healthFlushTimer->isActive())
                self->m_healthFlushTimer->start();
        });
    const QList<IPTVHealthProbeResult> results = co_await probing;
    // Checked before any member is used, since the controller may be gone after the wait. A
    // cancelled check also leaves the checking flag alone, because it may already belong to the
    // check that replaced it.
    if (!self || token->isCancelled())
        co_return;
    // Writes the results the timer has not yet delivered, so the verdicts are complete before the
    // flag drops and the toast appears.
    flushHealthResults();
    setIsCheckingIPTVHealth(false);
    const auto healthy = std::count_if(results.cbegin(), results.cend(),
        [](const IPTVHealthProbeResult &r) { return r.status == TVChannelHealthStatus::healthy; });
    const auto dead = std::count_if(results.cbegin(), results.cend(),
        [](const IPTVHealthProbeResult &r) { return r.status == TVChannelHealthStatus::dead; });
    // The total is the number of channels sent for probing. A result with some other status is in
    // neither count, so 7 healthy and 2 unreachable of 10 is possible.
    m_logger->info(QStringLiteral("IPTV health check: %1 healthy, %2 unreachable of %3")
                      .arg(healthy)
                      .arg(dead)
                      .arg(snapshot.size()),
        kHealthLog);
    showToast(nimbText(QStringLiteral("IPTV Health: %1 healthy, %2 unreachable").arg(healthy).arg(dead),
        QStringLiteral("IPTV Sağlık Taraması: %1 çalışıyor, %2 ulaşılamıyor").arg(healthy).arg(dead), m_language));
}

void TVServicesController::flushHealthResults()
{
    // A direct call takes over from the pending timeout, which would otherwise fire later for a
    // batch already written.
    if (m_healthFlushTimer)
        m_healthFlushTimer->stop();
    if (m_pendingHealthResults.isEmpty())
        return;
    // The queue is emptied before anything is published, so a flush set off by the writes below
    // finds nothing and no result is applied twice.
    const QList<IPTVHealthProbeResult> results = std::exchange(m_pendingHealthResults, {});
    TVLatencyMap latencies = m_iptvLatenciesMs;
    bool latencyChanged = false;
    for (const IPTVHealthProbeResult &result : results) {
        // A result without a latency leaves the channel's last measured value in place.
        if (result.latencyMs) {
            latencies.insert(result.channelID, *result.latencyMs);
            latencyChanged = true;
        }
    }
    if (latencyChanged)
        setIptvLatenciesMs(latencies);
    applyHealthVerdicts(results);
}

void TVServicesController::applyHealthVerdicts(const QList<IPTVHealthProbeResult> &results)
{
    // One write of the active profile (one publish, one save) for the batch.
    QHash<QUuid, TVChannelHealthStatus> verdicts;
    for (const IPTVHealthProbeResult &result : results) {
        // Should a channel occur twice in a batch, the later result wins.
        verdicts.insert(result.channelID, result.status);
        // The channel now has a fresh verdict, so the one remembered from before the check is no
        // longer needed.
        m_healthVerdictsBeforeCheck.remove(result.channelID);
    }
    writeBackActiveProfile([&](TVProfile &profile) {
        for (TVChannel &channel : profile.channels) {
            const auto found = verdicts.constFind(channel.id);
            // Channels without a result in this batch keep their status, and results for channels
            // no longer in the profile are passed over.
            if (found != verdicts.cend())
                channel.healthStatus = found.value();
        }
    });
}

TVChannelHealthStatus TVServicesController::savedHealthStatus(const TVChannel &channel) const
{
    // Checking is a passing state, so the verdict from before the check stands in for it, or
    // unknown when none was remembered. A channel that was dead and is being probed again still
    // gives dead here.
    if (channel.healthStatus != TVChannelHealthStatus::checking)
        return channel.healthStatus;
    return m_healthVerdictsBeforeCheck.value(channel.id, TVChannelHealthStatus::unknown);
}

void TVServicesController::restoreInterruptedHealthVerdicts()
{
    // The order matters: cancelling stops further results, and the flush then writes those already
    // delivered. Only channels left without a result are still marked as checking when the
    // profiles are copied below.
    cancelTask(m_healthCheckTask);
    flushHealthResults();
    bool interrupted = false;
    auto profiles = this->profiles();
    for (TVProfile &profile : profiles) {
        for (TVChannel &channel : profile.channels) {
            if (channel.healthStatus == TVChannelHealthStatus::checking) {
                channel.healthStatus = savedHealthStatus(channel);
                interrupted = true;
            }
        }
    }
    // Cleared only after the loop, because savedHealthStatus reads the remembered verdicts from
    // it.
    m_healthVerdictsBeforeCheck.clear();
    if (m_isCheckingIPTVHealth)
        setIsCheckingIPTVHealth(false);
    // The profiles are replaced once, and only if a channel was actually put back.
    if (interrupted && m_in.replaceProfiles)
        m_in.replaceProfiles(profiles);
}

void TVServicesController::purgeDeadIPTVChannels()
{
    const TVProfile profile = activeProfile();
    QList<TVDeletedIndexedChannel> removed;
    for (qsizetype i = 0; i < profile.channels.size(); ++i) {
        const TVChannel &channel = profile.channels.at(i);
        // Positions refer to the list before the purge. With dead channels at 1 and 3 the entries
        // hold 1 and 3, so putting them back in ascending order returns each to its old place.
        if (isIPTV(channel) && channel.healthStatus == TVChannelHealthStatus::dead)
            removed.append({ i, channel });
    }
    if (removed.isEmpty()) {
        showToast(
            t(QStringLiteral("No dead IPTV channels to clean."), QStringLiteral("Temizlenecek ölü IPTV kanalı yok.")));
        return;
    }
    std::optional<QUuid> activeRemoved;
    for (const TVDeletedIndexedChannel &entry : std::as_const(removed)) {
        // Remembers that the purge takes the active channel, so the deletion record can carry its
        // id; otherwise activeRemoved stays empty.
        if (profile.activeChannelID == entry.channel.id)
            activeRemoved = entry.channel.id;
    }
    // The player is left alone: a purged channel that plays goes on until the next tune.
    writeBackActiveProfile([](TVProfile &p) {
        // Must stay the same test as the one that filled the removed list, or the record would not
        // match what left the profile.
        p.channels.removeIf(
            [](const TVChannel &c) { return isIPTV(c) && c.healthStatus == TVChannelHealthStatus::dead; });
        // The active id must not name a channel that is no longer in the list, so it is cleared
        // when no remaining channel has it.
        if (p.activeChannelID && std::none_of(p.channels.cbegin(), p.channels.cend(), [&](const TVChannel &c) {
                return c.id == *p.activeChannelID;
            }))
            p.activeChannelID.reset();
    });
    const qsizetype n = removed.size();
    // The record holds full copies of the channels along with the profile id, so it does not
    // depend on the profile that has just been changed.
    emit deletionRecorded(TVDeletedItem { TVDeleted::Channels { profile.id, removed, activeRemoved } },
        QStringLiteral("%1 unreachable IPTV channels").arg(n), QStringLiteral("%1 çalışmayan IPTV kanalı").arg(n));
}
