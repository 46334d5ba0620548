#pragma once
// The virtual-memory figures the memory views show: physical memory, swap, the
// memory application's pools, sparse disks and RAM disks, and the applications
// it keeps frozen, with derived totals, percentages and three short texts. It
// is never stored or sent: NimbSuiteTelemetryBus assembles it. Stored as given;
// every derived member is computed on each call from the fields (byte sums held
// at the 64-bit limits instead of wrapping). Value type; any thread.

#include <QList>
#include <QString>
#include <QStringList>

struct NimbVirtualMemorySummary
{
    qint64 physicalTotalBytes = 0;
    qint64 physicalUsedBytes = 0;
    qint64 compressedBytes = 0;
    qint64 swapTotalBytes = 0;
    qint64 swapUsedBytes = 0;
    qint64 swapFileCount = 0;
    bool swapEncrypted = false;
    QString pressureLevel{};
    // The figures of a fresh live status of the memory application are merged in.
    bool isNimbVarroRunning = false;
    qint64 activeDiskPoolCount = 0;
    qint64 diskPoolVirtualBytes = 0;
    qint64 diskPoolActualDiskBytes = 0;
    QStringList diskPoolNames{};
    qint64 mountedSparseDiskCount = 0;
    qint64 sparseDiskVirtualBytes = 0;
    qint64 sparseDiskActualBytes = 0;
    QStringList sparseDiskNames{};
    qint64 mountedRAMDiskCount = 0;
    qint64 ramDiskTotalBytes = 0;
    QStringList ramDiskNames{};
    qint64 frozenAppCount = 0;
    QList<qint32> frozenPIDs{};
    qint64 reclaimedFromFrozenBytes = 0;

    // A pool, a sparse disk or a RAM disk is active.
    bool isNimbVarroVirtualExpansionActive() const;
    // The same, or swap holds something.
    bool isAnyVirtualMemoryActive() const;
    // Swap exists or holds something.
    bool isSwapActive() const;

    // V = pools + sparse disks + RAM disks (capacities).
    qint64 totalNimbVarroVirtualCapacityBytes() const;
    // A = V + the larger of swap total and swap use.
    qint64 totalVirtualAllocatedBytes() const;
    // U = swap use + pool and sparse disk space taken + RAM disks (full).
    qint64 totalVirtualUsedBytes() const;
    qint64 totalEffectiveMemoryCapacityBytes() const;
    qint64 totalEffectiveUsedBytes() const;

    // 0...100; 0 when the total is not above 0.
    double physicalUsedPercent() const;
    double swapUsedPercent() const;
    double virtualUsedPercent() const;

    // "U / A" in decimal units, "0 B" when A is not above 0.
    QString virtualSpaceUsageText() const;
    // "250M", "1.5G", "150G"; with nothing used the allocation's size ("12G",
    // "0.5G"); "0G" with neither.
    QString compactVirtualUsedToken() const;
    // "Pool 2.00 GB + Swap 1.50 GB"; empty with nothing to name.
    QString compactBadgeText() const;

    friend bool operator==(const NimbVirtualMemorySummary &, const NimbVirtualMemorySummary &) = default;
};
