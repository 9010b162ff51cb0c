#pragma once
// What the relay counts, and writing it out as key=value lines for a benchmark to read.

#include "Clock.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace slowlink {

enum class Direction { ClientToServer = 0, ServerToClient = 1 };

constexpr std::size_t index(Direction direction) { return static_cast<std::size_t>(direction); }

struct Counters {
    Nanos since = 0;  // the start, or the last reset
    std::uint64_t connections = 0;
    std::uint64_t connectFailures = 0;
    std::uint64_t roundTrips = 0;
    std::array<std::uint64_t, 2> bytes{};  // delivered, by Direction
    // How late writes begin after their bytes fell due: the relay's own timing on this machine.
    std::uint64_t lateWrites = 0;
    std::uint64_t lateOverMilli = 0;  // a mean hides whether a few long stalls or every write
    Nanos lateTotal = 0;
    Nanos lateMax = 0;

    void noteLateness(Nanos late)
    {
        ++lateWrites;
        if (late > NanosPerMilli)
            ++lateOverMilli;
        lateTotal += late;
        lateMax = std::max(lateMax, late);
    }
};

// What a write of the counters says beside them.
struct Snapshot {
    std::uint64_t number = 0;
    std::size_t connectionsOpen = 0;
    double delayMs = 0;
    double rateMbit = 0;
};

std::string formatCounters(const Counters& counters, const Snapshot& snapshot, Nanos now);

// The text to `path` (through a temporary file and a rename, so a reader never sees half of it), or
// to standard error when `path` is empty. Reports a failure on standard error.
void writeCounters(const std::string& text, const std::string& path);

}  // namespace slowlink
