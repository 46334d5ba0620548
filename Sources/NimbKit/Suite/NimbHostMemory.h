#pragma once
// The machine's memory figures as the memory views need them, read from the
// kernel's files:
// - physical total: MemTotal of <proc>/meminfo; in use: MemTotal − MemAvailable
//   (what `free` reports as used; MemTotal − MemFree on kernels without
//   MemAvailable);
// - compressed: memory held by compressed swap in RAM: the zswap pool ("Zswap"
//   in meminfo) plus every zram device's memory use (third figure of
//   <sys>/block/zram*/mm_stat); 0 where neither exists;
// - swap: SwapTotal and SwapTotal − SwapFree; encrypted only when there is swap
//   and every area of <proc>/swaps is a dm-crypt device (its
//   <sys>/block/dm-N/dm/uuid starts with "CRYPT-"); unknown counts as not;
// - pressure from <proc>/pressure/memory (the share of the last 10 seconds in
//   which tasks stalled on memory): "critical" when all tasks stalled 10 % of the
//   time or more ("full avg10" ≥ 10) or some task 40 % or more ("some avg10" ≥ 40);
//   "warning" when some task stalled 10 % or more; otherwise, and when the file
//   cannot be read, "normal".
// A missing or unreadable file gives 0 for its figures.
//
// Threading: any thread; reads a few small files, keeps nothing.

#include <QByteArray>
#include <QString>

struct NimbHostMemoryFigures
{
    qint64 physicalTotal = 0;
    qint64 physicalUsed = 0;
    qint64 compressed = 0;
    qint64 swapTotal = 0;
    qint64 swapUsed = 0;
    bool swapEncrypted = false;
    QString pressureLevel = QStringLiteral("normal");

    friend bool operator==(const NimbHostMemoryFigures &, const NimbHostMemoryFigures &) = default;
};

namespace NimbHostMemory {

// `procRoot` and `sysRoot` stand for /proc and /sys.
NimbHostMemoryFigures read(const QString &procRoot = QStringLiteral("/proc"),
                           const QString &sysRoot = QStringLiteral("/sys"));

// The pressure word of a <proc>/pressure/memory text.
QString pressureLevel(const QByteArray &pressureText);

} // namespace NimbHostMemory
