/*
 * Judges a stored record first by its distance in time from now and then, only if that passes, by
 * probing its writer's process.
 */
#include "NimbSuiteFreshness.h"

#include <cerrno>
#include <cmath>
#include <csignal>

namespace NimbSuiteFreshness {

bool isPIDAlive(qint32 pid)
{
    // kill() reads 0 and negative ids as process groups, so they must not reach it.
    if (pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) == 0)
        return true;
    return errno == EPERM;
}

bool isWithinAge(const QDateTime &timestamp, const QDateTime &now, double maxAgeSeconds)
{
    if (!timestamp.isValid() || !now.isValid())
        return false;
    const double age = std::abs(double(timestamp.msecsTo(now))) / 1000.0;
    return age <= maxAgeSeconds;
}

bool isFresh(const QDateTime &timestamp, qint32 senderPID, const QDateTime &now, double maxAgeSeconds)
{
    return isWithinAge(timestamp, now, maxAgeSeconds) && isPIDAlive(senderPID);
}

} // namespace NimbSuiteFreshness
