/*
 * Answers HTTP requests from the phone page, giving each admitted socket a record that lives until
 * it closes. start() draws a code and listens, onNewConnection registers the socket in
 * m_connections, and onReadyRead gathers bytes until checkRequest finds them complete or refused.
 * route then applies the host, origin, lockout and code tests before authorizedRoute reaches the
 * page or the application's callbacks, and finish writes the reply and closes. m_token doubles as
 * the running state for requests, so it must be drawn before an address is formed and is emptied
 * by stop().
 */
#include "TVPhoneRemoteServer.h"

#include "NimbText.h"

#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Also the type route compares a command's Content-Type with, so adding a charset parameter here
// would turn commands away with 415.
const QByteArray kJson = "application/json";
const QByteArray kJsonUtf8 = "application/json; charset=utf-8";
const QByteArray kText = "text/plain";
const QByteArray kUnauthorized = R"({"error":"unauthorized"})";
const QByteArray kInvalidCommand = R"({"error":"invalid_command"})";

// Scripts and styles are inline in the page; it may talk only to this server.
const QByteArray kContentSecurityPolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "connect-src 'self'; img-src 'self' data:; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// A status missing from the table still gives a well-formed status line: 500 becomes "500 Error".
QByteArray statusText(int status)
{
    switch (status) {
    case 200: return "200 OK";
    case 400: return "400 Bad Request";
    case 401: return "401 Unauthorized";
    case 403: return "403 Forbidden";
    case 404: return "404 Not Found";
    case 405: return "405 Method Not Allowed";
    case 408: return "408 Request Timeout";
    case 411: return "411 Length Required";
    case 413: return "413 Content Too Large";
    case 414: return "414 URI Too Long";
    case 415: return "415 Unsupported Media Type";
    case 421: return "421 Misdirected Request";
    case 429: return "429 Too Many Requests";
    case 431: return "431 Request Header Fields Too Large";
    case 503: return "503 Service Unavailable";
    default: return QByteArray::number(status) + " Error";
    }
}

// decode() is lazy: converting its result to QString does the work, and hasError() means something
// only after that. Stateless makes a sequence cut off at the end an error instead of keeping it
// for a next chunk. Empty input passes, as it must for requests without a body.
bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

} // namespace

QString phoneRemoteServerErrorDescription(PhoneRemoteServerError error)
{
    switch (error) {
    case PhoneRemoteServerError::ListenFailed:
        return nimbText(QStringLiteral("The phone remote could not open a network port."),
                        QStringLiteral("Telefon kumandası bir ağ portu açamadı."));
    case PhoneRemoteServerError::NoAddress:
        return nimbText(QStringLiteral("The phone remote started but has no address to show."),
                        QStringLiteral("Telefon kumandası başladı ancak gösterilecek bir adres yok."));
    }
    // Reached by a value outside the enumerators; without a default case the compiler can warn
    // when one is added.
    return {};
}

// What the server keeps for an accepted socket. m_connections holds it as a raw pointer, deleted
// by the disconnected handler or by the destructor; the timer belongs to the socket instead. Once
// `done` is set a reply has been chosen, further input is discarded and the timer limits the
// sending rather than the receiving.
struct PhoneRemoteServer::Connection
{
    QByteArray buffer;
    QTimer *timer = nullptr;
    QHostAddress peer;
    bool done = false;
};

PhoneRemoteServer::PhoneRemoteServer(QObject *parent) : QObject(parent)
{
    // Runs for the server's whole life, because lockedUntilMs stores readings of it; a change of
    // the wall clock therefore does not shorten or lengthen a lockout.
    m_clock.start();
}

PhoneRemoteServer::~PhoneRemoteServer()
{
    stop();
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        // Must precede abort(), which emits disconnected: that handler would take the entry out of
        // the hash during this loop and delete the record as well.
        it.key()->disconnect(this);
        it.key()->abort();
        delete it.value();
    }
    m_connections.clear();
}

bool PhoneRemoteServer::isRunning() const { return m_listener != nullptr; }

QString PhoneRemoteServer::currentPIN() const { return m_token; }

std::optional<QString> PhoneRemoteServer::remoteURLString() const
{
    // Both are tested because after a failed listen the code is already drawn while the port is
    // still 0.
    if (m_boundPort == 0 || m_token.isEmpty())
        return std::nullopt;
    QString host = m_advertisedHost;
    // Looked up on each call, so the address follows a change of network. route forms the accepted
    // host the same way; if the two differed, the address on the screen would be answered with
    // 421.
    if (host.isEmpty())
        host = localWiFiIPv4().value_or(QStringLiteral("127.0.0.1"));
    return QStringLiteral("http://%1:%2/?token=%3").arg(host).arg(m_boundPort).arg(m_token);
}

std::optional<QString> PhoneRemoteServer::localWiFiIPv4()
{
    // A Wi-Fi address is returned as soon as it is met; this keeps the first other one as a
    // fallback. With a wired interface listed before a Wi-Fi one, the Wi-Fi address still wins.
    std::optional<QString> first;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLinkLocal())
                continue;
            const QString text = ip.toString();
            if (iface.type() == QNetworkInterface::Wifi)
                return text;
            if (!first)
                first = text;
        }
    }
    return first;
}

// The listen address is read at the next start(), but the advertised host is read for each
// request, so changing it while running changes at once which Host header is accepted.
void PhoneRemoteServer::setListenAddress(const QHostAddress &address, const QString &advertisedHost)
{
    m_listenAddress = address;
    m_advertisedHost = advertisedHost;
}

QString PhoneRemoteServer::drawCode()
{
    // The upper bound is exclusive, so codes run from 1000 to 9999: 9000 values, none with a
    // leading zero. system() draws from the operating system's generator.
    return QString::asprintf("%04d", int(QRandomGenerator::system()->bounded(1000, 10000)));
}

bool PhoneRemoteServer::codesEqual(const QString &offered, const QString &expected)
{
    const QByteArray a = offered.toUtf8();
    const QByteArray b = expected.toUtf8();
    // Runs over the expected code whatever the offered text is, so the time
    // taken tells nothing about how many leading characters were right.
    unsigned diff = unsigned(a.size() ^ b.size());
    for (qsizetype i = 0; i < b.size(); ++i) {
        // Missing bytes count as 0. For "12" against "1234" the sizes already leave 2 ^ 4 = 6 in
        // diff, so a correct prefix cannot match.
        const unsigned char x = i < a.size() ? uchar(a[i]) : 0;
        diff |= unsigned(x ^ uchar(b[i]));
    }
    // An empty expected code matches nothing, not even an empty offer; otherwise a cleared code
    // would let in a request that carries none.
    return diff == 0 && !b.isEmpty();
}

void PhoneRemoteServer::start(quint16 preferredPort, StateProvider stateProvider,
                              CommandHandler commandHandler, ReadyCallback onReady)
{
    stop();
    // Drawn after stop(), which clears the code, and before remoteURLString() below, which yields
    // nothing without one.
    m_token = drawCode();
    m_wrongForCode = 0;
    m_stateProvider = std::move(stateProvider);
    m_commandHandler = std::move(commandHandler);

    auto *listener = new QTcpServer(this);
    listener->setMaxPendingConnections(kMaxConnections);
    // Every request has a connection of its own, so a busy phone (or a flood) opens
    // connections faster than the default backlog of 50 holds; a dropped SYN costs
    // the next real command a one-second retransmit.
    listener->setListenBacklogSize(1024);
    if (!listener->listen(m_listenAddress, preferredPort)) {
        // Copied before the listener that holds it is deleted.
        const QString detail = listener->errorString();
        delete listener;
        if (onReady)
            onReady({std::nullopt, PhoneRemoteServerError::ListenFailed, detail});
        return;
    }
    connect(listener, &QTcpServer::newConnection, this, &PhoneRemoteServer::onNewConnection);
    m_listener = listener;
    // Read back from the listener, because a preferred port of 0 lets the system choose one.
    m_boundPort = listener->serverPort();
    const auto address = remoteURLString();
    if (!address) {
        // Listening without an address to show would leave the screen waiting.
        stop();
        if (onReady)
            onReady({std::nullopt, PhoneRemoteServerError::NoAddress, {}});
        return;
    }
    if (onReady)
        onReady({address, std::nullopt, {}});
}

// May be called with nothing running, as start() does. The two callbacks are kept, but route does
// not reach them while the code is empty.
void PhoneRemoteServer::stop()
{
    QTcpServer *listener = m_listener;
    m_listener = nullptr;
    m_boundPort = 0;
    m_token.clear();
    if (listener) {
        listener->close();
        listener->deleteLater();
    }
}

void PhoneRemoteServer::onNewConnection()
{
    if (!m_listener)
        return;
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        // Turned away before a record is made, so this socket has no timer, its request is not
        // parsed and it does not count towards the limit.
        if (m_connections.size() >= kMaxConnections) {
            socket->write(httpResponse({503, kText, "Busy", {}}));
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // disconnectFromHost() may have closed the socket before the connection above existed;
            // its signal is then past and nothing else would delete it.
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->deleteLater();
            continue;
        }
        // Owned by the server, not the listener: a stop() leaves connections
        // already accepted to finish (they then meet the cleared code).
        socket->setParent(this);
        auto *connection = new Connection;
        connection->peer = socket->peerAddress();
        connection->timer = new QTimer(socket);
        connection->timer->setSingleShot(true);
        // One timer serves two limits. Until `done` it covers the arrival of the whole request,
        // body included, and arriving bytes do not restart it, so a slow sender gets 408 after
        // m_headerTimeoutMs. finish starts it again to bound the sending.
        connect(connection->timer, &QTimer::timeout, this, [this, socket] {
            const Connection *c = m_connections.value(socket);
            if (c && c->done)
                socket->abort(); // the peer does not take the reply: drop it
            else
                finish(socket, {408, kText, "Request Timeout", {}});
        });
        connection->timer->start(m_headerTimeoutMs);
        m_connections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // take() removes the entry before the record goes, so later lookups for this socket
            // yield null. The socket itself must outlive its own signal, hence deleteLater().
            delete m_connections.take(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected may raise no further signal.
        // `connection` must not be used after this call, since a finished reply can close the
        // socket and free the record.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void PhoneRemoteServer::onReadyRead(QTcpSocket *socket)
{
    Connection *c = m_connections.value(socket);
    if (!c || c->done) {
        // Input after the reply is drained so that it does not pile up in the socket's buffer.
        socket->readAll();
        return;
    }
    // The longest request checkRequest accepts is 8192 + 2 + 16384 + 4 + 65536 = 90118 bytes. A
    // full read of 90120 therefore cannot end in NeedMore, and bytes left in the socket are not
    // waited for.
    c->buffer += socket->read(kMaxRequestLine + kMaxHeaderBytes + kMaxBody + 8);

    const HeadCheck check = checkRequest(c->buffer);
    if (check.state == HeadCheck::State::NeedMore)
        return;
    if (check.state == HeadCheck::State::Refused) {
        // Must cover each status checkRequest refuses with; one missing here would be sent with an
        // empty body.
        static const QHash<int, QByteArray> texts{{400, "Bad Request"}, {411, "Length Required"},
                                                  {413, "Content Too Large"}, {414, "URI Too Long"},
                                                  {431, "Request Header Fields Too Large"}};
        return finish(socket, {check.status, kText, texts.value(check.status), {}});
    }
    const qsizetype headEnd = check.headEnd;
    const qint64 bodyLength = check.bodyLength;
    const QByteArray head = c->buffer.left(headEnd);
    c->timer->stop();
    // The 4 skips the blank line. Bytes beyond the declared length are left out here and dropped
    // when finish clears the buffer.
    const QByteArray body = c->buffer.mid(headEnd + 4, bodyLength);
    finish(socket, route(*c, head, body));
}

// Keeps no state between calls: it examines the whole buffer again after each arrival. The size
// limits are tested before the line or head has ended, so unterminated input is refused instead of
// gathered. A default result means NeedMore.
PhoneRemoteServer::HeadCheck PhoneRemoteServer::checkRequest(const QByteArray &buffer)
{
    auto refuse = [](int status) { return HeadCheck{HeadCheck::State::Refused, status, -1, 0}; };
    const qsizetype lineEnd = buffer.indexOf("\r\n");
    if ((lineEnd < 0 && buffer.size() > kMaxRequestLine) || lineEnd > kMaxRequestLine)
        return refuse(414);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (lineEnd >= 0 && buffer.size() - (lineEnd + 2) > kMaxHeaderBytes)
            return refuse(431);
        return {};
    }
    // Without header fields both searches find the same place, the difference is -2 and the
    // request passes on.
    if (headEnd - (lineEnd + 2) > kMaxHeaderBytes)
        return refuse(431);

    const QByteArray head = buffer.left(headEnd);
    // Splitting at the line feed leaves a carriage return, which trimmed() removes. route splits
    // the same way, so both see the same fields; the first line is the request line and is not
    // counted as one.
    const QList<QByteArray> lines = head.split('\n');
    if (lines.size() - 1 > kMaxHeaderFields)
        return refuse(431);

    std::optional<qint64> length;
    bool transferEncoding = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // route relies on this test: it cuts names at the colon without checking that there is
        // one.
        if (colon <= 0)
            return refuse(400);
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding") {
            transferEncoding = true;
        } else if (name == "content-length") {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            // toLongLong also accepts a sign, and "-1" would slip under the body limit below. A
            // number too large for it clears `ok`; a repeated but equal length is accepted.
            const bool digitsOnly = !value.isEmpty()
                && std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
            // Two different lengths leave the body boundary ambiguous.
            if (!ok || !digitsOnly || (length && *length != n))
                return refuse(400);
            length = n;
        }
    }
    if (transferEncoding && length)
        return refuse(400);
    // Chunked bodies are not decoded here, so the sender is told to give a length.
    if (transferEncoding)
        return refuse(411);
    const qint64 bodyLength = length.value_or(0);
    if (bodyLength > kMaxBody)
        return refuse(413);
    // With headEnd 100 and a length of 20, the request is complete once the buffer holds 124
    // bytes.
    if (buffer.size() - (headEnd + 4) < bodyLength)
        return {}; // wait for the rest of the body
    return {HeadCheck::State::Complete, 0, headEnd, bodyLength};
}

void PhoneRemoteServer::finish(QTcpSocket *socket, const Reply &reply)
{
    Connection *c = m_connections.value(socket);
    if (!c || c->done)
        return;
    // Set before the socket is touched, because writing and closing can emit signals that lead
    // back here; the first reply wins.
    c->done = true;
    c->timer->stop();
    c->buffer.clear();
    socket->write(httpResponse(reply));
    // Closes once the queued bytes are written, so the reply is not cut short. `c` may be freed by
    // this call and is looked up again below.
    socket->disconnectFromHost();
    // A peer that never reads its reply would hold the connection open.
    // (disconnectFromHost may already have closed it and freed its record.)
    if (Connection *open = m_connections.value(socket); open && socket->state() != QAbstractSocket::UnconnectedState)
        open->timer->start(m_headerTimeoutMs);
}

// The order of the tests matters. Host and origin refusals come before the code is examined and
// cost the peer no strike, and the lockout comes before the code, so during a lockout the right
// code is refused too.
PhoneRemoteServer::Reply PhoneRemoteServer::route(Connection &connection, const QByteArray &head,
                                                  const QByteArray &body)
{
    if (!isValidUtf8(head) || !isValidUtf8(body))
        return {400, kText, "Bad Request", {}};
    const QList<QByteArray> lines = head.split('\n');
    QList<QByteArray> parts;
    // Empty pieces are skipped, so several spaces in a row separate like one.
    for (const QByteArray &p : lines.first().trimmed().split(' '))
        if (!p.isEmpty())
            parts.append(p);
    if (parts.size() < 2 || !parts[1].startsWith('/'))
        return {400, kText, {}, {}};
    const QByteArray method = parts[0].toUpper();
    // The target is a bare path, so a fixed host is put in front to let QUrl parse it. A target
    // that does not parse counts as "/" without a query token.
    const QUrl url(QStringLiteral("http://localhost") + QString::fromUtf8(parts[1]));
    const QString path = url.isValid() ? url.path() : QStringLiteral("/");
    const QString queryToken = url.isValid()
        ? QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded)
        : QString();

    if (m_token.isEmpty()) // stopped while this connection was open
        return {401, kJson, kUnauthorized, {}};

    QHash<QByteArray, QByteArray> headers; // lower-case names; the last one counts
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // checkRequest has refused lines without a name before the colon, so colon is at least 1
        // here.
        headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }

    // Only the advertised address may be named: another host name that
    // resolves here (DNS rebinding) would let a foreign page read the replies.
    QString host = m_advertisedHost;
    if (host.isEmpty())
        host = localWiFiIPv4().value_or(QStringLiteral("127.0.0.1"));
    const QString authority = host + QLatin1Char(':') + QString::number(m_boundPort);
    if (m_boundPort == 0
        || QString::fromUtf8(headers.value("host")).compare(authority, Qt::CaseInsensitive) != 0)
        return {421, kText, "Misdirected Request", {}};
    // Browsers leave Origin out of ordinary page loads, so it is tested only when present.
    if (headers.contains("origin")
        && QString::fromUtf8(headers.value("origin")).compare(QStringLiteral("http://") + authority,
                                                             Qt::CaseInsensitive)
            != 0)
        return {403, kText, "Forbidden", {}};
    // Answered ahead of the lockout and code tests, so OPTIONS neither needs a code nor counts as
    // a wrong one.
    if (method == "OPTIONS")
        return {405, kText, "Method Not Allowed", {{"Allow", "GET, POST"}}};

    // Creates an entry for a peer seen for the first time. A right code removes it below, after
    // which this reference must not be used.
    Strikes &strikes = m_strikes[connection.peer];
    const qint64 now = m_clock.elapsed();
    if (strikes.lockedUntilMs) {
        if (now < *strikes.lockedUntilMs) {
            // Rounded up, so a locked peer is not told 0: 1 ms left gives 1 second and 1500 ms
            // gives 2.
            const qint64 seconds = (*strikes.lockedUntilMs - now + 999) / 1000;
            return {429, kText, "Too Many Requests", {{"Retry-After", QByteArray::number(seconds)}}};
        }
        strikes = {};
    }

    const QString headerToken = QString::fromUtf8(headers.value("x-nimbtv-token"));
    // A header token takes precedence even when it is wrong; the query token is not tried after
    // it.
    const QString offered = headerToken.isEmpty() ? queryToken : headerToken;
    // A request without any code counts as a wrong one as well.
    if (m_token.isEmpty() || !codesEqual(offered, m_token)) {
        recordWrongCode(connection.peer);
        return {401, kJson, kUnauthorized, {}};
    }
    m_strikes.remove(connection.peer);
    if (method == "POST" && path == QLatin1String("/api/cmd")) {
        // Commands need the header (a plain form or link cannot set it) and a
        // JSON body (a cross-site form cannot send that type without a preflight).
        if (headerToken.isEmpty())
            return {401, kJson, kUnauthorized, {}};
        // Parameters are cut off first, so "application/json; charset=utf-8" is accepted.
        const QByteArray type = headers.value("content-type").split(';').first().trimmed().toLower();
        if (type != kJson)
            return {415, kText, "Unsupported Media Type", {}};
    }
    return authorizedRoute(method, path, headers, body);
}

PhoneRemoteServer::Reply PhoneRemoteServer::authorizedRoute(const QByteArray &method, const QString &path,
                                                            const QHash<QByteArray, QByteArray> &,
                                                            const QByteArray &body)
{
    if (method == "GET" && (path == QLatin1String("/") || path == QLatin1String("/index.html")))
        return {200, "text/html; charset=utf-8", PhoneRemoteHTML::render(m_token).toUtf8(), {}};
    if (method == "GET" && path == QLatin1String("/api/state")) {
        // Calling an empty std::function would throw, so an absent provider gives the fallback
        // snapshot.
        const auto snapshot = m_stateProvider ? m_stateProvider() : PhoneRemoteStateSnapshot::fallback();
        return {200, kJsonUtf8, snapshot.toJson(), {}};
    }
    if (method == "POST" && path == QLatin1String("/api/cmd")) {
        // Malformed JSON and a refused argument get the same 400, and the handler sees only the
        // sanitized command with its trimmed value.
        const auto decoded = PhoneRemoteCommand::fromJson(body);
        const auto command = decoded ? phoneRemoteSanitizedCommand(*decoded) : std::nullopt;
        if (!command)
            return {400, kJson, kInvalidCommand, {}};
        const auto snapshot = m_commandHandler ? m_commandHandler(*command)
                                               : PhoneRemoteStateSnapshot::fallback();
        return {200, kJsonUtf8, snapshot.toJson(), {}};
    }
    // A known path with another method ends here too, for example POST to /api/state.
    return {404, kText, "Not Found", {}};
}

// Keeps two counts: one per peer for the lockout, one across peers for the code. The fifth wrong
// code sets the deadline but is itself answered with 401; the next request meets 429. Twenty peers
// with five wrong codes each reach 100 and change the code. A right code clears its peer's count,
// not the shared one.
void PhoneRemoteServer::recordWrongCode(const QHostAddress &peer)
{
    Strikes &strikes = m_strikes[peer];
    if (++strikes.wrong >= kWrongCodesBeforeLockout) {
        strikes.wrong = 0;
        strikes.lockedUntilMs = m_clock.elapsed() + m_lockoutMs;
    }
    if (m_token.isEmpty())
        return;
    if (++m_wrongForCode >= kWrongCodesBeforeRotation) {
        // Someone is guessing across many addresses: replace the code so the
        // guesses so far are worth nothing.
        m_wrongForCode = 0;
        // Assigned before the signal, because remoteURLString() builds the new address from
        // m_token.
        m_token = drawCode();
        emit codeRotated(m_token, remoteURLString().value_or(QString()));
    }
}

QByteArray PhoneRemoteServer::httpResponse(const Reply &reply)
{
    QByteArray out = "HTTP/1.1 " + statusText(reply.status) + "\r\nContent-Type: " + reply.contentType
        + "\r\nContent-Length: " + QByteArray::number(reply.body.size())
        + "\r\nCache-Control: no-store\r\nConnection: close"
          "\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer"
          "\r\nContent-Security-Policy: "
        + kContentSecurityPolicy;
    // Names and values go out as given, so they must contain no line breaks; route passes fixed
    // text and a number.
    for (const auto &[name, value] : reply.extraHeaders)
        out += "\r\n" + name + ": " + value;
    out += "\r\n\r\n" + reply.body;
    return out;
}
