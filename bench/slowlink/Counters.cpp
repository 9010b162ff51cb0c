/*
 * Turns the relay's counters into key=value lines and writes them out. formatCounters converts the
 * nanosecond figures for reading: elapsed time becomes milliseconds and lateness becomes
 * microseconds, beside the Snapshot's own values. writeCounters sends the text to standard error,
 * or to a file that it replaces in a single rename.
 */
#include "Counters.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace slowlink {

namespace {
// Integers are written in full, with no fractional part.
void addLine(std::string& text, const char* key, std::uint64_t value)
{
    text.append(key).append("=").append(std::to_string(value)).append("\n");
}

// Fractions are written with three decimals, so 1.5 ms of lateness appears as 1500.000.
void addLine(std::string& text, const char* key, double value)
{
    char number[64];
    std::snprintf(number, sizeof number, "%.3f", value);
    text.append(key).append("=").append(number).append("\n");
}
}  // namespace

std::string formatCounters(const Counters& counters, const Snapshot& snapshot, Nanos now)
{
    // With no writes yet the mean is 0 rather than a division by zero. For example, lateTotal
    // 3,000,000 ns over 2 writes gives 1,500,000 ns, which prints as late_us_mean=1500.000.
    const double lateMean =
        counters.lateWrites ? static_cast<double>(counters.lateTotal) / static_cast<double>(counters.lateWrites) : 0.0;
    std::string text;
    addLine(text, "snapshot", snapshot.number);
    addLine(text, "elapsed_ms", static_cast<double>(now - counters.since) / NanosPerMilli);
    addLine(text, "connections", counters.connections);
    addLine(text, "connections_open", snapshot.connectionsOpen);
    addLine(text, "connect_failures", counters.connectFailures);
    addLine(text, "round_trips", counters.roundTrips);
    addLine(text, "bytes_client_to_server", counters.bytes[index(Direction::ClientToServer)]);
    addLine(text, "bytes_server_to_client", counters.bytes[index(Direction::ServerToClient)]);
    addLine(text, "writes", counters.lateWrites);
    addLine(text, "late_us_mean", lateMean / 1000.0);
    addLine(text, "late_us_max", static_cast<double>(counters.lateMax) / 1000.0);
    addLine(text, "writes_late_over_1ms", counters.lateOverMilli);
    addLine(text, "delay_ms", snapshot.delayMs);
    addLine(text, "rate_mbit", snapshot.rateMbit);
    return text;
}

void writeCounters(const std::string& text, const std::string& path)
{
    if (path.empty()) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        return;
    }
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    bool written = file && std::fputs(text.c_str(), file) >= 0;
    // The file is closed whenever it opened, even after a failed fputs, so the handle is never
    // left open; written stays true only if both steps succeeded.
    written = file && std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0)
        std::fprintf(stderr, "tessivar-slowlink: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
}

}  // namespace slowlink
