/*
 * Derives both shared paths from one suite directory and creates folders level by level. A file
 * write first makes sure its parent folder exists, then hands the bytes to the atomic writer.
 */
#include "NimbSuiteFolders.h"

#include "NimbAtomicFile.h"
#include "NimbPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace NimbSuiteFolders {

QString telemetryDirectory()
{
    return NimbPaths::suiteDirectory() + QStringLiteral("/SuiteTelemetry");
}

QString commandsDirectory()
{
    return telemetryDirectory() + QStringLiteral("/Commands");
}

bool ensurePrivateFolder(const QString &path)
{
    // The path must be absolute and free of "." and ".." because the loop rebuilds it from "/" one
    // piece at a time.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(clean).isDir())
        return true;
    QString built;
    for (const QString &piece : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += QLatin1Char('/') + piece;
        const QByteArray native = QFile::encodeName(built);
        struct stat info {};
        if (::stat(native.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return false;
            continue;
        }
        // Another process may create the folder between stat and mkdir, so EEXIST is no failure;
        // the final isDir test still rejects a non-folder.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(clean).isDir();
}

bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    if (!ensurePrivateFolder(QFileInfo(path).absolutePath()))
        return false;
    return !NimbAtomicFile::write(path, bytes).has_value();
}

} // namespace NimbSuiteFolders
