#pragma once
// The kit's client of the agent browser: a health probe, an authenticated JSON
// request, a one-shot page look-up that returns the page's compact text, and
// opening a link for an agent.
//
// Requests go through a transport. NimbAgentBrowserHttpTransport speaks the
// agent browser's HTTP interface on 127.0.0.1 with the bearer token of an
// owner-only token file, sent only after a health probe answered. The shared
// bridge drives the kit's own in-process web page host instead (see
// NimbAgentWebHost; shared() is defined in the NimbKitWebHost library).
//
// Threading: GUI thread; operations are QCoro tasks that run side by side while
// they wait.

#include "NimbHttpExchange.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// A failed request: a code (an HTTP status, or 400, 401, 502, 503 of the bridge
// itself) and a readable description.
class NimbAgentBrowserError : public std::exception
{
public:
    NimbAgentBrowserError(int code, QString description);
    int code() const { return m_code; }
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_code;
    QString m_description;
    QByteArray m_what;
};

struct NimbAgentBrowserHealth
{
    bool running = false;
    std::optional<QString> version;
};

class NimbAgentBrowserTransport
{
public:
    virtual ~NimbAgentBrowserTransport() = default;
    // Never fails: not running on any failure.
    virtual QCoro::Task<NimbAgentBrowserHealth> checkHealth() = 0;
    // The reply's JSON object; throws NimbAgentBrowserError (or the transport's
    // own NimbNetworkError).
    virtual QCoro::Task<QJsonObject> call(QString path, QByteArray method, std::optional<QJsonObject> body,
                                          double timeoutSeconds) = 0;
};

class NimbAgentBrowserHttpTransport : public NimbAgentBrowserTransport
{
public:
    static constexpr int defaultPort = 47891;

    // No folder means ".nimbagentbrowser" in the user's home folder.
    NimbAgentBrowserHttpTransport(int port, std::optional<QString> baseDirectory, QNetworkAccessManager *session);

    int port() const { return m_port; }
    QString baseDirectory() const { return m_baseDirectory; }
    // baseDirectory + "/token".
    QString tokenFilePath() const;
    // The trimmed token when the file is a regular file of this user that no one
    // else may read or write, and the token has at least 16 characters.
    std::optional<QString> readToken() const;

    QCoro::Task<NimbAgentBrowserHealth> checkHealth() override;
    QCoro::Task<QJsonObject> call(QString path, QByteArray method, std::optional<QJsonObject> body,
                                  double timeoutSeconds) override;

private:
    int m_port;
    QString m_baseDirectory;
    QNetworkAccessManager *m_session;
};

class NimbAgentBrowserBridge : public QObject
{
    Q_OBJECT
public:
    explicit NimbAgentBrowserBridge(std::shared_ptr<NimbAgentBrowserTransport> transport, QObject *parent = nullptr);
    // Over the HTTP transport.
    NimbAgentBrowserBridge(int port, std::optional<QString> baseDirectory, QNetworkAccessManager *session,
                           QObject *parent = nullptr);

    // The process-wide bridge over the in-process web page host. Defined in the
    // NimbKitWebHost library; link it to use this.
    static NimbAgentBrowserBridge *shared();

    NimbAgentBrowserTransport *transport() const { return m_transport.get(); }

    QCoro::Task<NimbAgentBrowserHealth> checkHealth();
    QCoro::Task<QJsonObject> call(QString path, QByteArray method, std::optional<QJsonObject> body,
                                  double timeoutSeconds);
    // Opens a throw-away page for the agent, returns its compact text, and
    // releases the page (profile deleted) before returning, whatever the outcome.
    QCoro::Task<QString> ephemeralWebLookup(QString url, QString agentId);
    // Opens the link for a lasting agent; false when the agent browser is not
    // running or refuses it.
    QCoro::Task<bool> openExternalLink(QString url, QString agentId, bool bringToFront);

private:
    std::shared_ptr<NimbAgentBrowserTransport> m_transport;
};
