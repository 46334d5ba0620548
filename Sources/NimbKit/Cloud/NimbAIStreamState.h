#pragma once
// The state one streamed reply shares between its producing task and its
// consumer (NimbAIStream): the queue of pieces, the end, the cancel flag.
// Lives on the thread that started the stream; not for use elsewhere.

#include <QObject>
#include <QQueue>
#include <QString>

#include <coroutine>
#include <exception>
#include <functional>

class NimbAIStreamState : public QObject
{
public:
    // ---- producer ----
    // Ignored once cancelled or finished.
    void push(QString piece);
    // Ends the sequence: normally, or with the error. Only the first call counts;
    // after cancel() the sequence ends normally whatever is given.
    void finish(std::exception_ptr error = nullptr);
    bool isCancelled() const { return m_cancelled; }
    // Run (from the event loop) when the consumer cancels: stops the transfer.
    void setAbortHook(std::function<void()> hook);

    // ---- consumer ----
    void cancel();
    bool hasPiece() const { return !m_queue.isEmpty(); }
    QString takePiece() { return m_queue.dequeue(); }
    bool isFinished() const { return m_finished || m_cancelled; }
    std::exception_ptr error() const { return m_cancelled ? nullptr : m_error; }
    // The suspended consumer, resumed from the event loop when something changes.
    void setWaiter(std::coroutine_handle<> waiter) { m_waiter = waiter; }
    void clearWaiter() { m_waiter = nullptr; }

private:
    void wake();

    QQueue<QString> m_queue;
    std::exception_ptr m_error;
    bool m_finished = false;
    bool m_cancelled = false;
    bool m_wakePosted = false;
    std::coroutine_handle<> m_waiter;
    std::function<void()> m_abortHook;
};
