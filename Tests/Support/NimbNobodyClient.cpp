/*
 * Forks a child that gives up root, connects to a loopback port, sends the request, copies the
 * reply out and holds the connection until released, reporting how far it got by its exit code.
 */
#include "NimbNobodyClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

pid_t NimbNobodyClient::start() const
{
    // Everything the child needs, worked out before the fork.
    const char *data = request.constData();
    const size_t size = size_t(request.size());
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    // If the child kept this copy of the parent's end, holdFd would never see end of file.
    if (closeFd >= 0)
        ::close(closeFd);
    // Group first: after setuid the process lacks the privilege to change its gid.
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
        ::_exit(2);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        ::_exit(3);
    if (size > 0 && ::send(fd, data, size, MSG_NOSIGNAL) != ssize_t(size))
        ::_exit(3);
    if (replyFd >= 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            [[maybe_unused]] ssize_t written = ::write(replyFd, buffer, size_t(n));
    }
    if (holdFd >= 0) {
        char byte;
        [[maybe_unused]] ssize_t ignored = ::read(holdFd, &byte, 1);
    }
    ::_exit(0);
}
