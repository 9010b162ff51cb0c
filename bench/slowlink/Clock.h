#pragma once
// Time on CLOCK_MONOTONIC in nanoseconds: a change of the wall clock never moves a delivery.

#include <cstdint>
#include <ctime>

namespace slowlink {

using Nanos = std::int64_t;

constexpr Nanos NanosPerMilli = 1'000'000;
constexpr Nanos NanosPerSecond = 1'000'000'000;

inline Nanos monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Nanos(now.tv_sec) * NanosPerSecond + now.tv_nsec;
}

inline timespec toTimespec(Nanos time)
{
    return timespec{static_cast<time_t>(time / NanosPerSecond), static_cast<long>(time % NanosPerSecond)};
}

}  // namespace slowlink
