#pragma once
// The suite's system-wide notifications as D-Bus session-bus signals. A
// notification name "a.b.c.member" is the signal `member` of interface "a.b.c"
// on the object path "/com/quenvaris/suite", sent to every listener (no
// destination); a notification with an object carries it as one string
// argument. Every application of the user's session that observes the name
// receives it, the sender included.
//
// Threading: post() from any thread. observe() returns an observer that calls
// its handler on the GUI thread, once per signal, in arrival order; destroying
// the observer stops further calls.
// Errors: none raised; post() answers false when there is no session bus or the
// signal could not be sent, and an observer without a bus never fires.

#include "NimbSuiteNotification.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDBusMessage;

class NimbSuiteNotificationObserver : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const NimbSuiteNotification &)>;
    // Lives on the GUI thread whatever thread makes it.
    NimbSuiteNotificationObserver(const QString &name, Handler handler);
    ~NimbSuiteNotificationObserver() override;

    QString name() const { return m_name; }
    // False when no session bus was reachable.
    bool isConnected() const { return m_connected; }

private slots:
    void deliver(const QDBusMessage &message);

private:
    QString m_name;
    Handler m_handler;
    bool m_connected = false;
};

using NimbSuiteObserverToken = std::unique_ptr<NimbSuiteNotificationObserver>;

namespace NimbSuiteNotificationCenter {

// "/com/quenvaris/suite"
QString objectPath();
// The interface and member of a notification name.
QString interfaceOf(const QString &name);
QString memberOf(const QString &name);

bool post(const QString &name, const std::optional<QString> &object = std::nullopt);
NimbSuiteObserverToken observe(const QString &name, NimbSuiteNotificationObserver::Handler handler);

} // namespace NimbSuiteNotificationCenter
