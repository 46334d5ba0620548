#pragma once
// A watchdog for blocking calls in tests: when the guard is not destroyed within
// its limit, it prints what was being waited for and aborts the process, so a
// hang fails the test quickly instead of stalling CI until its time-out.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class NimbTimeGuard
{
public:
    NimbTimeGuard(std::chrono::milliseconds limit, QString what);
    ~NimbTimeGuard();
    NimbTimeGuard(const NimbTimeGuard &) = delete;
    NimbTimeGuard &operator=(const NimbTimeGuard &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};
