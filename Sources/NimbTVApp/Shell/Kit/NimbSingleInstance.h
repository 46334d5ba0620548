#pragma once
// One NimbTV per user and library: the first process listens on a local
// socket; a later launch hands its command-line documents and links to it and
// exits, so a double-clicked playlist opens in the window already running.
//
// Socket: a Unix socket in $XDG_RUNTIME_DIR (else the temp folder) whose name
// carries the user id and a hash of the library folder, created user-only.
// A stale socket left by a crashed process is detected (nobody answers) and
// replaced.
//
// Protocol: the client writes one JSON object {"arguments": [strings]} and a
// newline; the server answers "ok\n" once it accepted the message. What
// arrives is untrusted: messages over 64 KiB, more than 64 arguments, an
// argument over 4096 characters, non-strings or malformed JSON are dropped
// (logged), and a client that stays silent is cut off after 5 s. The receiver
// still checks every argument itself (NimbTVLaunchArguments).
//
// Threading: GUI thread. Ownership: the server is a child of this object.
// Errors: listen() reports failure by returning Role::Failed (the process then
// runs on its own without forwarding).

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

class NimbSingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role { Primary, Secondary, Failed };

    static constexpr qsizetype maxMessageBytes = 64 * 1024;
    static constexpr int maxArguments = 64;
    static constexpr int maxArgumentLength = 4096;
    static constexpr int defaultClientIdleTimeoutMs = 5000;

    explicit NimbSingleInstance(QString socketName = defaultSocketName(), QObject *parent = nullptr);
    ~NimbSingleInstance() override;

    // The per-user, per-library socket path.
    static QString defaultSocketName();

    // Forwards `arguments` to a running instance (Secondary) or, when none
    // answers, starts listening (Primary).
    Role start(const QStringList &arguments, int timeoutMs = 3000);

    // Client side alone: true when a running instance acknowledged the message.
    static bool forward(const QString &socketName, const QStringList &arguments, int timeoutMs = 3000);

    // Parses one message; nullopt when it breaks any rule above.
    static std::optional<QStringList> parseMessage(const QByteArray &line);

    QString socketName() const { return m_socketName; }
    // How long a connected client may stay silent (tests shorten it).
    void setClientIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }
    bool isListening() const;

signals:
    // A valid message from another launch (possibly an empty list: "reopen").
    void argumentsReceived(const QStringList &arguments);

private:
    bool listen();
    void acceptConnection();
    void readFrom(QLocalSocket *socket);

    QString m_socketName;
    QLocalServer *m_server = nullptr;
    int m_idleTimeoutMs = defaultClientIdleTimeoutMs;
};
