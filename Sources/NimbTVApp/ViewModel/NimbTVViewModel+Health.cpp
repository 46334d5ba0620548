// The IPTV health check of the active profile, the purge of its dead channels,
// and the lists the sidebar's channel list is built from.

#include "NimbTVViewModel.h"
#include "TVLibraryController.h"
#include "TVMultiviewController.h"

#include <QTimer>

#include "IPTVHealthService.h"
#include "NimbText.h"
#include "TVRecorderService.h"
#include "TVSlotPlayer.h"
#include "TVWorldController.h"

#include <QCollator>
#include <QTimer>

#include <algorithm>

namespace {

// Probes the IPTV channels of the active profile, stores the verdicts in batches and removes dead
// channels on request. It also prepares the sidebar's list: category groups, search results and
// row marks. A health check runs as a coroutine under a token; its results queue up until a timer
// or a direct flush writes them to the library. The sidebar search uses an index built in the
// background, and a generation number tells whether a finished build still fits the current
// channels. Until one does, a search by name stands in.
const QString kHealthLog = QStringLiteral("health");

bool isIPTV(const TVChannel &channel)
{
    return channel.sourceKind == TVChannelSourceKind::iptvStream;
}

} // namespace

void NimbTVViewModel::runIPTVHealthCheck()
{
    // Only this list is probed, so channels added while the check runs wait for the next one.
    QList<TVChannel> snapshot;
    for (const TVChannel &channel : m_library->activeProfile().channels) {
        if (isIPTV(channel))
            snapshot.append(channel);
    }
    // Returns before anything is cancelled or marked, so a check that is already running goes on.
    if (snapshot.isEmpty()) {
        showToast(t(QStringLiteral("No IPTV channels in this profile to check."),
            QStringLiteral("Bu profilde taranacak IPTV kanalı yok.")));
        return;
    }

    // A running check stops here; what it delivered is kept.
    cancelTask(healthCheckTask);
    // Must come before the channels are marked as checking. Results of the cancelled run written
    // after that would replace the new marks.
    flushHealthResults();
    setIsCheckingIPTVHealth(true);

    for (const TVChannel &channel : std::as_const(snapshot)) {
        // A channel still under an interrupted check keeps the verdict it had
        // before that one.
        if (channel.healthStatus != TVChannelHealthStatus::checking)
            m_healthVerdictsBeforeCheck.insert(channel.id, channel.healthStatus);
    }
    // The earlier verdicts have to be stored by now, because this write replaces them with the
    // checking mark. Channels of other kinds are left alone.
    m_library->writeBackActiveProfile([](TVProfile &profile) {
        for (TVChannel &channel : profile.channels) {
            if (isIPTV(channel))
                channel.healthStatus = TVChannelHealthStatus::checking;
        }
    });

    // Created at the first check and used again by later ones. Until then it is null, which
    // flushHealthResults allows for.
    if (!m_healthFlushTimer) {
        m_healthFlushTimer = new QTimer(this);
        m_healthFlushTimer->setSingleShot(true);
        m_healthFlushTimer->setInterval(healthResultBatchMs);
        connect(m_healthFlushTimer, &QTimer::timeout, this, &NimbTVViewModel::flushHealthResults);
    }
    // Each run has its own token, so late results of a cancelled run are still turned away after
    // the next run has begun.
    TVTaskHandle token = makeTaskHandle();
    healthCheckTask = token;
    runHealthCheckTask(token, snapshot);
}

QCoro::Task<void> NimbTVViewModel::runHealthCheckTask(TVTaskHandle token, QList<TVChannel> snapshot)
{
    QPointer<NimbTVViewModel> self(this);
    auto probing = m_healthService->probeAll(
        snapshot, healthCheckConcurrency, [self, token](const IPTVHealthProbeResult &result) {
            if (!self || token->isCancelled())
                return;
            self->m_pendingHealthResults.append(result);
            // Started only when idle, so the interval counts from the first result of a batch.
            // Restarting it for each result would let a steady stream put off the write again and
            // again.
            if (!self->m_healthFlushTimer->isActive())
                self->m_healthFlushTimer->start();
        });
    const QList<IPTVHealthProbeResult> results = co_await probing;
    // A cancelled run leaves the checking flag alone: a new check has set it to true for itself,
    // and restoreInterruptedHealthVerdicts clears it.
    if (!self || token->isCancelled())
        co_return;
    // The last results may still be waiting for the timer, so they are written before the check is
    // shown as finished.
    flushHealthResults();
    setIsCheckingIPTVHealth(false);
    // A result with a status other than healthy or dead is in neither count, so the two numbers
    // need not add up to the size of the snapshot.
    const auto healthy = std::count_if(results.cbegin(), results.cend(),
        [](const IPTVHealthProbeResult &r) { return r.status == TVChannelHealthStatus::healthy; });
    const auto dead = std::count_if(results.cbegin(), results.cend(),
        [](const IPTVHealthProbeResult &r) { return r.status == TVChannelHealthStatus::dead; });
    logger().info(QStringLiteral("IPTV health check: %1 healthy, %2 unreachable of %3")
                      .arg(healthy)
                      .arg(dead)
                      .arg(snapshot.size()),
        kHealthLog);
    showToast(nimbText(QStringLiteral("IPTV Health: %1 healthy, %2 unreachable").arg(healthy).arg(dead),
        QStringLiteral("IPTV Sağlık Taraması: %1 çalışıyor, %2 ulaşılamıyor").arg(healthy).arg(dead), m_language));
}

void NimbTVViewModel::flushHealthResults()
{
    // Direct calls come here too, and a timeout still pending would have nothing left to write.
    if (m_healthFlushTimer)
        m_healthFlushTimer->stop();
    if (m_pendingHealthResults.isEmpty())
        return;
    // The queue is emptied before the writes below, so a result that arrives during them goes into
    // the next batch and no result is applied twice.
    const QList<IPTVHealthProbeResult> results = std::exchange(m_pendingHealthResults, {});
    // Changed as a copy and stored once per batch. A result without a latency leaves the channel's
    // earlier value in place.
    TVLatencyMap latencies = m_iptvLatenciesMs;
    bool latencyChanged = false;
    for (const IPTVHealthProbeResult &result : results) {
        if (result.latencyMs) {
            latencies.insert(result.channelID, *result.latencyMs);
            latencyChanged = true;
        }
    }
    if (latencyChanged)
        setIptvLatenciesMs(latencies);
    applyHealthVerdicts(results);
}

void NimbTVViewModel::applyHealthVerdicts(const QList<IPTVHealthProbeResult> &results)
{
    // One write of the active profile (one publish, one save) for the batch.
    QHash<QUuid, TVChannelHealthStatus> verdicts;
    // If a channel occurs twice in the batch, the later result wins. Its stored earlier verdict is
    // dropped, as there is now a fresh one and nothing to restore.
    for (const IPTVHealthProbeResult &result : results) {
        verdicts.insert(result.channelID, result.status);
        m_healthVerdictsBeforeCheck.remove(result.channelID);
    }
    // Channels without a result in this batch keep their checking mark, and a verdict for a
    // channel no longer in the profile has no effect.
    m_library->writeBackActiveProfile([&](TVProfile &profile) {
        for (TVChannel &channel : profile.channels) {
            const auto found = verdicts.constFind(channel.id);
            if (found != verdicts.cend())
                channel.healthStatus = found.value();
        }
    });
}

// Gives the status to keep for a channel, since checking is a passing state and not a verdict. A
// channel that was healthy before the check gives healthy while it is being probed, and one
// without a stored verdict gives unknown.
TVChannelHealthStatus NimbTVViewModel::savedHealthStatus(const TVChannel &channel) const
{
    if (channel.healthStatus != TVChannelHealthStatus::checking)
        return channel.healthStatus;
    return m_healthVerdictsBeforeCheck.value(channel.id, TVChannelHealthStatus::unknown);
}

void NimbTVViewModel::restoreInterruptedHealthVerdicts()
{
    cancelTask(healthCheckTask);
    // Results already delivered are written first, so only channels that never got an answer fall
    // back to their earlier verdict.
    flushHealthResults();
    bool interrupted = false;
    // Goes through all profiles, because the active one may have changed since the channels were
    // marked.
    auto profiles = m_library->profiles();
    for (TVProfile &profile : profiles) {
        for (TVChannel &channel : profile.channels) {
            if (channel.healthStatus == TVChannelHealthStatus::checking) {
                channel.healthStatus = savedHealthStatus(channel);
                interrupted = true;
            }
        }
    }
    // Cleared only after the loop, as savedHealthStatus reads the earlier verdicts from it.
    m_healthVerdictsBeforeCheck.clear();
    if (m_isCheckingIPTVHealth)
        setIsCheckingIPTVHealth(false);
    // The profiles are written back only if a mark was replaced, which spares the library a
    // needless change.
    if (interrupted)
        m_library->setProfiles(profiles);
}

void NimbTVViewModel::purgeDeadIPTVChannels()
{
    // A copy from before the removal, needed below for the old positions, the active channel and
    // the profile's id.
    const TVProfile profile = m_library->activeProfile();
    QList<TVDeletedIndexedChannel> removed;
    // Positions refer to the list before anything is removed. With the second and fourth of four
    // channels dead, the entries hold 1 and 3, not 1 and 2.
    for (qsizetype i = 0; i < profile.channels.size(); ++i) {
        const TVChannel &channel = profile.channels.at(i);
        if (isIPTV(channel) && channel.healthStatus == TVChannelHealthStatus::dead)
            removed.append({ i, channel });
    }
    if (removed.isEmpty()) {
        showToast(
            t(QStringLiteral("No dead IPTV channels to clean."), QStringLiteral("Temizlenecek ölü IPTV kanalı yok.")));
        return;
    }
    // Stays empty unless the active channel is among those removed, so the deletion record can
    // tell the two cases apart.
    std::optional<QUuid> activeRemoved;
    for (const TVDeletedIndexedChannel &entry : std::as_const(removed)) {
        if (profile.activeChannelID == entry.channel.id)
            activeRemoved = entry.channel.id;
    }
    // The player is left alone: a purged channel that plays goes on until the next tune.
    m_library->writeBackActiveProfile([](TVProfile &p) {
        // The same test as in the loop above. If only one of them changed, the deletion record
        // would no longer match what was removed.
        p.channels.removeIf(
            [](const TVChannel &c) { return isIPTV(c) && c.healthStatus == TVChannelHealthStatus::dead; });
        // The profile must not point to a channel it no longer holds, so the active id is cleared
        // if it is not found.
        if (p.activeChannelID && std::none_of(p.channels.cbegin(), p.channels.cend(), [&](const TVChannel &c) {
                return c.id == *p.activeChannelID;
            }))
            p.activeChannelID.reset();
    });
    const qsizetype n = removed.size();
    recordDeletion(TVDeletedItem { TVDeleted::Channels { profile.id, removed, activeRemoved } },
        QStringLiteral("%1 unreachable IPTV channels").arg(n), QStringLiteral("%1 çalışmayan IPTV kanalı").arg(n));
}

int NimbTVViewModel::iptvChannelCount() const
{
    // Held in a local so that both iterators come from the same list.
    const QList<TVChannel> list = m_library->activeProfile().channels;
    return int(std::count_if(list.cbegin(), list.cend(), isIPTV));
}

int NimbTVViewModel::deadIPTVChannelCount() const
{
    const QList<TVChannel> list = m_library->activeProfile().channels;
    return int(std::count_if(list.cbegin(), list.cend(),
        [](const TVChannel &c) { return isIPTV(c) && c.healthStatus == TVChannelHealthStatus::dead; }));
}

QStringList NimbTVViewModel::availableCategoryGroups() const
{
    // Groups are compared trimmed and without regard to case, and the first spelling found is
    // kept: " News " followed by "news" gives the single group "News".
    QStringList groups;
    QSet<QString> seen;
    for (const TVChannel &channel : m_library->activeProfile().channels) {
        const QString group = channel.categoryGroup.trimmed();
        if (group.isEmpty() || seen.contains(group.toLower()))
            continue;
        seen.insert(group.toLower());
        groups.append(group);
    }
    // The collator orders names by the rules of the locale, where a plain comparison would go by
    // character codes and put accented letters after z.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(
        groups.begin(), groups.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return groups;
}

SidebarChannelSearchResult NimbTVViewModel::sidebarSearchResult() const
{
    const QHash<QString, WorldIPTVCountry> countries(m_world->worldCountriesByCode().cbegin(), m_world->worldCountriesByCode().cend());
    const QHash<QString, TVChannelHealthStatus> overrides(
        m_world->worldLocalHealthOverrides().cbegin(), m_world->worldLocalHealthOverrides().cend());
    return SidebarChannelSearchEngine::search(m_sidebarChannelSearch, m_library->activeProfile().channels,
        m_selectedCategoryGroup,
        m_world->worldCatalog() ? m_world->worldCatalog()->channels : QList<WorldIPTVChannel>(), countries, overrides,
        m_language, 10);
}

QList<TVChannel> NimbTVViewModel::filteredChannels() const
{
    return sidebarSearchResult().profileChannels;
}

void NimbTVViewModel::dropSidebarSearchIndex()
{
    m_sidebarSearchIndex.reset();
    // Resetting the pointer does not stop a build already under way. The higher number makes that
    // build out of date, so its index is not taken up when it lands.
    ++m_sidebarSearchIndexGeneration;
    // Restarted by every change: a burst of edits (a health check's batches)
    // folds once, after it.
    if (m_sidebarSearchIndexPrebuildTimer)
        m_sidebarSearchIndexPrebuildTimer->start();
}

void NimbTVViewModel::prebuildSidebarSearchIndex()
{
    if (m_sidebarSearchIndex)
        return;
    // Taken together with the channels and stored in the build, so a change during the build shows
    // up as a difference. A build from generation 4 is ignored once the counter stands at 5.
    const quint64 generation = m_sidebarSearchIndexGeneration;
    // The worker gets copies of the channels, the catalogue and the countries, and so does not
    // read the view model's data while it can change.
    m_sidebarSearchIndexSlot
        .rebuild([generation, profile = m_library->activeProfile().channels,
                     world = m_world->worldCatalog() ? m_world->worldCatalog()->channels : QList<WorldIPTVChannel>(),
                     countries = QHash<QString, WorldIPTVCountry>(
                         m_world->worldCountriesByCode().cbegin(), m_world->worldCountriesByCode().cend())] {
            return SidebarSearchIndexBuild { generation, SidebarChannelSearchIndex(profile, world, countries) };
        })
        .then(this, [this, generation] {
            // Whatever was typed while it folded is searched again, in full.
            if (generation == m_sidebarSearchIndexGeneration && !m_sidebarSearchIndex
                && !m_sidebarChannelSearch.trimmed().isEmpty())
                refreshShownSidebarSearch();
        });
}

// A finished build counts as ready even before a search has taken it over into
// m_sidebarSearchIndex, as long as its generation is the current one.
bool NimbTVViewModel::isSidebarSearchIndexReady() const
{
    if (m_sidebarSearchIndex)
        return true;
    const std::shared_ptr<const SidebarSearchIndexBuild> ready = m_sidebarSearchIndexSlot.current();
    return ready && ready->generation == m_sidebarSearchIndexGeneration;
}

// Searches again, stores the result for the rows and refreshes them. The build's completion calls
// this too, which replaces an answer found by name alone with the full one.
void NimbTVViewModel::refreshShownSidebarSearch()
{
    // A group that the active profile no longer holds narrows nothing.
    std::optional<QString> group = m_selectedCategoryGroup;
    if (group && !availableCategoryGroups().contains(group->trimmed(), Qt::CaseInsensitive))
        group.reset();
    const QHash<QString, TVChannelHealthStatus> overrides(
        m_world->worldLocalHealthOverrides().cbegin(), m_world->worldLocalHealthOverrides().cend());
    SidebarChannelSearchResult result;
    // A blank query needs no index, so it goes straight over the current channels and starts no
    // build.
    if (m_sidebarChannelSearch.trimmed().isEmpty()) {
        const QHash<QString, WorldIPTVCountry> countries(m_world->worldCountriesByCode().cbegin(), m_world->worldCountriesByCode().cend());
        result = SidebarChannelSearchEngine::search(m_sidebarChannelSearch, m_library->activeProfile().channels, group,
            m_world->worldCatalog() ? m_world->worldCatalog()->channels : QList<WorldIPTVChannel>(), countries,
            overrides, m_language, 10);
    } else {
        // Typing searches the folded channels; a worker folds them once per
        // line-up, ahead of time. A keystroke never waits for the fold (seconds
        // for a big profile and the catalog): until it lands, the names alone
        // answer, and the fold starts now if it was still waiting for quiet.
        if (!m_sidebarSearchIndex) {
            // A build of the current generation is taken over without copying: the new pointer
            // refers to the index inside the build and keeps the whole build alive.
            const std::shared_ptr<const SidebarSearchIndexBuild> ready = m_sidebarSearchIndexSlot.current();
            if (ready && ready->generation == m_sidebarSearchIndexGeneration)
                m_sidebarSearchIndex = std::shared_ptr<const SidebarChannelSearchIndex>(ready, &ready->index);
            else if (m_sidebarSearchIndexPrebuildTimer->isActive() || !m_sidebarSearchIndexSlot.isBuilding()) {
                // Stopped so that the timer does not start the same build a second time. If the
                // timer is idle and a build is running, neither line is reached and that build is
                // left to finish.
                m_sidebarSearchIndexPrebuildTimer->stop();
                prebuildSidebarSearchIndex();
            }
        }
        result = m_sidebarSearchIndex ? SidebarChannelSearchEngine::search(
                     m_sidebarChannelSearch, *m_sidebarSearchIndex, group, overrides, m_language, 10)
                                      : SidebarChannelSearchEngine::searchNames(
                                          m_sidebarChannelSearch, m_library->activeProfile().channels, group);
    }
    // Compared before the result is moved away. The rows are refreshed either way, because their
    // marks can change while the channels stay the same, but the signal is sent only for a new
    // result.
    const bool changed = !(result == m_shownSidebarSearch);
    m_shownSidebarSearch = std::move(result);
    refreshChannelRows();
    if (changed)
        emit sidebarSearchShownChanged();
}

// Uses the stored search result and runs no search, so a change of focus, recording or latency can
// update the marks alone.
void NimbTVViewModel::refreshChannelRows()
{
    TVChannelListModel::Marks marks;
    marks.activeChannelID = activeChannelID();
    marks.isMultiview = m_multiview->multiviewLayout() != MultiviewLayout::single;
    marks.focusedSlotIndex = m_multiview->focusedSlotIndex();
    if (marks.isMultiview) {
        // Numbers run from 1 in tile order, and a channel shown in several tiles keeps the lowest.
        const QList<TVSlotPlayer *> players = m_multiview->visibleMultiviewSlots();
        for (int i = 0; i < players.size(); ++i)
            if (players.at(i) && players.at(i)->channelID() && !marks.slotNumbers.contains(*players.at(i)->channelID()))
                marks.slotNumbers.insert(*players.at(i)->channelID(), i + 1);
    }
    if (m_recorder && m_recorder->isRecording())
        marks.recordingChannelKey = m_recorder->recordingChannelKey().value_or(QString());
    marks.latenciesMs = m_iptvLatenciesMs;
    m_channelsModel->setChannels(m_shownSidebarSearch.profileChannels, marks);
}
