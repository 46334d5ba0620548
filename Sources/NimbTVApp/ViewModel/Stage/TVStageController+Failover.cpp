// Failover of the main stage's stream: for a world channel the plain-http
// variant of an https stream, the next stream that is not known dead, the
// official web player, one YouTube Live search, and
// finally a local dead mark; for a profile IPTV channel the plain-http variant
// once and then its next backup address. A re-tune always targets the main
// stage (slot 0), never a focused multiview tile.
//
// Plain http is never tried for an address that carries credentials (user
// info, request headers beyond User-Agent and Referer, secrets the log would
// mask such as tokens in the query or /live/<user>/<pass>/ paths): those would
// travel unencrypted.

#include "TVStageController.h"
#include "TVStageRules.h"

#include "NimbAppLogger.h"
#include "NimbText.h"
#include "TVSlotPlayer.h"
#include "YouTubeDiscoveryService.h"
#include <QScopedValueRollback>


bool TVStageController::tryNextStreamMirrorOnFailure()
{
    const QScopedValueRollback retuning(m_failover.retuning, true);
    if (m_activeWorldChannel) {
        const WorldIPTVChannel channel = *m_activeWorldChannel;
        const int failed = m_activeWorldStreamIndex;
        const qsizetype count = channel.streams.size();
        // 1. The plain-http variant of an https stream.
        if (const auto stream = channel.stream(failed);
            stream && failed < count && stream->url.toLower().startsWith(QLatin1String("https://"))) {
            const bool furtherStream = failed + 1 < count;
            const bool allowed = TVStageRules::mayFallBackToPlainHTTP(QUrl(stream->url), stream->httpHeaders());
            if (allowed && (m_primarySlot->lastErrorWasSSL() || !furtherStream)
                && !m_failover.triedHTTPFallbackURLs.contains(stream->url)) {
                m_failover.triedHTTPFallbackURLs.insert(stream->url);
                toast(t(channel.name + QStringLiteral(": SSL certificate issue — switching to HTTP mirror..."),
                    channel.name + QStringLiteral(": SSL sertifika sorunu — HTTP yedeği deneniyor...")));
                tuneWorldChannel(channel, m_activeWorldStreamIndex, true, 0);
                return true;
            }
        }
        // 2. The next stream not known dead (the next one when all are).
        if (failed + 1 < count) {
            int chosen = failed + 1;
            for (int i = failed + 1; i < count; ++i) {
                if (channel.streams.at(i).healthStatus != QStringLiteral("dead")) {
                    chosen = i;
                    break;
                }
            }
            const QString n = QString::number(chosen + 1);
            const QString m = QString::number(count);
            toast(t(
                channel.name + QStringLiteral(": switching to backup stream (") + n + u'/' + m + QStringLiteral(")..."),
                channel.name + QStringLiteral(": yedek yayın kaynağına geçiliyor (") + n + u'/' + m
                    + QStringLiteral(")...")));
            tuneWorldChannel(channel, chosen, false, 0);
            return true;
        }
        // 3. The official web player.
        if (isOfficialWebPlayerAvailable(channel)) {
            openOfficialWebBroadcast(channel);
            return true;
        }
        // 4. YouTube Live, once per channel.
        if (m_discovery->isAvailable() && !m_failover.triedYouTubeFallbackChannelIDs.contains(channel.id)
            && (channel.hasYouTubeFallback() || channel.countryCode == QStringLiteral("TR"))) {
            tuneWorldChannelViaYouTubeLive(channel);
            return true;
        }
        // 5. Give up: the channel counts as dead here until something learns better.
        emit worldChannelHealthLearned(channel.id, TVChannelHealthStatus::dead);
        return false;
    }

    const auto active = activeChannel();
    if (!active || active->sourceKind != TVChannelSourceKind::iptvStream)
        return false;
    const TVChannel channel = *active;
    const auto playing = m_primarySlot->currentStreamURL();
    if (playing && playing->scheme().toLower() == QLatin1String("https") && m_primarySlot->lastErrorWasSSL()) {
        const QString absolute = playing->toString();
        const auto program = channel.currentProgram();
        const QMap<QString, QString> headers = program ? program->httpHeaders : QMap<QString, QString> {};
        if (TVStageRules::mayFallBackToPlainHTTP(*playing, headers) && !m_failover.triedHTTPFallbackURLs.contains(absolute)) {
            m_failover.triedHTTPFallbackURLs.insert(absolute);
            const QUrl plain(QStringLiteral("http://") + absolute.mid(8), QUrl::StrictMode);
            if (plain.isValid() && program) {
                toast(t(channel.name + QStringLiteral(": SSL error — trying HTTP stream..."),
                    channel.name + QStringLiteral(": SSL hatası — HTTP akışı deneniyor...")));
                ResolvedBroadcastStream resolved;
                resolved.programID = program->id;
                resolved.streamURL = plain;
                resolved.title = channel.name;
                resolved.creator = program->creator;
                resolved.isLive = true;
                resolved.isHLSAdaptive = plain.toString().toLower().contains(QStringLiteral(".m3u8"));
                resolved.isAudioOnly = settings().radioModeGlobal;
                resolved.httpHeaders = headers;
                resolved.resolvedAt = now();
                loadOnStage(resolved, channel.id, *program, std::nullopt);
                return true;
            }
        }
    }
    const qsizetype programs = channel.programs.size();
    if (programs > 1 && channel.currentProgramIndex + 1 < programs) {
        const QString n = QString::number(channel.currentProgramIndex + 2);
        const QString m = QString::number(programs);
        toast(t(channel.name + QStringLiteral(": trying backup mirror (") + n + u'/' + m + QStringLiteral(")..."),
            channel.name + QStringLiteral(": yedek yayın kaynağı deneniyor (") + n + u'/' + m
                + QStringLiteral(")...")));
        tuneChannel(channel.id, int(channel.currentProgramIndex + 1), false, 0);
        return true;
    }
    return false;
}
