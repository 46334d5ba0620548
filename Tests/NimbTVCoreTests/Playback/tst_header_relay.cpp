// The loopback header relay against a loopback upstream: playlists rewritten to
// the relay, the stream's headers on every upstream request, other origins left
// alone, and nothing served without the session token, the relay's own Host or
// outside the addresses the relay wrote itself. Redirects are followed inside
// the relay without the stream's headers leaving its origin; a player that
// stops reading holds the upstream back (memory measured in /proc/self/status
// under an address-space limit), and a segment past the size cap fails.

#include "NimbConnectionFlood.h"
#include "NimbLiveStreamSource.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbMediaDuration.h"
#include "NimbMissingTool.h"
#include "NimbNobodyClient.h"
#include "NimbSlotHog.h"
#include "NimbTestMain.h"
#include "TVHeaderRelay.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using Headers = QMap<QString, QString>;
Q_DECLARE_METATYPE(Headers)
Q_DECLARE_METATYPE(NimbLiveStreamSource::Kind)

namespace {
struct Fetched
{
    int status = 0;
    QByteArray body;
};

Fetched fetch(QNetworkAccessManager &nam, const QUrl &url, const QByteArray &method = "GET")
{
    QNetworkRequest request(url);
    QNetworkReply *reply = nam.sendCustomRequest(request, method);
    if (!reply->isFinished()) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(5000);
    }
    Fetched f{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return f;
}
// Byte `offset` of every streamed body.
char patternAt(qint64 offset) { return char(offset % 251); }

// The most the kernel may hold between an upstream writer and the relay: a send
// buffer and a receive buffer grown to their limits. Hosts tune these up to tens
// of megabytes, so an upstream that must not finish has to outlast them.
qint64 largestSocketBuffers()
{
    const auto limit = [](const char *path) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            return qint64(8) * 1024 * 1024;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        return fields.size() == 3 ? fields[2].toLongLong() : qint64(8) * 1024 * 1024;
    };
    return limit("/proc/sys/net/ipv4/tcp_rmem") + limit("/proc/sys/net/ipv4/tcp_wmem");
}

// An upstream that streams a long body as fast as its reader takes it, from a
// thread of its own with blocking sends (so its own memory stays flat and it
// simply waits when the relay stops reading). A request for a path ending in
// ".m3u8" gets a one-segment playlist naming "/seg.ts" on the same origin.
class StreamingUpstream
{
public:
    // bytesPerSecond > 0 paces the body like a network link would.
    StreamingUpstream(qint64 length, bool announceLength, qint64 bytesPerSecond = 0)
        : m_length(length), m_announce(announceLength), m_rate(bytesPerSecond)
    {
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listenFd, 8) != 0
            || ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        for (qsizetype i = 0; i < m_pattern.size(); ++i)
            m_pattern[i] = patternAt(i);
        m_thread = std::thread([this] { run(); });
    }
    ~StreamingUpstream()
    {
        m_stop = true;
        ::shutdown(m_listenFd, SHUT_RDWR);
        if (const int fd = m_connectionFd.load(); fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listenFd);
    }
    quint16 port() const { return m_port; }
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)); }
    // Body bytes handed to the kernel so far, over every request.
    qint64 sent() const { return m_sent; }
    bool bodyFinished() const { return m_bodyFinished; }
    int segmentRequests() const { return m_segmentRequests; }

private:
    void run()
    {
        while (!m_stop) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            m_connectionFd = fd;
            serve(fd);
            m_connectionFd = -1;
            ::close(fd);
        }
    }
    bool sendAll(int fd, const char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
            if (m_inBody)
                m_sent += n;
        }
        return true;
    }
    void serve(int fd)
    {
        QByteArray head;
        char buffer[4096];
        while (!head.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            head.append(buffer, n);
        }
        if (head.left(head.indexOf("\r\n")).contains(".m3u8")) {
            const QByteArray body = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n/seg.ts\n";
            const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n"
                                     "Content-Length: "
                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            sendAll(fd, reply.constData(), reply.size());
            return;
        }
        ++m_segmentRequests;
        QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n";
        if (m_announce)
            reply += "Content-Length: " + QByteArray::number(m_length) + "\r\n";
        reply += "\r\n";
        if (!sendAll(fd, reply.constData(), reply.size()))
            return;
        m_inBody = true;
        qint64 offset = 0;
        const auto bodyStart = std::chrono::steady_clock::now();
        while (offset < m_length && !m_stop) {
            const qint64 start = offset % 251;
            const qint64 chunk = m_rate > 0 ? 64 * 1024 : m_pattern.size() - 251;
            const qint64 count = std::min<qint64>(m_length - offset, chunk);
            if (!sendAll(fd, m_pattern.constData() + start, count))
                break;
            offset += count;
            if (m_rate > 0)
                std::this_thread::sleep_until(bodyStart + std::chrono::microseconds(offset * 1000000 / m_rate));
        }
        m_inBody = false;
        m_bodyFinished = offset == m_length;
    }

    qint64 m_length;
    bool m_announce;
    qint64 m_rate;
    int m_listenFd = -1;
    quint16 m_port = 0;
    QByteArray m_pattern = QByteArray(1024 * 1024 + 251, Qt::Uninitialized);
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_inBody{false};
    std::atomic<bool> m_bodyFinished{false};
    std::atomic<int> m_connectionFd{-1};
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_segmentRequests{0};
};

// Address sanitizer builds map their shadow memory up front and hold freed
// blocks back for a while, so neither an address-space limit nor the resident
// size says anything about the relay there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif
#else
constexpr bool kMemoryMeasurable = true;
#endif

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 statusBytes(const QByteArray &field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Restarts the peak (VmHWM) at the present resident size.
void resetPeakMemory()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

// A segment address the relay wrote into the entry playlist.
QUrl firstRelayedSegment(QNetworkAccessManager &nam, const QUrl &entry)
{
    for (const QByteArray &line : fetch(nam, entry).body.split('\n'))
        if (line.startsWith("http://127.0.0.1:" + QByteArray::number(entry.port()) + '/'))
            return QUrl(QString::fromUtf8(line));
    return {};
}

// A player reading one relayed segment through a raw socket that it can stop
// and resume; checks every byte against the pattern as it goes.
struct PatternReader
{
    QTcpSocket socket;
    QByteArray head;
    qint64 bodyBytes = 0;
    bool intact = true;
    bool reading = true;
    // Stops reading on its own once the head is in, before a busy test loop
    // could take more of the body.
    bool stopAfterHead = false;

    void start(const QUrl &url)
    {
        socket.setReadBufferSize(64 * 1024);
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            if (!reading)
                return;
            drain();
            if (stopAfterHead && head.endsWith("\r\n\r\n")) {
                reading = false;
                stopAfterHead = false; // once: reading again goes on to the end
            }
        });
        socket.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
        socket.write("GET " + url.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:"
                     + QByteArray::number(url.port()) + "\r\n\r\n");
    }
    void drain()
    {
        while (socket.bytesAvailable() > 0) {
            QByteArray chunk = socket.read(64 * 1024);
            if (!head.endsWith("\r\n\r\n")) {
                const qsizetype end = (head + chunk).indexOf("\r\n\r\n");
                if (end < 0) {
                    head += chunk;
                    continue;
                }
                const qsizetype taken = end + 4 - head.size();
                head += chunk.left(taken);
                chunk = chunk.mid(taken);
            }
            for (qsizetype i = 0; i < chunk.size() && intact; ++i)
                intact = chunk[i] == patternAt(bodyBytes + i);
            bodyBytes += chunk.size();
        }
    }
    int status() const { return head.split(' ').value(1).toInt(); }
};

// What a player that reads one relayed address to its end through a plain
// socket got: it tells a reset from a clean end and checks every body byte
// against the pattern.
struct RawFetch
{
    QByteArray head;
    qint64 bodyBytes = 0;
    bool intact = true;
    int endError = -1; // 0: a clean end
    int status() const { return head.split(' ').value(1).toInt(); }
};

// The relay lives on this thread, so the player reads from another one while
// this thread's event loop runs.
RawFetch rawFetch(const QUrl &url, int limitMs)
{
    RawFetch result;
    std::atomic<bool> done{false};
    std::thread player([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(url.port()));
        const QByteArray request = "GET " + url.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:"
            + QByteArray::number(url.port()) + "\r\n\r\n";
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
            QByteArray buffer(256 * 1024, Qt::Uninitialized);
            while (true) {
                const ssize_t n = ::recv(fd, buffer.data(), size_t(buffer.size()), 0);
                if (n <= 0) {
                    result.endError = n == 0 ? 0 : errno;
                    break;
                }
                QByteArrayView chunk(buffer.constData(), n);
                if (!result.head.endsWith("\r\n\r\n")) {
                    const qsizetype before = result.head.size();
                    result.head += chunk;
                    const qsizetype end = result.head.indexOf("\r\n\r\n");
                    if (end < 0)
                        continue;
                    chunk = chunk.sliced(end + 4 - before);
                    result.head.truncate(end + 4);
                }
                for (qsizetype i = 0; i < chunk.size() && result.intact; ++i)
                    result.intact = chunk[i] == patternAt(result.bodyBytes + i);
                result.bodyBytes += chunk.size();
            }
        }
        ::close(fd);
        done = true;
    });
    // A reader that is not done by then can only be waited for; the test's own
    // time-out ends a hang.
    for (int waited = 0; !done && waited < limitMs; waited += 50)
        QTest::qWait(50);
    if (!done)
        qWarning("the relayed read is still running after %d ms", limitMs);
    player.join();
    return result;
}

} // namespace

class TestHeaderRelay : public QObject
{
    Q_OBJECT
private slots:
    void parseHead_data();
    void parseHead();
    void needsRelay_data();
    void needsRelay();
    void rewritesPlaylistLines();
    void relaysWithHeadersAndGuardsAccess();
    void upstreamFailurePassesStatus();
    void relaysShareEachSegmentDownload();
    void stoppedPlayerHoldsUpstreamBack();
    void segmentSizeCapped_data();
    void segmentSizeCapped();
    void redirectsFollowedInside_data();
    void redirectsFollowedInside();
    void foreignHostRefused_data();
    void foreignHostRefused();
    void childEntryFollowsTheReply_data();
    void childEntryFollowsTheReply();
    void childStreamIsNotCapped_data();
    void childStreamIsNotCapped();
    void childSessionRefusesOtherUsers();
    void playerServedThroughReconnectingHog_data();
    void playerServedThroughReconnectingHog();
    void playerServedThroughFloodingProcesses();
    void childServedThroughReconnectingHog_data();
    void childServedThroughReconnectingHog();
};

void TestHeaderRelay::parseHead_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("range");
    QTest::newRow("get with query") << QByteArray("GET /a%20b/c.ts?x=1 HTTP/1.1\r\nRange: bytes=0-9\r\n\r\n") << true
                                    << "/a b/c.ts" << QByteArray("bytes=0-9");
    QTest::newRow("bare LF lines") << QByteArray("HEAD /x HTTP/1.0\nHost: h\n\n") << true << "/x" << QByteArray();
    QTest::newRow("absolute target refused") << QByteArray("GET http://evil.test/ HTTP/1.1\r\n\r\n") << false
                                             << "" << QByteArray();
    QTest::newRow("no version") << QByteArray("GET /x\r\n\r\n") << false << "" << QByteArray();
    QTest::newRow("header without colon") << QByteArray("GET /x HTTP/1.1\r\nBroken\r\n\r\n") << false << ""
                                          << QByteArray();
    QTest::newRow("empty") << QByteArray("\r\n\r\n") << false << "" << QByteArray();
}

void TestHeaderRelay::parseHead()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, valid);
    QFETCH(QString, path);
    QFETCH(QByteArray, range);
    const auto request = TVLoopbackHttpListener::parseHead(head);
    QCOMPARE(request.has_value(), valid);
    if (valid) {
        QCOMPARE(request->path, path);
        QCOMPARE(request->header("range"), range);
    }
}

void TestHeaderRelay::needsRelay_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<bool>("adaptive");
    QTest::addColumn<bool>("expected");
    QTest::newRow("hls with cookie") << QUrl("https://a.test/live.m3u8") << Headers{{"Cookie", "a=1"}} << false << true;
    QTest::newRow("hls UA only") << QUrl("https://a.test/live.m3u8") << Headers{{"user-agent", "x"}} << false << false;
    QTest::newRow("adaptive flag") << QUrl("https://a.test/play") << Headers{{"Referer", "r"}} << true << true;
    QTest::newRow("progressive file") << QUrl("https://a.test/v.mp4") << Headers{{"Referer", "r"}} << false << false;
    QTest::newRow("local file") << QUrl::fromLocalFile("/tmp/x.m3u8") << Headers{{"Referer", "r"}} << true << false;
}

void TestHeaderRelay::needsRelay()
{
    QFETCH(QUrl, url);
    QFETCH(Headers, headers);
    QFETCH(bool, adaptive);
    QFETCH(bool, expected);
    QCOMPARE(TVHeaderRelay::needsRelay(url, headers, adaptive), expected);
}

void TestHeaderRelay::rewritesPlaylistLines()
{
    const QByteArray master = "#EXTM3U\r\n"
                              "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"audio/a.m3u8\"\r\n"
                              "#EXT-X-STREAM-INF:BANDWIDTH=800000\r\n"
                              "low/index.m3u8\r\n"
                              "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.other/k\"\r\n"
                              "#EXT-X-MAP:URI=\"init.mp4\"\r\n"
                              "seg1.ts\r\n";
    QList<QPair<QString, bool>> seen;
    const QByteArray out = TVHeaderRelay::rewritePlaylist(master, QUrl("https://a.test/path/master.m3u8"),
                                                          [&](const QUrl &url, bool isPlaylist) {
                                                              seen.append({url.toString(), isPlaylist});
                                                              return QStringLiteral("R%1").arg(seen.size());
                                                          });
    const QList<QPair<QString, bool>> expected{{"https://a.test/path/audio/a.m3u8", true},
                                               {"https://a.test/path/low/index.m3u8", true},
                                               {"https://keys.other/k", false},
                                               {"https://a.test/path/init.mp4", false},
                                               {"https://a.test/path/seg1.ts", false}};
    QCOMPARE(seen, expected);
    QCOMPARE(out, QByteArray("#EXTM3U\r\n"
                             "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"R1\"\r\n"
                             "#EXT-X-STREAM-INF:BANDWIDTH=800000\r\n"
                             "R2\r\n"
                             "#EXT-X-KEY:METHOD=AES-128,URI=\"R3\"\r\n"
                             "#EXT-X-MAP:URI=\"R4\"\r\n"
                             "R5\r\n"));
}

void TestHeaderRelay::relaysWithHeadersAndGuardsAccess()
{
    NimbLoopbackHttpServer upstream;
    QVERIFY(upstream.listen());
    NimbLoopbackHttpServer other; // another origin the playlist names
    QVERIFY(other.listen());
    const QByteArray media = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nseg0.ts\n#EXTINF:1.0,\n"
        + other.url("/cdn/seg1.ts").toEncoded() + "\n";
    upstream.route("/live/index.m3u8", NimbLoopbackHttpServer::Response::ok(media, "application/vnd.apple.mpegurl"));
    upstream.route("/live/seg0.ts", NimbLoopbackHttpServer::Response::ok(QByteArray(4000, 'G'), "video/mp2t"));

    TVHeaderRelay relay;
    const Headers headers{{"User-Agent", "NimbTest/1"}, {"Authorization", "Bearer s3cret"}, {"X-Token", "t1"}};
    const QUrl local = relay.start(upstream.url("/live/index.m3u8"), headers);
    QVERIFY(local.isValid());
    QCOMPARE(local.host(), QString("127.0.0.1"));

    QNetworkAccessManager nam;
    const Fetched playlist = fetch(nam, local);
    QCOMPARE(playlist.status, 200);
    const QList<QByteArray> lines = playlist.body.split('\n');
    QByteArray segmentLine;
    for (const QByteArray &line : lines)
        if (line.endsWith("seg0.ts"))
            segmentLine = line;
    QVERIFY2(segmentLine.startsWith("http://127.0.0.1:" + QByteArray::number(local.port()) + "/"),
             segmentLine.constData());
    // The other origin is not relayed, so the stream's credentials never go there.
    QVERIFY(playlist.body.contains(other.url("/cdn/seg1.ts").toEncoded()));

    const Fetched segment = fetch(nam, QUrl(QString::fromUtf8(segmentLine)));
    QCOMPARE(segment.status, 200);
    QCOMPARE(segment.body, QByteArray(4000, 'G'));

    const auto log = upstream.requests();
    QCOMPARE(log.size(), 2);
    for (const auto &request : log) {
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer s3cret"));
        QCOMPARE(request.header("X-Token"), QByteArray("t1"));
        QCOMPARE(request.header("User-Agent"), QByteArray("NimbTest/1"));
    }

    // Without the token, with an id the relay never wrote, or with another verb: refused.
    const QString token = local.path().section(QLatin1Char('/'), 1, 1);
    QVERIFY(token.size() >= 32);
    QUrl wrongToken = local;
    wrongToken.setPath(QString(local.path()).replace(token, QString(token.size(), QLatin1Char('0'))));
    QCOMPARE(fetch(nam, wrongToken).status, 403);
    QUrl unknownID = local;
    unknownID.setPath(QStringLiteral("/%1/999999/x.ts").arg(token));
    QCOMPARE(fetch(nam, unknownID).status, 404);
    QCOMPARE(fetch(nam, local, "POST").status, 405);
    QCOMPARE(upstream.requests().size(), 2);

    relay.stop();
    QVERIFY(!relay.isRunning());
    QCOMPARE(fetch(nam, local).status, 0); // connection refused
}

void TestHeaderRelay::relaysShareEachSegmentDownload()
{
    // The player's relay and a child's (the rewind buffer's ffmpeg) read the
    // same channel: each segment is downloaded once for both.
    NimbLoopbackHttpServer upstream;
    QVERIFY(upstream.listen());
    const QByteArray media = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nseg0.ts\n#EXTINF:2.0,\nseg1.ts\n";
    upstream.route("/live/index.m3u8", NimbLoopbackHttpServer::Response::ok(media, "application/vnd.apple.mpegurl"));
    // seg0 arrives slowly, so the second reader comes while it downloads.
    QByteArray seg0;
    QList<NimbLoopbackHttpServer::Response::Piece> pieces;
    for (int i = 0; i < 6; ++i) {
        pieces.append({QByteArray(128 * 1024, char('a' + i)), 150});
        seg0 += pieces.last().bytes;
    }
    auto slow = NimbLoopbackHttpServer::Response::streamed(pieces, "video/mp2t");
    slow.headers.append({"Content-Length", QByteArray::number(seg0.size())});
    upstream.route("/live/seg0.ts", slow);
    // seg1 is larger than what a reader may have queued, in the pattern the
    // readers check.
    constexpr qint64 kSeg1 = 6 * 1024 * 1024;
    QByteArray seg1(kSeg1, Qt::Uninitialized);
    for (qint64 i = 0; i < kSeg1; ++i)
        seg1[i] = patternAt(i);
    upstream.route("/live/seg1.ts", NimbLoopbackHttpServer::Response::ok(seg1, "video/mp2t"));

    const Headers headers{{"User-Agent", "NimbTest/1"}, {"Cookie", "account=1"}};
    TVHeaderRelay player;
    TVHeaderRelay child;
    const QUrl playerEntry = player.start(upstream.url("/live/index.m3u8"), headers);
    const QUrl childEntry = child.startForChild(upstream.url("/live/index.m3u8"), headers);
    QNetworkAccessManager nam;
    const auto segmentsOf = [&](const QUrl &entry) {
        QList<QUrl> out;
        for (const QByteArray &line : fetch(nam, entry).body.split('\n'))
            if (line.startsWith("http://127.0.0.1:"))
                out.append(QUrl(QString::fromUtf8(line)));
        return out;
    };
    const QList<QUrl> playerSegments = segmentsOf(playerEntry);
    const QList<QUrl> childSegments = segmentsOf(childEntry);
    QCOMPARE(playerSegments.size(), 2);
    QCOMPARE(childSegments.size(), 2);

    // Both at once: the second joins the running download.
    QNetworkReply *first = nam.get(QNetworkRequest(playerSegments[0]));
    QTRY_COMPARE_WITH_TIMEOUT(upstream.requestCount("/live/seg0.ts"), 1, 10000);
    QNetworkRequest ranged(childSegments[0]);
    ranged.setRawHeader("Range", "bytes=0-"); // as ffmpeg asks
    QNetworkReply *second = nam.get(ranged);
    QTRY_VERIFY_WITH_TIMEOUT(first->isFinished() && second->isFinished(), 20000);
    QCOMPARE(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(first->readAll(), seg0);
    QCOMPARE(second->readAll(), seg0);
    first->deleteLater();
    second->deleteLater();
    // A later reader gets the finished body.
    const Fetched again = fetch(nam, childSegments[0]);
    QCOMPARE(again.status, 200);
    QCOMPARE(again.body, seg0);
    QCOMPARE(upstream.requestCount("/live/seg0.ts"), 1);

    // A player that stops reading (paused) does not hold the buffer's ffmpeg
    // back on the same segment, and gets every byte once it reads again.
    PatternReader paused;
    paused.stopAfterHead = true;
    paused.start(playerSegments[1]);
    QTRY_VERIFY_WITH_TIMEOUT(paused.head.endsWith("\r\n\r\n"), 10000);
    QCOMPARE(paused.status(), 200);
    const RawFetch buffer = rawFetch(childSegments[1], 60000);
    QCOMPARE(buffer.status(), 200);
    QVERIFY(buffer.intact);
    QCOMPARE(buffer.bodyBytes, kSeg1);
    QCOMPARE(buffer.endError, 0);
    paused.reading = true;
    QTRY_VERIFY_WITH_TIMEOUT((paused.drain(), paused.bodyBytes == kSeg1 || !paused.intact), 60000);
    QVERIFY(paused.intact);
    QCOMPARE(upstream.requestCount("/live/seg1.ts"), 1);

    // Another account's session never gets this one's copy.
    TVHeaderRelay otherAccount;
    const QUrl otherEntry =
        otherAccount.start(upstream.url("/live/index.m3u8"), {{"User-Agent", "NimbTest/1"}, {"Cookie", "account=2"}});
    const QList<QUrl> otherSegments = segmentsOf(otherEntry);
    QCOMPARE(otherSegments.size(), 2);
    QCOMPARE(fetch(nam, otherSegments[0]).body, seg0);
    QCOMPARE(upstream.requestCount("/live/seg0.ts"), 2);
    const auto log = upstream.requests();
    QCOMPARE(log.last().header("Cookie"), QByteArray("account=2"));
}

void TestHeaderRelay::upstreamFailurePassesStatus()
{
    NimbLoopbackHttpServer upstream;
    QVERIFY(upstream.listen());
    TVHeaderRelay relay;
    const QUrl local = relay.start(upstream.url("/missing.m3u8"), {{"Cookie", "c=1"}});
    QNetworkAccessManager nam;
    QCOMPARE(fetch(nam, local).status, 404);
}

void TestHeaderRelay::stoppedPlayerHoldsUpstreamBack()
{
    // The process gets an address-space limit well above what the relay may
    // use, so a relay that buffers without bound fails here (allocation
    // failure) instead of taking the machine's memory.
    constexpr qint64 kBody = 128 * 1024 * 1024;
    constexpr qint64 kBound = 64 * 1024 * 1024;
    // At network speed, not memory speed: a reply takes its read-buffer bound
    // only once its request has started (Qt queues the bound behind the
    // start), so what arrives in that moment is read unbounded, and from a
    // loopback sender on a busy machine that moment can take a whole body.
    constexpr qint64 kUpstreamRate = 48 * 1024 * 1024;
    rlimit previous{};
    ::getrlimit(RLIMIT_AS, &previous);
    if (kMemoryMeasurable) {
        const rlimit limited{rlim_t(statusBytes("VmSize") + 1024LL * 1024 * 1024), previous.rlim_max};
        QCOMPARE(::setrlimit(RLIMIT_AS, &limited), 0);
    } else {
        qInfo("sanitizer build: the upstream must still halt; the memory bound is not measured");
    }
    const auto restoreLimit = qScopeGuard([&] { ::setrlimit(RLIMIT_AS, &previous); });

    StreamingUpstream upstream(kBody, true, kUpstreamRate);
    QVERIFY(upstream.port() != 0);
    TVHeaderRelay relay;
    const QUrl entry = relay.start(upstream.url("/live/index.m3u8"), {{"Cookie", "c=1"}});
    QNetworkAccessManager nam;
    const QUrl segment = firstRelayedSegment(nam, entry);
    QVERIFY(segment.isValid());

    const qint64 baseline = statusBytes("VmRSS");
    resetPeakMemory();
    PatternReader player;
    player.stopAfterHead = true;
    player.start(segment);
    QTRY_VERIFY(player.head.endsWith("\r\n\r\n"));
    QCOMPARE(player.status(), 200);
    QVERIFY(!player.reading);

    // The player has stopped. The upstream must come to a halt too: it has
    // nothing left to send only if the relay took the whole body in.
    qint64 last = -1;
    int still = 0;
    while (!upstream.bodyFinished() && still < 10) {
        QTest::qWait(50);
        const qint64 now = upstream.sent();
        still = now == last ? still + 1 : 0;
        last = now;
    }
    const qint64 stoppedPeak = statusBytes("VmHWM") - baseline;
    qInfo() << "upstream halted after" << upstream.sent() / 1024 << "KiB; peak growth" << stoppedPeak / 1024 << "KiB";
    QVERIFY2(!upstream.bodyFinished(), "the relay read the whole body for a player that stopped");
    QVERIFY2(!kMemoryMeasurable || stoppedPeak < kBound, qPrintable(QString::number(stoppedPeak)));

    // Resumed, the player gets every byte, in order, and memory stays bounded.
    player.reading = true;
    player.drain();
    QTRY_VERIFY_WITH_TIMEOUT((player.drain(), player.bodyBytes == kBody || !player.intact
                              || player.socket.state() == QAbstractSocket::UnconnectedState),
                             120000);
    player.drain();
    QVERIFY(player.intact);
    QCOMPARE(player.bodyBytes, kBody);
    // Too large to share, yet still one upstream request: a one-connection
    // account must not see a second.
    QCOMPARE(upstream.segmentRequests(), 1);
    const qint64 peak = statusBytes("VmHWM") - baseline;
    QVERIFY2(!kMemoryMeasurable || peak < kBound, qPrintable(QString::number(peak)));
}

void TestHeaderRelay::segmentSizeCapped_data()
{
    QTest::addColumn<bool>("announced");
    // Told up front: refused before any of it is read.
    QTest::newRow("length announced") << true;
    // Found out while streaming: the player's connection is cut once the
    // relayed bytes pass the cap, so the segment cannot pass for complete.
    QTest::newRow("length unknown") << false;
}

void TestHeaderRelay::segmentSizeCapped()
{
    QFETCH(bool, announced);
    // Past the cap by more than the relay's queue and the kernel's buffers can
    // take, so the upstream only finishes when the relay never cut it.
    const qint64 slack = TVHeaderRelay::kMaxQueuedBytes + largestSocketBuffers() + 16 * 1024 * 1024;
    StreamingUpstream upstream(TVHeaderRelay::kMaxSegmentBytes + slack, announced);
    TVHeaderRelay relay;
    const QUrl entry = relay.start(upstream.url("/live/index.m3u8"), {{"Cookie", "c=1"}});
    QNetworkAccessManager nam;
    const QUrl segment = firstRelayedSegment(nam, entry);
    QVERIFY(segment.isValid());

    const RawFetch fetched = rawFetch(segment, 120000);
    QVERIFY(!upstream.bodyFinished());
    if (announced) {
        QCOMPARE(fetched.status(), 502);
        QCOMPARE(fetched.endError, 0);
    } else {
        QCOMPARE(fetched.status(), 200);
        QVERIFY(fetched.intact);
        QVERIFY(fetched.bodyBytes <= TVHeaderRelay::kMaxSegmentBytes);
        QVERIFY2(fetched.endError == ECONNRESET, qPrintable(QStringLiteral("ended with %1 after %2 bytes")
                                                                  .arg(fetched.endError)
                                                                  .arg(fetched.bodyBytes)));
    }
}

void TestHeaderRelay::redirectsFollowedInside_data()
{
    QTest::addColumn<QString>("segment");     // the path the playlist names on the stream's origin
    QTest::addColumn<int>("status");          // what the player gets
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("streamRequests");  // requests that reached the stream's origin
    QTest::addColumn<int>("otherRequests");   // requests that reached the other origin

    QTest::newRow("same origin") << "/live/moved.ts" << 200 << QByteArray("SAME") << 3 << 0;
    QTest::newRow("to a content network") << "/live/cdn.ts" << 200 << QByteArray("CDN") << 2 << 1;
    QTest::newRow("to a content network and back") << "/live/bounce.ts" << 200 << QByteArray("BACK") << 3 << 1;
    QTest::newRow("307 keeps going") << "/live/temp.ts" << 200 << QByteArray("CDN") << 2 << 1;
    QTest::newRow("endless loop") << "/live/loop.ts" << 502 << QByteArray() << 1 + 1 + TVHeaderRelay::kMaxRedirects
                                  << 0;
    QTest::newRow("to a local file") << "/live/file.ts" << 502 << QByteArray() << 2 << 0;
}

void TestHeaderRelay::redirectsFollowedInside()
{
    QFETCH(QString, segment);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, streamRequests);
    QFETCH(int, otherRequests);

    NimbLoopbackHttpServer upstream;
    QVERIFY(upstream.listen());
    NimbLoopbackHttpServer other; // a content network on another origin
    QVERIFY(other.listen());
    const auto redirect = [](int code, const QByteArray &location) {
        NimbLoopbackHttpServer::Response r = NimbLoopbackHttpServer::Response::withStatus(code);
        r.headers.append({"Location", location});
        return r;
    };
    upstream.route("/live/index.m3u8", NimbLoopbackHttpServer::Response::ok(
                                           "#EXTM3U\n#EXTINF:1.0,\n" + segment.mid(6).toUtf8() + "\n",
                                           "application/vnd.apple.mpegurl"));
    upstream.route("/live/moved.ts", redirect(301, "/live/same.ts"));
    upstream.route("/live/same.ts", NimbLoopbackHttpServer::Response::ok("SAME", "video/mp2t"));
    upstream.route("/live/cdn.ts", redirect(302, other.url("/edge/a.ts").toEncoded()));
    upstream.route("/live/temp.ts", redirect(307, other.url("/edge/a.ts").toEncoded()));
    upstream.route("/live/bounce.ts", redirect(302, other.url("/edge/back.ts").toEncoded()));
    upstream.route("/live/back.ts", NimbLoopbackHttpServer::Response::ok("BACK", "video/mp2t"));
    upstream.route("/live/loop.ts", redirect(302, "/live/loop.ts"));
    upstream.route("/live/file.ts", redirect(302, "file:///etc/passwd"));
    other.route("/edge/a.ts", NimbLoopbackHttpServer::Response::ok("CDN", "video/mp2t"));
    other.route("/edge/back.ts", redirect(302, upstream.url("/live/back.ts").toEncoded()));

    TVHeaderRelay relay;
    const Headers headers{{"User-Agent", "NimbTest/1"}, {"Cookie", "session=s3cret"}, {"Referer", "https://site.test/"},
                          {"Authorization", "Bearer s3cret"}};
    const QUrl entry = relay.start(upstream.url("/live/index.m3u8"), headers);
    QNetworkAccessManager nam;
    const QUrl relayed = firstRelayedSegment(nam, entry);
    QVERIFY(relayed.isValid());
    const Fetched fetched = fetch(nam, relayed);
    QCOMPARE(fetched.status, status);
    if (status == 200)
        QCOMPARE(fetched.body, body);

    QCOMPARE(upstream.requests().size(), streamRequests);
    QCOMPARE(other.requests().size(), otherRequests);
    // Every hop carries the User-Agent; the stream's other headers reach its
    // own origin only until a hop has left it.
    bool leftOrigin = false;
    const auto log = upstream.requests();
    for (qsizetype i = 0; i < log.size(); ++i) {
        QCOMPARE(log[i].header("User-Agent"), QByteArray("NimbTest/1"));
        const bool afterOther = otherRequests > 0 && i == log.size() - 1 && segment == "/live/bounce.ts";
        QCOMPARE(log[i].header("Cookie").isEmpty(), afterOther);
        leftOrigin = leftOrigin || afterOther;
    }
    QCOMPARE(leftOrigin, segment == "/live/bounce.ts");
    for (const auto &request : other.requests()) {
        QCOMPARE(request.header("User-Agent"), QByteArray("NimbTest/1"));
        for (const QByteArray name : {"Cookie", "Referer", "Authorization"})
            QVERIFY2(request.header(name).isEmpty(), name.constData());
    }
}

void TestHeaderRelay::foreignHostRefused_data()
{
    QTest::addColumn<QByteArray>("hostLines"); // PORT is the relay's
    QTest::addColumn<int>("status");
    QTest::newRow("own address") << QByteArray("Host: 127.0.0.1:PORT\r\n") << 200;
    QTest::newRow("localhost, any case") << QByteArray("Host: LocalHost:PORT\r\n") << 200;
    QTest::newRow("rebound name") << QByteArray("Host: evil.test:PORT\r\n") << 403;
    QTest::newRow("other port") << QByteArray("Host: 127.0.0.1:1\r\n") << 403;
    QTest::newRow("no port") << QByteArray("Host: 127.0.0.1\r\n") << 403;
    QTest::newRow("no host") << QByteArray() << 400;
    QTest::newRow("two hosts") << QByteArray("Host: 127.0.0.1:PORT\r\nHost: 127.0.0.1:PORT\r\n") << 400;
}

void TestHeaderRelay::foreignHostRefused()
{
    QFETCH(QByteArray, hostLines);
    QFETCH(int, status);
    NimbLoopbackHttpServer upstream;
    QVERIFY(upstream.listen());
    upstream.route("/live/index.m3u8",
                   NimbLoopbackHttpServer::Response::ok("#EXTM3U\n#EXTINF:1.0,\nseg0.ts\n", "application/vnd.apple.mpegurl"));
    TVHeaderRelay relay;
    const QUrl entry = relay.start(upstream.url("/live/index.m3u8"), {{"Cookie", "c=1"}});
    hostLines.replace("PORT", QByteArray::number(entry.port()));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(entry.port()));
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET " + entry.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\n" + hostLines + "\r\n");
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll(), socket.state() == QAbstractSocket::UnconnectedState),
                             10000);
    received += socket.readAll();
    QCOMPARE(received.split(' ').value(1).toInt(), status);
    QCOMPARE(upstream.requests().size(), status == 200 ? 1 : 0);
}

// A child (ffmpeg) gets the relay's address on its command line: the address
// names nothing of the upstream one, and what it serves depends on the reply:
// a playlist (by content type or by the final path's extension) is rewritten,
// anything else passes through unchanged.
void TestHeaderRelay::childEntryFollowsTheReply_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("playlist");
    QTest::addColumn<QString>("entryName");
    QTest::newRow("MPEG-TS on an Xtream address") << "/live/alice/S3cret/7.ts" << QByteArray("video/mp2t") << false
                                                  << "stream.ts";
    QTest::newRow("HLS by content type, no extension")
        << "/play/alice/S3cret" << QByteArray("application/x-mpegURL; charset=utf-8") << true << "stream";
    QTest::newRow("HLS by extension, sent as text") << "/hls/alice/S3cret/index.m3u8" << QByteArray("text/plain")
                                                    << true << "stream.m3u8";
    QTest::newRow("long extension left out") << "/live/alice/S3cret.longsecret" << QByteArray("video/mp2t")
                                             << false << "stream";
}

void TestHeaderRelay::childEntryFollowsTheReply()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, playlist);
    QFETCH(QString, entryName);
    NimbLoopbackHttpServer upstream;
    QVERIFY(upstream.listen());
    const QString folder = path.left(path.lastIndexOf('/') + 1);
    const QByteArray body = playlist ? QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nseg0.ts\n")
                                     : QByteArray(3000, 'T');
    upstream.route(path, NimbLoopbackHttpServer::Response::ok(body, contentType));
    upstream.route(folder + "seg0.ts", NimbLoopbackHttpServer::Response::ok(QByteArray(2000, 'S'), "video/mp2t"));

    TVHeaderRelay relay;
    QUrl address = upstream.url(path);
    address.setQuery("token=T0ken");
    const QUrl local = relay.startForChild(address, {{"Cookie", "c=C00kie"}});
    QVERIFY(local.isValid());
    for (const char *secret : {"alice", "S3cret", "T0ken", "C00kie", "longsecret"})
        QVERIFY2(!local.toString().contains(secret), qPrintable(local.toString()));
    QCOMPARE(local.fileName(), entryName);

    QNetworkAccessManager nam;
    QNetworkRequest request(local);
    request.setRawHeader("Range", "bytes=0-");
    QNetworkReply *reply = nam.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const QByteArray served = reply->readAll();
    reply->deleteLater();
    if (playlist) {
        QVERIFY2(served != body, served.constData());
        const QUrl segment = firstRelayedSegment(nam, local);
        QVERIFY2(segment.isValid(), served.constData());
        QCOMPARE(fetch(nam, segment).body, QByteArray(2000, 'S'));
    } else {
        QCOMPARE(served, body);
    }
    // The stream's own request: its query and headers went upstream; an open
    // range asks for nothing and was not passed on.
    const auto first = upstream.requests().value(0);
    QCOMPARE(first.path, path);
    QCOMPARE(first.query, QString("token=T0ken"));
    QCOMPARE(first.header("Cookie"), QByteArray("c=C00kie"));
    QCOMPARE(first.header("Range"), QByteArray());
}

// A child's open-ended stream (a live channel recorded for hours) passes the
// segment cap: every byte arrives and the connection ends cleanly.
void TestHeaderRelay::childStreamIsNotCapped_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("length announced") << true;
    QTest::newRow("length unknown") << false;
}

void TestHeaderRelay::childStreamIsNotCapped()
{
    QFETCH(bool, announced);
    const qint64 length = TVHeaderRelay::kMaxSegmentBytes + 8 * 1024 * 1024;
    StreamingUpstream upstream(length, announced);
    TVHeaderRelay relay;
    const QUrl entry = relay.startForChild(upstream.url("/live/alice/S3cret/7.ts"), {{"Cookie", "c=1"}});
    QVERIFY(entry.isValid());
    const RawFetch fetched = rawFetch(entry, 120000);
    QCOMPARE(fetched.status(), 200);
    QCOMPARE(fetched.bodyBytes, length);
    QVERIFY(fetched.intact);
    QCOMPARE(fetched.endError, 0);
    QVERIFY(upstream.bodyFinished());
}

// The child's address is readable by every local user (/proc/<pid>/cmdline):
// a process of another user that uses it is refused, while this user's own
// processes are served.
void TestHeaderRelay::childSessionRefusesOtherUsers()
{
    if (::geteuid() != 0)
        QSKIP("acting as another user needs root");
    NimbLoopbackHttpServer upstream;
    QVERIFY(upstream.listen());
    upstream.route("/live/alice/S3cret/7.ts", NimbLoopbackHttpServer::Response::ok(QByteArray(3000, 'T'), "video/mp2t"));
    TVHeaderRelay relay;
    const QUrl entry = relay.startForChild(upstream.url("/live/alice/S3cret/7.ts"), {{"Cookie", "c=1"}});
    QVERIFY(entry.isValid());

    // Another user's process asks for the address and writes what it got to a pipe.
    int answer[2];
    QVERIFY(::pipe(answer) == 0);
    const QByteArray request = "GET " + entry.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:"
        + QByteArray::number(entry.port()) + "\r\n\r\n";
    NimbNobodyClient client;
    client.port = quint16(entry.port());
    client.request = request;
    client.replyFd = answer[1];
    client.closeFd = answer[0];
    const pid_t child = client.start();
    QVERIFY(child >= 0);
    ::close(answer[1]);
    // The relay answers on this thread: read without blocking it.
    ::fcntl(answer[0], F_SETFL, O_NONBLOCK);
    QByteArray reply;
    const bool ended = QTest::qWaitFor([&] {
        char buffer[4096];
        const ssize_t n = ::read(answer[0], buffer, sizeof buffer);
        if (n > 0)
            reply.append(buffer, n);
        return n == 0;
    }, 10000);
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(ended);
    QVERIFY2(reply.startsWith("HTTP/1.1 403"), reply.constData());
    QCOMPARE(upstream.requests().size(), 0);

    QNetworkAccessManager nam;
    QCOMPARE(fetch(nam, entry).status, 200);
    QCOMPARE(upstream.requests().size(), 1);
}

void TestHeaderRelay::playerServedThroughReconnectingHog_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::newRow("four other addresses") << QStringList{"127.0.10.1", "127.0.10.2", "127.0.10.3", "127.0.10.4"};
    // The player's own address: only the session token tells them apart.
    QTest::newRow("the player's address") << QStringList{"127.0.0.1"};
}

void TestHeaderRelay::playerServedThroughReconnectingHog()
{
    // Another local user holds every place of the relay with idle connections
    // and opens a new one the moment one is closed. The player's playlist and
    // segment requests are all served, also a segment whose upstream takes
    // seconds while the hog keeps reconnecting.
    QFETCH(QStringList, sources);
    NimbLoopbackHttpServer upstream;
    QVERIFY(upstream.listen());
    upstream.route("/live/index.m3u8",
                   NimbLoopbackHttpServer::Response::ok(
                       "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nseg0.ts\n#EXTINF:1.0,\nslow.ts\n",
                       "application/vnd.apple.mpegurl"));
    upstream.route("/live/seg0.ts", NimbLoopbackHttpServer::Response::ok(QByteArray(4000, 'G'), "video/mp2t"));
    auto slow = NimbLoopbackHttpServer::Response::ok(QByteArray(4000, 'S'), "video/mp2t");
    slow.delayMs = 2500;
    upstream.route("/live/slow.ts", slow);
    TVHeaderRelay relay;
    const QUrl local = relay.start(upstream.url("/live/index.m3u8"), {{"Cookie", "a=1"}});
    QVERIFY(local.isValid());

    NimbSlotHog hog(quint16(local.port()), sources, 32);
    QTRY_COMPARE_WITH_TIMEOUT(hog.established(), 32, 5000);
    QTest::qWait(200);

    QNetworkAccessManager nam;
    QStringList failed;
    for (int i = 0; i < 9; ++i) {
        const Fetched playlist = fetch(nam, local);
        QHash<QByteArray, QUrl> relayed;
        for (const QByteArray &line : playlist.body.split('\n'))
            if (line.endsWith(".ts"))
                relayed.insert(line.mid(line.lastIndexOf('/') + 1), QUrl(QString::fromUtf8(line)));
        if (playlist.status != 200 || relayed.size() != 2) {
            failed.append(QStringLiteral("playlist %1 (%2)").arg(i).arg(playlist.status));
            continue;
        }
        // One request in the middle waits for the slow upstream.
        const QByteArray name = i == 4 ? "slow.ts" : "seg0.ts";
        const Fetched segment = fetch(nam, relayed.value(name));
        if (segment.status != 200 || segment.body != QByteArray(4000, name == "slow.ts" ? 'S' : 'G'))
            failed.append(QStringLiteral("%1 %2 (%3)").arg(QString::fromLatin1(name)).arg(i).arg(segment.status));
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral(", "))));
    // The hog held its connections all along.
    QTRY_COMPARE_WITH_TIMEOUT(hog.established(), 32, 5000);
}

void TestHeaderRelay::playerServedThroughFloodingProcesses()
{
    // Three processes without the session token each keep 300 connections in
    // flight to the relay and remake them all five times a second. Every
    // playlist and segment request of the player is served all the same.
    NimbLoopbackHttpServer upstream;
    QVERIFY(upstream.listen());
    upstream.route("/live/index.m3u8",
                   NimbLoopbackHttpServer::Response::ok("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nseg0.ts\n",
                                                        "application/vnd.apple.mpegurl"));
    upstream.route("/live/seg0.ts", NimbLoopbackHttpServer::Response::ok(QByteArray(4000, 'G'), "video/mp2t"));
    TVHeaderRelay relay;
    const QUrl local = relay.start(upstream.url("/live/index.m3u8"), {{"Cookie", "a=1"}});
    QVERIFY(local.isValid());
    NimbConnectionFlood flood(quint16(local.port()), 3, 300, 200);
    QVERIFY2(flood.waitUntilRemade(2), qPrintable(flood.diagnosis()));
    const qint64 madeBefore = flood.connectionsMade();

    QNetworkAccessManager nam;
    // A failure bound only.
    const auto get = [&nam](const QUrl &url) {
        QNetworkReply *reply = nam.get(QNetworkRequest(url));
        if (!reply->isFinished())
            QSignalSpy(reply, &QNetworkReply::finished).wait(30000);
        const Fetched f{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        reply->deleteLater();
        return f;
    };
    QStringList failed;
    for (int i = 0; i < 4; ++i) {
        const Fetched playlist = get(local);
        QUrl segmentURL;
        for (const QByteArray &line : playlist.body.split('\n'))
            if (line.endsWith("seg0.ts"))
                segmentURL = QUrl(QString::fromUtf8(line));
        if (playlist.status != 200 || !segmentURL.isValid()) {
            failed.append(QStringLiteral("playlist %1 (%2)").arg(i).arg(playlist.status));
            continue;
        }
        const Fetched segment = get(segmentURL);
        if (segment.status != 200 || segment.body != QByteArray(4000, 'G'))
            failed.append(QStringLiteral("segment %1 (%2)").arg(i).arg(segment.status));
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral(", "))));
    QVERIFY2(flood.waitUntilRemade(4), qPrintable(flood.diagnosis()));
    QVERIFY(flood.connectionsMade() > madeBefore);
}

void TestHeaderRelay::childServedThroughReconnectingHog_data()
{
    QTest::addColumn<NimbLiveStreamSource::Kind>("kind");
    QTest::addColumn<QStringList>("sources");
    QTest::newRow("MPEG-TS, other addresses")
        << NimbLiveStreamSource::Kind::mpegts << QStringList{"127.0.10.1", "127.0.10.2"};
    // Every playlist refresh and segment is a new connection that has to get in.
    QTest::newRow("HLS, the child's address") << NimbLiveStreamSource::Kind::hls << QStringList{"127.0.0.1"};
}

void TestHeaderRelay::childServedThroughReconnectingHog()
{
    // The real ffmpeg copies four seconds of a live channel through a child
    // session while idle connections hold every place of the relay and reopen
    // the moment one is closed: the child's requests carry the session token,
    // so they displace the hog and are never displaced themselves.
    QFETCH(NimbLiveStreamSource::Kind, kind);
    QFETCH(QStringList, sources);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        NIMB_SKIP_MISSING("ffmpeg and ffprobe are needed (sudo apt install ffmpeg)");
    NimbLiveStreamSource::Options options;
    options.kind = kind;
    options.path = kind == NimbLiveStreamSource::Kind::hls ? QStringLiteral("/live/index.m3u8")
                                                            : QStringLiteral("/live/stream.ts");
    options.requiredHeaders = {{"Cookie", "session=1"}};
    NimbLiveStreamSource source(options);
    QVERIFY(source.listen());
    TVHeaderRelay relay;
    const QUrl entry = relay.startForChild(source.streamURL(), {{"Cookie", "session=1"}});
    QVERIFY(entry.isValid());

    NimbSlotHog hog(quint16(entry.port()), sources, 32);
    QTRY_COMPARE_WITH_TIMEOUT(hog.established(), 32, 5000);
    QTest::qWait(200);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("copy.ts"));
    QProcess child;
    child.start(ffmpeg, {"-nostdin", "-v", "error", "-y", "-i", entry.toString(QUrl::FullyEncoded), "-t", "4",
                         "-c", "copy", "-f", "mpegts", out});
    QVERIFY(child.waitForStarted());
    // The relay answers on this thread: wait without blocking it.
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 60000);
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardError().constData());
    // All four seconds: a connection cut short ends ffmpeg's input early, not in an error.
    const double seconds = nimbMediaDuration(out);
    QVERIFY2(seconds > 3.5, qPrintable(QString::number(seconds)));
    QCOMPARE(source.refusedRequests(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(hog.established(), 32, 5000);
}

NIMB_TEST_GUILESS_MAIN(TestHeaderRelay)
#include "tst_header_relay.moc"
