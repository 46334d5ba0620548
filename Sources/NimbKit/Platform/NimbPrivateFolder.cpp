/*
 * Creates or adopts a folder for this user alone, and checks whether an existing one is closed to
 * others.
 */
#include "NimbPrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NimbPrivateFolder {

std::optional<int> ensure(const QString &path)
{
    if (path.isEmpty())
        return ENOENT;
    // Cleared first, so that a value left by an earlier call is not reported when mkpath() fails
    // without setting one.
    errno = 0;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return errno ? errno : EACCES;
    const QByteArray native = QFile::encodeName(path);
    // An existing item is no failure yet; the checks on the descriptor decide.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return errno;

    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // O_NOFOLLOW reports a link as ELOOP, which callers get as ENOTDIR.
    if (fd < 0)
        return errno == ELOOP ? ENOTDIR : errno;
    // Collected instead of returned, so that the descriptor is closed on each path.
    std::optional<int> failure;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        failure = errno;
    else if (st.st_uid != ::geteuid())
        failure = EPERM;
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        failure = errno;
    ::close(fd);
    return failure;
}

bool isPrivate(const QString &path)
{
    struct stat st {};
    // Tests only the rights of group and others, so mode 0500 passes here too.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace NimbPrivateFolder
