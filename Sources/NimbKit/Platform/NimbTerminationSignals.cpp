/*
 * Carries a termination request from signal context to the event loop: the handler writes one byte
 * to a process-wide socket pair, the notifier wakes readPending(), and that drains the socket and
 * emits. The descriptors, saved dispositions and installed flag are globals because a plain signal
 * handler gets no object. The instance that wins the flag sets them up and its destructor undoes
 * them. One that loses the flag or fails in setup stays inactive, and its destructor leaves the
 * globals alone.
 */
#include "NimbTerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The socket pair shared with the handler. Written by the handler, so plain
// lock-free atomics only.
std::atomic<int> g_writeFd{-1};
std::atomic<int> g_readFd{-1};
std::atomic<bool> g_installed{false};

// Entry i belongs to kSignals[i]; it is filled when that handler is installed.
struct sigaction g_previous[kSignals.size()];

extern "C" void nimbTerminationHandler(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const int fd = g_writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // Non-blocking: if the pipe is somehow full, earlier requests are
        // already waiting to be read, so dropping this one loses nothing that
        // matters.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

NimbTerminationSignals::NimbTerminationSignals(QObject *parent)
    : QObject(parent)
{
    bool expected = false;
    if (!g_installed.compare_exchange_strong(expected, true))
        return; // another instance owns the handlers

    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
        g_installed.store(false);
        return;
    }
    // Published before any handler is installed, so even the first signal finds a descriptor to
    // write to.
    g_readFd.store(fds[0]);
    g_writeFd.store(fds[1]);

    size_t installedCount = 0;
    for (size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = nimbTerminationHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(kSignals[i], &action, &g_previous[i]) != 0)
            break;
        ++installedCount;
    }
    if (installedCount != kSignals.size()) {
        // If installing SIGHUP fails, only entries 0 and 1 are put back; g_previous[2] was never
        // filled.
        for (size_t i = 0; i < installedCount; ++i)
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_writeFd.store(-1);
        g_readFd.store(-1);
        ::close(fds[0]);
        ::close(fds[1]);
        g_installed.store(false);
        return;
    }

    m_notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NimbTerminationSignals::readPending);
    m_active = true;
}

NimbTerminationSignals::~NimbTerminationSignals()
{
    if (!m_active)
        return;
    // Dispositions go back before the descriptors close, so new signals no longer reach the
    // handler. The installed flag is released last; any sooner, a new instance could store its
    // descriptors and have them closed here.
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    const int writeFd = g_writeFd.exchange(-1);
    const int readFd = g_readFd.exchange(-1);
    if (writeFd >= 0)
        ::close(writeFd);
    if (readFd >= 0)
        ::close(readFd);
    g_installed.store(false);
}

QList<int> NimbTerminationSignals::handledSignals()
{
    return QList<int>(kSignals.begin(), kSignals.end());
}

QString NimbTerminationSignals::signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(signalNumber);
    }
}

void NimbTerminationSignals::readPending()
{
    const int fd = g_readFd.load();
    if (fd < 0)
        return;
    unsigned char buffer[64];
    // The socket is non-blocking, so read() fails once it is empty and ends the loop.
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i) {
            const int signalNumber = buffer[i];
            // Set before emitting, so a slot already sees isTerminating() as true. With bytes 15
            // and 2 waiting, SIGTERM is emitted as requested and SIGINT as repeated.
            if (!m_terminating) {
                m_terminating = true;
                emit terminationRequested(signalNumber);
            } else {
                emit terminationRepeated(signalNumber);
            }
        }
    }
}
