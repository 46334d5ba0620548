#pragma once
// Runs a suite command through the target application's command-line tool:
// finds the tool, turns the command into the tool's argument words, runs it as
// a child process (argument list, never a shell) under a time-out, and condenses
// exit status and output into a NimbSuiteCommandResult. Also names and posts the
// data-changed signal through which an application announces that its data was
// changed from outside.
//
// Threading: stateless; every function may be called from any thread. The
// *Blocking functions block the calling thread until the tool has ended: call
// them from background work. The coroutines run the tool on a pool of their own
// (each run holds one pool thread while its child runs) and resume on the
// caller's thread, which must run an event loop.
//
// Time-out: max(timeoutSeconds, 1) seconds (NaN and anything below one second
// wait one second); then the tool's process group is asked to terminate (and
// killed two seconds later if still there). Once the time-out has fired the run
// ends with "Operation cancelled." even when the tool ended on its own meanwhile.
//
// Errors: none are thrown; a failure is a result whose summary names the cause.
// Nothing is logged.

#include "NimbSuiteCLIInvocation.h"
#include "NimbSuiteCommandEnvelope.h"
#include "NimbSuiteCommandResult.h"

#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace NimbSuiteCLIBridge {

// The command-line form of a command, or none when its kind has none or a
// required operand is missing. The kind alone decides the tool's application;
// the envelope's target is not read. The payload and target name are trimmed of
// white space and line breaks first, and an empty one counts as absent.
std::optional<NimbSuiteCLIInvocation> invocation(const NimbSuiteCommandEnvelope &envelope);

// The invocation's tool (searched with the extra folders first) run with its
// words; none when the command has no tool form or no tool was found.
QCoro::Task<std::optional<NimbSuiteCommandResult>> runCLI(NimbSuiteCommandEnvelope envelope,
                                                           QStringList extraSearchDirectories,
                                                           double timeoutSeconds);
std::optional<NimbSuiteCommandResult> runCLIBlocking(const NimbSuiteCommandEnvelope &envelope,
                                                     const QStringList &extraSearchDirectories,
                                                     double timeoutSeconds);

// The application's tool run with the caller's words; without a tool: exit code
// 127, stderr "<App> CLI binary not found." and the summary "<App> CLI is not
// installed." in the current language.
QCoro::Task<NimbSuiteCommandResult> runRawCLI(NimbSuiteApp app, QStringList arguments,
                                              QStringList extraSearchDirectories, double timeoutSeconds);
NimbSuiteCommandResult runRawCLIBlocking(NimbSuiteApp app, const QStringList &arguments,
                                         const QStringList &extraSearchDirectories, double timeoutSeconds);

// One run of `executable` under the time-out: exit status and trimmed output, or
// exit code -1 with the failure's description (in the current language) as
// stderr and summary when the tool could not start or was stopped.
NimbSuiteCommandResult runExecutable(const QUrl &executable, const QStringList &arguments, double timeoutSeconds);

// Runs `executable` on the tool pool and drops its result (a fire-and-forget
// command). Returns at once.
void startDetached(const QUrl &executable, const QStringList &arguments, double timeoutSeconds);

// The summary line of a run (English): a JSON object's first non-empty string
// among "summary", "message", "error"; for a JSON array "<tool>: <n> item(s)";
// otherwise the first non-blank line of standard error (when the status is not 0
// and it has any) or of standard output; otherwise "<tool> exited with code N."
// or "<tool> completed.".
QString extractSummary(const QString &stdout, const QString &stderr, const QString &binaryName, qint32 exitCode);

// "on", "off" or "toggle" for a toggle command's payload.
QString normalizeToggleAction(const std::optional<QString> &payload);
// A path and an SQL text from a payload ("{"path": …, "sql": …}" or "path::sql")
// or from the target name (path) and payload (SQL); none when no pair is found.
std::optional<std::pair<QString, QString>> parsePathAndSQL(const std::optional<QString> &payload,
                                                           const std::optional<QString> &targetName);

// "com.quenvaris.suite.datachanged." + the application's lower-case name.
QString dataChangedNotificationName(NimbSuiteApp app);
// Posts that signal on the session bus; false when it could not be sent.
bool postDataChanged(NimbSuiteApp app);

} // namespace NimbSuiteCLIBridge
