/*
 * Finds mounted sparse disk images by matching image names in the pool folders with the last
 * component of mount points, then asks each matched volume for its size. scan() without arguments
 * gathers both lists from the system; the other overload takes them as given, so it can run on
 * chosen folders and mounts.
 */
#include "NimbVarroSparseDisks.h"

#include "NimbPaths.h"
#include "NimbSuiteSaturating.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <sys/statvfs.h>

namespace {

// Mount table fields escape blanks and a few other bytes as \ooo.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            // Three octal digits make one byte: \040 is 32, a space, so My\040Disk becomes My
            // Disk. If they do not parse, the backslash is kept as text.
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    // Decoded after the loop, so that the bytes of a multi-byte character are together first.
    return QFile::decodeName(out);
}

} // namespace

namespace NimbVarroSparseDisks {

QStringList poolRoots()
{
    QStringList roots{NimbPaths::cacheDirectory() + QStringLiteral("/NimbVarro/Pools")};
    QFile config(NimbPaths::applicationSupportDirectory() + QStringLiteral("/NimbVarro/config.json"));
    if (config.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(config.readAll());
        // A broken file gives an empty object and an undefined value, and the default folder stays
        // the sole root.
        const QJsonValue custom = document.object().value(QStringLiteral("customPoolDirectory"));
        if (document.isObject() && custom.isString() && !custom.toString().trimmed().isEmpty())
            roots << custom.toString().trimmed();
    }
    return roots;
}

QStringList mountPoints()
{
    QStringList out;
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly))
        return out;
    // Blanks inside a field are escaped, so splitting at spaces is exact. The empty piece after
    // the last newline has one field and is dropped.
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 2)
            out << unescapeMountField(fields.at(1));
    }
    return out;
}

NimbSparseDiskScanResult scan(const QStringList &roots, const QStringList &mounts)
{
    QHash<QString, QString> mountByName;
    for (const QString &mount : mounts) {
        const QString name = QFileInfo(mount).fileName();
        // The root mount "/" has no last component. Of two mounts with the same name, the first in
        // the table is used.
        if (!name.isEmpty() && !mountByName.contains(name))
            mountByName.insert(name, mount);
    }
    NimbSparseDiskScanResult result;
    QSet<QString> seen;
    for (const QString &root : roots) {
        const QDir folder(root);
        if (!folder.exists())
            continue;
        const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo &entry : entries) {
            if (entry.suffix().toLower() != QLatin1String("sparsebundle"))
                continue;
            // Cuts at the last dot: "Work.v2.sparsebundle" gives "Work.v2".
            const QString name = entry.completeBaseName();
            // Counted before the mount test: a second image of the same name never counts.
            if (seen.contains(name))
                continue;
            seen.insert(name);
            const auto mount = mountByName.constFind(name);
            if (mount == mountByName.constEnd())
                continue;
            struct statvfs volume {};
            if (::statvfs(QFile::encodeName(*mount).constData(), &volume) != 0)
                continue;
            // Block counts are in units of f_frsize: 1000 blocks of 4096 make 4096000 bytes.
            const qint64 total = qint64(volume.f_blocks) * qint64(volume.f_frsize);
            const qint64 available = qint64(volume.f_bavail) * qint64(volume.f_frsize);
            // Pseudo file systems report no blocks.
            if (total < 1)
                continue;
            result.count += 1;
            result.totalCapacityBytes = NimbSuiteSaturating::add(result.totalCapacityBytes, total);
            // f_bavail leaves out blocks reserved for the superuser, so these count as used. The
            // floor keeps the result from going negative.
            result.usedBytes = NimbSuiteSaturating::add(result.usedBytes, std::max<qint64>(0, total - available));
            result.names << name;
        }
    }
    return result;
}

NimbSparseDiskScanResult scan()
{
    return scan(poolRoots(), mountPoints());
}

} // namespace NimbVarroSparseDisks
