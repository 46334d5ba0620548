/*
 * Asks stream addresses over HTTP whether they answer and turns each outcome into a healthy or
 * dead result. probeAll keeps a limited number of probeStream coroutines running and receives
 * their results through a ProbeCollector in its own frame. probeStream runs attemptProbe once, and
 * possibly a second time over plain http; attemptProbe does one exchange and passes what it got to
 * verdict. The requests share m_session, which is a child of the service, so the service has to
 * outlive its coroutines.
 */
#include "IPTVHealthService.h"

#include "NimbReplyAbort.h"

#include <QCoro/QCoroNetworkReply>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQueue>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <utility>

namespace {

// Used when there is no HTTP reply to judge, so the status stays absent. A reply that was judged
// dead keeps its status and is built in attemptProbe instead.
IPTVHealthProbeResult deadResult(const QUuid &id, std::optional<int> latencyMs)
{
    return IPTVHealthProbeResult{id, TVChannelHealthStatus::dead, latencyMs, std::nullopt};
}

bool isHttpScheme(const QString &scheme)
{
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// A header line must not be able to start another header or request.
bool isSafeHeaderText(const QString &text)
{
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QChar(0));
}

// QNetworkReply reports HTTP 4xx replies as "content" errors (enum values
// 201...299) and 5xx replies as "server" errors (401...499); any other error
// means the exchange itself failed (connection, TLS, time-out, abort, redirect).
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    // Example: ContentNotFoundError (203, from a 404) gives true, OperationCanceledError (5, from
    // an abort) gives false.
    const int code = int(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

// Collects finished probes of probeAll and wakes the loop that awaits them. The
// loop is resumed directly from push(), on the thread that finished the probe.
class ProbeCollector
{
public:
    void push(const IPTVHealthProbeResult &result)
    {
        // Queued before the resume, because await_resume takes its result from this queue.
        m_done.enqueue(result);
        // The handle is cleared before the resume, since the loop may call next() again and store
        // a new handle while resume() is still running.
        if (m_waiter) {
            // Nothing may touch `this` after the resume: the loop may finish and
            // destroy the collector.
            std::exchange(m_waiter, {}).resume();
        }
    }

    // Awaits one result. There is a single waiter slot, so only one coroutine may await the
    // collector at a time.
    auto next()
    {
        struct Awaiter
        {
            ProbeCollector *collector;
            // Results that came in while nobody was waiting are handed out without suspending;
            // push() found no waiter then and would not wake the loop for them.
            bool await_ready() const noexcept { return !collector->m_done.isEmpty(); }
            void await_suspend(std::coroutine_handle<> handle) noexcept { collector->m_waiter = handle; }
            IPTVHealthProbeResult await_resume() { return collector->m_done.dequeue(); }
        };
        return Awaiter{this};
    }

private:
    QQueue<IPTVHealthProbeResult> m_done;
    std::coroutine_handle<> m_waiter;
};

} // namespace

IPTVHealthService::IPTVHealthService(QObject *parent)
    : QObject(parent)
    , m_session(new QNetworkAccessManager(this))
{
    // Nothing is cached or stored on disk: the manager has no cache, and its
    // cookie jar lives in memory only.
    m_session->setTransferTimeout(kRequestIdleTimeoutMs);
}

IPTVHealthService::~IPTVHealthService() = default;

TVChannelHealthStatus IPTVHealthService::verdict(int httpStatus, bool isHLS, const QByteArray &contentType,
                                                 const QByteArray &bodyStart)
{
    // Status is judged first: a 404 is dead even when its body looks like a playlist.
    if (httpStatus < 200 || httpStatus > 399)
        return TVChannelHealthStatus::dead;
    const QByteArray type = contentType.toLower();
    if (isHLS) {
        // Stateless also reports a sequence cut off at the end as an error. The text is then
        // cleared and the content type alone decides.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder converts lazily, on assignment to QString, so hasError() means something
        // only after this line.
        QString text = decoder(bodyStart.left(kJudgedBodyBytes));
        if (decoder.hasError())
            text.clear();
        if (text.contains(QLatin1String("#EXTM3U")))
            return TVChannelHealthStatus::healthy;
        if (type.contains("mpegurl") || type.contains("vnd.apple"))
            return TVChannelHealthStatus::healthy;
        return TVChannelHealthStatus::dead;
    }
    // A reply without a content type counts as healthy here, because the empty text does not
    // contain "text/html".
    return type.contains("text/html") ? TVChannelHealthStatus::dead : TVChannelHealthStatus::healthy;
}

// Works from a list of harmless names: "referer" passes in any case, while an unknown header such
// as "X-Key" with a value counts as a credential.
bool IPTVHealthService::carriesCredentials(const QUrl &url, const QMap<QString, QString> &httpHeaders)
{
    if (!url.userInfo().isEmpty())
        return true;
    for (auto it = httpHeaders.cbegin(); it != httpHeaders.cend(); ++it) {
        if (it.value().isEmpty())
            continue; // not sent
        if (it.key().compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) != 0
            && it.key().compare(QLatin1String("Referer"), Qt::CaseInsensitive) != 0)
            return true;
    }
    return false;
}

// Gives nullopt when the exchange failed, otherwise a judged result. The parameters are taken by
// value because the coroutine frame must own them across its suspension.
QCoro::Task<std::optional<IPTVHealthProbeResult>> IPTVHealthService::attemptProbe(
    QUrl url, bool isHLS, QMap<QString, QString> httpHeaders, QUuid channelID, QElapsedTimer started)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kRequestIdleTimeoutMs);
    request.setRawHeader("Range", kRangeHeader);
    request.setRawHeader("User-Agent", kDefaultUserAgent);
    // Runs after the defaults because setRawHeader replaces an earlier value, so a channel's own
    // User-Agent wins.
    for (auto it = httpHeaders.cbegin(); it != httpHeaders.cend(); ++it) {
        if (it.value().isEmpty() || it.key().isEmpty())
            continue;
        // Only the offending header is left out; the request is still sent without it.
        if (!isSafeHeaderText(it.key()) || !isSafeHeaderText(it.value()))
            continue;
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    }

    QNetworkReply *reply = m_session->get(request);
    // Releases the reply on every way out of the coroutine. deleteLater is needed because the
    // coroutine may be running from inside one of the reply's own signals.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> replyOwner(reply, [](QNetworkReply *r) {
        r->disconnect();
        r->deleteLater();
    });

    // Keep only what the verdict reads; drop the rest as it arrives so a server
    // that ignores the range cannot fill memory.
    auto bodyStart = std::make_shared<QByteArray>();
    // Reads everything available but stores only what still fits: with 300 bytes held and a chunk
    // of 400, 212 are appended.
    const auto drain = [reply, bodyStart] {
        if (!reply->isReadable())
            return;
        const QByteArray chunk = reply->readAll();
        if (bodyStart->size() < kJudgedBodyBytes)
            bodyStart->append(chunk.left(kJudgedBodyBytes - bodyStart->size()));
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);

    // The transfer timeout starts again with each bit of progress, so a slowly trickling body
    // needs this second limit.
    QTimer overall;
    overall.setSingleShot(true);
    overall.setTimerType(Qt::PreciseTimer);
    QObject::connect(&overall, &QTimer::timeout, reply, [reply] { NimbReplyAbort::abort(reply); });
    overall.start(kAttemptTotalTimeoutMs);

    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    overall.stop();
    // Picks up bytes that no readyRead call has read yet, so the verdict sees them.
    drain();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // A reply that broke off midway can still have a status, so the error is checked as well. HTTP
    // 4xx and 5xx errors pass on to the verdict.
    if (!statusAttribute.isValid() || (error != QNetworkReply::NoError && !isHttpStatusError(error)))
        co_return std::nullopt;

    const int status = statusAttribute.toInt();
    const int latency = int(started.elapsed());
    co_return IPTVHealthProbeResult{channelID,
                                    verdict(status, isHLS, reply->rawHeader("Content-Type"), *bodyStart),
                                    latency, status};
}

QCoro::Task<IPTVHealthProbeResult> IPTVHealthService::probeStream(QUuid channelID, QString urlString,
                                                                  QMap<QString, QString> httpHeaders)
{
    const QUrl url(urlString);
    if (!url.isValid() || !isHttpScheme(url.scheme()))
        co_return deadResult(channelID, std::nullopt);

    QElapsedTimer started;
    started.start();
    // Taken from the original text and used for both attempts, so the fallback is judged by the
    // same rule.
    const bool isHLS = urlString.toLower().contains(QLatin1String(".m3u8"));

    const std::optional<IPTVHealthProbeResult> first =
        co_await attemptProbe(url, isHLS, httpHeaders, channelID, started);
    // A failed exchange ends the probe; only a reply that was judged dead can lead to the http
    // attempt.
    if (!first)
        co_return deadResult(channelID, int(started.elapsed()));
    if (first->status == TVChannelHealthStatus::healthy)
        co_return *first;

    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !carriesCredentials(url, httpHeaders)) {
        const QUrl fallback(QStringLiteral("http://") + urlString.mid(8));
        if (fallback.isValid()) {
            const std::optional<IPTVHealthProbeResult> second =
                co_await attemptProbe(fallback, isHLS, httpHeaders, channelID, started);
            if (second && second->status == TVChannelHealthStatus::healthy)
                co_return *second;
        }
    }
    // Keeps the latency and status of the https attempt when the fallback did not help.
    co_return *first;
}

QCoro::Task<QList<IPTVHealthProbeResult>> IPTVHealthService::probeAll(QList<TVChannel> channels, int maxConcurrency,
                                                                       ResultCallback onResult)
{
    QList<TVChannel> streams;
    for (const TVChannel &channel : channels) {
        if (channel.sourceKind == TVChannelSourceKind::iptvStream)
            streams.append(channel);
    }
    if (streams.isEmpty())
        co_return {};

    const int limit = std::clamp(maxConcurrency, 1, kMaxConcurrency);
    // The launched probes keep a pointer to this local, so the loop below must not end before
    // inFlight is back to 0.
    ProbeCollector collector;
    QList<IPTVHealthProbeResult> results;
    qsizetype next = 0;
    int inFlight = 0;

    // Needs next < streams.size(), which both callers check. It counts the probe before starting
    // it, as a probe can finish without ever suspending.
    const auto launchNext = [&] {
        const TVChannel &channel = streams[next++];
        ++inFlight;
        QCoro::connect(probeStream(channel.id, channel.queryOrURL, channel.httpHeaders), this,
                       [collector = &collector](const IPTVHealthProbeResult &result) { collector->push(result); });
    };

    while (next < streams.size() && inFlight < limit)
        launchNext();

    while (inFlight > 0) {
        const IPTVHealthProbeResult result = co_await collector.next();
        // Counts down when a result is collected, not when its probe finishes. With 12 streams and
        // a limit of 10, ten start at once and the first two collected results start the others.
        --inFlight;
        results.append(result);
        if (onResult)
            onResult(result);
        if (next < streams.size())
            launchNext();
    }
    co_return results;
}
