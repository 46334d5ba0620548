#pragma once
// A loopback HTTP server for tests of download caps: it answers every request
// with a body that does not end (or one announced far larger than any cap),
// keeps writing on a thread of its own whatever the test's thread is doing (a
// test may block its main thread on purpose), and counts the body bytes the
// peer took from it.
//
// Writes block: once the peer stops reading, the server waits, so the count is
// what the peer read plus what the kernel's socket buffers hold (a few MiB on
// loopback). A safety stop ends the body after `stopAfterBytes`, so a client
// without a cap cannot fill the machine.
//
// Threading: the accessors may be called from any thread. The server thread
// runs from start() to the destructor and serves one connection at a time.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <thread>

class NimbEndlessHttpServer
{
public:
    struct Options
    {
        QByteArray contentType = "text/plain; charset=utf-8";
        // Repeated to make the body.
        QByteArray fill = "#EXTINF:-1 group-title=\"News\",Channel\nhttp://stream.example.test/live.ts\n";
        // Sent as "Content-Length" when not negative; otherwise the body runs
        // until the connection closes.
        qint64 announcedLength = -1;
        qint64 stopAfterBytes = qint64(1) << 30;
    };

    explicit NimbEndlessHttpServer(Options options);
    NimbEndlessHttpServer() : NimbEndlessHttpServer(Options()) { }
    ~NimbEndlessHttpServer();
    NimbEndlessHttpServer(const NimbEndlessHttpServer &) = delete;
    NimbEndlessHttpServer &operator=(const NimbEndlessHttpServer &) = delete;

    // Listens on 127.0.0.1 at a free port and starts serving; false on failure.
    bool start();
    // "http://127.0.0.1:<port>" + path.
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // Body bytes written to peers so far, over all connections.
    qint64 bytesSent() const { return m_bytesSent.load(); }
    // Connections whose request head was read.
    int requestsRead() const { return m_requests.load(); }

private:
    void serve();
    void answer(int connection);
    // Writes all of `data`; false when stopping or the peer went away. Counted
    // bytes are added to bytesSent() as they go.
    bool sendAll(int connection, const char *data, qint64 size, bool counted);

    Options m_options;
    QByteArray m_block; // `fill` repeated to a block written at a time
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<qint64> m_bytesSent{0};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};
