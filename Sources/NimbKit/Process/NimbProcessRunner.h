#pragma once
// Runs an external tool as a child process and collects what it prints.
//
// NimbProcessRunner::run blocks the calling thread from the start of the child
// until it has ended and its output is collected: call it from background work,
// never from the GUI thread. Any number of runs may proceed at once on different
// threads; each has its own pipes and buffers.
//
// How a child is started (Linux):
// - fork + execve with an argument list, never through a shell; argv[0] is the
//   executable's path.
// - standard input is /dev/null (a child that reads sees end of file at once);
//   standard output and standard error are pipes of their own, drained together
//   while the child runs, so a child that writes more than a pipe holds never
//   stalls. No other descriptor of this process reaches the child.
// - signal mask and dispositions are reset to the defaults.
// - between this process and the tool stands a guard: a forked copy of this
//   process (it never execs, and shares this process's memory copy-on-write for
//   the run's length) that leads a process group of its own and starts the tool
//   in it. A cancel signals the whole group, so it stops the tools the tool
//   started as well (ffmpeg under yt-dlp, `sleep` under `sh`). The guard waits
//   on a pipe whose only writer is this process: when this process is gone,
//   however it ended (killed, crashed), the guard kills the whole group. The
//   tool dies with its guard (parent-death signal).
// - nothing of the group outlives a run that did not end by itself: after a
//   cancel, or when the tool was ended by a signal (killed by somebody else),
//   whatever is left in the group is killed before run() returns. A tool that
//   exits by itself may leave background children running.
// - known limit: the guard reaches the run's process group and nothing else. A
//   descendant that leaves it (`setsid`, `setpgid`, a daemon's double fork)
//   is neither signalled by a cancel nor killed when this process is gone, so
//   it outlives even a `kill -9` of the application. The tools we run are not
//   known to do that; following such a process would take a cgroup of the
//   run's own, which a desktop session does not always hand out.
//
// Output capture: standard error keeps its last 32768 bytes; standard output too,
// unless captureFullStdout asks for all of it. Trimming keeps the most recent bytes.
//
// Exit status (NimbProcessResult::exitCode): the exit code for a child that
// exited; 128 + the signal number for a child ended by a signal (SIGTERM gives
// 143, SIGKILL 137), as shells report it; -1 when the status could not be read
// (somebody else reaped the child). A non-zero status is not an error of the runner.
//
// End of a run: after the child has exited, whatever is still in its pipes is
// read. A grandchild that inherited the pipes and keeps them open (`sleep 30 &`)
// does not hold the run: the final read stops once the pipes have been quiet for
// 250 ms, and after 2 s at most.
//
// Errors (thrown, by value; catch by const reference):
// - NimbProcessError (kind cancelled) when the cancellation object is already
//   cancelled before the start (nothing is started), or is cancelled when the
//   child has ended (the output is dropped);
// - NimbProcessStartError when the child cannot be started: a missing or
//   non-executable file, a working folder that cannot be entered, no resources
//   to create a process. Nothing has been captured then.
//
// Names: the result's byte fields are called `stdout` and `stderr`. glibc's
// <cstdio> macros of those names expand to themselves, so they work as member
// names; they shadow the C streams only inside the record's own member functions.

#include "NimbLanguage.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <sys/types.h>

// The outcome of one run. Value type.
struct NimbProcessResult
{
    qint32 exitCode = 0;
    // Standard output in arrival order: whole, or its last 32768 bytes.
    QByteArray stdout;
    // Standard error in arrival order, at most its last 32768 bytes.
    QByteArray stderr;

    // The bytes decoded as UTF-8; an invalid sequence becomes U+FFFD, so a text
    // always comes back. A leading byte-order mark is kept as U+FEFF.
    QString stdoutString() const;
    QString stderrString() const;

    friend bool operator==(const NimbProcessResult &, const NimbProcessResult &) = default;
};

// The kit's error for tool failures. The runner itself throws only cancelled();
// binaryNotFound and nonZeroExit are for callers that report a missing tool or a
// failed run in these words. Value type; any thread.
class NimbProcessError : public std::exception
{
public:
    enum class Kind { binaryNotFound, nonZeroExit, cancelled };

    static NimbProcessError binaryNotFound(const QString &name);
    static NimbProcessError nonZeroExit(qint32 code, const QString &stderr);
    static NimbProcessError cancelled();

    Kind kind() const { return m_kind; }
    // binaryNotFound: the tool's name.
    QString name() const { return m_name; }
    // nonZeroExit: the exit status and the standard error text.
    qint32 code() const { return m_code; }
    QString stderrText() const { return m_stderr; }

    // binaryNotFound and cancelled: bilingual. nonZeroExit: the standard error
    // text trimmed of white space and line breaks when anything is left, else
    // "Process exited with code N." in English for every language.
    QString errorDescription(NimbLanguage language) const;
    // For NimbLanguage::current().
    QString errorDescription() const;

    // The English description.
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const NimbProcessError &a, const NimbProcessError &b)
    {
        return a.m_kind == b.m_kind && a.m_name == b.m_name && a.m_code == b.m_code && a.m_stderr == b.m_stderr;
    }

private:
    NimbProcessError(Kind kind, QString name, qint32 code, QString stderr);

    Kind m_kind;
    QString m_name;
    qint32 m_code = 0;
    QString m_stderr;
    QByteArray m_what;
};

// The child could not be started. Value type; any thread.
class NimbProcessStartError : public std::exception
{
public:
    enum class Stage {
        spawn,            // no process could be created (pipes, fork)
        workingDirectory, // the working folder could not be entered
        execute,          // the executable could not be run (missing, not executable)
    };

    NimbProcessStartError(Stage stage, QString executable, int errorNumber, QString workingDirectory = {});

    Stage stage() const { return m_stage; }
    QString executable() const { return m_executable; }
    QString workingDirectory() const { return m_workingDirectory; }
    // The errno value of the failed call (ENOENT, EACCES, ...).
    int errorNumber() const { return m_errorNumber; }

    QString errorDescription(NimbLanguage language) const;
    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Stage m_stage;
    QString m_executable;
    QString m_workingDirectory;
    int m_errorNumber = 0;
    QByteArray m_what;
};

// A started child process that leads its own process group (for the runner: the
// guard of a run), until it is reaped.
// Signals go to the whole group, and only while the child has not been reaped, so
// a recycled process id is never hit. Thread-safe. Destroying a handle whose child
// was never reaped kills the group and reaps the child, so an error or exception
// on the way never leaves a running child or a zombie behind.
class NimbChildProcess
{
public:
    // `pid` is a child of this process that nobody else reaps.
    explicit NimbChildProcess(pid_t pid);
    ~NimbChildProcess();
    NimbChildProcess(const NimbChildProcess &) = delete;
    NimbChildProcess &operator=(const NimbChildProcess &) = delete;

    pid_t pid() const { return m_pid; }
    // True until the child has exited (a child that exited but is not reaped yet
    // counts as ended).
    bool isRunning() const;
    // Sends `signal` to the child's process group (to the child alone when it
    // leads no group). False once the child has been reaped or when sending failed.
    bool sendSignal(int signal);
    // The polite request (SIGTERM) and the forced end (SIGKILL).
    bool terminate();
    bool forceKill();
    // Waits for the child to end, reaps it and returns its exit status (the
    // convention above). Later calls return the same status at once.
    int reap();

    // The exit status for a wait status from waitpid().
    static int exitCodeForWaitStatus(int status);

private:
    mutable std::mutex m_mutex;
    const pid_t m_pid;
    bool m_reaped = false;
    int m_exitCode = -1;
};

// Lets another thread stop a running child. A reference type shared through
// std::shared_ptr between the thread that runs the child and any thread that may
// stop it; every member takes the object's lock, so all may be called from any
// thread. It moves once from not cancelled to cancelled and never back.
class NimbProcessCancellation
{
public:
    NimbProcessCancellation() = default;
    NimbProcessCancellation(const NimbProcessCancellation &) = delete;
    NimbProcessCancellation &operator=(const NimbProcessCancellation &) = delete;

    // Makes `child` the attached child (weakly: a finished child is not kept
    // alive), replacing any earlier one. When already cancelled, the child's
    // group is asked to terminate at once.
    void attach(const std::shared_ptr<NimbChildProcess> &child);
    // Marks the object cancelled and asks the attached child's group, if any, to
    // terminate (SIGTERM). Calling it again repeats the request. The runner that
    // owns the child forces the end (SIGKILL) when the group is still there after
    // NimbProcessRunner::terminationGracePeriod.
    void cancel();
    bool isCancelled() const;

private:
    mutable std::mutex m_lock;
    bool m_cancelled = false;
    std::weak_ptr<NimbChildProcess> m_process;
};

namespace NimbProcessRunner {

// Receives output text. Called on the thread that runs the child, once per chunk
// read from either stream while it runs, plus the remainder of standard output
// read after the exit, each time only when that chunk decodes as UTF-8 as a
// whole. Must not throw; an exception ends the run (the child is killed) and
// propagates to the caller.
using OutputHandler = std::function<void(const QString &text)>;

// Bytes kept of a bounded stream.
inline constexpr qsizetype tailLimit = 32768;
// Time between the terminate request of a cancellation and the forced kill.
inline constexpr std::chrono::milliseconds terminationGracePeriod{2000};

// Runs `executable` (a file URL) with `arguments` until it ends.
// - workingDirectory: the child's current folder; none keeps this process's.
// - environment: entries set over a copy of this process's environment (added or
//   replaced, never removed); none passes the environment on unchanged.
// - captureFullStdout: keep all of standard output instead of its last 32768 bytes.
// - cancellation: stops the child from another thread (see above).
// - onOutput: live output, see OutputHandler.
// Returns when the child has ended, whatever its exit status.
// Throws NimbProcessError (cancelled) or NimbProcessStartError, see above.
NimbProcessResult run(const QUrl &executable,
                      const QStringList &arguments = {},
                      const std::optional<QUrl> &workingDirectory = std::nullopt,
                      const std::optional<QMap<QString, QString>> &environment = std::nullopt,
                      bool captureFullStdout = false,
                      const std::shared_ptr<NimbProcessCancellation> &cancellation = nullptr,
                      const OutputHandler &onOutput = {});

} // namespace NimbProcessRunner
