/*
 * Polls /proc on a timer and keeps a copy of what descendant processes showed there. Each tick
 * runs sample(), which takes the pids from descendants() and adds new sightings to m_seen, while
 * m_keys holds off repeats. commandLines() and leaks() read that store alone, so a process that
 * starts and ends between two ticks is absent from their answers.
 */
#include "NimbChildExposure.h"
#include "NimbProcessState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <unistd.h>

namespace {

QByteArray readProcFile(pid_t pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

NimbChildExposure::NimbChildExposure()
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &NimbChildExposure::sample);
    m_timer.start();
    // The first tick comes 20 ms later, so children already running are recorded here.
    sample();
}

QList<pid_t> NimbChildExposure::descendants()
{
    const pid_t self = ::getpid();
    // Cheap: the kernel's list of each thread's children, walked from here.
    if (QFileInfo::exists(QStringLiteral("/proc/%1/task/%1/children").arg(self))) {
        QList<pid_t> found;
        // Breadth-first walk: with self 100, its child 200 and grandchild 300, the list ends as
        // 200, 300, without self.
        QList<pid_t> pending{self};
        while (!pending.isEmpty()) {
            const pid_t pid = pending.takeFirst();
            const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
            // The kernel lists a child under the thread that forked it, so every thread's file has
            // to be read.
            for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile children(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
                if (!children.open(QIODevice::ReadOnly))
                    continue;
                for (const QByteArray &child : children.readAll().split(' ')) {
                    // The piece after a trailing space converts to 0 and is dropped.
                    if (const pid_t id = pid_t(child.trimmed().toInt()); id > 0 && !found.contains(id)) {
                        found.append(id);
                        pending.append(id);
                    }
                }
            }
        }
        return found;
    }
    // Without that list: every process's parent, from /proc/<pid>/stat.
    QHash<pid_t, pid_t> parents;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (numeric)
            parents.insert(pid, nimbParentOf(pid));
    }
    QList<pid_t> found;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        pid_t ancestor = it.value();
        // The parents are read one by one while processes come and go, so the map may be
        // inconsistent; the depth limit ends the climb even if it holds a loop.
        for (int depth = 0; ancestor > 1 && depth < 64; ++depth) {
            if (ancestor == self) {
                found.append(it.key());
                break;
            }
            ancestor = parents.value(ancestor, 0);
        }
    }
    return found;
}

void NimbChildExposure::sample()
{
    for (const pid_t pid : descendants()) {
        Seen seen{readProcFile(pid, "cmdline"), readProcFile(pid, "environ")};
        seen.commandLine.replace('\0', ' ');
        seen.environment.replace('\0', '\n');
        // The pid alone would not do: a forked child first shows its parent's command line and
        // gets a second entry once it has called exec.
        const QByteArray key = QByteArray::number(pid) + ' ' + seen.commandLine;
        // The command line is empty when the process has gone or could not be read. No key is
        // stored then, so a later tick tries that pid again.
        if (seen.commandLine.isEmpty() || m_keys.contains(key))
            continue;
        m_keys.insert(key);
        m_seen.append(seen);
    }
}

QStringList NimbChildExposure::commandLines() const
{
    QStringList lines;
    for (const Seen &seen : m_seen)
        lines.append(QString::fromLocal8Bit(seen.commandLine.trimmed()));
    return lines;
}

QStringList NimbChildExposure::leaks(const QStringList &secrets) const
{
    QStringList found;
    for (const QString &secret : secrets) {
        const QByteArray needle = secret.toUtf8();
        for (const Seen &seen : m_seen) {
            if (seen.commandLine.contains(needle))
                found.append(secret + QStringLiteral(" in the command line ") + QString::fromLocal8Bit(seen.commandLine));
            if (seen.environment.contains(needle))
                found.append(secret + QStringLiteral(" in the environment of ")
                             + QString::fromLocal8Bit(seen.commandLine.left(80)));
        }
    }
    return found;
}
