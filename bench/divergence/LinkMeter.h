#pragma once
// What crossed the slow-link relay (bench/slowlink) in front of the central server during one part
// of a measurement: the relay's counters, which it writes to a file on SIGUSR1, read before and
// after.

#include "Fields.h"
#include "Options.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace bench::divergence {

struct LinkUse {
    bool measured = false;
    std::uint64_t up = 0;  // bytes from the client to the server
    std::uint64_t down = 0;
    std::uint64_t roundTrips = 0;
    std::uint64_t connections = 0;
};

class LinkMeter {
public:
    // Reads the counters now; measures nothing when the options name no relay.
    explicit LinkMeter(const Options& options);

    // What crossed since the meter was made. Throws when the relay does not answer.
    LinkUse used();

private:
    struct Reading {
        std::uint64_t snapshot = 0, up = 0, down = 0, roundTrips = 0, connections = 0;
    };
    Reading fileReading() const;
    Reading freshReading() const;

    std::string path_;
    pid_t pid_ = 0;
    Reading start_;
};

// As "PREFIX_up N" lines for the parent, and back.
void printLinkUse(const std::string& prefix, const LinkUse& use);
LinkUse linkUseFrom(const Fields& fields, const std::string& prefix);

}  // namespace bench::divergence
