#pragma once
// A TCP client on 127.0.0.1 that runs as another local user ("nobody", uid and
// gid 65534), for tests of servers that must refuse other users' processes.
// Needs root (the test skips otherwise).
//
// Threading: forks, so call it from a test thread with no other threads busy
// in allocations; the child uses only async-signal-safe calls. The caller
// collects the child with waitpid.

#include <QByteArray>
#include <QtGlobal>

#include <sys/types.h>

struct NimbNobodyClient
{
    static constexpr uid_t nobody = 65534;

    quint16 port = 0;
    // Sent once connected; may be empty.
    QByteArray request;
    // What the server sends is copied here until it closes the connection; -1: nothing is read.
    int replyFd = -1;
    // After that the connection stays open until this descriptor reads a byte or
    // its end (the parent closes its end when done); -1: the child ends at once.
    int holdFd = -1;
    // The parent's end of the pipes, closed in the child; -1 for none.
    int closeFd = -1;

    // Starts the child; its pid, or -1 when fork fails. The child exits with 2
    // when it cannot become nobody, 3 when it cannot connect or send, else 0.
    pid_t start() const;
};
