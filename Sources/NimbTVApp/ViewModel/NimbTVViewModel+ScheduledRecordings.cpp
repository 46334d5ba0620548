// Scheduled recordings: a channel recorded every day at a set time for a set
// number of minutes, whatever plays meanwhile. The schedule loop decides when
// a rule is due; starting it never tunes or stops the stage. The recorder takes
// one recording at a time: a due rule it cannot take is skipped for the day and
// logged, and nothing about a scheduled start is toasted except its success.

#include "NimbTVViewModel.h"

#include "NimbText.h"
#include "TVServicesController.h"
#include "TVRecorderError.h"
#include "TVSlotPlayer.h"

namespace {

const QString kDVRLog = QStringLiteral("dvr");

} // namespace

void NimbTVViewModel::addScheduledDVR(int hour, int minute, int durationMinutes, const QUuid &channelID)
{
    const QList<TVChannel> &channels = activeProfile().channels;
    const auto channel
        = std::find_if(channels.cbegin(), channels.cend(), [&](const TVChannel &c) { return c.id == channelID; });
    if (m_profiles.isEmpty() || channel == channels.cend())
        return;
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
    const QString minutes = QString::number(rule.durationMinutes);
    showToast(nimbText(QStringLiteral("DVR Scheduled: ") + time + QStringLiteral(" · ") + rule.channelName
            + QStringLiteral(" (") + minutes + QStringLiteral("m)"),
        QStringLiteral("DVR Planlandı: ") + time + QStringLiteral(" · ") + rule.channelName + QStringLiteral(" (")
            + minutes + QStringLiteral(" dk)"),
        m_language));
}

void NimbTVViewModel::toggleScheduledDVR(const QUuid &id)
{
    auto rules = m_scheduledRecordings;
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const ScheduledDVRRule &r) { return r.id == id; });
    if (rule == rules.end())
        return;
    rule->isEnabled = !rule->isEnabled;
    setScheduledRecordings(rules);
    persistLibrary(0.25);
    refreshScheduleLoop();
}

void NimbTVViewModel::deleteScheduledDVR(const QUuid &id)
{
    const auto found = std::find_if(m_scheduledRecordings.cbegin(), m_scheduledRecordings.cend(),
        [&](const ScheduledDVRRule &r) { return r.id == id; });
    if (found == m_scheduledRecordings.cend())
        return;
    const qint64 index = found - m_scheduledRecordings.cbegin();
    const ScheduledDVRRule rule = *found;
    auto rules = m_scheduledRecordings;
    rules.removeAt(index);
    setScheduledRecordings(rules);
    persistLibrary(0.25);
    refreshScheduleLoop();
    const QString summary
        = QStringLiteral("DVR ") + rule.channelName + QStringLiteral(" (") + rule.formattedTime() + QStringLiteral(")");
    recordDeletion(TVDeletedItem { TVDeleted::ScheduledDVR { index, rule } }, summary, summary);
}

void NimbTVViewModel::executeScheduledDVRRule(const ScheduledDVRRule &rule)
{
    if (!m_recorder->isAvailable() || m_recorder->isRecording()) {
        logger().warn(QStringLiteral("Scheduled DVR skipped for %1 at %2: %3")
                          .arg(rule.channelName, rule.formattedTime(),
                              m_recorder->isRecording() ? QStringLiteral("a recording is already running")
                                                        : QStringLiteral("ffmpeg was not found")),
            kDVRLog);
        return;
    }
    // The channel wherever it lives now: it may have moved to another profile.
    for (const TVProfile &profile : std::as_const(m_profiles)) {
        for (const TVChannel &channel : profile.channels) {
            if (channel.id == rule.channelID) {
                runScheduledRecordingStart(rule, channel);
                return;
            }
        }
    }
}

QCoro::Task<void> NimbTVViewModel::runScheduledRecordingStart(ScheduledDVRRule rule, TVChannel channel)
{
    QPointer<NimbTVViewModel> self(this);
    const auto logFailure = [this, name = channel.name](const QString &description) {
        logger().warn(QStringLiteral("Scheduled DVR failed for ") + name + QStringLiteral(": ") + description, kDVRLog);
    };
    bool failed = false;
    auto resolve = m_services->resolveRecordingStream(channel, [&](const QString &failure) {
        failed = true;
        logFailure(failure);
    });
    const std::optional<ResolvedBroadcastStream> stream = co_await resolve;
    if (!self || failed || !stream)
        co_return; // a failure is logged; no programme today is nothing to record
    try {
        m_services->startRecorder(stream->streamURL, channel.name, channel.id.toString(QUuid::WithoutBraces).toUpper(),
            int(rule.durationMinutes), TVSlotPlayer::mergedHTTPHeaders(stream->streamURL, stream->httpHeaders));
    } catch (const TVRecorderError &e) {
        // Two rules of one minute: the later start finds the recorder taken.
        logFailure(e.description(NimbLanguage::en));
        co_return;
    } catch (const TVRecordingSystemError &e) {
        logFailure(e.description(NimbLanguage::en));
        co_return;
    }
    const QString minutes = QString::number(rule.durationMinutes);
    showToast(nimbText(QStringLiteral("● Scheduled DVR Started: ") + channel.name + QStringLiteral(" (") + minutes
            + QStringLiteral("m)"),
        QStringLiteral("● Zamanlı Yayın Kaydı Başladı: ") + channel.name + QStringLiteral(" (") + minutes
            + QStringLiteral(" dk)"),
        m_language));
}
