/*
 * Serves one connection at a time on a thread of its own, over plain sockets. start() binds the
 * listener and launches serve(), which hands each accepted connection to answer(); that reads the
 * request head and writes the body block by block through sendAll(). Each wait goes through
 * waitFor(), which keeps checking m_stopping, so the destructor can join the thread even while a
 * peer is stalled.
 */
#include "NimbEndlessHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kPollMs = 50;
constexpr qsizetype kBlockBytes = 64 * 1024;
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// Waits for `events` on `fd` in short steps so that a stop is seen; false when
// stopping or the socket failed.
bool waitFor(int fd, short events, const std::atomic<bool> &stopping)
{
    while (!stopping.load()) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, kPollMs);
        if (ready < 0 && errno != EINTR)
            return false;
        // A hang-up alone still returns true; the recv or send that follows then reports the end
        // of the connection.
        if (ready > 0)
            return (entry.revents & (POLLERR | POLLNVAL)) == 0 || (entry.revents & events) != 0;
    }
    return false;
}

} // namespace

NimbEndlessHttpServer::NimbEndlessHttpServer(Options options)
    : m_options(std::move(options))
{
    // An empty fill would never let the loop below reach its size.
    if (m_options.fill.isEmpty())
        m_options.fill = "x";
    // Whole copies only, so the pattern runs on unbroken from block to block: a 3-byte fill gives
    // 21846 copies, 65538 bytes.
    while (m_block.size() < kBlockBytes)
        m_block += m_options.fill;
}

NimbEndlessHttpServer::~NimbEndlessHttpServer()
{
    // The thread polls the listener, so it must have ended before the descriptor is closed.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

bool NimbEndlessHttpServer::start()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    // The port stays 0, which makes the kernel choose a free one; getsockname() then tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    // Started last, once the listener and port are set. After a failure above, the destructor
    // closes the socket.
    m_thread = std::thread([this] { serve(); });
    return true;
}

QUrl NimbEndlessHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

void NimbEndlessHttpServer::serve()
{
    while (waitFor(m_listener, POLLIN, m_stopping)) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        answer(connection);
        ::close(connection);
    }
}

void NimbEndlessHttpServer::answer(int connection)
{
    QByteArray head;
    char buffer[4096];
    while (!head.contains("\r\n\r\n")) {
        if (head.size() > kMaxHeadBytes || !waitFor(connection, POLLIN, m_stopping))
            return;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        head.append(buffer, n);
    }
    ++m_requests;

    QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: " + m_options.contentType + "\r\nConnection: close\r\n";
    if (m_options.announcedLength >= 0)
        response += "Content-Length: " + QByteArray::number(m_options.announcedLength) + "\r\n";
    response += "\r\n";
    if (!sendAll(connection, response.constData(), response.size(), false))
        return;
    // The stop applies whatever length was announced. With 65536-byte blocks and a stop at 100000,
    // the second write is cut to 34464.
    for (qint64 body = 0; body < m_options.stopAfterBytes;) {
        const qint64 size = std::min<qint64>(m_block.size(), m_options.stopAfterBytes - body);
        if (!sendAll(connection, m_block.constData(), size, true))
            return;
        body += size;
    }
}

bool NimbEndlessHttpServer::sendAll(int connection, const char *data, qint64 size, bool counted)
{
    while (size > 0) {
        if (!waitFor(connection, POLLOUT, m_stopping))
            return false;
        // MSG_DONTWAIT keeps a large write from blocking where a stop would go unseen, and
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that ends the
        // process.
        const ssize_t n = ::send(connection, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false; // the peer went away
        }
        data += n;
        size -= n;
        if (counted)
            m_bytesSent += n;
    }
    return true;
}
