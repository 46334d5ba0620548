#pragma once
// Which user is at the other end of a TCP connection on this machine.
//
// Loopback servers whose addresses other local users can learn (an address on
// a child's command line is visible to anyone through /proc) serve only
// connections that come from processes of their own user. The kernel's socket
// diagnostics (netlink, NETLINK_SOCK_DIAG) look up the peer's socket by the
// connection's two endpoints and report the user that owns it; no privilege is
// needed for that.
//
// Stateless; any thread. A connection whose peer cannot be looked up (it is not
// on this machine, it is already closed, the interface is unavailable) has no
// owner: callers refuse it.

#include <optional>

#include <sys/types.h>

namespace NimbLoopbackPeer {

// The user owning the peer's socket of the connected TCP socket `descriptor`.
std::optional<uid_t> peerUser(int descriptor);

// True when the peer's socket belongs to this process's effective user.
bool peerIsThisUser(int descriptor);

} // namespace NimbLoopbackPeer
