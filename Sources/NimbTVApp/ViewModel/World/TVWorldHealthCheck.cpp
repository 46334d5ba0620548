/*
 * Probes one channel's streams in turn, folds the outcome into the run's counts and turns those
 * counts into a line of text. probe() is static and touches no counter; it hands back a Verdict,
 * which take() should get once, since each call with a verdict counts the channel again. summary()
 * reads the counts next to the size of channels, so it speaks for the whole run only after the
 * last verdict was taken.
 */
#include "TVWorldHealthCheck.h"

#include "IPTVHealthService.h"
#include "NimbText.h"

#include <QUuid>

QCoro::Task<TVWorldHealthCheck::Verdict> TVWorldHealthCheck::probe(QPointer<IPTVHealthService> health,
                                                                   WorldIPTVChannel channel)
{
    Verdict result { channel, std::nullopt, {} };
    // A channel with six streams gets at most four probes; one with none skips the loop and ends
    // without a verdict.
    const qsizetype count = std::min(channel.streams.size(), maxStreamsProbed);
    // health is tested before each probe because the service may be destroyed while the coroutine
    // waits. The channel came in by value, so the reference to its stream outlives the wait.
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

std::optional<TVChannelHealthStatus> TVWorldHealthCheck::take(const Verdict &verdict)
{
    const WorldIPTVChannel &channel = verdict.channel;
    if (verdict.workingIndex) {
        ++working;
        corrected.insert(channel.id, channel.promotingWorkingStream(*verdict.workingIndex, verdict.deadIndices));
        if (*verdict.workingIndex > 0)
            ++promoted;
        return TVChannelHealthStatus::healthy;
    }
    // One dead stream is enough once none worked: one dead and three unanswered still count as
    // offline.
    if (!verdict.deadIndices.isEmpty()) {
        ++offline;
        corrected.insert(channel.id, channel.promotingWorkingStream(std::nullopt, verdict.deadIndices));
        return TVChannelHealthStatus::dead;
    }
    return std::nullopt;
}

QString TVWorldHealthCheck::summary(NimbLanguage language) const
{
    // Channels without a verdict are in this number too: of 12 channels, 9 working and 2 offline
    // leave one unanswered.
    const QString n = QString::number(channels.size());
    const QString workingText = QString::number(working);
    const QString offlineText = QString::number(offline);
    if (promoted == 0) {
        return nimbText(QStringLiteral("Verified ") + n + QStringLiteral(" channels: ") + workingText
                            + QStringLiteral(" working, ") + offlineText + QStringLiteral(" offline"),
                        n + QStringLiteral(" kanal test edildi: ") + workingText + QStringLiteral(" çalışıyor, ")
                            + offlineText + QStringLiteral(" kapalı"),
                        language);
    }
    const QString promotedText = QString::number(promoted);
    return nimbText(QStringLiteral("Verified ") + n + QStringLiteral(" channels: ") + workingText
                        + QStringLiteral(" working (") + promotedText
                        + QStringLiteral(" backup mirrors promoted to #1), ") + offlineText
                        + QStringLiteral(" offline"),
                    n + QStringLiteral(" kanal test edildi: ") + workingText + QStringLiteral(" çalışıyor (")
                        + promotedText + QStringLiteral(" çalışan yedek kaynak başa alındı), ") + offlineText
                        + QStringLiteral(" kapalı"),
                    language);
}
