// The main stage's stream-issue policy: failover, the next programme, or
// reconnects with growing pauses until the channel is given up.

#include "TVStageController.h"
#include <QScopedValueRollback>

#include "NimbAppLogger.h"
#include "NimbText.h"
#include "TVGuideHelper.h"
#include "TVSlotPlayer.h"

#include <utility>

namespace {

const QString kPlaybackLog = QStringLiteral("playback");

} // namespace

void TVStageController::handleStreamIssue(int slotIndex, const std::optional<QString> &reason)
{
    if (slotIndex != 0)
        return;
    if (isIssueOfLeftChannel()) {
        m_logger->info(
            QStringLiteral("Issue of a channel already left: %1").arg(reason.value_or(QStringLiteral("(no reason)"))),
            kPlaybackLog);
        return;
    }
    cancelTask(m_reconnectCounterResetTask);
    m_logger->warn(
        QStringLiteral("Primary stream issue: %1").arg(reason.value_or(QStringLiteral("(no reason)"))), kPlaybackLog);
    if (tryNextStreamMirrorOnFailure())
        return;

    const int n = m_failover.reconnectAttemptCount;
    if (m_activeWorldChannel) {
        const WorldIPTVChannel channel = *m_activeWorldChannel;
        if (n >= worldReconnectAttempts) {
            m_failover.reconnectAttemptCount = 0;
            cancelTask(m_reconnectTask);
            m_reconnectTask.reset();
            m_primarySlot->setReconnecting(false);
            channelToast(
                nimbText(channel.name + QStringLiteral(" stream could not connect. Try another channel or mirror."),
                    channel.name
                        + QStringLiteral(" yayınına bağlanılamadı. Başka bir kanal veya yayın kaynağı deneyin."),
                    m_language),
                true);
            return;
        }
        m_failover.reconnectAttemptCount = n + 1;
        channelToast(
            nimbText(
                QStringLiteral("Reconnecting %1 (%2/%3)...").arg(channel.name).arg(n + 1).arg(worldReconnectAttempts),
                QStringLiteral("%1 yeniden bağlanılıyor (%2/%3)...")
                    .arg(channel.name)
                    .arg(n + 1)
                    .arg(worldReconnectAttempts),
                m_language),
            false);
        scheduleReconnect(1000 << (n + 1), [channel](TVStageController &vm) {
            if (!vm.m_activeWorldChannel || vm.m_activeWorldChannel->id != channel.id)
                return;
            vm.tuneWorldChannel(channel, vm.m_activeWorldStreamIndex, false, 0);
        });
        return;
    }

    const auto index = activeChannelIndex();
    if (!index) {
        showStreamIssueToast(reason);
        return;
    }
    const TVChannel channel = m_in.activeProfile().channels.at(*index);

    if (!channel.isLiveChannel() && !m_primarySlot->isLiveStream()) {
        if (channel.programs.size() >= 2) {
            channelToast(t(QStringLiteral("Video unavailable — advancing to next broadcast..."),
                             QStringLiteral("Video açılamadı — sıradaki programa geçiliyor...")),
                false);
            nextProgram();
        } else {
            showStreamIssueToast(reason);
        }
        return;
    }

    if (n >= profileReconnectAttempts) {
        // Give-up: the pending attempt, if any, is dropped with it.
        m_failover.reconnectAttemptCount = 0;
        cancelTask(m_reconnectTask);
        m_reconnectTask.reset();
        m_primarySlot->setReconnecting(false);
        if (channel.sourceKind == TVChannelSourceKind::iptvStream)
            markChannelHealth(channel.id, TVChannelHealthStatus::dead);
        // A stall keeps its words; a stream that never came says why.
        const QString giveUp = isStall(reason)
            ? t(QStringLiteral("Stream disconnected after 3 retries."), QStringLiteral("Yayın 3 deneme sonunda bağlanamadı."))
            : issueHeadline(reason) + t(QStringLiteral(" — gave up after 3 retries."),
                                        QStringLiteral(" — 3 denemeden sonra vazgeçildi."));
        channelToast(giveUp, true);
        takeStageOffAir(issueHeadline(reason));
        return;
    }
    m_failover.reconnectAttemptCount = n + 1;
    channelToast(issueHeadline(reason)
            + nimbText(QStringLiteral(" — reconnecting (%1/%2)...").arg(n + 1).arg(profileReconnectAttempts),
                QStringLiteral(" — yeniden bağlanılıyor (%1/%2)...").arg(n + 1).arg(profileReconnectAttempts),
                m_language),
        false);
    const QUuid id = channel.id;
    const qint64 programIndex = channel.currentProgramIndex;
    scheduleReconnect(1000 << (n + 1), [id, programIndex](TVStageController &vm) {
        // The user tuned elsewhere meanwhile: nothing to reconnect.
        if (vm.m_in.activeProfile().activeChannelID != id)
            return;
        // Always slot 0: the stage's own channel, whatever tile has the focus.
        // A retry is no tune of the user's: the guide or atlas they are
        // reading stays open.
        const QScopedValueRollback retuning(vm.m_failover.retuning, true);
        vm.tuneChannel(id, int(programIndex), false, 0);
    });
}

void TVStageController::scheduleReconnect(int pauseMs, std::function<void(TVStageController &)> retune)
{
    // The failed pipeline is released now, while it is idle in its error: left
    // running, its HLS demuxer keeps polling through the pause and may be torn
    // down in the middle of a download when the station comes back, which
    // GStreamer 1.22's adaptive demuxer does not survive. The live-rewind
    // buffer reads the source on its own and goes on through the pause: a
    // stall must not throw away what the user can rewind, and the retune finds
    // it running for the same source (another source replaces it).
    {
        const QScopedValueRollback keepBuffer(m_primarySlot->onLiveStreamCleared, std::function<void()>());
        m_primarySlot->stopAndClear();
    }
    m_primarySlot->setReconnecting(true);
    cancelTask(m_reconnectTask);
    TVTaskHandle token = makeTaskHandle();
    m_reconnectTask = token;
    auto task = [](QPointer<TVStageController> self, TVTaskHandle token, int pauseMs,
                    std::function<void(TVStageController &)> retune) -> QCoro::Task<void> {
        co_await self->waitFor(pauseMs, token);
        if (!self || token->isCancelled())
            co_return;
        retune(*self);
    };
    task(QPointer<TVStageController>(this), token, pauseMs, std::move(retune));
}

void TVStageController::noteLiveStreamReady()
{
    // Thirty seconds of play without a new issue count as a recovered stream.
    cancelTask(m_reconnectCounterResetTask);
    if (m_failover.reconnectAttemptCount == 0)
        return;
    TVTaskHandle token = makeTaskHandle();
    m_reconnectCounterResetTask = token;
    auto task = [](QPointer<TVStageController> self, TVTaskHandle token) -> QCoro::Task<void> {
        co_await self->waitFor(reconnectCounterResetMs, token);
        if (!self || token->isCancelled())
            co_return;
        if (self->m_primarySlot->isPlaying())
            self->m_failover.reconnectAttemptCount = 0;
    };
    task(QPointer<TVStageController>(this), token);
}

bool TVStageController::isStall(const std::optional<QString> &reason)
{
    return reason && reason->trimmed() == TVSlotPlayer::stalledText;
}

QString TVStageController::issueHeadline(const std::optional<QString> &reason) const
{
    if (isStall(reason))
        return t(QStringLiteral("Stream stalled"), QStringLiteral("Yayın koptu"));
    return TVSlotPlayer::issueDescription(reason, m_language);
}

void TVStageController::takeStageOffAir(const QString &why)
{
    // Nothing plays any more: the stage says so instead of showing a live
    // broadcast, its scrubber and clip button over a black picture.
    const std::optional<QUuid> channel = m_primarySlot->channelID();
    m_primarySlot->stopAndClear();
    m_primarySlot->setChannelID(channel);
    m_primarySlot->setErrorMessage(why);
}

void TVStageController::showStreamIssueToast(const std::optional<QString> &reason)
{
    // Nothing to reconnect or skip to: the issue itself reaches the user.
    channelToast(TVSlotPlayer::issueDescription(reason, m_language), true);
}

QString TVStageController::stageOwnerKey() const
{
    if (m_activeWorldChannel)
        return QStringLiteral("world:") + m_activeWorldChannel->id;
    if (const auto id = activeChannelID())
        return id->toString(QUuid::WithoutBraces);
    return {};
}

bool TVStageController::isIssueOfLeftChannel() const
{
    // World streams load without a channel id; a profile channel's id in the
    // slot that is not the stage's channel is a pipeline the next load has
    // not replaced yet (it waits while the zap keys are held).
    const std::optional<QUuid> playing = m_primarySlot->channelID();
    if (!playing)
        return false;
    if (m_activeWorldChannel)
        return true;
    const std::optional<QUuid> onStage = activeChannelID();
    return onStage && *onStage != *playing;
}

void TVStageController::channelToast(const QString &message, bool isError)
{
    toast(message, isError, false);
    m_channelMessage = { message, stageOwnerKey() };
}

void TVStageController::withdrawMessagesOfLeftChannel()
{
    if (m_channelMessage.text.isEmpty() || m_channelMessage.owner == stageOwnerKey())
        return;
    const QString text = std::exchange(m_channelMessage, {}).text;
    emit toastWithdrawn(text);
}

void TVStageController::markChannelHealth(const QUuid &id, TVChannelHealthStatus status)
{
    m_in.writeBackActiveProfile([&](TVProfile &profile) {
        for (TVChannel &channel : profile.channels) {
            if (channel.id == id) {
                channel.healthStatus = status;
                break;
            }
        }
    });
}
