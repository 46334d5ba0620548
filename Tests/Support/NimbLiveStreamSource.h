#pragma once
// A live stream over HTTP on 127.0.0.1, made by a real-time ffmpeg (a test
// picture at 25 frames a second and a tone), for tests of the recorder, the
// rewind buffer and anything else that reads live streams.
//
// - MPEG-TS (the default): each GET of the stream path starts its own ffmpeg
//   and relays its output for as long as the client stays.
// - HLS: one ffmpeg writes a live playlist of one-second segments into a
//   private folder; the stream path serves the playlist and any other name in
//   the same folder of the address serves the segment file of that name.
//
// A source may demand request header fields (on every request) and a query
// (on the stream path): a request without them gets 403. Other paths get 404.
// stall() stops sending on MPEG-TS connections while keeping them open.
//
// Threading: the thread that creates it, which must run an event loop. Create
// with an existing ffmpeg (the caller checks for it).

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

class QProcess;
class QTcpSocket;

class NimbLiveStreamSource : public QObject
{
public:
    enum class Kind { mpegts, hls };
    struct Options
    {
        Kind kind = Kind::mpegts;
        QString size = QStringLiteral("320x180");
        int qp = 23; // the video's constant quantiser: lower means more bytes
        QString path = QStringLiteral("/live.ts");
        QString query;                                 // demanded on the stream path; empty: none
        QMap<QByteArray, QByteArray> requiredHeaders;  // demanded on every request
        QByteArray playlistContentType = "application/vnd.apple.mpegurl";
    };

    NimbLiveStreamSource();
    explicit NimbLiveStreamSource(Options options);
    ~NimbLiveStreamSource() override;

    // Listens; for HLS also starts the producer and waits (at most 30 s) until
    // its playlist lists two segments. False on failure.
    bool listen();
    // "http://127.0.0.1:<port>" + path.
    QUrl url(const QString &path) const;
    // The stream's address: the stream path with the demanded query.
    QUrl streamURL() const;
    void stall() { m_stalled = true; }
    // Every request head received, as text, and how many were refused for
    // missing header fields or query.
    QStringList requestHeads() const { return m_heads; }
    int refusedRequests() const { return m_refused; }

private:
    void accept(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &head);
    void startStreamProducer(QTcpSocket *socket);
    QStringList producerInput() const;

    Options m_options;
    QTcpServer m_server;
    QTemporaryDir m_hlsFolder;
    QPointer<QProcess> m_hlsProducer;
    bool m_stalled = false;
    int m_refused = 0;
    QStringList m_heads;
    QList<QPointer<QProcess>> m_producers;
};
