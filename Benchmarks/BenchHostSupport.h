#pragma once
// What the benchmark host programs that drive the real view model share: a
// throw-away home (HOME and the XDG folders in a temporary folder, Qt's
// offscreen platform) and a wait that runs the event loop until a condition
// holds. Header-only.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QTemporaryDir>

#include <functional>

// Points HOME and the XDG folders at the folder and picks the offscreen
// platform; call before the application object is made.
inline void benchUseScratchHome(const QTemporaryDir &dir)
{
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, dir.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Runs events until done() holds; false when the seconds ran out first.
inline bool benchWaitFor(const std::function<bool()> &done, int seconds)
{
    // Sleeps in the event loop between checks: processEvents with a time
    // limit drops WaitForMoreEvents and would spin, taking a CPU from the
    // work being waited for (benchmarks run pinned to two CPUs). The timer
    // wakes the loop to check again when nothing else does.
    QDeadlineTimer deadline(seconds * 1000);
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}
