/*
 * Talks to a local agent browser over HTTP and builds a page look-up and a link opener on top of
 * it. The HTTP transport reads its bearer token from disk, probes the health endpoint, then sends
 * the request and turns the reply into a JSON object or an exception. The bridge forwards to a
 * shared transport; its own operations chain open, an optional snapshot and release for one agent
 * id. Token and health are not cached, so a changed token file or a stopped browser shows at the
 * next request.
 */
#include "NimbAgentBrowserBridge.h"

#include "NimbJson.h"

#include <QDir>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kPost = QByteArrayLiteral("POST");

QString nonEmptyString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// The clamp keeps the timeout between 1 ms and one hour: 0 or a negative value gives 1 ms, 30
// gives 30000 ms, 7200 gives 3600000 ms.
std::chrono::milliseconds millis(double seconds)
{
    return std::chrono::milliseconds(qint64(std::clamp(seconds, 0.001, 3600.0) * 1000.0));
}

} // namespace

// m_what is built from the member, since the parameter has been moved from by then; this relies on
// m_description being declared before m_what. Storing the UTF-8 bytes lets what() return a pointer
// that lasts as long as the exception.
NimbAgentBrowserError::NimbAgentBrowserError(int code, QString description)
    : m_code(code)
    , m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}

// ---- HTTP transport ----

NimbAgentBrowserHttpTransport::NimbAgentBrowserHttpTransport(int port, std::optional<QString> baseDirectory,
                                                             QNetworkAccessManager *session)
    : m_port(port)
    , m_baseDirectory(baseDirectory ? *baseDirectory : QDir::homePath() + QStringLiteral("/.nimbagentbrowser"))
    , m_session(session)
{
}

QString NimbAgentBrowserHttpTransport::tokenFilePath() const
{
    return m_baseDirectory + QStringLiteral("/token");
}

std::optional<QString> NimbAgentBrowserHttpTransport::readToken() const
{
    const QByteArray path = QFile::encodeName(tokenFilePath());
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. The checks
    // below use fstat on the open descriptor, so they describe the very file that is read, even if
    // the path is replaced in between.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray bytes;
    // Only a token file that no one but its owner, this user, can read or change.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 && info.st_size <= 64 * 1024) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0 || bytes.size() > 64 * 1024)
                break;
            bytes.append(buffer, n);
        }
    }
    ::close(fd);
    // A file that failed the checks leaves bytes empty and is turned away here as too short.
    // Trimming comes first, so a trailing newline does not count towards the 16 characters.
    const QString token = QString::fromUtf8(bytes).trimmed();
    if (token.size() < 16)
        return std::nullopt;
    return token;
}

QCoro::Task<NimbAgentBrowserHealth> NimbAgentBrowserHttpTransport::checkHealth()
{
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/api/health").arg(m_port), QUrl::StrictMode);
    if (!url.isValid())
        co_return NimbAgentBrowserHealth{};
    NimbHttpCall call;
    call.timeout = std::chrono::milliseconds(1500);
    call.maxReplyBytes = 64 * 1024;
    NimbHttpReply reply;
    try {
        reply = co_await nimbHttpSend(m_session, QNetworkRequest(url), call);
    } catch (const std::exception &) {
        co_return NimbAgentBrowserHealth{};
    }
    if (reply.status != 200)
        co_return NimbAgentBrowserHealth{};
    const auto object = NimbJson::parseObject(reply.body);
    // The comparison is with the JSON boolean: a 200 reply holding "ok": 1 or "ok": "true" counts
    // as not running. A missing or non-text version is tolerated and leaves the version empty.
    if (!object || object->value(QStringLiteral("ok")) != QJsonValue(true))
        co_return NimbAgentBrowserHealth{};
    const QJsonValue version = object->value(QStringLiteral("version"));
    co_return NimbAgentBrowserHealth{true, version.isString() ? std::optional(version.toString()) : std::nullopt};
}

QCoro::Task<QJsonObject> NimbAgentBrowserHttpTransport::call(QString path, QByteArray method,
                                                             std::optional<QJsonObject> body, double timeoutSeconds)
{
    const std::optional<QString> token = readToken();
    if (!token)
        throw NimbAgentBrowserError(401, QStringLiteral("NimbAgentBrowser API token not found (~/.nimbagentbrowser/token)."));
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(m_port) + path, QUrl::StrictMode);
    if (!url.isValid() || url.host() != QLatin1String("127.0.0.1") || url.port() != m_port)
        throw NimbAgentBrowserError(400, QStringLiteral("Invalid NimbAgentBrowser endpoint path."));
    // The token goes only to an agent browser that answers as one.
    const NimbAgentBrowserHealth health = co_await checkHealth();
    if (!health.running)
        throw NimbAgentBrowserError(503, QStringLiteral("NimbAgentBrowser is not running."));

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    NimbHttpCall call;
    call.method = method;
    call.timeout = millis(timeoutSeconds);
    if (body && method != "GET")
        call.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    const NimbHttpReply reply = co_await nimbHttpSend(m_session, request, call);
    // A reply that is not a JSON object becomes an empty one: on success the caller gets {}, on
    // failure the error text falls back to a form such as "HTTP 500".
    const QJsonObject object = NimbJson::parseObject(reply.body).value_or(QJsonObject());
    if (reply.isSuccess())
        co_return object;
    const QJsonValue error = object.value(QStringLiteral("error"));
    throw NimbAgentBrowserError(reply.status, error.isString() ? error.toString()
                                                                : QStringLiteral("HTTP %1").arg(reply.status));
}

// ---- bridge ----

NimbAgentBrowserBridge::NimbAgentBrowserBridge(std::shared_ptr<NimbAgentBrowserTransport> transport, QObject *parent)
    : QObject(parent)
    , m_transport(std::move(transport))
{
}

NimbAgentBrowserBridge::NimbAgentBrowserBridge(int port, std::optional<QString> baseDirectory,
                                               QNetworkAccessManager *session, QObject *parent)
    : NimbAgentBrowserBridge(std::make_shared<NimbAgentBrowserHttpTransport>(port, std::move(baseDirectory), session),
                             parent)
{
}

QCoro::Task<NimbAgentBrowserHealth> NimbAgentBrowserBridge::checkHealth()
{
    // The local copy lives in the coroutine frame and keeps the transport alive while the task is
    // suspended, even if the bridge is destroyed meanwhile. The other operations below do the
    // same.
    auto transport = m_transport;
    co_return co_await transport->checkHealth();
}

QCoro::Task<QJsonObject> NimbAgentBrowserBridge::call(QString path, QByteArray method, std::optional<QJsonObject> body,
                                                      double timeoutSeconds)
{
    auto transport = m_transport;
    co_return co_await transport->call(std::move(path), std::move(method), std::move(body), timeoutSeconds);
}

// Request bodies are built before the co_await: GCC 12 cannot keep an
// initializer list's array alive across a suspension.
QCoro::Task<QString> NimbAgentBrowserBridge::ephemeralWebLookup(QString url, QString agentId)
{
    auto transport = m_transport;
    QJsonObject openBody;
    openBody.insert(QStringLiteral("agentId"), agentId);
    openBody.insert(QStringLiteral("url"), url);
    openBody.insert(QStringLiteral("ephemeral"), true);
    openBody.insert(QStringLiteral("snapshot"), true);
    openBody.insert(QStringLiteral("tokenMode"), QStringLiteral("max"));
    openBody.insert(QStringLiteral("focus"), false);
    openBody.insert(QStringLiteral("aiClient"), QStringLiteral("rivirado"));
    const QJsonObject opened = co_await transport->call(QStringLiteral("/api/agent/open"), kPost, openBody, 30);

    QString text;
    std::exception_ptr failure;
    try {
        // Sources are tried in order: the compact text that came with the open reply, the compact
        // text of a separate snapshot, its plain text, and at last a fixed sentence naming the
        // URL. An empty string stands for a missing, non-text or empty value alike.
        text = nonEmptyString(opened.value(QStringLiteral("snapshot")).toObject(), QStringLiteral("compactText"));
        if (text.isEmpty()) {
            QJsonObject snapshotBody;
            snapshotBody.insert(QStringLiteral("agentId"), agentId);
            snapshotBody.insert(QStringLiteral("format"), QStringLiteral("compact"));
            const QJsonObject snapshot
                = co_await transport->call(QStringLiteral("/api/agent/snapshot"), kPost, snapshotBody, 30);
            text = nonEmptyString(snapshot, QStringLiteral("compactText"));
            if (text.isEmpty())
                text = nonEmptyString(snapshot, QStringLiteral("text"));
            if (text.isEmpty())
                text = QStringLiteral("Loaded ") + url + QStringLiteral(" via NimbAgentBrowser.");
        }
    } catch (...) {
        // C++ allows no co_await inside a catch handler, so the exception is parked here, the
        // release runs outside the handler, and the exception is rethrown afterwards.
        failure = std::current_exception();
    }
    // The page is released before the look-up answers, so a next look-up for the
    // same agent never meets it.
    QJsonObject releaseBody;
    releaseBody.insert(QStringLiteral("agentId"), agentId);
    releaseBody.insert(QStringLiteral("deleteProfile"), true);
    try {
        co_await transport->call(QStringLiteral("/api/agent/release"), kPost, releaseBody, 30);
    } catch (...) {
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return text;
}

QCoro::Task<bool> NimbAgentBrowserBridge::openExternalLink(QString url, QString agentId, bool bringToFront)
{
    auto transport = m_transport;
    const NimbAgentBrowserHealth health = co_await transport->checkHealth();
    if (!health.running)
        co_return false;
    QJsonObject openBody;
    openBody.insert(QStringLiteral("agentId"), agentId);
    openBody.insert(QStringLiteral("url"), url);
    openBody.insert(QStringLiteral("focus"), bringToFront);
    openBody.insert(QStringLiteral("aiClient"), QStringLiteral("rivirado"));
    try {
        co_await transport->call(QStringLiteral("/api/agent/open"), kPost, openBody, 8);
    } catch (...) {
        co_return false;
    }
    // Unlike the look-up, this release does not ask for the profile to be deleted. The link counts
    // as opened once the open request succeeded, so a failed release still gives true.
    QJsonObject releaseBody;
    releaseBody.insert(QStringLiteral("agentId"), agentId);
    try {
        co_await transport->call(QStringLiteral("/api/agent/release"), kPost, releaseBody, 4);
    } catch (...) {
    }
    co_return true;
}
