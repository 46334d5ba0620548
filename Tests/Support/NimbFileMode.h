#pragma once
// File modes in tests: the permission bits of a path and the mode a folder
// made with the user's usual rights gets.

#include <QFile>
#include <QString>

#include <sys/stat.h>

// The permission bits (07777) of `path` itself, a link not followed; -1 when absent.
inline int nimbFileMode(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// 0777 without the bits of this process's umask.
inline int nimbUserFolderMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return int(0777 & ~mask);
}
