#pragma once
// A slot hog for tests of servers on 127.0.0.1: from a thread of its own it
// holds `connections` idle connections, spread evenly over the given loopback
// source addresses (127.x.y.z), sends nothing on them, and opens a new one at
// once whenever the server closes one (refused, timed out or cut to make room). It stands for
// another local user, or LAN peers, trying to keep a server's connection
// places away from its real client.
//
// Threading: construct and destroy on any thread; the counters may be read
// from any thread. The destructor closes every connection and joins.

#include <QHostAddress>
#include <QStringList>

#include <atomic>
#include <thread>
#include <vector>

class NimbSlotHog
{
public:
    NimbSlotHog(quint16 port, const QStringList &sources, int connections);
    ~NimbSlotHog();
    NimbSlotHog(const NimbSlotHog &) = delete;
    NimbSlotHog &operator=(const NimbSlotHog &) = delete;

    // Connections established and not yet closed by the server.
    int established() const { return m_established; }
    // Connections the server has closed (each was replaced at once).
    qint64 closedByServer() const { return m_closed; }

private:
    struct Slot
    {
        int fd = -1;
        QHostAddress source;
        bool connecting = false;
    };
    void open(Slot &slot);
    void run();

    quint16 m_port;
    std::vector<Slot> m_slots;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_established{0};
    std::atomic<qint64> m_closed{0};
    std::thread m_thread;
};
