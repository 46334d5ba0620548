#pragma once
// A D-Bus session bus of the test's own (dbus-daemon on a socket in the test's
// temporary home, no service activation), optionally with a GNOME keyring
// daemon on it, created unlocked with a throw-away password. Exports
// DBUS_SESSION_BUS_ADDRESS, so nothing the test does reaches the desktop's real
// bus or keyring. Start it before anything opens the session bus.

#include <QProcess>
#include <QString>

#include <memory>

class NimbPrivateSessionBus
{
public:
    NimbPrivateSessionBus() = default;
    ~NimbPrivateSessionBus();
    NimbPrivateSessionBus(const NimbPrivateSessionBus &) = delete;
    NimbPrivateSessionBus &operator=(const NimbPrivateSessionBus &) = delete;

    // False (with a reason) when dbus-daemon is missing or does not start.
    bool start(QString *why = nullptr);
    // Starts gnome-keyring-daemon's secrets component on the bus and waits until
    // it answers as org.freedesktop.secrets.
    bool startKeyring(QString *why = nullptr);
    void stop();

    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QProcess m_keyring;
    QString m_address;
};
