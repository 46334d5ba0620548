/*
 * Turns a suite command into argument words, runs the matching tool as a child process and reduces
 * its output to one result. invocation() picks the application and words from the command kind,
 * the tool is then searched for, and runExecutable() runs it under a TimeoutTimer and lets
 * extractSummary() choose the summary line. The coroutines and startDetached() move that blocking
 * work to one shared thread pool. A run's time-out starts when a pool thread takes it up, so time
 * spent queued does not count.
 */
#include "NimbSuiteCLIBridge.h"

#include "NimbProcessRunner.h"
#include "NimbSuiteNotificationCenter.h"
#include "NimbText.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Words = QStringList;
const QString kJson = QStringLiteral("--json");

std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Runs the tools: each run blocks one thread while its child runs, so the
// runs get a pool of their own instead of starving the application's.
QThreadPool &toolPool()
{
    // Created on first use and never deleted, so no QThreadPool destructor waits for running tools
    // when the program exits.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // At most 64 runs proceed at once; a 65th waits in the pool's queue until a thread is
        // free.
        p->setMaxThreadCount(64);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

// Cancels the run's cancellation object after the time-out unless stopped first.
class TimeoutTimer
{
public:
    TimeoutTimer(double seconds, std::shared_ptr<NimbProcessCancellation> cancellation)
    {
        // A time-out below one second (zero, negative, NaN) waits one second.
        double wait = std::isnan(seconds) || seconds < 1 ? 1 : seconds;
        // An infinite or huge value would overflow when the wait is converted to clock ticks; 1e7
        // seconds, about 115 days, stays well inside the range.
        wait = std::min(wait, 1e7);
        m_thread = std::thread([this, wait, cancellation] {
            std::unique_lock lock(m_mutex);
            // The predicate is checked before waiting and after each wake-up, so neither an early
            // stop nor a spurious wake-up cancels the run. wait_for gives false only when the time
            // has passed and m_stopped is still unset.
            if (!m_cv.wait_for(lock, std::chrono::duration<double>(wait), [this] { return m_stopped; }))
                cancellation->cancel();
        });
    }
    ~TimeoutTimer()
    {
        {
            // The flag is set under the mutex so that the thread cannot miss it between testing
            // the predicate and going to sleep.
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_cv.notify_all();
        // After the join the thread can no longer call cancel(), and the members it uses may be
        // destroyed.
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stopped = false;
    std::thread m_thread;
};

// The lines of a text at every line break Unicode knows, empty ones dropped.
QStringList lines(const QString &text)
{
    QStringList out;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool lineBreak = c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028
                               || c == 0x2029;
        if (!lineBreak) {
            line += text[i];
            continue;
        }
        // Also drops the empty piece between the two characters of "\r\n", so that pair acts as
        // one break.
        if (!line.isEmpty())
            out << line;
        line.clear();
    }
    if (!line.isEmpty())
        out << line;
    return out;
}

bool isBlank(const QString &line)
{
    for (QChar c : line) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

// Precondition: pid holds a value; callers check hasProcess() first.
QString pidText(const std::optional<qint32> &pid)
{
    return QString::number(*pid);
}

// Under POSIX, 0 and negative ids address process groups and 1 is the init process, so only an id
// of 2 or more counts as a target.
bool hasProcess(const std::optional<qint32> &pid)
{
    return pid && *pid >= 2;
}

} // namespace

namespace NimbSuiteCLIBridge {

// Compares in lower case but does not trim, so surrounding spaces must be removed beforehand, as
// invocation() does. "Enabled" gives "on", "0" gives "off", and an absent or unknown word such as
// "pause" gives "toggle".
QString normalizeToggleAction(const std::optional<QString> &payload)
{
    if (!payload)
        return QStringLiteral("toggle");
    const QString value = payload->toLower();
    static const QStringList on{"on", "enable", "enabled", "true", "1"};
    static const QStringList off{"off", "disable", "disabled", "false", "0"};
    if (on.contains(value))
        return QStringLiteral("on");
    if (off.contains(value))
        return QStringLiteral("off");
    return QStringLiteral("toggle");
}

// Tries three forms in turn: a JSON object, "path::sql", then target name plus payload. A form
// that lacks either part falls through to the next. Without a payload there is no SQL and so no
// pair.
std::optional<std::pair<QString, QString>> parsePathAndSQL(const std::optional<QString> &payload,
                                                           const std::optional<QString> &targetName)
{
    const auto p = trimmedOrNone(payload);
    const auto n = trimmedOrNone(targetName);
    if (!p)
        return std::nullopt;
    if (p->startsWith(QLatin1Char('{'))) {
        const QJsonDocument document = QJsonDocument::fromJson(p->toUtf8());
        if (document.isObject()) {
            const QJsonObject object = document.object();
            // Takes the first of the two keys that holds a string, so "path" wins over "file"; a
            // number or a missing key is passed over.
            const auto member = [&](const char *first, const char *second) {
                for (const char *key : {first, second}) {
                    const QJsonValue value = object.value(QLatin1String(key));
                    if (value.isString())
                        return value.toString().trimmed();
                }
                return QString();
            };
            const QString path = member("path", "file");
            const QString sql = member("sql", "query");
            if (!path.isEmpty() && !sql.isEmpty())
                return std::pair{path, sql};
        }
    }
    // The first "::" splits, so later ones stay in the SQL: "a.db::SELECT x::text" splits at index
    // 4 into "a.db" and "SELECT x::text".
    const qsizetype split = p->indexOf(QStringLiteral("::"));
    if (split >= 0) {
        const QString path = p->left(split).trimmed();
        const QString sql = p->mid(split + 2).trimmed();
        if (!path.isEmpty() && !sql.isEmpty())
            return std::pair{path, sql};
    }
    // Here the whole payload is the SQL text and the target name is the path.
    if (n)
        return std::pair{*n, *p};
    return std::nullopt;
}

// Maps a kind to an application and its words. P and N are the trimmed payload and target name; a
// case that takes them decides which comes first and what an absent one means: no form at all, a
// default word or a shorter list. Each operand is one list element, so spaces inside do not split
// it.
std::optional<NimbSuiteCLIInvocation> invocation(const NimbSuiteCommandEnvelope &envelope)
{
    using K = NimbSuiteCommandKind;
    using A = NimbSuiteApp;
    const auto P = trimmedOrNone(envelope.payload);
    const auto N = trimmedOrNone(envelope.targetName);
    const std::optional<qint32> &pid = envelope.targetPID;
    const auto form = [](A app, Words words) { return std::optional<NimbSuiteCLIInvocation>({app, words}); };
    const auto none = std::optional<NimbSuiteCLIInvocation>();
    // An operand: the first of the two that is present.
    const auto either = [](const std::optional<QString> &a, const std::optional<QString> &b) { return a ? a : b; };
    // Gives a list of one word or none, so a missing operand vanishes from the command instead of
    // becoming an empty argument.
    const auto optionalOperand = [](const std::optional<QString> &operand) {
        return operand ? Words{*operand} : Words{};
    };
    const QString toggle = normalizeToggleAction(P);

    switch (envelope.kind) {
    // The memory, process, focus and task applications.
    case K::varroSmartOffload: return form(A::nimbVarro, {"offload", "--mode", "gentle", kJson});
    case K::varroBalancedOffload: return form(A::nimbVarro, {"offload", "--mode", "balanced", kJson});
    case K::varroThawAll: return form(A::nimbVarro, {"thaw", "--all", kJson});
    // Needs a process id; a target name alone is not enough. Pid 4321 with the name Editor gives:
    // freeze 4321 --json --name Editor.
    case K::varroFreezePID: {
        if (!hasProcess(pid))
            return none;
        Words words{"freeze", pidText(pid), kJson};
        if (N)
            words << "--name" << *N;
        return form(A::nimbVarro, words);
    }
    case K::skarnKillAllFrozen: return form(A::nimbSkarn, {"kill-frozen", kJson});
    // The process id wins over text; without a usable id the target name is tried, then the
    // payload. An id of 1 is treated as absent.
    case K::skarnKillProcessTree: {
        if (hasProcess(pid))
            return form(A::nimbSkarn, {"kill-tree", pidText(pid), kJson});
        if (const auto operand = either(N, P))
            return form(A::nimbSkarn, {"kill-tree", *operand, kJson});
        return none;
    }
    case K::solenToggleShield: return form(A::nimbSolen, {"shield", toggle, kJson});
    case K::solenSyncProjectRules: return form(A::nimbSolen, {"sync-rules", kJson});
    case K::mardelCompleteTask: return P ? form(A::nimbMardel, {"done", *P}) : none;
    case K::mardelRefreshFromSolen: return form(A::nimbMardel, {"status", kJson});

    // Twenty further applications, two commands each.
    case K::wardenToggleFirewall: return form(A::nimbWarden, {"firewall", toggle, kJson});
    case K::wardenBlockApp: {
        const auto operand = either(N, P);
        return operand ? form(A::nimbWarden, {"block", *operand, kJson}) : none;
    }
    case K::aegisQuickScan: return form(A::nimbAegis, {"scan", "--quick", kJson});
    case K::aegisScanPath: return form(A::nimbAegis, {"scan", P.value_or(QStringLiteral("/")), kJson});
    case K::cipherEncryptFile: return P ? form(A::nimbCipher, {"encrypt", *P, kJson}) : none;
    case K::cipherDecryptFile: return P ? form(A::nimbCipher, {"decrypt", *P, kJson}) : none;
    case K::diemTodayAgenda: return form(A::nimbDiem, {"agenda", "--today", kJson});
    case K::diemSyncCalendars: return form(A::nimbDiem, {"sync", kJson});
    case K::ledgerMonthSummary: return form(A::nimbLedger, {"summary", "--month", kJson});
    case K::ledgerRunQuery: {
        const auto pair = parsePathAndSQL(P, N);
        return pair ? form(A::nimbLedger, {"query", pair->first, pair->second, kJson}) : none;
    }
    case K::clipCaptureScreen: return form(A::nimbClip, Words{"capture"} + optionalOperand(either(P, N)) + Words{kJson});
    case K::clipToggleRecording: return form(A::nimbClip, {"record", toggle, kJson});
    case K::postCheckMail: return form(A::nimbPost, {"check", kJson});
    case K::postSearchMail: {
        const auto operand = either(P, N);
        return operand ? form(A::nimbPost, {"search", *operand, "--limit", "25", kJson}) : none;
    }
    // With both texts the target name comes first and the payload second; with only one of them
    // the tool gets a single operand.
    case K::chatSendMessage: {
        if (N && P)
            return form(A::nimbChat, {"send", *N, *P});
        const auto operand = either(N, P);
        return operand ? form(A::nimbChat, {"send", *operand}) : none;
    }
    case K::chatToggleDoNotDisturb: return form(A::nimbChat, {"dnd", toggle, kJson});
    // The payload decides: without it the clipboard form is used and a target name is ignored.
    case K::mindSummarize: {
        if (!P)
            return form(A::nimbMind, {"summarize", "--clipboard", kJson});
        Words words{"summarize", *P, kJson};
        if (N)
            words << "--title" << *N;
        return form(A::nimbMind, words);
    }
    case K::mindAsk: {
        const auto operand = either(P, N);
        return operand ? form(A::nimbMind, {"ask", *operand, kJson}) : none;
    }
    case K::sketchExportPNG: {
        const auto operand = either(P, N);
        return operand ? form(A::nimbSketch, {"export", *operand, "--scale", "2", kJson}) : none;
    }
    case K::sketchListCanvases: return form(A::nimbSketch, {"list", kJson});
    case K::lanesAddCard: return P ? form(A::nimbLanes, {"add", *P, kJson}) : none;
    case K::lanesArchiveDone: return form(A::nimbLanes, {"archive", "--done", kJson});
    case K::shelfImportBooks:
        return form(A::nimbShelf, Words{"import"} + optionalOperand(either(P, N)) + Words{kJson});
    case K::shelfExportNotes:
        return form(A::nimbShelf, Words{"export-notes"} + optionalOperand(either(P, N)) + Words{kJson});
    case K::pasteClearHistory: return form(A::nimbPaste, {"clear", "--all"});
    case K::pasteCopyItem: return form(A::nimbPaste, Words{"copy"} + optionalOperand(either(N, P)) + Words{kJson});
    case K::reelTranscode: {
        const auto operand = either(P, N);
        return operand ? form(A::nimbReel, {"transcode", *operand, kJson}) : none;
    }
    case K::reelRenderProject: {
        const auto operand = either(N, P);
        return operand ? form(A::nimbReel, {"render", *operand, "--headless"}) : none;
    }
    case K::sentryRunAudit: return form(A::nimbSentry, {"audit", kJson});
    case K::sentryQueryEvents: {
        const auto pair = parsePathAndSQL(P, N);
        return pair ? form(A::nimbSentry, {"events", pair->first, pair->second, kJson}) : none;
    }
    // Without a payload the word "all" is sent, so an empty payload widens the command rather than
    // stopping it.
    case K::patchInstallUpdates: return form(A::nimbPatch, {"install", P.value_or(QStringLiteral("all"))});
    case K::patchCheckUpdates: return form(A::nimbPatch, {"check", kJson});
    case K::diskCleanCaches: return form(A::nimbDisk, Words{"clean"} + optionalOperand(either(P, N)) + Words{kJson});
    case K::diskEjectVolume: return P ? form(A::nimbDisk, {"eject", *P}) : none;
    case K::crateAddDownload: return P ? form(A::nimbCrate, {"add", *P, kJson}) : none;
    case K::crateTogglePause: return form(A::nimbCrate, {"pause", toggle, kJson});
    // An absent operand does not cancel this command but turns it into "run --all".
    case K::shellRunScript: {
        if (const auto operand = either(P, N))
            return form(A::nimbShell, {"run", *operand});
        return form(A::nimbShell, {"run", "--all"});
    }
    case K::shellRunOnHost: {
        const auto operand = either(N, P);
        return operand ? form(A::nimbShell, {"remote", *operand}) : none;
    }
    case K::rackStartMachine: {
        const auto operand = either(P, N);
        return operand ? form(A::nimbRack, {"start", *operand, kJson}) : none;
    }
    case K::rackStopMachine: {
        const auto operand = either(P, N);
        return operand ? form(A::nimbRack, {"stop", *operand, kJson}) : none;
    }
    // A kind without a case above has no tool form and yields none rather than an error.
    default:
        return none;
    }
}

// Standard output is tried as JSON first, whatever the exit code; text lines count only when that
// yields nothing.
QString extractSummary(const QString &stdout, const QString &stderr, const QString &binaryName, qint32 exitCode)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(stdout.toUtf8(), &parseError);
    if (parseError.error == QJsonParseError::NoError) {
        if (document.isObject()) {
            const QJsonObject object = document.object();
            // The key order is the priority: with both "message" and "error" present, "message" is
            // returned. An object with no such text falls through to the line search below.
            for (const char *key : {"summary", "message", "error"}) {
                const QJsonValue value = object.value(QLatin1String(key));
                if (value.isString() && !value.toString().isEmpty())
                    return value.toString();
            }
        } else if (document.isArray()) {
            // An array of three entries from nimbdiem-cli gives "nimbdiem-cli: 3 item(s)".
            return binaryName + QStringLiteral(": ") + QString::number(document.array().size())
                   + QStringLiteral(" item(s)");
        }
    }
    // A failed tool that wrote nothing to standard error is still summarised from its standard
    // output.
    const QString source = exitCode != 0 && !stderr.isEmpty() ? stderr : stdout;
    for (const QString &line : lines(source)) {
        if (!isBlank(line))
            return line.trimmed();
    }
    if (exitCode != 0)
        return binaryName + QStringLiteral(" exited with code ") + QString::number(exitCode) + QLatin1Char('.');
    return binaryName + QStringLiteral(" completed.");
}

// A tool that ends with a non-zero code is a normal result carrying that code; only exceptions
// take the failed() path with -1. The transport is set beforehand so that both kinds of result
// name the tool.
NimbSuiteCommandResult runExecutable(const QUrl &executable, const QStringList &arguments, double timeoutSeconds)
{
    const QString binaryName = QFileInfo(executable.toLocalFile()).fileName();
    auto cancellation = std::make_shared<NimbProcessCancellation>();
    NimbSuiteCommandResult result;
    result.transport = NimbSuiteCommandTransport::cli(binaryName);
    // Overwrites the shared result, so output stored before an exception does not survive into the
    // failure.
    const auto failed = [&](const QString &description) {
        result.succeeded = false;
        result.exitCode = -1;
        result.stdout.clear();
        result.stderr = description;
        result.summary = description;
        return result;
    };
    try {
        NimbProcessResult run;
        {
            // The inner scope ends the timer before the output is read. Its destructor also runs
            // when run() throws, so the timer thread is joined on either path.
            TimeoutTimer timer(timeoutSeconds, cancellation);
            run = NimbProcessRunner::run(executable, arguments, std::nullopt, std::nullopt,
                                         /*captureFullStdout=*/true, cancellation);
        }
        result.stdout = run.stdoutString().trimmed();
        result.stderr = run.stderrString().trimmed();
        result.exitCode = run.exitCode;
        result.succeeded = run.exitCode == 0;
        result.summary = extractSummary(result.stdout, result.stderr, binaryName, run.exitCode);
        return result;
    } catch (const NimbProcessError &error) {
        return failed(error.errorDescription());
    } catch (const NimbProcessStartError &error) {
        return failed(error.errorDescription());
    } catch (const std::exception &error) {
        return failed(QString::fromUtf8(error.what()));
    }
}

// None covers two cases the caller cannot tell apart from the answer: a command without a tool
// form and a tool that was not found.
std::optional<NimbSuiteCommandResult> runCLIBlocking(const NimbSuiteCommandEnvelope &envelope,
                                                     const QStringList &extraSearchDirectories,
                                                     double timeoutSeconds)
{
    const auto form = invocation(envelope);
    if (!form)
        return std::nullopt;
    const auto tool = NimbSuiteApps::cliExecutableURL(form->targetApp, extraSearchDirectories);
    if (!tool)
        return std::nullopt;
    return runExecutable(*tool, form->arguments, timeoutSeconds);
}

// Unlike runCLIBlocking(), a missing tool yields a result instead of none, with 127, the code
// POSIX shells use for a command not found.
NimbSuiteCommandResult runRawCLIBlocking(NimbSuiteApp app, const QStringList &arguments,
                                         const QStringList &extraSearchDirectories, double timeoutSeconds)
{
    const auto tool = NimbSuiteApps::cliExecutableURL(app, extraSearchDirectories);
    if (tool)
        return runExecutable(*tool, arguments, timeoutSeconds);
    const QString name = NimbSuiteApps::rawValue(app);
    NimbSuiteCommandResult result;
    result.exitCode = 127;
    result.stderr = name + QStringLiteral(" CLI binary not found.");
    result.transport = NimbSuiteCommandTransport::unavailable();
    result.summary = nimbText(name + QStringLiteral(" CLI is not installed."),
                              name + QStringLiteral(" CLI aracı kurulu değil."));
    return result;
}

// The parameters are taken by value because the coroutine is suspended while the tool runs, and
// references to the caller's objects could dangle by then.
QCoro::Task<std::optional<NimbSuiteCommandResult>> runCLI(NimbSuiteCommandEnvelope envelope,
                                                           QStringList extraSearchDirectories,
                                                           double timeoutSeconds)
{
    // A command without a tool form never reaches the pool.
    if (!invocation(envelope))
        co_return std::nullopt;
    // Kept in a variable: GCC 12 mishandles temporaries inside co_await.
    QFuture<std::optional<NimbSuiteCommandResult>> run = QtConcurrent::run(&toolPool(), [=] {
        return runCLIBlocking(envelope, extraSearchDirectories, timeoutSeconds);
    });
    co_return co_await run;
}

// Has no early check: a missing tool is found out on the pool thread too, so the file-system
// search does not block the caller.
QCoro::Task<NimbSuiteCommandResult> runRawCLI(NimbSuiteApp app, QStringList arguments,
                                              QStringList extraSearchDirectories, double timeoutSeconds)
{
    QFuture<NimbSuiteCommandResult> run = QtConcurrent::run(&toolPool(), [=] {
        return runRawCLIBlocking(app, arguments, extraSearchDirectories, timeoutSeconds);
    });
    co_return co_await run;
}

// The copies in the lambda outlive this call. The run still holds a pool thread and obeys the
// time-out, but a start failure or a non-zero exit code goes unreported.
void startDetached(const QUrl &executable, const QStringList &arguments, double timeoutSeconds)
{
    toolPool().start([executable, arguments, timeoutSeconds] { runExecutable(executable, arguments, timeoutSeconds); });
}

// Poster and listeners must use the same text; for nimbVarro it ends in "nimbvarro".
QString dataChangedNotificationName(NimbSuiteApp app)
{
    return QStringLiteral("com.quenvaris.suite.datachanged.") + NimbSuiteApps::lowerName(app);
}

bool postDataChanged(NimbSuiteApp app)
{
    return NimbSuiteNotificationCenter::post(dataChangedNotificationName(app));
}

} // namespace NimbSuiteCLIBridge
