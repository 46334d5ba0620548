#pragma once
// A small HTTP/1.1 server for phones on the local network: serves the remote
// page and two JSON endpoints ("/api/state", "/api/cmd"), guarded by a
// four-digit code that the screen shows.
//
// Threading: a QObject living on the thread that creates it (the main thread in
// the application); every callback, signal and socket runs there. Callbacks are
// called synchronously while a request is routed.
// Guards: the code is compared in constant time; five wrong codes from one
// address lock that address out for a minute (429 with Retry-After); one hundred
// wrong codes in all rotate the code (codeRotated). Requests must name the
// advertised host (421 otherwise) and carry no foreign Origin (403). Size and
// time limits bound each connection; one request per connection.
// The remote address is never logged: it carries the code.

#include "TVPhoneRemotePage.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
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
    static constexpr int kWrongCodesBeforeLockout = 5;
    static constexpr int kWrongCodesBeforeRotation = 100;

    explicit PhoneRemoteServer(QObject *parent = nullptr);
    ~PhoneRemoteServer() override;

    bool isRunning() const;
    QString currentPIN() const;
    std::optional<QString> remoteURLString() const;
    quint16 port() const { return m_boundPort; }
    // Connections accepted and not yet closed.
    int openConnectionCount() const { return int(m_connections.size()); }

    // The IPv4 address to advertise: first up, running, non-loopback interface
    // address that is not link-local; nothing when there is none.
    static std::optional<QString> localWiFiIPv4();

    // Stops a running listener, draws a new code and listens. onReady is called
    // before start returns, with the address or the error.
    void start(quint16 preferredPort, StateProvider stateProvider, CommandHandler commandHandler,
               ReadyCallback onReady);
    void stop();

    // Where to listen and which host to advertise. The default listens on every
    // IPv4 interface and advertises localWiFiIPv4() (127.0.0.1 when none).
    // Tests use 127.0.0.1 for both.
    void setListenAddress(const QHostAddress &address, const QString &advertisedHost);
    // Time limits, shortened by tests: header time-out and lockout length.
    void setHeaderTimeoutMs(int ms) { m_headerTimeoutMs = ms; }
    void setLockoutMs(int ms) { m_lockoutMs = ms; }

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
    static HeadCheck checkRequest(const QByteArray &buffer);

    // Constant-time comparison of two codes.
    static bool codesEqual(const QString &offered, const QString &expected);

signals:
    // The code was replaced after too many wrong guesses; the screen shows the
    // new address (the open page is refused from now on).
    void codeRotated(const QString &pin, const QString &address);

private:
    struct Connection;
    struct Reply
    {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> extraHeaders;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void finish(QTcpSocket *socket, const Reply &reply);
    Reply route(Connection &connection, const QByteArray &head, const QByteArray &body);
    Reply authorizedRoute(const QByteArray &method, const QString &path,
                          const QHash<QByteArray, QByteArray> &headers, const QByteArray &body);
    static QByteArray httpResponse(const Reply &reply);
    static QString drawCode();
    void recordWrongCode(const QHostAddress &peer);

    QTcpServer *m_listener = nullptr;
    QHostAddress m_listenAddress = QHostAddress::AnyIPv4;
    QString m_advertisedHost; // empty: discover
    QString m_token;
    quint16 m_boundPort = 0;
    StateProvider m_stateProvider;
    CommandHandler m_commandHandler;
    int m_headerTimeoutMs = 10'000;
    int m_lockoutMs = 60'000;
    QHash<QTcpSocket *, Connection *> m_connections;

    struct Strikes
    {
        int wrong = 0;
        std::optional<qint64> lockedUntilMs;
    };
    QHash<QHostAddress, Strikes> m_strikes;
    int m_wrongForCode = 0;
    QElapsedTimer m_clock;
};
