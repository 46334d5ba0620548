/*
 * Delivers suite commands between applications and collects them on the receiving side. Both
 * delivery routes build one envelope from the request. A headless kind tries a command-line tool
 * first and falls back to the mailbox of a running target, while a window kind goes through
 * dispatchWindowCommand, which may start the target. Sending to a running target means writing the
 * file and then posting the signal, in that order, because the listener reads the file as soon as
 * the signal arrives. The receiving half turns that signal, or a delayed first look, into one
 * read-and-delete followed by the handler.
 */
#include "NimbSuiteCommandBus.h"

#include "NimbSuiteCLIBridge.h"
#include "NimbSuiteFolders.h"
#include "NimbSuiteSenderCheck.h"
#include "NimbText.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTimer>
#include <QUuid>

#include <cmath>

Q_LOGGING_CATEGORY(lcSuite, "nimbkit.suite")

namespace {

// Builds each result that execute() words itself; a tool's own result bypasses it. The stderr text
// stays in fixed English, while the summary is picked from the English and Turkish texts by
// nimbText.
NimbSuiteCommandResult made(bool succeeded, qint32 exitCode, const QString &stderr,
                            NimbSuiteCommandTransport transport, const QString &en, const QString &tr)
{
    NimbSuiteCommandResult result;
    result.succeeded = succeeded;
    result.exitCode = exitCode;
    result.stderr = stderr;
    result.transport = transport;
    result.summary = nimbText(en, tr);
    return result;
}

// No process id at all is acceptable, since many kinds concern none. A given id must be 2 or
// higher: 1 is the init process on Unix, and zero or negative numbers address process groups in
// calls such as kill(). So 4321 passes, and 1, 0 and -5 are refused.
bool isProcessAcceptable(const std::optional<qint32> &pid)
{
    return !pid || *pid > 1;
}

} // namespace

NimbSuiteCommandBus &NimbSuiteCommandBus::shared()
{
    // A function-local static is built on first use, and C++ guarantees that concurrent first
    // calls construct it once.
    static NimbSuiteCommandBus bus;
    return bus;
}

// Only the path is worked out here; no folder is created. A base of "/tmp/x" gives the mailbox
// "/tmp/x/Commands", so sender and receiver must be built with the same base to meet.
NimbSuiteCommandBus::NimbSuiteCommandBus(const std::optional<QString> &baseDirectory)
    : m_commandsDirectory(baseDirectory ? *baseDirectory + QStringLiteral("/Commands")
                                        : NimbSuiteFolders::commandsDirectory())
{ }

QString NimbSuiteCommandBus::commandFilePath(NimbSuiteApp target) const
{
    // The name depends on the target alone, not on the sender or the command id. That is why a
    // second command for the same target takes the place of one not yet collected.
    return m_commandsDirectory + QLatin1Char('/') + NimbSuiteApps::lowerName(target) + QStringLiteral("-cmd.json");
}

QString NimbSuiteCommandBus::notificationName(NimbSuiteApp app)
{
    return QStringLiteral("com.quenvaris.suite.command.") + NimbSuiteApps::lowerName(app);
}

bool NimbSuiteCommandBus::enqueue(const NimbSuiteCommandEnvelope &envelope) const
{
    // The file is chosen by the envelope's own target, so what is written here passes the
    // addressee check in readPending.
    return NimbSuiteFolders::writePrivateFile(commandFilePath(envelope.targetApp), envelope.toJson());
}

// Every call yields a new id and a new timestamp, so a delivery calls it once and passes the same
// envelope to the tool and mailbox steps. The receiver measures the command's age from the moment
// set here.
NimbSuiteCommandEnvelope NimbSuiteCommandBus::envelopeFor(const NimbSuiteCommandRequest &request) const
{
    NimbSuiteCommandEnvelope envelope;
    envelope.id = QUuid::createUuid();
    envelope.timestamp = QDateTime::currentDateTimeUtc();
    envelope.sourceApp = request.source;
    envelope.targetApp = request.target;
    envelope.kind = request.kind;
    envelope.targetPID = request.targetPID;
    envelope.targetName = request.targetName;
    envelope.payload = request.payload;
    return envelope;
}

NimbSuiteDelivery NimbSuiteCommandBus::dispatchWindowCommand(const NimbSuiteCommandEnvelope &envelope,
                                                             bool launchIfNeeded, bool bringToFront) const
{
    const NimbSuiteApp target = envelope.targetApp;
    // Overlays and mini windows never come to the front.
    const bool toFront = bringToFront
                         && NimbSuiteCommandKinds::executionStyle(envelope.kind) == NimbSuiteCommandExecutionStyle::openUI;
    if (NimbSuiteApps::isRunning(target)) {
        // The write has to succeed before anything is announced; a signal without a new file would
        // make the target collect nothing, or an older command.
        if (!enqueue(envelope))
            return NimbSuiteDelivery::mailboxWriteFailed;
        NimbSuiteNotificationCenter::post(notificationName(target));
        // The target already runs, so this call serves to raise its window. Its outcome does not
        // alter the answer, because the command has been handed over by now.
        if (toFront)
            NimbSuiteApps::launch(target);
        return NimbSuiteDelivery::handedOver;
    }
    // Asked before launchIfNeeded is looked at, so a missing application is reported as
    // notInstalled even when the caller forbade launching.
    const bool installed = NimbSuiteApps::isInstalled(target);
    if (!installed)
        return NimbSuiteDelivery::notInstalled;
    // Leaves before the write, so a command that may not start its target does not stay in the
    // mailbox and surface at a later start.
    if (!launchIfNeeded)
        return NimbSuiteDelivery::notRunning;
    // Written before the start, so the file is in place when the new process makes its first
    // collection. If the start then fails, the file remains until it is replaced or collected, and
    // the age limit keeps it from being acted on much later.
    if (!enqueue(envelope))
        return NimbSuiteDelivery::mailboxWriteFailed;
    // The starting target collects the file when it begins to listen; no signal.
    // Whether its window comes up in front is the desktop's decision.
    if (!NimbSuiteApps::startInstalled(target))
        return NimbSuiteDelivery::launchFailed;
    return NimbSuiteDelivery::launched;
}

bool NimbSuiteCommandBus::send(const NimbSuiteCommandRequest &request) const
{
    return NimbSuiteDeliveries::wasHandedOver(deliver(request));
}

NimbSuiteDelivery NimbSuiteCommandBus::deliver(const NimbSuiteCommandRequest &request) const
{
    // Checked before an envelope exists, so a refused process id leaves no file, signal or tool
    // run behind.
    if (!isProcessAcceptable(request.targetPID))
        return NimbSuiteDelivery::invalidProcess;
    const NimbSuiteCommandEnvelope envelope = envelopeFor(request);
    if (!NimbSuiteCommandKinds::isHeadlessFeature(request.kind))
        return dispatchWindowCommand(envelope, request.launchIfNeeded, request.bringToFront);

    // The tool that will really run: the one of the application the kind's
    // command-line form names, which need not be the target.
    if (const auto form = NimbSuiteCLIBridge::invocation(envelope)) {
        // Both lookups must succeed. A kind without a command-line form, or a form whose tool is
        // not found, falls through to the mailbox route below.
        if (const auto tool = NimbSuiteApps::cliExecutableURL(form->targetApp)) {
            // The run goes on in the background, so toolRunStarted says nothing about the tool's
            // exit code. A caller that needs the outcome uses execute() instead.
            NimbSuiteCLIBridge::startDetached(*tool, form->arguments, sendTimeoutSeconds);
            return NimbSuiteDelivery::toolRunStarted;
        }
    }
    // A headless command is never a reason to open a target that does not run.
    if (!NimbSuiteApps::isRunning(request.target))
        return NimbSuiteDelivery::noToolNotRunning;
    // Same order as for window commands: file first, signal second.
    if (!enqueue(envelope))
        return NimbSuiteDelivery::mailboxWriteFailed;
    NimbSuiteNotificationCenter::post(notificationName(request.target));
    return NimbSuiteDelivery::handedOver;
}

// Results of execute() (stdout is always empty; <App> is the target's raw value):
//   invalid process id            false   2  "Invalid target PID."             unavailable
//   headless, handed to running   true    0  ""                                liveDaemonSilentIPC
//   headless, mailbox not written false   1  "Failed to enqueue silent IPC command."  liveDaemonSilentIPC
//   headless, no tool, not running false 127 "<App> CLI is unavailable and <App> is not running."  unavailable
//   window kind handed over       true    0  ""                                liveDaemonSilentIPC
//   window kind, target started   true    0  ""                                guiLaunch
//   not installed                 false   1  "<App> is not installed or unavailable."  unavailable
//   installed, may not launch     false   1  "<App> is installed but not running."     unavailable
//   mailbox not written           false   1  "Failed to write the command file."       unavailable
//   program could not start       false   1  "<App> could not be started."             unavailable
// A headless command whose tool was found returns the tool's result unchanged.
QCoro::Task<NimbSuiteCommandResult> NimbSuiteCommandBus::execute(NimbSuiteCommandRequest request,
                                                                 QStringList extraCLISearchDirectories,
                                                                 double timeoutSeconds) const
{
    // The request and the directory list are taken by value because a coroutine can outlive the
    // caller's expression; references to temporaries would dangle after the first suspension. Both
    // names are fetched up front for the messages below.
    const QString app = NimbSuiteApps::rawValue(request.target);
    const QString kind = NimbSuiteCommandKinds::rawValue(request.kind);
    using T = NimbSuiteCommandTransport;
    if (!isProcessAcceptable(request.targetPID)) {
        co_return made(false, 2, QStringLiteral("Invalid target PID."), T::unavailable(),
                       QStringLiteral("Invalid target process ID."), QStringLiteral("Geçersiz hedef süreç kimliği."));
    }
    // Built before the tool is tried, and reused if the mailbox is needed, so the command's age
    // also includes the time spent awaiting runCLI.
    const NimbSuiteCommandEnvelope envelope = envelopeFor(request);
    // The bus outlives the call only when it is the shared one; work on a copy.
    const NimbSuiteCommandBus bus = *this;

    if (NimbSuiteCommandKinds::isHeadlessFeature(request.kind)) {
        // An empty optional means that no tool result exists, and only then does the mailbox route
        // follow. A tool that ran and failed still yields a result, which is returned as it is;
        // sending the command to the target as well could carry it out twice.
        std::optional<NimbSuiteCommandResult> ran
            = co_await NimbSuiteCLIBridge::runCLI(envelope, extraCLISearchDirectories, timeoutSeconds);
        if (ran)
            co_return *ran;
        // Exit code 127 follows the shell convention for a command that was not found.
        if (!NimbSuiteApps::isRunning(request.target)) {
            co_return made(false, 127, app + QStringLiteral(" CLI is unavailable and ") + app
                                           + QStringLiteral(" is not running."),
                           T::unavailable(),
                           app + QStringLiteral(" CLI not found and app is not running in background."),
                           app + QStringLiteral(" CLI bulunamadı ve arka planda çalışmıyor."));
        }
        if (!bus.enqueue(envelope)) {
            co_return made(false, 1, QStringLiteral("Failed to enqueue silent IPC command."),
                           T::liveDaemonSilentIPC(), QStringLiteral("Failed to send command to ") + app + '.',
                           app + QStringLiteral(" uygulamasına komut gönderilemedi."));
        }
        NimbSuiteNotificationCenter::post(notificationName(request.target));
        // Success means that the file was written and the signal posted, not that the target has
        // carried the command out; no reply is awaited.
        co_return made(true, 0, QString(), T::liveDaemonSilentIPC(),
                       QStringLiteral("Sent ") + kind + QStringLiteral(" silently to running ") + app + '.',
                       app + QStringLiteral(" arka plan işlemine sessizce iletildi."));
    }

    // Shared by the handed-over and launched cases, which differ only in the transport they
    // report.
    const QString dispatchedEN = QStringLiteral("Dispatched ") + kind + QStringLiteral(" to ") + app + '.';
    const QString dispatchedTR = app + QStringLiteral(" uygulamasına iletildi.");
    // After the co_await-free path above, this call runs synchronously; each delivery outcome is
    // then mapped to one row of the table.
    switch (bus.dispatchWindowCommand(envelope, request.launchIfNeeded, request.bringToFront)) {
    case NimbSuiteDelivery::handedOver:
        co_return made(true, 0, QString(), T::liveDaemonSilentIPC(), dispatchedEN, dispatchedTR);
    case NimbSuiteDelivery::launched:
        co_return made(true, 0, QString(), T::guiLaunch(), dispatchedEN, dispatchedTR);
    case NimbSuiteDelivery::notRunning:
        co_return made(false, 1, app + QStringLiteral(" is installed but not running."), T::unavailable(),
                       app + QStringLiteral(" is not running."), app + QStringLiteral(" çalışmıyor."));
    case NimbSuiteDelivery::mailboxWriteFailed:
        co_return made(false, 1, QStringLiteral("Failed to write the command file."), T::unavailable(),
                       QStringLiteral("Failed to send command to ") + app + '.',
                       app + QStringLiteral(" uygulamasına komut gönderilemedi."));
    case NimbSuiteDelivery::launchFailed:
        co_return made(false, 1, app + QStringLiteral(" could not be started."), T::unavailable(),
                       app + QStringLiteral(" could not be started."), app + QStringLiteral(" başlatılamadı."));
    // Of the values dispatchWindowCommand returns, only notInstalled has no case of its own, so it
    // ends up here. A new return value there needs its own case, or it would be reported as not
    // installed.
    default:
        co_return made(false, 1, app + QStringLiteral(" is not installed or unavailable."), T::unavailable(),
                       app + QStringLiteral(" is not installed."), app + QStringLiteral(" kurulu değil."));
    }
}

std::optional<NimbSuiteCommandEnvelope> NimbSuiteCommandBus::readPending(NimbSuiteApp listener, const QDateTime &now,
                                                                         double maxAgeSeconds, bool remove) const
{
    const QString path = commandFilePath(listener);
    QFile file(path);
    // A missing file is the normal state of an empty mailbox, so it is answered quietly and
    // nothing is removed.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The whole content is taken into memory and the file closed first, so that removal cannot
    // affect what is decoded.
    const QByteArray bytes = file.readAll();
    file.close();
    // Collection removes the file whatever it holds.
    if (remove)
        QFile::remove(path);
    const auto envelope = NimbSuiteCommandEnvelope::fromJson(bytes);
    // A file that does not decode or names another application yields nothing. With remove set it
    // is already gone, so it cannot be picked up again at each signal.
    if (!envelope || envelope->targetApp != listener)
        return std::nullopt;
    // The absolute value treats clocks that run ahead like old commands: with a limit of 25, a
    // timestamp 30 seconds in the past or in the future gives 30.0 and is refused, while 25.0
    // exactly is accepted.
    const double age = std::abs(double(envelope->timestamp.msecsTo(now))) / 1000.0;
    // Written as a negated comparison so that a NaN limit refuses the command too; age >
    // maxAgeSeconds would let it through.
    if (!(age <= maxAgeSeconds))
        return std::nullopt;
    return envelope;
}

std::optional<NimbSuiteCommandEnvelope> NimbSuiteCommandBus::peekPendingCommand(NimbSuiteApp listener,
                                                                                const QDateTime &now,
                                                                                double maxAgeSeconds) const
{
    return readPending(listener, now, maxAgeSeconds, false);
}

std::optional<NimbSuiteCommandEnvelope> NimbSuiteCommandBus::consumePendingCommand(NimbSuiteApp listener,
                                                                                   const QDateTime &now,
                                                                                   double maxAgeSeconds) const
{
    return readPending(listener, now, maxAgeSeconds, true);
}

NimbSuiteObserverToken NimbSuiteCommandBus::startListening(
    NimbSuiteApp listener, std::function<void(const NimbSuiteCommandEnvelope &)> handler) const
{
    // The callbacks capture this copy instead of the bus object, so listening goes on correctly
    // after a short-lived bus is destroyed.
    const NimbSuiteCommandBus bus = *this;
    // Used by both the signal and the timer. Whichever comes first removes the file, and the other
    // then finds nothing, so a single command does not reach the handler twice. The file is
    // consumed even when the handler is empty.
    auto collect = [bus, listener, handler] {
        if (const auto envelope = bus.consumePendingCommand(listener, QDateTime::currentDateTimeUtc(),
                                                            listenerMaxAgeSeconds)) {
            if (handler)
                handler(*envelope);
        }
    };
    NimbSuiteObserverToken token = NimbSuiteNotificationCenter::observe(
        notificationName(listener), [collect](const NimbSuiteNotification &notification) {
            QString why;
            // Decided before the mailbox is touched, so a refused announcement neither reads nor
            // deletes a waiting command.
            if (!NimbSuiteSenderCheck::isTrusted(notification.sender, &why)) {
                qCWarning(lcSuite).noquote() << "refused a suite command announcement from" << notification.sender
                                             << "-" << why;
                return;
            }
            collect();
        });
    // The token is the timer's context object: if it is destroyed within the 350 milliseconds, Qt
    // drops the call. The caller must therefore keep the token for as long as it wants to listen.
    QTimer::singleShot(initialCollectionMilliseconds, token.get(), collect);
    return token;
}

NimbSuiteObserverToken NimbSuiteCommandBus::observeDataChanged(NimbSuiteApp app, std::function<void()> handler)
{
    return NimbSuiteNotificationCenter::observe(NimbSuiteCLIBridge::dataChangedNotificationName(app),
                                                [handler](const NimbSuiteNotification &) {
                                                    // The notification's content is not passed on, so
                                                    // the handler learns only that something changed and
                                                    // has to fetch the new state itself.
                                                    if (handler)
                                                        handler();
                                                });
}
