#pragma once
// One HTTP request and its whole reply, for the kit's API clients (credits
// account, AI client, agent engine).
//
// Redirects are never followed: a request that carries a bearer token must not
// hand it to another origin, so a 3xx reply comes back as its own status. The
// reply body is capped; a larger one fails like a transport error. A status
// outside 200-299 is a reply, not an error: the caller classifies it.
//
// Runs on the calling thread's event loop: https through that thread's network
// access manager, plain http over a socket of the thread itself (see
// NimbPlainHttpExchange).

#include "NimbCancellation.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <optional>

class QNetworkAccessManager;

// A request that failed below HTTP (no connection, time-out, reply too large):
// Qt's error code and a description. Value type.
class NimbNetworkError : public std::exception
{
public:
    NimbNetworkError(QNetworkReply::NetworkError code, QString description);

    QNetworkReply::NetworkError code() const { return m_code; }
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const NimbNetworkError &a, const NimbNetworkError &b)
    {
        return a.m_code == b.m_code && a.m_description == b.m_description;
    }

private:
    QNetworkReply::NetworkError m_code;
    QString m_description;
    QByteArray m_what;
};

struct NimbHttpReply
{
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    bool isSuccess() const { return status >= 200 && status <= 299; }
    // Case-insensitive; nothing when absent.
    std::optional<QByteArray> header(const QByteArray &name) const;
};

struct NimbHttpCall
{
    QByteArray method = "GET";
    std::optional<QByteArray> body; // sent as is
    std::chrono::milliseconds timeout{30000};
    qint64 maxReplyBytes = 16 * 1024 * 1024;
    NimbCancelHandle cancel;
};

// "localhost" or a loopback address (127.0.0.0/8, ::1).
bool nimbIsLoopbackHost(const QString &host);

// Whether a request may go to this address without exposing what it carries:
// https to any host, or plain http only to this machine. Needs a valid address
// with a host.
bool nimbIsHttpsOrLoopbackHttp(const QUrl &url);

// Why a finished reply failed, in Qt's words (English, for logs and error
// texts), made safe and complete: the request's address is quoted without its
// user info, query or fragment (credentials travel there), and a reason Qt
// leaves blank is filled in (a body whose Content-Encoding cannot be undone,
// damaged or inflating implausibly far, reads only "Decompression failed: ").
QString nimbReplyErrorText(const QNetworkReply *reply);

// Sends the request; throws NimbNetworkError on a transport failure and
// NimbTaskCancelled when the call's handle is cancelled meanwhile.
QCoro::Task<NimbHttpReply> nimbHttpSend(QNetworkAccessManager *network, QNetworkRequest request, NimbHttpCall call);
