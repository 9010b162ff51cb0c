/*
 * Wraps the socket calls the relay needs, all on non-blocking, close-on-exec IPv4 TCP sockets;
 * each failing call returns -1 with errno kept from the failing step.
 */
#include "Socket.h"

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace slowlink {

namespace {
int newSocket()
{
    return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

const sockaddr* asSockaddr(const sockaddr_in& address)
{
    return reinterpret_cast<const sockaddr*>(&address);
}
}  // namespace

int listenOn(const sockaddr_in& address)
{
    const int fd = newSocket();
    if (fd < 0)
        return -1;
    const int on = 1;
    // SO_REUSEADDR lets the bind succeed while old connections on the address linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, asSockaddr(address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        // close may overwrite errno, so the bind or listen error is saved and restored for the
        // caller.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int startConnect(const sockaddr_in& address)
{
    const int fd = newSocket();
    if (fd < 0)
        return -1;
    setNoDelay(fd);
    // On a non-blocking socket, EINPROGRESS means the connect is still under way, not failed;
    // connectError later gives its outcome.
    if (::connect(fd, asSockaddr(address), sizeof address) != 0 && errno != EINPROGRESS) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int connectError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    // A failing getsockopt reports its own errno as the outcome.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

void setNoDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace slowlink
