#pragma once
// When a stored suite record still counts: its timestamp is within the reader's
// limit of now (either way: a timestamp in the future counts by its distance; an
// age equal to the limit passes; a NaN or negative limit fails) and its writer's
// process is alive (a process id above 0 for which signal 0 succeeds or fails
// with EPERM, the process of another user). Every doubt answers stale.
// Threading: any thread; one system call per test.

#include <QDateTime>

namespace NimbSuiteFreshness {

bool isPIDAlive(qint32 pid);
bool isWithinAge(const QDateTime &timestamp, const QDateTime &now, double maxAgeSeconds);
bool isFresh(const QDateTime &timestamp, qint32 senderPID, const QDateTime &now, double maxAgeSeconds);

} // namespace NimbSuiteFreshness
