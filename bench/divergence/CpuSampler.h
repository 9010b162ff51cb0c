#pragma once
// CPU samples through one engine run, on a thread of their own; the engine child prints them on
// one line and the parent reads them back.

#include "CpuSample.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace bench::divergence {

// Samples every 10 ms, the kernel's tick for the servers' and the machine's counts; the client's
// own count is exact and leaves this thread out.
class CpuSampler {
public:
    explicit CpuSampler(const ServerPids& pids) : pids_(pids), thread_([this] { loop(); }) {}
    ~CpuSampler() { stop(); }
    CpuSampler(const CpuSampler&) = delete;
    CpuSampler& operator=(const CpuSampler&) = delete;

    const std::vector<CpuPoint>& stop()
    {
        if (thread_.joinable()) {
            done_ = true;
            thread_.join();
        }
        return points_;
    }

private:
    void loop();

    ServerPids pids_;
    std::vector<CpuPoint> points_;
    std::atomic<bool> done_{false};
    std::thread thread_;  // last: starts once the rest is ready
};

// A sample after the run ends, so its last stretch has an upper bound; then every sample, on the
// "cpu_samples" line.
void printCpuSamples(CpuSampler& sampler);

// The samples of a "cpu_samples" line.
std::vector<CpuPoint> parseCpuPoints(const std::string& textValue);

}  // namespace bench::divergence
