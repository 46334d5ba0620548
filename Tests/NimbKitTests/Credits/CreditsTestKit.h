#pragma once
// What the credits tests share: a fake gateway on 127.0.0.1 that answers the
// account's paths, and a session with a private D-Bus bus (with or without a
// GNOME keyring) so no test reaches the desktop's real keyring.

#include "NimbLoopbackHttpServer.h"
#include "NimbPrivateSessionBus.h"

#include <QJsonDocument>
#include <QJsonObject>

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
