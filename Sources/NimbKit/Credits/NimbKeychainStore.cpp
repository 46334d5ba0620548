/*
 * Stores, reads and deletes keyring secrets as coroutines. save(), load() and remove() each set up
 * one qtkeychain job and hand it to runJob(), which turns the job's end or the time-out into an
 * error code and text. save() runs remove() first and throws when its write fails, while load()
 * maps a failed job to an empty result. exists() takes another path: a blocking D-Bus search
 * without a job.
 */
#include "NimbKeychainStore.h"

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QMap>

namespace {

// Tells the waiting coroutine that its job ended; it lives in the coroutine, so
// a job that outlives the wait finds no receiver any more.
class JobRelay : public QObject
{
    Q_OBJECT
signals:
    void ended();
};

// Runs a job and waits for its end; a job that outlives the time-out is left to
// finish and delete itself, and counts as failed.
QCoro::Task<std::pair<QKeychain::Error, QString>> runJob(QKeychain::Job *job, QByteArray *data = nullptr)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    std::optional<std::pair<QKeychain::Error, QString>> outcome;
    QByteArray payload;
    JobRelay relay;
    // With relay as the context object the connection ends with the coroutine, so a late finish
    // never touches the captured locals. The results are copied here because the job deletes
    // itself after finishing.
    QObject::connect(job, &QKeychain::Job::finished, &relay, [&](QKeychain::Job *done) {
        outcome = std::make_pair(done->error(), done->errorString());
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            payload = read->binaryData();
        emit relay.ended();
    });
    job->start();
    // A job that finished inside start() has already sent its signal, and waiting for it now would
    // only run into the time-out.
    if (!outcome)
        co_await qCoro(&relay, &JobRelay::ended,
                       std::chrono::duration_cast<std::chrono::milliseconds>(NimbKeychainStore::jobTimeout));
    // Still empty after the wait means that the time-out ended it, not the relay.
    if (!outcome)
        co_return std::make_pair(QKeychain::OtherError, QStringLiteral("The keyring did not answer."));
    if (data)
        *data = payload;
    co_return *outcome;
}

QDBusMessage searchItemsCall(const QString &service, const QString &account)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("SearchItems"));
    QMap<QString, QString> attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), account}};
    call << QVariant::fromValue(attributes);
    return call;
}

bool holdsAnyPath(const QVariant &value)
{
    // A list that QtDBus has not unpacked arrives as a QDBusArgument and must be streamed out;
    // otherwise the variant is read as a path list directly.
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        QList<QDBusObjectPath> paths;
        argument >> paths;
        return !paths.isEmpty();
    }
    return !value.value<QList<QDBusObjectPath>>().isEmpty();
}

} // namespace

// m_what is built from m_message, since the parameter has been moved from by then; m_message must
// therefore stay declared before m_what.
NimbKeychainError::NimbKeychainError(int code, QString message)
    : m_code(code)
    , m_message(std::move(message))
    , m_what(QStringLiteral("Keyring error %1: %2").arg(code).arg(m_message).toUtf8())
{
}

namespace NimbKeychainStore {

QCoro::Task<void> save(QString secret, QString service, QString account)
{
    // The outcome of the delete is not looked at, so a missing old item does not stop the write.
    co_await remove(service, account);
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setTextData(secret);
    const auto [error, text] = co_await runJob(job);
    if (error != QKeychain::NoError)
        throw NimbKeychainError(int(error), text);
}

QCoro::Task<std::optional<QString>> load(QString service, QString account)
{
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    QByteArray data;
    const auto [error, text] = co_await runJob(job, &data);
    if (error != QKeychain::NoError)
        co_return std::nullopt;
    co_return QString::fromUtf8(data);
}

QCoro::Task<void> remove(QString service, QString account)
{
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    co_await runJob(job);
}

bool exists(const QString &service, const QString &account)
{
    // QtDBus can only marshal the attribute map once its type is registered, so this must come
    // before the call.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusMessage reply = bus.call(searchItemsCall(service, account), QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return false;
    // SearchItems answers with two path lists, unlocked items and then locked ones; a hit in
    // either is enough.
    return holdsAnyPath(reply.arguments().at(0)) || holdsAnyPath(reply.arguments().at(1));
}

} // namespace NimbKeychainStore

#include "NimbKeychainStore.moc"
