#pragma once
// Cooperative cancellation of a kit task.
//
// A NimbCancellation is the shared cancel flag of one task: the owner keeps a
// handle and calls cancel(); the task tests the flag after each suspension
// (throwIfCancelled) and may register callbacks that wake a blocking wait at
// once (a pipe byte, an aborted network reply, an ended sleep). Callbacks run
// exactly once, on the thread that cancels, or at once on registration when the
// flag is already set. Thread-safe.
//
// NimbTaskCancelled is what a cancelled task throws: the kit's cancellation error.

#include <qcoro/qcorotask.h>

#include <QtGlobal>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class NimbTaskCancelled : public std::exception
{
public:
    const char *what() const noexcept override { return "The task was cancelled."; }
};

class NimbCancellation
{
public:
    using Handle = std::shared_ptr<NimbCancellation>;
    static Handle make() { return std::make_shared<NimbCancellation>(); }

    bool isCancelled() const;
    // Sets the flag and runs the registered callbacks; later calls do nothing.
    void cancel();
    // Throws NimbTaskCancelled when the flag is set.
    void throwIfCancelled() const;

    // Runs the callback at cancel() (at once when already cancelled). The id
    // removes it; removing an id that already ran does nothing.
    quint64 onCancel(std::function<void()> callback);
    // Once this returns, the callback neither runs nor is running on another
    // thread, so what it captured may be destroyed.
    void removeCallback(quint64 id);

private:
    mutable std::mutex m_mutex;
    std::recursive_mutex m_running; // held while cancel() runs the callbacks
    bool m_cancelled = false;
    quint64 m_nextId = 1;
    std::map<quint64, std::function<void()>> m_callbacks;
};

using NimbCancelHandle = NimbCancellation::Handle;

// Throws NimbTaskCancelled when the handle is set and cancelled.
inline void nimbCheckCancelled(const NimbCancelHandle &handle)
{
    if (handle)
        handle->throwIfCancelled();
}

// Keeps a cancel callback registered for the lifetime of a scope.
class NimbCancelScope
{
public:
    NimbCancelScope(NimbCancelHandle handle, std::function<void()> callback);
    ~NimbCancelScope();
    NimbCancelScope(const NimbCancelScope &) = delete;
    NimbCancelScope &operator=(const NimbCancelScope &) = delete;

private:
    NimbCancelHandle m_handle;
    quint64 m_id = 0;
};

// Suspends the calling coroutine for `duration` on the current thread's event
// loop; ends early with NimbTaskCancelled when the handle is cancelled.
QCoro::Task<void> nimbSleep(std::chrono::milliseconds duration, NimbCancelHandle cancel = {});
