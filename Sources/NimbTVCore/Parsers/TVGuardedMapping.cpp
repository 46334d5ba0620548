#include "TVGuardedMapping.h"

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

struct Slot
{
    std::atomic<uintptr_t> begin{0}; // 0 while the slot is free
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> cut{false};
    std::atomic<bool> taken{false};
};

std::array<Slot, 64> g_slots;
struct sigaction g_previous {};
uintptr_t g_pageMask = ~uintptr_t(4095);

void resetToDefault()
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
}

void handOn(int signal, siginfo_t *info, void *context)
{
    // What the kernel would have done for the handler that was there before:
    // a one-shot handler leaves the default action behind it.
    if (g_previous.sa_flags & SA_RESETHAND)
        resetToDefault();
    if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // The default action: on return the fault happens again and ends the
    // process the way it would have without this handler.
    resetToDefault();
}

void onBusError(int signal, siginfo_t *info, void *context)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot &slot : g_slots) {
        const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        const uintptr_t end = slot.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end)
            continue;
        const uintptr_t page = address & g_pageMask;
        void *zeros = ::mmap(reinterpret_cast<void *>(page), size_t(end - page), PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            slot.cut.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    handOn(signal, info, context);
}

void installHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        if (pageSize > 0)
            g_pageMask = ~uintptr_t(pageSize - 1);
        struct sigaction action {};
        action.sa_sigaction = &onBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

int takeSlot()
{
    for (int i = 0; i < int(g_slots.size()); ++i) {
        bool expected = false;
        if (g_slots[size_t(i)].taken.compare_exchange_strong(expected, true))
            return i;
    }
    return -1;
}

} // namespace

TVGuardedMapping::TVGuardedMapping(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    if (info.st_size == 0) {
        ::close(fd);
        m_open = true;
        return;
    }
    installHandler();
    m_slot = takeSlot();
    if (m_slot < 0) {
        ::close(fd);
        return;
    }
    // Populated at once: one pass over the page tables instead of a fault at
    // each page the readers reach.
    void *map = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    Slot &slot = g_slots[size_t(m_slot)];
    if (map == MAP_FAILED) {
        slot.taken.store(false);
        m_slot = -1;
        return;
    }
    m_data = static_cast<const char *>(map);
    m_size = size_t(info.st_size);
    slot.cut.store(false);
    slot.end.store(reinterpret_cast<uintptr_t>(m_data) + m_size, std::memory_order_release);
    slot.begin.store(reinterpret_cast<uintptr_t>(m_data), std::memory_order_release);
    m_open = true;
}

TVGuardedMapping::~TVGuardedMapping()
{
    if (m_slot < 0)
        return;
    Slot &slot = g_slots[size_t(m_slot)];
    slot.begin.store(0, std::memory_order_release);
    slot.end.store(0, std::memory_order_release);
    ::munmap(const_cast<char *>(m_data), m_size);
    slot.taken.store(false);
}

bool TVGuardedMapping::wasCut() const
{
    return m_slot >= 0 && g_slots[size_t(m_slot)].cut.load(std::memory_order_acquire);
}
