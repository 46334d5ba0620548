#pragma once
// Shared by the suite integration tests: the tools they need, their private
// bus, envelopes, and reading what another process writes.

#include "NimbMissingTool.h"
#include "NimbPrivateSessionBus.h"
#include "NimbSuiteCommandEnvelope.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <initializer_list>

namespace SuiteTestKit {

// The reason to give when one of `tools` is not installed (for
// NIMB_SKIP_MISSING); empty when all are.
inline QByteArray missingTool(std::initializer_list<const char *> tools)
{
    for (const char *tool : tools) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QByteArray(tool) + " is not installed (Debian: sudo apt install " + tool + ")";
    }
    return {};
}

// What the suite tests start from: the test's own D-Bus bus and a PATH of the
// system folders only, so no tool of a sibling comes from the machine. False
// with the reason in *why when the bus cannot start.
inline bool startSuiteTest(NimbPrivateSessionBus &bus, QString *why)
{
    if (!bus.start(why))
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
