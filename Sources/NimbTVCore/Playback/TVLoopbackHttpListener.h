#pragma once
// The small HTTP/1.1 piece shared by the engine's loopback servers (the header
// relay of the playback engine and the timeshift server).
//
// TVHttpRequestParser: an incremental parser of one request head (request
// line, header fields, empty line; no bodies). It can be fed arbitrary chunks
// and reaches the same result whatever the chunking. Lines end with CR LF or a
// bare LF (CR LF only when the limits say so). The version is HTTP/1.0 or
// HTTP/1.1. Limits: a request line longer than 8 KiB gives 414, a header
// section beyond 16 KiB or 100 fields gives 431, anything malformed (folded or
// colon-less field lines, a space before the colon, control characters) gives
// 400. Each byte is looked at once, however the bytes are chunked.
// Plain value class, no threading of its own.
//
// TVLoopbackHttpListener: a listener on 127.0.0.1 at a random port. It reads
// one request head per connection with the parser and hands the request to a
// handler together with the socket; the handler answers (helpers below build
// response heads). Bad heads get a status-only reply and the connection is
// closed; the listener itself keeps serving. A connection that has not sent a
// complete head within the header time-out (10 s by default) is dropped; a
// reply that has bytes waiting and cannot hand any of them to the peer for the
// stall time-out (15 s by default: a reader that stopped) is dropped too.
// Admission: the kernel hands over a connection only once it has sent its
// first bytes (TCP_DEFER_ACCEPT, bounded by the header time-out), so
// connections held open without a word never reach the listener nor the
// queue the player's connections pass through. Every connection waiting in
// that queue is taken at once (the queue is never left to fill, which would
// drop the player's connection attempts), and the bytes it has already sent
// are read at once: a request
// whose handler marks it as carrying the session token (markAuthorized) is
// admitted before the newcomer counts against anyone. At most 32 connections
// that have not shown the token are open at once; beyond that the
// longest-open of them gives way at once, after a last read of what it sent
// (so a player's request that arrived meanwhile is served, not cut). A flood
// of other local users' connections therefore costs the player nothing but
// the time to accept and drop them. Connections marked as carrying the token
// have 32 places of their own; a 33rd is cut by its handler.
// Threading: lives on the thread that created it (the GUI thread); handlers
// run there. Ownership: sockets are children of the listener and are deleted
// once they disconnect (a handler may keep writing to a socket until then).

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

struct TVLoopbackHttpRequest
{
    QByteArray method;  // as sent (case kept)
    QByteArray target;  // as sent: path and query, never decoded
    QString path;       // percent-decoded path without the query
    QByteArray version; // "HTTP/1.0" or "HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers; // names as sent, values trimmed

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    int headerCount(const QByteArray &name) const;   // case-insensitive
    bool operator==(const TVLoopbackHttpRequest &) const = default;
};

class TVHttpRequestParser
{
public:
    enum class State { NeedMore, Complete, Failed };
    struct Limits
    {
        qsizetype maxRequestLine = 8 * 1024;   // bytes before the line end
        qsizetype maxHeaderBytes = 16 * 1024;  // all field lines with their line ends
        int maxHeaderFields = 100;
        bool allowBareLineFeed = true; // false: a line ending in LF alone gives 400
    };

    TVHttpRequestParser() = default;
    explicit TVHttpRequestParser(Limits limits) : m_limits(limits) {}

    // Feeds the next bytes. Bytes after a complete head (or after a failure)
    // are not looked at.
    State feed(QByteArrayView bytes);
    State state() const { return m_state; }
    // The request line has arrived whole (and was well formed).
    bool hasRequestLine() const { return m_haveRequestLine; }
    // 400, 414 or 431 once Failed; 0 otherwise.
    int errorStatus() const { return m_errorStatus; }
    // The parsed request once Complete.
    const TVLoopbackHttpRequest &request() const { return m_request; }
    // How many bytes of everything fed so far belong to the head (including
    // its empty line) once Complete.
    qsizetype headLength() const { return m_headLength; }
    void reset();

private:
    void fail(int status);
    void checkPartialLine();
    void finishLine();
    bool parseRequestLine(const QByteArray &line);
    bool parseFieldLine(const QByteArray &line);

    Limits m_limits;
    State m_state = State::NeedMore;
    int m_errorStatus = 0;
    bool m_haveRequestLine = false;
    QByteArray m_line;            // current line, without its LF
    qsizetype m_headerBytes = 0;  // field lines so far, with their line ends
    qsizetype m_headLength = 0;   // bytes consumed so far
    TVLoopbackHttpRequest m_request;
};

class TVLoopbackHttpListener : public QObject
{
    Q_OBJECT
public:
    using Request = TVLoopbackHttpRequest;
    using Handler = std::function<void(const Request &, QTcpSocket *)>;

    explicit TVLoopbackHttpListener(Handler handler, QObject *parent = nullptr);
    ~TVLoopbackHttpListener() override;

    // Take effect for connections accepted afterwards.
    void setHeaderTimeout(std::chrono::milliseconds timeout) { m_headerTimeout = timeout; }
    void setStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeout = timeout; }
    void setMaxConnections(int count) { m_maxConnections = count; }
    void setParserLimits(TVHttpRequestParser::Limits limits) { m_limits = limits; }

    bool listen(); // 127.0.0.1, random free port
    void close();  // stops listening and aborts every open connection
    bool isListening() const;
    quint16 port() const;
    QString errorString() const { return m_errorString; }
    int openConnectionCount() const { return int(m_connections.size()); }

    // The request read on `socket` carried the session token (the handler has
    // checked it): the connection keeps its place when a newcomer needs one.
    // False when the token's holder already has the cap of connections open
    // (readers that stopped): the handler then cuts this one.
    bool markAuthorized(QTcpSocket *socket);

    // Parses a complete request head (through the empty line); nothing when
    // it is malformed, too large or incomplete.
    static std::optional<Request> parseHead(const QByteArray &head);
    // Whether a request names this loopback server: 0 when it carries exactly
    // one Host that is 127.0.0.1:<port> or localhost:<port> (any case), 400
    // when it carries none or several, 403 for any other name (a page that had
    // a foreign name resolved to 127.0.0.1).
    static int hostCheck(const Request &request, quint16 port);
    // The standard reason phrase of the statuses the loopback servers use.
    static QByteArray reasonPhrase(int status);
    // "HTTP/1.1 <status> <reason>" + headers + "Connection: close" + empty line.
    static QByteArray responseHead(int status, const QList<QPair<QByteArray, QByteArray>> &headers);
    // "HTTP/1.1 <status> <reason>", "Content-Length: 0", "Connection: close".
    static QByteArray statusOnlyResponse(int status);
    // Ends a connection once its reply is written: the sending side is shut
    // down when the reply has left, further request bytes are read and thrown
    // away, and the socket closes when the peer does (at most 2 s after the
    // last byte left; until then the stall time-out watches a reader that
    // stopped).
    // Closing at once while request bytes are still arriving would make the
    // kernel reset the connection, and the peer could lose the reply.
    static void closeAfterReply(QTcpSocket *socket);
    // Cuts a connection with a reset: the peer sees an error, not the end of
    // a complete reply, and bytes still queued for it are dropped at once.
    static void resetConnection(QTcpSocket *socket);
    // A complete small answer, then the socket is closed.
    static void respond(QTcpSocket *socket, int status, const QByteArray &body,
                        const QByteArray &contentType = "text/plain");

signals:
    // A connection that had not shown the token gave way to a newcomer, or
    // one was dropped for not finishing its head in time (diagnostics and
    // tests).
    void connectionRefused();
    void connectionTimedOut();
    // A reply made no progress for the stall time-out and was dropped.
    void connectionStalled();

private:
    struct Connection
    {
        TVHttpRequestParser parser;
        QTimer *timer = nullptr;
        bool answered = false;
        bool authorized = false;
        quint64 acceptedOrder = 0; // smaller: open longer
    };
    void onNewConnection();
    // Reads into the parser what `socket` has sent so far (the handler may
    // run); true when anything was read.
    bool pullArrivedBytes(QTcpSocket *socket);
    // Closes the longest-open unmarked connections while more than the cap
    // are open (see the top).
    void keepUnprovenWithinCap();
    int unprovenCount() const;
    void onReadyRead(QTcpSocket *socket);
    void forget(QTcpSocket *socket);
    // Forgets the connections (but `keep`) whose peer has closed.
    void reapClosedPeers(QTcpSocket *keep = nullptr);

    Handler m_handler;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Connection> m_connections;
    std::chrono::milliseconds m_headerTimeout{10000};
    std::chrono::milliseconds m_stallTimeout{15000};
    int m_maxConnections = 32;
    quint64 m_accepted = 0;
    static constexpr int kListenBacklog = 4096;
    TVHttpRequestParser::Limits m_limits;
    QString m_errorString;
};
