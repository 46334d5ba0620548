#include "NimbCancellation.h"

#include <qcoro/qcorotimer.h>

#include <QTimer>

bool NimbCancellation::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void NimbCancellation::cancel()
{
    std::lock_guard running(m_running);
    std::map<quint64, std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        callbacks.swap(m_callbacks);
    }
    for (auto &entry : callbacks)
        entry.second();
}

void NimbCancellation::throwIfCancelled() const
{
    if (isCancelled())
        throw NimbTaskCancelled();
}

quint64 NimbCancellation::onCancel(std::function<void()> callback)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_cancelled) {
            const quint64 id = m_nextId++;
            m_callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    callback();
    return 0;
}

void NimbCancellation::removeCallback(quint64 id)
{
    std::lock_guard running(m_running);
    std::lock_guard lock(m_mutex);
    m_callbacks.erase(id);
}

NimbCancelScope::NimbCancelScope(NimbCancelHandle handle, std::function<void()> callback)
    : m_handle(std::move(handle))
{
    if (m_handle)
        m_id = m_handle->onCancel(std::move(callback));
}

NimbCancelScope::~NimbCancelScope()
{
    if (m_handle && m_id)
        m_handle->removeCallback(m_id);
}

QCoro::Task<void> nimbSleep(std::chrono::milliseconds duration, NimbCancelHandle cancel)
{
    nimbCheckCancelled(cancel);
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; callers wait out intervals a
    // server asked for (a device sign-in's polls), so the wait is never short.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(duration);
    QTimer *target = &timer;
    // A cancel from any thread ends the wait through the timer's own thread; the
    // scope ends before the timer, and a queued call to a deleted timer is dropped.
    NimbCancelScope scope(cancel, [target] {
        QMetaObject::invokeMethod(target, [target] { target->start(0); }, Qt::QueuedConnection);
    });
    timer.start();
    co_await timer;
    nimbCheckCancelled(cancel);
}
