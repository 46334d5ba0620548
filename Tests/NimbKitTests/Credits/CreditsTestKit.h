#pragma once
// What the credits tests share: a fake gateway on 127.0.0.1 that answers the
// account's paths, and a session with a private D-Bus bus (with or without a
// GNOME keyring) so no test reaches the desktop's real keyring.

#include "NimbAwait.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbPrivateSessionBus.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Runs a task to its end; what it threw is thrown again.
template <typename T>
T nimbRun(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(40))
{
    return nimbAwait(std::move(task), limit).take();
}

inline void nimbRun(QCoro::Task<void> task, std::chrono::milliseconds limit = std::chrono::seconds(40))
{
    nimbAwait(
        [](QCoro::Task<void> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(std::move(task)),
        limit)
        .take();
}

// Every file below the folder whose bytes hold the needle.
inline QStringList filesHolding(const QString &folder, const QByteArray &needle)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found << file.fileName();
    }
    return found;
}

// A browser's side of one loopback request, on a thread of its own: connects
// to 127.0.0.1:port, waits pauseMs, sends the request (nothing when empty) and
// reads until the peer closes (at most 20 seconds).
inline std::future<QByteArray> loopbackExchange(quint16 port, QByteArray request, int pauseMs = 0)
{
    return std::async(std::launch::async, [port, request, pauseMs] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QByteArray answer;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            if (pauseMs > 0)
                ::usleep(useconds_t(pauseMs) * 1000);
            if (!request.isEmpty())
                ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            const timeval limit{20, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, n);
        }
        ::close(fd);
        return answer;
    });
}

inline QByteArray loopbackGet(const QByteArray &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// The gateway's replies as the tests set them; every request is logged by the
// server. The environment points the account at it (QUENVARIS_API_URL).
class FakeCreditsGateway
{
public:
    FakeCreditsGateway()
    {
        server.listen();
        qputenv("QUENVARIS_API_URL", address().toUtf8());
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }

    static NimbLoopbackHttpServer::Response json(int status, const QJsonObject &object)
    {
        NimbLoopbackHttpServer::Response response;
        response.status = status;
        response.headers = {{"Content-Type", "application/json"}};
        response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
        return response;
    }
    static NimbLoopbackHttpServer::Response text(int status, const QByteArray &body)
    {
        NimbLoopbackHttpServer::Response response;
        response.status = status;
        response.body = body;
        return response;
    }
    static QJsonObject profile(qint64 availableMicros = 5000000)
    {
        return QJsonObject{{QStringLiteral("user_id"), QStringLiteral("u-1")},
                           {QStringLiteral("email"), QStringLiteral("viewer@example.org")},
                           {QStringLiteral("available_micros"), availableMicros}};
    }
    static QJsonObject models()
    {
        return QJsonDocument::fromJson(R"({"credit_unit_micros":1000,"aliases":["auto"],"providers":[
            {"id":"p1","name":"One","description":"d","status":"ok","price_multiplier":1,"hold_usd":0.05,"models":["m1"]}]})")
            .object();
    }
    // Answers /v1/me and /v1/ai/models for `token` only; others get 401.
    void acceptToken(const QString &token, QJsonObject profileObject = profile())
    {
        const QByteArray bearer = "Bearer " + token.toUtf8();
        server.route(QStringLiteral("/v1/me"), [bearer, profileObject](const NimbLoopbackHttpServer::Request &r) {
            return r.header("Authorization") == bearer ? json(200, profileObject) : text(401, "bad token");
        });
        server.route(QStringLiteral("/v1/ai/models"), [bearer](const NimbLoopbackHttpServer::Request &r) {
            return r.header("Authorization") == bearer ? json(200, models()) : text(401, "bad token");
        });
    }

    NimbLoopbackHttpServer server;
};
