/*
 * Finds the user at the far end of a TCP connection by asking the kernel for the socket whose
 * endpoints mirror ours. peerUser() reads both addresses, sends one netlink request and scans the
 * reply; peerIsThisUser() compares the result with the effective user. Every failure ends as an
 * empty result, which counts as a different user. The netlink socket lives for one call only.
 */
#include "NimbLoopbackPeer.h"

#include <cerrno>
#include <cstring>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace NimbLoopbackPeer {

namespace {

// Sent to the kernel byte for byte, so the header must come first with the payload directly behind
// it.
struct DiagRequest
{
    nlmsghdr header;
    inet_diag_req_v2 request;
};

// Closes the descriptor on every return path of peerUser(). Copying is deleted because two owners
// would close the same number twice.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Fills one endpoint of the request from a socket address; false for other families.
bool copyEndpoint(const sockaddr_storage &address, __be16 &port, __be32 (&host)[4])
{
    // An IPv4 address fills only the first of the four words, so the others must be zero. Ports
    // and addresses are copied unconverted: both sides use network byte order.
    std::memset(host, 0, sizeof host);
    if (address.ss_family == AF_INET) {
        const auto &in = reinterpret_cast<const sockaddr_in &>(address);
        port = in.sin_port;
        std::memcpy(host, &in.sin_addr, sizeof in.sin_addr);
        return true;
    }
    if (address.ss_family == AF_INET6) {
        const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(address);
        port = in6.sin6_port;
        std::memcpy(host, &in6.sin6_addr, sizeof in6.sin6_addr);
        return true;
    }
    return false;
}

} // namespace

// For a server on port 8080 and a client on port 50000, the request names source 50000 and
// destination 8080, which is the client's socket and not ours.
std::optional<uid_t> peerUser(int descriptor)
{
    sockaddr_storage local {}, peer {};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr *>(&local), &localLength) != 0
        || ::getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0
        || local.ss_family != peer.ss_family)
        return std::nullopt;

    DiagRequest message {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without a dump flag the kernel looks up one socket by its endpoints instead of listing many.
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = __u8(local.ss_family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    // All state bits are set, so no TCP state is filtered out.
    message.request.idiag_states = ~0U;
    // The peer's socket: its own (source) end is our peer, its destination is us.
    if (!copyEndpoint(peer, message.request.id.idiag_sport, message.request.id.idiag_src)
        || !copyEndpoint(local, message.request.id.idiag_dport, message.request.id.idiag_dst))
        return std::nullopt;
    // The peer's socket cookie is unknown here; this value tells the kernel not to compare it.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    const Descriptor netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (netlink.get() < 0)
        return std::nullopt;
    // The kernel answers at once; the time-out only guards against the unforeseen.
    const timeval timeout {1, 0};
    ::setsockopt(netlink.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The port id stays zero, which addresses the kernel.
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel)
        != ssize_t(sizeof message))
        return std::nullopt;

    // Aligned because the bytes are read in place through nlmsghdr pointers.
    alignas(nlmsghdr) char buffer[8192];
    ssize_t received;
    // Only an interrupting signal leads to another try; a time-out ends the lookup without an
    // owner.
    do {
        received = ::recv(netlink.get(), buffer, sizeof buffer, 0);
    } while (received < 0 && errno == EINTR);
    if (received <= 0)
        return std::nullopt;
    int remaining = int(received);
    for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
        // The length is checked before the payload is read, so a short message is never taken for
        // an answer.
        if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY
            && header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            const auto *answer = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
            return uid_t(answer->idiag_uid);
        }
        // A socket that was not found is reported as an error message.
        if (header->nlmsg_type == NLMSG_ERROR || header->nlmsg_type == NLMSG_DONE)
            return std::nullopt;
    }
    return std::nullopt;
}

bool peerIsThisUser(int descriptor)
{
    const std::optional<uid_t> user = peerUser(descriptor);
    // An empty result must be tested first, so that an unknown owner never matches a user.
    return user && *user == ::geteuid();
}

} // namespace NimbLoopbackPeer
