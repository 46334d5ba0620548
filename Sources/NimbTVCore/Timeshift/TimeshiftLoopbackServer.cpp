#include "TimeshiftLoopbackServer.h"

#include "NimbText.h"
#include "TVLoopbackHttpListener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <limits>

Q_LOGGING_CATEGORY(lcTimeshiftHttp, "nimbtv.timeshift.http", QtWarningMsg)

namespace {

constexpr auto kPlaylistName = "live.m3u8";
constexpr qint64 kMaxPlaylistBytes = 8 * 1024 * 1024;
constexpr qint64 kChunkBytes = 64 * 1024;
constexpr qint64 kMaxQueuedBytes = 256 * 1024;

using Headers = QList<QPair<QByteArray, QByteArray>>;

// 128 random bits as 32 upper-case hexadecimal characters.
QString drawToken()
{
    QString token;
    token.reserve(32);
    for (int i = 0; i < 2; ++i)
        token += QString::number(QRandomGenerator::system()->generate64(), 16)
                     .rightJustified(16, QLatin1Char('0'))
                     .toUpper();
    return token;
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// An optional "+" and one or more decimal digits, within qint64.
std::optional<qint64> parseNumber(QByteArray text)
{
    if (text.startsWith('+'))
        text.remove(0, 1);
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

QByteArray trimmedSpaceTab(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.mid(begin, end - begin);
}

bool insideCanonicalRoot(const QString &canonicalRoot, const QString &name)
{
    if (canonicalRoot.isEmpty() || !TimeshiftLoopbackServer::isValidTimeshiftFilename(name))
        return false;
    const QFileInfo info(canonicalRoot + QLatin1Char('/') + name);
    const QString canonical = info.canonicalFilePath(); // empty when missing or a dangling link
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return false;
    return canonical.startsWith(canonicalRoot + QLatin1Char('/'))
        && !canonical.mid(canonicalRoot.size() + 1).contains(QLatin1Char('/'));
}

// Tags that belong to the one segment entry that follows them.
bool isPerSegmentTag(const QByteArray &line)
{
    static const char *const tags[] = {"#EXTINF:", "#EXT-X-BYTERANGE:", "#EXT-X-PROGRAM-DATE-TIME:",
                                       "#EXT-X-BITRATE:", "#EXT-X-GAP", "#EXT-X-DISCONTINUITY"};
    if (line.startsWith("#EXT-X-DISCONTINUITY-SEQUENCE"))
        return false;
    for (const char *tag : tags)
        if (line.startsWith(tag))
            return true;
    return false;
}

// Sends a file (or a range of it) in chunks as the socket drains, so a large
// segment never sits in memory whole. Owned by the socket.
class FileStreamer : public QObject
{
public:
    FileStreamer(QTcpSocket *socket, const QString &path, qint64 offset, qint64 length)
        : QObject(socket), m_socket(socket), m_file(path), m_remaining(length)
    {
        if (!m_file.open(QIODevice::ReadOnly) || !m_file.seek(offset)) {
            m_remaining = -1;
            return;
        }
        connect(socket, &QTcpSocket::bytesWritten, this, &FileStreamer::pump);
    }
    bool isOpen() const { return m_remaining >= 0; }

    void pump()
    {
        while (m_remaining > 0 && m_socket->bytesToWrite() < kMaxQueuedBytes) {
            const QByteArray chunk = m_file.read(std::min(m_remaining, kChunkBytes));
            if (chunk.isEmpty()) {
                // The file shrank or vanished under us: the reply cannot be completed.
                qCWarning(lcTimeshiftHttp) << "segment ended early:" << m_file.fileName();
                m_remaining = 0;
                m_socket->abort();
                return;
            }
            m_remaining -= chunk.size();
            m_socket->write(chunk);
        }
        if (m_remaining == 0) {
            m_remaining = -1;
            m_file.close();
            TVLoopbackHttpListener::closeAfterReply(m_socket);
        }
    }

private:
    QTcpSocket *m_socket;
    QFile m_file;
    qint64 m_remaining;
};

} // namespace

// ---------------------------------------------------------------------------

TimeshiftLoopbackServer::TimeshiftLoopbackServer(QObject *parent) : QObject(parent) {}

TimeshiftLoopbackServer::~TimeshiftLoopbackServer()
{
    stop();
}

QUrl TimeshiftLoopbackServer::start(const QString &sessionFolder, QString *errorDescription)
{
    stop();
    m_listener = new TVLoopbackHttpListener(
        [this](const TVLoopbackHttpRequest &request, QTcpSocket *socket) { handle(request, socket); }, this);
    m_listener->setHeaderTimeout(m_headerTimeout);
    m_listener->setMaxConnections(m_maxConnections);
    if (!m_listener->listen()) {
        const QString reason = m_listener->errorString();
        delete m_listener;
        m_listener = nullptr;
        if (errorDescription)
            *errorDescription = nimbText(QStringLiteral("The rewind buffer server could not start: %1"),
                                         QStringLiteral("Geri sarma arabelleği sunucusu başlatılamadı: %1"))
                                    .arg(reason);
        return {};
    }
    m_rootDirectory = QDir(sessionFolder).absolutePath();
    m_sessionToken = drawToken();
    return playlistURL();
}

void TimeshiftLoopbackServer::stop()
{
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    m_rootDirectory.clear();
    m_sessionToken.clear();
}

bool TimeshiftLoopbackServer::isServing() const
{
    return m_listener && m_listener->isListening() && !m_sessionToken.isEmpty();
}

QUrl TimeshiftLoopbackServer::playlistURL() const
{
    const quint16 port = boundPort();
    if (port == 0 || m_sessionToken.isEmpty())
        return {};
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(port).arg(m_sessionToken, QLatin1String(kPlaylistName)));
}

quint16 TimeshiftLoopbackServer::boundPort() const
{
    return m_listener ? m_listener->port() : 0;
}

QString TimeshiftLoopbackServer::sessionToken() const { return m_sessionToken; }

QString TimeshiftLoopbackServer::rootDirectory() const { return m_rootDirectory; }

void TimeshiftLoopbackServer::setHeaderTimeout(std::chrono::milliseconds timeout) { m_headerTimeout = timeout; }

void TimeshiftLoopbackServer::setMaxConnections(int count) { m_maxConnections = count; }

// ---------------------------------------------------------------------------

bool TimeshiftLoopbackServer::isValidTimeshiftFilename(const QString &name)
{
    if (name == QLatin1String(kPlaylistName))
        return true;
    if (!name.startsWith(QLatin1String("seg_")) || !name.endsWith(QLatin1String(".ts")))
        return false;
    const qsizetype digits = name.size() - 4 - 3;
    if (digits < 1 || digits > 10)
        return false;
    for (qsizetype i = 4; i < 4 + digits; ++i)
        if (name[i] < QLatin1Char('0') || name[i] > QLatin1Char('9'))
            return false;
    return true;
}

std::optional<TimeshiftLoopbackServer::ByteRange>
TimeshiftLoopbackServer::parseByteRangeHeader(const QByteArray &value, qint64 totalLength)
{
    if (totalLength <= 0)
        return std::nullopt;
    const QByteArray text = value.trimmed();
    if (!text.toLower().startsWith("bytes="))
        return std::nullopt;
    QByteArray first;
    for (const QByteArray &piece : text.mid(6).split(','))
        if (!piece.isEmpty()) {
            first = piece;
            break;
        }
    const QList<QByteArray> bounds = first.split('-');
    if (bounds.size() != 2)
        return std::nullopt;
    const QByteArray startText = trimmedSpaceTab(bounds[0]);
    const QByteArray endText = trimmedSpaceTab(bounds[1]);
    if (startText.isEmpty() && !endText.isEmpty()) {
        const auto suffix = parseNumber(endText);
        if (suffix && *suffix > 0)
            return ByteRange{std::max<qint64>(0, totalLength - *suffix), totalLength - 1};
    }
    const auto start = parseNumber(startText);
    if (!start || *start >= totalLength)
        return std::nullopt;
    if (endText.isEmpty())
        return ByteRange{*start, totalLength - 1};
    const auto end = parseNumber(endText);
    if (!end || *end < *start)
        return std::nullopt;
    return ByteRange{*start, std::min(*end, totalLength - 1)};
}

bool TimeshiftLoopbackServer::resolvesInside(const QString &folder, const QString &name)
{
    return insideCanonicalRoot(QFileInfo(folder).canonicalFilePath(), name);
}

QByteArray TimeshiftLoopbackServer::playlistListingExistingSegments(const QByteArray &text, const QString &folder)
{
    QList<QByteArray> lines = text.split('\n');
    QByteArray header = lines.first().trimmed();
    if (header.startsWith("\xEF\xBB\xBF"))
        header.remove(0, 3);
    if (header != "#EXTM3U")
        return text;
    const QByteArray eol = lines.first().endsWith('\r') ? "\r\n" : "\n";
    const QString root = QFileInfo(folder).canonicalFilePath();

    struct Pending
    {
        QByteArray line;
        bool perSegment;
    };
    QList<QByteArray> out;
    QList<Pending> pending;
    bool pendingDiscontinuity = false;
    bool carryDiscontinuity = false;
    bool keptAny = false;
    bool droppedAny = false;
    qint64 leadingDropped = 0;
    qint64 leadingDroppedDiscontinuities = 0;
    qsizetype mediaSequenceLine = -1;
    qsizetype discontinuitySequenceLine = -1;

    out.append(lines.first()); // the header line, kept as it is
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &raw = lines[i];
        const QByteArray line = raw.trimmed();
        if (line.startsWith("#EXT-X-MEDIA-SEQUENCE:")) {
            mediaSequenceLine = out.size();
            out.append(raw);
        } else if (line.startsWith("#EXT-X-DISCONTINUITY-SEQUENCE:")) {
            discontinuitySequenceLine = out.size();
            out.append(raw);
        } else if (line.isEmpty() || line.startsWith('#')) {
            const bool perSegment = isPerSegmentTag(line);
            if (line == "#EXT-X-DISCONTINUITY")
                pendingDiscontinuity = true;
            if (pending.isEmpty() && !perSegment)
                out.append(raw);
            else
                pending.append({raw, perSegment});
        } else if (insideCanonicalRoot(root, QString::fromUtf8(line))) {
            if (carryDiscontinuity && !pendingDiscontinuity)
                out.append("#EXT-X-DISCONTINUITY" + eol.left(eol.size() - 1));
            carryDiscontinuity = false;
            for (const Pending &p : pending)
                out.append(p.line);
            out.append(raw);
            keptAny = true;
            pending.clear();
            pendingDiscontinuity = false;
        } else {
            droppedAny = true;
            if (!keptAny) {
                ++leadingDropped;
                if (pendingDiscontinuity)
                    ++leadingDroppedDiscontinuities;
            } else {
                // A hole inside the window: the next kept segment does not
                // follow on in time.
                carryDiscontinuity = true;
            }
            for (const Pending &p : pending)
                if (!p.perSegment)
                    out.append(p.line);
            pending.clear();
            pendingDiscontinuity = false;
        }
    }
    if (!droppedAny)
        return text;
    for (const Pending &p : pending)
        out.append(p.line);

    const auto raiseTag = [&](qsizetype index, const QByteArray &tag, qint64 by) {
        if (by == 0)
            return;
        if (index >= 0) {
            const auto old = parseNumber(out[index].trimmed().mid(tag.size()));
            const bool hadCR = out[index].endsWith('\r');
            out[index] = tag + QByteArray::number(old.value_or(0) + by) + (hadCR ? "\r" : "");
        } else {
            // Not present means 0; it goes right after the #EXTM3U line.
            out.insert(1, tag + QByteArray::number(by) + (eol.size() == 2 ? "\r" : ""));
            if (mediaSequenceLine >= 1)
                ++mediaSequenceLine;
            if (discontinuitySequenceLine >= 1)
                ++discontinuitySequenceLine;
        }
    };
    raiseTag(mediaSequenceLine, "#EXT-X-MEDIA-SEQUENCE:", leadingDropped);
    raiseTag(discontinuitySequenceLine, "#EXT-X-DISCONTINUITY-SEQUENCE:", leadingDroppedDiscontinuities);
    return out.join('\n');
}

QByteArray TimeshiftLoopbackServer::simpleStatusResponse(int code, const QByteArray &reason)
{
    return "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason
        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// ---------------------------------------------------------------------------

void TimeshiftLoopbackServer::handle(const TVLoopbackHttpRequest &request, QTcpSocket *socket)
{
    const auto refuse = [socket](int code) {
        socket->write(simpleStatusResponse(code, TVLoopbackHttpListener::reasonPhrase(code)));
        TVLoopbackHttpListener::closeAfterReply(socket);
    };

    // Only a page that names this loopback address may read the buffer: a
    // foreign Host means a browser was tricked into resolving another name
    // to 127.0.0.1.
    if (request.headerCount("Host") != 1)
        return refuse(400);
    const QByteArray host = request.header("Host").toLower();
    const QByteArray port = QByteArray::number(boundPort());
    if (host != "127.0.0.1:" + port && host != "localhost:" + port)
        return refuse(403);

    const QByteArray method = request.method.toUpper();
    if (method != "GET" && method != "HEAD")
        return refuse(405);

    // Path pieces are taken as sent: no percent-decoding, so an encoded
    // separator or dot can never form a path.
    QByteArray target = request.target;
    const qsizetype query = target.indexOf('?');
    if (query >= 0)
        target.truncate(query);
    QList<QByteArray> pieces;
    for (const QByteArray &piece : target.split('/'))
        if (!piece.isEmpty())
            pieces.append(piece);
    if (pieces.size() != 2)
        return refuse(404);
    if (m_sessionToken.isEmpty() || m_rootDirectory.isEmpty()
        || !constantTimeEquals(pieces[0], m_sessionToken.toLatin1()))
        return refuse(403);

    const QString name = QString::fromLatin1(pieces[1]);
    const QString root = QFileInfo(m_rootDirectory).canonicalFilePath();
    if (!isValidTimeshiftFilename(name) || !insideCanonicalRoot(root, name))
        return refuse(404);
    const QString path = root + QLatin1Char('/') + name;
    const bool isPlaylist = name == QLatin1String(kPlaylistName);

    QByteArray playlist;
    qint64 length = 0;
    if (isPlaylist) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPlaylistBytes)
            return refuse(404);
        playlist = playlistListingExistingSegments(file.readAll(), root);
        length = playlist.size();
    } else {
        length = QFileInfo(path).size();
    }

    const QByteArray contentType = isPlaylist ? "application/vnd.apple.mpegurl" : "video/mp2t";
    const QByteArray cacheControl = isPlaylist ? "no-cache, no-store" : "public, max-age=30";
    std::optional<ByteRange> range;
    if (length > 0 && request.headerCount("Range") > 0)
        range = parseByteRangeHeader(request.header("Range"), length);
    const qint64 first = range ? range->first : 0;
    const qint64 count = range ? range->last - range->first + 1 : length;

    Headers headers{{"Content-Type", contentType}, {"Content-Length", QByteArray::number(count)}};
    if (range)
        headers.append(qMakePair(QByteArray("Content-Range"), "bytes " + QByteArray::number(range->first) + '-'
                                             + QByteArray::number(range->last) + '/' + QByteArray::number(length)));
    headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
    headers.append(qMakePair(QByteArray("Cache-Control"), cacheControl));

    if (isPlaylist || method == "HEAD" || count == 0) {
        socket->write(TVLoopbackHttpListener::responseHead(range ? 206 : 200, headers));
        if (method == "GET")
            socket->write(playlist.mid(first, count));
        TVLoopbackHttpListener::closeAfterReply(socket);
        return;
    }
    auto *streamer = new FileStreamer(socket, path, first, count);
    if (!streamer->isOpen()) {
        delete streamer;
        return refuse(404);
    }
    socket->write(TVLoopbackHttpListener::responseHead(range ? 206 : 200, headers));
    streamer->pump();
}
