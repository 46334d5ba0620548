// The rewind buffer's loopback server over real TCP on 127.0.0.1: what it
// serves (playlist, segments, ranges, large files intact), what it refuses
// (token, Host, path tricks, oversize heads) while it keeps serving, the
// header time-out, the connection cap (idle connections give way to the
// player, also while they reconnect at once), and the playlist trimmed to the
// segments that still exist.

#include "NimbConnectionFlood.h"
#include "NimbSlotHog.h"
#include "NimbTestMain.h"
#include "TimeshiftLoopbackServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

using ByteRange = TimeshiftLoopbackServer::ByteRange;
Q_DECLARE_METATYPE(std::optional<ByteRange>)

namespace {

struct Reply
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    bool answered = false;
};

Reply parseReply(const QByteArray &raw)
{
    Reply reply;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    reply.answered = true;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    reply.status = statusLine.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        reply.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    reply.body = raw.mid(end + 4);
    return reply;
}

// Sends raw bytes and collects everything until the server closes.
Reply exchange(quint16 port, const QByteArray &request, int timeoutMs = 10000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray raw;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { raw += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QDeadlineTimer deadline(timeoutMs);
    while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
        QTest::qWait(5);
    raw += socket.readAll();
    return parseReply(raw);
}

// One request from the calling thread with blocking calls (no event loop
// needed): everything the server sent until it closed.
QByteArray blockingExchange(quint16 port, const QByteArray &request, int timeoutMs = 5000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(request);
    QByteArray raw;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(timeoutMs))
        raw += socket.readAll();
    return raw + socket.readAll();
}

// The same, read in small pieces with pauses between them: a player that
// takes its time over a large segment.
QByteArray slowExchange(quint16 port, const QByteArray &request, int timeoutMs = 30000)
{
    QTcpSocket socket;
    socket.setReadBufferSize(16 * 1024);
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(request);
    QByteArray raw;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const bool more = socket.waitForReadyRead(1000);
        raw += socket.readAll();
        if (!more && socket.state() != QAbstractSocket::ConnectedState)
            break;
        QThread::msleep(3);
    }
    return raw + socket.readAll();
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray playlistFor(const QList<int> &segments, int mediaSequence)
{
    QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:"
        + QByteArray::number(mediaSequence) + "\n";
    for (int n : segments)
        text += "#EXTINF:2.000000,\nseg_" + QByteArray::number(n) + ".ts\n";
    return text;
}

} // namespace

class TestTimeshiftLoopbackServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileNameRule_data();
    void fileNameRule();
    void byteRange_data();
    void byteRange();
    void trimmedPlaylist_data();
    void trimmedPlaylist();

    void servesPlaylistAndSegments();
    void ranges_data();
    void ranges();
    void largeSegmentStreamedIntact();
    void refusesAndKeepsServing_data();
    void refusesAndKeepsServing();
    void servedPlaylistListsOnlyExistingSegments();
    void slowClientDroppedWhileOthersServed();
    void idleConnectionsGiveWayToThePlayer();
    void playerServedThroughReconnectingHog_data();
    void playerServedThroughReconnectingHog();
    void playerServedThroughFloodingProcesses();
    void newSessionRevokesOldToken();
    void swappedLinkNeverServed();
    void stoppedReadersDroppedSlowReaderServed();
    void playlistFollowsFolderChanges();
    void servesWhileOwnerThreadBusy();

private:
    QByteArray get(const QString &name, const QByteArray &extraHeaders = {}, const QByteArray &method = "GET") const;

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_outside;
    QByteArray m_segment1000;
    QByteArray m_large;
    std::unique_ptr<TimeshiftLoopbackServer> m_server;
};

void TestTimeshiftLoopbackServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.filePath("session");
    m_outside = m_dir.filePath("outside");
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(QDir().mkpath(m_outside));
    writeFile(m_outside + "/secret.ts", "SECRET");
    writeFile(m_dir.filePath("secret"), "SECRET");

    m_segment1000.resize(1000);
    for (int i = 0; i < 1000; ++i)
        m_segment1000[i] = char(i % 251);
    m_large.resize(4 * 1024 * 1024);
    QRandomGenerator random(42);
    random.fillRange(reinterpret_cast<quint32 *>(m_large.data()), m_large.size() / 4);

    writeFile(m_folder + "/live.m3u8", playlistFor({1, 2, 3}, 1));
    writeFile(m_folder + "/seg_1.ts", m_segment1000);
    writeFile(m_folder + "/seg_2.ts", QByteArray());
    writeFile(m_folder + "/seg_3.ts", m_large);
    writeFile(m_folder + "/notes.txt", "not served");
    // A link out of the session folder, and one that stays inside it.
    QVERIFY(QFile::link(m_outside + "/secret.ts", m_folder + "/seg_66.ts"));
    QVERIFY(QFile::link(m_folder + "/seg_1.ts", m_folder + "/seg_77.ts"));
    // A folder that carries a segment name.
    QVERIFY(QDir().mkpath(m_folder + "/seg_88.ts"));
    // A second name for a file outside the folder, on the same device.
    QCOMPARE(::link(QFile::encodeName(m_outside + "/secret.ts").constData(),
                    QFile::encodeName(m_folder + "/seg_99.ts").constData()),
             0);
}

void TestTimeshiftLoopbackServer::init()
{
    m_server = std::make_unique<TimeshiftLoopbackServer>();
    QString error;
    const QUrl url = m_server->start(m_folder, &error);
    QVERIFY2(url.isValid() && !url.isEmpty(), qPrintable(error));
    QCOMPARE(url, m_server->playlistURL());
    QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(url.port(), int(m_server->boundPort()));
    QCOMPARE(url.path(), "/" + m_server->sessionToken() + "/live.m3u8");
    QVERIFY(m_server->isServing());
}

void TestTimeshiftLoopbackServer::cleanup()
{
    m_server.reset();
}

QByteArray TestTimeshiftLoopbackServer::get(const QString &name, const QByteArray &extraHeaders,
                                            const QByteArray &method) const
{
    return method + " /" + m_server->sessionToken().toLatin1() + "/" + name.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:"
        + QByteArray::number(m_server->boundPort()) + "\r\n" + extraHeaders + "\r\n";
}

// ---------------------------------------------------------------------------
// Pure functions

void TestTimeshiftLoopbackServer::fileNameRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("playlist") << "live.m3u8" << true;
    QTest::newRow("padded segment") << "seg_000123.ts" << true;
    QTest::newRow("one digit") << "seg_7.ts" << true;
    QTest::newRow("ten digits") << "seg_1234567890.ts" << true;
    QTest::newRow("eleven digits") << "seg_12345678901.ts" << false;
    QTest::newRow("no digits") << "seg_.ts" << false;
    QTest::newRow("letter among digits") << "seg_12a.ts" << false;
    QTest::newRow("upper-case extension") << "seg_1.TS" << false;
    QTest::newRow("other playlist") << "index.m3u8" << false;
    QTest::newRow("playlist upper-case") << "LIVE.m3u8" << false;
    QTest::newRow("folder part") << "x/seg_1.ts" << false;
    QTest::newRow("parent") << "../seg_1.ts" << false;
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("seg_\xd9\xa3.ts") << false;
    QTest::newRow("trailing NUL") << QString::fromLatin1("seg_1.ts\0", 9) << false;
    QTest::newRow("empty") << "" << false;
}

void TestTimeshiftLoopbackServer::fileNameRule()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(TimeshiftLoopbackServer::isValidTimeshiftFilename(name), valid);
}

void TestTimeshiftLoopbackServer::byteRange_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<std::optional<ByteRange>>("expected");
    const auto some = [](qint64 a, qint64 b) { return std::optional<ByteRange>(ByteRange{a, b}); };
    const std::optional<ByteRange> none;
    QTest::newRow("first hundred") << QByteArray("bytes=0-99") << qint64(1000) << some(0, 99);
    QTest::newRow("unit any case") << QByteArray("BYTES=0-99") << qint64(1000) << some(0, 99);
    QTest::newRow("spaces") << QByteArray("bytes= 0 - 99") << qint64(1000) << some(0, 99);
    QTest::newRow("open end") << QByteArray("bytes=100-") << qint64(1000) << some(100, 999);
    QTest::newRow("suffix") << QByteArray("bytes=-300") << qint64(1000) << some(700, 999);
    QTest::newRow("suffix beyond") << QByteArray("bytes=-5000") << qint64(1000) << some(0, 999);
    QTest::newRow("end clamped") << QByteArray("bytes=990-2000") << qint64(1000) << some(990, 999);
    QTest::newRow("plus sign") << QByteArray("bytes=+5-") << qint64(1000) << some(5, 999);
    QTest::newRow("first of many") << QByteArray("bytes=0-99,200-299") << qint64(1000) << some(0, 99);
    QTest::newRow("space before equals") << QByteArray("bytes =0-99") << qint64(1000) << none;
    QTest::newRow("other unit") << QByteArray("items=0-5") << qint64(1000) << none;
    QTest::newRow("nothing") << QByteArray("bytes=") << qint64(1000) << none;
    QTest::newRow("dash only") << QByteArray("bytes=-") << qint64(1000) << none;
    QTest::newRow("zero suffix") << QByteArray("bytes=-0") << qint64(1000) << none;
    QTest::newRow("no dash") << QByteArray("bytes=5") << qint64(1000) << none;
    QTest::newRow("two dashes") << QByteArray("bytes=1-2-3") << qint64(1000) << none;
    QTest::newRow("reversed") << QByteArray("bytes=50-10") << qint64(1000) << none;
    QTest::newRow("start at end") << QByteArray("bytes=1000-") << qint64(1000) << none;
    QTest::newRow("overflow") << QByteArray("bytes=99999999999999999999-") << qint64(1000) << none;
    QTest::newRow("huge end clamped") << QByteArray("bytes=0-9223372036854775807") << qint64(1000) << some(0, 999);
    QTest::newRow("empty file") << QByteArray("bytes=0-1") << qint64(0) << none;
}

void TestTimeshiftLoopbackServer::byteRange()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, length);
    QFETCH(std::optional<ByteRange>, expected);
    const auto range = TimeshiftLoopbackServer::parseByteRangeHeader(value, length);
    QCOMPARE(range.has_value(), expected.has_value());
    if (range) {
        QCOMPARE(range->first, expected->first);
        QCOMPARE(range->last, expected->last);
    }
}

void TestTimeshiftLoopbackServer::trimmedPlaylist_data()
{
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray head = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n";
    QTest::newRow("all present, unchanged") << QList<int>{4, 5} << playlistFor({4, 5}, 4) << playlistFor({4, 5}, 4);
    QTest::newRow("leading pruned, sequence raised")
        << QList<int>{6, 7} << playlistFor({4, 5, 6, 7}, 4) << playlistFor({6, 7}, 6);
    QTest::newRow("no sequence tag, one inserted")
        << QList<int>{2} << QByteArray(head + "#EXTINF:2,\nseg_1.ts\n#EXTINF:2,\nseg_2.ts\n")
        << QByteArray("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:1\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                      "#EXTINF:2,\nseg_2.ts\n");
    QTest::newRow("hole marked as discontinuity")
        << QList<int>{1, 3} << playlistFor({1, 2, 3}, 1)
        << QByteArray(head + "#EXT-X-MEDIA-SEQUENCE:1\n#EXTINF:2.000000,\nseg_1.ts\n#EXT-X-DISCONTINUITY\n"
                             "#EXTINF:2.000000,\nseg_3.ts\n");
    QTest::newRow("pruned discontinuity counted")
        << QList<int>{2} << QByteArray(head + "#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-DISCONTINUITY\n#EXTINF:2,\nseg_1.ts\n"
                                               "#EXTINF:2,\nseg_2.ts\n")
        << QByteArray("#EXTM3U\n#EXT-X-DISCONTINUITY-SEQUENCE:1\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                      "#EXT-X-MEDIA-SEQUENCE:1\n#EXTINF:2,\nseg_2.ts\n");
    QTest::newRow("CRLF kept")
        << QList<int>{2} << QByteArray("#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE:1\r\n#EXTINF:2,\r\nseg_1.ts\r\n#EXTINF:2,\r\nseg_2.ts\r\n")
        << QByteArray("#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE:2\r\n#EXTINF:2,\r\nseg_2.ts\r\n");
    QTest::newRow("names outside the rule dropped")
        << QList<int>{1} << QByteArray(head + "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2,\n../seg_1.ts\n#EXTINF:2,\nseg_1.ts\n")
        << QByteArray(head + "#EXT-X-MEDIA-SEQUENCE:1\n#EXTINF:2,\nseg_1.ts\n");
    QTest::newRow("all pruned, end tag kept")
        << QList<int>{} << QByteArray(playlistFor({3, 4}, 3) + "#EXT-X-ENDLIST\n")
        << QByteArray(head + "#EXT-X-MEDIA-SEQUENCE:5\n#EXT-X-ENDLIST\n");
    QTest::newRow("not a playlist") << QList<int>{} << QByteArray("seg_1.ts\nseg_2.ts\n")
                                    << QByteArray("seg_1.ts\nseg_2.ts\n");
    QTest::newRow("header not first") << QList<int>{} << QByteArray("seg_1.ts #EXTM3U\nseg_2.ts\n")
                                      << QByteArray("seg_1.ts #EXTM3U\nseg_2.ts\n");
    QTest::newRow("byte order mark")
        << QList<int>{2} << QByteArray("\xEF\xBB\xBF#EXTM3U\n#EXTINF:2,\nseg_1.ts\n#EXTINF:2,\nseg_2.ts\n")
        << QByteArray("\xEF\xBB\xBF#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:1\n#EXTINF:2,\nseg_2.ts\n");
}

void TestTimeshiftLoopbackServer::trimmedPlaylist()
{
    QFETCH(QList<int>, present);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    for (int n : present)
        writeFile(dir.filePath(QStringLiteral("seg_%1.ts").arg(n)), "x");
    QCOMPARE(TimeshiftLoopbackServer::playlistListingExistingSegments(input, dir.path()), expected);
}

// ---------------------------------------------------------------------------
// Over TCP

void TestTimeshiftLoopbackServer::servesPlaylistAndSegments()
{
    const quint16 port = m_server->boundPort();
    Reply reply = exchange(port, get("live.m3u8"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.headers.value("content-type"), QByteArray("application/vnd.apple.mpegurl"));
    QCOMPARE(reply.headers.value("cache-control"), QByteArray("no-cache, no-store"));
    QCOMPARE(reply.headers.value("connection"), QByteArray("close"));
    QCOMPARE(reply.body, playlistFor({1, 2, 3}, 1));
    QCOMPARE(reply.headers.value("content-length").toLongLong(), reply.body.size());

    const Reply head = exchange(port, get("live.m3u8", {}, "HEAD"));
    QCOMPARE(head.status, 200);
    QCOMPARE(head.headers, reply.headers);
    QVERIFY(head.body.isEmpty());

    // Query ignored; lower-case method accepted; "localhost" names us too.
    QCOMPARE(exchange(port, get("live.m3u8?t=1")).body, reply.body);
    QCOMPARE(exchange(port, get("live.m3u8", {}, "get")).status, 200);
    QByteArray viaLocalhost = get("seg_1.ts");
    viaLocalhost.replace("Host: 127.0.0.1:", "Host: LocalHost:");
    reply = exchange(port, viaLocalhost);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.headers.value("content-type"), QByteArray("video/mp2t"));
    QCOMPARE(reply.headers.value("cache-control"), QByteArray("public, max-age=30"));
    QCOMPARE(reply.headers.value("accept-ranges"), QByteArray("bytes"));
    QCOMPARE(reply.body, m_segment1000);
}

void TestTimeshiftLoopbackServer::ranges_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("rangeLine");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::newRow("first hundred") << "seg_1.ts" << QByteArray("Range: bytes=0-99") << 206 << qint64(0) << qint64(99);
    QTest::newRow("suffix beyond") << "seg_1.ts" << QByteArray("Range: bytes=-5000") << 206 << qint64(0) << qint64(999);
    QTest::newRow("header and unit any case") << "seg_1.ts" << QByteArray("range: BYTES=0-9") << 206 << qint64(0)
                                              << qint64(9);
    QTest::newRow("middle") << "seg_1.ts" << QByteArray("Range: bytes=500-749") << 206 << qint64(500) << qint64(749);
    QTest::newRow("start past end: whole") << "seg_1.ts" << QByteArray("Range: bytes=1000-") << 200 << qint64(0)
                                           << qint64(999);
    QTest::newRow("reversed: whole") << "seg_1.ts" << QByteArray("Range: bytes=50-10") << 200 << qint64(0)
                                     << qint64(999);
    QTest::newRow("empty file") << "seg_2.ts" << QByteArray("Range: bytes=0-9") << 200 << qint64(0) << qint64(-1);
    QTest::newRow("large file middle") << "seg_3.ts" << QByteArray("Range: bytes=1000000-3000000") << 206
                                       << qint64(1000000) << qint64(3000000);
}

void TestTimeshiftLoopbackServer::ranges()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, rangeLine);
    QFETCH(int, status);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    const QByteArray file = name == "seg_1.ts" ? m_segment1000 : name == "seg_3.ts" ? m_large : QByteArray();
    const Reply reply = exchange(m_server->boundPort(), get(name, rangeLine + "\r\n"));
    QCOMPARE(reply.status, status);
    const qint64 count = last - first + 1;
    QCOMPARE(reply.headers.value("content-length").toLongLong(), count);
    QCOMPARE(reply.body.size(), count);
    QCOMPARE(sha256(reply.body), sha256(file.mid(first, count)));
    if (status == 206)
        QCOMPARE(reply.headers.value("content-range"),
                 "bytes " + QByteArray::number(first) + "-" + QByteArray::number(last) + "/"
                     + QByteArray::number(file.size()));
    else
        QVERIFY(!reply.headers.contains("content-range"));
}

void TestTimeshiftLoopbackServer::largeSegmentStreamedIntact()
{
    // Several clients at once, so the chunked sending interleaves.
    const quint16 port = m_server->boundPort();
    QList<QTcpSocket *> sockets;
    QList<QByteArray> received(4);
    for (int i = 0; i < 4; ++i) {
        auto *socket = new QTcpSocket(this);
        sockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [&received, socket, i] { received[i] += socket->readAll(); });
        socket->connectToHost(QHostAddress::LocalHost, port);
        socket->write(get("seg_3.ts"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(sockets.cbegin(), sockets.cend(),
                                         [](QTcpSocket *s) { return s->state() == QAbstractSocket::UnconnectedState; }),
                             20000);
    for (int i = 0; i < 4; ++i) {
        const Reply reply = parseReply(received[i] + sockets[i]->readAll());
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.headers.value("content-length"), QByteArray::number(m_large.size()));
        QCOMPARE(reply.body.size(), m_large.size());
        QCOMPARE(sha256(reply.body), sha256(m_large));
    }
    qDeleteAll(sockets);
}

void TestTimeshiftLoopbackServer::refusesAndKeepsServing_data()
{
    QTest::addColumn<QByteArray>("request"); // TOKEN and PORT are filled in
    QTest::addColumn<int>("status");
    const QByteArray host = "Host: 127.0.0.1:PORT\r\n";
    const auto req = [&](const QByteArray &target, const QByteArray &extra = {}) {
        return "GET " + target + " HTTP/1.1\r\n" + host + extra + "\r\n";
    };
    QTest::newRow("wrong token") << req("/0123456789ABCDEF0123456789ABCDEF/live.m3u8") << 403;
    QTest::newRow("token prefix") << req("/TOKEN0/live.m3u8") << 403;
    QTest::newRow("no token") << req("/live.m3u8") << 404;
    QTest::newRow("token only") << req("/TOKEN/") << 404;
    QTest::newRow("sub folder") << req("/TOKEN/sub/live.m3u8") << 404;
    QTest::newRow("dot dot piece") << req("/TOKEN/../live.m3u8") << 404;
    QTest::newRow("dot dot before token") << req("/../TOKEN/live.m3u8") << 404;
    QTest::newRow("encoded dots") << req("/TOKEN/%2e%2e/secret") << 404;
    QTest::newRow("encoded slash") << req("/TOKEN/..%2Fsecret") << 404;
    QTest::newRow("encoded slash in segment") << req("/TOKEN/..%2Foutside%2Fsecret.ts") << 404;
    QTest::newRow("double encoded") << req("/TOKEN/%252e%252e%252fsecret") << 404;
    QTest::newRow("encoded NUL") << req("/TOKEN/seg_1.ts%00.ts") << 404;
    QTest::newRow("backslashes") << req("/TOKEN/..\\..\\secret") << 404;
    QTest::newRow("link out of the folder") << req("/TOKEN/seg_66.ts") << 404;
    // Opened without following links: even one that stays inside is refused.
    QTest::newRow("link inside the folder") << req("/TOKEN/seg_77.ts") << 404;
    QTest::newRow("hard link to an outside file") << req("/TOKEN/seg_99.ts") << 404;
    QTest::newRow("folder named like a segment") << req("/TOKEN/seg_88.ts") << 404;
    QTest::newRow("file outside the rule") << req("/TOKEN/notes.txt") << 404;
    QTest::newRow("pruned segment") << req("/TOKEN/seg_9.ts") << 404;
    QTest::newRow("eleven digits") << req("/TOKEN/seg_00000000001.ts") << 404;
    QTest::newRow("post") << QByteArray("POST /TOKEN/live.m3u8 HTTP/1.1\r\n" + host + "\r\n") << 405;
    QTest::newRow("foreign host") << QByteArray("GET /TOKEN/live.m3u8 HTTP/1.1\r\nHost: evil.test:PORT\r\n\r\n")
                                  << 403;
    QTest::newRow("other port") << QByteArray("GET /TOKEN/live.m3u8 HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n") << 403;
    QTest::newRow("no host") << QByteArray("GET /TOKEN/live.m3u8 HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("two hosts") << req("/TOKEN/live.m3u8", host) << 400;
    QTest::newRow("absolute target") << QByteArray("GET http://127.0.0.1:PORT/TOKEN/live.m3u8 HTTP/1.1\r\n" + host
                                                   + "\r\n")
                                     << 400;
    QTest::newRow("not HTTP") << QByteArray("\x16\x03\x01 junk\r\n\r\n") << 400;
    QTest::newRow("request line too long") << req("/TOKEN/" + QByteArray(9000, 'a')) << 414;
    QByteArray many;
    for (int i = 0; i < 101; ++i)
        many += "X-" + QByteArray::number(i) + ": 1\r\n";
    QTest::newRow("too many fields") << req("/TOKEN/live.m3u8", many) << 431;
    QTest::newRow("fields too big") << req("/TOKEN/live.m3u8", "X-Big: " + QByteArray(17000, 'b') + "\r\n") << 431;
}

void TestTimeshiftLoopbackServer::refusesAndKeepsServing()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    request.replace("TOKEN", m_server->sessionToken().toLatin1());
    request.replace("PORT", QByteArray::number(m_server->boundPort()));
    const Reply reply = exchange(m_server->boundPort(), request);
    QVERIFY(reply.answered);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.headers.value("content-length"), QByteArray("0"));
    QVERIFY(!reply.headers.contains("content-type"));
    QVERIFY(!reply.body.contains("SECRET"));
    // The server is unchanged by the bad request.
    const Reply next = exchange(m_server->boundPort(), get("seg_1.ts"));
    QCOMPARE(next.status, 200);
    QCOMPARE(next.body, m_segment1000);
}

void TestTimeshiftLoopbackServer::servedPlaylistListsOnlyExistingSegments()
{
    QTemporaryDir dir;
    for (int n = 10; n <= 14; ++n)
        writeFile(dir.filePath(QStringLiteral("seg_%1.ts").arg(n)), "ts");
    writeFile(dir.filePath("live.m3u8"), playlistFor({10, 11, 12, 13, 14}, 10));
    QVERIFY(!m_server->start(dir.path()).isEmpty());
    QCOMPARE(exchange(m_server->boundPort(), get("live.m3u8")).body, playlistFor({10, 11, 12, 13, 14}, 10));

    // The disk cap removes the oldest segments while the playlist still lists them.
    QVERIFY(QFile::remove(dir.filePath("seg_10.ts")));
    QVERIFY(QFile::remove(dir.filePath("seg_11.ts")));
    const Reply reply = exchange(m_server->boundPort(), get("live.m3u8"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, playlistFor({12, 13, 14}, 12));
    QCOMPARE(reply.headers.value("content-length").toLongLong(), reply.body.size());
    QCOMPARE(exchange(m_server->boundPort(), get("seg_10.ts")).status, 404);
}

void TestTimeshiftLoopbackServer::slowClientDroppedWhileOthersServed()
{
    m_server->setHeaderTimeout(std::chrono::milliseconds(1000));
    QVERIFY(!m_server->start(m_folder).isEmpty());

    QTcpSocket slow;
    QByteArray slowReceived;
    connect(&slow, &QTcpSocket::readyRead, this, [&] { slowReceived += slow.readAll(); });
    slow.connectToHost(QHostAddress::LocalHost, m_server->boundPort());
    QTRY_COMPARE(slow.state(), QAbstractSocket::ConnectedState);
    slow.write("GET /" + m_server->sessionToken().toLatin1() + "/live.m3u8 HTTP/1.1\r\nHost: 127");
    QElapsedTimer clock;
    clock.start();

    // Another client is served in full meanwhile.
    const Reply other = exchange(m_server->boundPort(), get("seg_1.ts"));
    QCOMPARE(other.status, 200);
    QCOMPARE(other.body, m_segment1000);

    // Trickling bytes does not extend the deadline.
    QTest::qWait(500);
    slow.write(".0.0.1");
    QTRY_COMPARE_WITH_TIMEOUT(slow.state(), QAbstractSocket::UnconnectedState, 5000);
    QVERIFY(clock.elapsed() >= 900);
    QVERIFY(slowReceived.isEmpty());
}

void TestTimeshiftLoopbackServer::idleConnectionsGiveWayToThePlayer()
{
    const quint16 port = m_server->boundPort();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 32; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE(socket->state(), QAbstractSocket::ConnectedState);
        socket->write("GET /"); // an unfinished head keeps it open
        idle.push_back(std::move(socket));
    }
    QTest::qWait(200); // let the server accept all 32

    // The player is served: its request carries the token, so it needs no
    // place of theirs (at most the connection open longest gave way to it
    // before its request was read).
    const Reply reply = exchange(port, get("seg_1.ts"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, m_segment1000);
    for (size_t i = 1; i < idle.size(); ++i)
        QCOMPARE(idle[i]->state(), QAbstractSocket::ConnectedState);
    // Another connection without the token: the one open longest gives way.
    auto newcomer = std::make_unique<QTcpSocket>();
    newcomer->connectToHost(QHostAddress::LocalHost, port);
    QTRY_COMPARE(newcomer->state(), QAbstractSocket::ConnectedState);
    newcomer->write("GET /");
    idle.push_back(std::move(newcomer));
    QTRY_COMPARE_WITH_TIMEOUT(idle.front()->state(), QAbstractSocket::UnconnectedState, 3000);
    for (size_t i = 1; i < idle.size(); ++i)
        QCOMPARE(idle[i]->state(), QAbstractSocket::ConnectedState);
}

void TestTimeshiftLoopbackServer::playerServedThroughReconnectingHog_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::newRow("four other addresses") << QStringList{"127.0.9.1", "127.0.9.2", "127.0.9.3", "127.0.9.4"};
    // The player's own address: only the session token tells them apart.
    QTest::newRow("the player's address") << QStringList{"127.0.0.1"};
}

void TestTimeshiftLoopbackServer::playerServedThroughReconnectingHog()
{
    // Another local user holds every place with idle connections and opens a
    // new one the moment one is closed. The player's requests (the playlist,
    // a small segment, and a large one read slowly while the hog keeps
    // reconnecting) are all served in full.
    QFETCH(QStringList, sources);
    const quint16 port = m_server->boundPort();
    NimbSlotHog hog(port, sources, 32);
    QTRY_COMPARE_WITH_TIMEOUT(hog.established(), 32, 5000);
    QTest::qWait(200);

    QStringList failed;
    for (int i = 0; i < 18; ++i) {
        const QString name = i == 8 ? "seg_3.ts" : i % 2 == 0 ? "live.m3u8" : "seg_1.ts";
        const Reply reply = parseReply(name == "seg_3.ts" ? slowExchange(port, get(name)) : blockingExchange(port, get(name)));
        const bool whole = name == "live.m3u8"  ? reply.body.startsWith("#EXTM3U")
                         : name == "seg_1.ts" ? reply.body == m_segment1000
                                              : sha256(reply.body) == sha256(m_large);
        if (reply.status != 200 || !whole)
            failed.append(QStringLiteral("%1 %2 (%3)").arg(i).arg(name).arg(reply.status));
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral(", "))));
    // The hog held every place all along.
    QTRY_COMPARE_WITH_TIMEOUT(hog.established(), 32, 5000);
}

void TestTimeshiftLoopbackServer::playerServedThroughFloodingProcesses()
{
    // Three processes without the session token each keep 300 connections in
    // flight and remake them all five times a second. Every one of the
    // player's requests is served in full all the same.
    const quint16 port = m_server->boundPort();
    NimbConnectionFlood flood(port, 3, 300, 200);
    QVERIFY2(flood.waitUntilRemade(2), qPrintable(flood.diagnosis()));
    const qint64 madeBefore = flood.connectionsMade();

    QStringList failed;
    for (int i = 0; i < 8; ++i) {
        const QString name = i % 2 == 0 ? "live.m3u8" : "seg_1.ts";
        const Reply reply = parseReply(blockingExchange(port, get(name), 30000));
        const bool whole = name == "live.m3u8" ? reply.body.startsWith("#EXTM3U") : reply.body == m_segment1000;
        if (reply.status != 200 || !whole)
            failed.append(QStringLiteral("%1 %2 (%3)").arg(i).arg(name).arg(reply.status));
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral(", "))));
    // The flood went on all along.
    QVERIFY2(flood.waitUntilRemade(4), qPrintable(flood.diagnosis()));
    QVERIFY(flood.connectionsMade() > madeBefore);
}

void TestTimeshiftLoopbackServer::newSessionRevokesOldToken()
{
    const QString oldToken = m_server->sessionToken();
    QCOMPARE(oldToken.size(), 32);
    const QUrl url = m_server->start(m_folder);
    QVERIFY(!url.isEmpty());
    const QString newToken = m_server->sessionToken();
    QVERIFY(newToken != oldToken);
    QCOMPARE(exchange(m_server->boundPort(), get("live.m3u8")).status, 200);
    QByteArray stale = get("live.m3u8");
    stale.replace(newToken.toLatin1(), oldToken.toLatin1());
    QCOMPARE(exchange(m_server->boundPort(), stale).status, 403);

    const quint16 port = m_server->boundPort();
    m_server->stop();
    m_server->stop(); // twice is harmless
    QVERIFY(!m_server->isServing());
    QVERIFY(m_server->playlistURL().isEmpty());
    QVERIFY(m_server->sessionToken().isEmpty());
    QCOMPARE(m_server->boundPort(), quint16(0));
    QVERIFY(!exchange(port, stale, 2000).answered);
}

void TestTimeshiftLoopbackServer::swappedLinkNeverServed()
{
    // One name flips between a segment of the folder and a link to a file
    // outside it, as fast as the disk allows, while clients keep asking for
    // it: what is checked must be what is opened.
    QTemporaryDir dir;
    const QString folder = dir.filePath("session");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(!m_server->start(folder).isEmpty());
    const QByteArray segment = QFile::encodeName(folder + "/seg_5.ts");
    const QByteArray link = QFile::encodeName(folder + "/.link");
    const QByteArray file = QFile::encodeName(folder + "/.file");
    const QByteArray secret = QFile::encodeName(m_outside + "/secret.ts");
    const QByteArray good(4096, 'g');
    writeFile(folder + "/seg_5.ts", good);

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        while (!stop) {
            ::unlink(link.constData());
            if (::symlink(secret.constData(), link.constData()) == 0)
                ::rename(link.constData(), segment.constData());
            const int fd = ::open(file.constData(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
            if (fd >= 0) {
                const bool written = ::write(fd, good.constData(), size_t(good.size())) == good.size();
                ::close(fd);
                if (written)
                    ::rename(file.constData(), segment.constData());
            }
            ++swaps;
        }
    });

    const quint16 port = m_server->boundPort();
    const QByteArray request = get("seg_5.ts");
    constexpr int kClients = 4;
    constexpr int kRequests = 800;
    std::atomic<int> served{0};
    std::atomic<int> refused{0};
    std::atomic<int> leaked{0};
    std::atomic<int> other{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&] {
            for (int i = 0; i < kRequests; ++i) {
                const Reply reply = parseReply(blockingExchange(port, request));
                if (reply.body.contains("SECRET"))
                    ++leaked;
                else if (reply.status == 200 && reply.body == good)
                    ++served;
                else if (reply.status == 404)
                    ++refused;
                else
                    ++other;
            }
            ++finished;
        });
    QTRY_COMPARE_WITH_TIMEOUT(finished.load(), kClients, 120000);
    for (std::thread &client : clients)
        client.join();
    stop = true;
    swapper.join();
    qInfo() << "served" << served << "refused" << refused << "swaps" << swaps;
    QCOMPARE(leaked.load(), 0);
    QCOMPARE(other.load(), 0);
    QCOMPARE(served + refused, kClients * kRequests);
    QVERIFY(served > 0);
    QVERIFY(refused > 0);
}

void TestTimeshiftLoopbackServer::stoppedReadersDroppedSlowReaderServed()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("session");
    QVERIFY(QDir().mkpath(folder));
    // Larger than what the kernel's socket buffers take in, so a reader that
    // stops leaves the reply waiting.
    QByteArray big(16 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);
    writeFile(folder + "/seg_1.ts", big);
    m_server->setMaxConnections(4);
    // Long enough that a slow reader on a starved machine (the sanitizer
    // build beside other work) still takes bytes within it.
    m_server->setStallTimeout(std::chrono::milliseconds(10000));
    QVERIFY(!m_server->start(folder).isEmpty());
    const quint16 port = m_server->boundPort();

    // Readers that take a little and then stop hold every place.
    std::vector<std::unique_ptr<QTcpSocket>> stopped;
    for (int i = 0; i < 4; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setReadBufferSize(16 * 1024);
        socket->connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE(socket->state(), QAbstractSocket::ConnectedState);
        socket->write(get("seg_1.ts"));
        QTRY_VERIFY(socket->bytesAvailable() > 0);
        stopped.push_back(std::move(socket));
    }
    // They read nothing more, so their sockets only learn from the kernel
    // that the server has dropped them.
    const auto allDropped = [&] {
        return std::all_of(stopped.cbegin(), stopped.cend(), [](const auto &s) {
            tcp_info info {};
            socklen_t size = sizeof info;
            return ::getsockopt(int(s->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) == 0
                && info.tcpi_state == TCP_CLOSE;
        });
    };
    QVERIFY(!allDropped());
    // A new reader is turned away while they hold every place, and served in
    // full once the server has dropped them.
    QCOMPARE(exchange(port, get("seg_1.ts")).status, 0);
    QTRY_VERIFY_WITH_TIMEOUT(allDropped(), 60000);
    const Reply next = exchange(port, get("seg_1.ts"), 60000);
    QCOMPARE(next.status, 200);
    QCOMPARE(sha256(next.body), sha256(big));

    // A reader that is slow but keeps taking bytes is never cut, and gets the
    // tail of the reply too.
    QTcpSocket slow;
    slow.setReadBufferSize(1024 * 1024);
    slow.connectToHost(QHostAddress::LocalHost, port);
    QTRY_COMPARE(slow.state(), QAbstractSocket::ConnectedState);
    slow.write(get("seg_1.ts"));
    QByteArray received;
    QDeadlineTimer deadline(120000);
    while (slow.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        QTest::qWait(200);
        received += slow.readAll();
    }
    received += slow.readAll();
    const Reply reply = parseReply(received);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.size(), big.size());
    QCOMPARE(sha256(reply.body), sha256(big));
}

void TestTimeshiftLoopbackServer::playlistFollowsFolderChanges()
{
    // The playlist is kept in memory between requests; every kind of change
    // ffmpeg or the disk cap makes to the folder must show at the next one.
    QTemporaryDir dir;
    const QString folder = dir.filePath("session");
    QVERIFY(QDir().mkpath(folder));
    for (int n = 10; n <= 13; ++n)
        writeFile(folder + QStringLiteral("/seg_%1.ts").arg(n), "ts");
    const auto publish = [&](const QByteArray &text) {
        // Written aside and renamed over, as ffmpeg's muxer does.
        writeFile(folder + "/live.m3u8.tmp", text);
        QVERIFY(QFile::rename(folder + "/live.m3u8.tmp", folder + "/live.m3u8")
                || (QFile::remove(folder + "/live.m3u8") && QFile::rename(folder + "/live.m3u8.tmp", folder + "/live.m3u8")));
    };
    publish(playlistFor({10, 11, 12}, 10));
    QVERIFY(!m_server->start(folder).isEmpty());
    const quint16 port = m_server->boundPort();
    const auto served = [&] { return exchange(port, get("live.m3u8")).body; };
    // Each change below comes after the folder has been quiet for a while, so
    // the copy in memory is the one that must notice it.
    const auto settle = [&] {
        QTest::qWait(150);
        served();
    };

    QCOMPARE(served(), playlistFor({10, 11, 12}, 10));
    settle();
    QCOMPARE(served(), playlistFor({10, 11, 12}, 10));

    QVERIFY(QFile::remove(folder + "/seg_10.ts"));
    QCOMPARE(served(), playlistFor({11, 12}, 11));
    settle();

    publish(playlistFor({11, 12, 13}, 11));
    QCOMPARE(served(), playlistFor({11, 12, 13}, 11));
    settle();

    // A listed segment replaced by a link to an outside file drops out.
    QVERIFY(QFile::link(m_outside + "/secret.ts", folder + "/link.tmp"));
    QVERIFY(QFile::remove(folder + "/seg_12.ts"));
    QVERIFY(QFile::rename(folder + "/link.tmp", folder + "/seg_12.ts"));
    QByteArray hole = playlistFor({11}, 11) + "#EXT-X-DISCONTINUITY\n#EXTINF:2.000000,\nseg_13.ts\n";
    QCOMPARE(served(), hole);
    settle();

    // Rewritten in place with the same length.
    QByteArray changed = playlistFor({11, 12, 13}, 11);
    changed.replace("#EXTINF:2.000000,\nseg_13", "#EXTINF:3.000000,\nseg_13");
    writeFile(folder + "/live.m3u8", changed);
    hole.replace("#EXTINF:2.000000,\nseg_13", "#EXTINF:3.000000,\nseg_13");
    QCOMPARE(served(), hole);
}

void TestTimeshiftLoopbackServer::servesWhileOwnerThreadBusy()
{
    // The thread that owns the server (the GUI thread in the application)
    // runs no event loop while it waits here; the player is served anyway.
    const quint16 port = m_server->boundPort();
    const QByteArray request = get("seg_1.ts");
    QByteArray raw;
    std::thread player([&] { raw = blockingExchange(port, request); });
    player.join();
    const Reply reply = parseReply(raw);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, m_segment1000);
}

NIMB_TEST_GUILESS_MAIN(TestTimeshiftLoopbackServer)
#include "tst_timeshift_loopback_server.moc"
