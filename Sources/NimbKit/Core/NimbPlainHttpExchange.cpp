#include "NimbPlainHttpExchange.h"

#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qint64 kReadSlice = 64 * 1024;
// One read(2) from the descriptor, and the most one wake-up reads before the
// event loop has its turn again (so the consumer sees pieces while more come).
constexpr qsizetype kDescriptorRead = 256 * 1024;
constexpr qsizetype kDescriptorReadsPerWake = 1;

// The read buffer of the last exchange that ended on this thread, kept for the
// next: its pages are backed already, where a fresh block of this size faults
// in each of them on the first reads (no small cost on a virtual machine).
thread_local QByteArray t_spareReadBuffer;
constexpr qsizetype kMaxSpareReadBuffer = 1024 * 1024;

QNetworkReply::NetworkError networkErrorOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

bool hasHeader(const NimbPlainHttpExchange::Headers &headers, const QByteArray &name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

NimbPlainHttpExchange::NimbPlainHttpExchange(QUrl url, QByteArray method, Headers headers,
                                             std::optional<QByteArray> body, int inactivityMs, qint64 maxReplyBytes)
    : m_url(std::move(url))
    , m_method(std::move(method))
    , m_headers(std::move(headers))
    , m_requestBody(std::move(body))
    , m_maxReplyBytes(maxReplyBytes)
{
    m_inactivity.setSingleShot(true);
    m_inactivity.setInterval(std::max(1, inactivityMs));
    connect(&m_inactivity, &QTimer::timeout, this,
            [this] { fail(QNetworkReply::TimeoutError, QStringLiteral("The request timed out.")); });
}

NimbPlainHttpExchange::~NimbPlainHttpExchange()
{
    closeTransport();
    if (m_buffer.capacity() <= kMaxSpareReadBuffer && m_buffer.capacity() > t_spareReadBuffer.capacity()) {
        m_buffer.resize(0);
        t_spareReadBuffer = std::move(m_buffer);
    }
}

void NimbPlainHttpExchange::closeTransport()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    if (m_readable) {
        // Possibly from inside its own signal: disabled now, deleted later.
        m_readable->setEnabled(false);
        m_readable->deleteLater();
        m_readable = nullptr;
    }
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

QByteArray NimbPlainHttpExchange::requestBytes() const
{
    QByteArray target = m_url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = m_url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_url.port(80) != 80)
        host += ':' + QByteArray::number(m_url.port());
    QByteArray request = m_method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &header : m_headers)
        request += header.first + ": " + header.second + "\r\n";
    if (m_requestBody && !hasHeader(m_headers, "Content-Length"))
        request += "Content-Length: " + QByteArray::number(m_requestBody->size()) + "\r\n";
    request += "Connection: close\r\n\r\n";
    if (m_requestBody)
        request += *m_requestBody;
    return request;
}

void NimbPlainHttpExchange::start()
{
    m_socket = new QTcpSocket(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_inactivity.start();
        m_socket->write(requestBytes());
        m_socket->flush(); // now, not on the event loop's next turn
        if (m_socket->bytesToWrite() == 0)
            QMetaObject::invokeMethod(this, &NimbPlainHttpExchange::takeOverReading, Qt::QueuedConnection);
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        m_inactivity.start();
        if (m_socket->bytesToWrite() == 0)
            QMetaObject::invokeMethod(this, &NimbPlainHttpExchange::takeOverReading, Qt::QueuedConnection);
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &NimbPlainHttpExchange::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &NimbPlainHttpExchange::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // the end of a reply that runs until the close; disconnected() judges it
        fail(networkErrorOf(error), m_socket->errorString());
    });
    m_inactivity.start();
    m_socket->connectToHost(m_url.host(), quint16(m_url.port(80)));
}

void NimbPlainHttpExchange::abort()
{
    fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

void NimbPlainHttpExchange::onReadyRead()
{
    if (m_finished)
        return;
    m_inactivity.start();
    // In bounded slices into the buffer's own room, which parse() keeps between
    // reads: a large reply never makes a fresh large allocation (and its page
    // faults) per read.
    while (!m_finished) {
        const qint64 take = std::min<qint64>(m_socket->bytesAvailable(), kReadSlice);
        if (take <= 0)
            return;
        const qsizetype old = m_buffer.size();
        m_buffer.resize(old + take);
        const qint64 got = m_socket->read(m_buffer.data() + old, take);
        m_buffer.resize(old + std::max<qint64>(0, got));
        parse();
        if (got <= 0)
            return;
    }
}

void NimbPlainHttpExchange::onDisconnected()
{
    if (m_finished)
        return;
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
    onClosedByServer();
}

void NimbPlainHttpExchange::onClosedByServer()
{
    if (m_finished)
        return;
    if (m_stage == Stage::untilClose)
        complete();
    else
        fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed before the reply was complete"));
}

void NimbPlainHttpExchange::takeOverReading()
{
    // Run from the event loop (never inside the socket's own signals); a
    // second request for it, or one after the end, finds nothing to do.
    if (m_finished || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState || m_socket->bytesToWrite() > 0)
        return;
    const int descriptor = ::fcntl(int(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        return; // the socket object reads on
    // Bytes the socket object already took in come first.
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
    if (m_finished) {
        ::close(descriptor);
        return;
    }
    // Closing the socket object's own descriptor leaves the connection open
    // on the duplicate, which shares its non-blocking mode.
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (t_spareReadBuffer.capacity() > m_buffer.capacity()) {
        QByteArray spare = std::exchange(t_spareReadBuffer, QByteArray());
        spare.append(m_buffer); // what the socket object left unparsed
        m_buffer = std::move(spare);
    }
    m_descriptor = descriptor;
    m_readable = new QSocketNotifier(qintptr(descriptor), QSocketNotifier::Read, this);
    connect(m_readable, &QSocketNotifier::activated, this, &NimbPlainHttpExchange::readDescriptor);
    // Whatever arrived meanwhile is read now rather than on the next wake-up.
    readDescriptor();
}

void NimbPlainHttpExchange::readDescriptor()
{
    if (m_finished || m_descriptor < 0)
        return;
    m_inactivity.start();
    for (qsizetype reads = 0; reads < kDescriptorReadsPerWake && !m_finished; ++reads) {
        // Into the buffer's own room, which parse() keeps between reads.
        const qsizetype old = m_buffer.size();
        m_buffer.resize(old + kDescriptorRead);
        const ssize_t got = ::read(m_descriptor, m_buffer.data() + old, size_t(kDescriptorRead));
        m_buffer.resize(old + std::max<ssize_t>(0, got));
        if (got > 0) {
            parse();
            continue;
        }
        if (got == 0 || errno == ECONNRESET) {
            onClosedByServer();
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            fail(QNetworkReply::UnknownNetworkError, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
}

bool NimbPlainHttpExchange::appendBody(QByteArrayView bytes)
{
    if (m_onBody) {
        if (!bytes.isEmpty())
            m_onBody(bytes);
        return !m_finished;
    }
    if (m_body.size() + bytes.size() > m_maxReplyBytes) {
        m_tooLarge = true;
        fail(QNetworkReply::UnknownContentError, QStringLiteral("The reply is larger than %1 bytes.").arg(m_maxReplyBytes));
        return false;
    }
    m_body += bytes;
    return true;
}

bool NimbPlainHttpExchange::parseHead()
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n", m_pos);
    if (end < 0) {
        if (m_buffer.size() - m_pos > kMaxHead)
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The reply head is too large."));
        return false;
    }
    const QList<QByteArray> lines = m_buffer.mid(m_pos, end - m_pos).split('\n');
    m_pos = end + 4;
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("The reply is not HTTP."));
        return false;
    }
    if (status < 200)
        return true; // an interim answer; the real one follows
    m_pendingStatus = status;
    qint64 length = -1;
    bool chunked = false;
    m_replyHeaders.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        m_replyHeaders.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            length = value.toLongLong(&ok);
            if (!ok || length < 0) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The reply has an invalid Content-Length."));
                return false;
            }
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            chunked = value.toLower().contains("chunked");
        }
    }
    if (m_method == "HEAD" || status == 204 || status == 304) {
        m_stage = Stage::done;
    } else if (chunked) {
        m_stage = Stage::chunkSize;
    } else if (length >= 0) {
        if (length > m_maxReplyBytes) {
            m_tooLarge = true;
            fail(QNetworkReply::UnknownContentError, QStringLiteral("The reply is larger than %1 bytes.").arg(m_maxReplyBytes));
            return false;
        }
        m_remaining = length;
        m_stage = length == 0 ? Stage::done : Stage::lengthBody;
    } else {
        m_stage = Stage::untilClose;
    }
    if (m_onHead)
        m_onHead();
    return !m_finished;
}

bool NimbPlainHttpExchange::takeBody()
{
    const QByteArrayView part = QByteArrayView(m_buffer).sliced(m_pos, std::min(m_remaining, m_buffer.size() - m_pos));
    m_pos += part.size();
    m_remaining -= part.size();
    return appendBody(part);
}

void NimbPlainHttpExchange::parse()
{
    // Read with a cursor and compacted once at the end: a read that holds many
    // chunks is not moved up once per chunk.
    // The rest moves to the front of the same block: removing from the front
    // would leave the room at the front, and the next read would want a fresh
    // block (and its page faults) for room at the back.
    const auto compact = qScopeGuard([this] {
        const qsizetype rest = m_buffer.size() - m_pos;
        if (rest > 0 && m_pos > 0)
            std::memmove(m_buffer.data(), m_buffer.constData() + m_pos, size_t(rest));
        m_buffer.resize(rest);
        m_pos = 0;
    });
    while (!m_finished) {
        switch (m_stage) {
        case Stage::head:
            if (!parseHead())
                return;
            break;
        case Stage::lengthBody:
            if (!takeBody() || m_remaining > 0)
                return;
            m_stage = Stage::done;
            break;
        case Stage::chunkSize: {
            const qsizetype lineEnd = m_buffer.indexOf("\r\n", m_pos);
            if (lineEnd < 0) {
                if (m_buffer.size() - m_pos > 1024)
                    fail(QNetworkReply::ProtocolFailure, QStringLiteral("A chunk size line is too long."));
                return;
            }
            bool ok = false;
            const qint64 size = m_buffer.mid(m_pos, lineEnd - m_pos).split(';').first().trimmed().toLongLong(&ok, 16);
            m_pos = lineEnd + 2;
            if (!ok || size < 0) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("A chunk size is invalid."));
                return;
            }
            m_remaining = size;
            m_stage = size == 0 ? Stage::chunkTrailer : Stage::chunkData;
            break;
        }
        case Stage::chunkData: {
            if (m_remaining > 0 && (!takeBody() || m_remaining > 0))
                return;
            if (m_buffer.size() - m_pos < 2)
                return;
            m_pos += 2; // the chunk's line break
            m_stage = Stage::chunkSize;
            break;
        }
        case Stage::chunkTrailer: {
            const qsizetype lineEnd = m_buffer.indexOf("\r\n", m_pos);
            if (lineEnd < 0)
                return;
            const bool empty = lineEnd == m_pos;
            m_pos = lineEnd + 2;
            if (empty)
                m_stage = Stage::done;
            break;
        }
        case Stage::untilClose: {
            const QByteArrayView part = QByteArrayView(m_buffer).sliced(m_pos);
            m_pos = m_buffer.size();
            appendBody(part);
            return;
        }
        case Stage::done:
            complete();
            return;
        }
    }
}

void NimbPlainHttpExchange::fail(QNetworkReply::NetworkError error, const QString &text)
{
    if (m_finished)
        return;
    m_finished = true;
    m_status = 0;
    m_error = error;
    m_errorText = text;
    m_inactivity.stop();
    closeTransport();
    emit finished();
    if (auto callback = std::exchange(m_onFinished, nullptr))
        callback();
}

void NimbPlainHttpExchange::complete()
{
    if (m_finished)
        return;
    m_finished = true;
    m_status = m_pendingStatus;
    m_inactivity.stop();
    closeTransport();
    emit finished();
    if (auto callback = std::exchange(m_onFinished, nullptr))
        callback();
}
