#pragma once
// Shared by the suite integration tests: fake command-line tools (shell scripts
// in a temporary folder), envelopes, and waiting for something another process
// writes.

#include "NimbPrivateSessionBus.h"
#include "NimbSuiteCommandEnvelope.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <functional>

namespace SuiteTestKit {

// Writes an executable shell script `folder/name` whose body is `script`.
inline QString writeTool(const QString &folder, const QString &name, const QByteArray &script)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write("#!/bin/sh\n" + script + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The full path of a tool the test needs; empty (and the reason in *why) when it
// is missing, which the caller turns into a failure naming the tool.
inline QString requiredTool(const QString &name, QString *why)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty() && why)
        *why = name + QStringLiteral(" is not installed (Debian: sudo apt install ") + name + QStringLiteral(")");
    return path;
}

// What the suite tests start from: the test's own D-Bus bus, sh for the fake
// tools, and a PATH of the system folders only, so no tool of a sibling comes
// from the machine. False with the reason in *why when something is missing.
inline bool startSuiteTest(NimbPrivateSessionBus &bus, QString *why)
{
    if (!bus.start(why) || requiredTool(QStringLiteral("sh"), why).isEmpty())
        return false;
    qputenv("PATH", "/usr/bin:/bin");
    return true;
}

inline NimbSuiteCommandEnvelope envelope(NimbSuiteCommandKind kind, std::optional<QString> payload = std::nullopt,
                                         std::optional<QString> targetName = std::nullopt,
                                         std::optional<qint32> targetPID = std::nullopt,
                                         NimbSuiteApp target = NimbSuiteApp::nimbVarro)
{
    NimbSuiteCommandEnvelope e;
    e.id = QUuid::createUuid();
    e.timestamp = QDateTime::fromString(QStringLiteral("2026-03-01T09:15:02Z"), Qt::ISODate);
    e.sourceApp = NimbSuiteApp::nimbTV;
    e.targetApp = target;
    e.kind = kind;
    e.targetPID = targetPID;
    e.targetName = std::move(targetName);
    e.payload = std::move(payload);
    return e;
}

// Runs the event loop until `done` holds or `limitMs` passes; the result of `done`.
inline bool waitUntil(const std::function<bool()> &done, int limitMs = 10000)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

inline QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Sets an environment variable for the scope and restores it afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace SuiteTestKit
