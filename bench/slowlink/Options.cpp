/*
 * Parses the command line into Options, with every option given as a name followed by its value.
 * setOption checks each value and converts it to the relay's units: milliseconds to nanoseconds,
 * Mbit/s to bits per second, and kilobytes to bytes. parseAddress accepts only a dotted IPv4 host
 * with a port. After the loop, parseOptions insists on both addresses, and --help ends parsing at
 * once with an empty error.
 */
#include "Options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace slowlink {

// The key names listed here match the ones formatCounters writes.
const char* const UsageText =
    "usage: tessivar-slowlink --listen A.B.C.D:PORT --target A.B.C.D:PORT\n"
    "                         [--delay-ms MS] [--rate-mbit MBIT] [--queue-kb KB] [--stats-file PATH]\n"
    "\n"
    "A TCP relay that behaves like a slow WAN link: every connection accepted on --listen is\n"
    "forwarded to --target, each direction on its own simulated link.\n"
    "\n"
    "  --delay-ms MS     one-way latency of each direction (a round trip costs 2 x MS); default 0;\n"
    "                    fractions allowed\n"
    "  --rate-mbit MBIT  capacity of each direction in Mbit/s (10^6 bits, payload only), shared by all\n"
    "                    connections; default 0 = no cap\n"
    "  --queue-kb KB     bytes held per connection and direction before the relay stops reading that\n"
    "                    side (the TCP windows then push back); default 256. The link serves what it\n"
    "                    holds in arrival order, so this is how far one connection's bulk can get ahead\n"
    "                    of the others: small, they share the link fairly (256 KB is 0.2 s at 10 Mbit/s);\n"
    "                    large, a busy connection delays the others' replies by its whole queue\n"
    "  --stats-file PATH where the counters go (replaced whole each time); default standard error\n"
    "\n"
    "A piece read at time t is delivered at max(t, link free) + size / rate + delay, the link staying\n"
    "busy until its transmission ends. A new connection's target is dialled 3 x delay after the\n"
    "accept, so the server's first bytes reach the client two round trips after it connected, as a\n"
    "TCP handshake and a greeting would over the link. A close or half-close is passed on after the\n"
    "bytes before it; a side that resets is treated as closed.\n"
    "\n"
    "Counters, as key=value lines: SIGUSR1 writes them, SIGINT or SIGTERM writes them and exits,\n"
    "SIGUSR2 sets them back to zero (connections_open and snapshot excepted). snapshot grows by one\n"
    "with every write, so a reader can wait for the write it asked for; or take differences of two\n"
    "snapshots instead of resetting. bytes_* count bytes delivered; round_trips counts the times a\n"
    "connection's traffic turns from client->server to server->client (a request, then its answer);\n"
    "late_us_mean, late_us_max and writes_late_over_1ms tell how long after their bytes fell due the\n"
    "writes began (the machine's scheduling, or a destination that does not read).\n";

namespace {

// strtod may consume only a prefix, so end must reach the terminator: "5ms" fails. The empty check
// matters because strtod stops at once on "" and leaves end on its '\0'. NaN, infinity and
// negative values are rejected as well.
bool parseNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::isfinite(value) && value >= 0;
}

// Sets the option `name` from `value`; false with a reason for a wrong value or an unknown name.
bool setOption(Options& options, const std::string& name, const std::string& value, std::string& error)
{
    double number = 0;
    if (name == "--listen" || name == "--target") {
        const bool isListen = name == "--listen";
        if (!parseAddress(value, isListen ? options.listen : options.target)) {
            error = name + ": expected A.B.C.D:PORT, got '" + value + "'";
            return false;
        }
        (isListen ? options.listenText : options.targetText) = value;
    } else if (name == "--stats-file") {
        options.statsFile = value;
    } else if (name == "--delay-ms" || name == "--rate-mbit" || name == "--queue-kb") {
        if (!parseNumber(value, number)) {
            error = name + ": expected a number of at least 0, got '" + value + "'";
            return false;
        }
        // Worked values: --delay-ms 2.5 becomes 2,500,000 ns, --rate-mbit 10 becomes 10,000,000
        // bit/s, and --queue-kb 0.5 becomes 512 bytes. --queue-kb 0 is raised to a bound of 1
        // byte.
        if (name == "--delay-ms")
            options.delay = std::llround(number * NanosPerMilli);
        else if (name == "--rate-mbit")
            options.bitsPerSecond = std::llround(number * 1e6);
        else
            options.queueBytes = std::max<std::size_t>(1, static_cast<std::size_t>(number * 1024));
    } else {
        error = "unknown option '" + name + "'";
        return false;
    }
    return true;
}

}  // namespace

bool parseAddress(const std::string& text, sockaddr_in& address)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    char* end = nullptr;
    const long number = std::strtol(port.c_str(), &end, 10);
    // The port must be all digits and lie in 1..65535, so "80x", "" and "0" are all rejected.
    if (port.empty() || *end != '\0' || number < 1 || number > 65535)
        return false;
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(number));
    // inet_pton accepts only a dotted-quad host, so a name such as "localhost" fails here.
    return inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1;
}

std::optional<Options> parseOptions(int argc, char** argv, std::string& error)
{
    Options options;
    // Each pass consumes a name and its value. When an option repeats, the later value overwrites
    // the earlier one.
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Help is checked before the value check, so a lone "--help" works, and its empty error
        // tells it apart from a mistake.
        if (name == "--help" || name == "-h") {
            error.clear();
            return std::nullopt;
        }
        // A name in the last position has no value to take.
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return std::nullopt;
        }
        if (!setOption(options, name, argv[++i], error))
            return std::nullopt;
    }
    if (options.listenText.empty() || options.targetText.empty()) {
        error = "--listen and --target are required";
        return std::nullopt;
    }
    return options;
}

}  // namespace slowlink
