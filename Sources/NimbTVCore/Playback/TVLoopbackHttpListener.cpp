#include "TVLoopbackHttpListener.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

Q_LOGGING_CATEGORY(lcLoopbackHttp, "nimbtv.playback.loopback", QtWarningMsg)

namespace {

// RFC 9110 token characters (method and field names).
bool isTokenChar(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

QByteArray trimmedSpaceTab(const QByteArray &value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && isSpaceOrTab(value[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(value[end - 1]))
        --end;
    return value.mid(begin, end - begin);
}

} // namespace

// ---------------------------------------------------------------------------

QByteArray TVLoopbackHttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

int TVLoopbackHttpRequest::headerCount(const QByteArray &name) const
{
    return int(std::count_if(headers.cbegin(), headers.cend(),
                             [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; }));
}

// ---------------------------------------------------------------------------
// The parser keeps only the current line. A limit is checked on a partial
// line only when the bytes seen already decide it (so that feeding a byte at a
// time, or everything at once, fails at the same point with the same status),
// and on a finished line the length checks come before the syntax checks.

void TVHttpRequestParser::reset()
{
    *this = TVHttpRequestParser(m_limits);
}

void TVHttpRequestParser::fail(int status)
{
    m_state = State::Failed;
    m_errorStatus = status;
    m_line.clear();
}

TVHttpRequestParser::State TVHttpRequestParser::feed(QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype pos = 0;
    const qsizetype size = bytes.size();
    // Longest line worth keeping: anything longer fails a limit anyway.
    const qsizetype keep = std::max(m_limits.maxRequestLine, m_limits.maxHeaderBytes) + 2;
    while (m_state == State::NeedMore && pos < size) {
        const void *hit = std::memchr(data + pos, '\n', size_t(size - pos));
        const qsizetype end = hit ? static_cast<const char *>(hit) - data : size;
        const qsizetype take = std::min(end - pos, std::max<qsizetype>(0, keep - m_line.size()));
        m_line.append(data + pos, take);
        if (end - pos > take) {
            // The line is already longer than any limit allows.
            fail(m_haveRequestLine ? 431 : 414);
            return m_state;
        }
        if (!hit) {
            m_headLength += size - pos;
            checkPartialLine();
            return m_state;
        }
        m_headLength += end - pos + 1;
        pos = end + 1;
        finishLine();
    }
    return m_state;
}

void TVHttpRequestParser::checkPartialLine()
{
    const qsizetype length = m_line.size();
    const qsizetype minContent = length - (m_line.endsWith('\r') ? 1 : 0);
    if (!m_haveRequestLine) {
        if (minContent > m_limits.maxRequestLine)
            fail(414);
    } else if (minContent > 0 && m_headerBytes + length + 1 > m_limits.maxHeaderBytes) {
        fail(431);
    }
}

void TVHttpRequestParser::finishLine()
{
    QByteArray line = std::move(m_line);
    m_line = QByteArray();
    const qsizetype lineLength = line.size() + 1; // with its LF
    if (line.endsWith('\r'))
        line.chop(1);
    else if (!m_limits.allowBareLineFeed)
        return fail(400);
    if (!m_haveRequestLine) {
        if (line.size() > m_limits.maxRequestLine)
            return fail(414);
        if (!parseRequestLine(line))
            return fail(400);
        m_haveRequestLine = true;
        return;
    }
    if (line.isEmpty()) {
        m_state = State::Complete;
        return;
    }
    m_headerBytes += lineLength;
    if (m_headerBytes > m_limits.maxHeaderBytes || m_request.headers.size() >= m_limits.maxHeaderFields)
        return fail(431);
    if (!parseFieldLine(line))
        return fail(400);
}

bool TVHttpRequestParser::parseRequestLine(const QByteArray &line)
{
    const qsizetype first = line.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    if (first <= 0 || second < 0 || line.indexOf(' ', second + 1) >= 0)
        return false;
    const QByteArray method = line.left(first);
    const QByteArray target = line.mid(first + 1, second - first - 1);
    const QByteArray version = line.mid(second + 1);
    if (!isToken(method))
        return false;
    // Origin form only ("/path?query"); visible ASCII only.
    if (!target.startsWith('/'))
        return false;
    for (char c : target) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f)
            return false;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return false;
    m_request.method = method;
    m_request.target = target;
    m_request.version = version;
    const qsizetype q = target.indexOf('?');
    m_request.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
    return true;
}

bool TVHttpRequestParser::parseFieldLine(const QByteArray &line)
{
    // A line folded onto the previous one (obsolete) is refused.
    if (isSpaceOrTab(line.front()))
        return false;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    const QByteArray name = line.left(colon);
    if (!isToken(name))
        return false;
    const QByteArray value = trimmedSpaceTab(line.mid(colon + 1));
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f)
            return false;
    }
    m_request.headers.append({name, value});
    return true;
}

// ---------------------------------------------------------------------------

TVLoopbackHttpListener::TVLoopbackHttpListener(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

TVLoopbackHttpListener::~TVLoopbackHttpListener()
{
    close();
}

bool TVLoopbackHttpListener::listen()
{
    close();
    m_server = new QTcpServer(this);
    // A flood waits in the kernel's queue rather than having the player's
    // connection attempts dropped (the kernel caps the size at its somaxconn).
    m_server->setListenBacklogSize(kListenBacklog);
    connect(m_server, &QTcpServer::newConnection, this, &TVLoopbackHttpListener::onNewConnection);
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        m_errorString = m_server->errorString();
        qCWarning(lcLoopbackHttp) << "cannot listen on 127.0.0.1:" << m_errorString;
        delete m_server;
        m_server = nullptr;
        return false;
    }
    // The kernel hands over a connection only once its first bytes have come
    // (or the header time-out has passed): every client here sends its
    // request at once, while connections held open without a word, however
    // many, never reach the queue the player's connections come through.
    const int deferSeconds = int(std::max<qint64>(1, (m_headerTimeout.count() + 999) / 1000));
    if (::setsockopt(int(m_server->socketDescriptor()), IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds,
                     sizeof deferSeconds)
        != 0)
        qCWarning(lcLoopbackHttp) << "cannot defer accepting silent connections:" << std::strerror(errno);
    m_errorString.clear();
    return true;
}

void TVLoopbackHttpListener::close()
{
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    const auto sockets = m_connections.keys();
    m_connections.clear();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool TVLoopbackHttpListener::isListening() const { return m_server && m_server->isListening(); }

quint16 TVLoopbackHttpListener::port() const { return m_server ? m_server->serverPort() : 0; }

void TVLoopbackHttpListener::onNewConnection()
{
    // Every waiting connection is taken at once, so the kernel's queue never
    // fills and the player's connection attempts always reach us; what a
    // connection may keep is decided by its request, not by when it came.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        socket->setParent(this);
        Connection connection;
        connection.parser = TVHttpRequestParser(m_limits);
        connection.acceptedOrder = ++m_accepted;
        connection.timer = new QTimer(socket);
        connection.timer->setSingleShot(true);
        connection.timer->setInterval(m_headerTimeout);
        connect(connection.timer, &QTimer::timeout, this, [this, socket] {
            auto it = m_connections.find(socket);
            if (it == m_connections.end())
                return;
            if (it->answered) {
                if (socket->bytesToWrite() == 0) {
                    it->timer->start(m_stallTimeout);
                    return;
                }
                emit connectionStalled();
                // A reset: a close would leave the unsent bytes queued in the
                // kernel for a reader that never takes them.
                forget(socket);
                resetConnection(socket);
                return;
            }
            emit connectionTimedOut();
            forget(socket);
            socket->abort();
        });
        connection.timer->start();
        // Once answered, the same timer watches the reply: restarted whenever
        // bytes leave, it drops a connection whose reply is stuck behind a
        // reader that stopped (a reply waiting for its own source is not stuck).
        connect(socket, &QTcpSocket::bytesWritten, connection.timer, [this, socket] {
            auto it = m_connections.find(socket);
            if (it != m_connections.end() && it->answered)
                it->timer->start(m_stallTimeout);
        });
        m_connections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
        // A client sends its request as soon as it is connected: it is usually
        // waiting already, and a request with the token is admitted before the
        // newcomer counts against anyone.
        pullArrivedBytes(socket);
        keepUnprovenWithinCap();
    }
}

bool TVLoopbackHttpListener::pullArrivedBytes(QTcpSocket *socket)
{
    const auto it = m_connections.constFind(socket);
    if (it == m_connections.cend() || it->answered)
        return false;
    int waiting = 0;
    const auto fd = socket->socketDescriptor();
    if (socket->bytesAvailable() > 0) {
        onReadyRead(socket);
        return true;
    }
    if (fd < 0 || ::ioctl(int(fd), FIONREAD, &waiting) != 0 || waiting <= 0)
        return false;
    // Reads what the kernel holds and hands it to onReadyRead (readyRead).
    return socket->waitForReadyRead(0);
}

void TVLoopbackHttpListener::reapClosedPeers(QTcpSocket *keep)
{
    // Under a burst of short requests, sockets whose peer has already closed
    // can still be counted because their end-of-stream has not been read yet
    // (new connections are accepted in the same pass). Ask the kernel.
    QList<QTcpSocket *> closed;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        char byte;
        const auto fd = it.key()->socketDescriptor();
        if (it.key() != keep && fd >= 0 && ::recv(int(fd), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
            closed.append(it.key());
    }
    for (QTcpSocket *socket : closed) {
        forget(socket);
        socket->abort();
    }
}

int TVLoopbackHttpListener::unprovenCount() const
{
    return int(std::count_if(m_connections.cbegin(), m_connections.cend(),
                             [](const Connection &connection) { return !connection.authorized; }));
}

void TVLoopbackHttpListener::keepUnprovenWithinCap()
{
    if (unprovenCount() <= m_maxConnections)
        return;
    reapClosedPeers();
    while (unprovenCount() > m_maxConnections) {
        // The longest-open connection that has not shown the token gives way,
        // after a last look at what it sent: a request that arrived meanwhile
        // is read first, and one with the token keeps its place.
        QTcpSocket *victim = nullptr;
        quint64 victimOrder = 0;
        for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
            if (!it->authorized && (!victim || it->acceptedOrder < victimOrder)) {
                victim = it.key();
                victimOrder = it->acceptedOrder;
            }
        }
        if (!victim)
            return;
        if (pullArrivedBytes(victim))
            continue;
        forget(victim);
        victim->abort();
        emit connectionRefused();
    }
}

bool TVLoopbackHttpListener::markAuthorized(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return false;
    if (it->authorized)
        return true;
    const auto authorizedCount = [this] { return m_connections.size() - unprovenCount(); };
    if (authorizedCount() >= m_maxConnections) {
        reapClosedPeers(socket);
        it = m_connections.find(socket);
        if (authorizedCount() >= m_maxConnections)
            return false;
    }
    it->authorized = true;
    return true;
}

void TVLoopbackHttpListener::forget(QTcpSocket *socket)
{
    if (m_connections.remove(socket))
        socket->deleteLater();
}

void TVLoopbackHttpListener::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end() || it->answered) {
        socket->readAll(); // one request per connection: ignore anything further
        return;
    }
    const QByteArray bytes = socket->readAll();
    const auto state = it->parser.feed(bytes);
    if (state == TVHttpRequestParser::State::NeedMore)
        return;
    it->answered = true;
    it->timer->start(m_stallTimeout);
    if (state == TVHttpRequestParser::State::Failed) {
        socket->write(statusOnlyResponse(it->parser.errorStatus()));
        closeAfterReply(socket);
        return;
    }
    const Request request = it->parser.request();
    m_handler(request, socket);
}

std::optional<TVLoopbackHttpListener::Request> TVLoopbackHttpListener::parseHead(const QByteArray &head)
{
    TVHttpRequestParser parser;
    if (parser.feed(head) != TVHttpRequestParser::State::Complete)
        return std::nullopt;
    return parser.request();
}

int TVLoopbackHttpListener::hostCheck(const Request &request, quint16 port)
{
    if (request.headerCount("Host") != 1)
        return 400;
    const QByteArray host = request.header("Host").toLower();
    const QByteArray portText = QByteArray::number(port);
    if (port == 0 || (host != "127.0.0.1:" + portText && host != "localhost:" + portText))
        return 403;
    return 0;
}

QByteArray TVLoopbackHttpListener::reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray TVLoopbackHttpListener::responseHead(int status, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &h : headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

QByteArray TVLoopbackHttpListener::statusOnlyResponse(int status)
{
    return responseHead(status, {{"Content-Length", "0"}});
}

void TVLoopbackHttpListener::respond(QTcpSocket *socket, int status, const QByteArray &body,
                                     const QByteArray &contentType)
{
    socket->write(responseHead(status, {{"Content-Type", contentType},
                                        {"Content-Length", QByteArray::number(body.size())}}));
    socket->write(body);
    closeAfterReply(socket);
}

void TVLoopbackHttpListener::resetConnection(QTcpSocket *socket)
{
    const auto fd = socket->socketDescriptor();
    if (fd >= 0) {
        const linger reset{1, 0};
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    socket->abort();
}

void TVLoopbackHttpListener::closeAfterReply(QTcpSocket *socket)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    // The linger starts when the last byte has left, not before: a reader that
    // takes a while over a large reply must not lose its tail.
    auto shutDown = std::make_shared<bool>(false);
    const auto shutDownWhenSent = [socket, shutDown] {
        if (*shutDown || socket->bytesToWrite() != 0 || socket->state() != QAbstractSocket::ConnectedState)
            return;
        *shutDown = true;
        ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, shutDownWhenSent);
    // Nobody else reads this socket any more once the listener has answered;
    // a socket handed over without a listener still gets drained here.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
    socket->flush();
    shutDownWhenSent();
}
