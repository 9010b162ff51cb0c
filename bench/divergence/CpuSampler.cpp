/*
 * A background thread takes a CPU sample about every 10 ms until stopped; the child prints all of
 * them on one line and the parent parses them back, in the same field order.
 */
#include "CpuSampler.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <sstream>

namespace bench::divergence {

namespace {

double clockSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

void CpuSampler::loop()
{
    for (;;) {
        // The flag is read before sampling, so the pass that sees it still records one sample
        // taken after stop was asked.
        const bool last = done_.load();
        CpuPoint point;
        point.cpu.local = processCpuSeconds(pids_.local);
        point.cpu.central = processCpuSeconds(pids_.central);
        machineCpu(point.cpu);
        point.cpu.sampler = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
        // The process clock counts every thread; taking out this thread's own time leaves the
        // client's work without the sampler.
        point.cpu.client = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - point.cpu.sampler;
        point.at = static_cast<double>(epochMicros()) / 1e6;
        points_.push_back(point);
        if (last)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void printCpuSamples(CpuSampler& sampler)
{
    // With 10 ms between samples, waiting 30 ms lets samples from after the run land before stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::vector<CpuPoint>& points = sampler.stop();
    std::printf("cpu_samples ");
    for (const CpuPoint& p : points)
        std::printf("%.6f,%.4f,%.3f,%.3f,%.3f,%.3f,%.3f,%.4f;", p.at, p.cpu.client, p.cpu.local, p.cpu.central,
                    p.cpu.busy, p.cpu.iowait, p.cpu.idle, p.cpu.sampler);
    std::printf("\n");
}

std::vector<CpuPoint> parseCpuPoints(const std::string& textValue)
{
    std::vector<CpuPoint> points;
    std::istringstream entries(textValue);
    for (std::string entry; std::getline(entries, entry, ';');) {
        CpuPoint p;
        // Entries without all eight numbers are dropped.
        if (std::sscanf(entry.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &p.at, &p.cpu.client, &p.cpu.local,
                        &p.cpu.central, &p.cpu.busy, &p.cpu.iowait, &p.cpu.idle, &p.cpu.sampler) == 8)
            points.push_back(p);
    }
    return points;
}

}  // namespace bench::divergence
