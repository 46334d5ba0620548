// Health probes against servers on 127.0.0.1: the loopback HTTP fixture for
// plain replies, a streaming server that never ends its body, and a server that
// speaks TLS and plain HTTP on one port for the https -> http fallback.

#include "IPTVHealthService.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTestMain.h"
#include "NimbTimeGuard.h"

#include <QCoro/QCoroTask>

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;
using Response = NimbLoopbackHttpServer::Response;

namespace {

// Answers 200 with a video content type and then sends 4 KiB every 20 ms forever.
class EndlessStreamServer : public QTcpServer
{
public:
    EndlessStreamServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->property("answered").toBool() && socket->readAll().contains("\r\n\r\n")) {
                        socket->setProperty("answered", true);
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\n\r\n");
                        auto *timer = new QTimer(socket);
                        connect(timer, &QTimer::timeout, socket, [socket] { socket->write(QByteArray(4096, 'G')); });
                        timer->start(20);
                    }
                });
            }
        });
    }
};

// Holds every request until `gate` of them wait at once (or all that are still
// to come), then answers them together a moment later. A caller that runs fewer
// than `gate` requests at a time is never answered; one that runs more shows
// them waiting beside the others. Counts hold at any speed of the machine.
class GateServer : public QTcpServer
{
public:
    GateServer(int gate, int expected)
        : m_gate(gate)
        , m_remaining(expected)
    {
        for (QTcpServer *listener : {static_cast<QTcpServer *>(this), &second})
            connect(listener, &QTcpServer::newConnection, this, [this, listener] { accept(listener); });
    }

    // A second port on the same address, under the same gate: the network stack
    // opens at most 6 connections per host and port, so alternating the two
    // lets more than 6 probes run at once. (A second name of the loopback
    // address would do it too, but "localhost" may name ::1 first, where
    // nothing listens.)
    QTcpServer second;

    bool listenBoth() { return listen(QHostAddress::LocalHost) && second.listen(QHostAddress::LocalHost); }

    int received = 0;    // request heads read
    int mostWaiting = 0; // the most requests that waited at once

private:
    void accept(QTcpServer *listener)
    {
        while (QTcpSocket *socket = listener->nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
                socket->setProperty("head", head);
                if (socket->property("waiting").toBool() || !head.contains("\r\n\r\n"))
                    return;
                socket->setProperty("waiting", true);
                ++received;
                m_waiting << socket;
                mostWaiting = std::max(mostWaiting, int(m_waiting.size()));
                if (!m_opening && m_waiting.size() >= std::min(m_gate, m_remaining)) {
                    m_opening = true;
                    QTimer::singleShot(100, this, [this] { open(); });
                }
            });
        }
    }

    void open()
    {
        for (const QPointer<QTcpSocket> &socket : std::as_const(m_waiting)) {
            if (!socket)
                continue; // the caller gave up
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: 1\r\n"
                          "Connection: close\r\n\r\nG");
            socket->disconnectFromHost();
        }
        m_remaining -= int(m_waiting.size());
        m_waiting.clear();
        m_opening = false;
    }

    const int m_gate;
    int m_remaining;
    bool m_opening = false;
    QList<QPointer<QTcpSocket>> m_waiting;
};

// One port, two protocols: a connection whose first byte opens a TLS record is
// served over TLS, any other over plain HTTP. Answers come from a table keyed by
// "https:/path" or "http:/path"; a missing key closes the connection silently.
class DualProtocolServer : public QTcpServer
{
public:
    QSslCertificate certificate;
    QSslKey key;
    QHash<QString, QByteArray> answers; // raw HTTP responses
    QStringList log;                    // "scheme:/path" of every request head read
    QList<QByteArray> heads;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            socket->deleteLater();
            return;
        }
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] { onReadyRead(socket); });
    }

private:
    void onReadyRead(QSslSocket *socket)
    {
        if (!socket->property("decided").toBool()) {
            const QByteArray first = socket->peek(1);
            if (first.isEmpty())
                return;
            socket->setProperty("decided", true);
            if (first.at(0) == 0x16) {
                socket->startServerEncryption();
                return;
            }
        }
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", buffer);
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QString key = QString::fromLatin1(socket->isEncrypted() ? "https:" : "http:")
            + QString::fromLatin1(requestLine.value(1));
        log << key;
        heads << buffer;
        const auto it = answers.constFind(key);
        if (it == answers.cend()) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(it.value());
        socket->disconnectFromHost();
    }
};

QByteArray rawAnswer(int status, const QByteArray &contentType, const QByteArray &body = "stream")
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

IPTVHealthProbeResult probe(IPTVHealthService &service, const QString &url, const QMap<QString, QString> &headers = {},
                            const QUuid &id = QUuid::createUuid())
{
    NimbTimeGuard guard(20s, QStringLiteral("probe of ") + url);
    return QCoro::waitFor(service.probeStream(id, url, headers));
}

TVChannel iptvChannel(const QString &url, TVChannelSourceKind kind = TVChannelSourceKind::iptvStream)
{
    TVChannel channel;
    channel.id = QUuid::createUuid();
    channel.sourceKind = kind;
    channel.queryOrURL = url;
    channel.backupStreamURLStrings = {QStringLiteral("http://127.0.0.1:1/backup-never-probed")};
    return channel;
}

} // namespace

class TestIPTVHealthService : public QObject
{
    Q_OBJECT

private:
    NimbLoopbackHttpServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }
    void init() { m_server.clearLog(); }

    void verdictOfReplies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("healthy");

        const QByteArray euro = QByteArray::fromHex("e282ac");
        // 511 ASCII bytes, then a three-byte character cut after its first byte.
        const QByteArray cutCharacter = "#EXTM3U" + QByteArray(504, 'x') + euro;

        QTest::newRow("206 transport stream") << "/live.ts" << 206 << QByteArray("video/mp2t") << QByteArray("G") << true;
        QTest::newRow("web page instead of a stream") << "/live.ts" << 200
                                                      << QByteArray("Text/HTML; charset=utf-8") << QByteArray("<html>")
                                                      << false;
        QTest::newRow("no content type") << "/live" << 200 << QByteArray() << QByteArray("x") << true;
        QTest::newRow("404") << "/gone.ts" << 404 << QByteArray("video/mp2t") << QByteArray() << false;
        QTest::newRow("503") << "/busy.ts" << 503 << QByteArray("video/mp2t") << QByteArray() << false;
        QTest::newRow("upper-case .M3U8 with tag") << "/index.M3U8" << 200 << QByteArray("application/octet-stream")
                                                   << QByteArray("#EXTM3U\n#EXT-X-VERSION:3\n") << true;
        QTest::newRow("playlist tag is case-sensitive") << "/index.m3u8" << 200
                                                        << QByteArray("application/octet-stream")
                                                        << QByteArray("#extm3u\n") << false;
        QTest::newRow("playlist without text") << "/index.m3u8" << 200 << QByteArray("application/octet-stream")
                                               << QByteArray() << false;
        QTest::newRow("apple type, empty body") << "/index.m3u8" << 200
                                                << QByteArray("application/vnd.apple.mpegurl") << QByteArray() << true;
        QTest::newRow("x-mpegurl, garbage body") << "/index.m3u8" << 200 << QByteArray("audio/x-mpegURL")
                                                 << QByteArray("\xff\xfe garbage") << true;
        QTest::newRow("garbage playlist") << "/index.m3u8" << 200 << QByteArray("text/plain")
                                          << QByteArray("<html>not a playlist</html>") << false;
        QTest::newRow("tag after 512 bytes is not seen") << "/index.m3u8" << 200 << QByteArray("text/plain")
                                                         << QByteArray(600, ' ') + "#EXTM3U" << false;
        QTest::newRow("cut character: text ignored") << "/index.m3u8" << 200 << QByteArray("text/plain")
                                                     << cutCharacter << false;
        QTest::newRow("cut character: type decides") << "/index.m3u8" << 200
                                                     << QByteArray("application/x-mpegurl") << cutCharacter << true;
        QTest::newRow("playlist in the query") << "/play?file=a.m3u8" << 200 << QByteArray("text/html")
                                               << QByteArray("#EXTM3U") << true;
    }

    void verdictOfReplies()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, healthy);

        Response response = Response::withStatus(status, body);
        if (!contentType.isEmpty())
            response.headers.append({"Content-Type", contentType});
        const QString routePath = path.section(QLatin1Char('?'), 0, 0);
        m_server.route(routePath, response);

        IPTVHealthService service;
        const QUuid id = QUuid::createUuid();
        const QString url = m_server.url(routePath).toString() + (path.contains('?') ? "?" + path.section('?', 1) : "");
        const IPTVHealthProbeResult result = probe(service, url, {}, id);
        QCOMPARE(result.channelID, id);
        QCOMPARE(result.status, healthy ? TVChannelHealthStatus::healthy : TVChannelHealthStatus::dead);
        QCOMPARE(result.httpStatus, std::optional<int>(status));
        QVERIFY(result.latencyMs.has_value() && *result.latencyMs >= 0 && *result.latencyMs < 4000);
        QCOMPARE(m_server.requestCount(routePath), 1);
    }

    void unsupportedAddressesSendNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("rtmp") << "rtmp://127.0.0.1/live/stream";
        QTest::newRow("ftp") << "ftp://127.0.0.1/stream.ts";
        QTest::newRow("bare path") << "/var/media/stream.ts";
        QTest::newRow("empty") << "";
        QTest::newRow("not an address") << "http://[::1";
    }

    void unsupportedAddressesSendNothing()
    {
        QFETCH(QString, url);
        IPTVHealthService service;
        const QUuid id = QUuid::createUuid();
        QCOMPARE(probe(service, url, {}, id),
                 (IPTVHealthProbeResult{id, TVChannelHealthStatus::dead, std::nullopt, std::nullopt}));
        QCOMPARE(m_server.requests().size(), 0);
    }

    void requestHeaders()
    {
        m_server.route("/h.ts", Response::ok("G", "video/mp2t"));
        IPTVHealthService service;

        probe(service, m_server.url("/h.ts").toString());
        QCOMPARE(m_server.requests().size(), 1);
        NimbLoopbackHttpServer::Request request = m_server.requests().constFirst();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.header("Range"), QByteArray("bytes=0-1023"));
        QCOMPARE(request.header("User-Agent"), QByteArray(IPTVHealthService::kDefaultUserAgent));
        QVERIFY(request.header("Accept-Encoding").isEmpty() || request.header("Accept-Encoding").contains("gzip"));

        m_server.clearLog();
        probe(service, m_server.url("/h.ts").toString(),
              {{"user-agent", "StreamBox/2.1"}, {"Referer", "http://127.0.0.1/page"}, {"X-Empty", ""},
               {"Range", "bytes=0-1"}, {"X-Bad", "a\r\nInjected: yes"}});
        request = m_server.requests().constFirst();
        int userAgents = 0;
        for (const auto &header : request.headers) {
            if (header.first.compare("User-Agent", Qt::CaseInsensitive) == 0)
                ++userAgents;
            QVERIFY2(header.first.compare("X-Empty", Qt::CaseInsensitive) != 0, "empty header sent");
            QVERIFY2(header.first.compare("Injected", Qt::CaseInsensitive) != 0, "header injected");
        }
        QCOMPARE(userAgents, 1);
        QCOMPARE(request.header("User-Agent"), QByteArray("StreamBox/2.1"));
        QCOMPARE(request.header("Referer"), QByteArray("http://127.0.0.1/page"));
        QCOMPARE(request.header("Range"), QByteArray("bytes=0-1"));
        QVERIFY(request.header("X-Bad").isEmpty());
    }

    // Both time limits in one run, side by side: a server that never answers (no
    // progress for 4.5 s) and one whose body never ends (6 s in all).
    void timeLimitsEndInDeadWithoutStatus()
    {
        Response silent;
        silent.neverAnswer = true;
        m_server.route("/silent.ts", silent);
        EndlessStreamServer endless;
        QVERIFY(endless.listen(QHostAddress::LocalHost));

        IPTVHealthService service;
        QList<TVChannel> channels{
            iptvChannel(m_server.url("/silent.ts").toString()),
            iptvChannel(QStringLiteral("http://127.0.0.1:%1/endless.ts").arg(endless.serverPort())),
        };
        NimbTimeGuard guard(60s, QStringLiteral("time-limited probes"));
        const QList<IPTVHealthProbeResult> results = QCoro::waitFor(service.probeAll(channels, 2));
        QCOMPARE(results.size(), 2);
        // The silent one gives up first (the idle timer is coarse: about 5 %).
        QCOMPARE(results[0].channelID, channels[0].id);
        QCOMPARE(results[1].channelID, channels[1].id);
        for (const IPTVHealthProbeResult &result : results) {
            QCOMPARE(result.status, TVChannelHealthStatus::dead);
            QVERIFY(!result.httpStatus.has_value());
            QVERIFY(result.latencyMs.has_value());
        }
        QVERIFY2(*results[0].latencyMs >= 4200 && *results[0].latencyMs < 5900, qPrintable(QString::number(*results[0].latencyMs)));
        QVERIFY2(*results[1].latencyMs >= 5950 && *results[1].latencyMs < 7500, qPrintable(QString::number(*results[1].latencyMs)));
    }

    void connectionRefusedIsDeadWithLatency()
    {
        QTcpServer placeholder; // reserve a port, then free it
        QVERIFY(placeholder.listen(QHostAddress::LocalHost));
        const quint16 port = placeholder.serverPort();
        placeholder.close();
        IPTVHealthService service;
        const IPTVHealthProbeResult result = probe(service, QStringLiteral("https://127.0.0.1:%1/x.ts").arg(port));
        QCOMPARE(result.status, TVChannelHealthStatus::dead);
        QVERIFY(result.latencyMs.has_value());
        QVERIFY(!result.httpStatus.has_value());
    }

    void credentialsDetection_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("headers"); // name=value pairs
        QTest::addColumn<bool>("carries");
        QTest::newRow("plain") << "https://tv.example/a.m3u8" << QStringList{} << false;
        QTest::newRow("user agent and referer") << "https://tv.example/a.m3u8"
                                                << QStringList{"User-Agent=VLC", "referer=https://x"} << false;
        QTest::newRow("user info") << "https://me:secret@tv.example/a.m3u8" << QStringList{} << true;
        QTest::newRow("user name only") << "https://me@tv.example/a.m3u8" << QStringList{} << true;
        QTest::newRow("authorization") << "https://tv.example/a" << QStringList{"Authorization=Bearer t"} << true;
        QTest::newRow("cookie") << "https://tv.example/a" << QStringList{"cookie=s=1"} << true;
        QTest::newRow("custom token header") << "https://tv.example/a" << QStringList{"X-Token=abc"} << true;
        QTest::newRow("empty custom header is not sent") << "https://tv.example/a" << QStringList{"X-Token="}
                                                         << false;
    }

    void credentialsDetection()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, headers);
        QMap<QString, QString> map;
        for (const QString &pair : headers)
            map.insert(pair.section('=', 0, 0), pair.section('=', 1));
        QTEST(IPTVHealthService::carriesCredentials(QUrl(url), map), "carries");
    }

    void httpsFallsBackToHttpOnlyWithoutCredentials_data()
    {
        QTest::addColumn<QByteArray>("httpsAnswer"); // empty: close without answering
        QTest::addColumn<QByteArray>("httpAnswer");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<bool>("userInfo");
        QTest::addColumn<bool>("expectHttpRequest");
        QTest::addColumn<bool>("healthy");
        QTest::addColumn<int>("status"); // 0: none

        const QByteArray notFound = rawAnswer(404, "text/plain", "missing");
        const QByteArray stream = rawAnswer(200, "video/mp2t");
        QTest::newRow("404 then http stream") << notFound << stream << QStringList{} << false << true << true << 200;
        QTest::newRow("404 both ways: https result") << notFound << rawAnswer(404, "text/plain") << QStringList{}
                                                     << false << true << false << 404;
        QTest::newRow("http web page is not better") << rawAnswer(403, "text/plain")
                                                     << rawAnswer(200, "text/html") << QStringList{} << false
                                                     << true << false << 403;
        QTest::newRow("healthy https: no retry") << stream << stream << QStringList{} << false << false << true << 200;
        QTest::newRow("browser headers still fall back") << notFound << stream
                                                         << QStringList{"User-Agent=VLC", "Referer=https://a"}
                                                         << false << true << true << 200;
        QTest::newRow("authorization: no plain retry") << notFound << stream << QStringList{"Authorization=Basic eA=="}
                                                       << false << false << false << 404;
        QTest::newRow("cookie: no plain retry") << notFound << stream << QStringList{"Cookie=session=1"} << false
                                                << false << false << 404;
        QTest::newRow("user info: no plain retry") << notFound << stream << QStringList{} << true << false << false
                                                   << 404;
        QTest::newRow("no https reply: no retry") << QByteArray() << stream << QStringList{} << false << false
                                                  << false << 0;
    }

    void httpsFallsBackToHttpOnlyWithoutCredentials()
    {
        QFETCH(QByteArray, httpsAnswer);
        QFETCH(QByteArray, httpAnswer);
        QFETCH(QStringList, headers);
        QFETCH(bool, userInfo);

        QTemporaryDir dir;
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty())
            NIMB_SKIP_MISSING("openssl is not installed");
        const QString certFile = dir.filePath("cert.pem");
        const QString keyFile = dir.filePath("key.pem");
        QProcess process;
        process.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                                "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", keyFile, "-out", certFile});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);

        DualProtocolServer server;
        QFile cert(certFile), key(keyFile);
        QVERIFY(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        server.certificate = QSslCertificate(cert.readAll());
        server.key = QSslKey(key.readAll(), QSsl::Rsa);
        QVERIFY(!server.certificate.isNull() && !server.key.isNull());
        if (!httpsAnswer.isEmpty())
            server.answers.insert("https:/live.ts", httpsAnswer);
        server.answers.insert("http:/live.ts", httpAnswer);
        QVERIFY(server.listen(QHostAddress::LocalHost));

        // Trust the test certificate for this process only.
        const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = previous;
        trusting.addCaCertificate(server.certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        const auto restore = qScopeGuard([&previous] { QSslConfiguration::setDefaultConfiguration(previous); });

        QMap<QString, QString> map;
        for (const QString &pair : headers)
            map.insert(pair.section('=', 0, 0), pair.section('=', 1));
        const QString url = QStringLiteral("https://") + (userInfo ? QStringLiteral("viewer:pw@") : QString())
            + QStringLiteral("127.0.0.1:%1/live.ts").arg(server.serverPort());
        IPTVHealthService service;
        const IPTVHealthProbeResult result = probe(service, url, map);

        QFETCH(bool, expectHttpRequest);
        QFETCH(bool, healthy);
        QFETCH(int, status);
        QCOMPARE(server.log.value(0), QStringLiteral("https:/live.ts"));
        QCOMPARE(server.log.contains(QStringLiteral("http:/live.ts")), expectHttpRequest);
        QCOMPARE(result.status, healthy ? TVChannelHealthStatus::healthy : TVChannelHealthStatus::dead);
        QCOMPARE(result.httpStatus, status == 0 ? std::nullopt : std::optional<int>(status));
        QVERIFY(result.latencyMs.has_value());
    }

    void probeAllBoundsConcurrency_data()
    {
        QTest::addColumn<int>("maxConcurrency");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bound");
        QTest::newRow("0 runs one at a time") << 0 << 4 << 1;
        QTest::newRow("negative runs one at a time") << -3 << 3 << 1;
        QTest::newRow("3") << 3 << 8 << 3;
        QTest::newRow("50 runs ten") << 50 << 14 << 10;
    }

    // The server answers only once `bound` probes wait at once, so the service
    // must run that many side by side, and never more.
    void probeAllBoundsConcurrency()
    {
        QFETCH(int, maxConcurrency);
        QFETCH(int, channels);
        QFETCH(int, bound);

        GateServer server(bound, channels);
        QVERIFY(server.listenBoth());
        QList<TVChannel> list;
        for (int i = 0; i < channels; ++i) {
            list << iptvChannel(QStringLiteral("http://127.0.0.1:%1/slow.ts?n=%2")
                                    .arg(i % 2 == 0 ? server.serverPort() : server.second.serverPort())
                                    .arg(i));
        }
        list.insert(1, iptvChannel("http://127.0.0.1:1/never", TVChannelSourceKind::youtubeLive));

        IPTVHealthService service;
        QList<IPTVHealthProbeResult> seen;
        const auto onResult = [&](const IPTVHealthProbeResult &result) { seen << result; };
        NimbTimeGuard guard(60s, QStringLiteral("probeAll with %1 at a time").arg(bound));
        const QList<IPTVHealthProbeResult> results = QCoro::waitFor(service.probeAll(list, maxConcurrency, onResult));
        QCOMPARE(results.size(), channels);
        QCOMPARE(seen, results);
        QCOMPARE(server.mostWaiting, bound);
        QCOMPARE(server.received, channels); // backups and other kinds untouched
        QSet<QUuid> ids;
        for (const IPTVHealthProbeResult &result : results) {
            QCOMPARE(result.status, TVChannelHealthStatus::healthy);
            ids.insert(result.channelID);
        }
        QCOMPARE(ids.size(), channels);
    }

    void probeAllReportsInFinishingOrder()
    {
        Response slow = Response::ok("G", "video/mp2t");
        slow.delayMs = 400;
        m_server.route("/late.ts", slow);
        m_server.route("/dead.ts", Response::withStatus(404));
        const QList<TVChannel> list{iptvChannel(m_server.url("/late.ts").toString()),
                                    iptvChannel(m_server.url("/dead.ts").toString())};
        IPTVHealthService service;
        NimbTimeGuard guard(20s, QStringLiteral("probeAll order"));
        const QList<IPTVHealthProbeResult> results = QCoro::waitFor(service.probeAll(list, 2));
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0].channelID, list[1].id);
        QCOMPARE(results[0].status, TVChannelHealthStatus::dead);
        QCOMPARE(results[0].httpStatus, std::optional<int>(404));
        QCOMPARE(results[1].channelID, list[0].id);
        QCOMPARE(results[1].status, TVChannelHealthStatus::healthy);
    }

    void probeAllWithoutStreamsCallsNothing()
    {
        IPTVHealthService service;
        bool called = false;
        const QList<TVChannel> list{iptvChannel(m_server.url("/a.ts").toString(), TVChannelSourceKind::youtubeLive),
                                    iptvChannel("/media", TVChannelSourceKind::localFolder)};
        const QList<IPTVHealthProbeResult> results =
            QCoro::waitFor(service.probeAll(list, 4, [&called](const IPTVHealthProbeResult &) { called = true; }));
        QVERIFY(results.isEmpty());
        QVERIFY(!called);
        QCOMPARE(m_server.requests().size(), 0);
    }
};

NIMB_TEST_GUILESS_MAIN(TestIPTVHealthService)
#include "tst_iptv_health_service.moc"
