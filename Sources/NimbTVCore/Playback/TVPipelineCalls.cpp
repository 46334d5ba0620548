#include "TVPipelineCalls.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThreadPool>

#include <deque>

namespace {

QThreadPool *pool()
{
    // Never destroyed: a static pool would wait at exit for a call stuck in a
    // demuxer. Calls of a stuck pipeline hold one thread each until its stop
    // cancels the download, so the limit is far above what players need.
    static QThreadPool *instance = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(64);
        p->setExpiryTimeout(10000);
        return p;
    }();
    return instance;
}

} // namespace

struct TVPipelineCalls::Queue
{
    QMutex mutex;
    std::deque<Call> calls; // guarded by mutex
    bool running = false;   // a worker drains `calls`; guarded by mutex
};

TVPipelineCalls::TVPipelineCalls() : m_queue(std::make_shared<Queue>()) {}

TVPipelineCalls::~TVPipelineCalls() = default;

void TVPipelineCalls::post(Call call)
{
    bool start = false;
    {
        QMutexLocker lock(&m_queue->mutex);
        m_queue->calls.push_back(std::move(call));
        start = !std::exchange(m_queue->running, true);
    }
    if (start)
        pool()->start([queue = m_queue] { drain(queue); });
}

bool TVPipelineCalls::runWithin(Call call, int waitMs)
{
    if (isBusy()) {
        post(std::move(call));
        return false;
    }
    auto done = std::make_shared<QSemaphore>(0);
    post([call = std::move(call), done] {
        call();
        done->release();
    });
    return done->tryAcquire(1, waitMs);
}

bool TVPipelineCalls::isBusy() const
{
    QMutexLocker lock(&m_queue->mutex);
    return m_queue->running;
}

void TVPipelineCalls::drain(const std::shared_ptr<Queue> &queue)
{
    for (;;) {
        Call call;
        {
            QMutexLocker lock(&queue->mutex);
            if (queue->calls.empty()) {
                queue->running = false;
                return;
            }
            call = std::move(queue->calls.front());
            queue->calls.pop_front();
        }
        call();
    }
}
