#pragma once

// IPTVHealthService: asks stream addresses whether they answer like a playable
// stream, with one small ranged GET per address ("Range: bytes=0-1023"), and
// judges the reply by status, content type and the first 512 body bytes.
//
// Verdict of an HTTP reply: status outside 200...399 -> dead. For an HLS address
// (the lower-cased address contains ".m3u8"): healthy when the body text holds
// "#EXTM3U" (case-sensitive; the first 512 bytes decoded as UTF-8, empty when not
// valid UTF-8) or the content type holds "mpegurl" or "vnd.apple"; else dead.
// Otherwise: dead when the content type holds "text/html", else healthy.
//
// Time limits: 4.5 s without progress on one request and 6 s in all for one
// attempt (then it is cut off, e.g. an endless body that ignores the range).
// Only the first 512 body bytes are kept, whatever the server sends.
//
// https fallback: an https address whose reply was judged dead is tried once over
// plain http (same start time, so the latency covers both attempts) and the http
// result is taken only when healthy. The fallback is never made when the probe
// carries credentials: user-info in the address, or any header with a value other
// than User-Agent and Referer (Authorization, Cookie, tokens...), because those
// would then travel unencrypted.
//
// Error contract: nothing fails. Unparseable addresses and schemes other than
// http/https give dead with no latency and no status (nothing is sent);
// transport errors and time-outs give dead with a latency and no status.
//
// Threading: a QObject of the thread that created it (the GUI thread); call and
// await its coroutines there. The network work is asynchronous and never blocks
// that thread. onResult of probeAll is called on that thread, one result at a
// time. Destroy the service only when no probe is pending.

#include "TVChannel.h"

#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class QNetworkAccessManager;

struct IPTVHealthProbeResult
{
    QUuid channelID{};
    TVChannelHealthStatus status = TVChannelHealthStatus::dead; // healthy or dead only
    std::optional<int> latencyMs{};   // absent when nothing was sent
    std::optional<int> httpStatus{};  // absent without an HTTP reply

    friend bool operator==(const IPTVHealthProbeResult &, const IPTVHealthProbeResult &) = default;
};

class IPTVHealthService final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRequestIdleTimeoutMs = 4500;
    static constexpr int kAttemptTotalTimeoutMs = 6000;
    static constexpr int kMaxConcurrency = 10;
    static constexpr qsizetype kJudgedBodyBytes = 512;
    static inline const char *const kRangeHeader = "bytes=0-1023";
    static inline const char *const kDefaultUserAgent =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
        "(KHTML, like Gecko) Version/17.6 Safari/605.1.15";

    using ResultCallback = std::function<void(const IPTVHealthProbeResult &)>;

    explicit IPTVHealthService(QObject *parent = nullptr);
    ~IPTVHealthService() override;

    // One probe (with the https -> http fallback described above).
    QCoro::Task<IPTVHealthProbeResult> probeStream(QUuid channelID, QString urlString,
                                                   QMap<QString, QString> httpHeaders);

    // Probes the iptvStream channels (by queryOrURL and httpHeaders; backups are
    // not probed) with at most maxConcurrency clamped into 1...10 in flight. A new
    // probe starts only after onResult returned for a finished one. Results come
    // in the order the probes finished; an empty list, without callbacks, when no
    // channel is an iptvStream.
    QCoro::Task<QList<IPTVHealthProbeResult>> probeAll(QList<TVChannel> channels, int maxConcurrency,
                                                       ResultCallback onResult = {});

    // The verdict table, exposed for tests and callers that fetch on their own.
    static TVChannelHealthStatus verdict(int httpStatus, bool isHLS, const QByteArray &contentType,
                                         const QByteArray &bodyStart);

    // True when the request would carry credentials that must not be resent
    // over plain http.
    static bool carriesCredentials(const QUrl &url, const QMap<QString, QString> &httpHeaders);

private:
    QCoro::Task<std::optional<IPTVHealthProbeResult>> attemptProbe(QUrl url, bool isHLS,
                                                                   QMap<QString, QString> httpHeaders,
                                                                   QUuid channelID, QElapsedTimer started);

    QNetworkAccessManager *m_session = nullptr;
};
