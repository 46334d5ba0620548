#include "PhoneRemoteServer.h"

#include "NimbText.h"
#include "TVLoopbackHttpListener.h"

#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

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

bool isValidUtf8(QByteArrayView bytes)
{
    // Plain ASCII, by far the common case, needs no decoding.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return true;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// The value of the first query item named "token", percent-decoded; empty
// when there is none.
QString queryToken(QByteArrayView query)
{
    while (!query.isEmpty()) {
        const qsizetype amp = query.indexOf('&');
        const QByteArrayView item = amp < 0 ? query : query.first(amp);
        query = amp < 0 ? QByteArrayView() : query.sliced(amp + 1);
        const qsizetype eq = item.indexOf('=');
        const QByteArrayView key = eq < 0 ? item : item.first(eq);
        if (QUrl::fromPercentEncoding(key.toByteArray()) == QLatin1String("token"))
            return eq < 0 ? QString() : QUrl::fromPercentEncoding(item.sliced(eq + 1).toByteArray());
    }
    return {};
}

// The reason phrase alone, as the body of a refusal.
QByteArray reasonText(int status)
{
    return statusText(status).mid(4);
}

} // namespace

QString PhoneRemoteServer::switchedOffMessage()
{
    return nimbText(QStringLiteral("Phone remote turned off after too many wrong codes."),
                    QStringLiteral("Çok fazla yanlış kod denendiği için telefon kumandası kapatıldı."));
}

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
    return {};
}

// ---------------------------------------------------------------------------
// Reads one request as its bytes arrive: the head through the shared parser
// (strict framing, each byte looked at once), then exactly Content-Length
// bytes of body.

class PhoneRemoteServer::RequestReader
{
public:
    RequestReader() : m_parser(limits()) {}

    // Feeds the next bytes; `examined` grows by the bytes looked at.
    const HeadCheck &feed(QByteArrayView bytes, qint64 &examined)
    {
        if (m_check.state != HeadCheck::State::NeedMore)
            return m_check;
        if (m_parser.state() == TVHttpRequestParser::State::NeedMore) {
            const qsizetype before = m_parser.headLength();
            const auto state = m_parser.feed(bytes);
            const qsizetype used = m_parser.headLength() - before;
            examined += used;
            if (state == TVHttpRequestParser::State::Failed)
                return refuse(m_parser.errorStatus());
            if (state == TVHttpRequestParser::State::NeedMore)
                return m_check;
            if (!readFraming())
                return m_check;
            bytes = bytes.sliced(std::min(used, bytes.size()));
        }
        const qsizetype take = std::min<qsizetype>(bytes.size(), m_check.bodyLength - m_body.size());
        m_body.append(bytes.first(take));
        examined += take;
        if (m_body.size() == m_check.bodyLength)
            m_check.state = HeadCheck::State::Complete;
        return m_check;
    }

    bool hasRequestLine() const { return m_parser.hasRequestLine(); }
    const TVLoopbackHttpRequest &request() const { return m_parser.request(); }
    const QByteArray &body() const { return m_body; }
    const HeadCheck &check() const { return m_check; }

private:
    static TVHttpRequestParser::Limits limits()
    {
        TVHttpRequestParser::Limits l;
        l.maxRequestLine = kMaxRequestLine;
        l.maxHeaderBytes = kMaxHeaderBytes;
        l.maxHeaderFields = kMaxHeaderFields;
        l.allowBareLineFeed = false;
        return l;
    }

    const HeadCheck &refuse(int status)
    {
        m_check = {HeadCheck::State::Refused, status, -1, 0};
        return m_check;
    }

    // Content-Length (digits only; several must agree) and Transfer-Encoding
    // (not taken: 411 alone, 400 with a length). False when refused.
    bool readFraming()
    {
        std::optional<qint64> length;
        bool transferEncoding = false;
        for (const auto &[name, value] : m_parser.request().headers) {
            if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
                transferEncoding = true;
            } else if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                bool ok = false;
                const qint64 n = value.toLongLong(&ok);
                const bool digitsOnly = !value.isEmpty()
                    && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
                // Two different lengths leave the body boundary ambiguous.
                if (!ok || !digitsOnly || (length && *length != n)) {
                    refuse(400);
                    return false;
                }
                length = n;
            }
        }
        if (transferEncoding) {
            refuse(length ? 400 : 411);
            return false;
        }
        if (length.value_or(0) > kMaxBody) {
            refuse(413);
            return false;
        }
        m_check.headEnd = m_parser.headLength() - 4;
        m_check.bodyLength = length.value_or(0);
        m_body.reserve(m_check.bodyLength);
        return true;
    }

    TVHttpRequestParser m_parser;
    QByteArray m_body;
    HeadCheck m_check;
};

// One accepted connection, on its raw descriptor (a request and a reply are a
// few kilobytes: a socket object with its own buffers and notifiers would cost
// more than the request itself).
struct PhoneRemoteServer::Connection
{
    enum class Phase {
        Reading,  // gathering the request
        Replying, // the reply is leaving; closed once it has
        Draining, // refused early: the sending side is shut, the rest is read and dropped
    };
    int fd = -1;
    QSocketNotifier *readable = nullptr; // only once a read has found nothing waiting
    QSocketNotifier *writable = nullptr; // only while a reply waits for room
    RequestReader reader;
    QHostAddress peer;
    qint64 connectedAtMs = 0;
    quint64 acceptedOrder = 0; // smaller: open longer
    qint64 deadlineMs = 0; // for the reply and the drain
    Phase phase = Phase::Reading;
    QByteArray pending;    // the reply (often shared with the next ones: never changed in place)
    qsizetype sent = 0;    // bytes of it already sent
    bool closeAfterSend = true;
    bool peerClosed = false; // the peer has shut its sending side
};

// Qt opens and binds the listening socket (addresses, dual stack, errors);
// accepting is done here. Each connection carries one request, so accepting is
// a good part of the work: every waiting connection is taken in one wake-up,
// already non-blocking and with its peer's address from the same call (Qt's
// own accept would need three more system calls per connection for that).
class PhoneRemoteServer::Listener : public QTcpServer
{
public:
    explicit Listener(PhoneRemoteServer *server) : QTcpServer(server), m_server(server) {}

    // Once listening: Qt stops watching the socket, this listener watches it.
    void acceptHere()
    {
        pauseAccepting();
        m_ready = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
        connect(m_ready, &QSocketNotifier::activated, this, &Listener::acceptWaiting);
        m_retry = new QTimer(this);
        m_retry->setSingleShot(true);
        m_retry->setInterval(kRetryAcceptMs);
        connect(m_retry, &QTimer::timeout, this, [this] { m_ready->setEnabled(true); });
    }

private:
    // Out of descriptors (or another lasting failure): the socket would stay
    // readable and wake the loop at once, so accepting rests a moment; the
    // waiting connections stay in the backlog.
    static constexpr int kRetryAcceptMs = 100;
    // At most this many per wake-up, so that a flood of connections does not
    // hold back the requests of the ones already open.
    static constexpr int kAcceptsPerWake = 64;

    void acceptWaiting()
    {
        const int listening = int(socketDescriptor());
        for (int i = 0; i < kAcceptsPerWake; ++i) {
            sockaddr_storage address{};
            socklen_t size = sizeof address;
            const int fd = ::accept4(listening, reinterpret_cast<sockaddr *>(&address), &size,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    m_ready->setEnabled(false);
                    m_retry->start();
                }
                return;
            }
            m_server->accept(fd, QHostAddress(reinterpret_cast<const sockaddr *>(&address)));
        }
    }

    PhoneRemoteServer *m_server;
    QSocketNotifier *m_ready = nullptr;
    QTimer *m_retry = nullptr;
};

PhoneRemoteServer::PhoneRemoteServer(QObject *parent) : QObject(parent), m_sweep(new QTimer(this))
{
    m_clock.start();
    m_sweep->setInterval(kSweepMs);
    connect(m_sweep, &QTimer::timeout, this, &PhoneRemoteServer::sweep);
}

PhoneRemoteServer::~PhoneRemoteServer()
{
    stop();
    const auto descriptors = m_connections.keys();
    for (int fd : descriptors)
        drop(fd);
}

bool PhoneRemoteServer::isRunning() const { return m_listener != nullptr; }

QString PhoneRemoteServer::currentPIN() const { return m_token; }

std::optional<QString> PhoneRemoteServer::remoteURLString() const
{
    if (m_boundPort == 0 || m_token.isEmpty())
        return std::nullopt;
    return QStringLiteral("http://%1:%2/?token=%3").arg(m_host).arg(m_boundPort).arg(m_token);
}

std::optional<QString> PhoneRemoteServer::localWiFiIPv4()
{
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

void PhoneRemoteServer::setListenAddress(const QHostAddress &address, const QString &advertisedHost)
{
    m_listenAddress = address;
    m_advertisedHost = advertisedHost;
}

QString PhoneRemoteServer::drawCode() const
{
    // Never a code of the last starts: those are told apart from guesses.
    for (;;) {
        const QString code = QString::asprintf("%04d", int(QRandomGenerator::system()->bounded(1000, 10000)));
        if (!m_retiredCodes.contains(code))
            return code;
    }
}

qint64 PhoneRemoteServer::nowMs() const
{
    return m_nowMs ? m_nowMs() : m_clock.elapsed();
}

bool PhoneRemoteServer::codesEqual(const QString &offered, const QString &expected)
{
    const QByteArray a = offered.toUtf8();
    const QByteArray b = expected.toUtf8();
    // Runs over the expected code whatever the offered text is, so the time
    // taken tells nothing about how many leading characters were right.
    unsigned diff = unsigned(a.size() ^ b.size());
    for (qsizetype i = 0; i < b.size(); ++i) {
        const unsigned char x = i < a.size() ? uchar(a[i]) : 0;
        diff |= unsigned(x ^ uchar(b[i]));
    }
    return diff == 0 && !b.isEmpty();
}

void PhoneRemoteServer::start(quint16 preferredPort, StateProvider stateProvider,
                              CommandHandler commandHandler, ReadyCallback onReady)
{
    stop();
    m_token = drawCode();
    m_wrongForCode = 0;
    m_wrongCodeTimes.clear();
    m_paired.clear();
    m_strikes.clear();
    m_stateProvider = std::move(stateProvider);
    m_lastState.reset();
    m_lastStateJson.clear();
    m_lastStateReply.clear();
    m_stateRepliesWritten = 0;
    m_commandHandler = std::move(commandHandler);
    m_host = m_advertisedHost.isEmpty() ? localWiFiIPv4().value_or(QStringLiteral("127.0.0.1")) : m_advertisedHost;

    auto *listener = new Listener(this);
    // Every request has a connection of its own, so a busy phone (or a flood) opens
    // connections faster than the default backlog of 50 holds; a dropped SYN costs
    // the next real command a one-second retransmit.
    listener->setListenBacklogSize(1024);
    if (!listener->listen(m_listenAddress, preferredPort)) {
        const QString detail = listener->errorString();
        delete listener;
        if (onReady)
            onReady({std::nullopt, PhoneRemoteServerError::ListenFailed, detail});
        return;
    }
    listener->acceptHere();
    m_listener = listener;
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

void PhoneRemoteServer::stop()
{
    QTcpServer *listener = m_listener;
    m_listener = nullptr;
    m_boundPort = 0;
    if (!m_token.isEmpty()) {
        m_retiredCodes.append(m_token);
        if (m_retiredCodes.size() > kRetiredCodesKept)
            m_retiredCodes.removeFirst();
    }
    m_token.clear();
    if (listener) {
        listener->close();
        listener->deleteLater();
    }
}

void PhoneRemoteServer::accept(int fd, const QHostAddress &peer)
{
    // One peer may not take every place: it gets its own share under the total.
    if (m_connectionsPerAddress.value(peer) >= m_maxConnectionsPerAddress
        || (m_connections.size() >= kMaxConnections && !makeRoomFor(peer))) {
        sendBusy(fd);
        // What the peer sent already is read away first: closing on unread
        // bytes would reset the connection and could take the reply with it.
        char scratch[4096];
        while (::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
        }
        ::close(fd);
        return;
    }
    auto *c = new Connection;
    c->fd = fd;
    c->peer = peer;
    c->connectedAtMs = nowMs();
    c->acceptedOrder = ++m_accepted;
    m_connections.insert(fd, c);
    ++m_connectionsPerAddress[peer];
    if (!m_sweep->isActive())
        m_sweep->start();
    // The request usually follows the connection at once: it is read, answered
    // and closed here, and the connection never needs watching (watching costs
    // two wake-ups of the event loop, one to start and one to stop).
    onReadable(fd);
    if (m_connections.value(fd) == c)
        watchReadable(*c);
}

void PhoneRemoteServer::watchReadable(Connection &c)
{
    // Read notifiers are kept for the next connections: one per request
    // would cost an allocation and a deferred deletion each.
    if (m_spareNotifiers.isEmpty()) {
        c.readable = new QSocketNotifier(QSocketNotifier::Read, this);
        connect(c.readable, &QSocketNotifier::activated, this,
                [this](QSocketDescriptor socket) { onReadable(int(qintptr(socket))); });
    } else {
        c.readable = m_spareNotifiers.takeLast();
    }
    c.readable->setSocket(qintptr(c.fd));
    // A reply on its way whose peer has already closed its side has nothing
    // more to read.
    c.readable->setEnabled(!c.peerClosed);
}

void PhoneRemoteServer::drop(int fd)
{
    Connection *c = m_connections.take(fd);
    if (!c)
        return;
    auto count = m_connectionsPerAddress.find(c->peer);
    if (count != m_connectionsPerAddress.end() && --*count <= 0)
        m_connectionsPerAddress.erase(count);
    // The notifiers stop watching before the descriptor is closed (its number
    // may come back with the next connection). They may be the very sender of
    // this call: the read one waits for the next connection, the write one
    // goes later.
    if (c->readable) {
        c->readable->setEnabled(false);
        c->readable->setSocket(-1);
        m_spareNotifiers.append(c->readable);
    }
    if (c->writable) {
        c->writable->setEnabled(false);
        c->writable->deleteLater();
    }
    ::close(fd);
    delete c;
    if (m_connections.isEmpty())
        m_sweep->stop();
}

void PhoneRemoteServer::sweep()
{
    const qint64 now = nowMs();
    QList<int> due;
    for (const Connection *c : std::as_const(m_connections)) {
        const qint64 age = now - c->connectedAtMs;
        if (c->phase == Connection::Phase::Reading) {
            // No whole request line within its (short) limit, or no whole
            // request within the request's limit.
            if ((!c->reader.hasRequestLine() && age >= m_requestLineTimeoutMs) || age >= m_headerTimeoutMs)
                due.append(c->fd);
        } else if (now >= c->deadlineMs) {
            due.append(c->fd);
        }
    }
    for (int fd : std::as_const(due)) {
        Connection *c = m_connections.value(fd);
        if (c && c->phase == Connection::Phase::Reading)
            finish(fd, {408, kText, reasonText(408), {}});
        else
            drop(fd); // the peer does not take the reply, or does not close
    }
}

void PhoneRemoteServer::onReadable(int fd)
{
    char buffer[16 * 1024];
    while (Connection *c = m_connections.value(fd)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            // The peer closed or failed: nothing more is coming. A reply still
            // on its way may yet leave (the peer may only have shut its side).
            if (c->phase == Connection::Phase::Replying && n == 0) {
                c->peerClosed = true;
                if (c->readable)
                    c->readable->setEnabled(false);
                return;
            }
            return drop(fd);
        }
        if (c->phase != Connection::Phase::Reading)
            continue; // one request per connection: anything further is dropped
        const HeadCheck &check = c->reader.feed(QByteArrayView(buffer, n), m_bytesExamined);
        if (check.state == HeadCheck::State::NeedMore)
            continue;
        if (check.state == HeadCheck::State::Refused)
            finish(fd, {check.status, kText, reasonText(check.status), {}});
        else
            finish(fd, route(*c));
    }
}

void PhoneRemoteServer::onWritable(int fd)
{
    Connection *c = m_connections.value(fd);
    if (!c)
        return;
    while (c->sent < c->pending.size()) {
        const ssize_t n = ::send(fd, c->pending.constData() + c->sent, size_t(c->pending.size() - c->sent),
                                 MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!c->writable) {
                c->writable = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
                connect(c->writable, &QSocketNotifier::activated, this, [this, fd] { onWritable(fd); });
            }
            return;
        }
        if (n < 0)
            return drop(fd);
        c->sent += n;
    }
    if (c->writable)
        c->writable->setEnabled(false);
    if (c->closeAfterSend)
        return drop(fd);
    // Refused before the whole request was read: the rest may still be on
    // its way, and closing on unread bytes would reset the connection and
    // lose the reply. Shut the sending side and read until the peer closes.
    ::shutdown(fd, SHUT_WR);
    c->phase = Connection::Phase::Draining;
    c->deadlineMs = nowMs() + kDrainMs;
}

PhoneRemoteServer::HeadCheck PhoneRemoteServer::checkRequest(const QByteArray &buffer)
{
    RequestReader reader;
    qint64 examined = 0;
    return reader.feed(buffer, examined);
}

void PhoneRemoteServer::finish(int fd, const Reply &reply)
{
    Connection *c = m_connections.value(fd);
    if (!c || c->phase != Connection::Phase::Reading)
        return;
    c->phase = Connection::Phase::Replying;
    // A peer that never takes its reply would hold the connection open.
    c->deadlineMs = nowMs() + m_headerTimeoutMs;
    const bool withBody =
        !(c->reader.hasRequestLine() && c->reader.request().method.compare("HEAD", Qt::CaseInsensitive) == 0);
    c->pending = withBody && !reply.whole.isEmpty() ? reply.whole : httpResponse(reply, withBody);
    c->sent = 0;
    c->closeAfterSend = c->reader.check().state == HeadCheck::State::Complete;
    onWritable(fd);
}

PhoneRemoteServer::Reply PhoneRemoteServer::route(Connection &connection)
{
    const TVLoopbackHttpRequest &request = connection.reader.request();
    const QByteArray &body = connection.reader.body();
    for (const auto &header : request.headers)
        if (!isValidUtf8(header.second))
            return {400, kText, "Bad Request", {}};
    if (!isValidUtf8(body))
        return {400, kText, "Bad Request", {}};
    // One Host and at most one Origin: a second could make a proxy and this
    // server disagree on whom the request is for.
    if (request.headerCount("Host") > 1 || request.headerCount("Origin") > 1)
        return {400, kText, "Bad Request", {}};

    if (m_token.isEmpty()) // stopped while this connection was open
        return {401, kJson, kUnauthorized, {}};

    const QByteArray method = request.method.toUpper();
    const qsizetype q = request.target.indexOf('?');
    const QString path = QUrl::fromPercentEncoding(q < 0 ? request.target : request.target.left(q));
    const QString fromQuery = q < 0 ? QString() : queryToken(QByteArrayView(request.target).sliced(q + 1));

    // Only the advertised address may be named: another host name that
    // resolves here (DNS rebinding) would let a foreign page read the replies.
    const QString authority = m_host + QLatin1Char(':') + QString::number(m_boundPort);
    if (m_boundPort == 0 || QString::fromUtf8(request.header("Host")).compare(authority, Qt::CaseInsensitive) != 0)
        return {421, kText, "Misdirected Request", {}};
    if (request.headerCount("Origin") > 0
        && QString::fromUtf8(request.header("Origin")).compare(QStringLiteral("http://") + authority,
                                                               Qt::CaseInsensitive)
            != 0)
        return {403, kText, "Forbidden", {}};
    if (method == "OPTIONS")
        return {405, kText, "Method Not Allowed", {{"Allow", "GET, HEAD, POST"}}};

    // A browser asks for icons and the like on its own, without the code:
    // such requests are not guesses.
    static const QStringList known{QStringLiteral("/"), QStringLiteral("/index.html"), QStringLiteral("/api/state"),
                                   QStringLiteral("/api/cmd")};
    if (!known.contains(path))
        return {404, kText, "Not Found", {}};

    const QHostAddress &peer = connection.peer;
    const qint64 now = nowMs();
    if (auto strikes = m_strikes.find(peer); strikes != m_strikes.end() && strikes->lockedUntilMs) {
        if (now < *strikes->lockedUntilMs) {
            const qint64 seconds = (*strikes->lockedUntilMs - now + 999) / 1000;
            return {429, kText, "Too Many Requests", {{"Retry-After", QByteArray::number(seconds)}}};
        }
        m_strikes.erase(strikes);
    }

    QString headerToken;
    for (const auto &[name, value] : request.headers)
        if (name.compare("x-nimbtv-token", Qt::CaseInsensitive) == 0)
            headerToken = QString::fromUtf8(value); // the last one counts
    const QString offered = headerToken.isEmpty() ? fromQuery : headerToken;
    // A page opened before the last start polls with its old code until it is
    // closed: that is no guess, and it must not lock its phone out.
    if (!offered.isEmpty() && !codesEqual(offered, m_token) && m_retiredCodes.contains(offered))
        return {401, kJson, kUnauthorized, {}};

    // Past the budget, the code of an address that has not paired is not even
    // looked at: a right guess would otherwise stand out among the refusals.
    if (!m_paired.contains(peer) && overBudget()) {
        const qint64 seconds = (m_wrongCodeTimes.front() + m_wrongCodeWindowMs - now + 999) / 1000;
        if (!offered.isEmpty())
            recordWrongCode(peer);
        return {429, kText, "Too Many Requests", {{"Retry-After", QByteArray::number(std::max<qint64>(1, seconds))}}};
    }
    if (offered.isEmpty())
        return {401, kJson, kUnauthorized, {}};
    if (m_token.isEmpty() || !codesEqual(offered, m_token)) {
        recordWrongCode(peer);
        return {401, kJson, kUnauthorized, {}};
    }
    m_strikes.remove(peer);
    m_paired.insert(peer);
    if (method == "POST" && path == QLatin1String("/api/cmd")) {
        // Commands need the header (a plain form or link cannot set it) and a
        // JSON body (a cross-site form cannot send that type without a preflight).
        if (headerToken.isEmpty())
            return {401, kJson, kUnauthorized, {}};
        const QByteArray type = request.header("Content-Type").split(';').first().trimmed().toLower();
        if (type != kJson)
            return {415, kText, "Unsupported Media Type", {}};
    }
    return authorizedRoute(method, path, body);
}

PhoneRemoteServer::Reply PhoneRemoteServer::authorizedRoute(const QByteArray &method, const QString &path,
                                                            const QByteArray &body)
{
    // HEAD gets the head of what GET would get; the body is left out when sent.
    const bool read = method == "GET" || method == "HEAD";
    if (read && (path == QLatin1String("/") || path == QLatin1String("/index.html")))
        return {200, "text/html; charset=utf-8", PhoneRemoteHTML::render(m_token, NimbLanguage::current()).toUtf8(), {}};
    if (read && path == QLatin1String("/api/state")) {
        // Phones poll a state that rarely changes between two requests: the
        // reply of the last state is sent again while it is the same, so a
        // large channel list is not written out for every poll. (A provider
        // that shares its unchanged lists makes this comparison cheap.)
        auto snapshot = m_stateProvider ? m_stateProvider() : PhoneRemoteStateSnapshot::fallback();
        if (!m_lastState || !(*m_lastState == snapshot)) {
            m_lastStateJson = snapshot.toJson();
            m_lastStateReply = httpResponse({200, kJsonUtf8, m_lastStateJson, {}, {}}, true);
            ++m_stateRepliesWritten;
            m_lastState = std::move(snapshot);
        }
        return {200, kJsonUtf8, m_lastStateJson, {}, m_lastStateReply};
    }
    if (method == "POST" && path == QLatin1String("/api/cmd")) {
        const auto decoded = PhoneRemoteCommand::fromJson(body);
        const auto command = decoded ? phoneRemoteSanitizedCommand(*decoded) : std::nullopt;
        if (!command)
            return {400, kJson, kInvalidCommand, {}};
        const auto snapshot = m_commandHandler ? m_commandHandler(*command)
                                               : PhoneRemoteStateSnapshot::fallback();
        return {200, kJsonUtf8, snapshot.toJson(), {}};
    }
    return {404, kText, "Not Found", {}};
}

bool PhoneRemoteServer::makeRoomFor(const QHostAddress &peer)
{
    // The connection to give way: not of a paired address, of the address
    // holding the most places, the longest open among them.
    Connection *victim = nullptr;
    int victimShare = 0;
    for (Connection *c : std::as_const(m_connections)) {
        if (m_paired.contains(c->peer))
            continue;
        const int share = m_connectionsPerAddress.value(c->peer);
        if (!victim || share > victimShare || (share == victimShare && c->acceptedOrder < victim->acceptedOrder)) {
            victim = c;
            victimShare = share;
        }
    }
    if (!victim)
        return false;
    // An unpaired newcomer takes only from an address holding more than its own.
    if (!m_paired.contains(peer) && m_connectionsPerAddress.value(peer) >= victimShare)
        return false;
    sendBusy(victim->fd);
    drop(victim->fd);
    return true;
}

void PhoneRemoteServer::sendBusy(int fd)
{
    static const QByteArray busy = httpResponse({503, kText, "Busy", {}}, true);
    ::send(fd, busy.constData(), size_t(busy.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool PhoneRemoteServer::overBudget()
{
    const qint64 now = nowMs();
    while (!m_wrongCodeTimes.empty() && now - m_wrongCodeTimes.front() >= m_wrongCodeWindowMs)
        m_wrongCodeTimes.pop_front();
    return int(m_wrongCodeTimes.size()) >= kWrongCodesPerMinute;
}

void PhoneRemoteServer::recordWrongCode(const QHostAddress &peer)
{
    if (m_token.isEmpty())
        return;
    Strikes &strikes = m_strikes[peer];
    if (++strikes.wrong >= kWrongCodesBeforeLockout) {
        strikes.wrong = 0;
        strikes.lockedUntilMs = nowMs() + m_lockoutMs;
    }
    if (!overBudget())
        m_wrongCodeTimes.push_back(nowMs());
    // Counted per code and never renewed: a paired phone polling with the
    // right code must not give a guesser beside it a fresh allowance.
    if (++m_wrongForCode >= kWrongCodesBeforeSwitchOff) {
        // Someone keeps guessing: stop serving until the user turns the
        // remote on again, which draws a new code.
        stop();
        emit switchedOff(switchedOffMessage());
    }
}

QByteArray PhoneRemoteServer::httpResponse(const Reply &reply, bool withBody)
{
    QByteArray out;
    out.reserve(512 + (withBody ? reply.body.size() : 0));
    out += "HTTP/1.1 " + statusText(reply.status) + "\r\nContent-Type: " + reply.contentType
        + "\r\nContent-Length: " + QByteArray::number(reply.body.size())
        + "\r\nCache-Control: no-store\r\nConnection: close"
          "\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer"
          "\r\nContent-Security-Policy: "
        + kContentSecurityPolicy;
    for (const auto &[name, value] : reply.extraHeaders)
        out += "\r\n" + name + ": " + value;
    out += "\r\n\r\n";
    if (withBody)
        out += reply.body;
    return out;
}
