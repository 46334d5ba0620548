#pragma once
// One plain-http request on a socket of the calling thread, for nimbHttpSend:
// Qt's network access manager answers every request through a thread of its
// own, and on a busy host each of those hops costs more than the exchange with
// a loopback server itself. HTTP/1.1 with "Connection: close": the reply body
// by Content-Length, chunks, or until the server closes; no redirects, no
// proxy, no compression. Runs on the creating thread's event loop.
//
// Once the request is out, the reply is read from the connection's descriptor
// straight into the exchange's own buffer, in large reads: a socket object
// would first copy every byte into fresh buffers of its own, and on a large
// streamed reply those copies and their page faults cost more than the rest.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class QSocketNotifier;
class QTcpSocket;

class NimbPlainHttpExchange : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    NimbPlainHttpExchange(QUrl url, QByteArray method, Headers headers, std::optional<QByteArray> body,
                          int inactivityMs, qint64 maxReplyBytes);
    ~NimbPlainHttpExchange() override;

    void start();
    void abort();
    // Called once, right after finished(): the awaiting task resumes there
    // without another trip through the event loop. Delete the exchange later,
    // not from inside the callback.
    void setOnFinished(std::function<void()> callback) { m_onFinished = std::move(callback); }
    bool isFinished() const { return m_finished; }
    // For a reply read as it arrives: `onHead` runs once the final head is in
    // (headStatus(), headers()), then every body byte goes to `onBody` as it is
    // decoded instead of into body(). Either may abort() the exchange.
    void setOnHead(std::function<void()> callback) { m_onHead = std::move(callback); }
    void setOnBody(std::function<void(QByteArrayView)> callback) { m_onBody = std::move(callback); }
    int headStatus() const { return m_pendingStatus; }

    // After finished(): a status of 0 means the exchange failed with `error`.
    int status() const { return m_status; }
    const QByteArray &body() const { return m_body; }
    const Headers &headers() const { return m_replyHeaders; }
    QNetworkReply::NetworkError error() const { return m_error; }
    QString errorText() const { return m_errorText; }
    bool tooLarge() const { return m_tooLarge; }

    // The request's bytes (for tests of the wire form).
    QByteArray requestBytes() const;

signals:
    void finished();

private:
    enum class Stage { head, lengthBody, chunkSize, chunkData, chunkTrailer, untilClose, done };
    void onReadyRead();
    void onDisconnected();
    // After the request is written: reads go to the descriptor from here on.
    void takeOverReading();
    void readDescriptor();
    // The server closed the connection (or reset it).
    void onClosedByServer();
    void closeTransport();
    void parse();
    bool parseHead();
    void fail(QNetworkReply::NetworkError error, const QString &text);
    void complete();
    bool appendBody(QByteArrayView bytes);
    // Moves up to m_remaining buffered bytes into the body; false once it failed.
    bool takeBody();

    QUrl m_url;
    QByteArray m_method;
    Headers m_headers;
    std::optional<QByteArray> m_requestBody;
    qint64 m_maxReplyBytes;
    QTcpSocket *m_socket = nullptr; // until the request is written
    int m_descriptor = -1; // after: the connection, read directly
    QSocketNotifier *m_readable = nullptr;
    QTimer m_inactivity;
    QByteArray m_buffer;
    qsizetype m_pos = 0; // read so far in m_buffer
    Stage m_stage = Stage::head;
    qint64 m_remaining = 0;
    bool m_finished = false;
    bool m_tooLarge = false;
    int m_status = 0;
    int m_pendingStatus = 0;
    Headers m_replyHeaders;
    QByteArray m_body;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    QString m_errorText;
    std::function<void()> m_onFinished;
    std::function<void()> m_onHead;
    std::function<void(QByteArrayView)> m_onBody;
};
