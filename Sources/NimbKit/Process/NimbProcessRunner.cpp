#include "NimbProcessRunner.h"

#include "NimbText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// Text views

namespace {

// Decodes UTF-8 without a carried state; a leading byte-order mark stays a character.
QString decodeUtf8(QByteArrayView bytes, bool *valid)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (valid)
        *valid = !decoder.hasError();
    return text;
}

} // namespace

QString NimbProcessResult::stdoutString() const
{
    return decodeUtf8(stdout, nullptr);
}

QString NimbProcessResult::stderrString() const
{
    return decodeUtf8(stderr, nullptr);
}

// ---------------------------------------------------------------------------
// Errors

NimbProcessError::NimbProcessError(Kind kind, QString name, qint32 code, QString stderr)
    : m_kind(kind), m_name(std::move(name)), m_code(code), m_stderr(std::move(stderr))
{
    m_what = errorDescription(NimbLanguage::en).toUtf8();
}

NimbProcessError NimbProcessError::binaryNotFound(const QString &name)
{
    return NimbProcessError(Kind::binaryNotFound, name, 0, QString());
}

NimbProcessError NimbProcessError::nonZeroExit(qint32 code, const QString &stderr)
{
    return NimbProcessError(Kind::nonZeroExit, QString(), code, stderr);
}

NimbProcessError NimbProcessError::cancelled()
{
    return NimbProcessError(Kind::cancelled, QString(), 0, QString());
}

QString NimbProcessError::errorDescription(NimbLanguage language) const
{
    switch (m_kind) {
    case Kind::binaryNotFound:
        return nimbText(QStringLiteral("Required executable '") + m_name + QStringLiteral("' was not found."),
                        QStringLiteral("Gerekli '") + m_name + QStringLiteral("' aracı bulunamadı."), language);
    case Kind::nonZeroExit: {
        const QString trimmed = m_stderr.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
        return QStringLiteral("Process exited with code %1.").arg(m_code);
    }
    case Kind::cancelled:
        return nimbText(QStringLiteral("Operation cancelled."), QStringLiteral("İşlem iptal edildi."), language);
    }
    return QString();
}

QString NimbProcessError::errorDescription() const
{
    return errorDescription(NimbLanguage::current());
}

NimbProcessStartError::NimbProcessStartError(Stage stage, QString executable, int errorNumber,
                                             QString workingDirectory)
    : m_stage(stage), m_executable(std::move(executable)), m_workingDirectory(std::move(workingDirectory)),
      m_errorNumber(errorNumber)
{
    m_what = errorDescription(NimbLanguage::en).toUtf8();
}

QString NimbProcessStartError::errorDescription(NimbLanguage language) const
{
    const QString reason = QString::fromLocal8Bit(std::strerror(m_errorNumber));
    switch (m_stage) {
    case Stage::workingDirectory:
        return nimbText(QStringLiteral("Could not start '%1' in the folder '%2': %3.")
                            .arg(m_executable, m_workingDirectory, reason),
                        QStringLiteral("'%1', '%2' klasöründe başlatılamadı: %3.")
                            .arg(m_executable, m_workingDirectory, reason),
                        language);
    case Stage::spawn:
    case Stage::execute:
        break;
    }
    return nimbText(QStringLiteral("Could not start '%1': %2.").arg(m_executable, reason),
                    QStringLiteral("'%1' başlatılamadı: %2.").arg(m_executable, reason), language);
}

QString NimbProcessStartError::errorDescription() const
{
    return errorDescription(NimbLanguage::current());
}

// ---------------------------------------------------------------------------
// Child handle

NimbChildProcess::NimbChildProcess(pid_t pid) : m_pid(pid) {}

NimbChildProcess::~NimbChildProcess()
{
    bool reaped;
    {
        std::lock_guard lock(m_mutex);
        reaped = m_reaped;
    }
    if (!reaped) {
        forceKill();
        reap();
    }
}

int NimbChildProcess::exitCodeForWaitStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool NimbChildProcess::isRunning() const
{
    std::lock_guard lock(m_mutex);
    if (m_reaped)
        return false;
    siginfo_t info {};
    // WNOWAIT leaves the child unreaped, so its id stays ours to signal.
    if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

bool NimbChildProcess::sendSignal(int signal)
{
    std::lock_guard lock(m_mutex);
    if (m_reaped)
        return false;
    // While the leader is unreaped its id cannot be reused, neither as a process
    // id nor as a group id, so both calls can only reach our own child.
    if (::kill(-m_pid, signal) == 0)
        return true;
    return ::kill(m_pid, signal) == 0;
}

bool NimbChildProcess::terminate()
{
    return sendSignal(SIGTERM);
}

bool NimbChildProcess::forceKill()
{
    return sendSignal(SIGKILL);
}

int NimbChildProcess::reap()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_reaped)
            return m_exitCode;
    }
    // Wait without reaping and without the lock, so that signals can still be
    // sent meanwhile; then reap under the lock.
    siginfo_t info {};
    while (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard lock(m_mutex);
    if (m_reaped)
        return m_exitCode;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(m_pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    m_exitCode = result == m_pid ? exitCodeForWaitStatus(status) : -1;
    m_reaped = true;
    return m_exitCode;
}

// ---------------------------------------------------------------------------
// Cancellation

void NimbProcessCancellation::attach(const std::shared_ptr<NimbChildProcess> &child)
{
    std::lock_guard lock(m_lock);
    m_process = child;
    if (m_cancelled && child)
        child->terminate();
}

void NimbProcessCancellation::cancel()
{
    std::lock_guard lock(m_lock);
    m_cancelled = true;
    // Requested under the lock: a cancel racing an attach either finds the child
    // here or is seen by attach().
    if (const auto child = m_process.lock())
        child->terminate();
}

bool NimbProcessCancellation::isCancelled() const
{
    std::lock_guard lock(m_lock);
    return m_cancelled;
}

// ---------------------------------------------------------------------------
// Runner

namespace {

constexpr size_t readChunkSize = 65536;
// After the child's exit: stop reading when the pipes have been quiet this long...
constexpr auto finalDrainQuietTime = 250ms;
// ...or at the latest after this.
constexpr auto finalDrainLimit = 2000ms;
// Without an exit notification descriptor, how often the child's state is checked.
constexpr int exitCheckIntervalMs = 50;
// With a cancellation object, how often it is looked at.
constexpr int cancellationCheckIntervalMs = 100;

class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// What the guard reports to the runner through the status pipe: first whether
// the tool started (or where it failed), later how the tool ended.
struct GuardReport
{
    int kind;
    int stage; // reportFailed: one of the failureStage values
    int value; // reportFailed: the errno value; reportExited: the tool's wait status
};
constexpr int reportStarted = 1;
constexpr int reportFailed = 2;
constexpr int reportExited = 3;
constexpr int failureStageWorkingDirectory = 1;
constexpr int failureStageExecute = 2;
constexpr int failureStageSetup = 3;

// The output of one run. Only the thread that runs the child appends.
struct BoundedBuffer
{
    bool keepFullStdout = false;
    QByteArray out;
    QByteArray err;

    static void trim(QByteArray &bytes)
    {
        if (bytes.size() > NimbProcessRunner::tailLimit)
            bytes.remove(0, bytes.size() - NimbProcessRunner::tailLimit);
    }

    void appendOut(QByteArrayView chunk)
    {
        out.append(chunk);
        if (!keepFullStdout)
            trim(out);
    }

    void appendErr(QByteArrayView chunk)
    {
        err.append(chunk);
        trim(err);
    }
};

// The bytes the child needs, prepared before fork: after fork only
// async-signal-safe calls are allowed, so nothing may allocate there.
struct ExecPlan
{
    QByteArray path;
    std::vector<QByteArray> argumentBytes;
    std::vector<char *> argv;
    std::vector<QByteArray> environmentBytes;
    std::vector<char *> envp;
    bool ownEnvironment = false;
    std::optional<QByteArray> workingDirectory;
    pid_t parentPid = 0;
    int highestFd = 1024;
};

void fillEnvironment(ExecPlan &plan, const QMap<QString, QString> &overrides)
{
    QMap<QByteArray, QByteArray> pending;
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        pending.insert(it.key().toUtf8(), it.value().toUtf8());

    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray line(*entry);
        const qsizetype equals = line.indexOf('=');
        const QByteArray name = equals < 0 ? line : line.left(equals);
        const auto replacement = pending.find(name);
        if (replacement != pending.end()) {
            plan.environmentBytes.push_back(name + '=' + replacement.value());
            pending.erase(replacement);
        } else {
            plan.environmentBytes.push_back(line);
        }
    }
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        plan.environmentBytes.push_back(it.key() + '=' + it.value());

    plan.ownEnvironment = true;
    for (QByteArray &line : plan.environmentBytes)
        plan.envp.push_back(line.data());
    plan.envp.push_back(nullptr);
}

bool writeReport(int fd, const GuardReport &report)
{
    ssize_t written;
    do {
        written = ::write(fd, &report, sizeof report);
    } while (written < 0 && errno == EINTR);
    return written == ssize_t(sizeof report);
}

// Reads one report, again after a signal; whether a whole one came.
bool readReport(int fd, GuardReport &report)
{
    ssize_t count;
    do {
        count = ::read(fd, &report, sizeof report);
    } while (count < 0 && errno == EINTR);
    return count == ssize_t(sizeof report);
}

// Reports where the start failed (with errno) and ends this forked process.
[[noreturn]] void failStart(int fd, int stage)
{
    writeReport(fd, {reportFailed, stage, errno});
    ::_exit(127);
}

// Closes the descriptors first...last (inclusive) of this process.
void closeDescriptors(int first, unsigned last, int highestFd)
{
    if (first < 0 || unsigned(first) > last)
        return;
    if (::close_range(unsigned(first), last, 0) != 0) {
        for (int fd = first; fd <= highestFd && unsigned(fd) <= last; ++fd)
            ::close(fd);
    }
}

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#endif
    return -1;
}

// The tool, between its fork and exec. Its standard descriptors are set up by
// the guard already; every other descriptor it has is close-on-exec.
[[noreturn]] void execTool(const ExecPlan &plan, pid_t guard, int execWrite)
{
    auto fail = [execWrite](int stage) { failStart(execWrite, stage); };
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Die with the guard; if it is already gone, the death signal was armed too
    // late to ever fire.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        fail(failureStageSetup);
    if (::getppid() != guard)
        ::_exit(127);
    if (plan.workingDirectory && ::chdir(plan.workingDirectory->constData()) != 0)
        fail(failureStageWorkingDirectory);
    ::execve(plan.path.constData(), plan.argv.data(), plan.ownEnvironment ? plan.envp.data() : environ);
    fail(failureStageExecute);
    ::_exit(127);
}

// The guard: a forked copy of this process that never execs. It leads the run's
// process group, starts the tool in it, tells the runner whether the tool
// started and later how it ended, and kills the whole group (itself included)
// as soon as the lifeline reaches end of file, that is when this process is gone
// however it ended. Between fork and _exit only async-signal-safe calls.
[[noreturn]] void runGuard(const ExecPlan &plan, int devNull, int outWrite, int errWrite, int statusWrite,
                           int lifelineRead)
{
    // Lift the descriptors we keep above 2 first, so that the dup2 calls below
    // cannot overwrite one another when this process started with 0-2 closed.
    for (int *fd : {&statusWrite, &lifelineRead}) {
        if (*fd < 3) {
            *fd = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
            if (*fd < 0)
                ::_exit(127);
        }
    }
    auto fail = [statusWrite](int stage) { failStart(statusWrite, stage); };

    // Signals to the group (a cancel's terminate request) are meant for the
    // tool; the guard ends when the tool has ended, or by SIGKILL. The tool
    // gets an empty mask and default dispositions back.
    sigset_t all;
    ::sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &defaultAction, nullptr);
    }

    ::setpgid(0, 0);
    if (::getppid() != plan.parentPid)
        ::_exit(127);

    int sources[3] = {devNull, outWrite, errWrite};
    for (int &fd : sources) {
        if (fd < 3) {
            fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (fd < 0)
                fail(failureStageSetup);
        }
    }
    for (int target = 0; target < 3; ++target) {
        if (::dup2(sources[target], target) < 0)
            fail(failureStageSetup);
    }
    // Keep nothing else: above all not this process's end of any lifeline (ours
    // or another run's), which would keep that lifeline from ever closing.
    const int low = std::min(statusWrite, lifelineRead);
    const int high = std::max(statusWrite, lifelineRead);
    closeDescriptors(3, unsigned(low) - 1, plan.highestFd);
    closeDescriptors(low + 1, unsigned(high) - 1, plan.highestFd);
    closeDescriptors(high + 1, ~0U, plan.highestFd);

    int execPipe[2];
    if (::pipe2(execPipe, O_CLOEXEC) != 0)
        fail(failureStageSetup);
    const pid_t guard = ::getpid();
    const pid_t tool = ::fork();
    if (tool < 0)
        fail(failureStageSetup);
    if (tool == 0)
        execTool(plan, guard, execPipe[1]);
    ::close(execPipe[1]);

    // End of file: the tool runs. A report: it could not be started.
    GuardReport report {reportStarted, 0, 0};
    const bool execFailed = readReport(execPipe[0], report);
    ::close(execPipe[0]);
    if (execFailed) {
        int status = 0;
        while (::waitpid(tool, &status, 0) < 0 && errno == EINTR) {
        }
        writeReport(statusWrite, report);
        ::_exit(127);
    }
    report = {reportStarted, 0, 0};
    writeReport(statusWrite, report);

    const int toolFd = openPidFd(tool);
    for (;;) {
        pollfd fds[2] = {{lifelineRead, POLLIN, 0}, {toolFd, POLLIN, 0}};
        const int ready = ::poll(fds, toolFd >= 0 ? 2 : 1, toolFd >= 0 ? -1 : 50);
        if (ready > 0 && fds[0].revents != 0) {
            // NimbTV is gone: nothing of this run may outlive it.
            ::kill(0, SIGKILL);
            ::_exit(128 + SIGKILL);
        }
        int status = 0;
        const pid_t ended = ::waitpid(tool, &status, WNOHANG);
        if (ended == tool) {
            writeReport(statusWrite, {reportExited, 0, status});
            ::_exit(0);
        }
        if (ended < 0 && errno == ECHILD)
            ::_exit(127);
    }
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 1'000'000));
}

enum class ReadOutcome { data, nothing, endOfFile };

// Reads one chunk from `fd` into `chunk`.
ReadOutcome readChunk(int fd, QByteArray &chunk)
{
    chunk.resize(readChunkSize);
    for (;;) {
        const ssize_t count = ::read(fd, chunk.data(), chunk.size());
        if (count > 0) {
            chunk.resize(count);
            return ReadOutcome::data;
        }
        if (count == 0)
            return ReadOutcome::endOfFile;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return ReadOutcome::nothing;
        return ReadOutcome::endOfFile;
    }
}

} // namespace

namespace NimbProcessRunner {

NimbProcessResult run(const QUrl &executable, const QStringList &arguments,
                      const std::optional<QUrl> &workingDirectory,
                      const std::optional<QMap<QString, QString>> &environment, bool captureFullStdout,
                      const std::shared_ptr<NimbProcessCancellation> &cancellation, const OutputHandler &onOutput)
{
    if (cancellation && cancellation->isCancelled())
        throw NimbProcessError::cancelled();

    // 1. Everything the child needs, built before fork.
    const QString executablePath =
        executable.isLocalFile() ? QFileInfo(executable.toLocalFile()).absoluteFilePath() : executable.toString();
    if (!executable.isLocalFile() || executable.toLocalFile().isEmpty())
        throw NimbProcessStartError(NimbProcessStartError::Stage::execute, executablePath, ENOENT);

    ExecPlan plan;
    plan.path = QFile::encodeName(executablePath);
    plan.argumentBytes.push_back(plan.path);
    for (const QString &argument : arguments)
        plan.argumentBytes.push_back(argument.toUtf8());
    for (QByteArray &argument : plan.argumentBytes)
        plan.argv.push_back(argument.data());
    plan.argv.push_back(nullptr);
    if (environment)
        fillEnvironment(plan, *environment);
    QString workingPath;
    if (workingDirectory) {
        workingPath = workingDirectory->toLocalFile();
        plan.workingDirectory = QFile::encodeName(workingPath);
    }
    plan.parentPid = ::getpid();
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        plan.highestFd = int(std::min<rlim_t>(limit.rlim_cur, 65536));

    // 2. Pipes. Every descriptor is close-on-exec; the guard moves three onto 0-2
    // for the tool. This process holds the lifeline's write end until the run is
    // over; the guard waits for its end of file.
    const auto spawnError = [&](int errorNumber) {
        return NimbProcessStartError(NimbProcessStartError::Stage::spawn, executablePath, errorNumber);
    };
    int outPipe[2], errPipe[2], statusPipe[2], lifelinePipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        throw spawnError(errno);
    UniqueFd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        throw spawnError(errno);
    UniqueFd errRead(errPipe[0]), errWrite(errPipe[1]);
    if (::pipe2(statusPipe, O_CLOEXEC) != 0)
        throw spawnError(errno);
    UniqueFd statusRead(statusPipe[0]), statusWrite(statusPipe[1]);
    if (::pipe2(lifelinePipe, O_CLOEXEC) != 0)
        throw spawnError(errno);
    UniqueFd lifelineRead(lifelinePipe[0]), lifelineWrite(lifelinePipe[1]);
    UniqueFd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!devNull.valid())
        throw spawnError(errno);

    // 3. Start the guard, which starts the tool.
    const pid_t pid = ::fork();
    if (pid < 0)
        throw spawnError(errno);
    if (pid == 0)
        runGuard(plan, devNull.get(), outWrite.get(), errWrite.get(), statusWrite.get(), lifelineRead.get());

    ::setpgid(pid, pid); // the guard does the same; whichever runs first wins
    const auto child = std::make_shared<NimbChildProcess>(pid);
    outWrite.reset();
    errWrite.reset();
    statusWrite.reset();
    lifelineRead.reset();
    devNull.reset();

    // The guard's first report: the tool started, or where it failed. End of
    // file without a report (the guard was killed) is handled like a start: the
    // exit is then seen below.
    GuardReport report {};
    if (readReport(statusRead.get(), report) && report.kind == reportFailed) {
        child->reap();
        using Stage = NimbProcessStartError::Stage;
        const Stage stage = report.stage == failureStageWorkingDirectory ? Stage::workingDirectory
                            : report.stage == failureStageExecute        ? Stage::execute
                                                                         : Stage::spawn;
        throw NimbProcessStartError(stage, executablePath, report.value, workingPath);
    }

    // Attached only now that the child runs: a cancel that came in since the
    // check above is seen here and stops it at once.
    if (cancellation)
        cancellation->attach(child);

    UniqueFd exitFd(openPidFd(pid));
    ::fcntl(outRead.get(), F_SETFL, ::fcntl(outRead.get(), F_GETFL) | O_NONBLOCK);
    ::fcntl(errRead.get(), F_SETFL, ::fcntl(errRead.get(), F_GETFL) | O_NONBLOCK);

    BoundedBuffer buffer;
    buffer.keepFullStdout = captureFullStdout;
    QByteArray chunk;

    // Reads what one stream has ready; closes it at end of file. Returns whether
    // anything arrived.
    auto service = [&](UniqueFd &fd, bool isStdout, bool passToCallback) {
        const ReadOutcome outcome = readChunk(fd.get(), chunk);
        if (outcome == ReadOutcome::endOfFile) {
            fd.reset();
            return false;
        }
        if (outcome == ReadOutcome::nothing)
            return false;
        if (isStdout)
            buffer.appendOut(chunk);
        else
            buffer.appendErr(chunk);
        if (passToCallback && onOutput) {
            bool valid = false;
            const QString text = decodeUtf8(chunk, &valid);
            if (valid)
                onOutput(text);
        }
        return true;
    };

    // 4. While the child runs: drain both streams, watch for the exit and for a
    // cancellation whose terminate request is not being obeyed.
    std::optional<Clock::time_point> killDeadline;
    bool killed = false;
    for (;;) {
        int timeout = exitFd.valid() ? -1 : exitCheckIntervalMs;
        if (cancellation && !killDeadline)
            timeout = timeout < 0 ? cancellationCheckIntervalMs : std::min(timeout, cancellationCheckIntervalMs);
        if (killDeadline && !killed) {
            const int untilKill = remainingMs(*killDeadline);
            timeout = timeout < 0 ? untilKill : std::min(timeout, untilKill);
        }

        pollfd fds[3] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}, {exitFd.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 3, timeout);
        if (ready < 0 && errno != EINTR)
            break; // cannot wait on the descriptors: fall through to the blocking reap
        if (ready > 0) {
            if (fds[0].revents && outRead.valid())
                service(outRead, true, true);
            if (fds[1].revents && errRead.valid())
                service(errRead, false, true);
        }
        const bool exitSignalled = exitFd.valid() ? (ready > 0 && fds[2].revents != 0) : true;
        if (exitSignalled && !child->isRunning())
            break;

        if (cancellation && !killDeadline && cancellation->isCancelled())
            killDeadline = Clock::now() + terminationGracePeriod;
        if (killDeadline && !killed && Clock::now() >= *killDeadline) {
            child->forceKill();
            killed = true;
        }
    }

    // 5. The tool has ended and its guard with it (the guard writes the tool's
    // wait status before it exits; nothing when it was killed). A run that did
    // not end by itself (cancelled, or the tool or its guard killed by a signal)
    // leaves nothing behind: whatever the tool started in its group is killed.
    // The guard stays unreaped until the end, so the group's id stays ours.
    std::optional<int> toolStatus;
    if (readReport(statusRead.get(), report) && report.kind == reportExited)
        toolStatus = report.value;
    statusRead.reset();
    const bool endedBySignal = !toolStatus || WIFSIGNALED(*toolStatus);
    if (endedBySignal || (cancellation && cancellation->isCancelled()))
        child->forceKill();

    // Read what is left in the pipes.
    const auto drainStart = Clock::now();
    auto lastData = drainStart;
    while (outRead.valid() || errRead.valid()) {
        const auto deadline = std::min(lastData + finalDrainQuietTime, drainStart + finalDrainLimit);
        const int timeout = remainingMs(deadline);
        if (timeout <= 0)
            break;
        pollfd fds[2] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        bool arrived = false;
        if (fds[0].revents && outRead.valid())
            arrived |= service(outRead, true, true);
        if (fds[1].revents && errRead.valid())
            arrived |= service(errRead, false, false);
        if (arrived)
            lastData = Clock::now();
    }
    outRead.reset();
    errRead.reset();
    exitFd.reset();

    const int guardExitCode = child->reap();
    const int exitCode = toolStatus ? NimbChildProcess::exitCodeForWaitStatus(*toolStatus) : guardExitCode;
    if (cancellation && cancellation->isCancelled())
        throw NimbProcessError::cancelled();

    NimbProcessResult result;
    result.exitCode = exitCode;
    result.stdout = std::move(buffer.out);
    result.stderr = std::move(buffer.err);
    return result;
}

} // namespace NimbProcessRunner
