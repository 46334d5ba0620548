#pragma once
// Index builds spread over the worker threads of the global pool: a range in
// chunks, or a few jobs at once. Both return when every part is done. The parts
// must write to separate places (each its own slots of a pre-sized vector, its
// own member); what they read must not change meanwhile.

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace SearchParallel {

// work(begin, end) over [0, count), in ranges of `chunk` items.
inline void forChunks(int count, int chunk, const std::function<void(int, int)> &work)
{
    std::vector<std::pair<int, int>> ranges;
    for (int begin = 0; begin < count; begin += chunk)
        ranges.push_back({begin, std::min(count, begin + chunk)});
    if (ranges.size() <= 1) {
        if (count > 0)
            work(0, count);
        return;
    }
    QtConcurrent::blockingMap(ranges, [&work](const std::pair<int, int> &range) { work(range.first, range.second); });
}

inline void together(std::vector<std::function<void()>> jobs)
{
    QtConcurrent::blockingMap(jobs, [](const std::function<void()> &job) { job(); });
}

} // namespace SearchParallel
