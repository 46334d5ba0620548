#pragma once
// Splitting a large parse over a few threads of its own.
//
// The parsers use plain std::thread workers rather than a Qt thread pool: they
// are themselves called from pool threads (catalog and guide tasks), and waiting
// on pool work from inside the pool can starve it. The calling thread takes the
// first share, so one worker means no thread is started at all.

#include <sched.h>

#include <algorithm>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace TVParseWorkers {

// The cores the calling thread may run on: its CPU affinity (what taskset, cgroup
// cpusets and containers leave it), else the machine's cores. More workers than
// that only take turns on the same cores, each with its own allocator arena.
inline int usableCores()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return CPU_COUNT(&cores);
    return int(std::thread::hardware_concurrency());
}

// How many threads a parse may use: `requested` when positive, else the usable
// cores, at most 8.
inline int threadCount(int requested)
{
    if (requested > 0)
        return requested;
    return std::clamp(usableCores(), 1, 8);
}

// Calls work(part) for part = 0 ... parts - 1, part 0 on the calling thread, the
// others on threads of their own, and returns when all are done.
inline void run(int parts, const std::function<void(int)> &work)
{
    if (parts <= 1) {
        work(0);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(size_t(parts - 1));
    int part = 1;
    try {
        for (; part < parts; ++part)
            threads.emplace_back(work, part);
    } catch (const std::system_error &) {
        // No more threads to be had: the calling thread does the rest.
    }
    for (int left = part; left < parts; ++left)
        work(left);
    work(0);
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace TVParseWorkers
