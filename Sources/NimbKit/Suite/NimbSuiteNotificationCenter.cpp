/*
 * Sends and receives named notifications over the session bus. Posting and observing share one
 * object path and one way of splitting a name at its last dot, which is what makes a posted signal
 * match its observers. An observer subscribes in its constructor, turns each incoming message into
 * a notification for its handler, and unsubscribes in its destructor with the same arguments.
 */
#include "NimbSuiteNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>

namespace NimbSuiteNotificationCenter {

QString objectPath()
{
    return QStringLiteral("/com/quenvaris/suite");
}

// Without a dot the index is -1 and left(-1) keeps the entire text, so such a name becomes both
// interface and member.
QString interfaceOf(const QString &name)
{
    return name.left(name.lastIndexOf(QLatin1Char('.')));
}

QString memberOf(const QString &name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
}

bool post(const QString &name, const std::optional<QString> &object)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath(), interfaceOf(name), memberOf(name));
    if (object)
        signal << *object;
    // True means the message was queued for sending; a signal has no reply, so it does not tell
    // whether anyone listens.
    return bus.send(signal);
}

NimbSuiteObserverToken observe(const QString &name, NimbSuiteNotificationObserver::Handler handler)
{
    return std::make_unique<NimbSuiteNotificationObserver>(name, std::move(handler));
}

} // namespace NimbSuiteNotificationCenter

NimbSuiteNotificationObserver::NimbSuiteNotificationObserver(const QString &name, Handler handler)
    : m_name(name)
    , m_handler(std::move(handler))
{
    // The move comes before the bus connection, so the slot already belongs to the GUI thread when
    // the first signal can arrive.
    if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // No signature: the slot takes the whole message, so signals with or
    // without an argument both arrive.
    m_connected = bus.connect(QString(), NimbSuiteNotificationCenter::objectPath(),
                              NimbSuiteNotificationCenter::interfaceOf(name),
                              NimbSuiteNotificationCenter::memberOf(name), this, SLOT(deliver(QDBusMessage)));
}

NimbSuiteNotificationObserver::~NimbSuiteNotificationObserver()
{
    if (m_connected) {
        QDBusConnection::sessionBus().disconnect(QString(), NimbSuiteNotificationCenter::objectPath(),
                                                 NimbSuiteNotificationCenter::interfaceOf(m_name),
                                                 NimbSuiteNotificationCenter::memberOf(m_name), this,
                                                 SLOT(deliver(QDBusMessage)));
    }
}

void NimbSuiteNotificationObserver::deliver(const QDBusMessage &message)
{
    NimbSuiteNotification notification;
    notification.name = m_name;
    notification.sender = message.service();
    const QList<QVariant> arguments = message.arguments();
    // A first argument of another type is dropped, and the handler still runs, with no object.
    if (!arguments.isEmpty() && arguments.first().typeId() == QMetaType::QString)
        notification.object = arguments.first().toString();
    // Calling an empty std::function would throw, so a missing handler is skipped.
    if (m_handler)
        m_handler(notification);
}
