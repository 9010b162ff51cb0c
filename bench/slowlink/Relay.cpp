#include "Relay.h"

#include "Socket.h"

#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace slowlink {

namespace {

// One read takes at most this much; with level-triggered events, busy connections then take turns.
constexpr std::size_t ReadBytes = 64 * 1024;
// A read is put on the link in pieces of about one Ethernet frame, so a large read leaves the link
// spread out as packets would, rather than arriving in one lump after its whole transmission time.
constexpr std::size_t PieceBytes = 1500;
// The TCP handshake, then the greeting: the first server bytes reach the client after 4 x delay.
constexpr int DialDelays = 3;

constexpr Direction Directions[] = {Direction::ClientToServer, Direction::ServerToClient};

void report(const char* what)
{
    std::fprintf(stderr, "tessivar-slowlink: %s: %s\n", what, std::strerror(errno));
}

void closeIfOpen(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

bool isTransient(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

Relay::Relay(const Options& options)
    : options_(options),
      links_{Link(options.delay, options.bitsPerSecond), Link(options.delay, options.bitsPerSecond)},
      readBuffer_(ReadBytes)
{
}

Relay::~Relay()
{
    for (const auto& connection : connections_) {
        closeIfOpen(connection->clientFd);
        closeIfOpen(connection->serverFd);
    }
    closeIfOpen(listenFd_);
    closeIfOpen(timerFd_);
    closeIfOpen(signalFd_);
    closeIfOpen(epollFd_);
}

bool Relay::start()
{
    counters_.since = monotonicNow();
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0) {
        report("epoll_create1");
        return false;
    }
    if (!setUpSignals() || !setUpTimer() || !setUpListener())
        return false;
    std::fprintf(stderr,
                 "tessivar-slowlink: %s -> %s, delay %g ms and rate %g Mbit/s each way, queue %zu KiB\n",
                 options_.listenText.c_str(), options_.targetText.c_str(),
                 static_cast<double>(options_.delay) / NanosPerMilli,
                 static_cast<double>(options_.bitsPerSecond) / 1e6, options_.queueBytes / 1024);
    return true;
}

// The signals arrive as events in the loop, so the counters are never written from a handler.
bool Relay::setUpSignals()
{
    // Sends pass MSG_NOSIGNAL; this covers the messages to a standard error whose reader has gone.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2})
        sigaddset(&signals, signal);
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) {
        report("sigprocmask");
        return false;
    }
    signalFd_ = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd_ < 0) {
        report("signalfd");
        return false;
    }
    return watch(signalFd_, signalWatch_);
}

// Deliveries are timed to the nanosecond by an absolute timer, not by epoll's millisecond timeout.
bool Relay::setUpTimer()
{
    // The kernel may otherwise let a timer fire up to 50 us late, to batch wake-ups.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ < 0) {
        report("timerfd_create");
        return false;
    }
    return watch(timerFd_, timerWatch_);
}

bool Relay::setUpListener()
{
    listenFd_ = listenOn(options_.listen);
    if (listenFd_ < 0) {
        std::fprintf(stderr, "tessivar-slowlink: cannot listen on %s: %s\n", options_.listenText.c_str(),
                     std::strerror(errno));
        return false;
    }
    return watch(listenFd_, listenerWatch_);
}

bool Relay::watch(int fd, Watch& watch)
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &watch;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) {
        report("epoll_ctl");
        return false;
    }
    return true;
}

int Relay::run()
{
    std::array<epoll_event, 64> events;
    while (!stopping_) {
        const int count = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), -1);
        if (count < 0 && errno != EINTR) {
            report("epoll_wait");
            return 1;
        }
        for (int i = 0; i < count; ++i)
            handleEvent(events[static_cast<std::size_t>(i)]);
        service(monotonicNow());
        closeFinished();
        armTimer();
    }
    reportCounters();
    return 0;
}

void Relay::handleEvent(const epoll_event& event)
{
    const Watch& watch = *static_cast<const Watch*>(event.data.ptr);
    switch (watch.kind) {
    case WatchKind::Listener:
        acceptConnections();
        break;
    case WatchKind::Timer: {
        std::uint64_t expirations = 0;  // the expiry only wakes the loop; service() does the work
        [[maybe_unused]] const ssize_t ignored = ::read(timerFd_, &expirations, sizeof expirations);
        armedAt_.reset();
        break;
    }
    case WatchKind::Signals:
        handleSignals();
        break;
    case WatchKind::Client:
    case WatchKind::Server:
        handleSocket(*watch.connection, watch.kind, event.events);
        break;
    }
}

void Relay::acceptConnections()
{
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (!isTransient(errno))
                report("accept");
            return;
        }
        setNoDelay(fd);
        ++counters_.connections;
        connections_.push_back(std::make_unique<Connection>(fd, monotonicNow() + DialDelays * options_.delay));
    }
}

void Relay::handleSocket(Connection& connection, WatchKind side, std::uint32_t events)
{
    if (connection.finished())
        return;  // closed at the end of this round
    if (side == WatchKind::Server && connection.dial == Connection::Dial::InProgress) {
        completeDial(connection);
        return;
    }
    // The flow this socket feeds, and the one that writes to it.
    const bool client = side == WatchKind::Client;
    const Direction incoming = client ? Direction::ClientToServer : Direction::ServerToClient;
    const Direction outgoing = client ? Direction::ServerToClient : Direction::ClientToServer;
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR))
        readFrom(connection, incoming);
    // An error shows up as the next write's failure.
    if (events & (EPOLLOUT | EPOLLHUP | EPOLLERR))
        connection.flow(outgoing).writeBlocked = false;
}

void Relay::dial(Connection& connection)
{
    connection.serverFd = startConnect(options_.target);
    if (connection.serverFd < 0) {
        failDial(connection, errno);
        return;
    }
    connection.dial = Connection::Dial::InProgress;
}

void Relay::completeDial(Connection& connection)
{
    const int error = connectError(connection.serverFd);
    if (error != 0) {
        failDial(connection, error);
        return;
    }
    connection.dial = Connection::Dial::Made;
    connection.madeAt = monotonicNow();
}

// The client is closed as if the link had dropped it; what it sent is lost.
void Relay::failDial(Connection& connection, int error)
{
    std::fprintf(stderr, "tessivar-slowlink: cannot connect to %s: %s\n", options_.targetText.c_str(),
                 std::strerror(error));
    ++counters_.connectFailures;
    for (const Direction direction : Directions)
        dropFlow(connection, direction);
}

void Relay::readFrom(Connection& connection, Direction direction)
{
    Flow& flow = connection.flow(direction);
    if (!flow.sourceOpen || flow.paused)
        return;
    const ssize_t size = ::recv(connection.sourceFd(direction), readBuffer_.data(), readBuffer_.size(), 0);
    if (size < 0 && isTransient(errno))
        return;
    const Nanos now = monotonicNow();
    Link& link = links_[index(direction)];
    if (size <= 0) {
        // A reset is passed on as a close: the bytes before it still arrive.
        flow.sourceOpen = false;
        flow.stream.endAt(link.deliveryTime(0, now));
        return;
    }
    noteArrival(connection, direction);
    queuePieces(flow, link, static_cast<std::size_t>(size), now);
    if (flow.stream.queued() >= options_.queueBytes)
        flow.paused = true;
}

void Relay::noteArrival(Connection& connection, Direction direction)
{
    if (direction == Direction::ServerToClient && connection.lastArrival == Direction::ClientToServer)
        ++counters_.roundTrips;
    connection.lastArrival = direction;
}

void Relay::queuePieces(Flow& flow, Link& link, std::size_t size, Nanos arrival)
{
    for (std::size_t offset = 0; offset < size; offset += PieceBytes) {
        const std::size_t piece = std::min(PieceBytes, size - offset);
        flow.stream.push(readBuffer_.data() + offset, piece, link.deliveryTime(piece, arrival));
    }
}

void Relay::service(Nanos now)
{
    for (const auto& connection : connections_) {
        if (connection->dial == Connection::Dial::Waiting && connection->dialAt <= now)
            dial(*connection);
        for (const Direction direction : Directions)
            deliver(*connection, direction, now);
        updateInterest(*connection);
    }
}

void Relay::deliver(Connection& connection, Direction direction, Nanos now)
{
    Flow& flow = connection.flow(direction);
    if (flow.done || flow.writeBlocked || connection.dial != Connection::Dial::Made)
        return;
    writeDue(connection, direction, now);
    resumeIfDrained(flow);
    if (!flow.done && !flow.writeBlocked && flow.stream.endDue(now))
        passEnd(connection, direction);
}

void Relay::writeDue(Connection& connection, Direction direction, Nanos now)
{
    Flow& flow = connection.flow(direction);
    std::size_t due = flow.stream.dueBytes(now);
    // Bytes that fell due before the target was connected wait by design, not by lateness.
    if (due > 0)
        counters_.noteLateness(monotonicNow() - std::max(*flow.stream.nextDueAt(), connection.madeAt));
    while (due > 0) {
        const ssize_t sent = ::send(connection.destinationFd(direction), flow.stream.front(), due, MSG_NOSIGNAL);
        if (sent > 0) {
            flow.stream.consume(static_cast<std::size_t>(sent));
            counters_.bytes[index(direction)] += static_cast<std::uint64_t>(sent);
            due -= static_cast<std::size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && isTransient(errno)) {
            flow.writeBlocked = true;
            return;
        } else {
            dropFlow(connection, direction);
            return;
        }
    }
}

// The half-close travels like data: the destination sees its end after every byte before it.
void Relay::passEnd(Connection& connection, Direction direction)
{
    ::shutdown(connection.destinationFd(direction), SHUT_WR);
    connection.flow(direction).done = true;
}

// The destination is gone: what is queued for it is dropped and its source no longer read.
void Relay::dropFlow(Connection& connection, Direction direction)
{
    Flow& flow = connection.flow(direction);
    flow.stream.discard();
    flow.sourceOpen = false;
    flow.paused = false;
    flow.writeBlocked = false;
    flow.done = true;
}

// Reading starts again at half the bound, so it goes on in large reads rather than a trickle.
void Relay::resumeIfDrained(Flow& flow) const
{
    if (flow.paused && flow.stream.queued() <= options_.queueBytes / 2)
        flow.paused = false;
}

void Relay::updateInterest(Connection& connection)
{
    const Flow& upstream = connection.flow(Direction::ClientToServer);
    const Flow& downstream = connection.flow(Direction::ServerToClient);
    const auto reading = [](const Flow& flow) { return flow.sourceOpen && !flow.paused; };
    const std::uint32_t client = (reading(upstream) ? EPOLLIN : 0u) | (downstream.writeBlocked ? EPOLLOUT : 0u);
    std::uint32_t server = 0;
    if (connection.dial == Connection::Dial::InProgress)
        server = EPOLLOUT;
    else if (connection.dial == Connection::Dial::Made)
        server = (reading(downstream) ? EPOLLIN : 0u) | (upstream.writeBlocked ? EPOLLOUT : 0u);
    setInterest(connection.clientFd, connection.clientWatch, connection.clientEvents, client);
    if (connection.serverFd >= 0)
        setInterest(connection.serverFd, connection.serverWatch, connection.serverEvents, server);
}

// A socket wanting nothing leaves the set: epoll would otherwise report its hang-up over and over.
void Relay::setInterest(int fd, Watch& watch, std::uint32_t& registered, std::uint32_t wanted)
{
    if (wanted == registered)
        return;
    epoll_event event{};
    event.events = wanted;
    event.data.ptr = &watch;
    const int operation = registered == 0 ? EPOLL_CTL_ADD : wanted == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
    if (epoll_ctl(epollFd_, operation, fd, &event) != 0)
        report("epoll_ctl");
    registered = wanted;
}

// Only between rounds: events of the round just handled may still point at a finished connection.
void Relay::closeFinished()
{
    std::erase_if(connections_, [](const std::unique_ptr<Connection>& connection) {
        if (!connection->finished())
            return false;
        closeIfOpen(connection->clientFd);
        closeIfOpen(connection->serverFd);
        return true;
    });
}

std::optional<Nanos> Relay::nextWakeup() const
{
    std::optional<Nanos> next;
    const auto consider = [&next](Nanos time) { next = next ? std::min(*next, time) : time; };
    for (const auto& connection : connections_) {
        if (connection->dial == Connection::Dial::Waiting)
            consider(connection->dialAt);
        if (connection->dial != Connection::Dial::Made)
            continue;  // the connect's completion wakes the loop
        for (const Flow& flow : connection->flows) {
            if (flow.done || flow.writeBlocked)
                continue;  // a writable destination wakes the loop
            if (const std::optional<Nanos> due = flow.stream.nextDueAt())
                consider(*due);
        }
    }
    return next;
}

void Relay::armTimer()
{
    const std::optional<Nanos> next = nextWakeup();
    if (next == armedAt_)
        return;
    itimerspec timer{};  // all zero: disarmed
    if (next)
        timer.it_value = toTimespec(std::max<Nanos>(*next, 1));
    if (timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &timer, nullptr) != 0)
        report("timerfd_settime");
    armedAt_ = next;
}

void Relay::handleSignals()
{
    signalfd_siginfo info{};
    while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        switch (info.ssi_signo) {
        case SIGUSR1:
            reportCounters();
            break;
        case SIGUSR2:
            resetCounters();
            break;
        default:  // SIGINT, SIGTERM: run() writes the counters on its way out
            stopping_ = true;
            break;
        }
    }
}

void Relay::reportCounters()
{
    const Snapshot snapshot{++snapshots_, connections_.size(), static_cast<double>(options_.delay) / NanosPerMilli,
                            static_cast<double>(options_.bitsPerSecond) / 1e6};
    writeCounters(formatCounters(counters_, snapshot, monotonicNow()), options_.statsFile);
}

void Relay::resetCounters()
{
    counters_ = Counters{};
    counters_.since = monotonicNow();
}

}  // namespace slowlink
