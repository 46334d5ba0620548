/*
 * Builds the new content in a temporary sibling file and renames it over the target, reporting a
 * failure as a value. The byte-array write() wraps its data in a one-piece producer for the
 * streaming write(), which passes the pieces through writeAll(), then syncs, closes, renames and
 * syncs the folder, in that order. temporaryPrefix() fixes the name format that write() creates
 * and removeStaleTemporaries() later parses, so the three must change together. NimbFileWriteError
 * carries the step and errno outwards and turns them into log or user text.
 */
#include "NimbAtomicFile.h"

#include "NimbText.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

NimbFileWriteError failure(NimbFileWriteError::Step step, int errorNumber, const QString &path)
{
    return NimbFileWriteError{step, errorNumber, path};
}

// close() that reports a real failure; on Linux EINTR still releases the descriptor.
int closeChecked(int fd)
{
    if (::close(fd) == 0 || errno == EINTR)
        return 0;
    return errno;
}

// 0 or errno.
int writeAll(int fd, const char *data, qsizetype size)
{
    qsizetype done = 0;
    // A short write moves done forward and the loop asks for the rest. 2,500,000 bytes are
    // requested as 1,048,576, 1,048,576 and 402,848 when each call takes its whole chunk. Size 0
    // makes no call and succeeds.
    while (done < size) {
        const size_t chunk = size_t(std::min<qsizetype>(size - done, NimbAtomicFile::writeChunkBytes));
        const ssize_t n = ::write(fd, data + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC; // no progress and no error: treat as a full device
        done += qsizetype(n);
    }
    return 0;
}

// Closes a descriptor on a short-lived thread of its own (inline when no
// thread can be had).
void releaseInBackground(int fd)
{
    if (fd < 0)
        return;
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error &) {
        ::close(fd);
    }
}

// A rename is a change to the folder, so it is durable once the folder itself is synced. Gives 0
// or errno; EINVAL counts as success.
int syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int result = 0;
    if (::fsync(fd) != 0 && errno != EINVAL) // some file systems cannot sync folders
        result = errno;
    ::close(fd);
    return result;
}

} // namespace

QString NimbFileWriteError::stepName(Step step)
{
    switch (step) {
    case Step::createFolder: return QStringLiteral("createFolder");
    case Step::createTemporary: return QStringLiteral("createTemporary");
    case Step::write: return QStringLiteral("write");
    case Step::sync: return QStringLiteral("sync");
    case Step::close: return QStringLiteral("close");
    case Step::rename: return QStringLiteral("rename");
    case Step::syncFolder: return QStringLiteral("syncFolder");
    case Step::unreadableFileInPlace: return QStringLiteral("unreadableFileInPlace");
    case Step::lock: return QStringLiteral("lock");
    case Step::libraryInUse: return QStringLiteral("libraryInUse");
    }
    return QString();
}

QString NimbFileWriteError::logText() const
{
    QString text = QStringLiteral("library write failed at %1 for %2").arg(stepName(step), path);
    if (errorNumber != 0)
        text += QStringLiteral(": %1").arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
    return text;
}

QString NimbFileWriteError::description(NimbLanguage language) const
{
    // This step and libraryInUse are decided before errno is looked at, since no write was
    // attempted and no system error explains them.
    if (step == Step::unreadableFileInPlace)
        return nimbText(QStringLiteral("The library was not saved, so that the unreadable library file is not overwritten."),
                        QStringLiteral("Okunamayan kütüphane dosyasının üzerine yazılmaması için kütüphane kaydedilmedi."),
                        language);
    if (step == Step::libraryInUse)
        return nimbText(QStringLiteral("NimbTV is already running; this window cannot save."),
                        QStringLiteral("NimbTV zaten çalışıyor; bu pencere kaydedemez."), language);
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
        return nimbText(QStringLiteral("The library could not be saved: the disk is full."),
                        QStringLiteral("Kütüphane kaydedilemedi: disk dolu."), language);
    case EACCES:
    case EPERM:
    case EROFS:
        return nimbText(QStringLiteral("The library could not be saved: the folder is not writable."),
                        QStringLiteral("Kütüphane kaydedilemedi: klasöre yazılamıyor."), language);
    default:
        break;
    }
    return nimbText(QStringLiteral("The library could not be saved: a disk error occurred."),
                    QStringLiteral("Kütüphane kaydedilemedi: bir disk hatası oluştu."), language);
}

namespace NimbAtomicFile {

QString temporaryPrefix(const QString &targetPath)
{
    return QLatin1Char('.') + QFileInfo(targetPath).fileName() + QStringLiteral(".tmp-");
}

std::optional<NimbFileWriteError> write(const QString &targetPath, const QByteArray &bytes)
{
    return write(targetPath, [&bytes](const Sink &sink) { return sink(bytes); });
}

std::optional<NimbFileWriteError> write(const QString &targetPath, const std::function<bool(const Sink &)> &produce)
{
    using Step = NimbFileWriteError::Step;
    const QFileInfo target(targetPath);
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder))
        return failure(Step::createFolder, errno != 0 ? errno : EACCES, targetPath);

    const QByteArray nativeTarget = QFile::encodeName(target.absoluteFilePath());
    QByteArray nativeTemp;
    int fd = -1;
    // O_EXCL refuses a name that exists, so EEXIST earns another random name, up to 16 tries; any
    // other error ends the loop.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // The pid must directly follow the prefix, because removeStaleTemporaries() reads it from
        // there. The folder is the target's own, because rename() cannot cross file systems.
        const QString name = temporaryPrefix(targetPath) + QString::number(::getpid()) + QLatin1Char('-')
            + QString::number(QRandomGenerator::system()->generate64(), 16);
        nativeTemp = QFile::encodeName(folder + QLatin1Char('/') + name);
        fd = ::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failure(Step::createTemporary, errno, targetPath);

    // For failures up to and including the rename. The errno comes in as an argument, so close()
    // and unlink() here cannot overwrite it.
    auto abandon = [&](Step step, int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(nativeTemp.constData());
        return failure(step, error, targetPath);
    };
    int writeError = 0;
    qsizetype written = 0;
    qsizetype kicked = 0;
    const bool produced = produce([&](QByteArrayView piece) {
        // After the first error later pieces are dropped, so a producer that ignores the false
        // result cannot write past a gap.
        if (writeError == 0)
            writeError = writeAll(fd, piece.data(), piece.size());
        written += piece.size();
        // With 3 MiB pieces the third brings written to 9 MiB and starts writeback of 0 to 9; the
        // sixth brings 18 and starts 9 to 18.
        if (writeError == 0 && written - kicked >= writebackKickBytes) {
            // Advisory: start writing back what is there; fsync below still
            // decides (and reports) whether it reached the disk.
            ::sync_file_range(fd, kicked, written - kicked, SYNC_FILE_RANGE_WRITE);
            kicked = written;
        }
        return writeError == 0;
    });
    // A producer that gives up without a write error has no errno, so EIO stands in and the
    // half-made file is discarded.
    if (writeError != 0 || !produced)
        return abandon(Step::write, writeError != 0 ? writeError : EIO);
    // Must come before the rename: otherwise a crash could leave the target's name on data that
    // never reached the disk.
    if (::fsync(fd) != 0)
        return abandon(Step::sync, errno);
    const int closeError = closeChecked(fd);
    // Cleared even if close() failed, so that abandon() does not close the same number twice.
    fd = -1;
    if (closeError != 0)
        return abandon(Step::close, closeError);
    // The file being replaced is held open across the rename, so that freeing
    // it (for a big library, tens of milliseconds) happens when it is closed,
    // off this path, rather than inside the rename.
    const int previous = ::open(nativeTarget.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (::rename(nativeTemp.constData(), nativeTarget.constData()) != 0) {
        const int error = errno;
        if (previous >= 0)
            ::close(previous);
        return abandon(Step::rename, error);
    }
    releaseInBackground(previous);
    // Not abandon(): the temporary name is gone and the target already holds the new content, so
    // this error means uncertain durability, not an unchanged file.
    if (const int error = syncFolder(QFile::encodeName(folder)))
        return failure(Step::syncFolder, error, targetPath);
    return std::nullopt;
}

int removeStaleTemporaries(const QString &targetPath)
{
    const QFileInfo target(targetPath);
    const QString prefix = temporaryPrefix(targetPath);
    const QDir folder(target.absolutePath());
    int removed = 0;
    const QStringList names = folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        // "<prefix><pid>-<random>": leave files of a live process alone.
        const QString rest = name.mid(prefix.size());
        bool ok = false;
        const qint64 pid = rest.section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        // kill() takes 0 and negative values as process groups, and a value above the pid_t range
        // would change in the cast.
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            continue;
        // Signal 0 only probes. Success or EPERM means the process exists, so ESRCH alone marks
        // the file as stale; a reused pid just keeps the file for a later call.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (::unlink(QFile::encodeName(folder.filePath(name)).constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace NimbAtomicFile
