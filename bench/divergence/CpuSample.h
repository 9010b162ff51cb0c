#pragma once
// CPU counts: what the client, both server processes and the whole machine have used so far, and
// the samples of them taken through a run.

#include "Clocks.h"

#include <optional>
#include <vector>

namespace bench::divergence {

// CPU seconds used so far by the client, by both server processes and by the whole machine.
struct CpuSample {
    double client = 0, local = 0, central = 0;
    double busy = 0, iowait = 0, idle = 0;  // the whole machine, summed over its cores
    double sampler = 0;                     // the profile's own sampling thread (inside the client)
};

CpuSample operator-(const CpuSample& b, const CpuSample& a);
CpuSample& operator+=(CpuSample& sum, const CpuSample& d);

// The machine's CPU seconds from the first line of /proc/stat: busy, waiting for I/O, idle.
void machineCpu(CpuSample& sample);

// A process's user and system CPU seconds; 0 for no process.
double processCpuSeconds(long pid);

// The servers' process ids; 0 where a server does not run on this machine.
struct ServerPids {
    long local = 0, central = 0;
};

// Client (this process), both servers and the machine, now.
CpuSample cpuSample(const ServerPids& pids);

// The machine's load average over the last minute.
double loadAverage();

// A CPU sample stamped with the wall clock, so that the CPU of any stretch of the run can be read
// afterwards between the stretch's bounds, whatever the bounds turn out to be.
struct CpuPoint {
    double at = 0;  // epoch seconds
    CpuSample cpu;
};

// The CPU counts at a moment of the profiled run, between the two samples around it.
std::optional<CpuSample> cpuAt(const std::vector<CpuPoint>& points, double at);

// The CPU used between two moments of the profiled run; none where a bound or a sample is missing.
std::optional<CpuSample> cpuBetween(const std::vector<CpuPoint>& points, const Time& from, const Time& to);

}  // namespace bench::divergence
