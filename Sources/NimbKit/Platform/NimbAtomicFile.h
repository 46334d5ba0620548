#pragma once
// Crash-safe replacement of one file, written with POSIX calls so that every
// failure is seen: a temporary file in the target's folder (O_CREAT|O_EXCL, mode
// 0600), every write count checked (partial writes continued, EINTR retried),
// fsync, a checked close, rename over the target, fsync of the folder. On any
// failure before the rename the temporary file is removed and the old target is
// left exactly as it was; the file on disk is always the old or the new version.
//
// Temporary files are named ".<target name>.tmp-<pid>-<random>", so that files
// left behind by a killed writer can be found and removed later
// (removeStaleTemporaries) without touching those of a live process.
//
// Threading: free functions, any thread; two writers of the same target must be
// serialised by their caller (the profile store does).
// Errors: returned as values, never thrown.

#include "NimbLanguage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMetaType>
#include <QString>

#include <functional>
#include <optional>

struct NimbFileWriteError
{
    enum class Step {
        createFolder,          // the target's folder could not be created
        createTemporary,       // the temporary file could not be created
        write,                 // writing the bytes failed (disk full, I/O error)
        sync,                  // fsync of the temporary file failed
        close,                 // closing the temporary file failed
        rename,                // moving the temporary file over the target failed
        syncFolder,            // the target was replaced, but fsync of its folder failed
        unreadableFileInPlace, // not attempted: an unreadable library could not be moved aside
        lock,                  // the library folder's lock file could not be opened or locked
        libraryInUse,          // not attempted: another process owns the library (holds its lock)
    };
    Step step = Step::write;
    int errorNumber = 0; // errno of the failing call; 0 when none applies
    QString path;        // the target file

    // "write", "sync", ... for logs.
    static QString stepName(Step step);
    // One line for the log, English: step, path and the system's error text.
    QString logText() const;
    // For the user: what went wrong, in the given language.
    QString description(NimbLanguage language = NimbLanguage::current()) const;

    friend bool operator==(const NimbFileWriteError &, const NimbFileWriteError &) = default;
};

Q_DECLARE_METATYPE(NimbFileWriteError)

namespace NimbAtomicFile {

// Bytes handed to one write() call at most.
inline constexpr qsizetype writeChunkBytes = 1 << 20;

// Creates the folder (with parents) when missing, then replaces `targetPath` with
// `bytes` as described above. Nothing on success.
std::optional<NimbFileWriteError> write(const QString &targetPath, const QByteArray &bytes);
// Takes the next piece of the new content; false once writing has failed.
using Sink = std::function<bool(QByteArrayView piece)>;
// The same with the new content handed over while it is made: `produce` calls
// the sink with each piece in order and returns false when it stopped early.
// Writeback of what is written is started every writebackKickBytes, so that
// the final fsync waits only for the tail.
std::optional<NimbFileWriteError> write(const QString &targetPath, const std::function<bool(const Sink &)> &produce);
inline constexpr qsizetype writebackKickBytes = 8 << 20;

// ".<file name>.tmp-", the start of every temporary file name for this target.
QString temporaryPrefix(const QString &targetPath);

// Removes temporary files of this target whose writing process no longer exists.
// Returns how many were removed.
int removeStaleTemporaries(const QString &targetPath);

} // namespace NimbAtomicFile
