/*
 * Decides whether the process behind a unique bus name belongs to the suite. isTrusted() asks the
 * bus daemon for the peer's user and process, compares the user with its own, then follows the
 * process id to an executable path and matches that path or its file name. The checks run in this
 * order and the first that fails ends the call with its reason.
 */
#include "NimbSuiteSenderCheck.h"

#include "NimbSuiteApp.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVariantMap>

#include <climits>
#include <unistd.h>

namespace {

// Built once on first use and then shared; the names are lower-cased here because isSuiteProgram()
// lower-cases the file name it looks up.
const QSet<QString> &suiteProgramNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> out;
        for (NimbSuiteApp app : NimbSuiteApps::allCases()) {
            out.insert(NimbSuiteApps::lowerName(app));
            for (const QString &tool : NimbSuiteApps::cliBinaryNames(app))
                out.insert(tool.toLower());
        }
        return out;
    }();
    return names;
}

QString executableOf(quint32 pid)
{
    char buffer[PATH_MAX];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    // readlink() adds no terminating zero, so the returned length marks the end of the path; -1
    // means that the link could not be read.
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    return QFile::decodeName(QByteArray(buffer, length));
}

QString ownExecutable()
{
    static const QString path = executableOf(quint32(::getpid()));
    return path;
}

} // namespace

namespace NimbSuiteSenderCheck {

bool isSuiteProgram(const QString &executablePath)
{
    return suiteProgramNames().contains(QFileInfo(executablePath).fileName().toLower());
}

bool isTrusted(const QString &uniqueBusName, QString *why)
{
    const auto refuse = [&](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (uniqueBusName.isEmpty())
        return refuse(QStringLiteral("the signal names no sender"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionCredentials"));
    ask << uniqueBusName;
    const QDBusReply<QVariantMap> credentials = bus.call(ask, QDBus::Block, 2000);
    if (!credentials.isValid())
        return refuse(QStringLiteral("no credentials for %1: %2").arg(uniqueBusName, credentials.error().message()));
    const QVariantMap values = credentials.value();
    // Checked before reading, because a missing entry would convert to 0, which is also root's
    // user id.
    if (!values.contains(QStringLiteral("UnixUserID")) || !values.contains(QStringLiteral("ProcessID")))
        return refuse(QStringLiteral("the bus does not know %1's user and process").arg(uniqueBusName));
    const quint32 uid = values.value(QStringLiteral("UnixUserID")).toUInt();
    const quint32 pid = values.value(QStringLiteral("ProcessID")).toUInt();
    if (uid != quint32(::geteuid()))
        return refuse(QStringLiteral("%1 runs as user %2").arg(uniqueBusName).arg(uid));
    const QString executable = executableOf(pid);
    // Must come before the comparison below: ownExecutable() is empty too when its own link cannot
    // be read, and two empty paths would match.
    if (executable.isEmpty())
        return refuse(QStringLiteral("the program of process %1 cannot be read").arg(pid));
    if (executable == ownExecutable() || isSuiteProgram(executable))
        return true;
    return refuse(QStringLiteral("process %1 runs %2, not a suite program").arg(pid).arg(executable));
}

} // namespace NimbSuiteSenderCheck
