#pragma once
// What tests of memory bounds measure: the process's resident memory, and a
// thread kept busy without running its event loop (the way a GUI thread stuck
// in a long layout or a long parse is).
//
// Resident memory is coarse (pages, other threads' allocations): compare it
// with margins of MiB, never bytes. Under AddressSanitizer freed memory stays
// resident in its quarantine, so tests skip "memory was returned" checks there
// (residentMemoryIsReturned() is false).

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

#include <chrono>

namespace NimbMemoryProbe {

// VmRSS of this process in bytes; -1 when it cannot be read.
inline qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// GCC says __SANITIZE_ADDRESS__, clang answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define NIMB_MEMORY_PROBE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIMB_MEMORY_PROBE_ASAN 1
#endif
#endif

inline constexpr bool residentMemoryIsReturned()
{
#if defined(NIMB_MEMORY_PROBE_ASAN)
    return false;
#else
    return true;
#endif
}

// Spins on the calling thread for `duration` without processing any event.
inline void busyFor(std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count()) {
        // Nothing: the point is that no event is handled meanwhile.
    }
}

} // namespace NimbMemoryProbe
