/*
 * Measures traffic through the slow-link relay. The constructor takes a fresh reading of the
 * relay's counters file, and used() takes another and subtracts the two. A fresh reading signals
 * the relay with SIGUSR1, then polls the file until its snapshot number passes the one read before
 * the signal. printLinkUse and linkUseFrom carry a LinkUse from child to parent as prefixed "name
 * value" lines.
 */
#include "LinkMeter.h"

#include "BenchSupport.h"
#include "Clocks.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace bench::divergence {

namespace {

// The longest freshReading waits for a new snapshot before it throws.
constexpr int AnswerSeconds = 10;
// Signals sent close together may arrive as one, so an unanswered one is sent again.
constexpr auto ResendAfter = std::chrono::milliseconds(500);

}  // namespace

LinkMeter::LinkMeter(const Options& options) : path_(options.linkStats), pid_(options.linkPid)
{
    // With no relay pid, start_ keeps its zero counters and used() returns an unmeasured LinkUse
    // without sending a signal.
    if (pid_ > 0)
        start_ = freshReading();
}

LinkUse LinkMeter::used()
{
    if (pid_ <= 0)
        return {};
    const Reading end = freshReading();
    // Each counter is end minus start; for example, up at 5000 at the start and 12000 at the end
    // gives 7000 bytes.
    return {true, end.up - start_.up, end.down - start_.down, end.roundTrips - start_.roundTrips,
            end.connections - start_.connections};
}

LinkMeter::Reading LinkMeter::fileReading() const
{
    // The relay replaces the file whole (a rename), so a reader sees one write or the next.
    Reading reading;
    // A file that cannot be opened yields no lines, so every counter, snapshot included, stays
    // zero.
    std::ifstream file(path_);
    for (std::string line; std::getline(file, line);) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        // Lines without '=' and unknown keys are ignored; a value that is not a number reads as 0.
        const std::uint64_t value = std::strtoull(line.c_str() + equals + 1, nullptr, 10);
        if (key == "snapshot")
            reading.snapshot = value;
        else if (key == "bytes_client_to_server")
            reading.up = value;
        else if (key == "bytes_server_to_client")
            reading.down = value;
        else if (key == "round_trips")
            reading.roundTrips = value;
        else if (key == "connections")
            reading.connections = value;
    }
    return reading;
}

// Asks the relay for a write and waits for it: its snapshot number is past the one on file.
LinkMeter::Reading LinkMeter::freshReading() const
{
    const std::uint64_t previous = fileReading().snapshot;
    const auto start = Clock::now();
    // Starting sent one interval in the past makes the first pass signal at once.
    auto sent = start - ResendAfter;
    while (secondsSince(start) < AnswerSeconds) {
        if (Clock::now() - sent >= ResendAfter) {
            // kill fails when the process cannot be signalled, for example when it has exited, and
            // that is reported as the relay being gone.
            if (kill(pid_, SIGUSR1) != 0)
                throw std::runtime_error("the slow-link relay (pid " + std::to_string(pid_) + ") is gone");
            sent = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const Reading reading = fileReading();
        // Only a strictly higher snapshot counts, so the file as it stood before the signal is
        // never taken as the answer.
        if (reading.snapshot > previous)
            return reading;
    }
    throw std::runtime_error("the slow-link relay did not write its counters to " + path_);
}

void printLinkUse(const std::string& prefix, const LinkUse& use)
{
    if (!use.measured)
        return;
    std::printf("%s_up %llu\n%s_down %llu\n%s_round_trips %llu\n%s_connections %llu\n", prefix.c_str(),
                static_cast<unsigned long long>(use.up), prefix.c_str(), static_cast<unsigned long long>(use.down),
                prefix.c_str(), static_cast<unsigned long long>(use.roundTrips), prefix.c_str(),
                static_cast<unsigned long long>(use.connections));
}

LinkUse linkUseFrom(const Fields& fields, const std::string& prefix)
{
    // PREFIX_up marks a measured use; when it is present, the other three fields are read with at,
    // which throws if any of them is missing.
    if (!fields.count(prefix + "_up"))
        return {};
    const auto whole = [&](const char* name) {
        return std::strtoull(fields.at(prefix + name).c_str(), nullptr, 10);
    };
    return {true, whole("_up"), whole("_down"), whole("_round_trips"), whole("_connections")};
}

}  // namespace bench::divergence
