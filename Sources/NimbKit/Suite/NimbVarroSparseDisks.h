#pragma once
// The memory application's sparse disk images that are mounted, found without
// its live status: every "*.sparsebundle" entry of its pool folders
// ($XDG_CACHE_HOME/NimbVarro/Pools, and the "customPoolDirectory" of
// $XDG_DATA_HOME/NimbVarro/config.json when that is a non-empty text) counts
// when a mounted volume carries the image's name (the last component of a
// mount point, e.g. /media/<user>/<name>) and reports a capacity of at least one
// byte. An image name counts once, whichever folder holds it first.
//
// Threading: any thread. Errors: none; a folder, config or volume that cannot be
// read is skipped.

#include <QString>
#include <QStringList>

struct NimbSparseDiskScanResult
{
    qint64 count = 0;
    qint64 totalCapacityBytes = 0;
    qint64 usedBytes = 0;
    QStringList names{};

    friend bool operator==(const NimbSparseDiskScanResult &, const NimbSparseDiskScanResult &) = default;
};

namespace NimbVarroSparseDisks {

// The pool folders, default first.
QStringList poolRoots();
// The mount points of this process's mount table (/proc/self/mounts).
QStringList mountPoints();
NimbSparseDiskScanResult scan(const QStringList &roots, const QStringList &mountPoints);
// scan(poolRoots(), mountPoints()).
NimbSparseDiskScanResult scan();

} // namespace NimbVarroSparseDisks
