#include "NimbTimeGuard.h"

#include <cstdio>
#include <cstdlib>

NimbTimeGuard::NimbTimeGuard(std::chrono::milliseconds limit, QString what)
{
    m_thread = std::thread([this, limit, what = std::move(what)] {
        std::unique_lock lock(m_mutex);
        if (!m_cv.wait_for(lock, limit, [this] { return m_done; })) {
            std::fprintf(stderr, "NimbTimeGuard: '%s' did not finish within %lld ms\n",
                         qPrintable(what), static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::abort();
        }
    });
}

NimbTimeGuard::~NimbTimeGuard()
{
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_cv.notify_all();
    m_thread.join();
}
