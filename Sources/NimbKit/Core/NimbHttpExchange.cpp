#include "NimbHttpExchange.h"

#include "NimbReplySizeCap.h"

#include <qcoro/qcoronetworkreply.h>

#include <QBuffer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QPointer>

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

std::optional<QByteArray> NimbHttpReply::header(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return std::nullopt;
}

QCoro::Task<NimbHttpReply> nimbHttpSend(QNetworkAccessManager *network, QNetworkRequest request, NimbHttpCall call)
{
    nimbCheckCancelled(call.cancel);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(std::max<qint64>(1, call.timeout.count())));

    QNetworkReply *reply = nullptr;
    if (call.body) {
        auto *buffer = new QBuffer();
        buffer->setData(*call.body);
        buffer->open(QIODevice::ReadOnly);
        reply = network->sendCustomRequest(request, call.method, buffer);
        buffer->setParent(reply);
    } else {
        reply = network->sendCustomRequest(request, call.method);
    }
    QPointer<QNetworkReply> guard(reply);
    const auto tooLarge = nimbAbortWhenLargerThan(reply, call.maxReplyBytes);
    bool cancelled = false;
    {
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
    const QString errorText = reply->errorString();
    if (status.isValid() && !*tooLarge && !cancelled && error != QNetworkReply::OperationCanceledError) {
        out.status = status.toInt();
        out.body = reply->readAll();
        out.headers = reply->rawHeaderPairs();
    }
    reply->deleteLater();

    if (cancelled || (call.cancel && call.cancel->isCancelled()))
        throw NimbTaskCancelled();
    if (*tooLarge)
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
