#pragma once
// What /proc/<pid>/stat says of a process: its state letter and its parent.
// The file is "pid (comm) state ppid ...", and the name may hold spaces and
// parentheses, so the fields are read after the last ')'.
//
// Stateless; any thread. Each call reads the file afresh.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/types.h>

namespace NimbProcessStateDetail {

// The fields after the name: state, ppid, ...; empty when the file cannot be read.
inline QList<QByteArray> statFields(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size())
        return {};
    return text.mid(close + 2).split(' ');
}

} // namespace NimbProcessStateDetail

// The state letter ('R', 'S', 'Z', ...); 0 when the process is gone.
inline char nimbProcessState(pid_t pid)
{
    const QList<QByteArray> fields = NimbProcessStateDetail::statFields(pid);
    return fields.isEmpty() || fields.first().isEmpty() ? 0 : fields.first().at(0);
}

// The parent of `pid`; 0 when the process is gone.
inline pid_t nimbParentOf(pid_t pid)
{
    return pid_t(NimbProcessStateDetail::statFields(pid).value(1).toInt());
}
