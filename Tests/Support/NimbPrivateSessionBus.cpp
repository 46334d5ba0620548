// GLib first: its headers use the word that Qt defines as a macro.
#include <gio/gio.h>

#include "NimbPrivateSessionBus.h"

#include "NimbTestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

// The daemons end with the test process, even when it crashes.
void endWithParent(QProcess &process)
{
    // The modifier runs in the child between fork and exec, and the setting survives the exec.
    // Linux ties the signal to the thread that forked, so start the daemons from a thread that
    // outlives their use.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

} // namespace

NimbPrivateSessionBus::~NimbPrivateSessionBus()
{
    // Lets both daemons end on SIGTERM first; the QProcess destructors would kill them outright.
    stop();
}

bool NimbPrivateSessionBus::start(QString *why)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        if (why)
            *why = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
    // NimbTestEnvironment::install() must have run: until then home() is empty, and both the
    // config file and the socket would be placed in the root directory.
    const QString home = NimbTestEnvironment::home();
    const QString config = home + QStringLiteral("/session-bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1/session-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(home)
                   .toUtf8());
    // Closing flushes the text, so the daemon finds a complete file when it starts.
    file.close();
    // Standard error stays apart, so a warning cannot be taken for the address line read below.
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    endWithParent(m_daemon);
    // With --nofork the daemon remains the very process m_daemon tracks, which stop() relies on.
    m_daemon.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(5000))
        return false;
    // waitForReadyRead collects output without an event loop. Waiting for a whole line keeps a
    // partly written address from being used; after 10 s without one, the address is usually empty
    // and the start fails.
    QDeadlineTimer deadline(10000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    if (m_address.isEmpty()) {
        if (why)
            *why = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    // Must precede the g_bus_get_sync call below, which looks the address up in the environment,
    // as do child processes started later.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    // GLib's shared session connection (libsecret's) raises SIGTERM in this
    // process when the bus goes away; the test ends its bus itself.
    if (GDBusConnection *glibBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(glibBus, FALSE);
        g_object_unref(glibBus); // GLib keeps the shared connection
    }
    return true;
}

// Call after start() has succeeded: the daemon finds the bus through the exported variable, and
// the probe uses m_address.
bool NimbPrivateSessionBus::startKeyring(QString *why)
{
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (keyring.isEmpty()) {
        if (why)
            *why = QStringLiteral("gnome-keyring-daemon is not installed");
        return false;
    }
    // Errors go straight to the test's own output, while standard output stays captured for the
    // failure message below.
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(m_keyring);
    m_keyring.start(keyring, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                              QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(5000))
        return false;
    // The password goes on standard input, which must then end; nothing is
    // written without an event loop unless waited for.
    m_keyring.write("nimb-test-keyring");
    m_keyring.waitForBytesWritten(5000);
    m_keyring.closeWriteChannel();
    // Ask on a connection of our own, so the test's default session bus stays fresh.
    QDBusConnection probe = QDBusConnection::connectToBus(m_address, QStringLiteral("nimb-keyring-probe"));
    QDeadlineTimer deadline(15000);
    bool ready = false;
    while (!deadline.hasExpired()) {
        // The order matters: interface() is null on a connection that is not open. A started
        // process is not enough, since the daemon claims its name on the bus some time later.
        if (probe.isConnected() && probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) {
            ready = true;
            break;
        }
        QThread::msleep(50);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("nimb-keyring-probe"));
    if (!ready && why)
        *why = QStringLiteral("the keyring did not appear on the bus (%1, exit %2): %3")
                   .arg(m_keyring.state() == QProcess::Running ? QStringLiteral("running") : QStringLiteral("ended"))
                   .arg(m_keyring.exitCode())
                   .arg(QString::fromLocal8Bit(m_keyring.readAllStandardOutput()));
    return ready;
}

void NimbPrivateSessionBus::stop()
{
    // The keyring goes first, while its bus is still there. A process that is not running is
    // skipped, so a second call does nothing; a stubborn one takes up to 7 s, 5 after SIGTERM and
    // 2 after SIGKILL.
    for (QProcess *process : {&m_keyring, &m_daemon}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(2000);
            }
        }
    }
}
