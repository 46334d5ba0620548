#pragma once
// Keeps the user library on disk as "library.json" (by default
// $XDG_DATA_HOME/Quenvaris/NimbTV/library.json).
//
// The file is read once, when the store is made; afterwards the owner (the view
// model) holds the library and the store only writes: saveAsync() replaces the
// in-memory snapshot at once and schedules a write on the store's own writer
// thread after a debounce (a newer save replaces a pending one, and a write
// always stores the newest snapshot at the moment it runs); flushSync() writes
// the newest snapshot on the calling thread and returns when it is on disk.
// Writes go through TVAtomicFile: the file on disk is always a whole library,
// old or new, and is created with mode 0600.
//
// File format: the encoded TVLibrarySnapshot, pretty-printed, keys sorted at
// every level, dates as whole-second UTC texts ("2026-03-01T09:15:02Z").
//
// Reading: no file gives the clean default library. A file that cannot be read
// or decoded is never overwritten: it is moved aside as
// "library.json.unreadable-<yyyyMMddTHHmmssZ>" (bytes untouched; a directory in
// the file's place is moved the same way), the event is logged, and
// recoveredUnreadableFile() names the moved file so the owner can tell the user;
// the library then starts as the clean default. If it cannot even be moved, the
// store refuses to write to that path for its whole life (each save reports
// Step::unreadableFileInPlace). A decoded library with no profile gets the
// default profile; an active profile id that names no profile becomes the first
// profile's.
//
// Write failures are logged at error level, kept as lastWriteError() and
// announced by writeFailed(); the in-memory snapshot stays, and the next save or
// flush tries again with the newest snapshot. Temporary files left by a killed
// writer are removed when the store is made.
//
// Threading: currentSnapshot(), saveAsync(), flushSync() and the accessors may
// be called from any thread; the owner uses the main thread. writeFailed() and
// writeSucceeded() are emitted on the thread that wrote (the writer thread for
// debounced saves, the caller's thread for flushSync), so receivers on the main
// thread get them queued.
// Ownership: one store per process, owned by the application delegate. The
// destructor stops the writer thread and drops a write that is still waiting
// for its debounce; the owner calls flushSync() before letting the store go.

#include "TVAtomicFile.h"
#include "TVProfile.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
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

    const QString &storagePath() const { return m_storagePath; }

    // A copy of the newest library.
    TVLibrarySnapshot currentSnapshot() const;

    // Makes `snapshot` the newest library and schedules a write `debounceSeconds`
    // from now (0, negative or not finite: as soon as the writer gets to it),
    // replacing a write that is still waiting. Returns at once.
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

    // The failure of the latest write; none after a write that succeeded.
    std::optional<TVLibraryWriteError> lastWriteError() const;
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
    // Parses and decodes file bytes (no repair).
    static std::optional<TVLibrarySnapshot> decode(const QByteArray &bytes, QString *error = nullptr);
    // An empty profile list gets one new default profile (active); an active id
    // naming no profile becomes the first profile's; everything else is kept.
    static TVLibrarySnapshot repaired(TVLibrarySnapshot snapshot);

    // Encodes and writes a snapshot atomically; nothing on success.
    static std::optional<TVLibraryWriteError> writeAtomically(const TVLibrarySnapshot &snapshot, const QString &path);

signals:
    void writeFailed(const TVLibraryWriteError &error);
    void writeSucceeded();

private:
    using Clock = std::chrono::steady_clock;

    void runWriter();
    // Call with m_writeLock held and m_stateLock not held.
    bool performWrite(const TVLibrarySnapshot &snapshot);
    void setAsideUnreadableFile(const QString &reason);

    QString m_storagePath;
    std::optional<QString> m_recoveredUnreadableFile;
    QString m_unreadableReason;
    bool m_writesRefused = false; // set only in the constructor

    mutable std::mutex m_stateLock; // guards the members below
    std::condition_variable m_wake;
    TVLibrarySnapshot m_snapshot;
    std::optional<Clock::time_point> m_pendingDue;
    bool m_stopping = false;
    std::optional<TVLibraryWriteError> m_lastWriteError;
    quint64 m_completedWrites = 0;

    std::mutex m_writeLock; // one write at a time; taken before m_stateLock
    std::thread m_writer;
};
