/*
 * Reads CPU time from Linux /proc, turning clock ticks into seconds with sysconf(_SC_CLK_TCK), and
 * does field-by-field arithmetic on the samples. Samples stamped with wall time are interpolated
 * at any moment by cpuAt, and cpuBetween subtracts two such moments to get the CPU of one stretch.
 */
#include "CpuSample.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace bench::divergence {

CpuSample operator-(const CpuSample& b, const CpuSample& a)
{
    CpuSample d;
    d.client = b.client - a.client;
    d.local = b.local - a.local;
    d.central = b.central - a.central;
    d.busy = b.busy - a.busy;
    d.iowait = b.iowait - a.iowait;
    d.idle = b.idle - a.idle;
    d.sampler = b.sampler - a.sampler;
    return d;
}

CpuSample& operator+=(CpuSample& sum, const CpuSample& d)
{
    sum.client += d.client;
    sum.local += d.local;
    sum.central += d.central;
    sum.busy += d.busy;
    sum.iowait += d.iowait;
    sum.idle += d.idle;
    sum.sampler += d.sampler;
    return sum;
}

void machineCpu(CpuSample& sample)
{
    std::ifstream file("/proc/stat");
    std::string cpu;
    double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    // The first line is the "cpu" total over all cores; if the file cannot be read every count
    // stays 0.
    file >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    // Idle and iowait stay out of busy; with 100 ticks a second, a user count of 250 is 2.5
    // seconds.
    sample.busy = (user + nice + system + irq + softirq + steal) / tick;
    sample.iowait = iowait / tick;
    sample.idle = idle / tick;
}

double processCpuSeconds(long pid)
{
    if (pid <= 0)
        return 0;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    // Fields after the command name in parentheses; utime and stime are the 14th and 15th.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skipping ") " leaves the state field first, so the count starts at 3; a vanished process
    // gives an empty line and 0 above.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    // Example: utime 250 and stime 50 at 100 ticks a second give 3.0 seconds.
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i >= 14)
            ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

CpuSample cpuSample(const ServerPids& pids)
{
    CpuSample sample;
    sample.client = processCpuSeconds(getpid());
    sample.local = processCpuSeconds(pids.local);
    sample.central = processCpuSeconds(pids.central);
    machineCpu(sample);
    return sample;
}

double loadAverage()
{
    std::ifstream file("/proc/loadavg");
    double one = 0;
    file >> one;
    return one;
}

std::optional<CpuSample> cpuAt(const std::vector<CpuPoint>& points, double at)
{
    // With fewer than two samples, or a moment outside their span, there is nothing to interpolate
    // between.
    if (points.size() < 2 || at < points.front().at || at > points.back().at)
        return std::nullopt;
    const auto after = std::lower_bound(points.begin(), points.end(), at,
                                        [](const CpuPoint& p, double t) { return p.at < t; });
    if (after == points.begin())
        return after->cpu;
    const CpuPoint& a = *(after - 1);
    const CpuPoint& b = *after;
    // Linear blend: samples at 10.00 and 10.01 s with client 1.0 and 1.5 give, at 10.004, w = 0.4
    // and client 1.2. Equal stamps give w = 0, the earlier sample.
    const double w = b.at > a.at ? (at - a.at) / (b.at - a.at) : 0;
    const auto mix = [w](double x, double y) { return x + (y - x) * w; };
    CpuSample s;
    s.client = mix(a.cpu.client, b.cpu.client);
    s.local = mix(a.cpu.local, b.cpu.local);
    s.central = mix(a.cpu.central, b.cpu.central);
    s.busy = mix(a.cpu.busy, b.cpu.busy);
    s.iowait = mix(a.cpu.iowait, b.cpu.iowait);
    s.idle = mix(a.cpu.idle, b.cpu.idle);
    s.sampler = mix(a.cpu.sampler, b.cpu.sampler);
    return s;
}

std::optional<CpuSample> cpuBetween(const std::vector<CpuPoint>& points, const Time& from, const Time& to)
{
    const std::optional<CpuSample> a = from ? cpuAt(points, *from) : std::nullopt;
    const std::optional<CpuSample> b = to ? cpuAt(points, *to) : std::nullopt;
    // Either bound missing or outside the samples gives no result.
    return a && b ? std::optional<CpuSample>(*b - *a) : std::nullopt;
}

}  // namespace bench::divergence
