#include "NimbAIStream.h"

#include "NimbAIStreamState.h"

#include <QPointer>

void NimbAIStreamState::push(QString piece)
{
    if (m_finished || m_cancelled)
        return;
    m_queue.emplace_back(std::move(piece)); // enqueue() would copy
    wake();
}

void NimbAIStreamState::finish(std::exception_ptr error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_error = std::move(error);
    m_abortHook = nullptr;
    wake();
}

void NimbAIStreamState::setAbortHook(std::function<void()> hook)
{
    m_abortHook = std::move(hook);
    if (m_cancelled && m_abortHook)
        cancel();
}

void NimbAIStreamState::cancel()
{
    m_cancelled = true;
    m_queue.clear();
    if (auto hook = std::exchange(m_abortHook, nullptr)) {
        // Not from inside the consumer's own call: aborting a transfer emits its
        // signals at once, and the producer reacts to them.
        QMetaObject::invokeMethod(this, std::move(hook), Qt::QueuedConnection);
    }
    wake();
}

void NimbAIStreamState::wake()
{
    if (!m_waiter || m_wakePosted)
        return;
    // Resumed from the event loop, never inside the producer's read: the
    // consumer may cancel or drop the stream as soon as it runs.
    m_wakePosted = true;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<NimbAIStreamState>(this)] {
            if (!self)
                return;
            self->m_wakePosted = false;
            if (auto waiter = std::exchange(self->m_waiter, nullptr))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

struct NimbAIStream::Consumer
{
    std::shared_ptr<NimbAIStreamState> state;
    ~Consumer()
    {
        if (state && !state->isFinished())
            state->cancel();
    }
};

NimbAIStream::NimbAIStream(std::shared_ptr<NimbAIStreamState> state)
    : m_consumer(std::make_shared<Consumer>())
{
    // Set in place: a temporary Consumer would cancel the stream as it goes.
    m_consumer->state = std::move(state);
}

void NimbAIStream::cancel()
{
    if (m_consumer)
        m_consumer->state->cancel();
}

namespace {

struct NextChange
{
    NimbAIStreamState *state;
    bool await_ready() const { return state->hasPiece() || state->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) { state->setWaiter(waiting); }
    void await_resume() const {}
};

// Forgets the suspended consumer when its generator is destroyed mid-wait.
struct WaiterGuard
{
    NimbAIStreamState *state;
    ~WaiterGuard() { state->clearWaiter(); }
};

QCoro::AsyncGenerator<QString> drain(std::shared_ptr<void> keepAlive, NimbAIStreamState *state)
{
    const WaiterGuard guard{state};
    while (true) {
        if (state->isCancelled())
            co_return;
        if (state->hasPiece()) {
            QString piece = state->takePiece();
            co_yield piece;
            continue;
        }
        if (state->isFinished()) {
            if (const std::exception_ptr error = state->error())
                std::rethrow_exception(error);
            co_return;
        }
        co_await NextChange{state};
    }
}

} // namespace

QCoro::AsyncGenerator<QString> NimbAIStream::pieces()
{
    NimbAIStreamState *state = m_consumer->state.get();
    return drain(m_consumer, state);
}
