/*
 * Maps a path, method and JSON body onto direct calls to the page host and wraps the text it gives
 * in a JSON reply. The health path is matched before the POST and agent id checks, so it needs
 * neither. Refusals are thrown as NimbAgentBrowserError with an HTTP-style status, and errors
 * thrown by the host pass through unchanged.
 */
#include "NimbAgentWebHostTransport.h"

#include "NimbAgentWebHost.h"
#include "NimbAppVersion.h"

namespace {

// An absent body, an absent key and a value that is not a string all come back empty, so callers
// need one test: an agentId of 7 counts as missing.
QString stringIn(const std::optional<QJsonObject> &body, const QString &key)
{
    const QJsonValue value = body ? body->value(key) : QJsonValue();
    return value.isString() ? value.toString() : QString();
}

NimbAgentBrowserError missing(const QString &key)
{
    return NimbAgentBrowserError(400, QStringLiteral("Missing %1.").arg(key));
}

} // namespace

NimbAgentWebHostTransport::NimbAgentWebHostTransport(NimbAgentWebHost *host)
    : m_host(host)
{
}

QCoro::Task<NimbAgentBrowserHealth> NimbAgentWebHostTransport::checkHealth()
{
    // A destroyed host clears the QPointer; health then answers a default record, while call
    // throws 503.
    if (!m_host)
        co_return NimbAgentBrowserHealth{};
    const NimbAppVersion version = NimbAppVersion::current(NimbBundle::main(), QStringLiteral("1.0.0"), QStringLiteral("100"));
    co_return NimbAgentBrowserHealth{true, version.shortVersion};
}

QCoro::Task<QJsonObject> NimbAgentWebHostTransport::call(QString path, QByteArray method,
                                                         std::optional<QJsonObject> body, double timeoutSeconds)
{
    // After each co_await below only the reply is built. Code that uses the host after a wait must
    // test this pointer again.
    QPointer<NimbAgentWebHost> host = m_host;
    if (!host)
        throw NimbAgentBrowserError(503, QStringLiteral("The agent web host is gone."));
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    if (path == QLatin1String("/api/health") && method == "GET") {
        const NimbAgentBrowserHealth health = co_await checkHealth();
        QJsonObject reply;
        reply.insert(QStringLiteral("ok"), health.running);
        if (health.version)
            reply.insert(QStringLiteral("version"), *health.version);
        co_return reply;
    }
    if (method != "POST")
        throw NimbAgentBrowserError(405, QStringLiteral("Method not allowed."));
    const QString agentId = stringIn(body, QStringLiteral("agentId"));
    if (agentId.isEmpty())
        throw missing(QStringLiteral("agentId"));

    if (path == QLatin1String("/api/agent/open")) {
        const QString address = stringIn(body, QStringLiteral("url"));
        if (address.isEmpty())
            throw missing(QStringLiteral("url"));
        // Held to 1 to 30 seconds, then cut to whole milliseconds: 0.2 gives 1000, 12.5 gives
        // 12500 and 90 gives 30000.
        const auto timeout = std::chrono::milliseconds(qint64(std::clamp(timeoutSeconds, 1.0, 30.0) * 1000));
        const QString text = co_await host->open(agentId, QUrl(address, QUrl::StrictMode), timeout);
        QJsonObject reply;
        reply.insert(QStringLiteral("ok"), true);
        // The body is present here, since without one agentId would have been empty and thrown
        // above. Only a JSON true adds the snapshot; the string "true" does not.
        if (body->value(QStringLiteral("snapshot")) == QJsonValue(true)) {
            QJsonObject snapshot;
            snapshot.insert(QStringLiteral("compactText"), text);
            reply.insert(QStringLiteral("snapshot"), snapshot);
        }
        co_return reply;
    }
    if (path == QLatin1String("/api/agent/snapshot")) {
        const QString text = co_await host->snapshot(agentId);
        QJsonObject reply;
        reply.insert(QStringLiteral("ok"), true);
        reply.insert(QStringLiteral("compactText"), text);
        co_return reply;
    }
    if (path == QLatin1String("/api/agent/release")) {
        host->release(agentId);
        QJsonObject reply;
        reply.insert(QStringLiteral("ok"), true);
        co_return reply;
    }
    throw NimbAgentBrowserError(404, QStringLiteral("Not found."));
}
