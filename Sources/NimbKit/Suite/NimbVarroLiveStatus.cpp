/*
 * Converts the memory status to JSON and back and derives a few totals from its fields. The
 * offload progress is a nested object with its own encoder and decoder, and a failure there fails
 * the whole status in both directions. The totals are computed on each call from the stored
 * fields, so they need no update when a field changes.
 */
#include "NimbVarroLiveStatus.h"

#include "NimbSuiteFreshness.h"
#include "NimbSuiteJson.h"
#include "NimbSuiteSaturating.h"

bool NimbVarroLiveStatus::hasVirtualDiskExpansion() const
{
    // One kind is enough, and the counts decide rather than the byte sizes: a single mounted RAM
    // disk gives true even when both pool sizes are 0.
    return activeDiskPoolCount > 0 || mountedSparseDiskCount > 0 || mountedRAMDiskCount > 0;
}

qint64 NimbVarroLiveStatus::totalVirtualPoolCapacityBytes() const
{
    // Decoding does not bound the sizes, so a plain + on two huge values could overflow qint64,
    // which is undefined for signed integers; hence the shared add.
    return NimbSuiteSaturating::add(diskPoolVirtualBytes, sparseDiskVirtualBytes);
}

qint64 NimbVarroLiveStatus::totalVirtualDiskActualBytes() const
{
    // Pairs the same two kinds as the capacity above, so the two totals can be set against each
    // other: 3 GB for pools and 2 GB for sparse disks give 5 GB.
    return NimbSuiteSaturating::add(diskPoolActualDiskBytes, sparseDiskActualBytes);
}

bool NimbVarroLiveStatus::isFresh(const QDateTime &now, double maxAgeSeconds) const
{
    return NimbSuiteFreshness::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<QByteArray> NimbVarroLiveStatus::toJson() const
{
    NimbSuiteJson::ObjectWriter out;
    out.add(QStringLiteral("timestamp"), timestamp);
    out.add(QStringLiteral("senderPID"), qint64(senderPID));
    out.add(QStringLiteral("physicalTotalBytes"), physicalTotalBytes);
    out.add(QStringLiteral("physicalUsedBytes"), physicalUsedBytes);
    out.add(QStringLiteral("compressedBytes"), compressedBytes);
    out.add(QStringLiteral("usedPercent"), usedPercent);
    out.add(QStringLiteral("swapTotalBytes"), swapTotalBytes);
    out.add(QStringLiteral("swapUsedBytes"), swapUsedBytes);
    out.add(QStringLiteral("swapFileCount"), swapFileCount);
    out.add(QStringLiteral("swapEncrypted"), swapEncrypted);
    out.add(QStringLiteral("pressureLevel"), pressureLevel);
    out.add(QStringLiteral("healthScore"), healthScore);
    out.add(QStringLiteral("activeDiskPoolCount"), activeDiskPoolCount);
    out.add(QStringLiteral("diskPoolVirtualBytes"), diskPoolVirtualBytes);
    out.add(QStringLiteral("diskPoolActualDiskBytes"), diskPoolActualDiskBytes);
    out.add(QStringLiteral("diskPoolNames"), diskPoolNames);
    out.add(QStringLiteral("mountedSparseDiskCount"), mountedSparseDiskCount);
    out.add(QStringLiteral("sparseDiskVirtualBytes"), sparseDiskVirtualBytes);
    out.add(QStringLiteral("sparseDiskActualBytes"), sparseDiskActualBytes);
    out.add(QStringLiteral("sparseDiskNames"), sparseDiskNames);
    out.add(QStringLiteral("mountedRAMDiskCount"), mountedRAMDiskCount);
    out.add(QStringLiteral("ramDiskTotalBytes"), ramDiskTotalBytes);
    out.add(QStringLiteral("ramDiskNames"), ramDiskNames);
    out.add(QStringLiteral("frozenAppCount"), frozenAppCount);
    out.add(QStringLiteral("frozenPIDs"), frozenPIDs);
    out.add(QStringLiteral("reclaimedFromFrozenBytes"), reclaimedFromFrozenBytes);
    // Without a run the key is left out. A progress that cannot be encoded, such as one whose
    // fraction is infinite, gives no status at all rather than one that seems to have no run.
    if (offloadProgress) {
        const auto nested = offloadProgress->toJson();
        if (!nested)
            return std::nullopt;
        // The nested result is finished JSON already, so it goes in as it is and not as a text
        // value.
        out.addRaw(QStringLiteral("offloadProgress"), *nested);
    }
    return out.result();
}

std::optional<NimbVarroLiveStatus> NimbVarroLiveStatus::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader in(object);
    NimbVarroLiveStatus s;
    // Both helpers capture the reader by reference, so a missing key is noted in the same reader
    // that finish() asks at the end. The keys are passed as Latin-1 literals.
    const auto integer = [&](const char *key) { return in.required<qint64>(QLatin1String(key)).value_or(0); };
    const auto names = [&](const char *key) { return in.required<QStringList>(QLatin1String(key)).value_or(QStringList()); };
    s.timestamp = NimbSuiteJson::requiredDate(in, QStringLiteral("timestamp")).value_or(QDateTime());
    s.senderPID = in.required<int>(QStringLiteral("senderPID")).value_or(0);
    s.physicalTotalBytes = integer("physicalTotalBytes");
    s.physicalUsedBytes = integer("physicalUsedBytes");
    s.compressedBytes = integer("compressedBytes");
    s.usedPercent = in.required<double>(QStringLiteral("usedPercent")).value_or(0);
    s.swapTotalBytes = integer("swapTotalBytes");
    s.swapUsedBytes = integer("swapUsedBytes");
    s.swapFileCount = integer("swapFileCount");
    s.swapEncrypted = in.required<bool>(QStringLiteral("swapEncrypted")).value_or(false);
    s.pressureLevel = in.required<QString>(QStringLiteral("pressureLevel")).value_or(QString());
    s.healthScore = integer("healthScore");
    s.activeDiskPoolCount = integer("activeDiskPoolCount");
    s.diskPoolVirtualBytes = integer("diskPoolVirtualBytes");
    s.diskPoolActualDiskBytes = integer("diskPoolActualDiskBytes");
    s.diskPoolNames = names("diskPoolNames");
    s.mountedSparseDiskCount = integer("mountedSparseDiskCount");
    s.sparseDiskVirtualBytes = integer("sparseDiskVirtualBytes");
    s.sparseDiskActualBytes = integer("sparseDiskActualBytes");
    s.sparseDiskNames = names("sparseDiskNames");
    s.mountedRAMDiskCount = integer("mountedRAMDiskCount");
    s.ramDiskTotalBytes = integer("ramDiskTotalBytes");
    s.ramDiskNames = names("ramDiskNames");
    s.frozenAppCount = integer("frozenAppCount");
    // Process ids are held as qint32, so the list has a reader of its own instead of the qint64
    // helper.
    s.frozenPIDs = NimbSuiteJson::requiredPIDList(in, QStringLiteral("frozenPIDs")).value_or(QList<qint32>());
    s.reclaimedFromFrozenBytes = integer("reclaimedFromFrozenBytes");
    // A missing key is accepted and leaves the progress unset; a nested object that is present
    // must decode.
    if (const auto nested = in.optional<QJsonObject>(QStringLiteral("offloadProgress"))) {
        QString nestedError;
        s.offloadProgress = NimbVarroOffloadLiveProgress::fromJson(*nested, &nestedError);
        // Without this the status would pass as one with no run. The prefix tells where the fault
        // lies, as both levels have a "timestamp" key.
        if (!s.offloadProgress)
            in.fail(QStringLiteral("offloadProgress: ") + nestedError);
    }
    return in.finish(s, error);
}
