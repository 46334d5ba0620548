#pragma once
// Keeps the user library on disk as "library.json" (by default
// $XDG_DATA_HOME/Quenvaris/NimbTV/library.json).
//
// The file is read once, when the store is made; afterwards the owner (the view
// model) holds the library and the store only writes: saveAsync() replaces the
// in-memory snapshot at once and schedules a write on the store's own writer
// thread after a debounce. A newer save replaces the pending snapshot but not
// the pending write's time, so a steady stream of saves closer together than
// the debounce is still written about once per debounce (the write always
// stores the newest snapshot at the moment it runs); flushSync() writes the
// newest snapshot on the calling thread and returns when it is on disk.
// Writes go through NimbAtomicFile: the file on disk is always a whole library,
// old or new, and is created with mode 0600.
//
// File format: the encoded TVLibrarySnapshot, pretty-printed, keys sorted at
// every level, dates as whole-second UTC texts ("2026-03-01T09:15:02Z").
//
// One writer per library: the store holds an advisory lock (flock) on
// ".<file name>.lock" in the library's folder for its whole life, taken before
// the file is read (or, when the folder does not exist yet, at the first
// write, which then also checks that nobody wrote the file since it was read).
// A store that finds the lock held by another process (or another store)
// reads the library but never writes, moves or removes anything there: every
// save fails with Step::libraryInUse ("NimbTV is already running; this window
// cannot save."), reported from the start by lastWriteError(). It keeps
// refusing when the other process ends, as its library may be older than what
// that process wrote. The lock file is never removed.
//
// A "library.json" that is a symbolic link is followed once, when the store is
// made (logged): the target is read, and written atomically in its own folder,
// which holds the lock. A link that cannot be followed to a regular file (no
// target folder, a loop, a target that is not a file) is treated as an
// unreadable file: the link itself is moved aside.
//
// Reading: no file gives the clean default library. A file that cannot be read
// or decoded is never overwritten: it is moved aside as
// "library.json.unreadable-<yyyyMMddTHHmmssZ>" (bytes untouched; a directory in
// the file's place is moved the same way), the event is logged, and
// recoveredUnreadableFile() names the moved file so the owner can tell the user;
// the library then starts as the clean default. If it cannot even be moved, the
// store refuses to write to that path for its whole life (each save reports
// Step::unreadableFileInPlace, and so does lastWriteError() from the start). A
// decoded library with no profile gets the default profile; an active profile
// id that names no profile becomes the first profile's.
//
// Write failures are logged at error level, kept as lastWriteError() and
// announced by writeFailed(); the in-memory snapshot stays, and the next save or
// flush tries again with the newest snapshot. Temporary files left by a killed
// writer are removed when the store is made (by the lock holder only).
//
// Threading: currentSnapshot(), saveAsync(), flushSync() and the accessors may
// be called from any thread; the owner uses the main thread. writeFailed() and
// writeSucceeded() are emitted on the thread that wrote (the writer thread for
// debounced saves, the caller's thread for flushSync), so receivers on the main
// thread get them queued.
// Ownership: one store per process, owned by the application delegate. The
// destructor stops the writer thread, drops a write that is still waiting for
// its debounce and releases the lock; the owner calls flushSync() before
// letting the store go.

#include "NimbAtomicFile.h"
#include "TVProfile.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class TVProfileStore : public QObject
{
    Q_OBJECT
public:
    // Resolves the location (the default when none is given), removes stale
    // temporary files of ours there and loads the library. Creates no folder and
    // writes no library.
    explicit TVProfileStore(const std::optional<QString> &storagePath = std::nullopt, QObject *parent = nullptr);
    ~TVProfileStore() override;
    TVProfileStore(const TVProfileStore &) = delete;
    TVProfileStore &operator=(const TVProfileStore &) = delete;

    // $XDG_DATA_HOME/Quenvaris/NimbTV/library.json.
    static QString defaultStoragePath();
    // A library file larger than this is not read (it would only exhaust memory).
    static constexpr qint64 maxLibraryBytes = qint64(1) << 30;

    const QString &storagePath() const { return m_storagePath; }
    // Where the library is read and written: the storage path, or the file a
    // link there pointed to when the store was made.
    const QString &writePath() const { return m_writePath; }

    // A copy of the newest library.
    TVLibrarySnapshot currentSnapshot() const;

    // Makes `snapshot` the newest library and schedules a write `debounceSeconds`
    // from now (0, negative or not finite: as soon as the writer gets to it).
    // A write already waiting keeps its time when that comes sooner: later saves
    // never put a pending write off. Returns at once.
    void saveAsync(const TVLibrarySnapshot &snapshot, double debounceSeconds = 0.25);

    // Makes `snapshot` (when given) the newest library, cancels a waiting write
    // and writes the newest library now, after any write already running. Blocks
    // the caller until the file is written; true when it was.
    bool flushSync(const std::optional<TVLibrarySnapshot> &snapshot = std::nullopt);

    // Where an unreadable library file found at start-up was moved; none when the
    // file was readable or missing.
    std::optional<QString> recoveredUnreadableFile() const { return m_recoveredUnreadableFile; }
    // Why the file found at start-up could not be used (English, for logs); empty
    // when it could.
    const QString &unreadableReason() const { return m_unreadableReason; }

    // The failure of the latest write; none after a write that succeeded. A
    // store that can never write (another process owns the library, or an
    // unreadable file could not be moved aside) reports why from the start.
    std::optional<NimbFileWriteError> lastWriteError() const;
    // Writes that reached the disk since the store was made.
    quint64 completedWriteCount() const;

    // The outcome of reading a library file.
    struct LoadResult
    {
        std::optional<TVLibrarySnapshot> snapshot; // repaired; none when missing or unreadable
        bool fileExisted = false;                  // something was at the path
        QString failure;                           // why it was unusable (English); empty otherwise
    };
    // Reads, decodes and repairs the file at `path`; touches nothing on disk.
    static LoadResult loadFromDisk(const QString &path);

    // The file's bytes for a snapshot.
    static QByteArray encode(const TVLibrarySnapshot &snapshot);
    // Parses and decodes file bytes (no repair), every text cut to its limit
    // (TVLibrarySnapshot::cutToLimits: a file written before the limits is cut
    // as it is read).
    static std::optional<TVLibrarySnapshot> decode(const QByteArray &bytes, QString *error = nullptr);
    // An empty profile list gets one new default profile (active); an active id
    // naming no profile becomes the first profile's; everything else is kept.
    static TVLibrarySnapshot repaired(TVLibrarySnapshot snapshot);

    // Encodes and writes a snapshot atomically; nothing on success.
    static std::optional<NimbFileWriteError> writeAtomically(const TVLibrarySnapshot &snapshot, const QString &path);

    using Clock = std::chrono::steady_clock;
    // The time the debounce runs on; steady time unless set. A clock of one's
    // own (a test stepping time by hand) is looked at every millisecond
    // instead of being slept on. Set it before the first save.
    void setClock(std::function<Clock::time_point()> now);

signals:
    void writeFailed(const NimbFileWriteError &error);
    void writeSucceeded();

private:
    // What identifies the file at a path (dev, inode, size, modification time);
    // all zero when there is none.
    struct FileIdentity
    {
        quint64 device = 0, inode = 0;
        qint64 size = -1, modifiedNs = 0;
        friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
    };
    static FileIdentity identityOf(const QString &path);

    enum class LockResult { taken, heldElsewhere, unavailable };
    // Opens and locks the folder's lock file; `error` gets errno otherwise.
    LockResult takeFolderLock(int *error);
    // Before each write: the lock is held (taken now if need be) on the lock
    // file that is in the folder now. Call with m_writeLock held.
    std::optional<NimbFileWriteError> ensureFolderLock();
    void refuseWrites(const QString &why);

    Clock::time_point now() const;
    void runWriter();
    // Call with m_writeLock held and m_stateLock not held.
    bool performWrite(const TVLibrarySnapshot &snapshot);
    void setAsideUnreadableFile(const QString &path, const QString &reason);

    QString m_storagePath;
    QString m_writePath;
    std::optional<QString> m_recoveredUnreadableFile;
    QString m_unreadableReason;
    bool m_writesRefused = false; // set only in the constructor

    // Guarded by m_writeLock after the constructor.
    int m_folderLockFd = -1;
    bool m_lockedOut = false;        // another process owns the library
    FileIdentity m_fileAtStart;      // the library file as it was read

    mutable std::mutex m_stateLock; // guards the members below
    std::condition_variable m_wake;
    TVLibrarySnapshot m_snapshot;
    std::optional<Clock::time_point> m_pendingDue;
    bool m_stopping = false;
    std::optional<NimbFileWriteError> m_lastWriteError;
    quint64 m_completedWrites = 0;

    std::function<Clock::time_point()> m_now; // guarded by m_stateLock

    std::mutex m_writeLock; // one write at a time; taken before m_stateLock
    std::thread m_writer;
};
