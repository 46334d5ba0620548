#pragma once
// One NimbTV per user and library: the first process listens on a local
// socket; a later launch hands its command-line documents and links to it and
// exits, so a double-clicked playlist opens in the window already running.
//
// Election: the primary is the process that holds an advisory lock (flock) on
// "<socket name>.lock" for its whole life; the kernel drops the lock when the
// process ends, however it ends. Only the lock holder listens, and it replaces
// whatever is left at the socket's path. A launch that finds the lock taken
// never listens: it hands its message over, retrying while the primary is
// still starting (its event loop may be busy for seconds before it answers),
// for up to the hand-off time-out; it takes the lock over when the primary
// ends meanwhile. The lock file is never removed (removing it would let two
// processes hold locks on two different files).
//
// Socket: a Unix socket whose name carries the user id and a hash of the
// library folder, created user-only, in runtimeDirectory(): $XDG_RUNTIME_DIR
// when it is a folder of this user closed to everyone else, else a folder of
// our own under the user's cache folder, created with mode 0700. Both ends
// check the other's user id (SO_PEERCRED): the server drops a connection from
// another user, the client sends nothing to a server of another user.
//
// Protocol: the client writes one JSON object {"arguments": [strings]} and a
// newline; the server answers "ok\n" once it accepted the message. What
// arrives is untrusted: messages over 64 KiB, more than 64 arguments, an
// argument over 4096 characters, non-strings or malformed JSON are dropped
// (logged), and a client that stays silent is cut off after 5 s. The receiver
// still checks every argument itself (NimbTVLaunchArguments). A launch with
// more documents than one message holds sends them in batches, one connection
// each, in order; each batch arrives as its own argumentsReceived. A batch
// already acknowledged is not sent again when a later one must be retried. An
// argument no message may carry (over 4096 characters) is left out, logged.
//
// Threading: the object belongs to the GUI thread, and argumentsReceived is
// emitted there. The server runs on a thread of its own, so a launch gets its
// answer as soon as the message arrives, even while the primary's event loop
// is still busy starting up; the message then waits for that loop. The lock is
// held until the object is destroyed.
// Errors: start() reports Role::Failed when this process cannot take part
// (no usable runtime folder, no lock file, or the lock holder's listen
// failing); the process then runs on its own without forwarding, and the
// library store's own lock keeps it from writing a library another process
// owns. A primary that holds the lock but never answered within the hand-off
// time is Role::Unanswered: a second window could not save, so the launch
// ends instead (its documents were not handed over, which it says).

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

#include <atomic>

class QLocalServer;
class QLocalSocket;
class QThread;

class NimbSingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role { Primary, Secondary, Failed, Unanswered };

    static constexpr qsizetype maxMessageBytes = 64 * 1024;
    static constexpr int maxArguments = 64;
    static constexpr int maxArgumentLength = 4096;
    static constexpr int defaultClientIdleTimeoutMs = 5000;
    // How long a later launch keeps trying to reach a primary that holds the lock.
    static constexpr int defaultHandOffTimeoutMs = 15000;

    explicit NimbSingleInstance(QString socketName = defaultSocketName(), QObject *parent = nullptr);
    ~NimbSingleInstance() override;

    // The per-user, per-library socket path in runtimeDirectory(); empty when
    // there is no usable runtime folder.
    static QString defaultSocketName();
    // $XDG_RUNTIME_DIR when it is usable, else our own folder (created, mode
    // 0700); empty when neither can be had.
    static QString runtimeDirectory();

    // Takes the lock and listens (Primary), or hands `arguments` to the process
    // holding it (Secondary); see the election above.
    Role start(const QStringList &arguments, int handOffTimeoutMs = defaultHandOffTimeoutMs);

    // Whether a live process holds this name's lock: a launch that is only
    // going to hand its documents over can tell before it opens a display.
    static bool isHeldElsewhere(const QString &socketName = defaultSocketName());

    // Client side alone: true when a running instance of this user acknowledged
    // every batch of the arguments within `timeoutMs`.
    static bool forward(const QString &socketName, const QStringList &arguments, int timeoutMs = 3000);

    // The messages that carry `arguments`, in order: each within the argument
    // count and byte size a message may have; arguments over the length limit
    // are left out. Never empty: one empty message when nothing is left to hand
    // over (a reopen request).
    static QList<QStringList> batches(const QStringList &arguments);

    // Parses one message; nullopt when it breaks any rule above.
    static std::optional<QStringList> parseMessage(const QByteArray &line);

    QString socketName() const { return m_socketName; }
    QString lockPath() const { return m_socketName + QStringLiteral(".lock"); }
    // How long a connected client may stay silent (tests shorten it).
    void setClientIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }
    bool isListening() const { return m_listening; }
    bool holdsLock() const { return m_lockFd >= 0; }

signals:
    // A valid message from another launch (possibly an empty list: "reopen").
    void argumentsReceived(const QStringList &arguments);

private:
    enum class LockResult { Taken, HeldElsewhere, Unavailable };
    LockResult takeLock();
    bool listen();
    void stopListening();
    void acceptConnections(QLocalServer *server);
    void readFrom(QLocalSocket *socket);
    // Sends batches from `*sent` on, advancing it past each acknowledged one;
    // true when all were acknowledged before `deadline`.
    static bool forwardBatches(const QString &socketName, const QList<QStringList> &batches, qsizetype *sent,
                               const QDeadlineTimer &deadline);
    static bool forwardOne(const QString &socketName, const QByteArray &line, const QDeadlineTimer &deadline);

    QString m_socketName;
    QThread *m_thread = nullptr;
    QObject *m_serverAnchor = nullptr; // lives on m_thread; parent of the server
    bool m_listening = false;
    std::atomic<int> m_idleTimeoutMs = defaultClientIdleTimeoutMs;
    int m_lockFd = -1;
};
