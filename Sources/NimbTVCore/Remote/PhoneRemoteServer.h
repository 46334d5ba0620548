#pragma once
// A small HTTP/1.1 server for phones on the local network: serves the remote
// page and two JSON endpoints ("/api/state", "/api/cmd"), guarded by a
// four-digit code that the screen shows.
//
// Threading: a QObject living on the thread that creates it (the main thread in
// the application); every callback, signal and socket runs there. Callbacks are
// called synchronously while a request is routed.
// Guards (one request per connection):
// - Framing is strict: lines end in CR LF, no folded or colon-less field lines,
//   no space before a colon, no control characters, HTTP/1.0 or 1.1 only, one
//   Host and at most one Origin (400 otherwise); each byte is parsed once as it
//   arrives. Requests must name the advertised host (421) and carry no foreign
//   Origin (403). HEAD is answered like GET, with the head alone.
// - Size and time: request line 8 KiB (414), head 16 KiB / 100 fields (431),
//   body 64 KiB (413). The request line must arrive within 2 s and the whole
//   request (head and body) within 10 s of connecting (408), so a trickled
//   request is cut off; a reply the peer does not take is dropped 10 s later.
// - Connections: 256 at once, 16 of them from one address (503 beyond the
//   address's share). When all 256 are open, a newcomer takes the place of a
//   connection from an address that has not shown the right code: one of the
//   address holding the most places, the longest open first, unless the
//   newcomer's own (unpaired) address holds as many. Connections of an address
//   that has shown the code are never cut to make room, so many addresses
//   holding idle connections (and reconnecting at once) cannot shut a phone
//   out; only when every place is held by paired addresses is a newcomer
//   refused (503).
// - Codes: compared in constant time. Only a request that carries a wrong code
//   counts against it (no code: 401; an unknown path: 404, uncounted; a code of
//   one of the last starts, from a page left open since: 401, uncounted). Five
//   wrong codes from one address lock that address out for a minute (429 with
//   Retry-After). Ten wrong codes a minute in all exhaust the server's budget:
//   until the minute has passed, a request from any address that has not shown
//   the right code since the start is answered 429 without its code being
//   looked at (so guessing from ever new addresses learns nothing), while a
//   phone already paired keeps working. One hundred wrong codes against one
//   code, from whatever address and however far apart (a right code does not
//   renew the allowance), switch the remote off (switchedOff): it pairs again
//   only when started again, with a new code that the phone must read again.
//   So a guesser gets at most 100 of the 9000 codes checked per code drawn,
//   whether or not a phone is paired meanwhile.
// The remote address is never logged: it carries the code.

#include "TVPhoneRemotePage.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

class QSocketNotifier;
class QTcpServer;
class QTimer;

enum class PhoneRemoteServerError {
    ListenFailed,   // the port could not be bound
    NoAddress,      // the listener is up but no remote address could be formed
};
QString phoneRemoteServerErrorDescription(PhoneRemoteServerError error);

struct PhoneRemoteReadyResult
{
    std::optional<QString> address;             // set on success
    std::optional<PhoneRemoteServerError> error; // set on failure
    QString errorDetail;                         // system text for ListenFailed
    bool operator==(const PhoneRemoteReadyResult &) const = default;
};

class PhoneRemoteServer final : public QObject
{
    Q_OBJECT
public:
    using StateProvider = std::function<PhoneRemoteStateSnapshot()>;
    using CommandHandler = std::function<PhoneRemoteStateSnapshot(const PhoneRemoteCommand &)>;
    using ReadyCallback = std::function<void(const PhoneRemoteReadyResult &)>;

    static constexpr int kMaxRequestLine = 8 * 1024;
    static constexpr int kMaxHeaderBytes = 16 * 1024;
    static constexpr int kMaxHeaderFields = 100;
    static constexpr int kMaxBody = 64 * 1024;
    static constexpr int kMaxConnections = 256;
    static constexpr int kMaxConnectionsPerAddress = 16;
    static constexpr int kRequestLineTimeoutMs = 2'000;
    static constexpr int kWrongCodesBeforeLockout = 5;
    static constexpr int kWrongCodesPerMinute = 10;
    static constexpr int kWrongCodesBeforeSwitchOff = 100;

    explicit PhoneRemoteServer(QObject *parent = nullptr);
    ~PhoneRemoteServer() override;

    bool isRunning() const;
    QString currentPIN() const;
    std::optional<QString> remoteURLString() const;
    quint16 port() const { return m_boundPort; }
    // Connections accepted and not yet closed.
    int openConnectionCount() const { return int(m_connections.size()); }
    // Request bytes the server has looked at while reading requests, over all
    // connections: at most twice what arrived, however it was chunked.
    qint64 requestBytesExamined() const { return m_bytesExamined; }
    // How many times the state's reply has been written out since the start:
    // once per state that differs from the one before.
    int stateRepliesWritten() const { return m_stateRepliesWritten; }

    // The IPv4 address to advertise: first up, running, non-loopback interface
    // address that is not link-local; nothing when there is none.
    static std::optional<QString> localWiFiIPv4();

    // Stops a running listener, draws a new code and listens. onReady is called
    // before start returns, with the address or the error.
    void start(quint16 preferredPort, StateProvider stateProvider, CommandHandler commandHandler,
               ReadyCallback onReady);
    void stop();

    // Where to listen and which host to advertise. The default listens on every
    // IPv4 interface and advertises localWiFiIPv4() (127.0.0.1 when none), found
    // once per start.
    // Tests use 127.0.0.1 for both.
    void setListenAddress(const QHostAddress &address, const QString &advertisedHost);
    // Time limits, shortened by tests: the whole request, the request line,
    // the lockout and the span over which wrong codes are budgeted.
    void setHeaderTimeoutMs(int ms) { m_headerTimeoutMs = ms; }
    void setRequestLineTimeoutMs(int ms) { m_requestLineTimeoutMs = ms; }
    void setLockoutMs(int ms) { m_lockoutMs = ms; }
    void setWrongCodeWindowMs(int ms) { m_wrongCodeWindowMs = ms; }
    // Milliseconds on a steady clock for every time-out, lockout and budget;
    // tests step their own. Unset: the time since the server was created.
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }
    // Load tests and benchmarks: a load generator's connections all come from
    // one address where as many phones would come from as many addresses.
    void setMaxConnectionsPerAddress(int count) { m_maxConnectionsPerAddress = count; }

    // How far the bytes gathered on a connection make a request: more bytes are
    // needed, the request is complete (head ends at headEnd, the body is
    // bodyLength bytes after the blank line), or it is refused with `status`.
    struct HeadCheck
    {
        enum class State { NeedMore, Complete, Refused } state = State::NeedMore;
        int status = 0;
        qsizetype headEnd = -1;
        qint64 bodyLength = 0;
        bool operator==(const HeadCheck &) const = default;
    };
    // The same reading the server does, over bytes that arrived at once.
    static HeadCheck checkRequest(const QByteArray &buffer);

    // Constant-time comparison of two codes.
    static bool codesEqual(const QString &offered, const QString &expected);

    // The text shown on the computer when the remote switched itself off.
    static QString switchedOffMessage();

signals:
    // The remote stopped itself after kWrongCodesBeforeSwitchOff wrong codes
    // against its code; `message` says so in the user's language.
    void switchedOff(const QString &message);

private:
    class RequestReader;
    class Listener;
    struct Connection;
    struct Reply
    {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> extraHeaders;
        // The whole reply with its body, written beforehand (head and body as
        // httpResponse writes them); sent as it is unless the head alone goes.
        QByteArray whole;
    };

    // Starts watching a connection for what it sends next.
    void watchReadable(Connection &connection);
    // A new non-blocking connection from the listener.
    void accept(int fd, const QHostAddress &peer);
    void onReadable(int fd);
    void onWritable(int fd);
    void sweep();
    void drop(int fd);
    void finish(int fd, const Reply &reply);
    Reply route(Connection &connection);
    Reply authorizedRoute(const QByteArray &method, const QString &path, const QByteArray &body);
    static QByteArray httpResponse(const Reply &reply, bool withBody);
    // Tells a connection there is no room for it ("503 Busy"), without waiting.
    static void sendBusy(int fd);
    QString drawCode() const;
    qint64 nowMs() const;
    // Frees a place for a newcomer from `peer` when all are taken; false when
    // no connection should give way to it.
    bool makeRoomFor(const QHostAddress &peer);
    void recordWrongCode(const QHostAddress &peer);
    bool overBudget();

    QTcpServer *m_listener = nullptr;
    QHostAddress m_listenAddress = QHostAddress::AnyIPv4;
    QString m_advertisedHost; // empty: discover at each start
    QString m_host;           // the host advertised by the running server
    QString m_token;
    quint16 m_boundPort = 0;
    StateProvider m_stateProvider;
    // The last state sent and its whole reply (head and body), sent again
    // while the state is the same: the bytes are written once per change.
    std::optional<PhoneRemoteStateSnapshot> m_lastState;
    QByteArray m_lastStateJson;
    QByteArray m_lastStateReply;
    int m_stateRepliesWritten = 0;
    CommandHandler m_commandHandler;
    int m_headerTimeoutMs = 10'000;
    int m_requestLineTimeoutMs = kRequestLineTimeoutMs;
    int m_lockoutMs = 60'000;
    int m_wrongCodeWindowMs = 60'000;
    int m_maxConnectionsPerAddress = kMaxConnectionsPerAddress;
    // Deadlines are looked at this often while connections are open.
    static constexpr int kSweepMs = 50;
    // How long a refused peer may go on sending before it is cut off.
    static constexpr int kDrainMs = 2'000;
    QTimer *m_sweep = nullptr;
    QHash<int, Connection *> m_connections; // by descriptor
    QList<QSocketNotifier *> m_spareNotifiers;
    QHash<QHostAddress, int> m_connectionsPerAddress;
    qint64 m_bytesExamined = 0;
    quint64 m_accepted = 0; // connections accepted so far

    struct Strikes
    {
        int wrong = 0;
        std::optional<qint64> lockedUntilMs;
    };
    QHash<QHostAddress, Strikes> m_strikes;
    std::deque<qint64> m_wrongCodeTimes; // within the budget window, oldest first
    QSet<QHostAddress> m_paired;         // addresses that showed the right code
    int m_wrongForCode = 0;              // wrong codes offered since the code was drawn
    // Codes of the last starts: a page left open since still polls with one.
    QStringList m_retiredCodes;
    static constexpr int kRetiredCodesKept = 8;
    QElapsedTimer m_clock;
    std::function<qint64()> m_nowMs;
};
