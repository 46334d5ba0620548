/*
 * Sends one request and gathers its whole reply in a coroutine. The scheme picks the path: "http"
 * goes to a socket exchange, anything else to the network access manager. Both paths register a
 * cancel callback, wait for the end, drop the callback and test for cancellation before they judge
 * the transfer. A status of 0 means that no usable reply came and turns into an exception.
 */
#include "NimbHttpExchange.h"

#include "NimbPlainHttpExchange.h"
#include "NimbReplySizeCap.h"

#include <qcoro/qcoronetworkreply.h>

#include <QBuffer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QScopeGuard>

#include <coroutine>

// m_what is built from the member because the parameter has been moved from by then; it keeps the
// UTF-8 bytes alive for the pointer that what() returns.
NimbNetworkError::NimbNetworkError(QNetworkReply::NetworkError code, QString description)
    : m_code(code)
    , m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}

bool nimbIsLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool nimbIsHttpsOrLoopbackHttp(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // QUrl keeps schemes in lower case, so "HTTPS://" compares equal here.
    return url.scheme() == QLatin1String("https")
        || (url.scheme() == QLatin1String("http") && nimbIsLoopbackHost(url.host()));
}

QString nimbReplyErrorText(const QNetworkReply *reply)
{
    QString text = reply->errorString().trimmed();
    const QUrl url = reply->request().url();
    const QString safe
        = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
    // The error text may quote the address in any of these spellings. Even the display form, which
    // drops the password, keeps the user name and the query, so each one is replaced.
    for (const QString &form : { url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString() }) {
        // An empty search string would match between all characters and scatter the replacement
        // through the text.
        if (!form.isEmpty())
            text.replace(form, safe);
    }
    // Trimming has removed the blank after a final colon, so "Decompression failed: " is
    // recognised here and gets its reason appended.
    if (text.isEmpty() || text.endsWith(QLatin1Char(':'))) {
        const QString reason = reply->error() == QNetworkReply::UnknownContentError
            ? QStringLiteral("the compressed body is damaged or expands implausibly far")
            : QStringLiteral("no reason given (network error %1)").arg(int(reply->error()));
        text = text.isEmpty() ? reason : text + QLatin1Char(' ') + reason;
    }
    return text;
}

std::optional<QByteArray> NimbHttpReply::header(const QByteArray &name) const
{
    // With duplicate headers the first one wins.
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return std::nullopt;
}

namespace {

// Resumes the awaiting task from the exchange's end itself.
struct PlainExchangeDone
{
    NimbPlainHttpExchange *exchange;
    // An exchange that has already ended is read without suspending, since the task would
    // otherwise wait for an end that is past.
    bool await_ready() const { return exchange->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) { exchange->setOnFinished([waiting] { waiting.resume(); }); }
    void await_resume() const {}
};

// Plain http goes over a socket of this thread (see NimbPlainHttpExchange).
QCoro::Task<NimbHttpReply> sendPlain(QNetworkRequest request, NimbHttpCall call)
{
    NimbPlainHttpExchange::Headers headers;
    const QList<QByteArray> names = request.rawHeaderList();
    for (const QByteArray &name : names)
        headers.append({name, request.rawHeader(name)});
    const QVariant contentType = request.header(QNetworkRequest::ContentTypeHeader);
    // Added only when the raw list lacks it, so the type is not sent twice.
    if (contentType.isValid() && !request.hasRawHeader("Content-Type"))
        headers.append({"Content-Type", contentType.toByteArray()});
    // On the heap and deleted later: the task resumes inside the exchange's own
    // signal handling.
    QPointer<NimbPlainHttpExchange> exchange = new NimbPlainHttpExchange(
        request.url(), call.method, headers, call.body, int(std::max<qint64>(1, call.timeout.count())), call.maxReplyBytes);
    // Covers every way out of the coroutine, the throws below included.
    const auto release = qScopeGuard([exchange] {
        if (exchange)
            exchange->deleteLater();
    });
    bool cancelled = false;
    {
        // The callback runs on whichever thread cancels, so it only queues the abort to the
        // exchange's own thread. The isFinished() test there also protects `cancelled`: it lives
        // in this coroutine's frame, which may be gone when a late call is delivered.
        NimbCancelScope scope(call.cancel, [exchange, &cancelled] {
            QMetaObject::invokeMethod(
                exchange.data(),
                [exchange, &cancelled] {
                    if (exchange && !exchange->isFinished()) {
                        cancelled = true;
                        exchange->abort();
                    }
                },
                Qt::QueuedConnection);
        });
        exchange->start();
        co_await PlainExchangeDone{exchange.data()};
    }
    // The handle is asked as well, because a cancel can arrive when the exchange has already ended
    // and its queued abort has changed nothing; cancellation then wins over a complete reply.
    if (cancelled || (call.cancel && call.cancel->isCancelled()))
        throw NimbTaskCancelled();
    if (exchange->status() == 0)
        throw NimbNetworkError(exchange->error(), exchange->errorText());
    NimbHttpReply reply;
    reply.status = exchange->status();
    reply.body = exchange->body();
    reply.headers = exchange->headers();
    co_return reply;
}

} // namespace

QCoro::Task<NimbHttpReply> nimbHttpSend(QNetworkAccessManager *network, QNetworkRequest request, NimbHttpCall call)
{
    // A task cancelled beforehand throws here, before anything is sent.
    nimbCheckCancelled(call.cancel);
    if (request.url().scheme() == QLatin1String("http"))
        co_return co_await sendPlain(request, call);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // At least 1 ms, because Qt takes a transfer time-out of 0 as none at all.
    request.setTransferTimeout(int(std::max<qint64>(1, call.timeout.count())));

    QNetworkReply *reply = nullptr;
    if (call.body) {
        auto *buffer = new QBuffer();
        buffer->setData(*call.body);
        buffer->open(QIODevice::ReadOnly);
        reply = network->sendCustomRequest(request, call.method, buffer);
        // The body is read while the request is being sent, so the buffer must live as long as the
        // reply; as its child it is also deleted with it.
        buffer->setParent(reply);
    } else {
        reply = network->sendCustomRequest(request, call.method);
    }
    QPointer<QNetworkReply> guard(reply);
    const std::shared_ptr<NimbReplySizeCap> cap = NimbReplySizeCap::attach(reply, call.maxReplyBytes);
    bool cancelled = false;
    {
        // Queued to the reply's thread for the same reasons as in sendPlain(); a reply that is no
        // longer running leaves `cancelled` untouched.
        NimbCancelScope scope(call.cancel, [guard, &cancelled] {
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, &cancelled] {
                    if (guard && guard->isRunning()) {
                        cancelled = true;
                        guard->abort();
                    }
                },
                Qt::QueuedConnection);
        });
        if (!reply->isFinished())
            co_await reply;
    }

    NimbHttpReply out;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = nimbReplyErrorText(reply);
    // A valid status alone is not enough: if the headers bring 200 and the transfer then times
    // out, the status attribute is set but the body is partial. Such a reply keeps status 0 and
    // throws below. A 404 is also an error to Qt, yet it passes here and is returned as a reply.
    if (status.isValid() && !cap->tooLarge() && !cancelled && error != QNetworkReply::OperationCanceledError) {
        out.status = status.toInt();
        out.body = cap->takeBody();
        out.headers = reply->rawHeaderPairs();
    }
    // Released before the checks that may throw; whatever they need has been copied out of the
    // reply by now.
    reply->deleteLater();

    // Must come before the time-out test: an abort through cancel() ends with the same
    // OperationCanceledError and would be reported as a time-out.
    if (cancelled || (call.cancel && call.cancel->isCancelled()))
        throw NimbTaskCancelled();
    if (cap->tooLarge())
        throw NimbNetworkError(QNetworkReply::UnknownContentError,
                               QStringLiteral("The reply is larger than %1 bytes.").arg(call.maxReplyBytes));
    if (out.status == 0) {
        // A transfer time-out surfaces as an aborted reply.
        if (error == QNetworkReply::OperationCanceledError)
            throw NimbNetworkError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
        throw NimbNetworkError(error, errorText);
    }
    co_return out;
}
