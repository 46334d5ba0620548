#include "NimbSingleInstance.h"

#include "NimbAppLogger.h"
#include "NimbPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace {
const QByteArray ack = "ok\n";

void logWarning(const QString &message)
{
    NimbAppLogger::shared(QStringLiteral("NimbTV")).warn(message, QStringLiteral("instance"));
}
} // namespace

NimbSingleInstance::NimbSingleInstance(QString socketName, QObject *parent)
    : QObject(parent), m_socketName(std::move(socketName))
{
}

NimbSingleInstance::~NimbSingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

QString NimbSingleInstance::defaultSocketName()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir(dir).exists())
        dir = QDir::tempPath();
    const QByteArray library = NimbPaths::suiteDirectory().toUtf8();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(library, QCryptographicHash::Sha256).toHex().left(12));
    return QDir(dir).filePath(QStringLiteral("nimbtv-%1-%2.sock").arg(::getuid()).arg(hash));
}

bool NimbSingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

NimbSingleInstance::Role NimbSingleInstance::start(const QStringList &arguments, int timeoutMs)
{
    if (forward(m_socketName, arguments, timeoutMs))
        return Role::Secondary;
    return listen() ? Role::Primary : Role::Failed;
}

bool NimbSingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketName)) {
        // Nobody answered forward(): the socket file is a leftover.
        QLocalServer::removeServer(m_socketName);
        if (!m_server->listen(m_socketName)) {
            logWarning(QStringLiteral("Single-instance socket unavailable: %1").arg(m_server->errorString()));
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &NimbSingleInstance::acceptConnection);
    return true;
}

void NimbSingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        socket->setReadBufferSize(maxMessageBytes + 1);
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        idle->start(m_idleTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void NimbSingleInstance::readFrom(QLocalSocket *socket)
{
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
    const QByteArray line = socket->readLine(maxMessageBytes + 1);
    socket->setProperty("nimbDone", true);
    const std::optional<QStringList> arguments = parseMessage(line);
    if (!arguments) {
        logWarning(QStringLiteral("Dropped a malformed message from another launch"));
        socket->abort();
        return;
    }
    socket->write(ack);
    socket->flush();
    socket->disconnectFromServer();
    emit argumentsReceived(*arguments);
}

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

bool NimbSingleInstance::forward(const QString &socketName, const QStringList &arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QJsonObject message{{QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact);
    line.append('\n');
    socket.write(line);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    while (reply.size() < ack.size() && socket.waitForReadyRead(timeoutMs))
        reply += socket.readAll();
    return reply.startsWith(ack);
}
