// The check of the visible world channels: the streams of the first channels of
// the filtered list are probed (at most eight channels at a time, four streams
// per channel, stopping at the first that works), each channel gets a local
// verdict, a working backup stream moves to the front, and the corrected catalog
// is written to the offline cache. `worldQuickCountries` lives here too.
//
// A probe that got no answer at all (time-out, network down) is no verdict: it
// leaves the channel's health as it was and counts neither as working nor as
// offline, so a passing network fault never marks good channels dead.

#include "NimbTVViewModel.h"

#include "IPTVHealthService.h"
#include "NimbText.h"
#include "WorldIPTVCountryLineup.h"

#include <QLocale>

namespace {

// Number of probes started up front; a finished one starts one more. With 20 channels, 0 to 7
// start at once, nextToStart stands at 8, and the other 12 follow one by one as probes end.
constexpr int maxChannelsInFlight = 8;
// A fifth stream is not tried: a channel with six streams whose first four give dead verdicts
// counts as offline.
constexpr qsizetype maxStreamsProbed = 4;

// Indices are positions in channel.streams. Stream 0 dead and stream 1 working give workingIndex 1
// and deadIndices {0}; no working index and an empty set mean that no stream gave a verdict.
struct MirrorProbeResult
{
    WorldIPTVChannel channel;
    std::optional<int> workingIndex;
    QSet<qint64> deadIndices;
};

// Both arguments are taken by value, because they are copied into the coroutine's frame and so
// outlive the caller at each co_await. Streams are probed one after another, and health is tested
// again each round since the service may be deleted while a probe is awaited; the result gathered
// so far is then returned.
QCoro::Task<MirrorProbeResult> probeChannel(QPointer<IPTVHealthService> health, WorldIPTVChannel channel)
{
    MirrorProbeResult result { channel, std::nullopt, {} };
    const qsizetype count = std::min(channel.streams.size(), maxStreamsProbed);
    for (qsizetype k = 0; k < count && health; ++k) {
        const WorldIPTVStream &stream = channel.streams.at(k);
        auto probe = health->probeStream(QUuid::createUuid(), stream.url, stream.httpHeaders());
        const IPTVHealthProbeResult answer = co_await probe;
        if (answer.status == TVChannelHealthStatus::healthy) {
            result.workingIndex = int(k);
            co_return result;
        }
        // Dead only with a verdict: an HTTP reply, or an address nothing could be sent to.
        if (answer.status == TVChannelHealthStatus::dead && (answer.httpStatus || !answer.latencyMs))
            result.deadIndices.insert(k);
    }
    co_return result;
}

} // namespace

// Kept alive by the shared pointer each probe holds, so it outlasts the call that made it.
// nextToStart is the first channel not yet started, running counts probes in flight, and the three
// tallies feed the closing toast.
struct NimbTVViewModel::WorldHealthCheckRun
{
    TVTaskHandle token;
    QList<WorldIPTVChannel> channels;
    qsizetype nextToStart = 0;
    int running = 0;
    int working = 0;
    int offline = 0;
    int promoted = 0;
    // Changed channels by ID, gathered here and merged into the catalog in one go at the end
    // instead of once per probe.
    QHash<QString, WorldIPTVChannel> corrected;
};

void NimbTVViewModel::verifyVisibleWorldChannelsHealth(int limit)
{
    if (m_isCheckingVisibleWorldHealth)
        return;
    QList<WorldIPTVChannel> kept;
    // Channels without streams use up the limit: with a limit of 20 and 3 such channels among the
    // first 20, 17 are probed. A limit of zero or less selects none.
    for (qsizetype i = 0; i < std::min<qsizetype>(limit, m_worldFilteredCache.size()); ++i) {
        if (!m_worldFilteredCache.at(i).streams.isEmpty())
            kept.append(m_worldFilteredCache.at(i));
    }
    if (kept.isEmpty())
        return;
    cancelTask(worldHealthCheckTask);
    setIsCheckingVisibleWorldHealth(true);
    // Must be copied before the channels are marked as checking; otherwise a channel without a
    // verdict would be put back to checking instead of its earlier health.
    m_worldHealthBeforeCheck = m_worldLocalHealthOverrides;
    auto overrides = m_worldLocalHealthOverrides;
    for (const WorldIPTVChannel &channel : std::as_const(kept))
        overrides.insert(channel.id, TVChannelHealthStatus::checking);
    setWorldLocalHealthOverrides(overrides);

    auto run = std::make_shared<WorldHealthCheckRun>();
    run->token = makeTaskHandle();
    run->channels = kept;
    worldHealthCheckTask = run->token;
    const int first = int(std::min<qsizetype>(maxChannelsInFlight, kept.size()));
    for (int i = 0; i < first; ++i)
        startNextWorldHealthProbe(run);
}

void NimbTVViewModel::startNextWorldHealthProbe(const std::shared_ptr<WorldHealthCheckRun> &run)
{
    if (run->nextToStart >= run->channels.size())
        return;
    const WorldIPTVChannel channel = run->channels.at(run->nextToStart++);
    ++run->running;
    // The lambda captures nothing: a coroutine lambda's captures live in the lambda object, which
    // is gone when this function returns, whereas its parameters are copied into the frame.
    auto probe = [](QPointer<NimbTVViewModel> self, QPointer<IPTVHealthService> health,
                     std::shared_ptr<WorldHealthCheckRun> run, WorldIPTVChannel channel) -> QCoro::Task<void> {
        auto task = probeChannel(health, channel);
        const MirrorProbeResult result = co_await task;
        // Lowered before the next probe is started and before the closing test, so the count
        // covers just the probes still in flight.
        --run->running;
        if (!self)
            co_return;
        if (!run->token->isCancelled()) {
            self->handleWorldHealthProbe(*run, result.channel, result.workingIndex, result.deadIndices);
            self->startNextWorldHealthProbe(run);
        }
        if (run->running == 0 && (run->token->isCancelled() || run->nextToStart >= run->channels.size()))
            self->finishWorldHealthCheck(*run);
    };
    probe(QPointer<NimbTVViewModel>(this), QPointer<IPTVHealthService>(m_healthService), run, channel);
}

void NimbTVViewModel::handleWorldHealthProbe(WorldHealthCheckRun &run, const WorldIPTVChannel &channel,
    std::optional<int> workingIndex, const QSet<qint64> &deadIndices)
{
    auto overrides = m_worldLocalHealthOverrides;
    if (workingIndex) {
        ++run.working;
        overrides.insert(channel.id, TVChannelHealthStatus::healthy);
        run.corrected.insert(channel.id, channel.promotingWorkingStream(*workingIndex, deadIndices));
        if (*workingIndex > 0)
            ++run.promoted;
    } else if (!deadIndices.isEmpty()) {
        // One dead verdict is enough here: stream 0 timing out and stream 1 answering 404 makes
        // the channel offline.
        ++run.offline;
        overrides.insert(channel.id, TVChannelHealthStatus::dead);
        run.corrected.insert(channel.id, channel.promotingWorkingStream(std::nullopt, deadIndices));
    } else {
        // No stream gave a verdict: the health stays what it was before the check.
        const auto before = m_worldHealthBeforeCheck.constFind(channel.id);
        if (before != m_worldHealthBeforeCheck.cend())
            overrides.insert(channel.id, before.value());
        else
            overrides.remove(channel.id);
    }
    setWorldLocalHealthOverrides(overrides);
}

void NimbTVViewModel::finishWorldHealthCheck(WorldHealthCheckRun &run)
{
    if (run.token->isCancelled()) {
        setIsCheckingVisibleWorldHealth(false);
        return;
    }
    if (!run.corrected.isEmpty() && m_worldCatalog) {
        const WorldIPTVCatalogSnapshot snapshot = m_worldCatalog->withUpdatedChannels(run.corrected);
        setWorldCatalog(snapshot);
        // The stage holds its own copy of the channel, so the corrected one is put there as well;
        // index 0 is chosen only when the front stream is marked healthy.
        if (m_activeWorldChannel && run.corrected.contains(m_activeWorldChannel->id)) {
            const WorldIPTVChannel corrected = run.corrected.value(m_activeWorldChannel->id);
            setActiveWorldChannel(corrected);
            if (!corrected.streams.isEmpty() && corrected.streams.first().healthStatus == QStringLiteral("healthy"))
                setActiveWorldStreamIndex(0);
        }
        m_worldCatalogService->persistCachedSnapshot(snapshot);
    }
    recomputeWorldFilteredChannels();
    // n counts the probed channels, so the tallies may add up to less: 20 channels with 12 working
    // and 5 offline leave 3 without a verdict.
    const QString n = QString::number(run.channels.size());
    const QString working = QString::number(run.working);
    const QString offline = QString::number(run.offline);
    if (run.promoted == 0) {
        showToast(t(QStringLiteral("Verified ") + n + QStringLiteral(" channels: ") + working
                + QStringLiteral(" working, ") + offline + QStringLiteral(" offline"),
            n + QStringLiteral(" kanal test edildi: ") + working + QStringLiteral(" çalışıyor, ") + offline
                + QStringLiteral(" kapalı")));
    } else {
        const QString promoted = QString::number(run.promoted);
        showToast(t(QStringLiteral("Verified ") + n + QStringLiteral(" channels: ") + working
                + QStringLiteral(" working (") + promoted + QStringLiteral(" backup mirrors promoted to #1), ")
                + offline + QStringLiteral(" offline"),
            n + QStringLiteral(" kanal test edildi: ") + working + QStringLiteral(" çalışıyor (") + promoted
                + QStringLiteral(" çalışan yedek kaynak başa alındı), ") + offline + QStringLiteral(" kapalı")));
    }
    setIsCheckingVisibleWorldHealth(false);
}

QList<WorldIPTVCountry> NimbTVViewModel::worldQuickCountries() const
{
    if (m_worldCountriesByCode.isEmpty())
        return {};
    QList<WorldIPTVCountry> sorted
        = WorldIPTVCountryLineup::sortCountries(m_worldCountriesByCode.values(), m_language, QLocale());
    // Guarded because resize on a shorter list would lengthen it with default-made countries.
    if (sorted.size() > 16)
        sorted.resize(16);
    return sorted;
}
