/*
 * Relays live media from ffmpeg processes over hand-written HTTP on 127.0.0.1. listen() has to run
 * first: the port is unknown until then, and HLS needs its playlist on disk. Each connection goes
 * through accept(), which gathers the request head, to answer(), which checks path, query and
 * headers. An MPEG-TS client then gets an ffmpeg of its own from startStreamProducer(), while an
 * HLS client gets one file that the shared ffmpeg wrote to the temporary folder.
 */
#include "NimbLiveStreamSource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include <memory>

NimbLiveStreamSource::NimbLiveStreamSource() : NimbLiveStreamSource(Options{}) {}

NimbLiveStreamSource::NimbLiveStreamSource(Options options) : m_options(std::move(options))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            accept(socket);
    });
}

NimbLiveStreamSource::~NimbLiveStreamSource()
{
    // Done here because the members still exist: each ffmpeg gets up to two seconds to stop before
    // the temporary folder is removed. m_hlsProducer is null unless listen() started HLS.
    QList<QPointer<QProcess>> producers = m_producers;
    producers.append(m_hlsProducer);
    for (const QPointer<QProcess> &producer : std::as_const(producers)) {
        if (producer) {
            producer->kill();
            producer->waitForFinished(2000);
        }
    }
}

QStringList NimbLiveStreamSource::producerInput() const
{
    // -re holds the output to real time and neither input has an end, so the process runs until
    // killed. A key frame comes at least every 12 frames, 12 / 25 = 0.48 s, so a late joiner or an
    // HLS cut, which both need one, waits only briefly.
    return {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
            QString("testsrc2=size=%1:rate=25").arg(m_options.size), "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000", "-c:v", "libx264", "-preset", "ultrafast", "-tune",
            "zerolatency", "-g", "12", "-qp", QString::number(m_options.qp), "-pix_fmt", "yuv420p", "-c:a", "aac",
            "-b:a", "64k"};
}

bool NimbLiveStreamSource::listen()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        return false;
    if (m_options.kind != Kind::hls)
        return true;
    if (!m_hlsFolder.isValid())
        return false;
    m_hlsProducer = new QProcess(this);
    m_hlsProducer->setProgram(QStandardPaths::findExecutable("ffmpeg"));
    // delete_segments keeps the folder from growing, and omit_endlist leaves out the end mark, so
    // players keep reloading the playlist.
    m_hlsProducer->setArguments(producerInput()
                                + QStringList{"-f", "hls", "-hls_time", "1", "-hls_list_size", "6",
                                              "-hls_flags", "delete_segments+omit_endlist",
                                              "-hls_segment_filename", m_hlsFolder.filePath("seg%d.ts"),
                                              m_hlsFolder.filePath("index.m3u8")});
    m_hlsProducer->setStandardErrorFile(QProcess::nullDevice());
    m_hlsProducer->start();
    if (!m_hlsProducer->waitForStarted(5000))
        return false;
    // The playlist is opened afresh at each poll because ffmpeg keeps rewriting it; a file that
    // isn't there yet counts as not ready.
    return QTest::qWaitFor(
        [this] {
            QFile playlist(m_hlsFolder.filePath("index.m3u8"));
            return playlist.open(QIODevice::ReadOnly) && playlist.readAll().count("#EXTINF") >= 2;
        },
        30000);
}

QUrl NimbLiveStreamSource::url(const QString &path) const
{
    return QUrl(QString("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

QUrl NimbLiveStreamSource::streamURL() const
{
    QUrl address = url(m_options.path);
    if (!m_options.query.isEmpty())
        address.setQuery(m_options.query);
    return address;
}

void NimbLiveStreamSource::accept(QTcpSocket *socket)
{
    socket->setParent(this);
    auto head = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
        // The head is cut right after its blank line once complete, so this ending can only mean
        // an answered request.
        if (head->endsWith("\r\n\r\n"))
            return; // already answered; ignore anything further
        head->append(socket->readAll());
        if (!head->contains("\r\n\r\n"))
            return;
        *head = head->left(head->indexOf("\r\n\r\n") + 4);
        m_heads.append(QString::fromUtf8(*head));
        answer(socket, *head);
    });
}

void NimbLiveStreamSource::answer(QTcpSocket *socket, const QByteArray &head)
{
    const auto finish = [socket](const QByteArray &status) {
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    };
    const QUrl target(QString::fromUtf8(head.split(' ').value(1)));
    const QString path = target.path();
    const QString folder = m_options.path.left(m_options.path.lastIndexOf('/') + 1);
    const bool isStream = path == m_options.path;
    // Unknown paths leave before the checks below, so they never count as refused. For a stream at
    // "/live/index.m3u8" the folder is "/live/".
    if (!isStream && (m_options.kind != Kind::hls || !path.startsWith(folder))) {
        finish("404 Not Found");
        return;
    }
    // Only the stream path needs the query: a relative segment address in a playlist resolves
    // without the playlist's own query.
    bool allowed = !isStream || m_options.query.isEmpty() || target.query() == m_options.query;
    for (auto it = m_options.requiredHeaders.cbegin(); it != m_options.requiredHeaders.cend(); ++it) {
        // Compared as raw bytes, so letter case and the single space after the colon must match.
        // The leading line break stops a match on the tail of a longer name.
        if (!head.contains("\r\n" + it.key() + ": " + it.value() + "\r\n"))
            allowed = false;
    }
    if (!allowed) {
        ++m_refused;
        finish("403 Forbidden");
        return;
    }
    if (m_options.kind == Kind::mpegts) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n");
        startStreamProducer(socket);
        return;
    }
    // On disk the playlist is index.m3u8 whatever the stream path is called; "/live/seg3.ts" gives
    // "seg3.ts". A segment ffmpeg has already deleted gets the 404 below.
    const QString name = isStream ? QStringLiteral("index.m3u8") : path.mid(folder.size());
    QFile file(m_hlsFolder.filePath(name));
    if (name.contains('/') || !file.open(QIODevice::ReadOnly)) {
        finish("404 Not Found");
        return;
    }
    const QByteArray body = file.readAll();
    const QByteArray type = isStream ? m_options.playlistContentType : QByteArray("video/mp2t");
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

void NimbLiveStreamSource::startStreamProducer(QTcpSocket *socket)
{
    auto *producer = new QProcess(socket);
    producer->setProgram(QStandardPaths::findExecutable("ffmpeg"));
    producer->setArguments(producerInput() + QStringList{"-f", "mpegts", "-"});
    producer->setStandardErrorFile(QProcess::nullDevice());
    // Output is read even when it can't be sent, or it would pile up in the process's buffer. What
    // arrives during a stall is dropped, not kept for later.
    connect(producer, &QProcess::readyReadStandardOutput, socket, [this, producer, socket] {
        const QByteArray bytes = producer->readAllStandardOutput();
        if (!m_stalled && socket->state() == QAbstractSocket::ConnectedState)
            socket->write(bytes);
    });
    connect(socket, &QTcpSocket::disconnected, producer, [producer] { producer->kill(); });
    m_producers.append(producer);
    producer->start();
}
