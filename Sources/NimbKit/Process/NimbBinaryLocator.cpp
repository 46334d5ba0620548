/*
 * Builds the complete candidate list as strings first and only then checks the files one by one,
 * so the order of appending is the whole precedence rule. No result is kept: each call reads PATH
 * and tests the files again.
 */
#include "NimbBinaryLocator.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isExecutableFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // Folders usually carry execute bits too, so the access check alone would accept one.
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Asked with the effective ids, as exec will check them; root may run a file
    // only when at least one execute bit is set.
    return ::faccessat(AT_FDCWD, native.constData(), X_OK, AT_EACCESS) == 0;
}

// Cleans the result as text: "/opt/" and "ffmpeg" give "/opt/ffmpeg".
QString joined(const QString &folder, const QString &name)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

} // namespace

namespace NimbBinaryLocator {

const QStringList &fixedSearchDirectories()
{
    static const QStringList folders = {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"),
                                        QStringLiteral("/bin")};
    return folders;
}

std::optional<QUrl> locate(const QString &name, const NimbBundle &bundle, const QStringList &extraSearchDirectories)
{
    // With an empty name each candidate would be just its folder.
    if (name.isEmpty())
        return std::nullopt;

    QStringList candidates;
    if (bundle.resourceDirectory && !bundle.resourceDirectory->isEmpty()) {
        candidates << joined(*bundle.resourceDirectory, QStringLiteral("bin/") + name)
                   << joined(*bundle.resourceDirectory, name);
    }
    for (const QString &folder : extraSearchDirectories) {
        if (QDir::isAbsolutePath(folder))
            candidates << joined(folder, name);
    }
    for (const QString &folder : fixedSearchDirectories())
        candidates << joined(folder, name);
    if (qEnvironmentVariableIsSet("PATH")) {
        const QString path = qEnvironmentVariable("PATH");
        // For "/opt/a::bin:/usr/bin" only "/opt/a" and "/usr/bin" add candidates; the empty piece
        // and the relative "bin" drop out.
        for (const QString &piece : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            if (QDir::isAbsolutePath(piece))
                candidates << joined(piece, name);
        }
    }

    for (const QString &candidate : candidates) {
        if (isExecutableFile(candidate))
            return QUrl::fromLocalFile(candidate);
    }
    return std::nullopt;
}

} // namespace NimbBinaryLocator
