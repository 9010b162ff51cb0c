#pragma once
// The command line of tessivar-slowlink.

#include "Clock.h"

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace slowlink {

struct Options {
    sockaddr_in listen{};
    sockaddr_in target{};
    std::string listenText;
    std::string targetText;
    Nanos delay = 0;                      // one way, each direction
    std::int64_t bitsPerSecond = 0;       // each direction; 0 = no cap
    std::size_t queueBytes = 256 * 1024;  // per connection and direction
    std::string statsFile;                // empty: standard error
};

extern const char* const UsageText;

// The options, or none with a one-line reason in `error` (empty when --help was asked for).
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);

// "A.B.C.D:PORT" (IPv4).
bool parseAddress(const std::string& text, sockaddr_in& address);

}  // namespace slowlink
