#pragma once
// Turns the POSIX requests to end the process (SIGTERM, SIGINT, SIGHUP) into a
// Qt signal delivered on the thread that owns the object, so the owner can
// finish recordings, stop child processes and remove temporary folders before
// it quits, instead of the process dying in the middle of a write.
//
// How: the signal handler only writes the signal number into one end of a
// socket pair (write() is async-signal-safe; errno is preserved); a
// QSocketNotifier on the other end wakes the event loop, which reads the
// numbers and emits. Nothing else runs in signal context.
//
// Repeated requests: the first request emits terminationRequested(). The
// handlers stay installed for the life of the object, so a second SIGTERM (for
// example from a service manager or an impatient user) is absorbed and only
// reported through terminationRepeated(): it never cuts the clean-up short.
// The clean-up is expected to bound its own time (child processes get a short
// grace period, then SIGKILL); whoever must end the process at once uses
// SIGKILL.
//
// Threading and ownership: create it on the main thread after the application
// object exists, and keep it alive as long as the requests should be caught.
// At most one instance may be active at a time (signal dispositions are
// process-wide); a second one reports isActive() == false and does nothing.
// The destructor restores the dispositions that were in place before. Slots
// must not delete the object directly (deleteLater() is fine).
// Errors: when the socket pair or a handler cannot be set up, isActive() is
// false and the process keeps its previous dispositions.

#include <QObject>
#include <QList>

class QSocketNotifier;

class NimbTerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit NimbTerminationSignals(QObject *parent = nullptr);
    ~NimbTerminationSignals() override;

    NimbTerminationSignals(const NimbTerminationSignals &) = delete;
    NimbTerminationSignals &operator=(const NimbTerminationSignals &) = delete;

    // True when this instance owns the handlers.
    bool isActive() const { return m_active; }

    // True once a request has arrived (and terminationRequested() was emitted).
    bool isTerminating() const { return m_terminating; }

    // The signals caught: SIGTERM, SIGINT, SIGHUP.
    static QList<int> handledSignals();

    // A short English name for a signal number ("SIGTERM"), for logs.
    static QString signalName(int signalNumber);

signals:
    // The first request to end the process. Emitted once.
    void terminationRequested(int signalNumber);
    // Every later request while the owner is still cleaning up.
    void terminationRepeated(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
    bool m_active = false;
    bool m_terminating = false;
};
