// The recordings folder: where it is, what it lists, and moving a recording to
// the desktop's Trash and back (the deletion undo of the recordings list).
// Static members of TVRecorderService; no state, any thread. Paths come from
// the folder listing and the user's own setting; nothing runs through a shell.

#include "TVRecorderService.h"
#include "TVRecordedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

[[noreturn]] void throwFileSystem(const QString &path, int errorNumber)
{
    throw TVRecordingSystemError(TVRecordingSystemError::Kind::fileSystem, path, systemReason(errorNumber));
}

QDateTime fromTimestamp(const struct statx_timestamp &stamp)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
}

const QString kDefaultFolderName = QStringLiteral("NimbTV Recordings");

const QStringList &recordingExtensions()
{
    static const QStringList extensions = {QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("ts"),
                                           QStringLiteral("mov")};
    return extensions;
}

} // namespace

QUrl TVRecorderService::defaultRecordingsDirectory()
{
    QString videos = QStandardPaths::standardLocations(QStandardPaths::MoviesLocation).value(0);
    if (videos.isEmpty())
        videos = QDir::homePath() + QStringLiteral("/Videos");
    return QUrl::fromLocalFile(QDir(videos).filePath(kDefaultFolderName));
}

QUrl TVRecorderService::resolveOutputDirectory(const std::optional<QString> &customPath)
{
    if (customPath) {
        const QString trimmed = customPath->trimmed();
        if (!trimmed.isEmpty())
            return QUrl::fromLocalFile(trimmed);
    }
    return defaultRecordingsDirectory();
}

QList<TVRecordedFile> TVRecorderService::scanRecordings(const QUrl &folder)
{
    QList<TVRecordedFile> files;
    const QString folderPath = folder.toLocalFile();
    if (folderPath.isEmpty())
        return files;

    const QDir dir(folderPath);
    // System entries are asked for too so that the lstat below, not the
    // listing's filter, decides what is a regular file.
    const QStringList names =
        dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    const QStringList extensions = recordingExtensions();

    for (const QString &name : names) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot <= 0 || !extensions.contains(name.mid(dot + 1).toLower()))
            continue;

        const QString path = dir.filePath(name);
        struct statx attributes {};
        // A name that does not survive the round trip through the file-name
        // encoding fails here and is skipped like any unreadable entry.
        if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                    STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &attributes)
            != 0)
            continue;
        if (!(attributes.stx_mask & STATX_TYPE) || !S_ISREG(attributes.stx_mode))
            continue;
        if (!(attributes.stx_mask & STATX_SIZE) || attributes.stx_size < 1)
            continue;

        QDateTime date;
        if (attributes.stx_mask & STATX_MTIME)
            date = fromTimestamp(attributes.stx_mtime);
        else if (attributes.stx_mask & STATX_BTIME)
            date = fromTimestamp(attributes.stx_btime);
        else
            date = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);

        files.append(TVRecordedFile(QUrl::fromLocalFile(path), qint64(attributes.stx_size), date));
    }

    std::stable_sort(files.begin(), files.end(), [](const TVRecordedFile &a, const TVRecordedFile &b) {
        return a.createdAt > b.createdAt;
    });
    return files;
}

std::optional<QUrl> TVRecorderService::moveRecordingToTrash(const QUrl &file)
{
    const QString path = file.toLocalFile();
    if (path.isEmpty())
        throwFileSystem(file.toString(), EINVAL);
    QFile recording(path);
    if (!recording.moveToTrash())
        throw TVRecordingSystemError(TVRecordingSystemError::Kind::fileSystem, path, recording.errorString());
    const QString inTrash = recording.fileName();
    if (inTrash.isEmpty() || inTrash == path)
        return std::nullopt;
    return QUrl::fromLocalFile(inTrash);
}

namespace {

// Copies `source` to a new file `destination` in another file system without
// ever replacing an existing file: the copy is written under a temporary name
// in the destination's folder and then hard-linked to its final name, which
// fails when that name is taken. Keeps the source's mode and times so that the
// restored recording sorts where it did before.
void copyAcrossDevices(const QString &source, const QString &destination)
{
    // Cheap early answer for a taken name; the link below is what guarantees it.
    struct stat existing {};
    if (::lstat(QFile::encodeName(destination).constData(), &existing) == 0)
        throwFileSystem(destination, EEXIST);
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        throwFileSystem(destination, EACCES);
    struct stat sourceStat {};
    if (::fstat(input.handle(), &sourceStat) != 0)
        throwFileSystem(destination, errno);

    QTemporaryFile output(QFileInfo(destination).absolutePath() + QStringLiteral("/.nimbtv-restore-XXXXXX"));
    if (!output.open())
        throwFileSystem(destination, EACCES);
    QByteArray chunk;
    while (!(chunk = input.read(1 << 20)).isEmpty()) {
        if (output.write(chunk) != chunk.size())
            throwFileSystem(destination, ENOSPC);
    }
    if (input.error() != QFile::NoError || !output.flush() || ::fsync(output.handle()) != 0)
        throwFileSystem(destination, EIO);
    ::fchmod(output.handle(), sourceStat.st_mode & 07777);
    const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    ::futimens(output.handle(), times);

    if (::link(QFile::encodeName(output.fileName()).constData(), QFile::encodeName(destination).constData()) != 0)
        throwFileSystem(destination, errno);
    // The temporary name goes with `output`; the copy lives on under its
    // final name. Only now may the trashed original go.
    input.close();
    ::unlink(QFile::encodeName(source).constData());
}

// The freedesktop Trash keeps "<trash>/files/<name>" with its record in
// "<trash>/info/<name>.trashinfo". Removes that record when it is one.
void removeTrashInfo(const QString &trashedPath)
{
    const QFileInfo trashed(trashedPath);
    const QDir filesDir = trashed.absoluteDir();
    if (filesDir.dirName() != QLatin1String("files"))
        return;
    const QString infoPath = QDir::cleanPath(filesDir.absolutePath() + QStringLiteral("/../info/")
                                             + trashed.fileName() + QStringLiteral(".trashinfo"));
    QFile info(infoPath);
    if (!info.open(QIODevice::ReadOnly))
        return;
    const bool isTrashRecord = info.read(64).trimmed().startsWith("[Trash Info]");
    info.close();
    if (isTrashRecord)
        info.remove();
}

} // namespace

void TVRecorderService::restoreRecordingFromTrash(const QUrl &trashLocation, const QUrl &destination)
{
    const QString source = trashLocation.toLocalFile();
    const QString target = destination.toLocalFile();
    if (source.isEmpty() || target.isEmpty())
        throwFileSystem(target.isEmpty() ? destination.toString() : target, EINVAL);

    const QString parent = QFileInfo(target).absolutePath();
    struct stat parentStat {};
    if (::lstat(QFile::encodeName(parent).constData(), &parentStat) != 0) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(parent).toStdString()), error);
        if (error)
            throw TVRecordingSystemError(TVRecordingSystemError::Kind::folderCreation, parent,
                                         QString::fromStdString(error.message()));
    }

    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == EXDEV) {
            copyAcrossDevices(source, target);
        } else if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
            // A file system without the no-replace flag: a hard link is just
            // as safe (it fails when the name is taken) where links exist.
            if (::link(from.constData(), to.constData()) == 0) {
                ::unlink(from.constData());
            } else {
                const int linkError = errno;
                if (linkError != EPERM && linkError != EOPNOTSUPP)
                    throwFileSystem(target, linkError);
                struct stat existing {};
                if (::lstat(to.constData(), &existing) == 0)
                    throwFileSystem(target, EEXIST);
                if (::rename(from.constData(), to.constData()) != 0)
                    throwFileSystem(target, errno);
            }
        } else {
            throwFileSystem(target, error);
        }
    }
    removeTrashInfo(source);
}
