#pragma once
// One relayed connection: the client's socket, the target's, and a Stream each way.

#include "Clock.h"
#include "Counters.h"
#include "Stream.h"

#include <array>
#include <cstdint>
#include <optional>

namespace slowlink {

struct Connection;

// What an epoll event belongs to.
enum class WatchKind { Listener, Timer, Signals, Client, Server };

struct Watch {
    WatchKind kind;
    Connection* connection = nullptr;
};

// One direction of a connection: its queue and where reading and writing stand.
struct Flow {
    Stream stream;
    bool sourceOpen = true;     // its source may still send
    bool paused = false;        // the queue is full, so the source is not read
    bool writeBlocked = false;  // the destination's socket buffer is full: wait until it is writable
    bool done = false;          // the end passed on, or the destination gone
};

struct Connection {
    // The target is dialled a while after the accept (the handshake's share of the link).
    enum class Dial { Waiting, InProgress, Made };

    Connection(int client, Nanos dialTime) : clientFd(client), dialAt(dialTime) {}
    Connection(const Connection&) = delete;  // the watches point at this object
    Connection& operator=(const Connection&) = delete;

    Flow& flow(Direction direction) { return flows[index(direction)]; }
    const Flow& flow(Direction direction) const { return flows[index(direction)]; }
    int sourceFd(Direction direction) const
    {
        return direction == Direction::ClientToServer ? clientFd : serverFd;
    }
    int destinationFd(Direction direction) const
    {
        return direction == Direction::ClientToServer ? serverFd : clientFd;
    }
    bool finished() const { return flows[0].done && flows[1].done; }

    int clientFd;
    int serverFd = -1;
    Dial dial = Dial::Waiting;
    Nanos dialAt;
    Nanos madeAt = 0;                      // when the target's connection was made
    std::array<Flow, 2> flows;             // by Direction
    std::optional<Direction> lastArrival;  // the direction of the last bytes read
    Watch clientWatch{WatchKind::Client, this};
    Watch serverWatch{WatchKind::Server, this};
    std::uint32_t clientEvents = 0;  // registered with epoll; 0: not registered
    std::uint32_t serverEvents = 0;
};

}  // namespace slowlink
