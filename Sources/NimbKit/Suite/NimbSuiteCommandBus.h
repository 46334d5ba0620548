#pragma once
// Hands a command from one suite application to another. The transport is a
// mailbox of one JSON file per target ("<lower name>-cmd.json" in the shared
// folder's "Commands", mode 0600 in a 0700 folder) announced by the session-bus
// signal "com.quenvaris.suite.command.<lower name>"; a listening target picks the
// file up, deletes it and runs its handler. Headless commands are first tried
// through the command-line tool that will really run them (NimbSuiteCLIBridge),
// which works while the target does not run. A window command for a target that
// is not running may launch its installed desktop entry and leaves the command
// in the mailbox for the target to collect when it starts listening.
//
// One pending command per target: a newer one replaces the file. Atomic
// replacement is the only synchronisation; the last writer wins.
//
// Receiving: a command announced on the bus is acted on only when its sender is
// a suite program of the same user (NimbSuiteSenderCheck); others are refused,
// logged ("nimbkit.suite") and their file left alone.
//
// Threading: the bus is immutable after construction. send()/deliver() and
// execute() belong to the GUI thread (they may activate or start the target);
// execute()'s tool run happens on a worker thread. enqueue, peek and consume may
// be called from any thread. Handlers run on the GUI thread.
// Errors: nothing is thrown; send answers false, deliver names the cause,
// execute's result carries a summary in the current language.

#include "NimbSuiteCommandEnvelope.h"
#include "NimbSuiteCommandRequest.h"
#include "NimbSuiteCommandResult.h"
#include "NimbSuiteDelivery.h"
#include "NimbSuiteNotificationCenter.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class NimbSuiteCommandBus
{
public:
    // The process-wide bus over the shared suite folder.
    static NimbSuiteCommandBus &shared();
    // A bus whose mailbox is "<baseDirectory>/Commands", or the shared one.
    explicit NimbSuiteCommandBus(const std::optional<QString> &baseDirectory = std::nullopt);

    // Seconds a collected command may be away from now, either way.
    static constexpr double listenerMaxAgeSeconds = 25;
    // Delay of the first collection after listening starts.
    static constexpr int initialCollectionMilliseconds = 350;
    // The tool's time-out of send()'s background run.
    static constexpr double sendTimeoutSeconds = 45;

    QString commandsDirectory() const { return m_commandsDirectory; }
    QString commandFilePath(NimbSuiteApp target) const;
    // "com.quenvaris.suite.command." + the lower-case name.
    static QString notificationName(NimbSuiteApp app);

    // Writes the envelope into its target's command file (creating the private
    // folder); posts nothing.
    bool enqueue(const NimbSuiteCommandEnvelope &envelope) const;

    // Fire and forget: true when the command was handed over (or its tool run started).
    bool send(const NimbSuiteCommandRequest &request) const;
    // The same, naming how it ended.
    NimbSuiteDelivery deliver(const NimbSuiteCommandRequest &request) const;
    // Delivers and reports the outcome (see the source for the result table).
    QCoro::Task<NimbSuiteCommandResult> execute(NimbSuiteCommandRequest request, QStringList extraCLISearchDirectories,
                                                double timeoutSeconds) const;

    // The pending command of `listener` when it decodes, is addressed to it and
    // is within maxAgeSeconds of now; peek leaves the file, consume removes it
    // whenever it could be read, whatever its content.
    std::optional<NimbSuiteCommandEnvelope> peekPendingCommand(NimbSuiteApp listener, const QDateTime &now,
                                                               double maxAgeSeconds) const;
    std::optional<NimbSuiteCommandEnvelope> consumePendingCommand(NimbSuiteApp listener, const QDateTime &now,
                                                                  double maxAgeSeconds) const;

    // Collects `listener`'s commands: on each verified announcement, and once
    // initialCollectionMilliseconds after this call (a command left before the
    // application listened). The handler runs at most once per collected file.
    // Destroying the token stops both.
    NimbSuiteObserverToken startListening(NimbSuiteApp listener,
                                          std::function<void(const NimbSuiteCommandEnvelope &)> handler) const;
    // Calls the handler on each data-changed signal of `app`.
    static NimbSuiteObserverToken observeDataChanged(NimbSuiteApp app, std::function<void()> handler);

private:
    NimbSuiteCommandEnvelope envelopeFor(const NimbSuiteCommandRequest &request) const;
    std::optional<NimbSuiteCommandEnvelope> readPending(NimbSuiteApp listener, const QDateTime &now,
                                                        double maxAgeSeconds, bool remove) const;
    NimbSuiteDelivery dispatchWindowCommand(const NimbSuiteCommandEnvelope &envelope, bool launchIfNeeded,
                                            bool bringToFront) const;

    QString m_commandsDirectory;
};
