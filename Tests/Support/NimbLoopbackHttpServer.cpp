/*
 * Reads one request per connection, matches its path to a registered handler and writes the
 * response at once, late, in pieces or not at all. onReadyRead() collects bytes in m_buffers until
 * head and body are complete, logs the request, runs the handler, then answers, schedules or parks
 * the response. answer() writes plain bodies itself and hands pieces to answerStreamed() and
 * writePiece(). Membership in m_buffers, m_held and m_unanswered records how far a socket's
 * request has come. Routes, log and abandoned count are shared with other threads under m_mutex.
 */
#include "NimbLoopbackHttpServer.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qsizetype kMaxBody = 16 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool hasHeader(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QByteArray NimbLoopbackHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

NimbLoopbackHttpServer::Response NimbLoopbackHttpServer::Response::ok(QByteArray body, QByteArray contentType)
{
    Response r;
    r.body = std::move(body);
    r.headers.append({"Content-Type", std::move(contentType)});
    return r;
}

NimbLoopbackHttpServer::Response NimbLoopbackHttpServer::Response::withStatus(int code, QByteArray body)
{
    Response r;
    r.status = code;
    r.body = std::move(body);
    return r;
}

NimbLoopbackHttpServer::Response NimbLoopbackHttpServer::Response::streamed(QList<Piece> pieces, QByteArray contentType)
{
    Response r;
    // A non-empty piece list is what sends answer() down the streaming path; an empty one gives an
    // ordinary empty body.
    r.pieces = std::move(pieces);
    r.headers.append({"Content-Type", std::move(contentType)});
    return r;
}

NimbLoopbackHttpServer::NimbLoopbackHttpServer(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &NimbLoopbackHttpServer::onNewConnection);
}

NimbLoopbackHttpServer::~NimbLoopbackHttpServer()
{
    // Close the connections while the members still exist: a socket's destructor
    // may emit disconnected(), whose handler touches m_buffers.
    m_server->close();
    const auto sockets = findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
}

bool NimbLoopbackHttpServer::listen()
{
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 NimbLoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl NimbLoopbackHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void NimbLoopbackHttpServer::route(const QString &path, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    // A second route for the same path replaces the first.
    m_routes.insert(path, std::move(handler));
}

void NimbLoopbackHttpServer::route(const QString &path, const Response &fixed)
{
    route(path, [fixed](const Request &) { return fixed; });
}

QList<NimbLoopbackHttpServer::Request> NimbLoopbackHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

int NimbLoopbackHttpServer::requestCount(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const Request &r : m_log)
        count += r.path == path ? 1 : 0;
    return count;
}

void NimbLoopbackHttpServer::clearLog()
{
    QMutexLocker lock(&m_mutex);
    m_log.clear();
}

void NimbLoopbackHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Makes the socket a direct child, which is where the destructor looks for it.
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_held.remove(socket);
            // True only for a request that was read in full and still waits: answer() takes the
            // socket out before it writes, and a client leaving mid-request was never put in.
            if (m_unanswered.remove(socket)) {
                QMutexLocker lock(&m_mutex);
                ++m_abandoned;
            }
            socket->deleteLater();
        });
    }
}

void NimbLoopbackHttpServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end()) {
        socket->readAll(); // already answered; ignore anything further
        return;
    }
    QByteArray &buffer = it.value();
    buffer += socket->readAll();

    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffer.size() > kMaxHead) {
            m_buffers.erase(it);
            answer(socket, Response::withStatus(413));
        }
        return;
    }

    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 2) {
        m_buffers.erase(it);
        answer(socket, Response::withStatus(400));
        return;
    }

    Request request;
    request.method = requestLine.at(0);
    const QByteArray target = requestLine.at(1);
    request.target = target;
    const qsizetype q = target.indexOf('?');
    // The query is cut off before decoding, so an encoded "%3F" stays part of the path.
    // "/a%20b?x=1" gives the path "/a b" and the query "x=1".
    request.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
    request.query = q < 0 ? QString() : QString::fromLatin1(target.mid(q + 1));
    qint64 contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        // With duplicates the last value counts; text that isn't a number reads as 0, so no body
        // is expected.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    if (contentLength < 0 || contentLength > kMaxBody) {
        m_buffers.erase(it);
        answer(socket, Response::withStatus(413));
        return;
    }
    // Nothing is kept from this pass: the next readyRead parses the head again, and the request is
    // logged once, when complete. The 4 bytes are the line breaks that end the head.
    if (buffer.size() - (headEnd + 4) < contentLength)
        return; // wait for the rest of the body
    request.body = buffer.mid(headEnd + 4, contentLength);
    // Must follow the copy of the body, since buffer refers to this entry. With the entry gone,
    // later bytes on the connection are discarded.
    m_buffers.erase(it);

    Handler handler;
    {
        // The lock ends before the handler runs, so a handler may itself call route() or
        // requests(), which take the same non-recursive mutex. A path without a route yields an
        // empty handler, hence the 404.
        QMutexLocker lock(&m_mutex);
        m_log.append(request);
        handler = m_routes.value(request.path);
    }
    emit requestReceived(request.path);

    const Response response = handler ? handler(request) : Response::withStatus(404);
    // From here a disconnect before the answer counts as abandoned. neverAnswer wins over
    // heldUntilReleased, and that over delayMs, which a held response ignores even once released.
    if (response.neverAnswer || response.heldUntilReleased || response.delayMs > 0)
        m_unanswered.insert(socket);
    if (response.neverAnswer)
        return;
    if (response.heldUntilReleased) {
        m_held.insert(socket, response);
        return;
    }
    if (response.delayMs > 0) {
        // The client may leave during the delay and its socket be deleted, so the timer holds a
        // guarded pointer.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(response.delayMs, this, [this, guard, response] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                answer(guard, response);
        });
        return;
    }
    answer(socket, response);
}

void NimbLoopbackHttpServer::releaseHeld()
{
    // Emptying the map first keeps the loop steady: a disconnect during answer() may remove
    // entries from m_held, and requests held from now on wait for the next call.
    const auto held = std::exchange(m_held, {});
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        Response response = it.value();
        response.heldUntilReleased = false;
        answer(it.key(), response);
    }
}

int NimbLoopbackHttpServer::abandonedRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_abandoned;
}

void NimbLoopbackHttpServer::answer(QTcpSocket *socket, const Response &response)
{
    // Comes before any write, so the close that follows isn't counted as abandoned.
    m_unanswered.remove(socket);
    if (!response.pieces.isEmpty()) {
        answerStreamed(socket, response);
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!hasHeader(response.headers, "Content-Length"))
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "\r\n";
    socket->write(head);
    socket->write(response.body);
    socket->disconnectFromHost(); // closes once everything queued was written
}

void NimbLoopbackHttpServer::answerStreamed(QTcpSocket *socket, const Response &response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    // The body is framed by chunks, by a length announced too long on purpose, or by nothing added
    // here, when the close ends it. Pieces of 100 and 50 bytes with a cut announce 150 + 1024 =
    // 1174.
    if (response.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (response.cutAfterPieces && !hasHeader(response.headers, "Content-Length")) {
        // Announce more than will come, so the cut is visible as a short body.
        qsizetype total = 0;
        for (const Response::Piece &piece : response.pieces)
            total += piece.bytes.size();
        head += "Content-Length: " + QByteArray::number(total + 1024) + "\r\n";
    }
    head += "Connection: close\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "\r\n";
    socket->write(head);
    writePiece(socket, response, 0);
}

// Sends the pieces from index on, pausing at each delay. With delays of 0, 0, 50 and 0 the first
// two go out at once and the other two together after 50 ms.
void NimbLoopbackHttpServer::writePiece(QTcpSocket *socket, Response response, int index)
{
    if (index < response.pieces.size() && response.pieces.at(index).delayMs > 0) {
        QPointer<QTcpSocket> guard(socket);
        // Zeroed so that the timer's call sends this piece instead of waiting again; this is why
        // response is passed by value.
        const int delay = std::exchange(response.pieces[index].delayMs, 0);
        QTimer::singleShot(delay, this, [this, guard, response = std::move(response), index] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                writePiece(guard, response, index);
        });
        return;
    }
    // This piece and those after it without a delay go out together.
    for (; index < response.pieces.size() && response.pieces.at(index).delayMs == 0; ++index) {
        const QByteArray &bytes = response.pieces.at(index).bytes;
        // The chunk size is in hex: 26 bytes are announced as "1a". Chunked pieces need at least
        // one byte, since size 0 marks the end of the body.
        if (response.chunked)
            socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
        else
            socket->write(bytes);
    }
    if (index < response.pieces.size()) {
        // Pushes out what was written, so the client can see it before the pause; the call below
        // then only starts the timer.
        socket->flush();
        writePiece(socket, std::move(response), index);
        return;
    }
    if (response.cutAfterPieces) {
        // abort() throws away unsent data, so the pieces are written out first. The wait can block
        // the server's thread for up to a second.
        socket->flush();
        socket->waitForBytesWritten(1000);
        socket->abort();
        return;
    }
    if (response.chunked)
        socket->write("0\r\n\r\n");
    socket->disconnectFromHost();
}
