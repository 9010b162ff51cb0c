#pragma once
// The relay: one thread, one epoll set holding the listener, a timer for the next delivery, the
// signals, and both sockets of every connection.

#include "Connection.h"
#include "Counters.h"
#include "Link.h"
#include "Options.h"

#include <sys/epoll.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace slowlink {

class Relay {
public:
    explicit Relay(const Options& options);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // The listener, the timer and the signals; false after a message on standard error.
    bool start();
    // Relays until SIGINT or SIGTERM, then writes the counters; the exit status.
    int run();

private:
    bool setUpSignals();
    bool setUpTimer();
    bool setUpListener();
    bool watch(int fd, Watch& watch);

    void handleEvent(const epoll_event& event);
    void acceptConnections();
    void handleSocket(Connection& connection, WatchKind side, std::uint32_t events);
    void dial(Connection& connection);
    void completeDial(Connection& connection);
    void failDial(Connection& connection, int error);

    void readFrom(Connection& connection, Direction direction);
    void noteArrival(Connection& connection, Direction direction);
    void queuePieces(Flow& flow, Link& link, std::size_t size, Nanos arrival);

    void service(Nanos now);
    void deliver(Connection& connection, Direction direction, Nanos now);
    void writeDue(Connection& connection, Direction direction, Nanos now);
    void passEnd(Connection& connection, Direction direction);
    void dropFlow(Connection& connection, Direction direction);
    void resumeIfDrained(Flow& flow) const;

    void updateInterest(Connection& connection);
    void setInterest(int fd, Watch& watch, std::uint32_t& registered, std::uint32_t wanted);
    void closeFinished();
    std::optional<Nanos> nextWakeup() const;
    void armTimer();

    void handleSignals();
    void reportCounters();
    void resetCounters();

    Options options_;
    std::array<Link, 2> links_;  // by Direction
    Counters counters_;
    std::uint64_t snapshots_ = 0;
    int epollFd_ = -1;
    int listenFd_ = -1;
    int timerFd_ = -1;
    int signalFd_ = -1;
    Watch listenerWatch_{WatchKind::Listener};
    Watch timerWatch_{WatchKind::Timer};
    Watch signalWatch_{WatchKind::Signals};
    std::optional<Nanos> armedAt_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<char> readBuffer_;
    bool stopping_ = false;
};

}  // namespace slowlink
