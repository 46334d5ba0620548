#pragma once
// Awaiting an engine coroutine from a test. QCoro 0.8's waitFor() drops an
// exception of the awaited task and then waits forever, so the task is settled
// inside a coroutine of our own: what comes out is its value or what it threw.
// A time guard aborts the test process when the task does not end in time.

#include "NimbTimeGuard.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

template <typename T>
struct NimbSettled
{
    std::optional<T> value;
    std::exception_ptr error;

    // The thrown error as E, when it is one.
    template <typename E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }

    // The value, or what the task threw, thrown again.
    T take()
    {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <typename T>
QCoro::Task<NimbSettled<T>> nimbSettle(QCoro::Task<T> task)
{
    try {
        T value = co_await std::move(task);
        co_return NimbSettled<T>{std::move(value), nullptr};
    } catch (...) {
        co_return NimbSettled<T>{std::nullopt, std::current_exception()};
    }
}

// Runs the event loop until the task ends; aborts the test process after `limit`.
template <typename T>
NimbSettled<T> nimbAwait(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(40),
                         const QString &what = QStringLiteral("awaited task"))
{
    NimbTimeGuard guard(limit, what);
    return QCoro::waitFor(nimbSettle(std::move(task)));
}
