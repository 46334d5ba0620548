#include "TVProfileStore.h"

#include "NimbAppLogger.h"
#include "NimbHeap.h"
#include "NimbJson.h"
#include "NimbPaths.h"
#include "TVLibraryEncoder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLogCategory = QStringLiteral("library");

// Longest debounce honoured; longer requests wait this long.
constexpr double kMaxDebounceSeconds = 24 * 3600;
// Links followed at most from the library path to its file (the kernel's own
// limit for one path).
constexpr int kMaxLinkHops = 40;

NimbAppLogger &logger()
{
    return NimbAppLogger::shared(QStringLiteral("NimbTV"));
}

QString systemError(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// Reads a whole regular file; the failure text when it is not one or cannot be read.
std::optional<QByteArray> readRegularFile(const QString &path, QString *failure)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *failure = QStringLiteral("cannot open: %1").arg(systemError(errno));
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *failure = QStringLiteral("cannot inspect: %1").arg(systemError(errno));
        ::close(fd);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        *failure = S_ISDIR(st.st_mode) ? QStringLiteral("a folder is in the file's place")
                                       : QStringLiteral("not a regular file");
        ::close(fd);
        return std::nullopt;
    }
    if (st.st_size > TVProfileStore::maxLibraryBytes) {
        *failure = QStringLiteral("file too large (%1 bytes)").arg(qint64(st.st_size));
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size) + 1);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *failure = QStringLiteral("read error: %1").arg(systemError(errno));
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (bytes.size() + n > TVProfileStore::maxLibraryBytes) {
            *failure = QStringLiteral("file too large");
            ::close(fd);
            return std::nullopt;
        }
        bytes.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return bytes;
}

// rename() that never replaces an existing entry; 0 or errno.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without RENAME_NOREPLACE: check first (a small race, no worse).
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// The folder part and the name of a path, split without cleaning it: ".."
// after a link must be taken the way the file system takes it.
std::pair<QString, QString> splitPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return {slash <= 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

// The path with its folder's links resolved; empty when the folder does not
// exist.
QString inRealFolder(const QString &path)
{
    const auto [folder, name] = splitPath(path);
    char *real = ::realpath(QFile::encodeName(folder).constData(), nullptr);
    if (!real)
        return QString();
    const QString resolved = QFile::decodeName(real);
    std::free(real);
    return (resolved == QLatin1String("/") ? resolved : resolved + QLatin1Char('/')) + name;
}

// Follows the links at `path` to the file they name: a regular file, or a
// name not taken yet in an existing folder. `path` itself when it is no link.
// None, with the reason, when the links cannot be followed to such a file.
std::optional<QString> followLinks(const QString &path, QString *failure)
{
    QString current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        const QByteArray native = QFile::encodeName(current);
        if (::lstat(native.constData(), &st) != 0) {
            if (hop == 0)
                return path; // nothing there, or no folder: read and written as it stands
            if (errno != ENOENT) {
                *failure = QStringLiteral("link target %1 cannot be inspected: %2").arg(current, systemError(errno));
                return std::nullopt;
            }
            const QString target = inRealFolder(current);
            if (target.isEmpty())
                *failure = QStringLiteral("the folder of the link target %1 does not exist").arg(current);
            return target.isEmpty() ? std::nullopt : std::optional<QString>(target);
        }
        if (!S_ISLNK(st.st_mode)) {
            if (hop == 0)
                return path;
            if (!S_ISREG(st.st_mode)) {
                *failure = QStringLiteral("the link target %1 is not a file").arg(current);
                return std::nullopt;
            }
            return inRealFolder(current);
        }
        QByteArray target(qsizetype(PATH_MAX), Qt::Uninitialized);
        const ssize_t n = ::readlink(native.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size()) {
            *failure = QStringLiteral("the link %1 cannot be read").arg(current);
            return std::nullopt;
        }
        target.truncate(n);
        const QString next = QFile::decodeName(target);
        current = QDir::isAbsolutePath(next) ? next : splitPath(current).first + QLatin1Char('/') + next;
    }
    *failure = QStringLiteral("too many levels of links from %1").arg(path);
    return std::nullopt;
}

QString lockFilePath(const QString &libraryPath)
{
    const QFileInfo info(libraryPath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

} // namespace

TVProfileStore::TVProfileStore(const std::optional<QString> &storagePath, QObject *parent)
    : QObject(parent)
    , m_storagePath(storagePath ? QFileInfo(*storagePath).absoluteFilePath() : defaultStoragePath())
    , m_writePath(m_storagePath)
{
    QString linkFailure;
    if (const auto target = followLinks(m_storagePath, &linkFailure)) {
        m_writePath = *target;
        if (m_writePath != m_storagePath)
            logger().info(QStringLiteral("library file %1 is a link; reading and saving its target %2")
                              .arg(m_storagePath, m_writePath),
                          kLogCategory);
    }

    // The lock comes before the read, so that no other store writes between the
    // read and this store's first write.
    int lockError = 0;
    if (takeFolderLock(&lockError) == LockResult::heldElsewhere) {
        m_lockedOut = true;
        m_lastWriteError = NimbFileWriteError{NimbFileWriteError::Step::libraryInUse, 0, m_writePath};
        logger().error(QStringLiteral("library %1 is in use by another NimbTV; this process will not save it")
                           .arg(m_writePath),
                       kLogCategory);
    }

    if (!linkFailure.isEmpty()) {
        m_snapshot = TVLibrarySnapshot::cleanDefault();
        if (!m_lockedOut)
            setAsideUnreadableFile(m_storagePath, linkFailure);
    } else {
        if (!m_lockedOut)
            NimbAtomicFile::removeStaleTemporaries(m_writePath);
        LoadResult loaded = loadFromDisk(m_writePath);
        if (loaded.snapshot) {
            m_snapshot = std::move(*loaded.snapshot);
        } else {
            m_snapshot = TVLibrarySnapshot::cleanDefault();
            if (loaded.fileExisted && m_lockedOut)
                m_unreadableReason = loaded.failure;
            else if (loaded.fileExisted)
                setAsideUnreadableFile(m_writePath, loaded.failure);
        }
    }
    if (m_writesRefused)
        m_lastWriteError = NimbFileWriteError{NimbFileWriteError::Step::unreadableFileInPlace, 0, m_storagePath};
    // The parsed document of a large library (several times the file's size)
    // was freed piece by piece: give it back instead of holding it until exit.
    NimbHeap::returnFreedMemory();
    m_fileAtStart = identityOf(m_writePath);
    m_writer = std::thread([this] { runWriter(); });
}

TVProfileStore::~TVProfileStore()
{
    {
        std::lock_guard lock(m_stateLock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
    if (m_folderLockFd >= 0)
        ::close(m_folderLockFd);
}

TVProfileStore::FileIdentity TVProfileStore::identityOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

TVProfileStore::LockResult TVProfileStore::takeFolderLock(int *error)
{
    const QByteArray path = QFile::encodeName(lockFilePath(m_writePath));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        *error = errno;
        return LockResult::unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = errno;
        ::close(fd);
        return *error == EWOULDBLOCK ? LockResult::heldElsewhere : LockResult::unavailable;
    }
    m_folderLockFd = fd;
    return LockResult::taken;
}

void TVProfileStore::refuseWrites(const QString &why)
{
    m_lockedOut = true;
    if (m_folderLockFd >= 0) {
        ::close(m_folderLockFd);
        m_folderLockFd = -1;
    }
    logger().error(QStringLiteral("library %1: %2; this process will not save it").arg(m_writePath, why), kLogCategory);
}

std::optional<NimbFileWriteError> TVProfileStore::ensureFolderLock()
{
    using Step = NimbFileWriteError::Step;
    const QString lockPath = lockFilePath(m_writePath);
    if (m_folderLockFd >= 0) {
        // Still the lock file of the folder? (The folder may have been removed
        // and made again since.)
        struct stat held {}, present {};
        if (::fstat(m_folderLockFd, &held) == 0 && ::stat(QFile::encodeName(lockPath).constData(), &present) == 0
            && held.st_dev == present.st_dev && held.st_ino == present.st_ino)
            return std::nullopt;
        ::close(m_folderLockFd);
        m_folderLockFd = -1;
    }
    if (!QDir().mkpath(QFileInfo(m_writePath).absolutePath()))
        return NimbFileWriteError{Step::createFolder, errno != 0 ? errno : EACCES, m_writePath};
    int error = 0;
    switch (takeFolderLock(&error)) {
    case LockResult::taken:
        break;
    case LockResult::heldElsewhere:
        refuseWrites(QStringLiteral("another NimbTV took the library"));
        return NimbFileWriteError{Step::libraryInUse, 0, m_writePath};
    case LockResult::unavailable:
        return NimbFileWriteError{Step::lock, error, m_writePath};
    }
    // Taken only now: whoever held it before may have written the file since
    // this store read it, and this store's library would overwrite that.
    if (identityOf(m_writePath) != m_fileAtStart) {
        refuseWrites(QStringLiteral("another NimbTV wrote the library after this one read it"));
        return NimbFileWriteError{Step::libraryInUse, 0, m_writePath};
    }
    return std::nullopt;
}

QString TVProfileStore::defaultStoragePath()
{
    return NimbPaths::applicationSupportDirectory() + QStringLiteral("/Quenvaris/NimbTV/library.json");
}

TVLibrarySnapshot TVProfileStore::currentSnapshot() const
{
    std::lock_guard lock(m_stateLock);
    return m_snapshot;
}

void TVProfileStore::saveAsync(const TVLibrarySnapshot &snapshot, double debounceSeconds)
{
    if (!std::isfinite(debounceSeconds) || debounceSeconds < 0)
        debounceSeconds = 0;
    debounceSeconds = std::min(debounceSeconds, kMaxDebounceSeconds);
    const auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(debounceSeconds));
    {
        std::lock_guard lock(m_stateLock);
        m_snapshot = snapshot;
        // A pending write keeps its time: moving it back on every save would
        // put it off for as long as saves keep coming.
        const Clock::time_point due = now() + delay;
        if (!m_pendingDue || due < *m_pendingDue)
            m_pendingDue = due;
    }
    m_wake.notify_all();
}

void TVProfileStore::setClock(std::function<Clock::time_point()> now)
{
    {
        std::lock_guard lock(m_stateLock);
        m_now = std::move(now);
    }
    m_wake.notify_all();
}

TVProfileStore::Clock::time_point TVProfileStore::now() const
{
    return m_now ? m_now() : Clock::now();
}

bool TVProfileStore::flushSync(const std::optional<TVLibrarySnapshot> &snapshot)
{
    if (snapshot) {
        std::lock_guard lock(m_stateLock);
        m_snapshot = *snapshot;
    }
    std::lock_guard writing(m_writeLock);
    TVLibrarySnapshot copy;
    {
        std::lock_guard lock(m_stateLock);
        m_pendingDue.reset();
        copy = m_snapshot;
    }
    return performWrite(copy);
}

std::optional<NimbFileWriteError> TVProfileStore::lastWriteError() const
{
    std::lock_guard lock(m_stateLock);
    return m_lastWriteError;
}

quint64 TVProfileStore::completedWriteCount() const
{
    std::lock_guard lock(m_stateLock);
    return m_completedWrites;
}

void TVProfileStore::runWriter()
{
    std::unique_lock lock(m_stateLock);
    for (;;) {
        if (m_stopping)
            return;
        if (!m_pendingDue) {
            m_wake.wait(lock);
            continue;
        }
        if (now() < *m_pendingDue) {
            if (m_now)
                m_wake.wait_for(lock, std::chrono::milliseconds(1));
            else
                m_wake.wait_until(lock, *m_pendingDue);
            continue;
        }
        // Due. Take the write lock first (lock order), then check again: a flush
        // may have taken the write over.
        lock.unlock();
        {
            std::lock_guard writing(m_writeLock);
            lock.lock();
            if (m_stopping)
                return;
            if (!m_pendingDue || now() < *m_pendingDue)
                continue;
            m_pendingDue.reset();
            const TVLibrarySnapshot copy = m_snapshot;
            lock.unlock();
            performWrite(copy);
        }
        lock.lock();
    }
}

bool TVProfileStore::performWrite(const TVLibrarySnapshot &snapshot)
{
    using Step = NimbFileWriteError::Step;
    std::optional<NimbFileWriteError> error;
    if (m_writesRefused)
        error = NimbFileWriteError{Step::unreadableFileInPlace, 0, m_storagePath};
    else if (m_lockedOut)
        error = NimbFileWriteError{Step::libraryInUse, 0, m_writePath};
    else if (!(error = ensureFolderLock()))
        error = writeAtomically(snapshot, m_writePath);
    {
        std::lock_guard lock(m_stateLock);
        m_lastWriteError = error;
        if (!error)
            ++m_completedWrites;
    }
    if (error) {
        // A refusal for the store's whole life was logged once, when it began.
        if (error->step != Step::unreadableFileInPlace && error->step != Step::libraryInUse)
            logger().error(error->logText(), kLogCategory);
        emit writeFailed(*error);
        return false;
    }
    emit writeSucceeded();
    return true;
}

void TVProfileStore::setAsideUnreadableFile(const QString &path, const QString &reason)
{
    m_unreadableReason = reason;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + QLatin1Char('Z');
    const QString base = path + QStringLiteral(".unreadable-") + stamp;
    const QByteArray from = QFile::encodeName(path);
    int error = EEXIST;
    for (int attempt = 1; attempt <= 100 && error == EEXIST; ++attempt) {
        const QString candidate = attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
        error = renameNoReplace(from, QFile::encodeName(candidate));
        if (error == 0)
            m_recoveredUnreadableFile = candidate;
    }
    if (m_recoveredUnreadableFile) {
        logger().warn(QStringLiteral("library file %1 could not be read (%2); kept as %3, starting with a new library")
                          .arg(path, reason, *m_recoveredUnreadableFile),
                      kLogCategory);
    } else {
        m_writesRefused = true;
        logger().error(QStringLiteral("library file %1 could not be read (%2) nor moved aside (%3); "
                                      "it will not be overwritten in this session")
                           .arg(path, reason, systemError(error)),
                       kLogCategory);
    }
}

TVProfileStore::LoadResult TVProfileStore::loadFromDisk(const QString &path)
{
    LoadResult result;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return result;
        result.fileExisted = true;
        result.failure = QStringLiteral("cannot inspect: %1").arg(systemError(errno));
        return result;
    }
    result.fileExisted = true;
    const auto bytes = readRegularFile(path, &result.failure);
    if (!bytes)
        return result;
    QString error;
    auto snapshot = decode(*bytes, &error);
    if (!snapshot) {
        result.failure = QStringLiteral("cannot decode: %1").arg(error);
        return result;
    }
    result.snapshot = repaired(std::move(*snapshot));
    return result;
}

QByteArray TVProfileStore::encode(const TVLibrarySnapshot &snapshot)
{
    return TVLibraryEncoder::encode(snapshot);
}

std::optional<TVLibrarySnapshot> TVProfileStore::decode(const QByteArray &bytes, QString *error)
{
    const auto object = NimbJson::parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    std::optional<TVLibrarySnapshot> snapshot = TVLibrarySnapshot::fromJson(*object, error);
    // A library written before the limits (an oversized name from an old
    // import) is cut as it is read: nothing larger stays in memory, and the next
    // save writes it cut.
    if (snapshot) {
        if (const qsizetype cuts = snapshot->cutToLimits(); cuts > 0)
            logger().warn(QStringLiteral("library: cut %1 texts longer than any real source writes them").arg(cuts),
                          kLogCategory);
    }
    return snapshot;
}

TVLibrarySnapshot TVProfileStore::repaired(TVLibrarySnapshot snapshot)
{
    if (snapshot.profiles.isEmpty()) {
        TVLibrarySnapshot fresh = TVLibrarySnapshot::cleanDefault();
        snapshot.profiles = fresh.profiles;
        snapshot.activeProfileID = fresh.activeProfileID;
        return snapshot;
    }
    const bool known = std::any_of(snapshot.profiles.cbegin(), snapshot.profiles.cend(),
                                   [&](const TVProfile &p) { return p.id == snapshot.activeProfileID; });
    if (!known)
        snapshot.activeProfileID = snapshot.profiles.first().id;
    return snapshot;
}

std::optional<NimbFileWriteError> TVProfileStore::writeAtomically(const TVLibrarySnapshot &snapshot,
                                                                   const QString &path)
{
    return NimbAtomicFile::write(path, [&snapshot](const NimbAtomicFile::Sink &sink) {
        return TVLibraryEncoder::encodeTo(snapshot, sink);
    });
}
