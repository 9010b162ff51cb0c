#pragma once
// The few socket calls the relay makes, on non-blocking IPv4 TCP sockets.

#include <netinet/in.h>

namespace slowlink {

// A listening socket, or -1 (errno set).
int listenOn(const sockaddr_in& address);

// A socket whose connection to `address` is under way (or made), or -1 (errno set).
int startConnect(const sockaddr_in& address);

// The outcome of a connect under way: 0, or the error.
int connectError(int fd);

// Small writes leave at once: Nagle's wait for an acknowledgement would add to the simulated delay.
void setNoDelay(int fd);

}  // namespace slowlink
