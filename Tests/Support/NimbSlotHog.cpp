/*
 * Keeps a fixed table of TCP connections to a loopback server occupied from one worker thread. The
 * constructor fills the table before starting the thread, and the destructor touches it again only
 * after the join, so the slots need no lock; the stop flag and counters are atomic. Each pass
 * reopens failed slots, polls, counts finished connects and replaces connections that ended.
 */
#include "NimbSlotHog.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

NimbSlotHog::NimbSlotHog(quint16 port, const QStringList &sources, int connections) : m_port(port)
{
    // Sources are dealt in turn: with 2 sources and 5 connections, the first gets slots 0, 2 and
    // 4. The list must not be empty if connections is positive.
    for (int i = 0; i < connections; ++i)
        m_slots.push_back({-1, QHostAddress(sources.at(i % sources.size())), false});
    m_thread = std::thread([this] { run(); });
}

NimbSlotHog::~NimbSlotHog()
{
    m_stop = true;
    m_thread.join();
    for (Slot &slot : m_slots)
        if (slot.fd >= 0)
            ::close(slot.fd);
}

void NimbSlotHog::open(Slot &slot)
{
    slot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    slot.connecting = true;
    if (slot.fd < 0)
        return;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(slot.source.toIPv4Address());
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding with port 0 fixes only the source address; the kernel picks the port. EINPROGRESS is
    // the normal answer of a non-blocking connect, settled later in run().
    if (::bind(slot.fd, reinterpret_cast<const sockaddr *>(&from), sizeof from) != 0
        || (::connect(slot.fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
        ::close(slot.fd);
        slot.fd = -1;
    }
}

void NimbSlotHog::run()
{
    for (Slot &slot : m_slots)
        open(slot);
    std::vector<pollfd> polled(m_slots.size());
    while (!m_stop) {
        bool anyFailed = false;
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].fd < 0) {
                anyFailed = true;
                open(m_slots[i]);
            }
            // POLLOUT reports the end of a connect; poll skips entries whose descriptor is
            // negative.
            polled[i] = {m_slots[i].fd, short(m_slots[i].connecting ? POLLOUT : POLLIN), 0};
        }
        // A server that is not listening refuses every connect: no busy loop then.
        if (anyFailed)
            ::usleep(1000);
        // The 10 ms limit also bounds how long a stop request goes unnoticed here.
        if (::poll(polled.data(), nfds_t(polled.size()), 10) <= 0)
            continue;
        for (size_t i = 0; i < m_slots.size(); ++i) {
            Slot &slot = m_slots[i];
            if (slot.fd < 0 || polled[i].revents == 0)
                continue;
            if (slot.connecting) {
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(slot.fd, SOL_SOCKET, SO_ERROR, &error, &size);
                if (error == 0 && !(polled[i].revents & (POLLERR | POLLHUP))) {
                    slot.connecting = false;
                    ++m_established;
                    continue;
                }
                ::close(slot.fd);
                open(slot);
                continue;
            }
            // Whatever the server says (a refusal), read it away; a close
            // or a reset ends the connection and a new one takes its place.
            char scratch[4096];
            const ssize_t n = ::recv(slot.fd, scratch, sizeof scratch, MSG_DONTWAIT);
            if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR)))
                continue;
            ::close(slot.fd);
            // Only slots counted as established get here; failed connects were replaced above
            // without touching either counter.
            --m_established;
            ++m_closed;
            open(slot);
        }
    }
}
