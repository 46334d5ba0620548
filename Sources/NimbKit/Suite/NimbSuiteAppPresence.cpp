/*
 * Claims an application's bus name for this process and turns an incoming Activate call into a Qt
 * signal, undoing both registrations on destruction if the claim succeeded.
 */
#include "NimbSuiteAppPresence.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

NimbSuiteAppPresence::NimbSuiteAppPresence(NimbSuiteApp app, QObject *parent)
    : QObject(parent)
    , m_app(app)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The object goes up before the name is claimed, so a sibling that sees the name finds
    // something to call.
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots))
        return;
    m_registered = bus.registerService(NimbSuiteApps::bundleIdentifier(app));
    if (!m_registered)
        bus.unregisterObject(objectPath());
}

NimbSuiteAppPresence::~NimbSuiteAppPresence()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The name goes first, so it is not left pointing at a missing object.
    bus.unregisterService(NimbSuiteApps::bundleIdentifier(m_app));
    bus.unregisterObject(objectPath());
}

QString NimbSuiteAppPresence::objectPath() const
{
    return QStringLiteral("/com/quenvaris/") + NimbSuiteApps::lowerName(m_app);
}

void NimbSuiteAppPresence::Activate(const QVariantMap &)
{
    emit activationRequested();
}

void NimbSuiteAppPresence::Open(const QStringList &, const QVariantMap &) { }

void NimbSuiteAppPresence::ActivateAction(const QString &, const QVariantList &, const QVariantMap &) { }
