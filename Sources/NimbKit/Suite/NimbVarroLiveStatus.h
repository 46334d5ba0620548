#pragma once
// The live status the memory application (NimbVarro) publishes: physical
// memory, compression, swap, its disk-backed pools, sparse disk images and RAM
// disks, the applications it keeps frozen and its current or latest offload run.
// Every field is stored as given; decoding requires every key but
// offloadProgress and stores values as read. Value type; any thread.

#include "NimbVarroOffloadLiveProgress.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct NimbVarroLiveStatus
{
    QDateTime timestamp{};
    qint32 senderPID = 0;
    qint64 physicalTotalBytes = 0;
    qint64 physicalUsedBytes = 0;
    qint64 compressedBytes = 0;
    double usedPercent = 0;
    qint64 swapTotalBytes = 0;
    qint64 swapUsedBytes = 0;
    qint64 swapFileCount = 0;
    bool swapEncrypted = false;
    QString pressureLevel{};
    qint64 healthScore = 0;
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
    std::optional<NimbVarroOffloadLiveProgress> offloadProgress{};

    bool hasVirtualDiskExpansion() const;
    // Pools plus sparse disks (RAM disks count in neither).
    qint64 totalVirtualPoolCapacityBytes() const;
    qint64 totalVirtualDiskActualBytes() const;

    bool isFresh(const QDateTime &now, double maxAgeSeconds) const;
    std::optional<QByteArray> toJson() const;
    static std::optional<NimbVarroLiveStatus> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const NimbVarroLiveStatus &, const NimbVarroLiveStatus &) = default;
};
