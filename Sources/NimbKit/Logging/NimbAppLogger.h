#pragma once
// The runtime log of a suite application.
//
// One JSON Lines file per application name under
// $XDG_DATA_HOME/Quenvaris/<App>/logs/<app-base-name>.log, rotated by size into
// .1 (newest) ... .N (oldest). Every message and category is passed through
// redactSecrets() before anything leaves the process, and each entry is mirrored
// to the system log (syslog, ident "com.quenvaris.<base-name>").
//
// Threading: every member may be called from any thread. Each logger serialises
// its file work (folder creation, rotation, writes, reads, clearing) under one
// mutex, so concurrent writers never interleave within a line.
// Ownership: shared() loggers are owned by a process-wide registry and live until
// the process ends; a logger made with the public constructor belongs to its maker.
// Errors: file failures never reach the caller. A failed write prints one line on
// standard error and the entry is lost; a failed read yields nothing; housekeeping
// failures are ignored.

#include "NimbAppVersion.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// Severity of an entry, persisted as its raw string; declaration order is the
// severity order used for filtering.
class NimbLogLevel
{
public:
    enum Code : quint8 { debug, info, warn, error };

    constexpr NimbLogLevel(Code code = info) : m_code(code) {}
    constexpr Code code() const { return m_code; }
    friend constexpr bool operator==(NimbLogLevel a, NimbLogLevel b) { return a.m_code == b.m_code; }
    friend constexpr auto operator<=>(NimbLogLevel a, NimbLogLevel b) { return a.m_code <=> b.m_code; }

    // "debug", "info", "warn", "error".
    QString rawValue() const;
    // The raw value in upper case ("WARN").
    QString label() const;
    // Exact, case-sensitive match; nothing for any other text.
    static std::optional<NimbLogLevel> fromRawValue(const QString &raw);
    static const QList<NimbLogLevel> &allCases();

private:
    Code m_code;
};

// One log line.
struct NimbLogEntry
{
    QString id;        // upper-case UUID text, 36 characters
    QString timestamp; // "2026-03-01T09:15:02.481Z"
    NimbLogLevel level;
    QString category;
    QString message;
    QString version;
    QString build;

    // One compact JSON object with sorted keys, "/" written as "\/", followed by a
    // line feed.
    QByteArray toJsonLine() const;
    // Decodes one line (a trailing line feed is allowed). Nothing unless it is a
    // JSON object holding all seven keys as strings with a known level.
    static std::optional<NimbLogEntry> fromJsonLine(const QByteArray &line);

    friend bool operator==(const NimbLogEntry &, const NimbLogEntry &) = default;
};

class NimbAppLogger
{
public:
    using VersionProvider = std::function<NimbAppVersion()>;

    static constexpr quint64 defaultMaxFileBytes = 2 * 1024 * 1024;
    static constexpr int defaultMaxRotatedFiles = 5;

    // The logger registered under exactly this name, created on first use with the
    // default folder, 2 MiB and 5 rotated files. A provider passed for a name that
    // already has a logger is ignored; without one, the logger reports the main
    // bundle's version with fallbacks "1.0.0" and "100". The provider must be
    // callable from any thread.
    static NimbAppLogger &shared(const QString &appName, VersionProvider versionProvider = {});

    // maxFileBytes below 4096 becomes 4096; maxRotatedFiles below 1 becomes 1;
    // without a directory, the default folder. Creates nothing on disk.
    NimbAppLogger(const QString &appName, const std::optional<QString> &directory, quint64 maxFileBytes,
                  int maxRotatedFiles, VersionProvider versionProvider = {});
    NimbAppLogger(const NimbAppLogger &) = delete;
    NimbAppLogger &operator=(const NimbAppLogger &) = delete;

    const QString &appName() const { return m_appName; }
    const QString &logDirectoryPath() const { return m_directory; }
    const QString &currentLogFilePath() const { return m_currentFile; }
    quint64 maxFileBytes() const { return m_maxFileBytes; }
    int maxRotatedFiles() const { return m_maxRotatedFiles; }

    // ".../Quenvaris/<appName>/logs" in the user's application-support folder.
    static QString defaultLogDirectory(const QString &appName);
    // The application name in lower case with spaces as hyphens ("media-studio").
    static QString fileBaseName(const QString &appName);

    void log(NimbLogLevel level, const QString &category, const QString &message);
    void debug(const QString &message, const QString &category) { log(NimbLogLevel::debug, category, message); }
    void info(const QString &message, const QString &category) { log(NimbLogLevel::info, category, message); }
    void warn(const QString &message, const QString &category) { log(NimbLogLevel::warn, category, message); }
    void error(const QString &message, const QString &category) { log(NimbLogLevel::error, category, message); }

    // Masks bearer tokens, vendor secret keys, credential assignments, URL
    // user-info, credential-like query values and Xtream-style account paths.
    static QString redactSecrets(const QString &text);

    // The newest entries of the current file (rotated files are not read) at or
    // above minimumLevel, newest first, at most limit of them; lines that are not
    // entries are skipped. A limit of 0 or less gives nothing.
    QList<NimbLogEntry> recentEntries(int limit, NimbLogLevel minimumLevel) const;
    // The same selection oldest first, one
    // "[timestamp] [LABEL] [vversion#build] [category] message" line per entry,
    // joined by line feeds with none after the last.
    QString exportPlainText(int limit, NimbLogLevel minimumLevel) const;
    // Deletes the current file and every rotated file.
    void clear();

    enum class RevealOutcome { shownInFileManager, openedFolder, failed };
    // Creates the folder, then asks the desktop's file manager (D-Bus
    // org.freedesktop.FileManager1.ShowItems, short time-out) to show the current
    // file; when the file does not exist or no file manager answers, opens the
    // folder instead. Blocks the calling thread for at most the D-Bus time-out.
    RevealOutcome revealInFinder() const;

private:
    QString rotatedFilePath(int index) const;
    void rotateIfNeededLocked();
    void reportWriteFailure(const QString &description) const;
    void mirrorToSystemLog(NimbLogLevel level, const QString &category, const QString &message) const;

    QString m_appName;
    QString m_directory;
    QString m_currentFile;
    quint64 m_maxFileBytes;
    int m_maxRotatedFiles;
    const char *m_syslogIdent; // interned for the life of the process
    VersionProvider m_versionProvider;
    mutable std::mutex m_lock;
};
