/*
 * Lets one process per socket name serve the others: a file lock decides which launch is the
 * primary, and a local socket carries the arguments of later launches to it. start() tries the
 * lock; the winner listens, while the others send their arguments as JSON lines and wait for an
 * acknowledgement of each. The server lives on a thread of its own, so it answers even while the
 * GUI thread is busy starting up, and what it receives is emitted later on this object's thread.
 * The lock must be held before listening, because listening removes whatever socket is at the
 * path.
 */
#include "NimbSingleInstance.h"

#include "NimbAppLogger.h"
#include "NimbPaths.h"
#include "NimbPrivateFolder.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A sender counts a batch as handed over only after reading these three bytes.
const QByteArray ack = "ok\n";
// Pause between two attempts to reach a primary that is still starting.
constexpr int kHandOffRetryMs = 50;
// Longest wait for one acknowledgement when the lock cannot be used at all.
constexpr int kLockUnavailableForwardMs = 3000;

void logWarning(const QString &message)
{
    NimbAppLogger::shared(QStringLiteral("NimbTV")).warn(message, QStringLiteral("instance"));
}

QString systemError(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// True when the process at the other end of a connected Unix socket runs as
// this process's user.
bool peerIsThisUser(qintptr descriptor)
{
    // The kernel supplies these credentials, recorded when the peer connected or began to listen.
    // A failed call or an answer of another size counts as a different user.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return false;
    return credentials.uid == ::geteuid();
}

// Our own runtime folder under the user's cache folder, created with mode 0700
// (a folder of ours with wider rights is closed again). Empty when it cannot
// be had as a private folder.
QString ownRuntimeFolder()
{
    const QString folder = NimbPaths::cacheDirectory() + QStringLiteral("/Quenvaris/runtime");
    if (const auto error = NimbPrivateFolder::ensure(folder)) {
        logWarning(QStringLiteral("Cannot use the runtime folder %1: %2").arg(folder, systemError(*error)));
        return QString();
    }
    return folder;
}

} // namespace

NimbSingleInstance::NimbSingleInstance(QString socketName, QObject *parent)
    : QObject(parent), m_socketName(std::move(socketName))
{
}

NimbSingleInstance::~NimbSingleInstance()
{
    // The socket goes before the lock. The other way round, a new primary could already have made
    // its socket at this path, and this cleanup would remove it.
    stopListening(); // removes the socket file
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

QString NimbSingleInstance::runtimeDirectory()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty()) {
        // A relative path would depend on the working directory, so two launches could look for
        // each other in different places.
        if (QDir::isAbsolutePath(xdg) && NimbPrivateFolder::isPrivate(xdg))
            return QDir::cleanPath(xdg);
        logWarning(QStringLiteral("XDG_RUNTIME_DIR (%1) is not a private folder of this user; using our own").arg(xdg));
    }
    return ownRuntimeFolder();
}

// The name holds the user id and 12 hex digits of a hash of the suite directory, so launches with
// different suite directories do not meet. Hashing keeps the name short however long that
// directory is, which matters because Unix socket paths have a small fixed limit. An empty result
// makes start() return Failed.
QString NimbSingleInstance::defaultSocketName()
{
    const QString dir = runtimeDirectory();
    if (dir.isEmpty())
        return QString();
    const QByteArray library = NimbPaths::suiteDirectory().toUtf8();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(library, QCryptographicHash::Sha256).toHex().left(12));
    return QDir(dir).filePath(QStringLiteral("nimbtv-%1-%2.sock").arg(::geteuid()).arg(hash));
}

// Each round tries the lock before the socket, so if the holder ends while this launch waits, this
// launch becomes the primary. Secondary means that every batch was acknowledged, Unanswered that a
// holder exists but time ran out.
NimbSingleInstance::Role NimbSingleInstance::start(const QStringList &arguments, int handOffTimeoutMs)
{
    if (m_socketName.isEmpty()) {
        logWarning(QStringLiteral("No runtime folder for the single-instance socket; running on our own"));
        return Role::Failed;
    }
    // Clamped because QDeadlineTimer takes -1 as "never expires". With 0 the lock is still tried
    // once.
    const QDeadlineTimer deadline(std::max(handOffTimeoutMs, 0));
    const QList<QStringList> messages = batches(arguments);
    // Kept across rounds so that acknowledged batches are not sent again: if 2 of 3 went through,
    // the next round starts with the third. A batch whose acknowledgement was lost is repeated, so
    // the primary can receive it twice.
    qsizetype sent = 0;
    for (;;) {
        switch (takeLock()) {
        case LockResult::Taken:
            // Also when a primary took some batches and ended: this launch
            // opens all its documents; those already imported count as present.
            return listen() ? Role::Primary : Role::Failed;
        case LockResult::Unavailable:
            // Without a usable lock nothing tells whether a primary exists, but one may still
            // answer on the socket. It gets a single attempt with its own time limit, not the
            // caller's.
            return forwardBatches(m_socketName, messages, &sent, QDeadlineTimer(kLockUnavailableForwardMs))
                       ? Role::Secondary
                       : Role::Failed;
        case LockResult::HeldElsewhere:
            break;
        }
        // A live process holds the lock: it listens already, or will once it
        // gets there. Its answer may take as long as its start-up.
        if (forwardBatches(m_socketName, messages, &sent, deadline))
            return Role::Secondary;
        if (deadline.hasExpired())
            break;
        QThread::msleep(kHandOffRetryMs);
    }
    logWarning(QStringLiteral("NimbTV is running but did not answer within %1 s; %2 of %3 batches were handed over")
                   .arg(handOffTimeoutMs / 1000.0)
                   .arg(sent)
                   .arg(messages.size()));
    return Role::Unanswered;
}

// A probe that creates nothing: without O_CREAT a missing lock file fails to open and counts as
// not held. The answer describes only that moment. A lock held by this same process also counts,
// since flock treats a separately opened descriptor as another holder.
bool NimbSingleInstance::isHeldElsewhere(const QString &socketName)
{
    if (socketName.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(socketName + QStringLiteral(".lock"));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0)
        return false;
    // A shared lock is refused only while a primary holds its exclusive one;
    // taken, it is given back at once.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

NimbSingleInstance::LockResult NimbSingleInstance::takeLock()
{
    if (m_lockFd >= 0)
        return LockResult::Taken;
    const QByteArray path = QFile::encodeName(lockPath());
    // The lock lasts as long as this open file, so O_CLOEXEC keeps started programs from
    // inheriting it and holding it on. O_NOFOLLOW makes the open fail when the last part of the
    // path is a symbolic link.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        logWarning(QStringLiteral("Cannot open the single-instance lock %1: %2").arg(lockPath(), systemError(errno)));
        return LockResult::Unavailable;
    }
    struct stat st {};
    // Checked on the descriptor, not the path, so the file examined is the very one that gets
    // locked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        logWarning(QStringLiteral("The single-instance lock %1 is not a file of this user").arg(lockPath()));
        ::close(fd);
        return LockResult::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close() may overwrite errno, and the value tells a held lock from a
        // real failure.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return LockResult::HeldElsewhere;
        logWarning(QStringLiteral("Cannot lock %1: %2").arg(lockPath(), systemError(error)));
        return LockResult::Unavailable;
    }
    m_lockFd = fd;
    return LockResult::Taken;
}

// Builds the server on its own thread and waits for the result. The blocking call is what makes it
// sound to capture `error` by reference and to read m_listening right afterwards.
bool NimbSingleInstance::listen()
{
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("nimbtv-instance"));
    // Made without a parent because Qt does not move an object with a parent to another thread. As
    // the server's parent and the context of its calls, it keeps the server's work on m_thread.
    m_serverAnchor = new QObject;
    m_serverAnchor->moveToThread(m_thread);
    m_thread->start();
    QString error;
    QMetaObject::invokeMethod(
        m_serverAnchor,
        [this, &error] {
            // The lock is ours, so nobody else serves this name: whatever is at
            // the path was left behind by a process that has ended.
            QLocalServer::removeServer(m_socketName);
            auto *server = new QLocalServer(m_serverAnchor);
            // Has to be set before listen(), which creates the socket file with the access asked
            // for here.
            server->setSocketOptions(QLocalServer::UserAccessOption);
            if (!server->listen(m_socketName)) {
                error = server->errorString();
                delete server;
                return;
            }
            connect(server, &QLocalServer::newConnection, m_serverAnchor, [this, server] { acceptConnections(server); });
            m_listening = true;
        },
        Qt::BlockingQueuedConnection);
    if (!m_listening) {
        logWarning(QStringLiteral("Single-instance socket unavailable: %1").arg(error));
        stopListening();
        return false;
    }
    return true;
}

// Does nothing when no thread exists, so repeated calls are fine. It must not run on the server's
// thread: the blocking call below would wait for itself.
void NimbSingleInstance::stopListening()
{
    if (!m_thread)
        return;
    // Deleted on its own thread: the server closes and removes the socket file.
    QObject *anchor = std::exchange(m_serverAnchor, nullptr);
    // Blocks so that the deletion is finished before quit() ends the event loop that carries it
    // out.
    QMetaObject::invokeMethod(anchor, [anchor] { delete anchor; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete std::exchange(m_thread, nullptr);
    m_listening = false;
}

// On the server's thread.
void NimbSingleInstance::acceptConnections(QLocalServer *server)
{
    // One newConnection signal can stand for several waiting connections, so the queue is emptied
    // each time.
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        if (!peerIsThisUser(socket->socketDescriptor())) {
            logWarning(QStringLiteral("Refused a connection from another user to the single-instance socket"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The extra byte lets readFrom() see that the limit has been passed; with a buffer of
        // exactly the limit, a message without a newline would just stop there.
        socket->setReadBufferSize(maxMessageBytes + 1);
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        // Nothing restarts this timer when data arrives, so it limits the whole connection. The
        // abort leads to the disconnected signal, which deletes the socket and, with it, this
        // timer.
        idle->start(m_idleTimeoutMs.load());
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came in before readyRead was connected may not be announced again, so they
        // are read here.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

// On the server's thread.
void NimbSingleInstance::readFrom(QLocalSocket *socket)
{
    // A connection carries one message; once it has been taken or refused, later readyRead signals
    // are ignored.
    if (socket->property("nimbDone").toBool())
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxMessageBytes) {
            logWarning(QStringLiteral("Dropped an oversized message from another launch"));
            socket->setProperty("nimbDone", true);
            socket->abort();
        }
        return;
    }
    // A line over the limit comes back with more than maxMessageBytes bytes, and parseMessage()
    // refuses it by its size.
    const QByteArray line = socket->readLine(maxMessageBytes + 1);
    socket->setProperty("nimbDone", true);
    const std::optional<QStringList> arguments = parseMessage(line);
    if (!arguments) {
        logWarning(QStringLiteral("Dropped a malformed message from another launch"));
        socket->abort();
        return;
    }
    // Acknowledged before delivery: it tells the sender that the message was well formed and
    // accepted, not that anything has been opened. The sender can therefore exit without waiting
    // for the GUI thread.
    socket->write(ack);
    socket->flush();
    socket->disconnectFromServer();
    // Delivered on the GUI thread, whenever its event loop gets to it.
    QMetaObject::invokeMethod(
        this, [this, received = *arguments] { emit argumentsReceived(received); }, Qt::QueuedConnection);
}

// One bad element refuses the whole message, so the caller never gets part of a list. An empty
// array is valid and stands for a launch without arguments.
std::optional<QStringList> NimbSingleInstance::parseMessage(const QByteArray &line)
{
    if (line.size() > maxMessageBytes || !line.endsWith('\n'))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue value = doc.object().value(QStringLiteral("arguments"));
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    if (array.size() > maxArguments)
        return std::nullopt;
    QStringList arguments;
    for (const QJsonValue &v : array) {
        if (!v.isString() || v.toString().size() > maxArgumentLength)
            return std::nullopt;
        arguments << v.toString();
    }
    return arguments;
}

QList<QStringList> NimbSingleInstance::batches(const QStringList &arguments)
{
    // {"arguments":[ ... ]} and the newline around the arguments' own bytes.
    static const qsizetype envelope =
        QJsonDocument(QJsonObject{{QStringLiteral("arguments"), QJsonArray()}}).toJson(QJsonDocument::Compact).size()
        + 1;
    // Starts with one empty batch, so a launch without arguments still sends a message.
    QList<QStringList> messages{QStringList()};
    // The envelope comes to 17 bytes: 16 for {"arguments":[]} and 1 for the newline.
    qsizetype bytes = envelope;
    for (const QString &argument : arguments) {
        // The same limit in the same unit as in parseMessage(), which would otherwise refuse the
        // whole batch because of this argument.
        if (argument.size() > maxArgumentLength) {
            logWarning(QStringLiteral("Left out an argument of %1 characters: longer than a launch may hand over")
                           .arg(argument.size()));
            continue;
        }
        // Its JSON string with the comma before it.
        const qsizetype cost = QJsonDocument(QJsonArray{argument}).toJson(QJsonDocument::Compact).size() - 2 + 1;
        // For a.txt the array ["a.txt"] is 9 bytes, so the cost is 9 - 2 + 1 = 8. The first
        // argument has no comma, so two of them count as 17 + 8 + 8 = 33 while the real line has
        // 32; the sum errs on the high side. The test for a non-empty batch keeps empty ones from
        // being added before a large argument.
        if (!messages.last().isEmpty() && (messages.last().size() >= maxArguments || bytes + cost > maxMessageBytes)) {
            messages << QStringList();
            bytes = envelope;
        }
        messages.last() << argument;
        bytes += cost;
    }
    return messages;
}

// Sends without touching the lock; true only when every batch was acknowledged before the one
// shared deadline.
bool NimbSingleInstance::forward(const QString &socketName, const QStringList &arguments, int timeoutMs)
{
    qsizetype sent = 0;
    return forwardBatches(socketName, batches(arguments), &sent, QDeadlineTimer(std::max(timeoutMs, 1)));
}

bool NimbSingleInstance::forwardBatches(const QString &socketName, const QList<QStringList> &messages,
                                        qsizetype *sent, const QDeadlineTimer &deadline)
{
    while (*sent < messages.size()) {
        const QJsonObject message{{QStringLiteral("arguments"), QJsonArray::fromStringList(messages.at(*sent))}};
        const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
        if (!forwardOne(socketName, line, deadline))
            return false;
        // Counted only after the acknowledgement, so on failure the caller's count names the batch
        // to resume with.
        ++*sent;
    }
    return true;
}

// Opens a new connection for each batch, since the receiving side reads one message per
// connection.
bool NimbSingleInstance::forwardOne(const QString &socketName, const QByteArray &line, const QDeadlineTimer &deadline)
{
    // At least 1 ms, so an expired deadline gives a brief wait; a negative value would make Qt's
    // wait calls block without limit.
    const auto remaining = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), 1)); };
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(remaining()))
        return false;
    if (!peerIsThisUser(socket.socketDescriptor())) {
        logWarning(QStringLiteral("The single-instance socket %1 is served by another user; nothing was sent")
                       .arg(socketName));
        return false;
    }
    socket.write(line);
    if (!socket.waitForBytesWritten(remaining()))
        return false;
    QByteArray reply;
    // The reply may arrive in pieces. The loop ends with three bytes, at the deadline or when the
    // wait fails, and a partial reply such as "ok" then counts as no acknowledgement.
    while (reply.size() < ack.size() && !deadline.hasExpired() && socket.waitForReadyRead(remaining()))
        reply += socket.readAll();
    return reply.startsWith(ack);
}
