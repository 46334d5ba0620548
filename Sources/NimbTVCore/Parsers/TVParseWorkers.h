#pragma once
// Splitting a large parse over a few threads of its own.
//
// The parsers use plain std::thread workers rather than a Qt thread pool: they
// are themselves called from pool threads (catalog and guide tasks), and waiting
// on pool work from inside the pool can starve it. The calling thread takes the
// first share, so one worker means no thread is started at all.

#include <algorithm>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace TVParseWorkers {

// How many threads a parse may use: `requested` when positive, else the machine's
// cores, at most 8.
inline int threadCount(int requested)
{
    if (requested > 0)
        return requested;
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, 8);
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
