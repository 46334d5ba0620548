#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests: routes by path to a handler that
// gives status, headers and body; can answer late or never; logs every request.
//
// Each connection carries one request and is closed after the answer
// ("Connection: close"). A response may also stream its body: pieces written
// one after another with delays, either until the connection closes or in
// chunked encoding, and optionally cut off mid-body. Request bodies are read by Content-Length (chunked
// request bodies are not supported). Unknown paths answer 404. A request whose
// head exceeds 64 KiB or whose body exceeds 16 MiB is answered 413 and dropped.
//
// Threading: the server and its sockets live on the thread that created it and
// handlers run there; route(), requests() and the counters are guarded by a lock
// and may be called from any thread. Create the server on a thread with a running
// event loop (the test's main thread under QTRY_* or QCoro::waitFor, or a QThread
// when the code under test blocks the main thread).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

class NimbLoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // the request target exactly as sent
        QString path;   // decoded path, without the query
        QString query;  // the query text without "?", as sent
        QList<QPair<QByteArray, QByteArray>> headers; // as sent, in order
        QByteArray body;

        // Case-insensitive header lookup; empty when absent.
        QByteArray header(const QByteArray &name) const;
    };

    struct Response
    {
        int status = 200;
        // Sent as given. A "Content-Length" here replaces the server's own (to send
        // a body shorter or longer than announced).
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int delayMs = 0;          // wait this long before answering
        bool neverAnswer = false; // keep the connection open and silent
        // Keep the connection open and silent until releaseHeld(), then answer.
        bool heldUntilReleased = false;

        // A streamed body: the head goes out at once (after delayMs), then each
        // piece after its own delay, `body` ignored. Without chunked encoding the
        // body runs until the connection closes.
        struct Piece
        {
            QByteArray bytes;
            int delayMs = 0;
        };
        QList<Piece> pieces;
        bool chunked = false; // "Transfer-Encoding: chunked", one chunk per piece
        // After the last piece the connection is reset before the body is
        // complete: the head announces more than is sent (or no final chunk).
        bool cutAfterPieces = false;

        static Response ok(QByteArray body, QByteArray contentType = "application/octet-stream");
        static Response withStatus(int code, QByteArray body = {});
        static Response streamed(QList<Piece> pieces, QByteArray contentType = "text/event-stream");
    };

    using Handler = std::function<Response(const Request &)>;

    explicit NimbLoopbackHttpServer(QObject *parent = nullptr);
    ~NimbLoopbackHttpServer() override;

    // Listens on 127.0.0.1 at a free port; false when that fails.
    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>" + path (path starts with "/").
    QUrl url(const QString &path) const;

    void route(const QString &path, Handler handler);
    void route(const QString &path, const Response &fixed);

    QList<Request> requests() const;
    int requestCount(const QString &path) const;
    void clearLog();
    // Answers every request held so far (heldUntilReleased). Server's thread.
    void releaseHeld();
    // Requests whose client closed the connection before any answer was sent
    // (held, delayed or never answered): a client that gave up waiting.
    int abandonedRequests() const;

signals:
    // Emitted on the server's thread once a request was read completely.
    void requestReceived(const QString &path);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Response &response);
    void answerStreamed(QTcpSocket *socket, const Response &response);
    void writePiece(QTcpSocket *socket, Response response, int index);

    QTcpServer *m_server = nullptr;
    mutable QMutex m_mutex;
    QHash<QString, Handler> m_routes;
    QList<Request> m_log;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, Response> m_held;     // held until releaseHeld()
    QSet<QTcpSocket *> m_unanswered;          // read, no answer sent yet
    int m_abandoned = 0;                      // guarded by m_mutex
};
