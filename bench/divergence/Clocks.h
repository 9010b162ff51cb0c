#pragma once
// The benchmark's clocks: steady time for lengths, and wall-clock moments that line up with the
// servers' slow logs (same machine, same clock).

#include <chrono>
#include <cstdint>
#include <optional>

namespace bench::divergence {

using Clock = std::chrono::steady_clock;

// A moment in epoch seconds; missing where it is not known.
using Time = std::optional<double>;

// Wall-clock time in microseconds since the epoch: comparable with the servers' slow-log times.
inline std::int64_t epochMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace bench::divergence
