/*
 * Derives totals, percentages and short texts from the raw byte counts and item counts of a memory
 * summary. The sums build on one another: expansion capacity plus swap gives the allocation, and
 * adding physical memory gives the effective capacity. Percentages and texts read those sums, so a
 * change to one total carries through to the gauges and badges. Nothing is cached, so the fields
 * may be set in any order.
 */
#include "NimbVirtualMemorySummary.h"

#include "NimbByteFormatter.h"
#include "NimbSuiteSaturating.h"

#include <algorithm>

namespace {

double percent(qint64 part, qint64 total)
{
    if (total <= 0)
        return 0;
    // Converting before the division keeps the fraction, and the clamp covers use above the total:
    // 3 of 2 gives 150, held to 100.
    return std::clamp(double(part) / double(total) * 100.0, 0.0, 100.0);
}

} // namespace

bool NimbVirtualMemorySummary::isNimbVarroVirtualExpansionActive() const
{
    // Counts decide here, not sizes, so a mounted disk with 0 bytes reported still counts as
    // active.
    return activeDiskPoolCount > 0 || mountedSparseDiskCount > 0 || mountedRAMDiskCount > 0;
}

bool NimbVirtualMemorySummary::isAnyVirtualMemoryActive() const
{
    return isNimbVarroVirtualExpansionActive() || swapUsedBytes > 0;
}

bool NimbVirtualMemorySummary::isSwapActive() const
{
    // Configured but idle swap counts here, unlike in isAnyVirtualMemoryActive: a total of 4 GB
    // with 0 used is true here and false there.
    return swapUsedBytes > 0 || swapTotalBytes > 0;
}

qint64 NimbVirtualMemorySummary::totalNimbVarroVirtualCapacityBytes() const
{
    return NimbSuiteSaturating::add(diskPoolVirtualBytes, sparseDiskVirtualBytes, ramDiskTotalBytes);
}

qint64 NimbVirtualMemorySummary::totalVirtualAllocatedBytes() const
{
    // Taking the larger figure keeps swap use covered when the total is reported lower: 0 total
    // with 2 GB used adds 2 GB.
    return NimbSuiteSaturating::add(totalNimbVarroVirtualCapacityBytes(), std::max(swapTotalBytes, swapUsedBytes));
}

qint64 NimbVirtualMemorySummary::totalVirtualUsedBytes() const
{
    // RAM disks enter at full size here and in the allocation, so a lone RAM disk reads as 100
    // percent used.
    return NimbSuiteSaturating::add(swapUsedBytes, diskPoolActualDiskBytes, sparseDiskActualBytes, ramDiskTotalBytes);
}

qint64 NimbVirtualMemorySummary::totalEffectiveMemoryCapacityBytes() const
{
    return NimbSuiteSaturating::add(physicalTotalBytes, totalVirtualAllocatedBytes());
}

qint64 NimbVirtualMemorySummary::totalEffectiveUsedBytes() const
{
    return NimbSuiteSaturating::add(physicalUsedBytes, totalVirtualUsedBytes());
}

double NimbVirtualMemorySummary::physicalUsedPercent() const
{
    return percent(physicalUsedBytes, physicalTotalBytes);
}

double NimbVirtualMemorySummary::swapUsedPercent() const
{
    return percent(swapUsedBytes, swapTotalBytes);
}

double NimbVirtualMemorySummary::virtualUsedPercent() const
{
    return percent(totalVirtualUsedBytes(), totalVirtualAllocatedBytes());
}

QString NimbVirtualMemorySummary::virtualSpaceUsageText() const
{
    const qint64 allocated = totalVirtualAllocatedBytes();
    if (allocated <= 0)
        return QStringLiteral("0 B");
    return NimbByteFormatter::format(totalVirtualUsedBytes()) + QStringLiteral(" / ")
           + NimbByteFormatter::format(allocated);
}

QString NimbVirtualMemorySummary::compactVirtualUsedToken() const
{
    const qint64 used = totalVirtualUsedBytes();
    const qint64 allocated = totalVirtualAllocatedBytes();
    if (used > 0) {
        const double g = double(used) / 1e9;
        if (g >= 100)
            return QString::asprintf("%.0fG", g);
        if (g >= 1)
            return QString::asprintf("%.1fG", g);
        return QString::asprintf("%.0fM", double(used) / 1e6);
    }
    if (allocated <= 0)
        return QStringLiteral("0G");
    // An expansion that holds nothing shows its size.
    const double g = double(allocated) / 1e9;
    // Decimals stop at 10 here but at 100 for used bytes: 12.4 GB allocated shows "12G", while
    // 12.4 GB used shows "12.4G".
    return g >= 10 ? QString::asprintf("%.0fG", g) : QString::asprintf("%.1fG", g);
}

QString NimbVirtualMemorySummary::compactBadgeText() const
{
    QStringList parts;
    if (activeDiskPoolCount >= 1)
        parts << QStringLiteral("Pool ") + NimbByteFormatter::format(diskPoolVirtualBytes);
    if (mountedSparseDiskCount >= 1)
        parts << QStringLiteral("vDisk ") + NimbByteFormatter::format(sparseDiskVirtualBytes);
    if (mountedRAMDiskCount >= 1)
        parts << QStringLiteral("RAMDisk ") + NimbByteFormatter::format(ramDiskTotalBytes);
    // Idle swap is named only when no other part exists: a 2 GB pool beside unused swap yields the
    // pool part alone.
    if (swapUsedBytes >= 1)
        parts << QStringLiteral("Swap ") + NimbByteFormatter::format(swapUsedBytes);
    else if (swapTotalBytes >= 1 && parts.isEmpty())
        parts << QStringLiteral("Swap 0 B / ") + NimbByteFormatter::format(swapTotalBytes);
    return parts.join(QStringLiteral(" + "));
}
