#pragma once
// Index builds spread over the worker threads of the global pool: a range in
// chunks, or a few jobs at once. Both return when every part is done. The parts
// must write to separate places (each its own slots of a pre-sized vector, its
// own member); what they read must not change meanwhile.
//
// The calling thread works through the parts itself and takes on helpers only
// from idle pool threads (nothing is queued behind busy ones): a build that
// already runs on a pool thread, beside others, never waits for a thread that
// will not come, even on a pool of one.

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace SearchParallel {

// Runs `parts` parts: take(i) for every i in [0, parts), each exactly once.
inline void runParts(int parts, const std::function<void(int)> &take)
{
    std::atomic<int> next{0};
    const auto drain = [&] {
        for (int i = next.fetch_add(1, std::memory_order_relaxed); i < parts;
             i = next.fetch_add(1, std::memory_order_relaxed))
            take(i);
    };
    if (parts <= 1) {
        drain();
        return;
    }
    QSemaphore helpersDone;
    int helpers = 0;
    QThreadPool *pool = QThreadPool::globalInstance();
    for (; helpers < parts - 1; ++helpers) {
        if (!pool->tryStart([&] {
                drain();
                helpersDone.release();
            }))
            break;
    }
    drain();
    helpersDone.acquire(helpers);
}

// work(begin, end) over [0, count), in ranges of `chunk` items.
inline void forChunks(int count, int chunk, const std::function<void(int, int)> &work)
{
    if (count <= 0)
        return;
    chunk = std::max(1, chunk);
    const int parts = (count - 1) / chunk + 1;
    runParts(parts, [&](int i) { work(i * chunk, std::min(count, (i + 1) * chunk)); });
}

inline void together(std::vector<std::function<void()>> jobs)
{
    runParts(int(jobs.size()), [&](int i) { jobs[size_t(i)](); });
}

} // namespace SearchParallel
